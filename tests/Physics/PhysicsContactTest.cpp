#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>
#include <utility>
#include <vector>

#include "Base/Array.h"
#include "Function/Variable_Global.h"
#include "Physics/PhysicsContacts.h"
#include "Physics/PhysicsObject.h"
#include "Platform/MemoryManagerFailure.h"
#include "PhysicsTestWorld.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

class CPhysicsContactTest : public CPhysicsTestWorld {
protected:
    // Two boxes of one object that collides with itself, b resting on a,
    // a on a static floor of the same object.
    void Stack()
    {
        m_box = PhysicsObject();
        Collide(m_box, m_box);
        m_floor = Body(m_box, 100.0f, 120.0f, BoxDefinition(100, 10, 0.0f));
        m_a = Body(m_box, 100.0f, 100.0f, BoxDefinition(10, 10, 1.0f));
        m_b = Body(m_box, 100.0f, 80.0f, BoxDefinition(10, 10, 1.0f));
    }

    // The collision events of the frame, as (instance, other object) pairs.
    static std::vector<std::pair<int32_t, int32_t>> Collisions()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const SPerformed& p : TakeLog())
            if (p.type == EVENT_COLLISION) out.emplace_back(p.id, p.subtype);
        return out;
    }

    static int32_t EventsOf(const std::vector<std::pair<int32_t, int32_t>>& events, const CInstance* instance)
    {
        int32_t n = 0;
        for (const auto& e : events) n += e.first == instance->id ? 1 : 0;
        return n;
    }

    int32_t m_box = -1;
    CInstance* m_floor = nullptr;
    CInstance* m_a = nullptr;
    CInstance* m_b = nullptr;
};

// Over a frame of two sub-steps the pair's two contacts make one record of
// two manifolds and one pair of events.
TEST_F(CPhysicsContactTest, OnePairOneRecordPerFrame)
{
    Stack();
    std::vector<int32_t> manifolds;
    HandlerAction() = [this, &manifolds](CInstance* self) {
        if (self == m_b) manifolds.push_back(World()->currentContact->manifoldCount);
    };
    World()->StepFrame(30);
    EXPECT_EQ(World()->contacts.Count(), 2) << "a on the floor, b on a";
    EXPECT_TRUE(World()->contacts.Validate());
    World()->DispatchContacts();
    const auto events = Collisions();
    EXPECT_EQ(EventsOf(events, m_b), 1);
    EXPECT_EQ(EventsOf(events, m_a), 2) << "one with the floor, one with the box above";
    EXPECT_EQ(manifolds, std::vector<int32_t>{2});
    for (const auto& e : events) EXPECT_EQ(e.second, m_box);
    EXPECT_EQ(World()->currentContact, nullptr);
    EXPECT_EQ(World()->contacts.Count(), 0);
}

// A sensor is never solved: its touch is reported when it begins only.
TEST_F(CPhysicsContactTest, SensorsReportTheFrameTheyBeginIn)
{
    Stack();
    auto* sensor = BoxDefinition(5, 5, 0.0f);
    sensor->sensor = true;
    CInstance* field = Body(m_box, 100.0f, 75.0f, sensor);
    std::vector<int32_t> perFrame;
    for (int32_t frame = 0; frame < 4; ++frame) {
        Frame();
        perFrame.push_back(EventsOf(Collisions(), field));
    }
    EXPECT_EQ(perFrame, (std::vector<int32_t>{1, 0, 0, 0}));
}

// Records go last first; within one, the first instance acts first.
TEST_F(CPhysicsContactTest, DispatchRunsRecordsLastFirst)
{
    Stack();
    struct CSpy : b2ContactListener {
        CPhysicsWorld* world;
        std::vector<std::pair<CInstance*, CInstance*>> recorded;
        void PostSolve(b2Contact* contact, const b2ContactImpulse*) override
        {
            const auto* a = Physics_InstanceOf(contact->GetFixtureA()->GetBody());
            const auto* b = Physics_InstanceOf(contact->GetFixtureB()->GetBody());
            std::pair<CInstance*, CInstance*> pair{const_cast<CInstance*>(a), const_cast<CInstance*>(b)};
            bool known = false;
            for (const auto& r : recorded) known = known || r == pair;
            if (!known) recorded.push_back(pair);
            world->RecordContact(contact);
        }
    } spy;
    spy.world = World();
    World()->world->SetContactListener(&spy);
    Frame();
    World()->world->SetContactListener(World()->listener);
    ASSERT_EQ(spy.recorded.size(), 2u);
    std::vector<int32_t> expected;
    for (auto r = spy.recorded.rbegin(); r != spy.recorded.rend(); ++r) {
        expected.push_back(r->first->id);
        expected.push_back(r->second->id);
    }
    std::vector<int32_t> order;
    for (const auto& e : Collisions()) order.push_back(e.first);
    EXPECT_EQ(order, expected);
}

