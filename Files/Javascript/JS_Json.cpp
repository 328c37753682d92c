#include "Javascript/JS_Json.h"

// Enumerating an object's own properties needs the property model, which
// the object runtime does not offer yet; until it does, every object gives
// no value and is written as null.
json_object* JS_ObjectToJson(const ScriptValue*)
{
    return nullptr;
}
