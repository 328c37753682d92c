// The resource module's built-in groups, each entering its names into the
// built-in table in their fixed order, and the small helpers they share.
// InitResourceFunctions calls the groups in the module's registration
// order. The tile and skeleton groups of the graphics registration use the
// same rows and helpers.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"

// A row whose built-in reads exactly its registered arguments.
#define RESOURCE_ROW(name, body, count) {name, ZQBuiltin<body, count>, count, false}
// A row whose built-in needs only `needed` of them: it reads no more than
// it was given (layouts chosen by the count passed, any-number built-ins,
// names that read no argument).
#define RESOURCE_ROW_MIN(name, body, needed, count) {name, ZQBuiltin<body, needed>, count, false}

inline void Resource_SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// The result becomes a new string holding a copy of the text (null: empty).
void Resource_SetString(ScriptValue* result, const char* text);

// The elements of a `_multi` built-in's argument, each handed to `each`
// with its position and index in order until it answers false. The
// argument must be an array of exactly one row, and each element a real;
// otherwise the fixed lines are printed on the debug console:
//   "<builtin>: parameter should be array of sprite indices\n",
//   "<builtin>: array parameter invalid\n",
//   "<builtin>: array entry %d has wrong type\n" (the entry is skipped).
// False when the argument itself was refused or `each` stopped the walk.
typedef bool (*TResourceEach)(const char* builtin, int32_t index);
bool Resource_ForEachIndex(const ScriptValue* argument, const char* builtin, TResourceEach each);

// The texture-table entry a texture handle names, prefetched or flushed;
// a handle of -1, or one naming an empty slot, is passed over.
void Resource_PrefetchHandle(int64_t handle);
void Resource_FlushHandle(int64_t handle);

// "unsupported function" on the debug console (no newline); result -1.
void Resource_Unsupported(ScriptValue* result, ScriptValue* args);
// Settings without effect here: no argument read, result 0.
void Resource_NoEffect(ScriptValue* result, ScriptValue* args);

void Resource_RegisterSpriteFunctions();
void Resource_RegisterBackgroundFunctions();
void Resource_RegisterSoundFunctions();
void Resource_RegisterFontFunctions();
void Resource_RegisterScriptFunctions();
void Resource_RegisterPathFunctions();
void Resource_RegisterTimeLineFunctions();
void Resource_RegisterObjectFunctions();
void Resource_RegisterRoomFunctions();
void Resource_RegisterAssetFunctions();
