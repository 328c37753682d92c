// The ds_map: values under text keys, and the table that names every map
// by an integer index. So far what the asynchronous events need: maps made
// from key-value pairs, read by game code as async_load, then destroyed.
//
// Every map operation runs under "DsMutex" (DS_Mutex.h), so maps may be
// built on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"

class CDS_Map {
public:
    CDS_Map() = default;
    ~CDS_Map() { Clear(); }
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // Maps are engine records: they live in memory-manager blocks. A failed
    // allocation makes `new CDS_Map` answer null.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Adds a copy of the value under a copy of the key; a key already
    // present keeps its first value. False when nothing was added.
    bool Add(const char* key, const ScriptValue& value);
    // The value under the key, or null.
    const ScriptValue* Find(const char* key) const;
    // Every key and value released.
    void Clear();

    int32_t Size() const { return m_count; }

private:
    struct SEntry {
        char* key;
        ScriptValue value;
    };
    SEntry* m_entries = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// A new empty map in the first empty slot of the map table; its index, or
// -1 when no memory is left.
int32_t DS_MapCreate();
// A new map from `count` triples (const char* key, double real, const
// char* text or null): the text when given, else the real. The real must
// be passed as a double. Its index, or -1.
int32_t DS_MapCreateFromPairs(int32_t count, ...);
// The map of an index, or null when the index names none. The pointer is
// for the main thread, or for a thread holding "DsMutex".
CDS_Map* DS_GetMap(int32_t index);
// Destroys the map of an index and empties its slot; false when the index
// names none.
bool DS_MapDestroy(int32_t index);
// Add a real or a text under a key to the map of an index; false when the
// index names no map or nothing was added.
bool DS_MapAddReal(int32_t index, const char* key, double value);
bool DS_MapAddString(int32_t index, const char* key, const char* text);
// The map table's slots, null for an empty one, and its length.
CDS_Map** DS_GetMapTable(int32_t* length);
