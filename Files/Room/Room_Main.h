// The room table and the room order.
//
// The table holds one room definition (Room/Room.h) per room index, read
// from the "ROOM" chunk or added at run time, and each slot's name; a slot
// may be empty. Definitions are replaced only by Room_Assign; running rooms
// are separate records.
//
// The room order (which room follows which) and the two id counters that
// new instances and legacy tiles draw from are the general chunk's
// (Option/Options.h): the order as GeneralInfo.roomOrder, read at the
// offset of its format version, the counters as GeneralInfo.lastInstanceId
// and lastTileId. The functions below are the room module's view of them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/NamedTableQueries.h"

class CRoom;

// Empties the table (destroying every definition) before a chunk walk, and
// hands the interpreter the room's instance targets
// (Room/InstanceTargets.h).
void Room_Init();

// "ROOM" (chunk data, size, start of file): a u32 slot count n and n u32
// file offsets of room records (0: no room at that index). The table is
// replaced by n slots, each filled by CRoom::LoadFromChunk and named with a
// copy of the record's name. False, with a line on ErrorConsole, when the
// chunk or a record does not lie inside the file; the table is then empty.
bool Room_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// The room step of game preparation: nothing to prepare. True.
bool Room_Prepare();

// Room_Count, Room_Exists, Room_Get (the definition), Room_GetName,
// Room_Find.
NAMED_TABLE_QUERIES_DECLARE(Room, CRoom);

// room_add: a new slot at the end named "__newroom<index>" holding an empty
// definition; answers the index, -1 without memory.
int32_t Room_Add();
// room_duplicate: a new slot at the end named "__newroom<index>" holding a
// copy of the source definition with copies of its placed tables; -1 when
// the source slot holds no room (nothing is added) or without memory.
int32_t Room_Duplicate(int32_t source);
// room_assign: slot index gets a fresh definition copied from the source's
// (settings and placed tables; no instances are made) and the definition it
// held is destroyed; the slot's name stays. False, changing nothing, when
// either slot holds no room or without memory.
bool Room_Assign(int32_t index, int32_t source);

// The first and last entries of the room order; -1 for an empty order.
int32_t Room_First();
int32_t Room_Last();
// The room before (after) the first (last) place the room holds in the
// order, scanning from the second (second-to-last) entry; -1 when the order
// has fewer than 2 entries or the room is not found there.
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);

// The id most recently given to an instance or legacy tile; new ones take
// the value plus one. Saved games restore them.
int32_t Room_GetLastInstanceId();
void Room_SetLastInstanceId(int32_t id);
int32_t Room_GetLastTileId();
void Room_SetLastTileId(int32_t id);
// Raises the counter by one and answers the new id.
int32_t Room_NextInstanceId();
int32_t Room_NextTileId();

// Forgets the running room (Run_CurrentRoom becomes null) and empties the
// table, destroying every definition and freeing the names.
void Room_FreeAll();

// Registers the room queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void Room_RegisterAssetKind();
