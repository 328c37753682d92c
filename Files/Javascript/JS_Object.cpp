/*
 * Reads, defines and deletes the properties of script objects, and builds the plain and function
 * objects the runtime starts from. An operation enters through a dispatcher, which picks a hook
 * along the prototype chain and falls back to the default one here. A default definition first
 * reads the current property back through JS_GetOwnProperty, then either adds it or has
 * RedefinedFlags judge the change before the cell is written. Reads hand out bit copies that own
 * nothing, so a value must be copied with a reference before its cell changes. Refusals come back
 * as codes, and raising is left to the caller, except for a strict delete.
 */
#include "Javascript/JS_Object.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_StandardObjects.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kStrictDeleteText = "Trying to delete a non-configurable variable in a strict mode script.";

// A bit copy: no reference is taken and nothing `to` held is released.
void RawCopy(ScriptValue* to, const ScriptValue* from)
{
    memcpy(static_cast<void*>(to), from, sizeof *to);
}

void MakeUnset(ScriptValue* value)
{
    // Nothing is released here, so whatever the value held must already have been freed or have
    // been only borrowed.
    value->i64 = 0;
    value->flags = 0;
    value->kind = KIND_UNSET;
}

// The hooks an object uses: its own, else the nearest up its chain.
template <typename THook>
THook ChainHook(const ZQObjectBase* object, THook ZQObjectBase::*hook)
{
    // The walk begins at the object itself, so its own hook wins over an inherited one.
    for (const ZQObjectBase* o = object; o != nullptr; o = o->prototype)
        if (o->*hook != nullptr) return o->*hook;
    return nullptr;
}

bool IsAbsent(const ScriptValue* value)
{
    return value->Kind() == KIND_UNSET || value->Kind() == KIND_UNDEFINED;
}

bool HasElementStore(const ZQObjectBase* object)
{
    const char* name = object->className;
    return name != nullptr && (strcmp(name, "Array") == 0 || strcmp(name, "Arguments") == 0);
}

// Replaces what a cell holds by a copy of the value (references taken)
// with the given attributes.
void StoreInto(ZQObjectBase* owner, ScriptValue* cell, const ScriptValue* value, uint32_t attributes)
{
    // The reference is taken before the cell changes because `value` may be a borrowed view of
    // this same cell, as when a property is redefined with its own value and fewer attributes.
    // Without it, Assign could release the value while it is still being copied.
    ScriptValue held = ScriptValue::Unset();
    ScriptValue_Hold(&held, value);
    GC_PushOwner(owner);
    cell->Assign(held);
    GC_PopOwner();
    // Set after the Assign, so that the wanted attributes stand whatever flags came along with the
    // value.
    cell->flags = attributes;
    GC_WriteBarrier(owner);
}

// ------------------------------------------------------------ deletes ---

// An index name of an object with an element store: element i made
// undefined when it lies below the store's count.
void DeleteElement(ZQObjectBase* object, ScriptValue* out, int64_t index)
{
    // The elements live in a separate object kept under kJSKeyElements; a holder of another kind
    // means there is no store, and the delete answers false.
    ScriptValue* holder = JS_PeekKey(object, kJSKeyElements);
    ZQObjectBase* store = holder != nullptr && holder->Kind() == KIND_OBJECT ? holder->obj : nullptr;
    if (store == nullptr || index >= int64_t(store->slotCount)) {
        out->real = 0.0;
        return;
    }
    // The cast loses nothing: JS_IndexName accepts only values below 2^31. The store's count is
    // left as it was, so deleting element 1 of 3 leaves three elements with an undefined one in
    // the middle.
    ScriptValue* element = JS_KeyCell(store, int32_t(index));
    if (element != nullptr) {
        *element = ScriptValue();
    }
    out->real = 1.0;
}

// ------------------------------------------------------------ defines ---

// What a define refusal answers.
int32_t Refuse(bool throwFlag)
{
    return throwFlag ? kJSDefineRefusedThrow : kJSDefineRefused;
}

// The function a pair keeps under the key; null when absent.
ZQObjectBase* PairPart(const ScriptValue* pair, int32_t key)
{
    const ScriptValue* cell = JS_PeekKey(pair->obj, key);
    if (cell == nullptr || cell->Kind() == KIND_UNSET || cell->Kind() == KIND_UNDEFINED) return nullptr;
    return cell->obj;
}

