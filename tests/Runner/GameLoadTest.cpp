// Loading a whole written game: every chunk family, a test link record
// bound to the code chunks, the game's preparation, damaged games refused
// with a message and exit status 1, and the runner program itself started
// on a written file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/CodeLoadTestSupport.h"
#include "Code/Code_Constant.h"
#include "Code/StackTrace.h"
#include "Graphics/TexturePages.h"
#include "TimeLine/TimeLine_Main.h"
#include "Option/Options.h"
#include "Platform/PlatformPaths.h"
#include "support/CodeChunkWriter.h"
#include "support/GeneralChunkWriter.h"
#include "Runner/RunnerProgramRun.h"
#include "game/GameUnits.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "support/Scopes.h"

extern char** environ;

namespace {

// ============================================================== the game

std::vector<CInstance*>& GlobalRuns()
{
    static std::vector<CInstance*> runs;
    return runs;
}

void InitGlobals(CInstance* self, CInstance*) { GlobalRuns().push_back(self); }
void NoEvent(CInstance*, CInstance*) {}

const SCompiledFunction kFunctions[] = {
    {"lcl_Script_scr_jump", NoEvent},
    {"lcl_Global_init", InitGlobals},
    {"lcl_Script_scr_move", NoEvent},
};

SStackTraceFrame* TraceHead = nullptr;

// The link record's references: the game's variables in slot order, then
// built-in variables of id -1, then functions.
SCompiledReference RefLives, RefHp, RefScore, RefX, RefNoBuiltin;
SCompiledReference RefShowText, RefJump, RefUnknown;
SCompiledReference* VariableRefs[] = {&RefLives, &RefHp, &RefScore, &RefX, &RefNoBuiltin, nullptr};
SCompiledReference* FunctionRefs[] = {&RefShowText, &RefJump, &RefUnknown, nullptr};

void FillLink(SCompiledCodeLink* link)
{
    RefLives = {"coins", 0};
    RefHp = {"hp", 1};
    RefScore = {"score", -1};
    RefX = {"x", -1};
    RefNoBuiltin = {"no_such_builtin", -1};
    RefShowText = {"show_text", 0};
    RefJump = {"scr_jump", 0};
    RefUnknown = {"unknown_function", 0};
    *link = SCompiledCodeLink{nullptr, 0, 1, 2, 3, VariableRefs, FunctionRefs, kFunctions, &TraceHead};
}

// What a written game holds; damages change it before it is built.
struct SGame {
    SWrittenCode code;
    std::vector<std::optional<SWrittenScript>> scripts;
    std::vector<int32_t> globalInit;
};

// Three code entries; "coins" (global 0), "hp" and "speed" (instance 1 and
// 2) and "score" and "arguments" (looked up) have occurrences, and so have
// the built-in show_text and the script scr_jump.
SGame DefaultGame()
{
    const uint32_t push = 0x40050000;
    const uint32_t call = 0x59020000;
    SGame game;
    game.code.globalCount = 1;
    game.code.instanceCount = 3;
    game.code.entries = {{"lcl_Script_scr_jump", {push, 0, call, 0, 0x1D000000}},
                         {"lcl_Global_init", {push, 0, push, 0, push, 0, push, 0}},
                         {"lcl_Script_scr_move", {push, 0, call, 0, push, 0}}};
    game.code.variables = {{"coins", -5, 0, {{1, 0}, {0, 0}}},
                           {"hp", -1, 1, {{1, 2}}},
                           {"speed", -1, 2, {{1, 4}}},
                           {"score", -1, -6, {{1, 6}}},
                           {"arguments", -1, -6, {{2, 4}}}};
    game.code.functions = {{"show_text", 0, 0, {{0, 2}}}, {"scr_jump", 0, 0, {{2, 2}}}};
    game.code.scriptLocals = {{"lcl_Script_scr_move", {"i", "j"}}};
    game.scripts = {SWrittenScript{"scr_move", 2}, std::nullopt, SWrittenScript{"scr_jump", 0}};
    game.globalInit = {1};
    return game;
}

std::array<int16_t, 11> PageEntry(int16_t page) { return {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, page}; }

std::vector<uint8_t> BuildGame(const SGame& game, int32_t roomCode = -1)
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.version = 15;  // the newer code format
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    SOptionsChunkFields options;
    options.constants = {{"LIVES", "3"}, {"START_ROOM", "1"}};
    writer.AddChunk("OPTN", OptionsChunk(options));
    writer.AddChunk("SCPT", ScriptChunk(game.scripts));
    writer.AddChunk("GLOB", GlobalInitChunk(game.globalInit));
    CodeChunks_Add(&writer, game.code);
    SWrittenRoom room;
    room.name = "room_start";
    room.creationCode = roomCode;
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    writer.AddChunk("TPAG", TexturePageChunk({PageEntry(1), PageEntry(0)}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, {1}}, {0, 5, {2}}}, true));
    return CodeChunks_Build(writer, game.code);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// `runner -game path` in this process, with a private save area and the
