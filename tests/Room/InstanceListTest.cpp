// The running room's instance lists: the depth order against a reference
// model of the insertion rule over random create, destroy, depth-change and
// activation sequences; creation; the mass-destruction rule of the
// collision tree; activation moves; freeing; and copies of a running room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

#include "Room/RoomTestSupport.h"
#include "Room/Room_ActiveWalk.h"
#include "Room/Room_Main.h"

namespace {

// Each comparison with NaN is false, so an instance at this depth finds nothing at or below it,
// and later insertions never stop at it either.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The insertion rule written out plainly: from the last instance towards
// the first, the first whose list depth is at or below the depth; the new
// one goes right after it, or first when there is none.
struct SOrderModel {
    std::vector<CInstance*> active;
    std::vector<CInstance*> deactivated;
    // The depth at which each instance was last inserted. Entries of removed instances stay
    // behind, which does no harm: Insert writes an instance's entry before any comparison reads
    // it, even when a new instance reuses an old address.
    std::unordered_map<const CInstance*, float> listDepths;

    void Insert(CInstance* instance)
    {
        // The scan below negates <= rather than using >, so that a NaN on either side counts as
        // "keep going". With list depths {-2, 0, 0, 1}, a new 0 passes the 1, stops at the second
        // 0 and lands at index 3. With {NaN, 0}, a new -1 passes both and goes first, which leaves
        // the NaN between two runs.
        size_t at = active.size();
        while (at > 0 && !(listDepths[active[at - 1]] <= instance->depth)) --at;
        active.insert(active.begin() + ptrdiff_t(at), instance);
        listDepths[instance] = instance->depth;
    }
    static void Erase(std::vector<CInstance*>& list, CInstance* instance) { std::erase(list, instance); }
    // Activations go first, in the order of the deactivated list, then deactivations in the order
    // of the active list. An instance inserted by the first loop has its flag clear, so the second
    // loop leaves it alone.
    void UpdateActivation()
    {
        // Iterates over a copy, since Erase changes the list inside the loop; the second loop does
        // the same.
        for (CInstance* i : std::vector<CInstance*>(deactivated)) {
            if (i->deactivated) continue;
            Erase(deactivated, i);
            Insert(i);
        }
        for (CInstance* i : std::vector<CInstance*>(active)) {
            if (!i->deactivated) continue;
            Erase(active, i);
            // Appended at the end whatever its depth: the deactivated list is in order of arrival.
            deactivated.push_back(i);
        }
    }
    // Only the active list is swept. A marked instance that is deactivated stays until it has been
    // activated again and another removal runs.
    void RemoveMarked()
    {
        std::erase_if(active, [](const CInstance* i) { return i->marked; });
    }
};

std::vector<CInstance*> DeactivatedOrder(const CRoom& room)
{
    std::vector<CInstance*> order;
    for (CInstance* p = room.deactivatedInstances.first; p != nullptr; p = p->listNext) order.push_back(p);
    return order;
}

// Searches the object's own list by pointer and does not look at its parent or children, so true
// means the instance is linked under exactly this object.
bool InOwnList(const CObject* object, const CInstance* instance)
{
    for (const SObjectInstanceNode* node = object->ownInstances.first; node != nullptr; node = node->next)
        if (node->instance == instance) return true;
    return false;
}

// Sorts the instance in again at its current depth, as a depth change does.
void Resort(CRoom& room, CInstance* instance, float depth)
{
    // The depth is written while the instance is still linked at its old place, so unlinking has
    // to work from where the instance was sorted in, not from its new depth.
    instance->depth = depth;
    room.UnlinkInstance(instance);
    // Insertion starts from the back, so even at an unchanged depth the instance moves behind its
    // equals.
    room.InsertInstanceByDepth(instance);
}

}  // namespace

// ========================================================= depth order ===

