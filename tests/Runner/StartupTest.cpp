// The runner's start-up sequence, stop and restart: the built-in groups in
// their order, the command-line text a start builds and reuses, the text a
// restart prepares, and whole start, run, stop and restart cycles over a
// written data file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Extension/Extension_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Runner/LoadTestSupport.h"
#include "Runner/Loomcraft.h"
#include "support/DataFileWriter.h"
#include "support/ExtensionChunkWriter.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "support/Scopes.h"

namespace {

char* Copy(const std::string& text)
{
    return String_Duplicate(text.c_str());
}

std::string Text(const char* text)
{
    return text != nullptr ? text : "<null>";
}

void Replace(char** slot, const char* text)
{
    MemoryManager_Free(*slot);
    *slot = text != nullptr ? String_Duplicate(text) : nullptr;
}

// The shell-shared start-up values, put back as they were at the end.
class CStartupStateGuard {
public:
    CStartupStateGuard()
        : m_count(Runner_ArgumentCount), m_arguments(Runner_Arguments), m_line(Runner_CommandLine),
          m_restart(Runner_RestartPending), m_addGame(Runner_AddGameOption), m_chained(Run_ChainedGame),
          m_exit(Runner_ExitGame)
    {
        Runner_CommandLine = nullptr;
        Runner_ExitGame = nullptr;
        Runner_RestartPending = false;
        Runner_AddGameOption = true;
        Run_ChainedGame = false;
    }
    ~CStartupStateGuard()
    {
        for (char** slot : {&Runner_CommandLine, &Runner_PendingGame, &Runner_PendingExitGame,
                            &Runner_PendingSaveFolder, &Runner_ExitGame})
            Replace(slot, nullptr);
        Runner_ArgumentCount = m_count;
        Runner_Arguments = m_arguments;
        Runner_CommandLine = m_line;
        Runner_RestartPending = m_restart;
        Runner_AddGameOption = m_addGame;
        Run_ChainedGame = m_chained;
        Runner_ExitGame = m_exit;
    }

private:
    int32_t m_count;
    char** m_arguments;
    char* m_line;
    bool m_restart;
    bool m_addGame;
    bool m_chained;
    char* m_exit;
};

} // namespace

// ============================================================ built-ins

TEST(Startup, BuiltinGroupsRegisterInOrder)
{
    CLoadStateGuard load;
    const SBuiltinTable saved = Code_Function_Table;
    Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
    InitLCLFunctions();
    EXPECT_EQ(WithoutGamepadStart(load.Debug()),
              "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound.."
              "Physics..Gamepad..Buffers..Networking..Shaders..Ruvo..Fini\n");
    // The game group: motion, then collision.
    int32_t collision = -1, motion = -1;
    EXPECT_TRUE(Code_Function_Find("collision_point", &collision));
    EXPECT_TRUE(Code_Function_Find("move_towards_point", &motion));
    EXPECT_LT(motion, collision);
    Code_Function_Free();
    Code_Function_Table = saved;
}

// ============================================================== restart

