/*
 * Tests whether a script value can be called and makes callable objects out of function numbers.
 * Value_MakeMethod tries its cases in a fixed order: a value that is callable already, then a
 * number with the built-in bit, then a code entry. A number with that bit never falls through to
 * the script lookup, even when no built-in is found.
 */
#include "Function/Function_Method.h"

#include "Base/Instance.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Code/Script_Main.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"
#include "Room/InstanceIterator.h"

namespace {

// The bit of a method number that names a built-in in its low 24 bits.
constexpr int32_t kBuiltinMethodBit = 0x1000000;
constexpr int32_t kBuiltinIndexMask = 0xFFFFFF;

void SetFunction(ScriptValue* result, CScriptRef* function)
{
    // Returning before the release keeps the old result when no function could be made.
    if (function == nullptr) return;
    ScriptValue_Free(result);
    *result = ScriptValue();
    result->kind = KIND_OBJECT;
    result->obj = function;
}

bool IsCallableObject(const ScriptValue* value)
{
    return value->Kind() == KIND_OBJECT && JS_IsFunctionObject(value->obj);
}

}  // namespace

void Value_IsMethod(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    *result = ScriptValue::FromReal(argumentCount > 0 && IsCallableObject(&arguments[0]) ? 1 : 0);
}

void Value_MakeMethod(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments)
{
    if (argumentCount < 2) return;
    if (IsCallableObject(&arguments[1])) {
        result->Assign(arguments[1]);
        return;
    }
    const int32_t number = ZQGetInt32(arguments, 1);
    if ((number & kBuiltinMethodBit) != 0) {
        // For 0x1000005 the bit test succeeds and the mask leaves index 5.
        const SBuiltinFunction* entry = Code_Function_Entry(number & kBuiltinIndexMask);
        if (entry != nullptr) SetFunction(result, JS_NewBuiltinFunction(entry->function, entry->argumentCount, false));
        return;
    }
    CScript* script = Script_FindByCodeIndex(number);
    if (script == nullptr) return;
    SInstanceIterator instances(ZQGetInt32(arguments, 0), self, other);
    SetFunction(result, JS_NewScriptMethod(script, instances.Current()));
}
