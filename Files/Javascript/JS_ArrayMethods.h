// Array.prototype's twenty-one methods, and the new-Array builder the
// text and regular-expression methods share with them.
//
// The generic methods (toString, toLocaleString, concat, join, pop, push,
// reverse, shift, slice, splice) read "length" and elements by name with
// [[Get]] and write with [[Put]] and delete, so they serve array-like
// objects too. unshift, sort, indexOf, lastIndexOf and the iteration
// methods work on the this object's element store, which only an Array
// has: on anything else they raise TypeError "NoMessage".
//
// Callbacks run script code in the middle of a method. The iteration
// methods read the store afresh at every step, and a position at or past
// its current count counts as unset; sort works on a copy holding its own
// references and stores the sorted elements back at the end, so a
// comparator that grows or shrinks the Array cannot pull memory from under
// it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Javascript/JS_Roots.h"

class ZQObjectBase;

// A new Array that the collector keeps while it is being filled.
class CJSNewArray {
public:
    explicit CJSNewArray(int32_t capacity);
    CJSNewArray(const CJSNewArray&) = delete;
    CJSNewArray& operator=(const CJSNewArray&) = delete;

    // Null when no memory was left.
    ZQObjectBase* Object() const { return m_value.Kind() == KIND_OBJECT ? m_value.obj : nullptr; }
    uint32_t Count() const;
    // Stores a copy as the next element with the attributes.
    bool Append(const ScriptValue* value, uint32_t attributes);
    // result (released first) = the Array.
    void Give(ScriptValue* result) const;

private:
    ScriptValue m_value;
    CJSRoot m_root;
};

void JS_ArrayProto_ToString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments);
void JS_ArrayProto_ToLocaleString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                  ScriptValue* arguments);
void JS_ArrayProto_Concat(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                          ScriptValue* arguments);
void JS_ArrayProto_Join(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
void JS_ArrayProto_Pop(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
void JS_ArrayProto_Push(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
void JS_ArrayProto_Reverse(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
void JS_ArrayProto_Shift(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments);
void JS_ArrayProto_Slice(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments);
void JS_ArrayProto_Splice(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                          ScriptValue* arguments);

void JS_ArrayProto_Unshift(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
void JS_ArrayProto_Sort(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
void JS_ArrayProto_IndexOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
void JS_ArrayProto_LastIndexOf(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                               ScriptValue* arguments);
void JS_ArrayProto_Every(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments);
void JS_ArrayProto_Some(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
void JS_ArrayProto_ForEach(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
void JS_ArrayProto_Map(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
void JS_ArrayProto_Filter(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                          ScriptValue* arguments);
void JS_ArrayProto_Reduce(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                          ScriptValue* arguments);
void JS_ArrayProto_ReduceRight(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                               ScriptValue* arguments);
