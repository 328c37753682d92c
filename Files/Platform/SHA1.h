// SHA-1 message digests as RFC 3174 defines them: the sha1_* built-ins and
// the buffers' digest operation. Reset, any number of Inputs, then Result;
// the digest is then the five chaining words, each written big-endian.
#pragma once

#include <cstdint>

struct SHA1Context {
    uint32_t intermediateHash[5];  // chaining words H0..H4
    uint32_t lengthLow;            // message length in bits, low word
    uint32_t lengthHigh;           // and high word
    uint8_t messageBlock[64];      // input block being filled
    int32_t messageBlockIndex;     // bytes held in messageBlock, 0 to 63
    bool computed;                 // padded; the chaining words are the digest
    bool corrupted;                // misused; no result will be given
};

// The five chaining words of RFC 3174, length 0, neither computed nor
// corrupted.
void SHA1_Reset(SHA1Context* context);

// Appends n bytes, processing each block as it completes. Nothing happens
// for n of 0 or below, a null pointer or a corrupted context. Input after
// the result, or input that would take the length to 2^64 bits or more,
// marks the context corrupted and adds nothing.
void SHA1_Input(SHA1Context* context, const void* bytes, int32_t n);

// False for a corrupted context. Otherwise pads the message the first time
// (later calls pad nothing) and answers true: the chaining words are the
// digest.
bool SHA1_Result(SHA1Context* context);

// Folds the full 64-byte message block into the chaining words and empties
// the block.
void SHA1_ProcessMessageBlock(SHA1Context* context);

// Appends 0x80, zeros to byte 56 of a block (processing an extra block
// when the held bytes leave no room) and the bit length, big-endian, then
// processes the last block.
void SHA1_PadMessage(SHA1Context* context);

// The digest of a context whose SHA1_Result answered true, as 40 lower-case
// hexadecimal digits and a terminator.
void SHA1_FormatHex(const SHA1Context* context, char out[41]);
