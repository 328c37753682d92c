// js_array_elements: "@@NewArray@@" of 8 elements, a million one-argument
// pushes (Array.prototype.push as the global object installs it, through
// the function-call path), then every element read back through
// JS_GetElement with a number key, all from compiled C++. Nanoseconds per
// element. The peer is the same from compiled C++ on a
// std::vector<double>: eight elements, a million push_backs, every element
// read back by index. Both sums must be the known sum. Goal: ratio at most
// 1.5.
//
// js_object_literal_keys: "@@NewObject@@" of eight name/value pairs (the
// names constant strings, as node's are), then
// Object.keys of the new object; the collector runs every 4096 objects,
// as the frame loop would. Nanoseconds per object. The peer does the same
// from compiled C++ on a property bag, a std::unordered_map<std::string,
// double> filled with the eight names, whose keys are then copied into a
// std::vector<std::string>; both must count eight keys an object. Goal:
// ratio at most 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "JSBenchGlobal.h"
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

// The sum of every element: the eight of the literal, 0 to 7, and the
// pushed 0 to kPushes - 1.
constexpr double kElementSum = 28.0 + double(kPushes - 1) * double(kPushes) / 2.0;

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
        if (count != kPushes + 8 || sum != kElementSum) state.SkipWithError("push did not append");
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
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<double> array = {0, 1, 2, 3, 4, 5, 6, 7};
        for (int32_t i = 0; i < kPushes; ++i) array.push_back(double(i));
        double sum = 0;
        for (size_t i = 0; i < array.size(); ++i) sum += array[i];
        const std::chrono::duration<double> spent = Clock::now() - start;
        if (array.size() != size_t(kPushes + 8) || sum != kElementSum) state.SkipWithError("the elements are wrong");
        state.SetIterationTime(spent.count() / double(array.size()));
    }
}

void ObjectLiteralKeysPeer(benchmark::State& state)
{
    const std::string names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (auto _ : state) {
        double count = 0;
        const auto start = Clock::now();
        for (int32_t i = 0; i < kObjects; ++i) {
            std::unordered_map<std::string, double> object;
            for (const std::string& name : names) object.emplace(name, double(i));
            std::vector<std::string> keys;
            keys.reserve(object.size());
            for (const auto& [name, value] : object) keys.push_back(name);
            count += double(keys.size());
            benchmark::DoNotOptimize(keys.data());
        }
        const std::chrono::duration<double> spent = Clock::now() - start;
        if (count != 8.0 * kObjects) state.SkipWithError("the keys are missing names");
        state.SetIterationTime(spent.count() / kObjects);
    }
}

}  // namespace

BENCH_GOAL_RATIO("js_array_elements", 1.5);
BENCHMARK(ArrayElementsOurs)->Name("js_array_elements/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(ArrayElementsPeer)->Name("js_array_elements/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCH_GOAL_RATIO("js_object_literal_keys", 1.5);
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
