/*
 * Sets up the runtime's error types and makes their objects: a table drives the building of each
 * prototype and constructor pair, and one shared routine fills in every error. Each constructor
 * only passes its type name and prototype global to JS_NewErrorObject, so calling and constructing
 * end in the same place. JS_InitErrorTypes has to run before errors are made, because the
 * constructors read the prototype globals at call time and would otherwise link null.
 * JS_Error_ToString goes the other way and turns an error back into text through property lookups
 * and conversions that can themselves throw.
 */
#include "Javascript/JS_Error.h"

#include <cstring>
#include <string>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/VM_Calls.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Least.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"
#include "Javascript/JS_Special.h"
#include "Javascript/JS_StandardObjects.h"

ZQObjectBase* JS_ErrorPrototype = nullptr;
ZQObjectBase* JS_EvalErrorPrototype = nullptr;
ZQObjectBase* JS_RangeErrorPrototype = nullptr;
ZQObjectBase* JS_ReferenceErrorPrototype = nullptr;
ZQObjectBase* JS_SyntaxErrorPrototype = nullptr;
ZQObjectBase* JS_TypeErrorPrototype = nullptr;
ZQObjectBase* JS_URIErrorPrototype = nullptr;

namespace {

struct SErrorType {
    const char* name;
    TBuiltinFunction construct;
    // The address of the global, not its value: the globals are still null when the table is set
    // up, and JS_InitErrorType writes through this pointer.
    ZQObjectBase** prototype;
};

// In the order they are made and become global properties.
const SErrorType kErrorTypes[] = {
    {"Error", Error, &JS_ErrorPrototype},
    {"EvalError", EvalError, &JS_EvalErrorPrototype},
    {"RangeError", RangeError, &JS_RangeErrorPrototype},
    {"ReferenceError", ReferenceError, &JS_ReferenceErrorPrototype},
    {"SyntaxError", SyntaxError, &JS_SyntaxErrorPrototype},
    {"TypeError", TypeError, &JS_TypeErrorPrototype},
    {"URIError", URIError, &JS_URIErrorPrototype},
};

// Key 0 is also the first instance variable's slot: where a named
// property already lives there (a name table with no variables of the game
// in front), it is kept and the unnamed value is not stored.
void StoreObject(ZQObjectBase* owner, int32_t key, ZQObjectBase* value, uint32_t attributes)
{
    ScriptValue* cell = JS_KeyCell(owner, key);
    if (cell == nullptr || cell->Kind() != KIND_UNSET) return;
    cell->obj = value;
    cell->flags = attributes;
    cell->kind = KIND_OBJECT;
}

// A companion in key 0 whose "constructor" refers back to the object.
void AddCompanion(ZQObjectBase* object)
{
    ZQObjectBase* companion = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
    // Without memory the object just goes without a companion; the caller is not told.
    if (companion == nullptr) return;
    companion->prototype = JS_ObjectPrototype;
    // Object and companion refer to each other once the store below succeeds: the object through
    // key 0, the companion through "constructor".
    companion->AddObjectProperty("constructor", object, kJSAttributesHidden);
    StoreObject(object, kJSKeyPrototype, companion, kJSAttributesHidden);
}

// The text of a property of the error as its string conversion gives it;
// false when the conversion left an exception pending.
bool PropertyText(ZQObjectBase* object, const char* name, std::string* text)
{
    ScriptValue value = ScriptValue::Unset();
    JS_Object_Get(object, &value, name);
    ScriptValue converted = ScriptValue::Unset();
    // Status 0 means there is text and 2 means an exception is pending. Any other failure gives an
    // empty text but still answers true, so the caller carries on as if the property were empty.
    const int32_t status = JS_ToString(&converted, &value);
    const char* chars = ScriptValue_GetText(&converted);
    *text = status == 0 && chars != nullptr ? chars : "";
    return status != 2;
}

}  // namespace

// ================================================================ types ===

CScriptRef* JS_InitErrorType(const char* name, TBuiltinFunction construct, ZQObjectBase** place, ZQObjectBase* parent)
{
    ZQObjectBase* prototype = JS_MakePlainObject();
    if (prototype == nullptr) return nullptr;
    // Until *place is set only this local knows the prototype, so it is rooted while the strings
    // and function objects below are allocated.
    CJSRoot keptPrototype(prototype);
    prototype->prototype = parent;
    // Deliberately different from the "Error" of the instances: the strcmp in JS_Error_ToString
    // tells the two apart by this name.
    prototype->className = "[[Error]]";
    prototype->AddStringProperty("name", name, kJSAttributesHidden);
    prototype->AddStringProperty("message", "", kJSAttributesHidden);
    prototype->AddObjectProperty("toString", JS_MakeFunctionObject(JS_Error_ToString, 0), kJSAttributesHidden);
    CScriptRef* constructor = JS_MakeFunctionObject(construct, 0);
    // *place is written only after this check, so a failure here leaves the type's global as it
    // was, which is null on the first run.
    if (constructor == nullptr) return nullptr;
    constructor->constructHook = construct;
    StoreObject(constructor, kJSKeyPrototype, prototype, kJSAttributesHidden);
    prototype->AddObjectProperty("constructor", constructor, 0);
    *place = prototype;
    return constructor;
}

