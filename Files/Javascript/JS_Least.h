// The object runtime's operations the interpreter's instructions call:
// this header gathers them (conversions, calls, property operations,
// accessors and exceptions) and adds the element read by a computed key.
//
// Statuses: 0 done, 1 failed, 2 an exception is pending.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Accessor.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Function.h"

class ZQObjectBase;

// out (released first) = container[key]: the property named by the key's
// string form, read with [[Get]] (an "Array" object's element store
// answers its index names). False when the container is not an object or
// the name is missing (out unset).
bool JS_GetElement(const ScriptValue* container, const ScriptValue* key, ScriptValue* out);