TEST(Startup, PrepareRestartNamesTheNextGame)
{
    const std::string tooLong(kRunnerRestartLineSize, 'g');
    struct SCase {
        const char* pending;
        const char* pendingExit;
        const char* exitGame;
        const char* line;  // null: the text stays as it was
        bool chained;
        bool restart;
        bool exitKept;
    };
    const SCase cases[] = {
        {"next.ios", "back.ios", nullptr, "-game \"next.ios\" -exit \"back.ios\"", true, true, false},
        {"next.ios", nullptr, "home.ios", "-game \"next.ios\"", true, true, true},
        {nullptr, nullptr, "home.ios", "-game \"home.ios\"", false, true, false},
        {nullptr, nullptr, nullptr, nullptr, true, false, false},
        // A name that does not fit is refused, not cut: the game ends as
        // if nothing were pending.
        {tooLong.c_str(), nullptr, nullptr, nullptr, true, false, false},
    };
    for (const SCase& c : cases) {
        CLoadStateGuard load;
        CStartupStateGuard state;
        Replace(&Runner_CommandLine, "-game \"first.ios\" ");
        Replace(&Runner_PendingGame, c.pending);
        Replace(&Runner_PendingExitGame, c.pendingExit);
        Replace(&Runner_ExitGame, c.exitGame);
        Replace(&Runner_PendingSaveFolder, "chained-saves");
        Run_ChainedGame = true;
        Runner_PrepareRestart();
        EXPECT_EQ(Text(Runner_CommandLine), c.line != nullptr ? c.line : "-game \"first.ios\" ") << Text(c.pending);
        EXPECT_EQ(Run_ChainedGame, c.chained) << Text(c.pending);
        EXPECT_EQ(Runner_RestartPending, c.restart) << Text(c.pending);
        EXPECT_EQ(Runner_PendingGame, nullptr);
        EXPECT_EQ(Runner_PendingExitGame, nullptr);
        EXPECT_EQ(Runner_ExitGame != nullptr, c.exitKept) << Text(c.pending);
        // Returning to the exit game drops the chained run's save folder.
        EXPECT_EQ(Runner_PendingSaveFolder == nullptr, c.exitGame != nullptr && c.pending == nullptr);
        EXPECT_EQ(load.Errors().find("refused") != std::string::npos, c.pending == tooLong.c_str());
    }
}

// A name given to the next start, as the game to run next or as the game
// to return to, comes back from the prepared text as the one value of its
// option. A name that no token can carry is refused like one that does not
// fit, so that a quote inside it can never turn its tail into options.
TEST(Startup, PrepareRestartCarriesEachNameAsOneTokenOrRefusesIt)
{
    CTempDir dir;
    const std::string injected = "next.ios\" -output \"" + dir.File("injected.log");
    struct SCase {
        std::string name;
        bool carried;
    };
    const SCase cases[] = {
        {"my next game.ios", true},
        {"C:\\games\\next\\", true},
        {"", true},
        {"a\"b.ios", false},
        {injected, false},
        {std::string(kRunnerRestartLineSize, 'n'), false},
    };
    for (const bool pending : {true, false}) {
        for (const SCase& c : cases) {
            const std::string what = (pending ? "pending " : "exit ") + c.name.substr(0, 40);
            CLoadStateGuard load;
            CStartupStateGuard state;
            Replace(&Runner_CommandLine, "-game \"first.ios\" ");
            Replace(pending ? &Runner_PendingGame : &Runner_ExitGame, c.name.c_str());
            Runner_PrepareRestart();
            EXPECT_EQ(Runner_RestartPending, c.carried) << what;
            if (!c.carried) {
                EXPECT_EQ(Text(Runner_CommandLine), "-game \"first.ios\" ") << what;
                EXPECT_NE(load.Errors().find("refused"), std::string::npos) << what;
                continue;
            }
            Runner_ParseCommandLine(Runner_CommandLine);
            ASSERT_EQ(Runner_ParameterCount(), 2) << what << ": " << Text(Runner_CommandLine);
            EXPECT_EQ(Text(GameDataPath), c.name) << what;
            EXPECT_EQ(Console_OutputLogFile, nullptr) << what;
        }
    }
}

// ============================================================ whole runs

namespace {

// A game of one room at speed 30, written into a private folder, with the
// save area there too; the clock is driven by hand so that no frame waits.
class RunnerCycleTest : public ::testing::Test {
protected:
    static int64_t Clock() { return s_now += 1000; }
    static void Sleeper(int64_t microseconds) { s_now += microseconds; }

