/*
 * Keeps entries in two parallel unsorted arrays and finds the wanted one by a linear scan at each
 * call. Add appends at count and grows both arrays together; a search by value or by extreme
 * priority yields an index, which the callers read, overwrite or hand to RemoveAt. Removal fills
 * the hole from the end, so entry order changes, and with it which of several equal priorities
 * comes first. The arrays must change in step, or a value would pair with another entry's
 * priority.
 */
#include "Support/Support_Data_Structures/DS_Priority.h"

#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Slots.h"
#include "Support/Support_Stream.h"

// Entry i is (values[i], priorities[i]) for i below count; slots from count
// on hold nothing that needs releasing, since deletion moves the last entry
// whole into the hole and zeroes the slots it left.

namespace {

// One array given up: every slot released, storage freed.
void FreeSlots(ScriptValue** slots, int32_t* capacity)
{
    for (int32_t i = 0; i < *capacity; ++i) DS_ReleaseSlot(&(*slots)[i]);
    MemoryManager_Free(*slots);
    *slots = nullptr;
    *capacity = 0;
}

// With duplicates the lowest index answers, so ChangePriority, FindPriority and DeleteValue act on
// one entry and leave later equal ones alone.
int32_t FirstHolding(const ScriptValue* values, int32_t count, const ScriptValue* value)
{
    for (int32_t i = 0; i < count; ++i)
        if (DS_CompareValues(&values[i], value, DSPrecision) == 0) return i;
    return -1;
}

// The entry of the smallest (sign -1) or largest (sign 1) priority; the
// first of equals wins. -1 when empty.
int32_t Extreme(const ScriptValue* priorities, int32_t count, int32_t sign)
{
    if (count == 0) return -1;
    int32_t best = 0;
    // Multiplying by sign lets one test serve both searches, and the strict > keeps the earlier of
    // equals. For the minimum of 3, 1, 1, entry 1 replaces entry 0, entry 2 compares equal, and
    // the result is 1.
    for (int32_t i = 1; i < count; ++i)
        if (DS_CompareValues(&priorities[i], &priorities[best], DSPrecision) * sign > 0) best = i;
    return best;
}

// The entry at `at` released, the last entry moved whole into its place.
void RemoveAt(CDS_Priority* queue, int32_t at)
{
    // The hole is released before the swap, so what reaches the end is an already released slot,
    // zeroed there. With priorities 5, 2, 2, removing entry 0 brings entry 2 to the front, where
    // it now wins FindMin over entry 1.
    DS_ReleaseSlot(&queue->values[at]);
    DS_ReleaseSlot(&queue->priorities[at]);
    const int32_t last = queue->count - 1;
    if (at != last) {
        DS_SwapSlots(&queue->values[at], &queue->values[last]);
        DS_SwapSlots(&queue->priorities[at], &queue->priorities[last]);
    }
    DS_ZeroSlot(&queue->values[last]);
    DS_ZeroSlot(&queue->priorities[last]);
    queue->count = last;
}

// out becomes the number 0, then (for an entry) the entry's value, and the
// entry goes.
void TakeAt(CDS_Priority* queue, int32_t at, ScriptValue* out)
{
    const ScriptValue zero = ScriptValue::FromReal(0.0);
    DS_CopyIntoSlot(out, &zero);
    if (at < 0) return;
    // The copy must precede RemoveAt, which releases this slot and may put the last entry in it.
    DS_CopyIntoSlot(out, &queue->values[at]);
    RemoveAt(queue, at);
}

}  // namespace

CDS_Priority::~CDS_Priority() { Clear(); }

void* CDS_Priority::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
void CDS_Priority::operator delete(void* block) noexcept { MemoryManager_Free(block); }

bool CDS_Priority::Add(const ScriptValue* value, const ScriptValue* priority)
{
    if (count >= valueCapacity) {
        // Both arrays must have room before a capacity is recorded or a slot written, so a failed
        // growth leaves the entries as they were. The sum is taken in 64 bits so that it cannot
        // wrap.
        const int64_t grown = int64_t(count) + 16;
        if (!DS_GrowSlots(&values, grown) || !DS_GrowSlots(&priorities, grown)) return false;
        valueCapacity = int32_t(grown);
        priorityCapacity = int32_t(grown);
    }
    DS_CopyIntoSlot(&values[count], value);
    DS_CopyIntoSlot(&priorities[count], priority);
    ++count;
    return true;
}

