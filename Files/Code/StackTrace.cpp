#include "Code/StackTrace.h"

#include <cstdio>

#include "Base/Array.h"
#include "Base/ScriptValue.h"

SStackTraceFrame** StackTrace_Head = nullptr;

SStackTraceFrame* StackTrace_Innermost()
{
    return StackTrace_Head != nullptr ? *StackTrace_Head : nullptr;
}

// One element per frame of the chain, the innermost counted too, so that
// the last element is never written and stays 0: the innermost frame is
// the caller of debug_get_callstack, and the list starts with its caller.
void F_DebugGetCallstack(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = ScriptValue();
    int32_t count = 1;
    const SStackTraceFrame* innermost = StackTrace_Innermost();
    for (const SStackTraceFrame* frame = innermost; frame != nullptr && frame->previous != nullptr;
         frame = frame->previous)
        ++count;
    RefCountedArray* record = Array_Create(result);
    if (record == nullptr) return;
    result->kind = KIND_ARRAY;
    result->arr = record;
    const ScriptValue zero = ScriptValue::FromReal(0.0);
    Array_SetElement(result, &zero, count - 1);
    int32_t index = 0;
    for (const SStackTraceFrame* frame = innermost != nullptr ? innermost->previous : nullptr; frame != nullptr;
         frame = frame->previous) {
        const char* unit = frame->unitName != nullptr ? frame->unitName : "";
        // The longest unit names are a few dozen characters; a longer one is
        // cut, never overrun.
        char line[256];
        if (frame->statement < 0)
            snprintf(line, sizeof line, "%s", unit);
        else
            snprintf(line, sizeof line, "%s:%d", unit, frame->statement + 1);
        ScriptValue text;
        ScriptValue_CreateString(&text, line);
        Array_SetElement(result, &text, index++);
    }
}
