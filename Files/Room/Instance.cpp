#include "Base/Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Animation/SkeletonAnimation_Class.h"
#include "Base/InstanceHusk.h"
#include "Base/PropertyCellsAside.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Init.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionTree.h"
#include "Room/Layer_Instance.h"
#include "Room/Room.h"
#include "Room/Room_Hooks.h"
#include "Support/RunSwitches.h"
#include "Room/Room_State.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Variable/Variable.h"

CChainedHash<CInstance> InstanceIdMap(512);

namespace {

// The slot count an instance records: the game's instance-variable count,
// read with the variable chunk or set from the compiled code's link record.
uint32_t InstanceSlotCount()
{
    return Code_InstanceVariableCount > 0 ? uint32_t(Code_InstanceVariableCount) : 0;
}

// Records of destroyed instances, threaded through their first word. A
// record is larger than any cell the pools serve, so each would otherwise
// be a system block, taken and given back under the manager's lock, and
// rooms make and destroy instances by the thousand. Only records freed
// while the pools are on are kept: with the pools off (the sanitizer
// build) each goes back at once, so AddressSanitizer and LeakSanitizer see
// every one.
void* SpareInstanceRecords = nullptr;

// Property maps of destroyed instances, for instances a saved game loads.
// Each map's slot array is larger than any cell, so making one and freeing
// it are system-block calls, and a load makes one per instance right before
// it frees as many. Kept only while the pools are on, and only maps of the
// slot count a load reserves for the game's variables, as a load reads
// every instance into a map of that count; a newly made instance starts
// without a map, as it always has.
//
// A map laid out as a load lays it out (one entry for each of the game's
// variables, as entered in slot order) keeps its cells
// too, their values released but for short texts, and the kept cells are
// noted by slot in a row of their own: the next load writes its values
// into them, and its texts over the old ones, with no cell or record to
// take, no entry to place and no walk of the map. Every other kept map is
// emptied, and so is any map past the rows' limit.
struct SSpareMap {
    CPropertyMap* map;
    bool cells;  // holds a cell for every slot, noted in its row
};
constexpr int32_t kSparePropertyMapLimit = 8192;
constexpr int64_t kKeptCellRowsLimit = int64_t(1) << 19;  // cells noted in all rows
SSpareMap* SparePropertyMaps = nullptr;  // memory-manager block
int32_t SparePropertyMapCount = 0;
int32_t SparePropertyMapCapacity = 0;

// How a load lays out the map of the game's `count` variables: the keys
// in the order the map holds them, and each entry's distance in bytes from
// the first. Two
// sound maps of one capacity whose entries run in the same order at the
// same distances are laid out alike, so a map matching this one is a
// load's map. Row i of `rows` notes the cells of kept map i by slot, for
// every kept map holding cells.
struct SLoadedLayout {
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t* keys = nullptr;  // memory-manager blocks, count entries each
    int32_t* offsets = nullptr;
    ScriptValue** rows = nullptr;  // rowCapacity rows of count cells
    int32_t rowCapacity = 0;
};
SLoadedLayout LoadedLayout;

int32_t LoadedMapCapacity()
{
    return ZQObjectBase::ReservedMapCapacity(int32_t(InstanceSlotCount()));
}

// Empties a kept map that still holds its cells.
void DropKeptCells(SSpareMap& spare)
{
    if (!spare.cells) return;
    ObjectHeap_CellsHeldAside -= spare.map->Count();
    ZQObjectBase::EmptyPropertyMap(spare.map);
    spare.cells = false;
}

// Kept maps holding cells are emptied first: their rows go with the layout.
void FreeLoadedLayout()
{
    for (int32_t i = 0; i < SparePropertyMapCount; ++i) DropKeptCells(SparePropertyMaps[i]);
    MemoryManager_Free(LoadedLayout.keys);
    MemoryManager_Free(LoadedLayout.offsets);
    MemoryManager_Free(LoadedLayout.rows);
    LoadedLayout = SLoadedLayout{};
}

// The layout for the game's variable count, worked out on first need (a
// change of the count drops the old one); null when no memory is left.
SLoadedLayout* CurrentLoadedLayout()
{
    const int32_t count = int32_t(InstanceSlotCount());
    const int32_t capacity = LoadedMapCapacity();
    if (LoadedLayout.keys != nullptr && LoadedLayout.count == count && LoadedLayout.capacity == capacity)
        return &LoadedLayout;
    FreeLoadedLayout();
    auto* keys = static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(count) * 4, __FILE__, __LINE__, false));
    auto* offsets = static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(count) * 4, __FILE__, __LINE__, false));
    CPropertyMap probe(capacity);
    bool made = keys != nullptr && offsets != nullptr && probe.Capacity() == capacity;
    for (int32_t slot = 0; slot < count && made; ++slot) made = probe.Insert(slot, nullptr);
    if (!made) {
        MemoryManager_Free(keys);
        MemoryManager_Free(offsets);
        return nullptr;
    }
    int32_t at = 0;
    const char* first = nullptr;
    probe.ForEach([&](int32_t key, ScriptValue* const& value) {
        const char* here = reinterpret_cast<const char*>(&value);
        if (first == nullptr) first = here;
        keys[at] = key;
        offsets[at++] = int32_t(here - first);
    });
    LoadedLayout.capacity = capacity;
    LoadedLayout.count = count;
    LoadedLayout.keys = keys;
    LoadedLayout.offsets = offsets;
    return &LoadedLayout;
}

