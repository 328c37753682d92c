// The particle layer's behaviour: the fluid settling into a level pool,
// each particle flag and group flag in a small scene of its own with a
// property measured after a fixed number of steps, particles against every
// fixture kind, bodies floating and sinking, and the system's limits
// (maximum count, lifetimes, emptied groups).
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PhysicsTestWorld.h"

namespace {

constexpr float kRadius = 0.1f;  // metres
constexpr float kDiameter = 2.0f * kRadius;

// The scenes' helpers are public for the flag table's cases.
class CPhysicsParticleFluidTest : public CPhysicsTestWorld {
public:
    void SetUp() override
    {
        CPhysicsTestWorld::SetUp();
        World()->SetGravity(0.0f, 10.0f);
        Particles().SetRadius(kRadius);
    }

    using CPhysicsTestWorld::World;

    // A new world in place of the room's, for a test of several scenes.
    void FreshWorld()
    {
        delete m_room.physicsWorld;
        m_room.physicsWorld = new CPhysicsWorld(60, kScale);
        World()->SetGravity(0.0f, 10.0f);
        Particles().SetRadius(kRadius);
    }

    CPhysicsParticleSystem& Particles() { return World()->particles; }
    b2World* Library() { return World()->world; }

    // A static box of the half extents about (x, y), in metres.
    b2Body* StaticBox(float x, float y, float halfWidth, float halfHeight)
    {
        b2BodyDef definition;
        definition.position.Set(x, y);
        b2Body* body = Library()->CreateBody(&definition);
        b2PolygonShape box;
        box.SetAsBox(halfWidth, halfHeight);
        body->CreateFixture(&box, 0.0f);
        return body;
    }

    // An open container: floor top at y = 0, inner walls at x = 0 and
    // x = width.
    void Container(float width, float height)
    {
        StaticBox(0.5f * width, 0.5f, 0.5f * width + 1.0f, 0.5f);
        StaticBox(-0.5f, -0.5f * height, 0.5f, 0.5f * height + 1.0f);
        StaticBox(width + 0.5f, -0.5f * height, 0.5f, 0.5f * height + 1.0f);
    }

    CPhysicsParticleGroup* BoxGroup(uint32_t flags, uint32_t groupFlags, b2Vec2 centre, float halfWidth,
                                    float halfHeight, b2Vec2 velocity = b2Vec2(0, 0), float spin = 0.0f,
                                    SPhysicsParticleColour colour = {255, 255, 255, 255})
    {
        b2PolygonShape box;
        box.SetAsBox(halfWidth, halfHeight);
        return Group(flags, groupFlags, box, centre, velocity, spin, colour);
    }

    CPhysicsParticleGroup* CircleGroup(uint32_t flags, uint32_t groupFlags, b2Vec2 centre, float radius,
                                       b2Vec2 velocity = b2Vec2(0, 0), float spin = 0.0f,
                                       SPhysicsParticleColour colour = {255, 255, 255, 255})
    {
        b2CircleShape circle;
        circle.m_radius = radius;
        return Group(flags, groupFlags, circle, centre, velocity, spin, colour);
    }

    CPhysicsParticleGroup* Group(uint32_t flags, uint32_t groupFlags, const b2Shape& shape, b2Vec2 centre,
                                 b2Vec2 velocity, float spin, SPhysicsParticleColour colour)
    {
        SPhysicsParticleGroupDef def;
        def.flags = flags;
        def.groupFlags = groupFlags;
        def.position = centre;
        def.linearVelocity = velocity;
        def.angularVelocity = spin;
        def.colour = colour;
        def.shape = &shape;
        CPhysicsParticleGroup* group = Particles().CreateParticleGroup(def);
        EXPECT_NE(group, nullptr);
        return group;
    }

    int32_t Particle(uint32_t flags, b2Vec2 at, b2Vec2 velocity = b2Vec2(0, 0), int32_t category = 0)
    {
        SPhysicsParticleDef def;
        def.flags = flags;
        def.position = at;
        def.velocity = velocity;
        def.userData = category;
        return Particles().CreateParticle(def);
    }

    void Steps(int32_t count)
    {
        for (int32_t step = 0; step < count; ++step) Frame(60);
    }

