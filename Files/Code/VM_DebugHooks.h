// What the interpreter asks of the debugger, which sits above it: the stop
// check before an instruction, the break instruction's stop, planting and
// lifting the breakpoints' break words around reading code, the stop on a
// runtime error, and the wait for a debugger before the first scripts run.
// The debugger installs them at start-up (Debug_InstallHooks); until then,
// and for any entry left null, the interpreter behaves as with no debugger
// attached: nothing stops, nothing is planted, no error waits.
//
// The three flags are plain data the debugger keeps up to date, so that
// the run loops' checks stay one predictable branch on a global, with no
// call on the path where no debugger is attached.
//
// Main thread only (and the debugger's poll thread while the main thread
// is blocked in a modal message).
#pragma once

#include <cstdint>

struct SVMFrame;

// Set while a debugger service is set: the interpreter runs its debugger
// loop, and the break instruction asks the debugger whether to stop.
extern bool Debug_ServerAttached;
// Set while break words of breakpoints may lie in the code (planted, at
// least one held): the debugger loop then looks for them before running a
// span of pre-decoded handlers.
extern bool Debug_BreakWordsPlanted;
// Set while the debugger loop must make its stop check (shouldStop) before
// each instruction: a step is under way or a break request waits.
extern bool Debug_CheckArmed;

struct SVMDebugHooks {
    // The stop check before the instruction at byte offset pc of the
    // frame; true stops there (Debug_ShouldStop).
    bool (*shouldStop)(SVMFrame* frame, int32_t pc);
    // The break instruction's debugger path for the break word read in
    // place of the instruction at `at` (Debug_Break).
    void (*breakAt)(uint32_t word, uint32_t* at, SVMFrame* frame);
    // Whether the break words are in the code now; writing them; writing
    // the code's own words back; forgetting every breakpoint without
    // touching the code (Debug_CodePlanted, Debug_PlantBreakpoints,
    // Debug_RestoreCode, Debug_ForgetBreakpoints).
    bool (*planted)();
    void (*plant)();
    void (*restore)();
    void (*forget)();
    // Whether a debugger client is connected, and the stop of a runtime
    // error while one is (Debug_IsConnected, Debug_StopOnError).
    bool (*connected)();
    void (*stopOnError)(const char* text);
    // Whether the runner waits for a debugger, and the per-frame service
    // that waiting runs (Debug_WaitingForDebugger, Debug_Update).
    bool (*waiting)();
    void (*update)();
};

// The hooks in force; every entry is callable (a null one given to
// VM_SetDebugHooks is the no-debugger default).
extern SVMDebugHooks VM_DebugHooks;
// Installs the hooks. The interpreter's resets keep them.
void VM_SetDebugHooks(const SVMDebugHooks& hooks);
