// The runner's shared text codecs: Base64 with the standard alphabet
// (usage report, secure save and load of the data structures, the buffers'
// and the script library's Base64 operations) and the percent-escaping of
// a text for the query of an address (usage report). None reports an
// error: bad input ends the work early, short output drops the surplus.
#pragma once

#include <cstdint>

// Writes the Base64 text of the bytes, padded with "=", no line breaks,
// and a terminator. `out` holds 4 * ceil(length / 3) + 1 characters. A
// length of 0 or below writes the empty text.
void Base64_Encode(const uint8_t* bytes, int32_t length, char* out);

// Decodes groups of four characters until "=", the text's end or any
// character outside the alphabet; a partial last group of c characters
// gives c - 1 bytes and ends the decoding. At most capacity - 1 bytes are
// written (the rest are dropped); with `terminate` a zero byte follows
// them when it fits in that same room. A null text decodes as the empty
// one; a capacity of 0 or below writes nothing.
void Base64_Decode(const char* text, int32_t capacity, uint8_t* out, bool terminate);

// The bytes Base64_Decode gives for the text when its room is enough:
// three per whole group, c - 1 for a last group of c characters.
int64_t Base64_DecodedLength(const char* text);

// A new text (memory manager, freed by the caller) in which ASCII letters,
// digits and "-._~" stay and every other byte is "%XX", upper-case
// hexadecimal. Null for an empty or null text.
char* URL_Escape(const char* text);
