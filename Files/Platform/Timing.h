// The engine clock: microseconds since Timing_Init, read from a monotonic
// source so that changes to the time of day never make elapsed time jump
// or a sleep stretch or end early. The time of day itself is kept once, at
// Timing_Init, for the callers that want a date (the random seed from the
// clock). Clock functions may be called from any thread.
#pragma once

#include <cstdint>

// Reads a monotonic clock in microseconds (any fixed origin).
typedef int64_t (*TimingClock)();
// Gives the processor back for about the given microseconds.
typedef void (*TimingSleeper)(int64_t microseconds);

// Sets the clock base to now and keeps the time of day. Engine start-up
// calls it first.
void Timing_Init();
// Clock and sleeper back to the system's, the sleep margin to 10 ms and the
// clock's base to 0 (module reset).
void Timing_Reset();

// Microseconds since Timing_Init.
int64_t Timing_Time();

// The time of day at Timing_Init, in microseconds since 1970 (UTC).
// Adding Timing_Time gives the current time of day as the engine counts it.
int64_t Timing_StartTimeOfDay();

// The sleep margin in milliseconds (10 unless set): how much of a wait is
// spun on the clock instead of slept, so that a frame starts close to its
// due time. A negative margin counts as 0.
void Timing_SetSleepMargin(int32_t milliseconds);
int32_t Timing_GetSleepMargin();

// How a wait of t microseconds is spent: `wait` is the whole wait (t,
// at most 3 seconds; 0 for nothing), `sleep` the part slept before
// spinning (all but the margin, or none when the wait does not exceed it).
struct STimingSleepPlan {
    int64_t wait;
    int64_t sleep;
};
STimingSleepPlan Timing_PlanSleep(int64_t t, int32_t marginMilliseconds);

// Waits t microseconds as planned with the current margin: sleeps, then
// spins until the wait has passed since the first clock reading, or until
// the clock reads earlier than that reading.
void Platform_SleepMicroseconds(int64_t t);

// The same wait, under the engine clock's name.
void Timing_Sleep(int64_t t);

// Frame pacing spins for at most this much of the sleep margin, in
// milliseconds; the rest of the margin is slept. A thread that spins for
// long is preempted on a busy machine and starts its frame late, while one
// that wakes from a short sleep is run again at once.
constexpr int32_t kTimingFrameTailMilliseconds = 2;
// In that tail the wait sleeps in steps of at most kTimingFrameStep
// microseconds and spins only for the last kTimingFrameSpin.
constexpr int64_t kTimingFrameStep = 100;
constexpr int64_t kTimingFrameSpin = 50;

// Frame pacing's wait of t microseconds, planned as Timing_PlanSleep plans
// it with the smaller of the sleep margin and kTimingFrameTailMilliseconds:
// one sleep, then, until the wait has passed since the first clock reading
// (or the clock reads earlier than that reading), sleeps of at most
// kTimingFrameStep that leave kTimingFrameSpin, which is spun. With a
// margin of 0 the wait is one sleep.
void Timing_WaitFrame(int64_t t);

// Replace the clock and the sleeper (tests drive them by hand); null
// restores the monotonic clock and the system sleep.
void Timing_SetClock(TimingClock clock);
// Whether the clock is the monotonic one (no replacement set): a caller
// timing short spans may then read a cheaper counter of the same time.
bool Timing_ClockIsSystem();
void Timing_SetSleeper(TimingSleeper sleeper);

// A frame clock: advances a fixed step per update when a frame rate is set
// (a virtual clock that never reads the real one), or follows the engine
// clock in real time when the rate is 0 or less. Belongs to the thread that
// updates it.
class CTimingSource {
public:
    // Stores the rate and restarts the source as Reset does.
    void SetFrameRate(double rate);

    // Elapsed 0, no delta, running; the last tick is the engine clock with
    // a rate set, otherwise 0.
    void Reset();

    // One frame: the new tick is the last plus 1,000,000 / rate (truncated)
    // with a rate set, otherwise the engine clock; the difference becomes
    // the last delta and, unless paused, adds to elapsed.
    void Update();

    // The target rate when above 0; else 1,000,000 / last delta when that
    // is above 0; else 30.
    double GetFrameRate() const;

    // A paused source keeps ticking but stops adding to elapsed.
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }

    int64_t GetElapsed() const { return m_elapsed; }
    int64_t GetLastTick() const { return m_lastTick; }
    int64_t GetLastDelta() const { return m_lastDelta; }
    double GetTargetRate() const { return m_targetRate; }

private:
    int64_t m_elapsed = 0;
    int64_t m_lastTick = 0;
    bool m_paused = false;
    double m_targetRate = 0.0;
    int64_t m_lastDelta = 0;
};
