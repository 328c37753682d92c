// js_string_wrap_1mib: `new String` over a text of 1 MiB of ASCII: the
// wrapper gets one index property per unit, each name registered in the
// variable-name table, which starts empty every round. The peer, in the
// same run, builds the same number of index names into a plain
// std::vector<std::string>. Milliseconds per wrapper; both sides are first
// checked to make the same number of names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"

namespace {

constexpr int32_t kUnits = 1 << 20;

// The wrapper's unit count ("length"), or -1 when it was not made.
int32_t WrapOnce(ScriptValue* text, ZQObjectBase** made)
{
    ScriptValue result;
    JS_NewStringObject(&result, nullptr, nullptr, 1, text);
    *made = result.Kind() == KIND_OBJECT ? result.obj : nullptr;
    if (*made == nullptr) return -1;
    ScriptValue length = ScriptValue::Unset();
    JS_Object_GetProperty(*made, &length, "length");
    return length.Kind() == KIND_NUMBER ? int32_t(length.real) : -1;
}

std::vector<std::string> IndexNames()
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < kUnits; ++i) {
        char name[16];
        snprintf(name, sizeof name, "%d", i);
        names.emplace_back(name);
    }
    return names;
}

void WrapOurs(benchmark::State& state)
{
    CBenchWorld world;
    const std::string chars(size_t(kUnits), 'a');
    ScriptValue text;
    ScriptValue_SetString(&text, chars.c_str());
    ZQObjectBase* made = nullptr;
    const int32_t count = WrapOnce(&text, &made);
    ZQObjectBase::Free(made);
    if (count != int32_t(IndexNames().size())) {
        state.SkipWithError("the wrapper and the peer make different numbers of names");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Code_Variable_Free();
        state.ResumeTiming();
        benchmark::DoNotOptimize(WrapOnce(&text, &made));
        state.PauseTiming();
        ZQObjectBase::Free(made);
        state.ResumeTiming();
    }
    ScriptValue_Free(&text);
}

void WrapPeer(benchmark::State& state)
{
    for (auto _ : state) {
        const std::vector<std::string> names = IndexNames();
        benchmark::DoNotOptimize(names.data());
    }
}

}  // namespace

// Within three times the plain vector of names (and, still to reach,
// under 100 ms a wrapper).
BENCH_GOAL_RATIO("js_string_wrap_1mib", 3.0);
BENCHMARK(WrapOurs)->Name("js_string_wrap_1mib/ours")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(WrapPeer)->Name("js_string_wrap_1mib/peer")->Iterations(5)->Unit(benchmark::kMillisecond);
