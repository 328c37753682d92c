#include "Support/DisplayFlip.h"

#include "Platform/Timing.h"
#include "Support/FrameClock.h"

#include <algorithm>

uint32_t DisplayLastFlipRefresh = 0;

namespace {

uint32_t LinkRefreshCount() { return Run_DisplayRefreshCount.load(std::memory_order_relaxed); }
float LinkRefreshRate() { return Run_DisplayRefreshRate.load(std::memory_order_relaxed); }

const SDisplayRefreshSource kDisplayLink = {LinkRefreshCount, LinkRefreshRate, Timing_Time, Platform_SleepMicroseconds};

// Refreshes still to come before the target; the count wraps, so the
// difference is read signed.
int32_t RefreshesToGo(uint32_t target, uint32_t count) { return int32_t(target - count); }

}  // namespace

void Display_WaitForRefreshWith(int32_t n, const SDisplayRefreshSource& source)
{
    const uint32_t target = DisplayLastFlipRefresh + uint32_t(n);
    const float rate = source.refreshRate();
    const int64_t frame = int64_t(1000000.0f / (rate > 0.0f ? rate : kDisplayDefaultRefreshRate));
    const int64_t start = source.now();
    // A display link that stopped counting (a hidden window, a display
    // going to sleep) must not hold the game: past n + 1 periods the frame
    // goes out anyway.
    const int64_t deadline = start + int64_t(std::max(n, 1) + 1) * frame;
    for (;;) {
        const int32_t toGo = RefreshesToGo(target, source.refreshCount());
        const int64_t now = source.now();
        if (toGo <= 0 || now >= deadline) break;
        // All but the last refresh is slept through in one go; the last one
        // is watched for in short sleeps.
        const int64_t nap = toGo >= 2 ? (toGo - 1) * frame - kDisplayWakeEarlyMicroseconds : kDisplayWakeEarlyMicroseconds / 4;
        source.sleep(std::clamp<int64_t>(nap, 1, deadline - now));
    }
    DisplayLastFlipRefresh = source.refreshCount();
}

void Display_WaitForRefresh(int32_t n) { Display_WaitForRefreshWith(n, kDisplayLink); }
