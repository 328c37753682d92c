// The runs of instructions that pre-decoding binds one handler to: which
// runs it binds, and that a fused run leaves exactly what its instructions
// leave when the debugger loop runs them one by one (values, kinds,
// reports, branches), whatever the operands hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Main.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Operators.h"
#include "Code/VM_Push.h"
#include "VMPushTestSupport.h"
#include "support/VMAssembler.h"

namespace {

constexpr int32_t kSlot = kVMSlotIdBase;
constexpr uint32_t kV = VM_TYPE_VARIABLE;

// The second push of a run, and the type its operator names.
struct SSecondPush {
    const char* name;
    EVMFusedPush kind;
    uint32_t type;
    std::function<void(VMAssembler&)> emit;
};

const std::vector<SSecondPush>& SecondPushes()
{
    static const std::vector<SSecondPush> pushes = {
        {"local", VM_FUSED_PUSH_LOCAL, kV, [](VMAssembler& a) { a.PushLocal(1); }},
        {"double", VM_FUSED_PUSH_DOUBLE, VM_TYPE_DOUBLE, [](VMAssembler& a) { a.PushDouble(0.5); }},
        {"int32", VM_FUSED_PUSH_INT32, VM_TYPE_INT32, [](VMAssembler& a) { a.PushInt32(-3); }},
        {"immediate", VM_FUSED_PUSH_IMMEDIATE, VM_TYPE_INT32, [](VMAssembler& a) { a.PushI(2); }},
    };
    return pushes;
}

struct SArithmetic {
    uint32_t opcode;
    EVMArith arith;
};
const SArithmetic kArithmetic[] = {
    {VM_OP_ADD, VM_ARITH_ADD}, {VM_OP_SUB, VM_ARITH_SUB}, {VM_OP_MUL, VM_ARITH_MUL}, {VM_OP_DIV, VM_ARITH_DIV}};

// What locals 0 (the run's local), 1 (its second local) and 2 (the
// target) hold before a run.
struct SLocals {
    const char* name;
    std::function<void(ZQObjectBase*)> set;
};

ScriptValue Int32(int32_t value)
{
    return ScriptValue::FromInt32(value);
}

const std::vector<SLocals>& LocalCases()
{
    static const std::vector<SLocals> cases = {
        {"numbers", [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 0) = ScriptValue::FromReal(7.5);
             *Variable_GetSlotCell(l, 1) = ScriptValue::FromReal(2);
         }},
        {"int32s", [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 0) = Int32(7);
             *Variable_GetSlotCell(l, 1) = Int32(-2);
         }},
        {"an int32 by 0", [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 0) = Int32(7);
             *Variable_GetSlotCell(l, 1) = Int32(0);
         }},
        {"the smallest int32 by -1", [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 0) = Int32(INT32_MIN);
             *Variable_GetSlotCell(l, 1) = Int32(-1);
         }},
        {"a bool and an int32", [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 0) = ScriptValue::FromBool(true);
             *Variable_GetSlotCell(l, 1) = Int32(3);
         }},
        {"an int64", [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 0) = ScriptValue::FromInt64(5);
             *Variable_GetSlotCell(l, 1) = ScriptValue::FromReal(1);
         }},
        {"strings", [](ZQObjectBase* l) {
             ScriptValue_CreateString(Variable_GetSlotCell(l, 0), "a");
             ScriptValue_CreateString(Variable_GetSlotCell(l, 1), "b");
         }},
        {"an unset local", [](ZQObjectBase* l) { *Variable_GetSlotCell(l, 1) = ScriptValue::FromReal(1); }},
        {"a target holding a string", [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 0) = ScriptValue::FromReal(1.25);
             *Variable_GetSlotCell(l, 1) = ScriptValue::FromReal(4);
             ScriptValue_CreateString(Variable_GetSlotCell(l, 2), "old");
         }},
    };
    return cases;
}

