// The release runner as a player starts it, measured from outside: the
// runner is started on the game's data file with SDL's offscreen driver and
// a save area of its own, so the game opens on its first screen, the
// language menu, as on a first start. Its peer is the 2D framework LÖVE
// 11.4 on the same driver, started the same way in the same run.
//
// memory_menu_resident: the process's peak resident size (VmHWM) once the
// menu has been shown for kSettleSeconds, in MB; the peer draws one line
// of text with a two-line main.lua and every default (bench/love/text).
// Bound: 120 MB. The row memory_menu_resident_engine_heap is the engine's
// own heap as the runner reports it on its debug output when it ends (the
// C library's heap in use less what the OpenGL driver keeps of it, see
// Graphics_API/DriverHeap.h), in MB; bound 30 MB. The peer has no such
// figure.
//
// menu_idle_cpu: the process's CPU time (all threads, user and system)
// over kCpuSeconds of the menu left alone, as a percentage of one core;
// the peer draws a comparable 640x480 scene at 60 frames a second (a
// full-window image, 20 lines of text, 12 sprites: bench/love/menu).
// Goal: ratio 1.0 or less.
//
// startup_first_picture: seconds from the runner's launch to its first
// presented picture (the splash); bound 0.5 s. startup_first_room: seconds
// from the launch to the main loop's start with the first room, less the
// shell's splash timings (reveal, splash and hold, kSplashSeconds); bound
// 1.0 s. Both are read from the debug output's milestones as they appear
// (polled every 2 ms). No peer.
//
// Each child runs on the CPUs the benchmark was given (time on core 0 or 1
// with taskset), with the software rasteriser's threads.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BenchGoals.h"
#include "BenchPeers.h"

