// Script Arrays: the constructor, "length", element writes and reads by
// every kind of key, the literal built-ins, and the element limit that
// keeps script-given sizes away from the allocator.
#include "JSTestSupport.h"

#include <cstring>

#include "Base/Array.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_ForIn.h"
#include "Javascript/JS_Init.h"
#include "Javascript/JS_Json.h"
#include "Javascript/JS_Limits.h"
#include "Javascript/JS_ObjectCtor.h"
#include "Javascript/JS_Roots.h"
#include "Variable/Variable.h"

using namespace jstest;

namespace {

// Passes null for both instance arguments, so it suits natives that need no receiver. The
// arguments are taken by value, which gives the native its own writable array; with no arguments
// the count is 0.
ScriptValue Call(TBuiltinFunction fn, std::vector<ScriptValue> args)
{
    // Starts as a default-made value. A native that raises before writing its result leaves it so,
    // and callers must check for an exception before following `obj`.
    ScriptValue result;
    fn(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    return result;
}

// The standard objects, made once per run of cases.
void Env()
{
    // A null constructor pointer is the mark for "not made yet", so the first case that calls this
    // pays for JS_Init and the later ones reuse the same objects.
    if (JS_ArrayConstructor == nullptr) JS_Init();
}

ScriptValue Element(const ScriptValue& array, ScriptValue key)
{
    // Starts unset rather than undefined, so a look-up that writes nothing differs from one that
    // answers undefined.
    ScriptValue out = ScriptValue::Unset();
    JS_GetElement(&array, &key, &out);
    return out;
}

// "len=N [e0,e1,...]" as the Node twin prints it.
std::string ShowArray(const ScriptValue& array)
{
    // After a throw, as with Array(-1), the value may never have been given an object, so nothing
    // below may touch `array.obj`.
    if (JS_ExceptionUnwinding) return "";
    // The length comes through the property, as script sees it, and each index below it is read,
    // holes included. std::stoi throws if the shown length is not a number.
    const std::string length = GetShown(array.obj, "length");
    std::string text = "len=" + length + " [";
    for (int32_t i = 0; i < std::stoi(length); ++i) text += (i > 0 ? "," : "") + Show(Element(array, Num(i)));
    return text + "]";
}

void SetLength(const ScriptValue& array, double length)
{
    // Goes through the ordinary property write, so shrinking and growing take the path that a
    // script's assignment to "length" takes.
    const ScriptValue value = Num(length);
    JS_Object_Put(array.obj, &value, "length", true);
}

std::string Construct(std::vector<ScriptValue> args)
{
    // The standard objects must exist before the constructor runs, because a case may be the first
    // thing to use them.
    Env();
    return ShowArray(Call(JS_Array_Construct, std::move(args)));
}

// Makes the Array that a script literal would make: the values become elements 0, 1, 2 and so on
// in the order given.
ScriptValue Literal(std::vector<ScriptValue> values)
{
    Env();
    return Call(JS_Builtin_NewArray, std::move(values));
}

// The results are compared with Node's as one list, so these cases must stay in the same order and
// under the same names as those in js_array_cases.js. The bodies only run when RunCases calls
// them.
std::vector<SJSCase> Cases()
{
    return {
        {"Array(3)", [] { return Construct({Num(3)}); }},
        {"new Array(3)", [] { return Construct({ScriptValue::FromInt32(3)}); }},
        {"Array(\"a\")", [] { return Construct({Text("a")}); }},
        {"Array(1, 2)", [] { return Construct({Num(1), Num(2)}); }},
        {"Array()", [] { return Construct({}); }},
        {"Array(-1)", [] { return Construct({Num(-1)}); }},
        {"Array(1.5)", [] { return Construct({Num(1.5)}); }},
        {"Array(2^32)", [] { return Construct({Num(4294967296.0)}); }},
        {"Array(true)", [] { return Construct({ScriptValue::FromBool(true)}); }},
        {"shrink then grow", [] {
             // Cutting five elements to two must really drop 3, 4 and 5: after growing back to 5,
             // indices 2 to 4 have to read as holes and not as the old values.
             const ScriptValue a = Literal({Num(1), Num(2), Num(3), Num(4), Num(5)});
             SetLength(a, 2);
             const std::string shrunk = ShowArray(a);
             SetLength(a, 5);
             return shrunk + " " + ShowArray(a);
         }},
        {"grow inside the capacity", [] {
             // A literal of two elements has eight slots reserved, so length 5 fits without a
             // larger store. Indices 2 to 4 must still read as never written.
             const ScriptValue a = Literal({Num(1), Num(2)});
             SetLength(a, 5);
             return ShowArray(a);
         }},
        {"element 10 of an empty array", [] {
             // The key is the text "10", which has to be taken as an index: the length becomes 11
             // and indices 0 to 9 stay holes.
             const ScriptValue a = Literal({});
             const ScriptValue one = Num(1);
             JS_Object_Put(a.obj, &one, "10", true);
             return ShowArray(a);
         }},
        {"reading past the length", [] { return Show(Element(Literal({Num(1), Num(2), Num(3)}), Num(7))); }},
        {"isArray", [] {
             // Needed here because the plain object is made before any call to Literal, which
             // would otherwise have set up the standard objects.
             Env();
             const ScriptValue plain = Obj(JS_MakePlainObject());
             // Four answers in order: a literal, a plain object, no argument at all, and an Array
             // from the constructor.
             return Show(Call(JS_Array_IsArray, {Literal({})})) + "," + Show(Call(JS_Array_IsArray, {plain})) + "," +
                    Show(Call(JS_Array_IsArray, {})) + "," +
                    Show(Call(JS_Array_IsArray, {Call(JS_Array_Construct, {Num(2)})}));
         }},
        {"keys of other kinds", [] {
             const ScriptValue a = Literal({Num(5), Num(6)});
             // Found through the prototype, since the Array has no such element. Only its typeof
             // is shown, because the text of a native function need not match Node's.
             ScriptValue push = Element(a, Text("push"));
             ScriptValue type = Call(JS_Builtin_TypeOf, {push});
             ScriptValue null;
             null.kind = KIND_NULL;
             // The number 1 and the text "1" must reach the same element, 6. Null, NaN and
             // Infinity name no element and must not be turned into some index.
             return Show(Element(a, Text("length"))) + " " + Show(type) + " " + Show(Element(a, null)) + " " +
                    Show(Element(a, Num(NAN))) + " " + Show(Element(a, Num(1))) + " " + Show(Element(a, Text("1"))) +
                    " " + Show(Element(a, Num(INFINITY)));
         }},
    };
}

// Gives the tests the object behind the elements, whose slot count, capacity and flags cannot be
// seen through script properties.
ZQObjectBase* StoreOfValue(const ScriptValue& array)
{
    return JS_Array_ElementStore(array.obj);
}

class JSArrayTest : public JSRuntimeTest {
protected:
    // The order matters: the base fixture comes first, then the hook that may rebuild the variable
    // tables, then a fresh global object, and JS_Init last because it works on all of these.
    void SetUp() override
    {
        JSRuntimeTest::SetUp();
        BeforeInit();
        // The objects these tests make live in C++ locals, which the
        // collector does not see.
        m_stress = GC_GetStressInterval();
        // With collections at allocations left on, an Array held only by a local could be freed in
        // the middle of a test.
        GC_SetStressInterval(0);
        // The old global object is kept aside and put back in TearDown, so what a test does to its
        // own global object does not reach the next one.
        m_global = GlobalObject;
        GlobalObject = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        JS_Init();
    }
    void TearDown() override
    {
        // Both saved values go back before the base fixture tears down, so that it finds the state
        // it set up.
        GC_SetStressInterval(m_stress);
        GlobalObject = m_global;
        JSRuntimeTest::TearDown();
    }
    // What a fixture sets up before the runtime starts.
    virtual void BeforeInit() {}

    // Runs a native with the array as its receiver.
    static void Put(const ScriptValue& array, const char* name, double value)
    {
        // The name decides what is written: "length" resizes the Array, while digits such as
        // "16777216" address an element.
        const ScriptValue v = Num(value);
        JS_Object_Put(array.obj, &v, name, true);
    }
    // The name of the pending exception, cleared; "" when none.
    static std::string TakeThrown()
    {
        // Gives the name and the message with a space between, as in "RangeError NoMessage".
        // Clearing the exception lets the next write in the same test be judged by itself.
        if (!JS_ExceptionInFlight) return "";
        // Both texts are read before the reset, while the pending exception still holds its
        // object.
        const std::string name = GetShown(JS_PendingException.obj, "name") + " " +
                                 GetShown(JS_PendingException.obj, "message");
        JS_ResetExceptions();
        return name;
    }

private:
    // The global object found by SetUp, held only to be restored.
    ZQObjectBase* m_global = nullptr;
    // The stress interval found by SetUp. Tests that change the interval set it back to 0
    // themselves; TearDown restores this value.
    int32_t m_stress = 0;
};

}  // namespace

TEST_F(JSArrayTest, AgreesWithNode)
{
    std::string failure;
    // An empty list means that Node gave no answers, and `failure` then says why. The assertion
    // stops the test there, since a comparison with nothing would tell little.
    const std::vector<std::string> expected = RunNodeCases("js_array_cases.js", &failure);
    ASSERT_FALSE(expected.empty()) << failure;
    // The cases' game names the variables afresh: they make their own
    // standard objects under its names.
    for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
    EXPECT_EQ(RunCases(Cases()), expected);
}

TEST_F(JSArrayTest, LiteralsReserveEightSlotsAndTheirElementsAreEnumerable)
{
    const ScriptValue a = Literal({Num(1), Text("x")});
    ZQObjectBase* store = StoreOfValue(a);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->slotCount, 2u);
    // The capacity is the larger of eight and the number of values: two values give 8 here, and
    // the ten values below give 10.
    EXPECT_EQ(store->slotCapacity, 8u);
    EXPECT_EQ(store->slots[0].flags, 7u);
    EXPECT_EQ(store->slots[1].flags, 7u);
    EXPECT_EQ(store->slots[2].Kind(), KIND_UNSET) << "slots past the count stay unset";
    std::vector<ScriptValue> ten(10, Num(0));
    EXPECT_EQ(StoreOfValue(Literal(ten))->slotCapacity, 10u);

