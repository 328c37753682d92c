// event_user_call: Fast_EventUser(self, other, 0), the direct form through
// which compiled game code fires a user event, on an instance whose user
// event 0 is inherited from its grandparent: the handler is found up the
// parent chain, the event context is saved and set around it and the
// depth guard counted, for each call. Nanoseconds per call.
//
// The peer calls the same compiled event function directly through a
// function pointer: the least a user event can cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>

#include "Base/Instance.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Function/Function_Event.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

namespace {

constexpr int64_t kCalls = 1000000;

int64_t Calls = 0;

// Counts, so that the call cannot be optimised away on either side.
void CountingEvent(CInstance*, CInstance*) { ++Calls; }

const SCompiledFunction kUnits[] = {{"lcl_bench_user_0", CountingEvent}};

// Grandparent, parent, child; only the grandparent has user event 0.
// Answers the child's index.
int32_t BuildFamily()
{
    Code_CompiledFunctions = SCompiledFunctionTable{kUnits, int32_t(std::size(kUnits))};
    Object_Init();
    const int32_t grand = Object_Add();
    Object_Get(grand)->MakeEvent(EVENT_OTHER, kUserEventFirst)->code = new CCode(0, 0);
    int32_t child = grand;
    for (int32_t generation = 0; generation < 2; ++generation) {
        const int32_t next = Object_Add();
        Object_Get(next)->SetParent(child);
        child = next;
    }
    return child;
}

void EventUserOurs(benchmark::State& state)
{
    CBenchWorld world;
    const int32_t child = BuildFamily();
    CRoom room;
    Run_CurrentRoom = &room;
    CInstance* self = room.CreateInstance(child, 0.0f, 0.0f);
    Calls = 0;
    for (auto _ : state) Fast_EventUser(self, self, 0);
    if (Calls != state.iterations()) state.SkipWithError("the inherited user event did not run on every call");
    room.FreeActiveInstances();
    Run_CurrentRoom = nullptr;
}

void EventUserPeer(benchmark::State& state)
{
    void (*volatile event)(CInstance*, CInstance*) = CountingEvent;
    for (auto _ : state) event(nullptr, nullptr);
    benchmark::DoNotOptimize(Calls);
}

}  // namespace

// Goal: ratio at most 3.
BENCH_GOAL_RATIO("event_user_call", 3);
BENCHMARK(EventUserOurs)->Name("event_user_call/ours")->Iterations(kCalls);
BENCHMARK(EventUserPeer)->Name("event_user_call/peer")->Iterations(kCalls);
