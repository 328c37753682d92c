#include "Javascript/JS_Access.h"

#include <cstring>

#include "Base/Array.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Accessor.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Limits.h"
#include "Javascript/JS_Object.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable.h"

namespace {

constexpr const char* kRefusedWriteText = "NoMessage";

bool IsAbsent(const ScriptValue* value)
{
    return value->Kind() == KIND_UNSET || value->Kind() == KIND_UNDEFINED;
}

// Names natives pass again and again (texts of the program, bytecode
// constants, the texts of short-lived strings whose blocks come back) find
// their instance key without hashing: a two-way cache by the text's
// address. An address may later hold another text, so each entry keeps a
// copy of the text it was made for; an entry made before the instance-name
// map last changed is stale.
constexpr int32_t kNameCacheSets = 256;
constexpr size_t kNameCacheText = 24;

struct SNameCacheEntry {
    const char* address;
    uint32_t epoch;
    int32_t key;
    char text[kNameCacheText];
};

struct SNameCacheSet {
    SNameCacheEntry ways[2];
};

SNameCacheSet NameCache[kNameCacheSets];

// Compares up to the first difference, never reading past either end.
bool SameText(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == '\0') return true;
    }
}

bool Hits(const SNameCacheEntry& entry, const char* name)
{
    return entry.address == name && entry.epoch == Code_Variable_InstanceMapEpoch && SameText(entry.text, name);
}

// The cache's miss: Code_Variable_FindInstanceSlot, the answer entered in
// the set. Names not in the map and long names are not cached. A new entry
// takes the first way and moves the one there to the second.
[[gnu::noinline]] int32_t InstanceKeyMissed(const char* name, SNameCacheSet& set)
{
    const int32_t key = Code_Variable_FindInstanceSlot(name);
    const size_t length = strlen(name);
    if (key < 0 || length >= kNameCacheText) return key;
    set.ways[1] = set.ways[0];
    SNameCacheEntry& entry = set.ways[0];
    entry.address = name;
    entry.epoch = Code_Variable_InstanceMapEpoch;
    entry.key = key;
    memcpy(entry.text, name, length + 1);
    return key;
}

// Code_Variable_FindInstanceSlot through the cache. The hit is inline in
// every caller: it is most of what a property access costs.
[[gnu::always_inline]] inline int32_t InstanceKey(const char* name)
{
    if (name == nullptr) return -1;
    const uintptr_t address = reinterpret_cast<uintptr_t>(name);
    SNameCacheSet& set = NameCache[((address >> 4) ^ (address >> 12)) & (kNameCacheSets - 1)];
    if (Hits(set.ways[0], name)) return set.ways[0].key;
    if (Hits(set.ways[1], name)) return set.ways[1].key;
    return InstanceKeyMissed(name, set);
}

// A name's key, found once for the whole of an operation: the instance
// names serve every object but the global object, which (without the
// collector) keeps names of its own.
class CNameKey {
public:
    explicit CNameKey(const char* name) : m_name(name) {}
    int32_t For(ZQObjectBase* object)
    {
        if (object == GlobalObject && !GC_Enabled) return Code_Variable_FindSlot(object, m_name);
        if (!m_known) {
            m_key = InstanceKey(m_name);
            m_known = true;
        }
        return m_key;
    }
    const char* Name() const { return m_name; }

private:
    const char* m_name;
    int32_t m_key = -1;
    bool m_known = false;
};

// The object's own property of the name, null when it has none (unset):
// for an object read by the default lookup the map's cell itself, else
// the hook's borrowed view, written to *view. Inline in every caller, as
// the name's key is: a call each is a good part of a property access.
[[gnu::always_inline]] inline ScriptValue* OwnProperty(ZQObjectBase* object, CNameKey& key, ScriptValue* view)
{
    if (object->getOwnPropertyHook != JS_DefaultGetOwnProperty && !JS_ReadsByDefault(object)) {
        JS_GetOwnProperty(object, view, key.Name());
        return view->Kind() != KIND_UNSET ? view : nullptr;
    }
    const int32_t k = key.For(object);
    if (object->properties == nullptr || k < 0) return nullptr;
    ScriptValue** found = object->properties->Find(k);
    return found != nullptr && (*found)->Kind() != KIND_UNSET ? *found : nullptr;
}

