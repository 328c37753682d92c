// Small text services shared by the built-ins and the object runtime: the
// line-break convention of message texts, integer-to-text conversion,
// bounded length and tests on the bytes of a word of text at once.
#pragma once

#include <cstddef>
#include <cstdint>

// Rewrites a UTF-8 text in place: each "#" becomes a carriage return (13)
// and a backslash directly followed by "#" becomes a single "#"; every
// other byte is kept. Answers the number of characters of the result in
// the engine's character model (UTF8_Length). In a game of the newer format
// (Run_NewFormat) the text is left alone and only counted; null answers 0.
int32_t String_ConvertHashNewlines(char* text);

// Room Common_IntToString needs: a sign, the 32 binary digits of the most
// negative value, and the terminator.
constexpr size_t kIntToStringBufferSize = 34;

// Writes the value in a base from 2 to 36 (digits "0"-"9", then "a"-"z"),
// "-" in front of a negative value, into `buffer`, which must hold
// kIntToStringBufferSize bytes, and answers the buffer. Any other base
// writes the empty text. A null buffer answers null.
char* Common_IntToString(int32_t value, char* buffer, int32_t base);

// The offset of the first zero byte among the first n bytes, or n when
// there is none; 0 for null bytes or a negative n.
int32_t String_LengthN(const void* bytes, int32_t n);

// Frees a block of the memory manager; null is ignored.
void Code_FreeBlock(void* block);

// Tests on the 8 bytes of a word of text at once, answering the top bit
// of each byte that passes (and perhaps of bytes above it: only "none"
// is exact). A byte below n borrows into its top bit when n is taken from
// it, unless the top bit was set already (bytes of 0x80 and above never
// pass); a byte equal to c becomes 0 when xored with c.
constexpr uint64_t kByteOnes = 0x0101010101010101ull;

inline uint64_t BytesBelow(uint64_t word, uint8_t n) { return (word - kByteOnes * n) & ~word & (kByteOnes * 0x80); }

inline uint64_t BytesEqual(uint64_t word, char c) { return BytesBelow(word ^ (kByteOnes * uint8_t(c)), 1); }
