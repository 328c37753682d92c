// Small operations of the loading module: the second stage's graphics
// start, a two-word random generator, the platform's default game file and
// offset relocation for counted offset lists. (The platform side of the
// splash built-ins is in Function/Function_Dialog.h.)
#pragma once

#include <cstdint>

// The second start-up stage's graphics start: the display mode when the
// options ask for it, the graphics device on the first stage's window at
// the game's window size, then the resource textures. False when the device
// refuses to start; the stage then stops.
bool Runner_InitGraphics();

// One step of the two-word multiply-with-carry generator:
//   z := 36969 * (z mod 65536) + (z div 65536)
//   w := 18000 * (w mod 65536) + (w div 65536)
// both kept in 32 bits and stored back; the answer is (z << 16) | (w mod
// 65536).
uint32_t Runner_NextRandom(uint32_t* z, uint32_t* w);

// The game file the platform starts when none is named: none here (null).
const char* Runner_DefaultGameFile();

// Offsets stored as 32-bit words relative to a base. A counted list is a
// u32 count followed by that many u32 offsets; relocating adds the base to
// every offset that is not 0 (0 means none and stays 0), in 32 bits.
void Runner_RelocateOffsets(uint32_t* list, uint32_t base);
void Runner_RelocateOffset(uint32_t* offset, uint32_t base);
// The address `offset` bytes into `base`; null for offset 0.
const uint8_t* Runner_OffsetAddress(const uint8_t* base, uint32_t offset);
