// The code chunks: the first pass (code, string and variable chunks), the
// chunk walk's bytecode preparation and function binding, the occurrence
// chains, and damaged chunks, which are refused without a write outside the
// bytecode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "CodeLoadTestSupport.h"
#include "support/CodeChunkWriter.h"

// ==================================================== byte-by-byte file

// The newer format, laid out field by field: a string chunk, one code
// entry whose bytecode holds a three-link variable chain (distances 8 and
// 12 and an arbitrary last operand) and a function occurrence, a variable
// chunk with "arguments" of id -6 and a global, and a function chunk with
// a script-locals table.
TEST(CodeLoad, ReadsAndBindsAFileLaidOutByHand)
{
    CCodeLoadScope scope;
    Code_NewCodeFormat = true;
    CFixture f;
    f.Tag("FORM").U32(0);
    f.Tag("STRG").U32(96);
    f.U32(6);
    const uint32_t recordTable = f.Here();
    for (int i = 0; i < 6; ++i) f.U32(0);
    std::vector<uint32_t> texts;
    for (const char* text : {"arguments", "lives", "show_text", "scr_a", "tmp", "entry_a"}) {
        f.SetU32(recordTable + 4 * uint32_t(texts.size()), f.Here());
        texts.push_back(f.String(text));
    }
    ASSERT_EQ(f.Here(), 112u);

    f.Tag("CODE").U32(68);
    f.U32(1).U32(128);                              // one entry, at 128
    f.U32(texts[5]).U32(40).U16(2).U16(0x2003);     // name, length, locals, argument word
    f.I32(148 - 140).U32(0);                        // bytecode at 148, relative to 140
    ASSERT_EQ(f.Here(), 148u);
    f.U32(0x40050000).U32(8);                       // 148: first occurrence, 8 on
    f.U32(0x40050000).U32(12);                      // 156: second, 12 on
    f.U32(0x1C000000);                              // 164: another instruction
    f.U32(0x40050000).U32(0xA7654321);              // 168: the last; its operand is not followed
    f.U32(0x59020000).U32(0x12345678);              // 176: a call of show_text
    f.U32(0x1D000000);                              // 184
    ASSERT_EQ(f.Here(), 188u);

    f.Tag("VARI").U32(52);
    f.U32(1).U32(0).U32(3);                         // 1 global, 0 instance (counts 2), 3 locals
    f.U32(texts[0]).I32(-1).I32(-6).I32(3).I32(148);  // "arguments", its chain
    f.U32(texts[1]).I32(-5).I32(0).I32(0).I32(0);     // "lives", global slot 0
    ASSERT_EQ(f.Here(), 248u);

    f.Tag("FUNC").U32(36);
    f.U32(1).U32(texts[2]).I32(1).I32(176);         // show_text, one occurrence
    f.U32(1).U32(1).U32(texts[3]).U32(0).U32(texts[4]);  // scr_a has the local tmp
    const std::vector<uint8_t> file = f.Finish();
    ASSERT_EQ(file.size(), 292u);

    // The chunk writers lay the same content out byte for byte alike.
    SWrittenCode code;
    code.globalCount = 1;
    code.localCount = 3;
    code.entries = {{"entry_a",
                     {0x40050000, 0, 0x40050000, 0, 0x1C000000, 0x40050000, 0xA7654321, 0x59020000, 0x12345678,
                      0x1D000000},
                     2,
                     0x2003}};
    code.variables = {{"arguments", -1, -6, {{0, 0}, {0, 2}, {0, 5}}}, {"lives", -5, 0, {}}};
    code.functions = {{"show_text", 0, 0, {{0, 7}}}};
    code.scriptLocals = {{"scr_a", {"tmp"}}};
    CDataFileWriter writer;
    for (const char* text : {"arguments", "lives", "show_text", "scr_a", "tmp", "entry_a"}) writer.AddString(text);
    writer.AddStringChunk();
    CodeChunks_Add(&writer, code);
    EXPECT_EQ(CodeChunks_Build(writer, code), file);

    ASSERT_TRUE(LoadAndWalk(scope, file)) << scope.load.Errors();

    ASSERT_TRUE(Code_Chunks.present);
    ASSERT_EQ(Code_Chunks.count, 1);
    const SCodeEntryInfo& entry = Code_Chunks.entries[0];
    EXPECT_STREQ(entry.name, "entry_a");
    EXPECT_EQ(entry.bytecode, 148u);
    EXPECT_EQ(entry.length, 40u);
    EXPECT_EQ(entry.locals, 2);
    EXPECT_EQ(entry.argumentWord, 0x2003);
    EXPECT_EQ(Code_Chunks.offsetTable, 124u);
    EXPECT_EQ(Code_Chunks.stringCount, 6);
    EXPECT_EQ(Code_Chunks.stringOffsets, 20u);
    EXPECT_EQ(Code_Chunks.variableChunk, 196u);
    EXPECT_EQ(Code_Chunks.variableWords, 13u);
    EXPECT_EQ(Code_GlobalVariableCount, 1);
    EXPECT_EQ(Code_InstanceVariableCount, 2);
    EXPECT_EQ(Code_LocalVariableCount, 3);

    // "arguments" binds to 100000 + 10000000 at first, first + 8 and
    // first + 20; the last operand keeps its top four bits.
    EXPECT_EQ(ImageWord(152), 10100000u);
    EXPECT_EQ(ImageWord(160), 10100000u);
    EXPECT_EQ(ImageWord(172), 0xA0000000u | 10100000u);
    EXPECT_EQ(ImageWord(164), 0x1C000000u);
    EXPECT_EQ(ImageWord(180), uint32_t(CCodeStateGuard::BuiltinId("show_text")));
    EXPECT_EQ(ImageWord(148), 0x40050000u);

    EXPECT_EQ(Code_Variable_FindGlobalSlot("lives"), 0);
    EXPECT_EQ(Code_Variable_FindInstanceSlot("arguments"), kVariableArgumentsSlot);
    EXPECT_STREQ(Code_Variable_GetNameForScope("scr_a", kVariableScopeLocal, 100000), "tmp");
    const std::string silent = scope.load.Silent();
    EXPECT_TRUE(Contains(silent, "Code_Load()\nID_STRG\nVARI_Load()\n"
                                 "got 1 global variables\ngot 2 instance variables\ngot 3 local variables\n"))
        << silent;
}

