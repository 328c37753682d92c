// The collision-event pass: which pairs receive events on the tree path and
// the list path against an all-pairs overlap reference, standing contacts,
// the solid rule, and events that destroy or create instances mid-pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Room/CollisionPass.h"
#include "Room/CollisionTree.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"

namespace {

// What a collision handler saw: self, other, and self's position.
struct SHit {
    int32_t self;
    int32_t other;
    float x;
    float y;
};

std::vector<SHit> Hits;

// Units of the compiled function table below.
constexpr int32_t kUnitRecord = 0;
constexpr int32_t kUnitDestroyOther = 1;
constexpr int32_t kUnitSpawn = 2;
constexpr int32_t kUnitReverse = 3;

void Record(CInstance* self, CInstance* other)
{
    Hits.push_back(SHit{self->id, other->id, self->x, self->y});
}

void DestroyOther(CInstance* self, CInstance* other)
{
    Record(self, other);
    other->marked = true;
}

// Set by the fixture: makes an instance of the object at the position.
CInstance* (*SpawnHook)(int32_t object, float x, float y) = nullptr;

// Made by SpawnOnOther; capped so that a pass that kept meeting its own
// new instances fails instead of running on.
int32_t SpawnCount = 0;
constexpr int32_t kSpawnCap = 16;

void SpawnOnOther(CInstance* self, CInstance* other)
{
    Record(self, other);
    if (SpawnCount++ < kSpawnCap) SpawnHook(other->object_index, other->x, other->y);
}

void ReverseAndRecord(CInstance* self, CInstance* other)
{
    Record(self, other);
    self->SetHSpeed(-self->hspeed);
}

const SCompiledFunction kFunctions[] = {
    {"lcl_collide_record", Record},
    {"lcl_collide_destroy", DestroyOther},
    {"lcl_collide_spawn", SpawnOnOther},
    {"lcl_collide_reverse", ReverseAndRecord},
};

class CollisionPassTest : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        m_functions = Code_CompiledFunctions;
        Code_CompiledFunctions = SCompiledFunctionTable{kFunctions, int32_t(std::size(kFunctions))};
        ResetCollisionState();
        Run_CurrentRoom = &m_room;
        Hits.clear();
        SpawnCount = 0;
        Self() = this;
        SpawnHook = [](int32_t object, float x, float y) { return Self()->Create(object, x, y); };
        m_sprite = AddSprite(tagZQRECT{0, 0, 9, 9});
    }

    void TearDown() override
    {
        for (CInstance* instance : m_instances) m_room.UnlinkInstance(instance);
        ResetCollisionState();
        Object_FreeEventLists();
        Code_CompiledFunctions = m_functions;
        SpawnHook = nullptr;
        CInstanceWorld::TearDown();
    }

    static CollisionPassTest*& Self()
    {
        static CollisionPassTest* self = nullptr;
        return self;
    }

    static void ResetCollisionState()
    {
        Collision_DeleteTree();
        CollisionList_Clear(&CollisionCheckList);
        CollisionList_Clear(&CollisionDirtyList);
    }

    int32_t AddTracked(uint32_t extraFlags = 0)
    {
        return AddObject(m_sprite, 0, kObjectFlagVisible | kObjectFlagCollisionTree | extraFlags);
    }

    static void AddHandler(int32_t object, int32_t other, int32_t unit)
    {
        CEvent* event = ObjectTable->Find(object)->MakeEvent(EVENT_COLLISION, other);
        ASSERT_NE(event, nullptr);
        event->code = new CCode(unit, 0);
    }

    // Switches the path; the pair list is what the list path walks.
    static void UseTree(bool on)
    {
        CollisionTreeEnabled = on;
        Object_BuildEventLists();
    }

    CInstance* Create(int32_t object, float x, float y)
    {
        CInstance* instance = Make(object, x, y);
        m_room.InsertInstanceByDepth(instance);
        Collision_AddInstance(instance);
        return instance;
    }

    // One pass with the stage bookkeeping around it; answers the hits,
    // sorted.
    static std::vector<std::tuple<int32_t, int32_t>> Pass()
    {
        Hits.clear();
        HandleCollision();
        std::vector<std::tuple<int32_t, int32_t>> got;
        for (const SHit& hit : Hits) got.emplace_back(hit.self, hit.other);
        std::sort(got.begin(), got.end());
        return got;
    }

    SCompiledFunctionTable m_functions{};
    CRoom m_room;
    int32_t m_sprite = -1;
};

// Integer positions and 10 x 10 boxes from the origin: overlap is plain
// interval arithmetic, independent of the engine's tests.
bool BoxesOverlap(const CInstance* a, const CInstance* b)
{
    return a->x <= b->x + 9 && b->x <= a->x + 9 && a->y <= b->y + 9 && b->y <= a->y + 9;
}

}  // namespace

