// The buffer table: game code and the engine's own users (network
// receives, the debugger link, audio, game saves, HTTP results) name binary
// buffers by their slot index in Buffer_SlotTable.
//
// A slot holds a buffer, null (free) or, between Buffer_AllocSlot and
// Buffer_FillSlot, the reservation placeholder, which no lookup answers.
// The table grows to twice its count (32 entries from empty); a freed slot
// is handed out again before any new one, and indices are never
// renumbered.
//
// Only slot allocation takes the "Buffer_Alloc" lock (other threads may
// reserve slots); lookups and frees belong to the main thread.
#pragma once

#include <cstdint>

class IBuffer;
struct ScriptValue;

// Invariant: slots holds count entries (null while count is 0).
struct SBufferSlotTable {
    IBuffer** slots;
    int32_t count;
};

// Read-only outside this module.
extern SBufferSlotTable Buffer_SlotTable;

// Creates the "Buffer_Alloc" lock, once; allocations before it run on the
// only thread there is.
void Buffer_InitTable();

// Reserves the first free slot, growing the table when none is free; -1
// when the table cannot grow.
int32_t Buffer_AllocSlot();
// Stores a buffer in a slot that Buffer_AllocSlot reserved; null gives the
// reservation back. Any other slot is left alone.
void Buffer_FillSlot(int32_t index, IBuffer* buffer);

// Puts a made buffer in a new slot: its index, or -1 (the buffer deleted)
// when no slot can be had or there is no buffer.
int32_t Buffer_Store(IBuffer* buffer);
// A new buffer in a new slot: types fixed, grow, wrap and vbuffer make a
// Buffer_Standard, buffer_fast a Buffer_Fast, of the size and alignment (the
// buffer rounds the alignment). Any other type is a fatal error. -1, with
// no slot taken, for an unknown type or when the memory cannot be had.
int32_t Buffer_CreateOfType(int32_t size, uint32_t type, int32_t alignment);
// A new fixed buffer of alignment 1 over size bytes of memory, released
// with the buffer when owns is set. -1 for a negative size or null memory
// with a size, or when no slot can be had; the memory then stays the
// caller's.
int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns);

// The buffer of a slot; null for an index outside the table, a free slot
// or a reserved one.
IBuffer* Buffer_GetByIndex(int32_t index);
// Deletes the buffer of a slot and frees the slot; nothing for a slot
// without a buffer.
void Buffer_Free(int32_t index);

// The buffer's Write of one value (0 or its negative error code); -1 and
// the fatal "Illegal Buffer Index %d" when the index names no buffer.
int32_t Buffer_WriteValue(int32_t index, int32_t dataType, ScriptValue* value);

// Deletes every buffer (shutdown); the table keeps its slots, all free.
void Buffer_FreeAll();
// Deletes every buffer and the table itself, and puts the inflate limit
// back to its default: tests start from an empty table.
void Buffer_Reset();
