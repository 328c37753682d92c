#include "Javascript/JS_Json.h"

#include "Base/ZQObjectBase.h"
#include "Javascript/JS_ForIn.h"
#include "Javascript/JS_Object.h"

bool JS_ObjectToJson(const ScriptValue* value, std::vector<SJsonMember>* members)
{
    members->clear();
    if (value->Kind() != KIND_OBJECT || value->obj == nullptr) return false;
    ZQObjectBase* object = value->obj;
    ForInIterator walk;
    JS_ForInIterator_Init(&walk, object, VALUE_FLAG_ENUMERABLE);
    walk.walkPrototypes = 1;
    for (;;) {
        // Each step writes a new name over what it is given.
        ScriptValue name = ScriptValue::Unset();
        if (JS_ForInIterator_Next(&walk, &name) == 0) break;
        SJsonMember& member = members->emplace_back();
        member.name = name;
        // The lookup hands over a copy with its own reference.
        JS_Object_GetProperty(object, &member.value, ScriptValue_GetText(&name));
        if (member.value.Kind() == KIND_UNSET) member.value = ScriptValue();
    }
    JS_ForInIterator_FreeNested(&walk);
    return true;
}
