// A whole game with physics, booted in the engine harness, against the
// library run directly: the same bodies, fixtures and joints made in the
// same order and stepped the same way must put every instance exactly
// where the direct run puts its body.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Physics/PhysicsWorld.h"
#include "Room/Room.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "support/EngineHarness.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"

namespace {

// Builds one scene twice and compares the two runs after each frame with exact float equality.
// SceneGame describes it as a game for the harness, while CDirectScene makes the same bodies and
// joints straight in a b2World; both draw on the constants here, which are in pixels and are
// multiplied by kScale on the way in. Because the comparison allows no tolerance, creation order,
// time steps and even the order of float operations have to agree. A second test follows a
// persistent instance through rooms with and without physics.
constexpr float kScale = 0.1f;
constexpr int32_t kUpdateSpeed = 60;
constexpr int32_t kBoxes = 20;
// Counted in room frames, so the simulated time differs: 2 seconds at room speed 60, 3 at 40 and 1
// at 120.
constexpr int32_t kFrames = 120;

// Object indices, which must equal the order of the pushes into game.objects. They also index
// kFilters and name the partners in the collision lists.
constexpr int32_t kGround = 0, kBox = 1, kBall = 2, kPoly = 3;
// Boxes take 100002 to 100021, which leaves 100022 for the ball and 100023 for the polygon.
constexpr int32_t kGroundId = 100001, kFirstBoxId = 100002, kBallId = kFirstBoxId + kBoxes, kPolyId = kBallId + 1;

const std::vector<b2Vec2> kChain = {{0, 400}, {200, 420}, {400, 400}, {640, 380}};
const std::vector<b2Vec2> kBoxPoints = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
const std::vector<b2Vec2> kPolyPoints = {{0, 0}, {24, 4}, {12, 20}};
constexpr float kBallCentre = 8.0f, kBallRadius = 8.0f;
const b2Vec2 kBallAt(150, 300), kPolyAt(500, 200), kPivot(490, 210), kRopeGround(120, 250);
// The ball's centre starts at (158, 308), about 69 pixels from the ground anchor, so the rope is
// slack at first.
constexpr float kRopeLength = 80.0f;

// A column going up from y 392 to 69. Boxes are 16 pixels high and 17 apart, which leaves a
// one-pixel gap between neighbours. The coordinates are whole numbers, so the room's int32_t casts
// lose nothing.
b2Vec2 BoxAt(int32_t k) { return b2Vec2(300.0f, 392.0f - 17.0f * float(k)); }

// The category and mask words the engine gives each object: boxes first,
// then the ball, the polygon and the ground, in the order their bodies are
// made.
struct SFilter {
    uint16_t category;
    uint16_t mask;
};
// Indexed by object, not by category. Masks work both ways: obj_box lists only boxes and the
// ground, yet its mask 15 also admits the ball (2) and the polygon (4), because those list the
// box. Ball and polygon do not list each other, and 9 & 4 and 9 & 2 are both 0.
const SFilter kFilters[] = {{8, 7}, {1, 15}, {2, 9}, {4, 9}};

// Turns a pixel offset by an angle in radians; (-8, -8) at a quarter turn becomes (8, -8). AddBody
// uses it to place a body, ExpectSamePlaces to get back from the body to the instance.
b2Vec2 RotateOffset(b2Vec2 offset, float angle)
{
    if (offset.x == 0.0f && offset.y == 0.0f) return offset;
    const float c = std::cos(angle), s = std::sin(angle);
    return b2Vec2(offset.x * c - offset.y * s, offset.x * s + offset.y * c);
}

// ---------------------------------------------------------------- game ---

SHarnessObject PhysicsObjectOf(const char* name, int32_t shape, const std::vector<b2Vec2>& points, float density,
                               std::vector<int32_t> collidesWith)
{
    SHarnessObject object;
    object.name = name;
    object.sprite = 0;
    for (int32_t other : collidesWith) object.events.push_back({EVENT_COLLISION, other, nullptr});
    // Captures by value, since the callback outlives this call and its parameters.
    object.written = [shape, points, density](SWrittenObject* written) {
        written->usesPhysics = true;
        written->shape = shape;
        written->density = density;
        // Friction, restitution and damping are repeated as literals in Material and the AddBody
        // calls; change both sides together.
        written->friction = 0.5f;
        written->restitution = 0.1f;
        written->linearDamping = written->angularDamping = 0.1f;
        for (const b2Vec2& p : points) written->points.emplace_back(p.x, p.y);
    };
    return object;
}

// The ground binds its chain in its Create event; the room's creation
// code sets the frame rate and makes the joints.
SHarnessGame SceneGame(int32_t roomSpeed)
{
    SHarnessGame game;
    game.sprites.push_back(SHarnessSprite{16, 16, 1});
    SHarnessObject ground;
    ground.name = "obj_ground";
    ground.sprite = 0;
    ground.events.push_back({EVENT_CREATE, 0, [](CInstance* self, CInstance*) {
                                 auto* chain = new CPhysicsFixture();
                                 chain->SetChainShape(false);
                                 // Points are handed over already scaled, unlike those of the
                                 // other objects, which are written in pixels.
                                 for (const b2Vec2& p : kChain) chain->AddPoint(p.x * kScale, p.y * kScale);
                                 Run_CurrentRoom->physicsWorld->BindFixture(chain, self, 0.0f, 0.0f);
                                 // The definition goes as soon as it is bound; the ground body has
                                 // to work without it for the rest of the run.
                                 Physics_DeleteFixture(chain->id);
                             }});
    game.objects.push_back(ground);
    game.objects.push_back(PhysicsObjectOf("obj_box", 1, kBoxPoints, 1.0f, {kBox, kGround}));
    // A circle is written as two points: its centre, then its radius in the x of the second.
    game.objects.push_back(
        PhysicsObjectOf("obj_ball", 0, {{kBallCentre, kBallCentre}, {kBallRadius, 0}}, 0.5f, {kGround, kBox}));
    game.objects.push_back(PhysicsObjectOf("obj_poly", 2, kPolyPoints, 1.0f, {kGround, kBox}));

    SHarnessRoom room;
    room.name = "rm_scene";
    room.instances.push_back(HarnessPlaced(kGround, kGroundId));
    for (int32_t k = 0; k < kBoxes; ++k)
        room.instances.push_back(HarnessPlaced(kBox, kFirstBoxId + k, int32_t(BoxAt(k).x), int32_t(BoxAt(k).y)));
    room.instances.push_back(HarnessPlaced(kBall, kBallId, int32_t(kBallAt.x), int32_t(kBallAt.y)));
    room.instances.push_back(HarnessPlaced(kPoly, kPolyId, int32_t(kPolyAt.x), int32_t(kPolyAt.y)));
    room.written = [](SWrittenRoom* written) {
        written->physics = true;
        written->gravityX = 0.0f;
        written->gravityY = 10.0f;
        written->pixelsToMetres = kScale;
        // Mirrors the polygon, which has to stay the last instance pushed above. The direct run
        // mirrors its points to match.
        written->instances.back().xscale = -1.0f;
    };
    // Looks the instances up by id and joins their bodies, so it depends on those existing by now,
    // the ground's from its Create event included.
    room.creationCode = HarnessCode([roomSpeed](CInstance*, CInstance*) {
        Run_GameTimingSource.SetFrameRate(roomSpeed);
        CPhysicsWorld* world = Run_CurrentRoom->physicsWorld;
        CInstance* anchor = InstanceIdMap.Find(kGroundId);
        const SPhysicsJointPair pivot{InstanceIdMap.Find(kPolyId), anchor, false};
        world->CreateRevoluteJoint(pivot, kPivot.x, kPivot.y, false, 0.0f, 0.0f, false, 0.0f, 0.0f);
        const SPhysicsJointPair rope{InstanceIdMap.Find(kBallId), anchor, false};
        world->CreateRopeJoint(rope, kBallAt.x + kBallCentre, kBallAt.y + kBallCentre, kRopeGround.x, kRopeGround.y,
                               kRopeLength);
    });
    game.rooms.push_back(room);
    return game;
}

// ---------------------------------------------------- the direct run ---

struct SDirectBody {
    int32_t id;
    b2Body* body;
    // Leads from the body's origin to the instance's position. For the ball it is (-8, -8): the
    // body sits at the circle's centre, the instance at its corner.
    b2Vec2 offset;  // pixels
};

// The reference run. Its constructor makes everything in the engine's order, Frame advances it by
// one room frame, and Bodies hands the results to the comparison.
class CDirectScene {
public:
    CDirectScene() : m_world(b2Vec2(0.0f, 10.0f))
    {
        // The order of creation matters, because the library's solver works through bodies,
        // contacts and joints in an order that follows from it, and another order rounds
        // differently.
        for (int32_t k = 0; k < kBoxes; ++k) {
            std::vector<b2Vec2> scaled;
            for (const b2Vec2& p : kBoxPoints) scaled.emplace_back(p.x * kScale * 1.0f, p.y * kScale * 1.0f);
            AddPolygonBody(kFirstBoxId + k, BoxAt(k), scaled, kFilters[kBox]);
        }
        AddBall();
        std::vector<b2Vec2> mirrored;
        // Mirroring reverses the winding, so the points are taken from last to first to restore
        // it. The decrement inside the condition lets the unsigned index visit 2, 1 and 0 without
        // wrapping.
        for (size_t n = kPolyPoints.size(); n-- > 0;)
            mirrored.emplace_back(kPolyPoints[n].x * kScale * -1.0f, kPolyPoints[n].y * kScale * 1.0f);
        AddPolygonBody(kPolyId, kPolyAt, mirrored, kFilters[kPoly]);
        // Comes after the polygon although the ground is the room's first instance: its body is
        // made only in the Create event.
        AddGround();
        AddJoints();
    }

