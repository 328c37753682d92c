// The property model and property access where the runtime keeps its own
// rules: undefined counts as absent, index names of Array and Arguments
// objects, names past the index range, element stores, SameValue.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "JSTestSupport.h"

using namespace jstest;

namespace {

constexpr uint32_t E = VALUE_FLAG_ENUMERABLE;
constexpr uint32_t C = VALUE_FLAG_CONFIGURABLE;
constexpr uint32_t W = VALUE_FLAG_WRITABLE;

// The descriptor is taken by value, so a test can pass a temporary and its address stays valid for
// the call.
int32_t Define(ZQObjectBase* o, const char* name, ScriptValue descriptor, bool throwFlag = false)
{
    return JS_DefineOwnProperty(o, name, &descriptor, throwFlag);
}

// The answer is turned into text so that a result that is no boolean shows up as "?" instead of
// passing for false.
std::string Delete(ZQObjectBase* o, const char* name, bool strict = false)
{
    ScriptValue out;
    JS_DeleteProperty(o, &out, name, strict);
    return out.Kind() == KIND_BOOL ? (out.real != 0 ? "true" : "false") : "?";
}

// Reads the slot itself, past any hook or name lookup, so "undefined" in a gap and "unset" in a
// spare slot can be told apart. The bound is the capacity, not the count, because one test looks
// above the count. i must not be negative.
std::string Element(ZQObjectBase* array, int32_t i)
{
    ZQObjectBase* store = StoreOf(array);
    return i < int32_t(store->slotCapacity) ? Show(store->slots[i]) : "none";
}

}  // namespace

using JSPropertyModelTest = JSRuntimeTest;

TEST_F(JSPropertyModelTest, AnUndefinedValueCountsAsAbsent)
{
    ZQObjectBase* o = JS_MakePlainObject();
    // With no attribute set, an ordinary property could not be changed again. Since the value is
    // undefined, the next definition finds no property and creates x afresh with 5.
    EXPECT_EQ(Define(o, "x", Desc(ScriptValue(), 0)), kJSDefineDone);
    EXPECT_EQ(Define(o, "x", Desc(Num(5), 0)), kJSDefineDone) << "redefined although neither configurable nor writable";
    EXPECT_EQ(GetShown(o, "x"), "5");
    EXPECT_EQ(Define(o, "y", Desc(ScriptValue(), 0)), kJSDefineDone);
    // From here no new property may be added. y was defined, but as undefined, so giving it 1
    // counts as adding it. x holds 5 and counts as present.
    o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_EQ(Define(o, "y", Desc(Num(1), 7), false), kJSDefineRefused) << "absent on a non-extensible object";
    EXPECT_EQ(Define(o, "y", Desc(Num(1), 7), true), kJSDefineRefusedThrow);
    EXPECT_FALSE(JS_ExceptionInFlight) << "a refusal raises nothing itself";
    EXPECT_EQ(Define(o, "x", Desc(Num(5), 0)), kJSDefineDone) << "nothing changes";
}

TEST_F(JSPropertyModelTest, AnUnchangedDefinitionWritesNothing)
{
    ZQObjectBase* o = JS_MakePlainObject();
    const ScriptValue text = Text("kept");
    Define(o, "s", Desc(text, E | W));
    // The address of the stored text is kept because comparing bytes could not tell a skipped
    // write from a rewrite with equal text.
    RefCountedString* stored = JS_PeekKey(o, Code_Variable_FindSlot(o, "s"))->str;
    const ScriptValue same = Text("kept");
    EXPECT_EQ(Define(o, "s", Desc(same, E | W)), kJSDefineDone);
    EXPECT_EQ(JS_PeekKey(o, Code_Variable_FindSlot(o, "s"))->str, stored) << "the same bytes: not written";
    EXPECT_EQ(same.str->refCount, 1);
}

TEST_F(JSPropertyModelTest, SameValueTellsNaNAndSignedZeros)
{
    // Unlike ==, NaN equals itself and 0.0 differs from -0.0. The kind counts as well, so a real 1
    // and an int32 1 are not the same.
    const struct {
        ScriptValue a, b;
        bool same;
    } cases[] = {
        {Num(NAN), Num(NAN), true},       {Num(NAN), Num(1), false},          {Num(1), Num(NAN), false},
        {Num(0.0), Num(-0.0), false},     {Num(2), Num(2), true},             {Text("a"), Text("a"), true},
        {Text("a"), Text("b"), false},    {ScriptValue(), ScriptValue(), true}, {Num(1), ScriptValue::FromInt32(1), false},
        {ScriptValue::FromInt64(3), ScriptValue::FromInt64(3), true},
    };
    for (const auto& c : cases) EXPECT_EQ(JS_SameValue(&c.a, &c.b), c.same) << Show(c.a) << " / " << Show(c.b);
}

