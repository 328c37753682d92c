// Script Arrays of the object runtime: objects of class "Array" whose
// elements live in an element store (key 1 of the Array: a plain object
// whose slot array holds the elements, slotCount the element count and
// slotCapacity the slots allocated; slots at and above the count unset),
// whose "length" is an accessor and whose key 0 holds a companion object
// with "constructor" the Array (deferred: made by the first look-up of key
// 0, see ObjectHeap_IsDeferred). Not the engine's own array value: nothing
// converts one into the other.
//
// Element stores never exceed kJSElementLimit elements: a bigger length
// or index from script raises RangeError "NoMessage" and changes nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;
class ZQObjectBase;

// result (released first) = a new Array of no elements whose store has
// `capacity` unset slots (negative counts as 0; past the limit, the
// limit). Undefined when no memory is left.
void JS_NewArrayObject(ScriptValue* result, int32_t capacity);
// As JS_NewArrayObject, answering the new Array's element store (null
// when no Array was made). With fillSlots clear the store's slot cells may
// be left as they come: the caller stores every one of them before
// anything else runs.
ZQObjectBase* JS_NewArrayObjectStore(ScriptValue* result, int32_t capacity, bool fillSlots = true);

// Frees the model map new Arrays take their keys from (made again on the
// next Array).
void JS_Array_ResetModel();

// The element store of an Array (key 1), or null when the object is no
// Array or has none.
ZQObjectBase* JS_Array_ElementStore(ZQObjectBase* array);

// Getter of "length": the element count of the this object's store, 0
// when it is no Array.
void JS_Array_GetLength(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
// Setter of "length" (argument 0 read as a 32-bit unsigned number):
// shrinking drops elements, growing adds undefined ones. A length past the
// limit raises RangeError "NoMessage". Anything but an Array is left
// alone.
void JS_Array_SetLength(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
// Sets the element count of an Array's store to `length` as the setter
// does; false, changing nothing, past the limit or without memory.
bool JS_Array_Resize(ZQObjectBase* array, int64_t length);

// The hooks of Array objects: index names (the empty name too) address
// the element store, other names the object's own map.
void JS_Array_GetOwnProperty(ZQObjectBase* object, ScriptValue* out, const char* name);
int32_t JS_Array_DefineOwnProperty(ZQObjectBase* object, const char* name, ScriptValue* descriptor, bool throwFlag);

// The "Array" constructor, called and constructed alike.
void JS_Array_Construct(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);
// Array.isArray (value).
void JS_Array_IsArray(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);

// "@@NewArray@@" (elements...): an Array of capacity max(n, 8) holding
// copies of the arguments with attributes 7.
void JS_Builtin_NewArray(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments);
// "@@NewLCLArray@@" (elements...): an engine array value of the arguments.
void JS_Builtin_NewLCLArray(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue* arguments);

// The accessor pair every Array's "length" shares; made on first use and
// kept as a standard object.
extern ZQObjectBase* JS_ArrayLengthAccessor;