class VMFusedTest : public CVMInstructionTest {
protected:
    // Locals 2 and 3 and the run's last report, run by the fast loop or
    // the debugger loop (which never fuses).
    std::string Outcome(CAssembledGame& game, const SLocals& locals, bool debugLoop)
    {
        ZQObjectBase* l = NewLocals();
        locals.set(l);
        ClearReports();
        SVMRun run;
        run.locals = l;
        run.debugLoop = debugLoop;
        game.Run(0, run);
        return Describe(*Cell(l, 2)) + " / " + Describe(*Cell(l, 3)) + " / " + LastReport();
    }

    // Every local case, with the collector's stress switch off and on,
    // leaves the same under both loops; the run's first handler is
    // `fused`.
    void ExpectLoopsAgree(const VMAssembler& code, TVMHandler fused, const std::string& name)
    {
        CAssembledGame game(code);
        for (const SLocals& locals : LocalCases())
            for (int32_t stress : {0, 1}) {
                GC_SetStressInterval(stress);
                const std::string fast = Outcome(game, locals, false);
                const std::string apart = Outcome(game, locals, true);
                GC_SetStressInterval(0);
                EXPECT_EQ(fast, apart) << name << ", " << locals.name << (stress != 0 ? ", stress" : "");
            }
        EXPECT_EQ(game.Entry(0)->bytecode->handlers[0], fused) << name;
    }
};

TEST_F(VMFusedTest, ArithmeticRunsLeaveWhatTheirInstructionsLeave)
{
    for (const SArithmetic& op : kArithmetic)
        for (const SSecondPush& push : SecondPushes()) {
            VMAssembler code;
            code.PushLocal(0);
            push.emit(code);
            code.Operator(op.opcode, push.type, kV).PopLocal(2);
            ExpectLoopsAgree(code, VM_FusedArithmeticHandlers[op.arith][push.kind],
                             std::to_string(op.opcode) + " with " + push.name);
        }
}

// Two local copies in a row are one handler; whatever either copy meets,
// the second runs only when the first went on to it.
TEST_F(VMFusedTest, TwoLocalCopiesLeaveWhatTheirInstructionsLeave)
{
    VMAssembler code;
    code.PushLocal(0).PopLocal(2).PushLocal(1).PopLocal(3);
    ExpectLoopsAgree(code, VM_TwoLocalCopies, "two local copies");
}

// Local 3 records whether the branch was taken: 1 taken, 0 not.
TEST_F(VMFusedTest, CompareAndBranchRunsLeaveWhatTheirInstructionsLeave)
{
    for (const SSecondPush& push : SecondPushes())
        for (int32_t kind = 1; kind <= 6; ++kind)
            for (const bool whenTrue : {true, false}) {
                VMAssembler code;
                code.PushLocal(0);
                push.emit(code);
                code.Operator(VM_OP_CMP, push.type, kV, kind << 8);
                if (whenTrue) code.BT("taken");
                else code.BF("taken");
                code.PushI(0).Pop(-7, kSlot + 3, VM_TYPE_INT32).B("end");
                code.Label("taken").PushI(1).Pop(-7, kSlot + 3, VM_TYPE_INT32).Label("end");
                ExpectLoopsAgree(code, VM_FusedCompareHandlers[push.kind],
                                 std::string(push.name) + " kind " + std::to_string(kind) + (whenTrue ? " BT" : " BF"));
            }
}

// A branch into the middle of a run lands on that instruction's own
// handler; a loop through the run from its top and from inside counts
// alike under both loops.
TEST_F(VMFusedTest, BranchesIntoARunFindItsInstructions)
{
    VMAssembler code;
    code.PushI(0).Pop(-7, kSlot + 2, VM_TYPE_INT32).PushI(0).Pop(-7, kSlot + 3, VM_TYPE_INT32);
    code.Label("top").PushLocal(2).Label("inside").PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(2);
    code.PushLocal(3).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(3);
    code.PushLocal(3).PushI(10).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BF("end");
    code.PushLocal(3).PushI(5).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("top");
    code.PushLocal(3).B("inside").Label("end");
    const SLocals none = {"none", [](ZQObjectBase*) {}};
    CAssembledGame game(code);
    EXPECT_EQ(Outcome(game, none, false), Outcome(game, none, true));
    EXPECT_EQ(Outcome(game, none, false), "number 10 / number 10 / ");
}

