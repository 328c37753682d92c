// The object runtime's property model: how a script object's properties
// are named, stored, found, defined and deleted, and the two recipes every
// part of the runtime makes its plain objects and function objects by.
//
// A property is a ScriptValue cell under the 32-bit key its name has in the
// variable-name table (Code_Variable_FindSlot): slot k of the slot array
// when the object has one, else entry k of the property map. Its flags word
// holds the attributes (1 enumerable, 2 configurable, 4 writable); a value
// of kind object whose object has class kind 2 (an accessor pair) makes an
// accessor property. Kind unset means "no such property", and an undefined
// value counts as absent when a property is defined over it.
//
// Each of the three property hooks an object uses is its own or, when it
// has none, the nearest one along its prototype chain (the default one
// when the chain has none); the hook is always called with the object the
// operation started from.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Function.h"
#include "Javascript/JS_Function.h"

class ZQObjectBase;
class CScriptRef;

// Attributes of a property made by assignment or an object literal.
constexpr uint32_t kJSAttributesAll = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;
// Attributes of the built-in methods defined on the standard prototypes.
constexpr uint32_t kJSAttributesHidden = VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

// What a define-own-property hook answers.
constexpr int32_t kJSDefineRefused = 0;       // refused, the throw flag clear
constexpr int32_t kJSDefineDone = 1;
constexpr int32_t kJSDefineRefusedThrow = 2;  // refused with the throw flag set: the caller raises

// Keys the runtime addresses without a name: a function's prototype, an
// accessor pair's getter and setter, the element store of an "Array" or
// "Arguments" object.
constexpr int32_t kJSKeyPrototype = 0;
constexpr int32_t kJSKeyGetter = 0;
constexpr int32_t kJSKeySetter = 1;
constexpr int32_t kJSKeyElements = 1;

// Element indexes run from 0 to kJSIndexLimit - 1: an all-digit name whose
// value reaches the limit names an ordinary property, never an element.
constexpr int64_t kJSIndexLimit = int64_t(1) << 31;

// True, with *index, when the name is made only of ASCII decimal digits
// and its value lies below kJSIndexLimit. The empty name counts (as 0)
// only when emptyIsIndex. Any other byte, a null name and a value past the
// limit (however many digits) make no index.
bool JS_IndexName(const char* name, bool emptyIsIndex, int64_t* index);

// ------------------------------------------------------------ cells ---

// The object's own cell of a key, without making one: the slot array's
// when the key lies inside it, else the property map's; null when neither
// holds it.
ScriptValue* JS_PeekKey(ZQObjectBase* object, int32_t key);
// The same, making a map cell of the object's default kind when absent.
// Null only when no memory is left.
ScriptValue* JS_KeyCell(ZQObjectBase* object, int32_t key);
// Stores the child object under the holder's key with the attributes, as
// an owner the collector sees store it.
void JS_SetKeyObject(ZQObjectBase* holder, int32_t key, ZQObjectBase* child, uint32_t attributes);

// A borrowed view of a cell, as the get-own-property hooks give it: it
// holds no reference, so it releases nothing when it goes.
// The value lives in a union so that leaving releases nothing and costs
// nothing.
struct SJSView {
    union {
        ScriptValue value;
    };
    SJSView() : value() { value.kind = KIND_UNSET; }
    ~SJSView() {}
    SJSView(const SJSView&) = delete;
    SJSView& operator=(const SJSView&) = delete;
};

