// Verification of bytecode before it runs: malformed programs are refused
// with what is wrong and where, and run not one instruction; well-formed
// programs over branches, loops and with-blocks are accepted and run alike
// under both loops; what a run leaves on the stack is released (the top
// value becomes the result); arguments stay the caller's; the fused local
// copy behaves as its two instructions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Code/VM_Verify.h"
#include "Javascript/JS_Least.h"
#include "VMPushTestSupport.h"
#include "support/VMAssembler.h"

namespace {

constexpr int32_t kSlot = kVMSlotIdBase;
// Every program first stores 7 into local 15 (12 bytes): a refused program
// leaves it unset.
constexpr int32_t kMarkBytes = 12;

VMAssembler Marked()
{
    VMAssembler a;
    a.PushI(7).Pop(-7, kSlot + 15, VM_TYPE_INT32);
    return a;
}

std::string At(const char* what, int32_t offset)
{
    return std::string("Unable to run code lcl_Assembled_0: malformed bytecode: ") + what + " at offset " +
           std::to_string(offset + kMarkBytes);
}

struct SProgram {
    const char* name;
    std::function<void(VMAssembler&)> code;
    std::string expect;  // the report (refused), or the result (accepted)
};

}  // namespace

class VMVerifyTest : public CVMInstructionTest {
protected:
    struct SOutcome {
        std::string result;
        std::string report;
        bool ran;  // the mark was stored
    };

    SOutcome Run(const VMAssembler& code, const SVMMode& mode, ZQObjectBase* self = nullptr)
    {
        CAssembledGame game(code);
        ZQObjectBase* locals = NewLocals();
        ClearReports();
        SVMRun run;
        run.locals = locals;
        run.self = self;
        run.debugLoop = mode.debugLoop;
        const ScriptValue result = game.Run(0, run);
        return SOutcome{Describe(result), LastReport(), Cell(locals, 15)->Kind() != KIND_UNSET};
    }

    void RunRefused(const std::vector<SProgram>& programs)
    {
        for (const SProgram& p : programs)
            ForEachMode([&](const SVMMode& mode) {
                VMAssembler a = Marked();
                p.code(a);
                const SOutcome run = Run(a, mode);
                EXPECT_EQ(run.report, p.expect) << p.name;
                EXPECT_FALSE(run.ran) << p.name << ": nothing runs";
                EXPECT_EQ(run.result, Untouched()) << p.name;
            });
    }

    void RunAccepted(const std::vector<SProgram>& programs)
    {
        for (const SProgram& p : programs)
            ForEachMode([&](const SVMMode& mode) {
                VMAssembler a = Marked();
                p.code(a);
                const SOutcome run = Run(a, mode);
                EXPECT_EQ(run.report, "") << p.name;
                EXPECT_TRUE(run.ran) << p.name;
                EXPECT_EQ(run.result, p.expect) << p.name;
            });
    }
};

