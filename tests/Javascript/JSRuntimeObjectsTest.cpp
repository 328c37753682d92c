// Accessor pairs and descriptors, error objects, the special built-ins and
// the text buffer of compiled code; and what the collector keeps of them.
#include "JSTestSupport.h"

#include "Function/Variable_Global.h"
#include "Javascript/JS_Function.h"
#include "Platform/Console.h"
#include "Run/Run_Loop.h"
#include "Support/RunSwitches.h"
#include "Variable/Variable_BuiltIn.h"

using namespace jstest;

namespace {

// The arguments are taken by value, so a built-in that writes to its arguments changes a copy that
// is gone on return; a test that must see such a write calls the built-in directly, as the one for
// JS_Builtin_Delete does. self is passed for both instance parameters and may be null.
ScriptValue Call(TBuiltinFunction fn, std::vector<ScriptValue> args, ZQObjectBase* self = nullptr)
{
    ScriptValue result;
    auto* instance = reinterpret_cast<CInstance*>(self);
    fn(&result, instance, instance, int32_t(args.size()), args.data());
    return result;
}

// Only the fields listed are put on the object, so a test can leave one out and see how its
// absence is read.
ZQObjectBase* DescriptorObject(const std::vector<std::pair<const char*, ScriptValue>>& fields)
{
    ZQObjectBase* d = JS_MakePlainObject();
    for (const auto& [name, value] : fields) JS_Object_Put(d, &value, name, false);
    return d;
}

uint32_t OwnFlags(ZQObjectBase* o, const char* name)
{
    SJSView view;
    JS_GetOwnProperty(o, &view.value, name);
    return view.value.flags;
}

}  // namespace

using JSErrorObjectsTest = JSRuntimeTest;
using JSDescriptorTest = JSRuntimeTest;
using JSSpecialBuiltinsTest = JSRuntimeTest;

// ================================================================ errors ===

TEST_F(JSErrorObjectsTest, AgreeWithNode)
{
    std::string failure;
    const std::vector<std::string> expected = RunNodeCases("js_error_cases.js", &failure);
    ASSERT_FALSE(expected.empty()) << failure;
    const auto toString = [](const ScriptValue& e) { return Show(Call(JS_Error_ToString, {}, e.obj)); };
    // Lines are compared by position, so these cases must stay in the order in which
    // js_error_cases.js prints its own.
    const std::vector<SJSCase> cases = {
        {"TypeError with a message", [&] { return toString(Call(TypeError, {Text("bad")})); }},
        {"TypeError without a message", [&] { return toString(Call(TypeError, {})); }},
        {"empty name", [&] {
             // The own "name" of an error is read-only, so a put would be dropped; the cell is
             // overwritten directly instead.
             const ScriptValue e = Call(Error, {Text("m")});
             JS_KeyCell(e.obj, Code_Variable_FindSlot(e.obj, "name"))->AssignCString("");
             return toString(e);
         }},
        {"Error called without new", [] {
             const ScriptValue e = Call(Error, {Text("x")});
             return GetShown(e.obj, "message") + " " + GetShown(e.obj, "name") + " " +
                    (e.obj->prototype == JS_ErrorPrototype ? "true" : "false");
         }},
        {"RangeError chain", [] {
             const ScriptValue e = Call(RangeError, {Text("r")});
             return std::string(e.obj->prototype == JS_RangeErrorPrototype ? "true" : "false") + " " +
                    (JS_RangeErrorPrototype->prototype == JS_ErrorPrototype ? "true" : "false") + " " +
                    (JS_ErrorPrototype->prototype == JS_ObjectPrototype ? "true" : "false");
         }},
    };
    const std::vector<std::string> lines = RunCases(cases);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
}

