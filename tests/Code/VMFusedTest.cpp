// The runs of instructions that pre-decoding binds one handler to: which
// runs it binds, and that a fused run leaves exactly what its instructions
// leave when the debugger loop runs them one by one (values, kinds,
// reports, branches), whatever the operands hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ValueOperators.h"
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
        // Overwriting local 2 must release its share of local 3's string.
        {"a target sharing a string", [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 0) = ScriptValue::FromReal(1.25);
             *Variable_GetSlotCell(l, 1) = ScriptValue::FromReal(4);
             ScriptValue_CreateString(Variable_GetSlotCell(l, 3), "shared");
             *Variable_GetSlotCell(l, 2) = *Variable_GetSlotCell(l, 3);
         }},
    };
    return cases;
}

// The locals a run gets: a slot array of this many cells (the cells fused
// handlers and the run loop read in place), or none (0: every local lives
// in the property map).
constexpr int32_t kSlotArrays[] = {0, 16, 3};

class VMFusedTest : public CVMInstructionTest {
protected:
    static ZQObjectBase* LocalsWith(int32_t slotArray)
    {
        if (slotArray == 0) return NewLocals();
        ZQObjectBase* locals = ZQObjectBase::Alloc(uint32_t(slotArray), KIND_UNSET, true);
        TestRoots().push_back(locals);
        return locals;
    }

    // Locals 2 and 3 and the run's last report, run by the fast loop or
    // the debugger loop (which never fuses).
    std::string Outcome(CAssembledGame& game, const SLocals& locals, bool debugLoop, int32_t slotArray = 0)
    {
        ZQObjectBase* l = LocalsWith(slotArray);
        locals.set(l);
        ClearReports();
        SVMRun run;
        run.locals = l;
        run.debugLoop = debugLoop;
        game.Run(0, run);
        return Shared(*Cell(l, 2)) + " / " + Shared(*Cell(l, 3)) + " / " + LastReport();
    }

    // A value as Describe writes it; a string with its references.
    static std::string Shared(const ScriptValue& value)
    {
        if (value.Kind() != KIND_STRING || value.str == nullptr) return Describe(value);
        return Describe(value) + " x" + std::to_string(value.str->refCount);
    }

    // Every local case, in every kind of locals, with the collector's
    // stress switch off and on, leaves the same under both loops; the
    // run's first handler is `fused`.
    void ExpectLoopsAgree(const VMAssembler& code, TVMHandler fused, const std::string& name)
    {
        CAssembledGame game(code);
        for (const SLocals& locals : LocalCases())
            for (int32_t slotArray : kSlotArrays)
                for (int32_t stress : {0, 1}) {
                    GC_SetStressInterval(stress);
                    const std::string fast = Outcome(game, locals, false, slotArray);
                    const std::string apart = Outcome(game, locals, true, slotArray);
                    GC_SetStressInterval(0);
                    EXPECT_EQ(fast, apart) << name << ", " << locals.name << ", slot array " << slotArray
                                           << (stress != 0 ? ", stress" : "");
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

// Operations by a constant: from a PushLoc with the result pushed (h *
// 31), and after any value with the result kept on the stack or popped
// into a local (h = (...) mod 2^32), the last two also with the Add of two
// variables before them (local 0 + local 1, the run the loop enters by).
// Each agrees with its instructions one by one over every local case, and
// pre-decoding binds the run there.
TEST_F(VMFusedTest, ConstantRunsLeaveWhatTheirInstructionsLeave)
{
    std::vector<SArithmetic> operations(std::begin(kArithmetic), std::end(kArithmetic));
    operations.push_back({VM_OP_MOD, VM_ARITH_ADD});  // its EVMArith unused
    for (const SArithmetic& op : operations)
        for (const SSecondPush& push : SecondPushes()) {
            if (push.kind == VM_FUSED_PUSH_LOCAL) continue;
            const std::string name = std::to_string(op.opcode) + " by " + push.name;
            const auto operation = [&](VMAssembler& a) {
                push.emit(a);
                a.Operator(op.opcode, push.type, kV);
            };
            const auto sum = [](VMAssembler& a) { a.PushLocal(0).PushLocal(1).Operator(VM_OP_ADD, kV, kV); };
            VMAssembler fromLocal, toLocal, kept;
            fromLocal.PushLocal(0);
            operation(fromLocal);
            fromLocal.PushLocal(1).Operator(VM_OP_ADD, kV, kV).PopLocal(2);
            sum(toLocal);
            operation(toLocal);
            toLocal.PopLocal(2);
            sum(kept);
            operation(kept);
            kept.PushLocal(1).Operator(VM_OP_ADD, kV, kV).PopLocal(2);
            const uint32_t pushBytes = push.kind == VM_FUSED_PUSH_DOUBLE ? 12 : push.kind == VM_FUSED_PUSH_INT32 ? 8 : 4;
            const struct {
                const char* form;
                const VMAssembler& code;
                int32_t at;  // the run's first instruction
                uint8_t span;
            } forms[] = {{"from a local", fromLocal, 0, VM_MakeSpan(int32_t(8 + pushBytes + 4), 3)},
                         {"into a local", toLocal, 3, VM_MakeSpan(int32_t(pushBytes + 4 + 8), 3)},
                         {"kept", kept, 3, VM_MakeSpan(int32_t(pushBytes + 4), 2)},
                         {"after a sum, into a local", toLocal, 2, VM_MakeSpan(int32_t(4 + pushBytes + 4 + 8), 4)},
                         {"after a sum, kept", kept, 2, VM_MakeSpan(int32_t(4 + pushBytes + 4), 3)}};
            for (const auto& form : forms) {
                CAssembledGame game(form.code);
                for (const SLocals& locals : LocalCases())
                    for (int32_t slotArray : kSlotArrays)
                        EXPECT_EQ(Outcome(game, locals, false, slotArray), Outcome(game, locals, true, slotArray))
                            << name << ", " << form.form << ", " << locals.name << ", slot array " << slotArray;
                EXPECT_EQ(game.Entry(0)->bytecode->spans[form.at], form.span) << name << ", " << form.form;
            }
        }
}

// Mod by a constant at its edges: signs, -0, a zero divisor (an int32 0
// and a double below the bound, both reported), -1, large values, NaN and
// infinity, a non-integer, powers of two at and past the ends of the
// low-bits case (1, 2^62, 2^63, -2^32), a multiple of one and the double
// just above 1; int32 and real locals, a string and undefined.
TEST_F(VMFusedTest, ConstantModAgreesAtItsEdges)
{
    const std::vector<std::pair<const char*, ScriptValue>> values = {
        {"7.5", ScriptValue::FromReal(7.5)},       {"-7.5", ScriptValue::FromReal(-7.5)},
        {"-0", ScriptValue::FromReal(-0.0)},       {"2^40 + 3", ScriptValue::FromReal(1099511627779.0)},
        {"-2^40 - 3", ScriptValue::FromReal(-1099511627779.0)}, {"1e300", ScriptValue::FromReal(1e300)},
        {"NaN", ScriptValue::FromReal(NAN)},       {"infinity", ScriptValue::FromReal(INFINITY)},
        {"int32 -7", Int32(-7)},                   {"int32 smallest", Int32(INT32_MIN)},
        {"int32 0", Int32(0)},                     {"bool", ScriptValue::FromBool(true)},
        {"2^32 - 1", ScriptValue::FromReal(4294967295.0)},
        {"2^62 + 2^10", ScriptValue::FromReal(4611686018427388928.0)},
        {"int32 largest", Int32(INT32_MAX)},       {"0.25", ScriptValue::FromReal(0.25)},
        {"a string", [] {
             ScriptValue text;
             ScriptValue_CreateString(&text, "7");
             return text;
         }()},
        {"undefined", ScriptValue()},
    };
    const std::vector<std::pair<const char*, std::function<void(VMAssembler&)>>> divisors = {
        {"int32 3", [](VMAssembler& a) { a.PushInt32(3).Operator(VM_OP_MOD, VM_TYPE_INT32, kV); }},
        {"int32 -3", [](VMAssembler& a) { a.PushI(-3).Operator(VM_OP_MOD, VM_TYPE_INT32, kV); }},
        {"int32 -1", [](VMAssembler& a) { a.PushInt32(-1).Operator(VM_OP_MOD, VM_TYPE_INT32, kV); }},
        {"int32 0", [](VMAssembler& a) { a.PushI(0).Operator(VM_OP_MOD, VM_TYPE_INT32, kV); }},
        {"2^32", [](VMAssembler& a) { a.PushDouble(4294967296.0).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, kV); }},
        {"-2.5", [](VMAssembler& a) { a.PushDouble(-2.5).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, kV); }},
        {"1e-11", [](VMAssembler& a) { a.PushDouble(1e-11).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, kV); }},
        {"NaN", [](VMAssembler& a) { a.PushDouble(NAN).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, kV); }},
        {"1", [](VMAssembler& a) { a.PushDouble(1.0).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, kV); }},
        {"2^62", [](VMAssembler& a) { a.PushDouble(4611686018427387904.0).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, kV); }},
        {"2^63", [](VMAssembler& a) { a.PushDouble(9223372036854775808.0).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, kV); }},
        {"-2^32", [](VMAssembler& a) { a.PushDouble(-4294967296.0).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, kV); }},
        {"3 * 2^32", [](VMAssembler& a) { a.PushDouble(12884901888.0).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, kV); }},
        {"1 + 2^-52",
         [](VMAssembler& a) { a.PushDouble(1.0000000000000002).Operator(VM_OP_MOD, VM_TYPE_DOUBLE, kV); }},
    };
    for (const auto& [divisorName, divide] : divisors) {
        // From local 0, after local 0 - local 1 (an int32 0), which keeps
        // the value's kind and sign, and after local 0 + local 1 (the
        // value twice over: fractions made whole, sums past 2^63, int32
        // sums that wrap) into a local that holds a number or a string.
        VMAssembler fromLocal, toLocal, sumToLocal;
        fromLocal.PushLocal(0);
        divide(fromLocal);
        fromLocal.PopLocal(2);
        toLocal.PushLocal(0).PushLocal(1).Operator(VM_OP_SUB, kV, kV);
        divide(toLocal);
        toLocal.PopLocal(2);
        sumToLocal.PushLocal(0).PushLocal(1).Operator(VM_OP_ADD, kV, kV);
        divide(sumToLocal);
        sumToLocal.PopLocal(2);
        for (const VMAssembler* code : {&fromLocal, &toLocal, &sumToLocal}) {
            const bool sum = code == &sumToLocal;
            CAssembledGame game(*code);
            for (const auto& [valueName, value] : values)
                for (const bool stringTarget : {false, true}) {
                    const auto set = [v = value, sum, stringTarget](ZQObjectBase* l) {
                        *Variable_GetSlotCell(l, 0) = v;
                        *Variable_GetSlotCell(l, 1) = sum ? v : Int32(0);
                        ScriptValue* target = Variable_GetSlotCell(l, 2);
                        if (stringTarget) ScriptValue_CreateString(target, "old");
                        else *target = ScriptValue::FromReal(-1);
                    };
                    const SLocals locals = {valueName, set};
                    const std::string fast = Outcome(game, locals, false, 16);
                    EXPECT_EQ(fast, Outcome(game, locals, true, 16))
                        << valueName << (sum ? " twice" : "") << " mod " << divisorName
                        << (stringTarget ? " over a string" : "");
                }
            if (sum) {
                EXPECT_EQ(VM_SpanCount(game.Entry(0)->bytecode->spans[2]), 4) << divisorName;
            }
        }
    }
}

