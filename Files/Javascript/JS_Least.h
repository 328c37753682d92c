// The object runtime's operations the interpreter's instructions call, in
// their least form: plain objects through the property map and the
// prototype chain, primitives converted as the runtime converts them.
// What needs an object's own methods (a "toString" or "valueOf" of script
// code, wrapper objects of primitives) answers status 1 until the object
// runtime's calls exist.
//
// Exceptions: a throw makes an error object (class "Error", with "name"
// and "message"), keeps it as the pending exception and looks for a
// handler. No code installs handlers yet, so every throw is reported as
// "Unable to find a handler for exception %s\n%s\n" (Error_Fatal); while
// bytecode runs, JS_ExceptionUnwinding is then set, so that the running
// code stops (the handler that threw may leave without its result), and
// the outermost VM_Execute clears it when it ends.
//
// Statuses: 0 done, 1 failed, 2 an exception is pending.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class ZQObjectBase;

// The last thrown value; it keeps its reference until the next throw. A
// collector root.
extern ScriptValue JS_PendingException;
// Set while an exception unwinds towards a handler.
extern bool JS_ExceptionUnwinding;

// out = an object for the value: an object value is copied; undefined,
// null and every primitive (their wrapper objects need the runtime's
// constructors) give status 1.
int32_t F_JS_ToObject(ScriptValue* out, const ScriptValue* value);

// out (released first, then unset) = the string form of the value:
// numbers in their shortest round-trip text ("NaN", "Infinity",
// "-Infinity", "0" for either zero), integers in decimal, a string shared,
// "undefined", "null", "true"/"false"; an object gives status 1 (its
// conversion runs its own methods); other kinds "[[unknown]]".
int32_t JS_ToString(ScriptValue* out, const ScriptValue* value);

// out (released first) = the named property of the object or the first
// prototype that holds it set; an accessor pair calls its getter. Unset
// when absent or the object is null.
void JS_Object_Get(ZQObjectBase* object, ScriptValue* out, const char* name);

// Stores a copy of the value as the object's named property: through the
// setter of an accessor pair found on the chain; dropped when the own
// property is not writable or the object is not extensible (a TypeError
// "NoMessage" when throwFlag). A new property gets attributes 7.
void JS_Object_Put(ZQObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag);

// out (released first) = container[key]: for an object of class "Array"
// whose "length" is set, the element named by the key's number; for any
// other object the property named by the key's string form. False when
// the container is not an object or the name is missing (out unset).
bool JS_GetElement(const ScriptValue* container, const ScriptValue* key, ScriptValue* out);

// Calls the getter (slot 0 of the accessor pair) with the receiver as self
// and other; out (released first) becomes its result, undefined without a
// getter. Only native getters run so far; a script getter gives
// undefined.
void JS_Accessor_Get(ZQObjectBase* receiver, ScriptValue* out, const ScriptValue* accessor);
// Calls the setter (slot 1) with the value as its one argument; nothing
// without a setter.
void JS_Accessor_Set(ZQObjectBase* receiver, const ScriptValue* value, const ScriptValue* accessor);

// out (released first) = the "Arguments" object of a call of `function`
// with n arguments: a plain object of class "Arguments" holding "length" n
// (attributes 6), copies of the arguments as the elements "0" to "n-1"
// (attributes 7) and, unless noCallee, "callee" the function (attributes
// 6). The elements are plain properties until the object runtime's element
// store and its hook exist.
void JS_CreateArgumentsObject(ScriptValue* out, ZQObjectBase* function, int32_t n, const ScriptValue* arguments,
                              bool noCallee);

// Builds an error object of the type's name with the message and throws it.
void JS_ThrowTypeError(const char* message);
void JS_ThrowReferenceError(const char* message);

// Releases the pending exception and clears the unwinding state.
void JS_ResetExceptions();
