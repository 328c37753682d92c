// Scripts: the script chunk, binding scripts to their code, the global
// initialisation code and script calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Room/Room_Events.h"
#include "TimeLine/TimeLine_Main.h"
#include "Code/CodeLoadTestSupport.h"
#include "support/CodeChunkWriter.h"
#include "support/GeneralChunkWriter.h"

namespace {

struct SCall {
    int32_t unit;
    CInstance* self;
    CInstance* other;
    std::vector<std::string> arguments;
};

std::vector<SCall>& Calls()
{
    static std::vector<SCall> calls;
    return calls;
}

template <int32_t Unit>
void RecordEvent(CInstance* self, CInstance* other)
{
    Calls().push_back(SCall{Unit, self, other, {}});
}

// A script unit: records its arguments as texts ("n" for a number) and
// leaves the real 7 in the result.
template <int32_t Unit>
ScriptValue* RecordScript(CInstance* self, CInstance* other, ScriptValue* result, int32_t argc, ScriptValue** args)
{
    SCall call{Unit, self, other, {}};
    for (int32_t i = 0; i < argc; ++i) {
        const char* text = ScriptValue_GetText(args[i]);
        call.arguments.push_back(text != nullptr ? text : "n");
    }
    Calls().push_back(call);
    *result = ScriptValue::FromReal(7);
    return result;
}

// The function table keeps scripts as its plain entry type.
TCompiledCodeFunction AsEntry(TCompiledScriptFunction function)
{
    return reinterpret_cast<TCompiledCodeFunction>(reinterpret_cast<void (*)()>(function));
}

const SCompiledFunction kFunctions[] = {
    {"lcl_Script_scr_jump", AsEntry(RecordScript<0>)},
    {"lcl_Global_init", RecordEvent<1>},
    {"lcl_Script_scr_move", AsEntry(RecordScript<2>)},
};
constexpr int32_t kFunctionCount = 3;

void UseCompiledFunctions() { Code_CompiledFunctions = SCompiledFunctionTable{kFunctions, kFunctionCount}; }

// The script chunk laid out by hand: four slots, the second empty;
// "scr_move" (code 2), a second "scr_move" (code 0) and "scr_jump" (code 1).
std::vector<uint8_t> ScriptFixture()
{
    CFixture f;
    f.Tag("FORM").U32(0).Tag("SCPT").U32(62);
    f.U32(4).U32(36).U32(0).U32(44).U32(52);  // 16: count, the record offsets
    f.U32(60).U32(2);                         // 36: scr_move, code 2
    f.U32(60).U32(0);                         // 44: scr_move, code 0
    f.U32(69).U32(1);                         // 52: scr_jump, code 1
    f.Text("scr_move").Text("scr_jump");      // 60, 69
    return f.Finish();
}

// A written game: the scripts, the global initialisation list and, for a
// game of code entries, a code chunk of three entries (the second starting
// inside its bytecode).
std::vector<uint8_t> ScriptGame(const std::vector<std::optional<SWrittenScript>>& scripts,
                                const std::vector<int32_t>& globalInit, bool withCode)
{
    CDataFileWriter writer;
    writer.AddChunk("SCPT", ScriptChunk(scripts));
    writer.AddChunk("GLOB", GlobalInitChunk(globalInit));
    if (withCode) {
        SWrittenCode code;
        code.entries = {{"lcl_Script_scr_jump", {}}, {"lcl_Script_inner", {}, 0, 0, 8}, {"lcl_Script_scr_move", {}}};
        writer.AddChunk("CODE", CodeChunk(code));
    }
    return writer.Build();
}

const std::vector<std::optional<SWrittenScript>> kScripts = {
    SWrittenScript{"scr_move", 2}, std::nullopt, SWrittenScript{"scr_jump", 0}};

} // namespace

// ============================================================ the table

TEST(Script, ReadsTheChunkLaidOutByHand)
{
    CCodeLoadScope scope;
    UseCompiledFunctions();
    const std::vector<uint8_t> file = ScriptFixture();
    ASSERT_EQ(file.size(), 78u);
    ASSERT_TRUE(LoadAndWalk(scope, file)) << scope.load.Errors();

    EXPECT_EQ(Script_Count(), 4);
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_TRUE(Script_Exists(3));
    EXPECT_EQ(Script_Data(0)->codeIndex, 2);
    EXPECT_EQ(Script_Data(3)->codeIndex, 1);
    // The script keeps the name in the image; the table keeps a copy.
    EXPECT_EQ(Script_Data(0)->name, reinterpret_cast<const char*>(GameDataImage + 60));
    EXPECT_STREQ(Script_Table.names[0], "scr_move");
    EXPECT_NE(Script_Table.names[0], Script_Data(0)->name);
    EXPECT_EQ(Script_Table.names[1], nullptr);

    // The later of two equal names wins; names of empty or absent slots.
    EXPECT_EQ(Script_Find("scr_move"), 2);
    EXPECT_EQ(Script_Find("scr_jump"), 3);
    EXPECT_EQ(Script_Find("scr_none"), -1);
    for (int32_t index : {1, 4, -1}) EXPECT_STREQ(Script_GetName(index), "<undefined>") << index;
    EXPECT_STREQ(Script_GetName(3), "scr_jump");
    EXPECT_EQ(Script_Data(4), nullptr);
}

