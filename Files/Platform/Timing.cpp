/*
 * Keeps engine time as a clock reading minus a base, and builds waits and frame clocks on it.
 * Clock and sleeper are replaceable hooks, and both waits go through them, so a substitute pair
 * controls the waiting entirely. A wait is first planned as a sleep plus a remainder, then
 * finished by checking the clock. CTimingSource reads the same engine time, or advances by a fixed
 * step when it has a target rate.
 */
#include "Platform/Timing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t kMaxWait = 3000000;
constexpr int64_t kMicrosecondsPerSecond = 1000000;
// Frame steps are held below 2^62 so the double-to-integer conversion is
// defined for any positive rate.
constexpr double kMaxFrameStep = 4611686018427387904.0;

int64_t MicrosecondsOf(const timespec& ts)
{
    return int64_t(ts.tv_sec) * kMicrosecondsPerSecond + ts.tv_nsec / 1000;
}

int64_t ReadMonotonic()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return MicrosecondsOf(ts);
}

void SleepSystem(int64_t microseconds)
{
    timespec request{time_t(microseconds / kMicrosecondsPerSecond),
                     long(microseconds % kMicrosecondsPerSecond) * 1000};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

// Atomic, so a hook or the margin can be replaced while other threads are waiting; relaxed order
// suffices because no other data is published through them.
std::atomic<TimingClock> ClockHook{ReadMonotonic};
std::atomic<TimingSleeper> SleeperHook{SleepSystem};
std::atomic<int32_t> SleepMargin{10};
// Written once by Timing_Init before other threads start.
int64_t ClockBase = 0;
int64_t StartTimeOfDay = 0;

int64_t ReadClock()
{
    return ClockHook.load(std::memory_order_relaxed)();
}

// Tick arithmetic wraps instead of overflowing; only absurd rates or run
// lengths could reach the ends of 64 bits.
int64_t WrappingAdd(int64_t a, int64_t b)
{
    // Unsigned addition is defined to wrap, where signed overflow would be undefined behaviour.
    return int64_t(uint64_t(a) + uint64_t(b));
}

} // namespace

void Timing_Reset()
{
    ClockHook.store(ReadMonotonic, std::memory_order_relaxed);
    SleeperHook.store(SleepSystem, std::memory_order_relaxed);
    SleepMargin.store(10, std::memory_order_relaxed);
    // With base 0, Timing_Time answers the raw clock reading until Timing_Init runs again.
    ClockBase = 0;
    StartTimeOfDay = 0;
}

void Timing_Init()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    StartTimeOfDay = MicrosecondsOf(now);
    // Read through the hook, so a replacement clock with another origin has to be installed before
    // this for later differences to make sense.
    ClockBase = ReadClock();
}

int64_t Timing_Time()
{
    return ReadClock() - ClockBase;
}

int64_t Timing_StartTimeOfDay()
{
    return StartTimeOfDay;
}

void Timing_SetSleepMargin(int32_t milliseconds)
{
    SleepMargin.store(milliseconds, std::memory_order_relaxed);
}

int32_t Timing_GetSleepMargin()
{
    return SleepMargin.load(std::memory_order_relaxed);
}

STimingSleepPlan Timing_PlanSleep(int64_t t, int32_t marginMilliseconds)
{
    if (t <= 0) return {0, 0};
    int64_t wait = std::min(t, kMaxWait);
    int64_t margin = int64_t(std::max(marginMilliseconds, 0)) * 1000;
    // With a 10 ms margin, 16000 microseconds sleep for 6000 and leave 10000 to spin; 8000 are
    // spun entirely.
    return {wait, wait > margin ? wait - margin : 0};
}

void Platform_SleepMicroseconds(int64_t t)
{
    STimingSleepPlan plan = Timing_PlanSleep(t, Timing_GetSleepMargin());
    if (plan.wait == 0) return;
    // Taken before the sleep, so time overslept counts towards the wait.
    int64_t start = ReadClock();
    if (plan.sleep > 0) SleeperHook.load(std::memory_order_relaxed)(plan.sleep);
    int64_t now;
    do {
        // The now >= start test ends the loop if the clock steps back, for example when it is
        // replaced during the wait.
        now = ReadClock();
    } while (now >= start && now - start < plan.wait);
}

void Timing_Sleep(int64_t t)
{
    Platform_SleepMicroseconds(t);
}

void Timing_WaitFrame(int64_t t)
{
    // The default margin of 10 ms is cut to 2 here, while a smaller setting is kept.
    const int32_t tail = std::min(Timing_GetSleepMargin(), kTimingFrameTailMilliseconds);
    const STimingSleepPlan plan = Timing_PlanSleep(t, tail);
    if (plan.wait == 0) return;
    const TimingSleeper sleeper = SleeperHook.load(std::memory_order_relaxed);
    const int64_t start = ReadClock();
    if (plan.sleep > 0) sleeper(plan.sleep);
    for (int64_t now = ReadClock(); now >= start && now - start < plan.wait; now = ReadClock()) {
        const int64_t left = plan.wait - (now - start);
        // With 120 microseconds left it sleeps min(100, 70) = 70; at 50 or less it only reads the
        // clock again.
        if (left > kTimingFrameSpin) sleeper(std::min(kTimingFrameStep, left - kTimingFrameSpin));
    }
}

void Timing_SetClock(TimingClock clock)
{
    ClockHook.store(clock != nullptr ? clock : ReadMonotonic, std::memory_order_relaxed);
}

bool Timing_ClockIsSystem()
{
    return ClockHook.load(std::memory_order_relaxed) == ReadMonotonic;
}

void Timing_SetSleeper(TimingSleeper sleeper)
{
    SleeperHook.store(sleeper != nullptr ? sleeper : SleepSystem, std::memory_order_relaxed);
}

// ------------------------------------------------------ timing sources ---

void CTimingSource::SetFrameRate(double rate)
{
    m_targetRate = rate;
    Reset();
}

void CTimingSource::Reset()
{
    m_elapsed = 0;
    m_lastDelta = 0;
    m_paused = false;
    // Without a rate the tick starts at 0, so the first Update's delta is the whole engine time so
    // far.
    m_lastTick = m_targetRate > 0.0 ? Timing_Time() : 0;
}

void CTimingSource::Update()
{
    if (m_targetRate > 0.0) {
        // A rate of 60 gives 16666 microseconds, the fraction being dropped each frame.
        m_lastDelta = int64_t(std::min(double(kMicrosecondsPerSecond) / m_targetRate, kMaxFrameStep));
        m_lastTick = WrappingAdd(m_lastTick, m_lastDelta);
    } else {
        int64_t tick = Timing_Time();
        m_lastDelta = tick - m_lastTick;
        m_lastTick = tick;
    }
    // The tick has already moved on, so time spent paused is not added in one jump on resuming.
    if (!m_paused) m_elapsed = WrappingAdd(m_elapsed, m_lastDelta);
}

double CTimingSource::GetFrameRate() const
{
    if (m_targetRate > 0.0) return m_targetRate;
    // The guard avoids dividing by zero before the first update or when two updates read the same
    // tick.
    if (m_lastDelta > 0) return double(kMicrosecondsPerSecond) / double(m_lastDelta);
    return 30.0;
}
