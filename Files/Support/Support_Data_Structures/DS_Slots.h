// Slot storage of the array-backed data structures (stack, queue, list,
// priority queue): memory-manager blocks that only ever grow. Slots never
// used before are zero-filled and so read as the number 0.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

// Makes *items hold at least `wanted` slots, keeping the old ones. A count
// past the int32 range, or storage the memory manager cannot give, writes
// one line on the error console and answers false with *items unchanged.
bool DS_GrowSlots(ScriptValue** items, int64_t wanted);

// Exchanges two slots whole (kind word, flags and payload), with no
// reference gained or dropped.
void DS_SwapSlots(ScriptValue* a, ScriptValue* b);

// Makes a slot the number 0 without releasing it: for slots whose content
// has been moved elsewhere whole.
void DS_ZeroSlot(ScriptValue* slot);