TEST(InstanceList, DepthOrderEdgeCases)
{
    // Declared before the room, so it is destroyed after it.
    CRoomTestGuard guard;
    const int32_t object = CRoomTestGuard::AddObject(0);
    CRoom room;
    Run_CurrentRoom = &room;
    // These three take the object's depth of 0, so they form one run that keeps creation order.
    CInstance* a = room.CreateInstance(object, 0.0f, 0.0f);
    CInstance* b = room.CreateInstance(object, 0.0f, 0.0f);
    CInstance* c = room.CreateInstance(object, 0.0f, 0.0f);
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{a, b, c}));
    CInstance* low = room.CreateInstanceAtDepth(-10, object, 0.0f, 0.0f);
    CInstance* high = room.CreateInstanceAtDepth(100, object, 0.0f, 0.0f);
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{low, a, b, c, high}));
    // Created at depth 0 it first lands behind c; only the Resort to NaN takes it to the front,
    // since no list depth is <= NaN.
    CInstance* nan = room.CreateInstance(object, 0.0f, 0.0f);
    Resort(room, nan, kNaN);
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{nan, low, a, b, c, high}));
    // From the back, 100 and the three zeros are passed and low at -10 stops the scan, so the new
    // instance goes right behind low and never reaches the NaN instance at the front.
    CInstance* behind = room.CreateInstanceAtDepth(-10, object, 0.0f, 0.0f);
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{nan, low, behind, a, b, c, high}));
    EXPECT_TRUE(room.Validate());
    room.activeInstances.count = 3;
    EXPECT_FALSE(room.Validate()) << "a wrong count is caught";
    // Seven instances are linked by now, so this restores the true count before the room is
    // destroyed.
    room.activeInstances.count = 7;
}

// Random sequences over a few depths (with -0, NaN and the infinities), so
// that equal depths, NaN instances between runs and empty runs all occur.
// Each sequence runs twice: with removals counted one by one, and with
// every removal counted as a mass destruction, which writes the depth
// index anew instead of taking each instance out of it.
TEST(InstanceList, OrderAgreesWithTheModelOverRandomSequences)
{
    // -0.0 and 0.0 compare equal, so both belong to one run and keep their order of insertion.
    const float depths[] = {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 0.5f, -0.0f, kNaN, kInf, -kInf};
    const struct {
        uint32_t seed;
        bool mass;
    } runs[] = {{1, false}, {2, false}, {3, false}, {4, false}, {1, true}, {2, true}, {3, true}, {4, true}};
    for (const auto& run : runs) {
        const uint32_t seed = run.seed;
        const bool mass = run.mass;
        SCOPED_TRACE(testing::Message() << seed << (mass ? " mass" : ""));
        // Guard, room and model are made anew for each run. The same seed draws the same
        // operations with and without mass, so the two runs differ only in the way removals are
        // done.
        CRoomTestGuard guard;
        const int32_t objects[] = {CRoomTestGuard::AddObject(0), CRoomTestGuard::AddObject(1),
                                   CRoomTestGuard::AddObject(-1)};
        CRoom room;
        Run_CurrentRoom = &room;
        SOrderModel model;
        std::mt19937 random(seed);
        // Needs a non-empty list, because size() - 1 would wrap around on an empty one. The
        // branches below see to that: an empty room always creates, and the depth change checks
        // the active list itself.
        auto pick = [&random](const std::vector<CInstance*>& list) {
            return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
        };
        auto depth = [&random, &depths] { return depths[random() % std::size(depths)]; };
        for (int32_t step = 0; step < 3000; ++step) {
            const uint32_t op = random() % 100;
            // Active instances followed by deactivated ones. When only deactivated instances are
            // left, a draw from 30 to 49 skips the depth change and falls through to the
            // activation branch.
            std::vector<CInstance*> all = model.active;
            all.insert(all.end(), model.deactivated.begin(), model.deactivated.end());
            if (op < 30 || all.empty()) {
                CInstance* made = room.CreateInstance(objects[random() % 3], 0.0f, 0.0f);
                model.Insert(made);
                if (random() % 2 == 0) {
                    // The room is re-sorted first, as Resort sets the depth that the model then
                    // reads from the instance.
                    Resort(room, made, depth());
                    SOrderModel::Erase(model.active, made);
                    model.Insert(made);
                }
            } else if (op < 50 && !model.active.empty()) {
                CInstance* moved = pick(model.active);
                Resort(room, moved, depth());
                SOrderModel::Erase(model.active, moved);
                model.Insert(moved);
            } else if (op < 65) {
                CInstance* target = pick(all);
                // Only a deactivated instance may get a new depth without a Resort: it has no
                // place in the depth order, and the new value counts when it is activated again.
                // An active one would be left at its old place.
                if (target->deactivated && random() % 2 == 0) target->depth = depth();
                target->SetDeactivated(!target->deactivated);
                room.UpdateActivation();
                model.UpdateActivation();
            } else if (op < 85) {
                // Only marks, so the instance stays in its list until a removal step. The pick may
                // hit a deactivated instance, which the removal must then spare.
                pick(all)->marked = true;
                ++Room_DestroyedThisStage;
            } else {
                // The model goes first because it reads the marked flag through its pointers,
                // which must happen before the room lets go of the instances.
                model.RemoveMarked();
                // Raises the counter just past the threshold, so that even a handful of marked
                // instances takes the mass path.
                if (mass) Room_DestroyedThisStage = kRoomMassDestroyThreshold + 1;
                room.RemoveMarkedInstances();
            }
            // Compared after every step, so a failure names the operation that broke the order
            // rather than a later one.
            ASSERT_EQ(ActiveOrder(room), model.active) << "step " << step << " op " << op;
            ASSERT_EQ(DeactivatedOrder(room), model.deactivated) << "step " << step;
            ASSERT_TRUE(room.Validate()) << "step " << step;
        }
    }
}

