// The engine's character model over zero-terminated UTF-8 text. The lead
// byte alone decides a character's length: 0x00-0x7F one byte; 0x80-0xFF
// with bit 0x20 clear two bytes; with bit 0x20 set three bytes.
// Continuation bytes are taken as they come. A character cut short by the
// zero byte counts as one character, and the zero byte is never stepped
// over.
#pragma once

#include <cstdint>

// Number of characters before the zero byte.
int32_t UTF8_Length(const char* text);

// The code of the character at *cursor (0 at the zero byte, which is not
// stepped over), advancing the cursor past it. A character cut short by
// the zero byte gives the bits read so far.
uint32_t UTF8_DecodeChar(const char** cursor);

// Writes the 1 to 3 bytes of a code below 0x10000 at *cursor and advances
// it; higher codes keep their low 16 bits. No terminator is written.
void UTF8_EncodeChar(char** cursor, uint32_t code);
