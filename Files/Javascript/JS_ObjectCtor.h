// The Object constructor, its static functions and Object.prototype's
// methods. Built-in signature; self is the receiver of a prototype method.
// A function that needs an object argument raises TypeError "NoMessage"
// when it gets none.
//
// Own-name listings (keys, getOwnPropertyNames, seal, freeze and their
// tests, defineProperties) see an object's elements first, then its
// property map in map order; internal names ("[[...") and the keys the
// runtime keeps without a name (an Array's companion and element store, a
// function's prototype link) are never listed.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;

// Object called: a new plain object for no argument, undefined or null;
// else the value as an object.
void JS_Object_CallFunction(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments);
// Object constructed: a primitive's wrapper, an object itself, else a new
// plain object.
void JS_Object_Construct(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments);

void JS_Object_GetPrototypeOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                              ScriptValue* arguments);
void JS_Object_GetOwnPropertyDescriptor(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                        ScriptValue* arguments);
void JS_Object_GetOwnPropertyNames(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                   ScriptValue* arguments);
void JS_Object_Create(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);
void JS_Object_DefineProperty(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                              ScriptValue* arguments);
void JS_Object_DefineProperties(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                ScriptValue* arguments);
void JS_Object_Seal(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);
void JS_Object_Freeze(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);
void JS_Object_PreventExtensions(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                 ScriptValue* arguments);
void JS_Object_IsSealed(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
void JS_Object_IsFrozen(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
void JS_Object_IsExtensible(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments);
// Releases the strings Object.keys and getOwnPropertyNames share for
// instance names, and those object literals keep their keys by (engine
// reset).
void JS_Object_ResetKeyTexts();
void JS_Object_Keys(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);

void JS_ObjectProto_ToString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                             ScriptValue* arguments);
void JS_ObjectProto_ToLocaleString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                   ScriptValue* arguments);
void JS_ObjectProto_ValueOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments);
void JS_ObjectProto_HasOwnProperty(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                   ScriptValue* arguments);
void JS_ObjectProto_IsPrototypeOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                  ScriptValue* arguments);
void JS_ObjectProto_PropertyIsEnumerable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                         ScriptValue* arguments);
