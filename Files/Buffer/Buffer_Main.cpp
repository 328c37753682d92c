#include "Buffer/Buffer_Main.h"

#include "Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// Slots grow by doubling; a freed slot is reused by the next creation.
IBuffer** s_buffers = nullptr;
int32_t s_capacity = 0;

int32_t FindFreeSlot()
{
    for (int32_t i = 0; i < s_capacity; ++i)
        if (s_buffers[i] == nullptr) return i;
    int32_t grown = s_capacity > 0 ? s_capacity * 2 : 32;
    auto* table = static_cast<IBuffer**>(
        MemoryManager_Alloc(uint64_t(grown) * sizeof(IBuffer*), __FILE__, __LINE__, true));
    if (table == nullptr) return -1;
    for (int32_t i = 0; i < s_capacity; ++i) table[i] = s_buffers[i];
    MemoryManager_Free(s_buffers);
    s_buffers = table;
    int32_t first = s_capacity;
    s_capacity = grown;
    return first;
}

}  // namespace

int32_t Buffer_CreateOfType(int32_t size, uint32_t type, int32_t alignment)
{
    int32_t slot = FindFreeSlot();
    if (slot < 0) return -1;
    auto* buffer = new IBuffer(size, type, alignment);
    if (size > 0 && buffer->data == nullptr) {
        delete buffer;
        return -1;
    }
    s_buffers[slot] = buffer;
    return slot;
}

IBuffer* Buffer_GetByIndex(int32_t index)
{
    return index >= 0 && index < s_capacity ? s_buffers[index] : nullptr;
}

void Buffer_Free(int32_t index)
{
    IBuffer* buffer = Buffer_GetByIndex(index);
    if (buffer == nullptr) return;
    delete buffer;
    s_buffers[index] = nullptr;
}

void Buffer_FreeAll()
{
    for (int32_t i = 0; i < s_capacity; ++i) delete s_buffers[i];
    MemoryManager_Free(s_buffers);
    s_buffers = nullptr;
    s_capacity = 0;
}
