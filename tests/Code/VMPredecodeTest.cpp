// Pre-decoding's table-driven walk: the checks it decides from an
// instruction's key and its operand without looking twice (limits that
// check nothing, slot references by selector, deletes and swaps, branches
// by the hundred), and streams of mixed instructions, runs among them,
// numbered and bound consistently. Sanitizer builds also compare every
// binding and every admitted operand with the careful checks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Code/VM_Buffer.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Platform/MemoryManager.h"
#include "support/VMAssembler.h"

namespace {

// The order is strings, locals, globals. The cases below show it: {2, 0, 8} refuses local 0 and
// {0, 16, 8} refuses string 0. The highest slots allowed are therefore local 15 and global 7, and
// the string indices are 0 and 1.
constexpr SVMDecodeLimits kLimits = {2, 16, 8};


// Reference operands of variable pushes and pops.
constexpr uint32_t kSlotRef = kVMRefNoIndex | kVMRefSelectorInWord;

// Builds count one-word branches that each step to the next word, except the one at index badAt; a
// badAt of -1 leaves them all good. The last good branch lands exactly at the end of the code,
// which pre-decoding has to accept as a target.
VMAssembler Branches(int32_t count, int32_t badAt)
{
    VMAssembler code;
    // Distances count words from the branch itself. With 300 branches the code is 1200 bytes long,
    // so a distance of 1000 always misses: branch 290 sits at byte 1160 and aims at 1160 + 4000 =
    // 5160.
    for (int32_t i = 0; i < count; ++i) code.BranchBy(VM_OP_B, i == badAt ? 1000 : 1);
    return code;
}

}  // namespace

