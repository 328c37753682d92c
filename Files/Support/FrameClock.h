// The frame clock: the game's timing source, the frame rate measured over
// the last second, the time between frame steps and the count of frames,
// whether the loop is paused, and the display refresh the loop paces by.
//
// The frame loop (Run/Run_Loop.h, Run/Run_Step.h) writes these; every
// module that scales by time or counts frames reads them here, below the
// rooms and the loop. Main thread only, apart from the display refresh
// values.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Timing.h"

// The game's frame clock: with the newer data format the game speed is its
// frame rate (0 or less: real time, no pacing).
extern CTimingSource Run_GameTimingSource;

// Frames counted in the last whole second (the built-in variable fps).
extern int32_t Run_Fps;
// Time between the starts of the last two frame steps, in microseconds
// (delta_time).
extern int64_t Run_DeltaTime;
// Frame steps that ran to the end, not cut short by a room change.
extern int32_t Run_FrameCount;

// Iterations pace, count frames and tick the sound but skip the frame step.
extern bool Run_Paused;
// When off, no wait is made at all (the debugger link switches it).
extern bool Run_WaitEnabled;

// Written by the display link's own thread, read by the loop; atomics, so
// a reading is never torn, only possibly one refresh old.
// Refreshes per second as measured; 60 until measured.
extern std::atomic<float> Run_DisplayRefreshRate;
// One more on every display refresh.
extern std::atomic<uint32_t> Run_DisplayRefreshCount;
