#include "Support/Support_Data_Structures/DS_List.h"

#include <climits>
#include <new>

#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Table.h"

namespace {

DSTable<CDS_List> ListTable;

}  // namespace

void* CDS_List::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void CDS_List::operator delete(void* block) noexcept { MemoryManager_Free(block); }

bool CDS_List::Add(const ScriptValue& value)
{
    if (m_count == m_capacity) {
        if (m_capacity > INT32_MAX / 2) return false;
        const int32_t capacity = m_capacity == 0 ? 16 : m_capacity * 2;
        // Values move with the block: they are held, never owners (see
        // Add), so nothing points back at their old places.
        void* grown = MemoryManager_Realloc(m_values, uint64_t(capacity) * sizeof(ScriptValue), __FILE__, __LINE__);
        if (grown == nullptr) return false;
        m_values = static_cast<ScriptValue*>(grown);
        m_capacity = capacity;
    }
    new (&m_values[m_count]) ScriptValue();
    ScriptValue_Hold(&m_values[m_count], &value);
    ++m_count;
    return true;
}

void CDS_List::Clear()
{
    for (int32_t i = 0; i < m_count; ++i) {
        ScriptValue_Free(&m_values[i]);
        m_values[i].kind = KIND_UNDEFINED;
    }
    MemoryManager_Free(m_values);
    m_values = nullptr;
    m_count = 0;
    m_capacity = 0;
}

int32_t DS_CreateList()
{
    const int32_t index = ListTable.AllocSlot();
    if (index < 0) return -1;
    ListTable.entries[index] = new CDS_List();
    return ListTable.entries[index] != nullptr ? index : -1;
}

CDS_List* DS_GetList(int32_t index) { return ListTable.Get(index); }

bool DS_DestroyList(int32_t index)
{
    CDS_List* list = ListTable.Get(index);
    if (list == nullptr) return false;
    delete list;
    ListTable.entries[index] = nullptr;
    return true;
}

void DS_DestroyAllLists() { ListTable.DestroyAll(); }

CDS_List** DS_GetListTable(int32_t* length)
{
    *length = ListTable.length;
    return ListTable.entries;
}