// Runs that differ from the bound shapes in one respect keep their
// instructions' own handlers.
TEST_F(VMFusedTest, OnlyTheBoundShapesAreFused)
{
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> emit;
        uint8_t span;  // of the first instruction
        bool fused;
    } cases[] = {
        {"local + local into a local",
         [](VMAssembler& a) { a.PushLocal(0).PushLocal(1).Operator(VM_OP_ADD, kV, kV).PopLocal(2); }, VM_MakeSpan(28, 4),
         true},
        {"local < double, BF", [](VMAssembler& a) {
             a.PushLocal(0).PushDouble(1).Operator(VM_OP_CMP, VM_TYPE_DOUBLE, kV, 1 << 8).BF("x").Label("x");
         }, VM_MakeSpan(28, 4), true},
        {"the object-runtime Add", [](VMAssembler& a) {
             a.PushLocal(0).PushLocal(1).Operator(VM_OP_ADD, kV, kV, 1 << 8).PopLocal(2);
         }, VM_MakeSpan(8, 1), false},
        {"a pop with an index", [](VMAssembler& a) {
             a.PushI(0).PushLocal(0).PushLocal(1).Operator(VM_OP_ADD, kV, kV).Pop(-7, kSlot + 2, kV, true);
         }, VM_MakeSpan(8, 1), false},
        {"Rem", [](VMAssembler& a) { a.PushLocal(0).PushI(3).Operator(VM_OP_REM, VM_TYPE_INT32, kV).PopLocal(2); },
         VM_MakeSpan(8, 1), false},
        {"types that do not match the push",
         [](VMAssembler& a) { a.PushLocal(0).PushI(3).Operator(VM_OP_ADD, VM_TYPE_DOUBLE, kV).PopLocal(2); },
         VM_MakeSpan(8, 1), false},
        {"Cmp kind 0", [](VMAssembler& a) {
             a.PushLocal(0).PushI(1).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 0).BT("x").Label("x");
         }, VM_MakeSpan(8, 1), false},
        {"Cmp of the object runtime", [](VMAssembler& a) {
             a.PushLocal(0).PushI(1).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 7 << 8).BT("x").Label("x");
         }, VM_MakeSpan(8, 1), false},
        {"a string second", [](VMAssembler& a) {
             a.PushLocal(0).PushString("s").Operator(VM_OP_ADD, VM_TYPE_STRING, kV).PopLocal(2);
         }, VM_MakeSpan(8, 1), false},
        {"a run cut by the end", [](VMAssembler& a) { a.PushLocal(0).PushLocal(1).Operator(VM_OP_ADD, kV, kV); },
         VM_MakeSpan(8, 1), false},
    };
    for (const auto& c : cases) {
        VMAssembler a;
        c.emit(a);
        const std::vector<uint32_t> words = a.Words();
        VMBuffer buffer(const_cast<uint32_t*>(words.data()), a.Size(), 0, 0);
        ASSERT_TRUE(buffer.PreDecode(SVMDecodeLimits{-1, -1, -1})) << c.name;
        const int32_t first = buffer.offsetToIndex[0] == 0 && (words[0] >> 24) == VM_OP_PUSHI ? 1 : 0;
        const TVMHandler handler = buffer.handlers[first];
        bool fused = false;
        for (const auto& row : VM_FusedArithmeticHandlers)
            for (TVMHandler h : row) fused = fused || h == handler;
        for (TVMHandler h : VM_FusedCompareHandlers) fused = fused || h == handler;
        EXPECT_EQ(fused, c.fused) << c.name;
        EXPECT_EQ(buffer.spans[first], c.span) << c.name;
        for (int32_t i = first + 1; i < buffer.instructionCount; ++i)
            EXPECT_EQ(VM_SpanCount(buffer.spans[i]), 1) << c.name << ": instruction " << i << " keeps a span of its own";
        buffer.words = nullptr;
    }
}

}  // namespace
