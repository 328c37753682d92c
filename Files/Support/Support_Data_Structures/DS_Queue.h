// The ds_queue: a flat array (not a ring); the queue is slots head to
// tail - 1, compacted down when the dead prefix is at least 16 slots and
// half of the used range.
//
// Invariant: 0 <= head <= tail <= capacity.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Support/Support_Data_Structures/DS_Value.h"

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // False, nothing enqueued, when no memory is left.
    bool Enqueue(const ScriptValue* value);
    // Null when empty; else the dequeued slot (valid until the next
    // operation).
    ScriptValue* Dequeue();
    ScriptValue* Head();
    ScriptValue* Tail();
    bool Empty() const { return head == tail; }
    int32_t Size() const { return tail - head; }
    // head and tail 0, every slot released, capacity 0 (storage kept for
    // the next enqueue).
    void Clear();
    void Assign(const CDS_Queue* other);

    // Record 202 (201 accepted): tail, head, slot count, all slots. A record
    // breaking the invariant is refused.
    char* WriteToString();
    bool ReadFromString(const char* text, bool legacy);

    void GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const;

    // Checks the invariant; stops the program in builds that check
    // structures, answers false otherwise.
    bool Validate() const;

    int32_t tail = 0;
    int32_t head = 0;
    int32_t capacity = 0;
    ScriptValue* items = nullptr;
    // Slots allocated, which Clear does not forget (capacity does).
    int32_t storageSlots = 0;
};
