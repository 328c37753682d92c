#include "Javascript/JS_ObjectCtor.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Accessor.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"
#include "Javascript/JS_Special.h"
#include "Platform/Console.h"
#include "Variable/Variable.h"

namespace {

constexpr const char* kNoMessage = "NoMessage";
// The enumerable-only mask and the all-properties mask of own listings.
constexpr uint32_t kMaskEnumerable = VALUE_FLAG_ENUMERABLE;
constexpr uint32_t kMaskAll = 0;

ZQObjectBase* AsObject(CInstance* self)
{
    return reinterpret_cast<ZQObjectBase*>(self);
}

void SetObject(ScriptValue* result, ZQObjectBase* object)
{
    if (result->HoldsOwningKind()) ScriptValue_Free(result);
    *result = ScriptValue();
    if (object == nullptr) return;
    result->kind = KIND_OBJECT;
    result->obj = object;
}

void SetBool(ScriptValue* result, bool value)
{
    ScriptValue_Free(result);
    *result = ScriptValue::FromBool(value);
}

void SetNumber(ScriptValue* result, double value)
{
    ScriptValue_Free(result);
    *result = ScriptValue::FromReal(value);
}

// Argument i as an object, or null after raising TypeError "NoMessage".
ZQObjectBase* ObjectArgument(int32_t argumentCount, const ScriptValue* arguments, int32_t i)
{
    if (argumentCount > i && arguments[i].Kind() == KIND_OBJECT && arguments[i].obj != nullptr) return arguments[i].obj;
    JS_ThrowTypeError(kNoMessage);
    return nullptr;
}

// ------------------------------------------------------------ own names ---

// An own name: the map's text (stable for the whole call) or an element's
// index, formatted on demand. record, when set, is the shared string of
// the name (KeyText).
struct SOwnName {
    const char* text;  // null for an element
    uint32_t index;
    uint32_t flags;
    bool accessor;
    RefCountedString* record;
    std::string Name() const { return text != nullptr ? std::string(text) : std::to_string(index); }
};

// One string record per instance key, made the first time a listing
// hands the name out and shared by every listing after it (a record is
// never written while it has another holder, and this table holds one
// reference), so listings copy no text. An entry made before the instance
// names last changed is checked against its key's name again.
struct SKeyText {
    RefCountedString* record;
    uint32_t epoch;
    bool internal;  // the name is one of the runtime's own (IsInternal)
};

// Made once and never destroyed, so that the records it holds at exit stay
// reachable; the runner's shutdown and the reset release them.
std::vector<SKeyText>& KeyTexts = *new std::vector<SKeyText>;

bool SameText(const char* a, const char* b)
{
    return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

bool IsInternal(const char* name)
{
    return name == nullptr || (name[0] == '[' && name[1] == '[' && name[2] != '\0');
}

// The slow half of KeyText: makes or checks the record.
RefCountedString* MakeKeyText(int32_t key);

// The shared record of an instance key's name, or null (no memory, or the
// key has no name).
inline RefCountedString* KeyText(int32_t key)
{
    if (size_t(key) < KeyTexts.size() && Code_NewCodeFormat) {
        const SKeyText& entry = KeyTexts[size_t(key)];
        if (entry.record != nullptr && entry.epoch == Code_Variable_InstanceMapEpoch) return entry.record;
    }
    return MakeKeyText(key);
}

[[gnu::noinline]] RefCountedString* MakeKeyText(int32_t key)
{
    if (key < 0 || !Code_NewCodeFormat) return nullptr;
    if (size_t(key) >= KeyTexts.size()) KeyTexts.resize(size_t(key) + 1, SKeyText{nullptr, 0, false});
    SKeyText& entry = KeyTexts[size_t(key)];
    if (entry.record != nullptr && entry.epoch == Code_Variable_InstanceMapEpoch) return entry.record;
    const char* name = Code_Variable_GetName(kVariableScopeInstance, key + kVariableSlotIdBase);
    if (name == nullptr) return nullptr;
    if (entry.record == nullptr || !SameText(entry.record->text, name)) {
        RefCountedString::Release(entry.record);
        ScriptValue made;
        ScriptValue_CreateString(&made, name);
        entry.record = made.str;
        made.kind = KIND_UNDEFINED;
        if (entry.record == nullptr || entry.record->text == nullptr) return nullptr;
    }
    entry.epoch = Code_Variable_InstanceMapEpoch;
    entry.internal = IsInternal(entry.record->text);
    return entry.record;
}

bool HasElementStore(const ZQObjectBase* object)
{
    const char* name = object->className;
    // Both names begin with 'A': most objects are told apart by one byte.
    return name != nullptr && name[0] == 'A' && (strcmp(name, "Array") == 0 || strcmp(name, "Arguments") == 0);
}

bool Listed(const ScriptValue* value, uint32_t mask)
{
    return value->Kind() != KIND_UNSET && (value->flags & mask) == mask;
}

// The object's own names: elements first, then the property map in its
// order, each passing the mask; into names, emptied first.
void CollectOwnNames(ZQObjectBase* object, uint32_t mask, std::vector<SOwnName>& names)
{
    names.clear();
    const ScriptValue* holder = HasElementStore(object) ? JS_PeekKey(object, kJSKeyElements) : nullptr;
    ZQObjectBase* store = holder != nullptr && holder->Kind() == KIND_OBJECT ? holder->obj : nullptr;
    names.reserve((store != nullptr ? store->slotCount : 0) +
                  uint32_t(object->properties != nullptr ? object->properties->Count() : 0));
    for (uint32_t i = 0; store != nullptr && i < store->slotCount; ++i) {
        const ScriptValue* element = JS_PeekKey(store, int32_t(i));
        if (element != nullptr && Listed(element, mask)) names.push_back({nullptr, i, element->flags, false, nullptr});
    }
    if (object->properties == nullptr) return;
    const bool global = object == GlobalObject && !GC_Enabled;
    const int32_t scope = global ? kVariableScopeGlobal : kVariableScopeInstance;
    // Keys the runtime addresses without a name are no properties: the
    // element store's and the companion's of an Array or Arguments object,
    // a function's prototype.
    const bool elements = HasElementStore(object);
    const bool hidesPrototype = elements || object->classKind == OBJECT_KIND_FUNCTION;
    object->properties->ForEach([&](int32_t key, ScriptValue* cell) {
        if ((key == kJSKeyElements && elements) || (key == kJSKeyPrototype && hidesPrototype) || !Listed(cell, mask))
            return;
        RefCountedString* record = global ? nullptr : KeyText(key);
        const char* name = record != nullptr ? record->text : Code_Variable_GetName(scope, key + kVariableSlotIdBase);
        if (!IsInternal(name)) names.push_back({name, 0, cell->flags, JS_IsAccessorPair(cell), record});
    });
}

std::vector<SOwnName> OwnNames(ZQObjectBase* object, uint32_t mask)
{
    std::vector<SOwnName> names;
    CollectOwnNames(object, mask, names);
    return names;
}

// A new Array of the names as strings, attributes 7. The store was made
// with room for every name: each is written straight into its slot.
void NamesArray(ScriptValue* result, const std::vector<SOwnName>& names)
{
    ScriptValue made;
    JS_NewArrayObject(&made, int32_t(names.size()));
    ZQObjectBase* store = made.Kind() == KIND_OBJECT ? JS_Array_ElementStore(made.obj) : nullptr;
    if (store == nullptr || store->slotCapacity < names.size()) return;
    for (size_t i = 0; i < names.size(); ++i) {
        const char* text = names[i].text;
        ScriptValue& slot = store->slots[i];
        if (RefCountedString* record = names[i].record) {
            ++record->refCount;
            slot.str = record;
            slot.kind = KIND_STRING;
        } else {
            ScriptValue_CreateString(&slot, text != nullptr ? text : names[i].Name().c_str());
        }
        slot.flags = kJSAttributesAll;
    }
    store->slotCount = uint32_t(names.size());
    SetObject(result, made.obj);
}

// ----------------------------------------------------------- locking ---

// An element of an Array whose attributes the locking functions change in
// place: the define hooks store elements with fixed attributes.
ScriptValue* ElementCell(ZQObjectBase* object, const char* name)
{
    int64_t index = 0;
    ZQObjectBase* store = JS_Array_ElementStore(object);
    if (store == nullptr || !JS_IndexName(name, true, &index) || index >= int64_t(store->slotCount)) return nullptr;
    return &store->slots[index];
}

// seal (cleared: configurable) and freeze (configurable and writable):
// each own property redefined without the bits by the default definition,
// then the object made non-extensible. A refusal raises and leaves the
// object extensible.
void Lock(ScriptValue* result, int32_t argumentCount, ScriptValue* arguments, uint32_t cleared)
{
    ZQObjectBase* object = ObjectArgument(argumentCount, arguments, 0);
    if (object == nullptr) return;
    for (const SOwnName& entry : OwnNames(object, kMaskAll)) {
        const std::string name = entry.Name();
        if (ScriptValue* element = ElementCell(object, name.c_str())) {
            element->flags &= ~cleared;
            continue;
        }
        SJSView own;
        JS_GetOwnProperty(object, &own.value, name.c_str());
        own.value.flags &= ~cleared;
        if (JS_DefaultDefineOwnProperty(object, name.c_str(), &own.value, true) == kJSDefineRefusedThrow)
            return JS_ThrowTypeError(kNoMessage);
    }
    object->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    SetObject(result, object);
}

// isSealed (frozen false) and isFrozen over the enumerable own names.
void IsLocked(ScriptValue* result, int32_t argumentCount, ScriptValue* arguments, bool frozen)
{
    ZQObjectBase* object = ObjectArgument(argumentCount, arguments, 0);
    if (object == nullptr) return;
    for (const SOwnName& entry : OwnNames(object, kMaskEnumerable)) {
        const bool writable = !entry.accessor && (entry.flags & VALUE_FLAG_WRITABLE) != 0;
        if ((entry.flags & VALUE_FLAG_CONFIGURABLE) != 0 || (frozen && writable)) return SetBool(result, false);
    }
    SetBool(result, !object->IsExtensible());
}

// ---------------------------------------------------- defineProperties ---

struct SPendingDefinition {
    std::string name;
    ScriptValue descriptor;
};

// The refusal of a Properties value that is no object, with the
// diagnostics of the kinds a later conversion would take.
void RefuseProperties(uint32_t kind)
{
    switch (kind) {
    case KIND_UNDEFINED:
    case KIND_NULL: break;
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
        DebugConsole->Output("should be converting this to a Boolean or Number but they don't exist yet\n");
        break;
    case KIND_STRING: DebugConsole->Output("should be converting this to a String but they don't exist yet\n"); break;
    default: Error_Fatal("unhandled type for F_JS_ToObject"); break;
    }
    JS_ThrowTypeError(kNoMessage);
}

// Every descriptor is converted before anything is defined; false, having
// raised, when one is no descriptor object or reading one threw. The
// accessor pairs made on the way are reachable from nothing yet: the
// keeper's store holds them until they are defined.
bool CollectDefinitions(ZQObjectBase* properties, ZQObjectBase* keeper, std::vector<SPendingDefinition>* pending)
{
    const uint32_t throws = JS_ThrowCount;
    for (const SOwnName& entry : OwnNames(properties, kMaskEnumerable)) {
        ScriptValue field = ScriptValue::Unset();
        JS_Object_Get(properties, &field, entry.Name().c_str());
        if (JS_ThrowCount != throws) return false;
        if (field.Kind() == KIND_UNSET) continue;
        pending->push_back({entry.Name(), ScriptValue()});
        ScriptValue* descriptor = &pending->back().descriptor;
        if (JS_ToPropertyDescriptor(descriptor, &field) != 0) {
            JS_ThrowTypeError(kNoMessage);
            return false;
        }
        if (descriptor->Kind() == KIND_OBJECT) JS_Array_SetElement(keeper, int64_t(pending->size()), descriptor);
    }
    return true;
}

// defineProperties' work on an object already checked; false when it
// raised.
bool DefineAll(ZQObjectBase* object, const ScriptValue* properties)
{
    if (properties->Kind() != KIND_OBJECT || properties->obj == nullptr) {
        RefuseProperties(properties->Kind());
        return false;
    }
    ScriptValue keeper;
    JS_NewArrayObject(&keeper, 0);
    if (keeper.Kind() != KIND_OBJECT) return false;
    CJSRoot kept(keeper.obj);
    std::vector<SPendingDefinition> pending;
    if (!CollectDefinitions(properties->obj, JS_Array_ElementStore(keeper.obj), &pending)) return false;
    for (SPendingDefinition& definition : pending) {
        if (JS_DefineOwnProperty(object, definition.name.c_str(), &definition.descriptor, true) ==
            kJSDefineRefusedThrow) {
            JS_ThrowTypeError(kNoMessage);
            return false;
        }
    }
    return true;
}

// The name a value gives: false when the conversion threw (pending) or
// failed (*failed set).
bool NameOf(const ScriptValue* value, ScriptValue* name, bool* failed)
{
    const ScriptValue undefined;
    const int32_t status = JS_ToString(name, value != nullptr ? value : &undefined);
    *failed = status == kJSStatusFailed || (status == kJSStatusDone && ScriptValue_GetText(name) == nullptr);
    return status == kJSStatusDone && !*failed;
}

const ScriptValue* Argument(int32_t argumentCount, const ScriptValue* arguments, int32_t i)
{
    return argumentCount > i ? &arguments[i] : nullptr;
}

// The receiver's own view of the name argument 0 gives; false when the
// name could not be had (an exception may be pending).
bool OwnOfArgument(CInstance* self, int32_t argumentCount, ScriptValue* arguments, SJSView* own)
{
    ZQObjectBase* object = AsObject(self);
    ScriptValue name = ScriptValue::Unset();
    bool failed = false;
    if (object == nullptr || !NameOf(Argument(argumentCount, arguments, 0), &name, &failed)) return false;
    JS_GetOwnProperty(object, &own->value, ScriptValue_GetText(&name));
    return true;
}

}  // namespace

// ============================================================ constructor ===

void JS_Object_CallFunction(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments)
{
    const uint32_t kind = argumentCount > 0 ? arguments[0].Kind() : KIND_UNDEFINED;
    if (kind == KIND_UNDEFINED || kind == KIND_NULL) return JS_NewPlainObject(result, self, other, 0, nullptr);
    ScriptValue made = ScriptValue::Unset();
    if (JS_ToObjectValue(&made, &arguments[0]) == kJSStatusDone) *result = made;
}

void JS_Object_Construct(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments)
{
    switch (argumentCount > 0 ? arguments[0].Kind() : KIND_UNDEFINED) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL: {
        ScriptValue made = ScriptValue::Unset();
        if (F_JS_ToObject(&made, &arguments[0]) == kJSStatusDone) *result = made;
        return;
    }
    case KIND_OBJECT:
        if (arguments[0].obj != nullptr) return SetObject(result, arguments[0].obj);
        [[fallthrough]];
    default: JS_NewPlainObject(result, self, other, 0, nullptr);
    }
}

