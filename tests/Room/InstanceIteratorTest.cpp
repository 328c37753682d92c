// The instance iterator: every form of target over a small running room,
// and the instances that change object or activation during a stage.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Object/Object_Class.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"

namespace {

// Objects: a parent P with a child C, an unrelated U and an object E that
// never has instances of its own.
class InstanceIteratorTest : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        m_parent = AddObject(-1);
        m_child = AddObject(-1);
        m_other = AddObject(-1);
        m_empty = AddObject(-1);
        ASSERT_EQ(ObjectTable->Find(m_child)->SetParent(m_parent), OBJECT_PARENT_SET);
        Run_CurrentRoom = &m_room;
    }
    void TearDown() override
    {
        for (CInstance* instance : m_instances) {
            InstanceIdMap.Delete(instance->id);
            m_room.UnlinkInstance(instance);
        }
        CInstanceWorld::TearDown();
    }

    // An instance in the id map and the room's active list; without inLists
    // no object list holds it.
    CInstance* Add(int32_t object, bool inLists = true)
    {
        CInstance* instance = Make(object, 0.0f, 0.0f, inLists);
        InstanceIdMap.Insert(instance->id, instance);
        m_room.InsertInstanceByDepth(instance);
        return instance;
    }

    // An instance deactivated in an earlier stage: in the room's deactivated
    // list and in no object list.
    CInstance* AddSleeping(int32_t object)
    {
        CInstance* instance = Make(object, 0.0f, 0.0f, false);
        InstanceIdMap.Insert(instance->id, instance);
        instance->deactivated = true;
        SRoomInstanceList& list = m_room.deactivatedInstances;
        instance->listPrev = list.last;
        (list.last != nullptr ? list.last->listNext : list.first) = instance;
        list.last = instance;
        ++list.count;
        return instance;
    }

    // The ids the walk yields, in order.
    static std::vector<int32_t> Walk(int32_t target, CInstance* self = nullptr, CInstance* other = nullptr,
                                     bool includeDeactivated = false)
    {
        std::vector<int32_t> ids;
        SInstanceIterator it(target, self, other, includeDeactivated);
        for (CInstance* instance = it.Current(); instance != nullptr; instance = it.Current()) {
            ids.push_back(instance->id);
            it.Next();
            if (ids.size() > 100) break;  // a walk that does not end
        }
        // Past the end the walk stays there.
        it.Next();
        EXPECT_EQ(it.Current(), nullptr) << target;
        return ids;
    }

    CRoom m_room;
    int32_t m_parent = -1;
    int32_t m_child = -1;
    int32_t m_other = -1;
    int32_t m_empty = -1;
};

using Ids = std::vector<int32_t>;

}  // namespace

