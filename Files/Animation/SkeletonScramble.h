// The key stream that hides a skeleton sprite's JSON and atlas texts in the
// data file. Shared by the engine, which restores the texts, and by the
// writers of data files, which hide them: standard headers only.
//
// A key byte k starts at the seed; byte i is stored as plain + k (mod 256),
// then k becomes k x (k + 1) (mod 256). A seed of 0 or 255 would leave
// every byte as it is, so the seed is neither.
#pragma once

#include <cstdint>

constexpr uint8_t kSkeletonScrambleSeed = 0x6D;

// Restores `length` scrambled bytes in place; a length of 0 or less does
// nothing.
inline void SkeletonSprite_Unscramble(uint8_t* bytes, int32_t length)
{
    uint8_t k = kSkeletonScrambleSeed;
    for (int32_t i = 0; i < length; ++i) {
        bytes[i] = uint8_t(bytes[i] - k);
        k = uint8_t(k * (k + 1));
    }
}

// The inverse, for writers of data files.
inline void SkeletonSprite_Scramble(uint8_t* bytes, int32_t length)
{
    uint8_t k = kSkeletonScrambleSeed;
    for (int32_t i = 0; i < length; ++i) {
        bytes[i] = uint8_t(bytes[i] + k);
        k = uint8_t(k * (k + 1));
    }
}
