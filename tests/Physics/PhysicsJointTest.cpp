/*
 * Checks joints between two boxes: the ids they get, the values read and written through their
 * records, and what disappears with them. The fixture makes the two bodies, a World()->Create...
 * call returns an id, and later steps go through Physics_FindJoint with that id to reach the
 * record or the library joint behind it. Positions and lengths are given and read in pixels, while
 * SetValue takes lengths in metres, so the two sides differ by the world's scale. Removal runs
 * both ways: destroying a joint, or a body under it, also ends the gears that depend on it.
 */
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>

#include "PhysicsTestWorld.h"

namespace {

class CPhysicsJointTest : public CPhysicsTestWorld {
protected:
    void SetUp() override
    {
        CPhysicsTestWorld::SetUp();
        m_object = PhysicsObject();
        // Each body gets a definition of its own. Density 1 makes both boxes dynamic, so joints
        // can move them.
        m_a = Body(m_object, 100.0f, 100.0f, BoxDefinition(5, 5, 1.0f));
        m_b = Body(m_object, 200.0f, 100.0f, BoxDefinition(5, 5, 1.0f));
    }

    // Built anew on each call, so it follows m_a and m_b when a test replaces them.
    SPhysicsJointPair Pair(bool collide = false) const { return SPhysicsJointPair{m_a, m_b, collide}; }

    // Pinned at (150, 100), halfway between the bodies, with the limit on and the motor off. The
    // default limits of 0 and 0 leave no room to turn.
    int32_t Revolute(float lower = 0.0f, float upper = 0.0f)
    {
        return World()->CreateRevoluteJoint(Pair(), 150.0f, 100.0f, true, lower, upper, false, 0.0f, 0.0f);
    }

    // The record is used without a check, so id must belong to a joint that still exists.
    float Value(int32_t id, int32_t value) const { return Physics_FindJoint(id)->GetValue(value); }

