// Variable names: the tables that map the names of game variables to the
// ids code uses for them, and back.
//
// Ids: a built-in variable's registry index below kVariableSlotIdBase
// (Variable/Variable_BuiltIn.h), 100000 + slot for everything else. Every
// lookup by name tries the built-in variables first unless it says
// otherwise. The tables, all owned copies of the names:
//   flat list       names in order of first lookup; id 100000 + position.
//                   The older code format names every variable this way.
//   global names    indexed by global slot; count = highest defined slot + 1.
//   instance names  indexed by instance slot, plus the instance-name map
//                   (name to slot) that also holds names defined beyond the
//                   array, and through which every script object names its
//                   properties.
//   script locals   per script {name, local names in slot order}, read from
//                   the function chunk.
// Instance slots 0 and 1 hold the internal names "[[key 0]]" and
// "[[key 1]]" from the start of every load (and from the first name
// registered after Code_Variable_Free): the object runtime addresses those
// keys of its own objects without a name, so names registered at run time
// start at slot 2. A name the variable chunk defines there replaces them.
// The global and instance names are rebuilt on every load
// (Code_Variable_Init); the flat list keeps its names for the whole run, so
// a name keeps its id across loads. Main thread only.
#pragma once

#include <cstdint>

class CDataChunk;
class ZQObjectBase;

// Text answered for an id that no table names.
constexpr const char* kUnknownVariableName = "<unknown variable>";

// Scopes of Code_Variable_Define and Code_Variable_GetNameForScope (the
// instance selectors of variable access).
constexpr int32_t kVariableScopeInstance = -1;
constexpr int32_t kVariableScopeGlobal = -5;
constexpr int32_t kVariableScopeLookUp = -6;
constexpr int32_t kVariableScopeLocal = -7;

// Scopes of Code_Variable_Find, a bit set: 0 globals, 1 instance
// variables, 2 the running script's locals, 3 all of them.
constexpr int32_t kVariableFindGlobal = 0;
constexpr int32_t kVariableFindInstance = 1;
constexpr int32_t kVariableFindLocal = 2;
constexpr int32_t kVariableFindAll = 3;

// The slot every load defines "arguments" under as an instance variable:
// far beyond the instance-name array, so only the map names it.
constexpr int32_t kVariableArgumentsSlot = 10000000;

// The code chunks use the newer layout (general chunk version above 14);
// the older one names every variable through the flat list. Set after the
// general chunk's first pass, by the code loader's first-pass hook
// (Code_SetFirstPassHook).
extern bool Code_NewCodeFormat;

// ------------------------------------------------------------- loading ---

// Frees the global and instance names and the instance-name map of the
// previous load, then sizes the global-name and instance-name arrays to the
// counts (a count of 0 or less leaves the array absent) with a new empty
// instance-name map.
void Code_Variable_Init(int32_t globalCount, int32_t instanceCount);

// Frees every name table, the flat list and the script locals included
// (shutdown); the map is made again on first use.
void Code_Variable_Free();

// Defines a name of the variable chunk and answers its variable id:
//   scope -1 (instance): slot id holds a copy of the name when it lies
//     inside the instance-name array, and the map names the slot in every
//     case; 100000 + id;
//   scope -5 (global): slot id holds a copy of the name (the array grows to
//     reach it); 100000 + id;
//   scope -6 (look up): the global names, then the instance-name map, then
//     the built-in variables: 100000 + slot, the built-in index, or -1;
//   any other scope stores nothing and answers 100000 + id.
// -1 for a null name, a slot below 0 or one whose id would not fit an
// int32, or when no memory is left; the loader reports it.
int32_t Code_Variable_Define(const char* name, int32_t scope, int32_t id);

// Replaces the script locals with the table at offset `at` of the function
// chunk: a u32 count M, then M entries {u32 local count n, u32 script name
// (a file offset)} each followed by n pairs {u32 unused, u32 local name}.
// False, with no locals kept, when the table does not lie inside the chunk
// or a name is not a text inside the file (the image records the failure),
// or when no memory is left.
bool Code_Variable_LoadScriptLocals(CDataChunk& chunk, uint32_t at);

// ------------------------------------------------------------- lookups ---

