// The special built-ins compiled object-style code calls, under their
// reserved names, and the text building of compiled code.
//
//   "$PRINT"              JS_Builtin_Print
//   "$FAIL", "$ERROR",    JS_Builtin_Fail
//   "ERROR", "testFailed"
//   "@@typeof@@"          JS_Builtin_TypeOf
//   "@@delete@@"          JS_Builtin_Delete
//   "@@try_hook@@"        JS_Builtin_TryHook        (catch offset, finally offset)
//   "@@try_unhook@@"      JS_Builtin_TryUnhook
//   "@@throw@@"           JS_Builtin_Throw
//   "@@finish_catch@@"    JS_Builtin_FinishCatch
//   "@@finish_finally@@"  JS_Builtin_FinishFinally
//   "@@This@@", "@@Null@@", "@@Other@@", "@@GlobalScope@@"
//   "@@NewObject@@"       JS_Builtin_NewObject      (name, value, ...)
//   "@@NewProperty@@"     JS_Builtin_NewProperty    (setter, getter)
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;
class CPropertyMap;

// Writes the text of argument 0 to the debug console as it is: no newline
// is added.
void JS_Builtin_Print(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);
// Reports the text of argument 0, taken literally, as a fatal error.
void JS_Builtin_Fail(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                     ScriptValue* arguments);
// "number" (number, int32, int64), "string", "undefined" (also unset),
// "function" (a function object), "object" (any other object, a null one,
// null), "boolean"; any other kind "[[unknown]]".
void JS_Builtin_TypeOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
// Releases argument 0 and makes it undefined; the result is undefined.
void JS_Builtin_Delete(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
void JS_Builtin_TryHook(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
void JS_Builtin_TryUnhook(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                          ScriptValue* arguments);
// Throws argument 0 (undefined without one).
void JS_Builtin_Throw(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);
void JS_Builtin_FinishCatch(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments);
// Passes an exception still in flight on; the result is a copy of it.
void JS_Builtin_FinishFinally(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                              ScriptValue* arguments);
// Self, other (as object values), null, the global scope object.
void JS_Builtin_This(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                     ScriptValue* arguments);
void JS_Builtin_Null(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                     ScriptValue* arguments);
void JS_Builtin_Other(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);
void JS_Builtin_GlobalScope(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments);
// A plain object whose properties (attributes 7) are the name/value pairs
// of the arguments; a name left without a value at the end is ignored.
// The keys of name strings are kept by string record (a reference held
// on each) for the next literals; JS_Special_ResetLiteralNames drops them.
void JS_Special_ResetLiteralNames();
void JS_Builtin_NewObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                          ScriptValue* arguments);
// The literal layout: the keys of the last literal whose names were all
// distinct constant names (at most kJSLiteralLayoutNames of them), as a
// model map (values unused) of the slot count such a literal's map has,
// and the model's occupied slots. The next literals of those names take
// the model's keys in one copy, and the maps they let go are kept whole
// (kWholeMapPlaceLiteral). False, setting both to null, while there is
// none. JS_LiteralLayoutSerial rises whenever the layout changes or is
// dropped; model and positions stay as they are until then.
constexpr int32_t kJSLiteralLayoutNames = 16;
extern uint32_t JS_LiteralLayoutSerial;
bool JS_Special_LiteralLayout(const CPropertyMap** model, const int32_t** positions);
// A new accessor pair: getter argument 1, setter argument 0 (a part that
// is no object is null).
void JS_Builtin_NewProperty(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments);

// Appends a text (null changes nothing) to a growable buffer, terminator
// included, and answers the buffer. When the text does not fit, the
// capacity grows to (capacity, or the text's length + 1 when it is 0) x 3 /
// 2, or to (length + the text's length + 1) x 3 / 2 when that is more. A
// growth past what an int32 holds, or without memory, leaves the buffer
// unchanged.
TextBuffer* TextBuffer_Append(TextBuffer* buffer, const char* text);
