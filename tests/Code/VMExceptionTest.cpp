// Exceptions in bytecode: try records, a throw carried to the handler of a
// caller or of a run further out, finally blocks, what an uncaught
// exception reports, and the references the caught value holds.
#include <gtest/gtest.h>

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Push.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Special.h"
#include "Platform/Console.h"
#include "Run/Run_Loop.h"
#include "VMCallTestSupport.h"
#include "support/ConsoleGuard.h"

namespace {

// Built-in ids, after the fixture's three.
enum : int32_t { kTryHook = 3, kTryUnhook, kThrow, kFinishCatch, kFinishFinally, kCallBack, kThrowText };

// A run of entry 1 from inside a native: the native calls back into
// bytecode, whose exception must unwind both runs.
CScriptGame* BackGame = nullptr;

void CallBack(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = BackGame->Run(1);
}

// Throws a fresh string, held by nothing but the exception.
void ThrowText(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ScriptValue text;
    ScriptValue_CreateString(&text, "thrown text");
    JS_Throw(&text);
}

VMAssembler& PushNumber(VMAssembler& a, double value)
{
    return a.PushDouble(value).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
}

// "@@try_hook@@"(catch, finally), its result dropped.
VMAssembler& Hook(VMAssembler& a, int32_t catchAt, int32_t finallyAt)
{
    PushNumber(a, finallyAt);
    PushNumber(a, catchAt);
    return a.Call(kTryHook, 2).PopNull(VM_TYPE_VARIABLE);
}

VMAssembler& Throw(VMAssembler& a, double value)
{
    return PushNumber(a, value).Call(kThrow, 1).PopNull(VM_TYPE_VARIABLE);
}

// Assembles twice: the second time with the offsets of the first.
template <typename F>
VMAssembler TwoPass(F build)
{
    VMAssembler first = build(0, 0);
    return build(first.LabelOffset("catch"), first.LabelOffset("finally"));
}

class VMExceptionTest : public CVMCallTest {
public:
    void SetUp() override
    {
        CVMCallTest::SetUp();
        const SBuiltinRow rows[] = {
            {"@@try_hook@@", JS_Builtin_TryHook, 2, true},      {"@@try_unhook@@", JS_Builtin_TryUnhook, 0, true},
            {"@@throw@@", JS_Builtin_Throw, 1, true},           {"@@finish_catch@@", JS_Builtin_FinishCatch, 0, true},
            {"@@finish_finally@@", JS_Builtin_FinishFinally, 0, true}, {"call_back", CallBack, 0, false},
            {"throw_text", ThrowText, 0, false},
        };
        Code_Function_AddRows(rows);
        m_chained = Run_ChainedGame;
        Run_ChainedGame = true;
        Error_ClearLastError();
    }
    void TearDown() override
    {
        JS_ResetExceptions();
        Error_Reset();
        Run_ChainedGame = m_chained;
        CVMCallTest::TearDown();
    }

private:
    bool m_chained = false;
};

}  // namespace

// Entry 0 calls script 1 inside a try block; script 1 throws 5 with no
// handler of its own. The catch code traces the value it finds on its stack.
TEST_F(VMExceptionTest, AThrowInACalleeLandsInTheCallersCatch)
{
    ForEachMode([&](const SVMMode&) {
        const VMAssembler main = TwoPass([](int32_t catchAt, int32_t) {
            VMAssembler a;
            Hook(a, catchAt, -1);
            PushNumber(a, 1).Call(kScriptId + 1, 0).PopNull(VM_TYPE_VARIABLE);
            a.Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE);
            a.Label("catch").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE);
            a.Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE).Call(kFinishCatch, 0).PopNull(VM_TYPE_VARIABLE);
            PushNumber(a, 3).Ret();
            return a;
        });
        VMAssembler callee = main.NextEntry();
        PushNumber(callee, 7);  // left on the callee's stack, released on the way
        Throw(callee, 5);
        callee.Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE).Exit();
        CScriptGame game({main, callee});
        CallTrace().clear();
        const ScriptValue result = game.Run(0);
        EXPECT_EQ(CallTrace(), std::vector<std::string>{"trace(number 5)"}) << "nothing after the throw runs";
        EXPECT_EQ(Describe(result), "number 3");
        EXPECT_FALSE(JS_ExceptionUnwinding);
        EXPECT_FALSE(JS_ExceptionInFlight) << "finished by the catch";
        EXPECT_STREQ(Error_GetLastError(), "");
    });
}

