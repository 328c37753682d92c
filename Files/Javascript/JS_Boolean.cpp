/*
 * Backs a call of Boolean and the two prototype methods that read a Boolean object's stored
 * primitive. Both methods check the class of self first and raise a TypeError on a mismatch, so
 * the primitive is looked up only on a Boolean.
 */
#include "Javascript/JS_Boolean.h"

#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Number.h"

void JS_Boolean_Call(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    *result = ScriptValue::FromBool(argumentCount > 0 && JS_ToBoolean(&arguments[0]));
}

void JS_Boolean_ToString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    if (!JS_HasClass(self, "Boolean")) return JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
    const ScriptValue* primitive = JS_PrimitiveValueOf(self);
    if (primitive == nullptr) return JS_SetResultText(result, "unknown-bool");
    JS_SetResultText(result, primitive->real != 0 ? "true" : "false");
}

void JS_Boolean_ValueOf(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    if (!JS_HasClass(self, "Boolean")) return JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
    const ScriptValue* primitive = JS_PrimitiveValueOf(self);
    // Without a primitive the result stays as the caller set it.
    if (primitive != nullptr) *result = ScriptValue::FromBool(primitive->i64 != 0);
}
