// What the particle module's files share and nothing outside it uses.
#pragma once

#include <cstdint>

// A float truncated towards zero and held within the 32-bit integers (NaN
// gives 0): lifetimes and colour channels come from game-set ranges.
int32_t Particle_Truncate(float value);