    // Two arguments are elements, not a length. Their flags are 6 where a literal's are 7, so the
    // two ways of making an Array differ in the lowest attribute bit only.
    const ScriptValue constructed = Call(JS_Array_Construct, {Num(1), Num(2)});
    EXPECT_EQ(StoreOfValue(constructed)->slots[0].flags, 6u) << "the constructor stores with attributes 6";
    EXPECT_EQ(a.obj->prototype, JS_ArrayPrototype);
    const ScriptValue* companion = JS_PeekKey(a.obj, kJSKeyPrototype);
    ASSERT_NE(companion, nullptr);
    // The constructor seen through the companion is the Array itself, hence "object" and not
    // "function".
    EXPECT_EQ(GetShown(companion->obj, "constructor"), "object");
    SJSView length;
    // "length" is an own property held as an accessor pair, so its value is worked out on reading
    // and is not a number stored in the map.
    JS_GetOwnProperty(a.obj, &length.value, "length");
    EXPECT_TRUE(JS_IsAccessorPair(&length.value));
    EXPECT_EQ(length.value.flags, 6u);
}

// A new Array's map holds "length", the companion and the element store
// in the slot order adding them one at a time gives (what listings and the
// collector walk), with their attributes; made again after the model is
// dropped, and with a collection at every allocation, it is the same.
TEST_F(JSArrayTest, NewArraysHoldTheirThreeKeysAsAddedOneByOne)
{
    Env();
    // The first pass makes Arrays without forced collections, the second with one at every
    // allocation; both must give the same map.
    for (const int32_t stress : {0, 1}) {
        // After the drop, round 0 has to make its Array without a model, while round 1 can use
        // what round 0 left behind. The same checks cover both.
        JS_Array_ResetModel();
        for (int32_t round = 0; round < 2; ++round) {
            // Only while it is made: afterwards the Array lives in a local.
            GC_SetStressInterval(stress);
            ScriptValue a;
            // The 3 is a capacity and not a length: the checks below expect three slots, a count
            // of 0 and a "length" of 0.
            ZQObjectBase* store = JS_NewArrayObjectStore(&a, 3);
            GC_SetStressInterval(0);
            ASSERT_NE(store, nullptr);
            ASSERT_EQ(a.Kind(), KIND_OBJECT);
            // The key of "length" is looked up by name because it is a variable slot handed out at
            // run time. It must lie above kJSKeyElements so that it cannot fall on that reserved
            // key.
            const int32_t lengthKey = Code_Variable_FindSlot(a.obj, "length");
            ASSERT_GT(lengthKey, kJSKeyElements);
            // The reference map needs the same capacity as a real object's map, because the place
            // of a key in a hash map depends on it. The values are null since only the order of
            // the keys is compared.
            CPropertyMap oneByOne(kObjectPropertyMapSlots);
            for (int32_t key : {lengthKey, kJSKeyPrototype, kJSKeyElements}) oneByOne.Insert(key, nullptr);
            std::vector<int32_t> expected;
            oneByOne.ForEach([&expected](int32_t key, ScriptValue*) { expected.push_back(key); });
            ASSERT_NE(a.obj->properties, nullptr);
            EXPECT_EQ(a.obj->properties->Capacity(), kObjectPropertyMapSlots);
            EXPECT_TRUE(a.obj->properties->Validate());
            std::vector<int32_t> keys;
            // Walks the real map in slot order. Comparing the lists unsorted is the point, as a
            // map with the right keys in other slots would list them differently.
            a.obj->properties->ForEach([&keys](int32_t key, ScriptValue*) { keys.push_back(key); });
            EXPECT_EQ(keys, expected) << "stress " << stress << " round " << round;

            const ScriptValue* companion = JS_PeekKey(a.obj, kJSKeyPrototype);
            ASSERT_NE(companion, nullptr);
            ASSERT_EQ(companion->Kind(), KIND_OBJECT);
            EXPECT_EQ(companion->flags, 0u);
            EXPECT_EQ(companion->obj->prototype, JS_ObjectPrototype);
            ScriptValue constructor = ScriptValue::Unset();
            JS_Object_Get(companion->obj, &constructor, "constructor");
            // The kind is tested first so that a value of another kind compares as null and fails
            // here, instead of having its `obj` read.
            EXPECT_EQ(constructor.Kind() == KIND_OBJECT ? constructor.obj : nullptr, a.obj);
            EXPECT_EQ(StoreOfValue(a), store);
            EXPECT_EQ(JS_PeekKey(a.obj, kJSKeyElements)->flags, 0u);
            EXPECT_EQ(store->slotCount, 0u);
            EXPECT_EQ(store->slotCapacity, 3u);
            SJSView length;
            JS_GetOwnProperty(a.obj, &length.value, "length");
            EXPECT_TRUE(JS_IsAccessorPair(&length.value));
            EXPECT_EQ(length.value.flags, 6u);
            EXPECT_EQ(GetShown(a.obj, "length"), "0");
        }
    }
}

