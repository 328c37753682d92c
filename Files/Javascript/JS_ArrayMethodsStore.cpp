// The methods of Array.prototype that work on the this object's element
// store: unshift, sort, indexOf, lastIndexOf and the iteration methods.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Base/Array.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_ArrayMethods.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kNoMessage = "NoMessage";

// A null object becomes KIND_NULL rather than an object value with a null pointer, so code that
// tests for KIND_OBJECT may use obj directly.
ScriptValue ObjectValue(ZQObjectBase* object)
{
    ScriptValue value;
    value.kind = object != nullptr ? KIND_OBJECT : KIND_NULL;
    value.obj = object;
    return value;
}

// The this object's element store; TypeError "NoMessage" when it has
// none (it is no Array).
ZQObjectBase* StoreOf(CInstance* self)
{
    auto* object = reinterpret_cast<ZQObjectBase*>(self);
    ZQObjectBase* store = object != nullptr ? JS_Array_ElementStore(object) : nullptr;
    // The error is raised here and null handed back, so the methods only test the result and
    // return without touching their own result.
    if (store == nullptr) JS_ThrowTypeError(kNoMessage);
    return store;
}

// Element i as the store holds it now: a position at or past the count
// counts as unset, so a callback that shortened the Array is never read
// past its slots.
const ScriptValue* ElementAt(ZQObjectBase* array, uint32_t i)
{
    // One shared unset value stands for every missing position, so callers get a pointer they can
    // test with Kind() and never have to check for null.
    static const ScriptValue unset = ScriptValue::Unset();
    // The store is looked up on every call instead of being passed in, because script may have
    // changed the Array since the last step. For the same reason the returned pointer must not be
    // used after script has run again.
    ZQObjectBase* store = JS_Array_ElementStore(array);
    if (store == nullptr || i >= store->slotCount) return &unset;
    return &store->slots[i];
}

// Moves a slot array cell to another cell; an engine array the cell owns
// follows it.
void MoveCell(ScriptValue* to, ScriptValue* from)
{
    // The bytes move without any reference being taken or released, so the source cell gives up
    // its value: it must be neither destroyed nor read as a value afterwards.
    memcpy(static_cast<void*>(to), from, sizeof *to);
    // The owner is recorded as the address of a cell, which would still point into the old block
    // after the move. An engine array owned by some other cell keeps its owner.
    if (to->Kind() == KIND_ARRAY && to->arr != nullptr && to->arr->owner == from) to->arr->owner = to;
}

// ------------------------------------------------------------------ sort

enum ESortStop { SORT_GOING, SORT_PENDING, SORT_REFUSED };

// State shared by all steps of one sort. The cells belong to the copy made in SortElements, and
// compare points at the caller's argument, so neither is released here.
struct SSort {
    ScriptValue* cells;
    const ScriptValue* compare;  // null: the default order
    // In the default order over texts only: each cell's text, swapped with
    // it, so that a comparison is one strcmp. Null otherwise.
    const char** texts = nullptr;
    // Once this leaves SORT_GOING it is not set back. The comparison helpers return 0 as a mere
    // placeholder then, so stop has to be read before an order is used.
    ESortStop stop = SORT_GOING;
};

// The comparator's answer as a 32-bit integer (NaN counts as before).
int32_t CompareAnswer(const ScriptValue* answer)
{
    switch (answer->Kind()) {
    case KIND_INT32: return answer->i32;
    // Only the sign is kept, because cutting a 64-bit value to 32 bits could lose it: 4294967296
    // has 32 zero low bits and would read as equal, while here it gives 1.
    case KIND_INT64: return answer->i64 < 0 ? -1 : answer->i64 > 0 ? 1 : 0;
    case KIND_NUMBER:
    case KIND_BOOL: return Real_TruncateToInt32(answer->real);
    default: break;
    }
    ScriptValue number = ScriptValue::FromReal(0);
    JS_ToNumber(&number, answer);
    return Real_TruncateToInt32(number.real);
}

