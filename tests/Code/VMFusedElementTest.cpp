// The runs pre-decoding binds one handler to besides the local arithmetic
// and comparison runs: a local array's element read or written by an index
// in another local, and the arithmetic and comparison runs that start from
// an argument or a self variable. Each leaves exactly what its
// instructions leave when the debugger loop runs them one by one (values,
// kinds, reports, branches, an array's sharers), whatever the operands
// hold.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Base/ValueOperators.h"
#include "Base/ZQObjectBase.h"
#include "Code/Script_Main.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Operators.h"
#include "Code/VM_Push.h"
#include "VMPushTestSupport.h"
#include "support/VMAssembler.h"

namespace {

constexpr int32_t kSlot = kVMSlotIdBase;
constexpr uint32_t kV = VM_TYPE_VARIABLE;

ScriptValue* At(ZQObjectBase* object, int32_t slot)
{
    return Variable_GetSlotCell(object, slot);
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// The cell made an array owned by it, of these elements.
void SetArray(ScriptValue* cell, const std::vector<ScriptValue>& elements)
{
    for (size_t i = 0; i < elements.size(); ++i) *Array_GetElementForWrite(cell, int32_t(i)) = elements[i];
}

// A value as Describe writes it; an array with its first row's elements.
std::string DescribeAll(const ScriptValue& v)
{
    if (v.Kind() != KIND_ARRAY || v.arr == nullptr || v.arr->rowCount == 0) return Describe(v);
    std::string text = "array[";
    const ArrayRow& row = v.arr->rows[0];
    for (int32_t i = 0; i < row.length; ++i) text += (i > 0 ? ", " : "") + Describe(row.elements[i]);
    return text + "]";
}

// Locals before a run: 0 the array, 1 the index, 2 the value a write
// stores, 3 whatever else the case needs.
struct SElementCase {
    const char* name;
    std::function<void(ZQObjectBase*)> set;
};

const std::vector<SElementCase>& ElementCases()
{
    static const std::vector<SElementCase> cases = {
        {"an int32 index", [](ZQObjectBase* l) { *At(l, 1) = ScriptValue::FromInt32(1); }},
        {"a number index truncated", [](ZQObjectBase* l) { *At(l, 1) = ScriptValue::FromReal(2.7); }},
        {"a bool index", [](ZQObjectBase* l) { *At(l, 1) = ScriptValue::FromBool(true); }},
        {"an int64 index", [](ZQObjectBase* l) { *At(l, 1) = ScriptValue::FromInt64(0); }},
        {"an index past the end", [](ZQObjectBase* l) { *At(l, 1) = ScriptValue::FromInt32(5); }},
        {"a negative index", [](ZQObjectBase* l) { *At(l, 1) = ScriptValue::FromInt32(-1); }},
        {"a string index", [](ZQObjectBase* l) { *At(l, 1) = Text("1"); }},
        {"an unset index", [](ZQObjectBase*) {}},
        {"no array", [](ZQObjectBase* l) {
             *At(l, 0) = ScriptValue::FromReal(3);
             *At(l, 1) = ScriptValue::FromInt32(1);
         }},
        {"an element holding a string", [](ZQObjectBase* l) {
             *Array_GetElementForWrite(At(l, 0), 1) = Text("old");
             *At(l, 1) = ScriptValue::FromInt32(1);
         }},
        {"a string value", [](ZQObjectBase* l) {
             *At(l, 1) = ScriptValue::FromInt32(1);
             *At(l, 2) = Text("new");
         }},
        // Local 3 owns the record local 0 shares: a write through 0 copies.
        {"a shared array", [](ZQObjectBase* l) {
             SetArray(At(l, 3), {ScriptValue::FromReal(7), ScriptValue::FromReal(8)});
             *At(l, 0) = *At(l, 3);
             *At(l, 1) = ScriptValue::FromInt32(1);
         }},
    };
    return cases;
}

class VMFusedElementTest : public CVMInstructionTest {
protected:
    // Locals (or a self) with their slot array made, as a run's own locals
    // have it: the cells the fused handlers read in place.
    static ZQObjectBase* SlotObject(uint32_t n = 16)
    {
        ZQObjectBase* object = ZQObjectBase::Alloc(n, KIND_UNSET, true);
        TestRoots().push_back(object);
        return object;
    }

    // Every local afterwards and the run's last report.
    std::string Outcome(CAssembledGame& game, const std::function<void(ZQObjectBase*)>& set, SVMRun run)
    {
        ZQObjectBase* l = SlotObject();
        SetArray(At(l, 0), {ScriptValue::FromReal(10), ScriptValue::FromInt32(11), ScriptValue::FromReal(12)});
        *At(l, 2) = ScriptValue::FromReal(5);
        set(l);
        ClearReports();
        run.locals = l;
        game.Run(0, run);
        std::string text;
        for (int32_t slot = 0; slot < 4; ++slot) text += DescribeAll(*At(l, slot)) + " / ";
        return text + LastReport();
    }

    // Both loops leave the same for every case, with the collector's
    // stress switch off and on; the span bound at instruction `index` is
    // `span`.
    void ExpectLoopsAgree(const VMAssembler& code, const std::vector<SElementCase>& cases, const SVMRun& base,
                          int32_t index, uint8_t span, const std::string& name)
    {
        CAssembledGame game(code);
        ExpectLoopsAgree(game, cases, base, 0, index, span, name);
    }

    // The same over a game of several entries, the span looked at in
    // `entry`.
    void ExpectLoopsAgree(CAssembledGame& game, const std::vector<SElementCase>& cases, const SVMRun& base,
                          int32_t entry, int32_t index, uint8_t span, const std::string& name)
    {
        for (const SElementCase& c : cases)
            for (int32_t stress : {0, 1}) {
                GC_SetStressInterval(stress);
                SVMRun fast = base;
                SVMRun apart = base;
                apart.debugLoop = true;
                const std::string fastOutcome = Outcome(game, c.set, fast);
                const std::string apartOutcome = Outcome(game, c.set, apart);
                GC_SetStressInterval(0);
                EXPECT_EQ(fastOutcome, apartOutcome) << name << ", " << c.name << (stress != 0 ? ", stress" : "");
            }
        ASSERT_TRUE(VM_PrepareCode(game.Entry(entry)->bytecode, game.Entry(entry)->startOffset, nullptr, 0)) << name;
        EXPECT_EQ(game.Entry(entry)->bytecode->spans[index], span) << name;
    }
};

// local 2 = local 0[local 1]; local 0[local 1] = local 2.
TEST_F(VMFusedElementTest, ElementRunsLeaveWhatTheirInstructionsLeave)
{
    const uint8_t run = VM_MakeSpan(kVMLocalElementBytes, kVMLocalElementCount);
    VMAssembler read;
    read.PushLocal(1).Conv(kV, VM_TYPE_INT32).PushVar(VM_SELECT_LOCAL, kSlot + 0, true).PopLocal(2);
    ExpectLoopsAgree(read, ElementCases(), SVMRun{}, 0, run, "read");
    VMAssembler write;
    write.PushLocal(2).PushLocal(1).Conv(kV, VM_TYPE_INT32).Pop(VM_SELECT_LOCAL, kSlot + 0, kV, true);
    ExpectLoopsAgree(write, ElementCases(), SVMRun{}, 1, run, "write");
}

// Near misses keep their instructions' own handlers.
TEST_F(VMFusedElementTest, OnlyLocalElementShapesAreFused)
{
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> emit;
    } cases[] = {
        {"a global array", [](VMAssembler& a) { a.PushLocal(1).Conv(kV, VM_TYPE_INT32).PushVar(-5, kSlot, true); }},
        {"an index from a global",
         [](VMAssembler& a) { a.PushGlobal(1).Conv(kV, VM_TYPE_INT32).PushVar(VM_SELECT_LOCAL, kSlot, true); }},
        {"a read without an index",
         [](VMAssembler& a) { a.PushLocal(1).Conv(kV, VM_TYPE_INT32).PushVar(VM_SELECT_LOCAL, kSlot, false); }},
        {"a typed pop", [](VMAssembler& a) {
             a.PushI(1).PushLocal(1).Conv(kV, VM_TYPE_INT32).Pop(VM_SELECT_LOCAL, kSlot, VM_TYPE_INT32, true);
         }},
    };
    for (const auto& c : cases) {
        VMAssembler a;
        c.emit(a);
        CAssembledGame game(a);
        const VMBuffer* buffer = game.Entry(0)->bytecode;
        ASSERT_TRUE(VM_PrepareCode(game.Entry(0)->bytecode, 0, nullptr, 0)) << c.name;
        for (int32_t i = 0; i < buffer->instructionCount; ++i) EXPECT_EQ(VM_SpanCount(buffer->spans[i]), 1) << c.name;
    }
}

// What argument 0 holds, and self's variable 0, before a variable run.
const std::vector<ScriptValue>& FirstValues()
{
    static const std::vector<ScriptValue> values = {
        ScriptValue::FromReal(7.5), ScriptValue::FromInt32(7), ScriptValue::FromInt32(INT32_MIN),
        ScriptValue::FromBool(true), ScriptValue::FromInt64(5), ScriptValue()};
    return values;
}

struct SSecond {
    const char* name;
    uint32_t type;
    int32_t words;
    std::function<void(VMAssembler&)> emit;
};

const SSecond kSeconds[] = {
    {"local", kV, 2, [](VMAssembler& a) { a.PushLocal(1); }},
    {"double", VM_TYPE_DOUBLE, 3, [](VMAssembler& a) { a.PushDouble(0.5); }},
    {"int32", VM_TYPE_INT32, 2, [](VMAssembler& a) { a.PushInt32(-1); }},
    {"immediate", VM_TYPE_INT32, 1, [](VMAssembler& a) { a.PushI(0); }},
};

// Local 1 holds int32 -1, 0 or a string; the result goes to local 2, a
// branch taken sets local 3 to 1.
TEST_F(VMFusedElementTest, VariableRunsLeaveWhatTheirInstructionsLeave)
{
    std::vector<SElementCase> seconds;
    for (const ScriptValue& second : {ScriptValue::FromInt32(-1), ScriptValue::FromInt32(0), Text("b")})
        seconds.push_back({"", [second](ZQObjectBase* l) { *At(l, 1) = second; }});
    for (const int32_t selector : {VM_SELECT_ARGUMENT, VM_SELECT_SELF})
        for (const ScriptValue& first : FirstValues())
            for (const SSecond& push : kSeconds) {
                SVMRun run;
                ZQObjectBase* self = SlotObject(4);
                *At(self, 0) = first;
                run.self = self;
                run.args = {first};
                const int32_t id = selector == VM_SELECT_ARGUMENT ? 0 : kSlot;
                const std::string name = std::string(selector == VM_SELECT_ARGUMENT ? "argument " : "self ") +
                                         Describe(first) + " with " + push.name;
                for (const uint32_t opcode : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_DIV}) {
                    VMAssembler code;
                    code.PushVar(selector, id);
                    push.emit(code);
                    code.Operator(opcode, push.type, kV).PopLocal(2);
                    const int32_t bytes = 8 + 4 * push.words + 4;
                    ExpectLoopsAgree(code, seconds, run, 0, VM_MakeSpan(bytes, kVMVariableArithmeticCount),
                                     name + " op " + std::to_string(opcode));
                }
                for (const bool whenTrue : {true, false}) {
                    VMAssembler code;
                    code.PushVar(selector, id);
                    push.emit(code);
                    code.Operator(VM_OP_CMP, push.type, kV, 5 << 8);
                    if (whenTrue) code.BT("taken");
                    else code.BF("taken");
                    code.B("end").Label("taken").PushI(1).Pop(VM_SELECT_LOCAL, kSlot + 3, VM_TYPE_INT32).Label("end");
                    ExpectLoopsAgree(code, seconds, run, 0, VM_MakeSpan(8 + 4 * push.words + 8, 4),
                                     name + (whenTrue ? " BT" : " BF"));
                }
            }
}