// Local copies: one alone, two in a row (one handler), and longer runs
// that the fast loop copies in place, chained through a local, copying a
// local to itself, or cut by another instruction. Whatever a copy meets,
// the ones after it run only when it went on to them.
TEST_F(VMFusedTest, LocalCopiesLeaveWhatTheirInstructionsLeave)
{
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> emit;
        TVMHandler first;
    } runs[] = {
        {"one copy", [](VMAssembler& a) { a.PushLocal(0).PopLocal(2); }, DoPushLocalPopLocal},
        {"two copies", [](VMAssembler& a) { a.PushLocal(0).PopLocal(2).PushLocal(1).PopLocal(3); }, VM_TwoLocalCopies},
        {"three chained copies",
         [](VMAssembler& a) { a.PushLocal(0).PopLocal(2).PushLocal(2).PopLocal(3).PushLocal(1).PopLocal(2); },
         VM_TwoLocalCopies},
        {"a local to itself, then on", [](VMAssembler& a) {
             a.PushLocal(2).PopLocal(2).PushLocal(0).PopLocal(3).PushLocal(3).PopLocal(2).PushLocal(2).PopLocal(3);
         }, VM_TwoLocalCopies},
        {"copies cut by a push", [](VMAssembler& a) {
             a.PushLocal(1).PopLocal(3).PushI(4).Pop(-7, kSlot + 2, VM_TYPE_INT32).PushLocal(0).PopLocal(2);
         }, DoPushLocalPopLocal},
    };
    for (const auto& run : runs) {
        VMAssembler code;
        run.emit(code);
        ExpectLoopsAgree(code, run.first, run.name);
    }
}

