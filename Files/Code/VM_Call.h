// Calls from compiled game code: the game's logic, compiled ahead of time
// into native functions, calls the runner's built-ins through here. Every
// built-in call the compiled game makes takes this road, so it costs a copy
// of the argument values into stack space, one release of the old result
// and two stores of the current-function marker.
#pragma once

#include <cstdint>

#include "Code/Code_Args.h"
#include "Code/Code_Function.h"

struct ScriptValue;
class CInstance;

// Arguments of one call copied into stack space; calls with more take a
// memory-manager block.
constexpr int32_t kVMCallStackArguments = 64;

// Calls the built-in at that table index with (result, self, other, n, the
// n values copied bit for bit into one contiguous array, borrowing the
// caller's values). The result is released and set to undefined first (a
// result that is also one of the arguments is released only after the
// call, so the built-in never reads a freed text), so a built-in that never
// writes it gives undefined. The built-in is the current function for the
// duration of the call, and the texts that ZQGetString made for it are
// released when it returns. An index that names no built-in, or an entry
// without a function, is a fatal error ("Unable to call built-in function
// %d"), with result left undefined. Answers result.
ScriptValue* VM_CallBuiltin(CInstance* self, CInstance* other, ScriptValue* result, int32_t argumentCount,
                            int32_t builtinIndex, ScriptValue** arguments);

// The call itself, for callers that hold a resolved entry with a function
// and their arguments side by side already: the entry is the current
// function and ZQGetString's texts are released, as above; the result is
// neither reset nor checked against the arguments.
inline void VM_CallBuiltinEntry(SBuiltinFunction* entry, CInstance* self, CInstance* other, ScriptValue* result,
                                int32_t argumentCount, ScriptValue* array)
{
    SBuiltinFunction* previous = Code_Function_Current;
    const int32_t scratch = Code_Args_ScratchMark();
    Code_Function_Current = entry;
    entry->function(result, self, other, argumentCount, array);
    Code_Function_Current = previous;
    Code_Args_ReleaseScratch(scratch);
}

// Calls extension function callId - 500000 with proper copies of the n
// values (strings and arrays gain a reference for the call); only a
// prepared native function is called (through the installed extension
// caller, Code/Code_Assets.h), and then the result is what it gives, real 0
// when it gives nothing. Otherwise the result is left as it was. Answers
// result.
ScriptValue* VM_CallExtension(CInstance* self, CInstance* other, ScriptValue* result, int32_t argumentCount,
                              int32_t callId, ScriptValue** arguments);