// The row for kept map i, the rows grown to the kept maps' capacity; null
// past the rows' limit or when no memory is left.
ScriptValue** KeptCellRow(SLoadedLayout& layout, int32_t i)
{
    if (layout.rowCapacity < SparePropertyMapCapacity) {
        if (int64_t(SparePropertyMapCapacity) * layout.count > kKeptCellRowsLimit) return nullptr;
        void* block = MemoryManager_Realloc(
            layout.rows, uint64_t(SparePropertyMapCapacity) * uint64_t(layout.count) * sizeof(ScriptValue*), __FILE__,
            __LINE__);
        if (block == nullptr) return nullptr;
        layout.rows = static_cast<ScriptValue**>(block);
        layout.rowCapacity = SparePropertyMapCapacity;
    }
    return layout.rows + int64_t(i) * layout.count;
}

// The state of a new cell of an instance, written over a released value.
void SetUnset(ScriptValue* cell)
{
    cell->i64 = 0;
    cell->flags = 0;
    cell->kind = KIND_UNSET;
}

// Texts of fewer than this many bytes stay in a kept map's cells.
constexpr int32_t kKeptTextLimit = 64;

// Releases the values of the map in place, leaving each cell unset, but
// for short texts the cell alone holds. True, with the cells noted by slot
// in the row, when the map is laid out as a load lays it out; otherwise
// the caller empties it, releasing those texts too.
bool ClearValuesInPlace(CPropertyMap* map, ScriptValue** row)
{
    const SLoadedLayout* layout = row != nullptr && map->Count() == LoadedLayout.count ? &LoadedLayout : nullptr;
    bool loaded = layout != nullptr;
    int32_t at = 0;
    const char* first = nullptr;
    map->ForEach([&](int32_t key, ScriptValue* const& cell) {
        if (cell->HoldsOwningKind()) {
            const RefCountedString* text = cell->Kind() == KIND_STRING ? cell->str : nullptr;
            if (text != nullptr && text->refCount == 1 && text->length < kKeptTextLimit) {
                cell->flags = 0;
            } else {
                ScriptValue_Free(cell);
                SetUnset(cell);
            }
        } else {
            SetUnset(cell);
        }
        if (!loaded) return;
        const char* here = reinterpret_cast<const char*>(&cell);
        if (first == nullptr) first = here;
        loaded = key == layout->keys[at] && here - first == layout->offsets[at];
        if (loaded) row[key] = cell;
        ++at;
    });
    return loaded;
}