// A branch back into the middle of a run of copies lands on its pair.
TEST_F(VMFusedTest, BranchesIntoLocalCopiesFindTheirPair)
{
    VMAssembler code;
    code.PushI(0).Pop(-7, kSlot + 3, VM_TYPE_INT32);
    code.Label("top").PushLocal(0).PopLocal(2).Label("inside").PushLocal(3).PopLocal(1).PushLocal(2).PopLocal(0);
    code.PushLocal(3).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(3);
    code.PushLocal(3).PushI(3).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("inside");
    const SLocals start = {"start", [](ZQObjectBase* l) { *Variable_GetSlotCell(l, 0) = ScriptValue::FromReal(9); }};
    CAssembledGame game(code);
    for (int32_t slotArray : kSlotArrays) {
        EXPECT_EQ(Outcome(game, start, false, slotArray), Outcome(game, start, true, slotArray)) << slotArray;
        EXPECT_EQ(Outcome(game, start, false, slotArray), "number 9 / number 3 / ") << slotArray;
    }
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

// An arithmetic run followed at once by a comparison run of its target
// (i += 1; loop while i < n) or of another local binds one handler to
// both; it agrees with the instructions one by one whichever of the two
// can be done in place, the target's new value (an int32 or a real)
// against every second push. Local 3 becomes 1 when the branch is taken.
TEST_F(VMFusedTest, ArithmeticThenCompareRunsLeaveWhatTheirInstructionsLeave)
{
    for (const SArithmetic& op : {kArithmetic[0], kArithmetic[3]})
        for (const SSecondPush& push : SecondPushes())
            for (const SSecondPush& next : SecondPushes())
                for (const int32_t compared : {2, 0}) {
                    VMAssembler code;
                    code.PushLocal(0);
                    push.emit(code);
                    code.Operator(op.opcode, push.type, kV).PopLocal(2);
                    code.PushLocal(compared);
                    next.emit(code);
                    code.Operator(VM_OP_CMP, next.type, kV, 6 << 8).BF("end");
                    code.PushI(1).Pop(-7, kSlot + 3, VM_TYPE_INT32).Label("end");
                    ExpectLoopsAgree(code, VM_FusedArithmeticCompareHandler(op.arith, push.kind, next.kind, 6, false),
                                     std::to_string(op.opcode) + " with " + push.name + ", then local " +
                                         std::to_string(compared) + " > " + next.name);
                }
}

// The comparison after the arithmetic, for every kind and branch sense,
// with differences on and around the epsilon's edges: i = local 0 + 1,
// then i (the result read where it was stored) or local 0 against local 1.
// Local 3 becomes 1 when the branch is taken.
TEST_F(VMFusedTest, ArithmeticThenCompareTakesTheBranchAsTheComparisonSays)
{
    const auto pair = [](const char* name, ScriptValue first, ScriptValue second) {
        return SLocals{name, [=](ZQObjectBase* l) {
                           *Variable_GetSlotCell(l, 0) = first;
                           *Variable_GetSlotCell(l, 1) = second;
                       }};
    };
    const SLocals pairs[] = {
        pair("reals, result equal", ScriptValue::FromReal(1), ScriptValue::FromReal(2)),
        pair("reals, result just below", ScriptValue::FromReal(0.25), ScriptValue::FromReal(2)),
        pair("reals, result above", ScriptValue::FromReal(3), ScriptValue::FromReal(2)),
        pair("a NaN", ScriptValue::FromReal(NAN), ScriptValue::FromReal(0)),
        pair("int32s, result equal", Int32(4), Int32(5)),
        pair("an int32 result against a real", Int32(1), ScriptValue::FromReal(2.5)),
        pair("int32s wrapping", Int32(INT32_MAX), Int32(INT32_MIN)),
        {"a string compared", [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 0) = ScriptValue::FromReal(1);
             ScriptValue_CreateString(Variable_GetSlotCell(l, 1), "s");
         }},
    };
    const double savedEpsilon = Math_Epsilon;
    for (const int32_t compared : {2, 0})
        for (uint32_t kind = 1; kind <= 6; ++kind)
            for (const bool whenTrue : {true, false}) {
                VMAssembler code;
                code.PushLocal(0).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(2);
                code.PushLocal(compared).PushLocal(1).Operator(VM_OP_CMP, kV, kV, kind << 8);
                if (whenTrue) code.BT("taken");
                else code.BF("taken");
                code.PushI(0).Pop(-7, kSlot + 3, VM_TYPE_INT32).B("end");
                code.Label("taken").PushI(1).Pop(-7, kSlot + 3, VM_TYPE_INT32).Label("end");
                CAssembledGame game(code);
                for (const double epsilon : {1e-10, 0.75, 0.0})
                    for (const SLocals& locals : pairs)
                        for (int32_t slotArray : kSlotArrays) {
                            Math_Epsilon = epsilon;
                            const std::string fast = Outcome(game, locals, false, slotArray);
                            const std::string apart = Outcome(game, locals, true, slotArray);
                            Math_Epsilon = savedEpsilon;
                            EXPECT_EQ(fast, apart) << "local " << compared << ", kind " << kind
                                                   << (whenTrue ? " BT" : " BF") << ", epsilon " << epsilon << ", "
                                                   << locals.name << ", slot array " << slotArray;
                        }
                EXPECT_EQ(game.Entry(0)->bytecode->handlers[0],
                          VM_FusedArithmeticCompareHandler(VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, VM_FUSED_PUSH_LOCAL,
                                                           kind, whenTrue));
            }
}

// A counter's step (local 2 = local 0 + 1 by a PushI) and its test of
// local 2 against every second push bind a form for each comparison kind
// and branch sense, in place of the form that reads both from the words;
// each leaves what the instructions leave for a counter of every kind,
// results equal to, above and below each second push (local 1 holds 5).
// Local 3 becomes 1 when the branch is taken.
TEST_F(VMFusedTest, CounterFormsLeaveWhatTheirInstructionsLeave)
{
    const auto counter = [](const char* name, ScriptValue value) {
        return SLocals{name, [=](ZQObjectBase* l) {
                           *Variable_GetSlotCell(l, 0) = value;
                           *Variable_GetSlotCell(l, 1) = ScriptValue::FromReal(5);
                       }};
    };
    ScriptValue text;
    ScriptValue_CreateString(&text, "4");
    const SLocals counters[] = {
        counter("int32 1", Int32(1)),
        counter("int32 -4", Int32(-4)),
        counter("int32 4", Int32(4)),
        counter("real -0.5", ScriptValue::FromReal(-0.5)),
        counter("real 4", ScriptValue::FromReal(4)),
        counter("NaN", ScriptValue::FromReal(NAN)),
        counter("int64 4", ScriptValue::FromInt64(4)),
        counter("bool", ScriptValue::FromBool(true)),
        counter("string", text),
        counter("undefined", ScriptValue()),
    };
    for (const SSecondPush& next : SecondPushes())
        for (uint32_t kind = 1; kind <= 6; ++kind)
            for (const bool whenTrue : {true, false}) {
                VMAssembler code;
                code.PushLocal(0).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(2).PushLocal(2);
                next.emit(code);
                code.Operator(VM_OP_CMP, next.type, kV, kind << 8);
                if (whenTrue) code.BT("taken");
                else code.BF("taken");
                code.PushI(0).Pop(-7, kSlot + 3, VM_TYPE_INT32).B("end");
                code.Label("taken").PushI(1).Pop(-7, kSlot + 3, VM_TYPE_INT32).Label("end");
                const std::string name =
                    std::string(next.name) + " kind " + std::to_string(kind) + (whenTrue ? " BT" : " BF");
                CAssembledGame game(code);
                for (const SLocals& locals : counters)
                    for (int32_t slotArray : kSlotArrays)
                        EXPECT_EQ(Outcome(game, locals, false, slotArray), Outcome(game, locals, true, slotArray))
                            << name << ", " << locals.name << ", slot array " << slotArray;
                const TVMHandler bound = game.Entry(0)->bytecode->handlers[0];
                EXPECT_EQ(bound, VM_FusedArithmeticCompareHandler(VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, next.kind,
                                                                  kind, whenTrue))
                    << name;
                // Not the form that reads the kind and sense from the words.
                EXPECT_NE(bound, VM_FusedArithmeticCompareHandler(VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, next.kind, 0,
                                                                  false))
                    << name;
            }
}