// Hundreds of depths, so that the depth index grows, new and emptied runs
// fall anywhere in it (moving the runs on either side), and creations at a
// depth (whose place is looked up before the instance is made) mix with
// depth changes. Each sequence ends with every instance destroyed and the
// room filled again.
TEST(InstanceList, OrderAgreesWithTheModelOverManyDepths)
{
    for (const bool mass : {false, true}) {
        SCOPED_TRACE(mass ? "mass" : "one by one");
        CRoomTestGuard guard;
        const int32_t object = CRoomTestGuard::AddObject(0);
        CRoom room;
        Run_CurrentRoom = &room;
        SOrderModel model;
        std::mt19937 random(mass ? 8u : 7u);
        // 600 whole depths, so most runs are short and often appear or empty out.
        std::uniform_int_distribution<int32_t> depth(-300, 299);
        auto removeMarked = [&] {
            model.RemoveMarked();
            if (mass) Room_DestroyedThisStage = kRoomMassDestroyThreshold + 1;
            room.RemoveMarkedInstances();
        };
        for (int32_t step = 0; step < 2500; ++step) {
            const uint32_t op = random() % 100;
            // About 55 percent of the 2500 steps create, some 1375, while about 25 percent mark,
            // some 625, so the room grows to hundreds of live instances.
            if (op < 55 || model.active.empty()) {
                model.Insert(room.CreateInstanceAtDepth(depth(random), object, 0.0f, 0.0f));
            } else if (op < 70) {
                CInstance* moved = model.active[random() % model.active.size()];
                Resort(room, moved, float(depth(random)));
                SOrderModel::Erase(model.active, moved);
                model.Insert(moved);
            } else if (op < 95) {
                model.active[random() % model.active.size()]->marked = true;
                ++Room_DestroyedThisStage;
            } else {
                removeMarked();
            }
            ASSERT_EQ(ActiveOrder(room), model.active) << "step " << step << " op " << op;
            ASSERT_TRUE(room.Validate()) << "step " << step;
        }
        // These marks do not raise the destroyed counter. In the "one by one" run the hundreds
        // removed here therefore still go out singly, as the counter holds only what was counted
        // since the last removal.
        for (CInstance* instance : model.active) instance->marked = true;
        removeMarked();
        EXPECT_EQ(room.activeInstances.count, 0);
        // Starts from an emptied room, so anything the depth index kept of the old runs would show
        // up as a wrong order.
        for (int32_t i = 0; i < 300; ++i) model.Insert(room.CreateInstanceAtDepth(depth(random), object, 0.0f, 0.0f));
        EXPECT_EQ(ActiveOrder(room), model.active);
        EXPECT_TRUE(room.Validate());
    }
}

