// Branches, duplication, discarding and the break words, and the bounds of
// the value stack that they and the pushes meet: the branch targets, the
// conditions and what they pop, every Dup mode, PopNull by type, the
// array-index check, a break word with no breakpoint, and with-blocks
// looping over the room. Every run happens under both run loops, with the
// collector's stress switch off and on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "VMPushTestSupport.h"
#include "support/VMAssembler.h"

namespace {

constexpr int32_t kSlot = kVMSlotIdBase;

// What the stack holds below a case's own work: a number that must be on
// top again when the case is balanced.
constexpr double kBase = 77;

VMAssembler& PushBase(VMAssembler& a)
{
    return a.PushDouble(kBase).Pop(-7, kSlot + 15, VM_TYPE_DOUBLE).PushVar(-7, kSlot + 15);
}

std::string Number(double n)
{
    return Describe(ScriptValue::FromReal(n));
}

}  // namespace

class VMBranchTest : public CVMInstructionTest {
protected:
    struct SOutcome {
        std::string result;
        std::string report;
    };

    // Runs the code in a fresh game with the given locals (new ones when
    // null) and self.
    SOutcome Run(const VMAssembler& code, const SVMMode& mode, ZQObjectBase* locals = nullptr,
                 ZQObjectBase* self = nullptr, const std::vector<ScriptValue>& args = {}, bool gc = false)
    {
        SAssembledGameSetup setup;
        setup.gcEnabled = gc;
        CAssembledGame game(code, setup);
        ClearReports();
        SVMRun run;
        run.locals = locals;
        run.self = self;
        run.args = args;
        run.debugLoop = mode.debugLoop;
        const ScriptValue result = game.Run(0, run);
        return SOutcome{Describe(result), LastReport()};
    }

    static std::string LocalText(ZQObjectBase* locals, int32_t slot) { return Describe(*Cell(locals, slot)); }
};

// The target is the branch word's own offset plus 4 times its offset, and
// the instruction index follows it: 0 loops on the word, -1 goes to the
// word before, and the end of the code is a target too.
TEST_F(VMBranchTest, TargetsAreCountedFromTheBranchWord)
{
    // 0 PushI, 4 B, 8 PushDouble (12 bytes), 20 B
    uint32_t code[6] = {0, 0, 0, 0, 0, 0};
    int32_t offsetToIndex[7] = {0, 1, 2, -1, -1, 3, 4};
    uint8_t stack[64];
    SVMFrame frame{};
    frame.code = code;
    frame.codeSize = int32_t(sizeof code);
    frame.offsetToIndex = offsetToIndex;
    frame.record = reinterpret_cast<SVMCallRecord*>(stack + sizeof stack);
    const struct {
        int32_t at;      // word index of the branch
        int32_t offset;  // in words
        int32_t pc;
        int32_t index;
    } cases[] = {{1, 0, 4, 1}, {1, -1, 0, 0}, {1, 1, 8, 2}, {5, -5, 0, 0}, {5, 1, 24, 4}, {1, 4, 20, 3}};
    for (const auto& c : cases) {
        frame.pc = c.at * 4 + 4;
        const uint32_t word = VMInstructionWord::MakeBranch(VM_OP_B, c.offset);
        EXPECT_EQ(DoB(word, stack + 32, &code[c.at + 1], &frame), stack + 32) << "the stack is untouched";
        EXPECT_EQ(frame.pc, c.pc) << c.at << " " << c.offset;
        EXPECT_EQ(frame.instructionIndex, c.index) << c.at << " " << c.offset;
    }
}