TEST_F(JSArrayTest, TheEmptyNameReadsElementZero)
{
    const ScriptValue a = Literal({Text("first"), Text("second")});
    // The empty name is tried both as a property name and as an element key, since the two go in
    // through different functions and must agree.
    EXPECT_EQ(GetShown(a.obj, ""), "first");
    EXPECT_EQ(Show(Element(a, Text(""))), "first");
    EXPECT_EQ(Show(Element(a, Num(1.9))), "second") << "a number key is truncated";
    // A negative number is no index, and an undefined key is not treated like the empty text:
    // neither may fall back to element 0.
    EXPECT_EQ(Show(Element(a, Num(-1))), "undefined");
    ScriptValue undefined;
    EXPECT_EQ(Show(Element(a, undefined)), "undefined");
}

TEST_F(JSArrayTest, NewLCLArrayMakesAnEngineArray)
{
    const ScriptValue made = Call(JS_Builtin_NewLCLArray, {Num(4), Text("b"), Num(6)});
    // The result is the engine's own array kind and not a script object, so it is read with
    // Array_GetElement instead of the property functions.
    ASSERT_EQ(made.Kind(), KIND_ARRAY);
    ScriptValue element;
    // Array_GetElement takes a pointer it could write through, so it gets a copy of the const
    // value.
    ScriptValue copy = made;
    ASSERT_TRUE(Array_GetElement(&element, &copy, 1));
    EXPECT_EQ(Show(element), "b");
    ASSERT_TRUE(Array_GetElement(&element, &copy, 2));
    EXPECT_EQ(element.real, 6.0);
    EXPECT_EQ(Call(JS_Builtin_NewLCLArray, {}).Kind(), KIND_ARRAY);
}