// A walk's order is only a guide for fetching ahead: walks visit the list
// as it is, and a whole walk leaves the order equal to the list, whether it
// met the order, a changed list (moved, destroyed and new instances) or
// nothing recorded yet.
TEST(InstanceList, WalkOrderFollowsTheList)
{
    CRoomTestGuard guard;
    const int32_t object = CRoomTestGuard::AddObject(0);
    CRoom room;
    Run_CurrentRoom = &room;
    std::vector<CInstance*> made;
    // Eight instances at each of the depths 0 to 4, created in turn, so list order differs from
    // creation order.
    for (int32_t i = 0; i < 40; ++i) made.push_back(room.CreateInstanceAtDepth(i % 5, object, 0.0f, 0.0f));
    // Meet is told of each instance in list order and End closes the walk; the recorded order is
    // read only after that.
    auto walkAll = [&room] {
        std::vector<CInstance*> visited;
        CRoomActiveWalk<ERoomFetch::State> walk(&room);
        for (CInstance* p = room.activeInstances.first; p != nullptr; p = p->listNext) {
            walk.Meet(p);
            visited.push_back(p);
        }
        walk.End();
        return visited;
    };
    auto recorded = [&room] {
        return std::vector<CInstance*>(room.walkOrder.items, room.walkOrder.items + room.walkOrder.count);
    };
    // Applied one after another to the same room, each on top of the last. The first changes
    // nothing and so covers the walk with no order recorded yet; the second moves an instance to
    // the front.
    const std::function<void()> changes[] = {
        [] {},
        [&] { Resort(room, made[3], -1.0f); },
        [&] {
            // Their depths are 0, 2 and 4, which takes instances from near the front, the middle
            // and the very end of the list.
            for (int32_t i : {0, 17, 39}) made[i]->marked = true;
            room.RemoveMarkedInstances();
        },
        [&] { room.CreateInstanceAtDepth(2, object, 0.0f, 0.0f); },
    };
    for (const auto& change : changes) {
        change();
        EXPECT_EQ(walkAll(), ActiveOrder(room));
        EXPECT_EQ(recorded(), ActiveOrder(room));
    }
}

// ============================================================ creation ===

TEST(InstanceList, CreationEntersTheInstanceEverywhere)
{
    CRoomTestGuard guard;
    CollisionTreeEnabled = true;
    const int32_t object = CRoomTestGuard::AddObject(12, kObjectFlagVisible | kObjectFlagCollisionTree);
    CRoom room;
    Run_CurrentRoom = &room;
    // Ids are handed out as the last one plus one, so the next two instances get 100041 and
    // 100042.
    Room_SetLastInstanceId(100040);
    CInstance* made = room.CreateInstance(object, 5.0f, 6.0f);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, 100041);
    EXPECT_EQ(Room_GetLastInstanceId(), 100041);
    EXPECT_EQ(InstanceIdMap.Find(100041), made);
    EXPECT_EQ(made->depth, 12.0f);
    // Insertion copies the depth into listDepth, the value the instance is sorted under.
    EXPECT_EQ(made->listDepth, 12.0f);
    EXPECT_EQ(made->x, 5.0f);
    EXPECT_TRUE(InOwnList(Object_Get(object), made));
    EXPECT_TRUE(CollisionList_Contains(&CollisionCheckList, &made->collisionTreeLink));
    ASSERT_NE(CollisionTree, nullptr);
    // Creation only queues the instance in the check list; this call moves it into the tree, so
    // the count is taken afterwards.
    Collision_EnterQueuedEntries();
    EXPECT_EQ(CollisionTree->Count(), 1);
    // The depth passed in replaces the object's 12, which puts this later instance ahead of the
    // first.
    CInstance* deep = room.CreateInstanceAtDepth(-7, object, 0.0f, 0.0f);
    EXPECT_EQ(deep->id, 100042);
    EXPECT_EQ(deep->depth, -7.0f);
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{deep, made}));
}

