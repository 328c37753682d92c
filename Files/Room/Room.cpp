#include "Room/Room.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Main.h"
#include "Room/Room_Events.h"
#include "Platform/MemoryManager.h"
#include "Room/Camera.h"
#include "Room/CameraManager.h"
#include "Room/Layer_Instance.h"
#include "Room/Layer_Records.h"
#include "Room/Room_Hooks.h"
#include "Support/RunSwitches.h"
#include "Room/Room_State.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROOM_POISON_CELLS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ROOM_POISON_CELLS)
#define ROOM_POISON_CELLS 1
#endif
#if defined(ROOM_POISON_CELLS)
#include <sanitizer/asan_interface.h>
#endif

int32_t Room_DestroyedThisStage = 0;

namespace {

template <typename T>
void Table_Free(SRoomRecordTable<T>& table)
{
    MemoryManager_Free(table.records);
    table = {0, nullptr};
}

// A copy of the source's records; false, leaving the table empty, without
// memory.
template <typename T>
bool Table_CopyFrom(SRoomRecordTable<T>& table, const SRoomRecordTable<T>& source)
{
    Table_Free(table);
    if (source.count == 0) return true;
    void* block = MemoryManager_Alloc(uint64_t(source.count) * sizeof(T), __FILE__, __LINE__, false);
    if (block == nullptr) return false;
    memcpy(block, source.records, size_t(source.count) * sizeof(T));
    table = {source.count, static_cast<T*>(block)};
    return true;
}

// Appends a record, the block growing by one; false, changing nothing,
// without memory.
template <typename T>
bool Table_Append(SRoomRecordTable<T>& table, const T& record)
{
    void* block = MemoryManager_Realloc(table.records, uint64_t(table.count + 1) * sizeof(T), __FILE__, __LINE__);
    if (block == nullptr) return false;
    table.records = static_cast<T*>(block);
    table.records[table.count++] = record;
    return true;
}

// A room's world becomes a copy of its source's, or none.
void World_CopyFrom(CPhysicsWorld** world, const CPhysicsWorld* source)
{
    if (*world == source) return;
    Room_PhysicsHooks.destroyWorld(*world);
    *world = source != nullptr ? Room_PhysicsHooks.copyWorld(*source) : nullptr;
}

// The rooms without a physics module: no world, no body. Only a world or a
// body the module made can exist, so there is nothing to delete.
CPhysicsWorld* NoWorld(const CRoom&) { return nullptr; }
CPhysicsWorld* NoCopy(const CPhysicsWorld&) { return nullptr; }
void NoWorldToDestroy(CPhysicsWorld*) {}
void NoBody(CInstance*, CRoom*) {}

constexpr SRoomPhysicsHooks kNoPhysics{NoWorld, NoCopy, NoWorldToDestroy, NoBody, NoBody};

void Text_Replace(char** slot, const char* text)
{
    MemoryManager_Free(*slot);
    *slot = String_Duplicate(text);
}

// Performs Clean Up on the active instances the filter accepts. Events only
// mark instances, so the walk may read each next link after the event;
// instances created by an event and inserted ahead are met too.
template <typename F>
void PerformCleanUp(const SRoomInstanceList& list, F&& accepts)
{
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->listNext)
        if (accepts(instance)) Event_Perform(instance, instance, EVENT_CLEAN_UP, 0);
}

} // namespace

SRoomPhysicsHooks Room_PhysicsHooks = kNoPhysics;

void Room_SetPhysicsHooks(const SRoomPhysicsHooks& hooks)
{
    Room_PhysicsHooks.createWorld = hooks.createWorld != nullptr ? hooks.createWorld : kNoPhysics.createWorld;
    Room_PhysicsHooks.copyWorld = hooks.copyWorld != nullptr ? hooks.copyWorld : kNoPhysics.copyWorld;
    Room_PhysicsHooks.destroyWorld = hooks.destroyWorld != nullptr ? hooks.destroyWorld : kNoPhysics.destroyWorld;
    Room_PhysicsHooks.createBody = hooks.createBody != nullptr ? hooks.createBody : kNoPhysics.createBody;
    Room_PhysicsHooks.deleteBody = hooks.deleteBody != nullptr ? hooks.deleteBody : kNoPhysics.deleteBody;
}

