/*
 * Keeps JavaScript accessor properties as pair objects, whose getter and setter are function
 * objects stored under two fixed keys, and runs them on request. A pair is built from native
 * functions or from a script's descriptor object; reading or writing the property then takes the
 * matching part out of the pair and calls it with the receiver. The descriptor half converts both
 * ways between a script object with fields such as "value" and "get" and a single ScriptValue,
 * which holds the data value or the pair and carries the attributes in its flags.
 */
#include "Javascript/JS_Accessor.h"

#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Code/VM_Exec.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Least.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"

namespace {

constexpr const char* kCppBuiltinName = "[[Call_Cpp_Builtin]]";

// The function object a pair keeps under the key; null when none.
CScriptRef* PartFunction(const ScriptValue* property, int32_t key)
{
    const ScriptValue* cell = JS_PeekKey(property->obj, key);
    // SetPart writes KIND_ACCESSOR, but a part stored as a plain object reference is accepted too.
    // The function test comes before the cast, as the cell's kind does not show that its object is
    // a CScriptRef.
    if (cell == nullptr || (cell->Kind() != KIND_ACCESSOR && cell->Kind() != KIND_OBJECT)) return nullptr;
    return JS_IsFunctionObject(cell->obj) ? static_cast<CScriptRef*>(cell->obj) : nullptr;
}

// A null function is stored as well: the cell then exists with no object in it, which PairHas in
// JS_Access.cpp counts as having no such part.
void SetPart(ZQObjectBase* pair, int32_t key, ZQObjectBase* function)
{
    ScriptValue* cell = JS_KeyCell(pair, key);
    if (cell == nullptr) return;
    // The old content is released before the fields are overwritten by hand, since these plain
    // writes would not release it.
    ScriptValue_Free(cell);
    cell->obj = function;
    cell->flags = 0;
    cell->kind = KIND_ACCESSOR;
    GC_WriteBarrier(pair);
}

// A built-in variable's getter or setter kept by the function object.
void* CppBuiltin(CScriptRef* function)
{
    const ScriptValue* cell = JS_PeekKey(function, Code_Variable_FindSlot(function, kCppBuiltinName));
    return cell != nullptr && cell->Kind() == KIND_PTR ? cell->ptr : nullptr;
}

// Calls a getter (setter false: out its result) or a setter (args[0] the
// value) in the first way the function object offers.
void RunPart(CScriptRef* function, ZQObjectBase* receiver, ScriptValue* out, int32_t n, ScriptValue* args, bool setter)
{
    // The order is compiled script, then native function, then the pointer kept by CppFunction.
    // When the object offers none of them, out stays as the caller set it, so callers must
    // initialise it first.
    if (function->script != nullptr && function->script->code != nullptr) {
        JS_Function_Call(receiver, out, function, n, args);
        return;
    }
    if (function->builtin != nullptr) {
        CInstance* self = Code_Args_ObjectAsSelf(receiver);
        GC_PushOwner(receiver);
        function->builtin(out, self, self, n, args);
        GC_PopOwner();
        return;
    }
    void* pointer = CppBuiltin(function);
    if (pointer == nullptr) return;
    // The pointer was stored without its type, so the setter flag alone picks the signature to
    // call it with. It must agree with the key the function was stored under.
    if (setter) reinterpret_cast<TBuiltinVariableSetter>(pointer)(receiver, 0, args);
    else reinterpret_cast<TBuiltinVariableGetter>(pointer)(receiver, 0, out);
}

CScriptRef* CppFunction(void* pointer, int32_t length)
{
    // The native function is passed as null so that RunPart passes over its builtin branch and
    // reaches the stored pointer.
    CScriptRef* function = JS_MakeFunctionObject(nullptr, length);
    if (function == nullptr) return nullptr;
    function->AddPointerProperty(kCppBuiltinName, pointer, 0);
    function->constructHook = JS_NewPlainObject;
    return function;
}

// A field of a descriptor object, read without running getters; unset
// when absent.
ScriptValue Field(ZQObjectBase* descriptor, const char* name)
{
    ScriptValue field = ScriptValue::Unset();
    JS_Object_GetProperty(descriptor, &field, name);
    return field;
}

// "get" or "set" of a descriptor: false when the field makes it invalid.
bool TakePart(ZQObjectBase* descriptor, const char* name, int32_t key, bool isData, ScriptValue* out)
{
    // An absent field is fine and leaves out alone, while a field present as undefined still makes
    // a pair: {get: undefined} describes an accessor without a getter.
    const ScriptValue field = Field(descriptor, name);
    if (field.Kind() == KIND_UNSET) return true;
    if (isData) return false;
    ZQObjectBase* function = nullptr;
    if (field.Kind() != KIND_UNDEFINED) {
        if (!JS_IsCallable(&field)) return false;
        function = field.obj;
    }
    // Data descriptors have returned by now, so an object in out can only be the pair made for
    // "get"; "set" then joins it instead of starting a second one.
    if (out->Kind() != KIND_OBJECT) {
        ZQObjectBase* pair = JS_NewAccessorPair();
        if (pair == nullptr) return false;
        out->kind = KIND_OBJECT;
        out->obj = pair;
    }
    SetPart(out->obj, key, function);
    return true;
}

void DefineField(ZQObjectBase* object, const char* name, ScriptValue value)
{
    // The value is a copy, so replacing its flags here leaves the described property's own
    // attributes untouched.
    value.flags = kJSAttributesAll;
    JS_DefineOwnProperty(object, name, &value, false);
}

ScriptValue FunctionValue(ZQObjectBase* function)
{
    ScriptValue value;
    if (function == nullptr) return value;
    value.kind = KIND_OBJECT;
    value.obj = function;
    return value;
}

}  // namespace