// Each row pre-decodes one short program and checks the verdict together with the text of the
// error. Nothing is run, so the programs need not leave a sensible stack.
TEST(VMPreDecodeWalk, OperandChecksDecidedByKeyAndOperand)
{
    // Rows come in pairs around a limit. Selector 100016 is slot 16 of 16 locals and is refused,
    // while 100015 passes even with the flag bit set. Offsets in the errors are bytes: in the row
    // with several instructions, PushLocal takes 8 and PushI 4, so the bad global is at 12 and the
    // later bad local 99 is never named. Bad branches at index 255 (byte 1020) and 290 (byte 1160)
    // test both sides of the edge after 256 branches.
    const struct {
        const char* name;
        VMAssembler code;
        // Each row carries its own limits, because a negative limit turns a check off while a
        // limit of 0 refuses every index.
        SVMDecodeLimits limits;
        // For a refused program this is a fragment to search for, so a row can leave out the parts
        // of the message it does not care about.
        const char* error;  // empty: accepted
    } cases[] = {
        {"negative limits check no local", VMAssembler().PushLocal(5000).PopLocal(7000), {-1, -1, -1}, ""},
        {"negative limits check no string", VMAssembler().PushStringIndex(0xFFFFFFFF), {-1, -1, -1}, ""},
        {"negative limits check no global", VMAssembler().PushGlobal(900).Pop(-5, 100900), {-1, -1, -1}, ""},
        {"a limit of 0 admits no local", VMAssembler().PushLocal(0), {2, 0, 8}, "local variable slot 0 out of range"},
        {"string 0 with an empty table", VMAssembler().PushStringIndex(0), {0, 16, 8}, "string 0 out of range"},
        {"a local selector without bit 29 names no slot", VMAssembler().PushRef(-7, kVMRefNoIndex | 100500), kLimits, ""},
        {"a local selector below the slot ids", VMAssembler().PushRef(-7, kSlotRef | 99999), kLimits, ""},
        {"a local selector past the locals", VMAssembler().PushRef(-7, kSlotRef | 100016), kLimits,
         "local variable slot 16 out of range"},
        {"a global selector past the globals", VMAssembler().PushRef(-5, kSlotRef | 100008), kLimits,
         "global variable slot 8 out of range"},
        {"another selector is not checked", VMAssembler().PushRef(-6, kSlotRef | 109999), kLimits, ""},
        {"a PushLoc of a slot reference id past the mask", VMAssembler().OpWith(VM_OP_PUSHLOC, 5, 5, -7, {0xF00186A0}),
         kLimits, ""},
        {"a pop into a local with a flag bit", VMAssembler().PopRef(5, 5, -7, kSlotRef | kVMRefClearFlag | 100015), kLimits,
         ""},
        {"a pop into a local past the locals, flag bit set",
         VMAssembler().PopRef(5, 5, -7, kSlotRef | kVMRefClearFlag | 100016), kLimits, "local variable slot 16"},
        {"a delete of a local", VMAssembler().PopRef(5, VM_TYPE_DELETE, -7, kSlotRef | 100001), kLimits, ""},
        {"a delete of self's variable", VMAssembler().PopRef(5, VM_TYPE_DELETE, -1, kSlotRef | 100001), kLimits,
         "a delete of a variable that cannot be deleted"},
        {"a swap that exchanges", VMAssembler().PushI(1).PushI(2).PopSwap(VM_TYPE_INT32, 1), kLimits, ""},
        {"a swap that does not", VMAssembler().PushI(1).PushI(2).PopSwap(VM_TYPE_INT32, 2), kLimits,
         "a swap that is not an exchange"},
        {"a PushBuiltin without operand", VMAssembler().Word(0x03050000), kLimits, "lacks its operand at offset 0"},
        {"a PushGlb with a type taking no operand", VMAssembler().Word(0x42580000), kLimits, "lacks its operand"},
        {"the error names the first bad instruction",
         VMAssembler().PushLocal(1).PushI(3).PushGlobal(9).PushLocal(99), kLimits, "slot 9 out of range at offset 12"},
        {"300 branches", Branches(300, -1), kLimits, ""},
        {"a bad branch after the first block", Branches(300, 290), kLimits, "branch to 5160, not an instruction at offset 1160"},
        {"a bad branch closing the first block", Branches(300, 255), kLimits, "at offset 1020"},
        {"a PopEnv break-out among branches", VMAssembler().BranchBy(VM_OP_B, 2).PopEnvBreak().PopEnvBreak(), kLimits, ""},
    };
    for (const auto& c : cases) {
        VMBuffer* buffer = VMAsm_Buffer(c.code.Words());
        // Starts as an empty string so that the comparisons below can read it even when
        // pre-decoding accepts the code and has nothing to say.
        char error[256] = "";
        const bool accepted = buffer->PreDecode(c.limits, error, sizeof error);
        // An empty expected text stands for acceptance, so the verdict and the message are checked
        // from the same field.
        EXPECT_EQ(accepted, c.error[0] == '\0') << c.name << ": " << error;
        // Searching for an empty text always succeeds, so for accepted programs the check above is
        // the one that decides.
        EXPECT_NE(std::string(error).find(c.error), std::string::npos) << c.name << ": " << error;
        delete buffer;
    }
}