// Sizes script code chooses never reach the allocator past the limit:
// each raises RangeError "NoMessage" and leaves everything as it was.
TEST_F(JSArrayTest, SizesPastTheLimitRaiseRangeErrorAndChangeNothing)
{
    // A value set beforehand shows whether the failing constructor wrote to its result: 99 must
    // still be there after the throw.
    ScriptValue result = Num(99);
    // This is 2^32 - 1, a length the language itself allows, so it is the element limit that
    // refuses it.
    ScriptValue huge = Num(4294967295.0);
    JS_Array_Construct(&result, nullptr, nullptr, 1, &huge);
    EXPECT_EQ(TakeThrown(), "RangeError NoMessage");
    EXPECT_EQ(Show(result), "99") << "the result stays as it was";
    // The same check for a length given as a 64-bit integer. The limit is widened before 1 is
    // added, so the sum cannot overflow 32 bits.
    ScriptValue bigInt = ScriptValue::FromInt64(int64_t(kJSElementLimit) + 1);
    JS_Array_Construct(&result, nullptr, nullptr, 1, &bigInt);
    EXPECT_EQ(TakeThrown(), "RangeError NoMessage");

    const ScriptValue a = Literal({Num(1), Num(2)});
    // One length far too large, one negative and one just past the limit. After each the Array
    // must keep its two elements and its eight reserved slots.
    for (double length : {4294967295.0, -1.0, double(kJSElementLimit) + 1}) {
        Put(a, "length", length);
        EXPECT_EQ(TakeThrown(), "RangeError NoMessage") << length;
        EXPECT_EQ(ShowArray(a), "len=2 [1,2]") << length;
        EXPECT_EQ(StoreOfValue(a)->slotCapacity, 8u);
    }
    // The first index is the largest 32-bit signed integer, whose length, index + 1, would
    // overflow that type. The second is the lowest index that is refused.
    for (const char* index : {"2147483647", "16777216"}) {
        Put(a, index, 1);
        EXPECT_EQ(TakeThrown(), "RangeError NoMessage") << index;
        EXPECT_EQ(ShowArray(a), "len=2 [1,2]") << index;
    }
    // Index 16777215 needs length 16777216, which is the limit itself and still allowed.
    Put(a, "16777215", 1);
    EXPECT_EQ(TakeThrown(), "") << "the last element below the limit is stored";
    EXPECT_EQ(GetShown(a.obj, "length"), "16777216");
    // Emptied before ShowArray is called, which would otherwise read more than sixteen million
    // elements one by one.
    Put(a, "length", 0);
    EXPECT_EQ(StoreOfValue(a)->slots, nullptr) << "length 0 frees the slots";
    EXPECT_EQ(ShowArray(a), "len=0 []");
}