TEST_F(InstanceIteratorTest, TargetsOfAQuietRoom)
{
    CInstance* p1 = Add(m_parent);
    CInstance* c1 = Add(m_child);
    CInstance* c2 = Add(m_child);
    CInstance* u1 = Add(m_other);
    CInstance* sleeping = AddSleeping(m_child);
    p1->depth = 5.0f;  // the active list is in depth order, object lists in creation order
    m_room.UnlinkInstance(p1);
    m_room.InsertInstanceByDepth(p1);

    struct SCase {
        const char* what;
        int32_t target;
        CInstance* self;
        CInstance* other;
        bool includeDeactivated;
        Ids expected;
    } cases[] = {
        {"all", kInstanceTargetAll, nullptr, nullptr, false, {c1->id, c2->id, u1->id, p1->id}},
        {"self", kInstanceTargetSelf, c2, u1, false, {c2->id}},
        {"other", kInstanceTargetOther, c2, u1, false, {u1->id}},
        {"no self", kInstanceTargetSelf, nullptr, u1, false, {}},
        {"no other", kInstanceTargetOther, c2, nullptr, false, {}},
        {"parent and its child's instances", m_parent, nullptr, nullptr, false, {p1->id, c1->id, c2->id}},
        {"child", m_child, nullptr, nullptr, false, {c1->id, c2->id}},
        {"object without instances", m_empty, nullptr, nullptr, false, {}},
        {"index naming no object", m_empty + 50, nullptr, nullptr, false, {}},
        {"last object index", kInstanceTargetFirstId - 1, nullptr, nullptr, false, {}},
        {"id", c1->id, nullptr, nullptr, false, {c1->id}},
        {"unknown id", 100005, nullptr, nullptr, false, {}},
        {"id of a deactivated instance, left to the caller", sleeping->id, nullptr, nullptr, false, {sleeping->id}},
        {"child with the deactivated", m_child, nullptr, nullptr, true, {c1->id, c2->id, sleeping->id}},
        {"parent with the deactivated", m_parent, nullptr, nullptr, true, {p1->id, c1->id, c2->id, sleeping->id}},
        {"other object with the deactivated", m_other, nullptr, nullptr, true, {u1->id}},
        {"noone", kInstanceTargetNoone, c2, u1, false, {}},
        {"a negative value that is no selector", -7, c2, u1, false, {}},
        {"the lowest value", INT_MIN, c2, u1, false, {}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Walk(c.target, c.self, c.other, c.includeDeactivated), c.expected) << c.what;

    // Marked instances are yielded where the lists hold them; callers keep
    // the live ones.
    c1->marked = true;
    EXPECT_EQ(Walk(m_child), (Ids{c1->id, c2->id}));
}

TEST_F(InstanceIteratorTest, EmptyOrMissingRoom)
{
    EXPECT_EQ(Walk(kInstanceTargetAll), Ids{});
    Run_CurrentRoom = nullptr;
    EXPECT_EQ(Walk(kInstanceTargetAll), Ids{});
    EXPECT_EQ(Walk(m_child, nullptr, nullptr, true), Ids{});
    CInstance* lone = Add(m_child);
    EXPECT_EQ(Walk(m_child, nullptr, nullptr, true), (Ids{lone->id})) << "the object's list needs no room";
}

// instance_change during a stage: the lists of the old object hold the
// instance until the frame step applies the change; the pending object
// changes are matched by exact object index.
TEST_F(InstanceIteratorTest, ObjectChangedDuringTheStage)
{
    CInstance* p1 = Add(m_parent);
    CInstance* c1 = Add(m_child);
    CInstance* u1 = Add(m_other);
    CInstance* intoChild = Add(m_other);
    CInstance* childToParent = Add(m_child);
    CInstance* parentToChild = Add(m_parent);
    CInstance* intoEmpty = Add(m_other);
    intoChild->ChangeObject(m_child);
    childToParent->ChangeObject(m_parent);
    parentToChild->ChangeObject(m_child);
    intoEmpty->ChangeObject(m_empty);
    ASSERT_EQ(Run_PendingObjectChanges.count, 4);

    struct SCase {
        const char* what;
        int32_t target;
        Ids expected;
    } cases[] = {
        // Listed first, then the pending changes into the child itself;
        // childToParent left the child.
        {"child", m_child, {c1->id, intoChild->id, parentToChild->id}},
        // Its list holds p1, c1, childToParent and parentToChild, each met
        // once; intoChild became a child, which the pending list does not
        // match.
        {"parent", m_parent, {p1->id, c1->id, childToParent->id, parentToChild->id}},
        {"old object", m_other, {u1->id}},
        {"object without instances", m_empty, {intoEmpty->id}},
    };
    for (const SCase& c : cases) EXPECT_EQ(Walk(c.target), c.expected) << c.what;

    // Once the frame step applies the changes the lists agree.
    for (CInstance* changed : {intoChild, childToParent, parentToChild, intoEmpty}) changed->ApplyPendingChange();
    Run_PendingObjectChanges.count = 0;
    EXPECT_EQ(Walk(m_child), (Ids{c1->id, intoChild->id, parentToChild->id}));
    EXPECT_EQ(Walk(m_parent), (Ids{p1->id, c1->id, intoChild->id, childToParent->id, parentToChild->id}));
    EXPECT_EQ(Walk(m_empty), (Ids{intoEmpty->id}));
}

// Activation changes of the stage wait in the pending activations; the
// room's lists and the object lists still show the state before it.
TEST_F(InstanceIteratorTest, ActivationChangedDuringTheStage)
{
    CInstance* c1 = Add(m_child);
    CInstance* woken = AddSleeping(m_child);        // deactivated before, activated now
    CInstance* wokenParent = AddSleeping(m_parent);  // the same, of the parent itself
    CInstance* stillAsleep = AddSleeping(m_child);
    CInstance* sleepwalker = AddSleeping(m_other);  // changed into the child while deactivated
    CInstance* blinked = Add(m_child);  // deactivated and activated again now
    CInstance* dozing = Add(m_child);   // deactivated now
    CInstance* joining = Add(m_other);  // changed into the child, and queued for both
    woken->deactivated = false;
    wokenParent->deactivated = false;
    dozing->deactivated = true;
    joining->ChangeObject(m_child);
    sleepwalker->ChangeObject(m_child);
    for (CInstance* i : {woken, blinked, dozing, joining, wokenParent, blinked})
        Run_QueueInstance(&Run_PendingActivations, i);

    EXPECT_EQ(Walk(m_child), (Ids{c1->id, blinked->id, dozing->id, joining->id, woken->id}));
    EXPECT_EQ(Walk(m_child, nullptr, nullptr, true),
              (Ids{c1->id, blinked->id, dozing->id, joining->id, woken->id, stillAsleep->id, sleepwalker->id}));
    // The pending lists match the exact object only: the activated child
    // reaches the parent's walk through the deactivated list alone, and
    // the active instance changed into the child not at all until the
    // change is applied.
    EXPECT_EQ(Walk(m_parent), (Ids{c1->id, blinked->id, dozing->id, wokenParent->id}));
    EXPECT_EQ(Walk(m_parent, nullptr, nullptr, true),
              (Ids{c1->id, blinked->id, dozing->id, wokenParent->id, woken->id, stillAsleep->id, sleepwalker->id}));
}

// Built-ins walk a target while the code they run creates instances of it:
// an instance that joins the list ahead of the walk is met.
TEST_F(InstanceIteratorTest, InstancesMadeDuringTheWalk)
{
    CInstance* first = Add(m_child);
    Ids seen;
    CInstance* made = nullptr;
    for (SInstanceIterator it(m_parent, nullptr, nullptr); CInstance* i = it.Current(); it.Next()) {
        seen.push_back(i->id);
        if (made == nullptr) made = Add(m_child);
    }
    EXPECT_EQ(seen, (Ids{first->id, made->id}));
}
