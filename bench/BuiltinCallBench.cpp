// builtin_call: a built-in called through the table from compiled code
// (VM_CallBuiltin, the road every built-in call of the compiled game takes:
// argument copy, result reset, current-function marker) against a direct
// C++ call of the same function on the same values. The built-in reads
// four numbers through the argument getters and writes a number, as the
// common geometry built-ins do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Code/VM_Call.h"

namespace {

void PointDistance(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* arguments)
{
    double dx = ZQGetReal(arguments, 2) - ZQGetReal(arguments, 0);
    double dy = ZQGetReal(arguments, 3) - ZQGetReal(arguments, 1);
    *result = ScriptValue::FromReal(std::sqrt(dx * dx + dy * dy));
}

// Registers the built-in in the benchmark's world, whose end frees the
// table again; answers its index.
int32_t PointDistanceIndex()
{
    Code_Function_Add("point_distance", PointDistance, 4, false);
    int32_t id = -1;
    Code_Function_Find("point_distance", &id);
    return id;
}

void BM_BuiltinCallOurs(benchmark::State& state)
{
    CBenchWorld world;
    int32_t index = PointDistanceIndex();
    ScriptValue values[4] = {ScriptValue::FromReal(1), ScriptValue::FromReal(2), ScriptValue::FromReal(4),
                             ScriptValue::FromReal(6)};
    ScriptValue* arguments[4] = {&values[0], &values[1], &values[2], &values[3]};
    ScriptValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(values);
        VM_CallBuiltin(nullptr, nullptr, &result, 4, index, arguments);
        benchmark::DoNotOptimize(result.real);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BuiltinCallPeer(benchmark::State& state)
{
    ScriptValue values[4] = {ScriptValue::FromReal(1), ScriptValue::FromReal(2), ScriptValue::FromReal(4),
                             ScriptValue::FromReal(6)};
    ScriptValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(values);
        PointDistance(&result, nullptr, nullptr, 4, values);
        benchmark::DoNotOptimize(result.real);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Goal: ratio at most 3, the bar of the other built-in call through the
// same road (action_builtin_call): the argument copy, the result reset and
// the entry look-up are a fixed few nanoseconds over a direct call of a
// built-in this small.
BENCH_GOAL_RATIO("builtin_call", 3);
BENCHMARK(BM_BuiltinCallOurs)->Name("builtin_call/ours");
BENCHMARK(BM_BuiltinCallPeer)->Name("builtin_call/peer");
