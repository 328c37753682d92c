// physics_step: one frame of a room's physics (PhysicsWorldUpdate at the
// world's own speed: one step, positions and angles written back to the
// instances, the recorded contacts turned into collision events) over a
// pyramid of 1,000 boxes of one object that collides with itself, on a
// static floor. physics_step_quiet: the same with an object that has no
// collision events; its boxes touch through a shared collision group, so
// every contact is still recorded and dispatched, but no event runs.
// Milliseconds per frame. The instances are the object's, outside any room
// list: the update reaches them through their bodies alone.
//
// The peer is the library stepping the same scene directly (b2World::Step
// with the same time step and iterations): the least a frame can cost.
//
// The pyramid settles and falls asleep over time, which makes later frames
// cheaper; both sides therefore build the scene afresh every
// kFramesPerScene frames, outside the timing, and run the same frames.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "Base/Instance.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Physics/PhysicsWorld.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

namespace {

constexpr int32_t kBoxes = 1000;
constexpr int32_t kBase = 44;
constexpr int32_t kFramesPerScene = 200;
constexpr int64_t kFrames = 2 * kFramesPerScene;
constexpr int32_t kSpeed = 60;
constexpr float kScale = 0.1f;
constexpr float kHalf = 0.5f;  // metres

int64_t Collisions = 0;

void CountingCollision(CInstance*, CInstance*) { ++Collisions; }

const SCompiledFunction kUnits[] = {{"lcl_bench_collision", CountingCollision}};

// Box k's centre in metres: rows of kBase, kBase - 1, ... boxes, each row
// centred on the one below.
b2Vec2 BoxCentre(int32_t k)
{
    int32_t row = 0, width = kBase;
    while (k >= width && width > 1) {
        k -= width;
        --width;
        ++row;
    }
    const float x = (float(k) - 0.5f * float(width - 1)) * (2.0f * kHalf + 0.01f);
    return b2Vec2(x, -kHalf - float(row) * 2.0f * kHalf - 0.005f * float(k % 2));
}

// ------------------------------------------------------------------ ours ---

class CEngineScene {
public:
    explicit CEngineScene(bool events)
    {
        Code_CompiledFunctions = SCompiledFunctionTable{kUnits, int32_t(std::size(kUnits))};
        Object_Init();
        m_object = Object_Add();
        Object_Get(m_object)->usesPhysics = true;
        if (events) Object_Get(m_object)->MakeEvent(EVENT_COLLISION, m_object)->code = new CCode(0, 0);
        Object_BuildEventLists();
        m_events = events;
    }

    void Build()
    {
        m_room = std::make_unique<CRoom>();
        m_room->physicsWorld = new CPhysicsWorld(kSpeed, kScale);
        Run_CurrentRoom = m_room.get();
        auto* floor = new CPhysicsFixture();
        floor->SetEdgeShape(-50.0f, 0.0f, 50.0f, 0.0f);
        Bind(floor, b2Vec2(0.0f, 0.0f));
        auto* box = new CPhysicsFixture();
        box->SetBoxShape(kHalf, kHalf);
        box->density = 1.0f;
        box->friction = 0.6f;
        for (int32_t k = 0; k < kBoxes; ++k) Bind(box, BoxCentre(k));
        Physics_DeleteFixture(floor->id);
        Physics_DeleteFixture(box->id);
    }

    // The world first: its end takes every body along at once.
    void End()
    {
        m_room.reset();
        Run_CurrentRoom = nullptr;
        for (CInstance* instance : m_instances) delete instance;
        m_instances.clear();
    }

    void Frame() { PhysicsWorldUpdate(m_room->physicsWorld, kSpeed, false); }

private:
    // Without events the boxes touch through their shared group alone.
    void Bind(CPhysicsFixture* fixture, b2Vec2 centre)
    {
        fixture->group = m_events ? 0 : 1;
        auto* instance = new CInstance(int32_t(100000 + m_instances.size()), m_object, true, centre.x / kScale,
                                       centre.y / kScale);
        m_instances.push_back(instance);
        m_room->physicsWorld->BindFixture(fixture, instance, 0.0f, 0.0f);
    }

    std::vector<CInstance*> m_instances;
    int32_t m_object = -1;
    bool m_events = false;
    std::unique_ptr<CRoom> m_room;
};

void PhysicsStepOurs(benchmark::State& state, bool events)
{
    CBenchWorld world;
    CEngineScene scene(events);
    Collisions = 0;
    int64_t frame = 0;
    for (auto _ : state) {
        if (frame++ % kFramesPerScene == 0) {
            state.PauseTiming();
            if (frame > 1) scene.End();
            scene.Build();
            state.ResumeTiming();
        }
        scene.Frame();
    }
    scene.End();
    if (events && Collisions == 0) state.SkipWithError("no collision event ran");
    if (!events && Collisions != 0) state.SkipWithError("collision events ran in the quiet scene");
}

// ------------------------------------------------------------------ peer ---

class CLibraryScene {
public:
    void Build()
    {
        m_world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
        b2BodyDef ground;
        b2EdgeShape floor;
        floor.SetTwoSided(b2Vec2(-50.0f, 0.0f), b2Vec2(50.0f, 0.0f));
        m_world->CreateBody(&ground)->CreateFixture(&floor, 0.0f);
        b2PolygonShape box;
        box.SetAsBox(kHalf, kHalf);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = 1.0f;
        fixture.friction = 0.6f;
        for (int32_t k = 0; k < kBoxes; ++k) {
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            definition.position = BoxCentre(k);
            m_world->CreateBody(&definition)->CreateFixture(&fixture);
        }
    }

    void End() { m_world.reset(); }

    void Frame() { m_world->Step(1.0f / float(kSpeed), kPhysicsIterations, kPhysicsIterations); }

private:
    std::unique_ptr<b2World> m_world;
};

void PhysicsStepPeer(benchmark::State& state)
{
    CLibraryScene scene;
    int64_t frame = 0;
    for (auto _ : state) {
        if (frame++ % kFramesPerScene == 0) {
            state.PauseTiming();
            if (frame > 1) scene.End();
            scene.Build();
            state.ResumeTiming();
        }
        scene.Frame();
    }
    scene.End();
}

void PhysicsStepLoudOurs(benchmark::State& state) { PhysicsStepOurs(state, true); }
void PhysicsStepQuietOurs(benchmark::State& state) { PhysicsStepOurs(state, false); }

}  // namespace

BENCH_GOAL_RATIO("physics_step", 1.5);
BENCHMARK(PhysicsStepLoudOurs)->Name("physics_step/ours")->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(PhysicsStepPeer)->Name("physics_step/peer")->Iterations(kFrames)->Unit(benchmark::kMillisecond);
// Without collision events only the write-back and the contact records
// are ours: goal at most 1.2.
BENCH_GOAL_RATIO("physics_step_quiet", 1.2);
BENCHMARK(PhysicsStepQuietOurs)->Name("physics_step_quiet/ours")->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(PhysicsStepPeer)->Name("physics_step_quiet/peer")->Iterations(kFrames)->Unit(benchmark::kMillisecond);
