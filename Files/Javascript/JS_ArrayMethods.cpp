// The generic methods of Array.prototype: they reach "length" and the
// elements by name through [[Get]], [[Put]] and delete.
#include "Javascript/JS_ArrayMethods.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_String.h"

namespace {

constexpr const char* kNoMessage = "NoMessage";

// The decimal name of an index, as the generic methods form it.
struct SIndexName {
    // The longest name, "4294967295", takes ten digits and the terminating zero, so 16 bytes hold
    // any 32-bit index without cutting it.
    char text[16];
    explicit SIndexName(uint32_t index) { snprintf(text, sizeof text, "%u", index); }
};

ScriptValue ObjectValue(ZQObjectBase* object)
{
    ScriptValue value;
    value.kind = KIND_OBJECT;
    value.obj = object;
    return value;
}

// A null this object raises a TypeError here and comes back as null, so a caller only has to
// return at once. Nothing may touch the object or the result before that check.
ZQObjectBase* ThisObject(CInstance* self)
{
    auto* object = reinterpret_cast<ZQObjectBase*>(self);
    if (object == nullptr) JS_ThrowTypeError(kNoMessage);
    return object;
}

uint32_t LengthOf(ZQObjectBase* object)
{
    // ZQGetUint32 reads from an argument list, so the local value is passed as a list of one and
    // read at index 0. Every method here therefore works with a length between 0 and 2^32 - 1.
    ScriptValue length = ScriptValue::Unset();
    JS_Object_Get(object, &length, "length");
    return ZQGetUint32(&length, 0);
}

// For an Array this put reaches the "length" accessor, whose setter resizes the element store; for
// another object it stores a plain number. The methods call it last, when the elements already
// stand in their final places.
void PutLength(ZQObjectBase* object, uint32_t length)
{
    const ScriptValue value = ScriptValue::FromReal(length);
    JS_Object_Put(object, &value, "length", false);
}

void GetIndex(ZQObjectBase* object, uint32_t index, ScriptValue* out)
{
    // The temporary SIndexName lives until the end of this full expression, so its text is valid
    // during the call but must not be kept after it.
    JS_Object_Get(object, out, SIndexName(index).text);
}

void PutIndex(ZQObjectBase* object, uint32_t index, const ScriptValue* value)
{
    JS_Object_Put(object, value, SIndexName(index).text, false);
}

void DeleteIndex(ZQObjectBase* object, uint32_t index)
{
    ScriptValue answer;
    JS_DeleteProperty(object, &answer, SIndexName(index).text, true);
}

bool HasIndex(ZQObjectBase* object, uint32_t index)
{
    return JS_HasProperty(object, SIndexName(index).text);
}

// [[Put]] of element `from`'s value under `to`, or delete `to` when
// `from` is found nowhere on the chain.
void MoveIndex(ZQObjectBase* object, uint32_t from, uint32_t to)
{
    // A missing source has to remove the target, otherwise the target's old value would stay
    // behind and a hole would turn into a stale element after a shift or splice.
    if (!HasIndex(object, from)) return DeleteIndex(object, to);
    ScriptValue value = ScriptValue::Unset();
    GetIndex(object, from, &value);
    PutIndex(object, to, &value);
}

// Defines element `from` of the object (when found) on the new Array as
// element `to`.
void CopyIndexTo(ZQObjectBase* object, uint32_t from, ZQObjectBase* array, uint32_t to)
{
    if (array == nullptr || !HasIndex(object, from)) return;
    ScriptValue value = ScriptValue::Unset();
    GetIndex(object, from, &value);
    // The put path is not used for the new Array: the value goes in as a descriptor, whose flags
    // word carries the wanted attributes, so they are added to whatever flags the read left there.
    value.flags |= kJSAttributesAll;
    JS_DefineOwnProperty(array, SIndexName(to).text, &value, false);
}

// A relative position against the length, by the 32-bit argument getter.
uint32_t RelativeArgument(ScriptValue* args, int32_t i, uint32_t length)
{
    // The 64-bit type keeps length + s from wrapping when s is negative. With length 5, -2 gives
    // 3, -9 gives 0 and 9 gives 5, so the answer lies between 0 and length and callers may
    // subtract it from length.
    const int64_t s = ZQGetInt32(args, i);
    return uint32_t(s < 0 ? std::max<int64_t>(length + s, 0) : std::min<int64_t>(s, length));
}

// How join and toLocaleString write one element that is neither
// undefined, null nor unset: 0 done, otherwise stop (the error raised).
typedef int32_t (*TAppendElement)(std::string* out, const ScriptValue* element);

int32_t AppendJoined(std::string* out, const ScriptValue* element)
{
    ScriptValue text = ScriptValue::Unset();
    const int32_t status = JS_ToString(&text, element);
    // Only a failed conversion raises an error here. Any other status but done goes up to
    // JoinElements as it is, and that stops the walk.
    if (status == kJSStatusFailed) JS_ThrowTypeError("Array.join : toString on element caused exception");
    if (status == kJSStatusDone) out->append(ScriptValue_GetText(&text) != nullptr ? ScriptValue_GetText(&text) : "");
    return status;
}

int32_t AppendLocale(std::string* out, const ScriptValue* element)
{
    ScriptValue object = ScriptValue::Unset();
    if (F_JS_ToObject(&object, element) != kJSStatusDone || object.Kind() != KIND_OBJECT) {
        JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
        return kJSStatusFailed;
    }
    ScriptValue method = ScriptValue::Unset();
    JS_Object_Get(object.obj, &method, "toLocaleString");
    // An element without a callable method adds no text but does not stop the walk, so its
    // separators still appear. The check also has to come before the cast to CScriptRef below.
    if (!JS_IsCallable(&method)) return kJSStatusDone;
    ScriptValue answer;
    if (JS_Function_Call(object.obj, &answer, static_cast<CScriptRef*>(method.obj), 0, nullptr) == kJSStatusPending)
        return kJSStatusPending;
    // The method's answer may be of any kind, so it goes through the same text conversion as an
    // element of join.
    return AppendJoined(out, &answer);
}

// join's walk: the separator goes between elements, except after one
// found nowhere on the chain.
void JoinElements(ScriptValue* result, ZQObjectBase* object, const std::string& separator, TAppendElement append)
{
    // The length is read once. Converting an element can run script that changes the object, but
    // the walk still ends at this first length.
    const uint32_t length = LengthOf(object);
    std::string out;
    bool previousMissing = false;
    for (uint32_t i = 0; i < length; ++i) {
        // With "," a hole between a and b gives "a,b", because the separator after the hole is
        // left out, while an undefined element in the same place gives "a,,b".
        if (i > 0 && !previousMissing) out += separator;
        ScriptValue element = ScriptValue::Unset();
        GetIndex(object, i, &element);
        previousMissing = element.Kind() == KIND_UNSET;
        if (previousMissing || element.Kind() == KIND_UNDEFINED || element.Kind() == KIND_NULL) continue;
        // Stopping here leaves the result as the caller passed it, since the text is stored only
        // after the whole walk.
        if (append(&out, &element) != kJSStatusDone) return;
    }
    JS_String_SetResult(result, out);
}

// concat's items: an Array gives its set elements, anything else its text.
bool ConcatItem(CJSNewArray* array, const ScriptValue* item)
{
    ZQObjectBase* store = item->Kind() == KIND_OBJECT ? JS_Array_ElementStore(item->obj) : nullptr;
    if (store != nullptr) {
        // Holes are skipped and not kept as gaps, so 1, hole, 3 is appended as 1, 3 and the later
        // elements move down.
        for (uint32_t i = 0; i < store->slotCount; ++i)
            if (store->slots[i].Kind() != KIND_UNSET) array->Append(&store->slots[i], kJSAttributesHidden);
        return true;
    }
    ScriptValue text = ScriptValue::Unset();
    const int32_t status = JS_ToString(&text, item);
    if (status == kJSStatusFailed) JS_ThrowTypeError("Array.concat : toString on element caused exception");
    if (status != kJSStatusDone) return false;
    array->Append(&text, kJSAttributesHidden);
    return true;
}

}  // namespace

