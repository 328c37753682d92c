#include "Javascript/JS_FunctionProto.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/ZQObjectBase.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Accessor.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Limits.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"
#include "Variable/Variable.h"

namespace {

constexpr const char* kNoMessage = "NoMessage";
constexpr size_t kTextSize = 1024;

ZQObjectBase* AsObject(CInstance* self)
{
    return reinterpret_cast<ZQObjectBase*>(self);
}

// The receiver as a function object, or null after raising the message.
CScriptRef* Receiver(CInstance* self, const char* message)
{
    ZQObjectBase* object = AsObject(self);
    if (JS_IsFunctionObject(object)) return static_cast<CScriptRef*>(object);
    JS_ThrowTypeError(message);
    return nullptr;
}

// The this-argument conversion: the object itself, a primitive's wrapper,
// else the global scope object. A new wrapper is kept in *wrapper, which
// the caller roots for the length of the call.
ZQObjectBase* ThisObject(int32_t argumentCount, const ScriptValue* arguments, ScriptValue* wrapper)
{
    const ScriptValue undefined;
    const ScriptValue* thisArg = argumentCount > 0 ? &arguments[0] : &undefined;
    switch (thisArg->Kind()) {
    case KIND_OBJECT: return thisArg->obj;
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        if (F_JS_ToObject(wrapper, thisArg) == kJSStatusDone && wrapper->Kind() == KIND_OBJECT) return wrapper->obj;
        return GlobalScope;
    default: return GlobalScope;
    }
}

// The number of elements apply reads: "length" through ToNumber, NaN and
// what is not positive 0; a fractional length reads one more element than
// it passes. False, having raised, past the element limit or when reading
// "length" threw.
bool ApplyLength(ZQObjectBase* list, double* length)
{
    ScriptValue read = ScriptValue::Unset();
    const uint32_t throws = JS_ThrowCount;
    JS_Object_Get(list, &read, "length");
    ScriptValue number = ScriptValue::FromReal(0);
    if (read.Kind() != KIND_UNSET && JS_ToNumber(&number, &read) == kJSStatusPending) return false;
    if (JS_ThrowCount != throws) return false;
    *length = number.Kind() == KIND_NUMBER && number.real > 0 ? number.real : 0.0;
    if (*length <= double(kJSElementLimit)) return true;
    JS_ThrowRangeError(kNoMessage);
    return false;
}

// apply's arguments: elements 0 to ceil(length) - 1 of the list, read
// with [[Get]] (undefined where the list has none) into the element store
// of a new Array, which keeps what getters make reachable while more is
// read. Null without memory.
ZQObjectBase* ApplyArguments(ZQObjectBase* list, double length, ScriptValue* holder)
{
    const int32_t read = int32_t(std::ceil(length));
    JS_NewArrayObject(holder, read);
    ZQObjectBase* store = holder->Kind() == KIND_OBJECT ? JS_Array_ElementStore(holder->obj) : nullptr;
    if (store == nullptr || int32_t(store->slotCapacity) < read) return nullptr;
    CJSRoot kept(holder->obj);
    for (int32_t i = 0; i < read; ++i) {
        char name[16];
        snprintf(name, sizeof name, "%d", i);
        ScriptValue element = ScriptValue::Unset();
        JS_Object_Get(list, &element, name);
        if (element.Kind() == KIND_UNSET) element = ScriptValue();
        JS_Array_SetElement(store, i, &element);
    }
    return store;
}

void ThrowNoMessage(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    JS_ThrowTypeError(kNoMessage);
}

// "caller" and "arguments" of a bound function: both parts throw.
void DefinePoisoned(ZQObjectBase* function, const char* name)
{
    ZQObjectBase* pair = JS_NewFunctionAccessor(ThrowNoMessage, ThrowNoMessage);
    if (pair != nullptr) function->AddObjectProperty(name, pair, 0);
}

// The copied "length" less the bound arguments, never below 0.
void ShortenLength(ZQObjectBase* function, int32_t bound)
{
    ScriptValue* cell = function->properties != nullptr ? function->GetPropertyByName("length") : nullptr;
    if (cell == nullptr || cell->Kind() == KIND_UNSET) return;
    ScriptValue old = ScriptValue::Unset();
    JS_ToInt32(&old, cell);
    const double length = old.Kind() == KIND_NUMBER ? old.real - bound : 0.0;
    const uint32_t flags = cell->flags;
    *cell = ScriptValue::FromReal(length > 0 ? length : 0.0);
    cell->flags = flags;
}

// "[[BoundArgs]]": an Array of the target's own bound arguments (when it
// is itself bound), then the arguments after the this argument.
void GiveBoundArguments(ZQObjectBase* function, ZQObjectBase* target, int32_t count, const ScriptValue* values)
{
    ScriptValue earlier = ScriptValue::Unset();
    JS_Object_Get(target, &earlier, "[[BoundArgs]]");
    ZQObjectBase* earlierStore = earlier.Kind() == KIND_OBJECT ? JS_Array_ElementStore(earlier.obj) : nullptr;
    const int32_t first = earlierStore != nullptr ? int32_t(earlierStore->slotCount) : 0;
    ScriptValue list;
    JS_NewArrayObject(&list, first + count);
    if (list.Kind() != KIND_OBJECT) return;
    CJSRoot kept(list.obj);
    ZQObjectBase* store = JS_Array_ElementStore(list.obj);
    for (int32_t i = 0; i < first; ++i) JS_Array_SetElement(store, i, &earlierStore->slots[i]);
    for (int32_t i = 0; i < count; ++i) JS_Array_SetElement(store, first + i, &values[i]);
    function->AddObjectProperty("[[BoundArgs]]", list.obj, 0);
}

}  // namespace

