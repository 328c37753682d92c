// frame_pacing: 600 frames at 60 frames a second in real time, measured
// against what the system's timer gives a paced loop. 600 frame periods are
// exactly 10 s.
//
// ours: Run_MainLoopIteration on an empty room of speed 60, pacing by
// sleeping (the loop's other method leaves the wait to a presenting view,
// which a benchmark has not got), with the default sleep margin.
// peer: a loop that waits for each frame with one clock_nanosleep to the
// frame's absolute due time, the least a loop that gives the processor
// back can do.
//
// Both pace each frame from the previous one, so a frame is due one period
// after the previous frame started; its lateness is the clock reading when
// its iteration returns minus that. A late frame shifts every later one,
// which the total shows. The time reported is the total (goal: within 1%
// of 10 s); the figure p99_lateness is the 99th percentile of frame-start
// lateness in milliseconds (goal: under 1 ms).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Platform/Timing.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"

namespace {

constexpr int32_t kFrames = 600;
constexpr int32_t kRoomSpeed = 60;
constexpr double kPeriod = 1000000.0 / kRoomSpeed;

// Runs kFrames frames, each through frame(due) with the engine-clock time
// the frame is due at, and reports the total and the lateness percentile.
template <typename TFrame>
void PaceFrames(benchmark::State& state, const char* side, const TFrame& frame)
{
    for (auto _ : state) {
        std::vector<int64_t> lateness;
        lateness.reserve(kFrames);
        const int64_t start = Timing_Time();
        int64_t previous = start;
        for (int32_t i = 0; i < kFrames; ++i) {
            const int64_t due = int64_t(double(previous) + kPeriod);
            frame(due);
            const int64_t now = Timing_Time();
            lateness.push_back(now - due);
            previous = now;
        }
        const int64_t total = Timing_Time() - start;
        std::sort(lateness.begin(), lateness.end());
        const int64_t p99 = lateness[size_t(kFrames * 99 / 100)];
        state.counters["p99_lateness[ms]"] = double(p99) / 1000.0;
        printf("frame_pacing/%s: total %.4f s (goal 10 s within 1%%), p99 frame-start lateness %lld us "
               "(goal < 1000 us)\n",
               side, double(total) / 1e6, static_cast<long long>(p99));
    }
}

void FramePacingOurs(benchmark::State& state)
{
    CBenchWorld world;
    Timing_Init();
    CRoom room;
    room.speed = kRoomSpeed;
    Run_CurrentRoom = &room;
    Run_TimingMethodSleep = true;
    Run_Running = true;
    Run_ResetFrameTiming();
    PaceFrames(state, "ours", [](int64_t) { Run_MainLoopIteration(); });
    Run_CurrentRoom = nullptr;
}

int64_t MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void FramePacingPeer(benchmark::State& state)
{
    Timing_Init();
    PaceFrames(state, "peer", [](int64_t due) {
        const int64_t at = MonotonicMicroseconds() + (due - Timing_Time());
        const timespec deadline{time_t(at / 1000000), long(at % 1000000) * 1000};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
    });
}

}  // namespace

// Bounds, with the peer's figures shown beside: the total within 1% of
// 10 s, the 99th percentile lateness under 1 ms.
BENCH_GOAL_BOUND("frame_pacing", 10.1, "s");
BENCH_GOAL_BOUND("frame_pacing_p99_lateness", 1.0, "ms");
BENCHMARK(FramePacingOurs)->Name("frame_pacing/ours")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(FramePacingPeer)->Name("frame_pacing/peer")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