// ================================================================ statics ===

void JS_Object_GetPrototypeOf(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount,
                              ScriptValue* arguments)
{
    ZQObjectBase* object = ObjectArgument(argumentCount, arguments, 0);
    if (object == nullptr) return;
    if (object->prototype != nullptr) return SetObject(result, object->prototype);
    ScriptValue_Free(result);
    result->kind = KIND_NULL;
}

void JS_Object_GetOwnPropertyDescriptor(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount,
                                        ScriptValue* arguments)
{
    ZQObjectBase* object = ObjectArgument(argumentCount, arguments, 0);
    if (object == nullptr) return;
    ScriptValue name = ScriptValue::Unset();
    bool failed = false;
    if (!NameOf(Argument(argumentCount, arguments, 1), &name, &failed)) {
        if (failed) JS_ThrowTypeError("Could not convert property name to a string");
        return;
    }
    SJSView own;
    JS_GetOwnProperty(object, &own.value, ScriptValue_GetText(&name));
    ScriptValue made;
    JS_FromPropertyDescriptor(&made, &own.value);
    if (made.Kind() == KIND_OBJECT) *result = made;
}

void JS_Object_GetOwnPropertyNames(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount,
                                   ScriptValue* arguments)
{
    ZQObjectBase* object = ObjectArgument(argumentCount, arguments, 0);
    if (object != nullptr) NamesArray(result, OwnNames(object, kMaskAll));
}

