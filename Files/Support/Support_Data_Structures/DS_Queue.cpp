// Placeholder: the queue class is being written.
#include "Support/Support_Data_Structures/DS_Queue.h"

#include "Platform/MemoryManager.h"

CDS_Queue::~CDS_Queue() { Clear(); }
void* CDS_Queue::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
void CDS_Queue::operator delete(void* block) noexcept { MemoryManager_Free(block); }
bool CDS_Queue::Enqueue(const ScriptValue*) { return false; }
ScriptValue* CDS_Queue::Dequeue() { return nullptr; }
ScriptValue* CDS_Queue::Head() { return nullptr; }
ScriptValue* CDS_Queue::Tail() { return nullptr; }
void CDS_Queue::Clear() {}
void CDS_Queue::Assign(const CDS_Queue*) {}
char* CDS_Queue::WriteToString() { return nullptr; }
bool CDS_Queue::ReadFromString(const char*, bool) { return false; }
void CDS_Queue::GCMark(TDSMarkValue, uint32_t*, int32_t) const {}
bool CDS_Queue::Validate() const { return true; }