    int32_t m_object = -1;
    CInstance* m_a = nullptr;
    CInstance* m_b = nullptr;
};

TEST_F(CPhysicsJointTest, IdsRiseAcrossKindsAndWorlds)
{
    EXPECT_EQ(World()->CreateDistanceJoint(Pair(), 100.0f, 100.0f, 200.0f, 100.0f), 1);
    EXPECT_EQ(Revolute(), 2);
    EXPECT_TRUE(World()->DestroyJoint(1));
    EXPECT_FALSE(World()->DestroyJoint(1));
    EXPECT_EQ(Physics_FindJoint(1), nullptr);
    EXPECT_EQ(World()->world->GetJointCount(), 1);

    // The instances go before their world is deleted, so neither is left holding a body of a dead
    // world.
    Destroy(m_a);
    Destroy(m_b);
    EXPECT_EQ(Physics_FindJoint(2), nullptr) << "a body's end removes its joints' records";
    delete m_room.physicsWorld;
    m_room.physicsWorld = new CPhysicsWorld(30, kScale);
    m_a = Body(m_object, 100.0f, 100.0f, BoxDefinition(5, 5, 1.0f));
    m_b = Body(m_object, 200.0f, 100.0f, BoxDefinition(5, 5, 1.0f));
    EXPECT_EQ(Revolute(), 3) << "ids are not reset by another room's world";
}

TEST_F(CPhysicsJointTest, DistanceLengthsReadInPixelsAndWriteInMetres)
{
    const int32_t id = World()->CreateDistanceJoint(Pair(), 100.0f, 100.0f, 200.0f, 100.0f);
    EXPECT_NEAR(Value(id, kJointLength1), 100.0f, 1e-3);
    Physics_FindJoint(id)->SetValue(kJointLength1, 100.0f);
    // Written as 100 metres, which at 0.1 metres to the pixel reads back as 1000. Copying a value
    // read straight into a write therefore does not keep the length.
    EXPECT_NEAR(Value(id, kJointLength1), 1000.0f, 1e-2);
    EXPECT_EQ(Value(id, kJointLimitEnabled), 0.0f) << "a distance joint has no limit switch";
    EXPECT_NEAR(Value(id, kJointAnchor2X), 200.0f, 1e-3);
    // Numbers that name no value, above the range or below it, read as 0.
    EXPECT_EQ(Value(id, 25), 0.0f);
    EXPECT_EQ(Value(id, -1), 0.0f);
}

// Frequency and damping ratio read what was written; the library gets
// stiffness and damping worked out from them.
TEST_F(CPhysicsJointTest, SpringsKeepTheirFrequencyAndDampingRatio)
{
    const int32_t distance = World()->CreateDistanceJoint(Pair(), 100.0f, 100.0f, 200.0f, 100.0f);
    const int32_t weld = World()->CreateWeldJoint(Pair(), 150.0f, 100.0f, 0.0f, 2.0f, 0.5f);
    const int32_t wheel = World()->CreateWheelJoint(Pair(), 150.0f, 100.0f, 0.0f, 1.0f, false, 0.0f, 0.0f, 4.0f, 0.7f);
    EXPECT_EQ(Value(weld, kJointFrequency), 2.0f);
    EXPECT_EQ(Value(wheel, kJointDampingRatio), 0.7f);
    // Reading the frequency back shows only what the record keeps; the stiffness shows that the
    // library joint received its share.
    EXPECT_GT(static_cast<b2WeldJoint*>(Physics_FindJoint(weld)->joint)->GetStiffness(), 0.0f);
    auto* spring = static_cast<b2DistanceJoint*>(Physics_FindJoint(distance)->joint);
    EXPECT_EQ(spring->GetMinLength(), spring->GetMaxLength()) << "frequency 0 is rigid";
    // Both values are written before either is read, so the second write must not lose the first.
    for (int32_t id : {distance, weld, wheel}) {
        Physics_FindJoint(id)->SetValue(kJointFrequency, 3.0f);
        Physics_FindJoint(id)->SetValue(kJointDampingRatio, 0.25f);
        EXPECT_EQ(Value(id, kJointFrequency), 3.0f);
        EXPECT_EQ(Value(id, kJointDampingRatio), 0.25f);
    }
    EXPECT_GT(spring->GetStiffness(), 0.0f);
    // The library treats a distance joint as rigid while its two lengths are equal, whatever the
    // stiffness, so giving it a frequency has to open the range as well.
    EXPECT_LT(spring->GetMinLength(), spring->GetMaxLength()) << "a spring may stretch and shrink";
    EXPECT_EQ(Value(wheel, kJointSpeed), static_cast<b2WheelJoint*>(Physics_FindJoint(wheel)->joint)->GetJointLinearSpeed());
}

TEST_F(CPhysicsJointTest, RevoluteLimitsInDegrees)
{
    const int32_t id = Revolute(-45.0f, 45.0f);
    // The library holds radians, so the angle is converted on the way in and again on the way out;
    // hence the small tolerance.
    EXPECT_NEAR(Value(id, kJointLowerAngle), -45.0f, 1e-4);
    EXPECT_NEAR(Value(id, kJointUpperAngle), 45.0f, 1e-4);
    EXPECT_EQ(Value(id, kJointLimitEnabled), 1.0f);
    Physics_FindJoint(id)->SetValue(kJointLowerAngle, -30.0f);
    EXPECT_NEAR(Value(id, kJointLowerAngle), -30.0f, 1e-4);
    // 0.4 is not zero and still switches the limit off, so the switch is not a plain test for
    // nonzero.
    Physics_FindJoint(id)->SetValue(kJointLimitEnabled, 0.4f);
    EXPECT_EQ(Value(id, kJointLimitEnabled), 0.0f);
}

TEST_F(CPhysicsJointTest, MotorSpeedWakesTheBodiesTorqueLimitDoesNot)
{
    const int32_t id = World()->CreateRevoluteJoint(Pair(), 150.0f, 100.0f, false, 0.0f, 0.0f, true, 1.0f, 0.0f);
    // No frame runs after this, so only the writes below can wake the bodies. The torque has to
    // come first, since the speed wakes both.
    for (CInstance* i : {m_a, m_b}) BodyOf(i)->SetAwake(false);
    Physics_FindJoint(id)->SetValue(kJointMaxMotorTorque, 5.0f);
    EXPECT_EQ(Value(id, kJointMaxMotorTorque), 5.0f);
    EXPECT_FALSE(BodyOf(m_a)->IsAwake());
    EXPECT_FALSE(BodyOf(m_b)->IsAwake());
    Physics_FindJoint(id)->SetValue(kJointMotorSpeed, 2.0f);
    EXPECT_EQ(Value(id, kJointMotorSpeed), 2.0f);
    EXPECT_TRUE(BodyOf(m_a)->IsAwake());
    EXPECT_TRUE(BodyOf(m_b)->IsAwake());
}

TEST_F(CPhysicsJointTest, GearsJoinRevoluteAndPrismaticJointsOnly)
{
    const int32_t revolute = Revolute();
    const int32_t distance = World()->CreateDistanceJoint(Pair(), 100.0f, 100.0f, 200.0f, 100.0f);
    CInstance* c = Body(m_object, 300.0f, 100.0f, BoxDefinition(5, 5, 1.0f));
    const int32_t prismatic = World()->CreatePrismaticJoint(SPhysicsJointPair{m_b, c, false}, 250.0f, 100.0f, 1.0f,
                                                            0.0f, false, 0.0f, 0.0f, false, 0.0f, 0.0f);
    ASSERT_GT(prismatic, 0);
    // The second joint is a distance joint, so no gear is made and the answer is -1.
    EXPECT_EQ(World()->CreateGearJoint(m_a, c, Physics_FindJoint(revolute), Physics_FindJoint(distance), 1.0f), -1);
    const int32_t gear =
        World()->CreateGearJoint(m_a, c, Physics_FindJoint(revolute), Physics_FindJoint(prismatic), 2.0f);
    ASSERT_GT(gear, 0);
    for (int32_t frame = 0; frame < 5; ++frame) Frame();
    // Deleting a joint under a gear takes the gear with it.
    EXPECT_TRUE(World()->DestroyJoint(revolute));
    EXPECT_EQ(Physics_FindJoint(gear), nullptr);
    // Of four joints the revolute and its gear are gone; the distance and prismatic joints remain.
    EXPECT_EQ(World()->world->GetJointCount(), 2);
    // So does a body's end: c's prismatic joint goes, and the gear built on
    // it with it.
    const int32_t again =
        World()->CreateGearJoint(m_a, m_b, Physics_FindJoint(Revolute()), Physics_FindJoint(prismatic), 1.0f);
    // This gear is made for m_a and m_b, and it is the prismatic joint that ties it to c.
    ASSERT_GT(again, 0);
    Destroy(c);
    EXPECT_EQ(Physics_FindJoint(prismatic), nullptr);
    EXPECT_EQ(Physics_FindJoint(again), nullptr);
    // A gear holds pointers to the joints it was built on, so one left behind would be stepped
    // with a dead joint here.
    for (int32_t frame = 0; frame < 5; ++frame) Frame();
}

// A rope is slack below its length and holds at it.
TEST_F(CPhysicsJointTest, RopesHoldAtTheirLength)
{
    auto* hookDefinition = BoxDefinition(2, 2, 0.0f);
    CInstance* hook = Body(m_object, 100.0f, 0.0f, hookDefinition);
    // 10 by 2 metres is (100, 20) in pixels: straight below the hook and 20 away. It is moved
    // before the joint is made, because the anchors are given as places in the world.
    BodyOf(m_a)->SetTransform(b2Vec2(10.0f, 2.0f), 0.0f);
    const int32_t id = World()->CreateRopeJoint(SPhysicsJointPair{hook, m_a, false}, 100.0f, 0.0f, 100.0f, 20.0f, 50.0f);
    ASSERT_GT(id, 0);
    EXPECT_NEAR(Value(id, kJointRopeLength), 50.0f, 1e-3);
    Frame();
    EXPECT_GT(BodyOf(m_a)->GetLinearVelocity().y, 0.0f) << "falls freely while slack";
    float longest = 0.0f;
    for (int32_t frame = 0; frame < 120; ++frame) {
        Frame();
        // The distance is in metres; dividing by the scale gives pixels, to compare with the
        // rope's 50. The largest is kept, so one overshoot in 120 frames is enough to fail.
        longest = std::max(longest, (BodyOf(m_a)->GetPosition() - BodyOf(hook)->GetPosition()).Length() / kScale);
    }
    EXPECT_GT(longest, 49.0f);
    EXPECT_LT(longest, 51.0f);
    Physics_FindJoint(id)->SetValue(kJointRopeLength, 8.0f);
    EXPECT_NEAR(Value(id, kJointRopeLength), 80.0f, 1e-3) << "written in metres, read in pixels";
}

} // namespace