// Forward and backward branches under the run loops, and the conditions:
// BT branches on non-zero, BF on zero, and both pop their 4 bytes whether
// or not they branch (the base is on top again).
TEST_F(VMBranchTest, BranchesAndConditions)
{
    ForEachMode([&](const SVMMode& mode) {
        VMAssembler jumps;
        jumps.B("forward").Label("back").PushDouble(2).Pop(-7, kSlot + 1, VM_TYPE_DOUBLE).B("end");
        jumps.Label("forward").PushDouble(1).Pop(-7, kSlot, VM_TYPE_DOUBLE).B("back").Label("end");
        PushBase(jumps);
        ZQObjectBase* locals = NewLocals();
        EXPECT_EQ(Run(jumps, mode, locals).result, Number(kBase));
        EXPECT_EQ(LocalText(locals, 0), Number(1));
        EXPECT_EQ(LocalText(locals, 1), Number(2));

        const struct {
            uint32_t opcode;
            int32_t condition;
            bool branches;
        } conditions[] = {{VM_OP_BT, 2, true}, {VM_OP_BT, 0, false}, {VM_OP_BT, -1, true},
                          {VM_OP_BF, 0, true}, {VM_OP_BF, 2, false}};
        for (const auto& c : conditions) {
            VMAssembler a;
            PushBase(a).PushDouble(0).Pop(-7, kSlot, VM_TYPE_DOUBLE).PushInt32(c.condition);
            if (c.opcode == VM_OP_BT) a.BT("taken");
            else a.BF("taken");
            a.B("end").Label("taken").PushDouble(1).Pop(-7, kSlot, VM_TYPE_DOUBLE).Label("end");
            locals = NewLocals();
            const SOutcome run = Run(a, mode, locals);
            EXPECT_EQ(run.result, Number(kBase)) << c.opcode << " " << c.condition;
            EXPECT_EQ(run.report, "");
            EXPECT_EQ(LocalText(locals, 0), Number(c.branches ? 1 : 0)) << c.opcode << " " << c.condition;
        }
        TestRoots().clear();
    });
}

// Dup of each mode: the top n + 1 elements in order, the element n below
// the top with bit 15, the swap of a values below b; strings and values
// gain a reference per copy.
TEST_F(VMBranchTest, DupModes)
{
    ForEachMode([&](const SVMMode& mode) {
        // Three int32s 7, 8, 9 (9 on top): bit 15 with n = 2 pushes 7; a
        // block of two (n = 1) copies 8, 9 above themselves.
        struct SIntCase {
            int32_t count;
            std::vector<int32_t> popped;  // from the top down
        } intCases[] = {{0x8002, {7, 9, 8, 7}}, {0x8000, {9, 9, 8, 7}}, {1, {9, 8, 9, 8, 7}}, {0, {9, 9, 8, 7}}};
        for (const SIntCase& c : intCases) {
            VMAssembler a;
            a.PushI(7).PushI(8).PushI(9).Dup(VM_TYPE_INT32, c.count);
            for (size_t i = 0; i < c.popped.size(); ++i) a.Pop(-7, kSlot + int32_t(i), VM_TYPE_INT32);
            ZQObjectBase* locals = NewLocals();
            EXPECT_EQ(Run(a, mode, locals).report, "") << c.count;
            for (size_t i = 0; i < c.popped.size(); ++i)
                EXPECT_EQ(LocalText(locals, int32_t(i)), Number(c.popped[i])) << c.count << " element " << i;
        }

        // A variable holding a string, count field 0: two values share the
        // string, whose count has grown by one per copy.
        ZQObjectBase* locals = NewLocals();
        ScriptValue_CreateString(Cell(locals, 0), "shared");
        VMAssembler strings;
        strings.PushVar(-7, kSlot).Dup(VM_TYPE_VARIABLE).Pop(-7, kSlot + 1).Pop(-7, kSlot + 2);
        strings.PushString("t").Dup(VM_TYPE_STRING).Pop(-7, kSlot + 3, VM_TYPE_STRING).Pop(-7, kSlot + 4, VM_TYPE_STRING);
        EXPECT_EQ(Run(strings, mode, locals).report, "");
        const RefCountedString* shared = Cell(locals, 0)->str;
        EXPECT_EQ(Cell(locals, 1)->str, shared);
        EXPECT_EQ(Cell(locals, 2)->str, shared);
        EXPECT_EQ(shared->refCount, 3);
        EXPECT_EQ(Cell(locals, 3)->str, Cell(locals, 4)->str);
        EXPECT_EQ(Cell(locals, 3)->str->refCount, 2);

        // Swap a = 1, b = 2 on X (top), Y, Z gives Y, Z, X from the top.
        VMAssembler swap;
        for (double v : {3.0, 2.0, 1.0}) swap.PushDouble(v).Pop(-7, kSlot + 9, VM_TYPE_DOUBLE).PushVar(-7, kSlot + 9);
        swap.DupSwap(1, 2).Pop(-7, kSlot).Pop(-7, kSlot + 1).Pop(-7, kSlot + 2);
        locals = NewLocals();
        EXPECT_EQ(Run(swap, mode, locals).report, "");
        EXPECT_EQ(LocalText(locals, 0), Number(2));
        EXPECT_EQ(LocalText(locals, 1), Number(3));
        EXPECT_EQ(LocalText(locals, 2), Number(1));

        // Swap mode wants variables; a type byte above 6 does nothing.
        VMAssembler wrongType;
        wrongType.PushI(1).PushI(2).Op(VM_OP_DUP, VM_TYPE_INT32, 0, 0x0112).PopNull(VM_TYPE_INT32).PopNull(VM_TYPE_INT32);
        EXPECT_EQ(Run(wrongType, mode).report, "Argument type 2 currently unhandled by DoDup swap mode");
        VMAssembler noType;
        PushBase(noType).Op(VM_OP_DUP, VM_TYPE_DELETE, 0, 3).Op(VM_OP_DUP, VM_TYPE_DELETE, 0, 0x0112);
        EXPECT_EQ(Run(noType, mode).result, Number(kBase));
        TestRoots().clear();
    });
}

