// The seven error types of the object runtime (Error, EvalError,
// RangeError, ReferenceError, SyntaxError, TypeError, URIError): their
// prototypes and constructors, the error objects script code and the
// runtime itself make, and Error.prototype.toString.
//
// An error object has class "Error", its type's prototype, own "message",
// "name" and "callstack" strings with attributes 0 (they cannot be
// overwritten by assignment), and in key 0 a companion object whose
// "constructor" refers back to it. A type's prototype has class
// "[[Error]]", "name", an empty "message" and "toString" with attributes 6
// and "constructor" with attributes 0; its constructor keeps it in key 0.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"

class ZQObjectBase;
class CScriptRef;

// The types' prototypes, standard objects of the runtime (collector roots);
// null until JS_InitErrorTypes.
extern ZQObjectBase* JS_ErrorPrototype;
extern ZQObjectBase* JS_EvalErrorPrototype;
extern ZQObjectBase* JS_RangeErrorPrototype;
extern ZQObjectBase* JS_ReferenceErrorPrototype;
extern ZQObjectBase* JS_SyntaxErrorPrototype;
extern ZQObjectBase* JS_TypeErrorPrototype;
extern ZQObjectBase* JS_URIErrorPrototype;

// Makes a type's prototype (whose prototype is `parent`) into *place and
// answers its constructor, whose call and construct operations are both
// `construct`. Null when no memory is left.
CScriptRef* JS_InitErrorType(const char* name, TBuiltinFunction construct, ZQObjectBase** place, ZQObjectBase* parent);

// Makes the seven types in order, Error's prototype on the Object
// prototype and the others on Error's; each constructor becomes a property
// of `globalObject` (attributes 0) when one is given.
void JS_InitErrorTypes(ZQObjectBase* globalObject);

// result (released first) = a new error object of the type. The message is
// the text of argument 0 as the string argument getter gives it (a fatal
// argument error for kinds it refuses), empty without arguments.
void JS_NewErrorObject(const char* typeName, ZQObjectBase* prototype, ScriptValue* result, int32_t argumentCount,
                       ScriptValue* arguments);

// The constructor operations, built-in signature: called or constructed,
// each makes an error object of its type.
void Error(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void EvalError(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void RangeError(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void ReferenceError(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);
void SyntaxError(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void TypeError(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void URIError(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);

// Error.prototype.toString: "name: message", or whichever of the two is
// not empty. This object's class must be "Error" (a prototype is refused):
// TypeError "NoMessage" otherwise.
void JS_Error_ToString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