// True for a value of kind object or accessor holding an accessor pair.
inline bool JS_IsAccessorPair(const ScriptValue* value)
{
    const uint32_t kind = value->Kind();
    return (kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value->obj != nullptr &&
           value->obj->classKind == OBJECT_KIND_ACCESSOR;
}

// ------------------------------------------------------- default hooks ---

// out = a bit copy of the named property-map cell (no reference taken: a
// borrowed view that a keeper copies), or kind unset. Slots are not read.
void JS_DefaultGetOwnProperty(ZQObjectBase* object, ScriptValue* out, const char* name);

// out = bool: whether the property is gone. On an "Array" or "Arguments"
// object a non-empty index name addresses element i of the element store:
// an index below its count makes that element undefined (true), any other
// index answers false. Otherwise a set property that is not configurable
// stays (false; in strict mode also TypeError "Trying to delete a
// non-configurable variable in a strict mode script."), anything else is
// released and made unset (true, also for a name never seen).
void JS_DefaultDelete(ZQObjectBase* object, ScriptValue* out, const char* name, bool strict);

// Defines or redefines the named property from the descriptor (its value,
// and its flags word as the wanted attributes). Answers kJSDefine*; a
// refusal raises nothing here. Rules:
//   - absent (unset or undefined): added when the object is extensible;
//   - same kind, flags and value (JS_SameValue): done, nothing written;
//   - not configurable: refused when the descriptor asks configurable, or
//     enumerable where the property is not;
//   - accessor to data or back: refused when not configurable; else the
//     enumerable and configurable bits stay only where both have them;
//   - accessor over accessor: refused when not configurable and the getter
//     or setter differs, else stored;
//   - data over data: stored when configurable or writable, else refused
//     unless it asks no writable and keeps kind and value.
int32_t JS_DefaultDefineOwnProperty(ZQObjectBase* object, const char* name, ScriptValue* descriptor, bool throwFlag);

// ---------------------------------------------------------- dispatchers ---

// Through the chain's get-own-property hook, the default when none: the
// objects made before the runtime's recipes existed (plain objects of
// ScriptValue_CreateObject, function references) are read as plain ones.
void JS_GetOwnProperty(ZQObjectBase* object, ScriptValue* out, const char* name);
// JS_GetOwnProperty with the name's key already known (the key
// Code_Variable_FindSlot gives for this object): the default lookup reads
// the map by the key without hashing the name again, and so does an
// Array's for a name that is no index; any other hook is called with the
// name.
void JS_GetOwnPropertyByKey(ZQObjectBase* object, ScriptValue* out, const char* name, int32_t key);
// True when the object's get-own-property hook is the default one (or the
// chain has none).
bool JS_ReadsByDefault(const ZQObjectBase* object);
// True when the object's define-own-property hook is the default one.
bool JS_DefinesByDefault(const ZQObjectBase* object);
// The default definition's store over an existing data property under the
// key: the cell takes a copy of the value and keeps its attributes.
void JS_StoreOwnByKey(ZQObjectBase* object, int32_t key, const ScriptValue* value);
// Through the chain's define-own-property hook, the default when none.
int32_t JS_DefineOwnProperty(ZQObjectBase* object, const char* name, ScriptValue* descriptor, bool throwFlag);
// Through the chain's delete hook, the default when none.
void JS_DeleteProperty(ZQObjectBase* object, ScriptValue* out, const char* name, bool strict);

// out = the first set own value of the name from the object up its
// prototype chain, each object asked through its chain's hook (getters are
// not called; a borrowed view as above); unset when there is none.
void JS_Object_GetProperty(ZQObjectBase* object, ScriptValue* out, const char* name);
// True when JS_Object_GetProperty finds a set value.
bool JS_HasProperty(ZQObjectBase* object, const char* name);

// Same kind and same value: numbers as SameValue (NaN equals only NaN, 0
// and -0 differ), int32 and int64 by value, strings by bytes, undefined and
// null always, objects and accessors by identity; bools by value; any
// other kind never.
bool JS_SameValue(const ScriptValue* x, const ScriptValue* y);

// ------------------------------------------------------------- recipes ---

// A plain object: Object prototype, class "Object", extensible, the three
// default hooks. Null when no memory is left.
ZQObjectBase* JS_MakePlainObject();
// The recipe in the shape of a built-in; the arguments are ignored.
void JS_NewPlainObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
// A function object around a native function: Function prototype, class
// "Function", extensible, the default hooks, own "length" (attributes 0).
// Null when no memory is left.
CScriptRef* JS_MakeFunctionObject(TBuiltinFunction native, int32_t length);

// A model map for objects that take the same keys in one copy: the keys
// added in the given order to a map of `capacity` slots; order[j] is the
// index in `keys` of the j-th key the map walks, positions[j] its slot.
// Null without memory (nothing is left allocated). JS_FreeModelMap takes
// null too.
CPropertyMap* JS_NewModelMap(const int32_t* keys, int32_t count, int32_t capacity, int32_t* order,
                             int32_t* positions);
void JS_FreeModelMap(CPropertyMap* model);

// ------------------------------------------------------------- calls ---

// True when the object's class kind is 3 (function object).
bool JS_IsFunctionObject(const ZQObjectBase* object);

// True only for an object value holding a function object; primitives and
// unset are not callable, and any other kind is reported as
// "unhandled type for JS_IsCallable %d".
bool JS_IsCallable(const ScriptValue* value);
