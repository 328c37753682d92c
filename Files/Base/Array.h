// Arrays of values. An array value (KIND_ARRAY) refers to a reference-
// counted record of rows of values. Game code addresses an element by one
// flat index i: row i / 32000, column i % 32000, both truncated toward zero
// (a[r, c] is r * 32000 + c). The index kArrayNoIndex means the whole value.
//
// Ownership and copy on write. A record has at most one owner, the value
// that may write in place; the owner is set when the record is made, and an
// ownerless record takes as owner the value it is next copied into or read
// or written through. Releasing the owner clears it. A write through a value
// that is not the owner, while others share the record, first gives that
// value its own copy (one level deep: nested arrays stay shared). The owner
// writes in place and every sharer sees the change.
//
// The record, the row table and each row's elements are memory-manager
// blocks; rows added by growth start empty and elements added by growth
// start as the number 0 with flags 0.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

constexpr int32_t kArrayRowLength = 32000;
constexpr int32_t kArrayNoIndex = INT32_MIN;

struct ArrayRow {
    int32_t length;
    ScriptValue* elements;  // length values; null while length is 0
};

struct RefCountedArray {
    int32_t refCount;      // values that refer to the record
    ArrayRow* rows;        // rowCount entries; null while rowCount is 0
    const ScriptValue* owner;  // compared, never followed; null when none
    int32_t visitMark;     // visit mark of the value text form
    int32_t rowCount;
};

// The last failed element access, read and cleared by array_get and the
// interpreter to build their messages. rowCount is 0 when the value had no
// record; rowLength is -1 when the row does not exist.
struct SArrayAccessError {
    uint8_t flag;
    int32_t row;
    int32_t column;
    int32_t rowCount;
    int32_t rowLength;
};

extern SArrayAccessError ArrayAccessError;

// A zero-filled record with refCount 1 and the given owner; null when no
// memory is left.
RefCountedArray* Array_Create(ScriptValue* owner);

// A new record owned by the writer with the same rows; every element copied
// as by ScriptValue::CopyConstruct. The old record loses one reference. A
// null record gives null.
RefCountedArray* Array_Copy(RefCountedArray* record, ScriptValue* writer);

// Drops the reference that `holder` held: clears the owner when it was the
// holder and frees the record, releasing every element, at the last one.
// Answers true when the record was freed. ScriptValue_Free's array case.
bool Array_Release(RefCountedArray* record, const ScriptValue* holder);

// The slot of element i, ready for writing. A value that is not an array (or
// has no record) is released and becomes a new empty array owned by it; a
// shared array not owned by the value is copied; rows and the row grow as
// needed. A negative row or column gives no slot (null), and so does a
// growth for which no memory is left.
ScriptValue* Array_GetElementForWrite(ScriptValue* value, int32_t index);

// Stores a copy of source into element i of the record arrayValue refers to,
// growing it, without copy on write. A negative row or column stores
// nothing and fills ArrayAccessError (the missing rows before a negative
// column are still added).
void Array_SetElement(ScriptValue* arrayValue, const ScriptValue* source, int32_t index);

// target[i] = source of game code and the interpreter; with kArrayNoIndex a
// plain assignment of the whole value.
void Array_AssignElement(ScriptValue* target, const ScriptValue* source, int32_t index);

// Reads element i into result (releasing what result held); kArrayNoIndex
// copies the whole value. A value that is not an array is reported (with an
// index) and copied whole. Out of range: ArrayAccessError is filled, result
// becomes the number 0 and the answer is false.
bool Array_GetElement(ScriptValue* result, ScriptValue* arrayValue, int32_t index);

// The element slot, or null when the value is not an array, has no record or
// the index lies outside it; only an unset value is reported.
ScriptValue* Array_ElementOrNull(ScriptValue* value, int32_t index);

// Checks a record's invariants: refCount at least 1, rowCount at least 0
// with a row table exactly when rows exist, every row's length at least 0
// with elements exactly when it has any, and every element's kind word
// inside the kind table. Tests and the sanitizer build only.
bool Array_Validate(const RefCountedArray* record);
