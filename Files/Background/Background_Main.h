// The background table: the game's backgrounds by index.
//
// So far only what the chunk walk calls: the table is always empty, and
// the "BGND" chunk is accepted and ignored. Loading and drawing come with
// the graphics subsystem.
#pragma once

#include <cstdint>

// Frees every background and empties the table (start of every walk).
void Background_Init();

// "BGND" (chunk data, size, start of file). True.
bool Background_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
