#include "Javascript/JS_Least.h"

#include "Base/ZQObjectBase.h"

bool JS_GetElement(const ScriptValue* container, const ScriptValue* key, ScriptValue* out)
{
    ScriptValue_Free(out);
    *out = ScriptValue::Unset();
    if (container->Kind() != KIND_OBJECT || container->obj == nullptr) return false;
    ScriptValue name = ScriptValue::Unset();
    const int32_t status = JS_ToString(&name, key);
    const char* text = ScriptValue_GetText(&name);
    if (status == kJSStatusDone && text != nullptr) JS_Object_Get(container->obj, out, text);
    ScriptValue_Free(&name);
    return out->Kind() != KIND_UNSET;
}
