// The object runtime's property lookup and function calls, as far as the
// runtime core uses them so far: the value text form looks "toString" up
// and calls it, and the kind names tell function objects apart.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class ZQObjectBase;

// out = the first set own value of the name found from the object up its
// prototype chain, through each object's get-own-property hook (getters are
// not called); unset when there is none.
void JS_Object_GetProperty(ZQObjectBase* object, ScriptValue* out, const char* name);

// True when the object's class kind is 3 (function object).
bool JS_IsFunctionObject(const ZQObjectBase* object);

// True only for an object value holding a function object; primitives and
// unset are not callable, and any other kind is reported as
// "unhandled type for JS_IsCallable %d".
bool JS_IsCallable(const ScriptValue* value);

// Calls a function value with self and the arguments, storing its return
// value in result. Answers 1, without calling, when the value is not a
// function object. Only native functions (CScriptRef::builtin) run so far,
// with self as both self and other; a script function also answers 1 and
// leaves result as it was.
int32_t JS_Call(ZQObjectBase* self, ScriptValue* result, const ScriptValue* function, int32_t argumentCount,
                ScriptValue* arguments);