TEST(Script, ADamagedChunkLeavesTheTableEmpty)
{
    struct SCase {
        const char* name;
        void (*damage)(std::vector<uint8_t>* file);
    };
    const SCase cases[] = {
        {"count past the chunk", [](std::vector<uint8_t>* f) { (*f)[16] = 200; }},
        {"record past the file", [](std::vector<uint8_t>* f) { (*f)[23] = 0xFF; }},
        {"name past the file", [](std::vector<uint8_t>* f) { (*f)[47] = 0x7F; }},
        {"name without its terminator", [](std::vector<uint8_t>* f) { f->back() = 'x'; }},
    };
    for (const SCase& c : cases) {
        CCodeLoadScope scope;
        UseCompiledFunctions();
        std::vector<uint8_t> file = ScriptFixture();
        c.damage(&file);
        EXPECT_FALSE(LoadAndWalk(scope, file)) << c.name;
        EXPECT_TRUE(Contains(scope.load.Errors(), "Bad data in the script chunk")) << c.name << scope.load.Errors();
        EXPECT_EQ(Script_Count(), 0) << c.name;
    }
}

// ============================================================ preparing

TEST(Script, PrepareBindsCompiledScriptsAndRunsTheGlobalInitialisation)
{
    Calls().clear();
    CCodeLoadScope scope;
    UseCompiledFunctions();
    ASSERT_TRUE(LoadAndWalk(scope, ScriptGame(kScripts, {1, 1}, false))) << scope.load.Errors();
    ASSERT_TRUE(Script_Prepare()) << scope.load.Errors();

    EXPECT_EQ(Script_Data(0)->compiled, &kFunctions[2]);
    EXPECT_EQ(Script_Data(2)->compiled, &kFunctions[0]);
    EXPECT_EQ(Script_Data(0)->GetCode(), nullptr);
    ASSERT_EQ(Calls().size(), 2u);
    for (const SCall& call : Calls()) {
        EXPECT_EQ(call.unit, 1);
        EXPECT_EQ(call.self, reinterpret_cast<CInstance*>(GlobalObject));
        EXPECT_EQ(call.other, reinterpret_cast<CInstance*>(GlobalObject));
    }
    EXPECT_EQ(Code_List.count, 0);  // the initialisation code's entries are gone
}

// A code index that names nothing stops the preparation with the fatal
// report, and the game's preparation fails.
TEST(Script, CodeIndexesOutsideTheirTableAreRefused)
{
    struct SCase {
        const char* name;
        bool compiled;
        bool withCode;
        std::vector<std::optional<SWrittenScript>> scripts;
        std::vector<int32_t> globalInit;
        const char* said;
    };
    const SCase cases[] = {
        {"script past the function table", true, false, {SWrittenScript{"scr_far", 3}}, {},
         "COMPILATION ERROR in Script: scr_far\nThe code index 3 lies outside the compiled function table (3 "
         "entries)."},
        {"negative script index", true, false, {SWrittenScript{"scr_neg", -1}}, {},
         "COMPILATION ERROR in Script: scr_neg\nThe code index -1 lies outside"},
        {"global initialisation past the function table", true, false, kScripts, {7, 1},
         "COMPILATION ERROR in the global initialisation code\nThe code index 7 lies outside"},
        {"script past the code chunk", false, true, {SWrittenScript{"scr_far", 3}}, {},
         "COMPILATION ERROR in Script: scr_far\nThe code index 3 lies outside the code chunk (3 entries)."},
        {"global initialisation past the code chunk", false, true, kScripts, {-2},
         "The code index -2 lies outside the code chunk"},
        {"a game without code", false, false, {SWrittenScript{"scr_text", 0, "return 1;"}}, {},
         "COMPILATION ERROR in Script: scr_text\nThe game has no code."},
    };
    for (const SCase& c : cases) {
        CCodeLoadScope scope;
        Calls().clear();
        if (c.compiled) UseCompiledFunctions();
        ASSERT_TRUE(LoadAndWalk(scope, ScriptGame(c.scripts, c.globalInit, c.withCode))) << c.name;
        EXPECT_FALSE(PrepareGame()) << c.name;
        const std::string errors = scope.load.Errors();
        EXPECT_TRUE(Contains(errors, c.said)) << c.name << "\n" << errors;
        EXPECT_TRUE(Contains(errors, "Failed to compile the scripts.\n")) << c.name;
        EXPECT_TRUE(Error_Quitting) << c.name;
        EXPECT_EQ(Calls().size(), 0u) << c.name;
    }
}