// ========================================================== room cells ===

namespace {

// While the memory manager's pools are on, rooms are cells of blocks of
// kRoomsPerBlock: a game's rooms are made together at its load, and one
// block costs what one room did. A block goes back to the manager when its
// last room is deleted. With the pools off (the sanitizer build) each room
// is a block of its own, so that the leak checker sees a lost room; a room
// is given back to wherever it came from under either setting.
constexpr int32_t kRoomsPerBlock = 16;

struct SRoomCells {
    SRoomCells* next;
    uint32_t freeCells;  // bit n set while cell n holds no room
    alignas(CRoom) unsigned char cells[kRoomsPerBlock][sizeof(CRoom)];
};
static_assert(kRoomsPerBlock <= 32, "one bit of freeCells per cell");
static_assert(alignof(CRoom) <= 16, "memory-manager blocks are 16-byte aligned");

constexpr uint32_t kAllCellsFree = kRoomsPerBlock == 32 ? ~0u : (1u << kRoomsPerBlock) - 1;

// The blocks, the one made last first.
SRoomCells* RoomBlocks = nullptr;

// A free cell stays poisoned for the address sanitizer until a room is
// made in it, so that a deleted room read through a stale pointer is
// caught as the whole block it used to be would have been.
void Cell_Poison(void* cell, bool poisoned)
{
#if defined(ROOM_POISON_CELLS)
    if (poisoned)
        ASAN_POISON_MEMORY_REGION(cell, sizeof(CRoom));
    else
        ASAN_UNPOISON_MEMORY_REGION(cell, sizeof(CRoom));
#else
    (void)cell;
    (void)poisoned;
#endif
}

SRoomCells* Cells_NewBlock()
{
    auto* block = static_cast<SRoomCells*>(MemoryManager_Alloc(sizeof(SRoomCells), __FILE__, __LINE__, false));
    if (block == nullptr) return nullptr;
    block->next = RoomBlocks;
    block->freeCells = kAllCellsFree;
    for (auto& cell : block->cells) Cell_Poison(cell, true);
    RoomBlocks = block;
    return block;
}

void* Cells_Take()
{
    SRoomCells* block = RoomBlocks;
    while (block != nullptr && block->freeCells == 0) block = block->next;
    if (block == nullptr && (block = Cells_NewBlock()) == nullptr) return nullptr;
    const int32_t n = std::countr_zero(block->freeCells);
    block->freeCells &= ~(1u << n);
    Cell_Poison(block->cells[n], false);
    return block->cells[n];
}

// False when the room is no cell of a block.
bool Cells_Give(void* room)
{
    auto* at = static_cast<unsigned char*>(room);
    for (SRoomCells** link = &RoomBlocks; *link != nullptr; link = &(*link)->next) {
        SRoomCells* block = *link;
        const uintptr_t offset = uintptr_t(at) - uintptr_t(block->cells[0]);
        if (offset >= sizeof block->cells) continue;
        const int32_t n = int32_t(offset / sizeof(CRoom));
        block->freeCells |= 1u << n;
        Cell_Poison(block->cells[n], true);
        if (block->freeCells == kAllCellsFree) {
            *link = block->next;
            for (auto& cell : block->cells) Cell_Poison(cell, false);
            MemoryManager_Free(block);
        }
        return true;
    }
    return false;
}

} // namespace

// ======================================================== construction ===

// Not cleared: the constructor writes every field but the layers' depth
// hint slots, which are read only once a lookup has filled them.
void* CRoom::operator new(size_t bytes) noexcept
{
    if (bytes == sizeof(CRoom) && MemoryManager_PoolsEnabled()) return Cells_Take();
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, false);
}