// Whether a pair's getter or setter names another function than the
// other pair's; unset and a null function are the same absence.
bool PartsDiffer(const ScriptValue* a, const ScriptValue* b, int32_t key)
{
    // Functions are compared by identity, so two separate functions with the same body count as
    // different.
    return PairPart(a, key) != PairPart(b, key);
}

// Step of a redefinition of an existing property: the attributes to store,
// or false when refused.
bool RedefinedFlags(const ScriptValue* current, const ScriptValue* wanted, uint32_t* flags)
{
    const bool configurable = (current->flags & VALUE_FLAG_CONFIGURABLE) != 0;
    const uint32_t keep = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE;
    // A property that is not configurable cannot gain attributes here: with current flags 1
    // (enumerable), a descriptor asking for 3 is refused because it adds the configurable bit.
    if (!configurable) {
        if ((wanted->flags & VALUE_FLAG_CONFIGURABLE) != 0) return false;
        if ((wanted->flags & VALUE_FLAG_ENUMERABLE) != 0 && (current->flags & VALUE_FLAG_ENUMERABLE) == 0) return false;
    }
    *flags = wanted->flags;
    const bool currentAccessor = JS_IsAccessorPair(current);
    const bool wantedAccessor = JS_IsAccessorPair(wanted);
    // Changing between data and accessor keeps the enumerable and configurable bits only where
    // both sides have them, while the other bits come from the descriptor. With current flags 6
    // and wanted 7 the result is 4 | (7 & 6 & 3) = 6, so enumerable is dropped. The flags matter
    // only when the answer is true.
    if (currentAccessor != wantedAccessor) {
        *flags = (wanted->flags & ~keep) | (wanted->flags & current->flags & keep);
        return configurable;
    }
    if (currentAccessor)
        return configurable || !(PartsDiffer(current, wanted, kJSKeyGetter) || PartsDiffer(current, wanted, kJSKeySetter));
    // Writable is enough to accept a new value, and also to give up writable itself: current flags
    // 5 with wanted 1 is stored, and from then on a different value is refused by the line below.
    if (configurable || (current->flags & VALUE_FLAG_WRITABLE) != 0) return true;
    return (wanted->flags & VALUE_FLAG_WRITABLE) == 0 && JS_SameValue(current, wanted);
}

int32_t AddAbsent(ZQObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag)
{
    // Checked before a slot is asked for, so a refused definition leaves no new cell on the
    // object.
    if (!object->IsExtensible()) return Refuse(throwFlag);
    const int32_t key = Code_Variable_FindOrAddSlot(object, name);
    ScriptValue* cell = key >= 0 ? JS_KeyCell(object, key) : nullptr;
    if (cell == nullptr) return Refuse(throwFlag);
    StoreInto(object, cell, descriptor, descriptor->flags);
    return kJSDefineDone;
}

int32_t StoreRedefined(ZQObjectBase* object, const char* name, const ScriptValue* descriptor, uint32_t flags)
{
    const int32_t key = Code_Variable_FindSlot(object, name);
    if (key < 0) {
        object->AddValueProperty(name, descriptor, flags);
        return kJSDefineDone;
    }
    ScriptValue* cell = JS_KeyCell(object, key);
    if (cell != nullptr) StoreInto(object, cell, descriptor, flags);
    return kJSDefineDone;
}

// The collector's current owner for a whole definition.
class COwnerScope {
public:
    // Tying the pop to the destructor keeps the collector's owner stack balanced on every return
    // path of the definition.
    explicit COwnerScope(ZQObjectBase* owner) { GC_PushOwner(owner); }
    ~COwnerScope() { GC_PopOwner(); }
    // A copy would pop the owner a second time, so copying is ruled out.
    COwnerScope(const COwnerScope&) = delete;
    COwnerScope& operator=(const COwnerScope&) = delete;
};

void SetupObject(ZQObjectBase* object, ZQObjectBase* prototype, const char* className)
{
    object->prototype = prototype;
    object->className = className;
    // Or-ed in, so flags the allocation already set are kept.
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    object->getOwnPropertyHook = JS_DefaultGetOwnProperty;
    object->deleteHook = JS_DefaultDelete;
    object->defineOwnPropertyHook = JS_DefaultDefineOwnProperty;
}

}  // namespace