TEST_F(JSErrorObjectsTest, SevenTypesWithReadOnlyOwnTexts)
{
    const struct {
        const char* name;
        TBuiltinFunction construct;
        ZQObjectBase* prototype;
    } types[] = {
        {"Error", Error, JS_ErrorPrototype},          {"EvalError", EvalError, JS_EvalErrorPrototype},
        {"RangeError", RangeError, JS_RangeErrorPrototype}, {"ReferenceError", ReferenceError, JS_ReferenceErrorPrototype},
        {"SyntaxError", SyntaxError, JS_SyntaxErrorPrototype}, {"TypeError", TypeError, JS_TypeErrorPrototype},
        {"URIError", URIError, JS_URIErrorPrototype},
    };
    for (const auto& t : types) {
        ASSERT_NE(t.prototype, nullptr) << t.name;
        EXPECT_STREQ(t.prototype->className, "[[Error]]");
        // Six of the prototypes inherit from JS_ErrorPrototype; that one alone sits directly below
        // JS_ObjectPrototype.
        EXPECT_EQ(t.prototype->prototype, t.prototype == JS_ErrorPrototype ? JS_ObjectPrototype : JS_ErrorPrototype);
        EXPECT_EQ(GetShown(t.prototype, "name"), t.name);
        ScriptValue constructor = ScriptValue::Unset();
        JS_Object_Get(t.prototype, &constructor, "constructor");
        ASSERT_EQ(constructor.Kind(), KIND_OBJECT);
        // Constructor and prototype must name each other: the prototype's "constructor" is a
        // function object whose construct hook is the native function, and its prototype key leads
        // back to the same prototype.
        EXPECT_EQ(static_cast<CScriptRef*>(constructor.obj)->constructHook, t.construct);
        EXPECT_EQ(JS_PeekKey(constructor.obj, kJSKeyPrototype)->obj, t.prototype);
        const ScriptValue e = Call(t.construct, {Text("m")});
        // Instances and prototypes carry different class names, "Error" and "[[Error]]", and only
        // the first kind is accepted by the toString check at the end.
        EXPECT_STREQ(e.obj->className, "Error");
        EXPECT_EQ(e.obj->prototype, t.prototype);
        for (const char* own : {"message", "name", "callstack"}) EXPECT_EQ(OwnFlags(e.obj, own), 0u) << t.name << own;
        const ScriptValue other = Text("other");
        JS_Object_Put(e.obj, &other, "message", false);
        EXPECT_EQ(GetShown(e.obj, "message"), "m") << "read-only";
        JS_Object_Put(t.prototype, &other, "message", false);
        EXPECT_EQ(GetShown(t.prototype, "message"), "other") << "the prototype's is writable";
        EXPECT_EQ(OwnFlags(t.prototype, "message"), 6u);
    }
    // The companion in key 0 names its error as "constructor".
    const ScriptValue e = Call(Error, {});
    ScriptValue back = ScriptValue::Unset();
    JS_Object_Get(JS_PeekKey(e.obj, kJSKeyPrototype)->obj, &back, "constructor");
    EXPECT_EQ(back.obj, e.obj);
    // The loop left "other" on JS_ErrorPrototype, so an empty answer shows that an error built
    // without a message still has an own, empty one.
    EXPECT_EQ(GetShown(e.obj, "message"), "");

    // Only an "Error" object converts: a prototype, or a plain object, is
    // a TypeError.
    for (ZQObjectBase* refused : {JS_ErrorPrototype, JS_MakePlainObject()}) {
        // Clears the exception of the previous round, which would otherwise satisfy the checks on
        // its own.
        JS_ResetExceptions();
        Call(JS_Error_ToString, {}, refused);
        ASSERT_EQ(JS_PendingException.Kind(), KIND_OBJECT);
        EXPECT_EQ(GetShown(JS_PendingException.obj, "name"), "TypeError");
        EXPECT_EQ(GetShown(JS_PendingException.obj, "message"), "NoMessage");
    }
}

// ============================================================ descriptors ===