void CRoom::operator delete(void* block) noexcept
{
    if (block != nullptr && !Cells_Give(block)) MemoryManager_Free(block);
}

CRoom::CRoom() = default;

// The room is current while its instances' Clean Up events run and while
// they are deleted, so that the events and the instance destructors find
// it; a room that was current itself leaves no current room behind.
CRoom::~CRoom()
{
    CRoom* previous = Run_CurrentRoom;
    Run_CurrentRoom = this;
    auto live = [](const CInstance* i) { return !i->marked && !i->deactivated && !i->persistent; };
    if (Run_NewFormat) PerformCleanUp(activeInstances, live);
    Clear();
    MemoryManager_Free(name);
    MemoryManager_Free(depthIndex.block);
    depthIndex = {nullptr, nullptr, nullptr, 0, 0, false, -1};
    MemoryManager_Free(walkOrder.items);
    walkOrder = {nullptr, 0, 0};
    Run_CurrentRoom = previous != this ? previous : nullptr;
}

void CRoom::FreeRecord()
{
    Table_Free(placedInstances);
    Table_Free(placedTiles);
    hasRecord = false;
}

void CRoom::Clear()
{
    Room_PhysicsHooks.destroyWorld(physicsWorld);
    physicsWorld = nullptr;
    MemoryManager_Free(caption);
    MemoryManager_Free(codeText);
    caption = codeText = nullptr;
    FreeRecord();
    creationCode = nullptr;
    width = kRoomDefaultWidth;
    height = kRoomDefaultHeight;
    speed = kRoomDefaultSpeed;
    persistent = false;
    colour = kRoomDefaultColour;
    showColour = true;
    physicsWorldEnabled = false;
    gravityX = gravityY = 0;
    pixelsToMetres = 0.0f;
    for (CRoomBackground& background : backgrounds) background = CRoomBackground{};
    for (CRoomView& view : views) {
        if (view.camera != -1) CameraManager.DestroyCamera(view.camera);
        const int32_t surface = view.surface;
        view = CRoomView{};
        view.surface = surface;
    }
    viewsEnabled = clearViewsWithWindowColour = clearDisplay = false;
    FreeActiveInstances();
    FreeDeactivatedInstances();
    Table_Free(placed);
    tiles.Clear();
    Layer_ClearRoomLayers(this);
}

void CRoom::PerformCleanUpPersistent()
{
    PerformCleanUp(activeInstances, [](const CInstance* i) { return i->persistent; });
}

// ============================================================== copying ===

void CRoom::CopySettingsFrom(const CRoom& source)
{
    Text_Replace(&caption, source.caption);
    Text_Replace(&codeText, source.codeText);
    width = source.width;
    height = source.height;
    speed = source.speed;
    persistent = source.persistent;
    colour = source.colour;
    showColour = source.showColour;
    creationCode = source.creationCode;
    physicsWorldEnabled = source.physicsWorldEnabled;
    gravityX = source.gravityX;
    gravityY = source.gravityY;
    pixelsToMetres = source.pixelsToMetres;
    World_CopyFrom(&physicsWorld, source.physicsWorld);
    std::copy(source.backgrounds, source.backgrounds + kRoomBackgroundSlots, backgrounds);
    viewsEnabled = source.viewsEnabled;
    clearViewsWithWindowColour = source.clearViewsWithWindowColour;
    clearDisplay = source.clearDisplay;
    for (int32_t i = 0; i < kRoomViewSlots; ++i) {
        views[i] = source.views[i];
        const CCamera* camera = CameraManager.CloneCamera(source.views[i].camera);
        views[i].camera = camera != nullptr ? camera->GetID() : -1;
    }
}

bool CRoom::CopyRecordFrom(const CRoom& source)
{
    FreeRecord();
    hasRecord = source.hasRecord;
    return Table_CopyFrom(placedInstances, source.placedInstances) && Table_CopyFrom(placedTiles, source.placedTiles);
}