// Looks at which handler an instruction is bound to and how many bytes that handler covers when
// the code ends right after it, or when a longer run could start there. A handler for a run must
// not be chosen unless all of the run is present.
TEST(VMPreDecodeWalk, BindingsAtTheEdgesOfTheCode)
{
    const struct {
        const char* name;
        VMAssembler code;
        // Counts instructions, not words. In the row with two copies, index 2 is the second
        // PushLocal, which starts at word 4.
        size_t instruction;
        // A null handler marks a program that pre-decoding must refuse, such as a local pop whose
        // operand word is cut off by the end of the code.
        TVMHandler handler;
        // Bytes covered by the handler from this instruction on: 8 for a lone PushLoc, 16 for a
        // push and pop done as one copy, 32 for two such copies. The second copy keeps a binding
        // of its own with 16, so code that enters in the middle still works.
        int32_t spanBytes;
    } cases[] = {
        {"a PushLoc last", VMAssembler().PushI(1).PushLocal(3), 1, DoPushLocal, 8},
        {"a local copy last", VMAssembler().PushLocal(3).PopLocal(4), 0, DoPushLocalPopLocal, 16},
        {"a copy cut short by the end", VMAssembler().PushLocal(3).Word(0x4555FFF9), 0, nullptr, 0},
        {"two copies", VMAssembler().PushLocal(3).PopLocal(4).PushLocal(4).PopLocal(5), 0, VM_TwoLocalCopies, 32},
        {"the second of two copies", VMAssembler().PushLocal(3).PopLocal(4).PushLocal(4).PopLocal(5), 2,
         DoPushLocalPopLocal, 16},
        {"a PushLoc before a Dup", VMAssembler().PushLocal(3).Dup(VM_TYPE_VARIABLE), 0, DoPushLocal, 8},
        {"int32 to variable with an operand word", VMAssembler().Word(0x47520000).Word(7), 0, DoConvIntToVariable, 8},
        {"a local pop with a bare slot operand", VMAssembler().Word(0x4555FFF9).Word(0x200186A0), 0, DoPopLocal, 8},
        {"a call of script 0 after a PushLoc", VMAssembler().PushLocal(0).Call(100000, 0), 1, VM_CallScriptDirect, 8},
    };
    for (const auto& c : cases) {
        VMBuffer* buffer = VMAsm_Buffer(c.code.Words());
        char error[256] = "";
        const bool accepted = buffer->PreDecode(kLimits, error, sizeof error);
        EXPECT_EQ(accepted, c.handler != nullptr) << c.name << ": " << error;
        // The handler and span tables are read only for accepted code; for a refused program the
        // verdict is the whole check.
        if (accepted) {
            EXPECT_EQ(buffer->handlers[c.instruction], c.handler) << c.name;
            EXPECT_EQ(VM_SpanBytes(buffer->spans[c.instruction]), c.spanBytes) << c.name;
        }
        delete buffer;
    }
}

