// A table of resources named by index, the store behind every resource
// kind that game code names by an integer (paths, timelines, rooms, ...).
//
// Slot i holds resource i, or is empty. Each slot owns its resource (made
// with `new`, so a class with a memory-manager `operator new` keeps its
// records there) and its name (a memory-manager copy, or null for an
// unnamed resource). Invariants, checked by Validate():
//   - the slot array is one memory-manager block of exactly `count` slots
//     (null when the count is 0);
//   - an empty slot has no name: a name always belongs to a resource.
// Slots never move: the table only grows, and emptying a slot leaves it in
// place, so an index held by game code keeps naming the same slot. Whether
// new resources reuse empty slots (AddFirstFree) or never do (Append) is
// each kind's own rule.
//
// Every query takes any index: out of range and empty answer the same
// neutral result, so the table's validity check (IsValid) is also the one
// every built-in makes before touching an entry.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Base/NamedTableQueries.h"
#include "Base/ScriptValue.h"
#include "Platform/MemoryManager.h"

// Where the slot array's block comes from: the memory manager. Tests put a
// source that can refuse in its place, to show what a failed growth leaves.
struct SNamedTableBlocks {
    static void* Realloc(void* block, uint64_t bytes)
    {
        return MemoryManager_Realloc(block, bytes, __FILE__, __LINE__);
    }
    static void Free(void* block) { MemoryManager_Free(block); }
};

// The owner frees the table (FreeAll) when the game data goes, never the
// destructor: tables live in statics, whose teardown order must not decide
// when resources are destroyed.
template <typename T, typename Blocks = SNamedTableBlocks>
class CNamedTable {
public:
    CNamedTable() = default;
    CNamedTable(const CNamedTable&) = delete;
    CNamedTable& operator=(const CNamedTable&) = delete;

    // ------------------------------------------------------------ queries ---

    int32_t Count() const { return m_count; }

    // The resource of the slot; null for an index out of range or an empty
    // slot.
    T* Get(int32_t index) const { return index >= 0 && index < m_count ? m_slots[index].item : nullptr; }

    bool IsValid(int32_t index) const { return Get(index) != nullptr; }

    // The name of a slot that holds a named resource; "<undefined>"
    // otherwise.
    const char* GetName(int32_t index) const
    {
        if (!IsValid(index) || m_slots[index].name == nullptr) return "<undefined>";
        return m_slots[index].name;
    }

    // The first slot holding a resource named exactly `name` (bytes
    // compared, case counts); -1 when none or for a null name. Unnamed
    // resources never match.
    int32_t Find(const char* name) const
    {
        if (name == nullptr) return -1;
        for (int32_t i = 0; i < m_count; ++i)
            if (m_slots[i].name != nullptr && strcmp(m_slots[i].name, name) == 0) return i;
        return -1;
    }

    // ------------------------------------------------------------ changes ---

    // Grows the table to `count` slots, the new ones empty; a smaller count
    // changes nothing. False, with the table as it was, without memory.
    bool Grow(int32_t count)
    {
        if (count <= m_count) return true;
        void* grown = Blocks::Realloc(m_slots, uint64_t(count) * sizeof(SSlot));
        if (grown == nullptr) return false;
        m_slots = static_cast<SSlot*>(grown);
        for (int32_t i = m_count; i < count; ++i) m_slots[i] = SSlot{nullptr, nullptr};
        m_count = count;
        return true;
    }

    // Puts the resource into a new last slot, named `prefix` followed by
    // the slot's index. Answers the index; -1 for a null resource, or,
    // after destroying the resource, without memory (the table is then as
    // it was).
    int32_t Append(T* item, const char* prefix) { return Place(m_count, item, prefix); }

    // Appends a copy of the resource of slot `index`, named as Append names
    // it: a new resource that `copy(T& to, const T& from)` fills (false
    // without memory). -1, adding nothing, when the slot holds no resource
    // or without memory.
    template <typename Copy>
    int32_t AppendCopy(int32_t index, const char* prefix, Copy copy)
    {
        const T* source = Get(index);
        if (source == nullptr) return -1;
        T* item = new T();
        if (item != nullptr && !copy(*item, *source)) {
            delete item;
            return -1;
        }
        return Append(item, prefix);
    }