TEST_F(CPhysicsContactTest, ANinthManifoldIsDroppedWithOneWarning)
{
    delete m_room.physicsWorld;
    m_room.physicsWorld = new CPhysicsWorld(90, kScale);
    Stack();
    std::vector<int32_t> manifolds;
    HandlerAction() = [this, &manifolds](CInstance* self) {
        if (self == m_b) manifolds.push_back(World()->currentContact->manifoldCount);
    };
    Frame(10);
    EXPECT_EQ(manifolds, std::vector<int32_t>{8});
    EXPECT_EQ(Reported("WARNING: Too many manifolds in collision\n"), 2) << "once for each of the two pairs";
}

// A ball on a floor touches it at one point per manifold.
TEST_F(CPhysicsContactTest, CollisionPointsCountThroughTheManifolds)
{
    const int32_t object = PhysicsObject();
    Collide(object, object);
    Body(object, 100.0f, 120.0f, BoxDefinition(100, 10, 0.0f));
    auto* round = new CPhysicsFixture();
    round->SetCircleShape(1.0f);
    round->density = 1.0f;
    CInstance* ball = Body(object, 100.0f, 100.0f, round);
    struct SSeen {
        double count;
        bool second;
        double x;
        double y;
    };
    // What the instance reads through phy_collision_points,
    // phy_collision_x[1] and phy_collision_y[1] inside its collision event.
    Variable_BuiltIn_Init();
    std::vector<SSeen> seen;
    HandlerAction() = [ball, &seen](CInstance* self) {
        if (self != ball) return;
        ScriptValue count, x, y;
        EXPECT_TRUE(Variable_GetValue(ball, Variable_BuiltIn_Find("phy_collision_points"), kArrayNoIndex, &count));
        EXPECT_TRUE(Variable_GetValue(ball, Variable_BuiltIn_Find("phy_collision_x"), 1, &x));
        EXPECT_TRUE(Variable_GetValue(ball, Variable_BuiltIn_Find("phy_collision_y"), 1, &y));
        seen.push_back({count.real, x.Kind() == KIND_NUMBER, x.Kind() == KIND_NUMBER ? x.real : 0.0,
                        y.Kind() == KIND_NUMBER ? y.real : 0.0});
    };
    Frame(60);
    Frame(30);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].count, 1);
    EXPECT_FALSE(seen[0].second) << "one manifold of one point has no point 1";
    EXPECT_EQ(seen[1].count, 2);
    EXPECT_TRUE(seen[1].second);
    EXPECT_NEAR(seen[1].x, 100.0f, 1e-3) << "the second manifold's point, in pixels";
    // Where the ball, dropped from y 100, rests on the floor around y 120.
    EXPECT_GT(seen[1].y, 100.0) << "in pixels";
    EXPECT_LT(seen[1].y, 130.0) << "in pixels";
    float x = 0.0f, y = 0.0f;
    EXPECT_FALSE(World()->GetCollisionPoint(ball, 0, &x, &y)) << "outside an event there is no contact";
    EXPECT_EQ(World()->GetCollisionPointCount(ball), 0);
}

TEST_F(CPhysicsContactTest, SleepStopsEventsAndWakingRestartsThem)
{
    Stack();
    int32_t frames = 0;
    while ((BodyOf(m_a)->IsAwake() || BodyOf(m_b)->IsAwake()) && frames++ < 600) Frame();
    ASSERT_FALSE(BodyOf(m_b)->IsAwake()) << "the stack never fell asleep";
    Collisions();
    Frame();
    EXPECT_TRUE(Collisions().empty());
    BodyOf(m_b)->SetAwake(true);
    Frame();
    EXPECT_EQ(EventsOf(Collisions(), m_b), 1);
}