// Room start: the instances of the placed records in table order, each
// entered everywhere a new instance goes, and the runtime tiles. False
// when memory ran out on the way.
bool CRoom::CreatePlacedInstances(const CRoom& source)
{
    Table_Free(placed);
    const SRoomRecordTable<SRoomInstanceRecord>& table = source.placedInstances;
    if (table.count > 0)
        placed.records = static_cast<SRoomPlacedInstance*>(
            MemoryManager_Alloc(uint64_t(table.count) * sizeof(SRoomPlacedInstance), __FILE__, __LINE__, false));
    if (table.count > 0 && placed.records == nullptr) return false;
    bool complete = true;
    for (int32_t n = 0; n < table.count; ++n) {
        const SRoomInstanceRecord& record = table.records[n];
        if (record.objectIndex < 0) continue;
        auto* instance = new CInstance(record.id, record.objectIndex, true, float(record.x), float(record.y));
        if (instance == nullptr) {
            complete = false;
            continue;
        }
        instance->SetImageXScale(record.xscale);
        instance->SetImageYScale(record.yscale);
        instance->SetImageAngle(record.angle);
        instance->image_blend = record.colour & 0xFFFFFF;
        instance->image_alpha = float(record.colour >> 24) / 255.0f;
        Event_CurrentObject = instance->object_index;
        EnterNewInstance(instance);
        if (Run_NewFormat)
            Layer_AddInstanceToLayer(this, Layer_FindById(this, Layer_GetInstanceLayerId(this, record.id)), instance);
        placed.records[placed.count++] =
            SRoomPlacedInstance{record.id, Code_GetEntry(record.creationCode), Code_GetEntry(record.preCreateCode)};
    }
    for (int32_t n = 0; n < source.placedTiles.count; ++n)
        complete &= tiles.AddPlacedTile(source.placedTiles.records[n]) >= 0;
    return complete;
}

bool CRoom::Assign(const CRoom* source, bool clearFirst, bool createInstances)
{
    if (clearFirst) Clear();
    if (source == nullptr) return true;
    CopySettingsFrom(*source);
    // Elements run in the other order only between a definition and its
    // running room; a definition copied into another keeps its order.
    Layer_CopyRoomLayers(this, source, createInstances);
    bool copied = true;
    if (!createInstances)
        copied = CopyRecordFrom(*source);
    else if (source->hasRecord)
        copied = CreatePlacedInstances(*source);
    else
        copied = tiles.CopyFrom(source->tiles);
    return CopyLiveInstancesFrom(*source) && copied;
}

// ========================================================= placed lists ===

void CRoom::InitEmptyRecord()
{
    FreeRecord();
    hasRecord = true;
}

int32_t CRoom::AddInstanceRecord(int32_t objectIndex, float x, float y)
{
    const SRoomInstanceRecord record = {
        Real_TruncateToInt32(x), Real_TruncateToInt32(y), objectIndex, 0, -1, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f, -1};
    if (!Table_Append(placedInstances, record)) return -1;
    hasRecord = true;
    return placedInstances.records[placedInstances.count - 1].id = Room_NextInstanceId();
}

int32_t CRoom::AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t tileWidth, int32_t tileHeight,
                             float x, float y, int32_t depth, float xscale, float yscale, uint32_t tileColour)
{
    const SRoomTileRecord record = {Real_TruncateToInt32(x), Real_TruncateToInt32(y), background, left, top, tileWidth,
                                    tileHeight, depth, 0, xscale, yscale, tileColour};
    if (!Table_Append(placedTiles, record)) return -1;
    hasRecord = true;
    return placedTiles.records[placedTiles.count - 1].id = Room_NextTileId();
}

void CRoom::ClearTileRecords()
{
    Table_Free(placedTiles);
    hasRecord = true;
}
