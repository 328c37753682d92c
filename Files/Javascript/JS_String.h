// String objects and String.prototype of the object runtime (except the
// four methods that take regular expressions, JS_RegExp.h).
//
// Positions, indexes and lengths count UTF-16 units (JS_UTF16String.h);
// texts are stored as UTF-8. A position argument is converted by
// JS_String_Position. Every method has the built-in signature with the
// this object as self; its text is the this object converted with
// JS_ToString, and a this that cannot be converted raises TypeError
// "NoMessage".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"

class ZQObjectBase;

// The get-own-property hook of String objects: a registered name holding
// a value answers that value; a canonical decimal index below the unit
// count the one-unit text there (attributes 1, enumerable only); a larger
// canonical index undefined; anything else unset.
void JS_StringGetOwnProperty(ZQObjectBase* object, ScriptValue* out, const char* name);

// Argument i, or a shared undefined when fewer were passed.
const ScriptValue* JS_Argument(int32_t argumentCount, const ScriptValue* arguments, int32_t i);
// ToNumber, NaN 0, then truncation to int32: the infinities and values out
// of range give INT32_MIN. A conversion that threw gives 0 with *pending.
int32_t JS_String_Position(const ScriptValue* value, bool* pending);
// out (unset on entry) = the this object's text. False when it has none:
// TypeError "NoMessage" raised, or an exception already pending.
bool JS_String_ReceiverText(CInstance* self, ScriptValue* out);
// Appends the value's text as the value-to-text form writes it (numbers
// with two decimals when fractional).
void JS_String_AppendValueText(std::string* out, const ScriptValue* value);
// result (released first) = a new string of the bytes.
void JS_String_SetResult(ScriptValue* result, const std::string& text);

// Forgets the cached one-unit texts of the String lookup.
void JS_String_Reset();

// String called as a function, and String.fromCharCode.
void JS_String_Call(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);
void JS_String_FromCharCode(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments);

// String.prototype: toString and valueOf are one operation.
void JS_String_ToString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
void JS_String_CharAt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);
void JS_String_CharCodeAt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                          ScriptValue* arguments);
void JS_String_Concat(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);
void JS_String_IndexOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
void JS_String_LastIndexOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
void JS_String_LocaleCompare(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                             ScriptValue* arguments);
void JS_String_Slice(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                     ScriptValue* arguments);
void JS_String_Substring(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments);
void JS_String_ToLowerCase(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
void JS_String_ToUpperCase(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
void JS_String_Trim(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);
