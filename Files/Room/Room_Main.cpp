#include "Room/Room_Main.h"

#include "Base/NamedTable.h"
#include "Code/Code_Assets.h"
#include "Option/Options.h"
#include "Room/InstanceTargets.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Views.h"
#include "Room/Room_State.h"
#include "Support/DataImage.h"

namespace {

// Rooms are appended, never put into an emptied slot.
constinit CNamedTable<CRoom> Rooms;

// A room's table name is a copy of the name its record gave it. The table
// hands over each room constructed just now.
bool LoadRecord(CDataChunk& body, CRoom& room, uint32_t record, const char*& name)
{
    if (!room.LoadNewFromChunk(body.Image(), record)) return false;
    name = room.name;
    return true;
}

const int32_t* Order() { return GeneralInfo.roomOrder; }
int32_t OrderCount() { return GeneralInfo.roomOrder != nullptr ? GeneralInfo.roomOrderCount : 0; }

} // namespace

// =============================================================== loading ===

void Room_Init()
{
    Room_InstallInstanceTargets();
    Rooms.FreeAll();
    Room_ResetViews();
    Room_ResetGUI();
}

bool Room_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    return Rooms.Load<CDataImage, CDataChunk>(chunk, size, fileStart, "room chunk", LoadRecord);
}

bool Room_Prepare()
{
    return true;
}

// ================================================================= table ===

// Room_Count, Room_Exists, Room_Get, Room_GetName, Room_Find.
NAMED_TABLE_QUERIES(Room, CRoom, Rooms)

int32_t Room_Add()
{
    auto* room = new CRoom();
    if (room != nullptr) room->InitEmptyRecord();
    return Rooms.Append(room, "__newroom");
}

int32_t Room_Duplicate(int32_t source)
{
    auto copy = [](CRoom& to, const CRoom& from) { return to.Assign(&from, false, false); };
    return Rooms.AppendCopy(source, "__newroom", copy);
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
    return Rooms.Put(index, room);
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
    Rooms.FreeAll();
}

void Room_RegisterAssetKind()
{
    Asset_RegisterKind(ASSET_ROOM, SAssetKind{Room_Count, Room_Exists, Room_GetName, Room_Find});
}
