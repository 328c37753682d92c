#include "Javascript/JS_Least.h"

#include <cmath>

#include "Base/ZQObjectBase.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Object.h"

namespace {

// An Array's element i copied into out; undefined past the count.
void CopyElement(ZQObjectBase* store, double index, ScriptValue* out)
{
    *out = ScriptValue();
    if (index >= 0 && index < double(store->slotCount)) out->CopyConstruct(store->slots[int64_t(index)]);
}

// The index a key of an Array names: a number truncated (NaN and the
// infinities name none), an all-digit text (the empty one element 0).
// False for a key read by name.
bool KeyIndex(const ScriptValue* key, const char* text, double* index)
{
    switch (key->Kind()) {
    case KIND_NUMBER: *index = std::isfinite(key->real) ? std::trunc(key->real) : -1.0; return true;
    case KIND_INT32: *index = key->i32; return true;
    case KIND_INT64: *index = double(key->i64); return true;
    default: break;
    }
    int64_t named = 0;
    if (text == nullptr || !JS_IndexName(text, true, &named)) return false;
    *index = double(named);
    return true;
}

}  // namespace

bool JS_GetElement(const ScriptValue* container, const ScriptValue* key, ScriptValue* out)
{
    ScriptValue_Free(out);
    *out = ScriptValue::Unset();
    if (container->Kind() != KIND_OBJECT || container->obj == nullptr) return false;
    ZQObjectBase* object = container->obj;
    ZQObjectBase* store = JS_Array_ElementStore(object);
    double index = 0;
    if (store != nullptr && KeyIndex(key, nullptr, &index)) {
        CopyElement(store, index, out);
        return true;
    }
    if (store != nullptr && key->Kind() == KIND_UNDEFINED) {
        *out = ScriptValue();
        return true;
    }
    ScriptValue name = ScriptValue::Unset();
    const int32_t status = key->Kind() == KIND_STRING ? kJSStatusDone : JS_ToString(&name, key);
    const char* text = key->Kind() == KIND_STRING ? ScriptValue_GetText(key) : ScriptValue_GetText(&name);
    if (status == kJSStatusDone && text != nullptr) {
        if (store != nullptr && KeyIndex(&name, text, &index)) CopyElement(store, index, out);
        else JS_Object_Get(object, out, text);
    }
    ScriptValue_Free(&name);
    if (store == nullptr) return out->Kind() != KIND_UNSET;
    if (out->Kind() == KIND_UNSET) *out = ScriptValue();
    return true;
}
