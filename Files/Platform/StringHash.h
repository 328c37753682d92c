// The hash of the string-keyed hash maps (sprite and variable names, the
// built-in variable registry): MurmurHash3 in its x86 32-bit form with seed
// 0, so keys hash the same on every platform and in every build.
#pragma once

#include <cstdint>

// The hash of the text's bytes without the terminator, 4-byte blocks read
// little-endian whatever the machine. The empty text, and a null text, hash
// to 0.
uint32_t Hash_String(const char* text);

// Exact byte-for-byte equality of two keys. Two null keys are equal; a null
// key equals no text, not even the empty one.
bool Hash_StringEquals(const char* a, const char* b);
