// Values the library would stop the process on are refused before it is
// called: the call answers -1 or changes nothing, the failed check is
// reported, and the world steps on.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <functional>
#include <string>

#include "PhysicsTestWorld.h"

namespace {

// Gives each test two boxes with density, 100 pixels apart, for joints and direct changes, and
// helpers that build bad fixtures and check that binding them is refused.
class CPhysicsRefusalTest : public CPhysicsTestWorld {
protected:
    void SetUp() override
    {
        CPhysicsTestWorld::SetUp();
        m_object = PhysicsObject();
        m_a = Body(m_object, 100.0f, 100.0f, BoxDefinition(5, 5, 1.0f));
        m_b = Body(m_object, 200.0f, 100.0f, BoxDefinition(5, 5, 1.0f));
    }

    // A polygon or chain definition of the points, in world units.
    static CPhysicsFixture* Points(int32_t kind, std::initializer_list<b2Vec2> points, float density = 1.0f)
    {
        // Any kind other than polygon gives a chain. The points are stored here without an
        // expected failure; the refusal is looked for when the fixture is bound.
        auto* fixture = new CPhysicsFixture();
        if (kind == kFixtureShapePolygon)
            fixture->SetPolygonShape();
        else
            fixture->SetChainShape(false);
        for (const b2Vec2& p : points) fixture->AddPoint(p.x, p.y);
        fixture->density = density;
        return fixture;
    }

    // True only if binding answers -1 and the new instance still has no body, so a refusal that
    // left a half-made body behind would fail. The x parameter lets a case pass a position that is
    // not a number.
    bool Unbound(CPhysicsFixture* fixture, float x = 300.0f)
    {
        CInstance* instance = Make(m_object, x, 100.0f);
        return World()->BindFixture(fixture, instance, 0.0f, 0.0f) == -1 && instance->physicsBody == nullptr;
    }

    PhysicsJointRecord* Joint(int32_t id) { return Physics_FindJoint(id); }

