// The bytecode interpreter: execution frames, the value stack and its pool
// of stack slices, and the two run loops.
//
// VM_Execute runs one code entry in a frame that lives on the caller's C
// stack. Script calls made by the code do not start frames: they push a
// call record on the same value stack, so one frame carries a chain of
// script calls; only a fresh VM_Execute (an object-runtime call, say)
// starts a nested frame, linked to the running one. Frames are collector
// roots (GC_MarkInterpreterRoots walks them from VM_CurrentFrame).
//
// The value stack grows downwards inside the frame's stack area. Its top
// is stack + stackSize; the outermost call record and the arguments lie
// just below it. Handlers never write below stack: the run loops keep at
// least kVMStackHeadroom bytes free below the stack pointer after every
// instruction (growing the stack), and a handler that pushes more than
// that at once asks VM_EnsureStack first. Handlers never pop past the
// innermost call record: VM_CanPop tells them.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Platform/MemoryManager.h"

class CCode;
class ZQObjectBase;
class VMBuffer;
struct SVMCallRecord;
struct SVMFrame;
struct SVMTryRecord;

// Where the fast loop goes on after an instruction's span: the byte
// offset and instruction index past it, laid out as the frame's pc and
// instruction index, so that one store moves both.
struct SVMNextPlace {
    int32_t pc;
    int32_t instructionIndex;
};

// What a form of the fast loop that knows where the code goes on answers
// (the new stack pointer and that place), in two registers, so that the
// loop goes on without reading the place back from the frame. The frame's
// pc and instruction index need not hold the place then: the loop puts it
// there before anything reads it.
struct SVMGoOn {
    uint8_t* stack;
    SVMNextPlace place;
};

// The fast loop's tables (VMBuffer::nextPlaces and fastForms) are kept by
// code word, not by instruction, so that the loop finds an instruction's
// entries from pc alone: the entry of the word at the end of the code
// (pc == the code's size) has the end form (kVMEndForm, VM_Push.h), which
// does what the code's end does whatever the instruction index says
// there. The next place of the instruction at byte offset `pc` (a
// multiple of 4, at most the code's size):
inline const SVMNextPlace& VM_NextPlaceAt(const SVMNextPlace* places, uint32_t pc)
{
    static_assert(sizeof(SVMNextPlace) == 2 * 4, "a next place lies at twice its byte offset");
    return *reinterpret_cast<const SVMNextPlace*>(reinterpret_cast<const uint8_t*>(places) + uintptr_t(pc) * 2);
}

// The form of the instruction at byte offset `pc`, likewise: a word per
// code word, so that it lies at pc itself.
inline uint32_t VM_FastFormAt(const uint32_t* forms, uint32_t pc)
{
    return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(forms) + pc);
}

// A call of a script by a constant id keeps the code entry it last entered
// (its call cache) in the entries its operand word has in those tables,
// which nothing else reads there: the entry's address in nextPlaces, the
// Code_PreparedCallEpoch it was entered under in fastForms (0 for none:
// pre-decoding leaves both 0). The entry stands for the call's script
// while the epoch stands: every change to the script table, to a script's
// code or to an entry's preparation raises it. `operandPc` is the operand
// word's byte offset. A cache that stands under `epoch` holds an entry,
// never null.
inline bool VM_CallCacheStands(const uint32_t* forms, uint32_t operandPc, uint32_t epoch)
{
    uint32_t cached;
    __builtin_memcpy(&cached, reinterpret_cast<const uint8_t*>(forms) + operandPc, sizeof cached);
    return cached == epoch;
}

inline const CCode* VM_CallCacheAt(const SVMNextPlace* places, uint32_t operandPc)
{
    const CCode* code;
    __builtin_memcpy(static_cast<void*>(&code), reinterpret_cast<const uint8_t*>(places) + uintptr_t(operandPc) * 2,
                     sizeof code);
    return code;
}

