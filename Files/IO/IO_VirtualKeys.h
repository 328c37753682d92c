// The on-screen virtual keys' block of a saved game.
//
// So far only what the game save and load call; the virtual keys
// themselves come with the input module.
#pragma once

#include <cstdint>

class IBuffer;

// The block's own version word.
constexpr int32_t kVirtualKeysSaveVersion = 851;

// Writes the block: the version word, then an s32 key count (0 while no
// virtual keys exist). False when a write did not fit.
bool IO_SaveVirtualButtons(IBuffer* buffer);
// Reads the block back: false for another version, a block that does not
// lie inside the buffer, or a block holding keys.
bool IO_DeserialiseVirtualKeys(IBuffer* buffer);