namespace {

constexpr double kSettleSeconds = 3.0;
constexpr double kCpuSeconds = 10.0;
constexpr double kReachSeconds = 30.0;
// The shell's reveal delay, splash delay and splash hold.
constexpr double kSplashSeconds = 0.2 + 0.2 + 3.0;
constexpr double kMB = 1024.0 * 1024.0;

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void SleepFor(double seconds)
{
    const timespec span{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    nanosleep(&span, nullptr);
}

using TEnvironment = std::vector<std::pair<std::string, std::string>>;

// Starts `arguments` with the environment's additions, its output thrown
// away; -1 when it could not.
pid_t Spawn(const std::vector<std::string>& arguments, const TEnvironment& environment)
{
    const pid_t child = fork();
    if (child != 0) return child;
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    FILE* sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        dup2(fileno(sink), 1);
        dup2(fileno(sink), 2);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Asks the child to end (the quit a window manager would send), then ends
// it when it has not within 3 s.
void Stop(pid_t child)
{
    if (child <= 0) return;
    kill(child, SIGTERM);
    const double deadline = Now() + 3.0;
    int status = 0;
    while (Now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child) return;
        SleepFor(0.01);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
}

// A "Name:   123 kB" figure of /proc/<child>/status in kB; -1 when absent.
double StatusKb(pid_t child, const char* name)
{
    const std::string path = "/proc/" + std::to_string(child) + "/status";
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    char line[256];
    double kb = -1;
    const size_t length = strlen(name);
    while (fgets(line, sizeof line, file) != nullptr)
        if (strncmp(line, name, length) == 0 && line[length] == ':') kb = atof(line + length + 1);
    fclose(file);
    return kb;
}

// The child's user and system CPU seconds, all threads; -1 when gone.
double CpuSeconds(pid_t child)
{
    const std::string path = "/proc/" + std::to_string(child) + "/stat";
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    char text[1024] = {};
    const size_t got = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[got] = '\0';
    // The fields after the command's closing parenthesis: state is field
    // 3, utime 14 and stime 15.
    const char* rest = strrchr(text, ')');
    if (rest == nullptr) return -1;
    unsigned long long utime = 0, stime = 0;
    if (sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string ReadText(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    char block[4096];
    size_t got = 0;
    while ((got = fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
    fclose(file);
    return text;
}

// The runner started on the game with a save area of its own and its
// debug output in that folder; the folder goes with the object.
class CRunnerProcess {
public:
    CRunnerProcess()
    {
        char folder[] = "/tmp/bench-menu-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        m_folder = folder;
        m_log = m_folder + "/debug.log";
        m_start = Now();
        m_pid = Spawn({BENCH_RUNNER_PROGRAM, "-game", BENCH_GAME_DATA_FILE, "-debugoutput", m_log},
                      {{"SDL_VIDEODRIVER", "offscreen"}, {"XDG_DATA_HOME", m_folder}});
    }
    ~CRunnerProcess()
    {
        Stop(m_pid);
        if (!m_folder.empty()) {
            const std::string remove = "rm -rf '" + m_folder + "'";
            if (system(remove.c_str()) != 0) fprintf(stderr, "could not remove %s\n", m_folder.c_str());
        }
    }
    CRunnerProcess(const CRunnerProcess&) = delete;
    CRunnerProcess& operator=(const CRunnerProcess&) = delete;

    pid_t Pid() const { return m_pid; }

    // Seconds from the launch until the debug output holds `milestone`,
    // polled every 2 ms; -1 when it did not within kReachSeconds or the
    // runner ended.
    double WaitFor(const char* milestone)
    {
        if (m_pid <= 0) return -1;
        while (Now() - m_start < kReachSeconds) {
            if (ReadText(m_log).find(milestone) != std::string::npos) return Now() - m_start;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return -1;
            }
            SleepFor(0.002);
        }
        return -1;
    }

    // Ends the runner and answers the engine heap its memory report gave,
    // in bytes; -1 without one.
    double EndAndReadEngineHeap()
    {
        Stop(m_pid);
        m_pid = -1;
        const std::string log = ReadText(m_log);
        const size_t at = log.find("engine heap ");
        return at == std::string::npos ? -1 : atof(log.c_str() + at + strlen("engine heap "));
    }

private:
    std::string m_folder;
    std::string m_log;
    double m_start = 0;
    pid_t m_pid = -1;
};

constexpr const char* kMainLoop = "Entering main loop.";

pid_t SpawnLove(const char* scene)
{
    return Spawn({"love", Bench_SourceFile(scene)}, {{"SDL_VIDEODRIVER", "offscreen"}});
}

// LÖVE has started once its process has mapped the framework's library and
// drawn for kSettleSeconds; false when it ended first.
bool LoveSettled(pid_t love)
{
    SleepFor(kSettleSeconds);
    int status = 0;
    return love > 0 && waitpid(love, &status, WNOHANG) == 0;
}

void MenuResidentOurs(benchmark::State& state)
{
    for (auto _ : state) {
        CRunnerProcess runner;
        if (runner.WaitFor(kMainLoop) < 0) {
            state.SkipWithError("the runner did not reach the menu");
            return;
        }
        SleepFor(kSettleSeconds);
        const double peakKb = StatusKb(runner.Pid(), "VmHWM");
        const double heap = runner.EndAndReadEngineHeap();
        if (peakKb < 0 || heap < 0) {
            state.SkipWithError("no peak resident size or memory report from the runner");
            return;
        }
        state.counters["count[MB]"] = peakKb / 1024.0;
        state.counters["engine_heap[MB]"] = heap / kMB;
    }
}

void MenuResidentPeer(benchmark::State& state)
{
    for (auto _ : state) {
        const pid_t love = SpawnLove("love/text");
        const bool settled = LoveSettled(love);
        const double peakKb = settled ? StatusKb(love, "VmHWM") : -1;
        Stop(love);
        if (peakKb < 0) {
            state.SkipWithError("love did not run bench/love/text");
            return;
        }
        state.counters["count[MB]"] = peakKb / 1024.0;
    }
}

// The CPU share of one core the process takes over kCpuSeconds.
double IdlePercent(pid_t child)
{
    const double before = CpuSeconds(child);
    const double start = Now();
    SleepFor(kCpuSeconds);
    const double after = CpuSeconds(child);
    const double spent = Now() - start;
    return before < 0 || after < 0 ? -1 : (after - before) / spent * 100.0;
}

void MenuIdleCpuOurs(benchmark::State& state)
{
    for (auto _ : state) {
        CRunnerProcess runner;
        if (runner.WaitFor(kMainLoop) < 0) {
            state.SkipWithError("the runner did not reach the menu");
            return;
        }
        SleepFor(kSettleSeconds);
        const double percent = IdlePercent(runner.Pid());
        if (percent < 0) {
            state.SkipWithError("the runner ended while measured");
            return;
        }
        state.counters["count[%]"] = percent;
    }
}

void MenuIdleCpuPeer(benchmark::State& state)
{
    for (auto _ : state) {
        const pid_t love = SpawnLove("love/menu");
        const double percent = LoveSettled(love) ? IdlePercent(love) : -1;
        Stop(love);
        if (percent < 0) {
            state.SkipWithError("love did not run bench/love/menu");
            return;
        }
        state.counters["count[%]"] = percent;
    }
}

// One launch: the seconds to the first picture, or to the first room less
// the splash timings.
void Startup(benchmark::State& state, bool room)
{
    for (auto _ : state) {
        CRunnerProcess runner;
        const double picture = runner.WaitFor("First picture presented");
        const double started = runner.WaitFor(kMainLoop);
        if (picture < 0 || started < 0) {
            state.SkipWithError("the runner did not show a picture or reach its first room");
            return;
        }
        state.counters["count[s]"] = room ? started - kSplashSeconds : picture;
    }
}

void StartupPictureOurs(benchmark::State& state) { Startup(state, false); }

void StartupRoomOurs(benchmark::State& state) { Startup(state, true); }

}  // namespace

BENCH_GOAL_BOUND("memory_menu_resident", 120, "MB");
BENCH_GOAL_BOUND("memory_menu_resident_engine_heap", 30, "MB");
BENCHMARK(MenuResidentOurs)->Name("memory_menu_resident/ours")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(MenuResidentPeer)->Name("memory_menu_resident/peer")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCH_GOAL_RATIO("menu_idle_cpu", 1.0);
BENCHMARK(MenuIdleCpuOurs)->Name("menu_idle_cpu/ours")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(MenuIdleCpuPeer)->Name("menu_idle_cpu/peer")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCH_GOAL_BOUND("startup_first_picture", 0.5, "s");
BENCH_GOAL_BOUND("startup_first_room", 1.0, "s");
BENCHMARK(StartupPictureOurs)->Name("startup_first_picture/ours")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(StartupRoomOurs)->Name("startup_first_room/ours")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