    b2Vec2 P(int32_t i) { return Particles().GetPositionBuffer()[i]; }
    b2Vec2 V(int32_t i) { return Particles().GetVelocityBuffer()[i]; }

    // The group's extent: width and height of the box around it.
    static b2Vec2 Extent(const CPhysicsParticleGroup* group, const b2Vec2* p)
    {
        b2Vec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        for (int32_t i = group->GetBufferIndex(); i < group->GetBufferIndex() + group->GetParticleCount(); ++i) {
            lo = b2Min(lo, p[i]);
            hi = b2Max(hi, p[i]);
        }
        return hi - lo;
    }

    // The furthest particle of the group from its centre.
    static float Reach(const CPhysicsParticleGroup* group, const b2Vec2* p)
    {
        const b2Vec2 centre = group->GetCenter();
        float reach = 0.0f;
        for (int32_t i = group->GetBufferIndex(); i < group->GetBufferIndex() + group->GetParticleCount(); ++i)
            reach = std::max(reach, b2Distance(p[i], centre));
        return reach;
    }

    // The least distance between a particle of a and one of b.
    static float Closest(const CPhysicsParticleGroup* a, const CPhysicsParticleGroup* b, const b2Vec2* p)
    {
        float closest = 1e9f;
        for (int32_t i = a->GetBufferIndex(); i < a->GetBufferIndex() + a->GetParticleCount(); ++i)
            for (int32_t j = b->GetBufferIndex(); j < b->GetBufferIndex() + b->GetParticleCount(); ++j)
                closest = std::min(closest, b2Distance(p[i], p[j]));
        return closest;
    }

    // The mean distance from each particle to its nearest neighbour.
    float MeanNearest()
    {
        const int32_t n = Particles().GetParticleCount();
        float sum = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            float nearest = 1e9f;
            for (int32_t j = 0; j < n; ++j)
                if (j != i) nearest = std::min(nearest, b2Distance(P(i), P(j)));
            sum += nearest;
        }
        return sum / float(n);
    }
};

// ------------------------------------------------------------ the fluid

// A block of water dropped into a box spreads into a pool: level across
// the box, about the block's area, and at rest.
TEST_F(CPhysicsParticleFluidTest, ADroppedBlockSettlesIntoALevelPool)
{
    const float width = 4.0f;
    Container(width, 6.0f);
    CPhysicsParticleGroup* block = BoxGroup(0, 0, b2Vec2(0.8f, -2.0f), 0.75f, 0.75f);
    const float startArea = 1.5f * 1.5f;
    const int32_t count = block->GetParticleCount();
    Steps(900);
    ASSERT_EQ(Particles().GetParticleCount(), count);
    // The surface: the highest particle in each of eight columns.
    std::vector<float> surface(8, 1e9f);
    float slowest = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 p = P(i);
        ASSERT_TRUE(p.x > -kRadius && p.x < width + kRadius && p.y < kRadius) << i;
        const int32_t column = std::clamp(int32_t(p.x / width * 8.0f), 0, 7);
        surface[size_t(column)] = std::min(surface[size_t(column)], p.y);
        slowest = std::max(slowest, V(i).Length());
    }
    const auto [low, high] = std::minmax_element(surface.begin(), surface.end());
    EXPECT_LT(*high - *low, 1.5f * kDiameter) << "level to a diameter and a half";
    float mean = 0.0f;
    for (float s : surface) mean += s;
    mean /= 8.0f;
    const float area = width * (-mean + kRadius);
    EXPECT_GT(area, 0.8f * startArea);
    EXPECT_LT(area, 1.35f * startArea);
    EXPECT_LT(slowest, 0.2f) << "metres a second";
}

