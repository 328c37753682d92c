/*
 * Grows, swaps and blanks raw slot storage for the array-backed structures, moving values as whole
 * bytes so that no reference count changes.
 */
#include "Support/Support_Data_Structures/DS_Slots.h"

#include <cstring>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

bool DS_GrowSlots(ScriptValue** items, int64_t wanted)
{
    // Nothing is allocated here, so *items may stay null, as when an empty stack of capacity 0 is
    // assigned.
    if (wanted <= 0) return true;
    if (wanted > INT32_MAX) {
        ErrorConsole->Output("Data structure cannot hold %lld values\n", static_cast<long long>(wanted));
        return false;
    }
    // The result goes through a local because a null answer must not overwrite the caller's
    // pointer.
    void* grown = MemoryManager_Realloc(*items, uint64_t(wanted) * sizeof(ScriptValue), __FILE__, __LINE__);
    if (grown == nullptr) {
        ErrorConsole->Output("Data structure storage for %lld values cannot be had\n", static_cast<long long>(wanted));
        return false;
    }
    *items = static_cast<ScriptValue*>(grown);
    return true;
}

void DS_SwapSlots(ScriptValue* a, ScriptValue* b)
{
    // memcpy may not be given overlapping blocks.
    if (a == b) return;
    unsigned char held[sizeof(ScriptValue)];
    std::memcpy(held, static_cast<void*>(a), sizeof(ScriptValue));
    std::memcpy(static_cast<void*>(a), static_cast<const void*>(b), sizeof(ScriptValue));
    std::memcpy(static_cast<void*>(b), held, sizeof(ScriptValue));
}

void DS_ZeroSlot(ScriptValue* slot)
{
    slot->i64 = 0;
    slot->flags = 0;
    slot->kind = KIND_NUMBER;
}
