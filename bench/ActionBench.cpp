// action_builtin_call: relative action_set_hspeed called through the
// built-in table as compiled code calls it (VM_CallBuiltin: argument copy,
// result reset, current-function marker, the registered count check and
// the argument watch of ZQBuiltin, the relative flag read), against the
// direct CInstance::SetHSpeed of the same sum: 1,000,000 calls each,
// adding +1 and -1 in turn so that hspeed stays where it started.
// Nanoseconds a call.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Code/VM_Call.h"
#include "Function/Function_Action.h"
#include "Function/Function_ActionBodies.h"

namespace {

constexpr int64_t kCalls = 1000000;

// Registers the action as the action registration does, in the
// benchmark's world, whose end frees the table again; answers its index.
int32_t SetHspeedIndex()
{
    Code_Function_Add("action_set_hspeed", ZQBuiltin<F_ActionSetHspeed, 1>, 1, false);
    int32_t id = -1;
    Code_Function_Find("action_set_hspeed", &id);
    return id;
}

void BM_ActionCallOurs(benchmark::State& state)
{
    CBenchWorld world;
    const int32_t index = SetHspeedIndex();
    CInstance* self = new CInstance(100001, -1, false, 0.0f, 0.0f);
    self->SetHSpeed(3.0f);
    ScriptValue values[2] = {ScriptValue::FromReal(1), ScriptValue::FromReal(-1)};
    ScriptValue* arguments[2][1] = {{&values[0]}, {&values[1]}};
    ScriptValue result;
    uint32_t turn = 0;
    ActionRelative = true;
    for (auto _ : state) {
        VM_CallBuiltin(self, self, &result, 1, index, arguments[turn ^= 1u]);
        benchmark::DoNotOptimize(self->direction);
    }
    ActionRelative = false;
    delete self;
    state.SetItemsProcessed(state.iterations());
}

void BM_ActionCallPeer(benchmark::State& state)
{
    CBenchWorld world;
    CInstance* self = new CInstance(100001, -1, false, 0.0f, 0.0f);
    self->SetHSpeed(3.0f);
    const float steps[2] = {1.0f, -1.0f};
    uint32_t turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(steps);
        self->SetHSpeed(self->hspeed + steps[turn ^= 1u]);
        benchmark::DoNotOptimize(self->direction);
    }
    delete self;
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Goal: ratio at most 3 (the call road costs a few times a direct setter call).
BENCH_GOAL_RATIO("action_builtin_call", 3);
BENCHMARK(BM_ActionCallOurs)->Name("action_builtin_call/ours")->Iterations(kCalls);
BENCHMARK(BM_ActionCallPeer)->Name("action_builtin_call/peer")->Iterations(kCalls);
