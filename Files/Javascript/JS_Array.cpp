#include "Javascript/JS_Array.h"

#include <cmath>
#include <cstring>

#include "Base/Array.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Accessor.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Limits.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"
#include "Javascript/JS_StandardObjects.h"

ZQObjectBase* JS_ArrayLengthAccessor = nullptr;

namespace {

constexpr const char* kRangeText = "NoMessage";
// The class name this file gives Arrays: the test for an Array compares
// the address before the text.
constexpr const char* kArrayClass = "Array";
// Slots a literal reserves so that small literals grow without moving.
constexpr int32_t kLiteralCapacity = 8;

ZQObjectBase* AsObject(CInstance* self)
{
    return reinterpret_cast<ZQObjectBase*>(self);
}

bool IsArray(const ZQObjectBase* object)
{
    if (object == nullptr || object->className == nullptr) return false;
    return object->className == kArrayClass || strcmp(object->className, kArrayClass) == 0;
}

void SetObjectResult(ScriptValue* result, ZQObjectBase* object)
{
    if (result->HoldsOwningKind()) ScriptValue_Free(result);
    *result = ScriptValue();
    if (object == nullptr) return;
    result->kind = KIND_OBJECT;
    result->obj = object;
}

// JS_SetKeyObject for a key the holder's map does not hold yet: the cell
// is added without a lookup and takes the child as it is.
void SetNewKey(ZQObjectBase* holder, int32_t key, ZQObjectBase* child, uint32_t attributes)
{
    ScriptValue* cell = holder->AddNewProperty(key);
    if (cell == nullptr) return;
    cell->obj = child;
    cell->flags = attributes;
    cell->kind = KIND_OBJECT;
    GC_WriteBarrier(holder);
}

// JS_SetKeyObject on a new object, which holds at most its "length"
// (under lengthKey, -1 when it has none).
void SetKey(ZQObjectBase* holder, int32_t key, int32_t lengthKey, ZQObjectBase* child, uint32_t attributes)
{
    if (key == lengthKey) return JS_SetKeyObject(holder, key, child, attributes);
    SetNewKey(holder, key, child, attributes);
}

// A name every new Array stores, with its instance key as last found;
// the key holds until the instance names change.
struct SArrayName {
    const char* name;
    uint32_t epoch;
    int32_t key;  // -1: not found yet
};

SArrayName LengthName = {"length", 0, -1};
SArrayName ConstructorName = {"constructor", 0, -1};

// JS_NameKey of the name (the same for every object but the global one).
int32_t ArrayNameKey(ZQObjectBase* holder, SArrayName& name)
{
    if (name.key >= 0 && name.epoch == Code_Variable_InstanceMapEpoch) return name.key;
    name.key = JS_NameKey(holder, name.name);
    name.epoch = Code_Variable_InstanceMapEpoch;
    return name.key;
}

// AddObjectProperty on a new, extensible object holding nothing under
// the name yet, by the name's key when the name has one; answers that key.
int32_t SetNamed(ZQObjectBase* holder, SArrayName& name, ZQObjectBase* child, uint32_t attributes)
{
    const int32_t key = ArrayNameKey(holder, name);
    if (key < 0) {
        holder->AddObjectProperty(name.name, child, attributes);
        return ArrayNameKey(holder, name);
    }
    SetNewKey(holder, key, child, attributes);
    return key;
}

ZQObjectBase* LengthAccessor()
{
    if (JS_ArrayLengthAccessor == nullptr)
        JS_ArrayLengthAccessor = JS_NewFunctionAccessor(JS_Array_GetLength, JS_Array_SetLength);
    return JS_ArrayLengthAccessor;
}

// The companion in key 0: a plain object whose "constructor" is the Array.
void GiveCompanion(ZQObjectBase* array, int32_t lengthKey)
{
    ZQObjectBase* companion = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
    if (companion == nullptr) return;
    companion->prototype = JS_ObjectPrototype;
    companion->className = "Object";
    SetKey(array, kJSKeyPrototype, lengthKey, companion, 0);
    SetNamed(companion, ConstructorName, array, kJSAttributesHidden);
}

// Every new Array's map holds the same three keys ("length", the
// companion's and the element store's): a model map of them, filled by
// Insert as the one-by-one adds would fill it, lets a new Array take all
// three in one copy. The model holds for the "length" key it was made
// with; role[j] is which of the three the j-th occupied slot holds.
enum : int32_t { kRoleLength, kRoleCompanion, kRoleElements, kRoles };

struct SArrayModel {
    CPropertyMap* map;
    int32_t lengthKey;
    int32_t positions[kRoles];
    int32_t role[kRoles];
};

SArrayModel ArrayModel = {nullptr, -1, {}, {}};

void DropArrayModel()
{
    if (ArrayModel.map == nullptr) return;
    ObjectHeap_KeepMapsWhole(nullptr, nullptr);
    JS_FreeModelMap(ArrayModel.map);
    ArrayModel.map = nullptr;
    ArrayModel.lengthKey = -1;
}

void MakeDeferredCompanion(ZQObjectBase* array, ScriptValue* made);

// The model for the "length" key, made on first need; null when the key
// is one of the unnamed two or without memory.
const SArrayModel* ArrayModelFor(int32_t lengthKey)
{
    if (ArrayModel.map != nullptr && ArrayModel.lengthKey == lengthKey) return &ArrayModel;
    DropArrayModel();
    if (lengthKey < 0 || lengthKey == kJSKeyPrototype || lengthKey == kJSKeyElements) return nullptr;
    // The Arrays made from the model defer their companions.
    ObjectHeap_DeferredMaker = MakeDeferredCompanion;
    const int32_t keys[kRoles] = {lengthKey, kJSKeyPrototype, kJSKeyElements};
    CPropertyMap* map = JS_NewModelMap(keys, kRoles, kObjectPropertyMapSlots, ArrayModel.role, ArrayModel.positions);
    if (map == nullptr) return nullptr;
    ArrayModel.map = map;
    ArrayModel.lengthKey = lengthKey;
    // A dead Array's map is kept with its cells for the next one.
    ObjectHeap_KeepMapsWhole(map, ArrayModel.positions);
    return &ArrayModel;
}

void SetCellObject(ScriptValue* cell, ZQObjectBase* child, uint32_t attributes)
{
    cell->obj = child;
    cell->flags = attributes;
    cell->kind = KIND_OBJECT;
}

// The companion, its "constructor" the Array; null without memory.
ZQObjectBase* NewCompanion(ZQObjectBase* array)
{
    ZQObjectBase* companion = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
    if (companion == nullptr) return nullptr;
    companion->prototype = JS_ObjectPrototype;
    companion->className = "Object";
    SetNamed(companion, ConstructorName, array, kJSAttributesHidden);
    return companion;
}

// The companion a deferred key 0 of an Array stands for, made when a
// look-up first finds that key (the Array is held meanwhile).
void MakeDeferredCompanion(ZQObjectBase* array, ScriptValue* made)
{
    CJSRoot kept(array);
    ZQObjectBase* companion = NewCompanion(array);
    if (companion != nullptr) SetCellObject(made, companion, 0);
}

// A new Array's three keys in one copy of the model, the companion's
// deferred (made by the first look-up of key 0: most Arrays are never
// asked for it), then the element store, stored as soon as it is made.
// False, having added nothing to the Array, when the model cannot be had.
bool FillFromModel(ZQObjectBase* array, ZQObjectBase* pair, int32_t lengthKey, uint32_t slotCount, bool fillSlots,
                   ZQObjectBase** store)
{
    const SArrayModel* model = ArrayModelFor(lengthKey);
    ScriptValue* taken[kRoles];
    if (model == nullptr || !array->AddNewPropertiesLike(*model->map, model->positions, taken)) return false;
    ScriptValue* cells[kRoles];
    for (int32_t j = 0; j < kRoles; ++j) cells[model->role[j]] = taken[j];
    SetCellObject(cells[kRoleLength], pair, kJSAttributesHidden);
    ScriptValue* deferred = cells[kRoleCompanion];
    deferred->obj = array;
    deferred->flags = kObjectDeferredFlags;
    deferred->kind = KIND_UNSET;
    GC_WriteBarrier(array);
    *store = ZQObjectBase::Alloc(slotCount, KIND_UNSET, slotCount > 0, fillSlots);
    if (*store != nullptr) {
        (*store)->slotCount = 0;
        SetCellObject(cells[kRoleElements], *store, 0);
        GC_WriteBarrier(array);
    }
    return true;
}

// The Array in the result, or null without memory.
ZQObjectBase* NewArray(ScriptValue* result, int32_t capacity)
{
    JS_NewArrayObject(result, capacity);
    return result->Kind() == KIND_OBJECT ? result->obj : nullptr;
}

// Stores copies of the values as elements 0 to n - 1 with the attributes.
void FillElements(ZQObjectBase* store, int32_t n, const ScriptValue* values, uint32_t attributes)
{
    for (int32_t i = 0; i < n; ++i)
        if (JS_Array_SetElement(store, i, &values[i])) store->slots[i].flags = attributes;
}

// The constructor's length argument: a whole number from 0 to 2^32 - 1
// (false: RangeError). int32 and int64 are read as unsigned 64-bit values.
bool ConstructorLength(const ScriptValue* argument, int64_t* length)
{
    if (argument->Kind() == KIND_NUMBER) {
        const double d = argument->real;
        if (!(d >= 0 && d <= 4294967295.0) || d != std::trunc(d)) return false;
        *length = int64_t(d);
        return true;
    }
    const uint64_t value = argument->Kind() == KIND_INT32 ? uint64_t(int64_t(argument->i32)) : uint64_t(argument->i64);
    *length = int64_t(value);
    return value <= 0xFFFFFFFFull;
}

bool IsIntegerKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64;
}

}  // namespace

