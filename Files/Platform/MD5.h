// MD5 message digests as RFC 1321 defines them: the md5_* built-ins, the
// buffers' digest operation, the data structures' secure save and the usage
// report. Init, any number of Updates, then Final; the digest is then the
// context's 16 digest bytes, printed in order as lower-case hexadecimal.
#pragma once

#include <cstdint>

struct MD5Context {
    uint32_t count[2];   // message length in bits modulo 2^64, low word first
    uint32_t state[4];   // chaining words A, B, C, D
    uint8_t buffer[64];  // input block; count[0] / 8 mod 64 bytes are held
    uint8_t digest[16];  // written by MD5_Final
};

// Zero length and the four chaining words of RFC 1321.
void MD5_Init(MD5Context* context);

// Appends n bytes, transforming each block as it completes.
void MD5_Update(MD5Context* context, const void* bytes, uint32_t n);

// Pads with 0x80 and zeros to 56 bytes modulo 64, appends the bit length
// (64 bits, little-endian), transforms and stores the state words
// little-endian in `digest`.
void MD5_Final(MD5Context* context);

// One 64-byte block folded into the chaining words.
void MD5_Transform(uint32_t state[4], const uint8_t block[64]);

// The final digest as 32 lower-case hexadecimal digits and a terminator.
void MD5_FormatHex(const MD5Context* context, char out[33]);