// Argument 1 (of two, or 2, which the call lacks) against a constant 2 by
// each comparison kind and branch sense: the argument form is bound, and it leaves what the
// instructions leave for values at the constant's edges (within the
// epsilon, NaN, the wrapped int32 difference) and for values it hands on.
TEST_F(VMFusedElementTest, ArgumentAgainstConstantRunsLeaveWhatTheirInstructionsLeave)
{
    const SSecond constants[] = {
        {"double", VM_TYPE_DOUBLE, 3, [](VMAssembler& a) { a.PushDouble(2); }},
        {"int32", VM_TYPE_INT32, 2, [](VMAssembler& a) { a.PushInt32(2); }},
        {"immediate", VM_TYPE_INT32, 1, [](VMAssembler& a) { a.PushI(2); }},
    };
    const EVMFusedPush kinds[] = {VM_FUSED_PUSH_DOUBLE, VM_FUSED_PUSH_INT32, VM_FUSED_PUSH_IMMEDIATE};
    const std::vector<ScriptValue> values = {
        ScriptValue::FromInt32(2),       ScriptValue::FromInt32(1),          ScriptValue::FromInt32(INT32_MIN),
        ScriptValue::FromReal(2 - 1e-11), ScriptValue::FromReal(std::nan("")), ScriptValue::FromBool(true),
        ScriptValue::FromInt64(2),       Text("2"),                          ScriptValue(),
        ScriptValue::FromReal(2 + 1e-9)};
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase*) {}}};
    for (size_t c = 0; c < std::size(constants); ++c)
        for (const ScriptValue& value : values)
            for (const int32_t id : {1, 2})
                for (int32_t form = 0; form < 12; ++form) {
                    const int32_t kind = form / 2 + 1;
                    const bool bt = form % 2 != 0;
                    SVMRun run;
                    run.args = {ScriptValue::FromInt32(5), value};
                    VMAssembler code;
                    code.PushVar(VM_SELECT_ARGUMENT, id);
                    constants[c].emit(code);
                    code.Operator(VM_OP_CMP, constants[c].type, kV, kind << 8);
                    if (bt) code.BT("taken");
                    else code.BF("taken");
                    code.B("end").Label("taken").PushI(1).Pop(VM_SELECT_LOCAL, kSlot + 3, VM_TYPE_INT32).Label("end");
                    CAssembledGame game(code);
                    const std::string name = std::string(constants[c].name) + ", argument " + std::to_string(id) +
                                             " " + Describe(value) + ", kind " + std::to_string(kind) +
                                             (bt ? ", BT" : ", BF");
                    ExpectLoopsAgree(game, none, run, 0, 0, VM_MakeSpan(8 + 4 * constants[c].words + 8, 4), name);
                    EXPECT_EQ(game.Entry(0)->bytecode->handlers[0],
                              VM_ArgumentCompareHandlers[kinds[c]][kind - 1][bt])
                        << name;
                }
    // A self variable, a local second push or an argument id past one byte
    // keep the general variable form.
    const std::function<void(VMAssembler&)> others[] = {
        [](VMAssembler& a) { a.PushVar(VM_SELECT_SELF, kSlot).PushI(2); },
        [](VMAssembler& a) { a.PushVar(VM_SELECT_ARGUMENT, 1).PushLocal(1); },
        [](VMAssembler& a) { a.PushVar(VM_SELECT_ARGUMENT, 0x101).PushI(2); },
    };
    for (size_t k = 0; k < std::size(others); ++k) {
        VMAssembler code;
        others[k](code);
        code.Operator(VM_OP_CMP, k == 1 ? kV : VM_TYPE_INT32, kV, 1 << 8).BT("x").Label("x");
        CAssembledGame game(code);
        ASSERT_TRUE(VM_PrepareCode(game.Entry(0)->bytecode, game.Entry(0)->startOffset, nullptr, 0)) << k;
        for (const auto& forms : VM_ArgumentCompareHandlers)
            for (const auto& senses : forms)
                for (TVMHandler h : senses) EXPECT_NE(game.Entry(0)->bytecode->handlers[0], h) << k;
        EXPECT_EQ(VM_SpanCount(game.Entry(0)->bytecode->spans[0]), 4) << k;
    }
}

// The constants a comparison run of an argument may test against: 2 as
// each push of a number, and the form each binds.
const SSecond kConstantTwos[] = {
    {"double", VM_TYPE_DOUBLE, 3, [](VMAssembler& a) { a.PushDouble(2); }},
    {"int32", VM_TYPE_INT32, 2, [](VMAssembler& a) { a.PushInt32(2); }},
    {"immediate", VM_TYPE_INT32, 1, [](VMAssembler& a) { a.PushI(2); }},
};
const EVMFusedPush kConstantTwoForms[] = {VM_FUSED_PUSH_DOUBLE, VM_FUSED_PUSH_INT32, VM_FUSED_PUSH_IMMEDIATE};

// Script 1 tests its argument 0 against a constant 2 by each comparison
// kind and branch sense and, when the branch falls through, returns its
// argument `returned` (itself, argument 1 holding 7.5 or a string, or
// argument 2, which the call lacks), else 9; the caller stores the result
// in local 2.
// The form that does the return too is bound, and it leaves what the
// instructions leave for arguments of every kind, with the callee's stack
// holding a value of its own first, and run as the entry itself (depth 0,
// where the return ends the code before local 3 is set).
TEST_F(VMFusedElementTest, ArgumentCompareReturnsLeaveWhatTheirInstructionsLeave)
{
    const std::vector<ScriptValue> values = {
        ScriptValue::FromInt32(2),  ScriptValue::FromInt32(1),        ScriptValue::FromReal(1.5),
        ScriptValue::FromReal(NAN), ScriptValue::FromInt64(1),        ScriptValue::FromBool(true),
        Text("1"),                  ScriptValue()};
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.argumentWords = {0, 2};
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase*) {}}};
    const struct {
        int32_t returned;
        bool pushedFirst;
        bool textSecond;
    } shapes[] = {{0, false, false}, {1, false, false}, {1, false, true}, {2, false, false}, {0, true, false}};
    for (size_t c = 0; c < std::size(kConstantTwos); ++c)
        for (int32_t form = 0; form < 12; ++form) {
            const int32_t kind = form / 2 + 1;
            const bool bt = form % 2 != 0;
            const auto test = [&](VMAssembler& a, int32_t returned) {
                a.PushVar(VM_SELECT_ARGUMENT, 0);
                kConstantTwos[c].emit(a);
                a.Operator(VM_OP_CMP, kConstantTwos[c].type, kV, kind << 8);
                if (bt) a.BT("taken");
                else a.BF("taken");
                a.PushVar(VM_SELECT_ARGUMENT, returned).Ret();
            };
            const std::string formName =
                std::string(kConstantTwos[c].name) + ", kind " + std::to_string(kind) + (bt ? ", BT" : ", BF");
            for (const auto& shape : shapes) {
                VMAssembler main;
                main.PushVar(VM_SELECT_ARGUMENT, 0).PushVar(VM_SELECT_ARGUMENT, 1).Call(kSlot + 1, 2).PopLocal(2);
                VMAssembler callee = main.NextEntry();
                if (shape.pushedFirst) callee.PushI(4).Conv(VM_TYPE_INT32, kV);
                test(callee, shape.returned);
                callee.Label("taken").PushI(9).Conv(VM_TYPE_INT32, kV).Ret();
                CAssembledGame game({main, callee}, setup);
                const int32_t index = shape.pushedFirst ? 2 : 0;
                for (const ScriptValue& value : values) {
                    SVMRun run;
                    run.args = {value, shape.textSecond ? Text("b") : ScriptValue::FromReal(7.5)};
                    const std::string name = formName + ", argument " + std::to_string(shape.returned) + " returned, " +
                                             Describe(value) + (shape.pushedFirst ? ", above a value" : "") +
                                             (shape.textSecond ? ", a string second" : "");
                    ExpectLoopsAgree(game, none, run, 1, index, VM_MakeSpan(8 + 4 * kConstantTwos[c].words + 8, 4),
                                     name);
                }
                EXPECT_EQ(game.Entry(1)->bytecode->handlers[index],
                          VM_ArgumentCompareReturnHandlers[kConstantTwoForms[c]][kind - 1][bt])
                    << formName << ", argument " << shape.returned;
            }
            VMAssembler entry;
            test(entry, 0);
            entry.Label("taken").PushI(1).Pop(VM_SELECT_LOCAL, kSlot + 3, VM_TYPE_INT32);
            for (const ScriptValue& value : values) {
                SVMRun run;
                run.args = {value};
                ExpectLoopsAgree(entry, none, run, 0, VM_MakeSpan(8 + 4 * kConstantTwos[c].words + 8, 4),
                                 formName + ", depth 0, " + Describe(value));
            }
        }
}

