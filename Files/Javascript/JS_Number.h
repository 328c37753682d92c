// Number objects: the Number constructor's call, Number.prototype's
// formatting in any radix from 2 to 36 and in printf's fixed, exponent and
// precision forms, and the wrapper-value reading that the Boolean, Number
// and Date methods share. Built-in signature throughout; the this object
// arrives as self. A refusal raises a script exception and leaves the
// result as it was given.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;
class ZQObjectBase;

// The this object's own "[[PrimitiveValue]]" cell when it is set; null for
// a null self and for an object without one. The object is never given a
// cell by the lookup.
const ScriptValue* JS_PrimitiveValueOf(CInstance* self);
// True when self is an object whose class name is className.
bool JS_HasClass(CInstance* self, const char* className);
// result (released first) = a new string holding the text.
void JS_SetResultText(ScriptValue* result, const char* text);
// The same for `length` bytes that need no terminator; a string without
// text when no memory is left, as ScriptValue_SetString makes it.
void JS_SetResultBytes(ScriptValue* result, const char* bytes, size_t length);
// result (released first) = the number.
void JS_SetResultNumber(ScriptValue* result, double value);
// result (released first) = the object; undefined for null.
void JS_SetResultObject(ScriptValue* result, ZQObjectBase* object);

// Radix digits of toString: digit d is character d.
constexpr const char kJSRadixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
// The radix conversion's text, sign and terminator included, never needs
// more than this (1,074 binary fraction digits of the smallest values).
constexpr int32_t kJSRadixBufferSize = 1280;

// The text of a finite value in radix 2..36 into buffer (at least
// kJSRadixBufferSize bytes): "-" for negatives, the integer digits, and
// the fraction digits after "." while any fraction is left. In radices
// that are not powers of two, where a double's fraction may never end,
// the digits stop once 52 / log2(radix) + 1 significant digits fix the
// double. Answers the terminator's address.
char* JS_FormatRadix(char* buffer, double value, int32_t radix);

// "Number" (call): argument 0 as a number, +0 without arguments.
void JS_Number_Call(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);
// Number.prototype.toString (radix), toLocaleString, valueOf: the this
// object's class must be "Number".
void JS_Number_ToString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
void JS_Number_ToLocaleString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                              ScriptValue* arguments);
void JS_Number_ValueOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
// toFixed (0..20 decimals), toExponential (0..20 decimals), toPrecision
// (1..20 digits): printf's "%.*f", "%.*e" and "%.*g" texts of the value,
// correctly rounded, never a locale's. The class is not checked; a this
// without "[[PrimitiveValue]]" raises TypeError "NoMessage".
void JS_Number_ToFixed(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
void JS_Number_ToExponential(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                             ScriptValue* arguments);
void JS_Number_ToPrecision(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
