#include "Code/StackTrace.h"

SStackTraceFrame** StackTrace_Head = nullptr;

SStackTraceFrame* StackTrace_Innermost()
{
    return StackTrace_Head != nullptr ? *StackTrace_Head : nullptr;
}