// Runs whose first push is an argument of the call at depth 0 read the
// call's own argument cells: a string argument and argument 1, which the
// call lacks, through an arithmetic run into local 2, an arithmetic run
// for a script call (script 1 returns its argument 0), a comparison with a
// local (local 3 becomes 1 when taken) and a return, leave what their
// instructions leave. An argument named at depth 1 binds the other form,
// which the general lookup serves.
TEST_F(VMFusedElementTest, ArgumentRunsReadTheCallsOwnArguments)
{
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.argumentWords = {0, 1};
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase* l) { *At(l, 1) = ScriptValue::FromInt32(3); }}};
    const struct {
        const char* name;
        std::function<void(VMAssembler&, int32_t)> emit;
        uint8_t span;
    } runs[] = {
        {"arithmetic", [](VMAssembler& a, int32_t id) {
             a.PushVar(VM_SELECT_ARGUMENT, id).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, kV).PopLocal(2);
         }, VM_MakeSpan(16, kVMVariableArithmeticCount)},
        {"arithmetic for a call", [](VMAssembler& a, int32_t id) {
             a.PushVar(VM_SELECT_ARGUMENT, id).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, kV).Call(kSlot + 1, 1);
             a.PopLocal(2);
         }, VM_MakeSpan(16 + kVMDirectCallBytes, 4)},
        {"a comparison with a local", [](VMAssembler& a, int32_t id) {
             a.PushVar(VM_SELECT_ARGUMENT, id).PushLocal(1).Operator(VM_OP_CMP, kV, kV, 2 << 8).BT("taken");
             a.B("end").Label("taken").PushI(1).Pop(VM_SELECT_LOCAL, kSlot + 3, VM_TYPE_INT32).Label("end");
         }, VM_MakeSpan(24, 4)},
        {"a return", [](VMAssembler& a, int32_t id) { a.PushVar(VM_SELECT_ARGUMENT, id).Ret(); },
         VM_MakeSpan(12, kVMReturnVariableCount)},
    };
    for (const auto& r : runs) {
        TVMHandler bound[2] = {};
        for (const int32_t id : {0, 1, 0x100}) {
            VMAssembler main;
            r.emit(main, id);
            VMAssembler callee = main.NextEntry();
            callee.PushVar(VM_SELECT_ARGUMENT, 0).Ret();
            CAssembledGame game({main, callee}, setup);
            for (const ScriptValue& value : {Text("4"), ScriptValue::FromReal(4)}) {
                SVMRun run;
                run.args = {value};
                ExpectLoopsAgree(game, none, run, 0, 0, r.span,
                                 std::string(r.name) + ", argument id " + std::to_string(id) + ", " + Describe(value));
            }
            if (id != 1) bound[id != 0] = game.Entry(0)->bytecode->handlers[0];
        }
        EXPECT_NE(bound[0], bound[1]) << r.name;
    }
}

// A variable of an update: a selector and its id.
struct SUpdateVariable {
    const char* name;
    int32_t selector;
    int32_t id;
};

// a := b op c over self's variables and arguments, then a copied to local
// 2: b is self's variable 0 or argument 0 (holding the first value), c
// self's variable 2 or argument 1 (the second), and a is b itself, self's
// variable 1 or argument 1 (which may be c). Self is set afresh before
// every run; a target holding a string goes the general way.
TEST_F(VMFusedElementTest, VariableUpdateRunsLeaveWhatTheirInstructionsLeave)
{
    const ScriptValue seconds[] = {ScriptValue::FromInt32(-1), ScriptValue::FromInt32(0), ScriptValue::FromReal(0.5),
                                   Text("b")};
    const SUpdateVariable firsts[] = {{"self 0", VM_SELECT_SELF, kSlot}, {"argument 0", VM_SELECT_ARGUMENT, 0}};
    const SUpdateVariable others[] = {{"self 2", VM_SELECT_SELF, kSlot + 2}, {"argument 1", VM_SELECT_ARGUMENT, 1}};
    for (const ScriptValue& first : FirstValues())
        for (const ScriptValue& second : seconds)
            for (const SUpdateVariable& b : firsts)
                for (const SUpdateVariable& c : others)
                    for (const SUpdateVariable& a : {b, SUpdateVariable{"self 1", VM_SELECT_SELF, kSlot + 1},
                                                     SUpdateVariable{"argument 1", VM_SELECT_ARGUMENT, 1}}) {
                        SVMRun run;
                        ZQObjectBase* self = SlotObject(4);
                        run.self = self;
                        run.args = {first, second};
                        std::vector<SElementCase> targets;
                        for (const ScriptValue& old : {ScriptValue::FromReal(1), Text("old")})
                            targets.push_back({"", [self, first, second, old](ZQObjectBase*) {
                                                   *At(self, 0) = first;
                                                   *At(self, 1) = old;
                                                   *At(self, 2) = second;
                                               }});
                        const std::string name = std::string(a.name) + " := " + b.name + " op " + c.name + ", " +
                                                 Describe(first) + " and " + Describe(second);
                        for (const uint32_t opcode : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_DIV}) {
                            VMAssembler code;
                            code.PushVar(b.selector, b.id).PushVar(c.selector, c.id).Operator(opcode, kV, kV);
                            code.Pop(a.selector, a.id, kV).PushVar(a.selector, a.id).PopLocal(2);
                            ExpectLoopsAgree(code, targets, run, 0, VM_MakeSpan(28, kVMVariableUpdateCount),
                                             name + ", op " + std::to_string(opcode));
                        }
                    }
    // Argument 1 not passed, read as the second or written as the target:
    // the run goes apart as a whole.
    for (const SUpdateVariable& b : firsts)
        for (const bool written : {false, true}) {
            SVMRun run;
            ZQObjectBase* self = SlotObject(4);
            run.self = self;
            run.args = {ScriptValue::FromReal(1.5)};
            const std::vector<SElementCase> targets = {{"", [self](ZQObjectBase*) {
                                                            *At(self, 0) = ScriptValue::FromReal(1.5);
                                                            *At(self, 2) = ScriptValue::FromReal(0.25);
                                                        }}};
            const SUpdateVariable& c = written ? others[0] : others[1];
            const SUpdateVariable& a = written ? others[1] : b;
            VMAssembler code;
            code.PushVar(b.selector, b.id).PushVar(c.selector, c.id).Operator(VM_OP_ADD, kV, kV);
            code.Pop(a.selector, a.id, kV).PushVar(b.selector, b.id).PopLocal(2);
            ExpectLoopsAgree(code, targets, run, 0, VM_MakeSpan(28, kVMVariableUpdateCount),
                             std::string(a.name) + " := " + b.name + " + " + c.name + ", argument 1 missing");
        }
}