TEST_F(JSDescriptorTest, DescriptorObjectsToStoredPropertiesAndBack)
{
    ScriptValue getter = Obj(JS_MakeFunctionObject(Get42, 0));
    ScriptValue out;
    const ScriptValue both = Obj(DescriptorObject({{"value", Num(1)}, {"get", getter}}));
    // The function answers 1 for a refusal and 0 for success. "value" and "get" exclude each
    // other, and a value that is no object is refused as well.
    EXPECT_EQ(JS_ToPropertyDescriptor(&out, &both), 1) << "value with get is invalid";
    const ScriptValue number = Num(3);
    EXPECT_EQ(JS_ToPropertyDescriptor(&out, &number), 1);

    // Having "get" at all makes this an accessor descriptor, even with undefined as getter; the
    // pair then has a getter cell whose object is null, and reading the property gives undefined
    // instead of calling anything.
    const ScriptValue nullGetter = Obj(DescriptorObject({{"get", ScriptValue()}, {"enumerable", Text("no")}}));
    ASSERT_EQ(JS_ToPropertyDescriptor(&out, &nullGetter), 0);
    ASSERT_TRUE(JS_IsAccessorPair(&out));
    EXPECT_EQ(out.flags, uint32_t(VALUE_FLAG_ENUMERABLE)) << "\"no\" is a true text";
    EXPECT_EQ(JS_PeekKey(out.obj, kJSKeyGetter)->Kind(), uint32_t(KIND_ACCESSOR));
    EXPECT_EQ(JS_PeekKey(out.obj, kJSKeyGetter)->obj, nullptr) << "a null getter";
    ZQObjectBase* o = JS_MakePlainObject();
    JS_DefineOwnProperty(o, "x", &out, false);
    EXPECT_EQ(GetShown(o, "x"), "undefined");

    // "enumerable" is left out and counts as false, "writable" 0 is false and "configurable" 1 is
    // true, so only the configurable bit remains.
    const ScriptValue dataDescriptor =
        Obj(DescriptorObject({{"value", Text("v")}, {"writable", Num(0)}, {"configurable", Num(1)}}));
    ASSERT_EQ(JS_ToPropertyDescriptor(&out, &dataDescriptor), 0);
    EXPECT_EQ(Show(out), "v");
    EXPECT_EQ(out.flags, uint32_t(VALUE_FLAG_CONFIGURABLE)) << "0 is false";

    ScriptValue back;
    JS_FromPropertyDescriptor(&back, &out);
    ASSERT_EQ(back.Kind(), KIND_OBJECT);
    EXPECT_EQ(GetShown(back.obj, "value") + GetShown(back.obj, "writable") + GetShown(back.obj, "enumerable") +
                  GetShown(back.obj, "configurable"),
              "vfalsefalsetrue");
    EXPECT_EQ(OwnFlags(back.obj, "value"), 7u);
    JS_FromPropertyDescriptor(&back, &nullGetter);
    // A pair with a getter and no setter still yields both fields, with "set" undefined.
    ScriptValue pair = Obj(JS_NewFunctionAccessor(Get42, nullptr));
    JS_FromPropertyDescriptor(&back, &pair);
    EXPECT_EQ(GetShown(back.obj, "get"), "object");
    EXPECT_EQ(GetShown(back.obj, "set"), "undefined");
    // An undefined property has no descriptor: the answer is undefined, and the object left in
    // back by the call before must be replaced.
    const ScriptValue undefined;
    JS_FromPropertyDescriptor(&back, &undefined);
    EXPECT_EQ(back.Kind(), KIND_UNDEFINED);
}

