#include "Variable/Variable.h"

#include <cstring>

#include "Base/Array.h"
#include "Base/GC_Mutator.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable_BuiltIn.h"

ZQObjectBase* GlobalObject = nullptr;
ZQObjectBase* GlobalScope = nullptr;
SGlobalVarFlags GlobalVarFlags = {0, nullptr};
bool Variable_TargetNotFound = false;

namespace {

constexpr int32_t kGlobalVarFlagsStart = 10000;
constexpr int32_t kGlobalVarFlagsStep = 1000;
// Property flags of a global that is assigned while unset.
constexpr uint32_t kNewGlobalFlags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

// The slot id a variable id names; -1 when it names none.
int32_t SlotOf(int32_t id)
{
    return id >= kVariableSlotIdBase ? id - kVariableSlotIdBase : -1;
}

// The cell of the id's slot in an object that holds variables; null for
// any other object or id.
ScriptValue* VariableCell(ZQObjectBase* object, int32_t id)
{
    if (object == nullptr || object->slotCount == 0) return nullptr;
    return Variable_GetSlotCell(object, SlotOf(id));
}

// ------------------------------------------------------ function values ---

TVariableGlobalFallback s_globalFallback = nullptr;

// An unassigned global's value from the interpreter's fallback; false,
// with out untouched, when there is none or it gives none.
bool MakeFunctionReference(int32_t id, ScriptValue* out)
{
    return SlotOf(id) >= 0 && s_globalFallback != nullptr && s_globalFallback(id, out);
}

// ----------------------------------------------------- accessor pairs ---

bool IsAccessorPair(const ScriptValue* value)
{
    const uint32_t kind = value->Kind();
    return (kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value->obj != nullptr &&
           value->obj->classKind == OBJECT_KIND_ACCESSOR;
}

// The object runtime's accessor calls (SObjectHooks) take the pair as an
// object value.
ScriptValue PairValue(ZQObjectBase* pair)
{
    ScriptValue value;
    value.kind = KIND_OBJECT;
    value.obj = pair;
    return value;
}

// out := the getter's result with self as the receiver; undefined without
// a callable getter. out may hold the pair itself.
void CallAccessorGetter(ZQObjectBase* self, ZQObjectBase* pair, ScriptValue* out)
{
    const ScriptValue property = PairValue(pair);
    ObjectHooks.getAccessor(self, out, &property);
}

void CallAccessorSetter(ZQObjectBase* self, ZQObjectBase* pair, ScriptValue* in)
{
    const ScriptValue property = PairValue(pair);
    ObjectHooks.setAccessor(self, in, &property);
}

// ------------------------------------------------------------ assignment ---

// Assigns into the cell with the owner as the collector's current owner.
// The cell keeps its property flags; one that was unset gets those of a
// new global.
void AssignKeepingFlags(ZQObjectBase* owner, ScriptValue* cell, ScriptValue* in, int32_t arrayIndex)
{
    const uint32_t flags = cell->Kind() == KIND_UNSET ? kNewGlobalFlags : cell->flags;
    GC_PushOwner(owner);
    Array_AssignElement(cell, in, arrayIndex);
    GC_PopOwner();
    cell->flags = flags;
}

// The first object of the global scope chain whose cell of the id holds a
// value, with that cell in *cell; null when no object does.
ZQObjectBase* FindScopeHolder(int32_t id, ScriptValue** cell)
{
    for (ZQObjectBase* scope = GlobalScope; scope != nullptr; scope = scope->outerScope) {
        ScriptValue* found = VariableCell(scope, id);
        if (found == nullptr || found->Kind() == KIND_UNSET) continue;
        *cell = found;
        return scope;
    }
    return nullptr;
}

// Grows the flag array to count bytes, the new ones cleared. False, with
// the array unchanged, when no memory is left.
bool GrowGlobalVarFlags(int32_t count)
{
    void* block = MemoryManager_Realloc(GlobalVarFlags.flags, uint64_t(count), __FILE__, __LINE__);
    if (block == nullptr) return false;
    auto* bytes = static_cast<uint8_t*>(block);
    memset(bytes + GlobalVarFlags.count, 0, size_t(count - GlobalVarFlags.count));
    GlobalVarFlags = SGlobalVarFlags{count, bytes};
    return true;
}

}  // namespace

// ============================================================ access by id ===

ScriptValue* Variable_GetSlotCell(ZQObjectBase* object, int32_t slotId)
{
    if (slotId < 0) return nullptr;
    if (object->slots != nullptr && uint32_t(slotId) < object->slotCapacity) return &object->slots[slotId];
    return object->GetVariableRef(slotId);
}

bool Variable_GetValue(ZQObjectBase* object, int32_t id, int32_t arrayIndex, ScriptValue* out)
{
    if (const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(id)) return entry->getter(object, arrayIndex, out);
    ScriptValue* cell = VariableCell(object, id);
    return cell != nullptr && Array_GetElement(out, cell, arrayIndex);
}

bool Variable_SetValue(ZQObjectBase* object, int32_t id, int32_t arrayIndex, ScriptValue* in)
{
    if (const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(id))
        return entry->canSet && entry->setter(object, arrayIndex, in);
    ScriptValue* cell = VariableCell(object, id);
    if (cell == nullptr) return false;
    Array_AssignElement(cell, in, arrayIndex);
    return true;
}

// ========================================================= global access ===

void Variable_SetGlobalFallback(TVariableGlobalFallback fallback)
{
    s_globalFallback = fallback;
}

bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, ScriptValue* out)
{
    ScriptValue* cell = VariableCell(GlobalObject, id);
    if (cell == nullptr) return false;
    const bool read = Array_GetElement(out, cell, arrayIndex);
    if (out->Kind() == KIND_UNSET && MakeFunctionReference(id, out)) return true;
    return read;
}

