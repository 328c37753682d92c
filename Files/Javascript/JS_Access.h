// The generic property operations built on the property hooks: [[Get]],
// which runs a getter found on the chain with the receiver as its this,
// [[CanPut]] and [[Put]], with the write paths of "Array" and "Arguments"
// objects into their element stores (key 1 of the object).
//
// An element store keeps its elements as values with attributes 6: an
// Array's in its slot array (slotCount the element count, slotCapacity the
// slots allocated; slots at and above the count unset), an Arguments
// object's as its own variables 0 to slotCount - 1.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class ZQObjectBase;

// Code_Variable_FindSlot(object, name) without hashing a name whose text
// was looked up at the same address before (the names natives pass again
// and again); -1 for a name no object has.
int32_t JS_NameKey(ZQObjectBase* object, const char* name);

// out (released first) = the property as the receiver sees it: the first
// object of the chain whose own lookup finds the name decides; an accessor
// pair runs its getter with the receiver as this (undefined without one),
// any other value is copied (references taken). Unset when nothing on the
// chain has the name, or the receiver is null.
void JS_Object_Get(ZQObjectBase* object, ScriptValue* out, const char* name);

// Whether a write of the name may proceed: an own value decides by its
// writable flag (an accessor by having a setter); otherwise the first
// data value up the chain by its writable flag, and an inherited accessor,
// an undefined value or nothing at all by the object's extensible flag.
bool JS_Object_CanPut(ZQObjectBase* object, const char* name);

// Writes the name: an existing own data property keeps its attributes (on
// an "Array" or "Arguments" object an index name goes to the element
// store); an accessor on the chain runs its setter with the object as
// this; anything else defines a new property with attributes 7. A refused
// write raises TypeError "NoMessage" when throwFlag is set and otherwise
// changes nothing.
void JS_Object_Put(ZQObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag);

// Resizes an element store's slot array to `capacity` cells: cells past
// it are released, new ones are unset, an array a cell owns follows it and
// the count never exceeds the capacity. False, changing nothing, when no
// memory is left.
bool JS_ElementStore_Reallocate(ZQObjectBase* store, uint32_t capacity);

// Stores a copy of the value as element i of an Array's element store with
// attributes 6. Past the capacity the slots grow to capacity x 3 / 2, or
// to i + 1 when that is more (never past kJSElementLimit); past the count
// the gap becomes undefined and the count i + 1. False, with the store
// unchanged, when no memory is left or i is past the index range or the
// element limit.
bool JS_Array_SetElement(ZQObjectBase* store, int64_t index, const ScriptValue* value);