inline void VM_FillCallCache(SVMNextPlace* places, uint32_t* forms, uint32_t operandPc, const CCode* code,
                             uint32_t epoch)
{
    static_assert(sizeof(const CCode*) <= sizeof(SVMNextPlace), "an entry's address fits a next place");
    __builtin_memcpy(reinterpret_cast<uint8_t*>(places) + uintptr_t(operandPc) * 2, static_cast<const void*>(&code),
                     sizeof code);
    __builtin_memcpy(reinterpret_cast<uint8_t*>(forms) + operandPc, &epoch, sizeof epoch);
}

// An instruction handler: (instruction word, stack pointer, the word after
// the instruction word, frame) -> the new stack pointer.
typedef uint8_t* (*TVMHandler)(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame);

// The state of one execution, living in the caller of the interpreter for
// the duration of the run.
struct SVMFrame {
    SVMFrame* callee;         // a nested execution started while this one runs
    SVMFrame* caller;         // the frame current when this one started
    uint8_t* stack;           // the value stack area; grows downwards
    ScriptValue* args;        // the outermost call's arguments, inside the stack
    int32_t argCount;
    int32_t stackSize;
    uint32_t* code;           // the running code's instruction words
    SVMCallRecord* record;    // the innermost call record
    // What a script call saves of its caller and its return restores, from
    // `self` to `localsFromCaller`: laid out as the start of SVMCallRecord,
    // so that one block copy moves them.
    ZQObjectBase* self;
    ZQObjectBase* other;
    VMBuffer* codeBuffer;
    // The running code entry, which names the code in reports (its name,
    // debug line table and source text: VM_FrameName and the like); null
    // while code without an entry runs (ownName names it).
    const CCode* entry;
    SVMTryRecord* tryHandlers;  // the innermost call's try records (VM_Try.h)
    ZQObjectBase* locals;
    int32_t pc;               // byte offset of the next instruction
    int32_t instructionIndex;
    int32_t localsFromCaller; // 1: locals belong to someone else
    // The end of the saved block.
    int32_t depth;            // script calls active in this frame
    int32_t codeSize;         // bytes of the running code
    TVMHandler* handlers;
    const uint8_t* spans;     // the running buffer's spans (VMBuffer::spans)
    int32_t* offsetToIndex;
    // stack + kVMStackHeadroom, kept with the stack by the run: the fast
    // loop grows the stack once the stack pointer falls below it.
    const uint8_t* headroomEnd;
    const SVMNextPlace* nextPlaces;  // the running buffer's (VMBuffer::nextPlaces)
    const uint32_t* fastForms;       // the running buffer's (VMBuffer::fastForms)
    // The name of code run without an entry (a debugger expression), or
    // null.
    const char* ownName;
};

// Saves a caller's state below the arguments of a script call; at the
// outermost level a zeroed record (no code buffer, no previous record)
// holding the run's argument count. Its first fields are the frame's saved
// block, in the frame's order. A call's arguments lie just above its
// record, so the caller's arguments (ArgumentValues) are those above the
// previous record and their count is the previous record's argCount; the
// previous record is an address, which moving the stack re-points (a value
// stack grows by moving whole); the result position counts from the
// record. 80 bytes, a multiple of 16, so that the callee's values below it
// keep the alignment of the arguments.
struct SVMCallRecord {
    ZQObjectBase* self;
    ZQObjectBase* other;
    VMBuffer* codeBuffer;
    const CCode* entry;         // the caller's code entry (null: the frame's own code)
    SVMTryRecord* tryHandlers;  // the caller's try records
    ZQObjectBase* locals;
    int32_t pc;
    int32_t instructionIndex; // the caller's, with pc: where its code goes on
    int32_t localsFromCaller;
    int32_t resultPosition;   // from the record to the position just above the callee's arguments
    SVMCallRecord* previousRecord;  // null: none
    int32_t argCount;         // the arguments above this record (the callee's; the outermost: the run's)
    int32_t unused;           // pads the record to 80 bytes
};

// The arguments of the call whose record is `record`: the values just
// above it.
inline ScriptValue* VM_RecordArguments(const SVMCallRecord* record)
{
    return reinterpret_cast<ScriptValue*>(const_cast<SVMCallRecord*>(record) + 1);
}

