// The engine's one pseudo-random generator: WELL512a over 16 words of
// state. Every random built-in, the data-structure shuffles and the
// particle system draw from it, so a fixed seed replays a game exactly.
// Used only from the thread that runs game code; it has no lock.
#pragma once

#include <cstdint>

struct SRandomState {
    uint32_t state[16];
    // Position of the next step, always 0 to 15.
    uint32_t index;
    // The last seed given to Random_SetSeed.
    int32_t seed;
    // Selects the older tempering mask 0xDA442D20 in place of 0xDA442D24.
    bool oldVersion;
};

// Starts out as seeding with 0 leaves it (38, 162, 567, 1890, ... 2886).
extern SRandomState RandomState;

// Stores the seed, refills the state from it and restarts at index 0.
// Answers the seed.
int32_t Random_SetSeed(int32_t seed);

// Switches between the older and the current variant; the state is kept,
// so the next step simply uses the other mask.
void Random_UseOldVersion(bool on);

// One generator step.
uint32_t Random_NextUInt32();

// One step scaled into [0, n) for a positive n: output * 2^-32 * n.
double Random_NextReal(double n);

// One step's output modulo |n| (|INT32_MIN| is 2^31). For 0, which has no
// remainder, the step is still taken and the answer is 0.
uint32_t Random_NextIntBelow(int32_t n);
