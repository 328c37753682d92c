// For-in iteration: the names a loop yields against Node.js (order aside)
// over prototypes, shadowing, hidden, undefined and deleted properties and
// Arrays; the debugger's mask; a loop body that shortens its array; the
// fatal stack texts.
#include <algorithm>
#include <string>
#include <vector>

#include "JSTestSupport.h"
#include "Javascript/JS_ForIn.h"
#include "Javascript/JS_Roots.h"
#include "Platform/Console.h"

namespace {

using namespace jstest;

void Put(ZQObjectBase* object, const char* name, ScriptValue value, uint32_t attributes = kJSAttributesAll)
{
    ScriptValue descriptor = Desc(value, attributes);
    JS_DefineOwnProperty(object, name, &descriptor, false);
}

ZQObjectBase* Derived(ZQObjectBase* prototype)
{
    ZQObjectBase* object = JS_MakePlainObject();
    object->prototype = prototype;
    return object;
}

// The names the loop's built-ins yield, sorted and joined.
std::string LoopNames(ScriptValue value)
{
    ScriptValue iterator;
    JS_Builtin_ForInIterator(&iterator, nullptr, nullptr, 1, &value);
    std::vector<std::string> names;
    for (;;) {
        ScriptValue name;
        JS_Builtin_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &iterator);
        if (name.Kind() != KIND_STRING) break;
        names.push_back(ScriptValue_GetText(&name));
    }
    JS_Builtin_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &iterator);
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
    return joined;
}

ZQObjectBase* EnumerableArray(const std::vector<double>& values)
{
    ZQObjectBase* array = MakeArray(values, uint32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) StoreOf(array)->slots[i].flags = kJSAttributesAll;
    return array;
}

std::vector<SJSCase> Cases()
{
    return {
        {"prototypes and shadowing",
         [] {
             ZQObjectBase* base = JS_MakePlainObject();
             Put(base, "a", Num(1));
             Put(base, "shadow", Num(1));
             Put(base, "hidden", Num(1), kJSAttributesHidden);
             ZQObjectBase* mid = Derived(base);
             Put(mid, "b", Num(2));
             Put(mid, "shadow", Num(2));
             Put(mid, "undef", ScriptValue());
             Put(mid, "gone", Num(1));
             ScriptValue gone;
             JS_DeleteProperty(mid, &gone, "gone", false);
             ZQObjectBase* object = Derived(mid);
             Put(object, "c", Num(3));
             Put(object, "a", Num(9), kJSAttributesHidden);
             Put(object, "[[Internal]]", Num(4));
             return LoopNames(Obj(object));
         }},
        {"array names and indexes",
         [] {
             ZQObjectBase* array = EnumerableArray({10, 20, 30});
             array->getOwnPropertyHook = ElementHook;
             Put(array, "x", Num(1));
             return LoopNames(Obj(array));
         }},
        {"over undefined", [] { return LoopNames(ScriptValue()); }},
        {"over null",
         [] {
             ScriptValue null;
             null.kind = KIND_NULL;
             return LoopNames(null);
         }},
        {"a plain object",
         [] {
             ZQObjectBase* object = JS_MakePlainObject();
             Put(object, "p", Num(1));
             Put(object, "q", Num(2));
             return LoopNames(Obj(object));
         }},
    };
}

TEST_F(JSRuntimeTest, ForInNamesMatchNode)
{
    std::string failure;
    const std::vector<std::string> expected = RunNodeCases("js_forin_cases.js", &failure);
    ASSERT_FALSE(expected.empty()) << failure;
    EXPECT_EQ(RunCases(Cases()), expected);
}

// The debugger's walk: mask 0, this object only, internal names excepted;
// and the element walk ends where a loop body shortened the store.
TEST_F(JSRuntimeTest, ForInMaskAndAShortenedArray)
{
    ZQObjectBase* object = JS_MakePlainObject();
    Put(object, "seen", Num(1), 0);
    Put(object, "[[PrimitiveValue]]", Num(2), 0);
    object->prototype = JS_MakePlainObject();
    Put(object->prototype, "inherited", Num(3));
    ForInIterator walk;
    JS_ForInIterator_Init(&walk, object, 0);
    std::vector<std::string> names;
    for (ScriptValue name; JS_ForInIterator_Next(&walk, &name) == 1;) names.push_back(ScriptValue_GetText(&name));
    EXPECT_EQ(names, std::vector<std::string>{"seen"});

    ZQObjectBase* array = EnumerableArray({1, 2, 3, 4, 5});
    ScriptValue iterator;
    ScriptValue value = Obj(array);
    JS_Builtin_ForInIterator(&iterator, nullptr, nullptr, 1, &value);
    ScriptValue name;
    JS_Builtin_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &iterator);
    EXPECT_EQ(Show(name), "0");
    StoreOf(array)->slotCount = 1;
    JS_Builtin_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &iterator);
    EXPECT_EQ(name.Kind(), KIND_UNDEFINED);
    JS_Builtin_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &iterator);
}

