// The object table: every object definition of the game keyed by its
// index, read from the data file's "OBJT" chunk and grown by game code,
// with the look-ups other modules name objects by.
//
// Invariant: every key of the table lies below the object count, which is
// one more than the largest index ever given (the chunk's slot count, then
// raised by Object_Add); a deleted index is never given again.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Platform/Hash.h"

class CObject;

// Object index to definition, null until Object_Init. Its walk (ForEach)
// meets the objects as a table of 512 buckets would: by index modulo 512,
// and in insertion order within one index.
extern CChainedHash<CObject>* ObjectTable;

// Set when an object record's sprite word carried the marker bit (see
// CObject::LoadFromChunk); the debug overlay's banner shows it. Cleared by
// Object_Init.
extern bool Object_SpriteMarker;

// An empty table (the old one destroyed); the object count starts at 0.
void Object_Init();

// "OBJT" (chunk data, size, start of file): a u32 slot count n, then n u32
// file offsets of object records (0: no object at that index). The table
// is emptied, the object count becomes n and every record is read into a
// definition under its slot's index; then Object_ResolveParents. False,
// with a line on ErrorConsole, when the chunk or a record does not lie
// inside the file, a record is refused (CObject::LoadFromChunk) or the
// parents form a cycle.
bool Object_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// After all chunks are read: "Preparing %d objects:\n" on DebugConsole,
// then for each object in table order "\tObjects %d: %s\n" and its
// handlers compiled with the event context naming it (put back after);
// false at the first failure. Finally resolves the parents again.
bool Object_Prepare();

// Gives each object the definition its parent index names as parent link
// (null when none does). False, linking nothing and naming an object of
// the cycle on ErrorConsole, when following parent indices from some
// object comes back to an object already passed.
bool Object_ResolveParents();

// One more than the largest index ever given.
int32_t Object_Count();
// Steps a walk up a parent chain may take: the number of objects.
int32_t Object_WalkLimit();

// The definition with the index, null when there is none (or no table).
CObject* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
// The name of the object with that index, "<undefined>" when no object has
// the index or the object has no name.
const char* Object_GetName(int32_t index);
// The index of the first object in table order whose name is exactly the
// text; -1 when none (or for a null text).
int32_t Object_Find(const char* name);

// A new object with the defaults whose index is the object count, named
// "__newobject" followed by the index; the count rises by one. -1 when no
// table or memory can be had.
int32_t Object_Add();
// Removes the definition from the table and destroys it; false when no
// entry had the index. Nothing is left pointing at it: its instances lose
// their definition (and, with its descendants' instances, leave the lists
// of its ancestors), its children lose their parent link (their parent
// index stays and names nothing), and collision pairs naming it turn
// inactive.
bool Object_Delete(int32_t index);

// Frees the instance-list nodes of every object (before a saved game is
// read).
void Object_ClearInstanceLists();
// Destroys every object and the table, and frees the per-event object
// lists, which name them; the object count becomes 0.
void Object_FreeAll();

// Registers the object queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void Object_RegisterAssetKind();
