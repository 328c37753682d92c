#include "Room/Room_Main.h"

#include <cstdio>
#include <cstring>

#include "Base/NamedTable.h"
#include "Base/ScriptValue.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Runner/DataImage.h"

namespace {

// Parallel arrays of count slots (memory-manager blocks): a definition or
// null, and its name (a memory-manager copy) or null.
struct SRoomTable {
    CRoom** rooms;
    char** names;
    int32_t count;
};

SRoomTable RoomTable = {nullptr, nullptr, 0};

void Table_Free()
{
    for (int32_t i = 0; i < RoomTable.count; ++i) {
        delete RoomTable.rooms[i];
        MemoryManager_Free(RoomTable.names[i]);
    }
    MemoryManager_Free(RoomTable.rooms);
    MemoryManager_Free(RoomTable.names);
    RoomTable = SRoomTable{nullptr, nullptr, 0};
}

// Room for `count` slots, the new ones empty; false, changing nothing that
// is in use, without memory.
bool Table_Reserve(int32_t count)
{
    if (count == 0) return true;
    void* rooms = MemoryManager_Realloc(RoomTable.rooms, uint64_t(count) * sizeof(CRoom*), __FILE__, __LINE__);
    if (rooms == nullptr) return false;
    RoomTable.rooms = static_cast<CRoom**>(rooms);
    void* names = MemoryManager_Realloc(RoomTable.names, uint64_t(count) * sizeof(char*), __FILE__, __LINE__);
    if (names == nullptr) return false;
    RoomTable.names = static_cast<char**>(names);
    return true;
}

// Appends a slot holding the room, named "__newroom<index>"; answers the
// index, or -1 after deleting the room without memory.
int32_t Table_AppendNew(CRoom* room)
{
    const int32_t index = RoomTable.count;
    char name[32];
    snprintf(name, sizeof name, "__newroom%d", index);
    char* copy = String_Duplicate(name);
    if (copy == nullptr || !Table_Reserve(index + 1)) {
        MemoryManager_Free(copy);
        delete room;
        return -1;
    }
    RoomTable.rooms[index] = room;
    RoomTable.names[index] = copy;
    RoomTable.count = index + 1;
    return index;
}

const int32_t* Order() { return GeneralInfo.roomOrder; }
int32_t OrderCount() { return GeneralInfo.roomOrder != nullptr ? GeneralInfo.roomOrderCount : 0; }

} // namespace

// =============================================================== loading ===

void Room_Init()
{
    Table_Free();
}

bool Room_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    Table_Free();
    if (image.Failed()) return image.Report("room chunk");
    if (!Table_Reserve(int32_t(count))) return false;
    for (uint32_t i = 0; i < count; ++i) {
        RoomTable.rooms[i] = nullptr;
        RoomTable.names[i] = nullptr;
        RoomTable.count = int32_t(i + 1);
        const uint32_t record = body.U32(4 + 4 * i);
        if (record == 0) continue;
        auto* room = new CRoom();
        RoomTable.rooms[i] = room;
        if (room == nullptr || !room->LoadFromChunk(image, record)) {
            Table_Free();
            image.Report("room chunk");
            return false;
        }
        RoomTable.names[i] = String_Duplicate(room->name);
    }
    return true;
}

bool Room_Prepare()
{
    return true;
}

// ================================================================= table ===

int32_t Room_Count()
{
    return RoomTable.count;
}

bool Room_Exists(int32_t index)
{
    return Room_Get(index) != nullptr;
}

CRoom* Room_Get(int32_t index)
{
    return NamedTable_Get(RoomTable.rooms, RoomTable.count, index);
}

const char* Room_GetName(int32_t index)
{
    return NamedTable_GetName(RoomTable.rooms, RoomTable.names, RoomTable.count, index);
}

int32_t Room_Find(const char* name)
{
    return NamedTable_Find(RoomTable.rooms, RoomTable.names, RoomTable.count, name);
}

int32_t Room_Add()
{
    auto* room = new CRoom();
    if (room == nullptr) return -1;
    room->InitEmptyRecord();
    return Table_AppendNew(room);
}

int32_t Room_Duplicate(int32_t source)
{
    const CRoom* from = Room_Get(source);
    if (from == nullptr) return -1;
    auto* room = new CRoom();
    if (room == nullptr) return -1;
    if (!room->Assign(from, false, false)) {
        delete room;
        return -1;
    }
    return Table_AppendNew(room);
}

// The fresh definition takes over the old one's record name; the copy is
// made before the old one goes, so a room may be assigned from itself.
bool Room_Assign(int32_t index, int32_t source)
{
    CRoom* old = Room_Get(index);
    const CRoom* from = Room_Get(source);
    if (old == nullptr || from == nullptr) return false;
    auto* room = new CRoom();
    if (room == nullptr) return false;
    if (!room->Assign(from, false, false)) {
        delete room;
        return false;
    }
    room->name = old->name;
    old->name = nullptr;
    delete old;
    RoomTable.rooms[index] = room;
    return true;
}

// ================================================================= order ===

int32_t Room_First()
{
    return OrderCount() > 0 ? Order()[0] : -1;
}

int32_t Room_Last()
{
    return OrderCount() > 0 ? Order()[OrderCount() - 1] : -1;
}

int32_t Room_Previous(int32_t room)
{
    for (int32_t i = 1; i < OrderCount(); ++i)
        if (Order()[i] == room) return Order()[i - 1];
    return -1;
}

int32_t Room_Next(int32_t room)
{
    for (int32_t i = OrderCount() - 2; i >= 0; --i)
        if (Order()[i] == room) return Order()[i + 1];
    return -1;
}

// ============================================================== counters ===

int32_t Room_GetLastInstanceId()
{
    return int32_t(GeneralInfo.lastInstanceId);
}

void Room_SetLastInstanceId(int32_t id)
{
    GeneralInfo.lastInstanceId = uint32_t(id);
}

int32_t Room_GetLastTileId()
{
    return int32_t(GeneralInfo.lastTileId);
}

void Room_SetLastTileId(int32_t id)
{
    GeneralInfo.lastTileId = uint32_t(id);
}

int32_t Room_NextInstanceId()
{
    return int32_t(++GeneralInfo.lastInstanceId);
}

int32_t Room_NextTileId()
{
    return int32_t(++GeneralInfo.lastTileId);
}

// ================================================================= freeing ===

void Room_FreeAll()
{
    Run_CurrentRoom = nullptr;
    Table_Free();
}
