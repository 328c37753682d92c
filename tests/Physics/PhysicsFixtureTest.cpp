/*
 * Checks how a shape definition is built up and what becomes of it when it is bound to an
 * instance. A definition enters a global table under its id as it is constructed; a Set...Shape
 * call then picks its kind, AddPoint fills the point buffer of polygons and chains, and
 * BindFixture turns the result into library fixtures on the instance's body. Refusals are judged
 * by return values and by messages in an error log that runs on through a test, so looped cases
 * compare counts taken before and after.
 */
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <vector>

#include "Physics/PhysicsAssert.h"
#include "PhysicsTestWorld.h"

namespace {

using CPhysicsFixtureTest = CPhysicsTestWorld;

// Part of the message for a point that turns the polygon the wrong way; Reported counts its
// occurrences.
constexpr const char* kConcave = "concave or ordered anti-clockwise";
constexpr const char* kTooFew = "Too few vertices in polygon shape fixture for obj_shape";

TEST_F(CPhysicsFixtureTest, DefinitionIdsRiseFromOneAndAreNeverReused)
{
    auto* first = new CPhysicsFixture();
    auto* second = new CPhysicsFixture();
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 2);
    // This frees the object behind first, so the pointer must not be used from here on.
    EXPECT_TRUE(Physics_DeleteFixture(1));
    EXPECT_FALSE(Physics_DeleteFixture(1));
    EXPECT_EQ(Physics_FindFixture(1), nullptr);
    EXPECT_EQ(Physics_FindFixture(2), second);
    // A room's world coming and going does not touch the numbering.
    delete m_room.physicsWorld;
    // Put in at once, since the delete leaves m_room pointing at a dead world.
    m_room.physicsWorld = new CPhysicsWorld(30, 0.5f);
    // The freed id 1 is not handed out again, and the new world does not restart the count.
    EXPECT_EQ((new CPhysicsFixture())->id, 3);
}

// Definitions are made on the heap: the table owns them, and deleting one
// or ending the test (Physics_Reset) frees it.

// Points in world units, each with AddPoint's answer.
struct SPointCase {
    const char* name;
    std::vector<std::pair<float, float>> points;
    // One answer for each entry of points, in the same order.
    std::vector<bool> accepted;
    // Whether the case reports kConcave. It is one report per case, even when two points are
    // refused.
    bool concave;
};

