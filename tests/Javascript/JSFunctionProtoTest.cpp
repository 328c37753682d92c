// Function.prototype: apply, call and bind with their this conversion and
// argument lists, toString, the bound function's own properties, and the
// Function constructor.
#include "JSTestSupport.h"

#include <cstdio>

#include "Code/Script_Main.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_FunctionProto.h"
#include "Javascript/JS_Init.h"
#include "Javascript/JS_Limits.h"
#include "Javascript/JS_ObjectCtor.h"
#include "Variable/Variable.h"

using namespace jstest;

namespace {

// Calls the Function.prototype built-ins directly from C++, with the receiver passed as the
// instance and the arguments as an array. The usual target is Record, which turns the this and
// arguments it was given into text, so a result shows what apply, call or a bound function passed
// on. The fixture gives each test a fresh global object with its own standard objects and switches
// stress collection off until TearDown. Refusals are read through TakeThrown, which also resets
// the exception before the next row. One test sends bound arguments into bytecode instead, where a
// native probe reads them from the running frame.
ScriptValue CallOn(TBuiltinFunction fn, ZQObjectBase* self, std::vector<ScriptValue> args)
{
    ScriptValue result;
    auto* instance = reinterpret_cast<CInstance*>(self);
    fn(&result, instance, instance, int32_t(args.size()), args.data());
    return result;
}

// "<this> (<arguments>)": the global object shows as "global", any other
// this as Object.prototype.toString gives it.
void Record(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    // The instance pointer is the this after conversion. An undefined or null this has become the
    // global object by now, so call(undefined, 1, 2) reads "global (1,2)".
    auto* object = reinterpret_cast<ZQObjectBase*>(self);
    std::string text = object == GlobalScope ? "global" : Show(CallOn(JS_ObjectProto_ToString, object, {}));
    text += " (";
    for (int32_t i = 0; i < argumentCount; ++i) text += (i > 0 ? "," : "") + Show(arguments[i]);
    ScriptValue_SetString(result, (text + ")").c_str());
}

// A null constructor global marks that the standard objects are not made yet. The test against
// Node.js clears these globals, so the first case that needs them makes a new set and later ones
// reuse it.
void Env()
{
    if (JS_FunctionConstructor == nullptr) JS_Init();
}

ScriptValue Function(TBuiltinFunction native, int32_t length)
{
    // Comes first so that the standard objects exist when the function object is made.
    Env();
    return Obj(JS_MakeFunctionObject(native, length));
}

// Makes a plain object, not an Array, so apply has to find the length and the elements through
// named properties such as "length", "0" and "1".
ScriptValue ArrayLike(std::vector<std::pair<const char*, ScriptValue>> fields)
{
    ZQObjectBase* object = JS_MakePlainObject();
    for (const auto& [name, value] : fields) JS_Object_Put(object, &value, name, false);
    return Obj(object);
}

// The first argument is the this to pass on and the second the list. A new Record function is the
// receiver, so the returned text shows what apply handed over.
std::string Apply(std::vector<ScriptValue> args)
{
    const ScriptValue record = Function(Record, 0);
    return Show(CallOn(JS_FunctionProto_Apply, record.obj, std::move(args)));
}

// As with Apply, but the arguments after the this are given one by one.
std::string CallRecord(std::vector<ScriptValue> args)
{
    const ScriptValue record = Function(Record, 0);
    return Show(CallOn(JS_FunctionProto_Call, record.obj, std::move(args)));
}

// The target declares 3 parameters. Binding takes off one for each argument after the this and
// stops at 0: one argument leaves 2, four leave 0, and a this alone or nothing leaves 3.
std::string BoundLength(std::vector<ScriptValue> args)
{
    const ScriptValue target = Function(Record, 3);
    const ScriptValue bound = CallOn(JS_FunctionProto_Bind, target.obj, std::move(args));
    return GetShown(bound.obj, "length");
}

// A default value is undefined, so null has to be set by its kind.
ScriptValue Null()
{
    ScriptValue value;
    value.kind = KIND_NULL;
    return value;
}

// The results are compared as one list with those of the Node.js script, so a case added, removed
// or moved here needs the same change there. The bodies are lambdas and make their objects only
// when run, after the test has cleared the standard globals.
std::vector<SJSCase> Cases()
{
    return {
        {"apply with an array-like",
         [] { return Apply({Obj(JS_MakePlainObject()), ArrayLike({{"length", Num(2)}, {"0", Text("a")}, {"1", Text("b")}})}); }},
        {"apply with null", [] { return Apply({ScriptValue(), Null()}); }},
        {"apply with undefined", [] { return Apply({ScriptValue(), ScriptValue()}); }},
        {"apply with only a this", [] { return Apply({ScriptValue()}); }},
        {"apply with a length of 0", [] { return Apply({ScriptValue(), ArrayLike({{"length", Num(0)}, {"0", Text("x")}})}); }},
        {"apply without a length", [] { return Apply({ScriptValue(), ArrayLike({{"0", Text("x")}})}); }},
        {"apply with a text length",
         [] { return Apply({ScriptValue(), ArrayLike({{"length", Text("1")}, {"0", Text("x")}})}); }},
        {"apply with 5", [] { return Apply({ScriptValue(), Num(5)}); }},
        {"call with undefined", [] { return CallRecord({ScriptValue(), Num(1), Num(2)}); }},
        {"call with nothing", [] { return CallRecord({}); }},
        {"call with 5", [] { return CallRecord({Num(5)}); }},
        {"call with a text", [] { return CallRecord({Text("s"), ScriptValue::FromBool(true)}); }},
        {"bind length 3 with one argument", [] { return BoundLength({Obj(JS_MakePlainObject()), Num(1)}); }},
        {"bind length 3 with a this only", [] { return BoundLength({Obj(JS_MakePlainObject())}); }},
        {"bind length 3 with nothing", [] { return BoundLength({}); }},
        {"bind length 3 with four arguments",
         [] { return BoundLength({Obj(JS_MakePlainObject()), Num(1), Num(2), Num(3), Num(4)}); }},
        {"bound arguments go first", [] {
             const ScriptValue record = Function(Record, 0);
             const ScriptValue bound = CallOn(JS_FunctionProto_Bind, record.obj, {Num(5), Text("x"), Text("y")});
             ScriptValue z = Text("z");
             ScriptValue result;
             // The plain object passed as this must lose to the bound 5, and z must come after x
             // and y.
             JS_Function_Call(JS_MakePlainObject(), &result, static_cast<CScriptRef*>(bound.obj), 1, &z);
             return Show(result);
         }},
        {"a bound function bound again", [] {
             const ScriptValue record = Function(Record, 0);
             const ScriptValue once = CallOn(JS_FunctionProto_Bind, record.obj, {Num(5), Text("x")});
             // The first binding already fixed the this to 5, so "t" has no effect. Each binding
             // puts its own arguments in front, which gives x, y, z.
             const ScriptValue twice = CallOn(JS_FunctionProto_Bind, once.obj, {Text("t"), Text("y")});
             ScriptValue z = Text("z");
             ScriptValue result;
             JS_Function_Call(JS_MakePlainObject(), &result, static_cast<CScriptRef*>(twice.obj), 1, &z);
             return Show(result);
         }},
        {"Function() gives undefined", [] {
             // Needed before the next line, which reads JS_FunctionPrototype as the receiver.
             Env();
             return Show(CallOn(JS_Function_DoNothing, JS_FunctionPrototype, {}));
         }},
    };
}

// Replaces the global object for the length of one test. JS_Init runs last in SetUp so that its
// constructors land on the new object, and TearDown puts the old globals back before the base
// class tears down.
class JSFunctionProtoTest : public JSRuntimeTest {
protected:
    void SetUp() override
    {
        JSRuntimeTest::SetUp();
        // The objects these tests make live in C++ locals, which the
        // collector does not see.
        m_stress = GC_GetStressInterval();
        GC_SetStressInterval(0);
        m_global = GlobalObject;
        m_scope = GlobalScope;
        GlobalObject = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        // Both names must mean the same object, because Record recognises the global this by
        // comparing with GlobalScope.
        GlobalScope = GlobalObject;
        JS_Init();
    }
    void TearDown() override
    {
        GC_SetStressInterval(m_stress);
        GlobalObject = m_global;
        GlobalScope = m_scope;
        JSRuntimeTest::TearDown();
    }
    // Gives the pending error as its name, a space and its message, or "none". Resetting it is
    // part of the job: left in flight, it would be taken for the next row's error.
    static std::string TakeThrown()
    {
        if (!JS_ExceptionInFlight) return "none";
        // Both texts are read before the reset, while the pending error is still held.
        const std::string name =
            GetShown(JS_PendingException.obj, "name") + " " + GetShown(JS_PendingException.obj, "message");
        JS_ResetExceptions();
        return name;
    }

private:
    ZQObjectBase* m_global = nullptr;
    int32_t m_stress = 0;
    ZQObjectBase* m_scope = nullptr;
};

}  // namespace

