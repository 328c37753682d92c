#include "Support/Support_Data_Structures/DS_Map.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <new>

#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Table.h"

namespace {

DSTable<CDS_Map> MapTable;

// Holds "DsMutex" for a scope.
struct SDsLock {
    SDsLock() { DS_LockMutex(); }
    ~SDsLock() { DS_UnlockMutex(); }
    SDsLock(const SDsLock&) = delete;
    SDsLock& operator=(const SDsLock&) = delete;
};

// The map table and its growth are shared with other threads: the caller
// holds "DsMutex".
int32_t DS_MapCreateLocked()
{
    const int32_t index = MapTable.AllocSlot();
    if (index < 0) return -1;
    MapTable.entries[index] = new CDS_Map();
    return MapTable.entries[index] != nullptr ? index : -1;
}

}  // namespace

void* CDS_Map::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void CDS_Map::operator delete(void* block) noexcept { MemoryManager_Free(block); }

bool CDS_Map::Add(const char* key, const ScriptValue& value)
{
    if (key == nullptr || Find(key) != nullptr) return false;
    if (m_count == m_capacity) {
        if (m_capacity > INT32_MAX / 2) return false;
        const int32_t capacity = m_capacity == 0 ? 8 : m_capacity * 2;
        // Entries move with the block: their values are held, never owners
        // pointed back at (see CDS_List::Add).
        void* grown = MemoryManager_Realloc(m_entries, uint64_t(capacity) * sizeof(SEntry), __FILE__, __LINE__);
        if (grown == nullptr) return false;
        m_entries = static_cast<SEntry*>(grown);
        m_capacity = capacity;
    }
    char* keyCopy = String_Duplicate(key);
    if (keyCopy == nullptr) return false;
    SEntry* entry = new (&m_entries[m_count]) SEntry{keyCopy, ScriptValue()};
    ScriptValue_Hold(&entry->value, &value);
    ++m_count;
    return true;
}

const ScriptValue* CDS_Map::Find(const char* key) const
{
    if (key == nullptr) return nullptr;
    for (int32_t i = 0; i < m_count; ++i)
        if (std::strcmp(m_entries[i].key, key) == 0) return &m_entries[i].value;
    return nullptr;
}

void CDS_Map::Clear()
{
    for (int32_t i = 0; i < m_count; ++i) {
        MemoryManager_Free(m_entries[i].key);
        ScriptValue_Free(&m_entries[i].value);
        m_entries[i].value.kind = KIND_UNDEFINED;
    }
    MemoryManager_Free(m_entries);
    m_entries = nullptr;
    m_count = 0;
    m_capacity = 0;
}

int32_t DS_MapCreate()
{
    SDsLock lock;
    return DS_MapCreateLocked();
}

int32_t DS_MapCreateFromPairs(int32_t count, ...)
{
    SDsLock lock;
    const int32_t index = DS_MapCreateLocked();
    CDS_Map* map = MapTable.Get(index);
    va_list pairs;
    va_start(pairs, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(pairs, const char*);
        const double real = va_arg(pairs, double);
        const char* text = va_arg(pairs, const char*);
        if (map == nullptr) continue;
        ScriptValue value = ScriptValue::FromReal(real);
        if (text != nullptr) ScriptValue_CreateString(&value, text);
        map->Add(key, value);
    }
    va_end(pairs);
    return index;
}

CDS_Map* DS_GetMap(int32_t index)
{
    SDsLock lock;
    return MapTable.Get(index);
}

bool DS_MapDestroy(int32_t index)
{
    SDsLock lock;
    CDS_Map* map = MapTable.Get(index);
    if (map == nullptr) return false;
    delete map;
    MapTable.entries[index] = nullptr;
    return true;
}

bool DS_MapAddReal(int32_t index, const char* key, double value)
{
    SDsLock lock;
    CDS_Map* map = MapTable.Get(index);
    return map != nullptr && map->Add(key, ScriptValue::FromReal(value));
}

bool DS_MapAddString(int32_t index, const char* key, const char* text)
{
    SDsLock lock;
    CDS_Map* map = MapTable.Get(index);
    if (map == nullptr) return false;
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return map->Add(key, value);
}

CDS_Map** DS_GetMapTable(int32_t* length)
{
    *length = MapTable.length;
    return MapTable.entries;
}