// A discarded variable before a counter's run (a call's result dropped in
// a loop) goes on to the run's handler: the loop counts local 2 up to
// local 1 whatever the discard drops from local 3 (a plain value, or one
// the discard must release or refuse), alike under both loops, and a
// branch that lands on the run past the discard finds its own handler. A
// discard before an unfused instruction keeps DoPopNull.
TEST_F(VMFusedTest, DiscardsGoOnToTheRunAfterThem)
{
    const auto dropped = [](const char* name, std::function<void(ScriptValue*)> set) {
        return SLocals{name, [=](ZQObjectBase* l) {
                           *Variable_GetSlotCell(l, 1) = ScriptValue::FromReal(5);
                           *Variable_GetSlotCell(l, 2) = Int32(0);
                           set(Variable_GetSlotCell(l, 3));
                       }};
    };
    const SLocals cases[] = {
        dropped("a real", [](ScriptValue* v) { *v = ScriptValue::FromReal(2.5); }),
        dropped("an int32", [](ScriptValue* v) { *v = Int32(7); }),
        dropped("a string", [](ScriptValue* v) { ScriptValue_CreateString(v, "s"); }),
        dropped("undefined", [](ScriptValue* v) { *v = ScriptValue(); }),
        dropped("unset", [](ScriptValue*) {}),
    };
    // The counter's step and test as one run, and apart (an int32 pushed
    // and dropped between them): the step's handler leaves pc and the
    // instruction index where the loop would.
    for (const bool between : {false, true}) {
        VMAssembler code;
        code.B("count").Label("top").PushLocal(3).PopNull(kV);
        code.Label("count").PushLocal(2).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(2);
        if (between) code.PushI(9).PopNull(VM_TYPE_INT32);
        code.PushLocal(2).PushLocal(1).Operator(VM_OP_CMP, kV, kV, 1 << 8).BT("top");
        CAssembledGame game(code);
        for (const SLocals& locals : cases)
            for (int32_t slotArray : kSlotArrays)
                for (int32_t stress : {0, 1}) {
                    GC_SetStressInterval(stress);
                    const std::string fast = Outcome(game, locals, false, slotArray);
                    const std::string apart = Outcome(game, locals, true, slotArray);
                    GC_SetStressInterval(0);
                    EXPECT_EQ(fast, apart) << locals.name << ", slot array " << slotArray
                                           << (stress != 0 ? ", stress" : "") << (between ? ", apart" : "");
                }
        EXPECT_EQ(Outcome(game, cases[2], false, 16), "int32 5 / string s x1 / ") << between;
        const VMBuffer* buffer = game.Entry(0)->bytecode;
        const int32_t discard = buffer->offsetToIndex[3];
        const TVMHandler run = between ? VM_FusedArithmeticHandlers[VM_ARITH_ADD][VM_FUSED_PUSH_IMMEDIATE]
                                       : VM_FusedArithmeticCompareHandler(VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE,
                                                                          VM_FUSED_PUSH_LOCAL, 1, true);
        EXPECT_EQ(buffer->handlers[discard + 1], run) << between;
        EXPECT_EQ(buffer->handlers[discard], VM_DiscardThenRunHandler(run)) << between;
        // The counter's form has a discard of its own.
        EXPECT_EQ(VM_DiscardThenRunHandler(run) == VM_PopNullThenRun, between);
        EXPECT_EQ(buffer->spans[discard], VM_MakeSpan(4 + 8, 2)) << between;
    }

    VMAssembler plain;
    plain.PushLocal(3).PopNull(kV).PushI(1).PopNull(VM_TYPE_INT32);
    CAssembledGame plainGame(plain);
    EXPECT_EQ(Outcome(plainGame, cases[2], false, 16), Outcome(plainGame, cases[2], true, 16));
    EXPECT_EQ(plainGame.Entry(0)->bytecode->handlers[1], DoPopNull);
}

// The combined run counts a loop alike when a branch lands on its
// comparison (which keeps its own handler), and a comparison of another
// shape (kind 0 here) after the arithmetic leaves the arithmetic's own.
TEST_F(VMFusedTest, ArithmeticThenCompareRunsKeepTheComparisonsOwnHandler)
{
    VMAssembler code;
    code.PushI(0).Pop(-7, kSlot + 2, VM_TYPE_INT32).PushI(0).Pop(-7, kSlot + 3, VM_TYPE_INT32).B("test");
    code.Label("top").PushLocal(2).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(2);
    code.Label("test").PushLocal(2).PushI(7).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("top");
    code.PushLocal(3).PushI(2).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(3);
    code.PushLocal(3).PushI(1).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 0).BT("end").Label("end");
    const SLocals none = {"none", [](ZQObjectBase*) {}};
    CAssembledGame game(code);
    for (int32_t slotArray : kSlotArrays) {
        EXPECT_EQ(Outcome(game, none, false, slotArray), Outcome(game, none, true, slotArray)) << slotArray;
        EXPECT_EQ(Outcome(game, none, false, slotArray), "number 7 / number 2 / ") << slotArray;
    }
    const VMBuffer* buffer = game.Entry(0)->bytecode;
    const int32_t top = buffer->offsetToIndex[7];
    const int32_t test = top + 4;
    EXPECT_EQ(buffer->handlers[top], VM_FusedArithmeticCompareHandler(VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE,
                                                                      VM_FUSED_PUSH_IMMEDIATE, 1, true));
    EXPECT_EQ(buffer->handlers[test], VM_FusedCompareHandlers[VM_FUSED_PUSH_IMMEDIATE]);
    EXPECT_EQ(buffer->handlers[test + 4], VM_FusedArithmeticHandlers[VM_ARITH_ADD][VM_FUSED_PUSH_IMMEDIATE]);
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

// A loop of arithmetic runs closed by i += 1 and its test back to the
// first run is one handler that goes round in place: locals 0, 2 and 4
// (the count) end as the instructions leave them one by one, whatever the
// operands hold, the slot array is (none, too short) or the count starts
// as (unset, a number, a string), with BT and BF.
TEST_F(VMFusedTest, LocalLoopsLeaveWhatTheirInstructionsLeave)
{
    const SLocals counts[] = {
        {"count unset", [](ZQObjectBase*) {}},
        {"count 0", [](ZQObjectBase* l) { *Variable_GetSlotCell(l, 4) = ScriptValue::FromReal(0); }},
        {"count int32 0", [](ZQObjectBase* l) { *Variable_GetSlotCell(l, 4) = Int32(0); }},
        {"count a string", [](ZQObjectBase* l) { ScriptValue_CreateString(Variable_GetSlotCell(l, 4), "n"); }},
    };
    // The slot array holds the count, or stops short of it.
    const struct {
        int32_t cells;
        size_t counts;
    } slotArrays[] = {{0, std::size(counts)}, {16, std::size(counts)}, {3, 1}};
    for (const SArithmetic& op : kArithmetic)
        for (const SSecondPush& push : SecondPushes())
            for (const bool whenTrue : {true, false}) {
                VMAssembler code;
                code.Label("top").PushLocal(0);
                push.emit(code);
                code.Operator(op.opcode, push.type, kV).PopLocal(0);
                code.PushLocal(0).PushLocal(1).Operator(VM_OP_ADD, kV, kV).PopLocal(2);
                code.PushLocal(4).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(4);
                code.PushLocal(4).PushI(3).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, (whenTrue ? 1 : 5) << 8);
                if (whenTrue) code.BT("top");
                else code.BF("top");
                CAssembledGame game(code);
                const std::string name = std::to_string(op.opcode) + " with " + push.name + (whenTrue ? " BT" : " BF");
                for (const SLocals& locals : LocalCases())
                    for (const auto& slots : slotArrays)
                        for (size_t c = 0; c < slots.counts; ++c) {
                            const SLocals& count = counts[c];
                            const int32_t slotArray = slots.cells;
                            std::string outcome[2];
                            for (const bool debugLoop : {false, true}) {
                                ZQObjectBase* l = LocalsWith(slotArray);
                                locals.set(l);
                                count.set(l);
                                ClearReports();
                                SVMRun run;
                                run.locals = l;
                                run.debugLoop = debugLoop;
                                game.Run(0, run);
                                const ScriptValue* counted = Cell(l, 4);
                                outcome[debugLoop] = Shared(*Cell(l, 0)) + " / " + Shared(*Cell(l, 2)) + " / " +
                                                     (counted != nullptr ? Shared(*counted) : "none") + " / " +
                                                     LastReport();
                            }
                            EXPECT_EQ(outcome[0], outcome[1]) << name << ", " << locals.name << ", " << count.name
                                                              << ", slot array " << slotArray;
                        }
                EXPECT_EQ(game.Entry(0)->bytecode->handlers[0], VM_LocalLoop) << name;
            }
}

