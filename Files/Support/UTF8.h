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
