// physics_particles_fluid: one step of the physics particle layer with
// 10,000 water particles settling in an open box of three static walls,
// in milliseconds per step over 600 steps from the same grid. The peer is
// the same particles in the same box stepped by the plain layer the fluid
// replaced (gravity, closing speeds taken away, overlaps moved apart four
// rounds a step, pushes out of the walls), kept here as it was: the fluid
// does more per particle (weights, pressure, damping, fixture contacts
// found once and reused), and its goal is to stay within four times it.
//
// physics_particle_draw: physics_particle_draw's operation over 10,000
// particles, microseconds of CPU to fill the vertex batch (four requests
// of whole quads). The peer is a plain loop that writes the same six
// vertices a particle into the same four requests.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Physics/PhysicsParticles.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

namespace {

// ------------------------------------------------------------ stepping ---

constexpr int32_t kFluidParticles = 10000;
constexpr int32_t kFluidColumns = 100;
constexpr float kRadius = 0.05f;  // metres
constexpr int64_t kFluidSteps = 600;
constexpr float kStep = 1.0f / 60.0f;

// Particle k's place on a grid of touching circles above the floor.
b2Vec2 GridPlace(int32_t k)
{
    return b2Vec2(0.1f + 2.0f * kRadius * float(k % kFluidColumns),
                  -0.1f - 2.0f * kRadius * float(k / kFluidColumns));
}

// The floor at y = 0 and walls at x = 0 and x = 10.2, each a static box.
std::unique_ptr<b2World> Container()
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
    const float walls[3][4] = {{5.1f, 0.5f, 6.0f, 0.5f}, {-0.5f, -6.0f, 0.5f, 6.5f}, {10.7f, -6.0f, 0.5f, 6.5f}};
    for (const auto& w : walls) {
        b2BodyDef definition;
        definition.position.Set(w[0], w[1]);
        b2PolygonShape box;
        box.SetAsBox(w[2], w[3]);
        world->CreateBody(&definition)->CreateFixture(&box, 0.0f);
    }
    return world;
}

// The particle layer as it was before it had a fluid: gravity and linear
// damping, touching pairs losing their closing speed, the pairs moved
// apart by half their overlap four rounds a step, and particles pushed out
// of fixtures. What it did per particle is the peer of what the fluid does.
class CPlainLayer {
public:
    explicit CPlainLayer(float radius) : m_radius(radius) {}

    void Add(const b2Vec2& p)
    {
        m_positions.push_back(p);
        m_velocities.emplace_back(0.0f, 0.0f);
    }

    void Step(b2World* world, float dt)
    {
        const b2Vec2 gravity = world->GetGravity();
        const float factor = 1.0f / (1.0f + dt * m_damping);
        for (b2Vec2& v : m_velocities) v = factor * (v + dt * gravity);
        FindContacts();
        for (const SContact& c : m_contacts) {
            float distance;
            const b2Vec2 normal = NormalOf(c.i, c.j, &distance);
            const float closing = b2Dot(m_velocities[size_t(c.j)] - m_velocities[size_t(c.i)], normal);
            if (closing >= 0.0f) continue;
            m_velocities[size_t(c.i)] += (0.5f * closing) * normal;
            m_velocities[size_t(c.j)] -= (0.5f * closing) * normal;
        }
        for (size_t i = 0; i < m_positions.size(); ++i) m_positions[i] += dt * m_velocities[i];
        const float diameter = 2.0f * m_radius;
        for (int32_t round = 0; round < 4; ++round) {
            for (const SContact& c : m_contacts) {
                float distance;
                const b2Vec2 normal = NormalOf(c.i, c.j, &distance);
                if (distance >= diameter) continue;
                const b2Vec2 move = (0.5f * (diameter - distance)) * normal;
                m_positions[size_t(c.i)] -= 0.5f * move;
                m_positions[size_t(c.j)] += 0.5f * move;
                m_velocities[size_t(c.i)] -= (0.5f / dt) * move;
                m_velocities[size_t(c.j)] += (0.5f / dt) * move;
            }
        }
        const b2Vec2 extent(m_radius, m_radius);
        for (size_t i = 0; i < m_positions.size(); ++i) {
            CPushOut push(&m_positions[i], &m_velocities[i], m_radius);
            const b2AABB box = {m_positions[i] - extent, m_positions[i] + extent};
            world->QueryAABB(&push, box);
        }
    }

private:
    struct SProxy {
        uint64_t tag;
        int32_t index;
    };
    struct SContact {
        int32_t i, j;
    };