// What the untagged stack must never be made to do: take an element of
// another type than the word names, take more than lies there, meet
// itself with two shapes, grow without bound.
TEST_F(VMVerifyTest, MalformedProgramsAreRefusedWithTheirOffset)
{
    RunRefused({
        {"four int32s discarded as a value", [](VMAssembler& a) { a.PushI(1).PushI(2).PushI(3).PushI(4).PopNull(VM_TYPE_VARIABLE); },
         At("type variable taken where type int32 lies", 16)},
        {"a double stored as a value", [](VMAssembler& a) { a.PushDouble(1).Pop(-7, kSlot, VM_TYPE_VARIABLE); },
         At("type variable taken where type double lies", 12)},
        {"a value stored as a string", [](VMAssembler& a) { a.PushLocal(0).Pop(-7, kSlot, VM_TYPE_STRING); },
         At("type string taken where type variable lies", 8)},
        {"an int32 duplicated as a value", [](VMAssembler& a) { a.PushI(1).Dup(VM_TYPE_VARIABLE); },
         At("1 of type variable wanted where fewer lie on top", 4)},
        {"a swap of values over int32s", [](VMAssembler& a) { a.PushI(1).PushI(2).PushLocal(0).DupSwap(1, 1); },
         At("2 of type variable wanted where fewer lie on top", 16)},
        {"an exchange of a double with an int32",
         [](VMAssembler& a) { a.PushI(1).PushI(2).PushDouble(3).PopSwap(VM_TYPE_DOUBLE, 2); },
         At("type double taken where type int32 lies", 20)},
        {"a move into an element", [](VMAssembler& a) { a.PushDouble(1).PushI(1).PushI(2).PopSwap(VM_TYPE_INT32, 0x0301); },
         At("the top moved into an element", 20)},
        {"a branch condition that is a value", [](VMAssembler& a) { a.PushLocal(0).BT("end").Label("end"); },
         At("type 4-byte taken where type variable lies", 8)},
        {"an index popped from a value", [](VMAssembler& a) { a.PushLocal(0).PushVar(-7, kSlot, true); },
         At("type 4-byte taken where type variable lies", 8)},
        {"a call with arguments missing", [](VMAssembler& a) { a.PushLocal(0).Call(1, 2); },
         At("2 of type variable wanted where the stack holds 1 elements", 8)},
        {"paths that meet with two shapes", [](VMAssembler& a) { a.PushI(1).BT("join").PushI(2).Label("join").PushI(3); },
         At("paths meet with different stacks", 12)},
        {"a loop that grows the stack", [](VMAssembler& a) { a.Label("top").PushI(1).B("top"); },
         At("paths meet with different stacks", 0)},
        {"a stack without bound", [](VMAssembler& a) {
             a.PushI(1);
             for (int32_t n = 0; n < 255; n = 2 * n + 1) a.Dup(VM_TYPE_INT32, n);  // 256 elements
             for (int32_t i = 0; i < 256; ++i) a.Dup(VM_TYPE_INT32, 255);
         }, At("the stack grows past 65536 elements", 4 + 4 * 8 + 4 * 255)},
        {"a with-block left without its record", [](VMAssembler& a) { a.PopEnvBreak(); },
         At("type environment taken from an empty stack", 0)},
        {"a with-block whose body leaves a value",
         [](VMAssembler& a) { a.PushEnv(-1, "end").Label("body").PushI(1).Label("end").PopEnv("body"); },
         At("paths meet with different stacks", 12)},
        {"a return of a value that is an int32", [](VMAssembler& a) { a.PushI(1).Ret(VM_TYPE_VARIABLE); },
         At("type variable taken where type int32 lies", 4)},
        {"a typed conversion from a debugger string",
         [](VMAssembler& a) { a.PushI(1).Conv(VM_TYPE_DEBUG_STRING, VM_TYPE_INT32); },
         At("a conversion between types it has no rule for", 4)},
        {"a typed sum of floats",
         [](VMAssembler& a) { a.PushFloat(1).PushFloat(2).Operator(VM_OP_ADD, VM_TYPE_FLOAT, VM_TYPE_FLOAT); },
         At("an operator on types it has no rule for", 16)},
        {"a call of no known form", [](VMAssembler& a) { a.Op(VM_OP_CALL, VM_TYPE_BOOL, 0, 0); },
         At("a call of no known form", 0)},
        {"a pop of a float", [](VMAssembler& a) { a.PushFloat(1).Pop(-7, kSlot, VM_TYPE_FLOAT); },
         At("a pop of a value it cannot store", 8)},
        // Refused by the look at each word that comes before.
        {"a delete of a global", [](VMAssembler& a) { a.PopRef(VM_TYPE_VARIABLE, VM_TYPE_DELETE, -5, uint32_t(kSlot) | kVMRefSelectorInWord | kVMRefNoIndex); },
         At("a delete of a variable that cannot be deleted", 0)},
        {"a swap that moves more than it saves", [](VMAssembler& a) { a.PushI(1).PushI(2).PopSwap(VM_TYPE_INT32, 2); },
         At("a swap that is not an exchange", 8)},
    });
}

// Long duplications taken down by calls make new stacks many times over
// for each instruction; their number is bounded.
TEST_F(VMVerifyTest, StacksWithoutBoundAreRefused)
{
    VMAssembler a = Marked();
    // Each round starts on one more int32, so its stacks are new ones.
    for (int32_t round = 0; round < 3; ++round) {
        a.PushI(1).PushLocal(0);
        for (int32_t n = 0; n < 255; n = 2 * n + 1) a.Dup(VM_TYPE_VARIABLE, n);
        for (int32_t i = 0; i < 200; ++i) a.Dup(VM_TYPE_VARIABLE, 255);
        a.Call(1, 256 * 201).PopNull(VM_TYPE_VARIABLE);
    }
    ForEachMode([&](const SVMMode& mode) {
        const SOutcome run = Run(a, mode);
        EXPECT_NE(run.report.find("malformed bytecode: more stack shapes than"), std::string::npos) << run.report;
        EXPECT_FALSE(run.ran);
    });
}

