// Code buffers: pre-decoding (numbering, the handlers it binds, the code
// it refuses), the growable buffer, and the debug line tables with the two
// line functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Code/VM_Buffer.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Platform/MemoryManager.h"
#include "support/VMAssembler.h"

namespace {

// The refusal cases show the order: 2 strings, 16 locals, 8 globals. The highest accepted indexes
// are therefore string 1, local 15 and global 7, and the cases below probe each of those and the
// next one up. Changing a number here moves those boundaries.
constexpr SVMDecodeLimits kLimits = {2, 16, 8};


// The last parameter sets bit 30, the flag that an operand follows the word. It only marks the
// word, so a case must append the operand words itself, two for a double and one for an int32.
uint32_t Word(uint32_t opcode, uint32_t type1, uint32_t type2, int32_t immediate, bool operand)
{
    return VMInstructionWord::Make(opcode, type1, type2, immediate, operand);
}

}  // namespace

// ============================================================ numbering ===

TEST(VMPreDecode, InstructionsAreNumberedByTheirLengths)
{
    // Most rows end in 0x1E050000, a plain 4-byte instruction, so that its start reveals the
    // length of the one before it. With a double operand the first instruction covers words 0 to 2
    // and the second starts at byte 12. The break word has bit 30 set too, but its type nibble is
    // 15, which takes no operand, so it stays at 4 bytes.
    const struct {
        const char* name;
        std::vector<uint32_t> words;
        std::vector<int32_t> starts;  // byte offsets of the instructions
    } cases[] = {
        {"size 0", {}, {}},
        {"bit 30 clear is 4 bytes even for a double", {Word(30, 0, 0, 0, false), 0x1E050000}, {0, 4}},
        {"bit 30 with a double is 12 bytes", {Word(30, 0, 0, 0, true), 0, 0, 0x1E050000}, {0, 12}},
        {"bit 30 with an int32 is 8 bytes", {Word(30, 2, 0, 0, true), 0, 0x1E050000}, {0, 8}},
        {"types 8 to 15 take no operand", {Word(30, 9, 0, 0, true), Word(30, 15, 0, 0, true), 0x1E050000}, {0, 4, 8}},
        {"bits 29 and 31 change nothing", {0xA0000000 | Word(30, 2, 0, 0, true), 7, 0x1E050000}, {0, 8}},
        {"a break word is 4 bytes", {0xFF0FFFFF, 0x1E050000}, {0, 4}},
    };
    for (const auto& c : cases) {
        VMBuffer* buffer = VMAsm_Buffer(c.words);
        ASSERT_TRUE(buffer->PreDecode(kLimits)) << c.name;
        // The map has an entry per code word, hence the division by 4: a start at byte 12 is
        // looked up at entry 3 and must hold instruction index 1. Entries that fall on operand
        // words are not checked here.
        for (size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_EQ(buffer->offsetToIndex[c.starts[i] / 4], int32_t(i)) << c.name << " instruction " << i;
        // The handler array is one longer than the number of instructions and ends in null. For
        // the empty code this is entry 0, so even then the array must be allocated.
        EXPECT_EQ(buffer->handlers[c.starts.size()], nullptr) << c.name << ": the spare entry";
        if (c.starts.empty()) {
            EXPECT_NE(buffer->offsetToIndex, nullptr) << c.name << ": one offset entry";
        }
        delete buffer;
    }
}

TEST(VMPreDecode, DecodingTwiceKeepsTheFirstArrays)
{
    VMBuffer* buffer = VMAsm_Buffer({0x1E050000});
    ASSERT_TRUE(buffer->PreDecode(kLimits));
    // The addresses are kept so that the second call can be seen to succeed without replacing
    // either array; equal contents in a new allocation would fail the comparison.
    TVMHandler* handlers = buffer->handlers;
    int32_t* map = buffer->offsetToIndex;
    ASSERT_TRUE(buffer->PreDecode(kLimits));
    EXPECT_EQ(buffer->handlers, handlers);
    EXPECT_EQ(buffer->offsetToIndex, map);
    delete buffer;
}

// ============================================================== binding ===

TEST(VMPreDecode, FastHandlersAreBoundToExactlyTheirWordsAndCallIds)
{
    // Only the first instruction's handler is compared, so any later words are its operand or the
    // context that may change its binding. In a call word the low bits carry the argument count
    // and the next word the id: ids below 100000 are built-ins, and 100000 is script 0. Id 499999
    // falls between ids that bind to the script handler and still goes to DoCall. Two local pushes
    // bind to the combined handler only when a built-in call with two arguments follows; the near
    // misses keep DoPushLocal.
    const struct {
        const char* name;
        std::vector<uint32_t> words;
        TVMHandler handler;
    } cases[] = {
        {"local pop", {0x4555FFF9, 0xA00186A0}, DoPopLocal},
        {"local pop with bits 29 and 31", {0xE555FFF9, 0xA00186A0}, DoPopLocal},
        {"pop with selector -6", {0x4555FFFA, 0xA00186A0}, DoPop},
        {"pop of a string into a local", {0x4565FFF9, 0xA00186A0}, DoPop},
        {"pop into a local without operand", {0x0555FFF9}, DoPop},
        {"int32 to variable", {0x07520000}, DoConvIntToVariable},
        {"int32 to variable, bits 12-15 set", {0x0752F000}, DoConvIntToVariable},
        {"int32 to variable, mode 1", {0x07520100}, DoConv},
        {"variable to int32", {0x07250000}, DoConv},
        {"call of built-in 0", {0x59020000, 0}, VM_CallBuiltinDirect},
        {"call of built-in 99999", {0x59020000, 99999}, VM_CallBuiltinDirect},
        {"call of a built-in with one argument", {0x59020001, 5}, VM_CallBuiltinFast1},
        {"call of a built-in with two arguments", {0x59020002, 99999}, VM_CallBuiltinFast2},
        {"call of a built-in with three arguments", {0x59020003, 5}, VM_CallBuiltinFast3},
        {"call of a built-in with four arguments", {0x59020004, 5}, VM_CallBuiltinDirect},
        {"call of script 1 with two arguments", {0x59020002, 100001}, VM_CallScriptDirect},
        {"two locals and a call of a built-in with two arguments",
         {0x4155FFF9, 0xA00186A0, 0x4155FFF9, 0xA00186A1, 0x59020002, 5}, VM_CallBuiltinOnTwoLocals},
        {"two locals and a call of a built-in with three arguments",
         {0x4155FFF9, 0xA00186A0, 0x4155FFF9, 0xA00186A1, 0x59020003, 5}, DoPushLocal},
        {"two locals and a call of a script with two arguments",
         {0x4155FFF9, 0xA00186A0, 0x4155FFF9, 0xA00186A1, 0x59020002, 100001}, DoPushLocal},
        {"two locals and a call of a function value", {0x4155FFF9, 0xA00186A0, 0x4155FFF9, 0xA00186A1, 0x19050000},
         DoPushLocal},
        {"call of script 0", {0x59020000, 100000}, VM_CallScriptDirect},
        {"call of script 400000 (id 500000)", {0x59020000, 500000}, VM_CallScriptDirect},
        {"call of the script named by the first argument", {0x59020000, 499999}, DoCall},
        {"call of extension 1", {0x59020000, 500001}, DoCall},
        {"call of a negative id", {0x59020000, 0xFFFFFFFF}, DoCall},
        {"call of a method value (type 5)", {0x19050000}, DoCall},
        {"opcode 30 discards", {0x1E050000}, DoPopNull},
        {"opcode 31 discards too", {0x1F050000}, DoPopNull},
        {"a break word goes through the discard handler", {0xFF0FFFFF}, DoPopNull},
        {"PushI", {0x04020005}, DoPushI},
    };
    for (const auto& c : cases) {
        VMBuffer* buffer = VMAsm_Buffer(c.words);
        ASSERT_TRUE(buffer->PreDecode(kLimits)) << c.name;
        EXPECT_EQ(buffer->handlers[0], c.handler) << c.name;
        delete buffer;
    }
}

// ============================================================= refusals ===

TEST(VMPreDecode, MalformedCodeIsRefusedWithWhereItIsWrong)
{
    // Branch distances are counted in words from the branch itself: BranchBy -2 at byte 4, after a
    // 4-byte PushI, gives 4 - 8 = -4. A target equal to the code's end is accepted, one word
    // further is not. Variable slots are the operand's low bits minus 100000, so 100016 is slot 16
    // and 5 is slot -99995.
    const struct {
        const char* name;
        VMAssembler code;
        const char* error;  // empty: accepted
    } cases[] = {
        {"an operand running past the code", VMAssembler().Word(Word(0, 0, 0, 0, true)).Word(0),
         "an instruction of 12 bytes runs past the end of the code at offset 0"},
        {"a push of a double without its operand", VMAssembler().Word(Word(0, 0, 0, 0, false)),
         "instruction 0x00000000 lacks its operand at offset 0"},
        {"a PushLoc without operand", VMAssembler().Word(0x0155FFF9), "lacks its operand at offset 0"},
        {"a call of a constant target without operand", VMAssembler().Word(0x19020000), "lacks its operand"},
        {"a branch past the end", VMAssembler().BranchBy(VM_OP_B, 2), "branch to 8, not an instruction at offset 0"},
        {"a branch to the end", VMAssembler().BranchBy(VM_OP_B, 1), ""},
        {"a branch before the start", VMAssembler().PushI(1).BranchBy(VM_OP_BT, -2), "branch to -4"},
        {"a branch into an operand", VMAssembler().PushInt32(1).BranchBy(VM_OP_B, -1), "branch to 4, not an instruction"},
        {"a PopEnv into an operand", VMAssembler().PushInt32(1).BranchBy(VM_OP_POPENV, -1), "branch to 4"},
        {"a PopEnv break-out is no branch", VMAssembler().PopEnvBreak(), ""},
        {"the last string", VMAssembler().PushStringIndex(1), ""},
        {"a string past the table", VMAssembler().PushStringIndex(2), "string 2 out of range at offset 0"},
        {"the last local", VMAssembler().PushLocal(15).PopLocal(15), ""},
        {"a PushLoc past the locals", VMAssembler().PushLocal(16), "local variable slot 16 out of range"},
        {"a PushLoc below the slots", VMAssembler().OpWith(VM_OP_PUSHLOC, 5, 5, -7, {0xA0000005}),
         "local variable slot -99995 out of range"},
        {"a local pop past the locals", VMAssembler().PopLocal(16), "local variable slot 16 out of range"},
        {"a push of local -7 past the locals", VMAssembler().PushVar(-7, 100016), "local variable slot 16"},
        {"the last global", VMAssembler().PushGlobal(7).Pop(-5, 100007), ""},
        {"a PushGlb past the globals", VMAssembler().PushGlobal(8), "global variable slot 8 out of range"},
        {"a pop into global -5 past the globals", VMAssembler().Pop(-5, 100008), "global variable slot 8"},
        {"a built-in variable of self", VMAssembler().PushVar(-1, 5), ""},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> words = c.code.Words();
        VMBuffer* buffer = VMAsm_Buffer(words);
        // Starts as an empty string so that the search and the failure messages below have a
        // terminated text even if an accepted buffer writes nothing to it.
        char error[256] = "";
        const bool accepted = buffer->PreDecode(kLimits, error, sizeof error);
        // An empty expected text stands for acceptance, so this line carries the whole check for
        // those rows: the search below finds an empty string in any message.
        EXPECT_EQ(accepted, c.error[0] == '\0') << c.name << ": " << error;
        EXPECT_NE(std::string(error).find(c.error), std::string::npos) << c.name << ": " << error;
        if (!accepted) {
            // A refusal must leave no half-built state: both arrays stay null, as on a buffer that
            // was never decoded.
            EXPECT_EQ(buffer->handlers, nullptr) << c.name;
            EXPECT_EQ(buffer->offsetToIndex, nullptr) << c.name;
        }
        delete buffer;
    }
}

// ====================================================== growable buffer ===

TEST(VMWriteBuffer, EmittersAppendWordsAndTheCapacityDoubles)
{
    // The initial capacity of 4 bytes is filled exactly by the first int32, which shows that
    // growth happens only when a write does not fit.
    VMWriteBuffer* buffer = new VMWriteBuffer(4);
    buffer->EmitInt32(-2);
    EXPECT_EQ(buffer->size, 4);
    buffer->EmitDouble(1.5);
    EXPECT_EQ(buffer->size, 16) << "4 doubles to 8, then to 16";
    buffer->EmitFloat(0.5f);
    buffer->EmitInt64(-3);
    buffer->EmitBool(true);
    buffer->EmitWords(2, 0x11u, 0x22u);
    // The sum is 4 + 8 + 4 + 8 + 4 + 8 = 36 bytes, a bool taking a whole word. Going past 32
    // doubles the capacity to 64. This is an ASSERT because the copy below reads nine words and
    // must not run beyond what was written.
    ASSERT_EQ(buffer->BytesWritten(), 36);
    EXPECT_EQ(buffer->size, 64);
    const std::vector<uint32_t> words(buffer->words, buffer->words + 9);
    // Eight-byte values lie low word first: 1.5 gives 0 and then 0x3FF80000, and -3 gives
    // 0xFFFFFFFD and then its sign extension.
    EXPECT_EQ(words, (std::vector<uint32_t>{0xFFFFFFFE, 0, 0x3FF80000, 0x3F000000, 0xFFFFFFFD, 0xFFFFFFFF, 1, 0x11,
                                            0x22}));
    delete buffer;
}

// ===================================================== debug line tables ===

namespace {

// A line table over an owned copy of its entries.
VMBuffer* LineTable(const std::vector<SVMDebugEntry>& entries)
{
    // Each entry becomes two words, code offset first and source position second, so a table takes
    // 8 bytes per entry. The caller deletes the returned buffer.
    std::vector<uint32_t> words;
    for (const SVMDebugEntry& e : entries) {
        words.push_back(uint32_t(e.offset));
        words.push_back(uint32_t(e.sourcePosition));
    }
    return VMAsm_Buffer(words);
}

}  // namespace

TEST(VMDebugLines, TheEntryOfAnOffsetIsTheLastNotAfterIt)
{
    // Entries are in ascending offset order, and each one holds until the next begins: offsets 16
    // to 39 all give position 2. An offset below the first entry has no answer, while one beyond
    // the last keeps the last entry.
    VMBuffer* table = LineTable({{8, 1}, {16, 2}, {40, 3}});
    const struct {
        int32_t offset;
        int32_t position;  // -1: no entry
    } cases[] = {{0, -1}, {7, -1}, {8, 1}, {15, 1}, {16, 2}, {39, 2}, {40, 3}, {1000, 3}};
    for (const auto& c : cases) {
        const SVMDebugEntry* entry = VM_FindDebugEntry(table, c.offset);
        EXPECT_EQ(entry != nullptr ? entry->sourcePosition : -1, c.position) << c.offset;
    }
    EXPECT_EQ(VM_FindDebugEntry(nullptr, 8), nullptr);
    // One word is half an entry, so the lookup must give null instead of reading a position that
    // is not there.
    VMBuffer* empty = VMAsm_Buffer({8});
    EXPECT_EQ(VM_FindDebugEntry(empty, 8), nullptr) << "fewer than 8 bytes";
    EXPECT_EQ(VM_GetSourceLine(nullptr, "a", nullptr), -1);
    EXPECT_STREQ(VM_GetSourceLineText(nullptr, "a"), "<unknown source line>");
    delete empty;
    delete table;
}

TEST(VMDebugLines, LinesCountNewlinesFromTheLastDirective)
{
    const std::string directive = "a\n#line foo.txt 40\nb\nc";
    const std::string plain = "a\nb\nc";
    const struct {
        const char* name;
        std::string source;
        int32_t position;
        int32_t line;
        const char* file;  // null: the out parameter stays untouched
    } cases[] = {
        {"after a directive", directive, int32_t(directive.size()) - 1, 41, "foo.txt"},
        {"the line after the directive", directive, int32_t(directive.find('b')), 40, "foo.txt"},
        {"three lines", plain, 4, 3, nullptr},
        {"the first character", plain, 0, 1, nullptr},
        {"a newline counts for the line it ends", plain, 1, 2, nullptr},
        {"a position past the end is the last character", plain, 99, 3, nullptr},
        {"a directive on the first line is not one", "#line foo.txt 40\na\nb", 19, 3, nullptr},
        {"an empty text", "", 3, -1, nullptr},
        {"an empty text at 0", "", 0, 1, nullptr},
        {"continuation bytes are stepped over", "\xC3\xA9\n\xC3\xA9\nx", 6, 3, nullptr},
    };
    for (const auto& c : cases) {
        const SVMDebugEntry entry = {0, c.position};
        // The address of a local serves as a marker: if the pointer still equals it after the
        // call, the function did not write the out parameter. Null could not tell "not written"
        // from "set to null".
        char untouched = 0;
        char* file = &untouched;
        EXPECT_EQ(VM_GetSourceLine(&entry, c.source.c_str(), &file), c.line) << c.name;
        if (c.file != nullptr) {
            EXPECT_STREQ(file, c.file) << c.name;
            // The file name is allocated for the caller, who releases it with free, not delete.
            // Rows without a directive must not get here, since the pointer then still refers to
            // the local.
            free(file);
        } else {
            EXPECT_EQ(file, &untouched) << c.name;
        }
    }
}

TEST(VMDebugLines, TheLineTextIsTheLineOfTheCharacterPosition)
{
    const std::string longLine(300, 'x');
    // In the two-byte character row, position 3 is the 'a' after two characters and a newline.
    // Counted in bytes it would still lie inside the second character and give the first line.
    const struct {
        const char* name;
        std::string source;
        int32_t position;
        std::string text;
    } cases[] = {
        {"the last line without a final newline", "a\nb\nlast", 5, "last"},
        {"the first line", "first\nsecond", 2, "first"},
        {"positions count characters, not bytes", "\xC3\xA9\xC3\xA9\nab", 3, "ab"},
        {"a position past the end is the last character", "a\nb", 50, "b"},
        {"a line of 300 bytes is cut at 255", longLine, 0, longLine.substr(0, 255)},
    };
    for (const auto& c : cases) {
        const SVMDebugEntry entry = {0, c.position};
        // The expected side is a std::string, so this compares the contents and not the pointers.
        // The returned text is not freed by the caller, unlike the file name above.
        EXPECT_EQ(VM_GetSourceLineText(&entry, c.source.c_str()), c.text) << c.name;
    }
}