// Objects 0, 1, 2: 0 handles 1, 1 handles itself, 2 handles 0; every
// instance stands still for three frames, then some move for three more.
// Every frame each overlapping pair hits once a side that has a handler;
// the list path visits pairs of one object from both sides, so those hit
// twice.
TEST_F(CollisionPassTest, PairsMatchAllPairsOverlapOnBothPaths)
{
    for (bool tree : {true, false}) {
        const int32_t objects[3] = {AddTracked(), AddTracked(), AddTracked()};
        AddHandler(objects[0], objects[1], kUnitRecord);
        AddHandler(objects[1], objects[1], kUnitRecord);
        AddHandler(objects[2], objects[0], kUnitRecord);
        const auto handles = [&](const CInstance* a, const CInstance* b) {
            return ObjectTable->Find(a->object_index)->GetEventInherited(EVENT_COLLISION, b->object_index) != nullptr;
        };
        UseTree(tree);
        std::mt19937 random(tree ? 4148 : 8414);
        std::uniform_int_distribution<int32_t> coord(0, 90);
        std::uniform_int_distribution<int32_t> pick(0, 2);
        std::uniform_int_distribution<int32_t> size(0, 30);
        int32_t hitsSeen = 0;
        for (int32_t scene = 0; scene < 150; ++scene) {
            std::vector<CInstance*> placed;
            const int32_t n = size(random);
            for (int32_t i = 0; i < n; ++i)
                placed.push_back(Create(objects[pick(random)], float(coord(random)), float(coord(random))));
            for (int32_t frame = 0; frame < 6; ++frame) {
                if (frame >= 3)
                    for (CInstance* instance : placed)
                        if (pick(random) == 0) instance->SetPosition(float(coord(random)), float(coord(random)));
                std::vector<std::tuple<int32_t, int32_t>> want;
                for (size_t i = 0; i < placed.size(); ++i)
                    for (size_t j = i + 1; j < placed.size(); ++j) {
                        CInstance* a = placed[i];
                        CInstance* b = placed[j];
                        if (!BoxesOverlap(a, b) || !(handles(a, b) || handles(b, a))) continue;
                        const int32_t times = !tree && a->object_index == b->object_index ? 2 : 1;
                        for (int32_t t = 0; t < times; ++t) {
                            if (handles(a, b)) want.emplace_back(a->id, b->id);
                            if (handles(b, a)) want.emplace_back(b->id, a->id);
                        }
                    }
                std::sort(want.begin(), want.end());
                ASSERT_EQ(Pass(), want) << "tree " << tree << " scene " << scene << " frame " << frame;
                hitsSeen += int32_t(want.size());
            }
            for (CInstance* instance : placed) {
                m_room.UnlinkInstance(instance);
                Destroy(instance);
            }
        }
        EXPECT_GT(hitsSeen, 1000) << "the scenes must collide often";
        Object_FreeAll();
        Object_Init();
        ResetCollisionState();
    }
}

