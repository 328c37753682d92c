// CRC-32 over the reflected polynomial 0xEDB88320, started from 0xFFFFFFFF
// and answered without the final inversion: the result is the register
// itself, the bitwise complement of the usual CRC-32 check value. String
// keys of the data structures, value hashing and the reliable network
// layer's packet check all depend on that form, so it must not change.
#pragma once

#include <cstdint>

// The tables are constants made at compile time, ready for any thread;
// kept for the start-up sequence, which calls it, and does nothing.
void CRC32_BuildTable();

// Continues `crc` over n bytes; n of 0 or below answers `crc` unchanged.
uint32_t CRC32_Update(const void* bytes, int64_t n, uint32_t crc);

// The register over n bytes from 0xFFFFFFFF (0xFFFFFFFF for no bytes).
uint32_t CRC32_ComputeBuffer(const void* bytes, int64_t n);

// The register over the text's bytes up to its terminator; a null text
// answers 0xFFFFFFFF, as the empty text does.
uint32_t CRC32_ComputeString(const char* text);
