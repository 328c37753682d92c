#include "Platform/StringHash.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kC1 = 0xCC9E2D51u;
constexpr uint32_t kC2 = 0x1B873593u;

uint32_t RotateLeft(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// One block, or the zero-padded tail, scrambled before it enters the hash.
uint32_t ScrambleBlock(uint32_t k) { return RotateLeft(k * kC1, 15) * kC2; }

// The final avalanche: every input bit reaches every output bit.
uint32_t FinalMix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Four bytes as one little-endian word, in one load on a little-endian
// machine.
uint32_t ReadBlock(const uint8_t* bytes)
{
    uint32_t word;
    memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
}

// Little-endian assembly of the one to three bytes of the tail; missing high
// bytes are zero.
uint32_t ReadTail(const uint8_t* bytes, size_t count)
{
    uint32_t word = bytes[0];
    if (count > 1) word |= uint32_t(bytes[1]) << 8;
    if (count > 2) word |= uint32_t(bytes[2]) << 16;
    return word;
}

}  // namespace

uint32_t Hash_String(const char* text)
{
    if (text == nullptr) return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    const size_t length = strlen(text);
    const size_t blocks = length / 4;
    uint32_t h = 0;
    for (size_t i = 0; i < blocks; ++i) {
        h ^= ScrambleBlock(ReadBlock(bytes + i * 4));
        h = RotateLeft(h, 13) * 5 + 0xE6546B64u;
    }
    const size_t tail = length & 3;
    if (tail != 0) h ^= ScrambleBlock(ReadTail(bytes + blocks * 4, tail));
    return FinalMix(h ^ uint32_t(length));
}

bool Hash_StringEquals(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) return a == b;
    return strcmp(a, b) == 0;
}
