// Tables of resources named by index: an array of owned resources and a
// parallel array of owned names, both memory-manager blocks. An empty slot
// holds null in both; slots are never moved, so an index stays valid.
#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/MemoryManager.h"

// Grows both arrays to `count` empty slots; false when no memory is left,
// with the table as it was.
template <typename T>
bool NamedTable_Grow(T**& items, char**& names, int32_t& tableCount, int32_t count)
{
    if (count <= tableCount) return true;
    const uint64_t slots = uint64_t(count);
    void* grownItems = MemoryManager_Realloc(items, slots * sizeof(T*), __FILE__, __LINE__);
    if (grownItems == nullptr) return false;
    items = static_cast<T**>(grownItems);
    void* grownNames = MemoryManager_Realloc(names, slots * sizeof(char*), __FILE__, __LINE__);
    if (grownNames == nullptr) return false;
    names = static_cast<char**>(grownNames);
    for (int32_t i = tableCount; i < count; ++i) {
        items[i] = nullptr;
        names[i] = nullptr;
    }
    tableCount = count;
    return true;
}

// Destroys the resource of a slot and frees its name; the slot becomes
// empty.
template <typename T>
void NamedTable_Empty(T** items, char** names, int32_t index)
{
    delete items[index];
    MemoryManager_Free(names[index]);
    items[index] = nullptr;
    names[index] = nullptr;
}

// The resource of a slot, or null for an index outside the table or an
// empty slot.
template <typename T>
T* NamedTable_Get(T* const* items, int32_t tableCount, int32_t index)
{
    return index >= 0 && index < tableCount ? items[index] : nullptr;
}

// The name of a slot that holds a resource, or "<undefined>".
template <typename T>
const char* NamedTable_GetName(T* const* items, char* const* names, int32_t tableCount, int32_t index)
{
    if (NamedTable_Get(items, tableCount, index) == nullptr || names[index] == nullptr) return "<undefined>";
    return names[index];
}

// The first slot holding a resource of that exact name, or -1.
template <typename T>
int32_t NamedTable_Find(T* const* items, char* const* names, int32_t tableCount, const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < tableCount; ++i)
        if (items[i] != nullptr && names[i] != nullptr && strcmp(names[i], name) == 0) return i;
    return -1;
}