// ================================================================ making ===

void JS_NewArrayObject(ScriptValue* result, int32_t capacity)
{
    JS_NewArrayObjectStore(result, capacity);
}

ZQObjectBase* JS_NewArrayObjectStore(ScriptValue* result, int32_t capacity, bool fillSlots)
{
    SetObjectResult(result, nullptr);
    const uint32_t slots = uint32_t(capacity < 0 ? 0 : capacity > kJSElementLimit ? kJSElementLimit : capacity);
    ZQObjectBase* array = JS_MakePlainObject();
    if (array == nullptr) return nullptr;
    CJSRoot kept(array);
    array->prototype = JS_ArrayPrototype;
    array->className = kArrayClass;
    array->getOwnPropertyHook = JS_Array_GetOwnProperty;
    array->defineOwnPropertyHook = JS_Array_DefineOwnProperty;
    ZQObjectBase* pair = LengthAccessor();
    if (pair != nullptr) {
        ZQObjectBase* store = nullptr;
        const int32_t key = ArrayNameKey(array, LengthName);
        if (key >= 0 && FillFromModel(array, pair, key, slots, fillSlots, &store)) {
            if (store == nullptr) return nullptr;
            // Cleared on entry: the Array goes straight in.
            result->kind = KIND_OBJECT;
            result->obj = array;
            return store;
        }
    }
    const int32_t lengthKey = pair != nullptr ? SetNamed(array, LengthName, pair, kJSAttributesHidden) : -1;
    GiveCompanion(array, lengthKey);
    ZQObjectBase* store = ZQObjectBase::Alloc(slots, KIND_UNSET, slots > 0);
    if (store == nullptr) return nullptr;
    store->slotCount = 0;
    SetKey(array, kJSKeyElements, lengthKey, store, 0);
    SetObjectResult(result, array);
    return store;
}