// ============================================================= removal ===

// More than 250 destroyed in one stage drop the tree and build it once from
// the survivors; up to 250 keep it. Without the tree nothing is rebuilt.
TEST(InstanceList, MassDestructionRebuildsTheTreeOnce)
{
    // 250 and 251 sit on either side of the threshold, and 400 leaves no survivors, so the rebuilt
    // tree must exist and be empty.
    const struct {
        int32_t destroyed;
        bool tree;
        int64_t rebuilds;
    } cases[] = {{250, true, 0}, {251, true, 1}, {400, true, 1}, {251, false, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.destroyed);
        CRoomTestGuard guard;
        CollisionTreeEnabled = k.tree;
        const int32_t object = CRoomTestGuard::AddObject(0, kObjectFlagVisible | kObjectFlagCollisionTree);
        CRoom room;
        Run_CurrentRoom = &room;
        std::vector<CInstance*> made;
        for (int32_t i = 0; i < 400; ++i) made.push_back(room.CreateInstanceAtDepth(i % 7, object, float(i), 0.0f));
        // Spreads the marks over the whole list: for 250 the indexes run 0, 1, 3 and so on up to
        // 398. As at most 400 are destroyed the step is never below one, so no index repeats and
        // exactly that many are marked.
        for (int32_t i = 0; i < k.destroyed; ++i) made[size_t(i * 400 / k.destroyed) % 400]->marked = true;
        // Set by hand, because writing the marked flag directly counts nothing.
        Room_DestroyedThisStage = k.destroyed;
        // Rebuilds are compared as a difference, so those of earlier cases do not matter.
        const int64_t before = CollisionTree_RebuildCount();
        room.RemoveMarkedInstances();
        EXPECT_EQ(CollisionTree_RebuildCount() - before, k.rebuilds);
        // The counter starts again at zero after a removal, below the threshold as well as above
        // it.
        EXPECT_EQ(Room_DestroyedThisStage, 0);
        EXPECT_EQ(room.activeInstances.count, 400 - k.destroyed);
        EXPECT_EQ(InstanceIdMap.Count(), 400 - k.destroyed);
        EXPECT_TRUE(room.Validate());
        if (!k.tree) continue;
        ASSERT_NE(CollisionTree, nullptr);
        EXPECT_EQ(CollisionTree->Count(), 400 - k.destroyed) << "the survivors, and only they, are in the tree";
        EXPECT_TRUE(CollisionTree->Validate());
    }
}

// Both instances are marked, but removal visits the active list only, so the deactivated one keeps
// its place and its entry in the id map.
TEST(InstanceList, MarkedDeactivatedInstanceSurvivesRemoval)
{
    CRoomTestGuard guard;
    const int32_t object = CRoomTestGuard::AddObject(0);
    CRoom room;
    Run_CurrentRoom = &room;
    CInstance* active = room.CreateInstance(object, 0.0f, 0.0f);
    CInstance* away = room.CreateInstance(object, 0.0f, 0.0f);
    away->SetDeactivated(true);
    room.UpdateActivation();
    active->marked = away->marked = true;
    Room_DestroyedThisStage = 2;
    room.RemoveMarkedInstances();
    EXPECT_EQ(room.activeInstances.count, 0);
    EXPECT_EQ(DeactivatedOrder(room), std::vector<CInstance*>{away});
    EXPECT_EQ(InstanceIdMap.Find(away->id), away);
    EXPECT_EQ(InstanceIdMap.Count(), 1);
}

