#include "Code/VM_Call.h"

#include <cstring>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Assets.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Platform/MemoryManager.h"

namespace {

bool ResultIsArgument(const ScriptValue* result, int32_t argumentCount, ScriptValue* const* arguments)
{
    for (int32_t i = 0; i < argumentCount; ++i)
        if (arguments[i] == result) return true;
    return false;
}

void ResetResult(ScriptValue* result)
{
    if (result->HoldsOwningKind()) ScriptValue_Free(result);
    result->i64 = 0;
    result->flags = 0;
    result->kind = KIND_UNDEFINED;
}

// The n values side by side, bit for bit: the array borrows them.
void CopyArguments(unsigned char* into, int32_t argumentCount, ScriptValue* const* arguments)
{
    for (int32_t i = 0; i < argumentCount; ++i)
        memcpy(into + size_t(i) * sizeof(ScriptValue), static_cast<const void*>(arguments[i]), sizeof(ScriptValue));
}

// Resets the result, then calls the entry with the argument array; an id
// that names no built-in is reported instead.
void ResetAndCall(int32_t builtinIndex, CInstance* self, CInstance* other, ScriptValue* result, int32_t argumentCount,
                  unsigned char* array)
{
    ResetResult(result);
    SBuiltinFunction* entry = Code_Function_Entry(builtinIndex);
    if (entry == nullptr || entry->function == nullptr) {
        Error_Fatal("Unable to call built-in function %d", builtinIndex);
        return;
    }
    VM_CallBuiltinEntry(entry, self, other, result, argumentCount, reinterpret_cast<ScriptValue*>(array));
}

// The result is also an argument: the array's copy of it must stay
// readable, so its old record is held here until the built-in returns.
void ResetAndCallHoldingResult(int32_t builtinIndex, CInstance* self, CInstance* other, ScriptValue* result,
                               int32_t argumentCount, unsigned char* array)
{
    ScriptValue held;
    ScriptValue_Hold(&held, result);
    ResetAndCall(builtinIndex, self, other, result, argumentCount, array);
}

}  // namespace

ScriptValue* VM_CallBuiltin(CInstance* self, CInstance* other, ScriptValue* result, int32_t argumentCount,
                            int32_t builtinIndex, ScriptValue** arguments)
{
    if (argumentCount < 0) argumentCount = 0;
    alignas(ScriptValue) unsigned char stackArray[kVMCallStackArguments * sizeof(ScriptValue)];
    unsigned char* array = stackArray;
    if (argumentCount > kVMCallStackArguments) {
        array = static_cast<unsigned char*>(
            MemoryManager_Alloc(uint64_t(argumentCount) * sizeof(ScriptValue), __FILE__, __LINE__, false));
        if (array == nullptr) {
            ResetResult(result);
            return result;
        }
    }
    CopyArguments(array, argumentCount, arguments);
    if (ResultIsArgument(result, argumentCount, arguments))
        ResetAndCallHoldingResult(builtinIndex, self, other, result, argumentCount, array);
    else
        ResetAndCall(builtinIndex, self, other, result, argumentCount, array);
    if (array != stackArray) MemoryManager_Free(array);
    return result;
}

ScriptValue* VM_CallExtension(CInstance*, CInstance*, ScriptValue* result, int32_t argumentCount, int32_t callId,
                              ScriptValue** arguments)
{
    if (argumentCount < 0) argumentCount = 0;
    ScriptValue stackCopies[kVMCallStackArguments];
    ScriptValue* copies = stackCopies;
    if (argumentCount > kVMCallStackArguments) {
        copies = static_cast<ScriptValue*>(
            MemoryManager_Alloc(uint64_t(argumentCount) * sizeof(ScriptValue), __FILE__, __LINE__, true));
        if (copies == nullptr) return result;
    }
    for (int32_t i = 0; i < argumentCount; ++i) ScriptValue_Hold(&copies[i], arguments[i]);
    VM_CallExtensionFunction(callId - kCallIdExtensionBase, argumentCount, copies, result);
    // Copies on the stack release themselves; those in a block are released
    // here, the block's zero bytes having served as values holding nothing.
    if (copies != stackCopies) {
        for (int32_t i = 0; i < argumentCount; ++i)
            if (copies[i].HoldsOwningKind()) ScriptValue_Free(&copies[i]);
        MemoryManager_Free(copies);
    }
    return result;
}
