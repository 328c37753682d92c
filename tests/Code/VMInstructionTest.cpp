// The instruction word, the data type tables and the handler table, and
// the test assembler checked against words laid out by hand from the
// word's field table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "support/VMAssembler.h"

namespace {

// Fields of a word: opcode << 24 | type2 << 20 | type1 << 16 | immediate.
constexpr uint32_t Fields(uint32_t opcode, uint32_t type2, uint32_t type1, uint32_t immediate)
{
    // Masking keeps a negative or wide immediate out of the type fields. The other arguments are
    // not masked and must already fit their places. Fields(4, 0, 2, 5) gives 0x04020005.
    return opcode << 24 | type2 << 20 | type1 << 16 | (immediate & 0xFFFF);
}

// Bit 30, ORed onto a word that is followed by its operand.
constexpr uint32_t kOperand = 0x40000000;

}  // namespace

// The rows in plain hex come apart the same way: 0x4555FFF9 is kOperand | Fields(5, 5, 5, 0xFFF9),
// and 0xA00186A0 is 0xA0000000 | 100000, as slot n is written 100000 + n. Branch offsets count
// words from the branch itself in the low 23 bits: B at word 0 reaches word 1 with 1, and BT at
// word 1 returns to word 0 with -1, which is 0x7FFFFF.
TEST(VMInstruction, TheAssemblerLaysOutWordsAsTheFieldTableSays)
{
    double half = 1.5;
    uint32_t halfWords[2];
    // The double's operand is its bit pattern as two words in memory order, not a converted
    // number.
    memcpy(halfWords, &half, 8);
    const struct {
        const char* name;
        VMAssembler code;
        std::vector<uint32_t> words;
    } cases[] = {
        {"pop into local 0", VMAssembler().PopLocal(0), {0x4555FFF9, 0xA00186A0}},
        {"PushI 5", VMAssembler().PushI(5), {Fields(4, 0, 2, 5)}},
        {"Push type 15 of -1", VMAssembler().PushImmediate(-1), {0x000FFFFF}},
        {"Push of a double", VMAssembler().PushDouble(1.5), {kOperand, halfWords[0], halfWords[1]}},
        {"Push of string 0", VMAssembler().PushString("a"), {kOperand | Fields(0, 0, 6, 0), 0}},
        {"PushLoc of slot 3", VMAssembler().PushLocal(3), {0x4155FFF9, 0xA0000000 | 100003}},
        {"PushGlb of slot 2", VMAssembler().PushGlobal(2), {0x4255FFFB, 0xA0000000 | 100002}},
        {"Pop of a double into self's variable 5", VMAssembler().Pop(-1, 100005, VM_TYPE_DOUBLE),
         {kOperand | Fields(5, 0, 5, 0xFFFF), 0xA0000000 | 100005}},
        {"Push of an indexed global", VMAssembler().PushVar(-5, 100001, true),
         {kOperand | Fields(0, 5, 5, 0xFFFB), 0x20000000 | 100001}},
        {"Dup of one variable", VMAssembler().Dup(VM_TYPE_VARIABLE), {0x06050000}},
        {"PopNull of a variable", VMAssembler().PopNull(VM_TYPE_VARIABLE), {0x1E050000}},
        {"int32 to variable", VMAssembler().Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE), {0x07520000}},
        {"call of script 1 with two arguments", VMAssembler().Call(100001, 2), {0x59020002, 100001}},
        {"branches both ways", VMAssembler().Label("a").B("b").Label("b").BT("a"), {0x16000001, 0x177FFFFF}},
        {"array index check", VMAssembler().Break(0xFFFF), {0xFF0FFFFF}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code.Words(), c.words) << c.name;
}

TEST(VMInstruction, StringsAreInternedInFirstUseOrderAndSharedByEntries)
{
    VMAssembler first;
    first.PushString("b").PushString("a").PushString("b");
    // The new entry starts with no words but keeps the string table, so "a" is still index 1 here
    // and "c" becomes index 2.
    VMAssembler second = first.NextEntry();
    second.PushString("a").PushString("c");
    EXPECT_EQ(first.Strings(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(second.Words(), (std::vector<uint32_t>{0x40060000, 1, 0x40060000, 2}));
}

TEST(VMInstruction, TypeTablesGiveSizesByType)
{
    // The three tables differ from type 5 on: a variable takes 16 bytes on the stack but 4 as an
    // operand, a string 8 and 4, and type 7 has an operand size but no data size.
    const int32_t stack[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int32_t operand[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    const int32_t data[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t type = 0; type < 16; ++type) {
        EXPECT_EQ(VM_StackTypeSize(type), stack[type]) << type;
        EXPECT_EQ(VM_OperandSizeTable[type], operand[type]) << type;
        EXPECT_EQ(VM_DataTypeSize(type), data[type]) << type;
    }
    // Types past the table's 16 entries must give 0 and not read beyond it.
    EXPECT_EQ(VM_StackTypeSize(16), 0);
    EXPECT_EQ(VM_DataTypeSize(0xFFFFFFFF), 0);
}

TEST(VMInstruction, WordFieldsAndLengths)
{
    // The opcode is the low five bits of the top byte, so 0xFF and 0x1F both read as 31 and only
    // IsBreak tells them apart. The branch offset is the low 23 bits, sign-extended: 0x400000 has
    // the sign bit set and becomes -0x400000.
    const struct {
        uint32_t word;
        uint32_t opcode;
        int32_t length;
        int32_t branch;
        bool isBreak;
    } cases[] = {
        {0x40000000, 0, 12, 0, false},   // double operand
        {0x00000000, 0, 4, 0, false},    // bit 30 clear: 4 bytes even for a double
        {0x40090000, 0, 4, 0x90000, false},  // types 8-15 take no operand
        {0xE0000000, 0, 12, 0, false},   // bits 29 and 31 change nothing
        {0x167FFFFF, 22, 4, -1, false},  // branch back one word
        {0x16400000, 22, 4, -0x400000, false},
        {0xFF0F0000, 31, 4, 0x0F0000, true},
        {0x1F050000, 31, 4, 0x050000, false},
    };
    for (const auto& c : cases) {
        const VMInstructionWord w{c.word};
        EXPECT_EQ(w.Opcode(), c.opcode) << std::hex << c.word;
        EXPECT_EQ(w.Length(), c.length) << std::hex << c.word;
        EXPECT_EQ(w.BranchOffset(), c.branch) << std::hex << c.word;
        EXPECT_EQ(w.IsBreak(), c.isBreak) << std::hex << c.word;
    }
}

TEST(VMInstruction, TheHandlerTableFollowsTheOpcodes)
{
    // Opcodes 30 and 31 share DoPopNull, which fills the table for every five-bit opcode.
    const TVMHandler expected[32] = {
        DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, DoPop,     DoDup,     DoConv,
        DoMul,  DoDiv,       DoRem,        DoMod,         DoAdd,   DoSub,     DoAnd,     DoOr,
        DoXor,  DoNeg,       DoNot,        DoShl,         DoShr,   DoSet,     DoB,       DoBT,
        DoBF,   DoCall,      DoPushEnv,    DoPopEnv,      DoRet,   DoExit,    DoPopNull, DoPopNull,
    };
    for (int32_t opcode = 0; opcode < 32; ++opcode) EXPECT_EQ(VM_HandlerTable[opcode], expected[opcode]) << opcode;
}
