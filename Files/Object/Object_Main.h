// Look-ups of object definitions by index for the modules that only need
// to name an object.
#pragma once

#include <cstdint>

// The name of the object with that index, "<undefined>" when no object has
// the index or the object has no name.
const char* Object_GetName(int32_t index);