// The value stack grows for long runs of pushes and for a large Dup, and
// nothing pops past the base of the run's values: a pop there is reported
// and the caller's arguments stay whole.
TEST_F(VMBranchTest, StackBounds)
{
    ForEachMode([&](const SVMMode& mode) {
        VMAssembler pushes;
        for (int32_t i = 0; i < 3000; ++i) pushes.PushDouble(i);
        pushes.PushDouble(5).Pop(-7, kSlot, VM_TYPE_DOUBLE).PushVar(-7, kSlot);
        EXPECT_EQ(Run(pushes, mode).result, Number(5));

        // 256 values copied three times outgrow the stack's first 16 KiB;
        // the bottom one is then 1023 places below the top.
        VMAssembler bigDup;
        bigDup.PushDouble(9).Pop(-7, kSlot + 1, VM_TYPE_DOUBLE).PushDouble(5).Pop(-7, kSlot, VM_TYPE_DOUBLE);
        bigDup.PushVar(-7, kSlot + 1);
        for (int32_t i = 0; i < 255; ++i) bigDup.PushVar(-7, kSlot);
        for (int32_t i = 0; i < 3; ++i) bigDup.Dup(VM_TYPE_VARIABLE, 255);
        bigDup.Dup(VM_TYPE_VARIABLE, 0x8000 | 1023);
        EXPECT_EQ(Run(bigDup, mode).result, Number(9));
        EXPECT_EQ(LastReport(), "");

        // Past the base: each form is refused before anything runs.
        struct SCase {
            const char* what;
            std::function<void(VMAssembler&)> code;
            const char* report;
        } cases[] = {
            {"PopNull", [](VMAssembler& a) { a.PopNull(VM_TYPE_VARIABLE); }, "type variable taken from an empty stack at offset 0"},
            {"Pop", [](VMAssembler& a) { a.Pop(-7, kSlot); }, "type variable taken from an empty stack at offset 0"},
            {"a popped selector", [](VMAssembler& a) { a.PushRef(0, uint32_t(kSlot) | kVMRefNoIndex); }, "type 4-byte taken from an empty stack at offset 0"},
            {"BT", [](VMAssembler& a) { a.BT("end").Label("end"); }, "type 4-byte taken from an empty stack at offset 0"},
            {"Dup", [](VMAssembler& a) { a.PushI(1).Dup(VM_TYPE_INT32, 1); }, "2 of type int32 wanted where the stack holds 1 elements at offset 4"},
            {"Dup pick", [](VMAssembler& a) { a.PushI(1).Dup(VM_TYPE_INT32, 0x8000 | 32767); }, "32768 of type int32 wanted where the stack holds 1 elements at offset 4"},
            {"Dup swap", [](VMAssembler& a) { a.DupSwap(1, 1); }, "2 of type variable wanted where the stack holds 0 elements at offset 0"},
            {"the index check", [](VMAssembler& a) { a.Break(0xFFFF); }, "1 of type int32 wanted where the stack holds 0 elements at offset 0"},
            {"a swap", [](VMAssembler& a) { a.PushI(1).PopSwap(VM_TYPE_INT32, 1); }, "type int32 taken from an empty stack at offset 4"},
        };
        for (const SCase& c : cases) {
            ScriptValue argument;
            ScriptValue_CreateString(&argument, "caller's");
            VMAssembler a;
            c.code(a);
            a.PopNull(VM_TYPE_VARIABLE);
            const SOutcome run = Run(a, mode, nullptr, nullptr, {argument});
            EXPECT_EQ(run.report, std::string("Unable to run code lcl_Assembled_0: malformed bytecode: ") + c.report)
                << c.what;
            EXPECT_EQ(argument.str->refCount, 1) << c.what << ": the caller's argument is untouched";
            EXPECT_STREQ(ScriptValue_GetText(&argument), "caller's") << c.what;
        }
    });
}

