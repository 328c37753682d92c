// Boolean: the constructor's call and Boolean.prototype's toString and
// valueOf. The construct hook is the wrapper recipe's (JS_NewBooleanObject).
// Built-in signature; the this object arrives as self.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;

// "Boolean" (call): false without arguments, else the truth of argument 0.
void JS_Boolean_Call(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                     ScriptValue* arguments);
// "true", "false", or "unknown-bool" for a Boolean without a primitive.
void JS_Boolean_ToString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments);
// The primitive as a bool: true when its 64 payload bits are not all zero.
void JS_Boolean_ValueOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