namespace {

// A key of KeysFromMap whose shared record is not current: lists its name
// in slot and says whether it did. MakeKeyText may grow the table, so the
// caller's view of it (texts, textCount) is read again.
[[gnu::noinline]] bool ListUncachedKey(int32_t key, ScriptValue* slot, const SKeyText** texts, size_t* textCount)
{
    RefCountedString* record = MakeKeyText(key);
    *texts = KeyTexts.data();
    *textCount = Code_NewCodeFormat ? KeyTexts.size() : 0;
    if (record != nullptr) {
        if (IsInternal(record->text)) return false;
        ++record->refCount;
        slot->str = record;
        slot->kind = KIND_STRING;
    } else {
        const char* name = Code_Variable_GetName(kVariableScopeInstance, key + kVariableSlotIdBase);
        if (IsInternal(name)) return false;
        ScriptValue_CreateString(slot, name);
    }
    slot->flags = kJSAttributesAll;
    return true;
}

// ------------------------------------------------------ literal listing ---

// Object.keys of the literals a game makes again and again: for the
// literal layout (JS_Special_LiteralLayout), the shared records of the
// names an object of exactly that layout lists, in the order
// CollectOwnNames gives them, each holding a reference of its own. An
// object whose map holds the model's keys in the model's slots, every
// cell enumerable, lists exactly these (a function's, which hides its
// prototype, is left to the walk of its map), so its Array is filled
// without a walk of the map or the table of names. A delete or a new key changes
// the object's layout and an attribute change its enumerability, which the
// check sees. The listing holds while the layout (its serial) and the
// instance names (their epoch) are as they were when it was taken; a
// listing without a model lists nothing.
struct SLayoutListing {
    const CPropertyMap* model;
    const int32_t* positions;
    uint32_t serial;
    uint32_t epoch;
    int32_t count;
    RefCountedString* records[kJSLiteralLayoutNames];
};

SLayoutListing Listing;

void DropListing()
{
    for (int32_t k = 0; k < Listing.count; ++k) RefCountedString::Release(Listing.records[k]);
    Listing.count = 0;
    Listing.model = nullptr;
    Listing.positions = nullptr;
}

// The listing of the current layout and names taken afresh; false when
// there is none (no layout, or a name whose record cannot be had).
[[gnu::noinline]] bool TakeListing()
{
    DropListing();
    Listing.serial = JS_LiteralLayoutSerial;
    Listing.epoch = Code_Variable_InstanceMapEpoch;
    const CPropertyMap* model = nullptr;
    const int32_t* positions = nullptr;
    if (!JS_Special_LiteralLayout(&model, &positions) || model->Count() > kJSLiteralLayoutNames) return false;
    for (int32_t j = 0; j < model->Count(); ++j) {
        const int32_t key = model->KeyAt(positions[j]);
        RefCountedString* record = KeyText(key);
        if (record == nullptr && IsInternal(Code_Variable_GetName(kVariableScopeInstance, key + kVariableSlotIdBase)))
            continue;
        if (record == nullptr) {
            DropListing();
            return false;
        }
        if (IsInternal(record->text)) continue;
        ++record->refCount;
        Listing.records[Listing.count++] = record;
    }
    Listing.model = model;
    Listing.positions = positions;
    return true;
}

bool ListedEnumerable(const ScriptValue* cell)
{
    return Listed(cell, kMaskEnumerable);
}

// Lists the names of an object of the listing's layout into slots (room
// for the map's count) and answers how many; -1, listing nothing, for any
// other object.
int32_t ListByLayout(ZQObjectBase* object, const CPropertyMap* map, ScriptValue* slots)
{
    if (object->classKind == OBJECT_KIND_FUNCTION || !Code_NewCodeFormat) return -1;
    if ((Listing.serial != JS_LiteralLayoutSerial || Listing.epoch != Code_Variable_InstanceMapEpoch) &&
        !TakeListing())
        return -1;
    if (Listing.model == nullptr || !map->SameLayoutAt(*Listing.model, Listing.positions, ListedEnumerable))
        return -1;
    const int32_t count = Listing.count;
    for (int32_t k = 0; k < count; ++k) {
        RefCountedString* record = Listing.records[k];
        ++record->refCount;
        slots[k].str = record;
        slots[k].kind = KIND_STRING;
        slots[k].flags = kJSAttributesAll;
    }
    return count;
}

// The walk of KeysFromMap over the map of an object of any other layout:
// its enumerable names into slots (room for the map's count); answers how
// many.
[[gnu::noinline]] uint32_t ListByWalk(const ZQObjectBase* object, CPropertyMap* map, ScriptValue* slots)
{
    const bool hidesPrototype = object->classKind == OBJECT_KIND_FUNCTION;
    ScriptValue* next = slots;
    const uint32_t epoch = Code_Variable_InstanceMapEpoch;
    const SKeyText* texts = KeyTexts.data();
    size_t textCount = Code_NewCodeFormat ? KeyTexts.size() : 0;
    map->ForEach([&](int32_t key, ScriptValue* cell) {
        if (!Listed(cell, kMaskEnumerable) || (key == kJSKeyPrototype && hidesPrototype)) return;
        const SKeyText* entry = size_t(key) < textCount ? &texts[key] : nullptr;
        if (entry == nullptr || entry->record == nullptr || entry->epoch != epoch) {
            if (ListUncachedKey(key, next, &texts, &textCount)) ++next;
            return;
        }
        if (entry->internal) return;
        ++entry->record->refCount;
        next->str = entry->record;
        next->kind = KIND_STRING;
        next->flags = kJSAttributesAll;
        ++next;
    });
    return uint32_t(next - slots);
}

// Object.keys of an object without elements, read by the instance names:
// the Array is made for the map's count and each enumerable name goes
// straight into its slot, in the order CollectOwnNames lists them. An
// object of the literal layout takes the listing's names (looked at only
// once the Array is made: making it may run a collection, and script with
// it). Otherwise a key whose shared record is current is handed out from
// the table read once for the whole listing; any other key takes the
// out-of-line path.
void KeysFromMap(ScriptValue* result, ZQObjectBase* object)
{
    CPropertyMap* map = object->properties;
    ScriptValue made;
    // The store's cells are written here, the names first and then unset
    // cells after them, before anything else runs.
    ZQObjectBase* store = JS_NewArrayObjectStore(&made, map != nullptr ? map->Count() : 0, false);
    if (store == nullptr) return;
    uint32_t n = 0;
    if (map != nullptr && store->slots != nullptr) {
        const int32_t listed = ListByLayout(object, map, store->slots);
        n = listed >= 0 ? uint32_t(listed) : ListByWalk(object, map, store->slots);
        for (uint32_t k = n; k < store->slotCapacity; ++k) {
            store->slots[k].i64 = 0;
            store->slots[k].flags = 0;
            store->slots[k].kind = KIND_UNSET;
        }
    }
    store->slotCount = n;
    SetObject(result, made.obj);
}

}  // namespace