void JS_FunctionProto_ToString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    ZQObjectBase* object = AsObject(self);
    if (object == nullptr || object->className == nullptr || strcmp(object->className, "Function") != 0)
        return JS_ThrowTypeError(kNoMessage);
    char text[kTextSize];
    const auto* function = static_cast<CScriptRef*>(object);
    if (JS_IsFunctionObject(object) && function->script != nullptr) {
        snprintf(text, sizeof text, "function %s() {}", function->script->name != nullptr ? function->script->name : "");
    } else {
        const void* native = JS_IsFunctionObject(object) ? reinterpret_cast<const void*>(function->builtin) : nullptr;
        snprintf(text, sizeof text, "function %p() {}", native);
    }
    ScriptValue_Free(result);
    ScriptValue_CreateString(result, text);
}

void JS_FunctionProto_Apply(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                            ScriptValue* arguments)
{
    CScriptRef* function = Receiver(self, "Using Function.prototype.apply on a non-callable object");
    if (function == nullptr) return;
    ScriptValue wrapper = ScriptValue::Unset();
    ZQObjectBase* thisObject = ThisObject(argumentCount, arguments, &wrapper);
    CJSRoot keptThis(thisObject);
    const uint32_t kind = argumentCount > 1 ? arguments[1].Kind() : KIND_UNDEFINED;
    if (kind == KIND_UNDEFINED || kind == KIND_NULL) {
        JS_Function_Call(thisObject, result, function, 0, nullptr);
        return;
    }
    if (kind != KIND_OBJECT || arguments[1].obj == nullptr)
        return JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    double length = 0;
    if (!ApplyLength(arguments[1].obj, &length)) return;
    ScriptValue holder;
    ZQObjectBase* store = ApplyArguments(arguments[1].obj, length, &holder);
    if (store == nullptr) return;
    CJSRoot kept(holder.obj);
    JS_Function_Call(thisObject, result, function, int32_t(length), store->slots);
}

void JS_FunctionProto_Call(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                           ScriptValue* arguments)
{
    CScriptRef* function = Receiver(self, "Using Function.prototype.call on a non-callable object");
    if (function == nullptr) return;
    ScriptValue wrapper = ScriptValue::Unset();
    ZQObjectBase* thisObject = ThisObject(argumentCount, arguments, &wrapper);
    CJSRoot keptThis(thisObject);
    const int32_t count = argumentCount > 1 ? argumentCount - 1 : 0;
    JS_Function_Call(thisObject, result, function, count, count > 0 ? arguments + 1 : nullptr);
}

void JS_FunctionProto_Bind(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                           ScriptValue* arguments)
{
    CScriptRef* target = Receiver(self, "Using Function.prototype.bind on a non-callable object");
    if (target == nullptr) return;
    ScriptValue wrapper = ScriptValue::Unset();
    ZQObjectBase* thisObject = ThisObject(argumentCount, arguments, &wrapper);
    CJSRoot keptThis(thisObject);
    CScriptRef* bound = JS_MakeFunctionObject(target->builtin, 0);
    if (bound == nullptr) return;
    CJSRoot kept(bound);
    // The bound function runs the target's code in the target's closure.
    bound->script = target->script;
    bound->scope = target->scope;
    bound->constructHook = target->constructHook;
    bound->CopyPropertiesFrom(target);
    DefinePoisoned(bound, "caller");
    DefinePoisoned(bound, "arguments");
    const int32_t count = argumentCount > 1 ? argumentCount - 1 : 0;
    ShortenLength(bound, count);
    // Binding a bound function again keeps its first this.
    if (target->boundSelf.Kind() == KIND_OBJECT && target->boundSelf.obj != nullptr) thisObject = target->boundSelf.obj;
    if (thisObject != nullptr) {
        bound->boundSelf.kind = KIND_OBJECT;
        bound->boundSelf.obj = thisObject;
    }
    GiveBoundArguments(bound, target, count, arguments + (count > 0 ? 1 : 0));
    GC_WriteBarrier(bound);
    ScriptValue_Free(result);
    result->kind = KIND_OBJECT;
    result->obj = bound;
}

void JS_Function_DoNothing(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ScriptValue_Free(result);
    *result = ScriptValue();
}