    void Frame(int32_t roomSpeed)
    {
        const float step = 1.0f / float(kUpdateSpeed);
        // Spends 60 / roomSpeed updates per frame, whole ones first and then the remainder. Speed
        // 60 gives one full step, 40 gives 1.5, so a full and a half step, and 120 gives a single
        // half step.
        for (float d = float(kUpdateSpeed) / float(roomSpeed); d > 0.0f; d -= 1.0f)
            m_world.Step(d > 1.0f ? step : d * step, 10, 10);
        m_world.ClearForces();
    }

    const std::vector<SDirectBody>& Bodies() const { return m_bodies; }

private:
    b2Body* AddBody(int32_t id, b2Vec2 at, b2Vec2 offset, b2BodyType type, float damping)
    {
        const float angle = 0.0f * kPhysicsImageAngleToRadians;
        const b2Vec2 rotated = RotateOffset(offset, angle);
        b2BodyDef definition;
        definition.type = type;
        // Subtracts in pixels before scaling; the ball lands at (15.8, 30.8). Scaling each term
        // first could round differently.
        definition.position.Set((at.x - rotated.x) * kScale, (at.y - rotated.y) * kScale);
        definition.angle = angle;
        definition.linearDamping = definition.angularDamping = damping;
        b2Body* body = m_world.CreateBody(&definition);
        m_bodies.push_back({id, body, offset});
        return body;
    }

