#include "Javascript/JS_Least.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Exec.h"
#include "Javascript/JS_Object.h"
#include "Javascript/Number_Format.h"

ScriptValue JS_PendingException;
bool JS_ExceptionUnwinding = false;

namespace {

constexpr int32_t kStatusDone = 0;
constexpr int32_t kStatusFailed = 1;
constexpr int32_t kAccessorGetter = 0;
constexpr int32_t kAccessorSetter = 1;
constexpr uint32_t kNewPropertyFlags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

// Releases what the value holds and leaves it unset.
void Reset(ScriptValue* out)
{
    ScriptValue_Free(out);
    out->i64 = 0;
    out->flags = 0;
    out->kind = KIND_UNSET;
}

// The object's own cell for a name, without adding one; null when absent.
ScriptValue* OwnCell(ZQObjectBase* object, const char* name)
{
    const int32_t id = Code_Variable_FindSlot(object, name);
    if (id < 0) return nullptr;
    if (object->slots != nullptr && uint32_t(id) < object->slotCapacity) return &object->slots[id];
    if (object->properties == nullptr) return nullptr;
    ScriptValue** found = object->properties->Find(id);
    return found != nullptr ? *found : nullptr;
}

// The first set cell of the name on the object's prototype chain.
ScriptValue* ChainCell(ZQObjectBase* object, const char* name)
{
    for (ZQObjectBase* o = object; o != nullptr; o = o->prototype) {
        ScriptValue* cell = OwnCell(o, name);
        if (cell != nullptr && cell->Kind() != KIND_UNSET) return cell;
    }
    return nullptr;
}

bool IsAccessorPair(const ScriptValue* value)
{
    return value->Kind() == KIND_OBJECT && value->obj != nullptr && value->obj->classKind == OBJECT_KIND_ACCESSOR;
}

// The function a pair keeps under its key, as a callable value.
ScriptValue PairFunction(const ScriptValue* accessor, int32_t key)
{
    ScriptValue function = ScriptValue::Unset();
    ZQObjectBase* pair = accessor != nullptr && IsAccessorPair(accessor) ? accessor->obj : nullptr;
    if (pair == nullptr) return function;
    const ScriptValue* cell = nullptr;
    if (pair->slots != nullptr && uint32_t(key) < pair->slotCapacity) {
        cell = &pair->slots[key];
    } else if (pair->properties != nullptr) {
        ScriptValue** found = pair->properties->Find(key);
        cell = found != nullptr ? *found : nullptr;
    }
    if (cell == nullptr || cell->obj == nullptr) return function;
    if (cell->Kind() != KIND_OBJECT && cell->Kind() != KIND_ACCESSOR) return function;
    function.kind = KIND_OBJECT;
    function.obj = cell->obj;
    return function;
}

void SetText(ScriptValue* out, const char* text)
{
    ScriptValue_SetString(out, text);
}

void NumberText(ScriptValue* out, double value)
{
    if (std::isnan(value)) return SetText(out, "NaN");
    if (std::isinf(value)) return SetText(out, value > 0 ? "Infinity" : "-Infinity");
    if (value == 0) return SetText(out, "0");
    char text[256];
    if (Number_FormatShortest(text, &value, 0, sizeof text) == nullptr) snprintf(text, sizeof text, "%.17g", value);
    SetText(out, text);
}

void IntegerText(ScriptValue* out, int64_t value)
{
    char text[32];
    snprintf(text, sizeof text, "%" PRId64, value);
    SetText(out, text);
}

// The text an uncaught exception is reported with: its string form, or an
// error object's "name: message".
std::string ExceptionText(const ScriptValue* exception)
{
    ScriptValue text = ScriptValue::Unset();
    std::string result = "[[unknown]]";
    if (JS_ToString(&text, exception) == kStatusDone && ScriptValue_GetText(&text) != nullptr) {
        result = ScriptValue_GetText(&text);
    } else if (exception->Kind() == KIND_OBJECT && exception->obj != nullptr) {
        ScriptValue name = ScriptValue::Unset();
        ScriptValue message = ScriptValue::Unset();
        JS_Object_Get(exception->obj, &name, "name");
        JS_Object_Get(exception->obj, &message, "message");
        const char* n = ScriptValue_GetText(&name);
        const char* m = ScriptValue_GetText(&message);
        result = std::string(n != nullptr ? n : "Error") + ": " + (m != nullptr ? m : "");
        ScriptValue_Free(&name);
        ScriptValue_Free(&message);
    }
    ScriptValue_Free(&text);
    return result;
}

// Drops the last thrown value. Without the collector nothing else would
// ever free a thrown object, and no handler can have kept one.
void ForgetPending()
{
    if (!GC_Enabled && JS_PendingException.Kind() == KIND_OBJECT) ZQObjectBase::Free(JS_PendingException.obj);
    Reset(&JS_PendingException);
}

// No code installs handlers yet, so a thrown value is never caught.
void DispatchException()
{
    const std::string text = ExceptionText(&JS_PendingException);
    ScriptValue callstack = ScriptValue::Unset();
    const char* stack = "NO CALLSTACK";
    ZQObjectBase* object = JS_PendingException.Kind() == KIND_OBJECT ? JS_PendingException.obj : nullptr;
    if (object != nullptr && object->HasOwnProperty("callstack")) {
        JS_Object_Get(object, &callstack, "callstack");
        if (ScriptValue_GetText(&callstack) != nullptr) stack = ScriptValue_GetText(&callstack);
    }
    // The handler that threw returns without its result: the bytecode that
    // runs stops (VM_Execute clears the switch when its outermost run ends).
    JS_ExceptionUnwinding = VM_CurrentFrame != nullptr;
    Error_Fatal("Unable to find a handler for exception %s\n%s\n", text.c_str(), stack);
    ScriptValue_Free(&callstack);
}

void Throw(const char* typeName, const char* message)
{
    ZQObjectBase* error = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    if (error == nullptr) {
        Error_Fatal("Unable to find a handler for exception %s: %s\nNO CALLSTACK\n", typeName, message);
        return;
    }
    error->className = "Error";
    ForgetPending();
    JS_PendingException.kind = KIND_OBJECT;
    JS_PendingException.obj = error;
    error->AddStringProperty("message", message != nullptr ? message : "", kNewPropertyFlags);
    error->AddStringProperty("name", typeName, kNewPropertyFlags);
    DispatchException();
}

}  // namespace