// A local's value with its whole kind and flag words and its 64 bits.
std::string Bits(const ScriptValue* value)
{
    if (value == nullptr) return "none";
    char text[64];
    snprintf(text, sizeof text, " [%08X %08X %016llX]", value->kind, value->flags,
             static_cast<unsigned long long>(value->i64));
    return Describe(*value) + text;
}

// Loops that go round many times while what their locals hold changes
// under them (an int32 wrapping, a divisor reaching 0, kinds moving from
// int32 to real along a chain of runs, a target written as two kinds, a
// bool operand, a target with flags, a NaN ending the loop, an int32 count
// wrapping past its limit), closed by every comparison kind and branch,
// and a real count under several epsilons: locals 0 to 7 and the last
// report end as the instructions leave them one by one.
TEST_F(VMFusedTest, LongLoopsLeaveWhatTheirInstructionsLeave)
{
    using Emit = std::function<void(VMAssembler&)>;
    // local `target` = local `first` op (a second push).
    const auto run = [](int32_t first, uint32_t opcode, int32_t target, uint32_t type, Emit second) {
        return [=](VMAssembler& a) {
            a.PushLocal(first);
            second(a);
            a.Operator(opcode, type, kV).PopLocal(target);
        };
    };
    const auto local = [](int32_t slot) { return [=](VMAssembler& a) { a.PushLocal(slot); }; };
    const auto immediate = [](int16_t value) { return [=](VMAssembler& a) { a.PushI(value); }; };
    const auto real = [](double value) { return [=](VMAssembler& a) { a.PushDouble(value); }; };
    // Local 4 counts up by 1; the loop goes back while it compares (kind)
    // with `limit` as `when` says.
    const auto count = [](uint32_t kind, bool when, Emit limit, uint32_t type) {
        return [=](VMAssembler& a) {
            a.PushLocal(4).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(4).PushLocal(4);
            limit(a);
            a.Operator(VM_OP_CMP, type, kV, kind << 8);
            if (when) a.BT("top");
            else a.BF("top");
        };
    };
    const Emit upTo12 = count(1, true, immediate(12), VM_TYPE_INT32);
    using Set = std::function<void(ZQObjectBase*)>;
    const auto with = [](std::vector<std::pair<int32_t, ScriptValue>> values) {
        return [=](ZQObjectBase* l) {
            for (const auto& [slot, value] : values) *Variable_GetSlotCell(l, slot) = value;
        };
    };
    struct SLoop {
        std::string name;
        std::vector<Emit> body;
        Emit close;
        Set set;
    };
    ScriptValue flagged = ScriptValue::FromReal(1.5);
    flagged.flags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;
    std::vector<SLoop> loops = {
        {"int32 products wrap", {run(0, VM_OP_MUL, 0, kV, local(1))}, upTo12,
         with({{0, Int32(7)}, {1, Int32(1000)}, {4, Int32(0)}})},
        {"an int32 divisor reaching 0",
         {run(1, VM_OP_SUB, 1, VM_TYPE_INT32, immediate(1)), run(0, VM_OP_DIV, 0, kV, local(1))}, upTo12,
         with({{0, Int32(1000)}, {1, Int32(5)}, {4, Int32(0)}})},
        {"kinds settling along a chain",
         {run(1, VM_OP_ADD, 2, VM_TYPE_INT32, immediate(1)), run(3, VM_OP_MUL, 1, VM_TYPE_DOUBLE, real(0.5))}, upTo12,
         with({{1, Int32(2)}, {2, Int32(0)}, {3, Int32(6)}, {4, Int32(0)}})},
        {"a target written as two kinds",
         {run(0, VM_OP_ADD, 2, VM_TYPE_INT32, immediate(1)), run(3, VM_OP_MUL, 2, VM_TYPE_DOUBLE, real(0.5))}, upTo12,
         with({{0, Int32(1)}, {2, Int32(0)}, {3, ScriptValue::FromReal(3)}, {4, Int32(0)}})},
        {"a bool operand", {run(0, VM_OP_ADD, 0, kV, local(1))}, upTo12,
         with({{0, Int32(0)}, {1, ScriptValue::FromBool(true)}, {4, ScriptValue::FromReal(0)}})},
        {"a target with flags", {run(0, VM_OP_MUL, 0, VM_TYPE_INT32, immediate(2))}, upTo12,
         with({{0, flagged}, {4, Int32(0)}})},
        {"int32 and real operands",
         {run(0, VM_OP_ADD, 0, kV, local(1)), run(0, VM_OP_SUB, 2, VM_TYPE_INT32, immediate(1)),
          run(5, VM_OP_DIV, 3, kV, local(0))},
         upTo12, with({{0, Int32(1)}, {1, ScriptValue::FromReal(0.25)}, {2, ScriptValue::FromReal(0)},
                       {3, Int32(0)}, {5, Int32(9)}, {4, Int32(0)}})},
        // Local 5 grows past the largest double; local 7 = 5 - 5 turns NaN,
        // which ends the loop (NaN >= x is false).
        {"a NaN ending the loop", {run(5, VM_OP_MUL, 5, kV, local(6))},
         [&](VMAssembler& a) {
             run(5, VM_OP_SUB, 7, kV, local(5))(a);
             a.PushLocal(7).PushDouble(-1e308).Operator(VM_OP_CMP, VM_TYPE_DOUBLE, kV, 5 << 8).BT("top");
         },
         with({{5, ScriptValue::FromReal(1)}, {6, ScriptValue::FromReal(1e100)}, {7, ScriptValue::FromReal(0)}})},
        // Real runs updating their own local keep it in a register from
        // pass to pass: read by later runs, a local also
        // written by another run, more of them than there are registers,
        // x = x * x, and a run that stops the loop after them.
        {"self updates read by other runs",
         {run(0, VM_OP_ADD, 0, kV, local(1)), run(2, VM_OP_MUL, 2, VM_TYPE_DOUBLE, real(0.75)),
          run(3, VM_OP_SUB, 3, kV, local(2)), run(1, VM_OP_DIV, 1, VM_TYPE_DOUBLE, real(1.5))},
         upTo12,
         with({{0, ScriptValue::FromReal(1)}, {1, ScriptValue::FromReal(3)}, {2, ScriptValue::FromReal(2)},
               {3, ScriptValue::FromReal(0)}, {4, Int32(0)}})},
        {"a self update another run writes too",
         {run(0, VM_OP_ADD, 0, VM_TYPE_DOUBLE, real(1.5)), run(1, VM_OP_ADD, 1, kV, local(0)),
          run(1, VM_OP_MUL, 0, VM_TYPE_DOUBLE, real(0.5))},
         upTo12, with({{0, ScriptValue::FromReal(1)}, {1, ScriptValue::FromReal(0.5)}, {4, Int32(0)}})},
        {"more self updates than registers",
         {run(0, VM_OP_ADD, 0, VM_TYPE_DOUBLE, real(0.5)), run(1, VM_OP_SUB, 1, kV, local(0)),
          run(2, VM_OP_MUL, 2, kV, local(2)), run(3, VM_OP_DIV, 3, VM_TYPE_INT32, immediate(3)),
          run(5, VM_OP_ADD, 5, kV, local(3)), run(6, VM_OP_SUB, 6, kV, local(5))},
         upTo12,
         with({{0, ScriptValue::FromReal(0)}, {1, ScriptValue::FromReal(1)}, {2, ScriptValue::FromReal(1.0625)},
               {3, ScriptValue::FromReal(1e6)}, {5, ScriptValue::FromReal(0)}, {6, ScriptValue::FromReal(0)},
               {4, Int32(0)}})},
        {"self updates before an int32 divisor reaching 0",
         {run(0, VM_OP_MUL, 0, VM_TYPE_DOUBLE, real(1.25)), run(2, VM_OP_SUB, 2, VM_TYPE_INT32, immediate(1)),
          run(3, VM_OP_DIV, 3, kV, local(2))},
         upTo12, with({{0, ScriptValue::FromReal(1)}, {2, Int32(6)}, {3, Int32(5000)}, {4, Int32(0)}})},
        {"an int32 count wrapping past its limit", {run(0, VM_OP_ADD, 0, VM_TYPE_INT32, immediate(1))},
         count(1, true, [](VMAssembler& a) { a.PushInt32(-2147483600); }, VM_TYPE_INT32),
         with({{0, ScriptValue::FromReal(0)}, {4, Int32(INT32_MAX - 3)}})},
    };
    for (uint32_t kind = 1; kind <= 6; ++kind)
        for (const bool when : {true, false})
            for (const ScriptValue& start : {Int32(0), ScriptValue::FromReal(0)})
                loops.push_back({"kind " + std::to_string(kind) + (when ? " BT" : " BF") + ", count " + Describe(start),
                                 {run(0, VM_OP_ADD, 0, VM_TYPE_DOUBLE, real(0.5))},
                                 count(kind, when, immediate(6), VM_TYPE_INT32),
                                 with({{0, Int32(0)}, {4, start}})});
    // A real count by 0.1 up to 1.0, which rounding leaves just below or
    // above each step.
    const Emit tenths = [&](VMAssembler& a) {
        run(4, VM_OP_ADD, 4, VM_TYPE_DOUBLE, real(0.1))(a);
        a.PushLocal(4).PushDouble(1.0).Operator(VM_OP_CMP, VM_TYPE_DOUBLE, kV, 2 << 8).BT("top");
    };
    const double savedEpsilon = Math_Epsilon;
    for (const double epsilon : {1e-10, 0.0, 0.15, -1.0})
        for (const SLoop& loop : loops) {
            const bool kindLoop = loop.name.rfind("kind", 0) == 0;
            // Under a negative epsilon = and != hold always or never: those
            // loops would not end.
            if (epsilon < 0 && (loop.name.rfind("kind 3", 0) == 0 || loop.name.rfind("kind 4", 0) == 0)) continue;
            Math_Epsilon = epsilon;
            for (const bool byTenths : {false, true}) {
                if (byTenths ? loop.name != "a bool operand" : epsilon != 1e-10 && !kindLoop) continue;
                VMAssembler code;
                code.Label("top");
                for (const Emit& body : loop.body) body(code);
                (byTenths ? tenths : loop.close)(code);
                CAssembledGame game(code);
                const std::string name =
                    loop.name + (byTenths ? ", tenths" : "") + ", epsilon " + std::to_string(epsilon);
                for (int32_t stress : {0, 1}) {
                    GC_SetStressInterval(stress);
                    std::string outcome[2];
                    for (const bool debugLoop : {false, true}) {
                        ZQObjectBase* l = LocalsWith(16);
                        loop.set(l);
                        ClearReports();
                        SVMRun how;
                        how.locals = l;
                        how.debugLoop = debugLoop;
                        game.Run(0, how);
                        for (int32_t slot = 0; slot < 8; ++slot) outcome[debugLoop] += Bits(Cell(l, slot)) + " / ";
                        outcome[debugLoop] += LastReport();
                    }
                    GC_SetStressInterval(0);
                    EXPECT_EQ(outcome[0], outcome[1]) << name << (stress != 0 ? ", stress" : "");
                }
                EXPECT_EQ(game.Entry(0)->bytecode->handlers[0], VM_LocalLoop) << name;
            }
        }
    Math_Epsilon = savedEpsilon;
}