void JS_Object_Keys(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ZQObjectBase* object = ObjectArgument(argumentCount, arguments, 0);
    if (object == nullptr) return;
    if (!HasElementStore(object) && (object != GlobalObject || GC_Enabled)) return KeysFromMap(result, object);
    // Kept between calls: a listing runs no script, so no call nests.
    static std::vector<SOwnName> names;
    CollectOwnNames(object, kMaskEnumerable, names);
    NamesArray(result, names);
}

void JS_Object_ResetKeyTexts()
{
    JS_Special_ResetLiteralNames();
    JS_Array_ResetModel();
    DropListing();
    for (SKeyText& entry : KeyTexts) RefCountedString::Release(entry.record);
    std::vector<SKeyText>().swap(KeyTexts);
}

void JS_Object_Create(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    const uint32_t kind = argumentCount > 0 ? arguments[0].Kind() : KIND_UNSET;
    if (kind != KIND_OBJECT && kind != KIND_NULL) return JS_ThrowTypeError(kNoMessage);
    ZQObjectBase* object = JS_MakePlainObject();
    if (object == nullptr) return;
    CJSRoot kept(object);
    object->prototype = kind == KIND_OBJECT ? arguments[0].obj : nullptr;
    if (argumentCount > 1 && !DefineAll(object, &arguments[1])) return;
    SetObject(result, object);
}

