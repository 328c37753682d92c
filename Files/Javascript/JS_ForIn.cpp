/*
 * Runs for-in loops: an iterator walks an object's property map, then the element store of an
 * array or arguments object, then the prototypes through nested iterators. JS_ForInIterator_Step
 * produces raw candidates, and JS_ForInIterator_Next drops those that are internal, lack the
 * wanted attributes or are hidden from the loop's object. Script code uses three built-ins in a
 * fixed order: make the iterator, fetch names until none is left, delete it. Keys are listed once
 * at the start of a map, so the loop body may change the object during the walk. Iterators over
 * the wrapper of a primitive also sit in a global list that the collector marks from.
 */
#include "Javascript/JS_ForIn.h"

#include <cstdio>
#include <cstring>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Object.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable.h"

// Counts map entries looked at on both paths. Ten properties cost 10 reads with a key list, but
// 100 without one, since MapEntryAt then goes through the whole map at each step.
uint64_t JS_ForInEntriesRead = 0;

namespace {

constexpr const char* kStackText =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

// Iterators holding a wrapper, newest first.
ForInIterator* RootedIterators = nullptr;

void Root(ForInIterator* it, ZQObjectBase* wrapper)
{
    it->wrapper = wrapper;
    it->previousRooted = nullptr;
    it->nextRooted = RootedIterators;
    if (RootedIterators != nullptr) RootedIterators->previousRooted = it;
    RootedIterators = it;
}

void Unroot(ForInIterator* it)
{
    // A null wrapper doubles as the mark of an iterator that is not in the list, so unrooting one
    // that was never rooted, or a second time, does nothing.
    if (it->wrapper == nullptr) return;
    // Without a predecessor the iterator is normally the head. After JS_ForIn_ResetRoots it is
    // not, and the test on the head keeps its old neighbours from being put back in the list.
    if (it->previousRooted != nullptr) it->previousRooted->nextRooted = it->nextRooted;
    else if (RootedIterators == it) RootedIterators = it->nextRooted;
    if (it->nextRooted != nullptr) it->nextRooted->previousRooted = it->previousRooted;
    it->wrapper = nullptr;
    it->previousRooted = it->nextRooted = nullptr;
}

void FreeKeys(ForInIterator* it)
{
    MemoryManager_Free(it->keys);
    it->keys = nullptr;
    it->keyCount = 0;
}

// The map's keys in table order, once per walk. False without memory.
bool TakeKeys(ForInIterator* it)
{
    CPropertyMap* map = it->object->properties;
    const int32_t count = map->Count();
    // Room for at least one key is asked for, so a null list means no memory and not an empty map.
    it->keys = static_cast<int32_t*>(
        MemoryManager_Alloc(uint64_t(count > 0 ? count : 1) * sizeof(int32_t), __FILE__, __LINE__, false));
    if (it->keys == nullptr) return false;
    int32_t taken = 0;
    // Keys are listed rather than cell pointers, which could go stale when the loop body deletes a
    // property.
    map->ForEach([&](int32_t key, ScriptValue*) { it->keys[taken++] = key; });
    it->keyCount = taken;
    return true;
}

// Without memory for the keys: the key and cell of the map entry at a
// position in table order, walking the map; false past the last entry.
bool MapEntryAt(ZQObjectBase* object, int32_t position, int32_t* key, ScriptValue** cell)
{
    // Counts from the first entry at every call: position 2 passes two entries and takes the
    // third. The walk cannot be stopped early, so later entries are still visited and counted.
    int32_t seen = 0;
    bool found = false;
    object->properties->ForEach([&](int32_t k, ScriptValue* c) {
        ++JS_ForInEntriesRead;
        if (seen++ != position) return;
        *key = k;
        *cell = c;
        found = true;
    });
    return found;
}

// Only "Array" and "Arguments" objects keep an element store in key 1;
// on any other object key 1 may be an ordinary variable.
bool HasElementStore(const ZQObjectBase* object)
{
    const char* name = object->className;
    return name != nullptr && (strcmp(name, "Array") == 0 || strcmp(name, "Arguments") == 0);
}

// After the map: the element store when the object may have one.
void EndMap(ForInIterator* it)
{
    // position counts keys in the map state and element indices in the next one, so it has to
    // start over at 0.
    FreeKeys(it);
    it->state = HasElementStore(it->object) ? kForInElements : kForInDone;
    it->position = 0;
}

const char* KeyName(const ZQObjectBase* object, int32_t key)
{
    // With the collector on, the global object's names are instance names.
    const int32_t scope = object == GlobalObject && !GC_Enabled ? kVariableScopeGlobal : kVariableScopeInstance;
    // The map's keys are slot numbers, while the name lookup takes ids 100000 higher: key 5 is
    // looked up as 100005.
    return Code_Variable_GetName(scope, key + 100000);
}

// The next taken key the map still holds, with its cell; false when none
// is left.
bool NextKept(ForInIterator* it, int32_t* key, ScriptValue** cell)
{
    // Read from the object again at each step, as the loop body may have changed it.
    CPropertyMap* map = it->object->properties;
    while (map != nullptr && it->position < it->keyCount) {
        const int32_t k = it->keys[it->position++];
        ++JS_ForInEntriesRead;
        // A key deleted since the list was taken is passed over. One added since is not in the
        // list and is not visited.
        ScriptValue** found = map->FindAsIs(k);
        if (found == nullptr) continue;
        *key = k;
        *cell = *found;
        return true;
    }
    return false;
}

int32_t StepMap(ForInIterator* it, ScriptValue* name, ScriptValue* value)
{
    int32_t key = 0;
    ScriptValue* cell = nullptr;
    CPropertyMap* map = it->object->properties;
    // The list is tried for only at position 0. Once the fallback has moved on, the walk stays
    // with it, as its positions would not match a list taken later.
    if (map != nullptr && it->keys == nullptr && it->position == 0) TakeKeys(it);
    bool found = false;
    if (it->keys != nullptr) found = NextKept(it, &key, &cell);
    else if (map != nullptr) found = MapEntryAt(it->object, it->position++, &key, &cell);
    // Still answers 1, meaning a step was made and not that a name was found. value stays unset,
    // so Passes refuses the candidate and the caller steps again in the new state.
    if (!found) {
        EndMap(it);
        return 1;
    }
    ScriptValue_SetString(name, KeyName(it->object, key));
    // Copies the bits without taking a reference. The caller must not let this value release
    // anything, which is why JS_ForInIterator_Next overwrites its kind.
    memcpy(static_cast<void*>(value), cell, sizeof *value);
    const int32_t end = it->keys != nullptr ? it->keyCount : it->object->properties->Count();
    if (it->position >= end) EndMap(it);
    return 1;
}

ZQObjectBase* ElementStore(ZQObjectBase* object)
{
    const ScriptValue* holder = JS_PeekKey(object, kJSKeyElements);
    if (holder == nullptr || holder->Kind() != KIND_OBJECT || holder->obj == nullptr) return nullptr;
    // An empty store counts as none, which ends the element walk.
    return holder->obj->slotCount > 0 ? holder->obj : nullptr;
}

// The element state checks the position against the store's count as it
// is now, before reading: a loop body that shortens the array ends the
// walk instead of reading past the store.
int32_t StepElements(ForInIterator* it, ScriptValue* name, ScriptValue* value)
{
    ZQObjectBase* store = ElementStore(it->object);
    if (store == nullptr || it->position >= int32_t(store->slotCount)) {
        ScriptValue_SetString(name, "");
        it->state = kForInDone;
        return 1;
    }
    char text[64];
    // Elements are yielded by name like properties, so index 3 becomes the text "3".
    snprintf(text, sizeof text, "%d", it->position);
    ScriptValue_SetString(name, text);
    const ScriptValue* element = JS_PeekKey(store, it->position);
    // Where there is no cell value stays unset, and Passes then leaves the index out.
    if (element != nullptr) memcpy(static_cast<void*>(value), element, sizeof *value);
    if (++it->position >= int32_t(store->slotCount)) it->state = kForInDone;
    return 1;
}

// Whether a candidate is yielded by its name and value alone.
bool Passes(const ForInIterator* it, const ScriptValue* name, const ScriptValue* value)
{
    const char* text = ScriptValue_GetText(name);
    if (name->Kind() != KIND_STRING || text == nullptr) return false;
    // Names in the style of "[[PrimitiveValue]]" are internal and held back unless asked for. The
    // length test lets a property named just "[[" through.
    if (it->includeInternal == 0 && strncmp(text, "[[", 2) == 0 && strlen(text) >= 3) return false;
    if (value->Kind() == KIND_UNSET) return false;
    // Every bit of the mask must be set in the flags; a mask of 0 would let all values pass.
    return (value->flags & uint32_t(it->attributeMask)) == uint32_t(it->attributeMask);
}

// A prototype's name counts only when the loop's object sees this very
// value under it.
bool Visible(const ForInIterator* it, const char* name)
{
    // The outermost iterator has no root: its names are the object's own and need no check.
    if (it->root == nullptr) return true;
    ScriptValue fromRoot = ScriptValue::Unset();
    ScriptValue here = ScriptValue::Unset();
    JS_Object_GetProperty(it->root, &fromRoot, name);
    JS_Object_GetProperty(it->object, &here, name);
    // Compares kind and raw payload. If the loop's object has x = 1 and its prototype x = 2, the
    // lookups give 1 and 2, so the prototype's x is not yielded after the object's own.
    return fromRoot.kind == here.kind && fromRoot.i64 == here.i64;
}

ForInIterator* NewIterator(ZQObjectBase* object, int32_t mask)
{
    auto* it = static_cast<ForInIterator*>(MemoryManager_Alloc(sizeof(ForInIterator), __FILE__, __LINE__, true));
    if (it != nullptr) JS_ForInIterator_Init(it, object, mask);
    return it;
}

ForInIterator* IteratorOf(const ScriptValue* value)
{
    return static_cast<ForInIterator*>(value->ptr);
}

}  // namespace

