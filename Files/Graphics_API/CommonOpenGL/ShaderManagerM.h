// The game's shaders.
//
// So far only what the chunk walk calls: the "SHDR" chunk is accepted and
// ignored. Compiling and using shaders come with the rendering back end.
#pragma once

#include <cstdint>

// "SHDR" (chunk data, size, start of file). True.
bool Shader_LoadChunk(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
