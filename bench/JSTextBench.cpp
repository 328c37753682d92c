// js_regexp_replace: String.prototype.replace with the global expression
// /(\w+)@(\w+)/ and "$2 at $1" over 1 MiB of ASCII holding 20,000 matches.
// Milliseconds per replace. The peer is node --jitless, whose expressions
// run in its interpreter as ours run in PCRE's (bench/js/regexp_replace.js).
//
// js_array_sort: Array.prototype.sort in default order over 100,000
// random ASCII texts, each round on a fresh Array. Milliseconds per sort.
// The peer is node (bench/js/array_sort.js).
//
// Goal for both: ratio at most 1.5. The replace's this is a String object
// holding only its text: the per-unit index properties a full String
// object carries would make a megabyte-long wrapper whose making, not the
// replace, is what the figure would show.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchGoals.h"
#include "BenchPeers.h"
#include "BenchWorld.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_ArrayMethods.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_RegExp.h"
#include "Javascript/JS_StandardObjects.h"
#include "Javascript/JS_String.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMatches = 20000;
constexpr size_t kSubjectBytes = size_t(1) << 20;
constexpr int32_t kTexts = 100000;

void Peer(benchmark::State& state, const char* script, bool jitless)
{
    Bench_ScriptPeer(state, jitless ? "/usr/bin/node --jitless" : "/usr/bin/node", std::string("js/") + script, 1e-3);
}

// Keys 0 and 1 belong to no name, and String objects convert to their
// texts through the prototype's toString and valueOf.
void PrepareRuntime()
{
    ZQObjectBase* probe = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    Code_Variable_FindOrAddSlot(probe, "[[key 0]]");
    Code_Variable_FindOrAddSlot(probe, "[[key 1]]");
    ZQObjectBase::Free(probe);
    JS_StringPrototype = JS_MakePlainObject();
    for (const char* name : {"toString", "valueOf"})
        JS_StringPrototype->AddObjectProperty(name, JS_MakeFunctionObject(JS_String_ToString, 0), kJSAttributesHidden);
}

std::string Subject()
{
    std::string text;
    char piece[64];
    for (int32_t i = 0; i < kMatches; ++i) {
        snprintf(piece, sizeof piece, "user%05d@host%d lorem ipsum, dolor sit amet. ", i, i % 97);
        text += piece;
    }
    text.resize(kSubjectBytes, '.');
    return text;
}

void ReplaceOurs(benchmark::State& state)
{
    CBenchWorld world;
    PrepareRuntime();
    ScriptValue text;
    ScriptValue_CreateString(&text, Subject().c_str());
    ZQObjectBase* subject = JS_MakePlainObject();
    subject->className = "String";
    subject->prototype = JS_StringPrototype;
    subject->AddValueProperty("[[PrimitiveValue]]", &text, 0);
    ScriptValue parts[2];
    ScriptValue_CreateString(&parts[0], "(\\w+)@(\\w+)");
    ScriptValue_CreateString(&parts[1], "g");
    ScriptValue args[2];
    JS_RegExp_Construct(&args[0], nullptr, nullptr, 2, parts);
    ScriptValue_CreateString(&args[1], "$2 at $1");
    auto* self = reinterpret_cast<CInstance*>(subject);
    for (auto _ : state) {
        ScriptValue result;
        const auto start = Clock::now();
        JS_String_Replace(&result, self, self, 2, args);
        const std::chrono::duration<double> spent = Clock::now() - start;
        const char* out = ScriptValue_GetText(&result);
        if (out == nullptr || strncmp(out, "host0 at user00000", 18) != 0) {
            state.SkipWithError("wrong replacement");
            return;
        }
        state.SetIterationTime(spent.count());
    }
}

// The peer's generator: a 32-bit linear congruential sequence.
uint32_t Next(uint32_t* seed)
{
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 8;
}

void SortOurs(benchmark::State& state)
{
    CBenchWorld world;
    PrepareRuntime();
    std::vector<std::string> texts;
    uint32_t seed = 12345;
    for (int32_t i = 0; i < kTexts; ++i) {
        std::string t;
        const uint32_t length = 6 + Next(&seed) % 11;
        for (uint32_t k = 0; k < length; ++k) t.push_back(char('a' + Next(&seed) % 26));
        texts.push_back(t);
    }
    for (auto _ : state) {
        CJSNewArray array(kTexts);
        for (const std::string& t : texts) {
            ScriptValue value;
            ScriptValue_CreateString(&value, t.c_str());
            array.Append(&value, kJSAttributesAll);
        }
        ScriptValue self;
        array.Give(&self);
        auto* instance = reinterpret_cast<CInstance*>(self.obj);
        ScriptValue result;
        const auto start = Clock::now();
        JS_ArrayProto_Sort(&result, instance, instance, 0, nullptr);
        const std::chrono::duration<double> spent = Clock::now() - start;
        state.SetIterationTime(spent.count());
    }
}

void ReplacePeer(benchmark::State& state)
{
    Peer(state, "regexp_replace.js", true);
}

void SortPeer(benchmark::State& state)
{
    Peer(state, "array_sort.js", false);
}

}  // namespace

BENCH_GOAL_RATIO("js_regexp_replace", 1.5);
BENCHMARK(ReplaceOurs)->Name("js_regexp_replace/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplacePeer)->Name("js_regexp_replace/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("js_array_sort", 1.5);
BENCHMARK(SortOurs)->Name("js_array_sort/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SortPeer)->Name("js_array_sort/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
