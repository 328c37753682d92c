// vm_lua_suite: programs of the interpreter measured against Debian's
// lua5.4 running the same algorithm (bench/lua/<program>.lua, which checks
// its result, times itself with os.clock and prints the best of three
// runs), and in a second row per program, vm_lua_suite_<program>_luajit_
// interp, against LuaJIT 2.1's interpreter running the same script with its
// compiler off (luajit -joff). Ours is the same algorithm assembled as
// bytecode and run through VM_Execute with the fast loop, timed the same
// way: the best of three runs, each checked, in seconds of the running
// thread's processor time (os.clock counts the processor time of the
// single-threaded interpreters), so that a loaded machine does not charge
// ours for time it spent waiting. The summary alternates the sides.
//
//   vm_lua_suite_fib          fib(30) by recursive script calls
//   vm_lua_suite_float_loop   2 x 10^7 iterations of four double operations
//                             on locals
//   vm_lua_suite_array_rw     10^6 passes reading and writing each of the
//                             20 elements of a local array
//   vm_lua_suite_method_call  10^7 calls of a method value on a script
//                             object with two arguments, each reading and
//                             writing two of its fields
//   vm_lua_suite_map_string_keys  10^6 inserts into a map under string keys
//                             ("k" and the number, made as each is used),
//                             then 10^6 lookups of them, summed (ours the
//                             engine's map built-ins, lua a table)
//   vm_lua_suite_string_build 10^6 short pieces ("p" and the number modulo
//                             100) joined into one text of 2.9 MB, then the
//                             text hashed byte by byte; ours appends each
//                             piece to a string local (s = s + piece), lua
//                             joins a table of them with table.concat (its
//                             .. would copy the whole text at every piece)
//
// Locals are local variables (selector -7), arguments are read with
// selector -13, and every constant is pushed as a typed element, as code
// from the data file has them. The scripts declare no locals, so their
// entries carry flag 4 and their calls make no locals object.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <time.h>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "BenchGoals.h"
#include "BenchPeers.h"
#include "BenchWorld.h"
#include "Code/Code_Function.h"
#include "Code/Script_Main.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Function/Function_DS.h"
#include "Function/Function_Math.h"
#include "VMLuaPrograms.h"
#include "support/VMAssembler.h"

namespace {

constexpr int32_t g = kVMSlotIdBase;
constexpr int32_t kScriptId = 100000;
constexpr int32_t kLess = 1 << 8;
constexpr int32_t kRuns = 3;
// The argument word's flag of an entry that declares no locals: its calls
// make no locals object.
constexpr uint16_t kNoLocals = 4 << 13;
constexpr const char* kLua = "/usr/bin/lua5.4";
// LuaJIT with its compiler off: its interpreter alone.
constexpr const char* kLuaJitInterpreter = "/usr/bin/luajit -joff";

constexpr int32_t kFibN = 30;
constexpr int32_t kFloatIterations = 20000000;
constexpr int32_t kArrayPasses = 1000000;
constexpr int32_t kArrayLength = 20;
constexpr int32_t kMethodCalls = 10000000;
constexpr int32_t kMapKeys = 1000000;
constexpr int32_t kStringPieces = 1000000;

// ------------------------------------------------------------- programs ---

// A local from a typed constant.
VMAssembler& SetLocalDouble(VMAssembler& code, int32_t slot, double value)
{
    return code.PushDouble(value).Pop(VM_SELECT_LOCAL, g + slot, VM_TYPE_DOUBLE);
}

// local += 1; loop back to `label` while local < limit.
VMAssembler& CountTo(VMAssembler& code, int32_t slot, int32_t limit, const std::string& label)
{
    code.PushLocal(slot).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE).PopLocal(slot);
    code.PushLocal(slot).PushInt32(limit).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
    return code.BT(label);
}

VMAssembler& PushArgument(VMAssembler& code, int32_t slot)
{
    return code.PushVar(VM_SELECT_ARGUMENT, slot);
}

// Entry 0 calls fib(30); entry 1 is fib(n): n < 2 ? n : fib(n - 1) + fib(n - 2).
std::vector<VMAssembler> Fib()
{
    VMAssembler main;
    main.PushI(kFibN).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(kScriptId + 1, 1);
    VMAssembler fib = main.NextEntry();
    PushArgument(fib, 0).PushI(2).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess).BF("recurse");
    PushArgument(fib, 0).Ret();
    fib.Label("recurse");
    PushArgument(fib, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(kScriptId + 1, 1);
    PushArgument(fib, 0).PushI(2).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(kScriptId + 1, 1);
    fib.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).Ret();
    return {main, fib};
}