// ================================================================ names ===

bool JS_IndexName(const char* name, bool emptyIsIndex, int64_t* index)
{
    if (name == nullptr || (name[0] == '\0' && !emptyIsIndex)) return false;
    int64_t value = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        // Tested after each digit, so the value stays far below the int64 range however long the
        // name is. "2147483647" passes, while "2147483648" fails at its last digit. *index is
        // written only on success, and leading zeros are accepted: "007" gives 7.
        if (value >= kJSIndexLimit) return false;
    }
    *index = value;
    return true;
}

ScriptValue* JS_PeekKey(ZQObjectBase* object, int32_t key)
{
    if (object == nullptr || key < 0) return nullptr;
    // The bound is the slot capacity, not the count, so the cell returned may be unset; callers
    // test its kind. A key past the capacity falls through to the property map.
    if (object->slots != nullptr && uint32_t(key) < object->slotCapacity) return &object->slots[key];
    if (object->properties == nullptr) return nullptr;
    ScriptValue** found = object->properties->Find(key);
    return found != nullptr ? *found : nullptr;
}

ScriptValue* JS_KeyCell(ZQObjectBase* object, int32_t key)
{
    if (object == nullptr || key < 0) return nullptr;
    if (object->slots != nullptr && uint32_t(key) < object->slotCapacity) return &object->slots[key];
    return object->GetOrAddProperty(key);
}

void JS_SetKeyObject(ZQObjectBase* holder, int32_t key, ZQObjectBase* child, uint32_t attributes)
{
    ScriptValue* cell = JS_KeyCell(holder, key);
    // Without a cell the child is not stored, and the caller is not told.
    if (cell == nullptr) return;
    ScriptValue value;
    value.kind = KIND_OBJECT;
    value.obj = child;
    GC_PushOwner(holder);
    cell->Assign(value);
    GC_PopOwner();
    cell->flags = attributes;
    GC_WriteBarrier(holder);
}

// ======================================================== default hooks ===

void JS_DefaultGetOwnProperty(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    // Overwrites `out` without releasing it, so callers pass a view or a value that owns nothing.
    MakeUnset(out);
    if (object->properties == nullptr) return;
    // A name nobody registered is on no object, so the lookup registers
    // nothing.
    const int32_t key = JS_NameKey(object, name);
    if (key < 0) return;
    ScriptValue** found = object->properties->Find(key);
    if (found != nullptr) RawCopy(out, *found);
}

void JS_DefaultDelete(ZQObjectBase* object, ScriptValue* out, const char* name, bool strict)
{
    // A bool keeps its value in the real field, so the kind is set once here and each later path
    // only writes 0.0 or 1.0.
    out->i64 = 0;
    out->flags = 0;
    out->kind = KIND_BOOL;
    int64_t index = 0;
    // An index name on such an object is settled by the element store alone: deleting "12" from an
    // Array of three elements answers false without a look at the property map.
    if (HasElementStore(object) && JS_IndexName(name, false, &index)) return DeleteElement(object, out, index);
    out->real = 1.0;
    const int32_t key = Code_Variable_FindSlot(object, name);
    // Peeked rather than fetched with JS_KeyCell, because a delete must not create the cell it is
    // looking for.
    ScriptValue* cell = key >= 0 ? JS_PeekKey(object, key) : nullptr;
    if (cell == nullptr || cell->Kind() == KIND_UNSET) return;
    if ((cell->flags & VALUE_FLAG_CONFIGURABLE) == 0) {
        out->real = 0.0;
        if (strict) JS_ThrowTypeError(kStrictDeleteText);
        return;
    }
    // The cell stays in its slot or map entry and is only marked unset, which lookups treat as no
    // property. Freeing comes first, since MakeUnset would otherwise wipe the pointer that has to
    // be released.
    ScriptValue_Free(cell);
    MakeUnset(cell);
}