// Each name costs one read of the map, however many there are; a name
// removed by the loop body is passed over and the others are all still
// yielded.
TEST_F(JSRuntimeTest, ForInReadsEachEntryOnceAndKeepsItsPlace)
{
    constexpr int32_t kCount = 3000;
    ZQObjectBase* object = JS_MakePlainObject();
    for (int32_t i = 0; i < kCount; ++i) Put(object, ("p" + std::to_string(i)).c_str(), Num(i));
    const uint64_t before = JS_ForInEntriesRead;
    ScriptValue value = Obj(object);
    ScriptValue iterator;
    JS_Builtin_ForInIterator(&iterator, nullptr, nullptr, 1, &value);
    std::vector<std::string> names;
    for (;;) {
        ScriptValue name;
        JS_Builtin_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &iterator);
        if (name.Kind() != KIND_STRING) break;
        names.push_back(ScriptValue_GetText(&name));
        // The body removes the name it was given and, from the 100th on,
        // the one named by the next number: those are never seen.
        ScriptValue out;
        JS_DeleteProperty(object, &out, names.back().c_str(), false);
        const int32_t number = std::stoi(names.back().substr(1));
        if (names.size() >= 100 && number + 1 < kCount)
            JS_DeleteProperty(object, &out, ("p" + std::to_string(number + 1)).c_str(), false);
    }
    JS_Builtin_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &iterator);
    EXPECT_LE(JS_ForInEntriesRead - before, uint64_t(kCount) + 1);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name yielded twice";
    EXPECT_GE(names.size(), size_t(kCount) / 2);
    EXPECT_LT(names.size(), size_t(kCount));
    // Every name left was met before it could be removed: none is missing.
    ForInIterator walk;
    JS_ForInIterator_Init(&walk, object, 0);
    ScriptValue left;
    EXPECT_EQ(JS_ForInIterator_Next(&walk, &left), 0) << "a name never yielded: " << Show(left);
    JS_ForInIterator_FreeNested(&walk);
}

// The wrapper of a primitive has no holder but the loop's iterator: a
// collection at every object made during the loop leaves it whole.
TEST_F(JSRuntimeTest, ForInOverAPrimitiveKeepsItsWrapperThroughCollections)
{
    const int32_t stress = GC_GetStressInterval();
    GC_Enabled = true;
    GC_SetStressInterval(1);
    CJSRoot keptPrototype(JS_ObjectPrototype);
    ScriptValue text = Text("abcd");
    ScriptValue iterator;
    JS_Builtin_ForInIterator(&iterator, nullptr, nullptr, 1, &text);
    std::vector<std::string> names;
    for (;;) {
        for (int32_t i = 0; i < 4; ++i) JS_MakePlainObject();
        GC_Collect(nullptr);
        ScriptValue name;
        JS_Builtin_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &iterator);
        if (name.Kind() != KIND_STRING) break;
        names.push_back(ScriptValue_GetText(&name));
    }
    JS_Builtin_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &iterator);
    GC_SetStressInterval(stress);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_TRUE(ObjectHeap_Validate());
}

using JSForInDeathTest = JSRuntimeTest;

TEST_F(JSForInDeathTest, AMissingIteratorEndsTheGame)
{
    const char* kText = "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";
    for (int32_t which = 0; which < 2; ++which) {
        EXPECT_EXIT(
            {
                CStandardErrorConsole console;
                ErrorConsole = &console;
                Error_FatalEndsProcess = true;
                Run_ChainedGame = false;
                ScriptValue notIterator = Num(1);
                ScriptValue result;
                (which == 0 ? JS_Builtin_ForInIteratorGetNext : JS_Builtin_ForInIteratorDelete)(
                    &result, nullptr, nullptr, 1, &notIterator);
            },
            testing::ExitedWithCode(1), kText);
    }
}

}  // namespace
