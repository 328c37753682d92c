// The slot rules that the type and system tables share: an array of
// pointers with a 32-bit count; a new record takes the first null slot,
// else the array grows by exactly one zero slot; a freed slot stays null
// and the count never shrinks until the whole table goes.
#pragma once

#include <cstdint>

#include "Platform/MemoryManager.h"

template <class T>
struct TParticleTable {
    T** slots = nullptr;
    int32_t count = 0;

    T* Get(int32_t index) const { return index >= 0 && index < count ? slots[index] : nullptr; }

    // A new zero-filled record in a slot; its index.
    int32_t Add()
    {
        int32_t index = 0;
        while (index < count && slots[index] != nullptr) ++index;
        if (index == count) {
            MemoryManager_ReallocPtr(reinterpret_cast<void**>(&slots), uint64_t(count + 1) * sizeof(T*), __FILE__,
                                     __LINE__);
            ++count; // the new slot comes zero-filled
        }
        slots[index] = static_cast<T*>(MemoryManager_Alloc(sizeof(T), __FILE__, __LINE__, true));
        return index;
    }

    void Free(int32_t index)
    {
        MemoryManager_Free(slots[index]);
        slots[index] = nullptr;
    }

    // Frees every record and the array itself.
    void FreeAll()
    {
        for (int32_t i = 0; i < count; ++i) MemoryManager_Free(slots[i]);
        MemoryManager_Free(slots);
        slots = nullptr;
        count = 0;
    }
};
