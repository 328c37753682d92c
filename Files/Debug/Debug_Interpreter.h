// The interpreter's side of the debugger: the breakpoint table and the
// planting of break words in code, the stop and step state, the stop check
// the debugger run loop makes before each instruction, the breakpoint stop
// of the break instruction, and the evaluation of the watch and condition
// expressions the debugger sends.
//
// The link (DebugLink) only sets this state; whether to stop is decided
// here. All of it runs on the thread that services the debugger
// connection (the main thread, or the modal-window poll thread while the
// main thread is blocked); nothing locks it.
#pragma once

#include <cstdint>

class IBuffer;
class VMBuffer;
struct ScriptValue;
struct SVMFrame;

// Entries of the breakpoint table; the last one is never used, so at most
// kDebugBreakpointCount - 1 breakpoints are held.
constexpr int32_t kDebugBreakpointCount = 256;
// The word written over every breakpoint's instruction while planted.
constexpr uint32_t kDebugBreakpointWord = 0xFFFF0000u;

// Step modes of Debug_StartStep.
enum EDebugStepMode : int32_t {
    DEBUG_STEP_NONE = -1,
    DEBUG_STEP_INTO = 0,
    DEBUG_STEP_OVER = 1,
    DEBUG_STEP_OUT = 2,
};

struct SDebugBreakpoint {
    uint32_t savedWord;      // the instruction word the breakpoint covers
    uint32_t* address;       // null: a free entry
    int32_t conditionLength; // bytes of the condition record, 0 for none
    uint8_t* condition;      // the condition record (MemoryManager block), or null
};

// ------------------------------------------------------------ breakpoints

// Frees every entry (and its condition). Runs at start-up and when a
// debugger client disconnects.
void Debug_ClearBreakpoints();
// Frees every entry without touching the code, which may be gone: at
// start-up, and before the game's code is freed.
void Debug_ForgetBreakpoints();
// Adds a breakpoint at the instruction word at `address` (a memory address
// the debugger derived from the code identifiers of the game structure).
// The address must be an instruction start inside a loaded code buffer;
// any other is ignored with a line on the debug console. An address
// already held, or a full table, is ignored too. The condition block
// (MemoryManager_Alloc, or null) passes to the table, which frees it
// whenever it does not keep it. Answers whether an entry was added.
bool Debug_AddBreakpoint(uint64_t address, int32_t conditionLength, uint8_t* condition);
// Frees the entry holding the address, if any.
void Debug_RemoveBreakpoint(uint64_t address);
// Debug_AddBreakpoint when `on`, else Debug_RemoveBreakpoint (the
// condition then is freed).
void Debug_SetBreakpoint(uint64_t address, bool on, int32_t conditionLength, uint8_t* condition);
// The entry holding the address, or null.
const SDebugBreakpoint* Debug_FindBreakpoint(const uint32_t* address);
// Breakpoints held now.
int32_t Debug_BreakpointCount();
// Writes every held entry's saved word back to its address: the code as
// compiled. The link restores before it reads debugger packets and plants
// after, so the packets always see and change unpatched code.
void Debug_RestoreCode();
// Writes kDebugBreakpointWord at every held entry's address.
void Debug_PlantBreakpoints();
// Whether the break words are in the code now (planted, not restored).
bool Debug_CodePlanted();

// ----------------------------------------------------- stop and stepping

// Stops (pause) or resumes the game: tells the profiler, sets Run_Paused,
// forgets where a step began.
void Debug_SetStopped(bool stopped);
// Whether the game is stopped in the debugger (Run_Paused).
bool Debug_IsStopped();
// Starts a step (EDebugStepMode) from where the current frame stands, and
// resumes the game.
void Debug_StartStep(int32_t mode);
// The current step mode (DEBUG_STEP_NONE when no step is under way).
int32_t Debug_StepMode();
// Asks the debugger loop to stop before the next instruction it runs.
void Debug_RequestBreak();
// Whether a break request waits.
bool Debug_BreakRequested();
// Clears the break request (the modal-window poll thread does at start).
void Debug_ClearBreakRequest();
// Waits, stopped, servicing the debugger connection, until the game is
// resumed. Answers 1 when a step command arrived, else 0.
int32_t Debug_WaitWhileStopped();
// The bytecode frame where execution stands (the innermost running one),
// or null when no bytecode runs: the frame the state dump describes.
SVMFrame* Debug_StoppedFrame();

// The service the stopped wait runs to process the debugger connection;
// set by the link when it creates its server, null when it has none. The
// interpreter stops at breakpoints, steps and break requests, and runs the
// debugger loop, only while a service is set.
typedef void (*TDebugService)();
void Debug_SetService(TDebugService service);
bool Debug_HasServer();

// ------------------------------------------------- the interpreter's hooks
// The interpreter reaches these through the hooks of Code/VM_DebugHooks.h,
// which Debug_InstallHooks (DebugLink.h) installs, and reads the flags
// kept there (Debug_ServerAttached, Debug_BreakWordsPlanted,
// Debug_CheckArmed), which this state keeps up to date.

// The stop check of the debugger loop before the instruction at byte
// offset pc of the frame. True when it stops there: the loop runs the
// break word kVMBreakWord in place of the instruction; the step mode and
// the break request are consumed and the frame is made current.
bool Debug_ShouldStop(SVMFrame* frame, int32_t pc);
// The break instruction's debugger path for the break word `word` read in
// place of the instruction at `at`: restores the code, decides from the
// breakpoint table and the entry's condition (kVMBreakWord always stops),
// and when it stops puts pc back on the instruction and waits stopped. The
// caller then runs the real instruction and plants the breakpoints again.
void Debug_Break(uint32_t word, uint32_t* at, SVMFrame* frame);

// A runtime error while a debugger is connected: keeps its text for the
// next full state dump and waits stopped until the debugger resumes.
void Debug_StopOnError(const char* text);
// The kept error text (the caller owns it; MemoryManager block), or null;
// clears it.
char* Debug_TakeErrorText();

// ----------------------------------------------------------- expressions

// Reads an expression record (a watch or a breakpoint condition) from the
// buffer's position and evaluates it in the current frame (the dummy
// instance standing for self and other when no bytecode runs). A record
// that does not fit, positions outside its code, or code that fails the
// bytecode checks or reports an error give the string "Unable to
// evaluate". `result` (a valid value) is released and overwritten.
void Debug_EvaluateExpression(IBuffer* buffer, ScriptValue* result);
// The same for a record held in memory (a breakpoint condition).
void Debug_EvaluateRecord(const uint8_t* record, int32_t length, ScriptValue* result);
// Runs an expression's code in a temporary frame; `result` as above.
void Debug_RunExpression(VMBuffer* code, ScriptValue* result);

// Forgets everything: breakpoints, stop and step state, the service, the
// kept error text and the dummy instance.
void Debug_ResetInterpreter();