void OwnView(ZQObjectBase* object, ScriptValue* found, CNameKey& key)
{
    const ScriptValue* own = OwnProperty(object, key, found);
    if (own == nullptr) {
        found->i64 = 0;
        found->flags = 0;
        found->kind = KIND_UNSET;
    } else if (own != found) {
        memcpy(static_cast<void*>(found), own, sizeof *found);
    }
}

// The first object from `object` up the chain whose own lookup finds the
// name, with the found view in *found; null when none does.
ZQObjectBase* FindOnChain(ZQObjectBase* object, CNameKey& key, ScriptValue* found)
{
    for (ZQObjectBase* o = object; o != nullptr; o = o->prototype) {
        OwnView(o, found, key);
        if (found->Kind() != KIND_UNSET) return o;
    }
    return nullptr;
}

// Whether an accessor pair holds a function under the key.
bool PairHas(const ScriptValue* pair, int32_t key)
{
    const ScriptValue* cell = JS_PeekKey(pair->obj, key);
    return cell != nullptr && !IsAbsent(cell) && cell->obj != nullptr;
}

bool IsClass(const ZQObjectBase* object, const char* name)
{
    const char* own = object->className;
    return own != nullptr && own[0] == name[0] && strcmp(own, name) == 0;
}

// Kinds whose copy is the bits alone: no reference, no owner, no barrier.
bool IsPlainBits(const ScriptValue* value)
{
    const uint32_t kind = value->Kind();
    return !value->HoldsOwningKind() && kind != KIND_OBJECT && kind != KIND_ACCESSOR;
}

// out, holding nothing, = a copy of the value (references taken).
void CopyOut(ScriptValue* out, const ScriptValue* value)
{
    if (!IsPlainBits(value)) return out->CopyConstruct(*value);
    memcpy(static_cast<void*>(out), value, sizeof *out);
}

// A cell of the owner's map takes a copy of the value and keeps its
// attributes.
void StoreKeepingFlags(ZQObjectBase* owner, ScriptValue* cell, const ScriptValue* value)
{
    if (!IsPlainBits(cell) || !IsPlainBits(value)) {
        ScriptValue held = ScriptValue::Unset();
        ScriptValue_Hold(&held, value);
        const uint32_t flags = cell->flags;
        GC_PushOwner(owner);
        cell->Assign(held);
        GC_PopOwner();
        cell->flags = flags;
        GC_WriteBarrier(owner);
        return;
    }
    cell->i64 = value->i64;
    cell->kind = value->kind;
}

ZQObjectBase* ElementStore(ZQObjectBase* object)
{
    const ScriptValue* cell = JS_PeekKey(object, kJSKeyElements);
    return cell != nullptr && cell->Kind() == KIND_OBJECT ? cell->obj : nullptr;
}

void RaiseIfAsked(bool throwFlag)
{
    if (throwFlag) JS_ThrowTypeError(kRefusedWriteText);
}

void Define(ZQObjectBase* object, const char* name, ScriptValue* copy, bool throwFlag)
{
    if (JS_DefineOwnProperty(object, name, copy, throwFlag) == kJSDefineRefusedThrow) RaiseIfAsked(throwFlag);
}

// Variable i of an Arguments object's element store takes the copy; the
// object's "length" stays as it is.
void ArgumentsWrite(ZQObjectBase* store, int64_t index, const ScriptValue* copy)
{
    ScriptValue held = ScriptValue::Unset();
    ScriptValue_Hold(&held, copy);
    GC_PushOwner(store);
    if (ScriptValue* cell = JS_KeyCell(store, int32_t(index))) {
        cell->Assign(held);
        cell->flags = copy->flags;
    }
    GC_PopOwner();
    GC_WriteBarrier(store);
}

