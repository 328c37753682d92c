#include "Support/Support_Data_Structures/DS_Stack.h"

#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Slots.h"
#include "Support/Support_Stream.h"

// Slots at or above capacity never hold a string or array reference: Clear
// and Assign release them before capacity falls below them.

CDS_Stack::~CDS_Stack() { Clear(); }

void* CDS_Stack::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
void CDS_Stack::operator delete(void* block) noexcept { MemoryManager_Free(block); }

bool CDS_Stack::Push(const ScriptValue* value)
{
    if (count >= capacity) {
        const int64_t grown = int64_t(count) + 16;
        if (!DS_GrowSlots(&items, grown)) return false;
        capacity = int32_t(grown);
    }
    DS_CopyIntoSlot(&items[count++], value);
    return true;
}

ScriptValue* CDS_Stack::Pop()
{
    if (count == 0) return nullptr;
    return &items[--count];
}

ScriptValue* CDS_Stack::Top() { return count == 0 ? nullptr : &items[count - 1]; }

// Popped values stay in their slots until overwritten, so every slot is
// released, not only the live ones.
void CDS_Stack::Clear()
{
    for (int32_t i = 0; i < capacity; ++i) DS_ReleaseSlot(&items[i]);
    MemoryManager_Free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

void CDS_Stack::Assign(const CDS_Stack* other)
{
    if (other == this) return;
    if (other == nullptr) {
        Clear();
        return;
    }
    if (!DS_GrowSlots(&items, other->capacity)) return;
    for (int32_t i = other->capacity; i < capacity; ++i) DS_ReleaseSlot(&items[i]);
    for (int32_t i = 0; i < other->capacity; ++i) DS_CopyIntoSlot(&items[i], &other->items[i]);
    count = other->count;
    capacity = other->capacity;
}

char* CDS_Stack::WriteToString() { return DS_WriteValuesRecord(102, items, count); }

bool CDS_Stack::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    DSValueFormat format = DS_FORMAT_CURRENT;
    int32_t stored = 0;
    if (!DS_OpenCountedRecord(text, &stream, 102, legacy, 1, &format, &stored)) return false;

    // The new storage is had before the old contents go, so a refusal
    // leaves the stack as it was.
    ScriptValue* fresh = nullptr;
    if (!DS_GrowSlots(&fresh, stored)) return false;
    Clear();
    items = fresh;
    count = stored;
    capacity = stored;
    for (int32_t i = 0; i < count; ++i) DS_ReadValue(&items[i], &stream, format);
    return true;
}

void CDS_Stack::GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const
{
    for (int32_t i = 0; i < count; ++i) mark(&items[i], bitmap, bitCount);
}