TEST_F(JSArrayTest, LockedArraysRefuseElementWrites)
{
    const ScriptValue a = Literal({Num(1)});
    // Clearing the flag directly blocks new elements only and leaves the attributes of element 0
    // alone, unlike a freeze.
    a.obj->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    Put(a, "0", 5);
    // Index 1 does not exist yet, so this write would add an element and is the one refused. The 5
    // shown below proves that the write before it went through.
    Put(a, "1", 6);
    EXPECT_EQ(TakeThrown(), "TypeError NoMessage");
    EXPECT_EQ(ShowArray(a), "len=1 [5]") << "an existing element is still writable";
    // With no attributes left the element is not writable, so even an existing index now refuses
    // the write and keeps 5.
    StoreOfValue(a)->slots[0].flags = 0;
    Put(a, "0", 7);
    EXPECT_EQ(TakeThrown(), "TypeError NoMessage");
    EXPECT_EQ(ShowArray(a), "len=1 [5]");
}

// ------------------------------------------------------- the companion ---

namespace {

// Key 0 of this world is named "zero", as a game's first instance variable
// names it: script code reaches an Array's companion as a.zero.
class JSCompanionTest : public JSArrayTest {
protected:
    void BeforeInit() override
    {
        // The variable tables are emptied and started again so that slot 0 is free for the name
        // "zero". This has to happen before JS_Init, which runs later in SetUp.
        Code_Variable_Free();
        Code_Variable_Init(0, 2);
        Code_Variable_Define("zero", kVariableScopeInstance, 0);
        JS_ObjectPrototype = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        JS_InitErrorTypes(nullptr);
    }

