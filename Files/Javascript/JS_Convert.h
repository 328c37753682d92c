// The object runtime's conversions of values and its comparisons, for the
// built-ins and the interpreter's object-style operators.
//
// Kinds: numbers are number, int32 and int64 (an integer takes its value
// wherever a number is read); the primitives are the numbers, string,
// undefined, null and bool; objects convert through their own "valueOf"
// and "toString" methods. Other kinds have no conversion rules.
//
// Statuses: 0 done; 1 the conversion is impossible (the caller raises its
// own TypeError); 2 an exception was raised by a script method during the
// conversion and is pending (the caller returns 2 at once). Out values are
// owned and initialised by the caller (0 of kind unset).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"

class ZQObjectBase;

// Preferred-type hints of F_JS_ToPrimitive: 0 number, 1 string; 7 and 10
// (the int32 and int64 kinds) act as number; any other value means no
// hint: string for an object of class "Date", number for any other.
constexpr int32_t kJSHintNumber = 0;
constexpr int32_t kJSHintString = 1;
constexpr int32_t kJSHintNone = -1;

constexpr int32_t kJSStatusDone = 0;
constexpr int32_t kJSStatusFailed = 1;
constexpr int32_t kJSStatusPending = 2;

// ------------------------------------------------------------ primitives ---

// out = the primitive of the value: a primitive copied (a string gains a
// reference); an object through JS_Object_DefaultValue; any other kind is
// reported "unhandled type for F_JS_ToPrimitive (%d)" and answers 1.
int32_t F_JS_ToPrimitive(ScriptValue* out, const ScriptValue* value, int32_t hint);

// The object's default value: its "valueOf" then "toString" (the other way
// round for a string hint), each run when callable with the object as
// self; the first primitive answer is the result. 1 when neither gives
// one, 2 when one threw.
int32_t JS_Object_DefaultValue(ZQObjectBase* object, ScriptValue* out, int32_t hint);

// ---------------------------------------------------------------- numbers ---

// out = the value as a number: a number or bool itself, an integer its
// value, null 0, undefined NaN, a string by the text grammar below, an
// object through its primitive (hint number; a failing status is returned
// and out is NaN). Any other kind leaves out as it was.
int32_t JS_ToNumber(ScriptValue* out, const ScriptValue* value);

// The text grammar: white space around (JS_IsWhiteSpace) is skipped; an
// empty or null text is 0; "0x"/"0X" and hexadecimal digits accumulate
// with 32-bit wrap-around ("0xFFFFFFFF" is -1); "Infinity" with an
// optional sign; any other text starting with a sign, "." or a digit is a
// decimal number read correctly rounded, or what the C library's strtod
// alone accepts after a sign ("+inf", "-nan", "-0x10"). Anything else, or
// anything left over, is NaN.
double JS_TextToNumber(const char* text);
// The same for a text of length bytes whose byte at length is 0 (a string
// record's), without measuring it again.
double JS_TextToNumber(const char* text, size_t length);

// White space of the text grammar: 9 to 13, 32, 0xA0, 0x2028, and above
// 0xA0 the code points of category Mc, Zs, Zl, Zp, Cc, Cf, Cs or Co.
bool JS_IsWhiteSpace(uint32_t codePoint);

// out = a number holding the value's signed (ToInt32) or unsigned
// (ToUint32) 32-bit integer. NaN, the infinities and 0 give 0. ToInt32
// takes the truncated value modulo 2^32; ToUint32 the low 32 bits of the
// value truncated to 64 bits (0 from 2^63 in magnitude on).
int32_t JS_ToInt32(ScriptValue* out, const ScriptValue* value);
int32_t JS_ToUint32(ScriptValue* out, const ScriptValue* value);

// True when the double's exponent bits are all ones (NaN or an infinity).
bool JS_IsNaNOrInfinity(double value);

// ------------------------------------------------------------------ texts ---

// out (released first, then unset) = the string form of the value:
// numbers in their shortest round-trip text ("NaN", "Infinity",
// "-Infinity", "0" for either zero), integers in decimal, a string shared,
// "undefined", "null", "true"/"false"; an object the text of its primitive
// (hint string; a failing status is returned with out unset); other kinds
// "[[unknown]]".
int32_t JS_ToString(ScriptValue* out, const ScriptValue* value);

// ------------------------------------------------------------ truth, objects ---

// The truth of a value: numbers unless 0 or NaN; undefined and null
// false; a string when its first byte is not 0; an object true; a bool its
// payload. Any other kind is reported "unhandled type (%d) for
// JS_ToBoolean" and gives false.
bool JS_ToBoolean(const ScriptValue* value);

// out = an object for the value: an object is copied; a number (int32 and
// int64 too) becomes a Number object, a string a String object, a bool a
// Boolean object; undefined and null answer 1; any other kind is reported
// "unhandled type (%d) for F_JS_ToObject" and answers 1.
int32_t F_JS_ToObject(ScriptValue* out, const ScriptValue* value);
// The Object constructor's conversion: as F_JS_ToObject, numbers made by
// the Number construct hook, other kinds reported "Calling ToObject on an
// unhandled type %d".
int32_t JS_ToObjectValue(ScriptValue* out, const ScriptValue* value);

// ------------------------------------------------------------- comparisons ---

// x === y. Kinds must match, except that numbers and bools compare by
// their numeric values (so true === 1); NaN equals nothing; undefined and
// null equal their own kind; strings by bytes; objects by identity.
bool JS_StrictEquals(const ScriptValue* x, const ScriptValue* y);

// x == y: out's payload becomes 1.0 or 0.0 (its kind stays the caller's).
// A number meets a string as numbers, a bool is taken as its number,
// undefined equals null, and an object meeting a number or string is
// taken as its primitive. A failed conversion raises a TypeError and
// answers 1; a pending exception answers 2.
int32_t JS_Equals(ScriptValue* out, const ScriptValue* x, const ScriptValue* y);

// x < y: out becomes the number 1.0 or 0.0, or undefined when a NaN took
// part. Both sides go to primitives first (x first when leftFirst); two
// strings compare by code points, a prefix first; anything else as
// numbers. A failed primitive conversion raises a TypeError and answers 1.
int32_t JS_LessThan(ScriptValue* out, const ScriptValue* x, const ScriptValue* y, bool leftFirst);
