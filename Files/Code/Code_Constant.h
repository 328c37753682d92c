// The table of named constants: the built-in constants game code may name
// (self, c_red, vk_left, ev_step, buffer_u8 and some five hundred more),
// the game's own constants and those of its extensions. It serves lookups
// by name at run time (asset_get_index, the virtual-button key names).
//
// Names are not unique: a later definition of a name adds another entry,
// and lookups search from the last entry back, so the latest definition
// wins. Filled by Code_Constant_Init at start-up, extended while the game
// is prepared, emptied at shutdown.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

// Entry i pairs names[i] (an owned copy) with values[i] (an owned copy of
// the value: strings and arrays hold a reference). Invariant: both arrays
// hold capacity >= count entries (null while nothing was ever entered); the
// capacity doubles when full, so start-up's hundreds of entries cost a few
// moves of the arrays, not one each.
struct SConstantTable {
    int32_t count;
    char** names;
    ScriptValue* values;
    int32_t capacity;
};

extern SConstantTable BuiltinConstantTable;

// Longest text of the invalid-name message, terminator included; a longer
// one is cut.
constexpr int32_t kConstantMessageSize = 1024;

// Appends an entry holding copies of the name and the value. False, with
// the table unchanged, when no memory is left.
bool Code_Constant_Add(const char* name, const ScriptValue* value);
bool Code_Constant_AddReal(const char* name, double value);
// The value is a new string holding a copy of the text.
bool Code_Constant_AddString(const char* name, const char* text);

// True when the text starts with an ASCII letter or "_" and every further
// character is a letter, a digit or "_"; false for null or the empty text.
bool Code_Constant_IsIdentifier(const char* text);

// The value of the latest entry whose name equals `name` without regard to
// ASCII letter case; null when none does.
ScriptValue* Code_Constant_Find(const char* name);

// A resource or constant name to its value: out := the real -1, then the
// index of the first resource kind holding that name (as a real), else a
// copy of the latest constant of exactly that name (letter case counts).
// False, out staying -1, when neither names it.
bool Code_Constant_ResolveName(const char* name, ScriptValue* out);

// Defines a constant of the game or of an extension. The name is trimmed of
// leading and trailing bytes below 33 read as signed (so every byte from
// 128 up as well); a result that is not an identifier shows "Constant name
// %s  is not valid." and answers false. Otherwise the constant is entered
// with the real value 0: the value text is not evaluated.
bool Code_Constant_Define(const char* name, const char* valueText);

// Defines the game's constants from the options chunk, in order, stopping
// with false at the first that Code_Constant_Define refuses; true
// otherwise, also for a game without constants.
bool Code_Constant_Prepare();

// Enters the built-in constants, then those of the providers added by the
// modules above (the services module's operating-system constants), in the
// order they were added. Those of the newer data format are entered only
// when Run_NewFormat is set (at start-up, before the data file is read, it
// is clear); dll_cdecl and dll_stdcall only outside Steam mode.
void Code_Constant_Init();

// Adds a function that enters further built-in constants at the end of
// Code_Constant_Init. Adding one already added changes nothing, so start-up
// and the test reset may add theirs every time. False for null, or when
// the (small, fixed) list is full.
bool Code_Constant_AddProvider(void (*provide)());

// Frees every name and value and both arrays; the table becomes empty.
void Code_Constant_Free();
