// The property model and property access against Node.js: each case runs
// through the runtime inside the bytecode case driver, and its twin in
// js_property_cases.js runs in node; the lines must agree. Strict-mode
// operations are the runtime's with the throw flag set.
#include "JSTestSupport.h"

using namespace jstest;

namespace {

// An attribute left out of the mask is false in the descriptor, not unspecified: Desc(Num(1), W)
// asks for a property that is writable but neither enumerable nor configurable.
constexpr uint32_t E = VALUE_FLAG_ENUMERABLE;
constexpr uint32_t C = VALUE_FLAG_CONFIGURABLE;
constexpr uint32_t W = VALUE_FLAG_WRITABLE;

ZQObjectBase* NewObject()
{
    return JS_MakePlainObject();
}

// An accessor descriptor is an ordinary value whose object is the getter/setter pair. Callers pass
// only E and C, since writable has no meaning for an accessor, and nullptr for the half they leave
// out.
ScriptValue Pair(TBuiltinFunction getter, TBuiltinFunction setter, uint32_t attributes)
{
    return Desc(Obj(JS_NewFunctionAccessor(getter, setter)), attributes);
}

// The answer text comes back only when DefineOrThrow reports success. Cases that return this
// result test whether the definition is accepted; cases that drop it look at the property left
// behind.
std::string Defined(ZQObjectBase* o, const char* name, ScriptValue descriptor, const char* answer = "defined")
{
    return DefineOrThrow(o, name, descriptor) ? answer : "";
}

std::string Flags(ZQObjectBase* o, const char* name)
{
    // The whole flags word is printed as a decimal number, unmasked, so any extra bit would show
    // up in the compared line.
    ScriptValue view;
    JS_GetOwnProperty(o, &view, name);
    const uint32_t flags = view.flags;
    // The flags are already copied, so the kind can be overwritten; the view then no longer refers
    // to the property's value when it goes out of scope.
    view.kind = KIND_UNDEFINED;
    return std::to_string(flags);
}

void Put(ZQObjectBase* o, const char* name, ScriptValue value, bool strict = false)
{
    JS_Object_Put(o, &value, name, strict);
}

// Reads the numeric field without checking the kind, so it suits only boolean results such as the
// one a delete writes to its out value.
std::string Bool(const ScriptValue& b)
{
    return b.real != 0 ? "true" : "false";
}

// The order of the table matters: the test pairs each line with node's by position, so a case
// added, moved or removed here needs the same change in the script. Each case builds its own
// objects.
const std::vector<SJSCase>& Cases()
{
    static const std::vector<SJSCase> cases = {
        {"define over writable", [] {
             ZQObjectBase* o = NewObject();
             Put(o, "x", Num(1));
             Defined(o, "x", Desc(Num(2), E | C | W));
             return GetShown(o, "x");
         }},
        {"define on non-extensible", [] {
             ZQObjectBase* o = NewObject();
             // Extensibility is cleared directly in the flag word before x exists, so the
             // definition below would have to add a property, which the language refuses on such
             // an object.
             o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
             return Defined(o, "x", Desc(Num(1), E | C | W));
         }},
        {"read-only other value", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), 0));
             return Defined(o, "x", Desc(Num(2), 0));
         }},
        {"read-only same value", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), 0));
             Defined(o, "x", Desc(Num(1), 0));
             return GetShown(o, "x");
         }},
        {"read-only zero over minus zero", [] {
             ZQObjectBase* o = NewObject();
             // The language compares read-only values by SameValue, which tells -0 from +0. A
             // plain == would call them equal and accept the change.
             Defined(o, "x", Desc(Num(-0.0), 0));
             return Defined(o, "x", Desc(Num(0.0), 0));
         }},
        {"non-configurable asks configurable", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), W));
             return Defined(o, "x", Desc(Num(1), W | C));
         }},
        {"non-configurable asks enumerable", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), W));
             return Defined(o, "x", Desc(Num(1), W | E));
         }},
        {"non-configurable writable takes a value", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), W));
             // Writable is still set, so the value may go from 1 to 5 although the property is not
             // configurable.
             Defined(o, "x", Desc(Num(5), W));
             return GetShown(o, "x");
         }},
        {"data to accessor", [] {
             ZQObjectBase* o = NewObject();
             Put(o, "x", Num(1));
             Defined(o, "x", Pair(Get42, nullptr, E | C));
             return GetShown(o, "x");
         }},
        {"accessor back to data", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Pair(Get42, nullptr, E | C));
             Defined(o, "x", Desc(Num(3), E | C | W));
             return GetShown(o, "x") + " " + Flags(o, "x");
         }},
        {"data to accessor, not configurable", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), E | W));
             // Being writable permits a new value only; turning data into an accessor needs
             // configurable, which is absent here.
             return Defined(o, "x", Pair(Get42, nullptr, E));
         }},
        {"getter redefined", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Pair(Get42, nullptr, C));
             Defined(o, "x", Pair(Get7, nullptr, C));
             return GetShown(o, "x");
         }},
        {"sealed getter", [] {
             ZQObjectBase* o = NewObject();
             const ScriptValue pair = Pair(Get42, nullptr, E | C);
             Defined(o, "x", pair);
             // The same pair is defined again with only C dropped, so the getter must survive the
             // change of attributes.
             Defined(o, "x", Desc(pair, E));
             return GetShown(o, "x");
         }},
        {"frozen getter other function", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Pair(Get42, nullptr, 0));
             return Defined(o, "x", Pair(Get7, nullptr, 0));
         }},
        {"frozen getter same function", [] {
             ZQObjectBase* o = NewObject();
             const ScriptValue pair = Pair(Get42, nullptr, 0);
             Defined(o, "x", pair);
             // A second pair object receives the same getter function. Redefinition must compare
             // the functions inside the pairs, because comparing the pair objects would see a
             // difference and refuse.
             ZQObjectBase* again = JS_NewAccessorPair();
             *JS_KeyCell(again, kJSKeyGetter) = *JS_KeyCell(pair.obj, kJSKeyGetter);
             Defined(o, "x", Desc(Obj(again), 0));
             return GetShown(o, "x");
         }},
        {"NaN after one and back", [] {
             ZQObjectBase* o = NewObject();
             Put(o, "x", Num(1));
             // NaN is unequal to everything, itself included, so a write path that compares old
             // and new values is exercised both entering NaN and leaving it.
             Put(o, "x", Num(NAN));
             const std::string first = GetShown(o, "x");
             Put(o, "x", Num(1));
             return first + " " + GetShown(o, "x");
         }},
        {"strict delete of non-configurable", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), E | W));
             ScriptValue out;
             // Under strict rules this refusal is a TypeError rather than a false result, so out
             // is not examined.
             JS_DeleteProperty(o, &out, "x", true);
             return std::string("deleted");
         }},
        {"sloppy delete of non-configurable", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), E | W));
             ScriptValue out;
             JS_DeleteProperty(o, &out, "x", false);
             return Bool(out) + " " + GetShown(o, "x");
         }},
        {"delete of configurable", [] {
             ZQObjectBase* o = NewObject();
             Put(o, "x", Num(1));
             ScriptValue out;
             JS_DeleteProperty(o, &out, "x", false);
             return Bool(out) + " " + (JS_HasProperty(o, "x") ? "true" : "false");
         }},
        {"delete of unknown name", [] {
             ScriptValue out;
             JS_DeleteProperty(NewObject(), &out, "never seen", false);
             return Bool(out);
         }},
        {"prototype getter sees the receiver", [] {
             ZQObjectBase* p = NewObject();
             Defined(p, "x", Pair(GetTag, nullptr, E | C));
             ZQObjectBase* o = NewObject();
             o->prototype = p;
             // The tag is put on the child only, so the inherited getter can find it only if it is
             // called with o, not p, as its receiver.
             Put(o, "tag", Text("child"));
             return GetShown(o, "x");
         }},
        {"accessor without getter", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Pair(nullptr, SetKept, E | C));
             return GetShown(o, "x");
         }},
        {"setter on the prototype", [] {
             ZQObjectBase* p = NewObject();
             Defined(p, "x", Pair(nullptr, SetKept, E | C));
             ZQObjectBase* o = NewObject();
             o->prototype = p;
             Put(o, "x", Num(9));
             ScriptValue own;
             JS_GetOwnProperty(o, &own, "x");
             // An inherited setter must take the write without creating x on o; KIND_UNSET is how
             // the lookup reports that no own property exists.
             return GetShown(o, "kept") + " " + (own.Kind() == KIND_UNSET ? "false" : "true");
         }},
        {"read-only write, throw flag", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), E | C));
             Put(o, "x", Num(2), true);
             return std::string("written");
         }},
        {"read-only write, no throw flag", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), E | C));
             Put(o, "x", Num(2));
             return GetShown(o, "x");
         }},
        {"write keeps attributes", [] {
             ZQObjectBase* o = NewObject();
             Defined(o, "x", Desc(Num(1), W | C));
             Put(o, "x", Num(2));
             // The value becomes 2 while the flags must remain W and C; a write that reset them to
             // defaults would add E.
             return GetShown(o, "x") + " " + Flags(o, "x");
         }},
        {"array index write", [] {
             ZQObjectBase* a = MakeArray({1, 2, 3, 4, 5}, 8);
             a->getOwnPropertyHook = ElementHook;
             Put(a, "3", Num(9));
             // The slot count is shown beside the value to reveal whether overwriting an existing
             // element changed the store.
             return GetShown(a, "3") + " " + std::to_string(StoreOf(a)->slotCount);
         }},
        {"array named write", [] {
             ZQObjectBase* a = MakeArray({1, 2, 3}, 8);
             a->getOwnPropertyHook = ElementHook;
             // The name starts with a digit but is not an index; a parser stopping at the first
             // non-digit would hit element 3. The first write creates the property and the second
             // overwrites it.
             Put(a, "3a", Num(1));
             Put(a, "3a", Num(9));
             return GetShown(a, "3a") + " " + std::to_string(StoreOf(a)->slotCount);
         }},
        {"arguments write keeps length", [] {
             ZQObjectBase* args = NewObject();
             args->className = "Arguments";
             args->getOwnPropertyHook = ElementHook;
             ZQObjectBase* store = ZQObjectBase::Alloc(3, KIND_UNSET, false);
             // Cells 0 to 2 hold 1 to 3, so the later write to index 1 replaces 2 with 9, and
             // length must still read 3.
             for (int32_t i = 0; i < 3; ++i) *JS_KeyCell(store, i) = Desc(Num(i + 1), E | C | W);
             *JS_KeyCell(args, kJSKeyElements) = Obj(store);
             Defined(args, "length", Desc(Num(3), C | W));
             Put(args, "1", Num(9));
             return GetShown(args, "1") + " " + GetShown(args, "length");
         }},
    };
    return cases;
}

}  // namespace

using JSPropertyCasesTest = JSRuntimeTest;

TEST_F(JSPropertyCasesTest, AgreeWithNode)
{
    std::string failure;
    const std::vector<std::string> expected = RunNodeCases("js_property_cases.js", &failure);
    // An empty result means node gave nothing to compare with, so the test stops here and prints
    // the reported failure.
    ASSERT_FALSE(expected.empty()) << failure;
    const std::vector<std::string> lines = RunCases(Cases());
    // This must hold before the loop, which indexes expected by the size of lines. Inside the loop
    // EXPECT_EQ is used so that one mismatch does not hide later ones.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
}