void JS_ForInIterator_Init(ForInIterator* it, ZQObjectBase* object, int32_t attributeMask)
{
    it->object = object;
    it->state = object->properties == nullptr ? kForInDone : kForInMap;
    it->position = 0;
    it->attributeMask = attributeMask;
    // An iterator starts out on the object's own properties only; whoever wants the prototypes
    // sets this after the call.
    it->walkPrototypes = 0;
    it->includeInternal = 0;
    it->root = nullptr;
    it->nested = nullptr;
    it->keys = nullptr;
    it->keyCount = 0;
    it->wrapper = nullptr;
    it->previousRooted = nullptr;
    it->nextRooted = nullptr;
}

// Answers 0 only in the done state. With 1 the name and value are merely a candidate and may even
// be empty.
int32_t JS_ForInIterator_Step(ForInIterator* it, ScriptValue* name, ScriptValue* value)
{
    switch (it->state) {
    case kForInMap: return StepMap(it, name, value);
    case kForInElements: return StepElements(it, name, value);
    default: return 0;
    }
}

int32_t JS_ForInIterator_Next(ForInIterator* it, ScriptValue* out)
{
    while (it->state != kForInDone) {
        ScriptValue value = ScriptValue::Unset();
        JS_ForInIterator_Step(it, out, &value);
        // Passes goes first: it makes sure the name is a string before Visible looks it up, and it
        // spares the two property lookups for names refused anyway.
        const bool yielded = Passes(it, out, &value) && Visible(it, ScriptValue_GetText(out));
        // A bit copy: it holds no reference of its own.
        value.kind = KIND_UNDEFINED;
        if (yielded) return 1;
        ScriptValue_Free(out);
        *out = ScriptValue();
    }
    if (it->walkPrototypes == 0) return 0;
    // Made only once the object's own names are used up, and kept between calls so that the
    // prototype's walk goes on where it stopped.
    if (it->nested == nullptr) {
        if (it->object->prototype == nullptr) return 0;
        it->nested = NewIterator(it->object->prototype, it->attributeMask);
        if (it->nested == nullptr) return 0;
        it->nested->walkPrototypes = 1;
        // The loop's object is handed down unchanged, so at each level names are checked against
        // it and not against the level below.
        it->nested->root = it->root != nullptr ? it->root : it->object;
    }
    if (JS_ForInIterator_Next(it->nested, out) == 1) return 1;
    JS_ForInIterator_Free(it->nested);
    it->nested = nullptr;
    // The prototype's walk is over; so is this iterator's.
    it->walkPrototypes = 0;
    return 0;
}