TEST_F(JSFunctionProtoTest, AgreesWithNode)
{
    std::string failure;
    const std::vector<std::string> expected = RunNodeCases("js_function_proto_cases.js", &failure);
    // An empty list means the Node.js run gave nothing to compare with; failure carries the
    // reason.
    ASSERT_FALSE(expected.empty()) << failure;
    // The cases' game names the variables afresh: they make their own
    // standard objects under its names.
    for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
    EXPECT_EQ(RunCases(Cases()), expected);
}

// Function.prototype counts as callable for apply, which gets as far as refusing the text "ab" as
// a list, yet toString refuses it as a receiver. In each row the result must stay undefined
// besides the error being raised.
TEST_F(JSFunctionProtoTest, RefusalsRaiseTheirTexts)
{
    const ScriptValue plain = Obj(JS_MakePlainObject());
    const struct {
        TBuiltinFunction method;
        ZQObjectBase* receiver;
        std::vector<ScriptValue> args;
        const char* thrown;
    } rows[] = {
        {JS_FunctionProto_Apply, plain.obj, {}, "TypeError Using Function.prototype.apply on a non-callable object"},
        {JS_FunctionProto_Call, plain.obj, {}, "TypeError Using Function.prototype.call on a non-callable object"},
        {JS_FunctionProto_Bind, plain.obj, {}, "TypeError Using Function.prototype.bind on a non-callable object"},
        {JS_FunctionProto_ToString, plain.obj, {}, "TypeError NoMessage"},
        {JS_FunctionProto_ToString, JS_FunctionPrototype, {}, "TypeError NoMessage"},
        {JS_FunctionProto_Apply, JS_FunctionPrototype, {ScriptValue(), Text("ab")},
         "TypeError Second argument to Function.prototype.apply is not an object"},
    };
    for (const auto& row : rows) {
        const ScriptValue result = CallOn(row.method, row.receiver, row.args);
        EXPECT_EQ(TakeThrown(), row.thrown);
        EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << row.thrown;
    }
}

