/*
 * Computes a SHA-1 digest incrementally in a context the caller owns. Input gathers bytes in the
 * message block and folds each full block into the chaining words, so a message may arrive in
 * pieces of any size. Result pads the message once, after which the chaining words hold the digest
 * that FormatHex prints. Reset must come first, since the other calls rely on its index, length
 * and flags.
 */
#include "Platform/SHA1.h"

#include <cstring>

namespace {

// The additive constant of each of the four 20-step rounds.
constexpr uint32_t kRoundConstant[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

uint32_t RotateLeft(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t RoundFunction(int round, uint32_t b, uint32_t c, uint32_t d)
{
    switch (round) {
    case 0: return (b & c) | (~b & d);
    // The majority of the three bits. Rounds 1 and 3 share the parity in the default case and
    // differ only by their constant.
    case 2: return (b & c) | (b & d) | (c & d);
    default: return b ^ c ^ d;
    }
}

uint64_t LengthBits(const SHA1Context* context)
{
    return uint64_t(context->lengthHigh) << 32 | context->lengthLow;
}

}  // namespace

void SHA1_Reset(SHA1Context* context)
{
    context->intermediateHash[0] = 0x67452301u;
    context->intermediateHash[1] = 0xEFCDAB89u;
    context->intermediateHash[2] = 0x98BADCFEu;
    context->intermediateHash[3] = 0x10325476u;
    context->intermediateHash[4] = 0xC3D2E1F0u;
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->messageBlockIndex = 0;
    context->computed = false;
    context->corrupted = false;
}

void SHA1_ProcessMessageBlock(SHA1Context* context)
{
    uint32_t w[80];
    const uint8_t* block = context->messageBlock;
    // The words are assembled from bytes, most significant first, so the machine's byte order does
    // not matter.
    for (int t = 0; t < 16; ++t) {
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 |
               uint32_t(block[4 * t + 2]) << 8 | uint32_t(block[4 * t + 3]);
    }
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t* h = context->intermediateHash;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        const int round = t / 20;
        const uint32_t next = RotateLeft(a, 5) + RoundFunction(round, b, c, d) + e + w[t] + kRoundConstant[round];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    }
    // The block's result is added to the previous chaining words, which makes the digest depend on
    // every earlier block.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    context->messageBlockIndex = 0;
}

void SHA1_Input(SHA1Context* context, const void* bytes, int32_t n)
{
    if (n <= 0 || bytes == nullptr || context->corrupted) return;
    // The length must stay representable: 2^64 bits is already too many.
    const uint64_t addedBits = uint64_t(n) * 8;
    // The complement is 2^64 - 1 minus the current length, so the comparison finds an overflow
    // without performing the addition that would wrap.
    if (context->computed || addedBits > ~LengthBits(context)) {
        context->corrupted = true;
        return;
    }
    const uint64_t length = LengthBits(context) + addedBits;
    context->lengthLow = uint32_t(length);
    context->lengthHigh = uint32_t(length >> 32);

    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    while (n > 0) {
        const int32_t room = 64 - context->messageBlockIndex;
        // With 60 bytes held and 10 given, the first pass takes 4 and processes the block, the
        // second stores the other 6.
        const int32_t take = n < room ? n : room;
        memcpy(context->messageBlock + context->messageBlockIndex, in, size_t(take));
        context->messageBlockIndex += take;
        in += take;
        n -= take;
        // Processing a full block at once keeps the index below 64, so padding has room for its
        // 0x80 byte.
        if (context->messageBlockIndex == 64) SHA1_ProcessMessageBlock(context);
    }
}

void SHA1_PadMessage(SHA1Context* context)
{
    uint8_t* block = context->messageBlock;
    int32_t index = context->messageBlockIndex;
    block[index++] = 0x80;
    // With 55 bytes held the index is now 56 and the length still fits; with 56 held it is 57, and
    // a second block is needed.
    if (index > 56) {
        memset(block + index, 0, size_t(64 - index));
        SHA1_ProcessMessageBlock(context);
        index = 0;
    }
    memset(block + index, 0, size_t(56 - index));
    const uint64_t length = LengthBits(context);
    for (int i = 0; i < 8; ++i) block[56 + i] = uint8_t(length >> (56 - 8 * i));
    SHA1_ProcessMessageBlock(context);
}

bool SHA1_Result(SHA1Context* context)
{
    if (context->corrupted) return false;
    // Padding again would fold another block into the chaining words and change the digest.
    if (!context->computed) {
        SHA1_PadMessage(context);
        context->computed = true;
    }
    return true;
}

void SHA1_FormatHex(const SHA1Context* context, char out[41])
{
    static const char kDigits[] = "0123456789abcdef";
    for (int word = 0; word < 5; ++word) {
        for (int digit = 0; digit < 8; ++digit) {
            // Digit 0 shifts by 28 and digit 7 by 0, so the highest four bits come first.
            out[8 * word + digit] = kDigits[(context->intermediateHash[word] >> (28 - 4 * digit)) & 15u];
        }
    }
    out[40] = '\0';
}