TEST_F(JSDescriptorTest, RoomSpeedThroughABuiltinAccessor)
{
    Variable_BuiltIn_Init();
    // A reference into the built-in variable table, so it may be used only until
    // Variable_BuiltIn_Free at the end.
    const BuiltinVariableEntry& entry = BuiltinVariables.entries[Variable_BuiltIn_Find("room_speed")];
    // The format switch and the frame rate are process-wide and are put back at the end. The
    // checks in between are EXPECTs, so a failed one does not skip the restore.
    const bool newFormat = Run_NewFormat;
    const double rate = Run_GameTimingSource.GetFrameRate();
    Run_NewFormat = true;
    ZQObjectBase* holder = JS_MakePlainObject();
    ScriptValue pair = Desc(Obj(JS_NewBuiltinAccessor(entry.getter, entry.setter)), 3);
    JS_DefineOwnProperty(holder, "room_speed", &pair, false);
    const ScriptValue speed = Num(45);
    JS_Object_Put(holder, &speed, "room_speed", true);
    EXPECT_EQ(Run_GameTimingSource.GetFrameRate(), 45.0) << "the setter wrote the variable";
    // Changes the rate behind the property's back: a stored 45 would still be read as 45, so 50
    // proves that the getter ran.
    Run_GameTimingSource.SetFrameRate(50);
    EXPECT_EQ(GetShown(holder, "room_speed"), "50") << "the getter reads it";
    ScriptValue setter = ScriptValue::Unset();
    JS_Object_Get(JS_PeekKey(pair.obj, kJSKeySetter)->obj, &setter, "length");
    EXPECT_EQ(Show(setter), "1");
    Run_GameTimingSource.SetFrameRate(rate);
    Run_NewFormat = newFormat;
    Variable_BuiltIn_Free();
}

// ======================================================= special built-ins ===

