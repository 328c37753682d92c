// profiler_overhead: one frame (DoAStep inside the main loop's frame and
// step brackets) of a room of 2,000 instances whose Step events run an
// empty compiled function, profiled with a dump file against the same
// frame with the profiler off (the peer). Microseconds per frame. Goal:
// ratio <= 1.10.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "Base/Instance.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Debug/Profiler.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"

namespace {

constexpr int32_t kInstances = 2000;
constexpr int32_t kObjects = 10;

int64_t Calls = 0;

void EmptyStep(CInstance*, CInstance*) { ++Calls; }

const SCompiledFunction kUnits[] = {{"lcl_bench_step", EmptyStep}};

void Frames(benchmark::State& state, bool profiled)
{
    CBenchWorld world;
    Code_CompiledFunctions = SCompiledFunctionTable{kUnits, int32_t(std::size(kUnits))};
    Object_Init();
    for (int32_t i = 0; i < kObjects; ++i) Object_Get(Object_Add())->MakeEvent(EVENT_STEP, 0)->code = new CCode(0, 0);
    Object_BuildEventLists();
    CRoom room;
    room.width = room.height = 4096;
    Run_CurrentRoom = &room;
    Run_DrawEnabled = false;
    for (int32_t i = 0; i < kInstances; ++i) room.CreateInstance(i % kObjects, float(i % 4000), float(i / 4000));
    const std::string path = std::string(P_tmpdir) + "/profiler_overhead_bench.txt";
    if (profiled) Profiler_Start(path.c_str(), 0);
    for (auto _ : state) {
        Profiler_BeginFrame();
        Profiler_BeginStep();
        DoAStep();
        Profiler_EndStep();
        Profiler_EndFrame();
    }
    if (profiled && !Profiler_IsActive()) state.SkipWithError("the profiler was not active");
    Profiler_Free();
    remove(path.c_str());
    benchmark::DoNotOptimize(Calls);
    room.FreeActiveInstances();
    Run_CurrentRoom = nullptr;
}

void ProfiledOurs(benchmark::State& state) { Frames(state, true); }
void UnprofiledPeer(benchmark::State& state) { Frames(state, false); }

}  // namespace

BENCH_GOAL_RATIO("profiler_overhead", 1.1);
BENCHMARK(ProfiledOurs)->Name("profiler_overhead/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(UnprofiledPeer)->Name("profiler_overhead/peer")->Unit(benchmark::kMicrosecond);
