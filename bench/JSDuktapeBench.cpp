// The object runtime's workloads as script code on both sides: ours is
// bytecode (written with the tests' assembler, as the compiler lays it
// out) run by the interpreter, the peer the same JavaScript run by
// Duktape 2.7, linked in and run in this process. Dispatch, arithmetic and
// the loop count on both sides alike. Each side's result is checked
// against the known one before its time counts.
//
// js_property_get_put_duktape: 2,000,000 rounds of sum += o.near (an own
// property), sum += o.far (two prototypes up) and o.near = i. Nanoseconds
// per operation (three a round).
//
// js_array_elements_duktape: an array literal of 8 numbers, 1,000,000
// a.push(i) calls (the method read from the array, called with it as
// this), then a.length read once and every element summed by index.
// Nanoseconds per element.
//
// js_object_literal_keys_duktape: an object literal of eight constant
// names, then Object.keys(o).length added up (the constructor passed in as
// an argument on both sides), 200,000 objects in runs of 4,000 with a
// collection after each run, as the frame loop would.
// Nanoseconds per object.
//
// Goal for each: ratio at most 1.5, as against node's interpreter before.
#include <benchmark/benchmark.h>
#include <duktape.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "JSBenchGlobal.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Helpers.h"
#include "Javascript/JS_Object.h"
#include "support/VMAssembler.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t g = kVMSlotIdBase;
constexpr int32_t kLess = 1 << 8;

constexpr int32_t kRounds = 2000000;
constexpr int32_t kPushes = 1000000;
constexpr int32_t kObjectsPerRun = 4000;
constexpr int32_t kObjectRuns = 50;

constexpr double kGetPutSum = 2.0 + double(kRounds - 1) * double(kRounds) / 2.0;
constexpr double kElementSum = 28.0 + double(kPushes - 1) * double(kPushes) / 2.0;

// The instance names of the assembled game, in slot order: the two keys
// the object runtime addresses without a name first, then every property
// the code names, so that the runtime's own names for them land on the
// same slots.
enum ESlot : int32_t { kKey0, kKey1, kNear, kFar, kPush, kLength, kKeys };
const std::vector<std::string> kNames = {"[[key 0]]", "[[key 1]]", "near", "far", "push", "length", "keys"};

SAssembledGameSetup Setup()
{
    SAssembledGameSetup setup;
    setup.gcEnabled = true;
    setup.instanceNames = kNames;
    return setup;
}

// The call id of one of the object runtime's helper built-ins, registering
// them first when the table has not got them.
int32_t BuiltinId(const char* name)
{
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) JS_RegisterBuiltins();
    Code_Function_Find(name, &id);
    return id;
}

// local += 1; back to `label` while local < limit.
VMAssembler& CountTo(VMAssembler& code, int32_t slot, int32_t limit, const std::string& label)
{
    code.PushLocal(slot).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE).PopLocal(slot);
    code.PushLocal(slot).PushInt32(limit).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
    return code.BT(label);
}

VMAssembler& ZeroLocals(VMAssembler& code, int32_t counter, int32_t sum)
{
    code.PushI(0).Pop(VM_SELECT_LOCAL, g + counter, VM_TYPE_INT32);
    return code.PushDouble(0).Pop(VM_SELECT_LOCAL, g + sum, VM_TYPE_DOUBLE);
}

// o in argument 0; i in local 1, sum in local 2.
VMAssembler GetPutCode()
{
    VMAssembler code;
    ZeroLocals(code, 1, 2).Label("round");
    code.PushLocal(2);
    code.PushVar(VM_SELECT_ARGUMENT, 0).PushVar(VM_SELECT_OBJECT, g + kNear);
    code.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    code.PushVar(VM_SELECT_ARGUMENT, 0).PushVar(VM_SELECT_OBJECT, g + kFar);
    code.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).PopLocal(2);
    code.PushLocal(1).PushVar(VM_SELECT_ARGUMENT, 0).Pop(VM_SELECT_OBJECT, g + kNear, VM_TYPE_VARIABLE);
    CountTo(code, 1, kRounds, "round");
    return code.PushLocal(2);
}

