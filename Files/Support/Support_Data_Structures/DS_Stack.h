// The ds_stack: a growable array of values, the top at slot count - 1.
// Popping leaves the value readable in its slot until the next push.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Support/Support_Data_Structures/DS_Value.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    // Engine records: memory-manager blocks; a failed allocation makes
    // `new` answer null.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Grows to count + 16 slots when full. False, nothing pushed, when no
    // memory is left.
    bool Push(const ScriptValue* value);
    // Null when empty; else the popped slot.
    ScriptValue* Pop();
    ScriptValue* Top();
    bool Empty() const { return count == 0; }
    int32_t Size() const { return count; }
    // Slots 0 to count - 1 released, storage freed.
    void Clear();
    // Null: Clear. Else count, capacity and every slot copied.
    void Assign(const CDS_Stack* other);

    // Record 102 (101 accepted). The text is the caller's to free.
    char* WriteToString();
    bool ReadFromString(const char* text, bool legacy);

    void GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const;

    int32_t count = 0;
    int32_t capacity = 0;
    ScriptValue* items = nullptr;
};
