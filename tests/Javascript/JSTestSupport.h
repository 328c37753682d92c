// Shared by the object-runtime tests: a fixture with a clean name table
// and the error types made; value
// helpers; and the case driver, which runs named cases in a try block of
// assembled bytecode and prints one line per case, and its Node.js twin.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Exec.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Accessor.h"
#include "Javascript/JS_Error.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Least.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Special.h"
#include "Javascript/JS_StandardObjects.h"
#include "Run/Run_Loop.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/VMAssembler.h"

namespace jstest {

inline ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

inline ScriptValue Num(double value)
{
    return ScriptValue::FromReal(value);
}

inline ScriptValue Obj(ZQObjectBase* object)
{
    ScriptValue value;
    value.kind = KIND_OBJECT;
    value.obj = object;
    return value;
}

// A descriptor: the value with the wanted attributes in its flags word.
inline ScriptValue Desc(ScriptValue value, uint32_t attributes)
{
    value.flags = attributes;
    return value;
}

// The value as the case lines write it, as JavaScript's String() would
// for primitives; an object "object".
inline std::string Show(const ScriptValue& value)
{
    if (value.Kind() == KIND_UNSET) return "unset";
    if (value.Kind() == KIND_OBJECT) return "object";
    ScriptValue text = ScriptValue::Unset();
    JS_ToString(&text, &value);
    const char* chars = ScriptValue_GetText(&text);
    return chars != nullptr ? chars : "?";
}

// [[Get]] shown.
inline std::string GetShown(ZQObjectBase* object, const char* name)
{
    ScriptValue out = ScriptValue::Unset();
    JS_Object_Get(object, &out, name);
    return Show(out);
}

// A defineProperty as script code sees it: a refusal raises TypeError.
inline bool DefineOrThrow(ZQObjectBase* object, const char* name, ScriptValue descriptor)
{
    if (JS_DefineOwnProperty(object, name, &descriptor, true) == kJSDefineDone) return true;
    JS_ThrowTypeError("NoMessage");
    return false;
}

// Natives for accessor pairs: the getters answer 42 or 7 or this.tag; the
// setter keeps its argument in "kept" of this.
inline void Get42(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = ScriptValue::FromReal(42);
}
inline void Get7(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = ScriptValue::FromReal(7);
}
inline void GetTag(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    JS_Object_Get(reinterpret_cast<ZQObjectBase*>(self), result, "tag");
}
inline void SetKept(ScriptValue*, CInstance* self, CInstance*, int32_t n, ScriptValue* args)
{
    if (n > 0) JS_Object_Put(reinterpret_cast<ZQObjectBase*>(self), &args[0], "kept", false);
}

// A hand-made Array: class "Array" whose element store (key 1) has the
// values as elements and `capacity` slots.
inline ZQObjectBase* MakeArray(const std::vector<double>& values, uint32_t capacity)
{
    ZQObjectBase* array = JS_MakePlainObject();
    array->className = "Array";
    ZQObjectBase* store = ZQObjectBase::Alloc(capacity, KIND_UNSET, true);
    store->slotCount = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const ScriptValue v = Num(values[i]);
        JS_Array_SetElement(store, int64_t(i), &v);
    }
    ScriptValue* cell = JS_KeyCell(array, kJSKeyElements);
    *cell = Obj(store);
    return array;
}

inline ZQObjectBase* StoreOf(ZQObjectBase* object)
{
    return JS_PeekKey(object, kJSKeyElements)->obj;
}

// Reads elements of an Array or Arguments object through their store, so
// that the hand-made objects answer index names as the runtime's own do.
inline void ElementHook(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    int64_t index = 0;
    ZQObjectBase* store = StoreOf(object);
    if (JS_IndexName(name, true, &index) && index < int64_t(store->slotCount)) {
        memcpy(static_cast<void*>(out), JS_KeyCell(store, int32_t(index)), sizeof *out);
        return;
    }
    JS_DefaultGetOwnProperty(object, out, name);
}

class JSRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_gc = GC_Enabled;
        m_chained = Run_ChainedGame;
        Run_ChainedGame = true;
        Code_Variable_Free();
        JS_ObjectPrototype = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        JS_InitErrorTypes(nullptr);
        Error_ClearLastError();
    }
    void TearDown() override
    {
        JS_ResetExceptions();
        for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
        Code_Variable_Free();
        Error_Reset();
        Run_ChainedGame = m_chained;
        GC_Enabled = m_gc;
    }

private:
    bool m_gc = false;
    bool m_chained = false;
};

// ------------------------------------------------------------ case driver

// A case runs through the runtime and answers a text, or throws.
struct SJSCase {
    const char* name;
    std::function<std::string()> run;
};

// Runs each case inside a try block of assembled bytecode: the lines are
// "name: text" for an answer and "name: threw <error name>" (the thrown
// value's text when it has no name) for a caught exception.
std::vector<std::string> RunCases(const std::vector<SJSCase>& cases);

// Runs the named function table of a Node.js script from the test tree
// (tests/Javascript/<file>) and answers its lines. The script prints the
// same lines for the same case names.
std::vector<std::string> RunNodeCases(const char* file, std::string* failure);

}  // namespace jstest
