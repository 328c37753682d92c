// Placeholder: the priority queue class is being written.
#include "Support/Support_Data_Structures/DS_Priority.h"

#include "Platform/MemoryManager.h"

CDS_Priority::~CDS_Priority() { Clear(); }
void* CDS_Priority::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
void CDS_Priority::operator delete(void* block) noexcept { MemoryManager_Free(block); }
bool CDS_Priority::Add(const ScriptValue*, const ScriptValue*) { return false; }
void CDS_Priority::ChangePriority(const ScriptValue*, const ScriptValue*) {}
ScriptValue* CDS_Priority::FindPriority(const ScriptValue*) { return nullptr; }
void CDS_Priority::DeleteValue(const ScriptValue*) {}
ScriptValue* CDS_Priority::FindMin() { return nullptr; }
ScriptValue* CDS_Priority::FindMax() { return nullptr; }
void CDS_Priority::DeleteMin(ScriptValue* out) { DS_ReleaseSlot(out); }
void CDS_Priority::DeleteMax(ScriptValue* out) { DS_ReleaseSlot(out); }
void CDS_Priority::Clear() {}
void CDS_Priority::Assign(const CDS_Priority*) {}
char* CDS_Priority::WriteToString() { return nullptr; }
bool CDS_Priority::ReadFromString(const char*, bool) { return false; }
void CDS_Priority::GCMark(TDSMarkValue, uint32_t*, int32_t) const {}
