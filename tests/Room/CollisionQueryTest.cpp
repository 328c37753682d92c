// Collision queries: every query's answers against a brute-force scan of
// random scenes with the collision tree on and off, the target and notme
// rules, the tree's blindness to untracked objects, and the ordering of
// found lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Collision.h"
#include "Function/Function_Game.h"
#include "Object/Object_Class.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionQuery.h"
#include "Room/CollisionTree.h"
#include "Room/InstanceGeometry.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// A running room with a parent object and its child (both tracked, boxes
// of different sizes) and an untracked object.
class CollisionQueryTest : public CInstanceWorld {
protected:
    // The parent gets the 24 x 16 box and the child the 10 x 10 one, so a search for the parent
    // object has to gather boxes of two sizes. The tree is dropped first, so that a test begins
    // with only the instances it creates itself.
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        Collision_DeleteTree();
        m_headless = Console_Headless;
        Console_Headless = true;
        const int32_t small = AddSprite(tagZQRECT{0, 0, 9, 9});
        const int32_t large = AddSprite(tagZQRECT{0, 0, 23, 15});
        m_parent = AddObject(large, 0, kObjectFlagVisible | kObjectFlagCollisionTree);
        m_child = AddObject(small, 0, kObjectFlagVisible | kObjectFlagCollisionTree);
        m_untracked = AddObject(small);
        EXPECT_EQ(Object_Get(m_child)->SetParent(m_parent), OBJECT_PARENT_SET);
        Run_CurrentRoom = &m_room;
        CollisionTreeEnabled = true;
    }

    // Instances are taken out of the room and the id map before the base class tears its world
    // down, because m_room is a fixture member and is still alive during that call. The check and
    // dirty lists are globals and would carry their entries into the next test.
    void TearDown() override
    {
        for (CInstance* instance : m_instances) Unlink(instance);
        CInstanceWorld::TearDown();
        Collision_DeleteTree();
        CollisionList_Clear(&CollisionCheckList);
        CollisionList_Clear(&CollisionDirtyList);
        Console_Headless = m_headless;
    }

    // Make alone yields an instance that this room, the id map and the collision code have not
    // been told about; the three calls here enter it in each. The position is given to Make, so it
    // is set before the collision code sees the instance.
    CInstance* Create(int32_t object, float x, float y)
    {
        CInstance* instance = Make(object, x, y);
        m_room.InsertInstanceByDepth(instance);
        InstanceIdMap.Insert(instance->id, instance);
        Collision_AddInstance(instance);
        return instance;
    }

    // Reverses the room and id map entries of Create, and has to run before Destroy. TearDown also
    // calls it for instances that came from Make alone, so a map entry is deleted only when it
    // really leads to this instance.
    void Unlink(CInstance* instance)
    {
        m_room.UnlinkInstance(instance);
        if (InstanceIdMap.Find(instance->id) == instance) InstanceIdMap.Delete(instance->id);
    }

    // Keeps the order in which the hits were found; Found sorts the ids afterwards.
    static std::vector<int32_t> Ids(const SCollisionFound& found)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < found.count; ++i) ids.push_back(found.items[i]->id);
        return ids;
    }

    // A back end run with a found list: the ids, sorted, after checking
    // that the first-hit form agrees.
    template <typename TQuery>
    static std::vector<int32_t> Found(const TQuery& query)
    {
        // The list starts with no storage. The same query runs twice on an unchanged scene: with a
        // null list it returns a hit, with a list it fills the list and returns null.
        SCollisionFound found{nullptr, 0, 0};
        const CInstance* first = query(static_cast<SCollisionFound*>(nullptr));
        EXPECT_EQ(query(&found), nullptr) << "a query with a list answers null";
        std::vector<int32_t> ids = Ids(found);
        // The ids have been copied out by now, so the list's storage can go before they are
        // compared.
        CollisionFound_Free(&found);
        // The first hit only has to belong to the set. Which member comes first is left open,
        // since the tree and the lists may be walked in different orders.
        if (first == nullptr)
            EXPECT_TRUE(ids.empty()) << "the first-hit form found nothing";
        else
            EXPECT_NE(std::find(ids.begin(), ids.end(), first->id), ids.end()) << "the first hit is one of the set";
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Runs just the first-hit form, for tests that expect one particular instance or null.
    template <typename TQuery>
    static CInstance* First(const TQuery& query)
    {
        return query(static_cast<SCollisionFound*>(nullptr));
    }

    // Decides whether a target names an instance. Values from kInstanceTargetFirstId up are
    // instance ids, lower ones object indices. The parent also stands for instances of its child,
    // but the child does not stand for the parent's. One level of inheritance is enough, as the
    // fixture sets no deeper one.
    bool Matches(int32_t target, const CInstance* instance) const
    {
        if (target == kInstanceTargetAll) return true;
        if (target >= kInstanceTargetFirstId) return instance->id == target;
        return instance->object_index == target || (target == m_parent && instance->object_index == m_child);
    }

    // The live instances of the target that pass the test, sorted by id.
    template <typename TTest>
    std::vector<int32_t> Brute(int32_t target, const TTest& test) const
    {
        // Marked and deactivated instances are dropped before the test runs. The callers mostly
        // pass the instance's own geometry method as the test, so a comparison with this result is
        // about which instances a query reaches, not about the geometry itself.
        std::vector<int32_t> ids;
        for (CInstance* i : m_instances)
            if (!i->marked && !i->deactivated && Matches(target, i) && test(i)) ids.push_back(i->id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    CRoom m_room;
    // The headless setting found at SetUp, put back by TearDown.
    bool m_headless = false;
    int32_t m_parent = -1;
    int32_t m_child = -1;
    int32_t m_untracked = -1;
};

}  // namespace

TEST_F(CollisionQueryTest, RandomScenesMatchBruteForceWithTreeOnAndOff)
{
    // The fixed seed makes a failing scene number come back when the same build runs again.
    std::mt19937 random(20261212);
    // The range reaches below zero so that boxes at negative coordinates are searched too.
    std::uniform_real_distribution<float> coord(-40.0f, 200.0f);
    std::uniform_int_distribution<int32_t> count(0, 24);
    std::uniform_int_distribution<int32_t> percent(0, 99);
    int32_t nonEmpty = 0;
    for (int32_t scene = 0; scene < 1000; ++scene) {
        // The previous scene ended with the switch off; it goes back on before this scene's
        // instances are created.
        CollisionTreeEnabled = true;
        const int32_t n = count(random);
        for (int32_t k = 0; k < n; ++k) {
            CInstance* i = Create(percent(random) < 50 ? m_parent : m_child, coord(random), coord(random));
            // The solid flag matters only to the place_free check at the end of the scene. Marked
            // and deactivated instances stay linked in the room, so the queries have to pass over
            // them themselves.
            i->solid = percent(random) < 50;
            if (percent(random) < 10) i->marked = true;
            if (percent(random) < 10) i->SetDeactivated(true);
        }
        // Self is created last and gets none of the random flags, so it is live in each scene and
        // the target self->id names a live instance.
        CInstance* self = Create(m_child, coord(random), coord(random));
        std::vector<int32_t> targets = {kInstanceTargetAll, m_parent, m_child, self->id};
        // The pick may fall on self or on a marked or deactivated instance; in the latter case
        // even a query by exact id must come back empty. With at most 25 instances, a draw from 0
        // to 99 can reach each of them.
        if (n > 0) targets.push_back(m_instances[size_t(percent(random)) % m_instances.size()]->id);
        // The corners are not put in order, so x1 may be greater than x2 and y1 greater than y2.
        const float x1 = coord(random), y1 = coord(random), x2 = coord(random), y2 = coord(random);
        const float px = coord(random), py = coord(random);
        const bool precise = percent(random) < 50;
        const bool notme = percent(random) < 50;

        // Both paths are asked about the same instances at the same positions, so a query that
        // changed the scene would upset the checks after it.
        for (const bool tree : {true, false}) {
            CollisionTreeEnabled = tree;
            const std::string where = "scene " + std::to_string(scene) + (tree ? " tree" : " lists");
            for (const int32_t target : targets) {
                // With notme off this lets self through like the rest.
                auto notSelf = [&](CInstance* i) { return !notme || i != self; };
                const std::vector<int32_t> rect = Brute(target, [&](CInstance* i) {
                    return notSelf(i) && i->CollisionRectangle(precise, x1, y1, x2, y2);
                });
                EXPECT_EQ(Found([&](SCollisionFound* l) {
                              return Collision_Rectangle(self, target, precise, notme, l, x1, y1, x2, y2);
                          }),
                          rect)
                    << where << " rectangle " << target;
                EXPECT_EQ(Found([&](SCollisionFound* l) {
                              return Collision_Rectangle(self, target, precise, notme, l, x2, y2, x1, y1);
                          }),
                          rect)
                    << where << " rectangle reversed " << target;
                const std::vector<int32_t> line = Brute(target, [&](CInstance* i) {
                    return notSelf(i) && i->CollisionLine(precise, x1, y1, x2, y2);
                });
                EXPECT_EQ(Found([&](SCollisionFound* l) {
                              return Collision_Line(self, target, precise, notme, l, x1, y1, x2, y2);
                          }),
                          line)
                    << where << " line " << target;
                EXPECT_EQ(Found([&](SCollisionFound* l) {
                              return Collision_Line(self, target, precise, notme, l, x2, y2, x1, y1);
                          }),
                          line)
                    << where << " line reversed " << target;
                EXPECT_EQ(Found([&](SCollisionFound* l) {
                              return Collision_Ellipse(self, target, precise, notme, l, x1, y1, x2, y2);
                          }),
                          Brute(target, [&](CInstance* i) {
                              return notSelf(i) && i->CollisionEllipse(precise, x1, y1, x2, y2);
                          }))
                    << where << " ellipse " << target;
                EXPECT_EQ(Found([&](SCollisionFound* l) {
                              return Collision_Point(self, target, precise, notme, l, px, py);
                          }),
                          Brute(target, [&](CInstance* i) { return notSelf(i) && i->CollisionPoint(precise, px, py); }))
                    << where << " point " << target;

                // This query takes neither a caller nor a precise flag: the reference tests
                // precisely and keeps self in, whatever was drawn for precise and notme.
                EXPECT_EQ(Found([&](SCollisionFound* l) { return Collision_InstancePosition(target, l, px, py); }),
                          Brute(target, [&](CInstance* i) { return i->CollisionPoint(true, px, py); }))
                    << where << " position " << target;
                // The tree path of position_meeting tests the point
                // truncated to integers.
                const bool searched = Collision_UseTree(target) == kCollisionSearchTree;
                // Object targets and kInstanceTargetAll go through the tree when it is on; an id
                // target does not, so its point keeps its fraction on both paths.
                EXPECT_EQ(searched, tree && target < kInstanceTargetFirstId) << where;
                // Truncation goes toward zero: -3.7 becomes -3, where rounding down would give -4.
                const float mx = searched ? std::trunc(px) : px, my = searched ? std::trunc(py) : py;
                EXPECT_EQ(Collision_PositionMeeting(self, nullptr, target, px, py),
                          !Brute(target, [&](CInstance* i) { return i->CollisionPoint(true, mx, my); }).empty())
                    << where << " position_meeting " << target;

                // The reference for a place: self moved there, every other
                // instance it meets.
                const float sx = self->x, sy = self->y;
                // Self is really moved for the reference and must be back before the query runs,
                // since the query is given the place as px and py. The lambda does not filter out
                // self; that is left to Collision_Instance.
                self->SetPosition(px, py);
                const std::vector<int32_t> place =
                    Brute(target, [&](CInstance* i) { return Collision_Instance(i, self, true); });
                self->SetPosition(sx, sy);
                EXPECT_EQ(Found([&](SCollisionFound* l) { return Collision_InstancePlace(self, target, l, px, py); }),
                          place)
                    << where << " place " << target;
                EXPECT_EQ(Collision_PlaceMeeting(self, target, px, py), !place.empty()) << where << " meeting";
                // The place queries must leave self exactly where it stood, so the comparison is
                // exact.
                EXPECT_EQ(self->x, sx);
                EXPECT_EQ(self->y, sy);
                // Counted per target and path, so a single scene adds at most ten: five targets on
                // two paths.
                if (!place.empty()) ++nonEmpty;
            }
            // place_empty and place_free take no target. Both references are made with self at the
            // new place: any live instance it meets spoils place_empty, only a solid one spoils
            // place_free.
            const float sx = self->x, sy = self->y;
            self->SetPosition(px, py);
            const std::vector<int32_t> all =
                Brute(kInstanceTargetAll, [&](CInstance* i) { return Collision_Instance(i, self, true); });
            const std::vector<int32_t> solid = Brute(
                kInstanceTargetAll, [&](CInstance* i) { return i->solid && Collision_Instance(i, self, true); });
            self->SetPosition(sx, sy);
            EXPECT_EQ(Collision_PlaceEmpty(self, px, py), all.empty()) << where << " place_empty";
            EXPECT_EQ(Collision_PlaceFree(self, px, py), solid.empty()) << where << " place_free";
        }
        // A copy is walked so that Destroy may change m_instances during the loop.
        for (CInstance* instance : std::vector<CInstance*>(m_instances)) {
            Unlink(instance);
            Destroy(instance);
        }
    }
    // Without this a run in which nearly all answers were empty would pass while comparing little.
    EXPECT_GT(nonEmpty, 300) << "the scenes must overlap often enough to test something";
}

// An instance deactivated during the stage is still on the active list;
// place_empty and place_free ignore it on both paths.
TEST_F(CollisionQueryTest, PlaceEmptyIgnoresInstancesDeactivatedThisStage)
{
    CInstance* self = Create(m_child, 0.0f, 0.0f);
    // The wall covers 100 to 123 by 100 to 115. Self placed at (105, 105) covers 105 to 114 both
    // ways, so the two overlap whenever the wall counts.
    CInstance* wall = Create(m_parent, 100.0f, 100.0f);
    wall->solid = true;
    for (const bool tree : {true, false}) {
        CollisionTreeEnabled = tree;
        // The flag is written directly, with no call that might also move the wall to another
        // list. It is cleared here because the first round leaves it set.
        wall->deactivated = false;
        EXPECT_FALSE(Collision_PlaceEmpty(self, 105.0f, 105.0f)) << tree;
        EXPECT_FALSE(Collision_PlaceFree(self, 105.0f, 105.0f)) << tree;
        wall->deactivated = true;
        EXPECT_TRUE(Collision_PlaceEmpty(self, 105.0f, 105.0f)) << tree;
        EXPECT_TRUE(Collision_PlaceFree(self, 105.0f, 105.0f)) << tree;
    }
}

// Self covers 10 to 19 both ways and other covers 200 to 223 by 200 to 215. The point (12, 12)
// therefore lies only in self and (205, 205) only in other.
TEST_F(CollisionQueryTest, TargetsNotmeAndMarkedInstances)
{
    CInstance* self = Create(m_child, 10.0f, 10.0f);
    CInstance* other = Create(m_parent, 200.0f, 200.0f);
    for (const bool tree : {true, false}) {
        CollisionTreeEnabled = tree;
        EXPECT_EQ(First([&](SCollisionFound* l) { return Collision_Point(self, -3, false, true, l, 12, 12); }),
                  nullptr);
        EXPECT_EQ(First([&](SCollisionFound* l) { return Collision_Point(self, -3, false, false, l, 12, 12); }), self);
        // The rectangle covers self completely, so only notme can make the answer null.
        EXPECT_EQ(First([&](SCollisionFound* l) {
                      return Collision_Rectangle(self, self->id, false, true, l, 0, 0, 50, 50);
                  }),
                  nullptr)
            << "an id target naming the caller under notme";
        // The areas and the point below would hit something if the target were accepted. These
        // queries do not resolve the self and other keywords, 999 is no object here, and -7 names
        // nothing; each must give null.
        for (const int32_t target : {kInstanceTargetSelf, kInstanceTargetOther, 999, -7}) {
            EXPECT_EQ(Collision_Rectangle(self, target, false, false, nullptr, 0, 0, 300, 300), nullptr) << target;
            EXPECT_EQ(Collision_Point(self, target, false, false, nullptr, 12, 12), nullptr) << target;
            EXPECT_EQ(Collision_InstancePlace(self, target, nullptr, 200, 200), nullptr) << target;
        }
        EXPECT_EQ(Collision_Point(nullptr, other->id, false, true, nullptr, 205, 205), other)
            << "notme without a caller leaves no one out";
        EXPECT_EQ(Collision_UseTree(999), kCollisionNoObject);
        // Unlike the queries above, position_meeting resolves the self and other keywords, using
        // the two instances it is handed. With a null other, the other keyword meets nothing.
        EXPECT_TRUE(Collision_PositionMeeting(self, other, kInstanceTargetSelf, 12, 12));
        EXPECT_FALSE(Collision_PositionMeeting(self, other, kInstanceTargetSelf, 205, 205));
        EXPECT_TRUE(Collision_PositionMeeting(self, other, kInstanceTargetOther, 205, 205));
        EXPECT_TRUE(Collision_PositionMeeting(self, nullptr, kInstanceTargetAll, 205, 205));
        EXPECT_FALSE(Collision_PositionMeeting(self, nullptr, kInstanceTargetOther, 205, 205));
        // The mark alone has to hide the instance, which is still linked in the room. It is taken
        // off again so that the second round starts with a live one.
        other->marked = true;
        EXPECT_FALSE(Collision_PositionMeeting(self, nullptr, kInstanceTargetAll, 205, 205)) << "marked";
        EXPECT_EQ(Collision_Rectangle(self, -3, false, true, nullptr, 150, 150, 300, 300), nullptr) << "marked";
        other->marked = false;
    }
}

// The hidden instance covers 100 to 109 both ways, inside each area asked about, while self at the
// origin is outside them all. A null answer with the tree on thus means that the tree does not
// hold the instance.
TEST_F(CollisionQueryTest, UntrackedObjectsAreInvisibleToTreeQueries)
{
    CInstance* self = Create(m_child, 0.0f, 0.0f);
    CInstance* hidden = Create(m_untracked, 100.0f, 100.0f);
    CollisionTreeEnabled = true;
    EXPECT_EQ(Collision_Rectangle(self, -3, false, false, nullptr, 90, 90, 120, 120), nullptr);
    EXPECT_EQ(Collision_Line(self, -3, false, false, nullptr, 90, 90, 120, 120), nullptr);
    EXPECT_EQ(Collision_InstancePlace(self, -3, nullptr, 100, 100), nullptr);
    EXPECT_TRUE(Collision_PlaceEmpty(self, 100, 100));
    // position_meeting searches the tree for this target and misses, while the point query after
    // it, at the same point, finds the instance.
    EXPECT_FALSE(Collision_PositionMeeting(self, nullptr, -3, 102, 102));
    EXPECT_EQ(Collision_Point(self, -3, false, false, nullptr, 102, 102), hidden) << "point queries walk the lists";
    // The same questions on the list path find the instance, which shows that the misses above
    // come from the tree and not from the geometry.
    CollisionTreeEnabled = false;
    EXPECT_EQ(Collision_Rectangle(self, -3, false, false, nullptr, 90, 90, 120, 120), hidden);
    EXPECT_EQ(Collision_Line(self, -3, false, false, nullptr, 90, 90, 120, 120), hidden);
    EXPECT_EQ(Collision_InstancePlace(self, -3, nullptr, 100, 100), hidden);
    EXPECT_FALSE(Collision_PlaceEmpty(self, 100, 100));
    EXPECT_TRUE(Collision_PositionMeeting(self, nullptr, -3, 102, 102));
}

// With the tree switched on but dropped (as between rooms) and no box
// waiting to be entered, the rectangle and segment searches find nothing
// and make no tree; the point query walks the lists as always.
TEST_F(CollisionQueryTest, TreeSearchesWithoutATreeFindNothing)
{
    CInstance* self = Create(m_child, 0.0f, 0.0f);
    CInstance* wall = Create(m_parent, 100.0f, 100.0f);
    // The order matters: the refresh enters the boxes waiting from Create, and only then is the
    // tree dropped. The other way round, boxes would still be waiting when the searches run, and
    // this case needs none.
    Collision_RefreshMovedBoxes();
    Collision_DeleteTree();
    CollisionTreeEnabled = true;
    EXPECT_EQ(Collision_Rectangle(self, kInstanceTargetAll, false, false, nullptr, 90, 90, 120, 120), nullptr);
    EXPECT_EQ(Collision_Line(self, kInstanceTargetAll, false, false, nullptr, 90, 90, 120, 120), nullptr);
    // The searches above must not have built a tree on their own.
    EXPECT_EQ(CollisionTree, nullptr);
    EXPECT_EQ(Collision_Point(self, kInstanceTargetAll, false, false, nullptr, 102, 102), wall);
}

// Ordered transfers sort by position distance, nearest first, and keep
// equal distances in the order found; a transfer keeps no memory.
TEST_F(CollisionQueryTest, OrderedTransferIsStable)
{
    const struct {
        float x, y;
    } places[] = {{30, 0}, {10, 0}, {0, 10}, {-10, 0}, {0, -30}, {0, -10}, {5, 0}, {20, 0}};
    SCollisionFound found{nullptr, 0, 0};
    std::vector<int32_t> order;
    for (const auto& p : places) {
        // Make is enough here, since the found list is filled by hand and no search takes place.
        CInstance* i = Make(m_untracked, p.x, p.y);
        CollisionFound_Add(&found, i);
        order.push_back(i->id);
    }
    // Collision_TransferList is given no buffer size, so the buffer must already hold found.count
    // ids.
    std::vector<int32_t> ids(size_t(found.count));
    // The sorting space is given back: with the pools off every block
    // counts.
    const bool pooled = MemoryManager_SetPoolsEnabled(false);
    const int64_t blocks = MemoryManager_BlockCount();
    Collision_TransferList(&found, false, 0, 0, ids.data());
    EXPECT_EQ(ids, order);
    Collision_TransferList(&found, true, 0, 0, ids.data());
    // In the order found, the distances from the origin are 30, 10, 10, 10, 30, 10, 5 and 20.
    // Sorted, index 6 comes first, then the tens as 1, 2, 3, 5, then 7, then the thirties as 0, 4.
    EXPECT_EQ(ids, (std::vector<int32_t>{order[6], order[1], order[2], order[3], order[5], order[7], order[0],
                                         order[4]}));
    EXPECT_EQ(MemoryManager_BlockCount(), blocks);
    // Puts back the setting that the earlier call returned.
    MemoryManager_SetPoolsEnabled(pooled);
    CollisionFound_Free(&found);

    // Many ties, past the size where a sort stops inserting one by one:
    // the reference sorts (distance, found position) pairs.
    std::mt19937 random(7);
    // Four directions and radii 1 to 5 give 20 positions but only five distances, so 200 instances
    // tie about 40 to a distance. The coordinates are whole numbers, which float holds exactly, so
    // equal distances really compare equal.
    const float axes[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    std::vector<std::pair<float, int32_t>> reference;
    std::vector<int32_t> foundIds;
    for (int32_t k = 0; k < 200; ++k) {
        const float radius = float(1 + random() % 5);
        const float* axis = axes[random() % 4];
        CInstance* i = Make(m_untracked, 50.0f + radius * axis[0], 50.0f + radius * axis[1]);
        // The list is used again after CollisionFound_Free and must start out empty, or the ids
        // would not line up with the reference.
        CollisionFound_Add(&found, i);
        foundIds.push_back(i->id);
        // The found position k is the second member of the pair, so a plain sort settles equal
        // distances by the order found, which is what a stable sort by distance gives.
        reference.emplace_back(radius * radius, k);
    }
    std::sort(reference.begin(), reference.end());
    std::vector<int32_t> expected;
    for (const auto& entry : reference) expected.push_back(foundIds[size_t(entry.second)]);
    ids.assign(size_t(found.count), 0);
    Collision_TransferList(&found, true, 50, 50, ids.data());
    EXPECT_EQ(ids, expected);
    CollisionFound_Free(&found);
}

// The built-ins: results as ids (-4 for none), booleans for
// position_meeting; the _list forms append ids to the caller's list
// (nearest first when ordered) and answer how many they found, and with a
// list index that names no list they leave their result as it was.
TEST_F(CollisionQueryTest, BuiltinsAnswerIdsAndFillLists)
{
    // The built-ins are registered into an empty table, which leaves the entries of the saved one
    // untouched.
    const SBuiltinTable saved = Code_Function_Table;
    Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
    Game_RegisterCollisionFunctions();
    Game_RegisterInstanceFunctions();
    // Finds a built-in by name and calls it with no other instance. The result is preset to 12345,
    // so a built-in that leaves its result alone can be told from one that answers -4 or 0.
    auto call = [](const char* name, CInstance* self, std::vector<ScriptValue> args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        ScriptValue result = ScriptValue::FromReal(12345);
        Code_Function_Table.entries[id].function(&result, self, nullptr, int32_t(args.size()), args.data());
        return result;
    };
    auto r = [](double v) { return ScriptValue::FromReal(v); };
    CInstance* self = Create(m_child, 10.0f, 10.0f);
    CInstance* other = Create(m_parent, 100.0f, 100.0f);
    // The last two arguments are precise and notme. The point lies in self alone, so notme turns
    // the answer into -4.
    EXPECT_EQ(call("collision_point", self, {r(12), r(12), r(-3), r(0), r(1)}).real, -4);
    EXPECT_EQ(call("collision_point", self, {r(12), r(12), r(-3), r(0), r(0)}).real, self->id);
    // The nearest corner of other, (100, 100), is 5 away on each axis from the centre, about 7.07
    // in all, so a radius of 8 just reaches it.
    EXPECT_EQ(call("collision_circle", self, {r(95), r(95), r(8), r(m_parent), r(0), r(0)}).real, other->id);
    // The corners are given largest first and must still span 90 to 130.
    EXPECT_EQ(call("collision_rectangle", self, {r(130), r(130), r(90), r(90), r(-3), r(0), r(1)}).real, other->id);
    // On this line x + y is 200, so it touches other at its corner (100, 100) and passes far from
    // self.
    EXPECT_EQ(call("collision_line", self, {r(200), r(0), r(0), r(200), r(-3), r(0), r(1)}).real, other->id);
    // Self at (95, 95) reaches to 104 and so overlaps other, which starts at 100. The bare point
    // (95, 95) in the next call lies in neither box.
    EXPECT_EQ(call("instance_place", self, {r(95), r(95), r(m_parent)}).real, other->id);
    EXPECT_EQ(call("instance_position", self, {r(95), r(95), r(-3)}).real, -4);
    const ScriptValue meeting = call("position_meeting", self, {r(12), r(12), r(-1)});
    EXPECT_EQ(meeting.kind, KIND_BOOL);
    EXPECT_EQ(meeting.real, 1.0);
    EXPECT_EQ(call("position_empty", self, {r(50), r(50)}).real, 1.0);
    EXPECT_EQ(call("position_empty", self, {r(105), r(105)}).real, 0.0);
    // At this place self does meet other, as the instance_place call shows, so the untouched
    // result comes from the list index alone.
    EXPECT_EQ(call("instance_place_list", self, {r(95), r(95), r(-3), r(9999), r(1)}).real, 12345);

    const int32_t listIndex = DS_CreateList();
    ASSERT_GE(listIndex, 0);
    CDS_List* list = DS_GetList(listIndex);
    const ScriptValue minusSeven = ScriptValue::FromReal(-7);
    // A value already in the list shows that the _list forms append and do not clear.
    list->Add(&minusSeven);
    // Both instances, ordered from the rectangle's centre (nearer other).
    EXPECT_EQ(call("collision_rectangle_list", self,
                   {r(0), r(0), r(200), r(200), r(-3), r(0), r(0), r(listIndex), r(1)}).real, 2);
    // The line's first end is nearer self; the earlier contents remain.
    EXPECT_EQ(call("collision_line_list", self,
                   {r(0), r(0), r(200), r(200), r(-3), r(0), r(0), r(listIndex), r(1)}).real, 2);
    // Here notme is on and self is the only instance at the point, so the count is 0 and the list
    // stays as it was.
    EXPECT_EQ(call("collision_point_list", self, {r(12), r(12), r(-3), r(0), r(1), r(listIndex), r(0)}).real, 0);
    std::vector<double> listed;
    for (int32_t i = 0; i < list->Size(); ++i) listed.push_back(list->GetItem(i)->real);
    // First the -7, then the rectangle's pair: other stands right on the centre (100, 100), so it
    // precedes self. The line's pair is measured from (0, 0), which puts self first. The point
    // query adds nothing.
    const std::vector<double> expected = {-7, double(other->id), double(self->id), double(self->id),
                                          double(other->id)};
    EXPECT_EQ(listed, expected);
    // The first call destroys the list; the second must report that the index no longer names one.
    EXPECT_TRUE(DS_DestroyList(listIndex));
    EXPECT_FALSE(DS_DestroyList(listIndex));
    // The test's own table has to be freed before the saved one is put back, or the call would act
    // on the saved table.
    Code_Function_Free();
    Code_Function_Table = saved;
}
