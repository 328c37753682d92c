// The object runtime's conversion of a script object to JSON, used by the
// JSON writer for values of kind object.
#pragma once

struct ScriptValue;
struct json_object;

// A new json-c object (the caller releases it with json_object_put) with
// one member per enumerable property of the object value; null when the
// value gives none, which the writer writes as null.
json_object* JS_ObjectToJson(const ScriptValue* value);
