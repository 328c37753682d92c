// The compiled game code's stack trace: each active compiled function keeps
// one frame on its own stack, linked to its caller's. A function pushes its
// frame on entry (previous = head, head = frame, statement 0), updates the
// statement number as it runs, and sets the head back to previous on every
// exit. The runner only reads the chain.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

struct SStackTraceFrame {
    SStackTraceFrame* previous;  // the caller's frame, null for the outermost
    const char* unitName;        // "lcl_Script_device_touch" and the like
    int32_t statement;           // negative: no statement number
};

// The address of the compiled code's variable that holds the innermost
// frame (the link record's stack-trace head); null until compiled code is
// bound.
extern SStackTraceFrame** StackTrace_Head;

// The innermost frame, or null when there is none.
SStackTraceFrame* StackTrace_Innermost();

// debug_get_callstack(): a new array of one element per frame of the
// chain (at least one), from the caller of the innermost frame outwards:
// "<unit>:<statement + 1>", or the unit's name alone for a frame without a
// statement number. The last element is the number 0.
void F_DebugGetCallstack(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