// The built-in variable's index, else 100000 + the name's position in the
// flat list, appending a copy when it is new. -1 for a null name or when no
// memory is left.
int32_t Code_Variable_FindOrAdd(const char* name);
// As Code_Variable_FindOrAdd without the built-in variables.
int32_t Code_Variable_FindOrAddName(const char* name);
// 100000 + the name's position in the flat list, -1 when absent.
int32_t Code_Variable_FindName(const char* name);
// The flat list's name of the id, kUnknownVariableName outside the list.
const char* Code_Variable_GetFlatName(int32_t id);

// The built-in variable's index; else, by the scope bits, 100000 + the
// instance slot (scope 1 or 3), the global slot (0 or 3), or the local slot
// of the running script (2 or 3); -1 when none matches. No bytecode runs in
// this runner, so no script has locals in use and scope 2 matches nothing.
int32_t Code_Variable_Find(const char* name, int32_t scope);

// The instance-name map's slot of the name, or -1.
int32_t Code_Variable_FindInstanceSlot(const char* name);
// Raised whenever the instance-name map changes (a name added or given
// another slot, the map freed): a slot a name was found at stays its slot
// while the count is unchanged.
extern uint32_t Code_Variable_InstanceMapEpoch;
// Name places examined and entries moved by growth while names were added
// to the global and instance arrays: a work count for the tests and
// benchmarks, which expect a few per name.
extern uint64_t Code_Variable_NameWork;
// The global slot of the name, or -1.
int32_t Code_Variable_FindGlobalSlot(const char* name);

// The slot a script object names the variable by, or -1: the global slot
// for the global object while the collector is off, the instance-name
// map's slot for every other object (and for the global object while the
// collector is on).
int32_t Code_Variable_FindSlot(ZQObjectBase* object, const char* name);

// As Code_Variable_FindSlot, adding a missing name at the first free place
// of the instance names (and to the map), or of the global names. -1 only
// for a null name or when no memory is left.
int32_t Code_Variable_FindOrAddSlot(ZQObjectBase* object, const char* name);

// Code_Variable_FindOrAddSlot of an object other than the global object
// for the index name of `index` (its decimal digits): the slot the
// elements of strings and arrays are named by, found without a text.
int32_t Code_Variable_FindOrAddIndexSlot(uint32_t index);
// Room for `count` more instance names (and a few beside them), index
// names 0 to count - 1 among them, so that a caller adding that many grows
// no table while it adds them. Without memory the room is simply not made.
void Code_Variable_ReserveIndexNames(uint32_t count);

// ---------------------------------------------------------- names of ids ---

// The name of a variable id in a scope: a built-in variable's name below
// 100000, otherwise Code_Variable_GetNameForScope without a script.
const char* Code_Variable_GetName(int32_t scope, int32_t id);

// The name of variable slot id - 100000 in a scope. With the newer code
// format:
//   scope -7 or -12 (locals): the local of the named script at the slot;
//     with the collector on, the locals of "lcl_Script_" + the name are
//     tried when the script has none of its own;
//   scope -5: the global name at the slot;
//   scope -1, -9, -11 or an instance id (100000 and up): the instance name
//     at the slot, or the map's name for the slot beyond the array.
// With the older format the flat list names every id. Anything else, and
// any id below 100000, is kUnknownVariableName.
const char* Code_Variable_GetNameForScope(const char* scriptName, int32_t scope, int32_t id);

// Frees the name tables and goes back to the newer code format, as before
// any data file was read.
void Code_Variable_Reset();

// ------------------------------------------------- names for the debugger ---

// The name arrays as the debugger's structure dump lists them. Scope
// kVariableScopeGlobal or kVariableScopeInstance: the array's count, and
// the name at a slot (null for a free place or a slot outside).
int32_t Code_Variable_NameCount(int32_t scope);
const char* Code_Variable_NameAt(int32_t scope, int32_t slot);
// The scripts' local-name lists: their count, a list's owner and names.
int32_t Code_Variable_LocalListCount();
const char* Code_Variable_LocalListOwner(int32_t list);
int32_t Code_Variable_LocalListLength(int32_t list);
const char* Code_Variable_LocalListName(int32_t list, int32_t index);

// Room for `count` more flat names (Code_Variable_FindOrAddName) in the
// name array and its map, so that a caller adding many at once, the link
// record's references, grows neither while it adds them. Without memory
// the room is simply not made.
void Code_Variable_ReserveFlatNames(int32_t count);
