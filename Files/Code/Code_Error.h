// The runtime-error report: how misuse of the runtime by game code reaches
// the player. Three layers:
//   Error_ShowRuntime  frames a message with where the game was (event,
//                      object or timeline, action, the compiled code's call
//                      stack) and passes the report on;
//   Error_Show         shows, logs and keeps a finished text, and on a fatal
//                      error ends the game;
//   Error_ShowDialog   lays the text out for the error dialog and shows it.
// Error_Fatal and VM_Error, for errors code cannot recover from, end in the
// same report and then end the process, or only the game when the running
// game was started by another one.
//
// Once a fatal error has been shown the runner is quitting and every later
// error is dropped, so only the first fatal error of a run is shown.
//
// The dialog is the application shell's error window
// (Platform_ShowErrorWindow), which returns once the player closed it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/Errors.h"
#include "Base/ScriptValue.h"

struct SVMFrame;

// Longest framed header, terminator included; a longer one is cut.
constexpr int32_t kErrorHeaderSize = 32768;
// Exit statuses of the process-ending paths.
constexpr int kErrorFatalExitStatus = 1;
constexpr int kErrorVMExitStatus = -1;

// ----------------------------------------------------------- error state ---

// Set when a fatal error has been shown; from then on errors are dropped.
// Cleared when the runner restarts into another game.
extern bool Error_Quitting;
// Set by every shown error (built-in variable error_occurred).
extern bool Error_Occurred;
// An error happened since the flag was last cleared: set by VM_Error;
// cleared at the start of every code execution and read by the callers
// that need to know whether the code they ran failed.
extern bool Code_ErrorPending;
// Errors are swallowed: set while the debugger evaluates an expression, so
// that a failing watch expression only marks itself as failed. Also
// silences the "ERROR!!! :: " console line.
extern bool Error_Quiet;
// The options chunk's "every error is fatal" switch is Error_AllFatal
// (Base/Errors.h).

// Whether Error_Fatal and VM_Error end the process when the game was not
// started by another one. The program's entry sets it; test programs leave
// it clear, so that a fatal error returns to the test after its report
// (as under the chained-game flag, without requesting the game's end).
extern bool Error_FatalEndsProcess;

// What the error dialog shows: the laid-out text (a memory-manager block,
// null before any dialog) and whether the player may continue.
struct SErrorDialog {
    char* text;
    bool mayContinue;
};

extern SErrorDialog Error_Dialog;

// --------------------------------------------------------------- reports ---

// The runtime-error report of a message (null: empty). Unless the runner is
// quitting, the report goes on to Error_Show.
void Error_ShowRuntime(const char* message, bool fatal);

// Shows, logs and keeps a finished text; a fatal error (every error under
// Error_AllFatal, or one the dialog aborts) sets Error_Quitting and requests
// quitting the game. The dialog is shown unless the runner is headless or
// "-noerrors" cleared Runner_ShowErrors. Nothing while the runner is
// quitting.
void Error_Show(const char* text, bool fatal);

// Lays the text out for the error dialog and shows it: true means abort.
// Each CR or LF ends a line and a CR or LF right after it is absorbed (so
// CR LF, and two LFs, make one break); a tab becomes seven blanks.
bool Error_ShowDialog(const char* text, bool mayContinue);

// Shows the platform error window with the dialog record's text; answers
// 1 (abort).
int32_t Error_ShowWindow(const SErrorDialog* dialog);

// Start-up hook: installs the report below as the handler of Error_Fatal
// (Base/Errors.h).
void Error_Init();

// The input module's clear of held keys and buttons, which Error_Show
// calls once the report was shown (else they would stay down after the
// dialog). Installed by the input module when it starts and resets; until
// then nothing is cleared.
void Error_SetInputClear(void (*clear)());

// Reports an error of the running bytecode: a printf-style message, shown
// as a fatal runtime error. Sets Code_ErrorPending. Under Error_Quiet it
// shows nothing and ends the running code (pc at the code's end, no script
// calls active). Returns only under Error_Quiet, the chained-game flag or
// a clear Error_FatalEndsProcess; otherwise the process ends with status
// kErrorVMExitStatus.
void VM_Error(SVMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Error_Fatal (Base/Errors.h), for code without an interpreter frame, once
// Error_Init installed the handler: under Error_Quiet it shows nothing,
// sets Code_ErrorPending and returns; otherwise the process ends with
// status kErrorFatalExitStatus unless the game was started by another one
// (its end is requested) or Error_FatalEndsProcess is clear.

// ------------------------------------------------------ kept error texts ---

// error_last: a string value holding the text of the last shown error (a
// string without text before any).
ScriptValue* Error_LastError();

// The message of the last Error_Fatal or VM_Error call, shown or not,
// before framing; the empty text when there is none.
const char* Error_GetLastError();
// Forgets that message.
void Error_ClearLastError();
// Replaces it (a failed script run keeps "In script <name>:\n<message>").
void Error_SetLastError(const char* text);

// Clears every error flag and the kept message: no game quits, nothing is
// pending, reports are shown and not fatal.
void Error_Reset();