// The swap form of Pop exchanges the top element with the one below and
// then moves the top; the bytes a downward move exposes read as zero.
TEST_F(VMBranchTest, PopSwap)
{
    ForEachMode([&](const SVMMode& mode) {
        VMAssembler exchange;
        exchange.PushDouble(1).Pop(-7, kSlot, VM_TYPE_DOUBLE).PushDouble(2).Pop(-7, kSlot + 1, VM_TYPE_DOUBLE);
        exchange.PushVar(-7, kSlot).PushVar(-7, kSlot + 1).PopSwap(VM_TYPE_VARIABLE, 4);
        exchange.Pop(-7, kSlot + 2).Pop(-7, kSlot + 3);
        ZQObjectBase* locals = NewLocals();
        EXPECT_EQ(Run(exchange, mode, locals).report, "");
        EXPECT_EQ(LocalText(locals, 2), Number(1));
        EXPECT_EQ(LocalText(locals, 3), Number(2));

        VMAssembler ints;
        ints.PushI(5).PushI(6).PopSwap(VM_TYPE_INT32, 1).Pop(-7, kSlot, VM_TYPE_INT32).Pop(-7, kSlot + 1, VM_TYPE_INT32);
        locals = NewLocals();
        EXPECT_EQ(Run(ints, mode, locals).report, "");
        EXPECT_EQ(LocalText(locals, 0), Number(5));
        EXPECT_EQ(LocalText(locals, 1), Number(6));

        // Exchange, then drop the top int32 (5 after the exchange).
        VMAssembler moves;
        moves.PushI(5).PushI(6).PopSwap(VM_TYPE_INT32, 0x0101).Pop(-7, kSlot, VM_TYPE_INT32).PushVar(-7, kSlot);
        EXPECT_EQ(Run(moves, mode).result, Number(6));
        // A move over a value would drop what it owns without releasing it.
        VMAssembler overValue;
        PushBase(overValue).PushVar(-7, kSlot + 15).PopSwap(VM_TYPE_VARIABLE, 0x0404);
        EXPECT_EQ(Run(overValue, mode).report,
                  "Unable to run code lcl_Assembled_0: malformed bytecode: the top moved over what is no raw value at "
                  "offset 36");
        VMAssembler exposes;
        PushBase(exposes).PushVar(-7, kSlot + 15).PopSwap(VM_TYPE_VARIABLE, int16_t(0xFC04));
        EXPECT_EQ(Run(exposes, mode).result, Number(0));
        TestRoots().clear();
    });
}