int32_t F_JS_ToObject(ScriptValue* out, const ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_OBJECT: out->Assign(*value); return kStatusDone;
    case KIND_UNDEFINED:
    case KIND_NULL:
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_STRING:
    case KIND_BOOL: return kStatusFailed;
    default: Error_Fatal("unhandled type (%d) for F_JS_ToObject", int(value->Kind())); return kStatusFailed;
    }
}

int32_t JS_ToString(ScriptValue* out, const ScriptValue* value)
{
    Reset(out);
    switch (value->Kind()) {
    case KIND_NUMBER: NumberText(out, value->real); break;
    case KIND_INT32: IntegerText(out, value->i32); break;
    case KIND_INT64: IntegerText(out, value->i64); break;
    case KIND_STRING: out->CopyConstruct(*value); break;
    case KIND_UNDEFINED: SetText(out, "undefined"); break;
    case KIND_NULL: SetText(out, "null"); break;
    case KIND_BOOL: SetText(out, value->real == 0.0 ? "false" : "true"); break;
    case KIND_OBJECT: return kStatusFailed;
    default: SetText(out, "[[unknown]]"); break;
    }
    return kStatusDone;
}

void JS_Object_Get(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    Reset(out);
    for (ZQObjectBase* o = object; o != nullptr; o = o->prototype) {
        if (o->getOwnPropertyHook != nullptr) {
            o->getOwnPropertyHook(o, out, name);
        } else if (const ScriptValue* cell = OwnCell(o, name)) {
            out->CopyConstruct(*cell);
        }
        if (out->Kind() == KIND_UNSET) continue;
        if (!IsAccessorPair(out)) return;
        const ScriptValue pair = *out;
        JS_Accessor_Get(object, out, &pair);
        return;
    }
}

void JS_Object_Put(ZQObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag)
{
    if (object == nullptr) return;
    ScriptValue* found = ChainCell(object, name);
    if (found != nullptr && IsAccessorPair(found)) return JS_Accessor_Set(object, value, found);
    ScriptValue* own = OwnCell(object, name);
    const bool fresh = own == nullptr || own->Kind() == KIND_UNSET;
    const bool refused = fresh ? !object->IsExtensible() : (own->flags & VALUE_FLAG_WRITABLE) == 0;
    if (refused) {
        if (throwFlag) JS_ThrowTypeError("NoMessage");
        return;
    }
    ScriptValue* cell = object->GetOrAddPropertyByName(name);
    if (cell == nullptr) return;
    const uint32_t flags = fresh ? kNewPropertyFlags : cell->flags;
    GC_PushOwner(object);
    cell->Assign(*value);
    GC_PopOwner();
    cell->flags = flags;
}

bool JS_GetElement(const ScriptValue* container, const ScriptValue* key, ScriptValue* out)
{
    Reset(out);
    if (container->Kind() != KIND_OBJECT || container->obj == nullptr) return false;
    ScriptValue name = ScriptValue::Unset();
    const int32_t status = JS_ToString(&name, key);
    const char* text = ScriptValue_GetText(&name);
    if (status == kStatusDone && text != nullptr) JS_Object_Get(container->obj, out, text);
    ScriptValue_Free(&name);
    return out->Kind() != KIND_UNSET;
}

void JS_Accessor_Get(ZQObjectBase* receiver, ScriptValue* out, const ScriptValue* accessor)
{
    Reset(out);
    out->kind = KIND_UNDEFINED;
    const ScriptValue getter = PairFunction(accessor, kAccessorGetter);
    if (getter.Kind() == KIND_OBJECT) JS_Call(receiver, out, &getter, 0, nullptr);
}

void JS_Accessor_Set(ZQObjectBase* receiver, const ScriptValue* value, const ScriptValue* accessor)
{
    const ScriptValue setter = PairFunction(accessor, kAccessorSetter);
    if (setter.Kind() != KIND_OBJECT) return;
    ScriptValue argument = *value;
    ScriptValue scratch;
    JS_Call(receiver, &scratch, &setter, 1, &argument);
}

void JS_CreateArgumentsObject(ScriptValue* out, ZQObjectBase* function, int32_t n, const ScriptValue* arguments,
                              bool noCallee)
{
    Reset(out);
    ZQObjectBase* object = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
    out->kind = KIND_UNDEFINED;
    if (object == nullptr) return;
    object->className = "Arguments";
    out->kind = KIND_OBJECT;
    out->obj = object;
    object->AddRealProperty("length", n, VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE);
    for (int32_t i = 0; i < n; ++i) {
        char name[16];
        snprintf(name, sizeof name, "%d", i);
        object->AddValueProperty(name, &arguments[i], kNewPropertyFlags);
    }
    if (!noCallee) object->AddObjectProperty("callee", function, VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE);
}

void JS_ThrowTypeError(const char* message)
{
    Throw("TypeError", message);
}

void JS_ThrowReferenceError(const char* message)
{
    Throw("ReferenceError", message);
}

void JS_ResetExceptions()
{
    ForgetPending();
    JS_PendingException.kind = KIND_UNDEFINED;
    JS_ExceptionUnwinding = false;
}
