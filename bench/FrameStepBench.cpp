// frame_step_instances/<n>: one whole frame step (DoAStep) of a room of n
// instances of 10 objects whose Step events run an empty compiled
// function; no sprites, no views, nothing to draw. Microseconds per frame.
//
// The peer calls the same empty function n times through a function
// pointer: the least any frame with n Step events costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>

#include "Base/Instance.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"

namespace {

constexpr int32_t kObjects = 10;

int64_t Calls = 0;

// Counts, so that the call cannot be optimised away on either side.
void EmptyStep(CInstance*, CInstance*) { ++Calls; }

const SCompiledFunction kUnits[] = {{"lcl_bench_step", EmptyStep}};

// The benchmark's world has the pools on, as the runner has them: small
// blocks (the object lists' nodes among them) come from the pools.
void BuildObjects()
{
    Code_CompiledFunctions = SCompiledFunctionTable{kUnits, int32_t(std::size(kUnits))};
    Object_Init();
    for (int32_t i = 0; i < kObjects; ++i) {
        const int32_t index = Object_Add();
        Object_Get(index)->MakeEvent(EVENT_STEP, 0)->code = new CCode(0, 0);
    }
    Object_BuildEventLists();
}

template <int32_t N>
void FrameStepOurs(benchmark::State& state)
{
    CBenchWorld world;
    BuildObjects();
    CRoom room;
    room.width = room.height = 4096;
    Run_CurrentRoom = &room;
    Run_DrawEnabled = false;
    for (int32_t i = 0; i < N; ++i) room.CreateInstance(i % kObjects, float(i % 4000), float(i / 4000));
    for (auto _ : state) DoAStep();
    benchmark::DoNotOptimize(Calls);
    room.FreeActiveInstances();
    Run_CurrentRoom = nullptr;
}

template <int32_t N>
void FrameStepPeer(benchmark::State& state)
{
    void (*volatile step)(CInstance*, CInstance*) = EmptyStep;
    for (auto _ : state)
        for (int32_t i = 0; i < N; ++i) step(nullptr, nullptr);
    benchmark::DoNotOptimize(Calls);
}

}  // namespace

// Goal: at most 25 ns an instance, a quarter of a millisecond for 10,000
// (the peer is the floor, not the bar: it calls nothing but the events).
BENCH_GOAL_BOUND("frame_step_instances/2000", 50, "us");
BENCHMARK(FrameStepOurs<2000>)->Name("frame_step_instances/2000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameStepPeer<2000>)->Name("frame_step_instances/2000/peer")->Unit(benchmark::kMicrosecond);
BENCH_GOAL_BOUND("frame_step_instances/10000", 250, "us");
BENCHMARK(FrameStepOurs<10000>)->Name("frame_step_instances/10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameStepPeer<10000>)->Name("frame_step_instances/10000/peer")->Unit(benchmark::kMicrosecond);