    static b2FixtureDef Material(const b2Shape* shape, float density, SFilter filter)
    {
        b2FixtureDef fixture;
        // Keeps only the pointer, so the shape must live until CreateFixture, which makes its own
        // copy.
        fixture.shape = shape;
        fixture.density = density;
        fixture.friction = 0.5f;
        fixture.restitution = 0.1f;
        fixture.filter.categoryBits = filter.category;
        fixture.filter.maskBits = filter.mask;
        return fixture;
    }

    void AddPolygonBody(int32_t id, b2Vec2 at, const std::vector<b2Vec2>& points, SFilter filter)
    {
        b2PolygonShape polygon;
        polygon.Set(points.data(), int32_t(points.size()));
        const b2FixtureDef fixture = Material(&polygon, 1.0f, filter);
        AddBody(id, at, b2Vec2(0, 0), b2_dynamicBody, 0.1f)->CreateFixture(&fixture);
    }

    void AddBall()
    {
        b2CircleShape circle;
        // The circle's own centre stays at the body's origin; the offset below accounts for the 8
        // pixels to the instance's position.
        circle.m_radius = kScale * 1.0f * kBallRadius;
        const b2FixtureDef fixture = Material(&circle, 0.5f, kFilters[kBall]);
        const b2Vec2 offset(-kBallCentre * 1.0f, -kBallCentre * 1.0f);
        AddBody(kBallId, kBallAt, offset, b2_dynamicBody, 0.1f)->CreateFixture(&fixture);
    }