// ================================================================ builder ===

namespace {

ScriptValue NewArrayValue(int32_t capacity)
{
    ScriptValue value;
    JS_NewArrayObject(&value, capacity);
    return value;
}

}  // namespace

// Object() may be null when no memory was left for the Array; Count and Append test for that, and
// users of Object() must as well.
CJSNewArray::CJSNewArray(int32_t capacity) : m_value(NewArrayValue(capacity)), m_root(Object()) {}

uint32_t CJSNewArray::Count() const
{
    ZQObjectBase* store = Object() != nullptr ? JS_Array_ElementStore(Object()) : nullptr;
    return store != nullptr ? store->slotCount : 0;
}

bool CJSNewArray::Append(const ScriptValue* value, uint32_t attributes)
{
    ZQObjectBase* store = Object() != nullptr ? JS_Array_ElementStore(Object()) : nullptr;
    if (store == nullptr) return false;
    // The index is taken before the store because storing at the count raises it. The slots
    // pointer is read again afterwards, as growing the store can move its slots.
    const uint32_t index = store->slotCount;
    if (!JS_Array_SetElement(store, index, value)) return false;
    store->slots[index].flags = attributes;
    return true;
}

void CJSNewArray::Give(ScriptValue* result) const
{
    result->Assign(m_value);
}

