// The older audio system's sound list, read from the data file when the
// options chunk does not select the newer system.
//
// So far only what the chunk walk, the game's preparation and the main
// loop call: the loaders accept their chunks and keep nothing, preparing
// succeeds and the per-frame tick does nothing.
#pragma once

#include <cstdint>

// "SOND" and "AUDO" for the older system (chunk data, size, start of
// file). True.
bool Sound_Init(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
bool Wave_Init(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Sets up the sound hardware and prepares every sound asset; true.
bool Sound_Prepare();

// The sound system's per-frame update, run by the main loop even while
// paused; nothing yet.
void SoundTick();
