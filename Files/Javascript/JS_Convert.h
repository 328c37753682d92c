// The object runtime's conversions of values to primitive kinds.
//
// So far only the conversion to a number that the argument getters use.
#pragma once

#include "Base/ScriptValue.h"

// out (holding no owning kind) becomes a number value: a number or bool
// itself, an integer its value, null 0, a string its numeric text (trimmed
// of blanks; empty 0; "Infinity" with an optional sign; "0x" hexadecimal
// digits; a decimal number with optional sign, fraction and exponent) and
// NaN otherwise. Objects give NaN: reaching their primitive value through
// their own methods comes with the object runtime's calls.
void JS_ToNumber(ScriptValue* out, const ScriptValue* value);
