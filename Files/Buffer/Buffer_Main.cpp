#include "Buffer/Buffer_Main.h"

#include <new>

#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

SBufferSlotTable Buffer_SlotTable = {nullptr, 0};

namespace {

constexpr int32_t kFirstTableCount = 32;
// Doubling stops here so that the count stays an int32.
constexpr int32_t kLargestTableCount = 1 << 30;

// What a reserved slot holds until its buffer is stored: never a real
// buffer's address, and not null, so the slot is not handed out twice.
IBuffer* Reserved()
{
    return reinterpret_cast<IBuffer*>(uintptr_t(1));
}

// The lock is made once in static storage and never destroyed: another
// thread may still reserve a slot while the process exits.
alignas(Mutex) unsigned char s_allocLockStorage[sizeof(Mutex)];
Mutex* s_allocLock = nullptr;

// Holds "Buffer_Alloc" for a scope once it exists.
class CAllocLock {
public:
    CAllocLock()
    {
        if (s_allocLock != nullptr) s_allocLock->Lock();
    }
    ~CAllocLock()
    {
        if (s_allocLock != nullptr) s_allocLock->Unlock();
    }
    CAllocLock(const CAllocLock&) = delete;
    CAllocLock& operator=(const CAllocLock&) = delete;
};

// Grows the table to twice its count (32 from empty), new slots free; false,
// leaving the table as it was, when it cannot grow.
bool GrowTable()
{
    const int32_t count = Buffer_SlotTable.count;
    if (count >= kLargestTableCount) return false;
    const int32_t grown = count > 0 ? count * 2 : kFirstTableCount;
    auto* slots = static_cast<IBuffer**>(
        MemoryManager_Realloc(Buffer_SlotTable.slots, uint64_t(grown) * sizeof(IBuffer*), __FILE__, __LINE__));
    if (slots == nullptr) return false;
    for (int32_t i = count; i < grown; ++i) slots[i] = nullptr;
    Buffer_SlotTable.slots = slots;
    Buffer_SlotTable.count = grown;
    return true;
}

bool IsReservedSlot(int32_t index)
{
    return index >= 0 && index < Buffer_SlotTable.count && Buffer_SlotTable.slots[index] == Reserved();
}

void DeleteEveryBuffer()
{
    for (int32_t i = 0; i < Buffer_SlotTable.count; ++i) {
        IBuffer* buffer = Buffer_SlotTable.slots[i];
        if (buffer == nullptr || buffer == Reserved()) continue;
        Buffer_SlotTable.slots[i] = nullptr;
        delete buffer;
    }
}

}  // namespace

void Buffer_InitTable()
{
    if (s_allocLock == nullptr) s_allocLock = new (s_allocLockStorage) Mutex("Buffer_Alloc");
}

int32_t Buffer_AllocSlot()
{
    CAllocLock lock;
    int32_t index = 0;
    while (index < Buffer_SlotTable.count && Buffer_SlotTable.slots[index] != nullptr) ++index;
    if (index == Buffer_SlotTable.count && !GrowTable()) return -1;
    Buffer_SlotTable.slots[index] = Reserved();
    return index;
}

void Buffer_FillSlot(int32_t index, IBuffer* buffer)
{
    CAllocLock lock;
    if (IsReservedSlot(index)) Buffer_SlotTable.slots[index] = buffer;
}

int32_t Buffer_Store(IBuffer* buffer)
{
    if (buffer == nullptr) return -1;
    const int32_t index = Buffer_AllocSlot();
    if (index < 0) {
        delete buffer;
        return -1;
    }
    Buffer_FillSlot(index, buffer);
    return index;
}

int32_t Buffer_CreateOfType(int32_t size, uint32_t type, int32_t alignment)
{
    IBuffer* buffer = nullptr;
    switch (type) {
    case BUFFER_FIXED:
    case BUFFER_GROW:
    case BUFFER_WRAP:
    case BUFFER_VBUFFER: buffer = new Buffer_Standard(size, type, alignment); break;
    case BUFFER_FAST: buffer = new Buffer_Fast(size, alignment); break;
    default:
        Error_Fatal("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                    "buffer_vbuffer");
        return -1;
    }
    // The constructor leaves the data null when the block cannot be had.
    if (buffer == nullptr || buffer->data == nullptr) {
        delete buffer;
        return -1;
    }
    return Buffer_Store(buffer);
}

int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns)
{
    if (size < 0 || (memory == nullptr && size > 0)) return -1;
    auto* buffer = new Buffer_Standard();
    if (buffer == nullptr) return -1;
    buffer->InitWithMemory(memory, size, BUFFER_FIXED, 1, false);
    const int32_t index = Buffer_Store(buffer);
    // Owning only once stored, so a failure leaves the memory to the caller.
    if (index >= 0) buffer->ownsData = owns;
    return index;
}

IBuffer* Buffer_GetByIndex(int32_t index)
{
    if (index < 0 || index >= Buffer_SlotTable.count) return nullptr;
    IBuffer* buffer = Buffer_SlotTable.slots[index];
    return buffer != Reserved() ? buffer : nullptr;
}

void Buffer_Free(int32_t index)
{
    IBuffer* buffer = Buffer_GetByIndex(index);
    if (buffer == nullptr) return;
    Buffer_SlotTable.slots[index] = nullptr;
    delete buffer;
}

int32_t Buffer_WriteValue(int32_t index, int32_t dataType, ScriptValue* value)
{
    IBuffer* buffer = Buffer_GetByIndex(index);
    if (buffer == nullptr) {
        Error_Fatal("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->Write(dataType, value);
}

void Buffer_FreeAll()
{
    DeleteEveryBuffer();
}

void Buffer_Reset()
{
    DeleteEveryBuffer();
    MemoryManager_Free(Buffer_SlotTable.slots);
    Buffer_SlotTable = SBufferSlotTable{nullptr, 0};
    Buffer_SetMaxInflatedSize(kBufferDefaultMaxInflatedSize);
}