// A "length" from script code is checked before anything is allocated or
// called: tens of gigabytes must not be asked for.
TEST_F(JSFunctionProtoTest, ApplyWithAHugeLengthRaisesRangeError)
{
    const ScriptValue record = Function(Record, 0);
    // The last value is one past the limit, so it pins the boundary itself; infinity must be
    // refused, not converted to some integer.
    for (double length : {1e9, double(INFINITY), double(kJSElementLimit) + 1}) {
        const ScriptValue list = ArrayLike({{"length", Num(length)}});
        const ScriptValue result = CallOn(JS_FunctionProto_Apply, record.obj, {ScriptValue(), list});
        EXPECT_EQ(TakeThrown(), "RangeError NoMessage") << length;
        EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << "the function did not run";
    }
    const ScriptValue nan = ArrayLike({{"length", Num(NAN)}, {"0", Text("x")}});
    EXPECT_EQ(Show(CallOn(JS_FunctionProto_Apply, record.obj, {ScriptValue(), nan})), "global ()") << "NaN is 0";
    // The length is cut to 1, so "y" is not passed although the property "1" exists.
    const ScriptValue fraction = ArrayLike({{"length", Num(1.5)}, {"0", Text("x")}, {"1", Text("y")}});
    EXPECT_EQ(Show(CallOn(JS_FunctionProto_Apply, record.obj, {ScriptValue(), fraction})), "global (x)");
}

TEST_F(JSFunctionProtoTest, ToStringNamesTheScriptOrTheNativeAddress)
{
    const ScriptValue record = Function(Record, 0);
    char expected[64];
    // Formatted with the same %p, because the spelling of an address differs between platforms.
    snprintf(expected, sizeof expected, "function %p() {}", reinterpret_cast<void*>(Record));
    EXPECT_EQ(Show(CallOn(JS_FunctionProto_ToString, record.obj, {})), expected);
}

TEST_F(JSFunctionProtoTest, BoundFunctionsCopyTheTargetAndPoisonCallerAndArguments)
{
    const ScriptValue target = Function(Record, 2);
    const ScriptValue tag = Text("kept");
    // An extra property on the target, to show that bind copies more than the standard ones.
    target.obj->AddValueProperty("tag", &tag, 1);
    const ScriptValue bound = CallOn(JS_FunctionProto_Bind, target.obj, {Obj(JS_MakePlainObject()), Num(1)});
    ASSERT_EQ(bound.Kind(), KIND_OBJECT);
    EXPECT_EQ(GetShown(bound.obj, "tag"), "kept") << "the target's properties are copied";
    // The target's 2 less the one bound argument.
    EXPECT_EQ(GetShown(bound.obj, "length"), "1");
    for (const char* name : {"caller", "arguments"}) {
        // The value is dropped: the read is made for the error it raises. The write below must
        // raise the same one, even though it does not ask for throwing.
        GetShown(bound.obj, name);
        EXPECT_EQ(TakeThrown(), "TypeError NoMessage") << name;
        JS_Object_Put(bound.obj, &tag, name, false);
        EXPECT_EQ(TakeThrown(), "TypeError NoMessage") << name;
        SJSView own;
        JS_GetOwnProperty(bound.obj, &own.value, name);
        // Fetching the own property, unlike reading its value, raises nothing and shows that it
        // carries no attributes.
        EXPECT_EQ(own.value.flags, 0u) << name;
    }
    ScriptValue boundArgs = ScriptValue::Unset();
    JS_Object_Get(bound.obj, &boundArgs, "[[BoundArgs]]");
    ASSERT_EQ(boundArgs.Kind(), KIND_OBJECT);
    EXPECT_STREQ(boundArgs.obj->className, "Array");
    // Only the arguments after the this are kept in the internal list, so one of the two given to
    // bind is counted.
    EXPECT_EQ(GetShown(boundArgs.obj, "length"), "1");
}

