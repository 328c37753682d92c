// js_property_get_put: [[Get]] of an own property, [[Get]] of a property
// two prototypes up, and [[Put]] of the own property, on plain objects of
// the object runtime. Nanoseconds per operation. The peer is the same
// loop in node --jitless (bench/js/property_get_put.js).
//
// js_throw_catch: bytecode that calls a script inside a try block; the
// script calls a native that raises a TypeError, which lands in the
// caller's catch. Microseconds per throw, each run through VM_Execute. The
// caught errors are collected every 256 throws, as the frame loop
// would. The peer is node --jitless catching a native's TypeError one function up
// (bench/js/throw_catch.js).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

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
        benchmark::DoNotOptimize(sum);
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

void GetPutPeer(benchmark::State& state)
{
    Peer(state, "property_get_put.js", 1e-9);
}

void ThrowCatchPeer(benchmark::State& state)
{
    Peer(state, "throw_catch.js", 1e-6);
}

}  // namespace

BENCHMARK(GetPutOurs)->Name("js_property_get_put/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(GetPutPeer)->Name("js_property_get_put/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(ThrowCatchOurs)->Name("js_throw_catch/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThrowCatchPeer)->Name("js_throw_catch/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