void CDS_Priority::ChangePriority(const ScriptValue* value, const ScriptValue* priority)
{
    const int32_t at = FirstHolding(values, count, value);
    if (at >= 0) DS_CopyIntoSlot(&priorities[at], priority);
}

ScriptValue* CDS_Priority::FindPriority(const ScriptValue* value)
{
    const int32_t at = FirstHolding(values, count, value);
    return at >= 0 ? &priorities[at] : nullptr;
}

void CDS_Priority::DeleteValue(const ScriptValue* value)
{
    const int32_t at = FirstHolding(values, count, value);
    if (at >= 0) RemoveAt(this, at);
}

ScriptValue* CDS_Priority::FindMin()
{
    const int32_t at = Extreme(priorities, count, -1);
    return at >= 0 ? &values[at] : nullptr;
}

ScriptValue* CDS_Priority::FindMax()
{
    const int32_t at = Extreme(priorities, count, 1);
    return at >= 0 ? &values[at] : nullptr;
}

void CDS_Priority::DeleteMin(ScriptValue* out) { TakeAt(this, Extreme(priorities, count, -1), out); }
void CDS_Priority::DeleteMax(ScriptValue* out) { TakeAt(this, Extreme(priorities, count, 1), out); }

void CDS_Priority::Clear()
{
    count = 0;
    // FreeSlots works from the capacities, not from count, and resets them to 0, so the next Add
    // allocates afresh.
    FreeSlots(&values, &valueCapacity);
    FreeSlots(&priorities, &priorityCapacity);
}

void CDS_Priority::Assign(const CDS_Priority* other)
{
    if (other == this) return;
    if (other == nullptr) {
        Clear();
        return;
    }
    if (!DS_GrowSlots(&values, other->valueCapacity) || !DS_GrowSlots(&priorities, other->priorityCapacity)) return;
    // Slots past other's capacity are released while still in reach: with 32 here and 16 there,
    // slots 16 to 31 go, since later clearing stops at 16.
    for (int32_t i = other->valueCapacity; i < valueCapacity; ++i) DS_ReleaseSlot(&values[i]);
    for (int32_t i = other->priorityCapacity; i < priorityCapacity; ++i) DS_ReleaseSlot(&priorities[i]);
    for (int32_t i = 0; i < other->valueCapacity; ++i) DS_CopyIntoSlot(&values[i], &other->values[i]);
    for (int32_t i = 0; i < other->priorityCapacity; ++i) DS_CopyIntoSlot(&priorities[i], &other->priorities[i]);
    count = other->count;
    valueCapacity = other->valueCapacity;
    priorityCapacity = other->priorityCapacity;
}

char* CDS_Priority::WriteToString()
{
    CStream stream;
    stream.WriteInteger(502);
    stream.WriteInteger(count);
    for (int32_t i = 0; i < count; ++i) DS_WriteValue(&stream, &priorities[i]);
    for (int32_t i = 0; i < count; ++i) DS_WriteValue(&stream, &values[i]);
    return DS_StreamToText(&stream);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    DSValueFormat format = DS_FORMAT_CURRENT;
    int32_t stored = 0;
    if (!DS_OpenCountedRecord(text, &stream, 502, legacy, 2, &format, &stored)) return false;

    // The new storage is had before the old entries go, so a refusal leaves
    // the queue as it was.
    ScriptValue* freshValues = nullptr;
    ScriptValue* freshPriorities = nullptr;
    if (!DS_GrowSlots(&freshValues, stored) || !DS_GrowSlots(&freshPriorities, stored)) {
        MemoryManager_Free(freshValues);
        return false;
    }
    // Frees the old arrays before their pointers are overwritten.
    Clear();
    values = freshValues;
    priorities = freshPriorities;
    count = stored;
    // Capacity equals the stored count exactly, so the next Add must grow: after 3 entries are
    // read it asks for 19 slots.
    valueCapacity = stored;
    priorityCapacity = stored;
    for (int32_t i = 0; i < count; ++i) DS_ReadValue(&priorities[i], &stream, format);
    for (int32_t i = 0; i < count; ++i) DS_ReadValue(&values[i], &stream, format);
    return true;
}

void CDS_Priority::GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const
{
    for (int32_t i = 0; i < valueCapacity; ++i) mark(&values[i], bitmap, bitCount);
    for (int32_t i = 0; i < priorityCapacity; ++i) mark(&priorities[i], bitmap, bitCount);
}
