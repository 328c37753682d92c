// Game instances: one instance of an object definition in a room. A
// CInstance is a script object (class kind 1) whose instance variables live
// in its property map, plus the fixed fields the built-in instance
// variables read and write: position and motion, sprite and image, the
// bounding box, alarms, path and timeline state, flags, depth and the links
// to its definition, physics body and skeleton.
//
// Setters keep derived state in step: every change that can move the
// bounding box marks it dirty (it is recomputed when a test or a reader
// needs it, Room/InstanceGeometry.h) and tells the collision system that
// the instance moved. A value "differs" when the float comparison with the
// current value is not equal; a NaN never differs.
//
// This header is the instance's types only: the record, its fields and the
// links by which the object lists and the collision lists hold it, so that
// the interpreter, the variables and the resources below the world can
// read an instance. What an instance does (its members, the motion, the
// geometry, the saved-game record) is the world's: Room/Instance.cpp,
// InstanceMotion.cpp, InstanceGeometry.cpp and InstanceSerialise.cpp;
// GetSkeletonInstance is the skeleton module's
// (Animation/SkeletonInstance.cpp).
//
// InstanceIdMap holds every live instance of the running room under its own
// id. Everything here belongs to the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ZQObjectBase.h"
#include "Platform/Hash.h"

class CInstance;
class CObject;
class CPath;
class CPhysicsObject;
class CRoom;
class CSkeletonInstance;
class IBuffer;
class tagIConsole;
struct SObjectInstanceList;

// ------------------------------------------------------- list links ---

// A node of an object's instance list (Object/Object_Class.h keeps the
// lists).
struct SObjectInstanceNode {
    SObjectInstanceNode* next;
    SObjectInstanceNode* prev;
    CInstance* instance;
    int32_t slot;  // its entry in the own list's array; -1 in an all-instances list
};

// One instance's index entry for one list.
struct SObjectListEntry {
    const SObjectInstanceList* list;
    SObjectInstanceNode* node;
    uint32_t index;  // the list's index number when the entry was made
};

// An instance's index entries: the first few in place (an instance is in
// its object's two lists and one list per ancestor), the rest in a
// memory-manager block. Entries for one list are never doubled. The
// instance also holds the nodes of its first lists, so that most
// instances cost their lists no allocation; a held node not in use has a
// null instance.
struct SObjectListEntries {
    static constexpr int32_t kInPlace = 3;
    static constexpr int32_t kNodesHeld = 2;
    SObjectListEntry inPlace[kInPlace];
    SObjectListEntry* more;  // capacity entries, or null
    int32_t count;           // in use: the in-place ones first
    int32_t capacity;
    SObjectInstanceNode nodes[kNodesHeld];
};

// A node of an intrusive doubly linked list (the collision lists of
// Room/CollisionTree.h). A list is a sentinel node whose next is the first
// node and prev the last; an empty list's sentinel points to itself. owner
// is the sentinel of the list holding the node, or null when it is in none
// (its links then point to itself). instance is the instance the link
// belongs to, recorded when it is put on a list, so that a walk of the
// list reaches its instances.
struct CollisionListLink {
    CollisionListLink* next;
    CollisionListLink* prev;
    CollisionListLink* owner;
    CInstance* instance;
};

// ------------------------------------------------------------ instance ---

// Instance targets: what game code names the instances it acts on by.
// Besides these, 0 to 99999 is an object index (its instances and its
// descendants') and an instance id from kInstanceTargetFirstId on.
constexpr int32_t kInstanceTargetSelf = -1;
constexpr int32_t kInstanceTargetOther = -2;
constexpr int32_t kInstanceTargetAll = -3;
constexpr int32_t kInstanceTargetNoone = -4;
// First target that is an instance id rather than an object index.
constexpr int32_t kInstanceTargetFirstId = 100000;

constexpr int32_t kInstanceAlarmCount = 12;

// Path end actions.
constexpr int32_t kPathEndStop = 0;
constexpr int32_t kPathEndRestart = 1;
constexpr int32_t kPathEndContinue = 2;
constexpr int32_t kPathEndReverse = 3;

// mouseOverState: bits 0-1 the last mouse test, bits 2-3 its exclusive or
// with the test before.
constexpr int32_t kMouseOverNotOver = 2;