    static int64_t CellOf(float value, float inverse)
    {
        return int64_t(std::clamp(std::floor(value * inverse), -1073741824.0f, 1073741824.0f));
    }
    static uint64_t TagOf(int64_t cx, int64_t cy)
    {
        const int64_t bias = int64_t(1) << 31;
        return uint64_t(cy + bias) << 32 | uint64_t(cx + bias);
    }

    void FindContacts()
    {
        const float diameter = 2.0f * m_radius;
        const float inverse = 1.0f / diameter;
        const size_t n = m_positions.size();
        m_proxies.resize(n);
        for (size_t i = 0; i < n; ++i)
            m_proxies[i] = {TagOf(CellOf(m_positions[i].x, inverse), CellOf(m_positions[i].y, inverse)), int32_t(i)};
        std::sort(m_proxies.begin(), m_proxies.end(), [](const SProxy& a, const SProxy& b) {
            return a.tag < b.tag || (a.tag == b.tag && a.index < b.index);
        });
        m_contacts.clear();
        auto meet = [&](int32_t i, int32_t j) {
            if (b2DistanceSquared(m_positions[size_t(i)], m_positions[size_t(j)]) >= diameter * diameter) return;
            m_contacts.push_back({std::min(i, j), std::max(i, j)});
        };
        const auto tagBelow = [](const SProxy& proxy, uint64_t tag) { return proxy.tag < tag; };
        for (size_t a = 0; a < n; ++a) {
            const uint64_t tag = m_proxies[a].tag;
            size_t b = a + 1;
            for (; b < n && m_proxies[b].tag <= tag + 1; ++b) meet(m_proxies[a].index, m_proxies[b].index);
            const uint64_t below = tag + (uint64_t(1) << 32);
            auto c = std::lower_bound(m_proxies.begin() + ptrdiff_t(b), m_proxies.end(), below - 1, tagBelow);
            for (; c != m_proxies.end() && c->tag <= below + 1; ++c) meet(m_proxies[a].index, c->index);
        }
    }

    b2Vec2 NormalOf(int32_t i, int32_t j, float* distance) const
    {
        const b2Vec2 d = m_positions[size_t(j)] - m_positions[size_t(i)];
        *distance = d.Length();
        return *distance > b2_epsilon ? (1.0f / *distance) * d : b2Vec2(1.0f, 0.0f);
    }

    // One particle against the fixtures under its box.
    class CPushOut : public b2QueryCallback {
    public:
        CPushOut(b2Vec2* position, b2Vec2* velocity, float radius) : m_position(position), m_velocity(velocity)
        {
            m_circle.m_radius = radius;
        }

        bool ReportFixture(b2Fixture* fixture) override
        {
            const b2Shape* shape = fixture->GetShape();
            if (shape->GetType() != b2Shape::e_polygon) return true;
            const b2Transform& xfA = fixture->GetBody()->GetTransform();
            b2Transform xfB;
            xfB.Set(*m_position, 0.0f);
            b2Manifold manifold;
            manifold.pointCount = 0;
            b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shape), xfA, &m_circle, xfB);
            if (manifold.pointCount == 0) return true;
            b2WorldManifold world;
            world.Initialize(&manifold, xfA, shape->m_radius, xfB, m_circle.m_radius);
            if (!(world.separations[0] < 0.0f)) return true;
            *m_position -= world.separations[0] * world.normal;
            const float into = b2Dot(*m_velocity, world.normal);
            if (into < 0.0f) *m_velocity -= into * world.normal;
            return true;
        }

    private:
        b2Vec2* m_position;
        b2Vec2* m_velocity;
        b2CircleShape m_circle;
    };

    float m_radius;
    float m_damping = 1.0f;
    std::vector<b2Vec2> m_positions;
    std::vector<b2Vec2> m_velocities;
    std::vector<SProxy> m_proxies;
    std::vector<SContact> m_contacts;
};

// Each iteration is one step of the same 10,000 particles settling in the
// same box; the library world holds only the box.
void FluidOurs(benchmark::State& state)
{
    CBenchWorld bench;
    auto world = Container();
    CPhysicsParticleSystem particles;
    particles.SetRadius(kRadius);
    for (int32_t k = 0; k < kFluidParticles; ++k) {
        SPhysicsParticleDef def;
        def.position = GridPlace(k);
        particles.CreateParticle(def);
    }
    for (auto _ : state) {
        world->Step(kStep, kPhysicsIterations, kPhysicsIterations);
        particles.Step(world.get(), kStep);
    }
    benchmark::DoNotOptimize(particles.GetPositionBuffer()[0]);
}