// False when the map is not one a load could take, or no room is left.
bool KeepPropertyMap(CPropertyMap* map)
{
    if (!MemoryManager_PoolsEnabled() || InstanceSlotCount() == 0 || map->Capacity() != LoadedMapCapacity())
        return false;
    if (SparePropertyMapCount == SparePropertyMapCapacity) {
        if (SparePropertyMapCapacity == kSparePropertyMapLimit) return false;
        const int32_t capacity = SparePropertyMapCapacity == 0 ? 64 : SparePropertyMapCapacity * 2;
        void* block =
            MemoryManager_Realloc(SparePropertyMaps, uint64_t(capacity) * sizeof(SSpareMap), __FILE__, __LINE__);
        if (block == nullptr) return false;
        SparePropertyMaps = static_cast<SSpareMap*>(block);
        SparePropertyMapCapacity = capacity;
    }
    SLoadedLayout* layout = CurrentLoadedLayout();
    ScriptValue** row = layout != nullptr ? KeptCellRow(*layout, SparePropertyMapCount) : nullptr;
    SSpareMap spare{map, ClearValuesInPlace(map, row)};
    if (spare.cells)
        ObjectHeap_CellsHeldAside += map->Count();
    else
        ZQObjectBase::EmptyPropertyMap(map);
    SparePropertyMaps[SparePropertyMapCount++] = spare;
    return true;
}

void FreeSparePropertyMaps()
{
    FreeLoadedLayout();
    while (SparePropertyMapCount > 0) ZQObjectBase::ReleasePropertyMap(SparePropertyMaps[--SparePropertyMapCount].map);
    MemoryManager_Free(SparePropertyMaps);
    SparePropertyMaps = nullptr;
    SparePropertyMapCapacity = 0;
}

void FreeSpareInstanceRecords()
{
    while (SpareInstanceRecords != nullptr) {
        void* record = SpareInstanceRecords;
        SpareInstanceRecords = *static_cast<void**>(record);
        MemoryManager_Free(record);
    }
    FreeSparePropertyMaps();
}

} // namespace

// ---------------------------------------------------------- records ---

void* CInstance::operator new(size_t bytes) noexcept
{
    void* record = SpareInstanceRecords;
    if (record == nullptr || bytes != sizeof(CInstance)) return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
    SpareInstanceRecords = *static_cast<void**>(record);
    // The next record out was freed long ago and is mostly out of the
    // cache; it is asked for now, to be there when the next instance is
    // made.
    if (SpareInstanceRecords != nullptr)
        for (size_t line = 0; line < sizeof(CInstance); line += 64)
            __builtin_prefetch(static_cast<const char*>(SpareInstanceRecords) + line, 1);
    memset(record, 0, bytes);
    return record;
}

namespace {

// An instance record given back: kept for the next instance while the
// pools are on.
void FreeInstanceRecord(void* block, size_t bytes)
{
    if (bytes != sizeof(CInstance) || !MemoryManager_PoolsEnabled()) {
        MemoryManager_Free(block);
        return;
    }
    *static_cast<void**>(block) = SpareInstanceRecords;
    SpareInstanceRecords = block;
}

// A destroyed instance's husk (Base/InstanceHusk.h), made in the record the
// instance leaves. The collector deletes it, which gives the record back.
class CInstanceHusk final : public ZQObjectBase {
public:
    CInstanceHusk() : ZQObjectBase(0, KIND_UNSET)
    {
        classKind = OBJECT_KIND_HUSK;
        flags &= ~OBJECT_FLAG_EXTENSIBLE;
        RegisterInTable();
        // The values that still name it may sit in objects of any age,
        // which a collection of the younger generations neither reads nor
        // has noted (they were not written since): only a collection of
        // every generation may find the husk unreached.
        generation = kObjectGenerationCount - 1;
    }

    static void operator delete(void* block, size_t) noexcept { FreeInstanceRecord(block, sizeof(CInstance)); }
};
static_assert(sizeof(CInstanceHusk) <= sizeof(CInstance), "a husk fits in the instance's record");

// Values of the game may hold instances while the collector runs the
// game's objects; at the shutdown (the global object gone) none is left.
bool HusksWanted()
{
    return GC_Enabled && GlobalObject != nullptr;
}

}  // namespace

// The destructors have run; the record is the husk's when values may still
// name the instance. A husk that could not register (no memory for the
// table) is given up, and the record with it.
void CInstance::operator delete(void* block, size_t bytes) noexcept
{
    if (block == nullptr) return;
    if (bytes == sizeof(CInstance) && HusksWanted()) {
        auto* husk = ::new (block) CInstanceHusk();
        if (husk->tableIndex >= 0) return;
        husk->~CInstanceHusk();
    }
    FreeInstanceRecord(block, bytes);
}