// Releases what the iterator holds but not its own memory, as needed for one set up in place with
// JS_ForInIterator_Init.
void JS_ForInIterator_FreeNested(ForInIterator* it)
{
    if (it->nested != nullptr) JS_ForInIterator_Free(it->nested);
    it->nested = nullptr;
    FreeKeys(it);
    Unroot(it);
}

void JS_ForInIterator_Free(ForInIterator* it)
{
    while (it != nullptr) {
        // Read before the block is freed. The loop takes the whole chain of nested iterators, and
        // a null iterator is simply no work.
        ForInIterator* nested = it->nested;
        FreeKeys(it);
        Unroot(it);
        MemoryManager_Free(it);
        it = nested;
    }
}

void JS_ForIn_MarkRoots(uint32_t* bitmap, int32_t bitCount)
{
    for (ForInIterator* it = RootedIterators; it != nullptr; it = it->nextRooted)
        GC_MarkObject(it->wrapper, bitmap, bitCount);
}

void JS_ForIn_ResetRoots()
{
    // Only the head is dropped; the iterators are neither freed nor changed and keep their links
    // to each other.
    RootedIterators = nullptr;
}

// ======================================================== built-ins ===

void JS_Builtin_ForInIterator(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount,
                              ScriptValue* arguments)
{
    ScriptValue_Free(result);
    *result = ScriptValue();
    const uint32_t kind = argumentCount > 0 ? arguments[0].Kind() : KIND_UNSET;
    // No iterator and no error for these. result keeps its default value, which must not be passed
    // on to the get-next built-in, since that is fatal for anything but an iterator.
    if (kind == KIND_UNDEFINED || kind == KIND_NULL || kind == KIND_UNSET) return;
    ScriptValue object = ScriptValue::Unset();
    if (F_JS_ToObject(&object, &arguments[0]) != kJSStatusDone || object.obj == nullptr)
        return JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    ForInIterator* it = NewIterator(object.obj, VALUE_FLAG_ENUMERABLE);
    if (it == nullptr) return;
    it->walkPrototypes = 1;
    // A primitive's wrapper has no other holder than the iterator.
    if (kind != KIND_OBJECT) Root(it, object.obj);
    result->kind = KIND_ITERATOR;
    // The value carries the bare pointer. The loop must hand it to the delete built-in, which
    // frees it along with its nested iterators and its place in the root list.
    result->ptr = it;
}

void JS_Builtin_ForInIteratorGetNext(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount,
                                     ScriptValue* arguments)
{
    if (argumentCount < 1 || arguments[0].Kind() != KIND_ITERATOR || arguments[0].ptr == nullptr)
        return Error_Fatal("%s", kStackText);
    ScriptValue_Free(result);
    *result = ScriptValue();
    // Yielded names are strings, so the default value left here marks the end of the loop.
    if (JS_ForInIterator_Next(IteratorOf(&arguments[0]), result) == 0) *result = ScriptValue();
}

void JS_Builtin_ForInIteratorDelete(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount,
                                    ScriptValue* arguments)
{
    const uint32_t kind = argumentCount > 0 ? arguments[0].Kind() : KIND_UNSET;
    // An undefined value is accepted quietly, while any other kind but an iterator is a fatal
    // error.
    if (kind == KIND_UNDEFINED) return;
    if (kind != KIND_ITERATOR) return Error_Fatal("%s", kStackText);
    JS_ForInIterator_Free(IteratorOf(&arguments[0]));
    // Clears the pointer in the caller's value, so using it again meets the null check of the
    // get-next built-in, and deleting it again does nothing.
    arguments[0].ptr = nullptr;
}
