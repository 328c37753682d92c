#include "Javascript/JS_Function.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Code/VM_Exec.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Least.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"
#include "Javascript/JS_StandardObjects.h"
#include "Javascript/JS_String.h"
#include "Javascript/JS_UTF16String.h"
#include "Platform/MemoryManager.h"
#include "Support/ProfileScope.h"

namespace {

// Profiler section kind of a script run.
constexpr int32_t kProfileScript = 1;
// Code entry flags: the code asks for an arguments object; it keeps its
// locals object.
constexpr int32_t kFlagArgumentsObject = 1;
constexpr int32_t kFlagKeepLocals = 2;
constexpr uint32_t kAttributesHiddenWritable = VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;
// Each call of a script function runs the interpreter (or a compiled unit)
// one level deeper on the C stack. Past this many nested calls, or once the
// nested calls take this much of the stack (frames are far larger in a
// checking build), the call is refused with the interpreter's
// stack-overflow error, well before the thread's stack would run out.
constexpr int32_t kCallNestingLimit = 1000;
constexpr uintptr_t kCallStackBudget = uintptr_t(2) << 20;
// Argument pointers a compiled script call keeps on the stack; more are
// allocated.
constexpr int32_t kStackArgumentPointers = 16;

void SetObject(ScriptValue* out, ZQObjectBase* object)
{
    ScriptValue_Free(out);
    *out = ScriptValue();
    if (object == nullptr) return;
    out->kind = KIND_OBJECT;
    out->obj = object;
}

ScriptValue ObjectValue(ZQObjectBase* object, uint32_t attributes)
{
    ScriptValue value;
    value.kind = object != nullptr ? KIND_OBJECT : KIND_NULL;
    value.obj = object;
    value.flags = attributes;
    return value;
}

// A count held by a value: numbers truncated, negatives 0.
int32_t CountOf(const ScriptValue* value)
{
    double count = 0;
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: count = value->real; break;
    case KIND_INT32: count = value->i32; break;
    case KIND_INT64: count = double(value->i64); break;
    default: return 0;
    }
    if (!(count > 0)) return 0;
    return count < double(INT32_MAX) ? int32_t(count) : INT32_MAX;
}

// The function's own "length", read from its own storage.
int32_t OwnLength(ZQObjectBase* function)
{
    const ScriptValue* cell = JS_PeekKey(function, Code_Variable_FindSlot(function, "length"));
    return cell != nullptr ? CountOf(cell) : 0;
}

// "length" as the get-own-property hooks of the chain answer it.
int32_t ChainLength(ZQObjectBase* function)
{
    if (function == nullptr) return 0;
    ScriptValue length = ScriptValue::Unset();
    JS_Object_GetProperty(function, &length, "length");
    return CountOf(&length);
}

bool HasBoundSelf(const CScriptRef* function)
{
    return function->boundSelf.Kind() == KIND_OBJECT && function->boundSelf.obj != nullptr;
}

// The arguments a call passes: a bound function's "[[BoundArgs]]" first,
// then the caller's, then undefined up to `length`. Without bound
// arguments or padding the caller's array serves as it is.
class CCallArguments {
public:
    CCallArguments(CScriptRef* function, int32_t n, ScriptValue* args, int32_t length)
    {
        ScriptValue bound = ScriptValue::Unset();
        if (HasBoundSelf(function)) JS_Object_Get(function, &bound, "[[BoundArgs]]");
        ScriptValue boundLength = ScriptValue::Unset();
        if (bound.Kind() == KIND_OBJECT && bound.obj != nullptr) JS_Object_Get(bound.obj, &boundLength, "length");
        m_held = CountOf(&boundLength);
        count = std::max(m_held + n, length);
        values = args;
        if (count == n) return;
        m_block = static_cast<ScriptValue*>(
            MemoryManager_Alloc(uint64_t(count) * sizeof(ScriptValue), __FILE__, __LINE__, true));
        if (m_block == nullptr) {
            count = n;
            m_held = 0;
            return;
        }
        for (int32_t i = 0; i < count; ++i) new (&m_block[i]) ScriptValue();
        for (int32_t i = 0; i < m_held; ++i) {
            const ScriptValue key = ScriptValue::FromReal(i);
            if (!JS_GetElement(&bound, &key, &m_block[i])) m_block[i] = ScriptValue();
        }
        // The caller's values are lent bit for bit: they stay the caller's.
        if (n > 0) memcpy(static_cast<void*>(m_block + m_held), args, size_t(n) * sizeof(ScriptValue));
        values = m_block;
    }
    ~CCallArguments()
    {
        if (m_block == nullptr) return;
        for (int32_t i = 0; i < m_held; ++i) ScriptValue_Free(&m_block[i]);
        MemoryManager_Free(m_block);
    }
    CCallArguments(const CCallArguments&) = delete;
    CCallArguments& operator=(const CCallArguments&) = delete;