TEST_F(JSFunctionProtoTest, TheFunctionConstructorAndPrototypeGiveUndefined)
{
    ScriptValue constructor = ScriptValue::Unset();
    JS_Object_Get(GlobalObject, &constructor, "Function");
    ASSERT_EQ(constructor.Kind(), KIND_OBJECT);
    // Preset to 1, so an undefined afterwards must have been written by the call.
    ScriptValue result = Num(1);
    // The constructor travels as the first argument, so the count of 2 covers it and the single
    // text meant for it.
    ScriptValue args[2] = {constructor, Text("x")};
    JS_Builtin_New(&result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << "constructed";
    result = Num(1);
    JS_Call(GlobalObject, &result, &constructor, 0, nullptr);
    EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << "called";
    // Neither way of using the constructor may raise an error.
    EXPECT_EQ(TakeThrown(), "none");
}

// ------------------------------------------------- bound script functions

namespace {

// Filled by ProbeCall while the bytecode runs and read by the test after the call has returned.
std::vector<std::string> ProbeTexts;

// Ignores its own parameters, as the bytecode passes it none. It reads the current VM frame, which
// is that of the script function calling it, and turns the arguments into text at once because
// they belong to that call.
void ProbeCall(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ProbeTexts.clear();
    for (int32_t i = 0; i < VM_CurrentFrame->argCount; ++i) ProbeTexts.push_back(Show(VM_CurrentFrame->args[i]));
}

}  // namespace

// Bound arguments reach a script function's run as they reach a native.
TEST_F(JSFunctionProtoTest, BoundArgumentsReachBytecode)
{
    const int32_t stress = GC_GetStressInterval();
    GC_SetStressInterval(0);
    // Emptied first because bytecode names a function by its place in the table: the rows added
    // next must start at 0.
    Code_Function_Free();
    const SBuiltinRow rows[] = {{"@@script_ref@@", JS_Builtin_ScriptRef, 0, true}, {"probe", ProbeCall, 0, false}};
    Code_Function_AddRows(rows);
    VMAssembler script;
    // Calls function 1, the probe, with no arguments, drops its result and returns 7. Reordering
    // the rows above would call the wrong function.
    script.Call(1, 0).PopNull(VM_TYPE_VARIABLE).PushDouble(7).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).Ret();
    SAssembledGameSetup setup;
    setup.scripts = true;
    {
        // The game lives in its own block so that it is gone before the function table is freed.
        CAssembledGame game(std::vector<VMAssembler>{script}, setup);
        JS_Init();
        ScriptValue id = ScriptValue::FromInt32(100000);
        ScriptValue function;
        JS_Builtin_ScriptRef(&function, nullptr, nullptr, 1, &id);
        ASSERT_EQ(function.Kind(), KIND_OBJECT);
        const ScriptValue bound = CallOn(JS_FunctionProto_Bind, function.obj, {Num(5), Text("a"), Text("b")});
        ScriptValue c = Text("c");
        ScriptValue result;
        JS_Function_Call(GlobalObject, &result, static_cast<CScriptRef*>(bound.obj), 1, &c);
        // The 7 shows that the body ran to its return, and the probe's texts that the bound a and
        // b came before the call's c.
        EXPECT_EQ(Show(result), "7");
        EXPECT_EQ(ProbeTexts, (std::vector<std::string>{"a", "b", "c"}));
        const CScript* linked = static_cast<CScriptRef*>(function.obj)->script;
        // The name is read through this pointer next, so the test stops here if the reference was
        // not linked.
        ASSERT_NE(linked, nullptr);
        EXPECT_EQ(Show(CallOn(JS_FunctionProto_ToString, function.obj, {})),
                  std::string("function ") + (linked->name != nullptr ? linked->name : "") + "() {}");
        // Cleared while the game still exists, so no standard global keeps pointing at an object
        // made in it.
        for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
    }
    Code_Function_Free();
    GC_SetStressInterval(stress);
}