static_assert(sizeof(SVMCallRecord) % 16 == 0, "a call record keeps the values below it aligned");

// What names the code a frame or a call record runs in reports, from its
// code entry (`entry`, SVMFrame): the unit name ("<unnamed>" for an entry
// without one), the debug line table and the source text. Without an
// entry the code is the frame's own (a debugger expression): its name is
// the frame's ownName, and it has neither table nor text.
const char* VM_EntryName(const CCode* entry, const SVMFrame* frame);
const VMBuffer* VM_EntryDebugLines(const CCode* entry);
const char* VM_EntrySource(const CCode* entry);

// Those of the code the frame is running.
inline const char* VM_FrameName(const SVMFrame* frame)
{
    return VM_EntryName(frame->entry, frame);
}

inline const VMBuffer* VM_FrameDebugLines(const SVMFrame* frame)
{
    return VM_EntryDebugLines(frame->entry);
}

inline const char* VM_FrameSource(const SVMFrame* frame)
{
    return VM_EntrySource(frame->entry);
}

// The frame whose code is executing; null when no bytecode runs.
extern SVMFrame* VM_CurrentFrame;

// For the interpreter's push, pop and call instructions: when set they pass
// over references to missing variables or call targets instead of
// reporting them. Off at start; set and cleared by debug_event.
extern bool VMIgnoreBadReferences;

// Bytes of the stack's usable size at the start, and the step it grows by.
constexpr int32_t kVMStackSize = 16384;
// Bytes of a stack slice of the pool, and slices carved from one page.
constexpr int32_t kVMStackSliceSize = 32768;
constexpr int32_t kVMStackSlicesPerPage = 31;
// Free bytes the run loops keep below the stack pointer between
// instructions; no single instruction other than a large Dup pushes more.
constexpr int32_t kVMStackHeadroom = 1024;

// Runs the code entry to its end. When `result` is given and the code left
// a value on the stack, the top one moves into it without adding a
// reference (a raw element converted to a value); otherwise it is left as
// it is. Everything else the code leaves is released. Each argument is
// placed with a reference of its own, released at the end: the caller's
// values stay the caller's. `locals` null makes a locals object for
// the run; `argumentsObject` becomes local variable 0 when the collector is
// enabled. An entry with a compiled function runs that instead. Malformed
// bytecode is refused before it runs, through VM_Error naming the entry.
void VM_Execute(CCode* code, ZQObjectBase* self, ZQObjectBase* other, ScriptValue* result, ZQObjectBase* locals,
                int32_t argCount, ScriptValue* args, ZQObjectBase* argumentsObject);

// Runs a debugger expression's code from offset 0 in a frame named "watch"
// with no arguments, no debug table and no source, as VM_Execute runs an
// entry. `locals` (those of the code the debugger stopped) are used and
// left alone; null makes a locals object for the run.
void VM_ExecuteExpression(VMBuffer* buffer, ZQObjectBase* self, ZQObjectBase* other, ZQObjectBase* locals,
                          ScriptValue* result);

// Pre-decodes `buffer` and verifies it from byte offset `pc` (the code
// entry's start offset), each once per buffer and entry (VM_Verify.h).
// False, with `error` saying what is wrong and at which offset, when the
// code must not run.
bool VM_PrepareCode(VMBuffer* buffer, int32_t pc, char* error, size_t errorSize);

// Makes the frame run `buffer` from byte offset `pc` (the code entry's
// start offset): pre-decodes and verifies it (once per buffer and entry;
// VM_Verify.h) and sets codeBuffer, code, codeSize, pc, handlers,
// offsetToIndex and instructionIndex. The caller names the code
// (frame->entry or frame->ownName) first. Malformed code is reported through VM_Error
// ("Unable to run code <name>: malformed bytecode: <what> at offset <n>")
// and ended; false then, and none of it runs.
bool VM_UseCode(SVMFrame* frame, VMBuffer* buffer, int32_t pc);

