// The string and value-conversion built-ins of the maths module: value
// conversions (real, bool, string, int64, ptr), number formatting for
// text, characters and code points, and the UTF-8 string operations.
// Characters are counted as code points; the maths registration adds them
// to the built-in table.
//
// Positions and counts are characters of the engine's character model
// (Support/UTF8.h), 1-based: a position of 1 or less names the first
// character, and an out-of-range position gives the empty or unchanged
// result each built-in states rather than an error. Edits copy the
// characters they keep byte for byte, so text the character model reads
// oddly (a 4-byte sequence, a stray continuation byte) passes through an
// edit elsewhere in the string unchanged.
//
// Strings are immutable: every built-in that edits answers a new string.
// A result that would not fit a string (2^31 - 1 bytes) or memory is
// reported as "<built-in> : result too large", not fatal, and the result
// is the empty string.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// ------------------------------------------------------------ conversions ---

// A number: a number argument as it is, any other kind converted (a string
// by its leading number, an array by its first element, undefined 0).
void F_Real(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// A bool holding 1 or 0, by the value's truth.
void F_Bool(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// The value's text form: whole reals without decimals ("3"), other reals
// with two ("2.50"), arrays as "{ { 1,2 },  }".
void F_String(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// F_String's fast form (Code_Function_SetFastForm): a number, int32, int64
// or bool argument.
bool F_StringFast(ScriptValue* result, const ScriptValue* args);
// An int64: reals truncated toward zero.
void F_Int64(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// A ptr: numbers truncated, a string read as hexadecimal.
void F_Ptr(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_format(value, total, decimals): a string value as it is; any other
// value in fixed notation with `decimals` places (rounded by the C
// library, half to even on ties it represents exactly), padded on the left
// with spaces to total + decimals characters. Negative counts are 0. The
// text is cut after 255 characters.
void F_StringFormat(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// -------------------------------------------------------------- characters ---

// chr(code): one character. Codes below 128 (negative ones too) give the
// byte code & 0x7F, so chr(0) is empty and chr(-1) is 0x7F; below 2048 a
// 2-byte sequence; any larger code the 3-byte sequence of its low 16 bits.
void F_Chr(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// ansi_char(n): the one byte n & 0xFF; empty when that is 0.
void F_AnsiChar(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// ord(text): the code of the first character; 0 for the empty text.
void F_Ord(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_length(text): the number of characters.
void F_StringLength(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_pos(substring, text): the position of the first occurrence; 0 when
// there is none or either text is empty.
void F_StringPos(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_copy(text, index, count): up to count characters from index, their
// bytes as they stand; empty past the end.
void F_StringCopy(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_char_at(text, index): the character at index, encoded anew; empty
// past the last character.
void F_StringCharAt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_ord_at(text, index): the code of the character at index; -1 past
// the last character.
void F_StringOrdAt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// ------------------------------------------------------------------- bytes ---

// string_byte_length(text): the number of bytes.
void F_StringByteLength(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_byte_at(text, index): the byte (0 to 255) at a 1-based byte index,
// clamped to the first and last byte; 0 for the empty text.
void F_StringByteAt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// F_StringByteAt's fast form is String_ByteAtFast (Base/ScriptValue_Bytes.h): a
// string with a text and a position that is a number within int32 or an
// int32.
// string_set_byte_at(text, index, byte): a copy with the byte at a 1-based
// index set to byte & 0xFF (a zero byte ends the text there). An index
// outside the text reports "string_set_byte_at : index beyond end of
// string", not fatal, and answers the text unchanged.
void F_StringSetByteAt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// ----------------------------------------------------------------- editing ---

// string_delete(text, index, count): the text without count characters from
// index; unchanged when count or index is below 1 or index is past the end.
void F_StringDelete(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_insert(substring, text, index): the substring inserted before the
// character at index, which is clamped to the text (at its end past it).
void F_StringInsert(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_lower / string_upper(text): cased letters mapped by the user's
// locale (the environment's LC_ALL, LC_CTYPE or LANG, read at the first
// call; "C" when it names no installed locale, which maps A to Z only).
// The locale is this thread's for the call alone: the process locale stays
// as it is ("C") for the audio threads and every other caller. Only characters in their shortest encoding are
// mapped; the others, and every character the mapping keeps, are copied
// byte for byte.
void F_StringLower(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_StringUpper(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_repeat(text, n): the text n times; empty for n below 1.
void F_StringRepeat(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_letters / string_digits / string_lettersdigits(text): only the
// characters A-Z and a-z / 0-9 / both, in order; every other character,
// letters beyond ASCII included, is dropped.
void F_StringLetters(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_StringDigits(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_StringLettersdigits(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_replace / string_replace_all(text, substring, new): the first / every
// occurrence replaced, searching on after each replacement (the new text is
// never searched again). An empty text or substring gives the text as it is.
void F_StringReplace(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_StringReplaceAll(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_count(substring, text): occurrences, which may overlap ("aa" occurs
// 3 times in "aaaa"); an empty substring counts every character.
void F_StringCount(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// string_hash_to_newline(value): the value's text with each "#" made CR LF;
// a "#" right after a backslash stays, backslash included.
void F_StringHashToNewline(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// ------------------------------------------------------------------ state ---

// Forgets the user's locale kept for the case built-ins, so that the next
// one reads the environment again.
void String_Reset();

// ---------------------------------------------------------- direct calls ---

// string() for compiled code: the value's text form as a new memory-manager
// text, which the caller frees with MemoryManager_Free; null when no memory
// is left.
char* Fast_StringFromValue(const ScriptValue* value);
