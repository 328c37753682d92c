// frame_pacing: 600 frames at room speed 60 in real time through
// Run_MainLoopIteration, an empty room, pacing by sleeping (the loop's
// other method leaves the wait to a presenting view, which a benchmark has
// not got). Measured against the physical bound: 600 frame periods are
// exactly 10 s.
//
// Prints the total time (goal: within 1% of 10 s) and the 99th percentile
// of frame-start lateness (goal: under 1 ms). The loop paces each frame
// from the end of the previous one, so a frame is due one period after the
// previous frame started; its lateness is the clock reading when its
// iteration returns minus that. A late frame (a sleep the system stretched
// past the spin margin) shifts every later one, which the total shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Platform/Timing.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"

namespace {

constexpr int32_t kFrames = 600;
constexpr int32_t kRoomSpeed = 60;

void FramePacing(benchmark::State& state)
{
    for (auto _ : state) {
        Timing_Init();
        CRoom* saved = Run_CurrentRoom;
        Run_CurrentRoom = new CRoom();
        Run_CurrentRoom->speed = kRoomSpeed;
        Run_ResetLoopState();
        Run_TimingMethodSleep = true;
        Run_Running = true;
        Run_ResetFrameTiming();

        const int64_t start = Timing_Time();
        const double period = 1000000.0 / kRoomSpeed;
        std::vector<int64_t> lateness;
        lateness.reserve(kFrames);
        int64_t previous = start;
        for (int32_t i = 0; i < kFrames; ++i) {
            Run_MainLoopIteration();
            const int64_t now = Timing_Time();
            lateness.push_back(now - int64_t(double(previous) + period));
            previous = now;
        }
        const int64_t total = Timing_Time() - start;

        delete Run_CurrentRoom;
        Run_CurrentRoom = saved;
        Run_ResetLoopState();

        std::sort(lateness.begin(), lateness.end());
        const int64_t p99 = lateness[size_t(kFrames * 99 / 100)];
        state.counters["total_s"] = double(total) / 1e6;
        state.counters["p99_late_us"] = double(p99);
        printf("frame_pacing: total %.4f s (goal 10 s within 1%%), p99 frame-start lateness %lld us (goal < 1000 us)\n",
               double(total) / 1e6, static_cast<long long>(p99));
    }
}

BENCHMARK(FramePacing)->Name("frame_pacing/ours")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
