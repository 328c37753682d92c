// SHA-256 message digests (FIPS 180-4): the development download checks a
// package from another host against the digest the user wrote down. Reset,
// any number of Inputs, then Result.
#pragma once

#include <cstdint>

struct SHA256Context {
    uint32_t state[8];     // chaining words H0..H7
    uint64_t lengthBytes;  // message length so far
    uint8_t block[64];     // input block being filled
    int32_t blockIndex;    // bytes held in block, 0 to 63
};

void SHA256_Reset(SHA256Context* context);

// Appends n bytes; nothing for a null pointer or n of 0.
void SHA256_Input(SHA256Context* context, const void* bytes, uint64_t n);

// Pads the message and writes the digest as 64 lower-case hexadecimal
// digits and a terminator. The context must be reset before further use.
void SHA256_ResultHex(SHA256Context* context, char out[65]);

// The digest of a whole file as SHA256_ResultHex writes it; false (out
// empty) when the file cannot be opened or read.
bool SHA256_FileHex(const char* path, char out[65]);