// The array t (local 0) of 20 elements 1..20; each pass adds 1 to every
// element (i is local 1, the pass count local 2); leaves t[19].
std::vector<VMAssembler> ArrayReadWrite()
{
    VMAssembler code;
    code.PushI(0).Pop(VM_SELECT_LOCAL, g + 1, VM_TYPE_INT32).Label("fill");
    code.PushLocal(1).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    code.PushLocal(1).Conv(VM_TYPE_VARIABLE, VM_TYPE_INT32).Pop(VM_SELECT_LOCAL, g + 0, VM_TYPE_VARIABLE, true);
    CountTo(code, 1, kArrayLength, "fill");
    code.PushI(0).Pop(VM_SELECT_LOCAL, g + 2, VM_TYPE_INT32).Label("pass");
    code.PushI(0).Pop(VM_SELECT_LOCAL, g + 1, VM_TYPE_INT32).Label("element");
    code.PushLocal(1).Conv(VM_TYPE_VARIABLE, VM_TYPE_INT32).PushVar(VM_SELECT_LOCAL, g + 0, true);
    code.PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    code.PushLocal(1).Conv(VM_TYPE_VARIABLE, VM_TYPE_INT32).Pop(VM_SELECT_LOCAL, g + 0, VM_TYPE_VARIABLE, true);
    CountTo(code, 1, kArrayLength, "element");
    CountTo(code, 2, kArrayPasses, "pass");
    return {code.PushI(kArrayLength - 1).PushVar(VM_SELECT_LOCAL, g + 0, true)};
}

// Entry 0 calls the method value in its argument 0 on the object in
// argument 1 with (1, 2), 10^7 times (count in local 0); entry 1, the
// method: self.x += argument0; self.y += argument1.
std::vector<VMAssembler> MethodCall()
{
    VMAssembler main;
    main.PushI(0).Pop(VM_SELECT_LOCAL, g + 0, VM_TYPE_INT32).Label("top");
    main.PushI(2).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).PushI(1).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
    PushArgument(main, 1);
    PushArgument(main, 0).Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 2).PopNull(VM_TYPE_VARIABLE);
    CountTo(main, 0, kMethodCalls, "top");
    VMAssembler step = main.NextEntry();
    for (int32_t field = 0; field < 2; ++field) {
        step.PushVar(VM_SELECT_SELF, g + field);
        PushArgument(step, field).Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
        step.Pop(VM_SELECT_SELF, g + field, VM_TYPE_VARIABLE);
    }
    return {main, step};
}

// The built-in `name`'s call id, registering the string and map built-ins
// first when the table has not got them.
int32_t BuiltinId(const char* name)
{
    int32_t id = -1;
    if (!Code_Function_Find("string", &id)) Math_InitFunctions();
    if (!Code_Function_Find("ds_map_set", &id)) DS_RegisterMapFunctions();
    id = -1;
    Code_Function_Find(name, &id);
    return id;
}

// Pushes the key "k" + string(i), i being local 1.
VMAssembler& PushKey(VMAssembler& code, int32_t stringId)
{
    code.PushString("k").PushLocal(1).Call(stringId, 1);
    return code.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_STRING);
}

// A map (local 0) made with ds_map_create; ds_map_set(map, "k" + string(i),
// i) for i (local 1) from 0 to 10^6 - 1; then the sum (local 2) of
// ds_map_find_value(map, "k" + string(i)) over the same keys; the map
// destroyed; leaves the sum.
std::vector<VMAssembler> MapStringKeys()
{
    const int32_t create = BuiltinId("ds_map_create"), set = BuiltinId("ds_map_set");
    const int32_t find = BuiltinId("ds_map_find_value"), destroy = BuiltinId("ds_map_destroy");
    const int32_t text = BuiltinId("string");
    VMAssembler code;
    code.Call(create, 0).PopLocal(0);
    code.PushI(0).Pop(VM_SELECT_LOCAL, g + 1, VM_TYPE_INT32).Label("insert");
    code.PushLocal(1);
    PushKey(code, text).PushLocal(0).Call(set, 3).PopNull(VM_TYPE_VARIABLE);
    CountTo(code, 1, kMapKeys, "insert");
    SetLocalDouble(code, 2, 0.0);
    code.PushI(0).Pop(VM_SELECT_LOCAL, g + 1, VM_TYPE_INT32).Label("lookup");
    code.PushLocal(2);
    PushKey(code, text).PushLocal(0).Call(find, 2);
    code.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).PopLocal(2);
    CountTo(code, 1, kMapKeys, "lookup");
    code.PushLocal(0).Call(destroy, 1).PopNull(VM_TYPE_VARIABLE);
    return {code.PushLocal(2)};
}