    int32_t count = 0;
    ScriptValue* values = nullptr;

private:
    ScriptValue* m_block = nullptr;
    int32_t m_held = 0;
};

void CallNative(CScriptRef* function, ZQObjectBase* self, ScriptValue* result, int32_t n, ScriptValue* args)
{
    CCallArguments call(function, n, args, 0);
    CInstance* selfInstance = Code_Args_ObjectAsSelf(self);
    GC_PushOwner(self);
    function->builtin(result, selfInstance, selfInstance, call.count, call.values);
    GC_PopOwner();
}

// Script function calls running now, and where the outermost one's frame
// lies on the stack.
int32_t CallNesting = 0;
uintptr_t OutermostFrame = 0;

// The stack the nested calls take so far (the stack grows down).
uintptr_t NestedStackUse()
{
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return OutermostFrame > here ? OutermostFrame - here : 0;
}

// Counts a script call for as long as it runs; refuses one past the limits.
class CCallNesting {
public:
    CCallNesting()
    {
        if (CallNesting == 0) OutermostFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        if (CallNesting >= kCallNestingLimit || NestedStackUse() > kCallStackBudget) {
            const char* running = VM_CurrentFrame != nullptr ? VM_FrameName(VM_CurrentFrame) : nullptr;
            const char* name = running != nullptr ? running : "<function>";
            VM_Error(VM_CurrentFrame, "%s :: Execution Error - stack overflow: function calls nested %d deep", name,
                     kCallNestingLimit);
            return;
        }
        ++CallNesting;
        m_entered = true;
    }
    ~CCallNesting()
    {
        if (m_entered) --CallNesting;
    }
    CCallNesting(const CCallNesting&) = delete;
    CCallNesting& operator=(const CCallNesting&) = delete;

    bool Entered() const { return m_entered; }

private:
    bool m_entered = false;
};

// A compiled script unit's run: the table keeps it as its plain entry type,
// so it is cast back to the script form and handed a pointer to each
// argument value and the result to write.
void CallCompiledScript(CScriptRef* function, ZQObjectBase* self, ScriptValue* result, int32_t n, ScriptValue* args)
{
    const SCompiledFunction* compiled = function->script->compiled;
    if (compiled == nullptr || compiled->function == nullptr) return;
    CCallArguments call(function, n, args, 0);
    ScriptValue* onStack[kStackArgumentPointers];
    ScriptValue** pointers = onStack;
    if (call.count > kStackArgumentPointers) {
        pointers = static_cast<ScriptValue**>(
            MemoryManager_Alloc(uint64_t(call.count) * sizeof(ScriptValue*), __FILE__, __LINE__, false));
        if (pointers == nullptr) return;
    }
    for (int32_t i = 0; i < call.count; ++i) pointers[i] = &call.values[i];
    auto unit = reinterpret_cast<TCompiledScriptFunction>(reinterpret_cast<void (*)()>(compiled->function));
    CInstance* instance = Code_Args_ObjectAsSelf(self);
    unit(instance, instance, result, call.count, call.count > 0 ? pointers : nullptr);
    if (pointers != onStack) MemoryManager_Free(pointers);
}