// ================================================================ methods ===

void JS_ArrayProto_ToString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    ZQObjectBase* object = ThisObject(self);
    if (object == nullptr) return;
    ScriptValue join = ScriptValue::Unset();
    JS_Object_Get(object, &join, "join");
    // The object's own or inherited "join" decides the text, so a script that replaces it changes
    // toString too. Without a callable one, an object of class "Array" gives "[object Array]".
    if (JS_IsCallable(&join)) {
        JS_Function_Call(object, result, static_cast<CScriptRef*>(join.obj), 0, nullptr);
        return;
    }
    const char* className = object->className != nullptr ? object->className : "Object";
    JS_String_SetResult(result, std::string("[object ") + className + "]");
}

void JS_ArrayProto_ToLocaleString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    if (ZQObjectBase* object = ThisObject(self)) JoinElements(result, object, ",", AppendLocale);
}

void JS_ArrayProto_Join(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ZQObjectBase* object = ThisObject(self);
    if (object == nullptr) return;
    std::string separator = ",";
    if (argumentCount > 0) {
        ScriptValue text = ScriptValue::Unset();
        const int32_t status = JS_ToString(&text, &arguments[0]);
        if (status == kJSStatusFailed) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
        if (status != kJSStatusDone) return;
        separator = ScriptValue_GetText(&text) != nullptr ? ScriptValue_GetText(&text) : "";
    }
    JoinElements(result, object, separator, AppendJoined);
}

void JS_ArrayProto_Concat(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                          ScriptValue* arguments)
{
    ZQObjectBase* object = ThisObject(self);
    if (object == nullptr) return;
    CJSNewArray array(0);
    // The this object is wrapped as a value so that it follows the same rule as the arguments:
    // elements when it is an Array, text otherwise. An item that fails ends the method before
    // Give, so the result is not touched.
    const ScriptValue thisValue = ObjectValue(object);
    if (!ConcatItem(&array, &thisValue)) return;
    for (int32_t i = 0; i < argumentCount; ++i)
        if (!ConcatItem(&array, &arguments[i])) return;
    array.Give(result);
}

void JS_ArrayProto_Pop(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    ZQObjectBase* object = ThisObject(self);
    if (object == nullptr) return;
    const uint32_t length = LengthOf(object);
    if (length == 0) return result->Assign(ScriptValue());
    // The element is read before it is deleted, and an unset one is turned into undefined for the
    // script. With length 3, element 2 is read and deleted, then the length becomes 2.
    GetIndex(object, length - 1, result);
    if (result->Kind() == KIND_UNSET) *result = ScriptValue();
    DeleteIndex(object, length - 1);
    PutLength(object, length - 1);
}

void JS_ArrayProto_Push(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ZQObjectBase* object = ThisObject(self);
    if (object == nullptr) return;
    // A single argument on an Array goes straight to the element store and avoids the name
    // look-ups. Several arguments, or a this object that is no Array, take the generic path below.
    ZQObjectBase* store = argumentCount == 1 ? JS_Array_ElementStore(object) : nullptr;
    if (store != nullptr) {
        JS_Array_SetElement(store, store->slotCount, &arguments[0]);
        *result = ScriptValue::FromReal(store->slotCount);
        return;
    }
    // n is both the next index and the final length: with length 3 and two arguments, indexes 3
    // and 4 are written and the answer is 5.
    uint32_t n = LengthOf(object);
    for (int32_t i = 0; i < argumentCount; ++i) PutIndex(object, n++, &arguments[i]);
    *result = ScriptValue::FromReal(n);
    PutLength(object, n);
}