void JS_Object_DefineProperty(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount,
                              ScriptValue* arguments)
{
    ZQObjectBase* object = ObjectArgument(argumentCount, arguments, 0);
    if (object == nullptr) return;
    ScriptValue name = ScriptValue::Unset();
    bool failed = false;
    if (!NameOf(Argument(argumentCount, arguments, 1), &name, &failed)) {
        if (failed) JS_ThrowTypeError(kNoMessage);
        return;
    }
    ScriptValue descriptor;
    const ScriptValue undefined;
    const ScriptValue* attributes = argumentCount > 2 ? &arguments[2] : &undefined;
    if (JS_ToPropertyDescriptor(&descriptor, attributes) != 0) return JS_ThrowTypeError(kNoMessage);
    if (JS_DefineOwnProperty(object, ScriptValue_GetText(&name), &descriptor, true) == kJSDefineRefusedThrow)
        return JS_ThrowTypeError(kNoMessage);
    SetObject(result, object);
}

void JS_Object_DefineProperties(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount,
                                ScriptValue* arguments)
{
    ZQObjectBase* object = ObjectArgument(argumentCount, arguments, 0);
    if (object == nullptr) return;
    const ScriptValue undefined;
    if (DefineAll(object, argumentCount > 1 ? &arguments[1] : &undefined)) SetObject(result, object);
}

