#include "Room/Room.h"

#include <algorithm>
#include <cstring>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Graphics/Camera.h"
#include "Graphics/CameraManager.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/MemoryManager.h"
#include "Room/Layer_Instance.h"
#include "Room/Layer_Records.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Room.h"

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
    delete *world;
    *world = source != nullptr ? new CPhysicsWorld(*source) : nullptr;
}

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

// ======================================================== construction ===

// Not cleared: every field has its initializer, so the constructor writes
// the whole room.
void* CRoom::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, false);
}

void CRoom::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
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
    delete physicsWorld;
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