    // A literal [1, 2]; with the companion made first when asked.
    static ZQObjectBase* NewArray(bool madeFirst)
    {
        ScriptValue elements[2] = {Num(1), Num(2)};
        ScriptValue a;
        JS_Builtin_NewArray(&a, nullptr, nullptr, 2, elements);
        // The result is not needed: looking the key up is what makes the companion.
        if (madeFirst) JS_PeekKey(a.obj, kJSKeyPrototype);
        // Returned as a bare pointer that no root holds, so a caller that lets the collector run
        // must keep the Array alive.
        return a.obj;
    }
    static bool Deferred(ZQObjectBase* array)
    {
        // FindAsIs reads the cell without making the companion. An ordinary Find would make it and
        // so spoil the very state being asked about.
        return ObjectHeap_IsDeferred(*array->properties->FindAsIs(kJSKeyPrototype));
    }
};

// "companion flags F" when the value is the Array's companion (a plain
// object of class "Object" whose prototype is Object.prototype and whose
// "constructor" is the Array), else what it is.
std::string Describe(ZQObjectBase* array, const ScriptValue* value)
{
    if (value == nullptr) return "none";
    // Tested before the kind is looked at, so that a companion not yet made is reported as such
    // and not as a value.
    if (ObjectHeap_IsDeferred(value)) return "deferred";
    if (value->Kind() != KIND_OBJECT) return Show(*value);
    ZQObjectBase* object = value->obj;
    ScriptValue constructor = ScriptValue::Unset();
    JS_Object_Get(object, &constructor, "constructor");
    // All of these must hold, so a look-alike with another prototype, class or constructor is
    // reported as "other object". The class name is checked for null before strcmp reads it.
    const bool companion = object->prototype == JS_ObjectPrototype && object->className != nullptr &&
                           strcmp(object->className, "Object") == 0 && !JS_IsFunctionObject(object) &&
                           constructor.Kind() == KIND_OBJECT && constructor.obj == array;
    return (companion ? "companion flags " : "other object flags ") + std::to_string(value->flags);
}

std::string Joined(const ScriptValue& listing)
{
    // Reads the listing's slots directly, in order, so the check does not depend on the element
    // reads under test. A value that is no Array gives a fixed text instead of a crash.
    ZQObjectBase* store = listing.Kind() == KIND_OBJECT ? JS_Array_ElementStore(listing.obj) : nullptr;
    if (store == nullptr) return "(no Array)";
    std::string text;
    for (uint32_t i = 0; i < store->slotCount; ++i) text += (i > 0 ? "," : "") + Show(store->slots[i]);
    return text;
}

std::string Thrown()
{
    // The leading space lets callers append the result: "false" becomes "false TypeError", and
    // stays "false" when nothing was thrown.
    if (!JS_ExceptionInFlight) return "";
    const std::string name = GetShown(JS_PendingException.obj, "name");
    JS_ResetExceptions();
    return " " + name;
}

// A reader of an Array's key 0 and whether it makes the companion (a look-up
// by key or name) or leaves it deferred (a walk, which lists no key 0 of an
// Array, and the collector).
struct SCompanionReader {
    const char* name;
    // True when the read leaves the companion made. The test compares it with the state of the
    // cell after the read.
    bool makes;
    std::function<std::string(ZQObjectBase*)> read;
    // One answer for both runs, since a reader may not show whether the companion existed
    // beforehand.
    const char* expected;
};

std::vector<SCompanionReader> CompanionReaders()
{
    // Natives of the prototype get the Array as their receiver, while those of the Object
    // constructor get null and take the Array as an argument. The readers copy this helper because
    // they run after the function has returned.
    const auto native = [](TBuiltinFunction fn, ZQObjectBase* self, std::vector<ScriptValue> args) {
        ScriptValue result;
        fn(&result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), int32_t(args.size()),
           args.data());
        return result;
    };
    return {
        {"the map's look-up (bytecode reads and writes)", true,
         [](ZQObjectBase* a) { return Describe(a, *a->properties->Find(kJSKeyPrototype)); }, "companion flags 0"},
        {"JS_PeekKey", true, [](ZQObjectBase* a) { return Describe(a, JS_PeekKey(a, kJSKeyPrototype)); },
         "companion flags 0"},
        {"JS_KeyCell", true, [](ZQObjectBase* a) { return Describe(a, JS_KeyCell(a, kJSKeyPrototype)); },
         "companion flags 0"},
        {"GetVariableRef (compiled code)", true,
         [](ZQObjectBase* a) { return Describe(a, a->GetVariableRef(kJSKeyPrototype)); }, "companion flags 0"},
        {"GetPropertyByName", true, [](ZQObjectBase* a) { return Describe(a, a->GetPropertyByName("zero")); },
         "companion flags 0"},
        {"HasOwnProperty", true, [](ZQObjectBase* a) { return std::string(a->HasOwnProperty("zero") ? "yes" : "no"); },
         "yes"},
        {"own property", true,
         [](ZQObjectBase* a) {
             SJSView own;
             JS_GetOwnProperty(a, &own.value, "zero");
             return Describe(a, &own.value);
         },
         "companion flags 0"},
        {"own property by key", true,
         [](ZQObjectBase* a) {
             SJSView own;
             JS_GetOwnPropertyByKey(a, &own.value, "zero", kJSKeyPrototype);
             return Describe(a, &own.value);
         },
         "companion flags 0"},
        {"[[Get]]", true,
         [](ZQObjectBase* a) {
             ScriptValue out = ScriptValue::Unset();
             JS_Object_Get(a, &out, "zero");
             return Describe(a, &out);
         },
         "companion flags 0"},
        {"hasOwnProperty and propertyIsEnumerable", true,
         [native](ZQObjectBase* a) {
             return Show(native(JS_ObjectProto_HasOwnProperty, a, {Text("zero")})) + " " +
                    Show(native(JS_ObjectProto_PropertyIsEnumerable, a, {Text("zero")}));
         },
         "true 0"},
        {"getOwnPropertyDescriptor", true,
         [native](ZQObjectBase* a) {
             const ScriptValue d = native(JS_Object_GetOwnPropertyDescriptor, nullptr, {Obj(a), Text("zero")});
             if (d.Kind() != KIND_OBJECT) return Show(d);
             ScriptValue value = ScriptValue::Unset();
             JS_Object_Get(d.obj, &value, "value");
             // The flags of 7 belong to the "value" property of the descriptor object. The
             // companion's own attributes are the three answers after it, all false.
             return Describe(a, &value) + " " + GetShown(d.obj, "writable") + " " + GetShown(d.obj, "enumerable") +
                    " " + GetShown(d.obj, "configurable");
         },
         "companion flags 7 false false false"},
        {"delete", true,
         [](ZQObjectBase* a) {
             ScriptValue out;
             // Deleting fails because the companion is not configurable. Without the strict flag
             // the answer is just false, and the companion must still be there afterwards.
             JS_DeleteProperty(a, &out, "zero", false);
             return Show(out) + " " + Describe(a, JS_PeekKey(a, kJSKeyPrototype));
         },
         "false companion flags 0"},
        {"delete in strict code", true,
         [](ZQObjectBase* a) {
             ScriptValue out;
             JS_DeleteProperty(a, &out, "zero", true);
             return Show(out) + Thrown();
         },
         "false TypeError"},
        {"defineProperty", true,
         [](ZQObjectBase* a) {
             ScriptValue five = Desc(Num(5), kJSAttributesAll);
             // Redefining the property is refused with answer 0, and the last argument, false,
             // keeps it from raising.
             const int32_t answer = JS_DefineOwnProperty(a, "zero", &five, false);
             return std::to_string(answer) + " " + Describe(a, JS_PeekKey(a, kJSKeyPrototype));
         },
         "0 companion flags 0"},
        {"[[Put]]", true,
         [](ZQObjectBase* a) {
             const ScriptValue five = Num(5);
             JS_Object_Put(a, &five, "zero", true);
             return Thrown() + " " + Describe(a, JS_PeekKey(a, kJSKeyPrototype));
         },
         " TypeError companion flags 0"},
        {"getOwnPropertyNames", false,
         [native](ZQObjectBase* a) { return Joined(native(JS_Object_GetOwnPropertyNames, nullptr, {Obj(a)})); },
         "0,1,length"},
        {"Object.keys", false, [native](ZQObjectBase* a) { return Joined(native(JS_Object_Keys, nullptr, {Obj(a)})); },
         "0,1"},
        {"for-in", false,
         [](ZQObjectBase* a) {
             ScriptValue object = Obj(a);
             ScriptValue it;
             JS_Builtin_ForInIterator(&it, nullptr, nullptr, 1, &object);
             std::string names;
             // Each turn fetches the next name and then tests it; the first result that is not a
             // string ends the walk.
             for (ScriptValue name; (JS_Builtin_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &it),
                                     name.Kind() == KIND_STRING);)
                 names += (names.empty() ? "" : ",") + Show(name);
             JS_Builtin_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &it);
             return names;
         },
         "0,1"},
        {"JSON members", false,
         [](ZQObjectBase* a) {
             const ScriptValue object = Obj(a);
             std::vector<SJsonMember> members;
             JS_ObjectToJson(&object, &members);
             std::string names;
             for (const SJsonMember& m : members) names += (names.empty() ? "" : ",") + Show(m.name);
             return names;
         },
         "0,1"},
        {"freeze and isFrozen", false,
         [native](ZQObjectBase* a) {
             // The companion's attributes are already 0, so freezing has nothing to change on it
             // and need not make it.
             native(JS_Object_Freeze, nullptr, {Obj(a)});
             return Show(native(JS_Object_IsFrozen, nullptr, {Obj(a)}));
         },
         "true"},
        {"seal and isSealed", false,
         [native](ZQObjectBase* a) {
             native(JS_Object_Seal, nullptr, {Obj(a)});
             return Show(native(JS_Object_IsSealed, nullptr, {Obj(a)}));
         },
         "true"},
        {"a copy of the properties", true,
         [](ZQObjectBase* a) {
             ZQObjectBase* copy = JS_MakePlainObject();
             copy->CopyPropertiesFrom(a);
             // Both cells are read as they are after the copy. They must point to one object,
             // whose constructor is still the first Array: a copy that carried over the deferred
             // state could make a second companion.
             const bool shared = *copy->properties->FindAsIs(kJSKeyPrototype) != nullptr &&
                                 (*copy->properties->FindAsIs(kJSKeyPrototype))->obj ==
                                     (*a->properties->FindAsIs(kJSKeyPrototype))->obj;
             return std::string(shared ? "shared " : "not shared ") + Describe(a, JS_PeekKey(copy, kJSKeyPrototype));
         },
         "shared companion flags 0"},
        {"a collection", false,
         [](ZQObjectBase* a) {
             GC_Enabled = true;
             {
                 // The root keeps the Array through the collection. It may end right after, as the
                 // collector is switched off again before the Array is next used.
                 CJSRoot kept(a);
                 GC_Collect(nullptr);
             }
             GC_Enabled = false;
             return std::string(ObjectHeap_Validate() ? "valid " : "invalid ") + GetShown(a, "length");
         },
         "valid 2"},
    };
}

}  // namespace

