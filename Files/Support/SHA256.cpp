/*
 * Hashes a byte stream in 64-byte blocks and writes the digest as hex text. Input gathers bytes in
 * the context's block and hands each full one to ProcessBlock, which folds it into the eight state
 * words and empties the block. The result call pads what is left, running that step once or twice
 * more. The file form drives the same calls over 64 KB reads.
 */
#include "Support/SHA256.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kRoundConstant[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

// r must stay within 1 to 31: at 0 the left shift would be by 32, which is undefined.
uint32_t RotateRight(uint32_t x, int r) { return (x >> r) | (x << (32 - r)); }

void ProcessBlock(SHA256Context* context)
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        const uint8_t* b = context->block + 4 * i;
        // Shifts make the word big-endian on any host: bytes 61 62 63 80 give 0x61626380.
        w[i] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t v[8];
    memcpy(v, context->state, sizeof v);
    for (int i = 0; i < 64; ++i) {
        const uint32_t s1 = RotateRight(v[4], 6) ^ RotateRight(v[4], 11) ^ RotateRight(v[4], 25);
        const uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const uint32_t t1 = v[7] + s1 + choice + kRoundConstant[i] + w[i];
        const uint32_t s0 = RotateRight(v[0], 2) ^ RotateRight(v[0], 13) ^ RotateRight(v[0], 22);
        const uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // The terms above need the old words, so they come before this shift. Afterwards v[4]
        // holds the former v[3], to which t1 is added, and v[0] is stale until overwritten.
        memmove(v + 1, v, 7 * sizeof v[0]);
        v[4] += t1;
        v[0] = t1 + s0 + majority;
    }
    for (int i = 0; i < 8; ++i) context->state[i] += v[i];
    context->blockIndex = 0;
}

} // namespace

void SHA256_Reset(SHA256Context* context)
{
    static constexpr uint32_t kInitial[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                             0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    memcpy(context->state, kInitial, sizeof kInitial);
    context->lengthBytes = 0;
    context->blockIndex = 0;
}

void SHA256_Input(SHA256Context* context, const void* bytes, uint64_t n)
{
    if (bytes == nullptr) return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    context->lengthBytes += n;
    while (n > 0) {
        const uint64_t room = uint64_t(64 - context->blockIndex);
        const uint64_t take = n < room ? n : room;
        memcpy(context->block + context->blockIndex, p, size_t(take));
        context->blockIndex += int32_t(take);
        p += take;
        n -= take;
        // A full block is processed at once, so blockIndex is below 64 on return and the padding
        // has room for its marker byte.
        if (context->blockIndex == 64) ProcessBlock(context);
    }
}

// 0x80, zeros up to byte 56 of a block (an extra block when fewer than 8
// bytes are left), then the bit length big-endian.
void SHA256_ResultHex(SHA256Context* context, char out[65])
{
    const uint64_t bits = context->lengthBytes * 8;
    context->block[context->blockIndex++] = 0x80;
    // With 55 bytes held the marker brings the index to 56 and the length still fits; with 56 it
    // becomes 57, so this block is zero-filled and processed, and the length goes into a fresh
    // one.
    if (context->blockIndex > 56) {
        memset(context->block + context->blockIndex, 0, size_t(64 - context->blockIndex));
        ProcessBlock(context);
    }
    memset(context->block + context->blockIndex, 0, size_t(56 - context->blockIndex));
    for (int i = 0; i < 8; ++i) context->block[56 + i] = uint8_t(bits >> (56 - 8 * i));
    ProcessBlock(context);
    // Each word's terminator is overwritten by the next word; the last lands in out[64].
    for (int i = 0; i < 8; ++i) snprintf(out + 8 * i, 9, "%08x", context->state[i]);
}

bool SHA256_FileHex(const char* path, char out[65])
{
    out[0] = 0;
    FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) return false;
    SHA256Context context;
    SHA256_Reset(&context);
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) SHA256_Input(&context, chunk, n);
    // fread answers 0 both at the end and on an error, so the stream's error flag decides; it must
    // be read before fclose.
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) return false;
    SHA256_ResultHex(&context, out);
    return true;
}