    void SetUp() override
    {
        m_margin = Timing_GetSleepMargin();
        Timing_SetClock(Clock);
        Timing_SetSleeper(Sleeper);
        Timing_SetSleepMargin(0);
        m_gamePath = m_dir.File("game.ios");
        WriteGame(m_gamePath);
        Replace(&GameDataPath, m_gamePath.c_str());
        Platform_MarkFoldersStale();
    }
    void TearDown() override
    {
        Platform_MarkFoldersStale();
        Timing_SetSleepMargin(m_margin);
        Timing_SetClock(nullptr);
        Timing_SetSleeper(nullptr);
        Timing_Init();
    }

    static void WriteGame(const std::string& path)
    {
        CDataFileWriter writer;
        SGeneralChunkFields general;
        general.roomOrder = {0};
        writer.AddChunk("GEN8", GeneralChunk(general));
        writer.AddChunk("OPTN", OptionsChunk(SOptionsChunkFields()));
        SWrittenRoom room;
        room.name = "room_first";
        writer.AddChunk("ROOM", RoomChunk_Write({room}, 2));
        const std::vector<uint8_t> bytes = writer.Build();
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }

    // What the shell's run state does until the loop stops by itself, at
    // most `ticks` times; answers the ticks that ran.
    static int32_t Run(int32_t ticks)
    {
        int32_t ran = 0;
        while (Run_Running && ran < ticks) {
            Runner_Tick();
            ++ran;
        }
        return ran;
    }

    static inline int64_t s_now = 0;
    CTempDir m_dir;
    CEnvironmentScope m_dataHome{"XDG_DATA_HOME", m_dir.File("data-home").c_str()};
    CLoadStateGuard m_load;
    CStartupStateGuard m_state;
    std::string m_gamePath;
    int32_t m_margin = 0;
};

} // namespace

TEST_F(RunnerCycleTest, AStartBuildsTheCommandLineOnceAndReusesIt)
{
    std::string program = "/opt/runner/runner", audio = "-noaudio", spaced = "two words";
    char* argv[] = {program.data(), audio.data(), spaced.data()};
    Runner_ArgumentCount = 3;
    Runner_Arguments = argv;
    Runner_Start();
    const std::string expected = "-noaudio \"two words\" -game \"" + m_gamePath + "\" ";
    EXPECT_EQ(Text(Runner_CommandLine), expected);
    EXPECT_TRUE(AudioDisabled);
    EXPECT_NE(m_load.Debug().find("CommandLine: " + expected + "\n"), std::string::npos);
    Run_Running = false;
    Runner_Stop();

    // A second start parses the same text, whatever the arguments now are.
    Runner_ArgumentCount = 1;
    AudioDisabled = false;
    Runner_Start();
    EXPECT_EQ(Text(Runner_CommandLine), expected);
    EXPECT_TRUE(AudioDisabled);
    Run_Running = false;
    Runner_Stop();
    AudioDisabled = false;
}

TEST_F(RunnerCycleTest, AnOverlongCommandLineIsRefused)
{
    // Each argument is a token of its own; together they do not fit.
    std::string program = "runner", third(kRunnerCommandLineSize / 3, 'x');
    char* argv[] = {program.data(), third.data(), third.data(), third.data()};
    Runner_ArgumentCount = 4;
    Runner_Arguments = argv;
    Runner_Start();
    EXPECT_EQ(Runner_CommandLine, nullptr);
    EXPECT_NE(m_load.Errors().find("The command line does not fit in 8191 bytes; refused\n"), std::string::npos);
    Run_Running = false;
    Runner_Stop();
}

// A process argument that no token can carry refuses the whole text, as
// one that does not fit does: the quoted words inside it never become an
// option of their own.
TEST_F(RunnerCycleTest, AnArgumentNoTokenCanCarryRefusesTheCommandLine)
{
    std::string program = "runner", injected = "x \"-output\" " + m_dir.File("injected.log");
    char* argv[] = {program.data(), injected.data()};
    Runner_ArgumentCount = 2;
    Runner_Arguments = argv;
    Runner_Start();
    EXPECT_EQ(Runner_CommandLine, nullptr);
    EXPECT_EQ(Console_OutputLogFile, nullptr);
    EXPECT_NE(m_load.Errors().find("holds a double quotation mark; refused\n"), std::string::npos) << m_load.Errors();
    EXPECT_NE(m_load.Errors().find("The command line cannot carry one of its names; refused\n"), std::string::npos);
    Run_Running = false;
    Runner_Stop();
}

