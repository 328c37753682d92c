/*
 * Computes MD5 digests incrementally over a caller-owned context. MD5_Update gathers input in the
 * context's buffer and runs MD5_Transform on each full 64 bytes, which folds them into the
 * chaining words. MD5_Final sends its padding and length through that same path, then writes the
 * digest that MD5_FormatHex reads. Finishing alters the count and chaining words, so a context
 * needs MD5_Init before it takes another message.
 */
#include "Platform/MD5.h"

#include <cstring>

namespace {

// floor(|sin(i + 1)| * 2^32) for the 64 steps.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation of each step, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Which message word step i of a round reads: start + i * stride, mod 16.
constexpr int kWordStart[4] = {0, 1, 5, 0};
constexpr int kWordStride[4] = {1, 5, 3, 7};

// r must lie in 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
uint32_t RotateLeft(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t RoundFunction(int round, uint32_t x, uint32_t y, uint32_t z)
{
    switch (round) {
    case 0: return (x & y) | (~x & z);
    case 1: return (x & z) | (y & ~z);
    case 2: return x ^ y ^ z;
    default: return y ^ (x | ~z);
    }
}

void StoreLittle(uint8_t* out, uint32_t word)
{
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(word >> (8 * i));
}

uint32_t LoadLittle(const uint8_t* in)
{
    // Each byte is widened first, because in[3] << 24 as a promoted int could reach the sign bit.
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

}  // namespace

void MD5_Init(MD5Context* context)
{
    context->count[0] = 0;
    context->count[1] = 0;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
}

void MD5_Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) words[i] = LoadLittle(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        // Step 18 is step 2 of round 1 and reads word (1 + 2 * 5) % 16 = 11.
        const int index = (kWordStart[round] + (step % 16) * kWordStride[round]) % 16;
        const uint32_t mixed = a + RoundFunction(round, b, c, d) + kSine[step] + words[index];
        // Each word takes its neighbour's old value, so this order matters, and mixed must be
        // computed before it.
        a = d;
        d = c;
        c = b;
        b += RotateLeft(mixed, kShift[round][step % 4]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5_Update(MD5Context* context, const void* bytes, uint32_t n)
{
    if (n == 0 || bytes == nullptr) return;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // Taken before the count grows, as it is the offset where the new bytes go.
    uint32_t held = (context->count[0] >> 3) & 63u;
    const uint32_t bitsLow = n << 3;
    context->count[0] += bitsLow;
    // The low word wrapped if the sum is below what was added; n >> 29 holds the bits that n << 3
    // loses.
    context->count[1] += (n >> 29) + (context->count[0] < bitsLow ? 1u : 0u);

    while (n > 0) {
        // With 60 bytes held and n = 10, 4 bytes complete the block and 6 start the next.
        const uint32_t take = n < 64 - held ? n : 64 - held;
        memcpy(context->buffer + held, in, take);
        in += take;
        n -= take;
        held += take;
        if (held == 64) {
            MD5_Transform(context->state, context->buffer);
            held = 0;
        }
    }
}

void MD5_Final(MD5Context* context)
{
    uint8_t length[8];
    // Saved before padding, which MD5_Update also counts.
    StoreLittle(length, context->count[0]);
    StoreLittle(length + 4, context->count[1]);
    // 1 to 64 bytes of padding bring the held bytes to 56 modulo 64.
    static const uint8_t kPadding[64] = {0x80};
    const uint32_t held = (context->count[0] >> 3) & 63u;
    // 3 held bytes get 53 of padding; 60 get 60, spilling into a second block. The 8 length bytes
    // then complete the last block.
    MD5_Update(context, kPadding, held < 56 ? 56 - held : 120 - held);
    MD5_Update(context, length, 8);
    for (int i = 0; i < 4; ++i) StoreLittle(context->digest + 4 * i, context->state[i]);
}

void MD5_FormatHex(const MD5Context* context, char out[33])
{
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kDigits[context->digest[i] >> 4];
        out[2 * i + 1] = kDigits[context->digest[i] & 15];
    }
    out[32] = '\0';
}