// The run (10, 20) calls script 1 with (5, 6, 7) inside a try block;
// script 1 calls script 2 with (8), which throws. Leaving both calls on the
// way to the catch gives the run its own arguments and count back.
TEST_F(VMExceptionTest, TheCatchingCallerReadsItsOwnArgumentsAgain)
{
    ForEachMode([&](const SVMMode& mode) {
        const VMAssembler main = TwoPass([](int32_t catchAt, int32_t) {
            VMAssembler a;
            Hook(a, catchAt, -1);
            // Left for the catch code, as the exception would be.
            PushNumber(a, 1);
            PushNumber(a, 7);
            PushNumber(a, 6);
            PushNumber(a, 5).Call(kScriptId + 1, 3).PopNull(VM_TYPE_VARIABLE);
            a.Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE);
            a.Label("catch").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE);
            a.Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE);
            a.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Call(kBuiltinTrace, 2);
            a.PopNull(VM_TYPE_VARIABLE).Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
            a.Call(kFinishCatch, 0).PopNull(VM_TYPE_VARIABLE);
            PushNumber(a, 3).Ret();
            return a;
        });
        VMAssembler one = main.NextEntry();
        PushNumber(one, 8).Call(kScriptId + 2, 1).PopNull(VM_TYPE_VARIABLE);
        one.Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE).Exit();
        VMAssembler two = main.NextEntry();
        Throw(two, 5);
        two.Exit();
        CScriptGame game({main, one, two});
        CallTrace().clear();
        Probes().clear();
        const ScriptValue result =
            game.Run(0, {nullptr, nullptr, {ScriptValue::FromReal(10), ScriptValue::FromReal(20)}, nullptr,
                         mode.debugLoop});
        EXPECT_EQ(CallTrace(), (std::vector<std::string>{"trace(number 5)", "trace(number 10, number 20)"}));
        ASSERT_EQ(Probes().size(), 1u);
        EXPECT_EQ(Probes()[0].argumentCount, 2);
        EXPECT_EQ(Describe(result), "number 3");
        EXPECT_FALSE(JS_ExceptionInFlight);
    });
}

// A method that hooks a try block and runs off its end with it open, called
// twice (the second time into an entry found ready, the short way): its try
// record dies with each call, and a throw in the caller after them lands in
// the caller's own catch.
TEST_F(VMExceptionTest, ATryBlockAMethodLeavesOpenAtItsEndDiesWithItsCall)
{
    const VMAssembler main = TwoPass([](int32_t catchAt, int32_t) {
        VMAssembler a;
        Hook(a, catchAt, -1);
        PushNumber(a, 1);  // left for the catch code, as the exception would be
        for (int32_t call = 0; call < 2; ++call) {
            a.PushI(2).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).PushI(1).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
            a.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 2);
            a.PopNull(VM_TYPE_VARIABLE);
        }
        Throw(a, 5);
        a.Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE);
        a.Label("catch").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE);
        a.Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE).Call(kFinishCatch, 0).PopNull(VM_TYPE_VARIABLE);
        PushNumber(a, 3).Ret();
        return a;
    });
    const VMAssembler method = TwoPass([&main](int32_t catchAt, int32_t) {
        VMAssembler a = main.NextEntry();
        Hook(a, catchAt, -1);
        a.B("end");
        a.Label("catch").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE).PopNull(VM_TYPE_VARIABLE);
        return a.Label("end");
    });
    CScriptGame game({main, method});
    constexpr int32_t kNoLocalsFlag = 4;
    game.Script(1)->code->flags = kNoLocalsFlag;
    ScriptValue function;
    ScriptValue_CreateMethodObject(&function);
    static_cast<CScriptRef*>(function.obj)->script = game.Script(1);
    TestRoots().push_back(function.obj);
    ScriptValue object;
    object.kind = KIND_OBJECT;
    object.obj = NewRootedObject();
    ForEachMode([&](const SVMMode& mode) {
        CallTrace().clear();
        const ScriptValue result = game.Run(0, {nullptr, nullptr, {function, object}, nullptr, mode.debugLoop});
        EXPECT_EQ(CallTrace(), std::vector<std::string>{"trace(number 5)"});
        EXPECT_EQ(Describe(result), "number 3");
        EXPECT_FALSE(JS_ExceptionInFlight);
        EXPECT_STREQ(Error_GetLastError(), "");
    });
}

// A record with catch -1 and finally at 10 words in: the finally code runs,
// and "@@finish_finally@@" there passes the exception on to the next
// handler out, here entry 0's.
TEST_F(VMExceptionTest, FinallyRunsAndPassesTheExceptionOn)
{
    const VMAssembler main = TwoPass([](int32_t catchAt, int32_t) {
        VMAssembler a;
        Hook(a, catchAt, -1);
        a.Call(kScriptId + 1, 0).PopNull(VM_TYPE_VARIABLE).Exit();
        a.Label("catch").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE);
        a.Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE).Call(kFinishCatch, 0).PopNull(VM_TYPE_VARIABLE).Exit();
        return a;
    });
    const VMAssembler callee = TwoPass([&main](int32_t, int32_t finallyAt) {
        VMAssembler a = main.NextEntry();
        Hook(a, -1, finallyAt);
        Throw(a, 8);
        a.Exit();
        a.Label("finally").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE);
        a.PopNull(VM_TYPE_VARIABLE);
        PushNumber(a, 10).Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE);
        a.Call(kFinishFinally, 0).PopNull(VM_TYPE_VARIABLE);
        a.Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE).Exit();
        return a;
    });
    EXPECT_GT(callee.LabelOffset("finally"), 0);
    CScriptGame game({main, callee});
    game.Run(0);
    EXPECT_EQ(CallTrace(), (std::vector<std::string>{"trace(number 10)", "trace(number 8)"}));
    EXPECT_FALSE(JS_ExceptionInFlight);
}

