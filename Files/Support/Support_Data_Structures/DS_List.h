// The ds_list: a growable sequence of script values, and the table that
// names every list by an integer index. So far what the collision queries'
// list forms need: creation, appending, reading, clearing, destruction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"

class CDS_List {
public:
    CDS_List() = default;
    ~CDS_List() { Clear(); }
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Lists are engine records: they live in memory-manager blocks. A
    // failed allocation makes `new CDS_List` answer null.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Appends a copy of the value; false (nothing added) when no memory is
    // left.
    bool Add(const ScriptValue& value);
    // Every value released, the storage freed.
    void Clear();

    int32_t Size() const { return m_count; }
    // Value i, or null outside the list.
    const ScriptValue* Get(int32_t i) const { return i >= 0 && i < m_count ? &m_values[i] : nullptr; }

private:
    ScriptValue* m_values = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// A new empty list in the first empty slot of the list table; its index,
// or -1 when no memory is left.
int32_t DS_CreateList();
// The list of an index, or null when the index names none.
CDS_List* DS_GetList(int32_t index);
// Destroys the list of an index; false when the index names none.
bool DS_DestroyList(int32_t index);
// Every list destroyed with its values; the table starts again empty.
void DS_DestroyAllLists();
// The list table's slots, null for an empty one, and its length.
CDS_List** DS_GetListTable(int32_t* length);