// test's link record.
int32_t RunInProcess(const CTempDir& dir, const std::string& path)
{
    CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
    Platform_MarkFoldersStale();
    Runner_LinkFiller = FillLink;
    std::string program = "runner", option = "-game", game = path;
    char* argv[] = {program.data(), option.data(), game.data()};
    const int32_t status = Runner_LoadAndPrepareFromCommandLine(3, argv);
    Platform_MarkFoldersStale();
    return status;
}

} // namespace

// ========================================================== a whole game

TEST(GameLoad, AWrittenGameIsBoundToItsLinkRecord)
{
    CTempDir dir;
    const std::vector<uint8_t> file = BuildGame(DefaultGame());
    WriteFile(dir.File("game.ios"), file);
    CCodeLoadScope scope;
    GlobalRuns().clear();
    ASSERT_EQ(RunInProcess(dir, dir.File("game.ios")), 0) << scope.load.Errors();
    EXPECT_TRUE(Contains(scope.load.Debug(), "Loaded and prepared the game " + dir.File("game.ios") + " (" +
                                                 std::to_string(file.size()) + " bytes)\n"))
        << scope.load.Debug();
    EXPECT_EQ(scope.load.Errors(), "");

    // The link record: the game's variables by their place in the variable
    // list, built-in variables by index, an unknown name a new place;
    // functions by call id, an unknown one -1.
    EXPECT_EQ(RefLives.id, 100000);
    EXPECT_EQ(RefHp.id, 100001);
    EXPECT_EQ(RefScore.id, Variable_BuiltIn_Find("score"));
    EXPECT_EQ(RefX.id, Variable_BuiltIn_Find("x"));
    EXPECT_EQ(RefNoBuiltin.id, 100002);
    EXPECT_EQ(RefShowText.id, CCodeStateGuard::BuiltinId("show_text"));
    EXPECT_EQ(RefJump.id, 100002);
    EXPECT_EQ(RefUnknown.id, -1);
    EXPECT_EQ(StackTrace_Head, &TraceHead);
    // The link record's counts replace the variable chunk's.
    EXPECT_EQ(Code_GlobalVariableCount, 1);
    EXPECT_EQ(Code_InstanceVariableCount, 2);
    EXPECT_EQ(Code_LocalVariableCount, 0);
    EXPECT_EQ(Code_Variable_FindInstanceSlot("hp"), 1);
    EXPECT_EQ(Code_Variable_FindGlobalSlot("coins"), 0);

    // The bytecode: variable and function ids along their chains.
    const SGame game = DefaultGame();
    const struct {
        SBytecodePlace place;
        int32_t id;
    } bound[] = {
        {{1, 0}, 100000},   {{0, 0}, 100000}, {{1, 2}, 100001}, {{1, 4}, 100002},
        {{1, 6}, Variable_BuiltIn_Find("score")}, {{2, 4}, 10100000}, {{0, 2}, RefShowText.id}, {{2, 2}, 100002},
    };
    for (const auto& b : bound)
        EXPECT_EQ(ImageWord(CodeChunks_PlaceOffset(file, game.code, b.place) + 4), uint32_t(b.id))
            << b.place.entry << ":" << b.place.word;
    EXPECT_STREQ(Code_Variable_GetNameForScope("lcl_Script_scr_move", kVariableScopeLocal, 100001), "j");

    // Scripts by name and index, bound to the function table.
    EXPECT_EQ(Script_Find("scr_move"), 0);
    EXPECT_EQ(Script_Find("scr_jump"), 2);
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_EQ(Script_Data(0)->compiled, &kFunctions[2]);
    EXPECT_EQ(Script_Data(2)->compiled, &kFunctions[0]);
    ASSERT_EQ(GlobalRuns().size(), 1u);
    EXPECT_EQ(GlobalRuns()[0], reinterpret_cast<CInstance*>(GlobalObject));

    // Constants, texture pages, the global object and instances.
    EXPECT_NE(Code_Constant_Find("LIVES"), nullptr);
    EXPECT_NE(Code_Constant_Find("START_ROOM"), nullptr);
    ASSERT_EQ(Texture_PageIds.count, 2);
    EXPECT_EQ(Texture_GetEntry(Texture_PageIds.ids[1])->extraValue, 5u);
    ASSERT_NE(GlobalObject, nullptr);
    EXPECT_EQ(GlobalObject->slotCount, 2u);
    auto* instance = new CInstance(100001, -1, false, 0, 0);
    EXPECT_EQ(instance->slotCount, 2u);
    delete instance;
    Code_Constant_Free();
    Texture_FreeAll();
}

