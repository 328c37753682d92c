// The bytecode interpreter's execution frame and the locals object.
//
// So far the frame record that the interpreter's error report stops, and
// the locals object that callers outside the interpreter's own frame set-up
// make; running bytecode comes with the interpreter.
#pragma once

#include <cstdint>

class ZQObjectBase;
class VMBuffer;
struct SVMCallRecord;
struct ScriptValue;
struct SVMFrame;

// An instruction handler: (instruction word, stack pointer, the word after
// the instruction word, frame) -> the new stack pointer.
typedef uint8_t* (*TVMHandler)(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame);

// The state of one execution, living in the caller of the interpreter for
// the duration of the run.
struct SVMFrame {
    SVMFrame* callee;         // a nested execution started while this one runs
    SVMFrame* caller;         // the frame current when this one started
    uint8_t* stack;           // the value stack area; grows downwards
    int32_t localsFromCaller; // 1: locals belong to someone else
    ZQObjectBase* locals;
    ZQObjectBase* self;
    ZQObjectBase* other;
    ScriptValue* args;        // the outermost call's arguments, inside the stack
    int32_t argCount;
    uint32_t* code;           // the running code's instruction words
    SVMCallRecord* record;    // the innermost call record
    VMBuffer* codeBuffer;
    const char* name;         // the running code entry's name
    VMBuffer* debugInfo;      // its debug line table, or null
    const char* source;       // its source text, or null
    int32_t stackSize;
    int32_t pc;               // byte offset of the next instruction
    int32_t instructionIndex;
    int32_t depth;            // script calls active in this frame
    int32_t codeSize;         // bytes of the running code
    TVMHandler* handlers;
    int32_t* offsetToIndex;
};

// For the interpreter's push, pop and call instructions: when set they pass
// over references to missing variables or call targets instead of
// reporting them. Off at start; set and cleared by debug_event.
extern bool VMIgnoreBadReferences;

// A new locals object: slotCount variable slots of the unset kind (the slot
// array is made on first use), class name "Locals", no outer scope. Null
// when no memory is left.
ZQObjectBase* VM_CreateLocals(uint32_t slotCount);