// A kept map of another slot count (the game's variable count changed)
// is given back, and the reservation made as ReserveProperties makes it.
void CInstance::ReserveLoadedVariables(int32_t count)
{
    if (slots != nullptr || properties != nullptr || count <= 0) return;
    const int32_t capacity = ZQObjectBase::ReservedMapCapacity(count);
    while (SparePropertyMapCount > 0) {
        SSpareMap& spare = SparePropertyMaps[--SparePropertyMapCount];
        DropKeptCells(spare);
        if (spare.map->Capacity() == capacity) {
            properties = spare.map;
            return;
        }
        ZQObjectBase::ReleasePropertyMap(spare.map);
    }
    ReserveProperties(count);
}

ScriptValue** CInstance::TakeLoadedCells()
{
    if (slots != nullptr || properties != nullptr || SparePropertyMapCount == 0) return nullptr;
    const SSpareMap& top = SparePropertyMaps[SparePropertyMapCount - 1];
    if (!top.cells || top.map->Count() != int32_t(slotCount)) return nullptr;
    const SSpareMap& spare = SparePropertyMaps[--SparePropertyMapCount];
    ObjectHeap_CellsHeldAside -= spare.map->Count();
    properties = spare.map;
    return LoadedLayout.rows + int64_t(SparePropertyMapCount) * LoadedLayout.count;
}

// ------------------------------------------------------ construction ---

// The class kind is set before registration: from the moment it is in the
// table the collector must see an instance (a root, never freed), not a
// plain object.
CInstance::CInstance(int32_t instanceId, int32_t objectIndex, bool addToLists, float px, float py)
    : ZQObjectBase(InstanceSlotCount(), KIND_UNSET), createdAtSerial(Run_StageSerial), object_index(objectIndex),
      x(px), y(py), xprevious(px), yprevious(py), id(instanceId), xstart(px), ystart(py)
{
    std::fill(alarms, alarms + kInstanceAlarmCount, -1);
    CollisionList_InitLink(&collisionTreeLink);
    CollisionList_InitLink(&collisionMovedLink);
    SetObject(objectIndex, addToLists);
    classKind = OBJECT_KIND_INSTANCE;
    RegisterInTable();
    JS_GiveInstanceAccessors(this);
}

// After ChangeObject and before ApplyPendingChange the lists that hold the
// instance are previousObject's, not objectDef's.
CInstance::~CInstance()
{
    Run_ForgetInstance(this);
    DeletePhysicsBody(Run_CurrentRoom);
    CObject* listed = previousObject != nullptr ? previousObject : objectDef;
    if (listed != nullptr) listed->RemoveInstance(this);
    ObjectListEntries_Free(&objectListEntries);
    DeleteSkeleton();
    RemoveFromTable();
    Collision_RemoveInstance(this);
    if (properties != nullptr && KeepPropertyMap(properties)) properties = nullptr;
}

void CInstance::MarkMoved()
{
    bboxDirty = true;
    Collision_MarkMoved(this);
}

void CInstance::DeleteSkeleton()
{
    delete skeleton;
    skeleton = nullptr;
}

void CInstance::DeletePhysicsBody(CRoom* room)
{
    if (physicsBody != nullptr) Room_PhysicsHooks.deleteBody(this, room);
}

// ------------------------------------------------------------ definition ---

void CInstance::TakeDefinitionFields(const CObject* definition)
{
    mask_index = definition->mask;
    solid = (definition->flags & kObjectFlagSolid) != 0;
    visible = (definition->flags & kObjectFlagVisible) != 0;
    persistent = (definition->flags & kObjectFlagPersistent) != 0;
    SetSpriteIndex(definition->sprite);
}

void CInstance::SetObject(int32_t objectIndex, bool addToLists)
{
    object_index = objectIndex == -1 ? 0 : objectIndex;
    if (objectDef != nullptr) objectDef->RemoveInstance(this);
    objectDef = Object_Get(objectIndex);
    if (objectDef == nullptr) return;
    if (addToLists) objectDef->AddInstance(this);
    depth = float(objectDef->depth);
    TakeDefinitionFields(objectDef);
    MarkMoved();
}

