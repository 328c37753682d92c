// The application: the process's arguments, the delegate's launch and the
// timer loop that drives it until it terminates.
//
// The loop stands in for the repeating 1/6000-second timer: each pass
// delivers the queued window and input events and runs one timer tick.
// While the game runs the main loop paces frames itself (it sleeps until
// the next frame is due, or the view waits for the display's refresh), so
// the loop goes straight on; in every other state, where a tick has
// nothing due but the splash clock, it yields the processor for a
// millisecond between ticks.
//
// Main thread only.
#pragma once

#include <cstdint>

class Mac_RunnerAppDelegate;

// Keeps the arguments for the start-up sequence, launches the delegate
// with its window and runs the loop until the application terminates;
// answers the exit status (0 after a normal quit, 1 when the game could
// not start).
int32_t Mac_ApplicationMain(int32_t argc, char** argv);

// Delivers the queued events to the delegate (quit, close, display change)
// and to its view (input; straight to the input module without a view).
void Mac_DeliverEvents(Mac_RunnerAppDelegate* delegate);

// The timer loop on a launched delegate, until it terminates.
void Mac_RunTimerLoop(Mac_RunnerAppDelegate* delegate);