// A script function's run: its code in the interpreter (or the code
// entry's compiled function) with a locals object of its own.
void CallScript(CScriptRef* function, ZQObjectBase* self, ScriptValue* result, int32_t n, ScriptValue* args)
{
    CCallNesting nesting;
    if (!nesting.Entered()) return;
    CCode* code = function->script->code;
    if (code == nullptr) return CallCompiledScript(function, self, result, n, args);
    ZQObjectBase* locals = VM_CreateLocals(uint32_t(Code_LocalVariableCount));
    CJSRoot keptLocals(locals);
    if (locals != nullptr && function->scope.Kind() == KIND_OBJECT) locals->outerScope = function->scope.obj;
    CCallArguments call(function, n, args, OwnLength(function));
    ScriptValue arguments;
    if ((code->flags & kFlagArgumentsObject) != 0)
        JS_CreateArgumentsObject(&arguments, function, call.count, call.values, false);
    ZQObjectBase* argumentsObject = arguments.Kind() == KIND_OBJECT ? arguments.obj : nullptr;
    CJSRoot keptArguments(argumentsObject);
    const bool profiled = Profiler_IsActive();
    if (profiled) Profiler_Push(kProfileScript, code->codeIndex);
    VM_Execute(code, self, self, result, locals, call.count, call.values, argumentsObject);
    if (profiled) Profiler_Pop();
    if ((code->flags & (kFlagArgumentsObject | kFlagKeepLocals)) == 0) VM_FreeLocals(locals);
}

// Makes the function object of "@@script_ref@@" and Value_MakeMethod: no
// native function, the script linked, "length" its code's argument count.
CScriptRef* NewScriptFunction(CScript* script)
{
    const int32_t length = script->code != nullptr ? script->code->arguments : 0;
    CScriptRef* function = JS_MakeFunctionObject(nullptr, length);
    if (function == nullptr) return nullptr;
    function->script = script;
    function->constructHook = JS_ConstructScriptFunction;
    return function;
}

// The prototype object a script function gives what it constructs:
// "constructor" the function, in the function's key 0.
void GivePrototypeObject(CScriptRef* function)
{
    ZQObjectBase* prototype = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
    if (prototype == nullptr) return;
    prototype->className = "FunctionPrototype";
    prototype->prototype = JS_ObjectPrototype;
    prototype->AddObjectProperty("constructor", function, kAttributesHiddenWritable);
    ScriptValue* cell = JS_KeyCell(function, kJSKeyPrototype);
    if (cell == nullptr) return;
    GC_PushOwner(function);
    cell->Assign(ObjectValue(prototype, 0));
    GC_PopOwner();
    cell->flags = kAttributesHiddenWritable;
}

// The wrapper recipe: a plain object with the class and the prototype.
ZQObjectBase* NewWrapper(const char* className, ZQObjectBase* prototype)
{
    ZQObjectBase* object = JS_MakePlainObject();
    if (object == nullptr) return nullptr;
    object->className = className;
    object->prototype = prototype;
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    return object;
}