    // As Append, but into the first empty slot when there is one.
    int32_t AddFirstFree(T* item, const char* prefix)
    {
        int32_t index = 0;
        while (index < m_count && m_slots[index].item != nullptr) ++index;
        return Place(index, item, prefix);
    }

    // Slot `index` takes the resource, destroying the one it held; its name
    // stays. A null resource empties the slot. Out of range the resource is
    // destroyed and the answer is false.
    bool Put(int32_t index, T* item)
    {
        if (index < 0 || index >= m_count) {
            delete item;
            return false;
        }
        if (item == nullptr) {
            Empty(index);
            return true;
        }
        T* old = m_slots[index].item;
        m_slots[index].item = item;
        delete old;
        return true;
    }

    // Names a slot that holds a resource with a copy of `name` (null leaves
    // it unnamed); the old name is freed. False, changing nothing, for a
    // slot without a resource or without memory.
    bool SetName(int32_t index, const char* name)
    {
        if (!IsValid(index)) return false;
        char* copy = String_Duplicate(name);
        if (name != nullptr && copy == nullptr) return false;
        MemoryManager_Free(m_slots[index].name);
        m_slots[index].name = copy;
        return true;
    }

    // Destroys the resource of the slot and frees its name; the slot stays,
    // empty. False, changing nothing, when the slot held no resource.
    bool Empty(int32_t index)
    {
        if (!IsValid(index)) return false;
        delete m_slots[index].item;
        MemoryManager_Free(m_slots[index].name);
        m_slots[index] = SSlot{nullptr, nullptr};
        return true;
    }

    // Destroys every resource and frees the names and the slot array; the
    // count becomes 0.
    void FreeAll()
    {
        for (int32_t i = 0; i < m_count; ++i) Empty(i);
        Blocks::Free(m_slots);
        m_slots = nullptr;
        m_count = 0;
    }

    // ------------------------------------------------------------ loading ---

    // The loader of a chunk (its data, size and the start of its file)
    // that lays out the table as a counted table of record offsets: {u32
    // count n, n × u32 file offset of a record, 0 for an empty slot}. The
    // chunk is read through `Chunk` over an `Image` of the file (the data
    // image's checked readers). Replaces the table: for each record a new
    // resource is made, put into its slot and handed to `load(Chunk& body,
    // T& item, uint32_t record, const char*& name)`, which fills it from the
    // record, sets the name to copy (null for none) and answers whether the
    // record was whole. False without memory or when the chunk, the table
    // or a record is damaged; the table is then empty and the image has
    // reported what failed, as `what` ("path chunk").
    template <typename Image, typename Chunk, typename LoadItem>
    bool Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart, const char* what, LoadItem load)
    {
        FreeAll();
        Image image = Image::OfFile(fileStart);
        Chunk body(&image, chunk, size);
        const uint32_t count = body.CountedTable(0, 4);
        bool loaded = !image.Failed() && Grow(int32_t(count));
        for (uint32_t i = 0; loaded && i < count; ++i) {
            const uint32_t record = body.U32(4 + 4 * i);
            if (record == 0) continue;
            T* item = new T();
            const char* name = nullptr;
            // The slot owns the resource before it loads, so a failed load
            // frees it with the table.
            loaded = Put(int32_t(i), item) && item != nullptr && load(body, *item, record, name) &&
                     SetName(int32_t(i), name);
        }
        if (loaded) return true;
        FreeAll();
        image.Report(what);
        return false;
    }

    // Checks the invariants above. For tests.
    bool Validate() const
    {
        if (m_count < 0 || (m_count == 0) != (m_slots == nullptr)) return false;
        for (int32_t i = 0; i < m_count; ++i)
            if (m_slots[i].item == nullptr && m_slots[i].name != nullptr) return false;
        return true;
    }

private:
    struct SSlot {
        T* item;
        char* name;
    };

    // Slot `index` (an empty one, or the count for a new last slot) takes
    // the resource and its generated name.
    int32_t Place(int32_t index, T* item, const char* prefix)
    {
        if (item == nullptr) return -1;
        char name[64];
        snprintf(name, sizeof name, "%s%d", prefix, index);
        char* copy = String_Duplicate(name);
        if (copy == nullptr || index == INT32_MAX || !Grow(index + 1)) {
            MemoryManager_Free(copy);
            delete item;
            return -1;
        }
        m_slots[index] = SSlot{item, copy};
        return index;
    }

    SSlot* m_slots = nullptr;
    int32_t m_count = 0;
};
