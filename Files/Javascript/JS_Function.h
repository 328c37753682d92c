// Function objects of the object runtime: how they are made, called and
// constructed, the arguments object, instanceof, the wrapper objects of
// booleans, numbers and texts, and the method values of game code.
//
// A function object (CScriptRef, class kind 3) is native (builtin set) or
// runs a script (script set): its code in the interpreter, or the code
// entry's compiled function when it has one. A call gets a locals object
// of its own whose outer scope is the function's closure scope; missing
// arguments up to the function's "length" are undefined; a bound self
// replaces self, and bound arguments go before the call's.
//
// A locals object that a closure captured ("@@script_ref@@") is marked
// OBJECT_FLAG_CAPTURED: from then on no call frees it when it returns; it
// lives as long as the collector finds it reachable.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"

class ZQObjectBase;
class CScriptRef;

// A function object around a native function: the function-object recipe
// with "length" and, when constructible, the construct hook
// JS_NewPlainObject. Null when no memory is left.
CScriptRef* JS_NewBuiltinFunction(TBuiltinFunction native, int32_t length, bool constructible);

// Calls the function with self and the arguments, its return value in
// result. 2 when an exception is pending after the call, else 0.
int32_t JS_Function_Call(ZQObjectBase* self, ScriptValue* result, CScriptRef* function, int32_t argumentCount,
                         ScriptValue* arguments);
// As JS_Function_Call for a value: 1, without calling, when it holds no
// function object.
int32_t JS_Call(ZQObjectBase* self, ScriptValue* result, const ScriptValue* function, int32_t argumentCount,
                ScriptValue* arguments);

// The get-own-property hook of arguments objects: an index name below the
// element count reads that element (a borrowed view), any other name the
// object's own map.
void JS_Arguments_GetOwnProperty(ZQObjectBase* object, ScriptValue* out, const char* name);

// out (released first) = the arguments object of a call of the function
// with n arguments: class "Arguments", "length" n (attributes 6), an
// element store (key 1) of max(n, the function's "length") elements with
// copies of the arguments (attributes 7), and unless noCallee "callee" the
// function (attributes 6).
void JS_CreateArgumentsObject(ScriptValue* out, ZQObjectBase* function, int32_t n, const ScriptValue* arguments,
                              bool noCallee);

// instanceof's test: 0 when the value is no object or the function's
// prototype (key 0) is not on its chain, 1 when it is, 2 when key 0 holds
// no object.
int32_t JS_DefaultHasInstance(ZQObjectBase* function, const ScriptValue* value);

// The construct hook of script functions: result = a new plain object
// whose prototype is the function's key 0 (null when that holds no
// object), after the function ran with it as self. The new object is the
// result whatever the function returns.
void JS_ConstructScriptFunction(ScriptValue* result, CInstance* function, CInstance* other, int32_t argumentCount,
                                ScriptValue* arguments);

// Wrapper objects (construct hooks of Boolean, Number and String; also
// the object conversions): class "Boolean", "Number" or "String" holding
// "[[PrimitiveValue]]" (attributes 0) = the argument's truth, number or
// text. A String object also holds the text's UTF-16 view
// ("[[PrimitiveValue_UTF16]]", owned), an undefined placeholder per UTF-16
// unit named by its index and "length" the unit count; a text that cannot
// be had raises TypeError "Could not convert argument to a string in new
// String".
void JS_NewBooleanObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments);
void JS_NewNumberObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
void JS_NewStringObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);

// ------------------------------------------------------ special built-ins ---

// "@@script_ref@@" (script id + 100000): a script function closing over
// the running call's locals object.
void JS_Builtin_ScriptRef(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                          ScriptValue* arguments);
// "@@new@@" (constructor, arguments...).
void JS_Builtin_New(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);
// "@@instanceof@@" (constructor, value).
void JS_Builtin_InstanceOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);

// ------------------------------------------------------- method values ---

class CScript;

// A function object running the script (its code, or its compiled
// function when it has none), bound to self when one is given.
CScriptRef* JS_NewScriptMethod(CScript* script, ZQObjectBase* boundSelf);
