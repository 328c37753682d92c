#include "Code/Code_Main.h"

#include <cstdio>

#include "Code/Code_Error.h"
#include "Platform/MemoryManager.h"

SCompiledFunctionTable Code_CompiledFunctions = {nullptr, 0};
SCodeList Code_List = {nullptr, 0};
SCodeTable Code_Table = {nullptr, 0, 0};
bool ActionRelative = false;

namespace {

// The capacity a full code table grows to: the compiled function count at
// first (every code index has one entry at most), then half as much again.
// -1 when the table cannot grow any more.
int32_t GrownCapacity(int32_t capacity)
{
    if (capacity == 0) return Code_CompiledFunctions.count > 0 ? Code_CompiledFunctions.count : 1;
    const int64_t grown = (int64_t(capacity) * 3 + 1) / 2;
    return grown <= INT32_MAX / int32_t(sizeof(CCode*)) ? int32_t(grown) : -1;
}

bool GrowTable()
{
    const int32_t capacity = GrownCapacity(Code_Table.capacity);
    if (capacity < 0) return false;
    void* block = MemoryManager_Realloc(Code_Table.entries, uint64_t(capacity) * sizeof(CCode*), __FILE__, __LINE__);
    if (block == nullptr) return false;
    Code_Table.entries = static_cast<CCode**>(block);
    Code_Table.capacity = capacity;
    return true;
}

void List_Unlink(CCode* code)
{
    for (CCode** link = &Code_List.head; *link != nullptr; link = &(*link)->next) {
        if (*link != code) continue;
        *link = code->next;
        --Code_List.count;
        return;
    }
}

// The report for an entry that has only a bytecode body.
void ReportNotRunnable(const CCode* code)
{
    char message[256];
    snprintf(message, sizeof message, "Unable to run code %d (%s): it has no compiled function", code->codeIndex,
             code->name != nullptr ? code->name : "<unnamed>");
    Code_ErrorPending = true;
    Error_ShowRuntime(message, true);
}

}  // namespace

// ========================================================== code entries ===

void* CCode::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CCode::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CCode::CCode(int32_t index, int32_t entryKind)
    : next(nullptr), kind(entryKind + 1), ready(1), source(""), state{}, bytecode(nullptr), debugLines(nullptr),
      sourceForErrors(""), name(nullptr), codeIndex(index), compiledFunction(nullptr), unlisted(0), startOffset(0),
      locals(0), arguments(0), flags(0)
{
    if (index >= 0 && index < Code_CompiledFunctions.count) {
        compiledFunction = &Code_CompiledFunctions.entries[index];
        name = compiledFunction->unitName;
    }
    if (index < 0) return;
    next = Code_List.head;
    Code_List.head = this;
    ++Code_List.count;
}

CCode::~CCode()
{
    if (unlisted == 0) List_Unlink(this);
}

int32_t Code_CreateEntry(int32_t codeIndex, int32_t kind)
{
    if (Code_Table.count == Code_Table.capacity && !GrowTable()) return -1;
    CCode* code = nullptr;
    if (codeIndex != -1) {
        code = new CCode(codeIndex, kind);
        if (code == nullptr) return -1;
    }
    Code_Table.entries[Code_Table.count] = code;
    return Code_Table.count++;
}

CCode* Code_GetEntry(int32_t index)
{
    if (index < 0 || index >= Code_Table.count) return nullptr;
    return Code_Table.entries[index];
}

void Code_FreeTable()
{
    for (int32_t i = 0; i < Code_Table.count; ++i) delete Code_Table.entries[i];
    MemoryManager_Free(Code_Table.entries);
    Code_Table = SCodeTable{nullptr, 0, 0};
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue*)
{
    Code_ErrorPending = false;
    if (const TCompiledCodeFunction function = Code_CompiledFunctionOf(code)) {
        function(self, other);
        return true;
    }
    if (code == nullptr || code->compiledFunction != nullptr || code->bytecode == nullptr) return true;
    if (code->kind != kCodeKindEvent && code->kind != kCodeKindScript) return true;
    ReportNotRunnable(code);
    return false;
}

// ================================================================ memory ===

void* Code_Alloc(size_t size)
{
    return MemoryManager_Alloc(size, __FILE__, __LINE__, false);
}

void* Code_Realloc(void* block, size_t size)
{
    return MemoryManager_Realloc(block, size, __FILE__, __LINE__);
}

void Code_Free(void* block)
{
    MemoryManager_Free(block);
}

// ======================================================= relative flag ===

bool Code_GetArgumentRelative()
{
    return ActionRelative;
}

void Code_SetArgumentRelative(int32_t value)
{
    ActionRelative = value == 1;
}