// The String object's own properties for a text. The placeholders of the
// units are named by index slot, not by text, and the names and the map
// are sized for them first: a text of a million units gives a million
// properties.
void FillStringObject(ZQObjectBase* object, const ScriptValue* text)
{
    auto* units = new C_UTF16String(ScriptValue_GetText(text));
    const int32_t count = units != nullptr ? units->count : 0;
    // Its own three properties beside the placeholders. The reservation
    // stops at a size meant for loaded objects; a longer text, whose units
    // are in memory already, takes the rest here.
    const int32_t properties = count + 3;
    object->ReserveProperties(properties);
    while (object->properties != nullptr && object->properties->Count() == 0 &&
           object->properties->GrowThreshold() + 1 < properties && object->properties->Grow()) {
    }
    Code_Variable_ReserveIndexNames(uint32_t(count));
    object->AddValueProperty("[[PrimitiveValue]]", text, 0);
    if (units != nullptr) object->AddPointerProperty("[[PrimitiveValue_UTF16]]", units, VALUE_FLAG_OWNED_POINTER);
    // The index names are new to the object, whose only keys so far are
    // the two above: without a slot array each goes in without a look-up.
    const bool fresh = object->slots == nullptr;
    for (int32_t i = 0; i < count && object->IsExtensible(); ++i) {
        const int32_t slot = Code_Variable_FindOrAddIndexSlot(uint32_t(i));
        if (slot < 0) continue;
        ScriptValue* cell = fresh ? object->AddNewProperty(slot) : JS_KeyCell(object, slot);
        if (cell == nullptr) continue;
        if (cell->HoldsOwningKind()) ScriptValue_Free(cell);
        cell->i64 = 0;
        cell->kind = KIND_UNDEFINED;
        cell->flags = kJSAttributesAll;
    }
    object->AddRealProperty("length", count, 0);
}

void Throw(bool reference, const char* message)
{
    if (reference) JS_ThrowReferenceError(message);
    else JS_ThrowTypeError(message);
}

}  // namespace

// ============================================================= arguments ===

// The arguments object's get-own-property hook: an index name below the
// element count reads the element store, anything else the object's own
// map.
void JS_Arguments_GetOwnProperty(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    const ScriptValue* holder = JS_PeekKey(object, kJSKeyElements);
    int64_t index = 0;
    if (holder != nullptr && holder->Kind() == KIND_OBJECT && holder->obj != nullptr &&
        JS_IndexName(name, false, &index) && index < int64_t(holder->obj->slotCount)) {
        const ScriptValue* element = JS_PeekKey(holder->obj, int32_t(index));
        *out = ScriptValue();
        if (element != nullptr) memcpy(static_cast<void*>(out), element, sizeof *out);
        return;
    }
    JS_DefaultGetOwnProperty(object, out, name);
}

void JS_CreateArgumentsObject(ScriptValue* out, ZQObjectBase* function, int32_t n, const ScriptValue* arguments,
                              bool noCallee)
{
    SetObject(out, nullptr);
    ZQObjectBase* object = JS_MakePlainObject();
    if (object == nullptr) return;
    CJSRoot kept(object);
    object->className = "Arguments";
    object->getOwnPropertyHook = JS_Arguments_GetOwnProperty;
    GC_PushOwner(object);
    object->AddRealProperty("length", n, kAttributesHiddenWritable);
    const int32_t count = std::max(n, ChainLength(function));
    ZQObjectBase* holder = ZQObjectBase::Alloc(uint32_t(count), KIND_UNDEFINED, false);
    ScriptValue* holderCell = holder != nullptr ? JS_KeyCell(object, kJSKeyElements) : nullptr;
    if (holderCell != nullptr) {
        holderCell->Assign(ObjectValue(holder, 0));
        for (int32_t i = n - 1; i >= 0; --i) {
            ScriptValue* element = JS_KeyCell(holder, i);
            if (element == nullptr) continue;
            GC_PushOwner(holder);
            element->Assign(arguments[i]);
            GC_PopOwner();
            element->flags = kJSAttributesAll;
            GC_WriteBarrier(holder);
        }
    }
    if (!noCallee && function != nullptr) {
        ScriptValue callee = ObjectValue(function, kAttributesHiddenWritable);
        JS_DefineOwnProperty(object, "callee", &callee, false);
        callee.kind = KIND_UNDEFINED;
    }
    GC_PopOwner();
    SetObject(out, object);
}

// ================================================================= calls ===

CScriptRef* JS_NewBuiltinFunction(TBuiltinFunction native, int32_t length, bool constructible)
{
    CScriptRef* function = JS_MakeFunctionObject(native, length);
    if (function != nullptr && constructible) function->constructHook = JS_NewPlainObject;
    return function;
}