TEST_F(JSPropertyModelTest, IndexNamesOfArraysAndArguments)
{
    ZQObjectBase* a = MakeArray({10, 11, 12}, 4);
    // Neither name is an index, so both live as named properties beside the elements. They differ
    // only in the configurable bit, which decides their two answers in the table.
    Define(a, "1a", Desc(Num(1), C));
    Define(a, "-1", Desc(Num(1), 0));
    // The rows run in order on one array, so a row that must leave an element alone comes before
    // the row that clears it. 18446744073709551617 is 2^64 + 1 and would wrap to 1 in 64 bits;
    // 4294967298 is 2^32 + 2 and would wrap to 2 in 32 bits. "3" equals the element count and is
    // refused, while "0002" is read as index 2.
    const struct {
        const char* name;
        const char* answer;
        int32_t element;     // checked afterwards, -1: none
        const char* shown;
    } cases[] = {
        {"18446744073709551617", "true", 1, "11"},  // past the range: never element 1
        {"3", "false", -1, ""},
        {"1", "true", 1, "undefined"},
        {"1a", "true", -1, ""},               // configurable: through the name path
        {"-1", "false", -1, ""},              // not configurable
        {"", "true", 0, "10"},                // no index: the name path
        {"4294967298", "true", 2, "12"},
        {"0002", "true", 2, "undefined"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Delete(a, c.name), c.answer) << c.name;
        if (c.element >= 0) {
            EXPECT_EQ(Element(a, c.element), c.shown) << c.name;
        }
    }
    EXPECT_EQ(StoreOf(a)->slotCount, 3u) << "deletes never shorten the store";
    EXPECT_EQ(Delete(a, "-1", true), "false");
    EXPECT_TRUE(JS_ExceptionInFlight) << "strict: a TypeError";

    // An Arguments object built by hand: the class name marks it, and a store of two slots hangs
    // under the elements key. "2" is the first index past that store.
    ZQObjectBase* args = JS_MakePlainObject();
    args->className = "Arguments";
    ZQObjectBase* store = ZQObjectBase::Alloc(2, KIND_UNSET, false);
    *JS_KeyCell(store, 0) = Text("first");
    *JS_KeyCell(args, kJSKeyElements) = Obj(store);
    EXPECT_EQ(Delete(args, "0"), "true");
    EXPECT_EQ(Show(*JS_KeyCell(store, 0)), "undefined");
    EXPECT_EQ(Delete(args, "2"), "false");
}

TEST_F(JSPropertyModelTest, HooksComeFromTheNearestOnTheChain)
{
    ZQObjectBase* base = JS_MakePlainObject();
    // Allocated directly instead of through JS_MakePlainObject, so it has no hooks and the read
    // must take them from base, while the property itself is its own.
    ZQObjectBase* bare = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    bare->prototype = base;
    bare->AddRealProperty("own", 3, 7);
    ScriptValue out = ScriptValue::Unset();
    JS_Object_GetProperty(bare, &out, "own");
    EXPECT_EQ(Show(out), "3") << "an object without hooks of its own is read through its prototype's";

    // The value is written straight into the slot array and not entered in the property map, which
    // is why the default hook finds nothing.
    ZQObjectBase* slotted = ZQObjectBase::Alloc(64, KIND_UNSET, true);
    const int32_t key = Code_Variable_FindOrAddSlot(slotted, "in a slot");
    ASSERT_LT(key, 64);
    slotted->slots[key] = Num(1);
    ScriptValue view;
    JS_DefaultGetOwnProperty(slotted, &view, "in a slot");
    out = view;
    EXPECT_EQ(out.Kind(), KIND_UNSET) << "the default hook reads the property map only";
}