// Shapes real code has: an if and its else that meet with the same stack,
// a loop, with-blocks with and without a break, code reached only by a
// branch back, and words after the end of the paths that are never looked
// at.
TEST_F(VMVerifyTest, WellFormedProgramsAreAcceptedAndRun)
{
    RunAccepted({
        {"an if and an else meeting with one value each",
         [](VMAssembler& a) {
             a.PushI(0).BT("else").PushDouble(1).B("join").Label("else").PushDouble(2).Label("join");
             a.Pop(-7, kSlot, VM_TYPE_DOUBLE).PushVar(-7, kSlot);
         },
         "number 1"},
        {"a loop counting down",
         [](VMAssembler& a) {
             a.PushI(3).Pop(-7, kSlot, VM_TYPE_INT32).Label("top").PushVar(-7, kSlot).PushI(1);
             a.Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE).Pop(-7, kSlot).PushVar(-7, kSlot);
             a.PushI(0).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, 6 << 8).BT("top").PushVar(-7, kSlot);
         },
         "number 0"},
        {"a with-block over self", [](VMAssembler& a) {
             a.PushEnv(-1, "end").Label("body").PushI(4).Pop(-7, kSlot, VM_TYPE_INT32).Label("end").PopEnv("body");
             a.PushVar(-7, kSlot);
         }, "number 4"},
        {"a with-block left by a break", [](VMAssembler& a) {
             a.PushEnv(-1, "end").Label("body").PushI(5).Pop(-7, kSlot, VM_TYPE_INT32).PopEnvBreak().B("after");
             a.Label("end").PopEnv("body").Label("after").PushVar(-7, kSlot);
         }, "number 5"},
        {"code reached only by a branch back", [](VMAssembler& a) {
             a.B("forward").Label("back").PushI(6).Pop(-7, kSlot, VM_TYPE_INT32).B("end");
             a.Label("forward").B("back").Label("end").PushVar(-7, kSlot);
         }, "number 6"},
        {"words no path reaches", [](VMAssembler& a) {
             a.PushI(8).B("end").PopNull(VM_TYPE_VARIABLE).Dup(VM_TYPE_STRING, 9).Label("end");
         }, "number 8"},
        {"a pick from deep in a run", [](VMAssembler& a) {
             a.PushI(9);
             for (int32_t i = 0; i < 300; ++i) a.PushI(1);
             a.Dup(VM_TYPE_INT32, 0x8000 | 300);
         }, "number 9"},
    });
}

// The top element becomes the result (a raw one as a value); everything
// below it is released, whether the code runs off its end, branches to
// it, returns or exits, even from inside a with-block.
TEST_F(VMVerifyTest, WhatARunLeavesIsReleasedAndItsTopIsTheResult)
{
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> end;
        const char* result;
    } ends[] = {
        {"off the end", [](VMAssembler&) {}, "string kept"},
        {"a branch to the end", [](VMAssembler& a) { a.B("end").PushI(1).Label("end"); }, "string kept"},
        {"a return", [](VMAssembler& a) { a.Ret(VM_TYPE_VARIABLE).PushI(1); }, "string kept"},
        {"an exit", [](VMAssembler& a) { a.Exit().PushI(1); }, "string kept"},
        {"an int32 on top", [](VMAssembler& a) { a.PushI(3); }, "number 3"},
        {"a string element on top", [](VMAssembler& a) { a.PushString("top"); }, "string top"},
        {"an int64 on top", [](VMAssembler& a) { a.PushInt64(5); }, "int64 5"},
        {"a bool on top", [](VMAssembler& a) { a.PushBool(true); }, "bool 1"},
        {"an exit from a with-block", [](VMAssembler& a) { a.PushEnv(-3, "end").Label("body").Exit().Label("end").PopEnv("body"); },
         "number 12345"},
    };
    for (const auto& e : ends)
        ForEachMode([&](const SVMMode& mode) {
            VMAssembler a;
            a.PushString("s").PushLocal(0).PushLocal(0).PushLocal(0);
            e.end(a);
            CAssembledGame game(a);
            CInstance* self = NewInstance(100900, -1, false);
            const int32_t object = Object_Add();
            for (int32_t i = 0; i < 4; ++i) NewInstance(101000 + i, object);
            ZQObjectBase* locals = NewLocals();
            ScriptValue_CreateString(Cell(locals, 0), "kept");
            RefCountedString* kept = Cell(locals, 0)->str;
            ClearReports();
            SVMRun run;
            run.locals = locals;
            run.self = self;
            run.debugLoop = mode.debugLoop;
            ScriptValue result = game.Run(0, run);
            EXPECT_EQ(LastReport(), "") << e.name;
            EXPECT_EQ(Describe(result), e.result) << e.name;
            const int32_t held = result.Kind() == KIND_STRING && result.str == kept ? 1 : 0;
            EXPECT_EQ(kept->refCount, 1 + held) << e.name << ": only the local and the result hold the string";
            DeleteInstances();
        });
}