void CInstance::ChangeObject(int32_t objectIndex)
{
    Run_QueueInstance(&Run_PendingObjectChanges, this);
    object_index = objectIndex;
    if (previousObject == nullptr) previousObject = objectDef;
    objectDef = Object_Get(objectIndex);
    if (objectDef == nullptr) return;
    if (!Run_NewFormat) depth = float(objectDef->depth);
    TakeDefinitionFields(objectDef);
    if (!Run_NewFormat) Run_QueueInstance(&Run_PendingDepthChanges, this);
    DeletePhysicsBody(Run_CurrentRoom);
    CreatePhysicsBody(Run_CurrentRoom);
    MarkMoved();
}

void CInstance::ApplyPendingChange()
{
    if (previousObject != nullptr) {
        previousObject->RemoveInstance(this);
        previousObject = nullptr;
    }
    if (objectDef != nullptr) objectDef->AddInstance(this);
    if (deactivated || Run_CurrentRoom == nullptr) return;
    Run_CurrentRoom->UnlinkInstance(this);
    Run_CurrentRoom->InsertInstanceByDepth(this);
}

// --------------------------------------------------------------- setters ---

void CInstance::SetPositionNow(float newX, float newY)
{
    GetSkeletonInstance();
    if (skeleton == nullptr && !Differs(newX, x) && !Differs(newY, y)) return;
    x = newX;
    y = newY;
    MarkMoved();
}

// A skeleton belongs to the sprite it was made for, so every sprite change
// drops it; a skeleton sprite makes a new one.
void CInstance::SetSpriteIndex(int32_t index)
{
    sprite_index = index;
    DeleteSkeleton();
    const CSprite* sprite = Sprite_Get(index);
    const int32_t frames = sprite != nullptr ? sprite->frameCount : 0;
    if (SkeletonAnimation_SpriteOf(index) != nullptr) skeleton = new CSkeletonInstance(sprite->skeleton);
    if (std::trunc(image_index) >= float(frames)) image_index = 0.0f;
    MarkMoved();
}

void CInstance::SetMaskIndex(int32_t index)
{
    if (index == mask_index) return;
    mask_index = index;
    MarkMoved();
}

void CInstance::SetImageXScale(float value)
{
    if (!Differs(value, image_xscale)) return;
    image_xscale = value;
    MarkMoved();
}

void CInstance::SetImageYScale(float value)
{
    if (!Differs(value, image_yscale)) return;
    image_yscale = value;
    MarkMoved();
}

void CInstance::SetImageAngle(float value)
{
    if (!Differs(value, image_angle)) return;
    image_angle = value;
    MarkMoved();
}