void JS_ArrayProto_Reverse(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    ZQObjectBase* object = ThisObject(self);
    if (object == nullptr) return;
    const uint32_t length = LengthOf(object);
    // Each pass swaps one pair from the ends inwards. With length 5 the pairs are 0 and 4, then 1
    // and 3, and the middle element 2 stays where it is.
    for (uint32_t lower = 0; lower < length / 2; ++lower) {
        const uint32_t upper = length - 1 - lower;
        ScriptValue lowerValue = ScriptValue::Unset();
        ScriptValue upperValue = ScriptValue::Unset();
        // Both values are read before either index is written, since the first put would otherwise
        // destroy the value the second one needs.
        GetIndex(object, lower, &lowerValue);
        GetIndex(object, upper, &upperValue);
        const bool lowerExists = HasIndex(object, lower);
        const bool upperExists = HasIndex(object, upper);
        // Holes are swapped too: when only one side exists, its value moves across and its old
        // place is deleted, so the hole ends up on the other side.
        if (upperExists) PutIndex(object, lower, &upperValue);
        else if (lowerExists) DeleteIndex(object, lower);
        if (lowerExists) PutIndex(object, upper, &lowerValue);
        else if (upperExists) DeleteIndex(object, upper);
    }
    result->Assign(ObjectValue(object));
}

void JS_ArrayProto_Shift(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    ZQObjectBase* object = ThisObject(self);
    if (object == nullptr) return;
    const uint32_t length = LengthOf(object);
    if (length == 0) {
        // The length is written even when it is already 0, so an object that had no "length" gets
        // one.
        PutLength(object, 0);
        return result->Assign(ScriptValue());
    }
    GetIndex(object, 0, result);
    if (result->Kind() == KIND_UNSET) *result = ScriptValue();
    // The walk goes upwards so that each element is read before its place is overwritten. From a,
    // b, c it makes b, c, c; the delete below then removes the doubled last element before the
    // length becomes 2.
    for (uint32_t k = 1; k < length; ++k) MoveIndex(object, k, k - 1);
    DeleteIndex(object, length - 1);
    PutLength(object, length - 1);
}

void JS_ArrayProto_Slice(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                         ScriptValue* arguments)
{
    ZQObjectBase* object = ThisObject(self);
    if (object == nullptr) return;
    CJSNewArray array(0);
    const uint32_t length = LengthOf(object);
    const uint32_t start = argumentCount > 0 ? RelativeArgument(arguments, 0, length) : 0;
    const uint32_t end = argumentCount > 1 ? RelativeArgument(arguments, 1, length) : length;
    // A start at or past the end copies nothing. With length 5, the arguments 1 and -1 give start
    // 1 and end 4, so elements 1 to 3 become 0 to 2. i advances over a missing element too, which
    // keeps the distances between the others.
    for (uint32_t i = 0; start + i < end; ++i) CopyIndexTo(object, start + i, array.Object(), i);
    array.Give(result);
}

void JS_ArrayProto_Splice(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                          ScriptValue* arguments)
{
    ZQObjectBase* object = ThisObject(self);
    if (object == nullptr) return;
    CJSNewArray removed(0);
    const uint32_t length = LengthOf(object);
    const uint32_t start = argumentCount > 0 ? RelativeArgument(arguments, 0, length) : 0;
    const int64_t asked = argumentCount > 1 ? std::max(ZQGetInt32(arguments, 1), 0) : 0;
    // start never exceeds length, so the subtraction cannot wrap. With length 5, start 3 and 10
    // asked for, count is 2.
    const uint32_t count = uint32_t(std::min<int64_t>(asked, length - start));
    // The removed elements are copied out first, because the moves below overwrite their places.
    for (uint32_t i = 0; i < count; ++i) CopyIndexTo(object, start + i, removed.Object(), i);
    const uint32_t items = argumentCount > 2 ? uint32_t(argumentCount - 2) : 0;
    if (items < count) {
        // The tail moves down, so the walk goes upwards. For a, b, c, d, e with start 1, count 2
        // and one item, element 3 goes to 2 and 4 to 3; the next loop deletes index 4, which lies
        // past the new length of 4.
        for (uint32_t k = start; k < length - count; ++k) MoveIndex(object, k + count, k + items);
        for (uint32_t k = length; k > length - count + items; --k) DeleteIndex(object, k - 1);
    } else if (items > count) {
        // The tail moves up, so the walk goes from the end downwards, or elements not yet moved
        // would be overwritten. For a, b, c with start 1, count 0 and two items, element 2 goes to
        // 4, then 1 to 3, which frees indexes 1 and 2.
        for (uint32_t k = length - count; k > start; --k) MoveIndex(object, k + count - 1, k + items - 1);
    }
    // The items, which begin at argument 2, are written only after the tail has moved, as their
    // places may have held elements that were still to be moved.
    for (uint32_t j = 0; j < items; ++j) PutIndex(object, start + j, &arguments[j + 2]);
    PutLength(object, length - count + items);
    removed.Give(result);
}