// The run's arguments hold references of their own: code that stores into
// one, reads it or leaves it on the stack never touches the caller's.
TEST_F(VMVerifyTest, ArgumentsStayTheCallers)
{
    ForEachMode([&](const SVMMode& mode) {
        ScriptValue argument;
        ScriptValue_CreateString(&argument, "caller's");
        VMAssembler a;
        a.PushVar(-13, 0).PushString("new").Pop(-13, 0, VM_TYPE_STRING).PushVar(-13, 0).PushVar(-13, 0);
        CAssembledGame game(a);
        ClearReports();
        SVMRun run;
        run.args = {argument};
        run.debugLoop = mode.debugLoop;
        ScriptValue result = game.Run(0, run);
        EXPECT_EQ(LastReport(), "");
        EXPECT_EQ(Describe(result), "string new");
        EXPECT_STREQ(ScriptValue_GetText(&argument), "caller's");
        // The run's own copies (the argument vector's element, the copy
        // read onto the stack) are gone: the caller's value and the
        // argument list of the run setup hold it.
        EXPECT_EQ(argument.str->refCount, 2);
    });
}

// A PushLoc followed by the local pop is bound to one handler; the pop
// keeps its own for branches that land on it.
TEST_F(VMVerifyTest, ALocalCopyIsFusedAndBehavesAsItsTwoInstructions)
{
    VMAssembler a;
    a.PushLocal(0).PopLocal(1).PushLocal(0).PushI(1).PopNull(VM_TYPE_INT32).PopLocal(2);
    const std::vector<uint32_t> words = a.Words();
    VMBuffer buffer(const_cast<uint32_t*>(words.data()), a.Size(), 0, 0);
    ASSERT_TRUE(buffer.PreDecode(SVMDecodeLimits{-1, -1, -1}));
    EXPECT_EQ(buffer.handlers[0], &DoPushLocalPopLocal);
    EXPECT_EQ(buffer.handlers[1], &DoPopLocal);
    EXPECT_EQ(buffer.handlers[2], &DoPushLocal) << "not followed by the local pop";
    buffer.words = nullptr;

    const struct {
        const char* name;
        std::function<void(ZQObjectBase*)> setup;
        const char* copied;
        const char* report;
    } cases[] = {
        {"a number", [](ZQObjectBase* l) { *Cell(l, 0) = ScriptValue::FromReal(2); }, "number 2", ""},
        {"over a string", [](ZQObjectBase* l) {
             *Cell(l, 0) = ScriptValue::FromInt64(3);
             ScriptValue_CreateString(Cell(l, 1), "old");
         }, "int64 3", ""},
        {"a string", [](ZQObjectBase* l) { ScriptValue_CreateString(Cell(l, 0), "text"); }, "string text", ""},
        {"an unset local", [](ZQObjectBase*) {}, "unset", "local variable l0(100000, -2147483648) not set before reading it."},
    };
    for (const auto& c : cases)
        ForEachMode([&](const SVMMode& mode) {
            // Through the pair once, then once more by a branch to its pop.
            VMAssembler code;
            code.PushBool(true).Pop(-7, kSlot + 3, VM_TYPE_BOOL).Label("pair").PushLocal(0).Label("pop").PopLocal(1);
            code.PushVar(-7, kSlot + 3).Conv(VM_TYPE_VARIABLE, VM_TYPE_BOOL).BF("end");
            code.PushBool(false).Pop(-7, kSlot + 3, VM_TYPE_BOOL).PushLocal(0).B("pop").Label("end");
            CAssembledGame game(code);
            ZQObjectBase* locals = NewLocals();
            c.setup(locals);
            ClearReports();
            SVMRun run;
            run.locals = locals;
            run.debugLoop = mode.debugLoop;
            game.Run(0, run);
            EXPECT_EQ(Describe(*Cell(locals, 1)), c.copied) << c.name;
            EXPECT_EQ(LastReport(), c.report) << c.name;
        });
}