// [[CanPut]] let a non-extensible object write a name that a writable data
// property up its chain holds: the object gets an own copy, attributes 7,
// which its define hook would refuse.
void AddOwnCopy(ZQObjectBase* object, const char* name, const ScriptValue* value)
{
    ScriptValue held = ScriptValue::Unset();
    ScriptValue_Hold(&held, value);
    GC_PushOwner(object);
    if (ScriptValue* cell = JS_KeyCell(object, Code_Variable_FindOrAddSlot(object, name))) {
        cell->Assign(held);
        cell->flags = kJSAttributesAll;
    }
    GC_PopOwner();
    GC_WriteBarrier(object);
}

// An existing own data property of an Array or Arguments object: an index
// name goes to the element store, any other name is redefined with the
// throw flag clear.
void ElementWrite(ZQObjectBase* object, const char* name, ScriptValue* copy, bool arguments)
{
    int64_t index = 0;
    ZQObjectBase* store = ElementStore(object);
    if (store == nullptr || !JS_IndexName(name, true, &index)) {
        JS_DefineOwnProperty(object, name, copy, false);
    } else if (arguments) {
        ArgumentsWrite(store, index, copy);
    } else {
        JS_Array_SetElement(store, index, copy);
    }
}

uint32_t GrownCapacity(uint32_t capacity, int64_t index)
{
    const int64_t grown = int64_t(capacity) * 3 / 2;
    const int64_t wanted = index < grown ? grown : index + 1;
    return uint32_t(wanted < kJSElementLimit ? wanted : kJSElementLimit);
}

}  // namespace

int32_t JS_NameKey(ZQObjectBase* object, const char* name)
{
    CNameKey key(name);
    return key.For(object);
}

void JS_Object_Get(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    if (out->HoldsOwningKind()) ScriptValue_Free(out);
    out->i64 = 0;
    out->flags = 0;
    out->kind = KIND_UNSET;
    SJSView view;
    CNameKey key(name);
    const ScriptValue* found = nullptr;
    for (ZQObjectBase* o = object; o != nullptr && found == nullptr; o = o->prototype)
        found = OwnProperty(o, key, &view.value);
    if (found == nullptr) return;
    if (!JS_IsAccessorPair(found)) return CopyOut(out, found);
    // The getter may change the map the pair was found in.
    SJSView pair;
    memcpy(static_cast<void*>(&pair.value), found, sizeof pair.value);
    out->kind = KIND_UNDEFINED;
    if (PairHas(&pair.value, kJSKeyGetter)) JS_Accessor_Get(object, out, &pair.value);
}

namespace {

// [[CanPut]] with the own view already taken.
bool CanPut(ZQObjectBase* object, const ScriptValue* own, CNameKey& key)
{
    if (!IsAbsent(own)) {
        if (JS_IsAccessorPair(own)) return PairHas(own, kJSKeySetter);
        return (own->flags & VALUE_FLAG_WRITABLE) != 0;
    }
    SJSView found;
    if (object->prototype == nullptr || FindOnChain(object, key, &found.value) == nullptr) return object->IsExtensible();
    if (JS_IsAccessorPair(&found.value) || found.value.Kind() == KIND_UNDEFINED) return object->IsExtensible();
    return (found.value.flags & VALUE_FLAG_WRITABLE) != 0;
}

// An own writable data property of a plain object defined by default: the
// definition would store the value under the property's attributes.
[[gnu::always_inline]] inline bool IsPlainOwnWrite(ZQObjectBase* object, const ScriptValue* own)
{
    return !IsAbsent(own) && !JS_IsAccessorPair(own) && (own->flags & VALUE_FLAG_WRITABLE) != 0 &&
           !IsClass(object, "Array") && !IsClass(object, "Arguments") &&
           (object->defineOwnPropertyHook == JS_DefaultDefineOwnProperty || JS_DefinesByDefault(object));
}

}  // namespace

bool JS_Object_CanPut(ZQObjectBase* object, const char* name)
{
    CNameKey key(name);
    SJSView own;
    OwnView(object, &own.value, key);
    return CanPut(object, &own.value, key);
}