// Two updates of the same shape back to back, a := a op c then b := b op
// d, then a := a - c, and a and b copied to locals 2 and 3: the pair is
// done at once when all four hold numbers. Self's variables 0 and 1 start
// with the values given, argument 0 and 1 likewise; b may be a itself,
// and d may be a (read after the first update wrote it). A variable past
// self's slot array (which its pop grows), an argument not passed or a
// string sends the pair its own ways.
TEST_F(VMFusedElementTest, UpdatePairsLeaveWhatTheirInstructionsLeave)
{
    const SUpdateVariable self0{"self 0", VM_SELECT_SELF, kSlot}, self1{"self 1", VM_SELECT_SELF, kSlot + 1};
    const SUpdateVariable arg0{"argument 0", VM_SELECT_ARGUMENT, 0}, arg1{"argument 1", VM_SELECT_ARGUMENT, 1};
    const SUpdateVariable past{"self 9", VM_SELECT_SELF, kSlot + 9}, missing{"argument 2", VM_SELECT_ARGUMENT, 2};
    const struct {
        SUpdateVariable a, c, b, d;
        bool paired;  // bound as one pair
    } shapes[] = {
        {self0, arg0, self1, arg1, true},   {self0, arg0, self0, arg1, true},   {self0, self1, self1, self0, true},
        {arg0, self0, arg1, self1, true},   {arg0, arg1, arg1, arg0, true},     {self0, arg0, past, arg1, true},
        {self0, arg0, self1, missing, true}, {past, arg0, self1, arg1, true},   {self0, arg0, arg1, arg0, false},
        {self0, arg0, self1, self0, false},
    };
    const ScriptValue values[] = {ScriptValue::FromReal(2.5), ScriptValue::FromInt32(3), Text("s")};
    for (const auto& shape : shapes)
        for (const uint32_t opcode : {VM_OP_ADD, VM_OP_DIV})
            for (const bool near : {false, true}) {
                // A near miss: the second update's operator differs.
                const uint32_t then = near ? VM_OP_SUB : opcode;
                VMAssembler code;
                code.PushVar(shape.a.selector, shape.a.id).PushVar(shape.c.selector, shape.c.id).Operator(opcode, kV, kV);
                code.Pop(shape.a.selector, shape.a.id, kV);
                code.PushVar(shape.b.selector, shape.b.id).PushVar(shape.d.selector, shape.d.id).Operator(then, kV, kV);
                code.Pop(shape.b.selector, shape.b.id, kV);
                // A third update of another operator, bound apart: it runs
                // from the instruction index the pair left.
                code.PushVar(shape.a.selector, shape.a.id).PushVar(shape.c.selector, shape.c.id);
                code.Operator(VM_OP_SUB, kV, kV).Pop(shape.a.selector, shape.a.id, kV);
                code.PushVar(shape.a.selector, shape.a.id).PopLocal(2).PushVar(shape.b.selector, shape.b.id).PopLocal(3);
                VMAssembler lone;
                lone.PushVar(shape.a.selector, shape.a.id).PushVar(shape.c.selector, shape.c.id).Operator(opcode, kV, kV);
                lone.Pop(shape.a.selector, shape.a.id, kV).PushVar(shape.a.selector, shape.a.id).PopLocal(2);
                TVMHandler single = nullptr;
                {
                    CAssembledGame alone(lone);
                    ASSERT_TRUE(VM_PrepareCode(alone.Entry(0)->bytecode, 0, nullptr, 0));
                    single = alone.Entry(0)->bytecode->handlers[0];
                }
                CAssembledGame game(code);
                ASSERT_TRUE(VM_PrepareCode(game.Entry(0)->bytecode, 0, nullptr, 0));
                const std::string name = std::string(shape.a.name) + " then " + shape.b.name + " by " + shape.d.name +
                                         ", op " + std::to_string(opcode) + (near ? ", near miss" : "");
                EXPECT_EQ(game.Entry(0)->bytecode->handlers[0] != single, shape.paired && !near) << name;
                EXPECT_EQ(game.Entry(0)->bytecode->spans[0], VM_MakeSpan(28, kVMVariableUpdateCount)) << name;
                // A self of its own for each run: the second update's pop
                // may grow its slot array.
                for (const ScriptValue& first : values)
                    for (const ScriptValue& second : values)
                        for (int32_t stress : {0, 1}) {
                            std::string outcomes[2];
                            for (const bool debugLoop : {false, true}) {
                                GC_SetStressInterval(stress);
                                SVMRun run;
                                ZQObjectBase* self = SlotObject(4);
                                run.self = self;
                                run.args = {first, second};
                                run.debugLoop = debugLoop;
                                outcomes[debugLoop] = Outcome(
                                    game,
                                    [self, first, second](ZQObjectBase*) {
                                        *At(self, 0) = first;
                                        *At(self, 1) = second;
                                    },
                                    run);
                                GC_SetStressInterval(0);
                            }
                            EXPECT_EQ(outcomes[0], outcomes[1]) << name << ", " << Describe(first) << " and "
                                                                << Describe(second) << (stress != 0 ? ", stress" : "");
                        }
            }
}

// A pair of argument updates in a script called with two arguments, the
// second update's other variable argument 2: the caller's own number lies
// just above the two, where argument 2 would be, and the pair never takes
// it for one. The script returns argument 1 into local 3.
TEST_F(VMFusedElementTest, UpdatePairsReadNoArgumentPastTheCallsOwn)
{
    SAssembledGameSetup setup;
    setup.scripts = true;
    VMAssembler main;
    main.PushI(7).Conv(VM_TYPE_INT32, kV);
    main.PushI(2).Conv(VM_TYPE_INT32, kV).PushI(1).Conv(VM_TYPE_INT32, kV).Call(kSlot + 1, 2).PopLocal(3);
    main.PopLocal(2);
    VMAssembler callee = main.NextEntry();
    callee.PushVar(VM_SELECT_ARGUMENT, 0).PushVar(VM_SELECT_ARGUMENT, 1).Operator(VM_OP_ADD, kV, kV);
    callee.Pop(VM_SELECT_ARGUMENT, 0, kV);
    callee.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 2).Operator(VM_OP_ADD, kV, kV);
    callee.Pop(VM_SELECT_ARGUMENT, 1, kV).PushVar(VM_SELECT_ARGUMENT, 1).Ret();
    CAssembledGame game({main, callee}, setup);
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase*) {}}};
    ExpectLoopsAgree(game, none, SVMRun{}, 1, 0, VM_MakeSpan(28, kVMVariableUpdateCount), "argument 2 not passed");
}

// A script whose code ends with a pair of updates of the caller's self by
// its two arguments returns real 0 from there; the caller then copies
// self's variables into locals 2 and 3. Nested once more, the return goes
// on in a script that ends the same way.
TEST_F(VMFusedElementTest, UpdatePairsThatEndTheCodeReturnFromTheCall)
{
    SAssembledGameSetup setup;
    setup.scripts = true;
    VMAssembler main;
    main.PushI(2).Conv(VM_TYPE_INT32, kV).PushI(1).Conv(VM_TYPE_INT32, kV).Call(kSlot + 1, 2).PopLocal(1);
    main.PushVar(VM_SELECT_SELF, kSlot).PopLocal(2).PushVar(VM_SELECT_SELF, kSlot + 1).PopLocal(3);
    VMAssembler outer = main.NextEntry();
    outer.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Call(kSlot + 2, 2).PopNull(kV);
    outer.PushVar(VM_SELECT_SELF, kSlot).PushVar(VM_SELECT_ARGUMENT, 0).Operator(VM_OP_ADD, kV, kV);
    outer.Pop(VM_SELECT_SELF, kSlot, kV);
    outer.PushVar(VM_SELECT_SELF, kSlot + 1).PushVar(VM_SELECT_ARGUMENT, 1).Operator(VM_OP_MUL, kV, kV);
    outer.Pop(VM_SELECT_SELF, kSlot + 1, kV);
    VMAssembler inner = outer.NextEntry();
    inner.PushVar(VM_SELECT_SELF, kSlot).PushVar(VM_SELECT_ARGUMENT, 0).Operator(VM_OP_ADD, kV, kV);
    inner.Pop(VM_SELECT_SELF, kSlot, kV);
    inner.PushVar(VM_SELECT_SELF, kSlot + 1).PushVar(VM_SELECT_ARGUMENT, 1).Operator(VM_OP_ADD, kV, kV);
    inner.Pop(VM_SELECT_SELF, kSlot + 1, kV);
    CAssembledGame game({main, outer, inner}, setup);
    for (const bool debugLoop : {false, true}) {
        SVMRun run;
        ZQObjectBase* self = SlotObject(4);
        *At(self, 0) = ScriptValue::FromReal(10);
        *At(self, 1) = ScriptValue::FromReal(20);
        run.self = self;
        run.debugLoop = debugLoop;
        // outer(1, 2): inner(1, 2) adds to (11, 22), then outer to (12, 44).
        EXPECT_EQ(Outcome(game, [](ZQObjectBase*) {}, run),
                  "array[number 10, int32 11, number 12] / number 0 / number 12 / number 44 / ")
            << (debugLoop ? "the debugger's loop" : "the fast loop");
    }
    ASSERT_TRUE(VM_PrepareCode(game.Entry(2)->bytecode, game.Entry(2)->startOffset, nullptr, 0));
    EXPECT_EQ(game.Entry(2)->bytecode->spans[0], VM_MakeSpan(28, kVMVariableUpdateCount));
}

// local 0[local 1] = local 0[local 1] op a second push, in one call, and
// the read and the arithmetic alone with the result into local 2; a write
// through another index (local 2, past the end) leaves the write to its
// own instructions, and a branch onto the second push (with local 2 as
// the left operand) finds each instruction's own handler.
TEST_F(VMFusedElementTest, ElementUpdateRunsLeaveWhatTheirInstructionsLeave)
{
    const uint8_t run = VM_MakeSpan(kVMLocalElementBytes, kVMLocalElementCount);
    const auto read = [](VMAssembler& a) { a.PushLocal(1).Conv(kV, VM_TYPE_INT32).PushVar(VM_SELECT_LOCAL, kSlot, true); };
    const auto write = [](VMAssembler& a, int32_t index) {
        a.PushLocal(index).Conv(kV, VM_TYPE_INT32).Pop(VM_SELECT_LOCAL, kSlot, kV, true);
    };
    for (const SSecond& push : kSeconds)
        for (const uint32_t opcode : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_DIV}) {
            const std::string name = std::string(push.name) + " op " + std::to_string(opcode);
            VMAssembler update;
            read(update);
            push.emit(update);
            update.Operator(opcode, push.type, kV);
            write(update, 1);
            ExpectLoopsAgree(update, ElementCases(), SVMRun{}, 0, run, "update, " + name);
            VMAssembler elsewhere;
            read(elsewhere);
            push.emit(elsewhere);
            elsewhere.Operator(opcode, push.type, kV);
            write(elsewhere, 2);
            ExpectLoopsAgree(elsewhere, ElementCases(), SVMRun{}, 0, run, "another index, " + name);
            VMAssembler alone;
            read(alone);
            push.emit(alone);
            alone.Operator(opcode, push.type, kV).PopLocal(2);
            ExpectLoopsAgree(alone, ElementCases(), SVMRun{}, 0, run, "read and arithmetic, " + name);
            VMAssembler into;
            into.PushI(0).Pop(VM_SELECT_LOCAL, kSlot + 4, VM_TYPE_INT32).B("first");
            into.Label("again").PushLocal(2).B("inside");
            into.Label("first");
            read(into);
            into.Label("inside");
            push.emit(into);
            into.Operator(opcode, push.type, kV);
            write(into, 1);
            into.PushLocal(4).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(4);
            into.PushLocal(4).PushI(1).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 2 << 8).BT("again");
            ExpectLoopsAgree(into, ElementCases(), SVMRun{}, 5, run, "a branch into the run, " + name);
        }
}

