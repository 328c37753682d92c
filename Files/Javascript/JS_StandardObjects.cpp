/*
 * Defines the globals that hold the object runtime's standard objects, null at start, and gathers
 * their addresses in one table. Code that must visit or clear them all walks the table, which also
 * takes in the error prototypes and the array length accessor declared by the two included
 * headers.
 */
#include "Javascript/JS_StandardObjects.h"

#include "Javascript/JS_Array.h"
#include "Javascript/JS_Error.h"

ZQObjectBase* JS_ObjectPrototype = nullptr;
ZQObjectBase* JS_FunctionPrototype = nullptr;
ZQObjectBase* JS_BooleanPrototype = nullptr;
ZQObjectBase* JS_NumberPrototype = nullptr;
ZQObjectBase* JS_StringPrototype = nullptr;
ZQObjectBase* JS_ArrayPrototype = nullptr;
ZQObjectBase* JS_DatePrototype = nullptr;
ZQObjectBase* JS_RegExpPrototype = nullptr;
ZQObjectBase* JS_ObjectConstructor = nullptr;
ZQObjectBase* JS_FunctionConstructor = nullptr;
ZQObjectBase* JS_ArrayConstructor = nullptr;
ZQObjectBase* JS_StringConstructor = nullptr;
ZQObjectBase* JS_BooleanConstructor = nullptr;
ZQObjectBase* JS_NumberConstructor = nullptr;
ZQObjectBase* JS_DateConstructor = nullptr;
ZQObjectBase* JS_RegExpConstructor = nullptr;
ZQObjectBase* JS_MathObject = nullptr;
ZQObjectBase* JS_JSONObject = nullptr;
ZQObjectBase* JS_LCObject = nullptr;
ZQObjectBase* JS_InstanceAccessors = nullptr;
int32_t JS_LengthSlotId = -1;

// Addresses, not objects: the table is complete before any object exists, and a walk sees whatever
// each global holds at that moment.
ZQObjectBase** const JS_StandardObjectGlobals[] = {
    &JS_ObjectPrototype,
    &JS_FunctionPrototype,
    &JS_BooleanPrototype,
    &JS_NumberPrototype,
    &JS_StringPrototype,
    &JS_ArrayPrototype,
    &JS_DatePrototype,
    &JS_RegExpPrototype,
    &JS_ErrorPrototype,
    &JS_EvalErrorPrototype,
    &JS_RangeErrorPrototype,
    &JS_ReferenceErrorPrototype,
    &JS_SyntaxErrorPrototype,
    &JS_TypeErrorPrototype,
    &JS_URIErrorPrototype,
    &JS_ArrayLengthAccessor,
    &JS_ObjectConstructor,
    &JS_FunctionConstructor,
    &JS_ArrayConstructor,
    &JS_StringConstructor,
    &JS_BooleanConstructor,
    &JS_NumberConstructor,
    &JS_DateConstructor,
    &JS_RegExpConstructor,
    &JS_MathObject,
    &JS_JSONObject,
    &JS_LCObject,
    &JS_InstanceAccessors,
};
// Counted here because the header declares the table without a bound, so sizeof cannot measure it
// elsewhere.
const int32_t JS_StandardObjectGlobalCount = int32_t(sizeof(JS_StandardObjectGlobals) / sizeof(JS_StandardObjectGlobals[0]));
