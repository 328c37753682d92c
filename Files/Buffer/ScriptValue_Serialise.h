// Script values in a buffer: the form shared by saved instances and global
// variables. Main thread only.
#pragma once

#include "Base/ScriptValue.h"

class IBuffer;

// ---------------------------------------------------------- serialisation ---
// The form shared by saved instances and global variables, written through
// the buffer's typed writes, little-endian:
//   s32 kind word; then number and bool an f64, ptr and int64 a u64, int32 an
//   s32, string a buffer_string, array an s32 row count and for each row an
//   s32 length followed by its elements in this same form. Other kinds write
//   their kind word only.

// False when a write did not fit the buffer.
bool ScriptValue_Serialise(const ScriptValue* value, IBuffer* buffer);
// Reads a value of the form above into a value, releasing what it held. A
// stored value may only become number, bool, string, array, int32, int64 or
// undefined: ptrs, objects and the other kinds the writer produces become
// undefined with their flags cleared. A kind word outside the kind table,
// counts beyond the bytes left, arrays nested deeper than
// kSerialiseMaxDepth, or a buffer that ends early are refused: the value is
// left undefined and the answer is false.
bool ScriptValue_Deserialise(ScriptValue* value, IBuffer* buffer);