// a in local 0, i in local 1, sum in local 2, the count in local 3.
VMAssembler ArrayElementsCode()
{
    VMAssembler code;
    for (int32_t k = 7; k >= 0; --k) code.PushDouble(k).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
    code.Call(BuiltinId("@@NewArray@@"), 8).PopLocal(0);
    ZeroLocals(code, 1, 2).Label("push");
    code.PushLocal(1).PushLocal(0).PushLocal(0).PushVar(VM_SELECT_OBJECT, g + kPush);
    code.Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 1).PopNull(VM_TYPE_VARIABLE);
    CountTo(code, 1, kPushes, "push");
    code.PushLocal(0).PushVar(VM_SELECT_OBJECT, g + kLength).PopLocal(3);
    code.PushI(0).Pop(VM_SELECT_LOCAL, g + 1, VM_TYPE_INT32).Label("read");
    code.PushLocal(2).PushLocal(1).PushLocal(0).PushVar(VM_SELECT_CONTAINER, g);
    code.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).PopLocal(2);
    code.PushLocal(1).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE).PopLocal(1);
    code.PushLocal(1).PushLocal(3).Operator(VM_OP_CMP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kLess).BT("read");
    return code.PushLocal(2);
}

// The Object constructor in argument 0; i in local 1, the count of keys in
// local 2, o in local 3.
VMAssembler ObjectLiteralKeysCode()
{
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    VMAssembler code;
    ZeroLocals(code, 1, 2).Label("object");
    for (int32_t k = 7; k >= 0; --k) code.PushLocal(1).PushString(names[k]).Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE);
    code.Call(BuiltinId("@@NewObject@@"), 16).PopLocal(3);
    code.PushLocal(2);
    code.PushLocal(3).PushVar(VM_SELECT_ARGUMENT, 0);
    code.PushVar(VM_SELECT_ARGUMENT, 0).PushVar(VM_SELECT_OBJECT, g + kKeys);
    code.Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 1).PushVar(VM_SELECT_OBJECT, g + kLength);
    code.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).PopLocal(2);
    CountTo(code, 1, kObjectsPerRun, "object");
    return code.PushLocal(2);
}

bool IsNumber(ScriptValue value, double expected)
{
    return (value.Kind() == KIND_NUMBER || value.Kind() == KIND_INT32) && ScriptValue_ToReal(&value) == expected;
}

ScriptValue ObjectValue(ZQObjectBase* object)
{
    ScriptValue value;
    value.kind = KIND_OBJECT;
    value.obj = object;
    return value;
}

// ---------------------------------------------------------------- ours ---

void GetPutOurs(benchmark::State& state)
{
    CBenchWorld world;
    CAssembledGame game(GetPutCode(), Setup());
    CBenchGlobal global;
    ZQObjectBase* far = JS_MakePlainObject();
    ZQObjectBase* middle = JS_MakePlainObject();
    ZQObjectBase* object = JS_MakePlainObject();
    middle->prototype = far;
    object->prototype = middle;
    const ScriptValue one = ScriptValue::FromReal(1);
    JS_Object_Put(far, &one, "far", false);
    SVMRun run;
    run.args = {ObjectValue(object)};
    for (auto _ : state) {
        JS_Object_Put(object, &one, "near", false);
        const auto start = Clock::now();
        const ScriptValue sum = game.Run(0, run);
        const std::chrono::duration<double> spent = Clock::now() - start;
        if (!IsNumber(sum, kGetPutSum)) {
            state.SkipWithError("the reads did not sum to the loop's sum");
            return;
        }
        state.SetIterationTime(spent.count() / (3.0 * kRounds));
    }
}

void ArrayElementsOurs(benchmark::State& state)
{
    CBenchWorld world;
    CAssembledGame game(ArrayElementsCode(), Setup());
    CBenchGlobal global;
    for (auto _ : state) {
        const auto start = Clock::now();
        const ScriptValue sum = game.Run(0);
        const std::chrono::duration<double> spent = Clock::now() - start;
        if (!IsNumber(sum, kElementSum)) {
            state.SkipWithError("the elements did not sum to the known sum");
            return;
        }
        state.SetIterationTime(spent.count() / double(kPushes + 8));
        GC_Collect(nullptr);
    }
}

void ObjectLiteralKeysOurs(benchmark::State& state)
{
    CBenchWorld world;
    CAssembledGame game(ObjectLiteralKeysCode(), Setup());
    CBenchGlobal global;
    SVMRun run;
    run.args = {ScriptValue::Unset()};
    JS_Object_Get(GlobalObject, &run.args[0], "Object");
    for (auto _ : state) {
        double keys = 0;
        const auto start = Clock::now();
        for (int32_t r = 0; r < kObjectRuns; ++r) {
            ScriptValue count = game.Run(0, run);
            keys += ScriptValue_ToReal(&count);
            GC_Collect(nullptr);
        }
        const std::chrono::duration<double> spent = Clock::now() - start;
        if (keys != 8.0 * kObjectsPerRun * kObjectRuns) {
            state.SkipWithError("Object.keys missed names");
            return;
        }
        state.SetIterationTime(spent.count() / (double(kObjectsPerRun) * kObjectRuns));
    }
}

