#include "Support/Support_Data_Structures/DS_List.h"

#include <cmath>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "Support/Random.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Slots.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Stream.h"

// Slots from count on hold the number 0 (never used, or vacated by Delete)
// or undefined (released by Clear): nothing that needs releasing, which
// lets Insert and Delete move slots as raw bytes.

namespace {

// List Add grows by 16 slots up to 128, then by an eighth.
constexpr int32_t kListLinearGrowthLimit = 128;

// The table index a marked slot names, or false when its payload is no
// finite number (a corrupt mark names nothing).
bool MarkedIndex(const ScriptValue* slot, int32_t* index)
{
    switch (slot->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (!std::isfinite(slot->real)) return false;
        *index = Real_TruncateToInt32(slot->real);
        return true;
    case KIND_INT32:
        *index = slot->i32;
        return true;
    case KIND_INT64:
        *index = int32_t(slot->i64);
        return true;
    default:
        return false;
    }
}

// Destroys the list or map that a marked slot owns. The tables empty the
// slot before destroying and pass over a structure being cleared, so a
// structure met again through its own marks is not destroyed twice.
void DestroyOwned(const ScriptValue* slot)
{
    int32_t index = 0;
    if (!MarkedIndex(slot, &index)) return;
    if ((slot->kind & DS_MARK_MAP) != 0)
        DS_DestroyMap(index);
    else if ((slot->kind & DS_MARK_LIST) != 0)
        DS_DestroyList(index);
}

}  // namespace

CDS_List::~CDS_List()
{
    Clear();
    MemoryManager_Free(items);
}

void* CDS_List::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
void CDS_List::operator delete(void* block) noexcept { MemoryManager_Free(block); }

bool CDS_List::Add(const ScriptValue* value)
{
    if (count >= capacity) {
        const int64_t step = capacity < kListLinearGrowthLimit ? 16 : capacity / 8;
        const int64_t grown = int64_t(capacity) + step;
        if (!DS_GrowSlots(&items, grown)) return false;
        capacity = int32_t(grown);
    }
    DS_CopyIntoSlot(&items[count++], value);
    return true;
}

void CDS_List::Insert(int32_t position, const ScriptValue* value)
{
    if (position < 0 || position > count) return;
    if (count >= capacity) {
        const int64_t grown = int64_t(count) + 16;
        if (!DS_GrowSlots(&items, grown)) return;
        capacity = int32_t(grown);
    }
    std::memmove(static_cast<void*>(&items[position + 1]), static_cast<const void*>(&items[position]),
                 size_t(count - position) * sizeof(ScriptValue));
    // The slot's old content now lives one place up.
    DS_ZeroSlot(&items[position]);
    DS_CopyIntoSlot(&items[position], value);
    ++count;
}

bool CDS_List::Set(int32_t position, const ScriptValue* value, ScriptValue* previous)
{
    if (position < 0) return false;
    const int64_t newCount = position >= count ? int64_t(position) + 1 : count;
    if (newCount >= capacity) {
        const int64_t grown = newCount + 16;
        if (!DS_GrowSlots(&items, grown)) return false;
        capacity = int32_t(grown);
    }
    count = int32_t(newCount);
    if (previous != nullptr) DS_CopyOut(previous, &items[position]);
    DS_CopyIntoSlot(&items[position], value);
    return true;
}

void CDS_List::Replace(int32_t position, const ScriptValue* value)
{
    if (position < 0 || position >= count) return;
    DS_ReleaseSlot(&items[position]);
    DS_CopyIntoSlot(&items[position], value);
}

void CDS_List::Delete(int32_t position)
{
    if (position < 0 || position >= count) return;
    DS_ReleaseSlot(&items[position]);
    std::memmove(static_cast<void*>(&items[position]), static_cast<const void*>(&items[position + 1]),
                 size_t(count - 1 - position) * sizeof(ScriptValue));
    DS_ZeroSlot(&items[count - 1]);
    --count;
}

ScriptValue* CDS_List::GetItem(int32_t position) const
{
    return position >= 0 && position < count ? &items[position] : nullptr;
}

int32_t CDS_List::Find(const ScriptValue* value) const
{
    for (int32_t i = 0; i < count; ++i)
        if (DS_CompareValues(&items[i], value, DSPrecision) == 0) return i;
    return -1;
}

// Insertion sort in place. Ascending swaps only past greater neighbours,
// so it is stable; descending swaps past everything not greater, equal
// neighbours included.
void CDS_List::Sort(bool ascending)
{
    for (int32_t i = 1; i < count; ++i)
        for (int32_t j = i; j > 0 && (DS_CompareValues(&items[j - 1], &items[j], DSPrecision) > 0) == ascending; --j)
            DS_SwapSlots(&items[j - 1], &items[j]);
}

void CDS_List::Shuffle()
{
    if (count < 1) return;
    const int64_t swaps = int64_t(count) * 8;
    for (int64_t n = 0; n < swaps; ++n) {
        const uint32_t a = Random_NextIntBelow(count);
        const uint32_t b = Random_NextIntBelow(count);
        DS_SwapSlots(&items[a], &items[b]);
    }
}

void CDS_List::Clear()
{
    DS_LockMutex();
    clearing = true;
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].kind >= DS_MARK_FIRST) {
            DestroyOwned(&items[i]);
            items[i].kind &= kValueKindMask;
        }
        DS_ReleaseSlot(&items[i]);
    }
    count = 0;
    clearing = false;
    DS_UnlockMutex();
}

void CDS_List::Assign(const CDS_List* other)
{
    if (other == this) return;
    if (other == nullptr) {
        Clear();
        return;
    }
    if (!DS_GrowSlots(&items, other->capacity)) return;
    for (int32_t i = other->capacity; i < capacity; ++i) DS_ReleaseSlot(&items[i]);
    for (int32_t i = 0; i < other->capacity; ++i) {
        DS_CopyIntoSlot(&items[i], &other->items[i]);
        items[i].kind &= kValueKindMask;
    }
    count = other->count;
    capacity = other->capacity;
}

char* CDS_List::WriteToString() { return DS_WriteValuesRecord(302, items, count); }

bool CDS_List::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    DSValueFormat format = DS_FORMAT_CURRENT;
    int32_t stored = 0;
    if (!DS_OpenCountedRecord(text, &stream, 302, legacy, 1, &format, &stored)) return false;
    if (!DS_GrowSlots(&items, stored)) return false;
    Clear();
    count = stored;
    capacity = stored;
    for (int32_t i = 0; i < count; ++i) DS_ReadValue(&items[i], &stream, format);
    return true;
}

void CDS_List::GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const
{
    for (int32_t i = 0; i < count; ++i) mark(&items[i], bitmap, bitCount);
}