    int32_t m_object = -1;
    CInstance* m_a = nullptr;
    CInstance* m_b = nullptr;
};

// Each case makes one bad call and returns whether it was refused with the old state kept. The
// cases share the bodies and joints made here and run in table order, so one that let a bad value
// through could upset those after it.
TEST_F(CPhysicsRefusalTest, RefusedNeverAborts)
{
    const SPhysicsJointPair pair{m_a, m_b, false};
    // Valid limits of -45 and 45, which the later limit cases try to cross and expect to read back
    // unchanged.
    const int32_t revolute = World()->CreateRevoluteJoint(pair, 150.0f, 100.0f, true, -45.0f, 45.0f, false, 0, 0);
    const int32_t friction = World()->CreateFrictionJoint(pair, 150.0f, 100.0f, 1.0f, 1.0f);
    b2Body* a = BodyOf(m_a);
    // Mass and position before any bad call; the cases compare with them exactly.
    const float mass = a->GetMass();
    const b2Vec2 at = a->GetPosition();
    struct SCase {
        const char* name;
        std::function<bool()> refused;
    };
    const SCase cases[] = {
        {"collinear polygon", [&] { return Unbound(Points(kFixtureShapePolygon, {{0, 0}, {1, 0}, {2, 0}})); }},
        {"two-point polygon", [&] { return Unbound(Points(kFixtureShapePolygon, {{0, 0}, {1, 0}})); }},
        {"one-point chain", [&] { return Unbound(Points(kFixtureShapeChain, {{0, 0}})); }},
        {"repeated chain point", [&] { return Unbound(Points(kFixtureShapeChain, {{0, 0}, {0, 0}, {1, 0}})); }},
        {"zero-area box with density", [&] { return Unbound(BoxDefinition(0, 5, 1.0f)); }},
        {"zero-area box making an emptied static body dynamic",
         [&] {
             // Density 0 makes the body static, and removing its fixture leaves it empty. A box of
             // 5 by 0 with density 1 would then have to make it dynamic without any area to give
             // it mass, so the body must stay static.
             CInstance* emptied = Body(m_object, 400.0f, 100.0f, BoxDefinition(5, 5, 0.0f));
             emptied->physicsBody->RemoveFixture(0);
             return World()->BindFixture(BoxDefinition(5, 0, 1.0f), emptied, 0.0f, 0.0f) == -1 &&
                    BodyOf(emptied)->GetType() == b2_staticBody;
         }},
        {"negative damping",
         [&] {
             // Everything else about this box is valid, which leaves the damping as the only
             // reason to refuse it.
             CPhysicsFixture* box = BoxDefinition(5, 5, 1.0f);
             box->angularDamping = -1.0f;
             return Unbound(box);
         }},
        {"negative density", [&] { return Unbound(BoxDefinition(5, 5, -1.0f)); }},
        {"position not a number", [&] { return Unbound(BoxDefinition(5, 5, 1.0f), NAN); }},
        {"moved to no number",
         [&] {
             // Only x is bad, but the whole move has to be refused: y must not become 1 either.
             m_a->physicsBody->SetPosition(INFINITY, 1.0f);
             return a->GetPosition() == at;
         }},
        {"joint of a body with itself",
         [&] { return World()->CreateDistanceJoint({m_a, m_a, false}, 0, 0, 10, 10) == -1; }},
        {"pulley ratio 0",
         [&] { return World()->CreatePulleyJoint(pair, 100, 0, 200, 0, 0, 0, 0, 0, 0.0f) == -1; }},
        {"crossed revolute limits",
         [&] { return World()->CreateRevoluteJoint(pair, 150, 100, true, 45, -45, false, 0, 0) == -1; }},
        {"lower limit above the upper",
         [&] {
             // 60 would lie above the upper limit of 45. The kept -45 plus 45 gives 0 within the
             // tolerance; had 60 been taken, the sum would be 105.
             Joint(revolute)->SetValue(kJointLowerAngle, 60.0f);
             return std::fabs(Joint(revolute)->GetValue(kJointLowerAngle) + 45.0f) < 1e-3f;
         }},
        {"upper limit below the lower",
         [&] {
             // The mirror case: -60 lies below the lower limit of -45, so reading back has to give
             // 45.
             Joint(revolute)->SetValue(kJointUpperAngle, -60.0f);
             return std::fabs(Joint(revolute)->GetValue(kJointUpperAngle) - 45.0f) < 1e-3f;
         }},
        {"crossed prismatic translations",
         [&] {
             return World()->CreatePrismaticJoint(pair, 150, 100, 1, 0, true, 10, -10, false, 0, 0) == -1;
         }},
        {"gear turning a static body",
         [&] {
             CInstance* fixed = Body(m_object, 300.0f, 100.0f, BoxDefinition(5, 5, 0.0f));
             // This joint to the static body is allowed in itself; the gear that would have to
             // turn that body through it is what gets refused.
             const int32_t held = World()->CreateRevoluteJoint({m_a, fixed, false}, 250, 100, false, 0, 0, false, 0, 0);
             return World()->CreateGearJoint(m_a, m_b, Joint(held), Joint(revolute), 1.0f) == -1;
         }},
        {"negative friction-joint maximum",
         [&] { return World()->CreateFrictionJoint(pair, 150, 100, -1.0f, 1.0f) == -1; }},
        {"negative friction torque written",
         [&] {
             Joint(friction)->SetValue(kJointMaxTorque, -2.0f);
             return Joint(friction)->GetValue(kJointMaxTorque) == 1.0f;
         }},
        {"inertia below mass x centre squared",
         [&] {
             // Mass 1 with its centre 2 away from the origin needs an inertia above 1 x 2 x 2 = 4.
             // The library subtracts that share to get the inertia about the centre, and 1 - 4 =
             // -3 would fail its check.
             m_a->physicsBody->SetMassProperties(1.0f, 2.0f, 0.0f, 1.0f);
             return a->GetMass() == mass;
         }},
        {"gravity not a number",
         [&] {
             World()->SetGravity(NAN, 0.0f);
             return World()->world->GetGravity() == b2Vec2(0.0f, 10.0f);
         }},
        {"force beyond range",
         [&] {
             // 1e30 is a finite float, so a test for NaN or infinity alone would let it pass, yet
             // its square overflows. Only the x velocity is compared with 0, as gravity changes y.
             // This case steps the world and so comes last: the position check above needs bodies
             // that have not moved.
             m_a->physicsBody->ApplyForce(0.0f, 0.0f, 1e30f, 0.0f);
             Frame();
             return std::isfinite(a->GetPosition().x) && a->GetLinearVelocity().x == 0.0f;
         }},
    };
    for (const SCase& c : cases) {
        // Cleared for each case, so that the flag does not carry over from an error reported by
        // the one before.
        Error_Quitting = false;
        // The error text builds up over the cases, so growth since this point shows that this case
        // was reported.
        const int32_t before = m_errors.Length();
        EXPECT_TRUE(c.refused()) << c.name;
        EXPECT_GT(m_errors.Length(), before) << c.name << ": reported";
    }
    EXPECT_NE(std::string(m_errors.Text()).find("ERROR!!! :: "), std::string::npos);
    // Steps on after all the refusals, to bring out any bad value that was stored without showing
    // at once.
    for (int32_t frame = 0; frame < 30; ++frame) Frame();
    for (b2Body* body = World()->world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        EXPECT_TRUE(std::isfinite(body->GetPosition().x) && std::isfinite(body->GetPosition().y));
        EXPECT_TRUE(std::isfinite(body->GetAngle()));
    }
}

// A body the solver flings out of range (here: moved there behind the
// checks' back) is put back where the frame began, at rest.
TEST_F(CPhysicsRefusalTest, StrayBodiesGoBackWhereTheFrameBegan)
{
    b2Body* body = BodyOf(m_a);
    const b2Vec2 start = body->GetPosition();
    // Has to come before the throw: the place stored here is the one the body must return to.
    World()->StorePreviousPositions();
    // Goes straight to the library's body, past the wrapper that refuses bad positions. The angle
    // of 2 and the velocity are set as well, so that the checks below show all three being
    // restored.
    body->SetTransform(b2Vec2(3.0e6f, 0.0f), 2.0f);
    body->SetLinearVelocity(b2Vec2(5.0f, 0.0f));
    const int32_t before = m_errors.Length();
    World()->StepFrame(60);
    EXPECT_EQ(body->GetPosition(), start);
    EXPECT_EQ(body->GetAngle(), 0.0f);
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_GT(m_errors.Length(), before);
    // A second step, to show that the body was not frozen when it was put back.
    World()->StepFrame(60);
    EXPECT_NE(body->GetPosition(), start) << "and falls on from there";
}

// The report of a failed check is the condition's text, as the library's
// own check would give it, followed by the context.
TEST_F(CPhysicsRefusalTest, FailedChecksReportTheirCondition)
{
    Physics_SetAssertContext("while binding");
    // The check gives back false instead of stopping, so the caller can refuse; its report joins
    // the condition's source text and the context with a space.
    EXPECT_FALSE(PHYSICS_CHECK(1 > 2));
    EXPECT_NE(std::string(m_errors.Text()).find("1 > 2 while binding"), std::string::npos) << m_errors.Text();
    // From here the same check still answers false but adds no text, so callers must act on the
    // result and not on a report.
    Physics_ResetAsserts();
    const int32_t before = m_errors.Length();
    EXPECT_FALSE(PHYSICS_CHECK(1 > 2));
    EXPECT_EQ(m_errors.Length(), before) << "outside debug mode a failed check is refused silently";
}

} // namespace