// A stack that cannot grow drops only the pair that did not fit: the
// records it holds, their index and its capacity stay as they were, the
// frame's events come for those pairs, and the next pair grows it.
TEST_F(CPhysicsContactTest, AStackThatCannotGrowKeepsItsRecords)
{
    const int32_t object = PhysicsObject();
    Collide(object, object);
    Body(object, 320.0f, 120.0f, BoxDefinition(320, 10, 0.0f));
    std::vector<CInstance*> boxes;
    for (int32_t i = 0; i < kPhysicsContactStackStart + 2; ++i)
        boxes.push_back(Body(object, 20.0f + 50.0f * float(i), 100.0f, BoxDefinition(10, 10, 1.0f)));
    // Records each pair as the world's listener would, the request for the
    // stack's growth failing on the first new pair past its capacity.
    struct CFailingGrowth : b2ContactListener {
        CPhysicsWorld* world;
        bool failed = false;
        int32_t countAfter = -1, capacityAfter = -1;
        bool validAfter = false;
        void PostSolve(b2Contact* contact, const b2ContactImpulse*) override
        {
            PhysicsContactStack& stack = world->contacts;
            const bool full = stack.Count() == stack.Capacity();
            if (full && !failed) MemoryManager_FailAfter(1);
            world->RecordContact(contact);
            if (!full || failed) return;
            MemoryManager_FailAfter(0);
            failed = true;
            countAfter = stack.Count();
            capacityAfter = stack.Capacity();
            validAfter = stack.Validate();
        }
    } listener;
    listener.world = World();
    World()->world->SetContactListener(&listener);
    Frame();
    World()->world->SetContactListener(World()->listener);
    ASSERT_TRUE(listener.failed) << "the frame never filled the stack";
    EXPECT_EQ(listener.countAfter, kPhysicsContactStackStart) << "the pair that did not fit is dropped";
    EXPECT_EQ(listener.capacityAfter, kPhysicsContactStackStart);
    EXPECT_TRUE(listener.validAfter);
    EXPECT_EQ(Collisions().size(), size_t(2 * (kPhysicsContactStackStart + 1)))
        << "the records kept and the one that grew the stack after the failure";
    EXPECT_EQ(World()->contacts.Count(), 0);
    // With memory again the next frame records every pair.
    Frame();
    EXPECT_EQ(Collisions().size(), size_t(2 * boxes.size()));
    EXPECT_GE(World()->contacts.Capacity(), int32_t(boxes.size()));
}

// Game code inside an event may remove a fixture or change an object,
// destroying a body: records further down that name them are skipped.
TEST_F(CPhysicsContactTest, RecordsOfRemovedFixturesAreSkipped)
{
    for (const bool change : {false, true}) {
        Stack();
        bool acted = false;
        HandlerAction() = [this, change, &acted](CInstance* self) {
            if (acted || self != m_a) return;
            acted = true;
            if (change)
                self->ChangeObject(PhysicsObject());
            else
                self->physicsBody->RemoveFixture(0);
        };
        Frame();
        const auto events = Collisions();
        EXPECT_TRUE(acted);
        EXPECT_EQ(EventsOf(events, m_a), 1) << "the other record naming a's fixture is skipped";
        const int32_t partners = EventsOf(events, m_floor) + EventsOf(events, m_b);
        if (change) {
            EXPECT_LE(partners, 1) << "a's new object has no collision the partner handles";
        } else {
            EXPECT_EQ(partners, 1);
        }
        for (CInstance* i : {m_floor, m_a, m_b}) Destroy(i);
    }
}

} // namespace

// The world's filter: a shared non-zero group decides alone, positive
// always touching and negative never, whatever the masks say; otherwise
// each fixture's mask must hold a bit of the other's category. Asked both
// ways round, as the library may order the pair either way.
TEST(CPhysicsContactFilterTest, GroupsDecideBeforeCategoriesAndMasks)
{
    const struct {
        const char* name;
        int32_t groupA, groupB;
        uint32_t categoryA, maskA, categoryB, maskB;
        bool touch;
    } cases[] = {
        {"same positive group, masks refusing", 3, 3, 1, 0, 1, 0, true},
        {"same negative group, masks accepting", -3, -3, 1, ~0u, 1, ~0u, false},
        {"different groups, masks accepting", 3, -3, 1, ~0u, 1, ~0u, true},
        {"different groups, masks refusing", 3, 4, 1, 0, 1, 0, false},
        {"no group, both masks hold the other", 0, 0, 1, 2, 2, 1, true},
        {"no group, one mask lacks the other", 0, 0, 1, 2, 2, 0, false},
    };
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef bodyDefinition;
    b2Body* body = world.CreateBody(&bodyDefinition);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    CPhysicsContactFilter filter;
    for (const auto& c : cases) {
        SPhysicsFixtureRecord a{nullptr, -1, c.categoryA, c.maskA, c.groupA};
        SPhysicsFixtureRecord b{nullptr, -1, c.categoryB, c.maskB, c.groupB};
        b2FixtureDef definition;
        definition.shape = &circle;
        definition.userData.pointer = reinterpret_cast<uintptr_t>(&a);
        b2Fixture* fixtureA = body->CreateFixture(&definition);
        definition.userData.pointer = reinterpret_cast<uintptr_t>(&b);
        b2Fixture* fixtureB = body->CreateFixture(&definition);
        EXPECT_EQ(filter.ShouldCollide(fixtureA, fixtureB), c.touch) << c.name;
        EXPECT_EQ(filter.ShouldCollide(fixtureB, fixtureA), c.touch) << c.name << ", turned round";
        body->DestroyFixture(fixtureA);
        body->DestroyFixture(fixtureB);
    }
}