int32_t JS_Function_Call(ZQObjectBase* self, ScriptValue* result, CScriptRef* function, int32_t argumentCount,
                         ScriptValue* arguments)
{
    if (function != nullptr) {
        if (HasBoundSelf(function)) self = function->boundSelf.obj;
        if (function->script != nullptr) CallScript(function, self, result, argumentCount, arguments);
        else if (function->builtin != nullptr) CallNative(function, self, result, argumentCount, arguments);
    }
    return JS_ExceptionUnwinding ? kJSStatusPending : kJSStatusDone;
}

int32_t JS_Call(ZQObjectBase* self, ScriptValue* result, const ScriptValue* function, int32_t argumentCount,
                ScriptValue* arguments)
{
    if (function->Kind() != KIND_OBJECT || !JS_IsFunctionObject(function->obj)) return kJSStatusFailed;
    return JS_Function_Call(self, result, static_cast<CScriptRef*>(function->obj), argumentCount, arguments);
}

int32_t JS_DefaultHasInstance(ZQObjectBase* function, const ScriptValue* value)
{
    if (value->Kind() != KIND_OBJECT || value->obj == nullptr) return 0;
    const ScriptValue* prototype = JS_PeekKey(function, kJSKeyPrototype);
    if (prototype == nullptr || prototype->Kind() != KIND_OBJECT || prototype->obj == nullptr) return 2;
    for (const ZQObjectBase* o = value->obj->prototype; o != nullptr; o = o->prototype)
        if (o == prototype->obj) return 1;
    return 0;
}

void JS_ConstructScriptFunction(ScriptValue* result, CInstance* function, CInstance*, int32_t argumentCount,
                                ScriptValue* arguments)
{
    auto* constructor = reinterpret_cast<ZQObjectBase*>(function);
    ZQObjectBase* object = JS_MakePlainObject();
    if (object == nullptr) return SetObject(result, nullptr);
    CJSRoot kept(object);
    if (JS_IsFunctionObject(constructor)) {
        const ScriptValue* prototype = JS_PeekKey(constructor, kJSKeyPrototype);
        const bool isObject = prototype != nullptr && prototype->Kind() == KIND_OBJECT;
        object->prototype = isObject ? prototype->obj : nullptr;
        auto* callee = static_cast<CScriptRef*>(constructor);
        if (callee->script != nullptr) {
            ScriptValue scratch;
            JS_Function_Call(object, &scratch, callee, argumentCount, arguments);
        }
    }
    SetObject(result, object);
}

// ============================================================== wrappers ===

void JS_NewBooleanObject(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ZQObjectBase* object = NewWrapper("Boolean", JS_BooleanPrototype);
    if (object == nullptr) return SetObject(result, nullptr);
    CJSRoot kept(object);
    object->AddBoolProperty("[[PrimitiveValue]]", argumentCount > 0 && JS_ToBoolean(&arguments[0]), 0);
    ZQObjectBase* companion = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
    if (companion != nullptr) {
        companion->prototype = JS_ObjectPrototype;
        companion->AddObjectProperty("constructor", object, kAttributesHiddenWritable);
        ScriptValue* cell = JS_KeyCell(object, kJSKeyPrototype);
        if (cell != nullptr) {
            GC_PushOwner(object);
            cell->Assign(ObjectValue(companion, 0));
            GC_PopOwner();
            cell->flags = kAttributesHiddenWritable;
        }
    }
    SetObject(result, object);
}

void JS_NewNumberObject(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ScriptValue number = ScriptValue::FromReal(0);
    if (argumentCount > 0 && JS_ToNumber(&number, &arguments[0]) == kJSStatusPending) return;
    ZQObjectBase* object = NewWrapper("Number", JS_NumberPrototype);
    if (object != nullptr) object->AddRealProperty("[[PrimitiveValue]]", number.real, 0);
    SetObject(result, object);
}

