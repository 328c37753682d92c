// The Object constructor, its static functions and Object.prototype's
// methods.
#include "JSTestSupport.h"

#include <algorithm>
#include <sstream>

#include "Javascript/JS_Array.h"
#include "Javascript/JS_Init.h"
#include "Javascript/JS_ObjectCtor.h"
#include "Variable/Variable.h"

using namespace jstest;

namespace {

// Calls a built-in as the runtime would, with the object as both instances. The result starts as
// undefined, so a function that throws without writing one is seen to return undefined, which
// several tests rely on.
ScriptValue CallOn(TBuiltinFunction fn, ZQObjectBase* self, std::vector<ScriptValue> args)
{
    ScriptValue result;
    auto* instance = reinterpret_cast<CInstance*>(self);
    fn(&result, instance, instance, int32_t(args.size()), args.data());
    return result;
}

// For static functions and constructors, which are called here without a this.
ScriptValue Call(TBuiltinFunction fn, std::vector<ScriptValue> args)
{
    return CallOn(fn, nullptr, std::move(args));
}

// Makes the standard objects if they are not there. AgreesWithNode clears their globals before it
// runs the cases, so a case must come through here, or through Plain, before it uses a built-in.
void Env()
{
    if (JS_ObjectConstructor == nullptr) JS_Init();
}

// Fields are put one by one in the order given, as plain assignments would, and so become
// enumerable, writable and configurable. The last argument of the put, when true, makes a refused
// put throw.
ZQObjectBase* Plain(std::vector<std::pair<const char*, ScriptValue>> fields)
{
    Env();
    ZQObjectBase* object = JS_MakePlainObject();
    for (const auto& [name, value] : fields) JS_Object_Put(object, &value, name, false);
    return object;
}

// A descriptor object of the fields.
ScriptValue Descriptor(std::vector<std::pair<const char*, ScriptValue>> fields)
{
    return Obj(Plain(std::move(fields)));
}

ScriptValue True()
{
    return ScriptValue::FromBool(true);
}

// The elements of an Array joined with ",".
std::string Join(const ScriptValue& array)
{
    // A call that failed gives undefined instead of an Array. Showing it as it is puts that in the
    // failure text, where reading its length would go through a missing object.
    if (array.Kind() != KIND_OBJECT) return Show(array);
    std::string text;
    const int32_t length = std::stoi(GetShown(array.obj, "length"));
    for (int32_t i = 0; i < length; ++i) {
        ScriptValue element = ScriptValue::Unset();
        const ScriptValue key = Num(i);
        // Elements are read by index through the runtime's own lookup, not from the element store,
        // so the listing is checked as a script would see it.
        JS_GetElement(&array, &key, &element);
        text += (i > 0 ? "," : "") + Show(element);
    }
    return text;
}

// The same, sorted: a property map lists its names in its own order.
std::string JoinSorted(const ScriptValue& array)
{
    std::vector<std::string> names;
    std::string text = Join(array);
    // Running up to and including the size takes in the last name, which has no comma after it.
    // For "b,a" start goes 0, 2, 4 and the loop ends after two names. An empty text yields one
    // empty name and joins to "" again.
    for (size_t start = 0, end; start <= text.size(); start = end + 1) {
        end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        names.push_back(text.substr(start, end - start));
    }
    std::sort(names.begin(), names.end());
    text.clear();
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

// The object shared by the listing tests: a and b are enumerable, while c is writable and
// configurable but hidden, because its descriptor leaves enumerable out. Keys are thus "a,b" and
// all own names "a,b,c".
ZQObjectBase* ThreeProperties()
{
    ZQObjectBase* o = Plain({{"a", Num(1)}, {"b", Num(2)}});
    Call(JS_Object_DefineProperty,
         {Obj(o), Text("c"), Descriptor({{"value", Num(3)}, {"writable", True()}, {"configurable", True()}})});
    return o;
}

// A getter with a fixed answer, so that reading 5 proves the getter itself was called.
void Get5(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = Num(5);
}

void Mine(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ScriptValue_SetString(result, "mine");
}

// One data property and one accessor without a setter. An accessor has no writable attribute, so
// sealing and freezing have to treat the two differently.
ZQObjectBase* WithGetter()
{
    ZQObjectBase* o = Plain({{"v", Num(1)}});
    const ScriptValue getter = Obj(JS_MakeFunctionObject(Get5, 0));
    Call(JS_Object_DefineProperty,
         {Obj(o), Text("g"), Descriptor({{"get", getter}, {"enumerable", True()}, {"configurable", True()}})});
    return o;
}

// Reads as "extensible,sealed,frozen". A frozen object gives "false,true,true", and one that
// merely cannot grow but has a writable property gives "false,false,false".
std::string Locks(ZQObjectBase* o)
{
    return Show(Call(JS_Object_IsExtensible, {Obj(o)})) + "," + Show(Call(JS_Object_IsSealed, {Obj(o)})) + "," +
           Show(Call(JS_Object_IsFrozen, {Obj(o)}));
}

// Applies the lock and reports the state it leaves. The object is changed in place, so the caller
// can go on testing it.
std::string Strict(TBuiltinFunction lock, ZQObjectBase* o)
{
    Call(lock, {Obj(o)});
    return Locks(o);
}

// The results are compared with the Node script's as one list, so the order here must be the
// script's. Each case makes its own objects and leaves none for the next.
std::vector<SJSCase> Cases()
{
    return {
        {"keys", [] { return JoinSorted(Call(JS_Object_Keys, {Obj(ThreeProperties())})); }},
        {"getOwnPropertyNames",
         [] { return JoinSorted(Call(JS_Object_GetOwnPropertyNames, {Obj(ThreeProperties())})); }},
        {"keys of an array", [] {
             // No Plain call comes before the Array is made, so the standard objects have to be
             // asked for here. The names are joined unsorted, which checks the order of the
             // indices too.
             Env();
             return Join(Call(JS_Object_Keys, {Call(JS_Builtin_NewArray, {Text("x"), Text("y")})}));
         }},
        {"create(null)", [] {
             Env();
             ScriptValue null;
             null.kind = KIND_NULL;
             return Show(Call(JS_Object_GetPrototypeOf, {Call(JS_Object_Create, {null})}));
         }},
        {"create(p, descriptors)", [] {
             ZQObjectBase* p = Plain({{"inherited", Text("yes")}});
             const ScriptValue o =
                 Call(JS_Object_Create, {Obj(p), Descriptor({{"x", Descriptor({{"value", Num(1)}})}})});
             // Five answers in one: the prototype is p, x reads 1, the inherited field is reached,
             // p gained no key, and the new object lists none, since x was defined without
             // enumerable. Together they read "true,1,yes,inherited,0".
             return std::string(o.obj->prototype == p ? "true" : "false") + "," + GetShown(o.obj, "x") + "," +
                    GetShown(o.obj, "inherited") + "," + Join(Call(JS_Object_Keys, {Obj(p)})) + "," +
                    GetShown(Call(JS_Object_Keys, {o}).obj, "length");
         }},
        {"create(5)", [] {
             Env();
             return Show(Call(JS_Object_Create, {Num(5)}));
         }},
        {"defineProperties fails before defining", [] {
             ZQObjectBase* o = Plain({});
             const ScriptValue properties =
                 Descriptor({{"a", Descriptor({{"value", Num(1)}})}, {"b", Num(1)}});
             // The descriptor of a is good and that of b is a number. The descriptors have to be
             // read before the first is applied, or a would already exist when b fails and the
             // count below would be 1 instead of 0.
             Call(JS_Object_DefineProperties, {Obj(o), properties});
             if (!JS_ExceptionInFlight) return std::string("no throw");
             // The name is taken before the reset, which ends the exception the name is read from.
             const std::string name = GetShown(JS_PendingException.obj, "name");
             JS_ResetExceptions();
             return name + " " + GetShown(Call(JS_Object_GetOwnPropertyNames, {Obj(o)}).obj, "length");
         }},
        {"defineProperty then descriptor", [] {
             ZQObjectBase* o = Plain({});
             // Attributes left out of a new property's descriptor count as false, so this one
             // reads back as "7,false,true,false".
             Call(JS_Object_DefineProperty, {Obj(o), Text("x"), Descriptor({{"value", Num(7)}, {"enumerable", True()}})});
             const ScriptValue d = Call(JS_Object_GetOwnPropertyDescriptor, {Obj(o), Text("x")});
             return GetShown(d.obj, "value") + "," + GetShown(d.obj, "writable") + "," + GetShown(d.obj, "enumerable") +
                    "," + GetShown(d.obj, "configurable");
         }},
        {"defineProperty with a non-object descriptor",
         [] { return Show(Call(JS_Object_DefineProperty, {Obj(Plain({})), Text("x"), Num(5)})); }},
        {"freeze", [] {
             ZQObjectBase* o = Plain({{"a", Num(1)}});
             const std::string locks = Strict(JS_Object_Freeze, o);
             const ScriptValue two = Num(2);
             // The true asks for a throw when the put is refused. The case then reports the
             // unchanged value beside the name of the error.
             JS_Object_Put(o, &two, "a", true);
             std::string threw = "no";
             if (JS_ExceptionInFlight) threw = GetShown(JS_PendingException.obj, "name");
             JS_ResetExceptions();
             return locks + " " + GetShown(o, "a") + " " + threw;
         }},
        {"seal", [] {
             ZQObjectBase* o = Plain({{"a", Num(1)}});
             const std::string locks = Strict(JS_Object_Seal, o);
             const ScriptValue two = Num(2);
             // A sealed object keeps its properties writable, so this put goes through and a reads
             // 2. Freezing is what would stop it.
             JS_Object_Put(o, &two, "a", false);
             return locks + " " + GetShown(o, "a");
         }},
        {"preventExtensions", [] {
             const std::string locks = Strict(JS_Object_PreventExtensions, Plain({{"a", Num(1)}}));
             // A second, fresh object must still be extensible, which shows that the lock belongs
             // to the one object.
             return locks + " " + Show(Call(JS_Object_IsExtensible, {Obj(Plain({}))}));
         }},
        {"freeze with a getter", [] {
             ZQObjectBase* o = WithGetter();
             // Freezing an accessor leaves it callable, so g still answers 5 afterwards.
             return Strict(JS_Object_Freeze, o) + " " + GetShown(o, "g");
         }},
        {"seal with a getter", [] { return Strict(JS_Object_Seal, WithGetter()); }},
        {"empty object locks", [] { return Strict(JS_Object_PreventExtensions, Plain({})); }},
        {"toString of an array", [] {
             Env();
             return Show(CallOn(JS_ObjectProto_ToString, Call(JS_Builtin_NewArray, {Num(1)}).obj, {}));
         }},
        {"toString of arguments", [] {
             Env();
             ScriptValue arguments;
             // An empty arguments object is enough, since the class text is what is looked at.
             JS_CreateArgumentsObject(&arguments, nullptr, 0, nullptr, true);
             return Show(CallOn(JS_ObjectProto_ToString, arguments.obj, {}));
         }},
        {"toString of a plain object", [] { return Show(CallOn(JS_ObjectProto_ToString, Plain({}), {})); }},
        {"valueOf is the object", [] {
             ZQObjectBase* o = Plain({});
             return std::string(CallOn(JS_ObjectProto_ValueOf, o, {}).obj == o ? "true" : "false");
         }},
        {"hasOwnProperty of undefined value", [] {
             // A property holding undefined is still an own property, a name that was not set is
             // not, and neither is toString, which is inherited: "true,false,false".
             ZQObjectBase* o = Plain({{"u", ScriptValue()}});
             return Show(CallOn(JS_ObjectProto_HasOwnProperty, o, {Text("u")})) + "," +
                    Show(CallOn(JS_ObjectProto_HasOwnProperty, o, {Text("v")})) + "," +
                    Show(CallOn(JS_ObjectProto_HasOwnProperty, o, {Text("toString")}));
         }},
        {"Object(value)", [] {
             Env();
             ScriptValue null;
             null.kind = KIND_NULL;
             std::string text;
             // Primitives are boxed, while no argument and null give a new object, so typeof has
             // to say "object" for all four.
             for (std::vector<ScriptValue> args : std::vector<std::vector<ScriptValue>>{{Num(5)}, {Text("s")}, {}, {null}})
                 text += (text.empty() ? "" : ",") + Show(Call(JS_Builtin_TypeOf, {Call(JS_Object_CallFunction, args)}));
             return text;
         }},
        {"Object(object) is the object", [] {
             ZQObjectBase* o = Plain({});
             // An object handed in is returned itself, not copied, whether Object is called or
             // used with new.
             return std::string(Call(JS_Object_CallFunction, {Obj(o)}).obj == o ? "true" : "false") + "," +
                    (Call(JS_Object_Construct, {Obj(o)}).obj == o ? "true" : "false");
         }},
        {"getPrototypeOf Object.prototype", [] {
             Env();
             return Show(Call(JS_Object_GetPrototypeOf, {Obj(JS_ObjectPrototype)}));
         }},
        {"toLocaleString", [] {
             ZQObjectBase* o = Plain({});
             // The own toString hides the one on the prototype. Getting "mine" shows that
             // toLocaleString looks the method up on the object instead of calling the built-in
             // directly.
             o->AddObjectProperty("toString", JS_MakeFunctionObject(Mine, 0), 7);
             return Show(CallOn(JS_ObjectProto_ToLocaleString, o, {}));
         }},
    };
}

// Gives each test its own global object and standard objects, and puts back the earlier global and
// the collector's stress interval afterwards.
class JSObjectCtorTest : public JSRuntimeTest {
protected:
    void SetUp() override
    {
        JSRuntimeTest::SetUp();
        // The objects these tests make live in C++ locals, which the
        // collector does not see.
        m_stress = GC_GetStressInterval();
        GC_SetStressInterval(0);
        // The former global is kept here, as the next line replaces it and TearDown must restore
        // it.
        m_global = GlobalObject;
        GlobalObject = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        JS_Init();
    }
    void TearDown() override
    {
        // Undoes SetUp in the other order: what this class changed is put back before the base
        // class takes down its part.
        GC_SetStressInterval(m_stress);
        GlobalObject = m_global;
        JSRuntimeTest::TearDown();
    }
    // Returns name and message of the pending exception, as in "TypeError NoMessage", or "none".
    // It also clears the exception, so that each check sees what was thrown since the last one.
    static std::string TakeThrown()
    {
        if (!JS_ExceptionInFlight) return "none";
        const std::string name =
            GetShown(JS_PendingException.obj, "name") + " " + GetShown(JS_PendingException.obj, "message");
        JS_ResetExceptions();
        return name;
    }

private:
    ZQObjectBase* m_global = nullptr;
    int32_t m_stress = 0;
};

}  // namespace

TEST_F(JSObjectCtorTest, AgreesWithNode)
{
    std::string failure;
    const std::vector<std::string> expected = RunNodeCases("js_object_ctor_cases.js", &failure);
    // An empty list means that the Node run failed. Without this stop the comparison below would
    // bury the reason.
    ASSERT_FALSE(expected.empty()) << failure;
    // The cases' game names the variables afresh: they make their own
    // standard objects under its names.
    for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
    EXPECT_EQ(RunCases(Cases()), expected);
}

// Where the object runtime answers differently from a newer engine.
TEST_F(JSObjectCtorTest, OlderAnswersOfTheRuntime)
{
    // Newer engines turn the 5 into an object and give its prototype; this runtime refuses a
    // primitive.
    EXPECT_EQ(Call(JS_Object_GetPrototypeOf, {Num(5)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(TakeThrown(), "TypeError NoMessage") << "getPrototypeOf(5)";
    ZQObjectBase* p = Plain({});
    // An undefined second argument counts as given here and is refused as no object, where newer
    // engines treat it as left out.
    EXPECT_EQ(Call(JS_Object_Create, {Obj(p), ScriptValue()}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(TakeThrown(), "TypeError NoMessage") << "create(p, undefined)";

    const ScriptValue notPrototype = CallOn(JS_ObjectProto_IsPrototypeOf, p, {Num(5)});
    // The kind is checked as well as the value: a primitive argument gets the number 0, an object
    // argument gets a boolean.
    EXPECT_EQ(notPrototype.Kind(), KIND_NUMBER);
    EXPECT_EQ(notPrototype.real, 0.0);
    ZQObjectBase* child = Plain({});
    child->prototype = p;
    EXPECT_EQ(CallOn(JS_ObjectProto_IsPrototypeOf, p, {Obj(child)}).Kind(), KIND_BOOL);
    EXPECT_EQ(Show(CallOn(JS_ObjectProto_IsPrototypeOf, p, {Obj(p)})), "false") << "the walk starts at the prototype";

    ZQObjectBase* o = ThreeProperties();
    const ScriptValue enumerable = CallOn(JS_ObjectProto_PropertyIsEnumerable, o, {Text("a")});
    EXPECT_EQ(enumerable.Kind(), KIND_NUMBER);
    EXPECT_EQ(enumerable.real, 1.0);
    EXPECT_EQ(CallOn(JS_ObjectProto_PropertyIsEnumerable, o, {Text("c")}).real, 0.0);

    // isSealed and isFrozen look at enumerable names only.
    o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    // a and b keep enumerable alone and so lose writable and configurable, as freezing would do. c
    // is left as it was, which makes it the one property that could spoil the answer.
    for (const char* name : {"a", "b"}) o->GetPropertyByName(name)->flags = VALUE_FLAG_ENUMERABLE;
    EXPECT_EQ(Show(Call(JS_Object_IsFrozen, {Obj(o)})), "true") << "c is writable and configurable but hidden";
    EXPECT_EQ(Show(Call(JS_Object_IsSealed, {Obj(o)})), "true");
    EXPECT_EQ(TakeThrown(), "none");
}

TEST_F(JSObjectCtorTest, InternalNamesAreNeverListed)
{
    ZQObjectBase* o = ThreeProperties();
    // Its attributes are those of an ordinary listed property, so it is the name alone that keeps
    // it out of both listings.
    o->AddRealProperty("[[Hidden]]", 1, 7);
    EXPECT_EQ(JoinSorted(Call(JS_Object_Keys, {Obj(o)})), "a,b");
    EXPECT_EQ(JoinSorted(Call(JS_Object_GetOwnPropertyNames, {Obj(o)})), "a,b,c");
    const ScriptValue array = Call(JS_Builtin_NewArray, {Num(1)});
    EXPECT_EQ(Join(Call(JS_Object_GetOwnPropertyNames, {array})), "0,length")
        << "the companion and the element store are no properties";
}

// Object.keys lists the enumerable names in the order of all own names,
// its Array as long as what it lists; a function's prototype and "length"
// are not among them, a key whose name is internal is skipped.
TEST_F(JSObjectCtorTest, KeysFollowTheOrderOfAllNamesLeavingOutTheHidden)
{
    ZQObjectBase* o = ThreeProperties();
    o->AddRealProperty("[[Hidden]]", 1, 7);
    o->AddRealProperty("d", 4, 7);
    std::stringstream all(Join(Call(JS_Object_GetOwnPropertyNames, {Obj(o)})));
    std::string enumerable;
    // The expected text is cut from the runtime's own full listing, not written out, because the
    // order of names belongs to the property map. c is dropped as the one that is not enumerable.
    for (std::string name; std::getline(all, name, ',');)
        if (name != "c") enumerable += (enumerable.empty() ? "" : ",") + name;
    const ScriptValue keys = Call(JS_Object_Keys, {Obj(o)});
    EXPECT_EQ(Join(keys), enumerable);
    EXPECT_EQ(GetShown(keys.obj, "length"), "3");
    EXPECT_EQ(Join(Call(JS_Object_Keys, {Obj(Plain({}))})), "");

    CScriptRef* function = JS_MakeFunctionObject(Get5, 0);
    const ScriptValue held = Obj(function);
    // Marked enumerable on purpose: it must be left out because the object is a function, not
    // because of its attributes.
    JS_SetKeyObject(function, kJSKeyPrototype, Plain({}), VALUE_FLAG_ENUMERABLE);
    function->AddRealProperty("own", 1, 7);
    EXPECT_EQ(Join(Call(JS_Object_Keys, {held})), "own");
    EXPECT_EQ(TakeThrown(), "none");
}

// The first listing of names never listed before makes their shared
// strings on the way, the table of them growing under it; the next one
// finds them all made. Both agree with the list of all names, an internal
// name left out each time.
TEST_F(JSObjectCtorTest, KeysAgreeWhileTheirNamesAreFirstListed)
{
    ZQObjectBase* o = Plain({});
    const ScriptValue held = Obj(o);
    for (int32_t i = 0; i < 64; ++i) {
        const std::string name = "unlisted" + std::to_string(i);
        // Put in before "unlisted20", so the internal name falls among the others and the listing
        // has to step over it. The count stays at 64.
        if (i == 20) o->AddRealProperty("[[Inside]]", 0, 7);
        o->AddRealProperty(name.c_str(), i, 7);
    }
    // This has to be the first listing of these names. Asking for all own names before it would
    // make the shared strings and leave nothing new to test.
    const ScriptValue first = Call(JS_Object_Keys, {held});
    const ScriptValue names = Call(JS_Object_GetOwnPropertyNames, {held});
    const ScriptValue second = Call(JS_Object_Keys, {held});
    EXPECT_EQ(GetShown(names.obj, "length"), "64");
    EXPECT_EQ(Join(first), Join(names));
    EXPECT_EQ(Join(second), Join(names));
    EXPECT_EQ(TakeThrown(), "none");
}

// Listings share one string per name: a listed name written over changes
// no other listing, and a name given another slot is listed as it is now.
TEST_F(JSObjectCtorTest, ListedNamesStayTheirOwn)
{
    ZQObjectBase* o = Plain({{"a", Num(1)}});
    const ScriptValue first = Call(JS_Object_Keys, {Obj(o)});
    const ScriptValue second = Call(JS_Object_GetOwnPropertyNames, {Obj(o)});
    // Writes into the first listing's own cell. The cell must take a new string and leave the
    // shared one alone, or "z" would turn up in the other listings too.
    ScriptValue_SetString(&JS_Array_ElementStore(first.obj)->slots[0], "z");
    EXPECT_EQ(Join(first), "z");
    EXPECT_EQ(Join(second), "a");
    EXPECT_EQ(Join(Call(JS_Object_Keys, {Obj(o)})), "a");

    const int32_t key = JS_NameKey(o, "a");
    ASSERT_GE(key, 0);
    // The same key now goes by another name. A new listing has to show that name, while the one
    // already made keeps the text it was given.
    ASSERT_GE(Code_Variable_Define("renamed", kVariableScopeInstance, key), 0);
    EXPECT_EQ(Join(Call(JS_Object_Keys, {Obj(o)})), "renamed");
    EXPECT_EQ(Join(second), "a");
}

// The cells of a listing's element store past its names read unset, also
// when the store takes the slot array a dead listing left with its names
// still in it.
TEST_F(JSObjectCtorTest, KeysLeaveTheCellsPastTheirNamesUnset)
{
    const ScriptValue first = Call(JS_Object_Keys, {Obj(Plain({{"a", Num(1)}, {"b", Num(2)}, {"c", Num(3)}}))});
    ZQObjectBase* firstStore = JS_Array_ElementStore(first.obj);
    ASSERT_NE(firstStore, nullptr);
    ASSERT_EQ(firstStore->slotCapacity, 3u);
    const ScriptValue* leftBehind = firstStore->slots;
    // Both the Array and its store are freed by hand, since the collector plays no part here. The
    // slot array is then free to be taken again, still holding three names.
    ZQObjectBase::Free(first.obj);
    ZQObjectBase::Free(firstStore);

    ZQObjectBase* partly = Plain({{"a", Num(1)}, {"b", Num(2)}});
    // Attributes 6 lack the enumerable one. The object thus has three own names but lists two,
    // which leaves a third cell in a store sized for all of them.
    partly->AddRealProperty("hidden", 3, 6);
    const ScriptValue keys = Call(JS_Object_Keys, {Obj(partly)});
    const ZQObjectBase* store = JS_Array_ElementStore(keys.obj);
    ASSERT_NE(store, nullptr);
    // The old address is just compared, not read through. If it differed, the checks on the third
    // cell would prove nothing about leftovers.
    EXPECT_EQ(store->slots, leftBehind) << "the dead listing's slot array is taken again";
    ASSERT_EQ(store->slotCapacity, 3u);
    EXPECT_EQ(store->slotCount, 2u);
    // Kind, flags and payload are all looked at, since a leftover "c" from the freed listing could
    // survive in any of them.
    EXPECT_EQ(store->slots[2].kind, KIND_UNSET);
    EXPECT_EQ(store->slots[2].flags, 0u);
    EXPECT_EQ(store->slots[2].i64, 0);
    EXPECT_EQ(JoinSorted(keys), "a,b");
    EXPECT_TRUE(ObjectHeap_Validate());
    EXPECT_EQ(TakeThrown(), "none");
}

// A literal made again from the same name strings takes the keys the last
// one found: it must come out as a literal of equal names in new strings
// (which finds them afresh), with values that hold references, a repeated
// name, a name that is no string, and after the instance names change.
TEST_F(JSObjectCtorTest, LiteralsOfTheSameNamesAgreeWithNewNames)
{
    Env();
    const char* texts[] = {"p", "q", "r"};
    ScriptValue constants[3];
    // These strings are kept for the whole test. Literals made from them present the very same
    // string objects again, which is what lets the keys found last time be used.
    for (int32_t k = 0; k < 3; ++k) constants[k] = Text(texts[k]);
    const ScriptValue shared = Text("s");
    const ScriptValue child = Obj(Plain({{"x", Num(1)}}));
    // The pairs of names[i] (-1: the number 5 as a name) and values[i].
    const auto make = [&](const std::vector<int32_t>& names, const std::vector<ScriptValue>& values, bool fresh) {
        std::vector<ScriptValue> pairs;
        for (size_t i = 0; i < names.size(); ++i) {
            // Picks the name: the number 5 for -1, a new string of equal text when fresh is set,
            // otherwise the kept constant.
            pairs.push_back(names[i] < 0 ? Num(5) : fresh ? Text(texts[names[i]]) : constants[names[i]]);
            pairs.push_back(values[i]);
        }
        return Call(JS_Builtin_NewObject, pairs);
    };
    const auto describe = [](const ScriptValue& o) {
        std::string text = Join(Call(JS_Object_Keys, {o})) + " |";
        for (const char* name : {"p", "q", "r", "5"}) {
            SJSView own;
            // Fetches the property with its attributes, so that the text shows value and flags
            // together, such as "1/7". A key reused with wrong attributes would differ here though
            // its value was right.
            JS_GetOwnProperty(o.obj, &own.value, name);
            text += " " + GetShown(o.obj, name) + "/" + std::to_string(own.value.flags);
        }
        return text;
    };
    const struct {
        const char* what;
        std::vector<int32_t> names;
        std::vector<ScriptValue> values;
    } cases[] = {
        {"three names", {0, 1, 2}, {Num(1), shared, child}},
        {"a name twice", {0, 1, 0}, {Num(1), Num(2), Num(3)}},
        {"a number name", {0, -1, 2}, {Num(1), Num(2), Num(3)}},
        {"two names", {2, 0}, {shared, Num(4)}},
    };
    for (const auto& c : cases) {
        // The expected text comes from new strings. The rounds with the constants follow it, the
        // first able to find the keys and the later ones to use them again.
        const std::string expected = describe(make(c.names, c.values, true));
        for (int32_t round = 0; round < 3; ++round)
            EXPECT_EQ(describe(make(c.names, c.values, false)), expected) << c.what << ", round " << round;
    }

    // Every literal's cell holds its own reference to the string value.
    const int32_t before = shared.str->refCount;
    std::vector<ScriptValue> kept;
    for (int32_t round = 0; round < 3; ++round) kept.push_back(make({0, 1}, {Num(1), shared}, false));
    // Three literals are kept and each holds one reference. The temporary pairs inside make have
    // let theirs go by now, so a larger rise would be a leak and a smaller one a missing
    // reference.
    EXPECT_EQ(shared.str->refCount, before + 3);

    // "q" given another key after the names were taken: the next literal
    // of the same strings stores under the new key.
    ASSERT_EQ(describe(make({0, 1}, {Num(1), Num(2)}, false)), describe(make({0, 1}, {Num(1), Num(2)}, true)));
    make({0, 1}, {Num(1), Num(2)}, false);  // the constants' layout is the last taken
    // Takes a key well away from the one r has, so that q really moves. The next assert makes sure
    // that the name now leads there.
    const int32_t key = JS_NameKey(kept[0].obj, "r") + 40;
    ASSERT_GE(Code_Variable_Define("q", kVariableScopeInstance, key), 0);
    ASSERT_EQ(JS_NameKey(kept[0].obj, "q"), key);
    const ScriptValue moved = make({0, 1}, {Num(1), Num(2)}, false);
    EXPECT_EQ(describe(moved), describe(make({0, 1}, {Num(1), Num(2)}, true)));
    // Also checks the text itself: had both literals lost q in the same way, they would still
    // agree with each other.
    EXPECT_NE(describe(moved).find("| 1/7 2/7 "), std::string::npos);
    EXPECT_NE(JS_PeekKey(moved.obj, key), nullptr);
    EXPECT_EQ(TakeThrown(), "none");
}

// A literal of many names made again takes its keys in one copy: its map
// must be sound and list and read as the literal made from new strings.
TEST_F(JSObjectCtorTest, RepeatedLiteralsOfManyNamesAgreeWithNewNames)
{
    Env();
    std::vector<std::string> texts;
    // Gives "m0", "m7", "m14" and so on to "m77", twelve names in all.
    for (int32_t k = 0; k < 12; ++k) texts.push_back("m" + std::to_string(k * 7));
    std::vector<ScriptValue> constants;
    for (const std::string& text : texts) constants.push_back(Text(text.c_str()));
    const auto make = [&](bool fresh) {
        std::vector<ScriptValue> pairs;
        for (size_t k = 0; k < texts.size(); ++k) {
            pairs.push_back(fresh ? Text(texts[k].c_str()) : constants[k]);
            pairs.push_back(Num(double(k)));
        }
        return Call(JS_Builtin_NewObject, pairs);
    };
    const auto describe = [&](const ScriptValue& o) {
        std::string text = Join(Call(JS_Object_Keys, {o})) + " |";
        for (const std::string& name : texts) text += " " + GetShown(o.obj, name.c_str());
        return text;
    };
    const std::string expected = describe(make(true));
    for (int32_t round = 0; round < 3; ++round) {
        const ScriptValue made = make(false);
        ASSERT_NE(made.obj->properties, nullptr);
        // Looks at the map's own structure before anything is read, since lookups might still
        // succeed in a map that was filled wrongly.
        EXPECT_TRUE(made.obj->properties->Validate()) << "round " << round;
        EXPECT_EQ(describe(made), expected) << "round " << round;
        const ScriptValue late = Num(99);
        // Comes after the comparison because it changes the object. A map filled by copying must
        // still have a correct idea of its free room, which a further name puts to use.
        JS_Object_Put(made.obj, &late, "late", true);
        EXPECT_EQ(GetShown(made.obj, "late"), "99") << "a map filled at once takes more names";
    }
    EXPECT_TRUE(ObjectHeap_Validate());
    EXPECT_EQ(TakeThrown(), "none");
}

// Object.keys of literals of one layout, taken again and again, must follow
// every change that makes an object's names differ from the literal's: a
// delete, a key made non-enumerable, a new key, a literal of another layout
// in between, a key given another name, and objects of the same keys made
// another way, one of them a function, which hides its prototype's key
// (named here, as a game's first name would name it). Each agrees with the
// enumerable names of the whole listing, in its order.
TEST_F(JSObjectCtorTest, KeysOfLiteralsOfOneLayoutFollowEveryChange)
{
    Env();
    // Binds the name "first" to the key under which a function keeps its prototype. On a literal
    // it is then an ordinary listed name, and on a function it must be hidden.
    ASSERT_GE(Code_Variable_Define("first", kVariableScopeInstance, kJSKeyPrototype), 0);
    const char* texts[] = {"first", "b", "c", "d"};
    std::vector<ScriptValue> constants;
    for (const char* text : texts) constants.push_back(Text(text));
    const ScriptValue other[] = {Text("p"), Text("q")};
    const auto literal = [](const ScriptValue* names, int32_t count) {
        std::vector<ScriptValue> pairs;
        for (int32_t k = 0; k < count; ++k) {
            pairs.push_back(names[k]);
            pairs.push_back(Num(k));
        }
        return Call(JS_Builtin_NewObject, pairs).obj;
    };
    // The enumerable names of getOwnPropertyNames, in its order.
    const auto enumerable = [](ZQObjectBase* o) {
        std::stringstream all(Join(Call(JS_Object_GetOwnPropertyNames, {Obj(o)})));
        std::string names;
        for (std::string name; std::getline(all, name, ',');) {
            SJSView own;
            JS_GetOwnProperty(o, &own.value, name.c_str());
            // Judges each name by the attributes read from the object itself, which makes the
            // expectation independent of the path Object.keys takes.
            if ((own.value.flags & VALUE_FLAG_ENUMERABLE) != 0) names += (names.empty() ? "" : ",") + name;
        }
        return names;
    };
    // Keys as the literal's one-by-one adds place them, on a plain object
    // and on a function.
    const auto sameWay = [&texts](ZQObjectBase* o) {
        // Room for the four names is made first and they are added in the literal's order, so the
        // keys should lie in the map just as they do in the literal's.
        o->ReserveProperties(4);
        for (const char* text : texts) o->AddRealProperty(text, 1, kJSAttributesAll);
        return o;
    };
    // Stays unchanged while other layouts are listed, and is listed later on, to show that its
    // names are not mixed up with theirs.
    ZQObjectBase* earlier = literal(constants.data(), 4);
    ZQObjectBase* deleted = literal(constants.data(), 4);
    ScriptValue out;
    JS_DeleteProperty(deleted, &out, "b", false);
    ZQObjectBase* hidden = literal(constants.data(), 4);
    // The descriptor names one attribute, so c keeps its value and the others. The names and keys
    // stay equal to the literal's, and the flag alone tells the two objects apart.
    Call(JS_Object_DefineProperty,
         {Obj(hidden), Text("c"), Descriptor({{"enumerable", ScriptValue::FromBool(false)}})});
    ZQObjectBase* grown = literal(constants.data(), 4);
    const ScriptValue five = Num(5);
    JS_Object_Put(grown, &five, "e", false);
    auto* function = new CScriptRef(0, KIND_UNSET);
    // The order of the cases counts. The renaming stands last because it holds from then on, and
    // the literals made before it need "c" to lead to its first key.
    const struct {
        const char* what;
        std::function<ZQObjectBase*()> make;
        const char* sorted;
    } cases[] = {
        {"unchanged", [&] { return literal(constants.data(), 4); }, "b,c,d,first"},
        {"a delete", [&] { return deleted; }, "c,d,first"},
        {"a key made non-enumerable", [&] { return hidden; }, "b,d,first"},
        {"a new key", [&] { return grown; }, "b,c,d,e,first"},
        {"another layout", [&] { return literal(other, 2); }, "p,q"},
        {"the first layout with another made in between", [&] {
             literal(other, 2);
             return earlier;
         }, "b,c,d,first"},
        {"the first layout again", [&] { return literal(constants.data(), 4); }, "b,c,d,first"},
        {"the same keys by puts",
         [&] { return Plain({{"first", Num(1)}, {"b", Num(1)}, {"c", Num(1)}, {"d", Num(1)}}); }, "b,c,d,first"},
        {"the same keys the same way", [&] { return sameWay(JS_MakePlainObject()); }, "b,c,d,first"},
        {"a function of the same keys", [&] { return sameWay(function); }, "b,c,d"},
        {"a key renamed after the literal", [&] {
             ZQObjectBase* o = literal(constants.data(), 4);
             // Done after the literal is made, so the object's keys are untouched while the name
             // of one has changed. The listing must show "renamed" in place of "c".
             EXPECT_GE(Code_Variable_Define("renamed", kVariableScopeInstance, JS_NameKey(o, "c")), 0);
             return o;
         }, "b,d,first,renamed"},
    };
    for (const auto& c : cases) {
        // Keys of a literal of the first layout first, so the listing of that
        // layout is the one in use when the case's object comes.
        Call(JS_Object_Keys, {Obj(literal(constants.data(), 4))});
        ZQObjectBase* o = c.make();
        const ScriptValue keys = Call(JS_Object_Keys, {Obj(o)});
        // Compared unsorted, so the order is checked too. The fixed list in the next check catches
        // a name that both listings might lose.
        EXPECT_EQ(Join(keys), enumerable(o)) << c.what;
        EXPECT_EQ(JoinSorted(keys), c.sorted) << c.what;
    }
    EXPECT_EQ(TakeThrown(), "none");
}

// A dead literal's map holding nothing to release is kept whole for the
// next literal of its layout, which must read its own values and attributes
// alone; a dead literal holding a text is not kept, and lets the text go.
TEST_F(JSObjectCtorTest, TheNextLiteralTakesADeadLiteralsMapAndReadsItsOwnValues)
{
    Env();
    const ScriptValue names[] = {Text("p"), Text("q"), Text("r")};
    const auto literal = [&names](std::vector<ScriptValue> values) {
        std::vector<ScriptValue> pairs;
        for (size_t k = 0; k < values.size(); ++k) {
            pairs.push_back(names[k]);
            pairs.push_back(values[k]);
        }
        return Call(JS_Builtin_NewObject, pairs).obj;
    };
    const auto describe = [](ZQObjectBase* o) {
        std::string text = Join(Call(JS_Object_Keys, {Obj(o)})) + " |";
        for (const char* name : {"p", "q", "r"}) {
            SJSView own;
            JS_GetOwnProperty(o, &own.value, name);
            text += " " + GetShown(o, name) + "/" + std::to_string(own.value.flags);
        }
        return text;
    };
    const ScriptValue held = Text("held");
    const int32_t heldRefs = held.str->refCount;
    // A number, an object and a boolean: none of these holds a counted string, so the map can be
    // kept as it is when the literal dies.
    ZQObjectBase* dead = literal({Num(1), Obj(Plain({{"x", Num(1)}})), ScriptValue::FromBool(true)});
    // The same layout but with a text in it. Freeing this one has to give the reference back,
    // which the count after the frees confirms.
    ZQObjectBase* texted = literal({Num(4), held, Num(6)});
    EXPECT_EQ(held.str->refCount, heldRefs + 1);
    const CPropertyMap* deadMap = dead->properties;
    // Taken while the first literal is still alive, so this one cannot be using its map. It gives
    // the answer that the reused map must match.
    const std::string expected = describe(literal({Text("mine"), Num(8), Num(9)}));
    ZQObjectBase::Free(dead);
    ZQObjectBase::Free(texted);
    EXPECT_EQ(held.str->refCount, heldRefs);
    EXPECT_TRUE(ObjectHeap_Validate());

    ZQObjectBase* next = literal({Text("mine"), Num(8), Num(9)});
    // The same address proves that the map was taken over. Without it the comparison below could
    // pass on a newly made map.
    ASSERT_EQ(next->properties, deadMap);
    EXPECT_TRUE(next->properties->Validate());
    EXPECT_EQ(describe(next), expected);
    // The first cell held a number and now holds a text, the second held an object and now holds
    // 8. All three must read as new values with full attributes.
    EXPECT_NE(expected.find("| mine/7 8/7 9/7"), std::string::npos) << expected;
    EXPECT_TRUE(ObjectHeap_Validate());
    EXPECT_EQ(TakeThrown(), "none");
}

TEST_F(JSObjectCtorTest, FrozenArraysKeepTheirElements)
{
    const ScriptValue array = Call(JS_Builtin_NewArray, {Num(1), Num(2)});
    Call(JS_Object_Freeze, {array});
    EXPECT_EQ(Show(Call(JS_Object_IsFrozen, {array})), "true");
    const ScriptValue nine = Num(9);
    // Elements live apart from the named properties, so a put by the index text "0" is a way in
    // that freezing has to close as well.
    JS_Object_Put(array.obj, &nine, "0", true);
    EXPECT_EQ(TakeThrown(), "TypeError NoMessage");
    EXPECT_EQ(Join(array), "1,2");
    EXPECT_EQ(Join(Call(JS_Object_GetOwnPropertyNames, {array})), "0,1,length") << "no element was copied to the map";
}

TEST_F(JSObjectCtorTest, RefusedArgumentsRaiseTypeError)
{
    const ScriptValue o = Obj(Plain({}));
    // The refusals are a missing object, a primitive to freeze, missing or primitive property
    // lists, and a descriptor that mixes a value with a getter.
    const struct {
        TBuiltinFunction fn;
        std::vector<ScriptValue> args;
        const char* thrown;
    } rows[] = {
        {JS_Object_Keys, {}, "TypeError NoMessage"},
        {JS_Object_Freeze, {Num(1)}, "TypeError NoMessage"},
        {JS_Object_DefineProperties, {o}, "TypeError NoMessage"},
        {JS_Object_DefineProperties, {o, Text("s")}, "TypeError NoMessage"},
        {JS_Object_DefineProperty, {o, Text("x"), Descriptor({{"value", Num(1)}, {"get", Num(2)}})},
         "TypeError NoMessage"},
    };
    for (const auto& row : rows) {
        // The undefined is the value the result had before the call, so this shows that nothing
        // was written ahead of the throw.
        EXPECT_EQ(Call(row.fn, row.args).Kind(), KIND_UNDEFINED);
        EXPECT_EQ(TakeThrown(), row.thrown);
    }
    ScriptValue frozen = Obj(Plain({{"x", Num(1)}}));
    Call(JS_Object_Freeze, {frozen});
    // Asks for a different value on purpose: ECMAScript lets a frozen property be defined again
    // with the value it already has.
    Call(JS_Object_DefineProperty, {frozen, Text("x"), Descriptor({{"value", Num(2)}})});
    EXPECT_EQ(TakeThrown(), "TypeError NoMessage");
    EXPECT_EQ(GetShown(frozen.obj, "x"), "1");
}
