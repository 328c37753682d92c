#include "Code/Code_Main.h"

#include <cstdint>
#include <cstring>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Exec.h"
#include "Platform/MemoryManager.h"
#include "Support/GameImage.h"
#include "Support/ProfileScope.h"

SCompiledFunctionTable Code_CompiledFunctions = {nullptr, 0};
SCodeList Code_List = {nullptr, 0};
SCodeTable Code_Table = {nullptr, 0, 0};
uint32_t Code_PreparedCallEpoch = 1;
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

// The first block is not cleared: a place is written as it comes into use,
// and none past the count is read.
bool GrowTable()
{
    const int32_t capacity = GrownCapacity(Code_Table.capacity);
    if (capacity < 0) return false;
    const uint64_t bytes = uint64_t(capacity) * sizeof(CCode*);
    void* block = Code_Table.entries == nullptr ? MemoryManager_Alloc(bytes, __FILE__, __LINE__, false)
                                                : MemoryManager_Realloc(Code_Table.entries, bytes, __FILE__, __LINE__);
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

// Argument word: low 13 bits the argument count, top 3 bits the flags.
constexpr int32_t kArgumentCountBits = 13;

// A u32 of the debug file that is an offset in it, or false when the
// offset is 0 (none) or [offset, offset + 4) is not in the file.
bool DebugWord(uint64_t offset, uint32_t* word)
{
    const SDebugFile& debug = Runner_DebugFile;
    if (debug.image == nullptr || offset == 0 || offset + 4 > debug.size) return false;
    memcpy(word, debug.image + offset, 4);
    return true;
}

// Entry i of a debug table (its u32 count lies before it): the u32 at
// table + 4i, when i is below the count.
bool DebugTableEntry(uint32_t table, int32_t index, uint32_t* entry)
{
    uint32_t count = 0;
    if (table < 4 || !DebugWord(table - 4, &count) || uint32_t(index) >= count) return false;
    return DebugWord(uint64_t(table) + 4 * uint64_t(index), entry);
}

// The source text of entry i: a u32 offset to the u32 offset of the text,
// which must end inside the debug file. Null when any of it is outside.
const char* DebugSource(int32_t index)
{
    const SDebugFile& debug = Runner_DebugFile;
    uint32_t holder = 0;
    uint32_t text = 0;
    if (!DebugTableEntry(debug.sourceOffsets, index, &holder) || !DebugWord(holder, &text)) return nullptr;
    if (text == 0 || text >= debug.size || memchr(debug.image + text, 0, debug.size - text) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(debug.image + text);
}

// The line table of entry i: a record {u32 word count, the words} that
// must lie inside the debug file whole; null otherwise.
VMBuffer* DebugLines(int32_t index)
{
    const SDebugFile& debug = Runner_DebugFile;
    uint32_t record = 0;
    uint32_t words = 0;
    if (!DebugTableEntry(debug.lineTables, index, &record) || !DebugWord(record, &words)) return nullptr;
    const uint64_t bytes = uint64_t(words) * 4;
    if (record % 4 != 0 || bytes > INT32_MAX || uint64_t(record) + 4 + bytes > debug.size) return nullptr;
    return new VMBuffer(reinterpret_cast<uint32_t*>(debug.image + record + 4), int32_t(bytes), 0, 0);
}

// The entry's words in place in the data image; a copy (which the buffer
// owns) when the file put them off a word boundary.
uint32_t* BytecodeWords(const SCodeEntryInfo& entry)
{
    uint8_t* at = GameDataImage + entry.bytecode;
    if (reinterpret_cast<uintptr_t>(at) % 4 == 0) return reinterpret_cast<uint32_t*>(at);
    void* copy = MemoryManager_Alloc(entry.length + 4, __FILE__, __LINE__, true);
    if (copy != nullptr) memcpy(copy, at, entry.length);
    return static_cast<uint32_t*>(copy);
}

// An entry without a compiled function takes the bytecode of its code
// entry in the data image, in place, and what the debug file has for it.
void BindBytecode(CCode* code, int32_t index)
{
    if (!Code_Chunks.present || index >= Code_Chunks.count || GameDataImage == nullptr) return;
    const SCodeEntryInfo& entry = Code_Chunks.entries[index];
    code->name = entry.name;
    uint32_t* words = BytecodeWords(entry);
    if (words == nullptr) return;
    code->bytecode = new VMBuffer(words, int32_t(entry.length), entry.locals, entry.argumentWord);
    code->startOffset = int32_t(entry.startOffset);
    code->locals = entry.locals;
    code->arguments = entry.argumentWord & ((1 << kArgumentCountBits) - 1);
    code->flags = entry.argumentWord >> kArgumentCountBits;
    code->debugLines = DebugLines(index);
    const char* source = DebugSource(index);
    code->source = source != nullptr ? source : "";
    code->sourceForErrors = source;
}

}  // namespace

// ========================================================== code entries ===

// The constructor sets every field, so the block is not cleared first.
void* CCode::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, false);
}

void CCode::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

void CCode::operator delete(CCode* code, std::destroying_delete_t) noexcept
{
    const bool owned = code->inBlock == 0;
    code->~CCode();
    if (owned) MemoryManager_Free(code);
}

CCode::CCode(int32_t index, int32_t entryKind)
    : next(nullptr), kind(entryKind + 1), ready(1), inBlock(0), source(""), state{}, bytecode(nullptr),
      debugLines(nullptr), sourceForErrors(""), name(nullptr), codeIndex(index), preparedCallEpoch(0),
      compiledFunction(nullptr),
      unlisted(0), startOffset(0), startIndex(0), locals(0), arguments(0), flags(0)
{
    if (index >= 0 && index < Code_CompiledFunctions.count) {
        compiledFunction = &Code_CompiledFunctions.entries[index];
        name = compiledFunction->unitName;
    } else if (index >= 0) {
        BindBytecode(this, index);
    }
    if (index < 0) return;
    next = Code_List.head;
    Code_List.head = this;
    ++Code_List.count;
}

CCode::~CCode()
{
    if (unlisted == 0) List_Unlink(this);
    delete bytecode;
    delete debugLines;
    // A call cache that holds the entry must not find it again at its
    // address.
    Code_ForgetPreparedCalls();
}

void Code_ForgetPreparedCalls()
{
    if (++Code_PreparedCallEpoch != 0) return;
    // The epochs start again: nothing marked or cached under an old one may
    // stand. Only listed entries' code keeps call caches.
    for (CCode* code = Code_List.head; code != nullptr; code = code->next) {
        code->preparedCallEpoch = 0;
        if (code->bytecode != nullptr) code->bytecode->ForgetCallCaches();
    }
    Code_PreparedCallEpoch = 1;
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

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result, int32_t argc,
                  ScriptValue* arguments)
{
    Code_ErrorPending = false;
    if (const TCompiledCodeFunction function = Code_CompiledFunctionOf(code)) {
        function(self, other);
        return true;
    }
    if (code == nullptr || code->compiledFunction != nullptr || code->bytecode == nullptr) return true;
    if (code->kind != kCodeKindEvent && code->kind != kCodeKindScript) return true;
    // The runner's way into script code: all of it under one section, the
    // entry's own below it.
    const bool profiled = Profiler_IsActive();
    if (profiled) {
        Profiler_Push(kProfilerKindSection, kProfileProfileCode);
        Profiler_Push(kProfilerKindCode, code->codeIndex);
    }
    VM_Execute(code, self, other, result, nullptr, argc, arguments, nullptr);
    if (profiled) {
        Profiler_Pop();
        Profiler_Pop();
    }
    return true;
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