bool Variable_SetGlobal(int32_t id, int32_t arrayIndex, ScriptValue* in)
{
    ScriptValue* cell = VariableCell(GlobalObject, id);
    if (cell == nullptr) return false;
    AssignKeepingFlags(GlobalObject, cell, in, arrayIndex);
    return true;
}

// A failed element read leaves the number 0, which ends the search at that
// object: the answer is false only there.
bool Variable_ScopeGet(int32_t id, int32_t arrayIndex, ScriptValue* out)
{
    *out = ScriptValue::Unset();
    for (ZQObjectBase* scope = GlobalScope; scope != nullptr; scope = scope->outerScope) {
        ScriptValue* cell = VariableCell(scope, id);
        if (cell == nullptr) continue;
        const bool read = Array_GetElement(out, cell, arrayIndex);
        if (out->Kind() == KIND_UNSET) continue;
        if (IsAccessorPair(out)) CallAccessorGetter(scope, out->obj, out);
        return read;
    }
    MakeFunctionReference(id, out);
    return true;
}

bool Variable_ScopeSet(int32_t id, int32_t arrayIndex, ScriptValue* in)
{
    ScriptValue* cell = nullptr;
    ZQObjectBase* target = FindScopeHolder(id, &cell);
    if (target == nullptr) {
        target = GlobalScope;
        cell = VariableCell(target, id);
    }
    if (cell == nullptr) return false;
    if (IsAccessorPair(cell))
        CallAccessorSetter(target, cell->obj, in);
    else
        AssignKeepingFlags(target, cell, in, arrayIndex);
    return true;
}

bool Variable_ScopeDelete(int32_t id, int32_t)
{
    ScriptValue* cell = nullptr;
    ZQObjectBase* holder = FindScopeHolder(id, &cell);
    if (holder == nullptr) return true;
    if ((cell->flags & VALUE_FLAG_CONFIGURABLE) == 0) return false;
    GC_PushOwner(holder);
    *cell = ScriptValue::Unset();
    GC_PopOwner();
    return true;
}

// ========================================================== global marks ===

void Variable_ResetGlobalVarFlags()
{
    Variable_FreeGlobalVarFlags();
    GrowGlobalVarFlags(kGlobalVarFlagsStart);
}

void Variable_MarkGlobalVar(int32_t id)
{
    const int32_t slot = SlotOf(id);
    if (slot < 0) return;
    if (slot >= GlobalVarFlags.count) {
        const int64_t steps = (int64_t(slot) - GlobalVarFlags.count) / kGlobalVarFlagsStep + 1;
        if (!GrowGlobalVarFlags(int32_t(GlobalVarFlags.count + steps * kGlobalVarFlagsStep))) return;
    }
    GlobalVarFlags.flags[slot] = 1;
}

bool Variable_IsGlobalVar(int32_t id)
{
    const int32_t slot = SlotOf(id);
    return slot >= 0 && slot < GlobalVarFlags.count && GlobalVarFlags.flags[slot] != 0;
}

void Variable_FreeGlobalVarFlags()
{
    MemoryManager_Free(GlobalVarFlags.flags);
    GlobalVarFlags = SGlobalVarFlags{0, nullptr};
}
