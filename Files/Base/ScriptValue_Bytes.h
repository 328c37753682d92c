// The byte view of a string's text that the byte built-ins read
// (string_byte_length, string_byte_at): a text's bytes up to its first
// zero byte, as strlen measures them. Kept with the string values so that
// the interpreter can read a byte in line where it calls string_byte_at
// on two locals, with the same measure and the same results.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Base/ScriptValue.h"

// Texts at least this long are measured once per string
// (String_MeasuredLength).
constexpr int32_t kStringMeasuredOnceLength = 256;

// The long string measured last, held by a reference of its own, and its
// text's length up to its first zero byte. Held, the record can be
// neither freed (and its address reused by another) nor rewritten in
// place, so the measure stays true while it is kept. Once the reference
// is its last, the next measure lets it go.
extern RefCountedString* String_MeasuredRecord;
extern int64_t String_MeasuredBytes;

// strlen(text) for `text`, the text of the argument `value`. A loop that
// reads the bytes of one long string one by one would otherwise measure
// the whole string at every call, a cost in its length squared: the last
// long string measured is kept with its measure. A string's record knows
// its length, but a text read from a file may hold a zero byte before it,
// where strlen stops, so the text itself is measured, once.
int64_t String_MeasuredLength(const ScriptValue& value, const char* text);

// Lets the string measured last go (the string built-ins' reset).
void String_ForgetMeasured();

// A string argument's text as the getter reads it, for a string with a
// text; null for any other argument.
inline const char* String_PlainText(const ScriptValue& value)
{
    return value.kind == KIND_STRING && value.str != nullptr ? value.str->text : nullptr;
}

// A position as the getter reads it, for a number within int32 or an
// int32; false for any other argument (NaN included).
inline bool String_PlainPosition(const ScriptValue& position, int32_t* given)
{
    if (position.kind == KIND_NUMBER && position.real >= -2147483648.0 && position.real < 2147483648.0) {
        *given = int32_t(position.real);
        return true;
    }
    if (position.kind != KIND_INT32) return false;
    *given = position.i32;
    return true;
}

// The byte string_byte_at(source, position) gives, into *byte, for a
// string with a text and a plain position (String_PlainText,
// String_PlainPosition): the 1-based position clamped to the first and
// last byte of the measured text, 0 for an empty one. False, with nothing
// changed, for any other arguments, which the built-in's getters read.
__attribute__((always_inline)) inline bool String_ByteAt(const ScriptValue& source, const ScriptValue& position,
                                                         double* byte)
{
    const char* text = String_PlainText(source);
    int32_t given = 0;
    if (text == nullptr || !String_PlainPosition(position, &given)) return false;
    // A loop over a text's bytes reads most often the long string measured
    // last, which the loop's own reference keeps held: its measure is taken
    // at once, as String_MeasuredLength would take it.
    const RefCountedString* record = source.str;
    int64_t length = 0;
    if (record == String_MeasuredRecord && record->refCount > 1 && record->length >= kStringMeasuredOnceLength)
        length = String_MeasuredBytes;
    else
        length = String_MeasuredLength(source, text);
    const int64_t index = std::clamp<int64_t>(given, 1, std::max<int64_t>(length, 1));
    *byte = length > 0 ? double(uint8_t(text[index - 1])) : 0.0;
    return true;
}

// string_byte_at's fast form (a built-in's fast form, Code/Code_Function.h):
// String_ByteAt of args[0] and args[1] as a number.
bool String_ByteAtFast(ScriptValue* result, const ScriptValue* args);