// Converts one element for the default order. On failure it records why: SORT_PENDING when an
// exception is already waiting, SORT_REFUSED for any other failure, for which the sort method
// raises its own TypeError.
bool TextOfElement(SSort* sort, const ScriptValue* value, ScriptValue* text)
{
    const int32_t status = JS_ToString(text, value);
    if (status == kJSStatusDone) return true;
    sort->stop = status == kJSStatusPending ? SORT_PENDING : SORT_REFUSED;
    return false;
}

// Never answers null, since strcmp needs two real strings.
const char* TextOf(const ScriptValue* value)
{
    const char* text = ScriptValue_GetText(value);
    return text != nullptr ? text : "";
}

// Undefined goes last; other values by the bytes of their texts.
int32_t DefaultCompare(SSort* sort, const ScriptValue* a, const ScriptValue* b)
{
    // Two undefined values give 1 as well. Partition only acts on a negative order, so that works
    // like equality and neither is moved in front of the other.
    if (a->Kind() == KIND_UNDEFINED) return 1;
    if (b->Kind() == KIND_UNDEFINED) return -1;
    // Two strings need no conversion. Any other pair is converted anew at each comparison and
    // compared as text, so the numbers 10 and 9 sort as "10" before "9", because '1' is less than
    // '9'.
    if (a->Kind() == KIND_STRING && b->Kind() == KIND_STRING) return strcmp(TextOf(a), TextOf(b));
    ScriptValue ta = ScriptValue::Unset();
    ScriptValue tb = ScriptValue::Unset();
    if (!TextOfElement(sort, a, &ta) || !TextOfElement(sort, b, &tb)) return 0;
    return strcmp(TextOf(&ta), TextOf(&tb));
}

int32_t Compare(SSort* sort, const ScriptValue* a, const ScriptValue* b)
{
    if (sort->compare == nullptr) return DefaultCompare(sort, a, b);
    // The comparator is handed copies of the two cells, not the cells being sorted.
    ScriptValue args[2] = {*a, *b};
    ScriptValue answer;
    // The cast to CScriptRef relies on the sort method having checked with JS_IsCallable that the
    // comparator can be called.
    if (JS_Function_Call(nullptr, &answer, static_cast<CScriptRef*>(sort->compare->obj), 2, args) == kJSStatusPending) {
        sort->stop = SORT_PENDING;
        return 0;
    }
    return CompareAnswer(&answer);
}

int32_t CompareAt(SSort* sort, int64_t i, int64_t j)
{
    // With the texts at hand no conversion and no script runs, so this path cannot set stop.
    if (sort->texts != nullptr) return strcmp(sort->texts[i], sort->texts[j]);
    return Compare(sort, &sort->cells[i], &sort->cells[j]);
}

void Swap(SSort* sort, int64_t i, int64_t j)
{
    // Plain bytes instead of a ScriptValue, so that no destructor runs on the held copy and
    // releases a reference which the cells still own.
    alignas(ScriptValue) unsigned char held[sizeof(ScriptValue)];
    memcpy(held, &sort->cells[i], sizeof held);
    memcpy(static_cast<void*>(&sort->cells[i]), &sort->cells[j], sizeof held);
    memcpy(static_cast<void*>(&sort->cells[j]), held, sizeof held);
    // texts[k] must stay the text of cells[k], or later comparisons would judge the wrong
    // elements.
    if (sort->texts != nullptr) std::swap(sort->texts[i], sort->texts[j]);
}

// Partitions lo..hi around the middle element; answers where it lands.
int64_t Partition(SSort* sort, int64_t lo, int64_t hi)
{
    // The pivot waits at lo during the scan. Taking the middle element lets input that is already
    // sorted split evenly.
    Swap(sort, lo, (lo + hi) / 2);
    // During the scan lo+1..last come before the pivot and last+1..i-1 do not. For 5 1 4 2 3 in
    // rising order the pivot 4 goes to the front, giving 4 1 5 2 3; the scan turns that into 4 1 2
    // 3 5 with last = 3, and the closing swap gives 3 1 2 4 5, with 4 at its final index 3.
    int64_t last = lo;
    for (int64_t i = lo + 1; i <= hi; ++i) {
        const int32_t order = CompareAt(sort, i, lo);
        // Tested before the order is used. Cells have only been swapped so far, so the copy still
        // holds each element exactly once, and QuickSort ends on the same flag.
        if (sort->stop != SORT_GOING) return lo;
        if (order < 0) Swap(sort, ++last, i);
    }
    Swap(sort, lo, last);
    return last;
}

