#include "Javascript/JS_Object.h"

#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"

void JS_Object_GetProperty(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    *out = ScriptValue::Unset();
    for (ZQObjectBase* o = object; o != nullptr; o = o->prototype) {
        if (o->getOwnPropertyHook == nullptr) continue;
        o->getOwnPropertyHook(o, out, name);
        if (out->Kind() != KIND_UNSET) return;
    }
}

bool JS_IsFunctionObject(const ZQObjectBase* object)
{
    return object != nullptr && object->classKind == OBJECT_KIND_FUNCTION;
}

bool JS_IsCallable(const ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_OBJECT:
        return JS_IsFunctionObject(value->obj);
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL:
    case KIND_UNSET:
        return false;
    default:
        Error_Fatal("unhandled type for JS_IsCallable %d", int(value->Kind()));
        return false;
    }
}

// Self reaches a native function through the built-in signature's instance
// parameter, as every object does; a native that reads it as an instance
// takes it through ZQGetInstance.
int32_t JS_Call(ZQObjectBase* self, ScriptValue* result, const ScriptValue* function, int32_t argumentCount,
                ScriptValue* arguments)
{
    if (function->Kind() != KIND_OBJECT || !JS_IsFunctionObject(function->obj)) return 1;
    const auto* callee = static_cast<const CScriptRef*>(function->obj);
    if (callee->builtin == nullptr) return 1;
    CInstance* selfInstance = Code_Args_ObjectAsSelf(self);
    callee->builtin(result, selfInstance, selfInstance, argumentCount, arguments);
    return 0;
}
