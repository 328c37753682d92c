#include "Code/Code_Variable.h"

#include <new>

#include "Base/ScriptValue.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kInstanceNameMapCells = 128;
constexpr int32_t kNameArrayStep = 8;

// Instance names indexed by slot, each an owned copy that also serves as
// its key in the map, so the key text lives as long as the entry.
struct SNameArray {
    char** entries;
    int32_t count;
    int32_t capacity;
};

SNameArray InstanceNames = {nullptr, 0, 0};
CRobinHoodMap<const char*, int32_t>* InstanceNameMap = nullptr;

CRobinHoodMap<const char*, int32_t>* NameMap()
{
    if (InstanceNameMap != nullptr) return InstanceNameMap;
    void* block = MemoryManager_Alloc(sizeof(*InstanceNameMap), __FILE__, __LINE__, false);
    if (block != nullptr) InstanceNameMap = new (block) CRobinHoodMap<const char*, int32_t>(kInstanceNameMapCells);
    return InstanceNameMap;
}

// The slot the name takes: the array grows by its step when full. -1 when
// no memory is left.
int32_t AddName(char* name)
{
    SNameArray& a = InstanceNames;
    if (a.count == a.capacity) {
        const int32_t grown = a.capacity + kNameArrayStep;
        void* block = MemoryManager_Realloc(a.entries, uint64_t(grown) * sizeof(char*), __FILE__, __LINE__);
        if (block == nullptr) return -1;
        a.entries = static_cast<char**>(block);
        a.capacity = grown;
    }
    a.entries[a.count] = name;
    return a.count++;
}

}  // namespace

int32_t Code_Variable_FindSlot(ZQObjectBase*, const char* name)
{
    if (name == nullptr || InstanceNameMap == nullptr) return -1;
    const int32_t* slot = InstanceNameMap->Find(name);
    return slot != nullptr ? *slot : -1;
}

int32_t Code_Variable_FindOrAddSlot(ZQObjectBase* object, const char* name)
{
    const int32_t found = Code_Variable_FindSlot(object, name);
    if (found >= 0 || name == nullptr) return found;
    CRobinHoodMap<const char*, int32_t>* map = NameMap();
    char* copy = String_Duplicate(name);
    if (map == nullptr || copy == nullptr) {
        MemoryManager_Free(copy);
        return -1;
    }
    const int32_t slot = AddName(copy);
    if (slot >= 0 && map->Insert(copy, slot)) return slot;
    if (slot >= 0) InstanceNames.count -= 1;
    MemoryManager_Free(copy);
    return -1;
}
