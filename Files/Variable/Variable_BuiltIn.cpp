#include "Variable/Variable_BuiltIn.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Platform/Console.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable.h"

SBuiltinVariableTable BuiltinVariables = {};
int32_t BuiltinVariableFirstGlobal = 0;
int32_t Variable_EventDataMap = -1;

namespace {

constexpr int32_t kNameMapSlots = 128;
constexpr const char* kTooManyVariablesText = "INTERNAL ERROR: Adding too many variables";
constexpr const char* kNameListFile = "vnames.txt";

// Name to id. The keys are the entries' own name copies, so an entry and
// its key live and die together; names are compared by text, never by
// hash alone, so a name that merely shares a hash with a registered one
// finds nothing.
CRobinHoodMap<const char*, int32_t>* NameMap = nullptr;

bool MakeNameMap()
{
    if (NameMap != nullptr) return true;
    void* block = MemoryManager_Alloc(sizeof(*NameMap), __FILE__, __LINE__, false);
    if (block != nullptr) NameMap = new (block) CRobinHoodMap<const char*, int32_t>(kNameMapSlots);
    return NameMap != nullptr;
}

// Frees every name, clears every entry and empties the map.
void ClearTable()
{
    SBuiltinVariableTable& t = BuiltinVariables;
    for (int32_t i = 0; i < t.count; ++i) MemoryManager_Free(t.entries[i].name);
    memset(static_cast<void*>(t.entries), 0, sizeof t.entries);
    t.count = 0;
    BuiltinVariableFirstGlobal = 0;
    if (NameMap != nullptr) NameMap->Reset();
}

// Stands in for the platform error window, which the application shell
// does not provide yet: the text reaches the player through the error
// console.
void ShowTooManyVariables()
{
    ErrorConsole->Output("%s\n", kTooManyVariablesText);
}

}  // namespace

void Variable_BuiltIn_Clear()
{
    ClearTable();
    MakeNameMap();
}

bool Variable_BuiltIn_Add(const char* name, TBuiltinVariableGetter getter, TBuiltinVariableSetter setter)
{
    SBuiltinVariableTable& t = BuiltinVariables;
    if (t.count == kBuiltinVariableMax) {
        ShowTooManyVariables();
        return false;
    }
    if (name == nullptr || getter == nullptr || !MakeNameMap()) return false;
    char* copy = String_Duplicate(name);
    if (copy == nullptr) return false;
    if (NameMap->Find(copy) == nullptr && !NameMap->Insert(copy, t.count)) {
        MemoryManager_Free(copy);
        return false;
    }
    t.entries[t.count++] = BuiltinVariableEntry{copy, getter, setter, setter != nullptr};
    return true;
}

int32_t Variable_BuiltIn_Find(const char* name)
{
    if (name == nullptr || NameMap == nullptr) return -1;
    const int32_t* id = NameMap->Find(name);
    return id != nullptr ? *id : -1;
}

const char* Variable_BuiltIn_GetName(int32_t index)
{
    const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(index);
    return entry != nullptr ? entry->name : kBuiltinVariableUnknownName;
}

void Variable_BuiltIn_Free()
{
    ClearTable();
    Variable_FreeGlobalVarFlags();
}

int32_t Variable_BuiltIn_DumpNames()
{
    FILE* file = fopen(kNameListFile, "wt");
    if (file == nullptr) return 0;
    const SBuiltinVariableTable& t = BuiltinVariables;
    for (int32_t i = 0; i < t.count; ++i) fprintf(file, "%s%s\n", t.entries[i].name, t.entries[i].canSet ? "" : "*");
    fclose(file);
    return t.count;
}

// ============================================= shared by every family ===

double Variable_ToReal(ScriptValue* in)
{
    return in->Kind() == KIND_NUMBER ? in->real : ScriptValue_ToReal(in);
}

int32_t Variable_ToRounded(ScriptValue* in)
{
    // nearbyint rounds in the current mode, which the engine never leaves:
    // to nearest, ties to even.
    return Real_TruncateToInt32(std::nearbyint(Variable_ToReal(in)));
}

int32_t Variable_ToRoundedSingle(ScriptValue* in)
{
    return Real_TruncateToInt32(std::nearbyint(double(Variable_ToSingle(in))));
}

float Variable_ToSingle(ScriptValue* in)
{
    return float(Variable_ToReal(in));
}

int32_t Variable_ToTruncated(ScriptValue* in)
{
    return Real_TruncateToInt32(Variable_ToReal(in));
}

void Variable_ReturnReal(ScriptValue* out, double value)
{
    out->real = value;
    out->kind = KIND_NUMBER;
}

void Variable_ReturnUndefined(ScriptValue* out)
{
    out->i64 = 0;
    out->kind = KIND_UNDEFINED;
}
