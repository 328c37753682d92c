// Calls and returns of the interpreter: entering a script in the running
// frame, leaving it, and the places of the calls that are active.
//
// A script call does not start a frame: it writes a call record
// (SVMCallRecord) just below its arguments, and the frame runs the callee's
// code with its pushes going below the record. Leaving the call restores
// the caller from the record, releases the arguments and leaves the result
// where the arguments began, so to the caller a call replaces its
// arguments by one value.
//
// Arguments on the value stack may sit at any 4-byte boundary; before they
// are handed out as ScriptValues (to a built-in, or as a script's argument
// array) they are moved down to an aligned place, and the result still goes
// where the caller expects it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Code/VM_Exec.h"

class CScript;
class ZQObjectBase;
struct SVMFrame;

// Enters the script with the n arguments that start at `args`, which is
// also the stack pointer. Answers the new stack pointer: the record, below
// which the callee's code pushes. A null script is reported ("call to
// non-existent script") and the stack stays. A script whose code has no
// bytecode runs its compiled function when it has one; its result (real 0
// without one) then replaces the arguments at once. `locals` null makes a
// locals object for the call unless the code entry's flag 4 asks for none.
uint8_t* VM_CallScript(CScript* script, int32_t n, uint8_t* args, SVMFrame* frame, ZQObjectBase* locals,
                       ZQObjectBase* argumentsObject);

// Ends the innermost script call of the frame: restores the caller, frees
// the callee's locals when they were made for it, releases its arguments.
// Answers the position just above the callee's arguments (where its result
// goes). At the outermost level it only answers the position above the
// outermost record.
uint8_t* VM_PopFrame(SVMFrame* frame);
// VM_PopFrame for a caller that knows a script call is active (the depth
// is above 0): the outermost level is not looked for.
uint8_t* VM_PopCall(SVMFrame* frame);

// Bytes a script call takes below its arguments: its record, and the
// word an argument list at an odd word moves down by.
constexpr int32_t kVMCallRoom = 84;

// The handler word of a call of a script by a constant id (bound to
// VM_CallScriptDirect) when it is the common call, which enters a prepared
// script at once and leaves the stack with room to spare; `otherwise`, with
// nothing done, runs every other one. The caller has made sure that at
// least kVMStackHeadroom + kVMCallRoom bytes lie free below `stack`.
uint8_t* VM_CallScriptLeanOr(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame,
                             uint8_t* (*otherwise)(uint32_t, uint8_t*, uint32_t*, SVMFrame*));

// VM_CallScriptLeanOr for the fast loop, which keeps where the caller's
// code goes on (`next`, past the call) in registers: the common call saves
// it in the record and answers the callee's start without putting either
// in the frame; every other call gets the frame's pc and instruction index
// put at `next` first, and answers what `otherwise` leaves there.
SVMGoOn VM_CallScriptLeanAt(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame, SVMNextPlace next,
                            uint8_t* (*otherwise)(uint32_t, uint8_t*, uint32_t*, SVMFrame*));

// The call of a function value by a call word of type 5 (DoCall's second
// form), for a fused handler that has seen the word's type already: the
// function value, the self value and the n arguments from `stack` up, with
// at least kVMStackHeadroom + kVMCallRoom bytes free below `stack`.
uint8_t* VM_CallFunctionValue(int32_t n, uint8_t* stack, SVMFrame* frame);

// VM_PopCall whose caller's result cell, below the position it answers,
// then takes the 16 bytes `low` and `high`: the return of a plain value
// held in registers. Answers the result cell.
uint8_t* VM_PopCallReturning(SVMFrame* frame, uint64_t low, uint64_t high);
// VM_PopCallReturning for the fast loop: answers the caller's place with
// the result cell. The plain return leaves the frame's pc and instruction
// index as they were (the loop goes on from the place it answers); any
// other puts them at the caller's place too. `record` is the innermost
// call's (frame->record), which the caller knows from where its values
// lie: leaving reads the caller's state from it without waiting for the
// frame's copy of its address.
SVMGoOn VM_PopCallReturningAt(SVMFrame* frame, const SVMCallRecord* record, uint64_t low, uint64_t high);

// The end of a script's code at depth above 0: what the code left from
// `stack` is released, the call is popped and real 0 is its result.
// Answers the stack pointer at the result.
uint8_t* VM_EndScriptCall(SVMFrame* frame, uint8_t* stack);
// VM_EndScriptCall for the fast loop, which then goes on from the place it
// answers with the stack pointer: a call that left nothing on its stack and
// has nothing to free or close hands the caller's place back from its
// record, leaving the frame's pc and instruction index as they were; any
// other call is left as VM_EndScriptCall leaves it, the frame then at the
// caller's place too. The frame's pc and instruction index stand at the
// callee's end when it is called.
SVMGoOn VM_EndScriptCallAt(SVMFrame* frame, uint8_t* stack);

// After the frame's code stopped while script calls were active (an error
// ended it): every call is left as VM_PopFrame leaves it, values the calls
// pushed are dropped, and the code stays ended. Answers the stack pointer
// of the outermost level with nothing pushed, or `stack` unchanged when no
// call was active.
uint8_t* VM_UnwindCalls(SVMFrame* frame, uint8_t* stack);

// Visits the callers of the running bytecode, innermost first: the code
// entry (a "#line" directive's file name when its line has one) and line of
// each active script call's call site, then those of every frame the
// running one was started from. The line is -1 without a line table.
void VM_ForEachCaller(void (*visit)(const char* unit, int32_t line, void* context), void* context);

// The text of the current script call stack that error objects keep in
// their "callstack", from one static buffer: empty here, where no debugger
// fills it.
const char* VM_GetCallStackText();
