// The hash of the code module's name indexes: the built-in functions' names,
// the scripts' names while the link record is bound, and the flat variable
// names. These indexes live in memory only and are never written out, so the
// hash need not be the platform's string hash that the resource maps share
// (Platform/StringHash.h); it is the cheapest that spreads identifiers well.
// The text is read eight bytes at a time, the bytes after the last full
// block in one load that overlaps it. The length, spread by a product over
// the high bits, seeds the hash: the same words at two lengths (a short
// text's word has only its low bytes) start from seeds far apart. No byte
// outside the text is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace CodeNameHash {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kFinalMultiplier = 0xD6E8FEB86659FD93ull;

inline uint64_t Load64(const char* bytes)
{
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

inline uint64_t Load32(const char* bytes)
{
    uint32_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

// One word into the hash: the product carries low bits upwards and the fold
// brings the high half back down, so every byte reaches every bit after the
// final step.
inline uint64_t Step(uint64_t hash, uint64_t word)
{
    hash = (hash ^ word) * kMultiplier;
    return hash ^ (hash >> 32);
}

// The text's last one to eight bytes as one word, every byte of them in it:
// eight or more bytes end in one eight-byte load; four to seven in two
// four-byte loads that may overlap; one to three in the first, middle and
// last byte.
inline uint64_t LastWord(const char* text, size_t length)
{
    if (length >= 8) return Load64(text + length - 8);
    if (length >= 4) return Load32(text) << 32 | Load32(text + length - 4);
    if (length == 0) return 0;
    return uint64_t(uint8_t(text[0])) << 16 | uint64_t(uint8_t(text[length / 2])) << 8 | uint8_t(text[length - 1]);
}

}  // namespace CodeNameHash

// The hash of the `length` bytes at `text`.
inline uint32_t Code_NameHash(const char* text, size_t length)
{
    uint64_t hash = uint64_t(length) * CodeNameHash::kFinalMultiplier;
    size_t at = 0;
    for (; at + 8 < length; at += 8) hash = CodeNameHash::Step(hash, CodeNameHash::Load64(text + at));
    hash = CodeNameHash::Step(hash, CodeNameHash::LastWord(text, length)) * CodeNameHash::kFinalMultiplier;
    return uint32_t(hash ^ (hash >> 32));
}

// The hash of a zero-terminated text; a null text hashes as the empty one.
inline uint32_t Code_NameHash(const char* text)
{
    return Code_NameHash(text, text != nullptr ? strlen(text) : 0);
}