// The string_build program's text: "p" + string(i mod 100) for i from 0
// to 10^6 - 1, 2.9 MB; and its hash, h = (h * 31 + byte) mod 2^32 over the
// text's bytes, which both sides must reach.
std::string StringBuildText()
{
    std::string text;
    for (int32_t i = 0; i < kStringPieces; ++i) {
        text += 'p';
        text += std::to_string(i % 100);
    }
    return text;
}

double StringBuildHash()
{
    double h = 0;
    for (const unsigned char byte : StringBuildText()) h = std::fmod(h * 31 + byte, 4294967296.0);
    return h;
}

// Appends the pieces to the string s (local 0): piece (local 2) = "p" +
// string(i mod 100), s = s + piece, for i (local 1) from 0 to 10^6 - 1;
// then h (local 3) = (h * 31 + string_byte_at(s, j)) mod 2^32 for j
// (local 4) from 1 to string_byte_length(s), below its end (local 5) one
// past the length, as the Lua loop runs j from 1 to #text; leaves h.
std::vector<VMAssembler> StringBuild()
{
    const int32_t text = BuiltinId("string"), byteAt = BuiltinId("string_byte_at");
    const int32_t byteLength = BuiltinId("string_byte_length");
    VMAssembler code;
    code.PushString("").Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE).PopLocal(0);
    code.PushI(0).Pop(VM_SELECT_LOCAL, g + 1, VM_TYPE_INT32).Label("build");
    code.PushString("p").PushLocal(1).PushI(100).Operator(VM_OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    code.Call(text, 1).Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_STRING).PopLocal(2);
    code.PushLocal(0).PushLocal(2).Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).PopLocal(0);
    CountTo(code, 1, kStringPieces, "build");
    code.PushLocal(0).Call(byteLength, 1).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE).PopLocal(5);
    SetLocalDouble(code, 3, 0.0);
    code.PushI(1).Pop(VM_SELECT_LOCAL, g + 4, VM_TYPE_INT32).Label("hash");
    code.PushLocal(3).PushI(31).Operator(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    code.PushLocal(4).PushLocal(0).Call(byteAt, 2);
    code.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    code.PushDouble(4294967296.0).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).PopLocal(3);
    code.PushLocal(4).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE).PopLocal(4);
    code.PushLocal(4).PushLocal(5).Operator(VM_OP_CMP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kLess).BT("hash");
    return {code.PushLocal(3)};
}

// ------------------------------------------------------------- running ---

struct SProgram {
    std::vector<VMAssembler> entries;
    std::vector<uint16_t> argumentWords;
    // The arguments of a run (made fresh for each), and whether the run's
    // result and what it left are right.
    std::function<SVMRun()> run;
    std::function<bool(const ScriptValue& result)> check;
};

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string PeerScript(const char* program)
{
    return std::string("lua/") + program + ".lua";
}

// Ours: the best of kRuns runs of entry 0, each checked, in seconds of
// the thread's processor time; -1 with *error set when a run went wrong.
double MeasureOurs(const SProgram& program, std::string* error)
{
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.argumentWords = program.argumentWords;
    CAssembledGame game(program.entries, setup);
    double best = 1e9;
    for (int32_t run = 0; run < kRuns; ++run) {
        const SVMRun how = program.run();
        const double start = ThreadSeconds();
        const ScriptValue result = game.Run(0, how);
        best = std::min(best, ThreadSeconds() - start);
        if (!program.check(result)) {
            *error = "the bytecode did not compute the program's result";
            return -1;
        }
    }
    return best;
}

bool IsNumber(const ScriptValue& value, double expected)
{
    return value.Kind() == KIND_NUMBER && value.real == expected;
}

// The method_call program's object, fields x and y in instance slots 0 and
// 1, made fresh for every run with its method value.
ZQObjectBase* s_methodObject = nullptr;

SVMRun MethodRun()
{
    s_methodObject = ZQObjectBase::Alloc(2, KIND_NUMBER, true);
    ScriptValue method;
    ScriptValue_CreateMethodObject(&method);
    static_cast<CScriptRef*>(method.obj)->script = Script_Data(1);
    ScriptValue object;
    object.kind = KIND_OBJECT;
    object.obj = s_methodObject;
    SVMRun run;
    run.args = {method, object};
    return run;
}

bool MethodFieldsRight(const ScriptValue&)
{
    return IsNumber(s_methodObject->slots[0], kMethodCalls) && IsNumber(s_methodObject->slots[1], 2.0 * kMethodCalls);
}

SProgram FibProgram()
{
    return {Fib(), {0, kNoLocals | 1}, [] { return SVMRun{}; },
            [](const ScriptValue& r) { return IsNumber(r, 832040); }};
}

SProgram FloatLoopProgram()
{
    const double expected = VMLua_FloatLoopResult();
    return {VMLua_FloatLoop(), {}, [] { return SVMRun{}; },
            [expected](const ScriptValue& r) { return IsNumber(r, expected); }};
}

