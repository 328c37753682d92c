// js_array_elements: "@@NewArray@@" of 8 elements, a million one-argument
// pushes (Array.prototype.push as the global object installs it, through
// the function-call path), then every element read back through
// JS_GetElement with a number key. Nanoseconds per element. The peer is
// the same in node --jitless (bench/js/array_elements.js). Goal: ratio at
// most 1.5.
//
// js_object_literal_keys: "@@NewObject@@" of eight name/value pairs (the
// names constant strings, as node's are), then
// Object.keys of the new object; the collector runs every 4096 objects,
// as the frame loop would. Nanoseconds per object. The peer is node
// --jitless (bench/js/object_literal_keys.js). Goal: ratio at most 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchPeers.h"
#include "BenchWorld.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Global.h"
#include "Javascript/JS_Init.h"
#include "Javascript/JS_Least.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_ObjectCtor.h"
#include "Javascript/JS_Special.h"
#include "Javascript/JS_StandardObjects.h"
#include "Variable/Variable.h"

namespace {

constexpr int32_t kPushes = 1000000;
constexpr int32_t kObjects = 200000;
constexpr int32_t kObjectsPerCollection = 4096;

using Clock = std::chrono::steady_clock;

void Peer(benchmark::State& state, const char* script)
{
    Bench_ScriptPeer(state, "/usr/bin/node --jitless", std::string("js/") + script, 1e-9);
}

// The standard environment on a global object of the benchmark's own,
// with the collector on; put back at the end.
class CBenchGlobal {
public:
    CBenchGlobal() : m_gc(GC_Enabled)
    {
        GC_Enabled = true;
        // Keys 0 and 1 of an object are addressed without a name (a
        // function's prototype, an Array's element store): two names no
        // script uses take them first, so "length" and the rest get keys
        // of their own, as in the tests' object-runtime world.
        ZQObjectBase* probe = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        Code_Variable_FindOrAddSlot(probe, "[[key 0]]");
        Code_Variable_FindOrAddSlot(probe, "[[key 1]]");
        ZQObjectBase::Free(probe);
        GlobalObject = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        GlobalScope = GlobalObject;
        JS_Init();
    }
    ~CBenchGlobal()
    {
        GlobalObject = nullptr;
        GlobalScope = nullptr;
        for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
        GC_Enabled = m_gc;
    }
    CBenchGlobal(const CBenchGlobal&) = delete;
    CBenchGlobal& operator=(const CBenchGlobal&) = delete;

private:
    bool m_gc;
};

CScriptRef* PushFunction()
{
    ScriptValue push = ScriptValue::Unset();
    JS_Object_Get(JS_ArrayPrototype, &push, "push");
    return push.Kind() == KIND_OBJECT && JS_IsFunctionObject(push.obj) ? static_cast<CScriptRef*>(push.obj) : nullptr;
}

void ArrayElementsOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGlobal global;
    CScriptRef* push = PushFunction();
    if (push == nullptr || push->builtin == JS_Unimplemented) {
        state.SkipWithError("Array.prototype.push is not built yet");
        return;
    }
    for (auto _ : state) {
        std::vector<ScriptValue> eight;
        for (int32_t i = 0; i < 8; ++i) eight.push_back(ScriptValue::FromReal(i));
        const auto start = Clock::now();
        ScriptValue array;
        JS_Builtin_NewArray(&array, nullptr, nullptr, 8, eight.data());
        ScriptValue ignored;
        for (int32_t i = 0; i < kPushes; ++i) {
            ScriptValue value = ScriptValue::FromReal(i);
            JS_Function_Call(array.obj, &ignored, push, 1, &value);
        }
        const int64_t count = int64_t(JS_Array_ElementStore(array.obj)->slotCount);
        double sum = 0;
        ScriptValue element = ScriptValue::Unset();
        for (int64_t i = 0; i < count; ++i) {
            const ScriptValue key = ScriptValue::FromReal(double(i));
            JS_GetElement(&array, &key, &element);
            sum += element.real;
        }
        const std::chrono::duration<double> spent = Clock::now() - start;
        benchmark::DoNotOptimize(sum);
        if (count != kPushes + 8) state.SkipWithError("push did not append");
        state.SetIterationTime(spent.count() / double(count));
        GC_Collect(nullptr);
    }
}

void ObjectLiteralKeysOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGlobal global;
    // The literal's names are constants of the code: made once, each
    // object's pairs take a reference to them.
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    ScriptValue constants[8];
    for (int32_t k = 0; k < 8; ++k) ScriptValue_SetString(&constants[k], names[k]);
    for (auto _ : state) {
        double count = 0;
        const auto start = Clock::now();
        for (int32_t i = 0; i < kObjects; ++i) {
            // A reference to each constant name and the number as it is:
            // the pairs cost no text copies, so the object is what is timed.
            ScriptValue pairs[16];
            for (int32_t k = 0; k < 8; ++k) {
                pairs[2 * k].CopyConstruct(constants[k]);
                pairs[2 * k + 1].real = double(i);
                pairs[2 * k + 1].kind = KIND_NUMBER;
            }
            ScriptValue object;
            JS_Builtin_NewObject(&object, nullptr, nullptr, 16, pairs);
            ScriptValue keys;
            JS_Object_Keys(&keys, nullptr, nullptr, 1, &object);
            count += double(JS_Array_ElementStore(keys.obj)->slotCount);
            if (i % kObjectsPerCollection == 0) GC_Collect(nullptr);
        }
        const std::chrono::duration<double> spent = Clock::now() - start;
        benchmark::DoNotOptimize(count);
        if (count != 8.0 * kObjects) state.SkipWithError("Object.keys missed names");
        state.SetIterationTime(spent.count() / kObjects);
    }
}

void ArrayElementsPeer(benchmark::State& state)
{
    Peer(state, "array_elements.js");
}

void ObjectLiteralKeysPeer(benchmark::State& state)
{
    Peer(state, "object_literal_keys.js");
}

}  // namespace

BENCHMARK(ArrayElementsOurs)->Name("js_array_elements/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(ArrayElementsPeer)->Name("js_array_elements/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(ObjectLiteralKeysOurs)
    ->Name("js_object_literal_keys/ours")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kNanosecond);
BENCHMARK(ObjectLiteralKeysPeer)
    ->Name("js_object_literal_keys/peer")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kNanosecond);
