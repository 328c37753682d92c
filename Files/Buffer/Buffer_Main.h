// The buffer table: binary buffers named by slot index, as game code and
// the engine's own users (saved games) hold them.
//
// So far only what the game save and load calls; the buffer_* built-ins
// come with the buffer module.
#pragma once

#include <cstdint>

class IBuffer;

// A new buffer of the size, type and alignment in the first free slot;
// answers the slot, -1 when no memory is left.
int32_t Buffer_CreateOfType(int32_t size, uint32_t type, int32_t alignment);
// The buffer of a slot; null for a slot out of range or empty.
IBuffer* Buffer_GetByIndex(int32_t index);
// Deletes the buffer of a slot and empties the slot; nothing for an empty
// or out-of-range slot.
void Buffer_Free(int32_t index);
// Deletes every buffer and the table (shutdown).
void Buffer_FreeAll();
