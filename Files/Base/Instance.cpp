#include "Base/Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Animation/SkeletonAnimation_Class.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Javascript/JS_Init.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/MemoryManager.h"
#include "Room/Layer_Instance.h"
#include "Room/Room.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

CChainedHash<CInstance> InstanceIdMap(512);

namespace {

// The slot count an instance records: the game's instance-variable count,
// read with the variable chunk or set from the compiled code's link record.
uint32_t InstanceSlotCount()
{
    return Code_InstanceVariableCount > 0 ? uint32_t(Code_InstanceVariableCount) : 0;
}

// Largest difference of the two circle scales that still counts as equal.
constexpr float kPhysicsScaleTolerance = 0.0001f;

// The two shape reports of body creation, shown as non-fatal runtime
// errors with the object's name.
void Physics_ReportShape(const char* format, const CObject* object)
{
    char message[1024];
    snprintf(message, sizeof message, format, object->name != nullptr ? object->name : "<undefined>");
    Error_ShowRuntime(message, false);
}

CSprite* SkeletonSpriteOf(int32_t spriteIndex)
{
    CSprite* sprite = Sprite_Get(spriteIndex);
    return sprite != nullptr && sprite->kind == kSpriteKindSkeleton && sprite->skeleton != nullptr &&
                   sprite->skeleton->IsValid()
               ? sprite
               : nullptr;
}

// Records of destroyed instances, threaded through their first word. A
// record is larger than any cell the pools serve, so each would otherwise
// be a system block, taken and given back under the manager's lock, and
// rooms make and destroy instances by the thousand. Only records freed
// while the pools are on are kept: with the pools off (the sanitizer
// build) each goes back at once, so AddressSanitizer and LeakSanitizer see
// every one.
void* SpareInstanceRecords = nullptr;

// Emptied property maps of destroyed instances, for instances a saved game
// loads. Each map's slot array is larger than any cell, so making one and
// freeing it are system-block calls, and a load makes one per instance
// right before it frees as many. Kept only while the pools are on, and
// only maps of the slot count a load reserves for the game's variables, as
// a load reads every instance into a map of that count; a newly made
// instance starts without a map, as it always has.
constexpr int32_t kSparePropertyMapLimit = 8192;
CPropertyMap** SparePropertyMaps = nullptr;  // memory-manager block
int32_t SparePropertyMapCount = 0;
int32_t SparePropertyMapCapacity = 0;

int32_t LoadedMapCapacity()
{
    return ZQObjectBase::ReservedMapCapacity(int32_t(InstanceSlotCount()));
}

// False when the map is not one a load could take, or no room is left.
bool KeepPropertyMap(CPropertyMap* map)
{
    if (!MemoryManager_PoolsEnabled() || InstanceSlotCount() == 0 || map->Capacity() != LoadedMapCapacity())
        return false;
    if (SparePropertyMapCount == SparePropertyMapCapacity) {
        if (SparePropertyMapCapacity == kSparePropertyMapLimit) return false;
        const int32_t capacity = SparePropertyMapCapacity == 0 ? 64 : SparePropertyMapCapacity * 2;
        void* block = MemoryManager_Realloc(SparePropertyMaps, uint64_t(capacity) * sizeof(CPropertyMap*), __FILE__,
                                            __LINE__);
        if (block == nullptr) return false;
        SparePropertyMaps = static_cast<CPropertyMap**>(block);
        SparePropertyMapCapacity = capacity;
    }
    ZQObjectBase::EmptyPropertyMap(map);
    SparePropertyMaps[SparePropertyMapCount++] = map;
    return true;
}

void FreeSparePropertyMaps()
{
    while (SparePropertyMapCount > 0) ZQObjectBase::ReleasePropertyMap(SparePropertyMaps[--SparePropertyMapCount]);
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
    memset(record, 0, bytes);
    return record;
}

void CInstance::operator delete(void* block, size_t bytes) noexcept
{
    if (block == nullptr) return;
    if (bytes != sizeof(CInstance) || !MemoryManager_PoolsEnabled()) {
        MemoryManager_Free(block);
        return;
    }
    *static_cast<void**>(block) = SpareInstanceRecords;
    SpareInstanceRecords = block;
}

// A kept map of another slot count (the game's variable count changed)
// is given back, and the reservation made as ReserveProperties makes it.
void CInstance::ReserveLoadedVariables(int32_t count)
{
    if (slots != nullptr || properties != nullptr || count <= 0) return;
    const int32_t capacity = ZQObjectBase::ReservedMapCapacity(count);
    while (SparePropertyMapCount > 0) {
        CPropertyMap* map = SparePropertyMaps[--SparePropertyMapCount];
        if (map->Capacity() == capacity) {
            properties = map;
            return;
        }
        ZQObjectBase::ReleasePropertyMap(map);
    }
    ReserveProperties(count);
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
    if (physicsBody == nullptr) return;
    if (room != nullptr && room->physicsWorld != nullptr) room->physicsWorld->DestroyBody(physicsBody);
    delete physicsBody;
    physicsBody = nullptr;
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
    if (SkeletonSpriteOf(index) != nullptr) skeleton = new CSkeletonInstance(sprite->skeleton);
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

CSkeletonInstance* CInstance::GetSkeletonInstance()
{
    if (skeleton != nullptr) return skeleton;
    const CSprite* sprite = SkeletonSpriteOf(sprite_index);
    if (sprite != nullptr) skeleton = new CSkeletonInstance(sprite->skeleton);
    return skeleton;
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
    if (InstanceIdMap.Find(id) == this) InstanceIdMap.Delete(id);
    id = newId;
    InstanceIdMap.Insert(id, this);
}

// ------------------------------------------------------------- physics ---

void CInstance::RebuildPhysicsBody(CRoom* room)
{
    DeletePhysicsBody(room);
    CreatePhysicsBody(room);
}

namespace {

// Box and polygon shapes: the definition's points scaled into metres, in
// reverse order when the instance is mirrored on one axis so the polygon
// keeps its winding.
void Physics_AddPolygon(CPhysicsFixture* fixture, const CObject* object, float k, float xscale, float yscale)
{
    fixture->SetPolygonShape();
    const bool reversed = xscale * yscale < 0.0f;
    for (int32_t n = 0; n < object->pointCount; ++n) {
        const SObjectShapePoint& p = object->points[reversed ? object->pointCount - 1 - n : n];
        fixture->AddPoint(p.x * k * xscale, p.y * k * yscale);
    }
}

// Circle shapes: the first point is the centre, the value after it the
// radius. Without both the shape is corrupt and no body is made. False
// then.
bool Physics_AddCircle(CPhysicsFixture* fixture, const CObject* object, float k, float xscale, float yscale,
                       float* xOffset, float* yOffset)
{
    if (object->pointCount < 2) {
        Physics_ReportShape("Corrupt shape data for %s\n", object);
        return false;
    }
    float scale = xscale;
    if (std::fabs(xscale - yscale) >= kPhysicsScaleTolerance) {
        Physics_ReportShape("Image scale for physics object using circle collision should not vary across axes: %s\n",
                            object);
        scale = 1.0f;
    }
    fixture->SetCircleShape(k * scale * object->points[1].x);
    *xOffset = -object->points[0].x * scale;
    *yOffset = -object->points[0].y * scale;
    return true;
}

void Physics_TakeMaterial(CPhysicsFixture* fixture, const CObject* object)
{
    fixture->linearDamping = object->linearDamping;
    fixture->angularDamping = object->angularDamping;
    fixture->sensor = object->sensor;
    fixture->group = int16_t(object->group);
    fixture->density = object->density;
    fixture->restitution = object->restitution;
    fixture->friction = object->friction;
    fixture->awake = object->awake;
    if (object->kinematic) fixture->kinematic = true;
}

} // namespace

void CInstance::CreatePhysicsBody(CRoom* room)
{
    if (objectDef == nullptr || !objectDef->usesPhysics || !Sprite_Exists(sprite_index)) return;
    if (room == nullptr || room->physicsWorld == nullptr) return;
    CPhysicsWorld* world = room->physicsWorld;
    CPhysicsFixture* fixture = new CPhysicsFixture();
    if (fixture == nullptr) return;
    float xOffset = 0.0f, yOffset = 0.0f;
    bool shaped = true;
    if (objectDef->shape == kObjectShapeBox || objectDef->shape == kObjectShapePolygon)
        Physics_AddPolygon(fixture, objectDef, world->pixelToMetres, image_xscale, image_yscale);
    else if (objectDef->shape == kObjectShapeCircle)
        shaped = Physics_AddCircle(fixture, objectDef, world->pixelToMetres, image_xscale, image_yscale, &xOffset,
                                   &yOffset);
    Physics_TakeMaterial(fixture, objectDef);
    if (shaped) world->BindFixture(fixture, this, xOffset, yOffset);
    Physics_DeleteFixture(fixture->id);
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

void InstanceIdMap_DeleteAllInstances()
{
    InstanceIdMap.ForEach([](int32_t key, CInstance* instance) {
        InstanceIdMap.Delete(key);
        delete instance;
    });
    InstanceIdMap.DeleteAll();
    FreeSpareInstanceRecords();
}