TEST_F(CPhysicsFixtureTest, PolygonPointsStayConvexAndClockwise)
{
    // With y down, the clockwise square's first two sides have a cross product of +1 and the
    // anti-clockwise one's -1; two points alone cannot turn, so refusals start at the third. A
    // product of 0, the collinear case, is accepted. The ninth point (1.5, -0.5) would keep the
    // octagon convex, so it is refused for the count and not for its place.
    const SPointCase cases[] = {
        {"clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {true, true, true, true}, false},
        {"anti-clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {true, true, false, false}, true},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, {true, true, true}, false},
        {"eight and a ninth",
         {{2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 0}, {1.5f, -0.5f}},
         {true, true, true, true, true, true, true, true, false},
         false},
        {"not finite", {{0, 0}, {NAN, 1}}, {true, false}, false},
    };
    for (const SPointCase& c : cases) {
        // A global flag, cleared so that every case starts alike whatever the one before reported.
        Error_Quitting = false;
        const int32_t before = Reported(kConcave);
        CPhysicsFixture& fixture = *new CPhysicsFixture();
        fixture.SetPolygonShape();
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_EQ(fixture.AddPoint(c.points[i].first, c.points[i].second), c.accepted[i]) << c.name << " " << i;
        EXPECT_EQ(Reported(kConcave) - before, c.concave ? 1 : 0) << c.name << "\n" << m_errors.Text();
        Physics_DeleteFixture(fixture.id);
    }
}

TEST_F(CPhysicsFixtureTest, OnlyPolygonsAndChainsTakePoints)
{
    CPhysicsFixture& fixture = *new CPhysicsFixture();
    // One definition is reshaped throughout the test, so each Set...Shape call also has to drop
    // what the last shape left behind.
    fixture.SetBoxShape(1.0f, 1.0f);
    EXPECT_FALSE(fixture.AddPoint(0.0f, 0.0f)) << "a box is a polygon without a point buffer";
    fixture.SetCircleShape(1.0f);
    EXPECT_FALSE(fixture.AddPoint(0.0f, 0.0f));
    fixture.SetEdgeShape(0.5f, 0.25f, 1.0f, 0.0f);
    ASSERT_EQ(fixture.pointCount, 2);
    EXPECT_EQ(fixture.points[0].x, 0.5f) << "the ends are kept as the points";
    EXPECT_EQ(fixture.points[0].y, 0.25f);
    EXPECT_EQ(fixture.points[1].x, 1.0f);
    EXPECT_EQ(fixture.points[1].y, 0.0f);
    EXPECT_FALSE(fixture.AddPoint(0.0f, 0.0f));
    fixture.SetPolygonShape();
    EXPECT_EQ(fixture.pointCount, 0) << "an edge's points do not become the polygon's";
    // The edge's buffer of two is replaced by one with room for a polygon's eight points.
    EXPECT_EQ(fixture.pointCapacity, 8);
    // A full polygon refuses a ninth point before looking at it: one that
    // is not finite fails no check.
    const std::pair<float, float> octagon[] = {{2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 0}};
    for (const auto& p : octagon) ASSERT_TRUE(fixture.AddPoint(p.first, p.second));
    // Without reports switched on, the unchanged log below would not show that the check was never
    // reached.
    Physics_EnableAssertReports();
    const std::string before = m_errors.Text();
    EXPECT_FALSE(fixture.AddPoint(NAN, 0.0f));
    EXPECT_EQ(m_errors.Text(), before);
    Physics_DeleteFixture(fixture.id);
}

// A mirrored instance makes its shapes with negative sizes.
TEST_F(CPhysicsFixtureTest, NegativeSizesAreTakenByTheirMagnitude)
{
    CPhysicsFixture& fixture = *new CPhysicsFixture();
    fixture.SetCircleShape(-2.0f);
    ASSERT_EQ(fixture.shapeKind, kFixtureShapeCircle);
    // The shape holds world units, so 2 stays 2 and only the sign goes.
    EXPECT_EQ(fixture.shape->m_radius, 2.0f);
    fixture.SetBoxShape(-1.0f, 2.0f);
    ASSERT_EQ(fixture.shapeKind, kFixtureShapeBox);
    b2MassData mass;
    // The box sizes are half extents: 2 * 1 by 2 * 2 is an area of 8, and at density 1 a mass of
    // 8. A negative half width kept as it is would turn the order of the corners round.
    fixture.shape->ComputeMass(&mass, 1.0f);
    EXPECT_FLOAT_EQ(mass.mass, 8.0f);
    fixture.SetCircleShape(INFINITY);
    // A size that is not finite leaves no shape at all; the box set before it is not kept.
    EXPECT_EQ(fixture.shapeKind, kFixtureShapeNone);
}

TEST_F(CPhysicsFixtureTest, ChainBufferGrowsByHalf)
{
    CPhysicsFixture& fixture = *new CPhysicsFixture();
    // An open chain, which has no limit of eight points and no rule on turning: the points below
    // zigzag and are all accepted.
    fixture.SetChainShape(false);
    EXPECT_EQ(fixture.pointCapacity, 8);
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(fixture.AddPoint(float(i), float(i % 2)));
        if (capacities.empty() || capacities.back() != fixture.pointCapacity)
            capacities.push_back(fixture.pointCapacity);
    }
    // Each growth adds half the old capacity: 8 + 4 = 12, 12 + 6 = 18, 18 + 9 = 27. They happen at
    // the 9th, 13th and 19th points.
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18, 27}));
    EXPECT_EQ(fixture.points[19].x, 19.0f);
    Physics_DeleteFixture(fixture.id);
}

// Binding what cannot be a shape ends with -1 after the message, and no
// body: the library is never called.
TEST_F(CPhysicsFixtureTest, TooFewPointsAreReportedAndNotBound)
{
    const int32_t object = PhysicsObject();
    // The messages end with the object's name, which is why the expected texts name obj_shape.
    ObjectTable->Find(object)->SetName("obj_shape");
    struct SCase {
        const char* name;
        // A negated chain kind stands for a loop; the sign becomes SetChainShape's argument.
        int32_t kind;  // polygon, open chain or loop
        int32_t points;
    };
    const SCase cases[] = {
        {"polygon of 2", kFixtureShapePolygon, 2}, {"polygon of 0", kFixtureShapePolygon, 0},
        {"chain of 1", kFixtureShapeChain, 1},     {"chain of 0", kFixtureShapeChain, 0},
        {"loop of 2", -kFixtureShapeChain, 2},
    };
    for (const SCase& c : cases) {
        Error_Quitting = false;
        const int32_t before = Reported(kTooFew);
        CPhysicsFixture& fixture = *new CPhysicsFixture();
        if (c.kind == kFixtureShapePolygon)
            fixture.SetPolygonShape();
        else
            fixture.SetChainShape(c.kind < 0);
        // Points on a parabola, (0, 0), (1, 1), so none coincide and only their number can be at
        // fault.
        for (int32_t i = 0; i < c.points; ++i) fixture.AddPoint(float(i), float(i * i));
        CInstance* instance = Make(object, 100.0f, 100.0f);
        EXPECT_EQ(World()->BindFixture(&fixture, instance, 0.0f, 0.0f), -1) << c.name;
        EXPECT_EQ(instance->physicsBody, nullptr) << c.name;
        EXPECT_EQ(Reported(kTooFew) - before, 1) << c.name;
        Physics_DeleteFixture(fixture.id);
    }
    // Looks at the world itself, so a body made and then left off its instance would be found too.
    EXPECT_EQ(World()->world->GetBodyCount(), 0);

    Error_Quitting = false;
    // No Set...Shape call was made, which has a message of its own rather than the one for too few
    // points.
    CPhysicsFixture& shapeless = *new CPhysicsFixture();
    EXPECT_EQ(World()->BindFixture(&shapeless, Make(object, 0.0f, 0.0f), 0.0f, 0.0f), -1);
    EXPECT_EQ(Reported("No fixture shape data present for obj_shape"), 1);
    Physics_DeleteFixture(shapeless.id);
}