// In a game without any code a script record holds its source text, and
// the global initialisation list names nothing that runs.
TEST(Script, AGameWithoutCodeKeepsSourceTexts)
{
    CCodeLoadScope scope;
    ASSERT_TRUE(LoadAndWalk(scope, ScriptGame({SWrittenScript{"scr_text", 0, "return 1;"}}, {4, 9}, false)));
    ASSERT_NE(Script_Data(0), nullptr);
    EXPECT_STREQ(Script_Data(0)->sourceText, "return 1;");
    EXPECT_EQ(Script_Data(0)->codeIndex, -1);
    Script_Reset();
    EXPECT_TRUE(Script_Prepare());
}

// Without compiled code each script gets a code entry of its index; such
// a body has no bytecode, so a call runs nothing, succeeds and leaves the
// result alone.
TEST(Script, ScriptsOfCodeEntriesGetBodies)
{
    CCodeLoadScope scope;
    GC_Enabled = true;
    ASSERT_TRUE(LoadAndWalk(scope, ScriptGame(kScripts, {0}, true))) << scope.load.Errors();
    ASSERT_TRUE(Script_Prepare()) << scope.load.Errors();
    ASSERT_NE(Script_Data(0)->GetCode(), nullptr);
    EXPECT_EQ(Script_Data(0)->GetCode()->codeIndex, 2);
    EXPECT_EQ(Script_FindByCodeIndex(0), Script_Data(2));
    EXPECT_EQ(Script_FindByCodeIndex(1), nullptr);
    EXPECT_EQ(Code_List.count, 2);  // the two bodies; the initialisation entry is gone

    ScriptValue result = ScriptValue::FromReal(-3);
    EXPECT_TRUE(Script_Perform(0, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_EQ(result.Kind(), KIND_NUMBER);
    EXPECT_EQ(result.real, -3);
}

// ============================================================== calling

TEST(Script, PerformCallsTheCompiledScriptAndConsumesItsArguments)
{
    CCodeLoadScope scope;
    UseCompiledFunctions();
    ASSERT_TRUE(LoadAndWalk(scope, ScriptGame(kScripts, {}, false)));
    ASSERT_TRUE(Script_Prepare());
    auto* self = reinterpret_cast<CInstance*>(uintptr_t(0x1000));
    auto* other = reinterpret_cast<CInstance*>(uintptr_t(0x2000));

    struct SCase {
        int32_t argc;
        std::vector<std::string> received;
    };
    // A count beyond the row passes the row's values only.
    const SCase cases[] = {{2, {"first", "n"}}, {3, {"first", "n"}}, {1, {"first"}}, {0, {}}};
    for (const SCase& c : cases) {
        Calls().clear();
        ScriptValue values[2];
        ScriptValue_CreateString(&values[0], "first");
        values[1] = ScriptValue::FromReal(5);
        ArrayRow row{2, values};
        ScriptValue result;
        EXPECT_TRUE(Script_Perform(0, self, other, c.argc, &result, &row)) << c.argc;
        ASSERT_EQ(Calls().size(), 1u) << c.argc;
        EXPECT_EQ(Calls()[0].unit, 2) << c.argc;
        EXPECT_EQ(Calls()[0].self, self);
        EXPECT_EQ(Calls()[0].other, other);
        EXPECT_EQ(Calls()[0].arguments, c.received) << c.argc;
        EXPECT_EQ(result.real, 7);
        // Every value passed is consumed; one not passed is left alone.
        const int32_t passed = int32_t(c.received.size());
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(values[i].Kind() == KIND_UNDEFINED, i < passed) << c.argc << " value " << i;
    }

    Calls().clear();
    ScriptValue result;
    for (int32_t index : {-1, 1, 3}) EXPECT_FALSE(Script_Perform(index, self, other, 0, &result, nullptr)) << index;
    EXPECT_TRUE(Calls().empty());
}

TEST(Script, ScriptsAddedToATimelineMomentRunInOrder)
{
    CCodeLoadScope scope;
    UseCompiledFunctions();
    ASSERT_TRUE(LoadAndWalk(scope, ScriptGame(kScripts, {}, false)));
    ASSERT_TRUE(Script_Prepare());
    const int32_t timeline = TimeLine_Add();
    CTimeLine* line = TimeLine_Get(timeline);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->AddScriptMoment(20, 2));
    ASSERT_TRUE(line->AddScriptMoment(20, 0));
    auto* self = reinterpret_cast<CInstance*>(uintptr_t(0x1000));

    Calls().clear();
    Event_PerformTimelineMoment(self, self, timeline, line->FindExactMoment(20));
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].unit, 0);  // script 2 is scr_jump
    EXPECT_EQ(Calls()[1].unit, 2);  // script 0 is scr_move
    TimeLine_FreeAll();
}