// ================================================================ pairs ===

ZQObjectBase* JS_NewAccessorPair()
{
    ZQObjectBase* pair = ZQObjectBase::Alloc(2, KIND_UNSET, false);
    if (pair != nullptr) pair->classKind = OBJECT_KIND_ACCESSOR;
    return pair;
}

ZQObjectBase* JS_NewBuiltinAccessor(TBuiltinVariableGetter getter, TBuiltinVariableSetter setter)
{
    ZQObjectBase* pair = JS_NewAccessorPair();
    if (pair == nullptr) return nullptr;
    // The root holds the pair while the function objects are allocated, as nothing else refers to
    // it yet.
    CJSRoot kept(pair);
    if (getter != nullptr) SetPart(pair, kJSKeyGetter, CppFunction(reinterpret_cast<void*>(getter), 0));
    if (setter != nullptr) SetPart(pair, kJSKeySetter, CppFunction(reinterpret_cast<void*>(setter), 1));
    return pair;
}

// The functions are stored as ordinary natives, so RunPart calls them through its builtin branch,
// with the receiver as both self and other.
ZQObjectBase* JS_NewFunctionAccessor(TBuiltinFunction getter, TBuiltinFunction setter)
{
    ZQObjectBase* pair = JS_NewAccessorPair();
    if (pair == nullptr) return nullptr;
    CJSRoot kept(pair);
    if (getter != nullptr) SetPart(pair, kJSKeyGetter, JS_MakeFunctionObject(getter, 0));
    if (setter != nullptr) SetPart(pair, kJSKeySetter, JS_MakeFunctionObject(setter, 0));
    return pair;
}

void JS_Accessor_Get(ZQObjectBase* receiver, ScriptValue* out, const ScriptValue* property)
{
    if (!JS_IsAccessorPair(property)) return;
    CScriptRef* getter = PartFunction(property, kJSKeyGetter);
    *out = ScriptValue();
    // out is already undefined here, so a missing getter, or one with nothing to run, reads as
    // undefined.
    if (getter != nullptr) RunPart(getter, receiver, out, 0, nullptr, false);
}

void JS_Accessor_Set(ZQObjectBase* receiver, const ScriptValue* value, const ScriptValue* property)
{
    if (!JS_IsAccessorPair(property)) return;
    CScriptRef* setter = PartFunction(property, kJSKeySetter);
    if (setter == nullptr) return;
    // The setter gets its own held copy of the value, because RunPart takes arguments it may
    // modify; whatever a setter returns lands in scratch and is dropped.
    ScriptValue argument = ScriptValue::Unset();
    ScriptValue_Hold(&argument, value);
    ScriptValue scratch;
    RunPart(setter, receiver, &scratch, 1, &argument, true);
}

// =========================================================== descriptors ===

int32_t JS_ToPropertyDescriptor(ScriptValue* out, const ScriptValue* descriptorObject)
{
    *out = ScriptValue();
    // A result of 1 means an invalid descriptor, with out left undefined; 0 means success.
    if (descriptorObject->Kind() != KIND_OBJECT || descriptorObject->obj == nullptr) return 1;
    ZQObjectBase* d = descriptorObject->obj;
    bool isData = false;
    uint32_t flags = 0;
    ScriptValue value = Field(d, "value");
    if (value.Kind() != KIND_UNSET) {
        out->Assign(value);
        isData = true;
    }
    const ScriptValue enumerable = Field(d, "enumerable");
    if (enumerable.Kind() != KIND_UNSET && JS_ToBoolean(&enumerable)) flags |= VALUE_FLAG_ENUMERABLE;
    const ScriptValue configurable = Field(d, "configurable");
    if (configurable.Kind() != KIND_UNSET && JS_ToBoolean(&configurable)) flags |= VALUE_FLAG_CONFIGURABLE;
    const ScriptValue writable = Field(d, "writable");
    if (writable.Kind() != KIND_UNSET) {
        // Presence alone marks a data descriptor, even when the field is false: {writable: false,
        // get: f} is refused by TakePart and gives 1, whereas {value: 5, writable: true} gives 5
        // with just the writable flag set.
        isData = true;
        if (JS_ToBoolean(&writable)) flags |= VALUE_FLAG_WRITABLE;
    }
    if (!TakePart(d, "get", kJSKeyGetter, isData, out) || !TakePart(d, "set", kJSKeySetter, isData, out)) {
        *out = ScriptValue();
        return 1;
    }
    // The flags go in last, replacing any that came with the assigned value; attributes the
    // descriptor does not name end up clear.
    out->flags = flags;
    return 0;
}

void JS_FromPropertyDescriptor(ScriptValue* out, const ScriptValue* property)
{
    *out = ScriptValue();
    if (property->Kind() == KIND_UNSET || property->Kind() == KIND_UNDEFINED) return;
    ZQObjectBase* object = JS_MakePlainObject();
    if (object == nullptr) return;
    out->kind = KIND_OBJECT;
    out->obj = object;
    if (JS_IsAccessorPair(property)) {
        // Both fields are defined even when a part is missing, which then shows as undefined.
        DefineField(object, "get", FunctionValue(PartFunction(property, kJSKeyGetter)));
        DefineField(object, "set", FunctionValue(PartFunction(property, kJSKeySetter)));
    } else {
        DefineField(object, "value", *property);
        DefineField(object, "writable", ScriptValue::FromBool((property->flags & VALUE_FLAG_WRITABLE) != 0));
    }
    DefineField(object, "enumerable", ScriptValue::FromBool((property->flags & VALUE_FLAG_ENUMERABLE) != 0));
    DefineField(object, "configurable", ScriptValue::FromBool((property->flags & VALUE_FLAG_CONFIGURABLE) != 0));
}