// A swap that does not exchange, and a delete of a variable that cannot be
// deleted, never run.
TEST_F(VMBranchTest, MalformedPopWordsAreRefused)
{
    const struct {
        uint32_t word;
        bool refused;
    } words[] = {
        {VMInstructionWord::Make(VM_OP_POP, VM_TYPE_IMMEDIATE, VM_TYPE_VARIABLE, 4, false), false},
        {VMInstructionWord::Make(VM_OP_POP, VM_TYPE_IMMEDIATE, VM_TYPE_VARIABLE, 5, false), true},
        {VMInstructionWord::Make(VM_OP_POP, VM_TYPE_IMMEDIATE, VM_TYPE_VARIABLE, 6, false), true},
        {VMInstructionWord::Make(VM_OP_POP, VM_TYPE_IMMEDIATE, VM_TYPE_DOUBLE, 2, false), false},
        {VMInstructionWord::Make(VM_OP_POP, VM_TYPE_IMMEDIATE, VM_TYPE_UNDEFINED, 0, false), true},
        {VMInstructionWord::Make(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DELETE, -7, true), false},
        {VMInstructionWord::Make(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DELETE, -5, true), true},
        {VMInstructionWord::Make(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DELETE, -1, true), true},
        {VMInstructionWord::Make(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DELETE, -13, true), false},
    };
    const uint32_t inWord = uint32_t(kSlot) | kVMRefSelectorInWord | kVMRefNoIndex;
    for (const auto& w : words) {
        EXPECT_EQ(VM_CheckPopWord(w.word, &inWord) != nullptr, w.refused) << std::hex << w.word;
        ForEachMode([&](const SVMMode& mode) {
            VMAssembler a;
            if (w.word & kVMOperandFlag) a.Word(w.word).Word(inWord);
            else a.Word(w.word);
            const SOutcome run = Run(a, mode);
            if (w.refused) {
                EXPECT_NE(run.report.find("malformed"), std::string::npos) << std::hex << w.word << run.report;
            }
        });
    }
    const uint32_t fromStack = uint32_t(kSlot) | kVMRefNoIndex;
    EXPECT_EQ(VM_CheckPopWord(VMInstructionWord::Make(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_DELETE, -5, true), &fromStack),
              nullptr) << "a selector from the stack is checked when the word runs";
}

// PopNull drops by type, releasing strings and values; an unset value is
// a ReferenceError first. Opcodes 30 and 31 both discard.
TEST_F(VMBranchTest, PopNullByType)
{
    ForEachMode([&](const SVMMode& mode) {
        ZQObjectBase* locals = NewLocals();
        ScriptValue_CreateString(Cell(locals, 0), "kept");
        VMAssembler a;
        PushBase(a).PushI(1).PopNull(VM_TYPE_INT32).PushDouble(2).PopNull(VM_TYPE_DOUBLE);
        a.PushInt64(3).Op(VM_OP_POPNULL_BREAK, VM_TYPE_INT64, 0, 0).PushString("gone").PopNull(VM_TYPE_STRING);
        a.PushVar(-7, kSlot).PopNull(VM_TYPE_VARIABLE).PopNull(VM_TYPE_DELETE);
        // The last reference of a string held only by the stack.
        a.PushString("last").Pop(-7, kSlot + 1, VM_TYPE_STRING).PushVar(-7, kSlot + 1).PushDouble(0);
        a.Pop(-7, kSlot + 1, VM_TYPE_DOUBLE).PopNull(VM_TYPE_VARIABLE);
        const SOutcome run = Run(a, mode, locals);
        EXPECT_EQ(run.result, Number(kBase));
        EXPECT_EQ(run.report, "");
        EXPECT_EQ(Cell(locals, 0)->str->refCount, 1);

        VMAssembler unset;
        PushBase(unset).PushVar(-7, kSlot + 2).PopNull(VM_TYPE_VARIABLE);
        // The throw, caught by nothing, ends the code.
        const SOutcome thrown = Run(unset, mode, nullptr, nullptr, {}, true);
        EXPECT_EQ(thrown.result, Untouched());
        EXPECT_NE(thrown.report.find("DoPopNull : Could not find variable"), std::string::npos) << thrown.report;
        TestRoots().clear();
    });
}

