/*
 * Runs a queue over one slot array in which head marks the next value out and tail the next slot
 * in. Enqueue writes at tail; Dequeue only steps head forward, leaving the spent slot filled,
 * until the dead prefix is long enough to slide the live range back to slot 0. Clear keeps the
 * storage for reuse, and the destructor frees it.
 */
#include "Support/Support_Data_Structures/DS_Queue.h"

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Slots.h"
#include "Support/Support_Stream.h"

// storageSlots slots are allocated; those from capacity on hold nothing
// that needs releasing (Clear and Assign release them before capacity
// falls below them), so growing capacity within the storage just uses them.

namespace {

// A dead prefix this long, and at least half of the used range, is
// compacted away.
constexpr int32_t kQueueCompactFrom = 16;

}  // namespace

CDS_Queue::~CDS_Queue()
{
    for (int32_t i = 0; i < storageSlots; ++i) DS_ReleaseSlot(&items[i]);
    MemoryManager_Free(items);
}

void* CDS_Queue::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
void CDS_Queue::operator delete(void* block) noexcept { MemoryManager_Free(block); }

bool CDS_Queue::Enqueue(const ScriptValue* value)
{
    if (tail >= capacity) {
        // After Clear, capacity is 0 while the storage remains, so the next 16 values need no
        // allocation if 16 slots are there.
        const int64_t grown = int64_t(tail) + 16;
        if (grown > storageSlots) {
            if (!DS_GrowSlots(&items, grown)) return false;
            storageSlots = int32_t(grown);
        }
        capacity = int32_t(grown);
    }
    DS_CopyIntoSlot(&items[tail++], value);
    return true;
}

// The result points into the array, so it must be used before the next Enqueue, which can write
// that slot after a compaction or replace the array by growing it.
ScriptValue* CDS_Queue::Dequeue()
{
    if (head == tail) return nullptr;
    const int32_t h = head;
    const int32_t t = tail;
    head = h + 1;
    // h >= t / 2 keeps every write below slot h, so the dequeued value
    // survives the move.
    if (h >= kQueueCompactFrom && h >= t / 2) {
        // With h 16 and t 33, slots 17 to 32 are copied to 0 to 15, tail becomes 16 and head 0;
        // the returned slot 16 is not written.
        for (int32_t from = h + 1; from < t; ++from) DS_CopyIntoSlot(&items[from - (h + 1)], &items[from]);
        tail = t - (h + 1);
        head = 0;
#if ENGINE_VALIDATE
        Validate();
#endif
    }
    return &items[h];
}

ScriptValue* CDS_Queue::Head() { return head == tail ? nullptr : &items[head]; }
ScriptValue* CDS_Queue::Tail() { return head == tail ? nullptr : &items[tail - 1]; }

void CDS_Queue::Clear()
{
    for (int32_t i = 0; i < capacity; ++i) DS_ReleaseSlot(&items[i]);
    head = 0;
    tail = 0;
    capacity = 0;
}

void CDS_Queue::Assign(const CDS_Queue* other)
{
    if (other == this) return;
    if (other == nullptr) {
        Clear();
        return;
    }
    if (other->capacity > storageSlots) {
        if (!DS_GrowSlots(&items, other->capacity)) return;
        storageSlots = other->capacity;
    }
    for (int32_t i = other->capacity; i < capacity; ++i) DS_ReleaseSlot(&items[i]);
    // Spent and unused slots are copied too, so head and tail can be taken over unchanged.
    for (int32_t i = 0; i < other->capacity; ++i) DS_CopyIntoSlot(&items[i], &other->items[i]);
    tail = other->tail;
    head = other->head;
    capacity = other->capacity;
}

char* CDS_Queue::WriteToString()
{
    CStream stream;
    stream.WriteInteger(202);
    stream.WriteInteger(tail);
    stream.WriteInteger(head);
    stream.WriteInteger(capacity);
    for (int32_t i = 0; i < capacity; ++i) DS_WriteValue(&stream, &items[i]);
    return DS_StreamToText(&stream);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    DSValueFormat format = DS_FORMAT_CURRENT;
    if (!DS_OpenRecord(text, &stream, 202, legacy, &format)) return false;
    const int32_t storedTail = stream.ReadInteger();
    const int32_t storedHead = stream.ReadInteger();
    const int32_t slots = stream.ReadInteger();
    // Passing these tests means 0 <= head <= tail <= slots, so no stored number is negative. They
    // and the checks below come before any change, so refused text leaves the queue as it was.
    if (storedHead < 0 || storedHead > storedTail || storedTail > slots) return false;
    if (!DS_CountFits(&stream, slots) || !DS_CheckValues(&stream, slots, format)) return false;

    if (slots > storageSlots) {
        if (!DS_GrowSlots(&items, slots)) return false;
        storageSlots = slots;
    }
    Clear();
    tail = storedTail;
    head = storedHead;
    capacity = slots;
    for (int32_t i = 0; i < capacity; ++i) DS_ReadValue(&items[i], &stream, format);
    return true;
}

void CDS_Queue::GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const
{
    // Spent slots below head are marked as well, since they still hold their values until
    // overwritten or released.
    for (int32_t i = 0; i < capacity; ++i) mark(&items[i], bitmap, bitCount);
}

bool CDS_Queue::Validate() const
{
    const bool valid = 0 <= head && head <= tail && tail <= capacity && capacity <= storageSlots &&
                       (storageSlots == 0 || items != nullptr);
#if ENGINE_VALIDATE
    if (!valid) Hash_ReportInvalid("CDS_Queue");
#endif
    return valid;
}
