// The program as a whole: the runner started on a written game with
// -headless ends after the first room starts; without -headless, under
// the offscreen driver, a quit request after a few frames ends it
// normally, and so does a signal during the splash; without a data file it
// names the file and ends with status 1; --help and --version answer
// without starting anything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Mac_Runner/Mac_Application.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Platform/MemoryManager.h"
#include "Runner/Loomcraft.h"
#include "game/GameUnits.h"
#include "support/CodeChunkWriter.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "Runner/RunnerProgramRun.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "support/Scopes.h"

extern char** environ;

namespace {

// Two objects and two rooms, the first holding an instance of each and
// creation code (a headless run ends after it). The program binds the
// game's own units to the entries by index and refuses entries named
// otherwise, so the file names the units up to the game's first room code,
// which the room takes.
std::vector<uint8_t> SmallGame()
{
    const int32_t version = 15;
    SWrittenCode code;
    for (int32_t i = 0; i <= GameUnit_RoomCreation(0); ++i) code.entries.push_back({kGameUnits[i].name, {}});
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.version = version;
    general.windowWidth = 320;
    general.windowHeight = 240;
    general.roomOrder = {0, 1};
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("OPTN", OptionsChunk(SOptionsChunkFields{}));
    SWrittenObject player;
    player.name = "obj_player";
    SWrittenObject wall;
    wall.name = "obj_wall";
    writer.AddChunk("OBJT", ObjectChunk_Write({player, wall}, version));
    CodeChunks_Add(&writer, code);
    SWrittenRoom first;
    first.name = "room_first";
    first.creationCode = GameUnit_RoomCreation(0);
    first.speed = 60;
    first.instances = {{16, 16, 0, 100001}, {32, 32, 1, 100002}};
    SWrittenRoom second;
    second.name = "room_second";
    writer.AddChunk("ROOM", RoomChunk_Write({first, second}, version));
    return CodeChunks_Build(writer, code);
}

std::string WriteGame(const CTempDir& dir)
{
    const std::string path = dir.File("game.ios");
    const std::vector<uint8_t> bytes = SmallGame();
    FILE* file = fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return path;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(RunnerProgram, HeadlessRunsTheFirstRoomAndEndsWithStatusZero)
{
    CTempDir dir;
    const std::string game = WriteGame(dir);
    const std::string debugOutput = dir.File("debug.txt");
    const SProgramRun run = RunRunnerProgram(dir, {"-game", game, "-headless", "-debugoutput", debugOutput});
    const std::string debug = ReadWholeFile(debugOutput);
    EXPECT_EQ(run.status, 0) << run.output << debug;
    EXPECT_TRUE(Contains(debug, "HighScore..Game..Math..")) << debug;
}

// A normal start leaves the terminal quiet: the debug log goes to the
// run's log file in the save area, begun afresh at each start, and
// -debugoutput sends it to the named file instead. (-verbose, which prints
// it on the terminal, is what the signal test below waits on.)
TEST(RunnerProgram, ANormalStartPrintsNothingAndLogsToTheSaveArea)
{
    CTempDir dir;
    const std::string game = WriteGame(dir);
    const std::string runLog = dir.File("data-home/zqrunner/runner.log");
    const SProgramRun quiet = RunRunnerProgram(dir, {"-game", game, "-headless"});
    EXPECT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_EQ(quiet.output, "");
    const std::string logged = ReadWholeFile(runLog);
    for (const char* line : {"Command Line = ", "Data path = <", "HighScore..Game..Math.."})
        EXPECT_TRUE(Contains(logged, line)) << line << "\n" << logged;

    const SProgramRun again = RunRunnerProgram(dir, {"-game", game, "-headless"});
    EXPECT_EQ(again.status, 0) << again.output;
    const std::string relogged = ReadWholeFile(runLog);
    EXPECT_EQ(relogged.find("Command Line = "), relogged.rfind("Command Line = ")) << relogged;

    const std::string debugOutput = dir.File("debug.txt");
    const SProgramRun named = RunRunnerProgram(dir, {"-game", game, "-headless", "-debugoutput", debugOutput});
    EXPECT_EQ(named.output, "");
    EXPECT_TRUE(Contains(ReadWholeFile(debugOutput), "HighScore..Game..Math..")) << ReadWholeFile(debugOutput);
}

TEST(RunnerProgram, WithoutADataFileItNamesThePathAndEndsWithStatusOne)
{
    CTempDir dir;
    const std::string missing = dir.File("nothing-here.ios");
    const SProgramRun run = RunRunnerProgram(dir, {"-game", missing});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "no game data file at " + missing)) << run.output;
}