// Streams of instructions of every kind the walk treats apart, runs
// among them, each followed by any other: every instruction start maps
// to its number, operand words to none, and each instruction has a
// handler and a span of itself or of the run its handler does.
TEST(VMPreDecodeWalk, MixedStreamsAreNumberedAndBound)
{
    // A fixed seed gives the same streams on every run, so the stream number in a failure message
    // is enough to find it again. The values are reduced with % and not with a library
    // distribution, whose results may differ between implementations.
    std::mt19937 random(53u);
    // Appends one piece of one to five instructions. The operands stay inside kLimits, so every
    // stream has to be accepted, and since the streams are only pre-decoded the pieces need not
    // balance the stack.
    const auto piece = [&random](VMAssembler& code) {
        // Drawn for every piece, even for kinds that do not use it; 0 to 15 are exactly the slots
        // that kLimits allows.
        const int32_t local = int32_t(random() % 16);
        switch (random() % 16) {
        case 0: code.PushI(int16_t(random() % 7)); break;
        case 1: code.PushLocal(local); break;
        case 2: code.PopLocal(local); break;
        case 3: code.PushDouble(0.5).Operator(VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE); break;
        case 4: code.PushLocal(local).PushI(2).Operator(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE).PopLocal(local); break;
        // Two copies in a row, the material for the handler that does both at once. The % 16 wraps
        // local 15 round to 0 and keeps the slot within the limit.
        case 5: code.PushLocal(local).PopLocal((local + 1) % 16).PushLocal(local).PopLocal(0); break;
        case 6: code.PushLocal(local).Conv(VM_TYPE_VARIABLE, VM_TYPE_INT32).PushRef(-7, kSlotRef | (100000 + local)); break;
        // The branch steps one word, which is the start of whatever piece follows, or the end of
        // the code when this piece comes last. Both are valid targets.
        case 7: code.PushVar(-1, 100000 + local).PushInt32(3).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1).BranchBy(VM_OP_BT, 1); break;
        case 8: code.PushVar(-13, 100000 + local).Ret(); break;
        // The range reaches both sides of 100000, the id that the table of bindings above uses for
        // script 0.
        case 9: code.Call(int32_t(random() % 600000), 1); break;
        case 10:
            // The same conversion appears as one word and as two, so the walk has to take its
            // length from the instruction word and not from the operation alone.
            if (random() % 2 != 0) code.Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
            else code.Word(0x47520000).Word(7);  // with an operand word
            break;
        // Reduced again to 0 to 7, since there are half as many globals as locals.
        case 11: code.Pop(-5, 100000 + local % 8, VM_TYPE_DOUBLE); break;
        case 12: code.Dup(VM_TYPE_VARIABLE).PopNull(VM_TYPE_VARIABLE); break;
        case 13: code.BranchBy(VM_OP_BF, 1); break;
        case 14: code.PushStringIndex(uint32_t(random() % 2)); break;
        default: code.PushGlobal(local % 8).PushInt64(7); break;
        }
    };
    for (int32_t stream = 0; stream < 200; ++stream) {
        VMAssembler code;
        for (int32_t i = 0; i < 40; ++i) piece(code);
        // A copy of the words that went into the buffer, from which the loop below works out the
        // numbering independently of the pre-decoder's tables.
        const std::vector<uint32_t> words = code.Words();
        VMBuffer* buffer = VMAsm_Buffer(words);
        char error[256] = "";
        // A refusal ends the test here, because the tables compared below are meaningful only for
        // accepted code.
        ASSERT_TRUE(buffer->PreDecode(kLimits, error, sizeof error)) << "stream " << stream << ": " << error;
        // Runs in step with the walk over words: at counts words, index counts instructions, and
        // the two drift apart by one for each operand word.
        int32_t index = 0;
        for (size_t at = 0; at < words.size(); ++index) {
            // The length comes in bytes and the walk goes by words, hence the division by 4.
            const size_t length = size_t(VM_InstructionLength(words[at])) / 4;
            ASSERT_EQ(buffer->offsetToIndex[at], index) << "stream " << stream << " word " << at;
            // Operand words map to -1, so a branch into the middle of an instruction can be told
            // from one to its start.
            for (size_t k = 1; k < length; ++k) ASSERT_EQ(buffer->offsetToIndex[at + k], -1) << "stream " << stream;
            ASSERT_NE(buffer->handlers[index], nullptr) << "stream " << stream << " instruction " << index;
            const uint8_t span = buffer->spans[index];
            // A handler covers at least its own instruction; a shorter span would make execution
            // continue inside the operand.
            ASSERT_GE(VM_SpanBytes(span), int32_t(length * 4)) << "stream " << stream << " instruction " << index;
            // A run may not reach past the last word. For a PushLoc that ends the stream this
            // leaves just its own 8 bytes.
            ASSERT_LE(size_t(VM_SpanBytes(span)), (words.size() - at) * 4) << "stream " << stream;
            // A count of 1 means the handler does this instruction alone, so its bytes must match
            // exactly and not merely be enough.
            if (VM_SpanCount(span) == 1) {
                ASSERT_EQ(VM_SpanBytes(span), int32_t(length * 4)) << "stream " << stream << " instruction " << index;
            }
            at += length;
        }
        EXPECT_EQ(buffer->instructionCount, index);
        // The table has one entry more than there are words. The end of the code maps to the
        // instruction count, which gives a branch to the end a number like any other target.
        EXPECT_EQ(buffer->offsetToIndex[words.size()], index);
        // The handler table also has an entry past the last instruction, and it holds null.
        EXPECT_EQ(buffer->handlers[index], nullptr);
        delete buffer;
    }
}