// Damping acts between touching particles only: two particles closing
// on each other lose closing speed, a lone one falls freely.
TEST_F(CPhysicsParticleFluidTest, DampingTakesClosingSpeedBetweenTouchingParticles)
{
    World()->SetGravity(0.0f, 0.0f);
    for (float damping : {0.0f, 1.0f}) {
        SCOPED_TRACE(damping);
        Particles().SetDamping(damping);
        const int32_t a = Particle(0, b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f));
        const int32_t b = Particle(0, b2Vec2(0.19f, 0.0f), b2Vec2(-1.0f, 0.0f));
        Particle(0, b2Vec2(50.0f, 0.0f), b2Vec2(0.0f, 1.0f));
        Frame(60);
        const float closing = V(a).x - V(b).x;
        EXPECT_NEAR(V(2).y, 1.0f, 1e-6);
        if (damping == 0.0f)
            EXPECT_NEAR(closing, 2.0f, 0.3f);
        else
            EXPECT_LT(closing, 1.95f);
        for (int32_t i = 0; i < 3; ++i) Particles().DestroyParticle(i);
        Frame(60);
    }
}

// The maximum count: a new particle in a full system takes the place of
// the oldest; lifetimes run out.
TEST_F(CPhysicsParticleFluidTest, AFullSystemDropsItsOldestAndLifetimesRunOut)
{
    World()->SetGravity(0.0f, 0.0f);
    Particles().SetMaxParticleCount(10);
    for (int32_t k = 0; k < 13; ++k) ASSERT_GE(Particle(0, b2Vec2(float(k), 0.0f), b2Vec2(0, 0), k), 0);
    ASSERT_EQ(Particles().GetParticleCount(), 10);
    std::vector<int32_t> kept(Particles().GetUserDataBuffer(), Particles().GetUserDataBuffer() + 10);
    EXPECT_EQ(kept, (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    Particles().SetParticleLifetime(0, 0.5f);
    Steps(29);
    EXPECT_EQ(Particles().GetParticleCount(), 10);
    Steps(2);
    EXPECT_EQ(Particles().GetParticleCount(), 9);
    EXPECT_EQ(Particles().GetUserDataBuffer()[0], 4);
    EXPECT_TRUE(Particles().Validate());
}

// A group whose last particle went is freed by the step unless it may be
// empty, and the world's entry for it becomes empty, to be reused.
TEST_F(CPhysicsParticleFluidTest, AnEmptiedGroupsEntryEmptiesUnlessItMayBeEmpty)
{
    World()->BeginParticleGroup(0, kPhysicsParticleGroupFlagCanBeEmpty, 100, 100, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0);
    World()->SetParticleGroupBox(20, 20);
    ASSERT_EQ(World()->EndParticleGroup(), 0);
    World()->BeginParticleGroup(0, 0, 500, 100, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0);
    ASSERT_EQ(World()->EndParticleGroup(), 1);
    World()->DeleteParticlesInCircle(0, 0, 10000);
    Frame(60);
    EXPECT_EQ(World()->GetParticleGroupCount(0), 0);
    EXPECT_NE(World()->GetParticleGroup(0), nullptr) << "may be empty";
    EXPECT_EQ(World()->GetParticleGroup(1), nullptr);
    EXPECT_EQ(World()->GetParticleGroupFlags(1), 0u);
    EXPECT_EQ(World()->EndParticleGroup(), 1) << "the entry is reused";
}

// ------------------------------------------------------ fixtures, bodies

// A block of water poured onto a static fixture of each shape kind: no
// particle ever gets inside the shape (or, for the thin ones, below the
// line inside its span).
TEST_F(CPhysicsParticleFluidTest, ParticlesStayOutOfEveryFixtureKind)
{
    for (int32_t kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        FreshWorld();
        b2BodyDef definition;
        b2Body* body = Library()->CreateBody(&definition);
        b2CircleShape circle;
        circle.m_radius = 1.0f;
        circle.m_p.Set(0.0f, 1.0f);
        b2PolygonShape box;
        box.SetAsBox(2.0f, 0.5f, b2Vec2(0.0f, 0.5f), 0.1f);
        b2EdgeShape edge;
        edge.SetTwoSided(b2Vec2(-2.0f, 0.0f), b2Vec2(2.0f, 0.0f));
        b2ChainShape chain;
        const b2Vec2 points[4] = {b2Vec2(-2.0f, -0.5f), b2Vec2(-0.5f, 0.0f), b2Vec2(0.5f, 0.0f), b2Vec2(2.0f, -0.5f)};
        chain.CreateChain(points, 4, points[0], points[3]);
        const b2Shape* shapes[4] = {&circle, &box, &edge, &chain};
        body->CreateFixture(shapes[kind], 0.0f);
        BoxGroup(0, 0, b2Vec2(0.0f, -1.2f), 0.5f, 0.5f, b2Vec2(0.0f, 3.0f));
        for (int32_t step = 0; step < 120; ++step) {
            Frame(60);
            for (int32_t i = 0; i < Particles().GetParticleCount(); ++i) {
                const b2Vec2 p = P(i);
                bool inside = false;
                if (kind == 0) inside = b2Distance(p, circle.m_p) < 1.0f;
                if (kind == 1) inside = box.TestPoint(body->GetTransform(), p);
                if (kind == 2) inside = std::fabs(p.x) < 1.9f && p.y > 0.0f;
                if (kind == 3) inside = std::fabs(p.x) < 0.4f && p.y > 0.0f;
                ASSERT_FALSE(inside) << "step " << step << " particle " << i << " at " << p.x << ", " << p.y;
            }
        }
    }
}

// A pool 1.5 m deep, and a box 0.4 m square dropped onto it: the box's
// centre's depth below the pool's surface after the steps.
float BoxDepth(CPhysicsParticleFluidTest& s, float density, int32_t steps, float* surface)
{
    s.Container(3.0f, 6.0f);
    s.BoxGroup(0, 0, b2Vec2(1.5f, -0.75f), 1.45f, 0.75f);
    s.Steps(120);
    *surface = 0.0f;
    for (int32_t i = 0; i < s.Particles().GetParticleCount(); ++i) *surface = std::min(*surface, s.P(i).y);
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    definition.position.Set(1.5f, *surface - 0.3f);
    b2Body* body = s.Library()->CreateBody(&definition);
    b2PolygonShape box;
    box.SetAsBox(0.2f, 0.2f);
    body->CreateFixture(&box, density);
    s.Steps(steps);
    return body->GetPosition().y - *surface;
}

// Particles push bodies by the impulses they exchange: a box half as
// dense as the water floats with its centre near the surface, one three
// times as dense sinks, slowly, to the floor.
TEST_F(CPhysicsParticleFluidTest, ALightBoxFloatsAndAHeavyOneSinksSlowly)
{
    float surface = 0.0f;
    const float light = BoxDepth(*this, 0.5f, 300, &surface);
    if (getenv("PARTICLE_CASES") != nullptr) printf("light %g surface %g\n", double(light), double(surface));
    EXPECT_GT(light, -0.2f);
    EXPECT_LT(light, 0.15f);
    FreshWorld();
    const float early = BoxDepth(*this, 3.0f, 20, &surface);
    FreshWorld();
    const float heavy = BoxDepth(*this, 3.0f, 300, &surface);
    if (getenv("PARTICLE_CASES") != nullptr) printf("heavy %g early %g surface %g\n", double(heavy), double(early), double(surface));
    EXPECT_GT(heavy, 0.6f) << "sunk";
    EXPECT_LT(early, 0.3f) << "slowly: not through the water in a third of a second";
}

// The particle density is the water's: a box one and a half times as
// dense as water of density 1 sinks, and floats on water of density 3.
TEST_F(CPhysicsParticleFluidTest, TheParticleDensityIsWhatBodiesFloatOn)
{
    float surface = 0.0f;
    const float thin = BoxDepth(*this, 1.5f, 300, &surface);
    FreshWorld();
    Particles().SetDensity(3.0f);
    const float dense = BoxDepth(*this, 1.5f, 300, &surface);
    if (getenv("PARTICLE_CASES") != nullptr) printf("thin %g dense %g\n", double(thin), double(dense));
    EXPECT_GT(thin, 0.6f);
    EXPECT_LT(dense, 0.15f);
}

// ----------------------------------------------------------- the flags

struct SFlagCase {
    const char* name;
    // Builds the scene and answers the property after the steps.
    std::function<float(CPhysicsParticleFluidTest&)> run;
    float low, high;
};

void PrintTo(const SFlagCase& c, std::ostream* out) { *out << c.name; }

// A group's height after falling onto a floor, over its height before:
// water splashes flat, springs and elastic groups keep their shape.
float KeptHeight(CPhysicsParticleFluidTest& s, uint32_t flags)
{
    s.Container(6.0f, 8.0f);
    CPhysicsParticleGroup* group = s.BoxGroup(flags, 0, b2Vec2(3.0f, -0.9f), 0.6f, 0.6f);
    const float before = CPhysicsParticleFluidTest::Extent(group, s.Particles().GetPositionBuffer()).y;
    s.Steps(240);
    return CPhysicsParticleFluidTest::Extent(group, s.Particles().GetPositionBuffer()).y / before;
}

// A spinning disc in zero gravity: how far its furthest particle is after
// the steps, over its radius.
float SpunReach(CPhysicsParticleFluidTest& s, uint32_t flags, int32_t steps)
{
    s.World()->SetGravity(0.0f, 0.0f);
    CPhysicsParticleGroup* group = s.CircleGroup(flags, 0, b2Vec2(0.0f, 0.0f), 0.6f, b2Vec2(0, 0), 2.0f);
    s.Steps(steps);
    return CPhysicsParticleFluidTest::Reach(group, s.Particles().GetPositionBuffer()) / 0.6f;
}

// Two blocks sliding past each other along their touching faces in zero
// gravity: their relative speed after a second over the starting one.
float ShearLeft(CPhysicsParticleFluidTest& s, uint32_t flags)
{
    s.World()->SetGravity(0.0f, 0.0f);
    CPhysicsParticleGroup* top = s.BoxGroup(flags, 0, b2Vec2(0.0f, -0.1f), 1.0f, 0.08f, b2Vec2(0.5f, 0.0f));
    CPhysicsParticleGroup* bottom = s.BoxGroup(flags, 0, b2Vec2(0.0f, 0.05f), 1.0f, 0.08f, b2Vec2(-0.5f, 0.0f));
    s.Steps(60);
    return (top->GetLinearVelocity().x - bottom->GetLinearVelocity().x) / 1.0f;
}

// Twenty particles thrown at 20 m/s at a line of wall particles across
// x = 0 in zero gravity: how many are past it after a second.
float Leaked(CPhysicsParticleFluidTest& s, uint32_t lineFlags)
{
    s.World()->SetGravity(0.0f, 0.0f);
    for (float y = -1.5f; y <= 1.5f; y += 0.15f) s.Particle(kPhysicsParticleFlagWall | lineFlags, b2Vec2(0.0f, y));
    for (int32_t k = 0; k < 20; ++k)
        s.Particle(0, b2Vec2(-0.3f - 0.01f * float(k), -1.0f + 0.1f * float(k)), b2Vec2(20.0f, 0.0f));
    s.Steps(60);
    int32_t past = 0;
    for (int32_t i = 0; i < s.Particles().GetParticleCount(); ++i) past += s.P(i).x > 0.0f ? 1 : 0;
    return float(past);
}

// Two blocks of the flags meeting head on at 1 m/s each in zero
// gravity: their speed apart after a second (negative: still closing).
float Rebound(CPhysicsParticleFluidTest& s, uint32_t flags)
{
    s.World()->SetGravity(0.0f, 0.0f);
    CPhysicsParticleGroup* left = s.BoxGroup(flags, 0, b2Vec2(-0.5f, 0.0f), 0.3f, 0.3f, b2Vec2(1.0f, 0.0f));
    CPhysicsParticleGroup* right = s.BoxGroup(flags, 0, b2Vec2(0.5f, 0.0f), 0.3f, 0.3f, b2Vec2(-1.0f, 0.0f));
    s.Steps(60);
    return right->GetLinearVelocity().x - left->GetLinearVelocity().x;
}

// A block of the group flags dropped into a pool of water: the closest
// a water particle comes to one of the block's, in diameters.
float Mixed(CPhysicsParticleFluidTest& s, uint32_t groupFlags)
{
    s.Container(2.0f, 6.0f);
    CPhysicsParticleGroup* pool = s.BoxGroup(0, 0, b2Vec2(1.0f, -0.5f), 0.95f, 0.45f);
    CPhysicsParticleGroup* block = s.BoxGroup(0, groupFlags, b2Vec2(1.0f, -1.6f), 0.3f, 0.3f);
    s.Steps(180);
    return CPhysicsParticleFluidTest::Closest(pool, block, s.Particles().GetPositionBuffer()) / kDiameter;
}

// A particle of the flags just under a wall particle, under gravity: its
// distance from the wall particle after two seconds.
float Hanging(CPhysicsParticleFluidTest& s, uint32_t flags)
{
    s.Particle(kPhysicsParticleFlagWall, b2Vec2(0.0f, 0.0f));
    s.Particle(flags, b2Vec2(0.0f, 0.15f));
    s.Steps(120);
    return b2Distance(s.P(0), s.P(1));
}

// A tall heap of the flags in a narrow box: its particles' mean distance
// to their nearest neighbour, in diameters.
float HeapSpacing(CPhysicsParticleFluidTest& s, uint32_t flags)
{
    s.Container(1.0f, 4.0f);
    s.BoxGroup(flags, 0, b2Vec2(0.5f, -1.0f), 0.45f, 0.9f);
    s.Steps(300);
    return s.MeanNearest() / kDiameter;
}

const SFlagCase kFlagCases[] = {
        {"zombie: gone at the next step",
         [](CPhysicsParticleFluidTest& s) {
              s.Particle(kPhysicsParticleFlagZombie, b2Vec2(0, 0));
             s.Particle(0, b2Vec2(1, 0));
             s.Steps(1);
             return float(s.Particles().GetParticleCount());
         },
         1, 1},
        {"wall: a wall particle under a falling one does not move",
         [](CPhysicsParticleFluidTest& s) {
              const int32_t wall = s.Particle(kPhysicsParticleFlagWall, b2Vec2(0, 0));
             s.Particle(0, b2Vec2(0.05f, -1.0f));
             s.Steps(120);
             return b2Distance(s.Particles().GetPositionBuffer()[wall], b2Vec2(0, 0));
         },
         0, 0},
        {"water: a dropped block splashes flat", [](CPhysicsParticleFluidTest& s) { return KeptHeight(s, 0); }, 0,
         0.6f},
        {"spring: a dropped block keeps its height",
         [](CPhysicsParticleFluidTest& s) { return KeptHeight(s, kPhysicsParticleFlagSpring); }, 0.85f, 1.1f},
        {"elastic: a dropped block springs back to its height",
         [](CPhysicsParticleFluidTest& s) { return KeptHeight(s, kPhysicsParticleFlagElastic); }, 0.85f, 1.1f},
        {"water: sliding blocks keep sliding", [](CPhysicsParticleFluidTest& s) { return ShearLeft(s, 0); }, 0.5f,
         1.01f},
        {"viscous: sliding blocks are slowed to one speed",
         [](CPhysicsParticleFluidTest& s) { return ShearLeft(s, kPhysicsParticleFlagViscous); }, 0, 0.3f},
        {"water: a spun disc flies apart", [](CPhysicsParticleFluidTest& s) { return SpunReach(s, 0, 90); }, 1.6f,
         100},
        {"tensile: a spun disc holds together as a droplet",
         [](CPhysicsParticleFluidTest& s) { return SpunReach(s, kPhysicsParticleFlagTensile, 90); }, 0.8f, 1.35f},
        {"powder: grains of a heap keep a diameter apart",
         [](CPhysicsParticleFluidTest& s) { return HeapSpacing(s, kPhysicsParticleFlagPowder); }, 0.85f, 1.1f},
        {"water: a heap sits closer than a diameter",
         [](CPhysicsParticleFluidTest& s) { return HeapSpacing(s, 0); }, 0.6f, 0.8f},
        {"static pressure: a heap is held apart by its pressure",
         [](CPhysicsParticleFluidTest& s) { return HeapSpacing(s, kPhysicsParticleFlagStaticPressure); }, 0.74f,
         1.0f},
        {"colour mixing: two touching drops converge to one colour",
         [](CPhysicsParticleFluidTest& s) {
             s.Container(0.8f, 4.0f);
             s.BoxGroup(kPhysicsParticleFlagColourMixing, 0, b2Vec2(0.2f, -0.3f), 0.18f, 0.3f, b2Vec2(0, 0), 0,
                        {255, 0, 0, 255});
             s.BoxGroup(kPhysicsParticleFlagColourMixing, 0, b2Vec2(0.6f, -0.3f), 0.18f, 0.3f, b2Vec2(0, 0), 0,
                        {0, 0, 255, 255});
             s.Steps(300);
             int32_t low = 255, high = 0;
             for (int32_t i = 0; i < s.Particles().GetParticleCount(); ++i) {
                 const SPhysicsParticleColour c = s.Particles().GetColourBuffer()[i];
                 low = std::min({low, int32_t(c.r), int32_t(c.b)});
                 high = std::max({high, int32_t(c.r), int32_t(c.b)});
             }
             return float(high - low);
         },
         0, 24},
        {"water: touching drops keep their colours",
         [](CPhysicsParticleFluidTest& s) {
             s.World()->SetGravity(0.0f, 0.0f);
             s.CircleGroup(0, 0, b2Vec2(-0.2f, 0.0f), 0.25f, b2Vec2(0, 0), 0, {255, 0, 0, 255});
             s.CircleGroup(0, 0, b2Vec2(0.2f, 0.0f), 0.25f, b2Vec2(0, 0), 0, {0, 0, 255, 255});
             s.Steps(10);
             return float(s.Particles().GetColourBuffer()[0].r);
         },
         255, 255},
        {"destruction listener: only flagged particles report, however they go",
         [](CPhysicsParticleFluidTest& s) {
             struct CListener : IPhysicsParticleDestructionListener {
                 std::vector<int32_t> told;
                 void ParticleDestroyed(int32_t, int32_t category) override { told.push_back(category); }
             } listener;
             s.Particles().SetDestructionListener(&listener);
             s.Particle(kPhysicsParticleFlagDestructionListener, b2Vec2(0, 0), b2Vec2(0, 0), 1);
             s.Particle(0, b2Vec2(1, 0), b2Vec2(0, 0), 2);
             s.Particle(kPhysicsParticleFlagDestructionListener, b2Vec2(2, 0), b2Vec2(0, 0), 3);
             s.Particle(kPhysicsParticleFlagDestructionListener, b2Vec2(3, 0), b2Vec2(0, 0), 4);
             s.Particles().SetParticleLifetime(3, 0.1f);
             s.Particles().DestroyParticle(0);
             s.Particles().DestroyParticle(1);
             s.Steps(10);
             s.Particles().SetDestructionListener(nullptr);
             return listener.told == std::vector<int32_t>{1, 4} ? 1.0f : 0.0f;
         },
         1, 1},
        {"barrier: fast particles never cross a barrier line",
         [](CPhysicsParticleFluidTest& s) { return Leaked(s, kPhysicsParticleFlagBarrier); }, 0, 0},
        {"wall: fast particles leak through a wall line without the barrier",
         [](CPhysicsParticleFluidTest& s) { return Leaked(s, 0); }, 1, 20},
        {"reactive: a particle touching a wall one bonds and hangs from it",
         [](CPhysicsParticleFluidTest& s) { return Hanging(s, kPhysicsParticleFlagReactive) / kDiameter; }, 0.5f,
         1.2f},
        {"water: a particle under a wall one falls away",
         [](CPhysicsParticleFluidTest& s) { return Hanging(s, 0) / kDiameter; }, 10, 1000},
        {"repulsive: blocks meeting head on rebound",
         [](CPhysicsParticleFluidTest& s) { return Rebound(s, kPhysicsParticleFlagRepulsive); }, 0.9f, 2.5f},
        {"water: blocks meeting head on rebound less",
         [](CPhysicsParticleFluidTest& s) { return Rebound(s, 0); }, -0.1f, 0.75f},
        {"solid group: a block dropped into water does not mix",
         [](CPhysicsParticleFluidTest& s) { return Mixed(s, kPhysicsParticleGroupFlagSolid); }, 0.9f, 10},
        {"water group: a block dropped into water mixes",
         [](CPhysicsParticleFluidTest& s) { return Mixed(s, 0); }, 0, 0.8f},
        {"rigid group: turns as one and reports its angle",
         [](CPhysicsParticleFluidTest& s) {
             s.World()->SetGravity(0.0f, 0.0f);
             CPhysicsParticleGroup* group = s.BoxGroup(0, kPhysicsParticleGroupFlagRigid, b2Vec2(1.0f, 1.0f), 0.5f,
                                                       0.2f, b2Vec2(0.5f, 0.0f), 0.5f * b2_pi);
             const b2Vec2* p = s.Particles().GetPositionBuffer();
             const int32_t first = group->GetBufferIndex(), last = first + group->GetParticleCount() - 1;
             const float span = b2Distance(p[first], p[last]);
             s.Steps(60);
             EXPECT_NEAR(b2Distance(p[first], p[last]), span, 0.01f * span);
             EXPECT_NEAR(group->GetAngularVelocity(), 0.5f * b2_pi, 0.02f);
             EXPECT_NEAR(group->GetLinearVelocity().x, 0.5f, 0.01f);
             EXPECT_NEAR(group->GetCenter().x, 1.5f, 0.02f);
             EXPECT_NEAR(group->GetPosition().x, 1.5f, 0.02f);
             return group->GetAngle();
         },
         0.5f * b2_pi - 0.02f, 0.5f * b2_pi + 0.02f},
        {"can-be-empty group: stays when its particles go",
         [](CPhysicsParticleFluidTest& s) {
             CPhysicsParticleGroup* kept = s.BoxGroup(0, kPhysicsParticleGroupFlagCanBeEmpty, b2Vec2(0, 0), 0.2f, 0.2f);
             CPhysicsParticleGroup* gone = s.BoxGroup(0, 0, b2Vec2(5, 0), 0.2f, 0.2f);
             b2CircleShape everywhere;
             everywhere.m_radius = 100.0f;
             b2Transform at;
             at.SetIdentity();
             s.Particles().DestroyParticlesInShape(everywhere, at);
             s.Steps(1);
             return (s.Particles().HoldsGroup(kept) ? 1.0f : 0.0f) + (s.Particles().HoldsGroup(gone) ? 2.0f : 0.0f);
         },
         1, 1},
        {"group join: the joined group keeps every particle where it was",
         [](CPhysicsParticleFluidTest& s) {
             s.World()->SetGravity(0.0f, 0.0f);
             CPhysicsParticleGroup* a = s.BoxGroup(0, 0, b2Vec2(0, 0), 0.2f, 0.2f);
             s.Particle(0, b2Vec2(3, 3));
             CPhysicsParticleGroup* b = s.CircleGroup(0, 0, b2Vec2(1, 0), 0.2f);
             const int32_t total = a->GetParticleCount() + b->GetParticleCount();
             const b2Vec2 sum = float(a->GetParticleCount()) * a->GetCenter() +
                                float(b->GetParticleCount()) * b->GetCenter();
             s.Particles().JoinParticleGroups(a, b);
             EXPECT_TRUE(s.Particles().Validate());
             EXPECT_EQ(a->GetParticleCount(), total);
             EXPECT_LT(b2Distance(float(total) * a->GetCenter(), sum), 1e-3f);
             s.Steps(5);
             return float(a->GetParticleCount() - total);
         },
         0, 0},
};

class CPhysicsParticleFlagTest : public CPhysicsParticleFluidTest, public ::testing::WithParamInterface<SFlagCase> {};

TEST_P(CPhysicsParticleFlagTest, ActsInItsScene)
{
    const SFlagCase& c = GetParam();
    const float got = c.run(*this);
    if (getenv("PARTICLE_CASES") != nullptr) printf("%s: %g\n", c.name, double(got));
    EXPECT_GE(got, c.low) << c.name;
    EXPECT_LE(got, c.high) << c.name;
    EXPECT_TRUE(Particles().Validate());
}

INSTANTIATE_TEST_SUITE_P(Flags, CPhysicsParticleFlagTest, ::testing::ValuesIn(kFlagCases),
                         [](const ::testing::TestParamInfo<SFlagCase>& param) {
                             std::string name;
                             for (const char* c = param.param.name; *c != ':' && *c != 0; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name + "_" + std::to_string(param.index);
                         });

}  // namespace
