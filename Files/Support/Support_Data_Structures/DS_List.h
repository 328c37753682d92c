// The ds_list: a growable array of values in list order. A value may carry
// a mark (DS_Value.h) that makes the list the owner of a nested list or
// map: clearing or destroying the list destroys it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Support/Support_Data_Structures/DS_Value.h"

class CDS_List {
public:
    CDS_List() = default;
    // Clear, then the storage freed.
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Grows by 16 slots below 128, by an eighth from 128 on. False, nothing
    // added, when no memory is left.
    bool Add(const ScriptValue* value);
    // 0 <= position <= count; position == count appends.
    void Insert(int32_t position, const ScriptValue* value);
    // Extends the list to position + 1 when needed; `previous`, when given,
    // first receives what the slot held. False (with a line on the error
    // console, nothing changed) when the storage cannot be had.
    bool Set(int32_t position, const ScriptValue* value, ScriptValue* previous);
    void Replace(int32_t position, const ScriptValue* value);
    void Delete(int32_t position);
    // Null outside 0 <= position < count.
    ScriptValue* GetItem(int32_t position) const;
    bool Empty() const { return count == 0; }
    int32_t Size() const { return count; }
    // First position whose value compares equal (DSPrecision); -1 when none.
    int32_t Find(const ScriptValue* value) const;
    // Insertion sort: ascending is stable.
    void Sort(bool ascending);
    void Shuffle();
    // Under "DsMutex": owned nested lists and maps destroyed (each once,
    // also when they own this list back), every slot released, count 0;
    // the storage stays.
    void Clear();
    // Null: Clear. Else a copy of every slot with the marks dropped: a copy
    // owns no nested structure.
    void Assign(const CDS_List* other);

    // Record 302 (301 accepted).
    char* WriteToString();
    bool ReadFromString(const char* text, bool legacy);

    void GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const;

    int32_t count = 0;
    int32_t capacity = 0;
    ScriptValue* items = nullptr;
    // Set while Clear runs, so a list met again through its own marks is
    // passed over instead of cleared twice.
    bool clearing = false;
};
