// The object-runtime operations the interpreter calls, in their least
// form: conversions of primitives, named properties through the prototype
// chain and accessor pairs, and uncaught throws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Least.h"
#include "Javascript/JS_Object.h"
#include "Platform/Console.h"
#include "Run/Run_Loop.h"

namespace {

// Makes the string in place. The caller holds the one reference to it, which the sharing check in
// the first test counts on.
ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// Wraps an existing object without going through any conversion: only the kind and the pointer are
// set, so the caller must pass an object that exists.
ScriptValue Object(ZQObjectBase* object)
{
    ScriptValue value = ScriptValue::Unset();
    value.kind = KIND_OBJECT;
    value.obj = object;
    return value;
}

ZQObjectBase* NewObject()
{
    return JS_MakePlainObject();
}

// Native accessor functions: the getter answers 42, the setter keeps its
// argument.
double& SetterSaw()
{
    // Native functions here are lambdas without captures, so the setter has no local to write to.
    // This static outlives the call and lets the test read what arrived.
    static double saw = 0;
    return saw;
}

// Builds the pair by hand: a plain object re-marked as an accessor, with the getter function under
// key 0 and the setter under key 1. Both cells need KIND_ACCESSOR as well as the function pointer.
ZQObjectBase* AccessorPair()
{
    auto* getter = new CScriptRef(0, KIND_UNSET);
    getter->builtin = [](ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
        *result = ScriptValue::FromReal(42);
    };
    auto* setter = new CScriptRef(0, KIND_UNSET);
    setter->builtin = [](ScriptValue*, CInstance*, CInstance*, int32_t n, ScriptValue* args) {
        // Only a call with exactly one argument is recorded; with any other count the old value
        // stays and the test's check for 7 fails.
        if (n == 1) SetterSaw() = args[0].real;
    };
    ZQObjectBase* pair = NewObject();
    pair->classKind = OBJECT_KIND_ACCESSOR;
    for (const auto& [key, function] : {std::pair<int32_t, ZQObjectBase*>{0, getter}, {1, setter}}) {
        ScriptValue* cell = pair->GetOrAddProperty(key);
        cell->kind = KIND_ACCESSOR;
        cell->obj = function;
    }
    return pair;
}

}  // namespace

TEST(JSLeast, ToStringGivesTheRuntimesTexts)
{
    // Each row gives a label for failure messages, the input and the expected text. The int64 row,
    // 2^40, has all its low 32 bits zero, so a conversion that narrowed it would print 0.
    const struct {
        const char* name;
        ScriptValue value;
        const char* text;
    } cases[] = {
        {"NaN", ScriptValue::FromReal(std::nan("")), "NaN"},
        {"infinity", ScriptValue::FromReal(INFINITY), "Infinity"},
        {"minus infinity", ScriptValue::FromReal(-INFINITY), "-Infinity"},
        {"minus zero", ScriptValue::FromReal(-0.0), "0"},
        {"a fraction", ScriptValue::FromReal(0.1), "0.1"},
        {"a large number", ScriptValue::FromReal(1e21), "1e+21"},
        {"int32", ScriptValue::FromInt32(-5), "-5"},
        {"int64", ScriptValue::FromInt64(int64_t(1) << 40), "1099511627776"},
        {"undefined", ScriptValue(), "undefined"},
        {"false", ScriptValue::FromBool(false), "false"},
        {"true", ScriptValue::FromBool(true), "true"},
        {"a string", Text("same"), "same"},
    };
    for (const auto& c : cases) {
        // A fresh result for each row, so a conversion that wrote nothing cannot pass on the text
        // of the row before.
        ScriptValue out = ScriptValue::Unset();
        EXPECT_EQ(JS_ToString(&out, &c.value), 0) << c.name;
        EXPECT_STREQ(ScriptValue_GetText(&out), c.text) << c.name;
    }
    const ScriptValue shared = Text("shared");
    ScriptValue out = ScriptValue::Unset();
    JS_ToString(&out, &shared);
    EXPECT_EQ(out.str, shared.str) << "a string is shared, not copied";
    // One reference belongs to the source value and one to the result.
    EXPECT_EQ(shared.str->refCount, 2);

    const ScriptValue object = Object(NewObject());
    EXPECT_EQ(JS_ToString(&out, &object), 1) << "an object without valueOf or toString has no text";
    // The result still held the shared string before this call, so finding it unset shows that a
    // failed conversion clears it.
    EXPECT_EQ(out.Kind(), KIND_UNSET);
}