// Only loops that close back on their first run with nothing but
// arithmetic runs between, and no more of them than the handler takes,
// are bound to it.
TEST_F(VMFusedTest, OnlyClosedArithmeticLoopsAreBoundAsOne)
{
    const auto body = [](VMAssembler& a, int32_t runs) {
        for (int32_t r = 0; r < runs; ++r) a.PushLocal(0).PushDouble(0.5).Operator(VM_OP_MUL, VM_TYPE_DOUBLE, kV).PopLocal(2);
    };
    const auto close = [](VMAssembler& a, const char* label) {
        a.PushLocal(4).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(4);
        a.PushLocal(4).PushI(3).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT(label);
    };
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> emit;
        bool bound;
        const char* count = "number 1.5 / number 3";
    } cases[] = {
        {"one run", [&](VMAssembler& a) { a.Label("top"); body(a, 1); close(a, "top"); }, true},
        {"the most runs", [&](VMAssembler& a) { a.Label("top"); body(a, kVMLocalLoopMaxRuns - 1); close(a, "top"); }, true},
        {"one run too many", [&](VMAssembler& a) { a.Label("top"); body(a, kVMLocalLoopMaxRuns); close(a, "top"); }, false},
        {"a branch forward", [&](VMAssembler& a) { body(a, 1); close(a, "end"); a.Label("end"); }, false, "number 1.5 / number 1"},
        {"a branch to the second run", [&](VMAssembler& a) {
             body(a, 1);
             a.Label("inner");
             body(a, 1);
             close(a, "inner");
         }, false},
        {"a copy inside", [&](VMAssembler& a) {
             a.Label("top");
             body(a, 1);
             a.PushLocal(2).PopLocal(3);
             close(a, "top");
         }, false},
    };
    for (const auto& c : cases) {
        VMAssembler a;
        c.emit(a);
        CAssembledGame game(a);
        std::string counted[2];
        for (const bool debugLoop : {false, true}) {
            ZQObjectBase* l = LocalsWith(16);
            *Variable_GetSlotCell(l, 0) = ScriptValue::FromReal(3);
            *Variable_GetSlotCell(l, 4) = ScriptValue::FromReal(0);
            SVMRun run;
            run.locals = l;
            run.debugLoop = debugLoop;
            game.Run(0, run);
            counted[debugLoop] = Describe(*Cell(l, 2)) + " / " + Describe(*Cell(l, 4));
        }
        EXPECT_EQ(counted[0], counted[1]) << c.name;
        EXPECT_EQ(counted[0], c.count) << c.name;
        EXPECT_EQ(game.Entry(0)->bytecode->handlers[0] == VM_LocalLoop, c.bound) << c.name;
    }
}