// The fewest points of each kind bind without a message: a triangle, an
// open chain of one segment and a loop of three.
TEST_F(CPhysicsFixtureTest, TheFewestPointsOfEachKindBind)
{
    const int32_t object = PhysicsObject();
    const struct {
        const char* name;
        int32_t kind;  // polygon, open chain or loop
        int32_t points;
        int32_t libraryFixtures;
    } cases[] = {
        {"polygon of 3", kFixtureShapePolygon, 3, 1},
        {"chain of 2", kFixtureShapeChain, 2, 1},
        {"loop of 3", -kFixtureShapeChain, 3, 3},
    };
    // Clockwise with y down, so the polygon case takes all three; the chain of 2 uses only the
    // first side.
    const b2Vec2 triangle[] = {b2Vec2(0, 0), b2Vec2(10, 0), b2Vec2(0, 10)};
    for (const auto& c : cases) {
        const int32_t before = Reported(kTooFew);
        CPhysicsFixture& fixture = *new CPhysicsFixture();
        if (c.kind == kFixtureShapePolygon)
            fixture.SetPolygonShape();
        else
            fixture.SetChainShape(c.kind < 0);
        for (int32_t i = 0; i < c.points; ++i) fixture.AddPoint(triangle[i].x, triangle[i].y);
        CInstance* instance = Make(object, 100.0f, 100.0f);
        // Fatal on failure, because the count below reads the body that binding creates.
        ASSERT_EQ(World()->BindFixture(&fixture, instance, 0.0f, 0.0f), 0) << c.name;
        int32_t bound = 0;
        for (b2Fixture* f = BodyOf(instance)->GetFixtureList(); f != nullptr; f = f->GetNext()) ++bound;
        EXPECT_EQ(bound, c.libraryFixtures) << c.name;
        EXPECT_EQ(Reported(kTooFew), before) << c.name;
        // The definition goes while the body lives on; the library made its own copy of the shape
        // at binding.
        Physics_DeleteFixture(fixture.id);
    }
}

// A chain is one fixture id whose segments are two-sided edges, one
// library fixture each; a loop closes with one more.
TEST_F(CPhysicsFixtureTest, ChainsBindAsTwoSidedEdges)
{
    const int32_t object = PhysicsObject();
    for (const bool loop : {false, true}) {
        CPhysicsFixture& fixture = *new CPhysicsFixture();
        fixture.SetChainShape(loop);
        // Four points make three segments, and the loop adds the one from (3, 1) back to (0, 0).
        for (const auto& p : {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 1), b2Vec2(3, 1)}) fixture.AddPoint(p.x, p.y);
        CInstance* instance = Make(object, 0.0f, 0.0f);
        ASSERT_EQ(World()->BindFixture(&fixture, instance, 0.0f, 0.0f), 0);
        int32_t segments = 0;
        for (b2Fixture* f = BodyOf(instance)->GetFixtureList(); f != nullptr; f = f->GetNext()) {
            // Must hold before the cast below, which is only valid for an edge. A library chain
            // shape would show up as e_chain.
            ASSERT_EQ(f->GetShape()->GetType(), b2Shape::e_edge);
            EXPECT_FALSE(static_cast<b2EdgeShape*>(f->GetShape())->m_oneSided);
            // Every segment leads back to the single record under id 0, the id that BindFixture
            // returned.
            EXPECT_EQ(Physics_RecordOf(f), instance->physicsBody->FindFixture(0));
            ++segments;
        }
        EXPECT_EQ(segments, loop ? 4 : 3);
        Physics_DeleteFixture(fixture.id);
    }
}

} // namespace