// A pair with a solid side meets at the previous positions (one solid is
// enough); after the events each takes its step again and goes back when
// it still overlaps. A pair of two non-solids meets where it stands and
// takes no step; a pair whose objects handle no collision with each other
// gets no events and no solid rule, solid or not.
TEST_F(CollisionPassTest, SolidPairsMeetAtPreviousPositions)
{
    const struct {
        bool moverSolid;
        bool wallSolid;
        bool handled;
    } cases[] = {{true, true, true},  {true, false, true},  {false, true, true},
                 {false, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& k : cases) {
        for (bool tree : {true, false}) {
            for (bool bounce : {false, true}) {
                const std::string where = "mover solid " + std::to_string(k.moverSolid) + " wall solid " +
                                          std::to_string(k.wallSolid) + " handled " + std::to_string(k.handled) +
                                          " tree " + std::to_string(tree) + " bounce " + std::to_string(bounce);
                const int32_t mover = AddTracked(k.moverSolid ? kObjectFlagSolid : 0);
                const int32_t wall = AddTracked(k.wallSolid ? kObjectFlagSolid : 0);
                const int32_t bystander = AddTracked();
                if (k.handled) {
                    AddHandler(mover, wall, bounce ? kUnitReverse : kUnitRecord);
                    AddHandler(wall, mover, kUnitRecord);
                } else {
                    // Handlers for a third object only: the two have events,
                    // none for each other.
                    AddHandler(mover, bystander, bounce ? kUnitReverse : kUnitRecord);
                    AddHandler(wall, bystander, kUnitRecord);
                }
                UseTree(tree);
                CInstance* a = Create(mover, -5, 0);
                CInstance* b = Create(wall, 5, 0);
                a->SetHSpeed(5);
                a->SetPosition(0, 0);  // the frame's move, from -5 to 0
                const bool solidRule = k.handled && (k.moverSolid || k.wallSolid);
                ASSERT_EQ(Pass().size(), k.handled ? 2u : 0u) << where;
                for (const SHit& hit : Hits) {
                    EXPECT_EQ(hit.x, hit.self == a->id ? (solidRule ? -5.0f : 0.0f) : 5.0f) << where;
                    EXPECT_EQ(hit.y, 0.0f);
                }
                // Stepping on still overlaps: back again. Bouncing away does
                // not. Without the solid rule the mover stays where it moved.
                EXPECT_EQ(a->x, !solidRule ? 0.0f : bounce ? -10.0f : -5.0f) << where;
                EXPECT_EQ(b->x, 5.0f) << where;
                EXPECT_EQ(a->solid, k.moverSolid);
                EXPECT_EQ(b->solid, k.wallSolid);
                for (CInstance* instance : {a, b}) {
                    m_room.UnlinkInstance(instance);
                    Destroy(instance);
                }
                Object_FreeAll();
                Object_Init();
                ResetCollisionState();
            }
        }
    }
}

// p1 destroys q in its event: p2, later in the walk, gets nothing with q,
// and q is gone from the next pass.
TEST_F(CollisionPassTest, DestroyedInstanceGetsNoFurtherEvents)
{
    for (bool tree : {true, false}) {
        const int32_t p = AddTracked();
        const int32_t q = AddTracked();
        AddHandler(p, q, kUnitDestroyOther);
        UseTree(tree);
        CInstance* p1 = Create(p, 0, 0);
        CInstance* p2 = Create(p, 4, 0);
        CInstance* q1 = Create(q, 2, 0);
        const auto got = Pass();
        ASSERT_EQ(got.size(), 1u) << "tree " << tree;
        EXPECT_EQ(std::get<1>(got[0]), q1->id);
        EXPECT_TRUE(q1->marked);
        EXPECT_FALSE(p1->marked || p2->marked);
        EXPECT_TRUE(Pass().empty());
        for (CInstance* instance : {p1, p2, q1}) {
            m_room.UnlinkInstance(instance);
            Destroy(instance);
        }
        Object_FreeAll();
        Object_Init();
        ResetCollisionState();
    }
}

// Each collision of p with a q makes a new q on top of it: the new ones
// take no part in the pass that made them (else the walk would never end),
// and collide from the next pass on.
TEST_F(CollisionPassTest, InstancesMadeByAnEventWaitForTheNextPass)
{
    for (bool tree : {true, false}) {
        const int32_t p = AddTracked();
        const int32_t q = AddTracked();
        AddHandler(p, q, kUnitSpawn);
        UseTree(tree);
        CInstance* p1 = Create(p, 0, 0);
        CInstance* q1 = Create(q, 3, 0);
        CInstance* q2 = Create(q, 6, 0);
        const size_t before = m_instances.size();
        const auto first = Pass();
        ASSERT_EQ(first.size(), 2u) << "tree " << tree;
        EXPECT_EQ(first[0], std::make_tuple(p1->id, q1->id));
        EXPECT_EQ(first[1], std::make_tuple(p1->id, q2->id));
        ASSERT_EQ(m_instances.size(), before + 2);
        // Next pass: p1 meets the two new ones too.
        EXPECT_EQ(Pass().size(), 4u) << "tree " << tree;
        for (CInstance* instance : std::vector<CInstance*>(m_instances)) {
            m_room.UnlinkInstance(instance);
            Destroy(instance);
        }
        Object_FreeAll();
        Object_Init();
        ResetCollisionState();
    }
}

// The pair array starts empty and first grows to 64 pairs.
TEST_F(CollisionPassTest, PairArrayGrowsByDoubling)
{
    const int32_t p = AddTracked();
    AddHandler(p, p, kUnitRecord);
    UseTree(true);
    for (int32_t i = 0; i < 12; ++i) Create(p, float(i % 2), 0);  // 66 overlapping pairs
    Collision_FreePairs();
    EXPECT_EQ(Pass().size(), 132u);
    EXPECT_EQ(CollisionPairs.count, 66);
    EXPECT_EQ(CollisionPairs.capacity, 128);
    Collision_FreePairs();
}

// Only a precise instance with an animated collision sprite stays queued
// while it stands alone; the others leave the check list.
TEST_F(CollisionPassTest, AnimatedPreciseMasksStayQueued)
{
    const struct {
        int32_t frames;
        bool precise;
        bool queued;
    } cases[] = {{2, true, true}, {1, true, false}, {2, false, false}};
    UseTree(true);
    for (const auto& k : cases) {
        const int32_t sprite = AddSprite(tagZQRECT{0, 0, 9, 9}, 0, 0, k.frames, k.precise);
        CInstance* instance = Create(AddObject(sprite, 0, kObjectFlagVisible | kObjectFlagCollisionTree), 0, 0);
        ASSERT_TRUE(Pass().empty());
        EXPECT_EQ(instance->precise, k.precise);
        EXPECT_EQ(CollisionList_Contains(&CollisionCheckList, &instance->collisionTreeLink), k.queued)
            << k.frames << " frames, precise " << k.precise;
        EXPECT_EQ(instance->collisionPassStamp, CollisionPassNumber - 1);
        m_room.UnlinkInstance(instance);
        Destroy(instance);
    }
}