// Quicksort that recurses into the smaller part and loops over the
// larger, so its depth stays logarithmic even over equal elements.
void QuickSort(SSort* sort, int64_t lo, int64_t hi)
{
    // An empty or one-element range ends at once, including lo = 0 with hi = -1 for an empty
    // Array.
    while (lo < hi && sort->stop == SORT_GOING) {
        const int64_t last = Partition(sort, lo, hi);
        // The part recursed into has less than half of the range, so each level at least halves
        // it. When all elements are equal, last stays at lo, the recursion gets an empty range and
        // the loop does the rest.
        if (last - lo < hi - last) {
            QuickSort(sort, lo, last - 1);
            lo = last + 1;
        } else {
            QuickSort(sort, last + 1, hi);
            hi = last - 1;
        }
    }
}

// The texts of the cells when every one is a string.
bool AllTexts(const ScriptValue* cells, uint32_t count, std::vector<const char*>* texts)
{
    // The pointers are borrowed from the cells and are good only while those cells keep their
    // strings. After a false answer the vector is partly filled and must not be used.
    texts->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = cells[i].Kind() == KIND_STRING ? ScriptValue_GetText(&cells[i]) : nullptr;
        if (text == nullptr) return false;
        (*texts)[i] = text;
    }
    return true;
}

// Sorts a copy of the elements that holds references of its own, then
// stores the order back into the Array's store.
ESortStop SortElements(ZQObjectBase* array, ZQObjectBase* store, const ScriptValue* compare)
{
    // The count is fixed here, before any comparator runs, and bounds the copying, the sorting and
    // the storing back.
    const uint32_t count = store->slotCount;
    ZQObjectBase* copy = ZQObjectBase::Alloc(count, KIND_UNSET, true);
    // Without memory for the copy the Array keeps its order, and the sort method still answers it
    // without an exception.
    if (copy == nullptr || (count > 0 && copy->slots == nullptr)) return SORT_GOING;
    SSort sort{copy->slots, compare};
    std::vector<const char*> texts;
    {
        // The inner block ends this root before the copy is freed below.
        CJSRoot kept(copy);
        for (uint32_t i = 0; i < count; ++i) ScriptValue_Hold(&copy->slots[i], &store->slots[i]);
        if (compare == nullptr && AllTexts(copy->slots, count, &texts)) sort.texts = texts.data();
        // The count is widened before the subtraction, so 0 gives -1 and not 4294967295.
        QuickSort(&sort, 0, int64_t(count) - 1);
        // Looked up again because the comparator may have changed the Array. The storing back also
        // runs after a stopped sort, which leaves the elements in a partly sorted order; positions
        // past the original count are not written.
        ZQObjectBase* now = JS_Array_ElementStore(array);
        for (uint32_t i = 0; now != nullptr && i < count; ++i) {
            // The flags are taken from the sorted cell, so an element's attributes travel with it
            // instead of staying at the old position.
            const uint32_t flags = copy->slots[i].flags;
            if (JS_Array_SetElement(now, i, &copy->slots[i])) now->slots[i].flags = flags;
        }
    }
    ZQObjectBase::Free(copy);
    return sort.stop;
}

// --------------------------------------------------------------- iterate

enum EIterate { ITERATE_EVERY, ITERATE_SOME, ITERATE_FOR_EACH, ITERATE_MAP, ITERATE_FILTER };

// Indexed by EIterate, so the names must stay in the order of its values.
const char* const kIterateNames[] = {"every", "some", "forEach", "map", "filter"};