void JS_Object_Seal(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    Lock(result, argumentCount, arguments, VALUE_FLAG_CONFIGURABLE);
}

void JS_Object_Freeze(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    Lock(result, argumentCount, arguments, VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE);
}

void JS_Object_PreventExtensions(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount,
                                 ScriptValue* arguments)
{
    ZQObjectBase* object = ObjectArgument(argumentCount, arguments, 0);
    if (object == nullptr) return;
    object->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    SetObject(result, object);
}

void JS_Object_IsSealed(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    IsLocked(result, argumentCount, arguments, false);
}

void JS_Object_IsFrozen(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    IsLocked(result, argumentCount, arguments, true);
}

void JS_Object_IsExtensible(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount,
                            ScriptValue* arguments)
{
    ZQObjectBase* object = ObjectArgument(argumentCount, arguments, 0);
    if (object != nullptr) SetBool(result, object->IsExtensible());
}

// ============================================================= prototype ===

void JS_ObjectProto_ToString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    const ZQObjectBase* object = AsObject(self);
    std::string text = "[object ";
    text += object != nullptr && object->className != nullptr ? object->className : "Object";
    text += "]";
    ScriptValue_Free(result);
    ScriptValue_CreateString(result, text.c_str());
}

void JS_ObjectProto_ToLocaleString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    ZQObjectBase* object = AsObject(self);
    if (object == nullptr) return JS_ThrowTypeError(kNoMessage);
    ScriptValue method = ScriptValue::Unset();
    JS_Object_GetProperty(object, &method, "toString");
    // JS_IsCallable reports the kinds no script value should have.
    if (!JS_IsCallable(&method)) return JS_ThrowTypeError(kNoMessage);
    JS_Function_Call(object, result, static_cast<CScriptRef*>(method.obj), 0, nullptr);
}

