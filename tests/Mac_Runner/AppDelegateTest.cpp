// The application delegate's state machine without a window: a fake runner
// records the calls the machine makes and plays the game's part (start,
// end, restart), and an injected clock drives the splash timings.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"

namespace {

// ============================================================ the fakes

struct SFakeRunner {
    std::vector<std::string> calls;
    bool gameStarts = true;       // the second stage sets Run_Running
    int32_t ticksToEnd = -1;      // the game ends at this tick (-1: never)
    int32_t restartsOnStop = 0;   // stops that prepare a restart
    double stageClock = -1.0;     // the clock when the second stage ran
};
SFakeRunner g_fake;
double g_now = 0.0;

double FakeClock() { return g_now; }
void FakeStart() { g_fake.calls.push_back("start"); }
void FakeStage()
{
    g_fake.calls.push_back("stage");
    g_fake.stageClock = g_now;
    Run_Running = g_fake.gameStarts;
}
int32_t FakeTick()
{
    g_fake.calls.push_back("tick");
    if (g_fake.ticksToEnd > 0 && --g_fake.ticksToEnd == 0) Run_Running = false;
    return 60;
}
void FakeStop()
{
    g_fake.calls.push_back("stop");
    if (g_fake.restartsOnStop > 0) {
        --g_fake.restartsOnStop;
        Runner_RestartPending = true;
    }
}

// A console that keeps what it is given, for the messages of the machine.
class CKeptConsole : public tagIConsole {
public:
    bool IsAvailable() override { return true; }
    void Output(const char* format, ...) override
    {
        char line[1024];
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        text += line;
    }
    std::string text;
};

// Every flag the machine shares with the runner back at its process start,
// and put back afterwards.
class AppDelegateTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_fake = SFakeRunner{};
        g_now = 100.0;
        Run_Running = false;
        Run_Paused = false;
        Run_ChainedGame = false;
        Runner_RestartPending = true;
        Runner_FirstRun = true;
        Runner_AddGameOption = true;
        Runner_Headless = false;
        DebugConsole = &m_console;
        ErrorConsole = &m_console;
        SilentConsole = &m_console;
        SetArguments({});
        SetDataPath(m_dir.File("game.ios"));
        m_delegate.setRunnerCalls({FakeStart, FakeStage, FakeTick, FakeStop});
        m_delegate.setClock(FakeClock);
    }
    void TearDown() override
    {
        MemoryManager_Free(GameDataPath);
        GameDataPath = nullptr;
        Runner_ArgumentCount = 0;
        Runner_Arguments = nullptr;
        Run_Running = false;
        Run_ChainedGame = false;
        Runner_RestartPending = true;
    }

    void SetArguments(std::vector<std::string> arguments)
    {
        m_arguments = std::move(arguments);
        m_arguments.insert(m_arguments.begin(), "runner");
        m_argv.clear();
        for (std::string& argument : m_arguments) m_argv.push_back(argument.data());
        Runner_ArgumentCount = int32_t(m_argv.size());
        Runner_Arguments = m_argv.data();
    }
    void SetDataPath(const std::string& path)
    {
        MemoryManager_Free(GameDataPath);
        GameDataPath = static_cast<char*>(MemoryManager_Alloc(path.size() + 1, __FILE__, __LINE__, false));
        memcpy(GameDataPath, path.c_str(), path.size() + 1);
    }
    void WriteDataFile(const std::string& name)
    {
        FILE* file = fopen(m_dir.File(name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs("FORM", file);
        fclose(file);
        SetDataPath(m_dir.File(name));
    }

    // Ticks, the clock moving `step` seconds after each, until the state is
    // `state` (at most `limit` ticks); false when it never got there.
    bool TickUntil(int32_t state, double step, int32_t limit = 1000)
    {
        for (int32_t i = 0; i < limit && m_delegate.engineState() != state; ++i) {
            m_delegate.timerFunc();
            g_now += step;
        }
        return m_delegate.engineState() == state;
    }
    // A game running in state 11: data file, start, splash, second stage.
    void RunToRunState()
    {
        WriteDataFile("game.ios");
        m_delegate.startGame();
        ASSERT_TRUE(TickUntil(kMacStateRun, 1.0));
        g_fake.calls.clear();
    }

    CConsoleStateGuard m_consoles;
    CKeptConsole m_console;
    CTempDir m_dir;
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    Mac_RunnerAppDelegate m_delegate{false};
};

std::vector<std::string> Calls(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

} // namespace

// ============================================================== the launch

// The first parse reads every process argument back as one token. An
// argument that no token can carry ends the program before anything
// starts, so that a quote inside it never turns its tail into options.
TEST_F(AppDelegateTest, LaunchCarriesEachArgumentAsOneTokenOrRefusesIt)
{
    struct SCase {
        std::string argument;
        const char* refusal;  // null: carried
    };
    const SCase cases[] = {
        {"my game.ios", nullptr},
        {"C:\\games\\", nullptr},
        {"", nullptr},
        {"a\"b.ios", "holds a double quotation mark; refused"},
        {"next.ios\" -output \"" + m_dir.File("injected.log"), "holds a double quotation mark; refused"},
        {std::string(kRunnerTokenBufferSize, 'n'), "is longer than 4095 characters; refused"},
    };
    WriteDataFile("game.ios");
    for (const SCase& c : cases) {
        const std::string what = c.argument.substr(0, 40);
        Mac_RunnerAppDelegate delegate(false);
        delegate.setRunnerCalls({FakeStart, FakeStage, FakeTick, FakeStop});
        m_console.text.clear();
        SetArguments({c.argument});
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(Console_OutputLogFile, nullptr) << what;
        if (c.refusal != nullptr) {
            EXPECT_EQ(delegate.engineState(), kMacStateQuit) << what;
            EXPECT_EQ(delegate.exitStatus(), 1) << what;
            EXPECT_NE(m_console.text.find(c.refusal), std::string::npos) << what;
            continue;
        }
        EXPECT_EQ(delegate.engineState(), kMacStateStartRunner) << what;
        ASSERT_EQ(Runner_ParameterCount(), 2) << what;
        EXPECT_EQ(std::string(Runner_ParameterString(0)), "runner");
        EXPECT_EQ(std::string(Runner_ParameterString(1)), c.argument);
    }
    EXPECT_TRUE(g_fake.calls.empty());
}

// =========================================================== the data file

// Which state the data file leads to; a package name is compared exactly
// and in lower case.
TEST_F(AppDelegateTest, StartGameChoosesTheFirstStateFromTheDataFile)
{
    struct SCase {
        const char* file;
        int32_t state;
    };
    const SCase cases[] = {
        {"game.ios", kMacStateStartRunner},
        {"x.zip", kMacStateExpand},
        {"x.ZIP", kMacStateStartRunner},
        {"x.zip.ios", kMacStateStartRunner},
        {"zip", kMacStateStartRunner},
    };
    for (const SCase& c : cases) {
        WriteDataFile(c.file);
        m_delegate.startGame();
        EXPECT_EQ(m_delegate.engineState(), c.state) << c.file;
        EXPECT_TRUE(Runner_AddGameOption) << c.file;
    }
    // A data file loaded directly is named by its whole path from now on.
    EXPECT_EQ(std::string(Runner_GameFileName), m_dir.File("zip"));
    EXPECT_EQ(std::string(GameDataPath), m_dir.File("zip"));
}

// A package named on the command line that cannot be expanded: the
// program says so and ends with 1 (it never turns to downloading).
TEST_F(AppDelegateTest, APackageEndsTheProgramWithStatusOne)
{
    WriteDataFile("x.zip");
    m_delegate.startGame();
    m_delegate.timerFunc();
    EXPECT_EQ(m_delegate.engineState(), kMacStateQuit);
    EXPECT_TRUE(m_delegate.terminated());
    EXPECT_EQ(m_delegate.exitStatus(), 1);
    EXPECT_NE(m_console.text.find("the game package " + m_dir.File("x.zip") + " cannot be run"), std::string::npos)
        << m_console.text;
    EXPECT_TRUE(g_fake.calls.empty());
}

// With no data file nothing is downloaded unless the option asks for it
// (DevDownloadTest): the program ends with status 1 and the runner never
// starts.
TEST_F(AppDelegateTest, NoDataFileNamesThePathAndEndsWithStatusOne)
{
    struct SCase {
        std::vector<std::string> arguments;
        int32_t firstState;
        const char* said;
        bool namesThePath;
    };
    const SCase cases[] = {
        {{}, kMacStateQuit, "no game data file at ", true},
    };
    for (const SCase& c : cases) {
        Mac_RunnerAppDelegate delegate(false);
        delegate.setRunnerCalls({FakeStart, FakeStage, FakeTick, FakeStop});
        m_console.text.clear();
        Runner_RestartPending = true;
        Runner_AddGameOption = true;
        SetArguments(c.arguments);
        SetDataPath(m_dir.File("missing.ios"));
        delegate.startGame();
        EXPECT_EQ(delegate.engineState(), c.firstState);
        EXPECT_FALSE(Runner_AddGameOption);
        delegate.timerFunc();
        EXPECT_TRUE(delegate.terminated());
        EXPECT_EQ(delegate.exitStatus(), 1);
        EXPECT_NE(m_console.text.find(c.said), std::string::npos) << m_console.text;
        EXPECT_EQ(m_console.text.find(m_dir.File("missing.ios")) != std::string::npos, c.namesThePath)
            << m_console.text;
        EXPECT_TRUE(g_fake.calls.empty());
    }
}

// ============================================================== the splash

// The splash lasts 0.2 + 0.2 + 3.0 s of the delegate's clock before the
// second stage, whatever the tick rate; the states come in order.
TEST_F(AppDelegateTest, TheSplashLastsAtLeastThreePointFourSeconds)
{
    for (double step : {0.01, 0.25, 1.0}) {
        Mac_RunnerAppDelegate delegate(false);
        delegate.setRunnerCalls({FakeStart, FakeStage, FakeTick, FakeStop});
        delegate.setClock(FakeClock);
        g_fake = SFakeRunner{};
        Runner_RestartPending = true;
        WriteDataFile("game.ios");
        delegate.startGame();
        const double start = g_now;
        std::vector<int32_t> states = {delegate.engineState()};
        while (delegate.engineState() != kMacStateRun && g_now - start < 100.0) {
            delegate.timerFunc();
            if (delegate.engineState() != states.back()) states.push_back(delegate.engineState());
            g_now += step;
        }
        EXPECT_EQ(states, (std::vector<int32_t>{5, 6, 7, 8, 9, 11})) << step;
        EXPECT_GE(g_fake.stageClock - start, 3.4 - 1e-9) << step;
        EXPECT_LT(g_fake.stageClock - start, 3.4 + 5 * step) << step;
        EXPECT_EQ(g_fake.calls, Calls({"start", "stage"})) << step;
        EXPECT_FALSE(Runner_RestartPending);
        Run_Running = false;
    }
}

// Under -headless the splash states pass at once.
TEST_F(AppDelegateTest, HeadlessSkipsTheSplashWaits)
{
    Runner_Headless = true;
    WriteDataFile("game.ios");
    m_delegate.startGame();
    EXPECT_TRUE(TickUntil(kMacStateRun, 0.0, 5));
    EXPECT_EQ(g_fake.calls, Calls({"start", "stage"}));
    Runner_Headless = false;
}

// ======================================================= run, stop, restart

TEST_F(AppDelegateTest, AGameThatDoesNotStartEndsWithStatusOne)
{
    g_fake.gameStarts = false;
    WriteDataFile("game.ios");
    m_delegate.startGame();
    EXPECT_TRUE(TickUntil(kMacStateQuit, 1.0));
    m_delegate.timerFunc();
    EXPECT_TRUE(m_delegate.terminated());
    EXPECT_EQ(m_delegate.exitStatus(), 1);
    EXPECT_EQ(g_fake.calls, Calls({"start", "stage", "stop"}));
}

// The game ends without a restart: the runner stops once and the next tick
// terminates the application normally.
TEST_F(AppDelegateTest, AGameEndWithoutRestartQuits)
{
    RunToRunState();
    g_fake.ticksToEnd = 3;
    EXPECT_TRUE(TickUntil(kMacStateQuit, 0.0, 10));
    EXPECT_TRUE(m_delegate.terminated());
    EXPECT_EQ(m_delegate.exitStatus(), 0);
    EXPECT_EQ(g_fake.calls, Calls({"tick", "tick", "tick", "stop"}));
    EXPECT_TRUE(Runner_FirstRun);
}

// A restart is a full start (the stop freed every module) without the
// splash, and the first-run flag goes.
TEST_F(AppDelegateTest, ARestartStartsTheRunnerInFullAndRunsAgain)
{
    RunToRunState();
    g_fake.ticksToEnd = 1;
    g_fake.restartsOnStop = 1;
    m_delegate.timerFunc();
    EXPECT_EQ(m_delegate.engineState(), kMacStateSecondStage);
    EXPECT_FALSE(Runner_FirstRun);
    m_delegate.timerFunc();
    EXPECT_EQ(m_delegate.engineState(), kMacStateRun);
    m_delegate.timerFunc();
    EXPECT_EQ(g_fake.calls, Calls({"tick", "stop", "start", "stage", "tick"}));
    EXPECT_FALSE(Runner_RestartPending);
    EXPECT_EQ(m_delegate.exitStatus(), 0);
}

// A single step runs one frame of a paused game and leaves it paused.
TEST_F(AppDelegateTest, ASingleStepUnpausesForOneTick)
{
    RunToRunState();
    bool pausedDuringTick = true;
    static bool* seen;
    seen = &pausedDuringTick;
    m_delegate.setRunnerCalls({FakeStart, FakeStage, [] { *seen = Run_Paused; return int32_t(60); }, FakeStop});
    Run_Paused = true;
    m_delegate.setSingleStep(true);
    m_delegate.timerFunc();
    EXPECT_FALSE(pausedDuringTick);
    EXPECT_TRUE(Run_Paused);
    m_delegate.timerFunc();
    EXPECT_TRUE(pausedDuringTick);
}

// ==================================================== quitting and closing

// The quit and close handlers' decisions: while another game is to follow
// (restart pending or chained) they end only the running game (state 12);
// otherwise the window closes and the application quits (state 13). Both
// always clear Run_Running.
TEST_F(AppDelegateTest, CloseAndQuitHandlersDecideByTheRestartFlags)
{
    struct SCase {
        bool restartPending, chained, running;
        bool closeAllowed;
        int32_t stateAfterClose;
        bool quitAllowed;
        int32_t stateAfterQuit;
    };
    const SCase cases[] = {
        {false, false, false, true, kMacStateRun, true, kMacStateQuit},
        {false, false, true, true, kMacStateRun, true, kMacStateQuit},
        {true, false, false, false, kMacStateStop, false, kMacStateStop},
        {true, false, true, false, kMacStateStop, false, kMacStateStop},
        {false, true, false, false, kMacStateStop, false, kMacStateStop},
        {false, true, true, false, kMacStateStop, false, kMacStateStop},
        {true, true, true, false, kMacStateStop, false, kMacStateStop},
    };
    for (const SCase& c : cases) {
        const std::string name = std::to_string(c.restartPending) + std::to_string(c.chained) + std::to_string(c.running);
        Runner_RestartPending = c.restartPending;
        Run_ChainedGame = c.chained;
        Run_Running = c.running;
        m_delegate.enterState(kMacStateRun);
        EXPECT_EQ(m_delegate.windowShouldClose(), c.closeAllowed) << name;
        EXPECT_EQ(m_delegate.engineState(), c.stateAfterClose) << name;
        EXPECT_EQ(Run_Running, c.running && c.closeAllowed) << name;

        Run_Running = c.running;
        m_delegate.enterState(kMacStateRun);
        EXPECT_EQ(m_delegate.applicationShouldTerminate(), c.quitAllowed) << name;
        EXPECT_EQ(m_delegate.engineState(), c.stateAfterQuit) << name;
        EXPECT_FALSE(Run_Running) << name;
    }
    EXPECT_TRUE(m_delegate.applicationShouldTerminateAfterLastWindowClosed());
}

// Closing the window of a running game quits, and the runner is stopped on
// the way out, so the game's end and the shutdown's saving still run.
TEST_F(AppDelegateTest, ClosingTheWindowStopsTheRunnerAndQuits)
{
    RunToRunState();
    m_delegate.closeWindow();
    EXPECT_TRUE(m_delegate.terminated());
    EXPECT_EQ(m_delegate.engineState(), kMacStateQuit);
    EXPECT_EQ(m_delegate.exitStatus(), 0);
    EXPECT_EQ(g_fake.calls, Calls({"stop"}));
    m_delegate.terminate();
    EXPECT_EQ(g_fake.calls, Calls({"stop"}));
}

// Quitting while a chained game runs ends that game and starts the next.
TEST_F(AppDelegateTest, QuittingAChainedGameRestartsTheRunner)
{
    RunToRunState();
    Run_ChainedGame = true;
    m_delegate.terminate();
    EXPECT_FALSE(m_delegate.terminated());
    EXPECT_EQ(m_delegate.engineState(), kMacStateStop);
    m_delegate.timerFunc();
    EXPECT_EQ(m_delegate.engineState(), kMacStateSecondStage);
    EXPECT_FALSE(Runner_FirstRun);
    m_delegate.timerFunc();
    EXPECT_EQ(m_delegate.engineState(), kMacStateRun);
    EXPECT_EQ(g_fake.calls, Calls({"stop", "start", "stage"}));
}

// State 12 without another game to run stays put, the runner stopped once.
TEST_F(AppDelegateTest, StopWithoutAnotherGameStays)
{
    RunToRunState();
    m_delegate.windowWillClose();
    m_delegate.timerFunc();
    m_delegate.timerFunc();
    EXPECT_EQ(m_delegate.engineState(), kMacStateStop);
    EXPECT_EQ(g_fake.calls, Calls({"stop"}));
}

// ========================================================== quit signals

// A signal ends the program in every state: the running game is stopped
// (its game end runs), nothing that was to follow starts, and the status
// is 0. A quit from the window system, by contrast, turns into the start
// of the game after the splash or of the next chained game.
TEST_F(AppDelegateTest, AQuitSignalEndsTheProgramInEveryState)
{
    enum EWhere { kBeforeStart, kSplash, kRunning, kChained, kRestarting };
    const struct {
        EWhere where;
        std::vector<std::string> calls;  // after the signal
    } cases[] = {
        {kBeforeStart, {}},
        {kSplash, Calls({"stop"})},
        {kRunning, Calls({"stop"})},
        // The stop prepares the next game; the signal drops it.
        {kChained, Calls({"stop"})},
        {kRestarting, Calls({"stop"})},
    };
    for (const auto& c : cases) {
        g_fake = SFakeRunner{};
        Run_Running = false;
        Run_ChainedGame = false;
        Runner_RestartPending = true;
        Mac_RunnerAppDelegate delegate(false);
        delegate.setRunnerCalls({FakeStart, FakeStage, FakeTick, FakeStop});
        delegate.setClock(FakeClock);
        WriteDataFile("game.ios");
        delegate.startGame();
        ASSERT_EQ(delegate.engineState(), kMacStateStartRunner);
        if (c.where == kSplash) {
            delegate.timerFunc();
            ASSERT_EQ(delegate.engineState(), kMacStateRevealView);
        } else if (c.where != kBeforeStart) {
            for (int32_t i = 0; i < 100 && delegate.engineState() != kMacStateRun; ++i) {
                delegate.timerFunc();
                g_now += 1.0;
            }
            ASSERT_EQ(delegate.engineState(), kMacStateRun);
            Run_ChainedGame = c.where == kChained;
            g_fake.restartsOnStop = c.where == kRestarting || c.where == kChained ? 1 : 0;
        }
        g_fake.calls.clear();
        delegate.quitOnSignal();
        EXPECT_TRUE(delegate.terminated()) << c.where;
        EXPECT_EQ(delegate.exitStatus(), 0) << c.where;
        EXPECT_FALSE(delegate.runnerActive()) << c.where;
        EXPECT_EQ(g_fake.calls, c.calls) << c.where;
        EXPECT_FALSE(Runner_RestartPending) << c.where;
        EXPECT_FALSE(Run_ChainedGame) << c.where;
    }
}