    void AddGround()
    {
        b2Body* body = AddBody(kGroundId, b2Vec2(0, 0), b2Vec2(0, 0), b2_staticBody, 0.0f);
        // Only the filter is set, so friction, restitution and density keep the library's defaults
        // instead of Material's values.
        b2FixtureDef fixture;
        fixture.filter.categoryBits = kFilters[kGround].category;
        fixture.filter.maskBits = kFilters[kGround].mask;
        b2EdgeShape edge;
        fixture.shape = &edge;
        // Four points give three separate edges, with none from the last point back to the first.
        for (size_t i = 0; i + 1 < kChain.size(); ++i) {
            edge.SetTwoSided(b2Vec2(kChain[i].x * kScale, kChain[i].y * kScale),
                             b2Vec2(kChain[i + 1].x * kScale, kChain[i + 1].y * kScale));
            body->CreateFixture(&fixture);
        }
    }

    // AddJoints uses the result directly, so the bodies must have been added before it runs.
    b2Body* Find(int32_t id) const
    {
        for (const SDirectBody& b : m_bodies)
            if (b.id == id) return b.body;
        return nullptr;
    }

    void AddJoints()
    {
        b2Body* poly = Find(kPolyId);
        b2Body* ground = Find(kGroundId);
        b2Body* ball = Find(kBallId);
        b2RevoluteJointDef pivot;
        poly->SetAwake(true);
        ground->SetAwake(true);
        // The pivot lies inside the mirrored polygon but off its centre of mass, so gravity makes
        // it swing.
        pivot.Initialize(poly, ground, b2Vec2(kPivot.x * kScale, kPivot.y * kScale));
        // Equal limits do not lock the joint, as enableLimit keeps its default of false.
        pivot.lowerAngle = pivot.upperAngle = 0.0f * kPhysicsDegreesToRadians;
        m_world.CreateJoint(&pivot);
        b2DistanceJointDef rope;
        ball->SetAwake(true);
        rope.bodyA = ball;
        rope.bodyB = ground;
        rope.localAnchorA = ball->GetLocalPoint(b2Vec2((kBallAt.x + kBallCentre) * kScale, (kBallAt.y + kBallCentre) * kScale));
        rope.localAnchorB = ground->GetLocalPoint(b2Vec2(kRopeGround.x * kScale, kRopeGround.y * kScale));
        // With no stiffness there is no spring: the ball moves freely between almost 0 and 8 units
        // from the anchor, and only the ends of that range act on it.
        rope.length = rope.maxLength = kRopeLength * kScale;
        rope.minLength = b2_linearSlop;
        rope.stiffness = rope.damping = 0.0f;
        m_world.CreateJoint(&rope);
    }

