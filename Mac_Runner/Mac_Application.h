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
// SIGINT and SIGTERM only set a flag (Platform_InstallQuitSignals); the
// loop reads it on every pass and quits through the delegate
// (quitOnSignal), so a signal ends the program the way a quit does, in
// every state, with status 0.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class Mac_RunnerAppDelegate;

// "--help" and "-h" answer the usage text, "--version" the version line,
// both on standard output, and the program ends with status 0 without
// starting anything. The first of them among the arguments (after the
// program path) wins.
enum EMacInformation : int32_t {
    kMacInformationNone = 0,
    kMacInformationHelp = 1,
    kMacInformationVersion = 2,
};
EMacInformation Mac_InformationAsked(int32_t argc, char* const* argv);

// The usage text: how to start the program, where the data file is looked
// for without "-game", and one line per option.
std::string Mac_UsageText(const char* program);
// "<program> <major>.<minor>.<build> (r<revision>)".
std::string Mac_VersionText(const char* program);

// Keeps the arguments for the start-up sequence, launches the delegate
// with its window and runs the loop until the application terminates;
// answers the exit status (0 after a normal quit or a quit signal, 1 when
// the game could not start).
int32_t Mac_ApplicationMain(int32_t argc, char** argv);

// Delivers the queued events to the delegate (quit, close, display change,
// focus, resize, the pointer entering and leaving) and to its view (input;
// straight to the input module without a view).
void Mac_DeliverEvents(Mac_RunnerAppDelegate* delegate);

// The timer loop on a launched delegate, until it terminates.
void Mac_RunTimerLoop(Mac_RunnerAppDelegate* delegate);
