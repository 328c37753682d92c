// Try blocks of the interpreter: the try records of each script call, the
// search for the handler of an exception across calls and nested runs, and
// how a run reacts to an exception that unwinds.
//
// Each script call has a stack of try records, newest first: the running
// call's in SVMFrame::tryHandlers, each caller's in the call record of the
// call it made. Records die with their call (VM_PopFrame) or run.
//
// A handler's code starts with exactly one value on its call's stack, the
// exception: everything else that call and the calls above it pushed is
// released first. Its offsets are verified as entries of that shape when
// the record is made.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SVMFrame;

// -1 for either offset: none.
struct SVMTryRecord {
    SVMTryRecord* next;
    int32_t catchOffset;
    int32_t finallyOffset;
};

// Pushes a record on the running call's stack. An offset that is not an
// instruction of the running code, or whose code cannot start with the
// exception alone on the stack, is reported as malformed bytecode and ends
// the code; false then. Nothing without running bytecode.
bool VM_PushTryHandler(int32_t catchOffset, int32_t finallyOffset);
// Pops and frees the running call's newest record, when it has one.
void VM_PopTryHandler();
// Frees a whole stack of records.
void VM_FreeTryHandlers(SVMTryRecord* records);

// Looks for the handler of an exception: from the running bytecode
// outwards through the runs it was started from, in each the innermost
// script call that has try records, whose newest record's catch offset
// (its finally offset when the catch is -1) is the target; a record
// without either passes the search on to the next run out. True with the
// run, the call depth inside it and the target offset.
bool VM_FindTryHandler(SVMFrame** context, int32_t* depth, int32_t* pc);

// The run's reaction to an unwinding exception after the instruction at
// `raisedPc` (of the running call's code): what that instruction left and
// every call above the handler's is released and left; the run that
// catches goes on at the target with a copy of the exception (a reference
// of its own) on the stack, any other run ends. Answers the stack pointer.
uint8_t* VM_UnwindException(SVMFrame* frame, uint8_t* stack, uint32_t raisedPc);
