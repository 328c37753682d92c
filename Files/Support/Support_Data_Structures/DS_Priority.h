// The ds_priority: two parallel unsorted arrays of values and priorities,
// searched linearly; deletion moves the last entry into the hole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Support/Support_Data_Structures/DS_Value.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    bool Add(const ScriptValue* value, const ScriptValue* priority);
    void ChangePriority(const ScriptValue* value, const ScriptValue* priority);
    // Null when no entry holds the value.
    ScriptValue* FindPriority(const ScriptValue* value);
    void DeleteValue(const ScriptValue* value);
    // The value of the smallest / largest priority (first of equals); null
    // when empty.
    ScriptValue* FindMin();
    ScriptValue* FindMax();
    // out first becomes the number 0; then, unless empty, the chosen value.
    void DeleteMin(ScriptValue* out);
    void DeleteMax(ScriptValue* out);
    bool Empty() const { return count == 0; }
    int32_t Size() const { return count; }
    void Clear();
    void Assign(const CDS_Priority* other);

    // Record 502 (501 accepted): count, the priorities, the values.
    char* WriteToString();
    bool ReadFromString(const char* text, bool legacy);

    void GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const;

    int32_t count = 0;
    int32_t valueCapacity = 0;
    ScriptValue* values = nullptr;
    int32_t priorityCapacity = 0;
    ScriptValue* priorities = nullptr;
};