// Loops of local 0[local 1] = local 0[local 1] op a second push closed
// by local 1 += 1 while local 1 < 3, alone or after an arithmetic run of
// local 2: the loop handler leaves what the instructions leave (a bad
// index, element or array stops it where the instructions report or copy);
// an update writing through another index is no run of a loop.
TEST_F(VMFusedElementTest, ElementLoopsLeaveWhatTheirInstructionsLeave)
{
    const auto update = [](VMAssembler& a, const SSecond& push, uint32_t opcode, int32_t index) {
        a.PushLocal(1).Conv(kV, VM_TYPE_INT32).PushVar(VM_SELECT_LOCAL, kSlot, true);
        push.emit(a);
        a.Operator(opcode, push.type, kV);
        a.PushLocal(index).Conv(kV, VM_TYPE_INT32).Pop(VM_SELECT_LOCAL, kSlot, kV, true);
    };
    const auto add = [](VMAssembler& a) {
        a.PushLocal(2).PushDouble(0.5).Operator(VM_OP_ADD, VM_TYPE_DOUBLE, kV).PopLocal(2);
    };
    const auto close = [](VMAssembler& a) {
        a.PushLocal(1).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(1);
        a.PushLocal(1).PushI(3).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("top");
    };
    const uint8_t read = VM_MakeSpan(kVMLocalElementBytes, kVMLocalElementCount);
    const uint8_t arithmetic = VM_MakeSpan(32, 4);
    for (const SSecond& push : kSeconds)
        for (const uint32_t opcode : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_DIV}) {
            const struct {
                const char* name;
                std::function<void(VMAssembler&)> body;
                uint8_t span;
                bool bound;
            } loops[] = {
                {"alone", [&](VMAssembler& a) { update(a, push, opcode, 1); }, read, true},
                {"after arithmetic", [&](VMAssembler& a) { add(a); update(a, push, opcode, 1); }, arithmetic, true},
                {"before arithmetic", [&](VMAssembler& a) { update(a, push, opcode, 1); add(a); }, read, true},
                {"another index", [&](VMAssembler& a) { update(a, push, opcode, 2); }, read, false},
            };
            for (const auto& loop : loops) {
                const std::string name = std::string(loop.name) + ", " + push.name + " op " + std::to_string(opcode);
                VMAssembler code;
                code.Label("top");
                loop.body(code);
                close(code);
                CAssembledGame game(code);
                ExpectLoopsAgree(game, ElementCases(), SVMRun{}, 0, 0, loop.span, name);
                EXPECT_EQ(game.Entry(0)->bytecode->handlers[0] == VM_LocalLoop, loop.bound) << name;
            }
        }
}

// local 0[local 1] = local 0[local 1] op a second push while local 1
// counts from 0 to 10 over arrays of ten elements whose kinds change along
// the array (an int32, the largest int32, a bool, a string, a missing
// element), an array too short, a shared one, and a real index: the loop
// goes on in place past the first elements and stops where the
// instructions report or copy, leaving what they leave.
TEST_F(VMFusedElementTest, LongElementLoopsLeaveWhatTheirInstructionsLeave)
{
    const auto reals = [](int32_t n) {
        std::vector<ScriptValue> elements;
        for (int32_t i = 0; i < n; ++i) elements.push_back(ScriptValue::FromReal(i + 0.25));
        return elements;
    };
    const auto with = [&](int32_t at, ScriptValue value) {
        std::vector<ScriptValue> elements = reals(10);
        elements[size_t(at)] = value;
        return elements;
    };
    const struct {
        const char* name;
        std::vector<ScriptValue> elements;
    } arrays[] = {
        {"reals", reals(10)},
        {"an int32 inside", with(4, ScriptValue::FromInt32(-3))},
        {"the largest int32 inside", with(6, ScriptValue::FromInt32(INT32_MAX))},
        {"a bool inside", with(5, ScriptValue::FromBool(true))},
        {"a string inside", with(5, Text("x"))},
        {"a missing element inside", with(7, ScriptValue::Unset())},
        {"too short", reals(6)},
    };
    std::vector<SElementCase> cases;
    for (const auto& array : arrays)
        for (const ScriptValue& index : {ScriptValue::FromInt32(0), ScriptValue::FromReal(0.5)})
            cases.push_back({array.name, [array, index](ZQObjectBase* l) {
                                 *At(l, 0) = ScriptValue();
                                 SetArray(At(l, 0), array.elements);
                                 *At(l, 1) = index;
                                 *At(l, 2) = ScriptValue::FromInt32(2);
                             }});
    cases.push_back({"a shared array", [reals](ZQObjectBase* l) {
                         SetArray(At(l, 3), reals(10));
                         *At(l, 0) = *At(l, 3);
                         *At(l, 1) = ScriptValue::FromInt32(0);
                     }});
    for (const SSecond& push : kSeconds)
        for (const uint32_t opcode : {VM_OP_ADD, VM_OP_MUL}) {
            VMAssembler code;
            code.Label("top").PushLocal(1).Conv(kV, VM_TYPE_INT32).PushVar(VM_SELECT_LOCAL, kSlot, true);
            if (push.type == kV) code.PushLocal(2);
            else push.emit(code);
            code.Operator(opcode, push.type, kV);
            code.PushLocal(1).Conv(kV, VM_TYPE_INT32).Pop(VM_SELECT_LOCAL, kSlot, kV, true);
            code.PushLocal(1).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(1);
            code.PushLocal(1).PushI(10).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("top");
            const std::string name = std::string(push.name) + " op " + std::to_string(opcode);
            CAssembledGame game(code);
            ExpectLoopsAgree(game, cases, SVMRun{}, 0, 0, VM_MakeSpan(kVMLocalElementBytes, kVMLocalElementCount),
                             name);
            EXPECT_EQ(game.Entry(0)->bytecode->handlers[0], VM_LocalLoop) << name;
        }
}

// Script 1 returns its argument 0 (or self's variable 0), alone on its
// stack or above a value it pushed first; the caller stores the result in
// local 2.
TEST_F(VMFusedElementTest, ReturnedVariablesLeaveWhatTheirInstructionsLeave)
{
    std::vector<ScriptValue> values = FirstValues();
    values.push_back(Text("s"));
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.argumentWords = {0, 1};
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase*) {}}};
    for (const int32_t selector : {VM_SELECT_ARGUMENT, VM_SELECT_SELF})
        for (const bool pushedFirst : {false, true})
            for (const ScriptValue& value : values) {
                VMAssembler main;
                main.PushVar(VM_SELECT_ARGUMENT, 0).Call(kSlot + 1, 1).PopLocal(2);
                VMAssembler callee = main.NextEntry();
                if (pushedFirst) callee.PushI(4).Conv(VM_TYPE_INT32, kV);
                callee.PushVar(selector, selector == VM_SELECT_SELF ? kSlot : 0).Ret();
                CAssembledGame game({main, callee}, setup);
                SVMRun run;
                ZQObjectBase* self = SlotObject(4);
                *At(self, 0) = value;
                run.self = self;
                run.args = {value};
                ExpectLoopsAgree(game, none, run, 1, pushedFirst ? 2 : 0, VM_MakeSpan(12, kVMReturnVariableCount),
                                 std::string(selector == VM_SELECT_SELF ? "self " : "argument ") + Describe(value) +
                                     (pushedFirst ? " above a value" : ""));
            }
}

// Script 1 returns the sum of its two arguments (or of self's variables 0
// and 1), alone on its stack or above a value it pushed first; the caller
// stores the result in local 2. Run as the entry itself, at depth 0, the
// pair ends the code.
TEST_F(VMFusedElementTest, AddedAndReturnedValuesLeaveWhatTheirInstructionsLeave)
{
    const std::vector<ScriptValue> values = {
        ScriptValue::FromInt32(7), ScriptValue::FromInt32(INT32_MAX), ScriptValue::FromReal(7.5),
        ScriptValue::FromBool(true), ScriptValue::FromInt64(5), ScriptValue(), Text("s")};
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.argumentWords = {0, 2};
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase*) {}}};
    const uint8_t span = VM_MakeSpan(8, kVMAddReturnCount);
    for (const int32_t selector : {VM_SELECT_ARGUMENT, VM_SELECT_SELF})
        for (const bool pushedFirst : {false, true})
            for (const ScriptValue& left : values)
                for (const ScriptValue& right : values) {
                    VMAssembler main;
                    main.PushVar(VM_SELECT_ARGUMENT, 0).PushVar(VM_SELECT_ARGUMENT, 1).Call(kSlot + 1, 2).PopLocal(2);
                    VMAssembler callee = main.NextEntry();
                    if (pushedFirst) callee.PushI(4).Conv(VM_TYPE_INT32, kV);
                    const int32_t base = selector == VM_SELECT_SELF ? kSlot : 0;
                    callee.PushVar(selector, base).PushVar(selector, base + 1).Operator(VM_OP_ADD, kV, kV).Ret();
                    CAssembledGame game({main, callee}, setup);
                    SVMRun run;
                    ZQObjectBase* self = SlotObject(4);
                    *At(self, 0) = left;
                    *At(self, 1) = right;
                    run.self = self;
                    run.args = {left, right};
                    const std::string name = std::string(selector == VM_SELECT_SELF ? "self " : "arguments ") +
                                             Describe(left) + " + " + Describe(right) +
                                             (pushedFirst ? " above a value" : "");
                    const int32_t index = pushedFirst ? 4 : 2;
                    ExpectLoopsAgree(game, none, run, 1, index, span, name);
                    EXPECT_EQ(game.Entry(1)->bytecode->handlers[index],
                              VM_AddReturnHandlerFor(game.Entry(1)->bytecode->words, pushedFirst ? 6 : 4,
                                                     uint32_t(game.Entry(1)->bytecode->CodeBytes() / 4)))
                        << name;
                    EXPECT_NE(game.Entry(1)->bytecode->handlers[index], nullptr) << name;
                }
    for (const ScriptValue& left : values) {
        VMAssembler code;
        code.PushVar(VM_SELECT_ARGUMENT, 0).PushVar(VM_SELECT_ARGUMENT, 1).Operator(VM_OP_ADD, kV, kV).Ret();
        code.PushI(1).Pop(VM_SELECT_LOCAL, kSlot + 3, VM_TYPE_INT32);
        SVMRun run;
        run.args = {left, ScriptValue::FromInt32(1)};
        ExpectLoopsAgree(code, none, run, 2, span, "depth 0, " + Describe(left));
    }
}

