/*
 * Checks the runtime instance from construction to destruction: its defaults, setters, motion,
 * path following, object change, copying and physics body. Tests build small sprites, objects and
 * paths through the CInstanceWorld fixture, call instance methods, then look at the fields and at
 * the global lists that must agree with them: object lists, id map, pending queues, collision
 * lists and room lists. Motion and path results are also compared with the output of a separate
 * model script. Much of the state is global, so a test that changes a setting or links an instance
 * into a local room has to undo it before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Code/GarbageCollector.h"
#include "InstanceTestSupport.h"
#include "Path/Path_Class.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "support/ConsoleGuard.h"

namespace {

// Unequal to every number and to itself, so a setter that tests only for a difference would take
// it as a change and store it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Smallest difference of two directions, across 0/360.
double AngleBetween(double a, double b)
{
    // fmod brings the gap into 0 up to 360, and the shorter way round is the answer. For 359.9 and
    // 0.1 the gap is 359.8, and 360 - 359.8 gives 0.2.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// True only when the box is stale and the instance is linked in both collision lists. A move does
// not queue the instance while CollisionTreeEnabled is off, so a test has to turn the tree on
// before relying on this.
bool IsMarkedMoved(CInstance* instance)
{
    return instance->bboxDirty && CollisionList_Contains(&CollisionDirtyList, &instance->collisionMovedLink) &&
           CollisionList_Contains(&CollisionCheckList, &instance->collisionTreeLink);
}

// Clears what the setters under test set.
void ClearMoved(CInstance* instance)
{
    instance->bboxDirty = false;
    // Construction with a definition already queues the instance when the tree is on. Without this
    // removal a test could not tell the setter's mark from the constructor's.
    Collision_RemoveInstance(instance);
}

// Returns the whole sequence, so that one comparison with an expected vector checks membership and
// order together.
std::vector<CInstance*> ActiveOrder(const CRoom& room)
{
    std::vector<CInstance*> order;
    for (CInstance* p = room.activeInstances.first; p != nullptr; p = p->listNext) order.push_back(p);
    return order;
}

// Compares the instance each node points at. Nodes are separate from instances, which lets one
// instance stand in its own object's list and in those of several ancestors at once.
bool InList(const SObjectInstanceList& list, const CInstance* instance)
{
    for (const SObjectInstanceNode* node = list.first; node != nullptr; node = node->next)
        if (node->instance == instance) return true;
    return false;
}

} // namespace

class InstanceTest : public CInstanceWorld {};

// ---------------------------------------------------------- construction ---

TEST_F(InstanceTest, ConstructionTakesTheDefinitionAndTheDefaults)
{
    // Sprite and mask are two different sprites, so a constructor that mixed up the two indices
    // would be caught. The last argument is the number of frames.
    const int32_t sprite = AddSprite({0, 0, 15, 15}, 0, 0, 3);
    const int32_t mask = AddSprite({0, 0, 7, 7});
    // The flags name solid and persistent but not visible, which is why visible is expected to be
    // false further down.
    const int32_t object = AddObject(sprite, 7, kObjectFlagSolid | kObjectFlagPersistent, mask);
    const int64_t serial = Run_StageSerial;
    // The serial is global and is stamped on the instance during construction, so it needs to be
    // changed only around Make and can be put back at once.
    Run_StageSerial = 42;
    CInstance* instance = Make(object, 12.5f, -3.0f);
    Run_StageSerial = serial;

    EXPECT_EQ(instance->classKind, OBJECT_KIND_INSTANCE);
    ASSERT_GE(instance->tableIndex, 0);
    EXPECT_EQ(GlobalObjectTable.entries[instance->tableIndex], instance);
    EXPECT_EQ(instance->createdAtSerial, 42);
    // The first id handed out in a fresh fixture. Other tests count on the same start, the second
    // instance there being 100001.
    EXPECT_EQ(instance->id, 100000);
    EXPECT_EQ(instance->object_index, object);
    EXPECT_EQ(instance->objectDef, ObjectTable->Find(object));
    EXPECT_TRUE(InList(instance->objectDef->ownInstances, instance));
    EXPECT_EQ(instance->sprite_index, sprite);
    EXPECT_EQ(instance->mask_index, mask);
    EXPECT_EQ(instance->depth, 7.0f);
    EXPECT_TRUE(instance->solid);
    EXPECT_FALSE(instance->visible);
    EXPECT_TRUE(instance->persistent);
    EXPECT_TRUE(instance->bboxDirty);
    EXPECT_EQ(instance->x, 12.5f);
    EXPECT_EQ(instance->ystart, -3.0f);
    EXPECT_EQ(instance->xprevious, 12.5f);
    EXPECT_EQ(instance->yprevious, -3.0f);
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i) EXPECT_EQ(instance->alarms[i], -1) << i;
    EXPECT_EQ(instance->image_speed, 1.0f);
    EXPECT_EQ(instance->image_xscale, 1.0f);
    EXPECT_EQ(instance->image_alpha, 1.0f);
    EXPECT_EQ(instance->image_blend, 0xFFFFFFu);
    EXPECT_EQ(instance->gravity_direction, 270.0f);
    EXPECT_EQ(instance->path_index, -1);
    EXPECT_EQ(instance->path_scale, 1.0f);
    EXPECT_EQ(instance->timeline_index, -1);
    EXPECT_EQ(instance->timeline_speed, 1.0f);
    EXPECT_EQ(instance->mouseOverState, 2);
    EXPECT_EQ(instance->layerId, -1);
    EXPECT_EQ(instance->collisionPassStamp, -1);
    // No variable map exists until a variable is first made, so code that reads properties must
    // expect null.
    EXPECT_EQ(instance->properties, nullptr);
}

TEST_F(InstanceTest, ConstructionWithoutADefinition)
{
    // This definition is here to catch a lookup by the stored index. The instance made with -1
    // ends up with object_index 0, yet it must get no definition, and the list of this one must
    // stay empty.
    const int32_t object = AddObject(-1);
    CInstance* none = Make(-1, 0.0f, 0.0f);
    EXPECT_EQ(none->object_index, 0) << "-1 is stored as 0";
    EXPECT_EQ(none->objectDef, nullptr) << "the lookup uses the index given";
    // Without a definition the constructor leaves the box clean, unlike an instance made from an
    // object. Tests further down use this to start with an unqueued instance.
    EXPECT_FALSE(none->bboxDirty);
    EXPECT_EQ(ObjectTable->Find(object)->ownInstances.count, 0);

    CInstance* missing = Make(99, 0.0f, 0.0f);
    EXPECT_EQ(missing->object_index, 99);
    EXPECT_EQ(missing->objectDef, nullptr);
    EXPECT_EQ(missing->sprite_index, -1);

    // With false as the last argument the instance still gets its definition but is not entered in
    // the object's lists, so whoever makes it this way has to list it later if it is to be found
    // there.
    CInstance* unlisted = Make(object, 0.0f, 0.0f, false);
    EXPECT_EQ(unlisted->objectDef, ObjectTable->Find(object));
    EXPECT_EQ(unlisted->objectDef->ownInstances.count, 0);
}

// While the pools are on, a destroyed instance's record is kept and made
// the next instance's, filled with zeros and constructed afresh, at no new
// block; the shutdown's deletion of every instance gives kept records back.
TEST_F(InstanceTest, RecordsAreKeptForTheNextInstanceWhileThePoolsAreOn)
{
    const bool pools = MemoryManager_SetPoolsEnabled(true);
    // What earlier instances left kept (records, maps) goes back first.
    InstanceIdMap_DeleteAllInstances();
    const int32_t object = AddObject(-1);
    CInstance* first = Make(object, 1.0f, 2.0f);
    // These fields are moved away from their defaults so that anything left over in the reused
    // record would show in the second instance.
    first->marked = true;
    first->SetAlarm(3, 9);
    first->depth = 40.0f;
    const CInstance* const record = first;
    Destroy(first);
    // Counted after the destruction, so the kept record is still among these blocks. Making the
    // second instance must leave the number alone, and giving the record back must lower it by
    // exactly one.
    const int64_t blocks = MemoryManager_BlockCount();

    CInstance* second = Make(object, 5.0f, 6.0f);
    EXPECT_EQ(second, record) << "the kept record is used first";
    EXPECT_EQ(MemoryManager_BlockCount(), blocks) << "and no block is taken";
    EXPECT_FALSE(second->marked);
    EXPECT_EQ(second->GetAlarm(3), -1);
    EXPECT_EQ(second->depth, 0.0f);
    EXPECT_EQ(second->x, 5.0f);
    EXPECT_EQ(ObjectTable->Find(object)->ownInstances.count, 1);
    Destroy(second);
    // Destroying the second instance only puts its record aside again; this call is what returns
    // it to the memory manager.
    InstanceIdMap_DeleteAllInstances();
    EXPECT_EQ(MemoryManager_BlockCount(), blocks - 1) << "the shutdown gives the kept record back";
    MemoryManager_SetPoolsEnabled(pools);
}

TEST_F(InstanceTest, ObjectListsIncludeAncestors)
{
    const int32_t parent = AddObject(-1);
    const int32_t child = AddObject(-1);
    // The parent has to be linked before the instance is made, because construction enters the
    // instance in the lists of the ancestors the object has at that moment.
    ObjectTable->Find(child)->parentObject = ObjectTable->Find(parent);
    CInstance* instance = Make(child, 0.0f, 0.0f);
    EXPECT_TRUE(InList(ObjectTable->Find(child)->ownInstances, instance));
    EXPECT_TRUE(InList(ObjectTable->Find(child)->allInstances, instance));
    EXPECT_FALSE(InList(ObjectTable->Find(parent)->ownInstances, instance));
    EXPECT_TRUE(InList(ObjectTable->Find(parent)->allInstances, instance));
    Destroy(instance);
    EXPECT_EQ(ObjectTable->Find(parent)->allInstances.count, 0);
    EXPECT_EQ(ObjectTable->Find(child)->ownInstances.count, 0);
}

TEST_F(InstanceTest, DestructionLeavesNoTrace)
{
    // With the tree on, construction itself queues both instances as moved, which gives the
    // destruction something to clean up in the collision lists.
    CollisionTreeEnabled = true;
    const int32_t object = AddObject(AddSprite({0, 0, 3, 3}));
    CInstance* instance = Make(object, 1.0f, 2.0f);
    CInstance* other = Make(object, 1.0f, 2.0f);
    Run_QueueInstance(&Run_PendingDepthChanges, other);
    // Queued behind the other instance, so the removal has to pick the right entry and leave the
    // other as the first and only item.
    Run_QueueInstance(&Run_PendingDepthChanges, instance);
    Run_QueueInstance(&Run_PendingActivations, instance);
    const int32_t registered = GlobalObjectTable.count;
    ASSERT_TRUE(CollisionList_Contains(&CollisionDirtyList, &instance->collisionMovedLink));

    Destroy(instance);
    EXPECT_EQ(GlobalObjectTable.count, registered - 1);
    EXPECT_EQ(ObjectTable->Find(object)->ownInstances.count, 1);
    ASSERT_EQ(Run_PendingDepthChanges.count, 1);
    EXPECT_EQ(Run_PendingDepthChanges.items[0], other);
    EXPECT_EQ(Run_PendingActivations.count, 0);
    int32_t dirty = 0;
    // The list is a ring whose head is not an instance: the walk ends on coming back to the head,
    // and an empty list has the head pointing at itself.
    for (const CollisionListLink* link = CollisionDirtyList.next; link != &CollisionDirtyList; link = link->next)
        ++dirty;
    EXPECT_EQ(dirty, 1) << "only the other instance is still queued";
}

// The lists holding an instance between ChangeObject and ApplyPendingChange
// are the old definition's; destroying it then must still take it out.
TEST_F(InstanceTest, DestructionDuringAnObjectChangeLeavesTheOldLists)
{
    const int32_t a = AddObject(-1);
    const int32_t b = AddObject(-1);
    CInstance* instance = Make(a, 0.0f, 0.0f);
    // From here objectDef already names b while the lists still hold the instance under a. A
    // destruction that went by objectDef alone would leave a dangling entry in the lists of a.
    instance->ChangeObject(b);
    EXPECT_TRUE(InList(ObjectTable->Find(a)->ownInstances, instance));
    Destroy(instance);
    EXPECT_EQ(ObjectTable->Find(a)->ownInstances.count, 0);
    EXPECT_EQ(ObjectTable->Find(a)->allInstances.count, 0);
    // The queued change must go as well, or a later pass over the queue would apply it to a
    // destroyed instance.
    EXPECT_EQ(Run_PendingObjectChanges.count, 0);
}

TEST_F(InstanceTest, CollectionsNeverTakeAnInstance)
{
    const bool enabled = GC_Enabled;
    const int32_t interval = GC_GetStressInterval();
    GC_Enabled = true;
    GC_SetStressInterval(1);
    std::vector<CInstance*> made;
    // Made without a definition, so no object list holds these instances, and the collector cannot
    // be finding them that way.
    for (int32_t i = 0; i < 4; ++i) made.push_back(Make(-1, 0.0f, 0.0f));
    GC_Collect(nullptr);
    // Both settings are global and are put back before the checks, because a failing ASSERT leaves
    // the test at once and would skip anything after it.
    GC_SetStressInterval(interval);
    GC_Enabled = enabled;
    for (CInstance* instance : made) {
        ASSERT_GE(instance->tableIndex, 0);
        EXPECT_EQ(GlobalObjectTable.entries[instance->tableIndex], instance);
        EXPECT_EQ(instance->classKind, OBJECT_KIND_INSTANCE);
    }
}

// ---------------------------------------------------------------- setters ---

TEST_F(InstanceTest, SettersMarkTheBoxDirtyAndTellTheCollisionSystem)
{
    // IsMarkedMoved also looks at the two collision lists, and those are filled only while the
    // tree is on.
    CollisionTreeEnabled = true;
    const int32_t sprite = AddSprite({0, 0, 7, 7}, 0, 0, 4);
    const int32_t object = AddObject(sprite);
    const int32_t path = Path_Add();
    Path_Get(path)->AddPoint(0.0f, 0.0f, 100.0f);
    Path_Get(path)->AddPoint(50.0f, 0.0f, 100.0f);
    Path_Get(path)->SetClosed(false);
    // Each row is one call that must leave the instance marked. SetSpriteIndex is given the sprite
    // the instance already has and must mark it all the same, which is why it is missing from the
    // table of calls that change nothing in the next test.
    struct SCase {
        const char* name;
        std::function<void(CInstance*)> change;
    } cases[] = {
        {"SetPosition", [](CInstance* i) { i->SetPosition(3.0f, 4.0f); }},
        {"SetPosition y only", [](CInstance* i) { i->SetPosition(i->x, 9.0f); }},
        {"SetSpriteIndex", [&](CInstance* i) { i->SetSpriteIndex(sprite); }},
        {"SetMaskIndex", [&](CInstance* i) { i->SetMaskIndex(sprite); }},
        {"SetImageXScale", [](CInstance* i) { i->SetImageXScale(2.0f); }},
        {"SetImageYScale", [](CInstance* i) { i->SetImageYScale(-1.0f); }},
        {"SetImageAngle", [](CInstance* i) { i->SetImageAngle(30.0f); }},
        {"SetDirection", [](CInstance* i) { i->SetDirection(0.0f); }},
        {"SetSpeed", [](CInstance* i) { i->SetSpeed(2.0f); }},
        {"SetHSpeed", [](CInstance* i) { i->SetHSpeed(2.0f); }},
        {"SetVSpeed", [](CInstance* i) { i->SetVSpeed(2.0f); }},
        {"AddMotion", [](CInstance* i) { i->AddMotion(90.0f, 1.0f); }},
        {"ComputeDirectionAndSpeed", [](CInstance* i) { i->ComputeDirectionAndSpeed(); }},
        {"friction", [](CInstance* i) {
             // Speed and friction are written straight to the fields, since SetSpeed would mark
             // the instance itself and hide whether ApplyFrictionAndGravity does.
             i->speed = 2.0f;
             i->friction = 0.5f;
             i->ApplyFrictionAndGravity();
         }},
        {"gravity", [](CInstance* i) {
             // Written to the field for the same reason as in the friction row; the instance
             // starts at rest, so the gravity step alone must produce the motion and the mark.
             i->gravity = 0.5f;
             i->ApplyFrictionAndGravity();
         }},
        {"path step", [&](CInstance* i) {
             // Starting a path may already move the instance, so the marks are cleared a second
             // time and can then only come from the step. The step of 5 stays well inside the
             // path's 50.
             i->StartPath(path, true, kPathEndStop, 5.0f, 1.0f, 0.0f);
             ClearMoved(i);
             i->AdvancePath();
         }},
        {"SetObject", [&](CInstance* i) { i->SetObject(object, false); }},
        {"ChangeObject", [&](CInstance* i) { i->ChangeObject(object); }},
        {"AssignFrom", [&](CInstance* i) { i->AssignFrom(Make(object, 7.0f, 7.0f), false); }},
    };
    for (const SCase& c : cases) {
        // A new instance for every row keeps one row's speed, path or object change from leaking
        // into the next.
        CInstance* instance = Make(object, 1.0f, 1.0f);
        ClearMoved(instance);
        c.change(instance);
        EXPECT_TRUE(IsMarkedMoved(instance)) << c.name;
    }
}

TEST_F(InstanceTest, SettersGivenTheCurrentValueOrANaNChangeNothing)
{
    // Turned on so that the absence from the dirty list means something: with the tree off, even a
    // real move would not be queued.
    CollisionTreeEnabled = true;
    const int32_t object = AddObject(AddSprite({0, 0, 7, 7}));
    // The values called the same are those of construction: position (1, 2) from Make, scale 1,
    // angle 0 and speed 0. Changing the Make call below means changing the first row too.
    struct SCase {
        const char* name;
        std::function<void(CInstance*)> change;
    } cases[] = {
        {"SetPosition same", [](CInstance* i) { i->SetPosition(1.0f, 2.0f); }},
        {"SetPosition NaN", [](CInstance* i) { i->SetPosition(kNaN, kNaN); }},
        {"SetMaskIndex same", [](CInstance* i) { i->SetMaskIndex(i->mask_index); }},
        {"SetImageXScale same", [](CInstance* i) { i->SetImageXScale(1.0f); }},
        {"SetImageYScale NaN", [](CInstance* i) { i->SetImageYScale(kNaN); }},
        {"SetImageAngle same", [](CInstance* i) { i->SetImageAngle(0.0f); }},
        {"SetSpeed same", [](CInstance* i) { i->SetSpeed(0.0f); }},
        {"SetHSpeed NaN", [](CInstance* i) { i->SetHSpeed(kNaN); }},
        {"SetVSpeed same", [](CInstance* i) { i->SetVSpeed(0.0f); }},
    };
    for (const SCase& c : cases) {
        CInstance* instance = Make(object, 1.0f, 2.0f);
        ClearMoved(instance);
        c.change(instance);
        EXPECT_FALSE(instance->bboxDirty) << c.name;
        EXPECT_FALSE(CollisionList_Contains(&CollisionDirtyList, &instance->collisionMovedLink)) << c.name;
        // Also catches a NaN that was stored without a mark, since a NaN field never compares
        // equal to the number expected.
        EXPECT_EQ(instance->x, 1.0f) << c.name;
        EXPECT_EQ(instance->image_yscale, 1.0f) << c.name;
        EXPECT_EQ(instance->hspeed, 0.0f) << c.name;
    }
}

TEST_F(InstanceTest, MovesAreNotQueuedWhileTheCollisionTreeIsOff)
{
    // Relies on the fixture starting with the tree off. The box still has to be marked, because it
    // is recomputed from that flag whether or not a tree exists.
    CInstance* instance = Make(AddObject(AddSprite({0, 0, 7, 7})), 0.0f, 0.0f);
    instance->SetPosition(5.0f, 5.0f);
    EXPECT_TRUE(instance->bboxDirty);
    EXPECT_FALSE(CollisionList_Contains(&CollisionDirtyList, &instance->collisionMovedLink));
}

TEST_F(InstanceTest, ChangingTheSpriteRestartsAnImageIndexPastItsFrames)
{
    const int32_t five = AddSprite({0, 0, 7, 7}, 0, 0, 5);
    const int32_t six = AddSprite({0, 0, 7, 7}, 0, 0, 6);
    // An index is kept only while it is below the number of frames. With five frames 5.7 is past
    // the end and becomes 0, with six it still falls in the last frame and stays, and with no
    // sprite there are no frames, so it becomes 0.
    const struct {
        int32_t sprite;
        float expected;
    } cases[] = {{five, 0.0f}, {six, 5.7f}, {-1, 0.0f}};
    for (const auto& c : cases) {
        CInstance* instance = Make(-1, 0.0f, 0.0f);
        // Written directly to the field, as the instance has no sprite yet and so no frame count
        // that the value could belong to.
        instance->image_index = 5.7f;
        instance->SetSpriteIndex(c.sprite);
        EXPECT_EQ(instance->image_index, c.expected) << c.sprite;
        EXPECT_EQ(instance->GetImageNumber(), c.sprite == five ? 5 : c.sprite == six ? 6 : 0);
    }
}

TEST_F(InstanceTest, AlarmsAndPathFieldsKeepToTheirRanges)
{
    CInstance* instance = Make(-1, 0.0f, 0.0f);
    instance->SetAlarm(0, 30);
    instance->SetAlarm(11, 5);
    // Valid slots are 0 to 11. A write just outside on either side is dropped, and a read there
    // gives -1, the same as an alarm that is not set, so a caller cannot tell the two apart.
    instance->SetAlarm(12, 9);
    instance->SetAlarm(-1, 9);
    EXPECT_EQ(instance->GetAlarm(0), 30);
    EXPECT_EQ(instance->GetAlarm(11), 5);
    EXPECT_EQ(instance->GetAlarm(12), -1);
    EXPECT_EQ(instance->GetAlarm(-1), -1);
    EXPECT_EQ(instance->GetAlarm(5), -1);

    // Both positions are fractions of the path and are held within 0 to 1: -0.5 becomes 0, 1.5
    // becomes 1, and the end value 1 itself is allowed.
    const struct {
        float value, expected;
    } clamps[] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {1.5f, 1.0f}, {1.0f, 1.0f}};
    for (const auto& c : clamps) {
        instance->SetPathPosition(c.value);
        instance->SetPathPositionPrevious(c.value);
        EXPECT_EQ(instance->path_position, c.expected) << c.value;
        EXPECT_EQ(instance->path_positionprevious, c.expected) << c.value;
    }
    // The speed is not limited like the positions, since its sign carries the direction of travel
    // along the path.
    instance->SetPathSpeed(-3.5f);
    EXPECT_EQ(instance->path_speed, -3.5f);
}

TEST_F(InstanceTest, ReactivationTellsTheCollisionSystem)
{
    CollisionTreeEnabled = true;
    CInstance* instance = Make(-1, 0.0f, 0.0f);
    // An instance without a definition starts unqueued, so no clearing is needed first, and the
    // check below shows that deactivating adds nothing to the list.
    instance->SetDeactivated(true);
    EXPECT_TRUE(instance->deactivated);
    EXPECT_FALSE(CollisionList_Contains(&CollisionDirtyList, &instance->collisionMovedLink));
    instance->SetDeactivated(false);
    EXPECT_FALSE(instance->deactivated);
    EXPECT_TRUE(CollisionList_Contains(&CollisionDirtyList, &instance->collisionMovedLink));
}

TEST_F(InstanceTest, SetIdMovesTheMapEntryOnlyWhenAsked)
{
    CInstance* instance = Make(-1, 0.0f, 0.0f);
    // Make does not enter instances in the id map, so the test adds the entry whose move it wants
    // to watch.
    InstanceIdMap.Insert(instance->id, instance);
    instance->SetID(200000, true);
    EXPECT_EQ(InstanceIdMap.Find(100000), nullptr);
    EXPECT_EQ(InstanceIdMap.Find(200000), instance);
    // Only the field changes here. The map keeps the entry under 200000, so keeping key and id
    // equal is then up to the caller.
    instance->SetID(300000, false);
    EXPECT_EQ(instance->id, 300000);
    EXPECT_EQ(InstanceIdMap.Find(200000), instance);
    // Removed by the key it was left under: the instance now has id 300000, so a removal by its id
    // would miss this entry and leave a pointer to it after the teardown.
    InstanceIdMap.Delete(200000);
}

// ----------------------------------------------------------------- motion ---

TEST_F(InstanceTest, MotionMatchesTheMathModel)
{
    // One motion said twice: command is the line sent to the model, and run does the same on an
    // instance and returns its values in the order the model prints them. A change to one side has
    // to be made to the other.
    struct SCase {
        const char* command;
        std::function<std::vector<double>(CInstance*)> run;
    };
    // The helpers return closures that capture by value, because they run long after the helper's
    // own parameters are gone.
    auto components = [](float h, float v) {
        return [=](CInstance* i) {
            i->SetHSpeed(h);
            i->SetVSpeed(v);
            return std::vector<double>{i->direction, i->speed};
        };
    };
    auto direction = [](float s, float d) {
        return [=](CInstance* i) {
            // Speed is set first so that the turn has a length to split into components; the
            // direction returned is the wrapped one, so -90 comes back as 270.
            i->SetSpeed(s);
            i->SetDirection(d);
            return std::vector<double>{i->direction, i->hspeed, i->vspeed};
        };
    };
    auto addMotion = [](float h, float v, float d, float s) {
        return [=](CInstance* i) {
            i->SetHSpeed(h);
            i->SetVSpeed(v);
            i->AddMotion(d, s);
            return std::vector<double>{i->direction, i->speed, i->hspeed, i->vspeed};
        };
    };
    // The one helper whose result does not begin with a direction. The comparison loop tells it
    // apart by the word at the start of its command.
    auto friction = [](float s, float d, float f) {
        return [=](CInstance* i) {
            i->SetSpeed(s);
            i->SetDirection(d);
            i->friction = f;
            i->ApplyFrictionAndGravity();
            return std::vector<double>{i->speed, i->hspeed, i->vspeed};
        };
    };
    auto gravity = [](float h, float v, float gd, float g) {
        return [=](CInstance* i) {
            i->SetHSpeed(h);
            i->SetVSpeed(v);
            // Direction and strength of gravity are plain fields that take effect at the next
            // ApplyFrictionAndGravity, not when written.
            i->gravity_direction = gd;
            i->gravity = g;
            i->ApplyFrictionAndGravity();
            return std::vector<double>{i->direction, i->speed, i->hspeed, i->vspeed};
        };
    };
    const SCase cases[] = {
        {"components 3 -4", components(3, -4)},
        {"components 0 2", components(0, 2)},
        {"components 0 -2", components(0, -2)},
        {"components -3 0", components(-3, 0)},
        {"components -2.5 7.25", components(-2.5f, 7.25f)},
        {"components 0.001 -1000", components(0.001f, -1000)},
        {"direction 5 -90", direction(5, -90)},
        {"direction 5 720", direction(5, 720)},
        {"direction 5 360", direction(5, 360)},
        {"direction 2 45", direction(2, 45)},
        {"direction 3 1000.5", direction(3, 1000.5f)},
        {"direction 4 -725", direction(4, -725)},
        {"direction -2 30", direction(-2, 30)},
        {"addmotion 3 0 90 4", addMotion(3, 0, 90, 4)},
        {"addmotion 1 1 225 1.4142135", addMotion(1, 1, 225, 1.4142135f)},
        {"friction 0.3 0 0.5", friction(0.3f, 0, 0.5f)},
        {"friction 5 30 0.5", friction(5, 30, 0.5f)},
        {"friction -2 10 0.5", friction(-2, 10, 0.5f)},
        {"friction -0.2 10 0.5", friction(-0.2f, 10, 0.5f)},
        {"friction 3 200 -1", friction(3, 200, -1)},
        {"gravity 0 0 270 0.5", gravity(0, 0, 270, 0.5f)},
        {"gravity 3 -4 180 1", gravity(3, -4, 180, 1)},
        {"gravity 2 0 90 2", gravity(2, 0, 90, 2)},
    };
    std::string input;
    for (const SCase& c : cases) input += std::string(c.command) + "\n";
    const auto model = Oracle_RunModel("instance_motion.py", input);
    // The loop below indexes the model's rows by case number, so a model that printed nothing or
    // too little has to end the test here.
    ASSERT_EQ(model.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const std::vector<double> got = cases[k].run(Make(-1, 0.0f, 0.0f));
        ASSERT_EQ(got.size(), model[k].size()) << cases[k].command;
        // rfind with position 0 can match only at the start, so this is a test for a prefix.
        // Friction rows lead with a speed, which must not be compared as an angle: speeds 0 and
        // 360 would count as equal.
        const bool leadsWithDirection = std::string(cases[k].command).rfind("friction", 0) != 0;
        for (size_t i = 0; i < got.size(); ++i) {
            // Only the leading direction is compared around the circle, so 359.9999 against 0 is a
            // small error rather than one of almost 360.
            const double error = i == 0 && leadsWithDirection ? AngleBetween(got[i], model[k][i])
                                                              : std::fabs(got[i] - model[k][i]);
            // The instance holds floats while the model's values are read as doubles. Near 1000,
            // as in the row with -1000, neighbouring floats are already about 6e-5 apart, so a
            // much tighter limit would fail on rounding alone.
            EXPECT_LT(error, 2e-4) << cases[k].command << " value " << i << ": " << got[i] << " vs " << model[k][i];
        }
    }
}

// Motion built from whole numbers stays whole, and the wrap of a direction
// is exact.
TEST_F(InstanceTest, MotionSnapsToWholeNumbers)
{
    CInstance* instance = Make(-1, 0.0f, 0.0f);
    instance->SetHSpeed(3.0f);
    instance->SetVSpeed(-4.0f);
    // The root of 9 + 16 has to come out as exactly 5, hence the strict comparison. The direction
    // beside it is no whole number and gets a tolerance.
    EXPECT_EQ(instance->speed, 5.0f);
    EXPECT_NEAR(instance->direction, 53.130102f, 1e-4f);
    instance->SetHSpeed(0.0f);
    instance->SetVSpeed(2.0f);
    // Vertical speed grows downwards while directions turn anticlockwise, so straight down is 270.
    // Down is reached here after an upward speed, which shows nothing of the old direction
    // remains.
    EXPECT_EQ(instance->direction, 270.0f);

    // The -1e-7 row is the hard one: adding 360 to it rounds to exactly 360 in a float, which is
    // outside the range and has to become 0. The 90 row needs a horizontal speed of exactly 0,
    // though the cosine of a rounded right angle is not quite 0.
    const struct {
        float set, direction, hspeed, vspeed;
    } wraps[] = {{-90, 270, 0, 4}, {720, 0, 4, 0}, {360, 0, 4, 0}, {90, 90, 0, -4}, {-1e-7f, 0, 4, 0}};
    for (const auto& w : wraps) {
        instance->SetSpeed(4.0f);
        instance->SetDirection(w.set);
        EXPECT_EQ(instance->direction, w.direction) << w.set;
        // Negative zero compares equal to 0, so the line above would let it through; only the sign
        // bit shows it.
        EXPECT_FALSE(std::signbit(instance->direction)) << w.set;
        EXPECT_EQ(instance->hspeed, w.hspeed) << w.set;
        EXPECT_EQ(instance->vspeed, w.vspeed) << w.set;
    }

    // 0.3 less a friction of 0.5 would be -0.2, a speed that has changed sign, so it has to end at
    // 0 with both components cleared too.
    instance->SetSpeed(0.3f);
    instance->friction = 0.5f;
    instance->ApplyFrictionAndGravity();
    EXPECT_EQ(instance->speed, 0.0f) << "friction stops the instance rather than reversing it";
    EXPECT_EQ(instance->hspeed, 0.0f);
    EXPECT_EQ(instance->vspeed, 0.0f);
}

TEST_F(InstanceTest, ADirectionThatIsNotFiniteKeepsTheCurrentOne)
{
    CInstance* instance = Make(-1, 0.0f, 0.0f);
    instance->SetSpeed(2.0f);
    instance->SetDirection(30.0f);
    for (float bad : {kNaN, kInf, -kInf}) {
        instance->SetDirection(bad);
        EXPECT_EQ(instance->direction, 30.0f) << bad;
        // 2 times the cosine of 30 degrees. Checking the component shows that the refused
        // direction did not reach the derived speeds either.
        EXPECT_NEAR(instance->hspeed, 1.7320508f, 1e-6f) << bad;
    }
    // At this size neighbouring floats are far more than 360 apart, so subtracting 360 again and
    // again would leave the value unchanged and a loop would never end.
    instance->SetDirection(1e30f);
    EXPECT_GE(instance->direction, 0.0f) << "a huge direction wraps without looping";
    EXPECT_LT(instance->direction, 360.0f);
}

// ------------------------------------------------------------------ paths ---

class InstancePathTest : public CInstanceWorld {
protected:
    // Both paths are open, so their lengths are just the sums of their segments: 100 + 50 for the
    // first and 100 for the second. The first must stay the same as the path in the model script,
    // or the comparison with it means nothing.
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        m_path = Path_Add();
        CPath* path = Path_Get(m_path);
        path->AddPoint(0.0f, 0.0f, 100.0f);
        path->AddPoint(100.0f, 0.0f, 100.0f);
        path->AddPoint(100.0f, 50.0f, 50.0f);
        path->SetClosed(false);
        m_line = Path_Add();
        Path_Get(m_line)->AddPoint(0.0f, 0.0f, 100.0f);
        Path_Get(m_line)->AddPoint(100.0f, 0.0f, 100.0f);
        Path_Get(m_line)->SetClosed(false);
    }

    int32_t m_path = -1;  // the model's path, length 150
    int32_t m_line = -1;  // (0, 0) to (100, 0)
};

TEST_F(InstancePathTest, EveryEndActionMatchesTheModel)
{
    // The named end actions are run both forwards and backwards, since a negative speed meets the
    // other end of the path. The last row gives its action as a bare number.
    const struct {
        int32_t action;
        float speed;
        bool relative;
    } cases[] = {
        {kPathEndStop, 13, true},     {kPathEndStop, -13, false},   {kPathEndRestart, 11, true},
        {kPathEndRestart, -9, true},  {kPathEndContinue, 17, true}, {kPathEndContinue, -12, false},
        {kPathEndReverse, 19, false}, {kPathEndReverse, -14, true}, {7, 21, true},
    };
    // Enough to pass the end in every row: even at 9 a step, 40 steps make 360, more than twice
    // the path's length of 150.
    constexpr int32_t kSteps = 40;
    std::string input;
    // The 200 and 300 are the start point and must match the Make call below. Speeds are whole
    // numbers, so to_string loses nothing.
    for (const auto& c : cases)
        input += "path " + std::to_string(c.action) + " " + std::to_string(c.speed) + " " +
                 std::to_string(c.relative ? 1 : 0) + " 200 300 " + std::to_string(kSteps) + "\n";
    const auto model = Oracle_RunModel("instance_motion.py", input);
    // The model prints kSteps rows for each case, one after another, so step 5 of case 2 is row 2
    // * 40 + 5 = 85.
    ASSERT_EQ(model.size(), std::size(cases) * kSteps);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        CInstance* instance = Make(-1, 200.0f, 300.0f);
        instance->StartPath(m_path, c.relative, c.action, c.speed, 1.0f, 0.0f);
        for (int32_t step = 0; step < kSteps; ++step) {
            const std::vector<double>& want = model[k * kSteps + step];
            // After the path has ended the instance is only looked at, not stepped, while the
            // model goes on giving rows; this checks that the instance rests where the path left
            // it.
            if (instance->path_index >= 0) instance->AdvancePath();
            const std::string where = "case " + std::to_string(k) + " step " + std::to_string(step);
            EXPECT_NEAR(instance->x, want[0], 2e-3) << where;
            EXPECT_NEAR(instance->y, want[1], 2e-3) << where;
            EXPECT_NEAR(instance->path_position, want[2], 1e-4) << where;
            EXPECT_EQ(instance->path_speed, float(want[3])) << where;
            // The real index depends on the order in which paths were added, so it is reduced to 0
            // for running and -1 for ended, as the model reports it.
            EXPECT_EQ(instance->path_index >= 0 ? 0 : -1, int32_t(want[4])) << where;
            // Path travel moves the instance without using its own speed. If it set one, ordinary
            // motion would be added on top.
            EXPECT_EQ(instance->speed, 0.0f) << where;
        }
    }
}

TEST_F(InstancePathTest, ReverseTurnsBackFromJustPastTheEnd)
{
    CInstance* instance = Make(-1, 0.0f, 0.0f);
    instance->StartPath(m_line, true, kPathEndReverse, 10.0f, 1.0f, 0.0f);
    // A step of 10 on a path of length 100 is 0.1. From 0.95 it reaches 1.05, is reflected to 2 -
    // 1.05 = 0.95, and the speed turns to -10, so the position looks unchanged after the step.
    instance->path_position = 0.95f;
    EXPECT_TRUE(instance->AdvancePath());
    EXPECT_NEAR(instance->path_position, 0.95f, 1e-5f);
    EXPECT_EQ(instance->path_speed, -10.0f);
    EXPECT_NEAR(instance->x, 95.0f, 1e-3f);
    // The return value is true only for the step that met the end. This one is an ordinary step
    // back, from 0.95 to 0.85.
    EXPECT_FALSE(instance->AdvancePath());
    EXPECT_NEAR(instance->path_position, 0.85f, 1e-5f);
    EXPECT_EQ(instance->direction, 180.0f) << "direction follows the path";
    EXPECT_EQ(instance->speed, 0.0f);
}

TEST_F(InstancePathTest, StartingAPath)
{
    CInstance* instance = Make(-1, 7.0f, 8.0f);
    instance->StartPath(m_path, false, kPathEndStop, -4.0f, 1.0f, 0.0f);
    EXPECT_EQ(instance->path_index, m_path);
    EXPECT_EQ(instance->x, 100.0f) << "an absolute path run backwards starts on its end point";
    EXPECT_EQ(instance->y, 50.0f);
    EXPECT_EQ(instance->path_position, 1.0f);
    EXPECT_EQ(instance->path_positionprevious, 1.0f);
    // An absolute path keeps its own coordinates, so its start offset is 0 even though the
    // instance has just been put on the far end.
    EXPECT_EQ(instance->pathXStart, 0.0f);
    EXPECT_EQ(instance->pathYStart, 0.0f);

    // Begun while the earlier path is still running. Being relative, it is anchored where that one
    // had put the instance, at (100, 50), and not at the place where the instance was made.
    instance->StartPath(m_path, true, kPathEndRestart, 3.0f, 2.0f, 90.0f);
    EXPECT_EQ(instance->pathXStart, 100.0f);
    EXPECT_EQ(instance->pathYStart, 50.0f);
    EXPECT_EQ(instance->path_position, 0.0f);
    EXPECT_EQ(instance->path_scale, 2.0f);
    EXPECT_EQ(instance->path_orientation, 90.0f);
    EXPECT_EQ(instance->path_endaction, kPathEndRestart);
    instance->AdvancePath();
    EXPECT_NEAR(instance->x, 100.0f, 1e-4f) << "turned 90 degrees: the path's +x runs up the screen";
    EXPECT_NEAR(instance->y, 50.0f - 3.0f, 1e-4f) << "a scaled path is stepped by the same distance";

    const int32_t empty = Path_Add();
    // A negative index is stored as given, which also serves to stop a path. An unknown path, one
    // without points and a negative scale are refused with -1. The first row follows a running
    // path, so it shows that the old one is dropped.
    const struct {
        int32_t path;
        float scale;
        int32_t expected;
    } refusals[] = {{-5, 1.0f, -5}, {99, 1.0f, -1}, {empty, 1.0f, -1}, {m_path, -1.0f, -1}};
    for (const auto& r : refusals) {
        instance->StartPath(r.path, true, kPathEndStop, 1.0f, r.scale, 0.0f);
        EXPECT_EQ(instance->path_index, r.expected) << r.path;
        EXPECT_FALSE(instance->AdvancePath());
    }
}

// A path with speed 0 resting on an end is not travelling: no end action
// runs and the instance stays put.
TEST_F(InstancePathTest, ASpeedOfZeroRunsNoEndAction)
{
    for (int32_t action : {kPathEndStop, kPathEndRestart, kPathEndContinue, kPathEndReverse}) {
        CInstance* instance = Make(-1, 10.0f, 10.0f);
        instance->StartPath(m_line, true, action, 0.0f, 1.0f, 0.0f);
        for (int32_t step = 0; step < 3; ++step) EXPECT_FALSE(instance->AdvancePath()) << action;
        EXPECT_EQ(instance->path_position, 0.0f) << action;
        EXPECT_EQ(instance->path_index, m_line) << action;
        // An end action that ran by mistake could show as a moved position, a lost path or a
        // shifted start, so each of these is looked at.
        EXPECT_EQ(instance->pathXStart, 10.0f) << action;
        EXPECT_EQ(instance->x, 10.0f) << action;
    }
}

TEST_F(InstancePathTest, ACopyContinuesInStep)
{
    CInstance* original = Make(-1, 30.0f, 40.0f);
    original->StartPath(m_path, true, kPathEndContinue, 9.0f, 1.5f, 30.0f);
    // Seven steps of 9 make 63 of a scaled length of 225, which leaves the copy to be taken in the
    // middle of the path.
    for (int32_t step = 0; step < 7; ++step) original->AdvancePath();
    CInstance* copy = Make(-1, 0.0f, 0.0f);
    copy->AssignFrom(original, false);
    EXPECT_EQ(copy->pathXStart, original->pathXStart);
    // Fifty more steps carry both past the end, so the end action runs on the copy as well. The
    // comparisons are exact, because equal state put through the same arithmetic must give equal
    // floats.
    for (int32_t step = 0; step < 50; ++step) {
        EXPECT_EQ(original->AdvancePath(), copy->AdvancePath()) << step;
        EXPECT_EQ(copy->x, original->x) << step;
        EXPECT_EQ(copy->y, original->y) << step;
        EXPECT_EQ(copy->path_position, original->path_position) << step;
    }
}

// ---------------------------------------------------------- object change ---

TEST_F(InstanceTest, ObjectChangeTakesEffectInTwoSteps)
{
    const int32_t sprite = AddSprite({0, 0, 7, 7});
    const int32_t a = AddObject(-1, 0);
    const int32_t b = AddObject(sprite, 20, kObjectFlagSolid);
    CRoom room;
    // The change looks for the room through this global, which points at a local variable and
    // therefore has to be cleared before the test returns.
    Run_CurrentRoom = &room;
    CInstance* first = Make(a, 0.0f, 0.0f);
    CInstance* changed = Make(a, 0.0f, 0.0f);
    CInstance* last = Make(a, 0.0f, 0.0f);
    // Placed between the old depth 0 and the new depth 20, so that the move of the changed
    // instance to its new depth shows as a different order.
    last->depth = 10.0f;
    for (CInstance* i : {first, changed, last}) room.InsertInstanceByDepth(i);

    changed->ChangeObject(b);
    EXPECT_EQ(changed->object_index, b);
    // The definition and the fields taken from it switch at once, while the old definition is
    // remembered because the object lists still belong to it.
    EXPECT_EQ(changed->objectDef, ObjectTable->Find(b));
    EXPECT_EQ(changed->previousObject, ObjectTable->Find(a));
    EXPECT_EQ(changed->sprite_index, sprite);
    EXPECT_TRUE(changed->solid);
    EXPECT_FALSE(changed->visible);
    EXPECT_EQ(changed->depth, 20.0f);
    EXPECT_TRUE(Run_IsQueued(&Run_PendingObjectChanges, changed));
    EXPECT_TRUE(Run_IsQueued(&Run_PendingDepthChanges, changed));
    EXPECT_TRUE(InList(ObjectTable->Find(a)->ownInstances, changed)) << "the lists change after the stage";
    EXPECT_FALSE(InList(ObjectTable->Find(b)->ownInstances, changed));

    // A second change before the first is applied must not replace previousObject: the lists to
    // leave are still those of a, whatever the instance has been changed to since.
    changed->ChangeObject(b);
    EXPECT_EQ(Run_PendingObjectChanges.count, 1) << "queued once";
    EXPECT_EQ(changed->previousObject, ObjectTable->Find(a)) << "the first old definition is kept";

    changed->ApplyPendingChange();
    EXPECT_EQ(changed->previousObject, nullptr);
    EXPECT_FALSE(InList(ObjectTable->Find(a)->ownInstances, changed));
    EXPECT_TRUE(InList(ObjectTable->Find(b)->ownInstances, changed));
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{first, last, changed}));
    // The depth under which the room has filed the instance, kept apart from depth; the two agree
    // again once the pending change is applied.
    EXPECT_EQ(changed->listDepth, 20.0f);

    Run_NewFormat = true;
    // Drops the entry queued by the change above, so that the queue holds only what the next
    // change may add.
    Run_PendingDepthChanges.count = 0;
    first->ChangeObject(b);
    EXPECT_EQ(first->depth, 0.0f) << "the newer format keeps the depth";
    EXPECT_FALSE(Run_IsQueued(&Run_PendingDepthChanges, first));
    first->ApplyPendingChange();
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{first, last, changed}));
    // The room is a local and goes before the fixture destroys the instances, so none may still be
    // linked into it.
    for (CInstance* i : {first, changed, last}) room.UnlinkInstance(i);
    Run_CurrentRoom = nullptr;
}

TEST_F(InstanceTest, RoomListKeepsDepthOrderAndInsertionOrder)
{
    CRoom room;
    std::vector<CInstance*> made;
    // The room runs from low to high depth, with equal depths in the order of insertion. That puts
    // -10 before the three zeros and 100 last, while the NaN, which no comparison could place,
    // goes to the front.
    for (float depth : {0.0f, 0.0f, -10.0f, 100.0f, kNaN, 0.0f}) {
        CInstance* instance = Make(-1, 0.0f, 0.0f);
        instance->depth = depth;
        room.InsertInstanceByDepth(instance);
        made.push_back(instance);
    }
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{made[4], made[2], made[0], made[1], made[5], made[3]}));
    EXPECT_EQ(room.activeInstances.count, 6);
    // Taken out while the room still exists, since the instances outlive it; the emptied list also
    // shows that the count and the first pointer are kept in step.
    for (CInstance* i : made) room.UnlinkInstance(i);
    EXPECT_EQ(room.activeInstances.count, 0);
    EXPECT_EQ(room.activeInstances.first, nullptr);
}

// ------------------------------------------------------------------ copies ---

TEST_F(InstanceTest, AssignFromCopiesTheStateButKeepsTheId)
{
    const int32_t sprite = AddSprite({0, 0, 7, 7}, 0, 0, 3);
    const int32_t a = AddObject(-1);
    const int32_t b = AddObject(sprite, 4, kObjectFlagPersistent);
    CInstance* source = Make(b, 10.0f, 20.0f);
    source->SetHSpeed(3.0f);
    source->image_index = 2.0f;
    source->SetAlarm(3, 17);
    source->marked = true;
    source->layerId = 12;
    source->timeline_index = 2;
    source->path_index = 0;
    source->pathXStart = 5.0f;
    source->wasOutside = true;
    source->destroyEventsDone = true;
    // A number the copy could not have by itself, so the check below can tell a copied serial from
    // the copy's own.
    source->createdAtSerial = 99;
    *source->GetOrAddPropertyByName("score") = ScriptValue::FromReal(41.0);
    CInstance* copy = Make(a, 0.0f, 0.0f);
    // Both are registered under their own ids first, so that a copy which took over the source's
    // id would show in the map as well as in the field.
    InstanceIdMap.Insert(source->id, source);
    InstanceIdMap.Insert(copy->id, copy);

    copy->AssignFrom(source, true);
    EXPECT_EQ(copy->id, 100001) << "an instance is always registered under its own id";
    EXPECT_EQ(InstanceIdMap.Find(100000), source);
    EXPECT_EQ(InstanceIdMap.Find(100001), copy);
    EXPECT_EQ(copy->object_index, b);
    EXPECT_EQ(copy->objectDef, ObjectTable->Find(b));
    // Unlike ChangeObject, the assignment moves the instance between object lists at once, with no
    // pending step to apply.
    EXPECT_FALSE(InList(ObjectTable->Find(a)->ownInstances, copy));
    EXPECT_TRUE(InList(ObjectTable->Find(b)->ownInstances, copy));
    EXPECT_EQ(copy->x, 10.0f);
    EXPECT_EQ(copy->ystart, 20.0f);
    EXPECT_EQ(copy->hspeed, 3.0f);
    EXPECT_EQ(copy->speed, 3.0f);
    EXPECT_EQ(copy->sprite_index, sprite);
    EXPECT_EQ(copy->image_index, 2.0f);
    EXPECT_EQ(copy->depth, 4.0f);
    EXPECT_TRUE(copy->persistent);
    EXPECT_EQ(copy->GetAlarm(3), 17);
    EXPECT_TRUE(copy->marked);
    EXPECT_EQ(copy->layerId, 12);
    EXPECT_EQ(copy->timeline_index, 2);
    EXPECT_EQ(copy->pathXStart, 5.0f);
    EXPECT_TRUE(copy->wasOutside);
    EXPECT_FALSE(copy->destroyEventsDone) << "not copied";
    EXPECT_NE(copy->createdAtSerial, 99) << "not copied";
    ScriptValue* score = copy->GetPropertyByName("score");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->Kind(), KIND_NUMBER);
    EXPECT_EQ(score->real, 41.0);
    EXPECT_NE(score, source->GetPropertyByName("score")) << "a cell of its own";

    // The shutdown deletion relies on every entry's key being its
    // instance's id: each instance goes exactly once.
    std::erase(m_instances, source);
    std::erase(m_instances, copy);
    // The two instances are struck from the fixture's list beforehand because this call destroys
    // them, and the teardown must not do so again.
    InstanceIdMap_DeleteAllInstances();
    EXPECT_EQ(InstanceIdMap.Count(), 0);
    EXPECT_TRUE(InstanceIdMap.Validate());
}

// ----------------------------------------------------------------- physics ---

class InstancePhysicsTest : public CInstanceWorld {
protected:
    // The shape reports are non-fatal runtime errors: shown on the error
    // console (no dialog when headless) unless errors are being dropped.
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        Console_Headless = true;
        ErrorConsole = &m_errors;
        m_quitting = Error_Quitting;
        m_quiet = Error_Quiet;
        // Set after the old values are saved, as both are global and the teardown puts them back.
        Error_Quitting = Error_Quiet = false;
        // The second argument is the scale from room units to world units. The expected vertices
        // and radii below all contain this 0.5.
        m_room.physicsWorld = new CPhysicsWorld(30, 0.5f);
        m_sprite = AddSprite({0, 0, 7, 7});
    }

    int32_t PhysicsObject(int32_t shape, std::initializer_list<SObjectShapePoint> points)
    {
        const int32_t index = AddObject(m_sprite);
        CObject* object = ObjectTable->Find(index);
        object->usesPhysics = true;
        object->shape = shape;
        object->pointCount = int32_t(points.size());
        // The definition needs a block of its own, since the array behind the initializer list is
        // gone once the calling expression ends.
        object->points = static_cast<SObjectShapePoint*>(
            MemoryManager_Alloc(points.size() * sizeof(SObjectShapePoint), __FILE__, __LINE__, true));
        std::copy(points.begin(), points.end(), object->points);
        // The shape reports quote the object's name, and the tests search for it in their text.
        object->SetName("ball");
        return index;
    }

    void TearDown() override
    {
        Error_Quitting = m_quitting;
        Error_Quiet = m_quiet;
        CInstanceWorld::TearDown();
    }

    CConsoleStateGuard m_guard;
    TErrStreamConsole m_errors;
    bool m_quitting = false;
    bool m_quiet = false;
    // A member rather than a local, so the room and its physics world still exist while the
    // teardown destroys instances that have bodies in it.
    CRoom m_room;
    int32_t m_sprite = -1;
};

// The library shape of the instance's one fixture.
template <typename TShape>
const TShape* OnlyShape(const CInstance* instance)
{
    const b2Body* body = instance->physicsBody != nullptr ? instance->physicsBody->body : nullptr;
    if (body == nullptr || body->GetFixtureList() == nullptr) return nullptr;
    // The cast is not checked: the caller has to ask for the kind of shape that the object's
    // definition builds. Null means there is no body or no fixture, so tests check for it first.
    return static_cast<const TShape*>(body->GetFixtureList()->GetShape());
}

// Looks for the point at any index, because the library builds a hull from the points it is given
// and may store them in another order. Exact comparison works as the scales used are powers of
// two.
bool HasVertex(const b2PolygonShape* polygon, SFixturePoint p)
{
    for (int32_t i = 0; i < polygon->m_count; ++i)
        if (polygon->m_vertices[i].x == p.x && polygon->m_vertices[i].y == p.y) return true;
    return false;
}

TEST_F(InstancePhysicsTest, PolygonPointsKeepTheirWindingUnderAMirror)
{
    const int32_t object = PhysicsObject(kObjectShapePolygon, {{0, 0}, {10, 0}, {10, 4}});
    // At a world scale of 0.5 the point (10, 4) becomes (5, 2), and with scales 2 and -1 it
    // becomes (10, -2). One mirrored axis turns the winding round, so the points go in backwards
    // and first and last swap; two mirrored axes cancel out.
    const struct {
        float xscale, yscale;
        SFixturePoint first, last;
    } cases[] = {
        {1, 1, {0, 0}, {5, 2}}, {-1, 1, {-5, 2}, {0, 0}}, {2, -1, {10, -2}, {0, 0}}, {-1, -1, {0, 0}, {-5, -2}}};
    // Fixture ids are handed out in sequence, so this one tells which ids the bodies below will
    // use. No other fixture may be made between here and the last case.
    auto* probe = new CPhysicsFixture();
    const int32_t firstId = probe->id + 1;
    Physics_DeleteFixture(probe->id);
    for (const auto& c : cases) {
        CInstance* instance = Make(object, 0.0f, 0.0f);
        instance->image_xscale = c.xscale;
        instance->image_yscale = c.yscale;
        instance->CreatePhysicsBody(&m_room);
        const auto* polygon = OnlyShape<b2PolygonShape>(instance);
        ASSERT_NE(polygon, nullptr);
        ASSERT_EQ(polygon->m_count, 3);
        EXPECT_TRUE(HasVertex(polygon, c.first)) << c.xscale << " " << c.yscale;
        EXPECT_TRUE(HasVertex(polygon, c.last)) << c.xscale << " " << c.yscale;
    }
    // Each case used one id from firstId on; finding none of them shows that the temporary
    // definitions are gone while the bodies keep their shapes.
    for (int32_t id = firstId; id < firstId + int32_t(std::size(cases)); ++id)
        EXPECT_EQ(Physics_FindFixture(id), nullptr) << "the fixture definitions are deleted after binding";
    EXPECT_EQ(m_errors.Length(), 0);
}

TEST_F(InstancePhysicsTest, CircleShapes)
{
    // The first point is the centre and the x of the second is the radius, here 6.
    const int32_t circle = PhysicsObject(kObjectShapeCircle, {{3, 4}, {6, 0}});
    CInstance* round = Make(circle, 0.0f, 0.0f);
    round->image_xscale = round->image_yscale = 2.0f;
    round->CreatePhysicsBody(&m_room);
    ASSERT_NE(OnlyShape<b2CircleShape>(round), nullptr);
    EXPECT_EQ(OnlyShape<b2CircleShape>(round)->m_radius, 0.5f * 2.0f * 6.0f);
    // The centre times the image scale, negated: -(3 * 2). The offset stays in room units, while
    // the radius above is also multiplied by the world's 0.5.
    EXPECT_EQ(round->physicsBody->xOffset, -6.0f);
    EXPECT_EQ(round->physicsBody->yOffset, -8.0f);
    EXPECT_EQ(m_errors.Length(), 0);

    CInstance* stretched = Make(circle, 0.0f, 0.0f);
    // Only one axis is scaled, which a circle cannot follow. The body is still made, with radius
    // 0.5 * 6 = 3, and a report is written.
    stretched->image_xscale = 2.0f;
    stretched->CreatePhysicsBody(&m_room);
    ASSERT_NE(OnlyShape<b2CircleShape>(stretched), nullptr);
    EXPECT_EQ(OnlyShape<b2CircleShape>(stretched)->m_radius, 3.0f) << "scale 1 is used";
    EXPECT_NE(std::string(m_errors.Text())
                  .find("Image scale for physics object using circle collision should not vary across axes: ball"),
              std::string::npos)
        << m_errors.Text();

    // With a single point there is a centre but no second point to take a radius from, so creation
    // has to stop before that point is read.
    CInstance* corrupt = Make(PhysicsObject(kObjectShapeCircle, {{3, 4}}), 0.0f, 0.0f);
    corrupt->CreatePhysicsBody(&m_room);
    EXPECT_EQ(corrupt->physicsBody, nullptr) << "no radius, no body";
    EXPECT_NE(std::string(m_errors.Text()).find("Corrupt shape data for ball"), std::string::npos) << m_errors.Text();
}

TEST_F(InstancePhysicsTest, BodiesNeedPhysicsASpriteAndAWorld)
{
    const int32_t object = PhysicsObject(kObjectShapeBox, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    CRoom plain;
    CInstance* instance = Make(object, 0.0f, 0.0f);
    instance->CreatePhysicsBody(&plain);
    EXPECT_EQ(instance->physicsBody, nullptr);
    instance->CreatePhysicsBody(nullptr);
    EXPECT_EQ(instance->physicsBody, nullptr);
    // The room now has a world, so the missing sprite is the one thing left that can prevent the
    // body.
    instance->SetSpriteIndex(-1);
    instance->CreatePhysicsBody(&m_room);
    EXPECT_EQ(instance->physicsBody, nullptr);
    instance->SetSpriteIndex(m_sprite);
    // Rebuilding also works when there is no body yet, and then simply makes one.
    instance->RebuildPhysicsBody(&m_room);
    ASSERT_NE(OnlyShape<b2PolygonShape>(instance), nullptr);
    EXPECT_EQ(OnlyShape<b2PolygonShape>(instance)->m_count, 4);
    ObjectTable->Find(object)->usesPhysics = false;
    // The old body has to go even though no new one may be made; keeping it would leave an object
    // without physics still taking part in the world.
    instance->RebuildPhysicsBody(&m_room);
    EXPECT_EQ(instance->physicsBody, nullptr);
}
