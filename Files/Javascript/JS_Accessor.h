// Accessor properties and property descriptors.
//
// An accessor pair is an object of class kind 2 with two keys: key 0 the
// getter and key 1 the setter, each a value of kind accessor whose payload
// is a function object (or null), or unset when the pair has none. A
// property whose value is an object value holding a pair is an accessor
// property; its flags word carries enumerable and configurable.
//
// A getter or setter runs as script code (its script link), as a native
// function with the built-in signature, or as a built-in variable's getter
// or setter kept in its "[[Call_Cpp_Builtin]]" property (kind ptr).
//
// A descriptor, as the define hooks take it, is a value whose flags word
// holds the wanted attributes and whose payload is the data value,
// undefined, or an accessor pair.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Variable/Variable_BuiltIn.h"

class ZQObjectBase;

// A new accessor pair around a built-in variable's getter and setter (each
// may be null: that part stays unset). Each becomes a function object with
// "[[Call_Cpp_Builtin]]" the pointer, construct hook JS_NewPlainObject and
// "length" 0 for the getter, 1 for the setter. Null when no memory is left.
ZQObjectBase* JS_NewBuiltinAccessor(TBuiltinVariableGetter getter, TBuiltinVariableSetter setter);

// A new accessor pair of two native functions (a null one leaves its part
// unset), function objects of "length" 0. Null when no memory is left.
ZQObjectBase* JS_NewFunctionAccessor(TBuiltinFunction getter, TBuiltinFunction setter);

// A new accessor pair, class kind 2, with no parts; null without memory.
ZQObjectBase* JS_NewAccessorPair();

// Runs the getter of the pair in `property` with the receiver as self and
// other; out (released first, then undefined) takes its result. Nothing
// runs when the value holds no pair or the pair no getter (out undefined
// then). A getter that throws leaves the exception pending.
void JS_Accessor_Get(ZQObjectBase* receiver, ScriptValue* out, const ScriptValue* property);

// Runs the setter with the value as its only argument; its result is
// dropped. Nothing when the pair has no setter.
void JS_Accessor_Set(ZQObjectBase* receiver, const ScriptValue* value, const ScriptValue* property);

// out (released first) = the descriptor a descriptor object describes;
// its fields are read along the chain without running getters. "value"
// and "writable" make a data descriptor; "get" and "set" (a function or
// undefined, which leaves that part null) an accessor pair and may not
// join a data descriptor; "enumerable", "configurable" and "writable" set
// their attribute when true. Answers 0 done, 1 when the value is no
// object or the fields are invalid.
int32_t JS_ToPropertyDescriptor(ScriptValue* out, const ScriptValue* descriptorObject);

// out (released first) = a new descriptor object for a stored property
// ("get"/"set" or "value"/"writable", then "enumerable", "configurable",
// all attributes 7); undefined for an unset or undefined property.
void JS_FromPropertyDescriptor(ScriptValue* out, const ScriptValue* property);
