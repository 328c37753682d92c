// Per-event object lists and collision pairs: checked against the
// brute-force model of ObjectReference.h on generated graphs, the key
// lists over every key code, one pair per pair of objects, and when the
// pair list is left empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Code/ErrorTestSupport.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/ObjectReference.h"
#include "Option/Options.h"
#include "Room/CollisionTree.h"

namespace {

// The highest subtype each type's lists are built for; -1 none, -2 not
// touched by a build.
constexpr int32_t kHighest[kObjectEventTypeCount] = {0, 0, 12, 16, -1, 255, 128, 128, 77, 255, 255, -2, -2, 128, 0};

std::vector<int32_t> ListOf(int32_t type, int32_t subtype)
{
    int32_t count = 0;
    const int32_t* objects = Object_GetEventList(type, subtype, &count);
    return objects != nullptr ? std::vector<int32_t>(objects, objects + count) : std::vector<int32_t>();
}

std::vector<std::pair<int32_t, int32_t>> PairsBuilt()
{
    int32_t count = 0;
    const SObjectCollisionPair* pairs = Object_GetCollisionPairs(&count);
    std::vector<std::pair<int32_t, int32_t>> built;
    for (int32_t k = 0; k < count; ++k) built.emplace_back(pairs[k].i, pairs[k].j);
    return built;
}

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

class EventListTest : public testing::Test {
protected:
    void SetUp() override
    {
        Object_Init();
        CollisionTreeEnabled = false;
        GeneralInfo.functionMask = 0;
    }
    void TearDown() override
    {
        EXPECT_TRUE(Object_ValidateEventLists());
        Object_FreeAll();
        CollisionTreeEnabled = m_tree;
        GeneralInfo.functionMask = m_mask;
        EXPECT_FALSE(Error_Occurred);
    }

    static int32_t Add(int32_t parent = -1)
    {
        const int32_t index = Object_Add();
        if (parent >= 0) {
            EXPECT_EQ(Object_Get(index)->SetParent(parent), OBJECT_PARENT_SET);
        }
        return index;
    }

    static void Handle(int32_t object, int32_t type, int32_t subtype)
    {
        CEvent* event = Object_Get(object)->MakeEvent(type, subtype);
        ASSERT_NE(event, nullptr);
        if (event->code == nullptr) event->code = new CCode(-1, 0);
    }

    CErrorStateGuard m_errors;
    bool m_tree = CollisionTreeEnabled;
    uint64_t m_mask = GeneralInfo.functionMask;
};

}  // namespace

TEST_F(EventListTest, ListsAndPairsAgreeWithTheModelOnGeneratedGraphs)
{
    const SGraphShape shapes[] = {
        {.objects = 200, .levels = 4},
        {.objects = 120, .levels = 4, .handlersPerObject = 12, .deletedPercent = 20},
        {.objects = 9, .levels = 2, .handlersPerObject = 3},
        {.objects = 60, .levels = 30, .handlersPerObject = 2},
    };
    uint32_t seed = 7;
    for (const SGraphShape& shape : shapes) {
        for (int round = 0; round < 3; ++round, ++seed) {
            SCOPED_TRACE(seed);
            Object_Init();
            const CObjectReference model = Reference_Generate(seed, shape);
            Object_BuildEventLists();
            ASSERT_TRUE(Object_ValidateEventLists());
            for (int32_t type = 0; type < kObjectEventTypeCount; ++type) {
                for (int32_t s = 0; s < kObjectEventSubtypeCount; ++s) {
                    const std::vector<int32_t> expected =
                        s <= kHighest[type] ? model.EventList(type, s) : std::vector<int32_t>();
                    ASSERT_EQ(ListOf(type, s), expected) << type << " " << s;
                }
            }
            ASSERT_EQ(PairsBuilt(), model.Pairs());
            int32_t count = 0;
            const SObjectCollisionPair* pairs = Object_GetCollisionPairs(&count);
            for (int32_t k = 0; k < count; ++k) {
                ASSERT_TRUE(pairs[k].active);
                ASSERT_EQ(pairs[k].objectI, Object_Get(pairs[k].i));
                ASSERT_EQ(pairs[k].objectJ, Object_Get(pairs[k].j));
            }
        }
    }
}

