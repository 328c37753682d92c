// Placeholder: the stack class is being written.
#include "Support/Support_Data_Structures/DS_Stack.h"

#include "Platform/MemoryManager.h"

CDS_Stack::~CDS_Stack() { Clear(); }
void* CDS_Stack::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
void CDS_Stack::operator delete(void* block) noexcept { MemoryManager_Free(block); }
bool CDS_Stack::Push(const ScriptValue*) { return false; }
ScriptValue* CDS_Stack::Pop() { return nullptr; }
ScriptValue* CDS_Stack::Top() { return nullptr; }
void CDS_Stack::Clear() {}
void CDS_Stack::Assign(const CDS_Stack*) {}
char* CDS_Stack::WriteToString() { return nullptr; }
bool CDS_Stack::ReadFromString(const char*, bool) { return false; }
void CDS_Stack::GCMark(TDSMarkValue, uint32_t*, int32_t) const {}