int32_t JS_DefaultDefineOwnProperty(ZQObjectBase* object, const char* name, ScriptValue* descriptor, bool throwFlag)
{
    COwnerScope owner(object);
    SJSView current;
    // Goes through the dispatcher, so an object with its own read hook decides for itself what its
    // current property is.
    JS_GetOwnProperty(object, &current.value, name);
    // An undefined value counts as absent too, so defining over one takes this path and needs an
    // extensible object.
    if (IsAbsent(&current.value)) return AddAbsent(object, name, descriptor, throwFlag);
    if (descriptor->Kind() == KIND_UNSET) return kJSDefineDone;
    // Repeating an identical definition succeeds even on a locked property, because this test
    // comes before the attribute rules.
    if (descriptor->flags == current.value.flags && JS_SameValue(descriptor, &current.value)) return kJSDefineDone;
    uint32_t flags = 0;
    if (!RedefinedFlags(&current.value, descriptor, &flags)) return Refuse(throwFlag);
    return StoreRedefined(object, name, descriptor, flags);
}

// =========================================================== dispatchers ===

void JS_GetOwnProperty(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    const TGetOwnPropertyHook hook = ChainHook(object, &ZQObjectBase::getOwnPropertyHook);
    (hook != nullptr ? hook : JS_DefaultGetOwnProperty)(object, out, name);
}

void JS_GetOwnPropertyByKey(ZQObjectBase* object, ScriptValue* out, const char* name, int32_t key)
{
    const TGetOwnPropertyHook hook = ChainHook(object, &ZQObjectBase::getOwnPropertyHook);
    // An Array reads names that are no index from its map, as the default
    // lookup does.
    int64_t index = 0;
    // The empty name counts as an index in this test, so it is left to the Array hook instead of
    // being read from the map.
    if (hook != nullptr && hook != JS_DefaultGetOwnProperty &&
        (hook != JS_Array_GetOwnProperty || JS_IndexName(name, true, &index)))
        return hook(object, out, name);
    MakeUnset(out);
    if (object->properties == nullptr || key < 0) return;
    ScriptValue** found = object->properties->Find(key);
    if (found != nullptr) RawCopy(out, *found);
}

bool JS_ReadsByDefault(const ZQObjectBase* object)
{
    const TGetOwnPropertyHook hook = ChainHook(object, &ZQObjectBase::getOwnPropertyHook);
    return hook == nullptr || hook == JS_DefaultGetOwnProperty;
}

bool JS_DefinesByDefault(const ZQObjectBase* object)
{
    const TDefineOwnPropertyHook hook = ChainHook(object, &ZQObjectBase::defineOwnPropertyHook);
    return hook == nullptr || hook == JS_DefaultDefineOwnProperty;
}

void JS_StoreOwnByKey(ZQObjectBase* object, int32_t key, const ScriptValue* value)
{
    ScriptValue* cell = JS_PeekKey(object, key);
    // Neither writable nor extensible is checked, so the caller must already know the store is
    // allowed. A key without a cell is ignored.
    if (cell != nullptr) StoreInto(object, cell, value, cell->flags);
}

int32_t JS_DefineOwnProperty(ZQObjectBase* object, const char* name, ScriptValue* descriptor, bool throwFlag)
{
    const TDefineOwnPropertyHook hook = ChainHook(object, &ZQObjectBase::defineOwnPropertyHook);
    return (hook != nullptr ? hook : JS_DefaultDefineOwnProperty)(object, name, descriptor, throwFlag);
}

void JS_DeleteProperty(ZQObjectBase* object, ScriptValue* out, const char* name, bool strict)
{
    const TDeleteHook hook = ChainHook(object, &ZQObjectBase::deleteHook);
    (hook != nullptr ? hook : JS_DefaultDelete)(object, out, name, strict);
}

void JS_Object_GetProperty(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    // Unlike the hooks, this releases `out` first, so it must be passed an initialised value.
    ScriptValue_Free(out);
    MakeUnset(out);
    SJSView view;
    for (ZQObjectBase* o = object; o != nullptr; o = o->prototype) {
        JS_GetOwnProperty(o, &view.value, name);
        // Only unset sends the search on to the prototype; an own property holding undefined ends
        // it and hides an inherited one.
        if (view.value.Kind() == KIND_UNSET) continue;
        out->CopyConstruct(view.value);
        return;
    }
}

bool JS_HasProperty(ZQObjectBase* object, const char* name)
{
    ScriptValue found = ScriptValue::Unset();
    JS_Object_GetProperty(object, &found, name);
    return found.Kind() != KIND_UNSET;
}