// DestroyInstance finds the list that holds the instance, also while the
// flag and the list disagree until the activation changes are applied.
TEST(InstanceList, DestroyInstanceFromEitherList)
{
    CRoomTestGuard guard;
    const int32_t object = CRoomTestGuard::AddObject(0);
    CRoom room;
    Run_CurrentRoom = &room;
    CInstance* a = room.CreateInstance(object, 0.0f, 0.0f);
    CInstance* b = room.CreateInstance(object, 0.0f, 0.0f);
    CInstance* c = room.CreateInstance(object, 0.0f, 0.0f);
    CInstance* d = room.CreateInstance(object, 0.0f, 0.0f);
    b->SetDeactivated(true);
    room.UpdateActivation();
    // Here c is flagged as deactivated but still linked in the active list, while b has already
    // moved to the deactivated one.
    c->SetDeactivated(true);
    Run_QueueInstance(&Run_PendingActivations, c);
    room.DestroyInstance(c);
    room.DestroyInstance(b);
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{a, d}));
    EXPECT_EQ(room.deactivatedInstances.count, 0);
    // Destroying c also takes it out of the queue, which would otherwise keep a pointer to an
    // instance that is gone.
    EXPECT_EQ(Run_PendingActivations.count, 0);
    EXPECT_EQ(InstanceIdMap.Count(), 2);
    EXPECT_TRUE(room.Validate());
}

// ========================================================== activation ===

TEST(InstanceList, ReactivationPlacesByCurrentDepthBehindEquals)
{
    CRoomTestGuard guard;
    const int32_t object = CRoomTestGuard::AddObject(0);
    CRoom room;
    Run_CurrentRoom = &room;
    CInstance* a = room.CreateInstanceAtDepth(0, object, 0.0f, 0.0f);
    CInstance* b = room.CreateInstanceAtDepth(0, object, 0.0f, 0.0f);
    CInstance* c = room.CreateInstanceAtDepth(5, object, 0.0f, 0.0f);
    a->SetDeactivated(true);
    room.UpdateActivation();
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{b, c}));
    EXPECT_FALSE(InOwnList(Object_Get(object), a)) << "out of its object's lists while deactivated";
    CInstance* later = room.CreateInstanceAtDepth(0, object, 0.0f, 0.0f);
    a->SetDeactivated(false);
    room.UpdateActivation();
    // Although a is the oldest, it comes back behind every instance of depth 0, as insertion knows
    // nothing of its former place.
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{b, later, a, c}));
    EXPECT_TRUE(InOwnList(Object_Get(object), a));
    a->SetDeactivated(true);
    room.UpdateActivation();
    // No Resort is needed while a is out of the active list: its return reads the new 7 and places
    // it behind c at 5.
    a->depth = 7.0f;
    a->SetDeactivated(false);
    room.UpdateActivation();
    EXPECT_EQ(ActiveOrder(room), (std::vector<CInstance*>{b, later, c, a}));
    EXPECT_TRUE(room.Validate());
}

// ============================================================= freeing ===

