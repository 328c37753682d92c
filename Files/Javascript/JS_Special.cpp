#include "Javascript/JS_Special.h"

#include <cstring>

#include "Base/WholeMapLayouts.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Try.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Accessor.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"
#include "Platform/Console.h"
#include "Variable/Variable.h"

namespace {

struct STypeName {
    uint32_t kind;
    const char* name;
};

// Kinds whose type name does not depend on the value.
constexpr STypeName kTypeNames[] = {
    {KIND_NUMBER, "number"},       {KIND_INT32, "number"},    {KIND_INT64, "number"},
    {KIND_STRING, "string"},       {KIND_UNDEFINED, "undefined"}, {KIND_UNSET, "undefined"},
    {KIND_NULL, "object"},         {KIND_BOOL, "boolean"},
};

const char* TypeName(const ScriptValue* value)
{
    if (value->Kind() == KIND_OBJECT) return JS_IsFunctionObject(value->obj) ? "function" : "object";
    for (const STypeName& entry : kTypeNames)
        if (entry.kind == value->Kind()) return entry.name;
    return "[[unknown]]";
}

void SetObject(ScriptValue* result, ZQObjectBase* object)
{
    *result = ScriptValue();
    result->kind = KIND_OBJECT;
    result->obj = object;
}

// A part of "@@NewProperty@@": the function an object argument holds.
ZQObjectBase* PartOf(int32_t argumentCount, const ScriptValue* arguments, int32_t index)
{
    if (index >= argumentCount) return nullptr;
    const uint32_t kind = arguments[index].Kind();
    return kind == KIND_OBJECT || kind == KIND_ACCESSOR ? arguments[index].obj : nullptr;
}

void StorePart(ZQObjectBase* pair, int32_t key, ZQObjectBase* function)
{
    ScriptValue* cell = JS_KeyCell(pair, key);
    if (cell == nullptr) return;
    cell->obj = function;
    cell->flags = 0;
    cell->kind = KIND_ACCESSOR;
}

// Kinds whose copy is the bits alone: no reference, no owner, no barrier.
bool IsPlainBits(const ScriptValue& value)
{
    const uint32_t kind = value.Kind();
    return !value.HoldsOwningKind() && kind != KIND_OBJECT && kind != KIND_ACCESSOR;
}

// The keys an object literal has stored so far, so that a name's first
// pair adds its cell without a lookup. Past the first kTracked keys every
// key counts as seen, and the map is asked.
class CLiteralKeys {
public:
    bool IsNew(int32_t key)
    {
        if (m_count >= kTracked) return false;
        for (int32_t i = 0; i < m_count; ++i)
            if (m_keys[i] == key) return false;
        m_keys[m_count++] = key;
        return true;
    }

private:
    static constexpr int32_t kTracked = 32;
    int32_t m_keys[kTracked];
    int32_t m_count = 0;
};

// An object literal's names are mostly the code's constant strings, passed
// again and again as the same records: their keys are kept by record.
// Each entry holds a reference to its record, so a kept record is never
// freed or written in place (a record with another holder is copied before
// a write) and the same record means the same text; an entry made before
// the instance names last changed is stale.
struct SLiteralName {
    RefCountedString* record;
    uint32_t epoch;
    int32_t key;
};

constexpr int32_t kLiteralNames = 64;
SLiteralName LiteralNames[kLiteralNames];

// The key of a name string's text, registering the name when no object has
// it; -1 when it cannot have one.
int32_t LiteralKey(ZQObjectBase* object, RefCountedString* record)
{
    SLiteralName& entry = LiteralNames[(reinterpret_cast<uintptr_t>(record) >> 4) & (kLiteralNames - 1)];
    if (entry.record == record && entry.epoch == Code_Variable_InstanceMapEpoch) return entry.key;
    const char* name = record->text;
    if (name == nullptr) return -1;
    int32_t key = JS_NameKey(object, name);
    if (key < 0) key = Code_Variable_FindOrAddSlot(object, name);
    if (key < 0) return key;
    ++record->refCount;
    RefCountedString::Release(entry.record);
    entry = SLiteralName{record, Code_Variable_InstanceMapEpoch, key};
    return key;
}

// The names of the last literal whose pairs were all distinct constant
// names, in order, with their keys: a literal made again with the same
// records takes the keys as they are, without a look-up or a check for
// repeats. Each record is held, as in LiteralNames; the layout holds while
// the instance names stay as they were when it was taken.
constexpr int32_t kLayoutNames = kJSLiteralLayoutNames;

// The model is a map of the literal's slot count holding its keys (values
// unused) as the one-by-one adds place them, so that a new literal takes
// them all in one copy; order[j] is the pair whose key is the model's j-th
// in slot order. Without memory for a model the keys are added one by one.
struct SLiteralLayout {
    RefCountedString* records[kLayoutNames];
    int32_t keys[kLayoutNames];
    int32_t count;  // 0: none
    uint32_t epoch;
    CPropertyMap* model;
    int32_t order[kLayoutNames];
    int32_t positions[kLayoutNames];  // the model's occupied slots
    int32_t valueIndex[kLayoutNames];  // 2 * order[j] + 1: the argument of the j-th key's value
};

SLiteralLayout Layout;

// The maps kept whole for the model are let go before it is.
void DropLayout()
{
    for (int32_t k = 0; k < Layout.count; ++k) RefCountedString::Release(Layout.records[k]);
    Layout.count = 0;
    ++JS_LiteralLayoutSerial;
    if (Layout.model == nullptr) return;
    ObjectHeap_KeepMapsWholeIn(kWholeMapPlaceLiteral, nullptr, nullptr);
    JS_FreeModelMap(Layout.model);
    Layout.model = nullptr;
}

// True when the pairs' names are the layout's records, in its order.
bool MatchesLayout(const ScriptValue* arguments, int32_t pairs)
{
    if (pairs != Layout.count || pairs == 0 || Layout.epoch != Code_Variable_InstanceMapEpoch) return false;
    for (int32_t k = 0; k < pairs; ++k)
        if (arguments[2 * k].Kind() != KIND_STRING || arguments[2 * k].str != Layout.records[k]) return false;
    return true;
}

// Stores a copy of the value in a cell just added, with a literal's
// attributes.
void FillNewCell(ScriptValue* cell, const ScriptValue& value)
{
    if (IsPlainBits(value)) {
        memcpy(static_cast<void*>(cell), &value, sizeof *cell);
    } else {
        cell->CopyConstruct(value);
    }
    cell->flags = kJSAttributesAll;
}

// Fills a new literal whose names are the layout's: its keys are all new,
// so they are taken from the model in one copy when it can be had, else
// added one by one.
void FillFromLayout(ZQObjectBase* object, const ScriptValue* arguments, int32_t pairs)
{
    const CPropertyMap* model = Layout.model;
    if (model != nullptr &&
        object->AddNewPropertiesCopying(*model, Layout.positions, arguments, Layout.valueIndex, kJSAttributesAll))
        return;
    object->ReserveProperties(pairs);
    for (int32_t k = 0; k < pairs; ++k)
        if (ScriptValue* cell = object->AddNewProperty(Layout.keys[k])) FillNewCell(cell, arguments[2 * k + 1]);
}

}  // namespace

