// The object runtime's conversions of values to primitive kinds and its
// comparisons, for the built-ins and the interpreter's object-style
// operators.
//
// Statuses: 0 done; 1 the conversion is impossible (the caller raises its
// own TypeError); 2 an exception is pending (the caller returns at once).
// Out values are owned and initialised by the caller (0 of kind unset).
//
// Objects reach their primitive value through their own "valueOf" and
// "toString" methods, which need the object runtime's calls: until those
// exist an object's primitive conversion answers 1. Every primitive kind
// (numbers, int32, int64, string, undefined, null, bool) converts fully.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

// Preferred-type hints of F_JS_ToPrimitive. Any other value means no hint
// (number, for every object but a date).
constexpr int32_t kJSHintNumber = 0;
constexpr int32_t kJSHintString = 1;
constexpr int32_t kJSHintNone = -1;

// out (holding no owning kind) becomes a number value: a number or bool
// itself, an integer its value, null 0, a string its numeric text (trimmed
// of blanks; empty 0; "Infinity" with an optional sign; "0x" hexadecimal
// digits; a decimal number with optional sign, fraction and exponent) and
// NaN otherwise. An object converts through its primitive value: when that
// cannot be had the status is returned (1 or 2) and out is NaN.
int32_t JS_ToNumber(ScriptValue* out, const ScriptValue* value);

// out = the primitive of the value: a primitive copied (a string gains a
// reference); an object's default value (status 1 for now, see above);
// any other kind is reported "unhandled type for F_JS_ToPrimitive (%d)"
// and answers 1.
int32_t F_JS_ToPrimitive(ScriptValue* out, const ScriptValue* value, int32_t hint);

// The truth of a value: numbers unless 0 or NaN; undefined and null
// false; a string when its first byte is not 0; an object true; a bool its
// payload. Any other kind is reported "unhandled type (%d) for
// JS_ToBoolean" and gives false.
bool JS_ToBoolean(const ScriptValue* value);

// out = a number holding the value's signed (ToInt32) or unsigned
// (ToUint32) 32-bit integer. NaN and the infinities give 0. ToInt32 takes
// the truncated value modulo 2^32; ToUint32 the low 32 bits of the value
// truncated to 64 bits (0 from 2^63 in magnitude on).
int32_t JS_ToInt32(ScriptValue* out, const ScriptValue* value);
int32_t JS_ToUint32(ScriptValue* out, const ScriptValue* value);

// x === y. Kinds must match, except that numbers and bools compare by
// their numeric values (so true === 1); NaN equals nothing; undefined and
// null equal their own kind; strings by bytes; objects by identity.
bool JS_StrictEquals(const ScriptValue* x, const ScriptValue* y);

// x == y: out's payload becomes 1.0 or 0.0 (its kind stays the caller's).
// A number meets a string as numbers, a bool is taken as its number,
// undefined equals null, and an object meeting a number or string is
// taken as its primitive. A failed conversion raises a TypeError and
// answers 1.
int32_t JS_Equals(ScriptValue* out, const ScriptValue* x, const ScriptValue* y);

// x < y: out becomes the number 1.0 or 0.0, or undefined when a NaN took
// part. Both sides go to primitives first (x first when leftFirst); two
// strings compare by code points, anything else as numbers. A failed
// primitive conversion raises a TypeError and answers 1.
int32_t JS_LessThan(ScriptValue* out, const ScriptValue* x, const ScriptValue* y, bool leftFirst);