void JS_ObjectProto_ValueOf(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    SetObject(result, AsObject(self));
}

void JS_ObjectProto_HasOwnProperty(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                                   ScriptValue* arguments)
{
    SJSView own;
    if (OwnOfArgument(self, argumentCount, arguments, &own)) SetBool(result, own.value.Kind() != KIND_UNSET);
}

void JS_ObjectProto_IsPrototypeOf(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                                  ScriptValue* arguments)
{
    if (argumentCount < 1 || arguments[0].Kind() != KIND_OBJECT || arguments[0].obj == nullptr)
        return SetNumber(result, 0);
    for (const ZQObjectBase* o = arguments[0].obj->prototype; o != nullptr; o = o->prototype)
        if (o == AsObject(self)) return SetBool(result, true);
    SetBool(result, false);
}

void JS_ObjectProto_PropertyIsEnumerable(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                                         ScriptValue* arguments)
{
    SJSView own;
    if (!OwnOfArgument(self, argumentCount, arguments, &own)) return;
    const uint32_t kind = own.value.Kind();
    const bool enumerable = kind != KIND_UNSET && kind != KIND_UNDEFINED && (own.value.flags & VALUE_FLAG_ENUMERABLE) != 0;
    SetNumber(result, enumerable ? 1 : 0);
}