// A game loaded again after its data was freed makes its rooms' code
// entries anew: the table holds one load's entries, not every load's.
// Freeing also empties the code chunks' tables and the time lines, those
// a running game made included.
TEST(GameLoad, FreeingTheGameEmptiesTheCodeEntryTable)
{
    CTempDir dir;
    WriteFile(dir.File("game.ios"), BuildGame(DefaultGame(), 1));
    for (int32_t load = 0; load < 3; ++load) {
        CCodeLoadScope scope;
        ASSERT_EQ(RunInProcess(dir, dir.File("game.ios")), 0) << scope.load.Errors();
        ASSERT_EQ(Code_Table.count, 1) << "load " << load;
        ASSERT_NE(Code_GetEntry(0), nullptr);
        EXPECT_EQ(Code_GetEntry(0)->codeIndex, 1);
        ASSERT_NE(Code_Chunks.entries, nullptr);
        ASSERT_EQ(TimeLine_Add(), 0);
        Runner_FreeGameData();
        EXPECT_EQ(Code_Table.count, 0);
        EXPECT_EQ(Code_GetEntry(0), nullptr);
        EXPECT_EQ(Code_Chunks.entries, nullptr);
        EXPECT_EQ(Code_GlobalVariableCount, 0);
        EXPECT_EQ(TimeLine_Count(), 0);
        Code_Constant_Free();
        Texture_FreeAll();
    }
}

// ========================================================= damaged games

// Every damage ends `runner -game` with status 1 and the messages given,
// under the sanitizers and without a read or write outside the file.
TEST(GameLoad, DamagedGamesAreRefused)
{
    struct SCase {
        const char* name;
        void (*damage)(SGame* game);
        const char* failure;
        const char* said;
    };
    const SCase cases[] = {
        {"script code index outside the function table", [](SGame* g) { g->scripts[0]->code = 3; },
         "Failed to compile the scripts.", "The code index 3 lies outside the compiled function table (3 entries)."},
        {"global initialisation outside the function table", [](SGame* g) { g->globalInit = {1, 30}; },
         "Failed to compile the scripts.", "The code index 30 lies outside the compiled function table"},
        {"variable that does not resolve", [](SGame* g) { g->code.variables[3].name = "nowhere"; },
         "Failed to load the game", "Unable to find variable nowhere"},
        {"function that does not resolve", [](SGame* g) { g->code.functions[0].name = "nothing_at_all"; },
         "Failed to load the game", "Unable to find function nothing_at_all"},
        {"occurrence outside the bytecode", [](SGame* g) { g->code.variables[1].firstWritten = 8; },
         "Failed to load the game", "occurrence 1 of hp, at offset 8, lies outside the bytecode"},
        {"function chain past its end",
         [](SGame* g) {
             g->code.functions[1].countWritten = 2;
             g->code.entries[2].words[3] = 0x00100000;
         },
         "Failed to load the game", "occurrence 2 of scr_jump"},
    };
    for (const SCase& c : cases) {
        CTempDir dir;
        SGame game = DefaultGame();
        c.damage(&game);
        WriteFile(dir.File("game.ios"), BuildGame(game));
        CCodeLoadScope scope;
        EXPECT_EQ(RunInProcess(dir, dir.File("game.ios")), 1) << c.name;
        const std::string said = scope.load.Errors() + scope.load.Debug();
        EXPECT_TRUE(Contains(said, c.failure)) << c.name << "\n" << said;
        EXPECT_TRUE(Contains(said, c.said)) << c.name << "\n" << said;
        EXPECT_FALSE(Contains(said, "Loaded and prepared")) << c.name;
        Code_Constant_Free();
        Texture_FreeAll();
    }
}

