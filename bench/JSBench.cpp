// js_property_get_put: [[Get]] of an own property, [[Get]] of a property
// two prototypes up, and [[Put]] of the own property, on plain objects of
// the object runtime, from a compiled C++ loop. Nanoseconds per operation.
// The peer is the same loop over C++ property bags, each a
// std::unordered_map<std::string, double> with a pointer to its prototype's
// bag, looked up by the same names: the same calls from compiled code, with
// no interpreter on either side. Both sums are checked against the loop's
// known sum before timing.
//
// js_throw_catch: bytecode that calls a script inside a try block; the
// script calls a native that raises a TypeError, which lands in the
// caller's catch. Microseconds per throw, each run through VM_Execute. The
// caught errors are collected every 256 throws, as the frame loop
// would. The peer is node --jitless catching a native's TypeError one function up
// (bench/js/throw_catch.js).
//
// js_throw_catch_duktape: the same against Duktape 2.7, linked in and run in
// this process: a loop in the same shape (a try block calling a function
// that calls a native, which raises a TypeError with duk_type_error, caught
// and checked in the caller). Both sides must catch every throw.
#include <benchmark/benchmark.h>

#include <duktape.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "BenchGoals.h"
#include "BenchPeers.h"
#include "BenchWorld.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Function.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Error.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Special.h"
#include "Javascript/JS_StandardObjects.h"
#include "support/VMAssembler.h"

namespace {

constexpr int32_t kRounds = 2000000;
constexpr int32_t kThrows = 20000;
constexpr int32_t kThrowsPerCollection = 256;

using Clock = std::chrono::steady_clock;

// What one run of kRounds rounds sums: the first round reads 1 and 1, each
// later round i reads i - 1 (written the round before) and 1.
constexpr double kGetPutSum = 2.0 + double(kRounds - 1) * double(kRounds) / 2.0;

// A property bag of the peer: names to numbers, and the bag it inherits from.
struct SBag {
    std::unordered_map<std::string, double> properties;
    const SBag* prototype = nullptr;
};

// [[Get]] over the bag's chain; 0 when no bag has the name.
inline double BagGet(const SBag* bag, const char* name)
{
    for (; bag != nullptr; bag = bag->prototype) {
        const auto found = bag->properties.find(name);
        if (found != bag->properties.end()) return found->second;
    }
    return 0;
}

void Peer(benchmark::State& state, const char* script, double toSeconds)
{
    Bench_ScriptPeer(state, "/usr/bin/node --jitless", std::string("js/") + script, toSeconds);
}

void GetPutOurs(benchmark::State& state)
{
    CBenchWorld world;
    ZQObjectBase* far = JS_MakePlainObject();
    ZQObjectBase* middle = JS_MakePlainObject();
    ZQObjectBase* object = JS_MakePlainObject();
    middle->prototype = far;
    object->prototype = middle;
    const ScriptValue one = ScriptValue::FromReal(1);
    JS_Object_Put(far, &one, "far", false);
    JS_Object_Put(object, &one, "near", false);
    ScriptValue out = ScriptValue::Unset();
    bool first = true;
    for (auto _ : state) {
        double sum = 0;
        const auto start = Clock::now();
        for (int32_t i = 0; i < kRounds; ++i) {
            JS_Object_Get(object, &out, "near");
            sum += out.real;
            JS_Object_Get(object, &out, "far");
            sum += out.real;
            const ScriptValue value = ScriptValue::FromReal(i);
            JS_Object_Put(object, &value, "near", false);
        }
        const std::chrono::duration<double> spent = Clock::now() - start;
        if (first && sum != kGetPutSum) {
            state.SkipWithError("the reads did not sum to the loop's sum");
            return;
        }
        first = false;
        JS_Object_Put(object, &one, "near", false);
        state.SetIterationTime(spent.count() / (3.0 * kRounds));
    }
}

void GetPutPeer(benchmark::State& state)
{
    SBag far, middle, object;
    middle.prototype = &far;
    object.prototype = &middle;
    far.properties["far"] = 1;
    object.properties["near"] = 1;
    bool first = true;
    for (auto _ : state) {
        double sum = 0;
        const auto start = Clock::now();
        for (int32_t i = 0; i < kRounds; ++i) {
            sum += BagGet(&object, "near");
            sum += BagGet(&object, "far");
            object.properties["near"] = double(i);
        }
        const std::chrono::duration<double> spent = Clock::now() - start;
        if (first && sum != kGetPutSum) {
            state.SkipWithError("the reads did not sum to the loop's sum");
            return;
        }
        first = false;
        object.properties["near"] = 1;
        state.SetIterationTime(spent.count() / (3.0 * kRounds));
    }
}

void RaiseTypeError(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    JS_ThrowTypeError("Cannot define a property of a number");
}

enum : int32_t { kTryHook, kTryUnhook, kFinishCatch, kRaise };

VMAssembler Catcher(int32_t catchAt)
{
    VMAssembler a;
    a.PushInt32(-1).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).PushInt32(catchAt).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
    a.Call(kTryHook, 2).PopNull(VM_TYPE_VARIABLE);
    a.Call(kCallIdScriptBase + 1, 0).PopNull(VM_TYPE_VARIABLE).Exit();
    a.Label("catch").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE).PopNull(VM_TYPE_VARIABLE);
    a.Call(kFinishCatch, 0).PopNull(VM_TYPE_VARIABLE).Exit();
    return a;
}

