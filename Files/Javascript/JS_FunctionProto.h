// Function.prototype's methods and the Function constructor. Built-in
// signature; self is the function the method was invoked on. apply, call
// and bind turn their this argument into an object first: an object
// itself, a primitive its wrapper, undefined, null and the kinds no
// wrapper takes the global scope object.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;

// "function <script name>() {}" or "function <native address>() {}";
// TypeError "NoMessage" unless self's class is "Function".
void JS_FunctionProto_ToString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                               ScriptValue* arguments);
// apply (thisArg, argArray): the elements 0 to "length" - 1 of argArray as
// the arguments. A "length" past the element limit raises RangeError
// "NoMessage" before anything is allocated or called.
void JS_FunctionProto_Apply(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments);
// call (thisArg, arguments...).
void JS_FunctionProto_Call(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
// bind (thisArg, arguments...): a new function running self's code with
// the bound this and "[[BoundArgs]]" (an Array of the bound arguments)
// before the call's own arguments.
void JS_FunctionProto_Bind(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
// The Function constructor (call and construct) and Function.prototype
// itself: the result is undefined.
void JS_Function_DoNothing(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
