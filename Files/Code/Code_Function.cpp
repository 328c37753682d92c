#include "Code/Code_Function.h"

#include <algorithm>
#include <cstring>

#include "Extension/Extension_Main.h"
#include "Platform/MemoryManager.h"
#include "Script/Script_Main.h"

SBuiltinTable Code_Function_Table = {nullptr, 0, 0};
SBuiltinFunction* Code_Function_Current = nullptr;

namespace {

// Index of the first entry of that name, -1 when none.
int32_t FindEntry(const char* name)
{
    for (int32_t i = 0; i < Code_Function_Table.count; ++i)
        if (strcmp(Code_Function_Table.entries[i].name, name) == 0) return i;
    return -1;
}

// Only the entries in use are copied and nothing is cleared: an entry past
// the count is written whole before it is ever read. The first pass adds
// thousands of entries, so the table's blocks are large and fresh.
bool Grow(int32_t steps = 1)
{
    SBuiltinTable& t = Code_Function_Table;
    const int32_t capacity = t.capacity + steps * kBuiltinTableGrowth;
    void* entries = MemoryManager_Alloc(uint64_t(capacity) * sizeof(SBuiltinFunction), __FILE__, __LINE__, false);
    if (entries == nullptr) return false;
    if (t.count > 0) memcpy(entries, t.entries, size_t(t.count) * sizeof(SBuiltinFunction));
    MemoryManager_Free(t.entries);
    t.entries = static_cast<SBuiltinFunction*>(entries);
    t.capacity = capacity;
    return true;
}

}  // namespace

ECallIdKind Code_Function_CallIdKind(int32_t callId)
{
    if (callId >= kCallIdExtensionBase) return CALL_ID_EXTENSION;
    if (callId == kCallIdScriptFromArgument) return CALL_ID_SCRIPT_FROM_ARGUMENT;
    if (callId >= kCallIdScriptBase) return CALL_ID_SCRIPT;
    if (callId >= 0 && callId < Code_Function_Table.count) return CALL_ID_BUILTIN;
    return CALL_ID_NONE;
}

bool Code_Function_Add(const char* name, TBuiltinFunction function, int32_t argumentCount, bool flag)
{
    if (name == nullptr) name = "";
    // Built-in ids must stay below the script range.
    if (strlen(name) > size_t(kBuiltinNameLength) || Code_Function_Table.count >= kCallIdScriptBase) return false;
    if (Code_Function_Table.count == Code_Function_Table.capacity && !Grow()) return false;
    SBuiltinFunction& entry = Code_Function_Table.entries[Code_Function_Table.count++];
    memset(entry.name, 0, sizeof entry.name);
    memcpy(entry.name, name, strlen(name));
    entry.function = function;
    entry.argumentCount = argumentCount;
    entry.flag = flag ? 1 : 0;
    entry.reserved = -1;
    return true;
}

bool Code_Function_Reserve(int32_t count)
{
    const int32_t missing = std::min(count, kCallIdScriptBase) - Code_Function_Table.capacity;
    return missing <= 0 || Grow((missing + kBuiltinTableGrowth - 1) / kBuiltinTableGrowth);
}

void Code_Function_Replace(const char* name, TBuiltinFunction function)
{
    if (name == nullptr) return;
    int32_t index = FindEntry(name);
    if (index >= 0) Code_Function_Table.entries[index].function = function;
}

bool Code_Function_Find(const char* name, int32_t* id)
{
    *id = -1;
    if (name == nullptr || name[0] == '\0') return false;
    if (int32_t script = Script_Find(name); script >= 0) {
        *id = kCallIdScriptBase + script;
        return true;
    }
    if (int32_t extension = Extension_FindFunction(name); extension >= 0) {
        *id = kCallIdExtensionBase + extension;
        return true;
    }
    *id = FindEntry(name);
    return *id >= 0;
}

int32_t Code_Function_GetArgCount(int32_t callId)
{
    switch (Code_Function_CallIdKind(callId)) {
    case CALL_ID_EXTENSION: return Extension_GetArgCount(callId - kCallIdExtensionBase);
    case CALL_ID_SCRIPT:
    case CALL_ID_SCRIPT_FROM_ARGUMENT: return kArgCountAny;
    case CALL_ID_BUILTIN: return Code_Function_Table.entries[callId].argumentCount;
    case CALL_ID_NONE: break;
    }
    return kArgCountNoFunction;
}

void Code_Function_GetInfo(int32_t index, const char** name, TBuiltinFunction* function, int32_t* argumentCount,
                           int32_t* flag)
{
    SBuiltinFunction* entry = Code_Function_Entry(index);
    if (entry == nullptr) return;
    if (name != nullptr) *name = entry->name;
    if (function != nullptr) *function = entry->function;
    if (argumentCount != nullptr) *argumentCount = entry->argumentCount;
    if (flag != nullptr) *flag = entry->flag;
}

const char* Code_Function_CurrentName()
{
    return Code_Function_Current != nullptr ? Code_Function_Current->name : "<unknown>";
}

void Code_Function_Free()
{
    MemoryManager_Free(Code_Function_Table.entries);
    Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
    Code_Function_Current = nullptr;
}