// The older format, laid out field by field: the bytecode inline in its
// entry, 12-byte variable records named through the flat list, 12-byte
// function records; the bytecode gets the new opcode numbering.
TEST(CodeLoad, ReadsTheOlderFormatLaidOutByHand)
{
    CCodeLoadScope scope;
    Code_NewCodeFormat = false;
    CFixture f;
    f.Tag("FORM").U32(0);
    f.Tag("STRG").U32(71);
    f.U32(5);
    const uint32_t recordTable = f.Here();
    for (int i = 0; i < 5; ++i) f.U32(0);
    std::vector<uint32_t> texts;
    for (const char* text : {"hp", "mp", "sp", "show_text", "lcl_old"}) {
        f.SetU32(recordTable + 4 * uint32_t(texts.size()), f.Here());
        texts.push_back(f.String(text));
    }
    ASSERT_EQ(f.Here(), 87u);

    f.Tag("CODE").U32(44);
    f.U32(1).U32(103);                      // one entry, at 103
    f.U32(texts[4]).U32(28);                // name, length; the bytecode follows
    f.U32(0x40050000).U32(8);               // 111: Push of hp, the next 8 on
    f.U32(0x40050000).U32(0x60000000);      // 119: the last occurrence
    f.U32(0x15000000);                      // 127: old opcode 21
    f.U32(0x5A020000).U32(0);               // 131: a call of show_text
    ASSERT_EQ(f.Here(), 139u);

    f.Tag("VARI").U32(36);
    f.U32(texts[0]).I32(2).I32(111);        // hp, two occurrences
    f.U32(texts[1]).I32(0).I32(0);          // mp
    f.U32(texts[2]).I32(0).I32(0);          // sp
    f.Tag("FUNC").U32(12);
    f.U32(texts[3]).I32(1).I32(131);        // show_text
    const std::vector<uint8_t> file = f.Finish();
    ASSERT_EQ(file.size(), 203u);

    SWrittenCode code;
    code.newFormat = false;
    code.entries = {{"lcl_old", {0x40050000, 0, 0x40050000, 0x60000000, 0x15000000, 0x5A020000, 0}}};
    code.variables = {{"hp", 0, 0, {{0, 0}, {0, 2}}}, {"mp", 0, 0, {}}, {"sp", 0, 0, {}}};
    code.functions = {{"show_text", 0, 0, {{0, 5}}}};
    CDataFileWriter writer;
    for (const char* text : {"hp", "mp", "sp", "show_text", "lcl_old"}) writer.AddString(text);
    writer.AddStringChunk();
    CodeChunks_Add(&writer, code);
    EXPECT_EQ(CodeChunks_Build(writer, code), file);

    ASSERT_TRUE(LoadAndWalk(scope, file)) << scope.load.Errors();
    EXPECT_EQ(Code_Chunks.entries[0].bytecode, 111u);
    EXPECT_EQ(Code_Chunks.entries[0].length, 28u);
    EXPECT_EQ(Code_Variable_FindName("hp"), 100000);
    EXPECT_EQ(Code_Variable_FindName("sp"), 100002);
    const uint32_t expected[] = {0x40050000, 100000, 0x40050000, 0x60000000 | 100000,
                                 0x15000500, 0x59020000, uint32_t(CCodeStateGuard::BuiltinId("show_text"))};
    for (uint32_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(ImageWord(111 + 4 * i), expected[i]) << "word " << i;
}

// ============================================================ edge cases

TEST(CodeLoad, AVariableChunkShorterThan32BytesIsIgnored)
{
    CCodeLoadScope scope;
    Code_NewCodeFormat = true;
    CFixture f;
    f.Tag("FORM").U32(0).Tag("VARI").U32(28);
    f.U32(5).U32(5).U32(5).U32(0).U32(0).U32(0).U32(0);
    ASSERT_TRUE(LoadAndWalk(scope, f.Finish())) << scope.load.Errors();
    EXPECT_EQ(Code_GlobalVariableCount, 0);
    EXPECT_EQ(Code_InstanceVariableCount, 0);
    EXPECT_EQ(Code_LocalVariableCount, 0);
    EXPECT_TRUE(Contains(scope.load.Silent(), "VARI_Load()\n"));
    EXPECT_FALSE(Contains(scope.load.Silent(), "got "));
    EXPECT_FALSE(VARI_Load(GameDataImage + 16, 28, GameDataImage));
}

// Written files in both layouts: each format's variables get their ids
// along chains that cross entries and run backwards, built-in variables
// their index, functions their call id; a function record without
// occurrences binds nothing.
TEST(CodeLoad, BindsVariablesAndFunctionsInBothFormats)
{
    for (bool newFormat : {true, false}) {
        CCodeLoadScope scope;
        Code_NewCodeFormat = newFormat;
        SWrittenCode code;
        code.newFormat = newFormat;
        code.globalCount = 1;
        code.instanceCount = 4;
        // Pushes of a variable (type 5) and calls with an int32 operand, so
        // that the older format's rewrite steps over every operand.
        const uint32_t push = 0x40050000;
        const uint32_t call = newFormat ? 0x59020000 : 0x5A020000;
        code.entries = {{"lcl_a", {push, 0, push, 0x30000000, 0x1D000000, push, 0}},
                        {"lcl_b", {call, 0, push, 0x70000000, call, 0}}};
        // Three records: an older chunk of fewer than 32 bytes is not read.
        code.variables = {{"hp", -1, 3, {{0, 0}, {1, 2}, {0, 2}}}, {"score", -1, -6, {{0, 5}}}, {"mp", -1, 2, {}}};
        code.functions = {{"room_goto", 0, 0, {{1, 0}, {1, 4}}}, {"draw_it", 0, 0, {}}};
        CDataFileWriter writer;
        CodeChunks_Add(&writer, code);
        const std::vector<uint8_t> file = CodeChunks_Build(writer, code);
        ASSERT_TRUE(LoadAndWalk(scope, file)) << newFormat << scope.load.Errors();

        // The older format names every variable through the flat list.
        const int32_t hp = newFormat ? 100003 : Code_Variable_FindName("hp");
        EXPECT_GE(hp, 100000) << newFormat;
        for (SBytecodePlace place : code.variables[0].occurrences) {
            const uint32_t operand = ImageWord(CodeChunks_PlaceOffset(file, code, place) + 4);
            const uint32_t kept = code.entries[size_t(place.entry)].words[size_t(place.word) + 1] & 0xF0000000u;
            EXPECT_EQ(operand, kept | uint32_t(hp)) << newFormat << " word " << place.word;
        }
        EXPECT_EQ(ImageWord(CodeChunks_PlaceOffset(file, code, {0, 5}) + 4), uint32_t(Variable_BuiltIn_Find("score")))
            << newFormat;
        const uint32_t roomGoto = uint32_t(CCodeStateGuard::BuiltinId("room_goto"));
        EXPECT_EQ(ImageWord(CodeChunks_PlaceOffset(file, code, {1, 0}) + 4), roomGoto) << newFormat;
        EXPECT_EQ(ImageWord(CodeChunks_PlaceOffset(file, code, {1, 4}) + 4), roomGoto) << newFormat;
        EXPECT_EQ(scope.load.Errors(), "") << newFormat;
    }
}

// Older bytecode gets the new opcode numbering; operands are stepped over
// and every bit but the opcode's is kept.
TEST(CodeLoad, RewritesOlderOpcodes)
{
    struct SWord {
        uint32_t old;
        uint32_t rewritten;
    };
    const SWord words[] = {
        {0x00000000, 0x00000000},  // Push
        {0x01000000, 0x05000000},  // Pop
        {0x02000010, 0x06000010},  // Dup keeps its count
        {0x03000000, 0x07000000},  // Conv
        {0x10000000, 0x14000000},  // Shr
        {0x11000000, 0x15000100},  // the first comparison: Cmp of kind 1
        {0x15000000, 0x15000500},  // old opcode 21: Cmp of kind 5
        {0x16000000, 0x15000600},  // Cmp of kind 6
        {0x13001200, 0x15000300},  // a kind byte is replaced
        {0x17000000, 0x16000000},  // B
        {0x1E000000, 0x1D000000},  // Exit
        {0x1F000000, 0x1F000000},  // PopNull
        {0xA4000000, 0xA8000000},  // bits 29 and 31 are kept
        {0x40000000, 0x40000000},  // Push of a double: two operand words follow
        {0x15000000, 0x15000000},  //   operand, left alone
        {0x01000000, 0x01000000},  //   operand, left alone
        {0x41020000, 0x45020000},  // Pop of an int32: one operand word
        {0x15000000, 0x15000000},  //   operand, left alone
        {0x41070000, 0x45070000},  // type 7 has no operand
        {0x11000000, 0x15000100},
    };
    CCodeLoadScope scope;
    Code_NewCodeFormat = false;
    SWrittenCode code;
    code.newFormat = false;
    code.entries.push_back({"lcl_old", {}});
    for (const SWord& word : words) code.entries[0].words.push_back(word.old);
    CDataFileWriter writer;
    writer.AddChunk("CODE", CodeChunk(code));
    const std::vector<uint8_t> file = CodeChunks_Build(writer, code);
    ASSERT_TRUE(LoadAndWalk(scope, file)) << scope.load.Errors();
    const uint32_t start = CodeChunks_PlaceOffset(file, code, {0, 0});
    for (size_t i = 0; i < std::size(words); ++i)
        EXPECT_EQ(ImageWord(start + 4 * uint32_t(i)), words[i].rewritten) << "word " << i;

    // A second walk over the same image (a restart) leaves the words alone.
    ASSERT_TRUE(LoadGameData());
    EXPECT_EQ(ImageWord(start + 4 * 6), 0x15000500u);
}

// =========================================================== damaged files

namespace {

// One entry with "hp" at words 0 and 2, a call of draw_it at words 4 and
// 6 and one of show_text at word 8; a damage then breaks one record.
SWrittenCode ChainCode()
{
    SWrittenCode code;
    code.instanceCount = 4;
    code.entries = {{"lcl_a", {0x40050000, 0, 0x40050000, 0, 0x59020000, 0, 0x59020000, 0, 0x59020000, 0}}};
    code.variables = {{"hp", -1, 1, {{0, 0}, {0, 2}}}};
    code.functions = {{"draw_it", 0, 0, {{0, 4}, {0, 6}}}, {"show_text", 0, 0, {{0, 8}}}};
    return code;
}

} // namespace

// Chains that leave the bytecode, are longer than the chain written, or
// claim more occurrences than the bytecode holds are refused, and nothing
// outside the bytecode changes.
TEST(CodeLoad, ChainsNeverWriteOutsideTheBytecode)
{
    struct SCase {
        const char* name;
        void (*damage)(SWrittenCode* code);
        const char* chunk;
        const char* said;
    };
    const SCase cases[] = {
        {"variable chain longer than written: its last operand is followed",
         [](SWrittenCode* c) {
             c->variables[0].countWritten = 3;
             c->entries[0].words[3] = 0x00000400;
         },
         "VARI", "occurrence 3 of hp, at offset"},
        {"distance back before the bytecode",
         [](SWrittenCode* c) {
             c->variables[0].countWritten = 3;
             c->entries[0].words[3] = 0x0FFFFFE0;  // -32
         },
         "VARI", "lies outside the bytecode"},
        {"first occurrence in another chunk", [](SWrittenCode* c) { c->variables[0].firstWritten = 12; }, "VARI",
         "occurrence 1 of hp, at offset 12, lies outside the bytecode"},
        {"first occurrence before every span, its entry starting far into its bytecode",
         [](SWrittenCode* c) {
             c->variables[0].firstWritten = 12;
             c->entries[0].startOffset = 0x7FFFFFFF;
         },
         "VARI", "occurrence 1 of hp, at offset 12, lies outside the bytecode"},
        {"negative first occurrence", [](SWrittenCode* c) { c->variables[0].firstWritten = -4; }, "VARI",
         "at offset -4, lies outside the bytecode"},
        {"operand past the end of the bytecode",
         [](SWrittenCode* c) { c->variables[0].occurrences = {{0, 9}}; }, "VARI", "lies outside the bytecode"},
        {"more occurrences than the bytecode can hold",
         [](SWrittenCode* c) { c->variables[0].countWritten = 0x7FFFFFFF; }, "VARI",
         "hp has 2147483647 occurrences, more than the bytecode can hold"},
        {"function chain longer than written",
         [](SWrittenCode* c) {
             c->functions[0].countWritten = 3;
             c->entries[0].words[7] = 0x7FFFFFF0;
         },
         "FUNC", "occurrence 3 of draw_it"},
        {"function chain looping on itself with a huge count",
         [](SWrittenCode* c) {
             c->functions[0].countWritten = 1000;
             c->entries[0].words[7] = 0;
         },
         "FUNC", "more than the bytecode can hold"},
    };
    for (const SCase& c : cases) {
        CCodeLoadScope scope;
        Code_NewCodeFormat = true;
        SWrittenCode code = ChainCode();
        c.damage(&code);
        CDataFileWriter writer;
        CodeChunks_Add(&writer, code);
        const std::vector<uint8_t> file = CodeChunks_Build(writer, code);
        EXPECT_FALSE(LoadAndWalk(scope, file)) << c.name;
        const std::string errors = scope.load.Errors();
        EXPECT_TRUE(Contains(errors, c.said)) << c.name << "\n" << errors;
        EXPECT_TRUE(Contains(errors, std::string("The chunk ") + c.chunk + " at offset")) << c.name << "\n" << errors;
        const uint32_t start = CodeChunks_PlaceOffset(file, code, {0, 0});
        const uint32_t end = start + 4 * uint32_t(code.entries[0].words.size());
        for (uint32_t at = 0; at < file.size(); ++at) {
            if (at >= start && at < end) continue;
            ASSERT_EQ(GameDataImage[at], file[at]) << c.name << " byte " << at;
        }
    }
}

// In the older layout each entry's header lies between two bytecode
// spans. A chain that steps from the second entry's bytecode back onto
// that header is refused there, though the occurrence before it lay in a
// span that reaches past it; one that crosses from span to span is bound.
TEST(CodeLoad, ChainsLeavingASpanForTheGapBeforeItAreRefused)
{
    const uint32_t push = 0x40050000;
    for (bool intoGap : {false, true}) {
        CCodeLoadScope scope;
        Code_NewCodeFormat = false;
        SWrittenCode code;
        code.newFormat = false;
        code.entries = {{"lcl_a", {push, 0, 0x1D000000}}, {"lcl_b", {push, 0, push, 0, 0x1D000000}}};
        code.variables = {{"hp", 0, 0, {{1, 2}, {1, 0}, {0, 0}}}, {"mp", 0, 0, {}}, {"sp", 0, 0, {}}};
        if (intoGap) {
            // From word 0 of lcl_b, 8 bytes back: lcl_b's header.
            code.variables[0].countWritten = 3;
            code.variables[0].occurrences = {{1, 2}, {1, 0}};
            code.entries[1].words[1] = 0x1FFFFFF8;
        }
        CDataFileWriter writer;
        CodeChunks_Add(&writer, code);
        const std::vector<uint8_t> file = CodeChunks_Build(writer, code);
        const uint32_t header = CodeChunks_PlaceOffset(file, code, {1, 0}) - 8;
        EXPECT_EQ(LoadAndWalk(scope, file), !intoGap) << intoGap << scope.load.Errors();
        if (!intoGap) {
            // Each operand keeps its top four bits.
            const uint32_t hp = uint32_t(Code_Variable_FindName("hp"));
            for (SBytecodePlace place : code.variables[0].occurrences) {
                const uint32_t at = CodeChunks_PlaceOffset(file, code, place) + 4;
                uint32_t written;
                memcpy(&written, file.data() + at, 4);
                EXPECT_EQ(ImageWord(at), (written & 0xF0000000u) | hp) << place.entry << " " << place.word;
            }
            continue;
        }
        const std::string errors = scope.load.Errors();
        EXPECT_TRUE(Contains(errors, "occurrence 3 of hp, at offset " + std::to_string(header) +
                                         ", lies outside the bytecode"))
            << errors;
        for (uint32_t at = header; at < header + 8; ++at) EXPECT_EQ(GameDataImage[at], file[at]) << "byte " << at;
    }
}

// An entry's bytecode may lie anywhere: entries listed against the order
// of their bytecode still bound chains that cross them.
TEST(CodeLoad, EntriesOutOfTheirBytecodesOrderAreBound)
{
    CCodeLoadScope scope;
    Code_NewCodeFormat = true;
    const uint32_t push = 0x40050000;
    SWrittenCode code;
    code.instanceCount = 4;
    code.entries = {{"lcl_a", {push, 0, 0x1D000000}}, {"lcl_b", {push, 0, push, 0, 0x1D000000}}};
    code.variables = {{"hp", -1, 3, {{1, 2}, {0, 0}, {1, 0}}}};
    CDataFileWriter writer;
    CodeChunks_Add(&writer, code);
    std::vector<uint8_t> file = CodeChunks_Build(writer, code);
    // The code chunk's table of entry offsets, swapped.
    const auto tag = std::search(file.begin(), file.end(), std::begin("CODE"), std::end("CODE") - 1);
    ASSERT_NE(tag, file.end());
    const size_t table = size_t(tag - file.begin()) + 12;
    std::swap_ranges(file.begin() + ptrdiff_t(table), file.begin() + ptrdiff_t(table + 4),
                     file.begin() + ptrdiff_t(table + 4));
    ASSERT_TRUE(LoadAndWalk(scope, file)) << scope.load.Errors();
    ASSERT_EQ(Code_Chunks.count, 2);
    EXPECT_STREQ(Code_Chunks.entries[0].name, "lcl_b");
    EXPECT_GT(Code_Chunks.entries[0].bytecode, Code_Chunks.entries[1].bytecode);
    for (SBytecodePlace place : code.variables[0].occurrences) {
        const uint32_t at = CodeChunks_PlaceOffset(file, code, place) + 4;
        uint32_t written;
        memcpy(&written, file.data() + at, 4);
        EXPECT_EQ(ImageWord(at), (written & 0xF0000000u) | 100003u) << place.entry << " " << place.word;
    }
}

// Function records bind as Code_Function_Find resolves their names: the
// last script of a name, a script before a built-in of its name, then the
// built-ins.
TEST(CodeLoad, FunctionRecordsBindScriptsBeforeBuiltIns)
{
    CCodeLoadScope scope;
    Code_NewCodeFormat = true;
    const uint32_t call = 0x59020000;
    SWrittenCode code;
    code.entries = {{"lcl_a", {call, 0, call, 0, call, 0, call, 0, 0x1D000000}}};
    code.functions = {{"scr_move", 0, 0, {{0, 0}}},
                      {"show_text", 0, 0, {{0, 2}}},
                      {"room_goto", 0, 0, {{0, 4}}},
                      {"scr_other", 0, 0, {{0, 6}}}};
    CDataFileWriter writer;
    writer.AddChunk("SCPT", ScriptChunk({SWrittenScript{"scr_move", 0}, SWrittenScript{"show_text", 0},
                                         std::nullopt, SWrittenScript{"scr_move", 0},
                                         SWrittenScript{"scr_other", 0}}));
    CodeChunks_Add(&writer, code);
    const std::vector<uint8_t> file = CodeChunks_Build(writer, code);
    ASSERT_TRUE(LoadAndWalk(scope, file)) << scope.load.Errors();
    const uint32_t expected[] = {uint32_t(kCallIdScriptBase + 3), uint32_t(kCallIdScriptBase + 1),
                                 uint32_t(CCodeStateGuard::BuiltinId("room_goto")), uint32_t(kCallIdScriptBase + 4)};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(ImageWord(CodeChunks_PlaceOffset(file, code, {0, 2 * int32_t(i)}) + 4), expected[i])
            << code.functions[i].name;
}

// Names that resolve to nothing stop the load with the fatal report; a
// game started by another one has its end requested instead, and the
// records after the failed one are still bound.
TEST(CodeLoad, UnresolvableNamesAreFatal)
{
    struct SCase {
        const char* name;
        void (*damage)(SWrittenCode* code);
        bool newFormat;
        const char* said;
    };
    const SCase cases[] = {
        {"looked-up variable of no such name", [](SWrittenCode* c) { c->variables[0] = {"nowhere", -1, -6, {}}; },
         true, "Error on load\nUnable to find variable nowhere\n"},
        {"instance variable of a negative slot", [](SWrittenCode* c) { c->variables[0].id = -3; }, true,
         "Unable to find variable hp\n"},
        {"older variable without a name", [](SWrittenCode* c) { c->variables[0] = {"", 0, 0, {}}; }, false,
         "Unable to find variable \n"},
        {"function of no such name", [](SWrittenCode* c) { c->functions[0].name = "no_such_function"; }, true,
         "Error on load\nUnable to find function no_such_function\n"},
        {"function without occurrences still resolves",
         [](SWrittenCode* c) { c->functions.insert(c->functions.begin(), {"absent", 0, 0, {}}); }, false,
         "Unable to find function absent\n"},
    };
    for (bool chained : {false, true}) {
        for (const SCase& c : cases) {
            CCodeLoadScope scope;
            Run_ChainedGame = chained;
            Code_NewCodeFormat = c.newFormat;
            SWrittenCode code = ChainCode();
            code.newFormat = c.newFormat;
            // Three records: an older chunk of fewer than 32 bytes is not read.
            code.variables.push_back({"mp", -1, 2, {}});
            code.variables.push_back({"sp", -1, 3, {}});
            c.damage(&code);
            CDataFileWriter writer;
            CodeChunks_Add(&writer, code);
            const std::vector<uint8_t> file = CodeChunks_Build(writer, code);
            EXPECT_EQ(LoadAndWalk(scope, file), chained) << c.name;
            EXPECT_TRUE(Contains(scope.load.Errors(), c.said)) << c.name << "\n" << scope.load.Errors();
            EXPECT_TRUE(Error_Quitting) << c.name;
            if (!chained) continue;
            EXPECT_EQ(Run_PendingRoom, kRoomChangeEndGame) << c.name;
            EXPECT_GE(c.newFormat ? Code_Variable_FindInstanceSlot("mp") : Code_Variable_FindName("mp"), 0) << c.name;
            EXPECT_EQ(ImageWord(CodeChunks_PlaceOffset(file, code, {0, 8}) + 4),
                      uint32_t(CCodeStateGuard::BuiltinId("show_text")))
                << c.name;
        }
    }
}

// Counts and global slots size tables: beyond what any game declares they
// are refused before anything is sized by them.
TEST(CodeLoad, AbsurdVariableCountsAndSlotsAreRefused)
{
    struct SCase {
        const char* name;
        void (*damage)(SWrittenCode* code);
        const char* said;
    };
    const SCase cases[] = {
        {"global count", [](SWrittenCode* c) { c->globalCount = 0xFFFFFFFF; }, "4294967295 global"},
        {"instance count", [](SWrittenCode* c) { c->instanceCount = 100001; }, "100001 instance"},
        {"global slot", [](SWrittenCode* c) { c->variables[0] = {"far", -5, 0x7FFFFFF0, {}}; },
         "the global variable far has slot 2147483632"},
        {"negative global slot", [](SWrittenCode* c) { c->variables[0] = {"far", -5, -2, {}}; },
         "the global variable far has slot -2"},
    };
    for (const SCase& c : cases) {
        CCodeLoadScope scope;
        Code_NewCodeFormat = true;
        SWrittenCode code = ChainCode();
        c.damage(&code);
        CDataFileWriter writer;
        CodeChunks_Add(&writer, code);
        scope.load.UseImage(CodeChunks_Build(writer, code));
        EXPECT_FALSE(Code_Load(GameDataImage, GameDataImageSize)) << c.name;
        EXPECT_TRUE(Contains(scope.load.Errors(), c.said)) << c.name << "\n" << scope.load.Errors();
        EXPECT_TRUE(Contains(scope.load.Errors(), "The chunk VARI at offset")) << c.name;
    }
}

// Code entries are read through the checked reader: an entry, a name or a
// bytecode outside the file fails the first pass with the code chunk named.
TEST(CodeLoad, DamagedCodeAndStringChunksAreRefused)
{
    struct SCase {
        const char* name;
        uint32_t at;  // offset inside the code chunk's data
        uint32_t value;
        const char* said;
    };
    // The new layout of ChainCode(): count at 0, the entry's offset at 4,
    // the entry at 8 (name 8, length 12, relative offset 20).
    const SCase cases[] = {
        {"count past the chunk", 0, 0x10000000, "Bad data in the code chunk"},
        {"entry past the file", 4, 0xFFFFFFF0, "Bad data in the code chunk"},
        {"bytecode length past the file", 12, 0x7FFFFFFF, "Bad data in the code chunk"},
        {"bytecode before the file", 20, 0x80000000, "Bad data in the code chunk"},
        {"name without a terminator in the file", 8, 0xFFFFFFFF, "Bad data in the code chunk"},
    };
    for (const SCase& c : cases) {
        CCodeLoadScope scope;
        Code_NewCodeFormat = true;
        SWrittenCode code = ChainCode();
        CDataFileWriter writer;
        CodeChunks_Add(&writer, code);
        std::vector<uint8_t> file = CodeChunks_Build(writer, code);
        memcpy(file.data() + ChunkDataOffset(file, 0) + c.at, &c.value, 4);
        scope.load.UseImage(file);
        EXPECT_FALSE(Code_Load(GameDataImage, GameDataImageSize)) << c.name;
        EXPECT_TRUE(Contains(scope.load.Errors(), c.said)) << c.name << "\n" << scope.load.Errors();
        EXPECT_TRUE(Contains(scope.load.Errors(), "The chunk CODE at offset 8 cannot be read")) << c.name;
        EXPECT_FALSE(Code_Chunks.present) << c.name;
    }
    CCodeLoadScope scope;
    CFixture f;
    f.Tag("FORM").U32(0).Tag("STRG").U32(8).U32(3).U32(0);
    scope.load.UseImage(f.Finish());
    EXPECT_FALSE(Code_Load(GameDataImage, GameDataImageSize));
    EXPECT_TRUE(Contains(scope.load.Errors(), "Bad data in the string chunk"));
}

// A function record whose name lies outside the file, or a script-locals
// table longer than the chunk, stops the chunk walk with the function chunk
// named.
TEST(CodeLoad, DamagedFunctionChunksAreRefused)
{
    struct SCase {
        const char* name;
        uint32_t at;  // offset inside the function chunk's data
    };
    // The new layout of ChainCode(): the count, two 12-byte records, then
    // the script-locals table's count.
    const SCase cases[] = {{"first record's name outside the file", 4}, {"script-locals count past the chunk", 28}};
    for (const SCase& c : cases) {
        CCodeLoadScope scope;
        Code_NewCodeFormat = true;
        SWrittenCode code = ChainCode();
        CDataFileWriter writer;
        CodeChunks_Add(&writer, code);
        std::vector<uint8_t> file = CodeChunks_Build(writer, code);
        const uint32_t damage = 0xFFFFFFF0;
        memcpy(file.data() + ChunkDataOffset(file, 2) + c.at, &damage, 4);
        EXPECT_FALSE(LoadAndWalk(scope, file)) << c.name;
        const std::string errors = scope.load.Errors();
        EXPECT_TRUE(Contains(errors, "Bad data in the function chunk")) << c.name << "\n" << errors;
        EXPECT_TRUE(Contains(errors, "The chunk FUNC at offset")) << c.name << "\n" << errors;
    }
}