// Parent indices written behind SetParent's back can make a loop. The
// build still ends, and every object gets what a walk up its chain meets:
// the handlers of each object on the way, the loop's included.
TEST_F(EventListTest, ALoopOfParentsStillBuildsWhatTheWalkFinds)
{
    // 0 -> 1 -> 2 -> 0 is the loop; 3 and 4 lead into it; 5 stands alone;
    // 6 is deleted, so 7's chain ends at once.
    const int32_t parents[] = {1, 2, 0, 1, 3, -1, -1, 6};
    CObjectReference model;
    for (int32_t parent : parents) {
        Add();
        model.objects.push_back(SRefObject{true, parent, {}});
    }
    for (int32_t o = 0; o < int32_t(std::size(parents)); ++o) Object_Get(o)->parent = parents[o];
    const std::pair<int32_t, std::pair<int32_t, int32_t>> handlers[] = {
        {2, {EVENT_STEP, 0}}, {4, {EVENT_DRAW, 0}}, {1, {EVENT_COLLISION, 5}},
        {5, {EVENT_COLLISION, 2}}, {7, {EVENT_COLLISION, 3}}, {0, {EVENT_ALARM, 3}},
    };
    for (const auto& [object, event] : handlers) {
        Handle(object, event.first, event.second);
        model.objects[size_t(object)].handlers.insert(event);
    }
    Object_Delete(6);
    model.objects[6].exists = false;

    Object_BuildEventLists();
    for (const auto& [type, subtype] : {std::pair{EVENT_STEP, 0}, {EVENT_DRAW, 0}, {EVENT_ALARM, 3}})
        EXPECT_EQ(ListOf(type, subtype), model.EventList(type, subtype)) << type;
    EXPECT_EQ(ListOf(EVENT_STEP, 0), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(PairsBuilt(), model.Pairs());
}

TEST_F(EventListTest, AnInheritedDrawEventIsListed)
{
    const int32_t a = Add();
    const int32_t b = Add(a);
    const int32_t lone = Add();
    Add(lone);
    Handle(a, EVENT_DRAW, 0);
    Handle(lone, EVENT_DRAW, 64);
    Object_BuildEventLists();
    EXPECT_EQ(ListOf(EVENT_DRAW, 0), (std::vector<int32_t>{a, b}));
    EXPECT_EQ(ListOf(EVENT_DRAW, 64), (std::vector<int32_t>{lone, lone + 1}));
}

// One record per pair of objects, whichever of them has the event; the
// first found keeps its order (the smaller index first when both do).
TEST_F(EventListTest, EachPairOfObjectsIsListedOnce)
{
    const struct {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> handlers;  // (object, other)
        Pairs expected;
    } cases[] = {
        {"both ways", {{0, 1}, {1, 0}}, {{0, 1}}},
        {"only the larger", {{2, 0}}, {{2, 0}}},
        {"with itself", {{1, 1}, {1, 0}}, {{1, 0}, {1, 1}}},
        {"none", {}, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Object_Init();
        for (int i = 0; i < 3; ++i) Add();
        for (const auto& [object, other] : k.handlers) Handle(object, EVENT_COLLISION, other);
        Object_BuildEventLists();
        EXPECT_EQ(PairsBuilt(), k.expected);
    }
}

// A collision event against the parent answers every child of the parent,
// the object itself included, through the fallback to the other object's
// ancestors.
TEST_F(EventListTest, ACollisionWithTheParentPairsWithEveryChild)
{
    const int32_t parent = Add();
    const int32_t seeker = Add(parent);
    const int32_t sibling = Add(parent);
    const int32_t grandchild = Add(sibling);
    Add();
    Object_Delete(Add(parent));
    Handle(seeker, EVENT_COLLISION, parent);
    Object_BuildEventLists();
    EXPECT_EQ(PairsBuilt(), (Pairs{{seeker, parent}, {seeker, seeker}, {seeker, sibling}, {seeker, grandchild}}));
}

TEST_F(EventListTest, ThePairListIsEmptyWhenTheTreeServesAlone)
{
    constexpr uint64_t kPairBit = uint64_t(1) << 57;
    const struct {
        bool tree;
        bool physics;
        uint64_t mask;
        bool built;
    } cases[] = {
        {false, false, 0, true},
        {true, false, 0, false},
        {true, false, ~kPairBit, false},
        {true, true, 0, true},
        {true, false, kPairBit, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.tree) + std::to_string(k.physics) + std::to_string(k.mask));
        Object_Init();
        const int32_t a = Add();
        const int32_t b = Add();
        Handle(a, EVENT_COLLISION, b);
        Object_Get(b)->usesPhysics = k.physics;
        CollisionTreeEnabled = k.tree;
        GeneralInfo.functionMask = k.mask;
        Object_BuildEventLists();
        EXPECT_EQ(PairsBuilt(), (k.built ? Pairs{{a, b}} : Pairs{}));
    }
}

// The keyboard stages perform every key code up to 255; their lists cover
// them all, while the mouse lists stop at 128.
TEST_F(EventListTest, KeyListsCoverEveryKeyCode)
{
    const int32_t a = Add();
    const int32_t child = Add(a);
    const int32_t codes[] = {0, 128, 129, 160, 165, 200, 255};
    for (int32_t type : {EVENT_KEYBOARD, EVENT_KEY_PRESS, EVENT_KEY_RELEASE, EVENT_MOUSE})
        for (int32_t code : codes) Handle(a, type, code);
    Object_BuildEventLists();
    for (int32_t type : {EVENT_KEYBOARD, EVENT_KEY_PRESS, EVENT_KEY_RELEASE})
        for (int32_t code : codes)
            EXPECT_EQ(ListOf(type, code), (std::vector<int32_t>{a, child})) << type << " " << code;
    EXPECT_EQ(ListOf(EVENT_MOUSE, 128).size(), 2u);
    EXPECT_TRUE(ListOf(EVENT_MOUSE, 129).empty());
}

// A rebuild after a change follows it: a new parent, a deleted object.
// Types 11 and 12 are neither built nor cleared by the full build.
TEST_F(EventListTest, RebuildsFollowChangesAndLeaveTypes11And12)
{
    const int32_t a = Add();
    const int32_t b = Add();
    const int32_t c = Add(a);
    Handle(a, EVENT_STEP, 1);
    Handle(b, 11, 0);
    Object_BuildEventLists();
    EXPECT_EQ(ListOf(EVENT_STEP, 1), (std::vector<int32_t>{a, c}));
    EXPECT_TRUE(ListOf(11, 0).empty());
    Object_BuildEventList(11, 0);
    EXPECT_EQ(ListOf(11, 0), (std::vector<int32_t>{b}));

    EXPECT_EQ(Object_Get(c)->SetParent(b), OBJECT_PARENT_SET);
    Object_Delete(b);
    Object_BuildEventLists();
    EXPECT_EQ(ListOf(EVENT_STEP, 1), (std::vector<int32_t>{a}));
    EXPECT_EQ(ListOf(11, 0), (std::vector<int32_t>{b})) << "a full build leaves type 11 alone";
    Object_BuildEventList(EVENT_STEP, -1);
    EXPECT_TRUE(ListOf(EVENT_STEP, 1).empty());
}

TEST_F(EventListTest, ReadersAreCheckedAndFreedListsAreEmpty)
{
    Handle(Add(), EVENT_CREATE, 0);
    Object_BuildEventLists();
    EXPECT_EQ(ListOf(EVENT_CREATE, 0).size(), 1u);
    const std::pair<int32_t, int32_t> outside[] = {{-1, 0}, {15, 0}, {0, -1}, {0, 256}};
    for (const auto& [type, subtype] : outside) {
        int32_t count = 99;
        EXPECT_EQ(Object_GetEventList(type, subtype, &count), nullptr);
        EXPECT_EQ(count, 0);
    }
    Object_FreeEventLists();
    EXPECT_TRUE(ListOf(EVENT_CREATE, 0).empty());
    EXPECT_TRUE(PairsBuilt().empty());
    // Freed lists freed again stay empty, and a build after it lists anew.
    Object_FreeEventLists();
    EXPECT_TRUE(ListOf(EVENT_CREATE, 0).empty());
    Object_BuildEventLists();
    EXPECT_EQ(ListOf(EVENT_CREATE, 0).size(), 1u);
    Object_FreeEventLists();
    EXPECT_TRUE(ListOf(EVENT_CREATE, 0).empty());
}