// The callback of an iteration method, or TypeError naming the method.
bool CheckCallback(int32_t n, ScriptValue* args, const char* method)
{
    // The count is tested first, so args[0] is not read when the method was called without
    // arguments.
    if (n > 0 && JS_IsCallable(&args[0])) return true;
    JS_ThrowTypeError((std::string("Could not call comparison function from Array.prototype.") + method).c_str());
    return false;
}

// Calls the callback; false when it cannot be called (TypeError naming
// the method) or left an exception pending.
bool CallBack(const ScriptValue* callback, ZQObjectBase* self, ScriptValue* answer, int32_t n, ScriptValue* args,
              const char* method)
{
    if (!JS_IsCallable(callback)) {
        JS_ThrowTypeError((std::string("Type error occurred in function called by Array.prototype.") + method).c_str());
        return false;
    }
    return JS_Function_Call(self, answer, static_cast<CScriptRef*>(callback->obj), n, args) != kJSStatusPending;
}

// One visit of every/some/forEach/map/filter; false ends the method.
bool Visit(EIterate kind, ScriptValue* result, ZQObjectBase* array, uint32_t i, const ScriptValue& answer)
{
    // Only every, some and filter use the answer's truth, so the conversion is left out for the
    // other two.
    const bool truth = kind != ITERATE_FOR_EACH && kind != ITERATE_MAP && JS_ToBoolean(&answer);
    switch (kind) {
    case ITERATE_EVERY: return truth;
    case ITERATE_SOME: return !truth;
    case ITERATE_FOR_EACH: return true;
    case ITERATE_MAP: JS_Array_SetElement(JS_Array_ElementStore(result->obj), i, &answer); return true;
    case ITERATE_FILTER: {
        // Fetched after the callback, since a pointer taken before it might no longer be valid.
        const ScriptValue* element = ElementAt(array, i);
        ZQObjectBase* store = JS_Array_ElementStore(result->obj);
        // Writing at the current count appends, so the kept elements are packed without gaps:
        // keeping 8 and 6 out of 5, 8, 6 stores them at 0 and 1.
        if (truth && element->Kind() != KIND_UNSET) JS_Array_SetElement(store, store->slotCount, element);
        return true;
    }
    }
    return true;
}

void Iterate(EIterate kind, ScriptValue* result, CInstance* self, int32_t n, ScriptValue* args)
{
    ZQObjectBase* store = StoreOf(self);
    const char* name = kIterateNames[kind];
    if (store == nullptr || !CheckCallback(n, args, name)) return;
    auto* array = reinterpret_cast<ZQObjectBase*>(self);
    // A second argument that is no object is ignored, and the callback is then called with a null
    // this object.
    ZQObjectBase* thisArg = n > 1 && args[1].Kind() == KIND_OBJECT ? args[1].obj : nullptr;
    // The answer for an early end, set beforehand: every stops at the first false answer and gives
    // false, some stops at the first true one and gives true.
    if (kind == ITERATE_EVERY || kind == ITERATE_SOME) *result = ScriptValue::FromBool(kind == ITERATE_SOME);
    if (kind == ITERATE_MAP || kind == ITERATE_FILTER) {
        JS_NewArrayObject(result, 0);
        if (result->Kind() != KIND_OBJECT) return;
    }
    // The new Array of map or filter must outlive any collection that runs during the callbacks.
    CJSRoot kept(result->Kind() == KIND_OBJECT ? result->obj : nullptr);
    // Read once, so elements a callback appends are not visited; positions it cuts off come back
    // from ElementAt as unset and are skipped.
    const uint32_t count = store->slotCount;
    for (uint32_t i = 0; i < count; ++i) {
        const ScriptValue* element = ElementAt(array, i);
        if (element->Kind() == KIND_UNSET) {
            // The callback is not called for an unset position, but map still writes the position
            // into its result.
            if (kind == ITERATE_MAP) JS_Array_SetElement(JS_Array_ElementStore(result->obj), i, element);
            continue;
        }
        // The element is copied before the call, because the pointer into the store may go stale
        // once the callback runs.
        ScriptValue callArgs[3] = {*element, ScriptValue::FromReal(i), ObjectValue(array)};
        ScriptValue answer;
        if (!CallBack(&args[0], thisArg, &answer, 3, callArgs, name)) return;
        if (!Visit(kind, result, array, i, answer)) return;
    }
    // Reached only when no visit ended the walk. An Array without any set element therefore gives
    // true for every and false for some.
    if (kind == ITERATE_EVERY || kind == ITERATE_SOME) *result = ScriptValue::FromBool(kind == ITERATE_EVERY);
}