bool JS_SameValue(const ScriptValue* x, const ScriptValue* y)
{
    // No conversion takes place, so int32 1 and the number 1.0 are not the same value.
    if (x->Kind() != y->Kind()) return false;
    switch (x->Kind()) {
    case KIND_NUMBER:
        if (std::isnan(x->real)) return std::isnan(y->real);
        // The == operator takes 0 and -0 as equal, so the sign bit is compared as well.
        return x->real == y->real && std::signbit(x->real) == std::signbit(y->real);
    case KIND_BOOL: return x->real == y->real;
    case KIND_INT32: return x->i32 == y->i32;
    case KIND_INT64: return x->i64 == y->i64;
    case KIND_STRING: {
        const char* a = ScriptValue_GetText(x);
        const char* b = ScriptValue_GetText(y);
        return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
    }
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_OBJECT:
    case KIND_ACCESSOR: return x->obj == y->obj;
    default: return false;
    }
}

// =============================================================== recipes ===

ZQObjectBase* JS_MakePlainObject()
{
    ZQObjectBase* object = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
    if (object != nullptr) SetupObject(object, JS_ObjectPrototype, "Object");
    return object;
}

void JS_NewPlainObject(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ZQObjectBase* object = JS_MakePlainObject();
    *result = ScriptValue();
    // The result is already undefined at this point, which is what script gets when no object
    // could be made.
    if (object == nullptr) return;
    result->kind = KIND_OBJECT;
    result->obj = object;
}

CScriptRef* JS_MakeFunctionObject(TBuiltinFunction native, int32_t length)
{
    ScriptValue made;
    ScriptValue_CreateMethodObject(&made);
    auto* function = static_cast<CScriptRef*>(made.obj);
    if (function == nullptr) return nullptr;
    SetupObject(function, JS_FunctionPrototype, "Function");
    function->builtin = native;
    function->hasInstanceHook = JS_DefaultHasInstance;
    // Attributes 0 make the length neither enumerable, configurable nor writable.
    function->AddRealProperty("length", length, 0);
    return function;
}

// ================================================================= calls ===

bool JS_IsFunctionObject(const ZQObjectBase* object)
{
    return object != nullptr && object->classKind == OBJECT_KIND_FUNCTION;
}

bool JS_IsCallable(const ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_OBJECT:
        return JS_IsFunctionObject(value->obj);
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL:
    case KIND_UNSET:
        return false;
    default:
        // Kinds not listed above, KIND_ACCESSOR among them, are reported as errors instead of
        // quietly counting as not callable.
        Error_Fatal("unhandled type for JS_IsCallable %d", int(value->Kind()));
        return false;
    }
}

CPropertyMap* JS_NewModelMap(const int32_t* keys, int32_t count, int32_t capacity, int32_t* order,
                             int32_t* positions)
{
    void* block = MemoryManager_Alloc(sizeof(CPropertyMap), __FILE__, __LINE__, false);
    if (block == nullptr) return nullptr;
    auto* model = new (block) CPropertyMap(capacity);
    // A capacity of 0 after construction is taken as a failed allocation, and the model is then
    // given up just as when an Insert fails.
    bool whole = model->Capacity() != 0;
    for (int32_t k = 0; whole && k < count; ++k) whole = model->Insert(keys[k], nullptr);
    if (!whole) {
        JS_FreeModelMap(model);
        return nullptr;
    }
    int32_t j = 0;
    // Turns the map's walking order into indexes of `keys`: for keys {5, 9} walked as 9 then 5,
    // order becomes {1, 0}. The inner search needs no bound because the map holds nothing but keys
    // from that array.
    model->ForEach([&](int32_t key, ScriptValue*) {
        int32_t k = 0;
        while (keys[k] != key) ++k;
        order[j++] = k;
    });
    model->OccupiedSlots(positions);
    return model;
}

void JS_FreeModelMap(CPropertyMap* model)
{
    if (model == nullptr) return;
    // The map was built by placement new in a MemoryManager block, so it is destroyed by hand and
    // its block returned there; a plain delete would use the wrong allocator.
    model->~CPropertyMap();
    MemoryManager_Free(model);
}