// Script 1 gets argument 0 (or self's variable 0) op a number as its one
// argument and returns it; the caller stores the result in local 2. Script
// 1 declares locals (entered the general way) or none (the second call
// enters it at once); the result of a second call goes to local 3. A call
// of a script the game lacks reports as the call alone does.
TEST_F(VMFusedElementTest, ArithmeticForAScriptCallLeavesWhatItsInstructionsLeave)
{
    SAssembledGameSetup setup;
    setup.scripts = true;
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase*) {}}};
    for (const uint16_t calleeWord : {uint16_t(1), uint16_t(1 | 4 << 13)})
    for (const int32_t selector : {VM_SELECT_ARGUMENT, VM_SELECT_SELF})
        for (const ScriptValue& first : FirstValues())
            for (const SSecond& push : kSeconds)
                for (const uint32_t opcode : {VM_OP_ADD, VM_OP_SUB, VM_OP_MUL, VM_OP_DIV})
                    for (const int32_t script : {1, 7}) {
                        VMAssembler main;
                        main.PushVar(selector, selector == VM_SELECT_ARGUMENT ? 0 : kSlot);
                        push.emit(main);
                        main.Operator(opcode, push.type, kV).Call(kSlot + script, 1).PopLocal(2);
                        // Again: the first call found the script ready, so
                        // the second enters it at once when it can.
                        main.PushVar(selector, selector == VM_SELECT_ARGUMENT ? 0 : kSlot);
                        push.emit(main);
                        main.Operator(opcode, push.type, kV).Call(kSlot + script, 1).PopLocal(3);
                        VMAssembler callee = main.NextEntry();
                        callee.PushVar(VM_SELECT_ARGUMENT, 0).Ret();
                        setup.argumentWords = {0, calleeWord};
                        CAssembledGame game({main, callee}, setup);
                        SVMRun run;
                        ZQObjectBase* self = SlotObject(4);
                        *At(self, 0) = first;
                        run.self = self;
                        run.args = {first};
                        const std::string name = std::string(calleeWord == 1 ? "with locals, " : "no locals, ") +
                                                 (selector == VM_SELECT_SELF ? "self " : "argument ") +
                                                 Describe(first) + " with " + push.name + " op " +
                                                 std::to_string(opcode) + ", script " + std::to_string(script);
                        const int32_t bytes = 8 + 4 * push.words + 4 + kVMDirectCallBytes;
                        const std::vector<SElementCase> seconds = {
                            {"", [](ZQObjectBase* l) { *At(l, 1) = ScriptValue::FromInt32(-1); }}};
                        ExpectLoopsAgree(game, seconds, run, 0, 0, VM_MakeSpan(bytes, 4), name);
                        const TVMHandler bound = game.Entry(0)->bytecode->handlers[0];
                        EXPECT_EQ(VM_VariableArithmeticCallHandler(bound), nullptr) << name;
                    }
    // A call that is not of a script by a constant id keeps the arithmetic
    // run alone.
    VMAssembler code;
    code.PushVar(VM_SELECT_ARGUMENT, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, kV).Call(5, 1).PopLocal(2);
    CAssembledGame game(code);
    ASSERT_TRUE(VM_PrepareCode(game.Entry(0)->bytecode, game.Entry(0)->startOffset, nullptr, 0));
    EXPECT_EQ(game.Entry(0)->bytecode->spans[0], VM_MakeSpan(16, kVMVariableArithmeticCount));
    EXPECT_NE(VM_VariableArithmeticCallHandler(game.Entry(0)->bytecode->handlers[0]), nullptr);
}

// A fused comparison whose branch lands on the end of the code, taken and
// not, forwards and from a loop's closing run backwards.
TEST_F(VMFusedElementTest, FusedBranchesLandWhereTheBranchWordSays)
{
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase*) {}}};
    for (const ScriptValue& value : {ScriptValue::FromInt32(1), ScriptValue::FromInt32(3)}) {
        VMAssembler code;
        code.PushVar(VM_SELECT_ARGUMENT, 0).PushI(2).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("end");
        code.PushI(1).Pop(VM_SELECT_LOCAL, kSlot + 3, VM_TYPE_INT32).Label("end");
        SVMRun run;
        run.args = {value};
        ExpectLoopsAgree(code, none, run, 0, VM_MakeSpan(20, 4), "argument " + Describe(value));
    }
    // local 2 counts from 0 to 5 and local 3 with it, the loop's closing
    // arithmetic and comparison in one handler (the store to local 1 keeps
    // it from being a local loop); then the test after the loop falls
    // through or jumps to the code's end.
    VMAssembler loop;
    loop.PushI(0).Pop(VM_SELECT_LOCAL, kSlot + 2, VM_TYPE_INT32).Label("top");
    loop.PushI(7).Pop(VM_SELECT_LOCAL, kSlot + 1, VM_TYPE_INT32);
    loop.PushLocal(3).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(3);
    loop.PushLocal(2).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(2);
    loop.PushLocal(2).PushI(5).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("top");
    loop.PushLocal(3).PushI(0).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 6 << 8).BT("end");
    loop.PushI(9).Pop(VM_SELECT_LOCAL, kSlot + 1, VM_TYPE_INT32).Label("end");
    const std::vector<SElementCase> starts = {
        {"from 0", [](ZQObjectBase* l) { *At(l, 3) = ScriptValue::FromInt32(0); }},
        {"from -9", [](ZQObjectBase* l) { *At(l, 3) = ScriptValue::FromInt32(-9); }},
        {"from a number", [](ZQObjectBase* l) { *At(l, 3) = ScriptValue::FromReal(0.5); }}};
    ExpectLoopsAgree(loop, starts, SVMRun{}, 8, VM_MakeSpan(24, 4), "a loop");
    CAssembledGame game(loop);
    ASSERT_TRUE(VM_PrepareCode(game.Entry(0)->bytecode, game.Entry(0)->startOffset, nullptr, 0));
    EXPECT_EQ(game.Entry(0)->bytecode->handlers[8],
              VM_FusedArithmeticCompareHandler(VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, VM_FUSED_PUSH_IMMEDIATE, 1,
                                               true));
}

// A method value bound to script 1, kept alive as a test root.
ScriptValue MethodOfScriptOne()
{
    ScriptValue method;
    ScriptValue_CreateMethodObject(&method);
    static_cast<CScriptRef*>(method.obj)->script = Script_Data(1);
    TestRoots().push_back(method.obj);
    return method;
}

ScriptValue ObjectValue(ZQObjectBase* object)
{
    ScriptValue value;
    value.kind = KIND_OBJECT;
    value.obj = object;
    return value;
}

// Argument 1 (the self value) and argument 0 (the function) pushed for a
// method call of script 1, which returns self's variable 0 into local 2;
// anything but a plain method on an object goes the general way, which
// reports or calls as the instructions one by one do.
TEST_F(VMFusedElementTest, PushesForAMethodCallLeaveWhatTheirInstructionsLeave)
{
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.argumentWords = {0, 0};
    VMAssembler main;
    main.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, kV, 0, 0).PopLocal(2);
    VMAssembler callee = main.NextEntry();
    callee.PushVar(VM_SELECT_SELF, kSlot).Ret();
    CAssembledGame game({main, callee}, setup);
    const ScriptValue method = MethodOfScriptOne();
    ZQObjectBase* object = SlotObject(2);
    *At(object, 0) = ScriptValue::FromInt32(42);
    const ScriptValue objectValue = ObjectValue(object);
    const std::vector<std::pair<const char*, std::vector<ScriptValue>>> cases = {
        {"a method on an object", {method, objectValue}},
        {"a method on undefined", {method, ScriptValue()}},
        {"a text for the method", {Text("f"), objectValue}},
        {"a number for the object", {method, ScriptValue::FromReal(2)}},
        {"no object", {method}},
    };
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase*) {}}};
    for (const auto& [name, args] : cases) {
        SVMRun run;
        run.args = args;
        ExpectLoopsAgree(game, none, run, 0, 0, VM_MakeSpan(20, kVMPushPushCallCount), name);
    }
}