void JS_Object_Put(ZQObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag)
{
    if (object == nullptr) return;
    CNameKey key(name);
    SJSView own;
    ScriptValue* cell = OwnProperty(object, key, &own.value);
    if (cell != nullptr && cell != &own.value && object->slots == nullptr && IsPlainOwnWrite(object, cell))
        return StoreKeepingFlags(object, cell, value);
    OwnView(object, &own.value, key);
    if (IsPlainOwnWrite(object, &own.value)) return JS_StoreOwnByKey(object, key.For(object), value);
    if (!CanPut(object, &own.value, key)) return RaiseIfAsked(throwFlag);
    SJSView copy;
    memcpy(static_cast<void*>(&copy.value), value, sizeof(ScriptValue));
    if (own.value.Kind() != KIND_UNSET && !JS_IsAccessorPair(&own.value)) {
        copy.value.flags = own.value.flags;
        const bool array = IsClass(object, "Array");
        if (array || IsClass(object, "Arguments")) return ElementWrite(object, name, &copy.value, !array);
        return Define(object, name, &copy.value, throwFlag);
    }
    SJSView found;
    if (FindOnChain(object, key, &found.value) != nullptr && JS_IsAccessorPair(&found.value)) {
        JS_Accessor_Set(object, value, &found.value);
        return;
    }
    copy.value.flags = kJSAttributesAll;
    if (!object->IsExtensible()) return AddOwnCopy(object, name, value);
    Define(object, name, &copy.value, throwFlag);
}

bool JS_ElementStore_Reallocate(ZQObjectBase* store, uint32_t capacity)
{
    const uint32_t old = store->slots != nullptr ? store->slotCapacity : 0;
    for (uint32_t k = capacity; k < old; ++k) ScriptValue_Free(&store->slots[k]);
    if (capacity == 0) {
        MemoryManager_Free(store->slots);
        store->slots = nullptr;
        store->slotCapacity = 0;
        store->slotCount = 0;
        return true;
    }
    auto* block =
        static_cast<ScriptValue*>(MemoryManager_Alloc(uint64_t(capacity) * sizeof(ScriptValue), __FILE__, __LINE__, true));
    if (block == nullptr) return false;
    const uint32_t kept = old < capacity ? old : capacity;
    if (kept > 0) memcpy(static_cast<void*>(block), store->slots, size_t(kept) * sizeof(ScriptValue));
    for (uint32_t k = 0; k < kept; ++k)
        if (block[k].Kind() == KIND_ARRAY && block[k].arr != nullptr && block[k].arr->owner == &store->slots[k])
            block[k].arr->owner = &block[k];
    for (uint32_t k = kept; k < capacity; ++k) block[k] = ScriptValue::Unset();
    MemoryManager_Free(store->slots);
    store->slots = block;
    store->slotCapacity = capacity;
    if (store->slotCount > capacity) store->slotCount = capacity;
    return true;
}

bool JS_Array_SetElement(ZQObjectBase* store, int64_t index, const ScriptValue* value)
{
    if (store == nullptr || index < 0 || index >= kJSIndexLimit || index >= kJSElementLimit) return false;
    ScriptValue held = ScriptValue::Unset();
    ScriptValue_Hold(&held, value);
    const uint32_t capacity = store->slots != nullptr ? store->slotCapacity : 0;
    if (index >= int64_t(capacity) && !JS_ElementStore_Reallocate(store, GrownCapacity(capacity, index))) {
        return false;
    }
    GC_PushOwner(store);
    for (uint32_t k = store->slotCount; int64_t(k) < index; ++k)
        if (store->slots[k].Kind() == KIND_UNSET) store->slots[k] = ScriptValue();
    if (index >= int64_t(store->slotCount)) store->slotCount = uint32_t(index + 1);
    store->slots[index].Assign(held);
    store->slots[index].flags = kJSAttributesHidden;
    GC_PopOwner();
    GC_WriteBarrier(store);
    return true;
}