class CInstance : public ZQObjectBase {
public:
    // A registered instance of the object at (x, y), its fields taken from
    // the definition (object index -1 is stored as 0), added to the
    // definition's instance lists when addToLists is set. The caller enters
    // it in InstanceIdMap.
    CInstance(int32_t id, int32_t objectIndex, bool addToLists, float x, float y);
    // Forgets the instance in the frame loop's pending lists, deletes its
    // physics body and skeleton, takes it out of its definition's lists, the
    // object table and the collision system. InstanceIdMap is the room's
    // concern.
    ~CInstance() override;

    // Instance records come from the memory manager, zero-filled, like
    // every script object; a record freed while the pools are on is kept
    // for the next instance instead (Instance.cpp).
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block, size_t bytes) noexcept;

    // ---------------------------------------------------------- definition

    // object_index := the index (-1 stored as 0) and, when the definition
    // exists, its mask, depth, flags and sprite; leaves the lists of the old
    // definition and, with addToLists, joins the new one's.
    void SetObject(int32_t objectIndex, bool addToLists);
    // instance_change: the fields change at once; the list membership when
    // the frame loop calls ApplyPendingChange after the stage.
    void ChangeObject(int32_t objectIndex);
    void ApplyPendingChange();

    // ------------------------------------------------------------- setters

    // The motion stage sets every instance's position every frame. An
    // instance without a sprite has no skeleton to make on the way, so a
    // position that does not differ is done with at once.
    void SetPosition(float newX, float newY)
    {
        if (sprite_index < 0 && skeleton == nullptr && !Differs(newX, x) && !Differs(newY, y)) return;
        SetPositionNow(newX, newY);
    }
    // image_index restarts at 0 when its integer part is not below the new
    // sprite's frame count.
    void SetSpriteIndex(int32_t index);
    void SetMaskIndex(int32_t index);
    void SetImageXScale(float value);
    void SetImageYScale(float value);
    void SetImageAngle(float value);
    // Wrapped into 0..360 (360 gives 0); hspeed and vspeed are always
    // recomputed. A direction that is not finite keeps the current one.
    void SetDirection(float value);
    void SetSpeed(float value);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    // Adds the vector (direction in degrees, speed) to hspeed and vspeed.
    void AddMotion(float motionDirection, float motionSpeed);
    // Alarms 0 to 11; any other index reads -1 and ignores writes.
    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);
    // Clamped to 0..1.
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetPathSpeed(float value);
    // Frames of the sprite (of the skeleton's current animation for a
    // skeleton sprite); 0 when sprite_index names no sprite.
    int32_t GetImageNumber() { return sprite_index < 0 ? 0 : SpriteImageNumber(); }
    // The skeleton, made when the sprite is a skeleton sprite and none
    // exists; null otherwise (Animation/SkeletonInstance.cpp).
    CSkeletonInstance* GetSkeletonInstance();
    void SetDeactivated(bool flag);
    // With moveEntry the InstanceIdMap entry follows the id.
    void SetID(int32_t newId, bool moveEntry);

    // -------------------------------------------------- physics and copies

    void RebuildPhysicsBody(CRoom* room);
    // Makes the body in the room's world when the definition uses physics,
    // a sprite gives the shape its place and the room has a world.
    void CreatePhysicsBody(CRoom* room);
    // Takes over another instance's state (instance_copy, room start,
    // persistent carry-over). The id is not taken over: this instance stays
    // registered under its own id.
    void AssignFrom(CInstance* other, bool addToLists);

    // ------------------------------ saved games (InstanceSerialise.cpp)
    // The instance's record of a saved game: 256 bytes of fixed fields (a
    // dirty box recomputed first, edges in the order left, right, top,
    // bottom), then, when the instance holds variables, their count and
    // their values. Slots without a cell are written as unset without
    // making one. False when a write did not fit.
    bool Serialise(IBuffer* buffer);
    // Reads such a record into this instance: the object is set (joining
    // its lists with addToLists unless the record is deactivated), then
    // every later field is stored as read. A variable count other than the
    // game's is reported and read anyway. False when the record does not
    // lie inside the buffer or a value cannot be read; the instance is
    // then partly filled and the caller discards it.
    bool Deserialise(IBuffer* buffer, bool addToLists);
    // Every field, then every set variable in slot order, one line each.
    void DebugDump(tagIConsole* console);

    // -------------------------------------------------------------- motion

    // direction and speed from hspeed and vspeed.
    void ComputeDirectionAndSpeed();
    // One step of friction, then of gravity. Most instances have neither,
    // and the motion stage asks every instance every frame.
    void ApplyFrictionAndGravity()
    {
        if (friction != 0.0f || gravity != 0.0f) ApplyFrictionAndGravityNow();
    }
    void StartPath(int32_t path, bool relative, int32_t endAction, float pathSpeed, float scale, float orientation);
    // One step along the path; true when an end was reached while
    // path_speed was not 0. Most instances follow no path, and the motion
    // stage asks every instance every frame.
    bool AdvancePath() { return path_index >= 0 && AdvancePathNow(); }

    // ------------------------------ collision tests (InstanceGeometry.cpp)
    // Float coordinates; a dirty box is recomputed first. A marked instance
    // never collides. With preciseTest set, a precise shape sprite (or the
    // skeleton) decides after the box.

    bool CollisionPoint(bool preciseTest, float px, float py);
    bool CollisionRectangle(bool preciseTest, float x1, float y1, float x2, float y2);
    // The ellipse inscribed in the rectangle.
    bool CollisionEllipse(bool preciseTest, float x1, float y1, float x2, float y2);
    bool CollisionLine(bool preciseTest, float x1, float y1, float x2, float y2);

    // -------------------------------------------------------------- fields
    // The fields the frame step's walks over every instance read come
    // first, so that each walk touches as few cache lines per instance as
    // it can. Ahead of the list links stand what only the room's drawing
    // adds (the image settings, depth and visible); from the links on,
    // what every walk tests (through persistent), then what the drawing
    // reads besides (sprite, frame, position), then what motion and
    // animation read (through path_positionprevious). The walks fetch the
    // stretch from the links to path_positionprevious ahead
    // (Room_FetchInstance below); the drawing walk fetches the stretch from
    // image_xscale to y (Room/Room_Draw.cpp): 80 bytes, which on a 16-byte
    // aligned record never span more than two lines. Both links sharing a
    // line also lets linking an instance in touch one line of each
    // neighbour, and createdAtSerial shares its 16 bytes with the flags
    // tested with it. Nothing else depends on this order.

    float image_xscale = 1.0f;
    float image_yscale = 1.0f;
    float image_angle = 0.0f;
    float image_alpha = 1.0f;
    uint32_t image_blend = 0xFFFFFF;
    float depth = 0.0f;
    bool bboxDirty = false;
    bool visible = false;
    bool solid = false;
    bool destroyEventsDone = false;
    float listDepth = 0.0f;  // the depth it is sorted under in the room's list
    CInstance* listNext = nullptr;  // the room's depth-ordered list
    CInstance* listPrev = nullptr;
    int64_t createdAtSerial;  // Run_StageSerial at creation
    int32_t object_index;
    bool marked = false;  // destroyed; removed at the end of the stage
    bool deactivated = false;
    bool persistent = false;
    bool timeline_running = false;
    int32_t sprite_index = -1;
    float image_index = 0.0f;
    float x;
    float y;
    int32_t path_index = -1;
    float hspeed = 0.0f;
    float vspeed = 0.0f;  // positive downwards
    float friction = 0.0f;
    float gravity = 0.0f;
    float image_speed = 1.0f;
    CSkeletonInstance* skeleton = nullptr;
    float xprevious;
    float yprevious;
    float path_position = 0.0f;
    float path_positionprevious = 0.0f;

    float speed = 0.0f;
    float direction = 0.0f;
    float gravity_direction = 270.0f;
    int32_t id;
    float xstart;
    float ystart;
    CObject* objectDef = nullptr;
    CPhysicsObject* physicsBody = nullptr;
    int32_t mask_index = -1;  // -1 uses sprite_index
    bool precise = false;
    bool timeline_loop = false;
    bool wasOutside = false;  // outside the room at the last outside check
    bool onLayer = false;
    int32_t bbox_left = 0;
    int32_t bbox_top = 0;
    int32_t bbox_right = 0;
    int32_t bbox_bottom = 0;
    int32_t alarms[kInstanceAlarmCount];
    float path_speed = 0.0f;
    float path_scale = 1.0f;
    float path_orientation = 0.0f;
    int32_t path_endaction = kPathEndStop;
    float pathXStart = 0.0f;  // where the path's start point is placed
    float pathYStart = 0.0f;
    int32_t timeline_index = -1;
    float timelinePrevPosition = 0.0f;
    float timeline_position = 0.0f;
    float timeline_speed = 1.0f;
    // The definition whose lists still hold the instance after ChangeObject,
    // until ApplyPendingChange.
    CObject* previousObject = nullptr;
    int32_t mouseOverState = kMouseOverNotOver;
    int32_t layerId = -1;
    // The handle of the entry the room made for it in InstanceIdMap, by
    // which the room takes the entry out again without walking its chain;
    // empty when the map gave none (Platform/Hash.h).
    CChainedHash<CInstance>::SHandle idMapHandle;
    int32_t collisionPassStamp = -1;
    CollisionListLink collisionTreeLink;
    CollisionListLink collisionMovedLink;
    // The serial of the collision tree that holds this instance's entry; 0
    // (or the serial of a tree since replaced) when no tree does. It spares
    // the whole-tree search for an entry that cannot be there.
    int64_t collisionTreeSerial = 0;
    // Where the long object lists holding this instance keep its nodes
    // (above; the lists are Object/Object_Class.h's).
    SObjectListEntries objectListEntries = {};