TEST_F(JSPropertyModelTest, GetAndPutEdges)
{
    ZQObjectBase* p = JS_MakePlainObject();
    ZQObjectBase* o = JS_MakePlainObject();
    o->prototype = p;
    EXPECT_EQ(GetShown(o, "missing"), "unset");
    Define(p, "inherited", Desc(Num(1), E | C | W));
    // The inherited property is writable, so a put through o is allowed even though it adds an own
    // copy to an object that takes no new names. A name found nowhere on the chain, such as
    // "fresh", is refused.
    o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_TRUE(JS_Object_CanPut(o, "inherited"));
    const ScriptValue five = Num(5);
    JS_Object_Put(o, &five, "inherited", true);
    ScriptValue own;
    JS_GetOwnProperty(o, &own, "inherited");
    EXPECT_EQ(Show(own), "5") << "an own copy on the non-extensible object";
    EXPECT_EQ(own.flags, 7u);
    EXPECT_EQ(GetShown(p, "inherited"), "1");
    EXPECT_FALSE(JS_Object_CanPut(o, "fresh"));
    // Without the throw flag the refused put is dropped silently; with it the same put raises a
    // TypeError.
    JS_Object_Put(o, &five, "fresh", false);
    EXPECT_FALSE(JS_ExceptionInFlight);
    JS_Object_Put(o, &five, "fresh", true);
    EXPECT_TRUE(JS_ExceptionInFlight);
    EXPECT_STREQ(Error_GetLastError(), "Unable to find a handler for exception TypeError: NoMessage\n\n");
}

// Names are looked up by the address of their text first: another text at
// the same address, or a name given another slot, must not find the old key.
TEST_F(JSPropertyModelTest, NamesFindTheirKeyWhateverTheirAddressHeld)
{
    ZQObjectBase* o = JS_MakePlainObject();
    // One buffer gives one address that holds different texts over time; a lookup trusting the
    // address alone would return alpha's key for beta.
    char name[16] = "alpha";
    const ScriptValue one = Num(1), two = Num(2), text = Text("t");
    JS_Object_Put(o, &one, name, false);
    strcpy(name, "beta");
    EXPECT_EQ(GetShown(o, name), "unset") << "beta read as alpha";
    JS_Object_Put(o, &two, name, false);
    JS_Object_Put(o, &text, "alpha", false);
    EXPECT_EQ(GetShown(o, "beta"), "2");
    EXPECT_EQ(GetShown(o, "alpha"), "t");
    strcpy(name, "alpha");
    EXPECT_EQ(JS_NameKey(o, name), Code_Variable_FindSlot(o, "alpha"));
    EXPECT_EQ(text.str->refCount, 2) << "the fast write keeps references";

    // Registers alpha again under a key 100 above beta's, so a stale cached key cannot match by
    // chance. The earlier value was written under the old key, which is why the name reads as
    // unset until the next put.
    const int32_t moved = Code_Variable_FindSlot(o, "beta") + 100;
    ASSERT_GE(Code_Variable_Define("alpha", kVariableScopeInstance, moved), 0);
    EXPECT_EQ(JS_NameKey(o, name), moved) << "a name given another slot";
    EXPECT_EQ(GetShown(o, name), "unset");
    JS_Object_Put(o, &one, name, false);
    EXPECT_EQ(Show(*JS_PeekKey(o, moved)), "1");
}

// More names than the address cache has entries, each at an address of
// its own, then the texts moved to other addresses: every entry is evicted
// and made again, and every read and write finds the name's own property.
TEST_F(JSPropertyModelTest, NamesKeepTheirKeysWhenTheCacheOverflows)
{
    constexpr int32_t kNames = 1024, kSpacing = 24;
    std::vector<char> texts(size_t(kNames) * kSpacing);
    auto at = [&texts](int32_t slot) { return &texts[size_t(slot) * kSpacing]; };
    ZQObjectBase* o = JS_MakePlainObject();
    for (int32_t i = 0; i < kNames; ++i) {
        snprintf(at(i), kSpacing, "cached%d", i);
        const ScriptValue value = Num(i);
        JS_Object_Put(o, &value, at(i), false);
    }
    // The second round looks names up again after all the others have passed through the cache.
    for (int32_t round = 0; round < 2; ++round) {
        for (int32_t i = kNames - 1; i >= 0; --i) {
            ASSERT_EQ(JS_NameKey(o, at(i)), Code_Variable_FindSlot(o, at(i))) << at(i);
            ASSERT_EQ(GetShown(o, at(i)), std::to_string(i)) << at(i);
        }
    }
    // Slot i now holds the text of name kNames - 1 - i.
    for (int32_t i = 0; i < kNames; ++i) snprintf(at(i), kSpacing, "cached%d", kNames - 1 - i);
    // Slot 0 now holds "cached1023" and must read 1023 before it is set to 0. Each name sits in
    // one slot, so no read sees a value written by this loop.
    for (int32_t i = 0; i < kNames; ++i) {
        ASSERT_EQ(GetShown(o, at(i)), std::to_string(kNames - 1 - i)) << at(i);
        const ScriptValue value = Num(-i);
        JS_Object_Put(o, &value, at(i), false);
    }
    // Reads through a string of its own, away from the buffer. "cached0" was last written from
    // slot 1023 and holds -1023.
    for (int32_t i = 0; i < kNames; ++i) {
        const std::string name = "cached" + std::to_string(i);
        ASSERT_EQ(GetShown(o, name.c_str()), std::to_string(-(kNames - 1 - i))) << name;
    }
}