void JS_Array_ResetModel()
{
    DropArrayModel();
}

ZQObjectBase* JS_Array_ElementStore(ZQObjectBase* array)
{
    if (!IsArray(array)) return nullptr;
    // JS_PeekKey without its check for a deferred value: key 1 never is one.
    const ScriptValue* cell = nullptr;
    if (array->slots != nullptr && uint32_t(kJSKeyElements) < array->slotCapacity) {
        cell = &array->slots[kJSKeyElements];
    } else if (array->properties != nullptr) {
        ScriptValue* const* found = array->properties->FindAsIs(kJSKeyElements);
        cell = found != nullptr ? *found : nullptr;
    }
    return cell != nullptr && cell->Kind() == KIND_OBJECT ? cell->obj : nullptr;
}

// ================================================================ length ===

void JS_Array_GetLength(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    const ZQObjectBase* store = JS_Array_ElementStore(AsObject(self));
    ScriptValue_Free(result);
    *result = ScriptValue::FromReal(store != nullptr ? double(store->slotCount) : 0.0);
}

void JS_Array_SetLength(ScriptValue*, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ZQObjectBase* array = AsObject(self);
    if (argumentCount < 1 || JS_Array_ElementStore(array) == nullptr) return;
    const double wanted = ZQGetReal(arguments, 0);
    // NaN reads as 0, as the unsigned getter reads it; negative lengths and
    // lengths past the limit are refused before anything moves.
    const double length = std::isnan(wanted) ? 0.0 : std::trunc(wanted);
    if (length < 0 || length > double(kJSElementLimit) || !JS_Array_Resize(array, int64_t(length)))
        JS_ThrowRangeError(kRangeText);
}