// Every reader of a new Array's key 0 answers what it answers with the
// companion made first: the look-ups make it, walks leave it deferred; and
// a look-up after any of them finds the companion.
TEST_F(JSCompanionTest, EveryReaderOfKeyZeroSeesTheCompanionAsIfMadeFirst)
{
    // The cases reach the companion by the name "zero", so they mean something only if that name
    // really maps to key 0.
    ASSERT_EQ(JS_NameKey(nullptr, "zero"), kJSKeyPrototype);
    for (const SCompanionReader& reader : CompanionReaders()) {
        for (const bool madeFirst : {false, true}) {
            // Every reader gets a new Array for each run, since some of them freeze, seal or try
            // to change it.
            ZQObjectBase* a = NewArray(madeFirst);
            ASSERT_EQ(Deferred(a), !madeFirst) << reader.name;
            EXPECT_EQ(reader.read(a), reader.expected) << reader.name << (madeFirst ? ", made first" : "");
            // The companion may still be deferred only if it started that way and the reader is a
            // walk. This is checked before the JS_PeekKey below, which makes it.
            EXPECT_EQ(Deferred(a), !madeFirst && !reader.makes) << reader.name;
            EXPECT_EQ(Describe(a, JS_PeekKey(a, kJSKeyPrototype)), "companion flags 0") << reader.name;
            // Also clears anything left pending, so one reader's exception cannot show up in the
            // next one's answer.
            EXPECT_EQ(Thrown(), "") << reader.name;
        }
    }
}