// The same with two constant numbers as the call's arguments before it,
// bound with the numbers (a method that subtracts them, so their order
// shows); other words after the numbers keep the numbers' own handler.
TEST_F(VMFusedElementTest, NumbersForAMethodCallLeaveWhatTheirInstructionsLeave)
{
    TVMHandler numbersAlone = nullptr;
    {
        VMAssembler alone;
        alone.PushI(2).Conv(VM_TYPE_INT32, kV).PushI(7).Conv(VM_TYPE_INT32, kV).PopLocal(2).PopLocal(3);
        CAssembledGame other(alone);
        ASSERT_TRUE(VM_PrepareCode(other.Entry(0)->bytecode, 0, nullptr, 0));
        numbersAlone = other.Entry(0)->bytecode->handlers[0];
    }
    VMAssembler numbers;
    numbers.PushI(2).Conv(VM_TYPE_INT32, kV).PushI(7).Conv(VM_TYPE_INT32, kV);
    numbers.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, kV, 0, 2).PopLocal(2);
    VMAssembler subtracts = numbers.NextEntry();
    subtracts.PushVar(VM_SELECT_ARGUMENT, 0).PushVar(VM_SELECT_ARGUMENT, 1).Operator(VM_OP_SUB, kV, kV).Ret();
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.argumentWords = {0, 0};
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase*) {}}};
    {
        CAssembledGame called({numbers, subtracts}, setup);
        const ScriptValue method = MethodOfScriptOne();
        const ScriptValue objectValue = ObjectValue(SlotObject(2));
        const std::vector<std::pair<const char*, std::vector<ScriptValue>>> cases = {
            {"a method on an object", {method, objectValue}},
            {"a method on undefined", {method, ScriptValue()}},
            {"a text for the method", {Text("f"), objectValue}},
            {"no object", {method}},
        };
        for (const auto& [name, args] : cases) {
            SVMRun run;
            run.args = args;
            ExpectLoopsAgree(called, none, run, 0, 0, VM_MakeSpan(16, 2 * kVMImmediateNumberCount),
                             std::string("numbers, ") + name);
        }
        EXPECT_NE(called.Entry(0)->bytecode->handlers[0], numbersAlone);
    }
    // The object from self's variable 0 instead.
    VMAssembler fromSelf;
    fromSelf.PushI(2).Conv(VM_TYPE_INT32, kV).PushI(7).Conv(VM_TYPE_INT32, kV);
    fromSelf.PushVar(VM_SELECT_SELF, kSlot).PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, kV, 0, 2).PopLocal(2);
    CAssembledGame selfCalled({fromSelf, fromSelf.NextEntry().PushVar(VM_SELECT_ARGUMENT, 1).Ret()}, setup);
    const ScriptValue selfMethod = MethodOfScriptOne();
    ZQObjectBase* self = SlotObject(2);
    *At(self, 0) = ObjectValue(SlotObject(2));
    for (const ScriptValue& function : {selfMethod, Text("f")}) {
        SVMRun run;
        run.self = self;
        run.args = {function};
        ExpectLoopsAgree(selfCalled, none, run, 0, 0, VM_MakeSpan(16, 2 * kVMImmediateNumberCount),
                         "numbers, the object from self, " + Describe(function));
    }
    EXPECT_NE(selfCalled.Entry(0)->bytecode->handlers[0], numbersAlone);
}

// A method's result discarded before a counter with a constant limit (a
// loop of method calls): a number is dropped in place, a string apart,
// from where the call returned; either way the counter (local 1) goes on
// from its own first instruction, and the code after the loop (local 3 =
// local 1) from its own.
TEST_F(VMFusedElementTest, ResultsDroppedBeforeACounterLeaveWhatTheirInstructionsLeave)
{
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.argumentWords = {0, 0};
    VMAssembler main;
    main.B("count").Label("top").PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0);
    main.Op(VM_OP_CALL, kV, 0, 0).PopNull(kV);
    main.Label("count").PushLocal(1).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(1);
    main.PushLocal(1).PushInt32(3).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("top");
    main.PushLocal(1).PopLocal(3);
    VMAssembler callee = main.NextEntry();
    callee.PushVar(VM_SELECT_SELF, kSlot).Ret();
    CAssembledGame game({main, callee}, setup);
    const ScriptValue method = MethodOfScriptOne();
    ZQObjectBase* object = SlotObject(2);
    const ScriptValue objectValue = ObjectValue(object);
    const std::vector<SElementCase> results = {
        {"a number returned", [object](ZQObjectBase* l) {
             *At(l, 1) = ScriptValue::FromInt32(0);
             *At(object, 0) = ScriptValue::FromReal(4);
         }},
        {"a string returned", [object](ZQObjectBase* l) {
             *At(l, 1) = ScriptValue::FromInt32(0);
             *At(object, 0) = Text("s");
         }},
    };
    SVMRun run;
    run.args = {method, objectValue};
    ExpectLoopsAgree(game, results, run, 0, 4, VM_MakeSpan(4 + 8, 2), "a method call's result dropped");
    EXPECT_GT(FastFormAt(game.Entry(0)->bytecode, 4), kVMEndForm);
}

// A method whose whole code is a pair of updates of its self's variables
// by its arguments, declaring no locals, called on an object after two
// numbers or after other pushes, its result into local 2, then the
// caller's argument 2 (a text) read into local 3. A call of it on another
// object (argument 3), its result into local 1, comes first, so that the
// method is found prepared and entered the short way, leaving from the
// pair at the end of its code. Whatever the object's variables, the call's
// arguments and the method's code hold, both loops leave the same
// variables, locals, report and text owners; two numbers into two numbers
// add up, the method gives real 0 and the caller reads its own argument
// again.
TEST_F(VMFusedElementTest, MethodsThatAreOneUpdatePairLeaveWhatTheirInstructionsLeave)
{
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.argumentWords = {0, 4 << 13};
    const auto call = [](VMAssembler& a, int32_t n, int32_t self, int32_t local) {
        a.PushVar(VM_SELECT_ARGUMENT, self).PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, kV, 0, n).PopLocal(local);
    };
    const auto numbers = [](VMAssembler& a) {
        a.PushI(2).Conv(VM_TYPE_INT32, kV).PushI(1).Conv(VM_TYPE_INT32, kV);
    };
    const struct {
        const char* name;
        std::function<void(VMAssembler&, int32_t, int32_t)> caller;
        // The arguments the two updates read; more code after the pair.
        int32_t first, second;
        bool more;
        const char* sum;
    } cases[] = {
        {"two numbers", [&](VMAssembler& a, int32_t self, int32_t l) { numbers(a); call(a, 2, self, l); }, 0, 1, false,
         "number 11 / number 22 / unset"},
        {"the arguments the other way", [&](VMAssembler& a, int32_t self, int32_t l) {
             numbers(a);
             call(a, 2, self, l);
         }, 1, 0, false, "number 12 / number 21 / unset"},
        {"two numbers and a text below them", [&](VMAssembler& a, int32_t self, int32_t l) {
             a.PushVar(VM_SELECT_ARGUMENT, 2);
             numbers(a);
             call(a, 3, self, l);
         }, 0, 1, false, "number 11 / number 22 / unset"},
        {"two numbers and true below them", [&](VMAssembler& a, int32_t self, int32_t l) {
             a.PushI(1).Conv(VM_TYPE_INT32, VM_TYPE_BOOL).Conv(VM_TYPE_BOOL, kV);
             numbers(a);
             call(a, 3, self, l);
         }, 0, 1, false, "number 11 / number 22 / unset"},
        {"a number over a text", [&](VMAssembler& a, int32_t self, int32_t l) {
             a.PushVar(VM_SELECT_ARGUMENT, 2).PushI(1).Conv(VM_TYPE_INT32, kV);
             call(a, 2, self, l);
         }, 0, 1, false, nullptr},
        {"two numbers pushed apart", [&](VMAssembler& a, int32_t self, int32_t l) {
             a.PushI(2).Conv(VM_TYPE_INT32, kV).PushI(1).Conv(VM_TYPE_INT32, kV).PopLocal(3).PushLocal(3);
             call(a, 2, self, l);
         }, 0, 1, false, "number 11 / number 22 / unset"},
        {"an argument past the call's over a number", [&](VMAssembler& a, int32_t self, int32_t l) {
             a.PushI(7).Conv(VM_TYPE_INT32, kV);
             numbers(a);
             call(a, 2, self, l);
             a.PopNull(kV);
         }, 0, 2, false, nullptr},
        {"more code after the pair", [&](VMAssembler& a, int32_t self, int32_t l) { numbers(a); call(a, 2, self, l); },
         0, 1, true, "number 11 / number 22 / number 5"},
    };
    const std::vector<SElementCase> selves = {
        {"numbers", [](ZQObjectBase*) {}},
        {"an int32", [](ZQObjectBase* self) { *At(self, 1) = ScriptValue::FromInt32(20); }},
        {"a text", [](ZQObjectBase* self) { *At(self, 0) = Text("t"); }},
    };
    for (const auto& c : cases) {
        VMAssembler main;
        c.caller(main, 3, 1);
        c.caller(main, 1, 2);
        main.PushVar(VM_SELECT_ARGUMENT, 2).PopLocal(3);
        VMAssembler method = main.NextEntry();
        method.PushVar(VM_SELECT_SELF, kSlot).PushVar(VM_SELECT_ARGUMENT, c.first).Operator(VM_OP_ADD, kV, kV);
        method.Pop(VM_SELECT_SELF, kSlot, kV);
        method.PushVar(VM_SELECT_SELF, kSlot + 1).PushVar(VM_SELECT_ARGUMENT, c.second).Operator(VM_OP_ADD, kV, kV);
        method.Pop(VM_SELECT_SELF, kSlot + 1, kV);
        if (c.more) method.PushI(5).Pop(VM_SELECT_SELF, kSlot + 2, VM_TYPE_INT32);
        CAssembledGame game({main, method}, setup);
        const ScriptValue function = MethodOfScriptOne();
        for (const SElementCase& self : selves)
            // With one slot, the object's variable 1 lies outside its slot
            // array.
            for (const uint32_t slots : {2u, 1u})
                for (const int32_t stress : {0, 1}) {
                    const std::string name = std::string(c.name) + ", " + self.name + ", " + std::to_string(slots) +
                                             " slots" + (stress != 0 ? ", stress" : "");
                    std::string outcomes[2];
                    for (const bool debugLoop : {false, true}) {
                        GC_SetStressInterval(stress);
                        ZQObjectBase* object = SlotObject(slots);
                        *At(object, 0) = ScriptValue::FromReal(10);
                        *At(object, 1) = ScriptValue::FromReal(20);
                        self.set(object);
                        ZQObjectBase* first = SlotObject(2);
                        *At(first, 0) = ScriptValue::FromReal(0);
                        *At(first, 1) = ScriptValue::FromReal(0);
                        ScriptValue text = Text("caller's");
                        SVMRun run;
                        run.args = {function, ObjectValue(object), text, ObjectValue(first)};
                        run.debugLoop = debugLoop;
                        outcomes[debugLoop] = Outcome(game, [](ZQObjectBase*) {}, run);
                        GC_SetStressInterval(0);
                        for (int32_t slot = 0; slot < 3; ++slot)
                            outcomes[debugLoop] += " / " + Describe(*At(object, slot));
                        outcomes[debugLoop] += " / owners " + std::to_string(text.str->refCount);
                        ScriptValue_Free(&text);
                    }
                    EXPECT_EQ(outcomes[0], outcomes[1]) << name;
                    if (c.sum != nullptr && self.name == selves[0].name) {
                        EXPECT_NE(outcomes[0].find(" / number 0 / number 0 / string caller's /  / "), std::string::npos)
                            << name << ": " << outcomes[0];
                        EXPECT_NE(outcomes[0].find(std::string(" / ") + c.sum + " / owners "), std::string::npos)
                            << name << ": " << outcomes[0];
                    }
                }
    }
}