// The break words: the array-index check tests the int32 on top and
// leaves it; a break word with no breakpoint at it, and any other low
// half, runs as no instruction, once.
TEST_F(VMBranchTest, BreakWords)
{
    ForEachMode([&](const SVMMode& mode) {
        const struct {
            int32_t index;
            const char* report;
        } checks[] = {{0, ""}, {31999, ""}, {32000, "Array index must be < 32000"}, {-1, "Array index must be positive"}};
        for (const auto& c : checks) {
            VMAssembler a;
            PushBase(a).PushInt32(c.index).Break(0xFFFF).PopNull(VM_TYPE_INT32);
            const SOutcome run = Run(a, mode);
            EXPECT_EQ(run.result, Number(kBase)) << c.index;
            EXPECT_EQ(run.report, c.report) << c.index;
        }
        for (uint16_t low : {uint16_t(0), uint16_t(0x0F00), uint16_t(0x1234)}) {
            VMAssembler a;
            PushBase(a).Break(low).PushDouble(4).Pop(-7, kSlot, VM_TYPE_DOUBLE).PushVar(-7, kSlot);
            const SOutcome run = Run(a, mode);
            EXPECT_EQ(run.result, Number(4)) << low;
            EXPECT_EQ(run.report, "") << low;
        }
    });
}

// When the debugger loop puts a break word in place of an instruction for
// one step, the break runs that instruction: its word read, pc past it and
// its operand.
TEST_F(VMBranchTest, BreakInPlaceOfAnInstructionRunsIt)
{
    uint32_t code[4] = {VMInstructionWord::Make(VM_OP_PUSH, VM_TYPE_INT32, 0, 0, true), 42, 0, 0};
    alignas(16) uint8_t stack[64];
    SVMFrame frame{};
    frame.code = code;
    frame.codeSize = 8;
    frame.record = reinterpret_cast<SVMCallRecord*>(stack + sizeof stack);
    frame.pc = 4;
    uint8_t* top = DoPopNull(kVMBreakWord, stack + 32, &code[1], &frame);
    EXPECT_EQ(top, stack + 28);
    EXPECT_EQ(VM_LoadInt32(top), 42);
    EXPECT_EQ(frame.pc, 8);
    EXPECT_EQ(VM_CurrentFrame, &frame);
    VM_CurrentFrame = nullptr;
}

// Real with-blocks over the room visit 0, 1, 2 and 5 instances in the
// orders the with-block tests fixed: two in room order, more from the last
// back to the first. Each pass links self to the one before through
// global "last" and the instance variable "prev".
TEST_F(VMBranchTest, WithBlocksLoopOverTheRoom)
{
    const int32_t idVariable = Variable_BuiltIn_Find("id");
    ASSERT_GE(idVariable, 0);
    for (bool gc : {false, true})
        for (int32_t n : {0, 1, 2, 5})
            ForEachMode([&](const SVMMode& mode) {
                VMAssembler a;
                a.PushDouble(-1).Pop(-5, kSlot, VM_TYPE_DOUBLE).PushEnv(-3, "next").Label("body");
                a.PushVar(-5, kSlot).Pop(-1, kSlot + 1).PushVar(-1, idVariable).Pop(-5, kSlot);
                a.Label("next").PopEnv("body");
                SAssembledGameSetup setup;
                setup.gcEnabled = gc;
                CAssembledGame game(a, setup);
                CInstance* self = NewInstance(100900, -1, false);
                const int32_t object = Object_Add();
                std::vector<int32_t> room;
                for (int32_t i = 0; i < n; ++i) room.push_back(NewInstance(101000 + i, object)->id);
                ClearReports();
                SVMRun run;
                run.self = self;
                run.debugLoop = mode.debugLoop;
                game.Run(0, run);
                EXPECT_EQ(LastReport(), "");
                std::vector<int32_t> visited;
                ScriptValue last;
                Variable_GetGlobal(kSlot, kArrayNoIndex, &last);
                for (int32_t id = int32_t(last.real); id != -1 && visited.size() < 10;) {
                    visited.insert(visited.begin(), id);
                    ScriptValue prev;
                    ASSERT_TRUE(Variable_GetValue(InstanceIdMap.Find(id), kSlot + 1, kArrayNoIndex, &prev));
                    id = int32_t(prev.real);
                }
                const std::vector<int32_t> expected = n == 2 ? room : std::vector<int32_t>(room.rbegin(), room.rend());
                EXPECT_EQ(visited, expected) << n << (gc ? " collector on" : "");
                DeleteInstances();
            });
}