// reduce's walk; false when it stopped on an exception.
bool ReduceInto(ScriptValue* accumulator, bool right, ZQObjectBase* array, int32_t n, ScriptValue* args,
                const char* name)
{
    // Signed and 64 bits wide, so that the walk from the right can step to -1 and end, and an
    // empty Array starts outside the range in both directions.
    const int64_t count = JS_Array_ElementStore(array)->slotCount;
    const int64_t step = right ? -1 : 1;
    int64_t i = right ? count - 1 : 0;
    if (n > 1) {
        accumulator->Assign(args[1]);
    } else if (count > 0) {
        // Without an initial value the starting element becomes the accumulator and the walk
        // begins one step further. Adding up 1, 2, 3 from the left takes two calls, 1+2 and 3+3;
        // from the right it starts with 3 and visits indices 1 and 0.
        accumulator->Assign(*ElementAt(array, uint32_t(i)));
        i += step;
    }
    for (; i >= 0 && i < count; i += step) {
        const ScriptValue* element = ElementAt(array, uint32_t(i));
        if (element->Kind() == KIND_UNSET) continue;
        ScriptValue callArgs[4] = {*accumulator, *element, ScriptValue::FromReal(double(i)), ObjectValue(array)};
        ScriptValue answer;
        if (!CallBack(&args[0], nullptr, &answer, 4, callArgs, name)) return false;
        accumulator->Assign(answer);
    }
    return true;
}

// The accumulator of reduce lives in a rooted cell, so that a value only
// it refers to survives the collections the callbacks may run.
void Reduce(bool right, ScriptValue* result, CInstance* self, int32_t n, ScriptValue* args)
{
    const char* name = right ? "reduceRight" : "reduce";
    ZQObjectBase* store = StoreOf(self);
    if (store == nullptr || !CheckCallback(n, args, name)) return;
    // A store with a single slot, used only to give the accumulator a cell that the collector can
    // reach through the root.
    ZQObjectBase* holder = ZQObjectBase::Alloc(1, KIND_UNSET, true);
    if (holder == nullptr || holder->slots == nullptr) return;
    {
        CJSRoot kept(holder);
        // The result is assigned only after a complete walk, and before the holder that keeps the
        // value is freed. After an exception it stays as the caller passed it.
        if (ReduceInto(&holder->slots[0], right, reinterpret_cast<ZQObjectBase*>(self), n, args, name))
            result->Assign(holder->slots[0]);
    }
    ZQObjectBase::Free(holder);
}

}  // namespace

// ================================================================ methods ===

void JS_ArrayProto_Unshift(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                           ScriptValue* arguments)
{
    ZQObjectBase* store = StoreOf(self);
    if (store == nullptr) return;
    const uint32_t count = store->slotCount;
    const uint32_t m = uint32_t(std::max(argumentCount, 0));
    // Without arguments the store is left alone and the answer is just the present length.
    if (m > 0) {
        const uint64_t total = uint64_t(count) + m;
        auto* block = static_cast<ScriptValue*>(
            MemoryManager_Alloc(total * sizeof(ScriptValue), __FILE__, __LINE__, true));
        if (block == nullptr) return;
        // The old elements move up by m, leaving the front of the new block for the arguments:
        // with 3 elements and 2 arguments, cells 0..2 go to 2..4 and the arguments fill 0 and 1.
        for (uint32_t k = 0; k < count; ++k) MoveCell(&block[k + m], &store->slots[k]);
        GC_PushOwner(store);
        for (uint32_t k = 0; k < m; ++k) {
            new (&block[k]) ScriptValue(arguments[k]);
            block[k].flags = arguments[k].flags;
        }
        GC_PopOwner();
        // Only the memory is given back. The old cells must not be destroyed, since their
        // references now belong to the new block.
        MemoryManager_Free(store->slots);
        store->slots = block;
        store->slotCapacity = uint32_t(total);
        store->slotCount = uint32_t(total);
        // Issued once the new block is in place, because the store may now refer to objects it did
        // not hold before.
        GC_WriteBarrier(store);
    }
    *result = ScriptValue::FromReal(double(count) + m);
}