// Runs that differ from the bound shapes in one respect keep their
// instructions' own handlers.
// "s = s + t" three times over string locals (s local 2, t local 1): the
// fused run appends in place to a text that local 2 holds alone, and must
// leave what the instructions leave whatever the texts are: long (where
// the second and third append trust what the first measured) or short, a
// text shared with local 3 (which must keep its own), one holding a zero
// byte before its recorded length (which the instructions join only up to
// that byte), an empty one, and a number to add (an error).
TEST_F(VMFusedTest, AppendRunsLeaveWhatTheirInstructionsLeave)
{
    const std::string longText(300, 'a');
    std::string zeroInside(300, 'z');
    zeroInside[100] = '\0';
    const auto strings = [](std::string two, std::string one) {
        return [two, one](ZQObjectBase* l) {
            ScriptValue_SetStringBytes(Variable_GetSlotCell(l, 2), two.data(), two.size());
            ScriptValue_CreateString(Variable_GetSlotCell(l, 1), one.c_str());
        };
    };
    const std::vector<SLocals> cases = {
        {"a long text", strings(longText, "xyz")},
        {"a short text", strings("ab", "c")},
        {"an empty text and an empty piece", strings("", "")},
        {"a long text holding a zero byte", strings(zeroInside, "xyz")},
        {"a short text holding a zero byte", strings(std::string("a\0b", 3), "c")},
        {"a long text shared with local 3", [&](ZQObjectBase* l) {
             strings(longText, "xyz")(l);
             *Variable_GetSlotCell(l, 3) = *Variable_GetSlotCell(l, 2);
         }},
        {"a number to add", [&](ZQObjectBase* l) {
             strings(longText, "")(l);
             *Variable_GetSlotCell(l, 1) = ScriptValue::FromReal(1);
         }},
    };
    VMAssembler code;
    for (int32_t i = 0; i < 3; ++i) code.PushLocal(2).PushLocal(1).Operator(VM_OP_ADD, kV, kV).PopLocal(2);
    CAssembledGame game(code);
    for (const SLocals& locals : cases)
        for (int32_t slotArray : kSlotArrays)
            EXPECT_EQ(Outcome(game, locals, false, slotArray), Outcome(game, locals, true, slotArray))
                << locals.name << ", slot array " << slotArray;
    EXPECT_EQ(game.Entry(0)->bytecode->handlers[0], VM_FusedArithmeticHandlers[VM_ARITH_ADD][VM_FUSED_PUSH_LOCAL]);
}

// The append keeps the string's record and grows its text in place, so
// that a text built piece by piece is not copied whole at every piece.
TEST_F(VMFusedTest, AppendingToAStringHeldAloneKeepsItsRecord)
{
    VMAssembler code;
    code.PushI(0).Pop(VM_SELECT_LOCAL, kSlot + 0, VM_TYPE_INT32).Label("top");
    code.PushLocal(2).PushLocal(1).Operator(VM_OP_ADD, kV, kV).PopLocal(2);
    code.PushLocal(0).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(0);
    code.PushLocal(0).PushInt32(1000).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("top");
    CAssembledGame game(code);
    ZQObjectBase* l = LocalsWith(16);
    ScriptValue_CreateString(Variable_GetSlotCell(l, 2), "start");
    ScriptValue_CreateString(Variable_GetSlotCell(l, 1), "piece");
    // The first append leaves the record it was given (its text lies in
    // the record's own block); the rest keep the one it made.
    SVMRun first;
    first.locals = l;
    game.Run(0, first);
    const RefCountedString* record = Cell(l, 2)->str;
    game.Run(0, first);
    ASSERT_EQ(Cell(l, 2)->Kind(), uint32_t(KIND_STRING));
    EXPECT_EQ(Cell(l, 2)->str, record);
    std::string expected = "start";
    for (int32_t i = 0; i < 2000; ++i) expected += "piece";
    EXPECT_EQ(std::string(Cell(l, 2)->str->text), expected);
    EXPECT_EQ(Cell(l, 2)->str->length, int32_t(expected.size()));
}

// The typed Add of two strings, by both loops, as a local and a local and
// as a string element and a local ("p" + local 1): the joined text in
// local 2 and local 3 left as it was, whichever operand's record the
// stack alone holds or shares (with local 3, or with the other operand,
// the text joined to itself), for empty, short and long texts; a number
// on either side still takes the general path and its report.
TEST_F(VMFusedTest, StringJoinsLeaveTheTextsAndTheirHolders)
{
    const std::string longText(300, 'q');
    const auto set = [](int32_t local, std::string text) {
        return [local, text](ZQObjectBase* l) {
            ScriptValue_SetStringBytes(Variable_GetSlotCell(l, local), text.data(), text.size());
        };
    };
    const auto both = [&](std::string left, std::string right) {
        return [=](ZQObjectBase* l) {
            set(0, left)(l);
            set(1, right)(l);
        };
    };
    const auto share = [](int32_t from, int32_t to) {
        return [=](ZQObjectBase* l) { *Variable_GetSlotCell(l, to) = *Variable_GetSlotCell(l, from); };
    };
    const auto then = [](auto first, auto second) {
        return [=](ZQObjectBase* l) {
            first(l);
            second(l);
        };
    };
    const struct {
        SLocals locals;
        std::string joined;       // local 0 + local 1, in local 2
        std::string fromElement;  // "p" + local 1
        std::string local3;
    } cases[] = {
        {{"short texts", both("ab", "42")}, "ab42", "p42", "unset"},
        {{"empty texts", both("", "")}, "", "p", "unset"},
        {{"an empty left", both("", "cd")}, "cd", "pcd", "unset"},
        {{"a text joined to itself", then(set(0, "ab"), share(0, 1))}, "abab", "pab", "unset"},
        {{"a left shared with local 3", then(both("ab", "cd"), share(0, 3))}, "abcd", "pcd", "string ab x2"},
        {{"a right shared with local 3", then(both("ab", "cd"), share(1, 3))}, "abcd", "pcd", "string cd x2"},
        {{"long texts", both(longText, longText)}, longText + longText, "p" + longText, "unset"},
        {{"a zero byte inside", both(std::string("a\0b", 3), std::string("c\0d", 3))}, "ac", "pc", "unset"},
    };
    // A number on either side: the same report by both loops.
    const SLocals numbers[] = {
        {"a number on the right", then(set(0, "ab"), [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 1) = ScriptValue::FromReal(1);
         })},
        {"a number on the left", then(set(1, "cd"), [](ZQObjectBase* l) {
             *Variable_GetSlotCell(l, 0) = ScriptValue::FromReal(1);
         })},
    };
    VMAssembler locals;
    locals.PushLocal(0).PushLocal(1).Operator(VM_OP_ADD, kV, kV).PopLocal(2);
    VMAssembler element;
    element.PushString("p").PushLocal(1).Operator(VM_OP_ADD, kV, VM_TYPE_STRING).PopLocal(2);
    for (const bool fromElement : {false, true}) {
        CAssembledGame game(fromElement ? element : locals);
        for (const auto& c : cases)
            for (int32_t slotArray : kSlotArrays)
                for (const bool debugLoop : {false, true}) {
                    const std::string expected =
                        "string " + (fromElement ? c.fromElement : c.joined) + " x1 / " + c.local3 + " / ";
                    EXPECT_EQ(Outcome(game, c.locals, debugLoop, slotArray), expected)
                        << c.locals.name << (fromElement ? ", from an element" : ", from locals") << ", slot array "
                        << slotArray << (debugLoop ? ", debugger loop" : ", fast loop");
                }
        for (const SLocals& c : numbers) {
            if (fromElement && &c != &numbers[0]) continue;  // the element program has no local 0
            const std::string fast = Outcome(game, c, false, 16);
            EXPECT_NE(fast.find("DoAdd"), std::string::npos) << c.name << ": " << fast;
            EXPECT_EQ(fast, Outcome(game, c, true, 16)) << c.name;
        }
    }
}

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
        for (int32_t arith = 0; arith < 4; ++arith)
            for (int32_t push = 0; push < 4; ++push)
                for (int32_t next = 0; next < 4; ++next)
                    for (uint32_t kind = 1; kind <= 6; ++kind)
                        for (const bool whenTrue : {false, true})
                            fused = fused ||
                                    VM_FusedArithmeticCompareHandler(arith, push, next, kind, whenTrue) == handler;
        EXPECT_EQ(fused, c.fused) << c.name;
        EXPECT_EQ(buffer.spans[first], c.span) << c.name;
        for (int32_t i = first + 1; i < buffer.instructionCount; ++i)
            EXPECT_EQ(VM_SpanCount(buffer.spans[i]), 1) << c.name << ": instruction " << i << " keeps a span of its own";
        buffer.words = nullptr;
    }
}

}  // namespace