private:
    // A loaded instance without slot array or property map takes a map
    // holding count variables without growing: one kept from a destroyed
    // instance when there is one of that size (Instance.cpp), else a new one.
    void ReserveLoadedVariables(int32_t count);
    // A loaded instance without slot array or property map holding every
    // one of the game's variables takes the map a destroyed loaded instance
    // left, cells and all (Instance.cpp): the cells by slot, each unset or
    // holding a text of its own, good until the next instance is destroyed.
    // Null, taking nothing, when none is kept.
    ScriptValue** TakeLoadedCells();
    // The float comparison of the setters: not equal, and neither a NaN.
    static bool Differs(float value, float current) { return value < current || value > current; }
    // hspeed and vspeed from direction and speed.
    void ComputeComponents();
    void ApplyFrictionAndGravityNow();
    void SetPositionNow(float newX, float newY);
    int32_t SpriteImageNumber();
    bool AdvancePathNow();
    void MarkMoved();
    // Takes the definition's mask, flags and sprite (SetObject, ChangeObject).
    void TakeDefinitionFields(const CObject* definition);
    void DeletePhysicsBody(CRoom* room);
    // AssignFrom's parts: sprite, image, position, motion, box and flags;
    // alarms, path and timeline state.
    void CopyPlacementFrom(const CInstance* other);
    void CopyProgressFrom(const CInstance* other);
    void DeleteSkeleton();
    // The path's offset from its start point to fraction q, turned by
    // path_orientation and scaled by path_scale.
    void PathOffset(const CPath* path, float q, float* dx, float* dy) const;
    // The end action of AdvancePath at the new position n.
    void EndPath(const CPath* path, float n);
    // Places the instance at fraction q of its path; direction follows the
    // step while speed stays 0.
    void PlaceOnPath(const CPath* path, float q);
};