// ===================================================== the runner program

namespace {

// The program has no compiled code and registers no built-ins: its game
// calls only scripts and looks up only its own variables.
SGame ProgramGame()
{
    SGame game = DefaultGame();
    game.code.variables[3].name = "hp";
    game.code.functions[0].name = "scr_move";
    // The program binds the game's own units by index and refuses a file
    // whose entries name other units, so the entries take the units' names.
    // Code 1 is a script there: nothing may run it as global initialisation.
    for (size_t i = 0; i < game.code.entries.size(); ++i) {
        for (SWrittenScriptLocals& locals : game.code.scriptLocals)
            if (locals.script == game.code.entries[i].name) locals.script = kGameUnits[i].name;
        game.code.entries[i].name = kGameUnits[i].name;
    }
    game.globalInit.clear();
    return game;
}

} // namespace

// A game in a folder and a file of mixed-case names, given by its path.
TEST(GameLoad, TheRunnerProgramLoadsAWrittenGame)
{
    CTempDir dir;
    ASSERT_EQ(mkdir(dir.File("MyGame").c_str(), 0700), 0);
    const std::string path = dir.File("MyGame/Game.ios");
    const std::vector<uint8_t> file = BuildGame(ProgramGame());
    WriteFile(path, file);
    const std::string log = dir.File("debug.txt");
    const SProgramRun run = RunRunnerProgram(dir, {"-game", path, "-headless", "-debugoutput", log});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string said = ReadWholeFile(log);
    EXPECT_TRUE(Contains(said, "PrepareGame()\n")) << said;
    EXPECT_TRUE(Contains(said, "Run_Start\n")) << said;
}

// The program binds its compiled units to the file's entries by index: a
// file whose entry 0 names another unit was written for another game, and
// is refused before anything of it runs.
TEST(GameLoad, TheRunnerProgramRefusesAFileWhoseEntriesNameOtherUnits)
{
    CTempDir dir;
    SGame game = ProgramGame();
    game.code.entries[0].name = "lcl_Script_from_another_game";
    WriteFile(dir.File("game.ios"), BuildGame(game));
    const SProgramRun run = RunRunnerProgram(dir, {"-game", dir.File("game.ios"), "-headless"});
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string refusal = "The data file " + dir.File("game.ios") +
                                " names code entry 0 \"lcl_Script_from_another_game\" where the game's compiled "
                                "code has \"" + kGameUnits[0].name + "\": it was not written for this game\n";
    EXPECT_TRUE(Contains(run.output, refusal)) << run.output;
    EXPECT_TRUE(Contains(run.output, "Failed to load the game")) << run.output;
    EXPECT_FALSE(Contains(run.output, "Run_Start")) << run.output;
}

// In the program a fatal load error ends the process at once.
TEST(GameLoad, TheRunnerProgramRefusesADamagedGame)
{
    CTempDir dir;
    SGame game = ProgramGame();
    game.code.variables[3].name = "nowhere";
    WriteFile(dir.File("game.ios"), BuildGame(game));
    const SProgramRun run = RunRunnerProgram(dir, {"-game", dir.File("game.ios")});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "Unable to find variable nowhere")) << run.output;
    EXPECT_FALSE(Contains(run.output, "Run_Start")) << run.output;
}