void JS_InitErrorTypes(ZQObjectBase* globalObject)
{
    for (const SErrorType& type : kErrorTypes) {
        // The parent is worked out inside the loop because JS_ErrorPrototype is null until the
        // first pass has filled it. Error must therefore stay the first row of the table: with
        // EvalError ahead of it, EvalError's prototype would get a null parent.
        ZQObjectBase* parent = type.prototype == &JS_ErrorPrototype ? JS_ObjectPrototype : JS_ErrorPrototype;
        CScriptRef* constructor = JS_InitErrorType(type.name, type.construct, type.prototype, parent);
        // A type that could not be made is left out of the global object, and the loop goes on
        // with the next one.
        if (globalObject != nullptr && constructor != nullptr) globalObject->AddObjectProperty(type.name, constructor, 0);
    }
}

// ======================================================== error objects ===

void JS_NewErrorObject(const char* typeName, ZQObjectBase* prototype, ScriptValue* result, int32_t argumentCount,
                       ScriptValue* arguments)
{
    // A string argument's record is shared (the message of every throw of a
    // built-in); another kind's text is copied. Either way the message is
    // held before the result, which may be the argument, is released.
    ScriptValue message = ScriptValue::Unset();
    if (argumentCount > 0 && ScriptValue_GetText(&arguments[0]) != nullptr) {
        message = arguments[0];
    } else {
        const char* given = argumentCount > 0 ? ZQGetString(arguments, 0) : "";
        // A null from the getter becomes an empty text, so the error gets a string message in each
        // case.
        ScriptValue_CreateString(&message, given != nullptr ? given : "");
    }
    *result = ScriptValue();
    ZQObjectBase* error = JS_MakePlainObject();
    // The old result is already gone here, so without memory the caller finds a default value and
    // no object; ThrowError checks the kind for this reason.
    if (error == nullptr) return;
    result->kind = KIND_OBJECT;
    result->obj = error;
    // result may be a native local, as in ThrowError, so the new object is rooted while its
    // properties are added.
    CJSRoot kept(error);
    error->prototype = prototype;
    error->className = "Error";
    error->AddValueProperty("message", &message, 0);
    error->AddStringProperty("name", typeName, 0);
    // Taken when the error is made, not when it is thrown: an error stored and thrown later still
    // reports the stack of its making.
    error->AddStringProperty("callstack", VM_GetCallStackText(), 0);
    AddCompanion(error);
}

// Neither self nor other is used, here or in the constructors below: the error is a fresh object
// put in result. Arguments after the first are ignored.
void Error(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    JS_NewErrorObject("Error", JS_ErrorPrototype, result, argumentCount, arguments);
}

void EvalError(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    JS_NewErrorObject("EvalError", JS_EvalErrorPrototype, result, argumentCount, arguments);
}

void RangeError(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    JS_NewErrorObject("RangeError", JS_RangeErrorPrototype, result, argumentCount, arguments);
}

void ReferenceError(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    JS_NewErrorObject("ReferenceError", JS_ReferenceErrorPrototype, result, argumentCount, arguments);
}

void SyntaxError(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    JS_NewErrorObject("SyntaxError", JS_SyntaxErrorPrototype, result, argumentCount, arguments);
}

void TypeError(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    JS_NewErrorObject("TypeError", JS_TypeErrorPrototype, result, argumentCount, arguments);
}

void URIError(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    JS_NewErrorObject("URIError", JS_URIErrorPrototype, result, argumentCount, arguments);
}

void JS_Error_ToString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    auto* object = reinterpret_cast<ZQObjectBase*>(self);
    if (object == nullptr || object->className == nullptr || strcmp(object->className, "Error") != 0)
        return JS_ThrowTypeError("NoMessage");
    std::string name;
    std::string message;
    // After a throw in either conversion result stays untouched. The || also keeps "message" from
    // being read once "name" has thrown.
    if (!PropertyText(object, "name", &name) || !PropertyText(object, "message", &message)) return;
    TextBuffer text{nullptr, 0, 0};
    TextBuffer_Append(&text, name.c_str());
    if (!name.empty() && !message.empty()) TextBuffer_Append(&text, ": ");
    // The message is skipped only when it is empty and the name is not. "TypeError" with "bad"
    // gives "TypeError: bad", "TypeError" with an empty message gives "TypeError", and an empty
    // name with "bad" gives "bad".
    if (name.empty() || !message.empty()) TextBuffer_Append(&text, message.c_str());
    ScriptValue_SetString(result, text.chars != nullptr ? text.chars : "");
    TextBuffer_Free(&text);
}
