// Translated strings of the game data file ("LANG").
//
// So far only what the chunk walk calls: the chunk is accepted and
// ignored, so no language is known.
#pragma once

#include <cstdint>

// "LANG" (chunk data, size, start of file). True.
bool Language_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