TEST(JSLeast, ToObjectPassesObjectsAndRefusesUndefinedAndNull)
{
    ZQObjectBase* object = NewObject();
    const ScriptValue value = Object(object);
    ScriptValue out = ScriptValue::Unset();
    EXPECT_EQ(F_JS_ToObject(&out, &value), 0);
    // The same pointer comes back: an object is passed through, not wrapped again.
    EXPECT_EQ(out.obj, object);
    ScriptValue null;
    null.kind = KIND_NULL;
    for (const ScriptValue& primitive : {ScriptValue(), null}) {
        ScriptValue refused = ScriptValue::Unset();
        EXPECT_EQ(F_JS_ToObject(&refused, &primitive), 1) << ScriptValue_KindName(&primitive);
    }
}

TEST(JSLeast, PropertiesFollowThePrototypeChainAndAccessorPairs)
{
    ZQObjectBase* base = NewObject();
    ZQObjectBase* object = NewObject();
    object->prototype = base;
    const ScriptValue one = ScriptValue::FromReal(1);
    // Both properties go on the base, so a read through the derived object finds them only by
    // walking the prototype link.
    JS_Object_Put(base, &one, "inherited", false);
    const ScriptValue pair = Object(AccessorPair());
    base->AddValueProperty("computed", &pair, 7);

    ScriptValue out = ScriptValue::Unset();
    JS_Object_Get(object, &out, "inherited");
    EXPECT_EQ(out.real, 1.0);
    JS_Object_Get(object, &out, "computed");
    EXPECT_EQ(out.real, 42.0) << "the getter runs";
    JS_Object_Get(object, &out, "absent");
    // The result last held 42 from the getter; a miss overwrites it with unset instead of leaving
    // the old value.
    EXPECT_EQ(out.Kind(), KIND_UNSET);

    const ScriptValue seven = ScriptValue::FromReal(7);
    JS_Object_Put(object, &seven, "computed", false);
    EXPECT_EQ(SetterSaw(), 7.0) << "the setter found on the chain runs";
    JS_Object_Put(object, &seven, "own", false);
    // An ordinary put creates the property with flags 7, the same value given to the accessor pair
    // above.
    EXPECT_EQ(object->GetPropertyByName("own")->flags, 7u);

    // With the flags cut down to 1 the property stays readable but refuses the write of 8, so 7
    // remains.
    object->GetPropertyByName("own")->flags = 1;
    const ScriptValue eight = ScriptValue::FromReal(8);
    JS_Object_Put(object, &eight, "own", false);
    EXPECT_EQ(object->GetPropertyByName("own")->real, 7.0) << "not writable";
    object->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    JS_Object_Put(object, &eight, "fresh", false);
    JS_Object_Get(object, &out, "fresh");
    EXPECT_EQ(out.Kind(), KIND_UNSET) << "not extensible";

    const ScriptValue key = ScriptValue::FromReal(2);
    // The property is stored under the text "2" and read below with the number 2, so this also
    // shows that a numeric key and its name reach the same slot.
    JS_Object_Put(base, &eight, "2", false);
    EXPECT_TRUE(JS_GetElement(&pair, &key, &out) == false) << "an accessor pair has no element 2";
    const ScriptValue container = Object(base);
    EXPECT_TRUE(JS_GetElement(&container, &key, &out));
    EXPECT_EQ(out.real, 8.0);
    EXPECT_FALSE(JS_GetElement(&one, &key, &out)) << "not an object";
}

TEST(JSLeast, AnUncaughtThrowIsFatalAndItsErrorObjectIsARoot)
{
    const bool chained = Run_ChainedGame;
    const bool gc = GC_Enabled;
    Run_ChainedGame = true;
    Console_Headless = true;
    GC_Enabled = true;
    JS_ThrowTypeError("bad thing");
    // With no handler on hand the throw returns here normally, leaving the message in the last
    // error and the object in the pending exception.
    EXPECT_STREQ(Error_GetLastError(), "Unable to find a handler for exception TypeError: bad thing\n\n");
    ASSERT_EQ(JS_PendingException.Kind(), KIND_OBJECT);
    ZQObjectBase* error = JS_PendingException.obj;
    EXPECT_STREQ(error->className, "Error");
    GC_Collect(nullptr);
    // The local pointer means nothing to the collector, so the object keeps its table slot only
    // because the pending exception refers to it. The reset must therefore wait until after this
    // check.
    EXPECT_EQ(GlobalObjectTable.entries[error->tableIndex], error) << "the pending exception survives a collection";
    EXPECT_FALSE(JS_ExceptionUnwinding);
    JS_ResetExceptions();
    GC_Enabled = gc;
    Run_ChainedGame = chained;
}