uint32_t JS_LiteralLayoutSerial = 0;

bool JS_Special_LiteralLayout(const CPropertyMap** model, const int32_t** positions)
{
    *model = Layout.model;
    *positions = Layout.model != nullptr ? Layout.positions : nullptr;
    return Layout.model != nullptr;
}

void JS_Special_ResetLiteralNames()
{
    for (SLiteralName& entry : LiteralNames) {
        RefCountedString::Release(entry.record);
        entry = SLiteralName{nullptr, 0, -1};
    }
    DropLayout();
}

void JS_Builtin_Print(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* arguments)
{
    const char* text = ZQGetString(arguments, 0);
    if (text != nullptr) DebugConsole->Output("%s", text);
}

void JS_Builtin_Fail(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* arguments)
{
    const char* text = ZQGetString(arguments, 0);
    Error_Fatal("%s", text != nullptr ? text : "");
}

void JS_Builtin_TypeOf(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    const ScriptValue unset = ScriptValue::Unset();
    ScriptValue_SetString(result, TypeName(argumentCount > 0 ? &arguments[0] : &unset));
}

void JS_Builtin_Delete(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    if (argumentCount > 0) arguments[0] = ScriptValue();
    *result = ScriptValue();
}

void JS_Builtin_TryHook(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* arguments)
{
    VM_PushTryHandler(ZQGetInt32(arguments, 0), ZQGetInt32(arguments, 1));
}

void JS_Builtin_TryUnhook(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    VM_PopTryHandler();
}

void JS_Builtin_Throw(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    const ScriptValue undefined;
    JS_Throw(argumentCount > 0 ? &arguments[0] : &undefined);
}

void JS_Builtin_FinishCatch(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    JS_FinishCatch();
}

void JS_Builtin_FinishFinally(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    JS_FinishFinally(result);
}

void JS_Builtin_This(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    SetObject(result, reinterpret_cast<ZQObjectBase*>(self));
}

void JS_Builtin_Null(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = ScriptValue();
    result->kind = KIND_NULL;
}

void JS_Builtin_Other(ScriptValue* result, CInstance*, CInstance* other, int32_t, ScriptValue*)
{
    SetObject(result, reinterpret_cast<ZQObjectBase*>(other));
}

