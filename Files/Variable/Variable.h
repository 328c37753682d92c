// Variable access by id, and the global variables of game code.
//
// Game code names every variable by an int32 id:
//   0 to 9999          a built-in variable, by its registry index
//                      (Variable/Variable_BuiltIn.h); only ids below the
//                      registered count name one
//   100000 and up      variable slot id - 100000, held by an instance or
//                      by GlobalObject
// No other id names a variable: every operation here refuses them.
//
// A slot's cell is the object's slot array cell when it has one and the id
// lies inside it, otherwise the cell of its property map, made on first
// use. An object whose slotCount is 0 holds no variables: reads fail and
// leave the destination as it was, writes store nothing and answer false.
//
// The array index is kArrayNoIndex (Base/Array.h) for a plain access, which
// reads or writes the whole value. Main thread only.
#pragma once

#include <cstdint>

struct ScriptValue;
class ZQObjectBase;

constexpr int32_t kVariableSlotIdBase = 100000;
// Last id that can name a built-in variable.
constexpr int32_t kVariableBuiltinIdLast = 9999;

// ------------------------------------------------------------- globals ---

// The object whose slots hold the game's global variables; made when the
// game data is processed.
extern ZQObjectBase* GlobalObject;

// Head of the global scope chain, linked through outerScope. It starts as
// GlobalObject; the object runtime makes its own global object the next
// link.
extern ZQObjectBase* GlobalScope;

// One byte per variable slot id; a nonzero byte makes the interpreter read
// and write that slot on GlobalObject wherever the id is used. Only a
// restored saved game marks slots.
struct SGlobalVarFlags {
    int32_t count;
    uint8_t* flags;  // count bytes, memory-manager block; null while count is 0
};

extern SGlobalVarFlags GlobalVarFlags;

// Set when a read of another instance's variable found no instance the
// target names (Room/Variable_Access.h), cleared at the start of each such
// read; the interpreter reports "Unable to find any instance for object
// index '%d' name '%s'" from it.
extern bool Variable_TargetNotFound;

// What a global that was never assigned reads as besides unset: the
// interpreter installs the answer at start-up (a method value for a global
// named like a built-in function or a script,
// Code/Code_FunctionReference.h). True, with out set, when the fallback
// gives the global (a variable id of 100000 and up) a value; false, with
// out untouched, when it does not. Without a fallback every unassigned
// global reads unset.
typedef bool (*TVariableGlobalFallback)(int32_t id, ScriptValue* out);
void Variable_SetGlobalFallback(TVariableGlobalFallback fallback);

// ------------------------------------------------------------ access by id ---

// Reads the variable of the object into out: a built-in's getter, or the
// slot's cell read with the array index (Array_GetElement). False, with
// out untouched, for an id that names no variable, a null object or one
// whose slotCount is 0; otherwise the getter's or the read's answer.
bool Variable_GetValue(ZQObjectBase* object, int32_t id, int32_t arrayIndex, ScriptValue* out);

// Writes the variable of the object: a built-in's setter when it has one,
// or an assignment into the slot's cell with the array index
// (Array_AssignElement). False, changing nothing, for an id that names no
// variable, a read-only built-in, a null object or one whose slotCount is
// 0; otherwise the setter's answer, or true once the slot was assigned.
bool Variable_SetValue(ZQObjectBase* object, int32_t id, int32_t arrayIndex, ScriptValue* in);

// The cell of a slot id (not a variable id) of the object, as described
// above, or null for a negative slot id or when no memory is left.
ScriptValue* Variable_GetSlotCell(ZQObjectBase* object, int32_t slotId);

// --------------------------------------------------------- global access ---

// Reads slot id - 100000 of GlobalObject into out. A global that was never
// assigned but is named like a built-in function or a script reads as a
// new method value calling it (answer true). False when GlobalObject is
// missing or holds no variables, or the id names no slot.
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, ScriptValue* out);

// Assigns into slot id - 100000 of GlobalObject with GlobalObject as the
// collector's owner. The cell keeps its property flags, or gets enumerable,
// configurable and writable when it was unset. False when nothing was
// stored (no GlobalObject, no variables, no slot).
bool Variable_SetGlobal(int32_t id, int32_t arrayIndex, ScriptValue* in);

// The global scope chain: the objects from GlobalScope along outerScope;
// objects whose slotCount is 0 are passed over.

// out := the first value found along the chain (unset when none); an
// accessor pair found there is replaced by its getter's result, called with
// the scope object as self. With no value anywhere, a built-in function or
// script of the variable's name gives a method value. False only when an
// element read failed; a missing variable is told by the unset kind.
bool Variable_ScopeGet(int32_t id, int32_t arrayIndex, ScriptValue* out);

// Writes into the first object of the chain whose cell is set, else into
// GlobalScope. An accessor pair there has its setter called with the value
// instead; otherwise the value is assigned as Variable_SetGlobal does.
// False when nothing was stored or called.
bool Variable_ScopeSet(int32_t id, int32_t arrayIndex, ScriptValue* in);

// Unsets the variable in the first object of the chain that holds it when
// its cell is configurable (true), and refuses otherwise (false, nothing
// changed). A variable held nowhere answers true. A delete acts on the
// whole variable: the array index is not used.
bool Variable_ScopeDelete(int32_t id, int32_t arrayIndex);

// ------------------------------------------------------------ global marks ---

// GlobalVarFlags becomes 10000 cleared bytes (a game is loaded and started).
void Variable_ResetGlobalVarFlags();
// Marks the slot of the id, growing the array by steps of 1000 cleared
// bytes as needed. Ids below 100000 are ignored, and so is a mark for which
// no memory is left.
void Variable_MarkGlobalVar(int32_t id);
// Whether the slot of the id is marked; false for ids below 100000 and
// slots beyond the array.
bool Variable_IsGlobalVar(int32_t id);
// Releases the array; count 0 (shutdown).
void Variable_FreeGlobalVarFlags();