bool JS_Array_Resize(ZQObjectBase* array, int64_t length)
{
    ZQObjectBase* store = JS_Array_ElementStore(array);
    if (store == nullptr || length < 0 || length > kJSElementLimit) return false;
    const uint32_t wanted = uint32_t(length);
    const uint32_t capacity = store->slots != nullptr ? store->slotCapacity : 0;
    if (wanted != capacity && !JS_ElementStore_Reallocate(store, wanted)) return false;
    for (uint32_t k = capacity; k < wanted; ++k) store->slots[k] = ScriptValue();
    for (uint32_t k = store->slotCount; k < wanted; ++k)
        if (store->slots[k].Kind() == KIND_UNSET) store->slots[k] = ScriptValue();
    store->slotCount = wanted;
    return true;
}

// ================================================================= hooks ===

void JS_Array_GetOwnProperty(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    int64_t index = 0;
    const ZQObjectBase* store = JS_Array_ElementStore(object);
    // An object that only inherits the hook (its prototype is an Array)
    // keeps index names in its map.
    if (store == nullptr || !JS_IndexName(name, true, &index)) return JS_DefaultGetOwnProperty(object, out, name);
    *out = ScriptValue::Unset();
    // A borrowed view, as every get-own-property hook gives.
    if (index < int64_t(store->slotCount)) memcpy(static_cast<void*>(out), &store->slots[index], sizeof *out);
}

int32_t JS_Array_DefineOwnProperty(ZQObjectBase* object, const char* name, ScriptValue* descriptor, bool throwFlag)
{
    int64_t index = 0;
    ZQObjectBase* store = JS_Array_ElementStore(object);
    if (store == nullptr || !JS_IndexName(name, true, &index))
        return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
    const bool existing = index < int64_t(store->slotCount);
    // A frozen element or a sealed Array refuses, as the map's cells do.
    const bool refused = existing ? (store->slots[index].flags & VALUE_FLAG_WRITABLE) == 0 : !object->IsExtensible();
    if (refused) return throwFlag ? kJSDefineRefusedThrow : kJSDefineRefused;
    if (JS_Array_SetElement(store, index, descriptor)) return kJSDefineDone;
    JS_ThrowRangeError(kRangeText);
    return kJSDefineRefused;
}

// ========================================================== constructor ===

void JS_Array_Construct(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    if (argumentCount == 1 && IsIntegerKind(arguments[0].Kind())) {
        int64_t length = 0;
        // A refused length leaves the result as the caller passed it.
        if (!ConstructorLength(&arguments[0], &length) || length > kJSElementLimit)
            return JS_ThrowRangeError(kRangeText);
        ScriptValue made;
        ZQObjectBase* array = NewArray(&made, int32_t(length));
        if (array == nullptr || !JS_Array_Resize(array, length)) return;
        ScriptValue_Free(result);
        memcpy(static_cast<void*>(result), &made, sizeof made);
        return;
    }
    ZQObjectBase* array = NewArray(result, argumentCount);
    if (array == nullptr) return;
    FillElements(JS_Array_ElementStore(array), argumentCount, arguments, kJSAttributesHidden);
}

void JS_Array_IsArray(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    const bool isArray = argumentCount > 0 && arguments[0].Kind() == KIND_OBJECT && IsArray(arguments[0].obj);
    ScriptValue_Free(result);
    *result = ScriptValue::FromBool(isArray);
}

// ================================================================ literals ===

void JS_Builtin_NewArray(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    const int32_t capacity = argumentCount > kLiteralCapacity ? argumentCount : kLiteralCapacity;
    ZQObjectBase* array = NewArray(result, capacity);
    if (array == nullptr) return;
    FillElements(JS_Array_ElementStore(array), argumentCount, arguments, kJSAttributesAll);
}

void JS_Builtin_NewLCLArray(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ScriptValue_Free(result);
    *result = ScriptValue();
    RefCountedArray* record = Array_Create(result);
    if (record == nullptr) return;
    result->kind = KIND_ARRAY;
    result->arr = record;
    GC_PushOwner(nullptr);
    for (int32_t i = argumentCount - 1; i >= 0; --i) Array_SetElement(result, &arguments[i], i);
    GC_PopOwner();
}