namespace {

int32_t g_ticks = 0;

// One real main-loop iteration; after the third the window system is
// asked to quit, as a user's quit would.
int32_t TickThenQuit()
{
    const int32_t rate = Runner_Tick();
    if (++g_ticks == 3) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    return rate;
}

// The splash passes in a few ticks: every reading is half a second on.
double FastClock()
{
    static double now = 0.0;
    return now += 0.5;
}

} // namespace

// In-process, with a window under the offscreen driver: the real runner
// starts, runs frames, and the quit stops it and ends the application.
TEST(RunnerProgram, AQuitAfterAFewFramesEndsNormally)
{
    CConsoleStateGuard consoles;
    CTempDir dir;
    CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
    std::string game = WriteGame(dir);
    std::string program = "runner";
    std::string option = "-game";
    char* argv[] = {program.data(), option.data(), game.data(), nullptr};
    Runner_ArgumentCount = 3;
    Runner_Arguments = argv;
    g_ticks = 0;
    {
        Mac_RunnerAppDelegate delegate(true);
        delegate.setRunnerCalls({Runner_Start, Runner_StartupStage, TickThenQuit, Runner_Stop});
        delegate.setClock(FastClock);
        delegate.applicationDidFinishLaunching();
        Mac_RunTimerLoop(&delegate);
        // The device compiled its programs on the view's context.
        Test_KeepGLDriversLoaded();
        EXPECT_TRUE(delegate.terminated());
        EXPECT_EQ(delegate.exitStatus(), 0);
        EXPECT_FALSE(delegate.runnerActive());
        EXPECT_EQ(g_ticks, 3);
        ASSERT_NE(delegate.glView(), nullptr);
        EXPECT_TRUE(delegate.glView()->HasContext());
    }
    // The next start in this process builds its text anew.
    MemoryManager_Free(Runner_CommandLine);
    Runner_CommandLine = nullptr;
    Runner_ArgumentCount = 0;
    Runner_Arguments = nullptr;
}

// ================================================== as a newcomer meets it

TEST(RunnerProgram, HelpAndVersionAnswerAndEndWithStatusZero)
{
    CTempDir dir;
    const std::string program = TEST_RUNNER_PROGRAM;
    const std::string programFolder = program.substr(0, program.rfind('/') + 1);
    for (const char* option : {"--help", "-h"}) {
        // Asked for anywhere among the arguments, before anything starts.
        const SProgramRun run = RunRunnerProgram(dir, {"-game", dir.File("none.ios"), option});
        EXPECT_EQ(run.status, 0) << option << run.output;
        EXPECT_EQ(run.output.rfind("Usage: runner [options]\n", 0), 0u) << run.output;
        // Where the data file is looked for without -game.
        EXPECT_TRUE(Contains(run.output, programFolder + "game.ios")) << run.output;
        // One line each, the option first.
        for (const char* line : {"\n  -game FILE ", "\n  -headless ", "\n  -debugoutput FILE ",
                                 "\n  -profiledump FILE SECONDS ", "\n  zavediva://ARGUMENTS ", "\n  -h, --help ",
                                 "\n  --version "})
            EXPECT_TRUE(Contains(run.output, line)) << line << run.output;
        EXPECT_FALSE(Contains(run.output, "no game data file")) << run.output;
    }
    const SProgramRun version = RunRunnerProgram(dir, {"--version"});
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output, "runner " + std::to_string(kRunnerVersionMajor) + "." +
                                  std::to_string(kRunnerVersionMinor) + "." + std::to_string(kRunnerVersionBuild) +
                                  " (r" + std::to_string(kRunnerRevision) + ")\n");
}