TEST(InstanceList, FreeingEmptiesTheListsTheMapAndTheQueues)
{
    CRoomTestGuard guard;
    const int32_t object = CRoomTestGuard::AddObject(0);
    CRoom room;
    Run_CurrentRoom = &room;
    CInstance* a = room.CreateInstanceAtDepth(3, object, 0.0f, 0.0f);
    CInstance* b = room.CreateInstanceAtDepth(1, object, 0.0f, 0.0f);
    room.CreateInstance(object, 0.0f, 0.0f)->SetDeactivated(true);
    room.UpdateActivation();
    // a waits in two queues and b in a third, so freeing has to clear each of them and not stop at
    // the first match.
    Run_QueueInstance(&Run_PendingDepthChanges, a);
    Run_QueueInstance(&Run_PendingObjectChanges, b);
    Run_QueueInstance(&Run_PendingActivations, a);
    room.FreeActiveInstances();
    EXPECT_EQ(room.activeInstances.count, 0);
    EXPECT_EQ(room.activeInstances.first, nullptr);
    EXPECT_EQ(Run_PendingDepthChanges.count + Run_PendingObjectChanges.count + Run_PendingActivations.count, 0);
    // The entry left belongs to the deactivated instance, which the first call does not touch.
    EXPECT_EQ(InstanceIdMap.Count(), 1);
    room.FreeDeactivatedInstances();
    EXPECT_EQ(room.deactivatedInstances.count, 0);
    EXPECT_EQ(InstanceIdMap.Count(), 0);
    CInstance* again = room.CreateInstanceAtDepth(2, object, 0.0f, 0.0f);
    EXPECT_EQ(ActiveOrder(room), std::vector<CInstance*>{again});
    EXPECT_TRUE(room.Validate());
}

// A running room copied into another: its live instances are copied under
// their ids, so the id map holds two entries for each; each copy takes
// its own entry out when it goes, leaving the original's.
TEST(InstanceList, CopyOfARunningRoom)
{
    CRoomTestGuard guard;
    const int32_t object = CRoomTestGuard::AddObject(0);
    CRoom source;
    Run_CurrentRoom = &source;
    CInstance* a = source.CreateInstanceAtDepth(1, object, 1.0f, 0.0f);
    CInstance* b = source.CreateInstanceAtDepth(0, object, 2.0f, 0.0f);
    CInstance* c = source.CreateInstanceAtDepth(0, object, 3.0f, 0.0f);
    c->SetDeactivated(true);
    source.UpdateActivation();
    ASSERT_EQ(source.tiles.AppendTile(SRoomTile{}), 0);
    // On the heap, so that the copy can be destroyed in the middle of the test while the source
    // lives on.
    auto* copy = new CRoom();
    ASSERT_TRUE(copy->Assign(&source, false, true));
    ASSERT_EQ(copy->activeInstances.count, 2);
    EXPECT_EQ(ActiveIds(*copy), (std::vector<int32_t>{b->id, a->id}));
    // The same id at another address: the copy holds instances of its own, and the x of 2 below
    // shows that b's values came along.
    EXPECT_NE(copy->activeInstances.first, b);
    EXPECT_EQ(copy->activeInstances.first->x, 2.0f);
    ASSERT_EQ(copy->deactivatedInstances.count, 1);
    EXPECT_EQ(copy->deactivatedInstances.first->id, c->id);
    EXPECT_EQ(copy->tiles.Count(), 1) << "a source without a record lends its runtime tiles";
    // Three instances, the deactivated one included, with two entries each.
    EXPECT_EQ(InstanceIdMap.Count(), 6);
    delete copy;
    EXPECT_EQ(Run_CurrentRoom, &source);
    EXPECT_EQ(InstanceIdMap.Count(), 3);
    // The count alone would not show whose entries went, so each id must still lead to the
    // source's own instance.
    for (CInstance* original : {a, b, c}) EXPECT_EQ(InstanceIdMap.Find(original->id), original);
    // Read before the destruction, after which a must not be used.
    const int32_t gone = a->id;
    source.DestroyInstance(a);
    // Finding nothing proves that the copy left no second entry under this id.
    EXPECT_EQ(InstanceIdMap.Find(gone), nullptr);
    EXPECT_EQ(InstanceIdMap.Count(), 2);
}
