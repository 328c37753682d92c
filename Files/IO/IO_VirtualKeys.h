// The table of on-screen virtual buttons (IO_VirtualButton, IO/IO_Main.h):
// its making and freeing, the buttons options.ini describes, and its block
// in a saved game.
//
// The table exists from IO_Init to IO_Shutdown: kIOVirtualButtons slots,
// slot i with id i. options.ini is read before the table is made, so the
// button sections it gives are kept and take their slots when it is.
#pragma once

#include <cstdint>

#include "IO/IO_Main.h"

class IBuffer;

// The block's own version word.
constexpr int32_t kVirtualKeysSaveVersion = 851;
// Bytes of one slot in the block: flags and id as s16, ten s32 fields.
constexpr int32_t kVirtualKeysSlotBytes = 2 * 2 + 10 * 4;

// Makes the table (every slot free, ids set), then fills it with the
// buttons options.ini gave, which are then forgotten. A table already made
// is made again.
void IO_CreateVirtualButtons();
// Frees the table; the finders then answer null.
void IO_FreeVirtualButtons();
// kIOVirtualButtons while the table exists, else 0.
int32_t IO_VirtualButtonCount();

// A block as read from a save, held until the whole save proved sound.
struct SStagedVirtualButtons {
    int32_t count;
    IO_VirtualButton slots[kIOVirtualButtons];
};

// Writes the block: the version word, the slot count (0 while no table
// exists), then every slot. False when a write did not fit.
bool IO_SaveVirtualButtons(IBuffer* buffer);
// Reads the block into `out`: false for another version, a count that is
// negative, above kIOVirtualButtons or past the bytes left, or a slot that
// does not lie inside the buffer.
bool IO_DeserialiseVirtualKeys(IBuffer* buffer, SStagedVirtualButtons* out);
// The table becomes the block's: its first `count` slots as saved (each
// keeping its own id), the rest free. Makes the table when none exists.
void IO_AdoptVirtualButtons(const SStagedVirtualButtons* staged);
