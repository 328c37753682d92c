// Look-ups of object definitions by index for the modules that only need
// to name an object, and the steps of the game's load and preparation: so
// far the OBJT chunk is accepted and ignored and there is nothing to
// prepare.
#pragma once

#include <cstdint>

// The name of the object with that index, "<undefined>" when no object has
// the index or the object has no name.
const char* Object_GetName(int32_t index);

// "OBJT" (chunk data, size, start of file). True.
bool Object_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Prepares the loaded objects' events; true.
bool Object_Prepare();
