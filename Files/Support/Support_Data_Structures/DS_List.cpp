// Placeholder: the list class is being written; Add, GetItem and Clear
// work for the collision queries meanwhile.
#include "Support/Support_Data_Structures/DS_List.h"

#include "Platform/MemoryManager.h"

CDS_List::~CDS_List()
{
    Clear();
    MemoryManager_Free(items);
}
void* CDS_List::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
void CDS_List::operator delete(void* block) noexcept { MemoryManager_Free(block); }

bool CDS_List::Add(const ScriptValue* value)
{
    if (count >= capacity) {
        const int32_t grown = capacity + 16;
        void* block = MemoryManager_Realloc(items, uint64_t(grown) * sizeof(ScriptValue), __FILE__, __LINE__);
        if (block == nullptr) return false;
        items = static_cast<ScriptValue*>(block);
        for (int32_t i = capacity; i < grown; ++i) items[i] = ScriptValue::FromReal(0.0);
        capacity = grown;
    }
    DS_CopyIntoSlot(&items[count++], value);
    return true;
}

void CDS_List::Insert(int32_t, const ScriptValue*) {}
bool CDS_List::Set(int32_t, const ScriptValue*, ScriptValue*) { return false; }
void CDS_List::Replace(int32_t, const ScriptValue*) {}
void CDS_List::Delete(int32_t) {}
ScriptValue* CDS_List::GetItem(int32_t position) const
{
    return position >= 0 && position < count ? &items[position] : nullptr;
}
int32_t CDS_List::Find(const ScriptValue*) const { return -1; }
void CDS_List::Sort(bool) {}
void CDS_List::Shuffle() {}
void CDS_List::Clear()
{
    for (int32_t i = 0; i < count; ++i) DS_ReleaseSlot(&items[i]);
    count = 0;
}
void CDS_List::Assign(const CDS_List*) {}
char* CDS_List::WriteToString() { return nullptr; }
bool CDS_List::ReadFromString(const char*, bool) { return false; }
void CDS_List::GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const
{
    for (int32_t i = 0; i < count; ++i) mark(&items[i], bitmap, bitCount);
}