// What a walk over instances reads of each (the fields above keep these
// together, in this order): the list link and the destroyed and
// deactivated flags, or those and the position, motion and animation
// fields too. The room's drawing walk fetches its own stretch
// (Room/Room_Draw.cpp).
enum class ERoomFetch { Link, State };

// Asks for the cache lines of the instance's fields that a walk of the kind
// reads. The address may be stale, so it is only computed as a number,
// never used to reach the instance.
template <ERoomFetch kFetch>
inline void Room_FetchInstance(const CInstance* instance)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr uintptr_t kFirst = offsetof(CInstance, listNext);
    constexpr uintptr_t kLast = kFetch == ERoomFetch::Link ? offsetof(CInstance, persistent)
                                                           : offsetof(CInstance, path_positionprevious) + 3;
#pragma GCC diagnostic pop
    static_assert(kLast > kFirst, "the walk's fields follow the list link");
    const uintptr_t first = reinterpret_cast<uintptr_t>(instance) + kFirst;
    for (uintptr_t offset = 0; offset < kLast - kFirst; offset += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(first + offset));
    __builtin_prefetch(reinterpret_cast<const void*>(first + (kLast - kFirst)));
}

// The instance behind an object (a built-in variable's, a frame's self), or
// null when the object is not an instance.
inline CInstance* Variable_AsInstance(ZQObjectBase* object)
{
    if (object == nullptr || object->classKind != OBJECT_KIND_INSTANCE) return nullptr;
    return static_cast<CInstance*>(object);
}

// Instance id to instance, 512 buckets. The shutdown deletion and every
// lookup rely on each instance being stored under its own id.
extern CChainedHash<CInstance> InstanceIdMap;

// Shutdown: deletes every instance of the map (each through the entry
// stored under its current id), then whatever is left; the map ends empty
// and the kept instance records go back to the memory manager.
void InstanceIdMap_DeleteAllInstances();