TEST_F(JSSpecialBuiltinsTest, TypeOfEveryKind)
{
    ScriptValue function = Obj(JS_MakeFunctionObject(Get42, 0));
    ScriptValue nullObject = Obj(nullptr);
    ScriptValue null;
    null.kind = KIND_NULL;
    ScriptValue vec3;
    vec3.kind = KIND_VEC3;
    // Three numeric kinds share one answer, and so do undefined and unset. A null object pointer
    // and KIND_NULL both give "object", while a kind with no script counterpart gives
    // "[[unknown]]".
    const struct {
        ScriptValue value;
        const char* type;
    } cases[] = {
        {Num(1), "number"}, {ScriptValue::FromInt32(1), "number"}, {ScriptValue::FromInt64(1), "number"},
        {Text("s"), "string"}, {ScriptValue(), "undefined"}, {ScriptValue::Unset(), "undefined"},
        {function, "function"}, {Obj(JS_MakePlainObject()), "object"}, {nullObject, "object"}, {null, "object"},
        {ScriptValue::FromBool(false), "boolean"}, {vec3, "[[unknown]]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(Call(JS_Builtin_TypeOf, {c.value})), c.type) << c.type;
}

TEST_F(JSSpecialBuiltinsTest, ObjectsAndPairsForCompiledCode)
{
    const ScriptValue made = Call(JS_Builtin_NewObject, {Text("a"), Num(1), Text("b"), Text("two")});
    EXPECT_EQ(GetShown(made.obj, "a") + " " + GetShown(made.obj, "b"), "1 two");
    EXPECT_EQ(OwnFlags(made.obj, "a"), 7u);
    EXPECT_EQ(OwnFlags(made.obj, "b"), 7u);
    EXPECT_EQ(made.obj->prototype, JS_ObjectPrototype);

    const ScriptValue setter = Obj(JS_MakeFunctionObject(SetKept, 1));
    const ScriptValue getter = Obj(JS_MakeFunctionObject(Get7, 0));
    // The order is setter first, getter second, the reverse of JS_NewFunctionAccessor, which takes
    // the getter first.
    ScriptValue pair = Call(JS_Builtin_NewProperty, {setter, getter});
    EXPECT_EQ(JS_PeekKey(pair.obj, kJSKeyGetter)->obj, getter.obj) << "the setter comes first";
    EXPECT_EQ(JS_PeekKey(pair.obj, kJSKeySetter)->obj, setter.obj);
    ZQObjectBase* o = JS_MakePlainObject();
    pair.flags = 3;
    JS_DefineOwnProperty(o, "p", &pair, false);
    const ScriptValue nine = Num(9);
    JS_Object_Put(o, &nine, "p", false);
    // Reading p runs Get7 and gives 7, not the 9 just put; the 9 went through SetKept into "kept".
    EXPECT_EQ(GetShown(o, "p") + " " + GetShown(o, "kept"), "7 9");

    ScriptValue args[] = {Text("gone")};
    RefCountedString* record = args[0].str;
    // The extra reference keeps the text record alive, so its count can be read after the delete.
    // It goes from 2 to 1, and the last Release gives up the test's own hold.
    record->refCount += 1;
    Call(JS_Builtin_Delete, {});
    ScriptValue result;
    JS_Builtin_Delete(&result, nullptr, nullptr, 1, args);
    EXPECT_EQ(args[0].Kind(), KIND_UNDEFINED);
    EXPECT_EQ(record->refCount, 1);
    RefCountedString::Release(record);
}

TEST_F(JSSpecialBuiltinsTest, PrintAddsNoNewline)
{
    // DebugConsole is pointed at a local below; the guard puts the old console back when the test
    // ends.
    CConsoleStateGuard consoles;
    TErrStreamConsole captured;
    DebugConsole = &captured;
    Call(JS_Builtin_Print, {Text("one")});
    Call(JS_Builtin_Print, {Num(2)});
    EXPECT_STREQ(captured.Text(), "one2");
}

using JSSpecialBuiltinsDeathTest = JSRuntimeTest;

TEST_F(JSSpecialBuiltinsDeathTest, FailEndsTheGameWithItsText)
{
    // The block runs in a child process, so the globals it sets do not reach the other tests. The
    // console writes to standard error, where EXPECT_EXIT looks for the pattern. The "%d" must
    // come out unchanged: the text is printed as it is and not used as a format.
    EXPECT_EXIT(
        {
            CStandardErrorConsole console;
            ErrorConsole = &console;
            Error_FatalEndsProcess = true;
            Run_ChainedGame = false;
            Call(JS_Builtin_Fail, {Text("case 12 failed %d")});
        },
        testing::ExitedWithCode(1), "case 12 failed %d");
}

TEST_F(JSSpecialBuiltinsTest, TextBufferGrowsAsTheModel)
{
    const char* const pieces[] = {"", "a", "bcdef", "ghijklmnopqrstuvwxyz", "0", "123456789", "x", "yz", "", "0123456789abcdef"};
    // Python repeats the growth rule and prints capacity and length after each piece. An empty
    // buffer given "" gets capacity 1; "a" then needs (0 + 1 + 1) x 3 / 2 = 3, and "bcdef" (1 + 5
    // + 1) x 3 / 2 = 10. The pieces are put between single quotes, so they must hold no quote or
    // backslash.
    std::string script = "import sys\ncap, length = 0, 0\nfor piece in [";
    for (const char* p : pieces) script += std::string("'") + p + "',";
    script += "]:\n    n = len(piece)\n    if n >= cap - length - 1:\n"
              "        new = (cap if cap != 0 else n + 1) * 3 // 2\n"
              "        new = max(new, (length + n + 1) * 3 // 2)\n        cap = new\n"
              "    length += n\n    print(cap, length)\n";
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(script, "", &expected)) << expected;
    std::string got;
    TextBuffer buffer{nullptr, 0, 0};
    std::string text;
    for (const char* p : pieces) {
        EXPECT_EQ(TextBuffer_Append(&buffer, p), &buffer);
        text += p;
        got += std::to_string(buffer.capacity) + " " + std::to_string(buffer.length) + "\n";
    }
    // Appending null comes after the last recorded line, and the text compared below shows that it
    // adds nothing.
    TextBuffer_Append(&buffer, nullptr);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(std::string(buffer.chars), text);
    TextBuffer_Free(&buffer);
}

// The engine's text form of an object (string(), the debug output) is
// what its callable "toString" answers when that is a text; any other
// answer, or a "toString" that is no function, writes nothing.
TEST_F(JSSpecialBuiltinsTest, AnObjectsTextFormIsWhatItsToStringAnswers)
{
    // Each call starts with an empty buffer; chars stays null when nothing is written, which is
    // read as "".
    const auto textOf = [](ZQObjectBase* object) {
        TextBuffer buffer{nullptr, 0, 0};
        const ScriptValue value = Obj(object);
        TextBuffer_AppendValue(&buffer, &value);
        std::string text = buffer.chars != nullptr ? buffer.chars : "";
        TextBuffer_Free(&buffer);
        return text;
    };
    const auto withToString = [](ScriptValue method) {
        ZQObjectBase* object = JS_MakePlainObject();
        object->AddValueProperty("toString", &method, kJSAttributesHidden);
        return object;
    };
    const auto function = [](TBuiltinFunction native) {
        ScriptValue value;
        value.kind = KIND_OBJECT;
        value.obj = JS_NewBuiltinFunction(native, 0, false);
        return value;
    };
    const TBuiltinFunction answerText = [](ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
        ScriptValue_SetString(result, "a point at 3, 4");
    };
    const TBuiltinFunction answerNumber = [](ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
        *result = Num(7);
    };
    EXPECT_EQ(textOf(withToString(function(answerText))), "a point at 3, 4");
    EXPECT_EQ(textOf(withToString(function(answerNumber))), "");
    EXPECT_EQ(textOf(withToString(Text("not a function"))), "");
    EXPECT_EQ(textOf(JS_MakePlainObject()), "");
}

// ================================================================ collector ===

TEST_F(JSSpecialBuiltinsTest, PairsErrorsAndThePendingExceptionSurviveStress)
{
    // The previous interval is put back at the end, as the setting outlives the test.
    const int32_t stress = GC_GetStressInterval();
    GC_Enabled = true;
    GC_SetStressInterval(1);
    JS_InitErrorTypes(nullptr);
    ScriptValue holder;
    JS_NewPlainObject(&holder, nullptr, nullptr, 0, nullptr);
    JS_ObjectPrototype = holder.obj;  // a root, as every standard object is
    // Apart from the locals, both pairs are reachable only through holder's properties, so the
    // collector must follow a property into its pair and on to the getter and setter.
    ScriptValue p = Desc(Obj(JS_NewFunctionAccessor(Get42, SetKept)), 3);
    JS_DefineOwnProperty(holder.obj, "pair", &p, false);
    const TBuiltinVariableGetter one = [](ZQObjectBase*, int32_t, ScriptValue* out) {
        *out = ScriptValue::FromReal(1);
        return true;
    };
    ScriptValue b = Desc(Obj(JS_NewBuiltinAccessor(one, nullptr)), 3);
    JS_DefineOwnProperty(holder.obj, "builtin", &b, false);
    // The thrown error is held by nothing but JS_PendingException here, so it lives only if that
    // variable is a root.
    JS_ThrowRangeError("kept");
    for (int32_t i = 0; i < 4; ++i) GC_Collect(nullptr);
    EXPECT_TRUE(ObjectHeap_Validate());
    EXPECT_EQ(GetShown(holder.obj, "pair") + " " + GetShown(holder.obj, "builtin"), "42 1");
    ASSERT_EQ(JS_PendingException.Kind(), KIND_OBJECT);
    // The table slot must still name this very object; a freed one would leave its slot empty or
    // reused.
    EXPECT_EQ(GlobalObjectTable.entries[JS_PendingException.obj->tableIndex], JS_PendingException.obj);
    EXPECT_EQ(GetShown(JS_PendingException.obj, "message"), "kept");
    EXPECT_EQ(JS_PendingException.obj->prototype, JS_RangeErrorPrototype);
    EXPECT_EQ(GetShown(JS_RangeErrorPrototype, "name"), "RangeError");
    GC_SetStressInterval(stress);
    GC_FreeAllObjects();
}