// ---------------------------------------------------------------- peer ---

const char* const kDuktapeScripts =
    "var far = { far: 1 };\n"
    "var object = Object.create(Object.create(far));\n"
    "function getPut(o, n) {\n"
    "  var sum = 0;\n"
    "  for (var i = 0; i < n; i++) { sum += o.near; sum += o.far; o.near = i; }\n"
    "  return sum;\n"
    "}\n"
    "function runGetPut(n) { object.near = 1; return getPut(object, n); }\n"
    "function arrayElements(n) {\n"
    "  var a = [0, 1, 2, 3, 4, 5, 6, 7];\n"
    "  for (var i = 0; i < n; i++) a.push(i);\n"
    "  var count = a.length, sum = 0;\n"
    "  for (var j = 0; j < count; j++) sum += a[j];\n"
    "  return sum;\n"
    "}\n"
    "function objectLiteralKeys(n, O) {\n"
    "  var count = 0;\n"
    "  for (var i = 0; i < n; i++) {\n"
    "    var o = { a: i, b: i, c: i, d: i, e: i, f: i, g: i, h: i };\n"
    "    count += O.keys(o).length;\n"
    "  }\n"
    "  return count;\n"
    "}\n";

// A Duktape heap with the scripts loaded; null (with the state's error
// set) when it could not be made.
duk_context* DuktapeHeap(benchmark::State& state)
{
    duk_context* ctx = duk_create_heap_default();
    if (ctx == nullptr) {
        state.SkipWithError("Duktape made no heap");
        return nullptr;
    }
    if (duk_peval_string(ctx, kDuktapeScripts) != 0) {
        state.SkipWithError(duk_safe_to_string(ctx, -1));
        duk_destroy_heap(ctx);
        return nullptr;
    }
    duk_pop(ctx);
    return ctx;
}

// Calls the global function `name` with n and the Object constructor;
// answers its number result, or NaN when the call failed.
double DuktapeCall(duk_context* ctx, const char* name, int32_t n)
{
    duk_get_global_string(ctx, name);
    duk_push_int(ctx, n);
    duk_get_global_string(ctx, "Object");
    const duk_int_t failed = duk_pcall(ctx, 2);
    const double result = failed == 0 && duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : __builtin_nan("");
    duk_pop(ctx);
    return result;
}

// Each iteration calls `name` with n `calls` times and expects the results
// to add up to `expected`; the time is divided by `units`.
void DuktapePeer(benchmark::State& state, const char* name, int32_t n, int32_t calls, double expected, double units)
{
    duk_context* ctx = DuktapeHeap(state);
    if (ctx == nullptr) return;
    for (auto _ : state) {
        double total = 0;
        const auto start = Clock::now();
        for (int32_t c = 0; c < calls; ++c) total += DuktapeCall(ctx, name, n);
        const std::chrono::duration<double> spent = Clock::now() - start;
        if (total != expected) {
            state.SkipWithError("Duktape's result is not the known one");
            break;
        }
        state.SetIterationTime(spent.count() / units);
    }
    duk_destroy_heap(ctx);
}

void GetPutDuktape(benchmark::State& state)
{
    DuktapePeer(state, "runGetPut", kRounds, 1, kGetPutSum, 3.0 * kRounds);
}

void ArrayElementsDuktape(benchmark::State& state)
{
    DuktapePeer(state, "arrayElements", kPushes, 1, kElementSum, double(kPushes + 8));
}

void ObjectLiteralKeysDuktape(benchmark::State& state)
{
    DuktapePeer(state, "objectLiteralKeys", kObjectsPerRun, kObjectRuns, 8.0 * kObjectsPerRun * kObjectRuns,
                double(kObjectsPerRun) * kObjectRuns);
}

}  // namespace

BENCH_GOAL_RATIO("js_property_get_put_duktape", 1.5);
BENCHMARK(GetPutOurs)->Name("js_property_get_put_duktape/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(GetPutDuktape)->Name("js_property_get_put_duktape/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCH_GOAL_RATIO("js_array_elements_duktape", 1.5);
BENCHMARK(ArrayElementsOurs)->Name("js_array_elements_duktape/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(ArrayElementsDuktape)->Name("js_array_elements_duktape/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCH_GOAL_RATIO("js_object_literal_keys_duktape", 1.5);
BENCHMARK(ObjectLiteralKeysOurs)->Name("js_object_literal_keys_duktape/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(ObjectLiteralKeysDuktape)->Name("js_object_literal_keys_duktape/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
