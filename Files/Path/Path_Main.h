// The path table: every path of the game by index, with its name.
//
// Slot i holds path i or is empty (no path, no name). Slots are never
// removed: a deleted path leaves an empty slot, and new paths are always
// appended, so an index an instance or game code holds never comes to name
// another path. An empty slot refills only through Path_Assign, and such a
// path has no name.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/NamedTableQueries.h"

class CPath;

// Empties the table at module start.
void Path_Init();
// Destroys every path and frees the table; the count becomes 0.
void Path_FreeAll();

// "PATH" (chunk data, size, start of file): {u32 count n, n × u32 file
// offset of a PATH record, 0 for an empty slot}; records lie inside the
// chunk (see CPath::LoadFromChunk). Replaces the table. False, after
// reporting, when the chunk or a record is damaged or memory runs out; the
// table is then empty.
bool Path_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Path_Count, Path_Exists, Path_Get, Path_GetName, Path_Find. Unnamed paths
// are never found.
NAMED_TABLE_QUERIES_DECLARE(Path, CPath);

// Appends a new empty path (straight, closed, precision 4) named
// "__newpath" and its index; answers the index, -1 when no memory can be
// had.
int32_t Path_Add();
// Appends a copy of path `index` (named after its own new index); -1 when
// path `index` does not exist or no memory can be had.
int32_t Path_Duplicate(int32_t index);
// Copies path src into slot dst, making an unnamed path there when the
// slot is empty. False when src names no path or dst is out of range;
// assigning a path to itself reports "ERROR: Can not assign a path to
// itself!" (non-fatal) and is false.
bool Path_Assign(int32_t dst, int32_t src);
// Destroys path `index`, leaving its slot empty; false when it does not
// exist.
bool Path_Delete(int32_t index);

// Registers the path queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void Path_RegisterAssetKind();