int32_t CInstance::GetAlarm(int32_t index) const
{
    return index >= 0 && index < kInstanceAlarmCount ? alarms[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value)
{
    if (index >= 0 && index < kInstanceAlarmCount) alarms[index] = value;
}

void CInstance::SetPathPosition(float value)
{
    path_position = std::clamp(value, 0.0f, 1.0f);
}

void CInstance::SetPathPositionPrevious(float value)
{
    path_positionprevious = std::clamp(value, 0.0f, 1.0f);
}

void CInstance::SetPathSpeed(float value)
{
    path_speed = value;
}

int32_t CInstance::SpriteImageNumber()
{
    const CSprite* sprite = Sprite_Get(sprite_index);
    if (sprite == nullptr) return 0;
    if (sprite->kind != kSpriteKindSkeleton) return sprite->frameCount;
    CSkeletonInstance* instanceSkeleton = GetSkeletonInstance();
    return instanceSkeleton != nullptr ? instanceSkeleton->GetAnimationFrames(0) : 0;
}

void CInstance::SetDeactivated(bool flag)
{
    if (CollisionTreeEnabled && deactivated && !flag) Collision_MarkMoved(this);
    deactivated = flag;
    if (Run_NewFormat) Layer_UpdateInstanceActivation(Run_CurrentRoom, this);
}

// The entry moves only when it is this instance's, so an instance never
// takes another's entry out of the map.
void CInstance::SetID(int32_t newId, bool moveEntry)
{
    if (!moveEntry) {
        id = newId;
        return;
    }
    if (!InstanceIdMap.DeleteHandled(&idMapHandle, id) && InstanceIdMap.Find(id) == this) InstanceIdMap.Delete(id);
    id = newId;
    InstanceIdMap.InsertHandled(id, this, &idMapHandle);
}

// ------------------------------------------------------------- physics ---

void CInstance::RebuildPhysicsBody(CRoom* room)
{
    DeletePhysicsBody(room);
    CreatePhysicsBody(room);
}

void CInstance::CreatePhysicsBody(CRoom* room)
{
    Room_PhysicsHooks.createBody(this, room);
}

// ---------------------------------------------------------------- copies ---

void CInstance::CopyPlacementFrom(const CInstance* other)
{
    sprite_index = other->sprite_index;
    image_index = other->image_index;
    image_speed = other->image_speed;
    image_xscale = other->image_xscale;
    image_yscale = other->image_yscale;
    image_angle = other->image_angle;
    image_alpha = other->image_alpha;
    image_blend = other->image_blend;
    mask_index = other->mask_index;
    depth = other->depth;
    precise = other->precise;
    x = other->x;
    y = other->y;
    xstart = other->xstart;
    ystart = other->ystart;
    xprevious = other->xprevious;
    yprevious = other->yprevious;
    direction = other->direction;
    speed = other->speed;
    friction = other->friction;
    gravity_direction = other->gravity_direction;
    gravity = other->gravity;
    hspeed = other->hspeed;
    vspeed = other->vspeed;
    bboxDirty = other->bboxDirty;
    bbox_left = other->bbox_left;
    bbox_top = other->bbox_top;
    bbox_right = other->bbox_right;
    bbox_bottom = other->bbox_bottom;
    visible = other->visible;
    solid = other->solid;
    persistent = other->persistent;
}

void CInstance::CopyProgressFrom(const CInstance* other)
{
    std::copy(other->alarms, other->alarms + kInstanceAlarmCount, alarms);
    path_index = other->path_index;
    path_position = other->path_position;
    path_positionprevious = other->path_positionprevious;
    path_speed = other->path_speed;
    path_scale = other->path_scale;
    path_orientation = other->path_orientation;
    path_endaction = other->path_endaction;
    pathXStart = other->pathXStart;
    pathYStart = other->pathYStart;
    timeline_index = other->timeline_index;
    timelinePrevPosition = other->timelinePrevPosition;
    timeline_position = other->timeline_position;
    timeline_speed = other->timeline_speed;
    timeline_running = other->timeline_running;
    timeline_loop = other->timeline_loop;
}

// The id stays this instance's own: InstanceIdMap holds every instance under
// its own id, and taking over another's would leave this one's entry under
// a key that no longer names it. Carried-over instances are made with the
// id they carry; instance_copy keeps the new one. Not taken over either:
// the creation serial, physics body, destroy-events flag, list links and
// stamps, previousObject and onLayer.
void CInstance::AssignFrom(CInstance* other, bool addToLists)
{
    if (other == this) return;
    if (objectDef != nullptr) objectDef->RemoveInstance(this);
    CopyPlacementFrom(other);
    object_index = other->object_index;
    objectDef = other->objectDef;
    if (addToLists && objectDef != nullptr) objectDef->AddInstance(this);
    CopyProgressFrom(other);
    CopyPropertiesFrom(other);
    marked = other->marked;
    deactivated = other->deactivated;
    wasOutside = other->wasOutside;
    layerId = other->layerId;
    // The skeleton follows the copied sprite: a copy of the other's, or
    // none, to be made again on need.
    DeleteSkeleton();
    if (other->skeleton != nullptr) {
        skeleton = new CSkeletonInstance(nullptr);
        if (skeleton != nullptr) skeleton->Assign(other->skeleton);
    }
    // The position and box changed whatever the other's dirty flag says,
    // so the collision system must refresh this instance's entry.
    Collision_MarkMoved(this);
}

// ------------------------------------------------------------ id map ---

void Instance_Reset()
{
    FreeSpareInstanceRecords();
}

void InstanceIdMap_DeleteAllInstances()
{
    InstanceIdMap.ForEach([](int32_t key, CInstance* instance) {
        InstanceIdMap.Delete(key);
        delete instance;
    });
    InstanceIdMap.DeleteAll();
    FreeSpareInstanceRecords();
}