// A constant argument: PushI and the Conv to a variable, stored in local 2;
// two of them, stored in locals 3 and 2, are one run whose second pair
// keeps its own (for a branch onto it); a Conv to another type keeps the
// two apart.
TEST_F(VMFusedElementTest, ImmediateNumbersLeaveWhatTheirInstructionsLeave)
{
    const std::vector<SElementCase> none = {{"", [](ZQObjectBase*) {}}};
    for (const int16_t value : {int16_t(0), int16_t(-1), int16_t(2), int16_t(INT16_MAX), int16_t(INT16_MIN)}) {
        VMAssembler code;
        code.PushI(value).Conv(VM_TYPE_INT32, kV).PopLocal(2);
        ExpectLoopsAgree(code, none, SVMRun{}, 0, VM_MakeSpan(8, kVMImmediateNumberCount), std::to_string(value));
        VMAssembler two;
        two.PushI(value).Conv(VM_TYPE_INT32, kV).PushI(int16_t(value ^ 5)).Conv(VM_TYPE_INT32, kV);
        two.PopLocal(2).PopLocal(3);
        CAssembledGame game(two);
        ExpectLoopsAgree(game, none, SVMRun{}, 0, 0, VM_MakeSpan(16, 2 * kVMImmediateNumberCount),
                         "two from " + std::to_string(value));
        EXPECT_EQ(game.Entry(0)->bytecode->spans[2], VM_MakeSpan(8, kVMImmediateNumberCount)) << value;
    }
    VMAssembler other;
    other.PushI(3).Conv(VM_TYPE_INT32, VM_TYPE_DOUBLE).Conv(VM_TYPE_DOUBLE, kV).PopLocal(2);
    CAssembledGame game(other);
    ASSERT_TRUE(VM_PrepareCode(game.Entry(0)->bytecode, game.Entry(0)->startOffset, nullptr, 0));
    EXPECT_EQ(game.Entry(0)->bytecode->spans[0], VM_MakeSpan(4, 1));
}

// PushI k; a pop of the int32 into a local (i = 0): into a number, an
// unset local, the array (which it releases) and a string, with k 0, -1
// and the int16 ends; the same pop into self's variable keeps the PushI
// alone.
TEST_F(VMFusedElementTest, ImmediatesStoredInLocalsLeaveWhatTheirInstructionsLeave)
{
    const std::vector<SElementCase> cases = {
        {"as set", [](ZQObjectBase*) {}},
        {"a string in local 3", [](ZQObjectBase* l) { *At(l, 3) = Text("old"); }},
    };
    for (const int16_t value : {int16_t(0), int16_t(-1), int16_t(INT16_MAX), int16_t(INT16_MIN)})
        for (const int32_t target : {0, 2, 3}) {
            VMAssembler code;
            code.PushI(value).Pop(VM_SELECT_LOCAL, kSlot + target, VM_TYPE_INT32);
            ExpectLoopsAgree(code, cases, SVMRun{}, 0, VM_MakeSpan(kVMImmediateToLocalBytes, kVMImmediateToLocalCount),
                             std::to_string(value) + " into local " + std::to_string(target));
        }
    VMAssembler self;
    self.PushI(3).Pop(VM_SELECT_SELF, kSlot + 2, VM_TYPE_INT32);
    CAssembledGame game(self);
    ASSERT_TRUE(VM_PrepareCode(game.Entry(0)->bytecode, game.Entry(0)->startOffset, nullptr, 0));
    EXPECT_EQ(game.Entry(0)->bytecode->spans[0], VM_MakeSpan(4, 1));
}

// An element loop entered again and again by an outer loop (local 3
// counts its passes) that changes what the loop settled on: the index
// local's kind (an int32 and a real in turn, swapped through locals 4, 5
// and 7), an element's kind (local 4's int32, local 6's string) or the
// array itself (another one, or one shared with local 2) between entries,
// or nothing. Each run leaves what the instructions leave, the same code
// run again and again on fresh locals and under a changed epsilon.
TEST_F(VMFusedElementTest, ElementLoopsEnteredAgainSeeWhatChangedBetween)
{
    const auto store = [](int32_t from, int32_t index, int32_t array) {
        return [=](VMAssembler& c) { c.PushLocal(from).PushI(int16_t(index)).Pop(VM_SELECT_LOCAL, kSlot + array, kV, true); };
    };
    const auto none = [](VMAssembler&) {};
    const auto zero = [](VMAssembler& c) { c.PushI(0).Pop(VM_SELECT_LOCAL, kSlot + 1, VM_TYPE_INT32); };
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> start;
        std::function<void(VMAssembler&)> between;
        uint8_t span;
    } changes[] = {
        {"nothing", zero, none, VM_MakeSpan(kVMImmediateToLocalBytes, kVMImmediateToLocalCount)},
        {"an index of either kind", [](VMAssembler& c) {
             c.PushLocal(4).PopLocal(1).PushLocal(5).PopLocal(7).PushLocal(4).PopLocal(5).PushLocal(7).PopLocal(4);
         }, none, VM_MakeSpan(2 * kVMPushLocalPopLocalBytes, 4)},
        {"an int32 element", zero, store(4, 2, 0), VM_MakeSpan(kVMImmediateToLocalBytes, kVMImmediateToLocalCount)},
        {"a string element", zero, store(6, 4, 0), VM_MakeSpan(kVMImmediateToLocalBytes, kVMImmediateToLocalCount)},
        {"another array", zero, [store](VMAssembler& c) {
             store(4, 3, 2)(c);
             c.PushLocal(2).PopLocal(0);
         }, VM_MakeSpan(kVMImmediateToLocalBytes, kVMImmediateToLocalCount)},
        {"a shared array", zero, [](VMAssembler& c) { c.PushLocal(0).PopLocal(2); },
         VM_MakeSpan(kVMImmediateToLocalBytes, kVMImmediateToLocalCount)},
    };
    const std::vector<SElementCase> cases = {{"", [](ZQObjectBase* l) {
                                                   std::vector<ScriptValue> elements;
                                                   for (int32_t i = 0; i < 10; ++i)
                                                       elements.push_back(ScriptValue::FromReal(i + 0.25));
                                                   *At(l, 0) = ScriptValue();
                                                   SetArray(At(l, 0), elements);
                                                   *At(l, 2) = ScriptValue();
                                                   *At(l, 3) = ScriptValue::FromReal(0);
                                                   *At(l, 4) = ScriptValue::FromInt32(0);
                                                   *At(l, 5) = ScriptValue::FromReal(0);
                                                   *At(l, 6) = Text("s");
                                               }}};
    for (const auto& change : changes) {
        VMAssembler code;
        code.Label("pass");
        change.start(code);
        code.Label("top").PushLocal(1).Conv(kV, VM_TYPE_INT32).PushVar(VM_SELECT_LOCAL, kSlot, true);
        code.PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV);
        code.PushLocal(1).Conv(kV, VM_TYPE_INT32).Pop(VM_SELECT_LOCAL, kSlot, kV, true);
        code.PushLocal(1).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(1);
        code.PushLocal(1).PushI(10).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("top");
        change.between(code);
        code.PushLocal(3).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(3);
        code.PushLocal(3).PushI(4).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("pass");
        CAssembledGame game(code);
        // A wider epsilon ends the loop a pass sooner.
        const double savedEpsilon = Math_Epsilon;
        for (const double epsilon : {1e-10, 1.5, 1e-10}) {
            Math_Epsilon = epsilon;
            ExpectLoopsAgree(game, cases, SVMRun{}, 0, 0, change.span,
                             std::string(change.name) + ", epsilon " + std::to_string(epsilon));
        }
        Math_Epsilon = savedEpsilon;
        const VMBuffer* buffer = game.Entry(0)->bytecode;
        EXPECT_EQ(buffer->handlers[buffer->offsetToIndex[code.LabelOffset("top") / 4]], VM_LocalLoop) << change.name;
    }
}

}  // namespace
