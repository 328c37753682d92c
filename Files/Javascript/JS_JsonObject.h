// The JSON object of the object runtime: JSON.parse over json-c's tokener
// into plain objects, Arrays and primitives, and JSON.stringify through
// the engine's JSON writer, so that a tree gives one text whether
// json_encode or stringify writes it (reals with six decimals, "{ }" and
// "[ ]" spacing). Built-in signature.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;
struct json_object;

// JSON.parse (text): a SyntaxError for text left over after the first
// value ("... at pos %d of input") and for what json-c refuses; nothing is
// set then, and the tokener and the tree are freed on every path.
void JS_Json_Parse(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                   ScriptValue* arguments);
// JSON.stringify (value): the writer's text of argument 0 (undefined when
// absent, written null). An object met again inside itself is null.
void JS_Json_Stringify(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);

// out (an undefined value or one released by the caller's rules) = the
// script value of a json-c value: an object a new plain object with
// members of attributes 7 in json-c's order, an array a new Array, scalars
// as the JSON writer decodes them (booleans as the numbers 1 and 0,
// integers as 64 bits then reals), null undefined.
void JS_JsonToValue(json_object* value, ScriptValue* out);
void JS_JsonObjectToObject(json_object* object, ScriptValue* out);