void JS_NewStringObject(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ScriptValue text = ScriptValue::Unset();
    if (argumentCount > 0) {
        const int32_t status = JS_ToString(&text, &arguments[0]);
        if (status == kJSStatusPending) return;
        if (status == kJSStatusFailed) return JS_ThrowTypeError("Could not convert argument to a string in new String");
    } else {
        ScriptValue_SetString(&text, "");
    }
    ZQObjectBase* object = NewWrapper("String", JS_StringPrototype);
    if (object == nullptr) return SetObject(result, nullptr);
    CJSRoot kept(object);
    object->getOwnPropertyHook = JS_StringGetOwnProperty;
    FillStringObject(object, &text);
    SetObject(result, object);
}

// ====================================================== special built-ins ===

void JS_Builtin_ScriptRef(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    if (argumentCount < 1) return;
    CScript* script = Script_Data(ZQGetInt32(arguments, 0) - kCallIdScriptBase);
    if (script == nullptr) return;
    CScriptRef* function = NewScriptFunction(script);
    if (function == nullptr) return;
    CJSRoot kept(function);
    ZQObjectBase* locals = VM_CurrentFrame != nullptr ? VM_CurrentFrame->locals : nullptr;
    // The closure keeps its creating call's locals: no return frees them.
    if (locals != nullptr) locals->flags |= OBJECT_FLAG_CAPTURED;
    function->scope = ObjectValue(locals, 0);
    GC_WriteBarrier(function);
    GivePrototypeObject(function);
    SetObject(result, function);
}

void JS_Builtin_New(ScriptValue* result, CInstance*, CInstance* other, int32_t argumentCount, ScriptValue* arguments)
{
    const uint32_t kind = argumentCount > 0 ? arguments[0].Kind() : KIND_UNSET;
    if (kind != KIND_OBJECT) {
        return Throw(kind == KIND_UNSET, kind == KIND_UNSET ? "Trying to find a constructor which does not exist"
                                                            : "Trying to construct something which isn't an object");
    }
    ZQObjectBase* constructor = arguments[0].obj;
    if (!JS_IsFunctionObject(constructor)) return JS_ThrowTypeError("Trying to construct something that isn't a function");
    TConstructHook hook = static_cast<CScriptRef*>(constructor)->constructHook;
    if (hook == nullptr) return JS_ThrowTypeError("Trying to construct something that does not have a constructor");
    GC_PushOwner(constructor);
    hook(result, reinterpret_cast<CInstance*>(constructor), other, argumentCount - 1, arguments + 1);
    GC_PopOwner();
}

void JS_Builtin_InstanceOf(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    if (argumentCount < 2 || arguments[1].Kind() == KIND_UNSET)
        return JS_ThrowReferenceError("lhs of instanceof does not exist");
    if (arguments[0].Kind() == KIND_UNSET) return JS_ThrowReferenceError("rhs of instanceof does not exist");
    ScriptValue_Free(result);
    *result = ScriptValue::FromBool(false);
    if (arguments[0].Kind() != KIND_OBJECT)
        return JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    ZQObjectBase* constructor = arguments[0].obj;
    if (constructor == nullptr) return;
    if (!JS_IsFunctionObject(constructor))
        return JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    THasInstanceHook hook = static_cast<CScriptRef*>(constructor)->hasInstanceHook;
    if (hook == nullptr) return JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    const int32_t answer = hook(constructor, &arguments[1]);
    if (answer == 2) return JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    result->real = answer == 1 ? 1.0 : 0.0;
}

// ====================================================== method values ===

CScriptRef* JS_NewScriptMethod(CScript* script, ZQObjectBase* boundSelf)
{
    CScriptRef* function = NewScriptFunction(script);
    if (function == nullptr || boundSelf == nullptr) return function;
    function->boundSelf = ObjectValue(boundSelf, 0);
    GC_WriteBarrier(function);
    return function;
}
