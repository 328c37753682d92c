// The wait before a frame is presented: the view shows a frame once the
// display has refreshed n times since the last one it showed.
//
// Main thread only; the refresh count and rate it reads are written by the
// display link's thread (Run_DisplayRefreshCount, Run_DisplayRefreshRate).
#pragma once

#include <cstdint>

// The refresh count when the last frame was presented.
extern uint32_t DisplayLastFlipRefresh;

// What the wait reads and how it waits, so tests can drive it with a
// counter and a clock of their own.
struct SDisplayRefreshSource {
    uint32_t (*refreshCount)();
    float (*refreshRate)();          // refreshes per second; 0 or less: unknown
    int64_t (*now)();                // microseconds
    void (*sleep)(int64_t microseconds);
};

// A refresh period is counted as 60 Hz while the rate is unknown.
constexpr float kDisplayDefaultRefreshRate = 60.0f;
// The wait wakes this long before the refresh it waits for, and at most
// this long apart while it watches for the last one.
constexpr int64_t kDisplayWakeEarlyMicroseconds = 2000;

// Waits until n refreshes have passed since the last present, sleeping,
// then records the count as the last present's. A stalled count holds the
// wait for n + 1 refresh periods at most (two for the usual n of 1).
void Display_WaitForRefresh(int32_t n);
void Display_WaitForRefreshWith(int32_t n, const SDisplayRefreshSource& source);