TEST_F(JSPropertyModelTest, ArrayWritesGrowTheStore)
{
    ZQObjectBase* a = MakeArray({}, 0);
    a->getOwnPropertyHook = ElementHook;
    const ScriptValue v = Text("v");
    EXPECT_TRUE(JS_Array_SetElement(StoreOf(a), 10, &v));
    EXPECT_EQ(StoreOf(a)->slotCount, 11u);
    EXPECT_EQ(StoreOf(a)->slotCapacity, 11u);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(Element(a, i), "undefined") << i;
    EXPECT_EQ(StoreOf(a)->slots[10].flags, 6u);
    // Index 11 is past the capacity of 11, so the store grows: 11 x 3 / 2 is 16 in whole numbers.
    // The count becomes 12, and slot 12 is spare room that stays unset, unlike the gap filled with
    // undefined.
    EXPECT_TRUE(JS_Array_SetElement(StoreOf(a), 11, &v));
    EXPECT_EQ(StoreOf(a)->slotCapacity, 16u) << "11 x 3 / 2";
    EXPECT_EQ(Element(a, 12), "unset") << "above the count";
    // The local and elements 10 and 11 each hold a reference; growing the store must not add or
    // lose one.
    EXPECT_EQ(v.str->refCount, 3);
    EXPECT_FALSE(JS_Array_SetElement(StoreOf(a), kJSIndexLimit, &v));

    // An existing element named by digits goes to the store; a name past
    // the index range is an ordinary property, never element 1.
    ZQObjectBase* b = MakeArray({1, 2}, 2);
    b->getOwnPropertyHook = ElementHook;
    // This is 2^64 + 1 again: wrapped to 64 bits, the put would overwrite the 2 in element 1.
    Define(b, "18446744073709551617", Desc(Num(0), 7));
    JS_Object_Put(b, &v, "18446744073709551617", false);
    EXPECT_EQ(Element(b, 1), "2");
    EXPECT_EQ(GetShown(b, "18446744073709551617"), "v");
}

// Keys 0 and 1 of the runtime's own objects have no name: the first names
// a fresh table registers never land on them, so a function keeps its
// prototype and an array its element store whatever properties they get.
TEST_F(JSPropertyModelTest, NamesRegisteredFirstLeaveTheUnnamedKeysAlone)
{
    // Emptying the name table makes the registrations below start afresh, which is when a new name
    // could be given key 0 or 1.
    Code_Variable_Free();
    CScriptRef* function = JS_MakeFunctionObject(nullptr, 2);
    ZQObjectBase* prototype = JS_MakePlainObject();
    JS_SetKeyObject(function, kJSKeyPrototype, prototype, 0);
    ZQObjectBase* array = MakeArray({4, 5}, 2);
    const ScriptValue one = Num(1), two = Num(2);
    JS_Object_Put(array, &one, "first", false);
    JS_Object_Put(function, &two, "second", false);
    EXPECT_EQ(GetShown(function, "length"), "2");
    EXPECT_EQ(GetShown(function, "second"), "2");
    EXPECT_EQ(JS_PeekKey(function, kJSKeyPrototype)->obj, prototype);
    EXPECT_EQ(GetShown(array, "first"), "1");
    EXPECT_EQ(Show(StoreOf(array)->slots[1]), "5");
    EXPECT_EQ(StoreOf(array)->slotCount, 2u);
}