void ThrowCatchOurs(benchmark::State& state)
{
    CBenchWorld world;
    const SBuiltinRow rows[] = {
        {"@@try_hook@@", JS_Builtin_TryHook, 2, true},
        {"@@try_unhook@@", JS_Builtin_TryUnhook, 0, true},
        {"@@finish_catch@@", JS_Builtin_FinishCatch, 0, true},
        {"raise", RaiseTypeError, 0, false},
    };
    Code_Function_AddRows(rows);
    const VMAssembler main = Catcher(Catcher(0).LabelOffset("catch"));
    VMAssembler callee = main.NextEntry();
    callee.Call(kRaise, 0).PopNull(VM_TYPE_VARIABLE).Exit();
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.gcEnabled = true;
    CAssembledGame game({main, callee}, setup);
    JS_ObjectPrototype = JS_MakePlainObject();
    JS_InitErrorTypes(nullptr);
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int32_t i = 0; i < kThrows; ++i) {
            game.Run(0);
            // As the frame loop would: the caught errors go.
            if (i % kThrowsPerCollection == 0) GC_Collect(nullptr);
        }
        const std::chrono::duration<double> spent = Clock::now() - start;
        state.SetIterationTime(spent.count() / kThrows);
    }
    if (JS_ExceptionInFlight || JS_PendingException.Kind() != KIND_OBJECT) state.SkipWithError("nothing was caught");
    JS_ResetExceptions();
    for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
}

// The Duktape side's script: run(n) throws n TypeErrors from the native
// raise, one function below the try block, and answers how many it caught.
const char* const kDuktapeThrowCatch =
    "function inner() { raise(); }\n"
    "function run(n) {\n"
    "  var caught = 0;\n"
    "  for (var i = 0; i < n; i++) {\n"
    "    try { inner(); } catch (e) { if (e instanceof TypeError) caught++; }\n"
    "  }\n"
    "  return caught;\n"
    "}\n";

duk_ret_t DuktapeRaise(duk_context* ctx)
{
    return duk_type_error(ctx, "Cannot define a property of a number");
}

void ThrowCatchDuktape(benchmark::State& state)
{
    duk_context* ctx = duk_create_heap_default();
    if (ctx == nullptr) {
        state.SkipWithError("Duktape made no heap");
        return;
    }
    duk_push_c_function(ctx, DuktapeRaise, 0);
    duk_put_global_string(ctx, "raise");
    if (duk_peval_string(ctx, kDuktapeThrowCatch) != 0) {
        state.SkipWithError(duk_safe_to_string(ctx, -1));
        duk_destroy_heap(ctx);
        return;
    }
    duk_pop(ctx);
    for (auto _ : state) {
        duk_get_global_string(ctx, "run");
        duk_push_int(ctx, kThrows);
        const auto start = Clock::now();
        const duk_int_t failed = duk_pcall(ctx, 1);
        const std::chrono::duration<double> spent = Clock::now() - start;
        const bool allCaught = failed == 0 && duk_get_int(ctx, -1) == kThrows;
        duk_pop(ctx);
        if (!allCaught) {
            state.SkipWithError("Duktape did not catch every throw");
            break;
        }
        state.SetIterationTime(spent.count() / kThrows);
    }
    duk_destroy_heap(ctx);
}

void ThrowCatchPeer(benchmark::State& state)
{
    Peer(state, "throw_catch.js", 1e-6);
}

}  // namespace

// Goal: at most twice the bags.
BENCH_GOAL_RATIO("js_property_get_put", 2);
BENCHMARK(GetPutOurs)->Name("js_property_get_put/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(GetPutPeer)->Name("js_property_get_put/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
// Goal: no slower than node's interpreter.
BENCH_GOAL_RATIO("js_throw_catch", 1);
BENCHMARK(ThrowCatchOurs)->Name("js_throw_catch/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThrowCatchPeer)->Name("js_throw_catch/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("js_throw_catch_duktape", 1);
BENCHMARK(ThrowCatchOurs)->Name("js_throw_catch_duktape/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThrowCatchDuktape)->Name("js_throw_catch_duktape/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