    b2World m_world;
    // In creation order. The bodies belong to m_world, which frees them.
    std::vector<SDirectBody> m_bodies;
};

// ----------------------------------------------------------- the test ---

// Every instance where the direct run's body puts it, in the engine's
// float conversions; the first difference is reported.
void ExpectSamePlaces(const CDirectScene& direct, int32_t frame, int32_t roomSpeed)
{
    // Multiplying by the inverse can round differently from dividing by kScale, and the comparison
    // is exact.
    const float inverse = 1.0f / kScale;
    for (const SDirectBody& b : direct.Bodies()) {
        const CInstance* instance = InstanceIdMap.Find(b.id);
        ASSERT_NE(instance, nullptr) << b.id;
        const float angle = b.body->GetAngle();
        const b2Vec2 offset = RotateOffset(b.offset, angle);
        const float x = b.body->GetPosition().x * inverse + offset.x;
        const float y = b.body->GetPosition().y * inverse + offset.y;
        ASSERT_EQ(instance->x, x) << "instance " << b.id << " frame " << frame << " room speed " << roomSpeed;
        ASSERT_EQ(instance->y, y) << "instance " << b.id << " frame " << frame << " room speed " << roomSpeed;
        // Image angles run against body angles: half a radian is about -28.6 degrees.
        ASSERT_EQ(instance->image_angle, angle * kPhysicsRadiansToImageAngle)
            << "instance " << b.id << " frame " << frame << " room speed " << roomSpeed;
    }
}

TEST(PhysicsSceneTest, InstancesFollowTheLibraryExactly)
{
    // One, one and a half, and half an update per frame, which covers whole, mixed and partial
    // steps.
    for (const int32_t roomSpeed : {60, 40, 120}) {
        CEngineHarness harness(SceneGame(roomSpeed));
        ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
        const CPhysicsWorld* world = Run_CurrentRoom->physicsWorld;
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->updateSpeed, kUpdateSpeed);
        for (int32_t object = 0; object < 4; ++object) {
            const int32_t slot = world->FindCategory(object);
            ASSERT_GE(slot, 0) << object;
            // The engine's words are wider than 32 bits, so the cast compares their low part only.
            EXPECT_EQ(uint32_t(world->categories[slot].category), kFilters[object].category) << object;
            EXPECT_EQ(uint32_t(world->categories[slot].mask), kFilters[object].mask) << object;
        }
        // Made after the boot, so that both runs start from their unstepped state.
        CDirectScene direct;
        bool moved = false;
        for (int32_t frame = 1; frame <= kFrames; ++frame) {
            ASSERT_EQ(harness.Step(1), 1);
            direct.Frame(roomSpeed);
            ExpectSamePlaces(direct, frame, roomSpeed);
            // A fatal check inside ExpectSamePlaces leaves only that function, so the test has to
            // stop itself here.
            if (HasFatalFailure()) return;
            // Remembers a turn in any frame, so a polygon swinging back to 0 still counts. Without
            // it, two scenes at rest would pass.
            moved = moved || InstanceIdMap.Find(kPolyId)->image_angle != 0.0f;
        }
        EXPECT_TRUE(moved) << "the polygon turns on its pivot";
        EXPECT_NE(harness.TraceText().find("Collision 1 obj_box"), std::string::npos) << "boxes report collisions";
    }
}

// A persistent instance carries no body out of a physics room: none in a
// room without physics, a new one in the next physics room's world.
TEST(PhysicsSceneTest, PersistentInstancesLeaveTheirBodyBehind)
{
    SHarnessGame game;
    game.sprites.push_back(SHarnessSprite{16, 16, 1});
    SHarnessObject keeper = PhysicsObjectOf("obj_keeper", 1, kBoxPoints, 1.0f, {});
    keeper.persistent = true;
    game.objects.push_back(keeper);
    auto physicsRoom = [](SWrittenRoom* written) { written->physics = true; };
    SHarnessRoom first = HarnessRoom("rm_first", {HarnessPlaced(0, 100001, 100, 100)});
    first.written = physicsRoom;
    SHarnessRoom last = HarnessRoom("rm_last", {});
    last.written = physicsRoom;
    // The positions here are the room numbers given to Command_GotoRoom: 1 is the plain room, 2
    // the second physics room.
    game.rooms = {first, HarnessRoom("rm_plain", {}), last};
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(2);
    // Looks the instance up afresh on each call, because its body is expected to change from room
    // to room. It needs the instance to exist, which is why that is asserted first in the plain
    // room.
    auto keeperBody = []() { return InstanceIdMap.Find(100001)->physicsBody; };
    ASSERT_NE(keeperBody(), nullptr);
    EXPECT_EQ(keeperBody()->world, Run_CurrentRoom->physicsWorld);
    EXPECT_GT(InstanceIdMap.Find(100001)->y, 100.0f) << "it falls";

    Command_GotoRoom(1);
    harness.Step(2);
    ASSERT_NE(InstanceIdMap.Find(100001), nullptr);
    EXPECT_EQ(Run_CurrentRoom->physicsWorld, nullptr);
    EXPECT_EQ(keeperBody(), nullptr);

    Command_GotoRoom(2);
    harness.Step(2);
    ASSERT_NE(keeperBody(), nullptr);
    EXPECT_EQ(keeperBody()->world, Run_CurrentRoom->physicsWorld);
    // rm_last places no instances of its own, so the one body is the keeper's; a second would mean
    // it was bound twice.
    EXPECT_EQ(Run_CurrentRoom->physicsWorld->world->GetBodyCount(), 1);
    harness.Step(5);
}

} // namespace
