// The frame loop: pacing, the frames-per-second counter, one frame step
// per due frame and the room changes requested during it.
//
// The application shell calls Run_MainLoopIteration on every tick of a
// timer far faster than any frame rate; each call waits until the next
// frame is due (or leaves the wait to the presenting view when the display
// refreshes at a near whole multiple of the frame rate), runs one frame
// step between Start_Frame and End_Frame and then acts on the pending room
// change. Main thread only.
#pragma once

#include <cstdint>

// The clock the loop keeps and the room-change request it acts on sit
// below the rooms (Support/FrameClock.h, Support/RunSwitches.h); the loop's
// callers see them through this header.
#include "Support/FrameClock.h"
#include "Support/RunSwitches.h"

// The rate the loop falls back to when none is known (no room, real-time
// timing source) and answers after an end or quit code.
constexpr int32_t kRunDefaultFrameRate = 60;
// A display refresh within this fraction of a whole multiple (at most
// kRunMaxPresentInterval) of the frame rate paces by refresh intervals.
constexpr float kRunRefreshMultipleTolerance = 0.1f;
constexpr int32_t kRunMaxPresentInterval = 4;

// The loop runs: set by Run_Start, cleared by the end and quit codes and by
// the shell's quit and close handlers; the shell stops the runner once it
// finds it clear.
extern bool Run_Running;
// When off, the Draw stage is skipped and frames are not presented.
extern bool Run_DrawEnabled;
// When on, pacing only sleeps and the view presents without a refresh
// interval; when off (the start), a near multiple refresh paces the frame.
extern bool Run_TimingMethodSleep;
// The refresh interval the game chose (display_reset, window options); 1.
extern uint8_t Run_VsyncSetting;
// Refreshes the presenting view waits for when it shows this frame.
extern int32_t Run_PresentInterval;

// Once, after the game is prepared: starts the game unless the loop already
// runs, sets the loop running and unpaused, resets the frame timing (the
// "Entering main loop." banner on the debug console) and starts the
// profiler when the general chunk asks for it.
void Run_Start();

// One tick of the shell's timer (see the file comment). Answers the target
// frame rate: the timing source's (newer format) or the room's speed, at
// least 1; kRunDefaultFrameRate without a room and after an end or quit.
int32_t Run_MainLoopIteration();

// The timing reset of Run_Start on its own: the last frame end and the
// second start become now, both frame counters 0, the banner is written
// and now becomes the base of the next frame's delta time.
void Run_ResetFrameTiming();

void Run_SetPaused(bool paused);

// Clears Run_Running and Run_Paused; unless the runner is in debug mode,
// also ends the game and calls the platform quit hook.
void Run_StopLoop();

// While running and paused: one frame step without pacing, presented when
// no room change is pending and drawing is on, then the pending room
// change as the loop acts on it.
void Run_StepWhilePaused();

// Module initialisation: every loop value back to its start (not running,
// not paused, drawing and waiting on, refresh pacing, interval 1, no room
// change pending, 60 Hz until measured), and the debugger's restart and
// first-room commands installed (Debug_SetCommands).
void Run_ResetLoopState();