// For the handlers pre-decoding binds to a run of instructions, when the
// run's values are not the ones they do in place: runs the `count`
// instructions from `at` (the run's first word) one after the other
// through the general handlers, as the fast loop runs single
// instructions, stack growth and exceptions included. Stops early when
// one of them goes elsewhere (a branch taken, the end, a report), or when
// the debugger's stop check is armed (Debug_CheckArmed): the debugger loop
// then takes the rest one instruction at a time.
uint8_t* VM_RunApart(uint32_t* at, int32_t count, uint8_t* stack, SVMFrame* frame);

// Ends the outermost code (depth 0) from the handler of the instruction
// that is running, for Ret and Exit: pc goes to codeSize, and the run ends
// with the values that lay on the stack before that instruction (the top
// one becomes the result, the rest are released). Any other way of moving
// pc to the end at depth 0 means the stack holds what lies there after the
// instruction.
void VM_EndCode(SVMFrame* frame);

// Start-up step: empties the debugger's breakpoint table.
void VM_Init();

// Leaves at least `bytes` free below `stack`, growing the frame's stack
// when needed. Answers the (possibly moved) stack pointer, or null after
// reporting through VM_Error when the stack cannot grow; the handler then
// ends without touching the stack.
uint8_t* VM_EnsureStack(SVMFrame* frame, uint8_t* stack, int32_t bytes);

// Whether `bytes` may be popped at `stack` without reaching the innermost
// call record (the base of the running call's values).
inline bool VM_CanPop(const SVMFrame* frame, const uint8_t* stack, int32_t bytes)
{
    return bytes >= 0 && reinterpret_cast<const uint8_t*>(frame->record) - stack >= bytes;
}

// Kinds of value (by a value's whole kind word) that are copied bit for
// bit and hold nothing to release: number, undefined, int32, int64, bool.
inline bool VM_IsPlainKind(uint32_t kindWord)
{
    constexpr uint32_t kPlainKinds =
        1u << KIND_NUMBER | 1u << KIND_UNDEFINED | 1u << KIND_INT32 | 1u << KIND_INT64 | 1u << KIND_BOOL;
    return kindWord < 32 && ((kPlainKinds >> kindWord) & 1) != 0;
}

// Reports a pop past the base of the running call's values through
// VM_Error ("<handler> :: Execution Error - stack underflow").
void VM_ReportStackUnderflow(SVMFrame* frame, const char* handler);

// A new locals object: slotCount variable slots of the unset kind (the slot
// array is made on first use), class name "Locals", no outer scope. Null
// when no memory is left.
ZQObjectBase* VM_CreateLocals(uint32_t slotCount);
// Frees a call's locals object when it returns, unless a closure captured
// it (OBJECT_FLAG_CAPTURED): the collector frees that one once nothing
// reaches it.
void VM_FreeLocals(ZQObjectBase* locals);

// ------------------------------------------------------------ stack pool

// A stack slice from the pool (a page of 31 slices is added when none is
// free); null when no memory is left.
uint8_t* VM_TakeStackSlice();
// Gives a stack back: a pool slice to the free list, a grown stack to the
// memory manager.
void VM_ReturnStack(uint8_t* stack);
// The pool itself: which stacks are its slices, and its counts.
const CStackSliceBucket& VM_StackPool();

// The collector's root marker of the interpreter: every frame from
// VM_CurrentFrame outwards (its locals, self, other, and every registered
// object whose address its stack holds: values, arguments, call and
// with-records) and the object runtime's roots (JS_MarkRoots).
void VM_MarkRoots(uint32_t* bitmap, int32_t bitCount);

// ----------------------------------------------------------- test seams

// Runs the debugger loop even without a debugger, every instruction
// decoded from its word through the general handlers (as the loop does
// while a step is under way): what the fast loop's pre-decoded and fused
// handlers are checked against.
extern bool VM_UseDebugLoop;
// Instructions the debugger loop may still run before it ends the code
// (every frame's run stops); negative: no limit.
extern int64_t VM_DebugLoopBudget;

// Forgets every interpreter global (frames, arguments, switches); the pool
// keeps its pages.
void VM_Reset();
