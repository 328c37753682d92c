// Placeholder: the map class is being written; one plain chain serves the
// asynchronous events meanwhile.
#include "Support/Support_Data_Structures/DS_Map.h"

#include <cstdarg>
#include <new>

#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

struct CDS_Map::SNode {
    SNode* next;
    CDS_MapEntry entry;
};
struct CDS_Map::SBucket {
    SNode* first;
};
struct CDS_Map::SIndex {};

namespace {

struct SDsLock {
    SDsLock() { DS_LockMutex(); }
    ~SDsLock() { DS_UnlockMutex(); }
    SDsLock(const SDsLock&) = delete;
    SDsLock& operator=(const SDsLock&) = delete;
};

}  // namespace

CDS_Map::CDS_Map(int32_t bucketCount)
{
    mask = (bucketCount < 1 ? kDSMapDefaultBuckets : bucketCount) - 1;
    buckets = new SBucket{nullptr};
}

CDS_Map::~CDS_Map()
{
    Clear();
    delete buckets;
}

void* CDS_Map::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
void CDS_Map::operator delete(void* block) noexcept { MemoryManager_Free(block); }

uint32_t CDS_Map::HashKey(const ScriptValue*) { return 0; }

CDS_Map::SNode* CDS_Map::FindNode(const ScriptValue* key, uint32_t) const
{
    for (SNode* node = buckets->first; node != nullptr; node = node->next)
        if (DS_CompareValues(&node->entry.key, key, DSPrecision) == 0) return node;
    return nullptr;
}

CDS_MapEntry* CDS_Map::Find(const ScriptValue* key) const
{
    SNode* node = FindNode(key, 0);
    return node != nullptr ? &node->entry : nullptr;
}

CDS_MapEntry* CDS_Map::FindByName(const char* name) const
{
    ScriptValue key;
    ScriptValue_CreateString(&key, name);
    return Find(&key);
}

ScriptValue* CDS_Map::FindValue(const char* name) const
{
    CDS_MapEntry* entry = FindByName(name);
    return entry != nullptr ? &entry->value : nullptr;
}

void CDS_Map::Link(SNode* node)
{
    SNode** tail = &buckets->first;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;
    ++count;
}

void CDS_Map::Unlink(SNode*) {}

bool CDS_Map::Add(const ScriptValue* key, const ScriptValue* value)
{
    if (Find(key) != nullptr) return false;
    SNode* node = new SNode{nullptr, {}};
    DS_CopyIntoSlot(&node->entry.key, key);
    DS_CopyIntoSlot(&node->entry.value, value);
    Link(node);
    return true;
}

bool CDS_Map::AddByName(const char* name, const char* text, double number)
{
    ScriptValue key;
    ScriptValue_CreateString(&key, name);
    ScriptValue value = ScriptValue::FromReal(number);
    if (text != nullptr) ScriptValue_SetString(&value, text);
    return Add(&key, &value);
}

void CDS_Map::Set(const ScriptValue*, const ScriptValue*, ScriptValue*) {}
bool CDS_Map::Replace(const ScriptValue*, const ScriptValue*) { return false; }
void CDS_Map::Delete(const ScriptValue*) {}
CDS_MapEntry* CDS_Map::FindFirst() const { return buckets->first != nullptr ? &buckets->first->entry : nullptr; }
CDS_MapEntry* CDS_Map::FindLast() const { return nullptr; }
CDS_MapEntry* CDS_Map::FindNext(const ScriptValue*) const { return nullptr; }
CDS_MapEntry* CDS_Map::FindPrevious(const ScriptValue*) const { return nullptr; }

void CDS_Map::ForEach(void (*visit)(CDS_MapEntry* entry, void* context), void* context) const
{
    for (SNode* node = buckets->first; node != nullptr; node = node->next) visit(&node->entry, context);
}

void CDS_Map::Clear()
{
    SDsLock lock;
    SNode* node = buckets->first;
    while (node != nullptr) {
        SNode* next = node->next;
        DS_ReleaseSlot(&node->entry.key);
        DS_ReleaseSlot(&node->entry.value);
        delete node;
        node = next;
    }
    buckets->first = nullptr;
    count = 0;
}

void CDS_Map::Assign(const CDS_Map*) {}
char* CDS_Map::WriteToString() { return nullptr; }
bool CDS_Map::ReadFromString(const char*) { return false; }
void CDS_Map::GCMark(TDSMarkValue, uint32_t*, int32_t) const {}
bool CDS_Map::Validate() const { return true; }

int32_t DS_MapCreateFromPairs(int32_t count, ...)
{
    CDS_Map* map = new CDS_Map();
    if (map == nullptr) return -1;
    va_list pairs;
    va_start(pairs, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(pairs, const char*);
        const double real = va_arg(pairs, double);
        const char* text = va_arg(pairs, const char*);
        map->AddByName(key, text, real);
    }
    va_end(pairs);
    SDsLock lock;
    const int32_t index = MapTable.AllocSlot();
    if (index < 0) {
        delete map;
        return -1;
    }
    MapTable.entries[index] = map;
    return index;
}

CDS_Map* DS_GetMap(int32_t index) { return DS_FindMap(index); }

bool DS_MapTryAddReal(int32_t index, const char* key, double number)
{
    SDsLock lock;
    CDS_Map* map = MapTable.Get(index);
    if (map == nullptr || key == nullptr) return false;
    map->AddByName(key, nullptr, number);
    return true;
}

bool DS_MapDestroy(int32_t index)
{
    if (index < 0 || index >= MapTable.length) {
        DS_ReportMissing();
        return false;
    }
    return DS_DestroyMap(index);
}

bool DS_MapAddReal(int32_t index, const char* key, double value)
{
    SDsLock lock;
    CDS_Map* map = MapTable.Get(index);
    return map != nullptr && map->AddByName(key, nullptr, value);
}

bool DS_MapAddString(int32_t index, const char* key, const char* value)
{
    SDsLock lock;
    CDS_Map* map = MapTable.Get(index);
    return map != nullptr && map->AddByName(key, value == nullptr ? "" : value, 0.0);
}

bool DS_MapAddInt64(int32_t, const char*, int64_t) { return false; }
bool DS_MapAddValue(int32_t, const char*, const ScriptValue*) { return false; }
bool DS_MapAddRealWithRealKey(int32_t, double, double) { return false; }
bool DS_MapAddStringWithRealKey(int32_t, double, const char*) { return false; }

int32_t DS_QueueCreate() { return -1; }
void DS_QueueEnqueueValues(int32_t, int32_t, ...) {}
void DS_QueueDequeue(int32_t, ScriptValue* out) { DS_ReleaseSlot(out); }
int32_t DS_QueueSize(int32_t) { return 0; }
