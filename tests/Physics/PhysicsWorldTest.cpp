#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>
#include <vector>

#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "PhysicsTestWorld.h"

namespace {

class CPhysicsWorldTest : public CPhysicsTestWorld {
protected:
    void TearDown() override
    {
        m_room.FreeActiveInstances();
        CPhysicsTestWorld::TearDown();
    }

    // The room's world replaced by a new one.
    CPhysicsWorld* NewWorld(int32_t updateSpeed, float scale)
    {
        delete m_room.physicsWorld;
        m_room.physicsWorld = new CPhysicsWorld(updateSpeed, scale);
        return m_room.physicsWorld;
    }

    // An instance of the room's own list (so the path pass meets it) on a
    // straight path 100 pixels to the right, 4 pixels a step.
    CInstance* OnPath(float x, float y)
    {
        const int32_t path = Path_Add();
        Path_Get(path)->AddPoint(x, y, 100.0f);
        Path_Get(path)->AddPoint(x + 100.0f, y, 100.0f);
        CInstance* instance = m_room.CreateInstance(PhysicsObject(), x, y);
        instance->StartPath(path, false, 0, 4.0f, 1.0f, 0.0f);
        return instance;
    }
};

// A box falling from rest in the engine's world and in a library world
// stepped by hand by the given time steps must end in the same place.
TEST_F(CPhysicsWorldTest, SubStepsFollowTheRoomSpeed)
{
    struct SCase {
        int32_t updateSpeed;
        int32_t roomSpeed;
        std::vector<float> steps;
    };
    const SCase cases[] = {
        {60, 60, {1.0f / 60.0f}},
        {60, 40, {1.0f / 60.0f, 0.5f * (1.0f / 60.0f)}},
        {60, 30, {1.0f / 60.0f, 1.0f / 60.0f}},
        {45, 30, {1.0f / 45.0f, 0.5f * (1.0f / 45.0f)}},
        {30, 60, {0.5f * (1.0f / 30.0f)}},
        {60, 0, {}},
        {60, -30, {}},
    };
    for (const SCase& c : cases) {
        CPhysicsWorld* world = NewWorld(c.updateSpeed, kScale);
        CInstance* box = Body(PhysicsObject(), 0.0f, 0.0f, BoxDefinition(5, 5, 1.0f));
        CInstance* walker = OnPath(0.0f, 200.0f);
        b2World direct(b2Vec2(0.0f, 10.0f));
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        b2PolygonShape shape;
        shape.SetAsBox(0.5f, 0.5f);
        direct.CreateBody(&definition)->CreateFixture(&shape, 1.0f);
        for (float step : c.steps) direct.Step(step, 10, 10);

        PhysicsWorldUpdate(world, c.roomSpeed, true);
        EXPECT_EQ(BodyOf(box)->GetPosition(), direct.GetBodyList()->GetPosition())
            << c.updateSpeed << " in " << c.roomSpeed;
        EXPECT_EQ(walker->path_position > 0.0f, c.roomSpeed > 0) << "the path pass runs only at a speed above 0";
        Destroy(box);
    }
}

TEST_F(CPhysicsWorldTest, BodiesComeBackInPixelsAndImageAngles)
{
    NewWorld(60, 0.05f);
    CInstance* instance = Body(PhysicsObject(), 0.0f, 0.0f, BoxDefinition(5, 5, 0.0f));
    BodyOf(instance)->SetTransform(b2Vec2(12.5f, 3.0f), 0.5f);
    World()->UpdateInstancePositions();
    EXPECT_EQ(instance->x, 250.0f);
    EXPECT_EQ(instance->y, 60.0f);
    EXPECT_EQ(instance->image_angle, -28.64788818359375f);
    EXPECT_TRUE(instance->bboxDirty);
}

TEST_F(CPhysicsWorldTest, GravityWakesSleepingDynamicBodiesOnly)
{
    auto* kinematic = BoxDefinition(5, 5, 0.0f);
    kinematic->kinematic = true;
    b2Body* bodies[] = {BodyOf(Body(PhysicsObject(), 0.0f, 0.0f, BoxDefinition(5, 5, 1.0f))),
                        BodyOf(Body(PhysicsObject(), 50.0f, 0.0f, BoxDefinition(5, 5, 1.0f))),
                        BodyOf(Body(PhysicsObject(), 100.0f, 0.0f, kinematic))};
    for (b2Body* body : bodies) body->SetAwake(false);
    World()->SetGravity(0.0f, 0.0f);
    for (b2Body* body : bodies) EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(World()->world->GetGravity(), b2Vec2(0.0f, 0.0f));
    World()->SetGravity(0.0f, 1.0f);
    EXPECT_TRUE(bodies[0]->IsAwake());
    EXPECT_TRUE(bodies[1]->IsAwake());
    EXPECT_FALSE(bodies[2]->IsAwake()) << "kinematic bodies are left alone";
}

// A paused world still moves path followers, and the bodies of static and
// kinematic ones with them; nothing else moves.
TEST_F(CPhysicsWorldTest, PausedWorldsMovePathFollowingBodies)
{
    CInstance* walker = OnPath(100.0f, 100.0f);
    auto* kinematic = BoxDefinition(5, 5, 0.0f);
    kinematic->kinematic = true;
    ASSERT_EQ(World()->BindFixture(kinematic, walker, 0.0f, 0.0f), 0);
    CInstance* faller = Body(PhysicsObject(), 300.0f, 0.0f, BoxDefinition(5, 5, 1.0f));
    World()->paused = true;
    PhysicsWorldUpdate(World(), 60, true);
    EXPECT_GT(walker->x, 100.0f);
    EXPECT_EQ(BodyOf(walker)->GetPosition(), b2Vec2(walker->x * kScale, walker->y * kScale));
    EXPECT_EQ(BodyOf(faller)->GetPosition(), b2Vec2(30.0f, 0.0f));
    EXPECT_EQ(faller->y, 0.0f);
}

// A child whose collisions are exactly its parent's shares the parent's
// category; one with a collision of its own gets its own.
TEST_F(CPhysicsWorldTest, ChildrenShareTheirParentsCategory)
{
    const int32_t wall = PhysicsObject(), parent = PhysicsObject(), child = PhysicsObject(), own = PhysicsObject();
    ObjectTable->Find(child)->SetParent(parent);
    ObjectTable->Find(own)->SetParent(parent);
    Collide(parent, wall);
    Collide(own, own);
    const int32_t slot = World()->AssignCollisionCategory(child);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(World()->categories[slot].objectIndex, parent);
    EXPECT_EQ(World()->AssignCollisionCategory(parent), slot);
    EXPECT_NE(World()->AssignCollisionCategory(own), slot);
    EXPECT_EQ(World()->AssignCollisionCategory(PhysicsObject()), -1) << "no collision events, no category";
    const int32_t wallSlot = World()->AssignCollisionCategory(wall);
    EXPECT_EQ(World()->categories[slot].mask & World()->categories[wallSlot].category,
              World()->categories[wallSlot].category);
    EXPECT_EQ(World()->categories[wallSlot].mask & World()->categories[slot].category,
              World()->categories[slot].category);
}

// However deep a chain of children colliding alike, the walk up it reaches
// the top: the objects 4096 and 4097 below it share its slot. A loop made
// behind SetParent's back ends the walk instead of hanging it.
TEST_F(CPhysicsWorldTest, ChildrenShareTheTopsCategoryAtAnyDepth)
{
    const int32_t wall = PhysicsObject(), top = PhysicsObject();
    // Made from the bottom up, each link is set while its parent has none,
    // so setting it walks no chain.
    std::vector<int32_t> chain;
    for (int32_t n = 0; n < 4097; ++n) chain.push_back(PhysicsObject());
    for (size_t n = chain.size() - 1; n > 0; --n)
        ASSERT_EQ(ObjectTable->Find(chain[n])->SetParent(chain[n - 1]), OBJECT_PARENT_SET);
    ASSERT_EQ(ObjectTable->Find(chain[0])->SetParent(top), OBJECT_PARENT_SET);
    Collide(top, wall);
    for (const int32_t depth : {4096, 4097}) {
        const int32_t slot = World()->AssignCollisionCategory(chain[size_t(depth) - 1]);
        ASSERT_GE(slot, 0) << depth;
        EXPECT_EQ(World()->categories[slot].objectIndex, top) << depth << " below the top";
    }
    CObject* topObject = ObjectTable->Find(top);
    topObject->parent = chain.back();
    EXPECT_GE(World()->AssignCollisionCategory(chain[2048]), 0) << "round the loop";
    topObject->parent = -1;
}

// Slots 16 to 31 reach bits the library's own 16-bit filter has not; the
// 33rd object is told, once per body, and touches nothing.
TEST_F(CPhysicsWorldTest, ThirtyTwoCategoriesAndNoMore)
{
    World()->SetGravity(0.0f, 0.0f);
    std::vector<int32_t> objects;
    for (int32_t n = 0; n < 33; ++n) {
        objects.push_back(PhysicsObject());
        Collide(objects.back(), objects.back());
    }
    ObjectTable->Find(objects.back())->SetName("obj_33");
    std::vector<CInstance*> pairs;
    for (int32_t n = 0; n < 33; ++n) {
        const float x = float(n) * 50.0f;
        pairs.push_back(Body(objects[n], x, 0.0f, BoxDefinition(5, 5, 1.0f)));
        pairs.push_back(Body(objects[n], x + 5.0f, 0.0f, BoxDefinition(5, 5, 1.0f)));
    }
    EXPECT_EQ(Reported("Unable to assign a collision category for object obj_33.\nConsider using parenting to reduce "
                       "collision overheads where possible."),
              2);
    EXPECT_EQ(World()->categories[31].category, 0xFFFFFFFF80000000ull);
    const SPhysicsFixtureRecord* last = pairs.back()->physicsBody->FindFixture(0);
    EXPECT_EQ(last->category, 0u);
    EXPECT_EQ(last->mask, 0u);
    TakeLog();
    Frame();
    std::vector<bool> collided(pairs.size(), false);
    for (const SPerformed& p : TakeLog())
        for (size_t i = 0; i < pairs.size(); ++i) collided[i] = collided[i] || pairs[i]->id == p.id;
    for (size_t i = 0; i + 2 < pairs.size(); ++i) EXPECT_TRUE(collided[i]) << "body " << i;
    EXPECT_FALSE(collided[pairs.size() - 2]);
    EXPECT_FALSE(collided[pairs.size() - 1]);
}

// Instantiating a room copies its world's settings and gravity, never its
// bodies; a room's end takes its world, and every body in it, along.
TEST_F(CPhysicsWorldTest, RoomsCopyAndEndTheirWorlds)
{
    World()->SetGravity(3.0f, -2.0f);
    World()->iterations = 4;
    World()->paused = true;
    CInstance* kept = Body(PhysicsObject(), 0.0f, 0.0f, BoxDefinition(5, 5, 1.0f));
    auto* running = new CRoom();
    ASSERT_TRUE(running->Assign(&m_room, true, true));
    const CPhysicsWorld* copy = running->physicsWorld;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, World());
    EXPECT_EQ(copy->updateSpeed, 60);
    EXPECT_EQ(copy->iterations, 4);
    EXPECT_EQ(copy->pixelToMetres, kScale);
    EXPECT_FALSE(copy->paused);
    EXPECT_EQ(copy->world->GetGravity(), b2Vec2(3.0f, -2.0f));
    EXPECT_EQ(copy->world->GetBodyCount(), 0);
    EXPECT_TRUE(running->Assign(running, false, false)) << "a room assigned to itself keeps its world";
    EXPECT_EQ(running->physicsWorld, copy);
    delete running;

    delete m_room.physicsWorld;
    m_room.physicsWorld = nullptr;
    EXPECT_EQ(kept->physicsBody, nullptr) << "the world's end takes the body's record along";
}

} // namespace