// A throw that nothing catches is reported and ends the run after the
// instruction that raised it (whose handler may leave without its
// result); what lay on the stack is released all the same.
TEST_F(VMVerifyTest, AnUncaughtThrowEndsTheRunAndWhatItLeavesIsReleased)
{
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> raise;
        const char* report;
    } cases[] = {
        {"an operand that is not there", [](VMAssembler& a) { a.PushBool(true).Operator(VM_OP_SHL, VM_TYPE_DELETE, VM_TYPE_BOOL, 1 << 8); },
         "could not find variable after '<<'"},
        {"a discarded unset value", [](VMAssembler& a) { a.PushLocal(1).PopNull(VM_TYPE_VARIABLE); },
         "DoPopNull : Could not find variable"},
    };
    for (const auto& c : cases)
        ForEachMode([&](const SVMMode& mode) {
            VMAssembler a;
            a.PushLocal(0).PushLocal(0);
            c.raise(a);
            a.PushI(1).Pop(-7, kSlot + 2, VM_TYPE_INT32);
            CAssembledGame game(a);
            ZQObjectBase* locals = NewLocals();
            ScriptValue_CreateString(Cell(locals, 0), "kept");
            RefCountedString* kept = Cell(locals, 0)->str;
            ClearReports();
            SVMRun run;
            run.locals = locals;
            run.debugLoop = mode.debugLoop;
            const ScriptValue result = game.Run(0, run);
            EXPECT_NE(LastReport().find(c.report), std::string::npos) << c.name << ": " << LastReport();
            EXPECT_EQ(Describe(*Cell(locals, 2)), "unset") << c.name << ": the code after the throw does not run";
            EXPECT_EQ(Describe(result), Untouched()) << c.name;
            EXPECT_EQ(kept->refCount, 1) << c.name;
            EXPECT_FALSE(JS_ExceptionUnwinding) << c.name << ": nothing is left unwinding";
            JS_ResetExceptions();
        });
}

namespace {

bool UnwindingGetter(ZQObjectBase*, int32_t, ScriptValue* out)
{
    JS_ExceptionUnwinding = true;
    *out = ScriptValue::FromReal(0);
    return true;
}

}  // namespace

// An exception that unwinds past the run ends it after the instruction
// that raised it, here one whose handler left its result.
TEST_F(VMVerifyTest, AnUnwindingExceptionEndsTheRunAndWhatItLeavesIsReleased)
{
    if (Variable_BuiltIn_Find("vm_test_unwinding") < 0) Variable_BuiltIn_Add("vm_test_unwinding", UnwindingGetter, nullptr);
    const int32_t raise = Variable_BuiltIn_Find("vm_test_unwinding");
    ForEachMode([&](const SVMMode& mode) {
        VMAssembler a;
        a.PushString("s").PushLocal(0).PushLocal(0).PushBuiltin(raise).PushI(1).Pop(-7, kSlot + 2, VM_TYPE_INT32);
        CAssembledGame game(a);
        ZQObjectBase* locals = NewLocals();
        ScriptValue_CreateString(Cell(locals, 0), "kept");
        RefCountedString* kept = Cell(locals, 0)->str;
        ClearReports();
        SVMRun run;
        run.locals = locals;
        run.debugLoop = mode.debugLoop;
        const ScriptValue result = game.Run(0, run);
        EXPECT_FALSE(JS_ExceptionUnwinding) << "the outermost run ends the unwinding";
        JS_ResetExceptions();
        EXPECT_EQ(Describe(*Cell(locals, 2)), "unset") << "nothing after it runs";
        EXPECT_EQ(Describe(result), Untouched());
        EXPECT_EQ(kept->refCount, 1);
    });
}
