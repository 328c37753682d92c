// The index table of one kind of data structure: a new structure takes the
// first empty slot, else the table grows by 16 slots; a destroyed structure
// leaves its slot empty for reuse.
#pragma once

#include <climits>
#include <cstdint>

#include "Platform/MemoryManager.h"

template <typename T>
struct DSTable {
    // entries[0, length) handed out so far, null where a structure was
    // destroyed; capacity slots allocated.
    T** entries = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;
    // Every slot below it is filled: the search for an empty slot starts
    // here, so making n structures costs O(n), not O(n^2). Slots are
    // emptied only through Free, which keeps it true.
    int32_t firstFree = 0;

    static constexpr int32_t kGrowth = 16;

    // The first empty slot, else a new one at the end; -1 when the table
    // cannot grow.
    int32_t AllocSlot()
    {
        for (int32_t i = firstFree; i < length; ++i)
            if (entries[i] == nullptr) {
                firstFree = i + 1;
                return i;
            }
        if (length >= capacity) {
            if (capacity > INT32_MAX - kGrowth) return -1;
            const int32_t grownCapacity = length + kGrowth;
            void* grown = MemoryManager_Realloc(entries, uint64_t(grownCapacity) * sizeof(T*), __FILE__, __LINE__);
            if (grown == nullptr) return -1;
            entries = static_cast<T**>(grown);
            capacity = grownCapacity;
        }
        entries[length] = nullptr;
        firstFree = length + 1;
        return length++;
    }

    // Empties a slot (the structure is the caller's to destroy).
    void Free(int32_t index)
    {
        entries[index] = nullptr;
        if (index < firstFree) firstFree = index;
    }

    // The slots released: the next creation takes index 0 again. The
    // structures must have been destroyed (every slot empty).
    void Release()
    {
        MemoryManager_Free(entries);
        entries = nullptr;
        length = 0;
        capacity = 0;
        firstFree = 0;
    }

    // The structure in a slot, or null for an index outside the table or an
    // empty slot.
    T* Get(int32_t index) const { return index >= 0 && index < length ? entries[index] : nullptr; }
};