// A native called from entry 0's try block runs entry 1 in a run of its
// own; entry 1 throws: both runs unwind to entry 0's catch.
TEST_F(VMExceptionTest, ANativeCallingBackIntoBytecodeUnwindsBothRuns)
{
    const VMAssembler main = TwoPass([](int32_t catchAt, int32_t) {
        VMAssembler a;
        Hook(a, catchAt, -1);
        a.Call(kCallBack, 0).Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE).Exit();
        a.Label("catch").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE);
        a.Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE).Call(kFinishCatch, 0).PopNull(VM_TYPE_VARIABLE).Exit();
        return a;
    });
    VMAssembler inner = main.NextEntry();
    Throw(inner, 4);
    PushNumber(inner, 99).Ret();
    CScriptGame game({main, inner});
    BackGame = &game;
    game.Run(0);
    BackGame = nullptr;
    EXPECT_EQ(CallTrace(), std::vector<std::string>{"trace(number 4)"});
    EXPECT_EQ(VM_CurrentFrame, nullptr);
}

// The value a handler finds on its stack and the result of
// "@@finish_finally@@" each hold a reference of their own: a thrown string
// that nothing else holds survives their releases.
TEST_F(VMExceptionTest, ACaughtStringHoldsItsOwnReference)
{
    const VMAssembler main = TwoPass([](int32_t catchAt, int32_t) {
        VMAssembler a;
        Hook(a, catchAt, -1);
        a.Call(kScriptId + 1, 0).PopNull(VM_TYPE_VARIABLE).Exit();
        a.Label("catch").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE);
        a.Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE).Call(kFinishCatch, 0).PopNull(VM_TYPE_VARIABLE).Exit();
        return a;
    });
    const VMAssembler callee = TwoPass([&main](int32_t, int32_t finallyAt) {
        VMAssembler a = main.NextEntry();
        Hook(a, -1, finallyAt);
        a.Call(kThrowText, 0).PopNull(VM_TYPE_VARIABLE).Exit();
        a.Label("finally").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE).PopNull(VM_TYPE_VARIABLE);
        a.Call(kFinishFinally, 0).PopNull(VM_TYPE_VARIABLE).Exit();
        return a;
    });
    ForEachMode([&](const SVMMode&) {
        CallTrace().clear();
        CScriptGame game({main, callee});
        game.Run(0);
        EXPECT_EQ(CallTrace(), std::vector<std::string>{"trace(string thrown text)"});
        ASSERT_EQ(JS_PendingException.Kind(), KIND_STRING);
        EXPECT_EQ(JS_PendingException.str->refCount, 1) << "the copies were released, the exception's stays";
        EXPECT_STREQ(ScriptValue_GetText(&JS_PendingException), "thrown text");
    });
}

TEST_F(VMExceptionTest, AHandlerOffsetOutsideTheCodeIsMalformed)
{
    VMAssembler a;
    Hook(a, 4000, -1);
    a.Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE).Exit();
    CScriptGame game({a});
    game.Run(0);
    EXPECT_NE(std::string(Error_GetLastError()).find("malformed bytecode: handler offset 4000"), std::string::npos)
        << Error_GetLastError();
    EXPECT_TRUE(CallTrace().empty());
}

using VMExceptionDeathTest = VMExceptionTest;

// Uncaught: a thrown number has no call stack; an error object gives its
// own (empty here, where no debugger fills it).
TEST_F(VMExceptionDeathTest, AnUncaughtExceptionEndsTheGame)
{
    VMAssembler a;
    Throw(a, 5);
    a.Exit();
    EXPECT_EXIT(
        {
            CStandardErrorConsole console;
            ErrorConsole = &console;
            Error_FatalEndsProcess = true;
            Run_ChainedGame = false;
            CScriptGame game({a});
            game.Run(0);
        },
        testing::ExitedWithCode(1), "Unable to find a handler for exception 5\nNO CALLSTACK\n");
    EXPECT_EXIT(
        {
            CStandardErrorConsole console;
            ErrorConsole = &console;
            Error_FatalEndsProcess = true;
            Run_ChainedGame = false;
            JS_ThrowTypeError("bad");
        },
        testing::ExitedWithCode(1), "Unable to find a handler for exception TypeError: bad\n\n");
}