void JS_Builtin_GlobalScope(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetObject(result, GlobalScope);
}

void JS_Builtin_NewObject(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ZQObjectBase* object = JS_MakePlainObject();
    *result = ScriptValue();
    if (object == nullptr) return;
    // Cleared just above: the object goes straight in.
    result->kind = KIND_OBJECT;
    result->obj = object;
    const int32_t pairs = argumentCount / 2;
    GC_PushOwner(object);
    if (MatchesLayout(arguments, pairs)) {
        FillFromLayout(object, arguments, pairs);
        GC_PopOwner();
        GC_WriteBarrier(object);
        return;
    }
    // Room for every pair at once: the map does not grow on the way.
    object->ReserveProperties(pairs);
    CLiteralKeys keys;
    // The layout this literal gives the next ones, while every name is a
    // new constant name and the instance names do not change.
    const uint32_t epoch = Code_Variable_InstanceMapEpoch;
    RefCountedString* records[kLayoutNames];
    int32_t layoutKeys[kLayoutNames];
    bool layout = pairs > 0 && pairs <= kLayoutNames;
    for (int32_t i = 0; i + 1 < argumentCount; i += 2) {
        const ScriptValue& text = arguments[i];
        int32_t key = -1;
        const bool constant = text.Kind() == KIND_STRING && text.str != nullptr;
        if (constant) {
            key = LiteralKey(object, text.str);
        } else if (const char* name = ZQGetString(arguments, i)) {
            key = JS_NameKey(object, name);
            if (key < 0) key = Code_Variable_FindOrAddSlot(object, name);
        }
        const bool fresh = key >= 0 && keys.IsNew(key);
        ScriptValue* cell = key < 0 ? nullptr : fresh ? object->AddNewProperty(key) : JS_KeyCell(object, key);
        if (!constant || !fresh || cell == nullptr) layout = false;
        if (layout) {
            records[i / 2] = text.str;
            layoutKeys[i / 2] = key;
        }
        if (cell == nullptr) continue;
        if (fresh) {
            FillNewCell(cell, arguments[i + 1]);
        } else {
            cell->Assign(arguments[i + 1]);
            cell->flags = kJSAttributesAll;
        }
    }
    if (layout && epoch == Code_Variable_InstanceMapEpoch) {
        // Held before the old layout lets go: a record may be in both.
        for (int32_t k = 0; k < pairs; ++k) ++records[k]->refCount;
        DropLayout();
        memcpy(Layout.records, records, sizeof(records[0]) * size_t(pairs));
        memcpy(Layout.keys, layoutKeys, sizeof(layoutKeys[0]) * size_t(pairs));
        Layout.count = pairs;
        Layout.epoch = epoch;
        Layout.model = JS_NewModelMap(layoutKeys, pairs, ZQObjectBase::ReservedMapCapacity(pairs), Layout.order,
                                      Layout.positions);
        for (int32_t j = 0; j < pairs; ++j) Layout.valueIndex[j] = 2 * Layout.order[j] + 1;
        if (Layout.model != nullptr)
            ObjectHeap_KeepMapsWholeIn(kWholeMapPlaceLiteral, Layout.model, Layout.positions);
    }
    GC_PopOwner();
    GC_WriteBarrier(object);
}

void JS_Builtin_NewProperty(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ZQObjectBase* pair = JS_NewAccessorPair();
    *result = ScriptValue();
    if (pair == nullptr) return;
    SetObject(result, pair);
    StorePart(pair, kJSKeyGetter, PartOf(argumentCount, arguments, 1));
    StorePart(pair, kJSKeySetter, PartOf(argumentCount, arguments, 0));
}

// =========================================================== text buffer ===

TextBuffer* TextBuffer_Append(TextBuffer* buffer, const char* text)
{
    if (text == nullptr) return buffer;
    const int64_t n = int64_t(strlen(text));
    if (n >= int64_t(buffer->capacity) - buffer->length - 1) {
        int64_t capacity = (buffer->capacity != 0 ? buffer->capacity : n + 1) * 3 / 2;
        const int64_t wanted = (buffer->length + n + 1) * 3 / 2;
        if (wanted > capacity) capacity = wanted;
        if (capacity > INT32_MAX) return buffer;
        auto* block = static_cast<char*>(Code_Alloc(size_t(capacity)));
        if (block == nullptr) return buffer;
        if (buffer->chars != nullptr) memcpy(block, buffer->chars, size_t(buffer->capacity));
        Code_Free(buffer->chars);
        buffer->chars = block;
        buffer->capacity = int32_t(capacity);
    }
    memcpy(buffer->chars + buffer->length, text, size_t(n) + 1);
    buffer->length += int32_t(n);
    return buffer;
}