// The companion is made with a collection at every registration: the
// Array survives its making though only a C++ local holds it, and the
// companion then survives collections while the Array is kept.
TEST_F(JSCompanionTest, MakingTheCompanionUnderStressKeepsTheArray)
{
    ZQObjectBase* a = NewArray(false);
    GC_Enabled = true;
    // Switched on after the Array exists, so the forced collections fall on the making of the
    // companion alone.
    GC_SetStressInterval(1);
    EXPECT_EQ(Describe(a, JS_PeekKey(a, kJSKeyPrototype)), "companion flags 0");
    GC_SetStressInterval(0);
    // Kept to compare identity: after the collection the cell must hold this same object, not a
    // new one made in its place.
    const ZQObjectBase* companion = JS_PeekKey(a, kJSKeyPrototype)->obj;
    {
        CJSRoot kept(a);
        GC_Collect(nullptr);
    }
    EXPECT_EQ(JS_PeekKey(a, kJSKeyPrototype)->obj, companion);
    EXPECT_EQ(Describe(a, JS_PeekKey(a, kJSKeyPrototype)), "companion flags 0");
    EXPECT_EQ(GetShown(a, "length"), "2");
    EXPECT_TRUE(ObjectHeap_Validate());
    GC_FreeAllObjects();
}

// A dead Array's map, kept whole with its cells, is the next Array's: that
// Array reads its own length and elements and makes a companion of its own
// on first need, whether or not the dead one had made its companion.
TEST_F(JSCompanionTest, TheNextArrayTakesADeadArraysMapAndReadsAsNew)
{
    for (const bool madeFirst : {false, true}) {
        ZQObjectBase* a = NewArray(madeFirst);
        // Only compared as an address after the Array is freed, never followed.
        const CPropertyMap* map = a->properties;
        ZQObjectBase::Free(a);
        // Three other values, where the dead Array had 1 and 2, so a length or element left over
        // in the reused map would show.
        ScriptValue three[3] = {Num(7), Num(8), Num(9)};
        ScriptValue b;
        JS_Builtin_NewArray(&b, nullptr, nullptr, 3, three);
        EXPECT_EQ(b.obj->properties, map) << madeFirst;
        // Deferred again even when the dead Array had made its companion; otherwise the new Array
        // could hand out one whose constructor is the dead Array.
        EXPECT_TRUE(Deferred(b.obj)) << madeFirst;
        EXPECT_EQ(GetShown(b.obj, "length"), "3") << madeFirst;
        EXPECT_EQ(JS_Array_ElementStore(b.obj)->slotCount, 3u) << madeFirst;
        EXPECT_EQ(Show(JS_Array_ElementStore(b.obj)->slots[2]), Show(Num(9))) << madeFirst;
        EXPECT_EQ(Describe(b.obj, JS_PeekKey(b.obj, kJSKeyPrototype)), "companion flags 0") << madeFirst;
        EXPECT_TRUE(ObjectHeap_Validate()) << madeFirst;
        ZQObjectBase::Free(b.obj);
    }
}

// A dead Array asked for "dispose" under key 0 (its companion, no
// function) calls nothing and makes nothing on its way out.
TEST_F(JSCompanionTest, ADeadArraysDisposeLookUpUnderKeyZeroMakesNothing)
{
    for (const bool madeFirst : {false, true}) {
        ZQObjectBase* a = NewArray(madeFirst);
        // Counted after the Array is made, and after its companion too when that was made first.
        const int32_t live = GlobalObjectTable.count;
        int32_t key = kJSKeyPrototype;
        ZQObjectBase::Free(a, &key);
        // Exactly one object fewer: the Array is gone, a companion made earlier is not freed with
        // it, and none was made during the look-up.
        EXPECT_EQ(GlobalObjectTable.count, live - 1) << madeFirst;
        EXPECT_EQ(Thrown(), "") << madeFirst;
        EXPECT_TRUE(ObjectHeap_Validate()) << madeFirst;
    }
}