SProgram ArrayProgram()
{
    return {ArrayReadWrite(), {}, [] { return SVMRun{}; },
            [](const ScriptValue& r) { return IsNumber(r, kArrayPasses + kArrayLength); }};
}

SProgram MapProgram()
{
    return {MapStringKeys(), {}, [] { return SVMRun{}; },
            [](const ScriptValue& r) { return IsNumber(r, double(kMapKeys - 1) * double(kMapKeys) / 2.0); }};
}

SProgram StringBuildProgram()
{
    const double expected = StringBuildHash();
    return {StringBuild(), {}, [] { return SVMRun{}; },
            [expected](const ScriptValue& r) { return IsNumber(r, expected); }};
}

SProgram MethodProgram()
{
    return {MethodCall(), {0, kNoLocals | 2}, MethodRun, MethodFieldsRight};
}

void OursBenchmark(benchmark::State& state, SProgram (*make)())
{
    CBenchWorld world;
    const SProgram program = make();
    for (auto _ : state) {
        std::string error;
        const double figure = MeasureOurs(program, &error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(figure);
    }
}

// One process of `interpreter` running the program's script, which checks
// its own result and prints its best of three runs.
void PeerBenchmark(benchmark::State& state, const char* interpreter, const char* program)
{
    for (auto _ : state) {
        const double figure = Bench_ScriptFigure(interpreter, PeerScript(program));
        if (figure <= 0) {
            state.SkipWithError((std::string(interpreter) + " did not run " + PeerScript(program)).c_str());
            return;
        }
        state.SetIterationTime(figure);
    }
}

}  // namespace

// ============================================ shared with other benches ===

// a += b; c *= 0.999999; d -= c; b /= 1.0000001 over locals a-d (0-3),
// counted by local 4; leaves a + b + c + d.
std::vector<VMAssembler> VMLua_FloatLoop()
{
    VMAssembler code;
    SetLocalDouble(code, 0, 1.5);
    SetLocalDouble(code, 1, 0.25);
    SetLocalDouble(code, 2, 2.0);
    SetLocalDouble(code, 3, 0.0);
    code.PushI(0).Pop(VM_SELECT_LOCAL, g + 4, VM_TYPE_INT32).Label("top");
    code.PushLocal(0).PushLocal(1).Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).PopLocal(0);
    code.PushLocal(2).PushDouble(0.999999).Operator(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).PopLocal(2);
    code.PushLocal(3).PushLocal(2).Operator(VM_OP_SUB, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).PopLocal(3);
    code.PushLocal(1).PushDouble(1.0000001).Operator(VM_OP_DIV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).PopLocal(1);
    CountTo(code, 4, kFloatIterations, "top");
    code.PushLocal(0).PushLocal(1).Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    code.PushLocal(2).Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    code.PushLocal(3).Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    return {code};
}

// The float loop in C++, which the bytecode's doubles must match bit for bit.
double VMLua_FloatLoopResult()
{
    double a = 1.5, b = 0.25, c = 2.0, d = 0.0;
    for (int32_t i = 0; i < kFloatIterations; ++i) {
        a = a + b;
        c = c * 0.999999;
        d = d - c;
        b = b / 1.0000001;
    }
    return a + b + c + d;
}

#define VM_LUA_SUITE_SIDE(row, function, ...)                                                                  \
    BENCHMARK_CAPTURE(function, row, __VA_ARGS__)->Name(row)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond)
#define VM_LUA_SUITE(program, make)                                                                            \
    BENCH_GOAL_RATIO("vm_lua_suite_" #program, 1.5);                                                           \
    VM_LUA_SUITE_SIDE("vm_lua_suite_" #program "/ours", OursBenchmark, make);                                  \
    VM_LUA_SUITE_SIDE("vm_lua_suite_" #program "/peer", PeerBenchmark, kLua, #program);                        \
    BENCH_GOAL_RATIO("vm_lua_suite_" #program "_luajit_interp", 1.0);                                            \
    VM_LUA_SUITE_SIDE("vm_lua_suite_" #program "_luajit_interp/ours", OursBenchmark, make);                    \
    VM_LUA_SUITE_SIDE("vm_lua_suite_" #program "_luajit_interp/peer", PeerBenchmark, kLuaJitInterpreter, #program)

VM_LUA_SUITE(fib, FibProgram);
VM_LUA_SUITE(float_loop, FloatLoopProgram);
VM_LUA_SUITE(array_rw, ArrayProgram);
VM_LUA_SUITE(method_call, MethodProgram);
VM_LUA_SUITE(map_string_keys, MapProgram);
VM_LUA_SUITE(string_build, StringBuildProgram);
