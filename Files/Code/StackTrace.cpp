#include "Code/StackTrace.h"

#include <cstdio>

#include "Base/Array.h"
#include "Base/ScriptValue.h"

SStackTraceFrame** StackTrace_Head = nullptr;

SStackTraceFrame* StackTrace_Innermost()
{
    return StackTrace_Head != nullptr ? *StackTrace_Head : nullptr;
}

void F_DebugGetCallstack(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = ScriptValue();
    RefCountedArray* record = Array_Create(result);
    if (record == nullptr) return;
    result->kind = KIND_ARRAY;
    result->arr = record;
    int32_t index = 0;
    for (const SStackTraceFrame* frame = StackTrace_Innermost(); frame != nullptr; frame = frame->previous) {
        const char* unit = frame->unitName != nullptr ? frame->unitName : "";
        // The longest unit names are a few dozen characters; a longer one is
        // cut, never overrun.
        char line[256];
        if (frame->statement < 0)
            snprintf(line, sizeof line, "%s", unit);
        else
            snprintf(line, sizeof line, "%s (line %d)", unit, frame->statement);
        ScriptValue text;
        ScriptValue_CreateString(&text, line);
        Array_SetElement(result, &text, index++);
    }
}