void FluidPeer(benchmark::State& state)
{
    CBenchWorld bench;
    auto world = Container();
    CPlainLayer particles(kRadius);
    for (int32_t k = 0; k < kFluidParticles; ++k) particles.Add(GridPlace(k));
    for (auto _ : state) {
        world->Step(kStep, kPhysicsIterations, kPhysicsIterations);
        particles.Step(world.get(), kStep);
    }
}

// ------------------------------------------------------------- drawing ---

constexpr int32_t kDrawn = 10000;
constexpr int32_t kQuadsPerRequest = kBatchMaxVertices / 6;

// A world of 10,000 particles on a 100 x 100 grid and a one-frame sprite
// over a 4 x 4 white page, with the drawing device up.
class CDrawScene {
public:
    CDrawScene()
    {
        const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
        const int32_t page = Texture_CreateFromData(4, 4, white.data(), uint32_t(white.size()));
        m_entry = ZQTPageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
        m_sprite = Sprite_CreateEmpty();
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->frameCount = 1;
        sprite->pageEntries =
            static_cast<ZQTPageEntry**>(MemoryManager_Alloc(sizeof(ZQTPageEntry*), __FILE__, __LINE__, true));
        sprite->pageEntries[0] = &m_entry;
        m_world = new CPhysicsWorld(60, 0.1f);
        m_world->particles.SetRadius(0.01f);
        for (int32_t k = 0; k < kDrawn; ++k)
            m_world->CreateParticle(0, 0xFFFFFF, 0, 0.5f + float(k % 100), 0.5f + float(k / 100), 0, 0, 1);
    }
    ~CDrawScene()
    {
        delete m_world;
        Sprite_Init();
    }

    CPhysicsWorld* m_world;
    ZQTPageEntry m_entry;
    int32_t m_sprite;
};

void DrawOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CDrawScene scene;
    for (auto _ : state) {
        scene.m_world->DrawParticles(0xFFFFFFFF, 0, scene.m_sprite, 0);
        state.PauseTiming();
        Batch_Flush();
        state.ResumeTiming();
    }
}

// The same quads written by a plain loop into requests of the same sizes.
void DrawPeer(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CDrawScene scene;
    const TextureEntry* page = Texture_GetEntry(scene.m_entry.textureId);
    const b2Vec2* positions = scene.m_world->particles.GetPositionBuffer();
    const float inverse = 1.0f / scene.m_world->pixelToMetres;
    for (auto _ : state) {
        for (int32_t first = 0; first < kDrawn; first += kQuadsPerRequest) {
            const int32_t quads = std::min(kQuadsPerRequest, kDrawn - first);
            auto* out = reinterpret_cast<SBatchVertex*>(
                Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, page->texture, kBatchTexturedLayout, quads * 6));
            for (int32_t i = first; i < first + quads; ++i) {
                const float l = positions[i].x * inverse, t = positions[i].y * inverse;
                const float r = l + 4.0f, b = t + 4.0f, z = CurrentDrawDepth;
                *out++ = {l, t, z, 0xFFFFFFFFu, 0.0f, 0.0f};
                *out++ = {r, t, z, 0xFFFFFFFFu, 1.0f, 0.0f};
                *out++ = {r, b, z, 0xFFFFFFFFu, 1.0f, 1.0f};
                *out++ = {r, b, z, 0xFFFFFFFFu, 1.0f, 1.0f};
                *out++ = {l, b, z, 0xFFFFFFFFu, 0.0f, 1.0f};
                *out++ = {l, t, z, 0xFFFFFFFFu, 0.0f, 0.0f};
            }
        }
        state.PauseTiming();
        Batch_Flush();
        state.ResumeTiming();
    }
}

}  // namespace

// Ours does far more work per particle than the plain separation layer.
BENCH_GOAL_RATIO("physics_particles_fluid", 4.0);
BENCHMARK(FluidOurs)->Name("physics_particles_fluid/ours")->Iterations(kFluidSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(FluidPeer)->Name("physics_particles_fluid/peer")->Iterations(kFluidSteps)->Unit(benchmark::kMillisecond);
// Goal: at most 1.2, in four batch requests.
BENCH_GOAL_RATIO("physics_particle_draw", 1.2);
BENCHMARK(DrawOurs)->Name("physics_particle_draw/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawPeer)->Name("physics_particle_draw/peer")->Unit(benchmark::kMicrosecond);