void JS_ArrayProto_Sort(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ZQObjectBase* store = StoreOf(self);
    if (store == nullptr) return;
    // The comparator is optional, unlike the callbacks of the iteration methods, so it is tested
    // only when an argument was passed.
    if (argumentCount > 0 && !JS_IsCallable(&arguments[0]))
        return JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
    auto* array = reinterpret_cast<ZQObjectBase*>(self);
    const ESortStop stop = SortElements(array, store, argumentCount > 0 ? &arguments[0] : nullptr);
    // The exception is already waiting, so no second error is raised over it.
    if (stop == SORT_PENDING) return;
    if (stop == SORT_REFUSED)
        return JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    result->Assign(ObjectValue(array));
}

void JS_ArrayProto_IndexOf(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                           ScriptValue* arguments)
{
    ZQObjectBase* store = StoreOf(self);
    if (store == nullptr) return;
    *result = ScriptValue::FromReal(-1);
    const ScriptValue search = argumentCount > 0 ? arguments[0] : ScriptValue();
    const uint32_t from = argumentCount > 1 ? uint32_t(ZQGetInt32(arguments, 1)) : 0;
    // The slots are read directly, without ElementAt, since strict comparison runs no script that
    // could change the store between steps.
    for (uint32_t i = from; i < store->slotCount; ++i)
        if (JS_StrictEquals(&store->slots[i], &search)) return result->Assign(ScriptValue::FromReal(i));
}

void JS_ArrayProto_LastIndexOf(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                               ScriptValue* arguments)
{
    ZQObjectBase* store = StoreOf(self);
    if (store == nullptr) return;
    *result = ScriptValue::FromReal(-1);
    const ScriptValue search = argumentCount > 0 ? arguments[0] : ScriptValue();
    // An empty Array gives -1, so the loop does not run and the answer stays -1.
    int64_t start = int64_t(store->slotCount) - 1;
    // A start beyond the end is drawn back to the last element: with 4 elements, 9 becomes 3,
    // while 1 stays 1.
    if (argumentCount > 1) start = std::min<int64_t>(ZQGetInt32(arguments, 1), start);
    for (int64_t i = start; i >= 0; --i)
        if (i < int64_t(store->slotCount) && JS_StrictEquals(&store->slots[i], &search))
            return result->Assign(ScriptValue::FromReal(double(i)));
}

void JS_ArrayProto_Every(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                         ScriptValue* arguments)
{
    Iterate(ITERATE_EVERY, result, self, argumentCount, arguments);
}

void JS_ArrayProto_Some(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    Iterate(ITERATE_SOME, result, self, argumentCount, arguments);
}

void JS_ArrayProto_ForEach(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                           ScriptValue* arguments)
{
    // Iterate does not write to result for this kind, so it stays as the caller passed it.
    Iterate(ITERATE_FOR_EACH, result, self, argumentCount, arguments);
}

void JS_ArrayProto_Map(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    Iterate(ITERATE_MAP, result, self, argumentCount, arguments);
}

void JS_ArrayProto_Filter(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                          ScriptValue* arguments)
{
    Iterate(ITERATE_FILTER, result, self, argumentCount, arguments);
}

void JS_ArrayProto_Reduce(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                          ScriptValue* arguments)
{
    Reduce(false, result, self, argumentCount, arguments);
}

void JS_ArrayProto_ReduceRight(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                               ScriptValue* arguments)
{
    // Only the direction changes. The callback still receives each element's real index, so over 3
    // elements without an initial value the first call gets index 1.
    Reduce(true, result, self, argumentCount, arguments);
}
