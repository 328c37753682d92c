// The global number functions of the object runtime, and the one native
// function behind every member it does not implement. Built-in signature;
// a missing argument counts as undefined.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;

// "isNaN" (x): true when ToNumber of x is NaN.
void JS_Global_IsNaN(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                     ScriptValue* arguments);
// "isFinite" (x): true unless ToNumber of x is NaN or an infinity.
void JS_Global_IsFinite(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
// "parseInt" (text, radix): after blanks (9, 10, 12, 13, 32; not 11) and a
// sign, the digits of the radix (2 to 36; 0 or absent is 10, and 16 or 0
// also take a "0x" prefix) accumulated with 32-bit wrap-around; NaN
// without a digit or with another radix. A text that cannot be had raises
// TypeError "parseInt expects a string as the first argument".
void JS_Global_ParseInt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
// "parseFloat" (text): after the same blanks, the longest number the C
// library's strtod reads; NaN without one and for a value out of range
// that overflows. TypeError "parseFloat expects a string as the first
// argument" for a text that cannot be had.
void JS_Global_ParseFloat(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                          ScriptValue* arguments);
// Raises the ReferenceError "unimplemented function" whatever it is given.
void JS_Unimplemented(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);
