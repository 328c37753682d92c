// physics_particles_step: one sub-step of the physics particle layer with
// 5,000 particles settling in an open box of three static walls, in
// milliseconds. The peer is the library stepping 5,000 circle bodies of
// the same radius in the same box (b2World::Step with the world's own
// iterations): what the same heap costs as rigid bodies. Both start from
// the same grid and are rebuilt every kFramesPerScene frames, outside the
// timing, so both time the same stretch of settling.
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

constexpr int32_t kParticles = 5000;
constexpr float kRadius = 0.1f;  // metres
constexpr int32_t kColumns = 80;
constexpr int32_t kFramesPerScene = 200;
constexpr int64_t kFrames = 2 * kFramesPerScene;
constexpr float kStep = 1.0f / 60.0f;

// Particle k's place on a grid of touching circles above the floor.
b2Vec2 GridPlace(int32_t k)
{
    return b2Vec2(0.15f + 2.0f * kRadius * float(k % kColumns), -0.15f - 2.0f * kRadius * float(k / kColumns));
}

// The floor at y = 0 and walls at x = 0 and x = 16.2, each a static box.
std::unique_ptr<b2World> Container()
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
    const float walls[3][4] = {{8.1f, 0.5f, 9.0f, 0.5f}, {-0.5f, -10.0f, 0.5f, 10.5f}, {16.7f, -10.0f, 0.5f, 10.5f}};
    for (const auto& w : walls) {
        b2BodyDef definition;
        definition.position.Set(w[0], w[1]);
        b2PolygonShape box;
        box.SetAsBox(w[2], w[3]);
        world->CreateBody(&definition)->CreateFixture(&box, 0.0f);
    }
    return world;
}

class COurHeap {
public:
    void Build()
    {
        m_world = Container();
        m_particles = std::make_unique<CPhysicsParticleSystem>();
        m_particles->SetRadius(kRadius);
        for (int32_t k = 0; k < kParticles; ++k) {
            SPhysicsParticleDef def;
            def.position = GridPlace(k);
            m_particles->CreateParticle(def);
        }
    }
    void Frame()
    {
        m_world->Step(kStep, kPhysicsIterations, kPhysicsIterations);
        m_particles->Step(m_world.get(), kStep);
    }
    void End()
    {
        m_particles.reset();
        m_world.reset();
    }

private:
    std::unique_ptr<b2World> m_world;
    std::unique_ptr<CPhysicsParticleSystem> m_particles;
};

class CLibraryHeap {
public:
    void Build()
    {
        m_world = Container();
        b2CircleShape circle;
        circle.m_radius = kRadius;
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.density = 1.0f;
        for (int32_t k = 0; k < kParticles; ++k) {
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            definition.position = GridPlace(k);
            m_world->CreateBody(&definition)->CreateFixture(&fixture);
        }
    }
    void Frame() { m_world->Step(kStep, kPhysicsIterations, kPhysicsIterations); }
    void End() { m_world.reset(); }

private:
    std::unique_ptr<b2World> m_world;
};

template <typename Heap>
void StepHeap(benchmark::State& state)
{
    CBenchWorld world;
    Heap heap;
    int64_t frame = 0;
    for (auto _ : state) {
        if (frame++ % kFramesPerScene == 0) {
            state.PauseTiming();
            if (frame > 1) heap.End();
            heap.Build();
            state.ResumeTiming();
        }
        heap.Frame();
    }
    heap.End();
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

BENCHMARK(StepHeap<COurHeap>)->Name("physics_particles_step/ours")->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(StepHeap<CLibraryHeap>)
    ->Name("physics_particles_step/peer")
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DrawOurs)->Name("physics_particle_draw/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawPeer)->Name("physics_particle_draw/peer")->Unit(benchmark::kMicrosecond);