TEST(RunnerProgram, ADataFileThatCannotBeReadIsNamedWithAndWithoutHeadless)
{
    CTempDir dir;
    const std::string missing = dir.File("nothing-here.ios");
    const std::string folder = dir.File("a-folder.ios");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string damaged = dir.File("damaged.ios");
    FILE* file = fopen(damaged.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("FORM but not a data file", file);
    fclose(file);

    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {missing, "no game data file at " + missing},
        {folder, "is not a file: it is a folder"},
        {damaged, "Failed to load the game"},
    };
    for (const auto& c : cases) {
        for (const bool headless : {false, true}) {
            std::vector<std::string> arguments = {"-game", c.path};
            if (headless) arguments.push_back("-headless");
            const SProgramRun run = RunRunnerProgram(dir, arguments);
            EXPECT_EQ(run.status, 1) << c.path << (headless ? " -headless\n" : "\n") << run.output;
            EXPECT_TRUE(Contains(run.output, c.message)) << c.path << (headless ? " -headless\n" : "\n") << run.output;
        }
    }
}

namespace {

// The runner started with its output on a pipe, so a test can wait for a
// line and then act while the program is at that point.
class CRunningProgram {
public:
    explicit CRunningProgram(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), TEST_RUNNER_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_output = fds[0];
    }
    ~CRunningProgram()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) close(m_output);
    }
    CRunningProgram(const CRunningProgram&) = delete;
    CRunningProgram& operator=(const CRunningProgram&) = delete;

    bool Started() const { return m_pid > 0 && m_output >= 0; }
    // Reads until the text has appeared (true), or the output ends or the
    // run's time limit passes (false).
    bool WaitFor(const std::string& text)
    {
        while (!Contains(m_text, text))
            if (!ReadMore()) return false;
        return true;
    }
    void Signal(int signal) const { kill(m_pid, signal); }
    // Reads the rest of the output and the exit status; -1 when the program
    // did not end by itself within the run's time limit or did not exit
    // normally.
    int Finish()
    {
        while (ReadMore()) {
        }
        if (!m_ended) return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() const { return m_text; }

private:
    // A run still going this long after its start is taken as hung (a
    // guard against waiting for ever, not a measurement).
    static constexpr std::chrono::seconds kRunLimit{120};

    bool ReadMore()
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline -
                                                                                std::chrono::steady_clock::now());
        pollfd ready{m_output, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(m_output, buffer, sizeof buffer);
        if (got <= 0) {
            m_ended = true;
            return false;
        }
        m_text.append(buffer, size_t(got));
        return true;
    }

    const std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::now() + kRunLimit;
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_ended = false;
    std::string m_text;
};

} // namespace

// Without -headless, under the offscreen driver, the splash waits 3.4 s
// before the game's second stage; a signal then ends the program as a quit
// does: the runner stops and the status is 0.
TEST(RunnerProgram, SigintAndSigtermDuringTheSplashEndItWithStatusZero)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        CTempDir dir;
        const std::string game = WriteGame(dir);
        CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
        // A run whose exit-time leak check crashed runs once more without
        // it, as RunRunnerProgram does.
        const std::string withoutCheck = WithoutExitLeakCheck(getenv("ASAN_OPTIONS")).substr(strlen("ASAN_OPTIONS="));
        for (bool exitLeakCheck : {true, false}) {
            std::optional<CEnvironmentScope> sanitizer;
            if (!exitLeakCheck) sanitizer.emplace("ASAN_OPTIONS", withoutCheck.c_str());
            CRunningProgram program({"-game", game, "-verbose"});
            ASSERT_TRUE(program.Started());
            // The first stage's last step: the splash comes next.
            ASSERT_TRUE(program.WaitFor("Create Window\n")) << program.Output();
            program.Signal(signal);
            const int status = program.Finish();
            if (exitLeakCheck && status != 0 && LeakCheckerCrashed(program.Output())) continue;
            EXPECT_EQ(status, 0) << strsignal(signal) << "\n" << program.Output();
            // The game's second stage never ran.
            EXPECT_FALSE(Contains(program.Output(), "IO Init")) << program.Output();
            break;
        }
    }
}
