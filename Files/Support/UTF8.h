// The engine's character model over zero-terminated UTF-8 text. The lead
// byte alone decides a character's length: 0x00-0x7F one byte; 0x80-0xFF
// with bit 0x20 clear two bytes; with bit 0x20 set three bytes.
// Continuation bytes are taken as they come. A character cut short by the
// zero byte counts as one character, and the zero byte is never stepped
// over: no helper reads past it.
//
// Comparisons answer 0 for equal, else the difference (first minus second)
// of the first pair of codes that differ, the end of a text counting as 0.
#pragma once

#include <cstdint>

// Number of characters before the zero byte.
int32_t UTF8_Length(const char* text);

// The code of the character at *cursor (0 at the zero byte, which is not
// stepped over), advancing the cursor past it. A character cut short by
// the zero byte gives the bits read so far.
uint32_t UTF8_DecodeChar(const char** cursor);

// The code of the character at the text, which does not move; 0 for a null
// text in the safe form.
uint32_t UTF8_PeekChar(const char* text);
uint32_t UTF8_PeekCharSafe(const char* text);

// Writes the 1 to 3 bytes of a code below 0x10000 at *cursor and advances
// it; higher codes keep their low 16 bits. No terminator is written.
void UTF8_EncodeChar(char** cursor, uint32_t code);

// The bytes UTF8_EncodeChar writes for the code: 1, 2 or 3.
int32_t UTF8_EncodedLength(uint32_t code);

// Over the whole texts.
int32_t UTF8_Compare(const char* a, const char* b);
// Equal when the texts match with A-Z folded onto a-z (the "C" locale's
// lower case; no other character folds); a difference is that of the
// characters as they stand.
int32_t UTF8_CompareNoCase(const char* a, const char* b);
// Over at most n characters: texts equal in their first n characters, or
// equal and both shorter, compare equal; n <= 0 compares nothing.
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);

// The first character of the text where the needle starts, or null. An
// empty needle matches at the first character of a non-empty text; an
// empty text matches nothing.
const char* UTF8_FindSubstring(const char* text, const char* needle);
// The same search as a 0-based character index; -1 when there is no match
// or either text is null or empty.
int32_t UTF8_IndexOf(const char* needle, const char* text);

// The last character of the text whose code is c1 or c2 (both below 0x80),
// or null.
const char* UTF8_FindLastOfEither(const char* text, uint32_t c1, uint32_t c2);

// A new memory-manager text of the characters below 0x80, in order; null
// for a null or empty text (or when no memory is left).
char* UTF8_ToAscii(const char* text);

// Copies the text and its terminator into the destination, which must
// hold them.
void UTF8_Copy(char* destination, const char* source);
