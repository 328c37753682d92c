/*
 * Checks how instances get Box2D bodies from fixture definitions and how calls on a body show up
 * in Box2D's own state. A test makes an instance, binds a definition to it through the world, then
 * works through its physicsBody and reads the b2Body back. Positions on instances are in pixels
 * and those on bodies in world units, a tenth as large in these tests. Changes made by setters and
 * impulses can be read at once, while forces and the way back to the instance need a Frame()
 * first.
 */
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>

#include "PhysicsTestWorld.h"

namespace {

using CPhysicsBodyTest = CPhysicsTestWorld;

// The body type is set while the body has no fixtures only.
TEST_F(CPhysicsBodyTest, DensityZeroThenOneStaysStatic)
{
    // Density 0 makes the first fixture's body static. The second fixture has a density but finds
    // the type already settled; it is accepted with id 1 and the body stays as it is.
    CInstance* instance = Body(PhysicsObject(), 50.0f, 50.0f, BoxDefinition(8, 8, 0.0f));
    EXPECT_EQ(BodyOf(instance)->GetType(), b2_staticBody);
    EXPECT_EQ(World()->BindFixture(BoxDefinition(4, 4, 1.0f), instance, 0.0f, 0.0f), 1);
    EXPECT_EQ(BodyOf(instance)->GetType(), b2_staticBody);

    auto* kinematic = BoxDefinition(8, 8, 0.0f);
    kinematic->kinematic = true;
    EXPECT_EQ(BodyOf(Body(PhysicsObject(), 0.0f, 0.0f, kinematic))->GetType(), b2_kinematicBody);
    EXPECT_EQ(BodyOf(Body(PhysicsObject(), 0.0f, 0.0f, BoxDefinition(8, 8, 2.0f)))->GetType(), b2_dynamicBody);
}

TEST_F(CPhysicsBodyTest, OffsetBodiesComeBackToTheirInstance)
{
    CInstance* instance = Make(PhysicsObject(), 100.0f, 50.0f);
    instance->image_angle = 90.0f;
    // The offset turns with the instance: at 90 degrees (16, 0) becomes (0, 16), so the body sits
    // at pixel (100, 66), which is (10, 6.6) in world units. The angle changes sign as well as
    // unit.
    ASSERT_EQ(World()->BindFixture(BoxDefinition(4, 4, 0.0f), instance, 16.0f, 0.0f), 0);
    const b2Vec2 origin = BodyOf(instance)->GetPosition();
    EXPECT_NEAR(origin.x, 10.0f, 1e-5);
    EXPECT_NEAR(origin.y, 6.6f, 1e-5);
    EXPECT_FLOAT_EQ(BodyOf(instance)->GetAngle(), 90.0f * -0.0174533f);
    // Clearing the position first proves that the frame writes it. The values return to 100 and
    // 50, so the offset has been taken out again.
    instance->x = instance->y = 0.0f;
    Frame();
    EXPECT_NEAR(instance->x, 100.0f, 1e-4);
    EXPECT_NEAR(instance->y, 50.0f, 1e-4);
    EXPECT_NEAR(instance->image_angle, 90.0f, 1e-4);
}

TEST_F(CPhysicsBodyTest, FixtureIdsAreTheInstancesOwnAndNeverReused)
{
    CInstance* instance = Make(PhysicsObject(), 0.0f, 0.0f);
    EXPECT_EQ(World()->BindFixture(BoxDefinition(4, 4, 1.0f), instance, 0.0f, 0.0f), 0);
    CPhysicsObject* object = instance->physicsBody;
    // An unknown id is refused and the only fixture stays. After fixture 0 is removed the body has
    // none, yet the next id is 1, so an id kept by a caller cannot come to mean a different
    // fixture.
    EXPECT_FALSE(object->RemoveFixture(7));
    EXPECT_EQ(BodyOf(instance)->GetFixtureList()->GetNext(), nullptr);
    EXPECT_TRUE(object->RemoveFixture(0));
    EXPECT_EQ(BodyOf(instance)->GetFixtureList(), nullptr);
    EXPECT_EQ(World()->BindFixture(BoxDefinition(4, 4, 1.0f), instance, 0.0f, 0.0f), 1);
    EXPECT_EQ(World()->BindFixture(BoxDefinition(2, 2, 1.0f), Make(PhysicsObject(), 0.0f, 0.0f), 0.0f, 0.0f), 0)
        << "another instance counts from 0";
}

TEST_F(CPhysicsBodyTest, MaterialIsReadAndWrittenById)
{
    CInstance* instance = Body(PhysicsObject(), 0.0f, 0.0f, BoxDefinition(10, 10, 1.0f));
    CPhysicsObject* object = instance->physicsBody;
    const float mass = BodyOf(instance)->GetMass();
    object->SetDensity(0, 2.0f);
    EXPECT_EQ(object->GetDensity(0), 2.0f);
    EXPECT_FLOAT_EQ(BodyOf(instance)->GetMass(), 2.0f * mass) << "the mass follows the density";
    object->SetFriction(0, 0.7f);
    object->SetRestitution(0, 0.3f);
    EXPECT_EQ(object->GetFriction(0), 0.7f);
    EXPECT_EQ(object->GetRestitution(0), 0.3f);
    // Reading an id that does not exist gives 0, and writing to one changes no other fixture.
    EXPECT_EQ(object->GetFriction(5), 0.0f);
    object->SetFriction(5, 1.0f);
    EXPECT_EQ(object->GetFriction(0), 0.7f);
}

TEST_F(CPhysicsBodyTest, AStaticBodyGivenSpeedTurnsKinematic)
{
    CPhysicsObject* object = Body(PhysicsObject(), 0.0f, 0.0f, BoxDefinition(4, 4, 0.0f))->physicsBody;
    // A velocity of zero is no reason to change the type, and a spin alone does not turn the body
    // kinematic either: it stays at 0. Once a linear speed has done so, the same spin is taken,
    // converted from degrees to radians.
    object->SetLinearVelocity(0.0f, 0.0f);
    EXPECT_EQ(object->body->GetType(), b2_staticBody);
    object->SetAngularVelocity(90.0f);
    EXPECT_EQ(object->body->GetAngularVelocity(), 0.0f);
    object->SetLinearVelocity(3.0f, 0.0f);
    EXPECT_EQ(object->body->GetType(), b2_kinematicBody);
    EXPECT_EQ(object->body->GetLinearVelocity().x, 3.0f);
    object->SetAngularVelocity(90.0f);
    EXPECT_EQ(object->body->GetAngularVelocity(), 90.0f * 0.0174533f);
}

// Forces, impulses and torques move dynamic bodies only.
TEST_F(CPhysicsBodyTest, ForcesMoveDynamicBodiesOnly)
{
    // Without this, gravity would give the dynamic body a y velocity of its own and the check on
    // the local force would prove nothing.
    World()->SetGravity(0.0f, 0.0f);
    auto* kinematicDefinition = BoxDefinition(4, 4, 0.0f);
    kinematicDefinition->kinematic = true;
    for (const bool dynamic : {false, true}) {
        CPhysicsFixture* definition = dynamic ? BoxDefinition(4, 4, 1.0f) : kinematicDefinition;
        CPhysicsObject* object = Body(PhysicsObject(), 0.0f, 0.0f, definition)->physicsBody;
        object->ApplyForce(0.0f, 0.0f, 10.0f, 0.0f);
        object->ApplyLocalForce(0.0f, 0.0f, 0.0f, 10.0f);
        object->ApplyTorque(1.0f);
        Frame();
        EXPECT_EQ(object->body->GetLinearVelocity().x != 0.0f, dynamic);
        EXPECT_EQ(object->body->GetLinearVelocity().y != 0.0f, dynamic);
        EXPECT_EQ(object->body->GetAngularVelocity() != 0.0f, dynamic);
        // Clears what the forces left, so that the checks below see the impulses alone. No frame
        // follows, because impulses change the velocity immediately.
        object->SetLinearVelocity(0.0f, 0.0f);
        object->SetAngularVelocity(0.0f);
        object->ApplyImpulse(0.0f, 0.0f, 1.0f, 0.0f);
        object->ApplyLocalImpulse(0.1f, 0.0f, 0.0f, 1.0f);
        object->ApplyAngularImpulse(1.0f);
        EXPECT_EQ(object->body->GetLinearVelocity().x != 0.0f, dynamic);
        EXPECT_EQ(object->body->GetLinearVelocity().y != 0.0f, dynamic);
        EXPECT_EQ(object->body->GetAngularVelocity() != 0.0f, dynamic);
    }
}

TEST_F(CPhysicsBodyTest, OverlapTests)
{
    const int32_t object = PhysicsObject();
    CInstance* a = Body(object, 0.0f, 0.0f, BoxDefinition(10, 10, 0.0f));
    CInstance* b = Body(object, 100.0f, 0.0f, BoxDefinition(10, 10, 0.0f));
    CInstance* bodiless = Make(object, 0.0f, 0.0f);
    EXPECT_FALSE(World()->TestOverlap(a, b, 0.0f, 0.0f, 0.0f));
    // The position is given in world units: b stands at pixel 100, which is 10, so 9.5 puts a half
    // a unit away from it. The test only imagines a there, and a pair without two bodies never
    // overlaps, even at the same spot.
    EXPECT_TRUE(World()->TestOverlap(a, b, 9.5f, 0.0f, 0.0f)) << "placed next to b's box";
    EXPECT_FALSE(World()->TestOverlap(a, bodiless, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(World()->TestOverlap(bodiless, a, 0.0f, 0.0f, 0.0f));
}

// The variables' writes reach the body in world units.
TEST_F(CPhysicsBodyTest, PositionAndRotationWakeTheBody)
{
    CPhysicsObject* object = Body(PhysicsObject(), 0.0f, 0.0f, BoxDefinition(4, 4, 1.0f))->physicsBody;
    // The body is put to sleep before each write, so being awake afterwards can only come from the
    // setter. A sleeping body would not be simulated at its new place.
    object->body->SetAwake(false);
    object->SetPosition(2.0f, 3.0f);
    EXPECT_TRUE(object->body->IsAwake());
    EXPECT_EQ(object->body->GetPosition(), b2Vec2(2.0f, 3.0f));
    object->body->SetAwake(false);
    // Degrees become radians without the change of sign that image_angle gets when a body is made,
    // and the position set before must stay.
    object->SetRotation(90.0f);
    EXPECT_TRUE(object->body->IsAwake());
    EXPECT_EQ(object->body->GetAngle(), 90.0f * 0.0174533f);
    EXPECT_EQ(object->body->GetPosition(), b2Vec2(2.0f, 3.0f));
}

} // namespace