// The forms the fast loop does in line rather than through their handlers
// (VMBuffer::fastForms) leave what the debugger loop leaves, on their fast
// paths and on every way out of them. A counter with a constant limit,
// entered by a branch and after a discarded value, with code after it: a
// string dropped goes apart from the loop's place, a counter that is no
// number or locals without a slot array take the instructions one by one.
TEST_F(VMFusedTest, CountersDoneInLineLeaveWhatTheirInstructionsLeave)
{
    // A counter of kind undefined stands for a string.
    const auto counted = [](const char* name, ScriptValue counter, std::function<void(ScriptValue*)> dropped) {
        return SLocals{name, [=](ZQObjectBase* l) {
                           ScriptValue* cell = Variable_GetSlotCell(l, 2);
                           if (counter.Kind() == KIND_UNDEFINED) ScriptValue_CreateString(cell, "c");
                           else *cell = counter;
                           dropped(Variable_GetSlotCell(l, 3));
                       }};
    };
    const SLocals cases[] = {
        counted("a real dropped", Int32(0), [](ScriptValue* v) { *v = ScriptValue::FromReal(2.5); }),
        counted("a string dropped", Int32(0), [](ScriptValue* v) { ScriptValue_CreateString(v, "s"); }),
        counted("undefined dropped", Int32(0), [](ScriptValue* v) { *v = ScriptValue(); }),
        counted("a real counter", ScriptValue::FromReal(0.5), [](ScriptValue* v) { *v = Int32(7); }),
        counted("a string counter", ScriptValue(), [](ScriptValue* v) { *v = Int32(7); }),
    };
    VMAssembler code;
    code.B("count").Label("top").PushLocal(3).PopNull(kV);
    code.Label("count").PushLocal(2).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(2);
    code.PushLocal(2).PushInt32(5).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("top");
    // The code goes on after the loop from the instruction past it.
    code.PushI(9).Pop(VM_SELECT_LOCAL, kSlot + 3, VM_TYPE_INT32);
    CAssembledGame game(code);
    for (const SLocals& locals : cases)
        for (int32_t slotArray : kSlotArrays)
            for (int32_t stress : {0, 1}) {
                GC_SetStressInterval(stress);
                const std::string fast = Outcome(game, locals, false, slotArray);
                const std::string apart = Outcome(game, locals, true, slotArray);
                GC_SetStressInterval(0);
                EXPECT_EQ(fast, apart) << locals.name << ", slot array " << slotArray << (stress != 0 ? ", stress" : "");
            }
    EXPECT_EQ(Outcome(game, cases[1], false, 16), "int32 5 / number 9 / ");
    const VMBuffer* buffer = game.Entry(0)->bytecode;
    const int32_t discard = buffer->offsetToIndex[3];
    EXPECT_GT(FastFormAt(buffer, discard), kVMEndForm);
    EXPECT_GT(FastFormAt(buffer, discard + 1), kVMEndForm);
    EXPECT_EQ(FastFormAt(buffer, 0), 0);
    EXPECT_EQ(buffer->fastForms[buffer->CodeBytes() / 4], kVMEndForm);
}

// Recursive calls done in line: n < 2 ? n : f(n - 1) + f(n + -2), with and
// without locals made for the call, for arguments the comparison and the
// arithmetic take in place and ones they do not (which go apart); and
// g(n) = n < 2 ? n : g(n - 1) + n, 600 calls deep (180300), whose stack grows
// while the calls are entered in line.
TEST_F(VMFusedTest, RecursiveCallsDoneInLineLeaveWhatTheirInstructionsLeave)
{
    constexpr int32_t kScript = kVMSlotIdBase;
    const auto outcome = [this](CAssembledGame& game, const ScriptValue& argument, bool debugLoop) {
        ZQObjectBase* l = LocalsWith(16);
        ClearReports();
        SVMRun run;
        run.locals = l;
        run.debugLoop = debugLoop;
        run.args = {argument};
        game.Run(0, run);
        return Shared(*Cell(l, 2)) + " / " + LastReport();
    };
    const auto recursion = [](bool twice) {
        VMAssembler main;
        main.PushVar(VM_SELECT_ARGUMENT, 0).Call(kScript + 1, 1).PopLocal(2);
        VMAssembler f = main.NextEntry();
        f.PushVar(VM_SELECT_ARGUMENT, 0).PushI(2).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BF("recurse");
        f.PushVar(VM_SELECT_ARGUMENT, 0).Ret().Label("recurse");
        f.PushVar(VM_SELECT_ARGUMENT, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, kV).Call(kScript + 1, 1);
        if (twice) f.PushVar(VM_SELECT_ARGUMENT, 0).PushI(-2).Operator(VM_OP_ADD, VM_TYPE_INT32, kV);
        else f.PushVar(VM_SELECT_ARGUMENT, 0);
        if (twice) f.Call(kScript + 1, 1);
        f.Operator(VM_OP_ADD, kV, kV).Ret();
        return std::vector<VMAssembler>{main, f};
    };
    ScriptValue text;
    ScriptValue_CreateString(&text, "4");
    const ScriptValue arguments[] = {ScriptValue::FromReal(10),  Int32(9),      ScriptValue::FromBool(true),
                                     ScriptValue::FromReal(NAN), ScriptValue(), text};
    for (const uint16_t flags : {uint16_t(0), uint16_t(4 << 13)}) {
        SAssembledGameSetup setup;
        setup.scripts = true;
        setup.argumentWords = {0, uint16_t(flags | 1)};
        {
            CAssembledGame game(recursion(true), setup);
            for (const ScriptValue& argument : arguments)
                EXPECT_EQ(outcome(game, argument, false), outcome(game, argument, true))
                    << Describe(argument) << ", flags " << flags;
            EXPECT_EQ(outcome(game, ScriptValue::FromReal(10), false), "number 55 / ") << flags;
            VMBuffer* buffer = game.Entry(1)->bytecode;
            ASSERT_TRUE(VM_PrepareCode(buffer, game.Entry(1)->startOffset, nullptr, 0));
            const int32_t start = buffer->offsetToIndex[game.Entry(1)->startOffset / 4];
            for (const int32_t span : {0, 6, 10, 14}) EXPECT_GT(FastFormAt(buffer, start + span), kVMEndForm) << span;
        }
        // One game at a time: each loads itself as the running game.
        CAssembledGame deep(recursion(false), setup);
        EXPECT_EQ(outcome(deep, ScriptValue::FromReal(600), false), "number 180300 / ") << flags;
        EXPECT_EQ(outcome(deep, ScriptValue::FromReal(600), true), "number 180300 / ") << flags;
    }
    ScriptValue_Free(&text);
}
