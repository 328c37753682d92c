// The built-in variable registry: every variable the runner itself
// provides (x, speed, room, fps ...) is an entry pairing a name with a
// getter and an optional setter, and game code names it by its id, the
// entry's index in registration order. Ids 0 to 9999 are reserved for these
// entries; variable slots start at kVariableSlotIdBase (Variable.h).
//
// The table is filled once during module initialisation, before any game
// data is read, and stays unchanged until shutdown. The variables
// themselves live with the built-in functions, whose registration
// (Variable_BuiltIn_Init) the runner calls; what every family shares (the
// instance behind an object, the value conversions, event_data's map)
// lives here, so the interpreter and the event dispatchers below the
// built-ins reach it too. Main thread only.
#pragma once

#include <cstdint>

struct ScriptValue;
class CInstance;
class ZQObjectBase;

// Entries the table holds; a registration beyond them is refused.
constexpr int32_t kBuiltinVariableMax = 500;

// Name answered for an index that names no entry.
constexpr const char* kBuiltinVariableUnknownName = "<unknown built-in variable>";

// The object is the one whose variable is read or written (an instance, or
// the global object for global variables, which ignore it; instance
// variables check the class kind before treating it as an instance). The
// array index is kArrayNoIndex (Base/Array.h) for a plain access; each
// variable family says how it maps other indexes. The answer is true when
// the access was carried out; a setter answers false when it stored
// nothing.
//
// A getter that yields a number overwrites the destination's kind and
// payload without releasing what it held; one that yields a string, or
// copies a stored value, releases the destination's previous content
// first. Unless the variable says otherwise a setter takes the written
// value as a number (ScriptValue_ToReal for any kind but a real).
typedef bool (*TBuiltinVariableGetter)(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
typedef bool (*TBuiltinVariableSetter)(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in);

struct BuiltinVariableEntry {
    char* name;                     // owned memory-manager copy; null when free
    TBuiltinVariableGetter getter;  // never null in a registered entry
    TBuiltinVariableSetter setter;  // null for a read-only variable
    bool canSet;                    // exactly when setter is not null
};

// Entries 0 to count - 1 are registered, the rest are cleared.
struct SBuiltinVariableTable {
    BuiltinVariableEntry entries[kBuiltinVariableMax];
    int32_t count;
};

extern SBuiltinVariableTable BuiltinVariables;

// Count of built-in variables registered before the global ones: ids
// below it are per-instance variables, ids from it on are global.
extern int32_t BuiltinVariableFirstGlobal;

// Empties the table and its name map (making the map on first use). The
// built-in modules' registration (Variable_BuiltIn_Init) starts with it.
void Variable_BuiltIn_Clear();

// Appends an entry whose id is the current count. The name is copied, so
// the caller's text may be temporary. A name registered twice gets a
// second entry, but look-ups by name keep finding the first. False, with
// nothing registered, for a null name or getter, when no memory is left,
// or once kBuiltinVariableMax entries exist; the last also shows
// "INTERNAL ERROR: Adding too many variables".
bool Variable_BuiltIn_Add(const char* name, TBuiltinVariableGetter getter, TBuiltinVariableSetter setter);

// The id of the entry whose name is exactly that text, or -1 (also for a
// null name).
int32_t Variable_BuiltIn_Find(const char* name);

// The entry's name, or kBuiltinVariableUnknownName for an index below 0 or
// not below count.
const char* Variable_BuiltIn_GetName(int32_t index);

// The registered entry with that id, or null for any id outside 0 to
// count - 1. Every access by id goes through here, so no id past the
// registered entries ever reaches a getter or setter.
inline const BuiltinVariableEntry* Variable_BuiltIn_Entry(int32_t id)
{
    if (uint32_t(id) >= uint32_t(BuiltinVariables.count)) return nullptr;
    return &BuiltinVariables.entries[id];
}

// Shutdown: frees every name, clears the table and empties the name map
// (which is kept), and releases GlobalVarFlags.
void Variable_BuiltIn_Free();

// Diagnostic list of the table: writes "vnames.txt" in the working folder,
// one line per entry in id order, the name followed by "*" when the
// variable has no setter. Answers the count written, 0 when the file
// cannot be opened.
int32_t Variable_BuiltIn_DumpNames();

// ------------------------------------------------ shared by every family ---

// Variable_AsInstance, the instance behind an object handed to a built-in
// variable, is Base/Instance.h's.

// ------------------------------------------------------------ conversions ---
// A written value is first taken as a double: a real as it is, any other
// kind through ScriptValue_ToReal.

double Variable_ToReal(ScriptValue* in);
// Rounded to the nearest integer, ties to even; a double outside int32
// (NaN included) gives INT32_MIN.
int32_t Variable_ToRounded(ScriptValue* in);
// Rounded to single precision first, then as Variable_ToRounded.
int32_t Variable_ToRoundedSingle(ScriptValue* in);
float Variable_ToSingle(ScriptValue* in);
// Truncated toward zero.
int32_t Variable_ToTruncated(ScriptValue* in);

// A getter's number result: overwrites the destination's kind and payload
// without releasing what it held (the destination is scratch storage).
void Variable_ReturnReal(ScriptValue* out, double value);
// Undefined, likewise without releasing.
void Variable_ReturnUndefined(ScriptValue* out);

// ------------------------------------------ set by the event dispatchers ---

// The ds_map describing the gesture or skeleton-animation event being
// processed, which event_data reads; the dispatch of such an event sets it
// for the event's duration. -1 otherwise.
extern int32_t Variable_EventDataMap;