// A stopped game's extension packages go with it: the next game, which may
// have no extension chunk to replace them, must not prepare them again.
TEST_F(RunnerCycleTest, AStopForgetsTheGamesExtensionPackages)
{
    std::string program = "runner";
    char* argv[] = {program.data()};
    Runner_ArgumentCount = 1;
    Runner_Arguments = argv;
    Runner_Start();
    Runner_StartupStage();
    ASSERT_TRUE(Run_Running) << m_load.Errors();

    SWrittenExtensionPackage package;
    package.text1 = "Pkg";
    CDataFileWriter writer;
    writer.AddChunk("EXTN", ExtensionChunk_Write({package}));
    std::vector<uint8_t> bytes = writer.Build();
    // The loader checks offsets against the image it reads from.
    uint8_t* image = GameDataImage;
    const uint32_t imageSize = GameDataImageSize;
    GameDataImage = bytes.data();
    GameDataImageSize = uint32_t(bytes.size());
    const bool loaded = Extension_Load(bytes.data() + 16, uint32_t(bytes.size() - 16), bytes.data());
    GameDataImage = image;
    GameDataImageSize = imageSize;
    ASSERT_TRUE(loaded);
    ASSERT_EQ(Extension_Packages.count, 1);

    Run_PendingRoom = kRoomChangeEndGame;
    Run(1);
    Runner_Stop();
    EXPECT_EQ(Extension_Packages.count, 0);
}

TEST_F(RunnerCycleTest, StartRunStopAndStartAnotherGame)
{
    std::string program = "runner";
    char* argv[] = {program.data()};
    Runner_ArgumentCount = 1;
    Runner_Arguments = argv;

    Runner_Start();
    EXPECT_FALSE(Runner_FirstStagePending);
    EXPECT_GT(Code_Function_Table.count, 0);
    Runner_StartupStage();
    ASSERT_TRUE(Run_Running) << m_load.Errors();
    ASSERT_NE(Run_CurrentRoom, nullptr);
    EXPECT_EQ(Run_CurrentRoom->speed, 30);
    EXPECT_EQ(Run(3), 3);
    EXPECT_TRUE(Run_Running);

    // zqg_player_run: the frame ends the game and the stop prepares the
    // start of the requested one.
    Runner_PendingGame = Copy(m_gamePath);
    EXPECT_EQ(Run(3), 1);
    Runner_Stop();
    EXPECT_EQ(Run_CurrentRoom, nullptr);
    EXPECT_EQ(Code_Function_Table.count, 0);
    EXPECT_EQ(GameDataImage, nullptr);
    ASSERT_TRUE(Runner_RestartPending);
    EXPECT_TRUE(Run_ChainedGame);
    EXPECT_EQ(Text(Runner_CommandLine), "-game \"" + m_gamePath + "\"");

    // The restart is a whole start again: modules, data file, both stages;
    // a fatal error that ended the last game does not silence this one's.
    Runner_RestartPending = false;
    Error_Quitting = true;
    Runner_Start();
    EXPECT_FALSE(Error_Quitting);
    Runner_StartupStage();
    ASSERT_TRUE(Run_Running) << m_load.Errors();
    EXPECT_NE(Run_CurrentRoom, nullptr);
    EXPECT_EQ(Run(2), 2);
    Run_PendingRoom = kRoomChangeEndGame;
    EXPECT_EQ(Run(3), 1);
    Runner_Stop();
    EXPECT_FALSE(Runner_RestartPending);
    EXPECT_EQ(Code_Function_Table.count, 0);
    Run_PendingRoom = kRoomChangeNone;
}
