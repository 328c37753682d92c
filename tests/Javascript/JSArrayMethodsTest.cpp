// Array.prototype's methods: against Node.js on dense arrays, the
// runtime's own rows, callbacks that change the Array under a method, and
// sorts that must neither lose memory nor stack.
#include "JSStringCases.h"

#include <pthread.h>

#include <random>

#include "Javascript/JS_Array.h"
#include "Javascript/JS_ArrayMethods.h"
#include "Javascript/JS_String.h"

using namespace jstest;

namespace {

using JSArrayMethodsTest = JSTextTest;

SArg Numbers(std::initializer_list<double> values)
{
    std::vector<SArg> elements;
    for (double v : values) elements.push_back(N(v));
    return A(elements);
}

std::string Call(TBuiltinFunction fn, const ScriptValue& array, std::vector<ScriptValue> args)
{
    return CallShown(fn, array, std::move(args));
}

ZQObjectBase* StoreOfArray(const ScriptValue& array)
{
    return JS_Array_ElementStore(array.obj);
}

}  // namespace

TEST_F(JSArrayMethodsTest, AgreeWithNodeOnDenseArrays)
{
    const SArg five = Numbers({5, 1, 10, 2, 8});
    const SArg words = A({S("pear"), S("apple"), S("fig"), S("banana")});
    const std::vector<STextCase> cases = {
        {five, "join", {}},
        {five, "join", {S(" - ")}},
        {A({}), "join", {}},
        {five, "pop", {}},
        {A({}), "pop", {}},
        {five, "push", {N(7)}},
        {five, "push", {N(7), S("x"), N(9)}},
        {five, "push", {}},
        {five, "reverse", {}},
        {Numbers({1}), "reverse", {}},
        {five, "shift", {}},
        {A({}), "shift", {}},
        {five, "unshift", {N(0), S("a")}},
        {five, "unshift", {}},
        {five, "slice", {}},
        {five, "slice", {N(1), N(3)}},
        {five, "slice", {N(-2)}},
        {five, "slice", {N(2), N(-1)}},
        {five, "slice", {N(4), N(1)}},
        {five, "slice", {N(1), N(99)}},
        {five, "splice", {N(1), N(2)}},
        {five, "splice", {N(1), N(0), S("a"), S("b")}},
        {five, "splice", {N(-2), N(1), S("z")}},
        {five, "splice", {N(1), N(3), S("q")}},
        {five, "splice", {N(0), N(99)}},
        {five, "sort", {}},
        {words, "sort", {}},
        {A({N(3), U(), N(1), U(), N(2)}), "sort", {}},
        {five, "sort", {Fn("asc")}},
        {five, "sort", {Fn("desc")}},
        {five, "indexOf", {N(10)}},
        {five, "indexOf", {N(10), N(3)}},
        {five, "indexOf", {S("10")}},
        {Numbers({1, 2, 1, 2}), "indexOf", {N(2), N(2)}},
        {Numbers({1, 2, 1, 2}), "lastIndexOf", {N(1)}},
        {Numbers({1, 2, 1, 2}), "lastIndexOf", {N(2), N(2)}},
        {Numbers({1, 2, 1, 2}), "lastIndexOf", {N(2), N(99)}},
        {five, "lastIndexOf", {N(5)}},                      // found only at index 0
        {Numbers({1, 2, 1, 2}), "lastIndexOf", {N(1), N(0)}}, // the start is index 0 itself
        {five, "indexOf", {N(5)}},
        {five, "every", {Fn("even")}},
        {Numbers({2, 4}), "every", {Fn("even")}},
        {five, "some", {Fn("even")}},
        {Numbers({1, 3}), "some", {Fn("even")}},
        {five, "forEach", {Fn("log")}},
        {five, "map", {Fn("double")}},
        {five, "filter", {Fn("even")}},
        {five, "reduce", {Fn("add")}},
        {five, "reduce", {Fn("add"), S(">")}},
        {words, "reduceRight", {Fn("add")}},
        {five, "reduceRight", {Fn("add"), N(100)}},
        {five, "map", {N(1)}},
        {five, "sort", {N(1)}},
        {five, "concat", {A({N(3), N(4)}), A({})}},
    };
    ExpectSameAsNode(cases);
}

// Rows where the runtime answers as it was made to.
TEST_F(JSArrayMethodsTest, TheRuntimesOwnRows)
{
    // An undefined separator is the text "undefined".
    EXPECT_EQ(Call(JS_ArrayProto_Join, MakeValue(Numbers({1, 2})), {ScriptValue()}), "\"1undefined2\"");
    // concat makes texts of what is not an Array.
    EXPECT_EQ(Call(JS_ArrayProto_Concat, MakeValue(Numbers({1})), {Num(2), MakeValue(Numbers({3, 4}))}),
              "[1,\"2\",3,4]");
    // reduce of an empty Array without a start: unset, nothing called or raised.
    EXPECT_EQ(Call(JS_ArrayProto_Reduce, MakeValue(A({})), {MakeValue(Fn("log"))}), "unset");
    // A negative fromIndex finds nothing; lastIndexOf too.
    EXPECT_EQ(Call(JS_ArrayProto_IndexOf, MakeValue(Numbers({1, 2})), {Num(2), Num(-1)}), "-1");
    EXPECT_EQ(Call(JS_ArrayProto_LastIndexOf, MakeValue(Numbers({1, 2})), {Num(1), Num(-1)}), "-1");
    // splice with a start only removes nothing.
    const ScriptValue spliced = MakeValue(Numbers({1, 2, 3}));
    EXPECT_EQ(Call(JS_ArrayProto_Splice, spliced, {Num(1)}), "[]");
    EXPECT_EQ(ShowValue(spliced), "[1,2,3]");
    // A comparator's 0.5 means equal: the pair keeps the partition's order.
    const auto half = [](ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) { *result = Num(0.5); };
    EXPECT_EQ(Call(JS_ArrayProto_Sort, MakeValue(Numbers({2, 1})), {Obj(JS_MakeFunctionObject(half, 2))}), "[2,1]");
    // join drops the separator after a missing element.
    const ScriptValue gappy = MakeValue(Numbers({1, 2, 3}));
    StoreOfArray(gappy)->slots[1] = ScriptValue::Unset();
    EXPECT_EQ(Call(JS_ArrayProto_Join, gappy, {}), "\"1,3\"");
    // An element without a text (no toString or valueOf here) stops the
    // default order with a TypeError.
    const ScriptValue textless = MakeValue(Numbers({2, 1, 3}));
    StoreOfArray(textless)->slots[1] = Obj(JS_MakePlainObject());
    EXPECT_EQ(Call(JS_ArrayProto_Sort, textless, {}), "threw TypeError");
    // null and undefined are empty texts.
    EXPECT_EQ(Call(JS_ArrayProto_Join, MakeValue(A({U(), N(1)})), {}), "\",1\"");
    // toString of an object whose "join" is no function.
    EXPECT_EQ(Call(JS_ArrayProto_ToString, Obj(JS_MakePlainObject()), {}), "\"[object Object]\"");
    // The methods of the store refuse an object without one.
    for (TBuiltinFunction fn : {JS_ArrayProto_Sort, JS_ArrayProto_Unshift, JS_ArrayProto_IndexOf, JS_ArrayProto_Map})
        EXPECT_EQ(Call(fn, Obj(JS_MakePlainObject()), {MakeValue(Fn("log"))}), "threw TypeError");
}

TEST_F(JSArrayMethodsTest, ErrorsNameTheMethod)
{
    const struct {
        TBuiltinFunction fn;
        const char* message;
    } rows[] = {
        {JS_ArrayProto_Sort, "Could not call comparison function from Array.prototype.sort"},
        {JS_ArrayProto_Every, "Could not call comparison function from Array.prototype.every"},
        {JS_ArrayProto_Filter, "Could not call comparison function from Array.prototype.filter"},
        {JS_ArrayProto_ReduceRight, "Could not call comparison function from Array.prototype.reduceRight"},
    };
    for (const auto& row : rows) {
        JS_ResetExceptions();
        ScriptValue result;
        ScriptValue array = MakeValue(Numbers({1}));
        ScriptValue notFunction = Num(3);
        auto* self = reinterpret_cast<CInstance*>(array.obj);
        row.fn(&result, self, self, 1, &notFunction);
        ASSERT_EQ(JS_PendingException.Kind(), KIND_OBJECT);
        EXPECT_EQ(GetShown(JS_PendingException.obj, "message"), row.message);
        JS_ResetExceptions();
        Error_ClearLastError();
        Error_Quitting = false;
    }
}

// ------------------------------------------------ callbacks that change it

namespace {

ScriptValue Victim;

void PushThousand(ScriptValue* result, CInstance*, CInstance*, int32_t n, ScriptValue* args)
{
    for (int32_t i = 0; i < 1000; ++i) {
        const ScriptValue v = Num(i);
        JS_Array_SetElement(JS_Array_ElementStore(Victim.obj), JS_Array_ElementStore(Victim.obj)->slotCount, &v);
    }
    ScriptValue number = Num(0);
    JS_ToNumber(&number, JS_Argument(n, args, 0));
    ScriptValue other = Num(0);
    JS_ToNumber(&other, JS_Argument(n, args, 1));
    *result = Num(number.real - other.real);
}

void EmptyIt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    const ScriptValue zero = Num(0);
    JS_Object_Put(Victim.obj, &zero, "length", false);
    *result = ScriptValue::FromBool(true);
}

}  // namespace

TEST_F(JSArrayMethodsTest, CallbacksThatResizeTheArray)
{
    // A comparator that pushes 1,000 elements at every call: the sort keeps
    // its own copy and stores it back.
    Victim = MakeValue(Numbers({5, 3, 9, 1, 7}));
    ScriptValue sorted;
    CallShown(JS_ArrayProto_Sort, Victim, {Obj(JS_MakeFunctionObject(PushThousand, 2))}, &sorted);
    EXPECT_EQ(sorted.obj, Victim.obj) << "sort answers its this";
    ZQObjectBase* store = StoreOfArray(Victim);
    ASSERT_GT(store->slotCount, 5000u);
    std::string firstFive;
    for (uint32_t i = 0; i < 5; ++i) firstFive += ShowValue(store->slots[i]) + " ";
    EXPECT_EQ(firstFive, "1 3 5 7 9 ");

    // A callback that sets "length" to 0: the positions past the new
    // count are not read.
    for (TBuiltinFunction fn : {JS_ArrayProto_ForEach, JS_ArrayProto_Map, JS_ArrayProto_Filter, JS_ArrayProto_Every,
                                JS_ArrayProto_Some, JS_ArrayProto_Reduce, JS_ArrayProto_ReduceRight}) {
        Victim = MakeValue(A({S("a"), S("b"), S("c"), S("d")}));
        const std::string shown = Call(fn, Victim, {Obj(JS_MakeFunctionObject(EmptyIt, 3))});
        EXPECT_EQ(shown.find("threw"), std::string::npos);
        EXPECT_EQ(ShowValue(Victim), "[]");
    }
    Victim = ScriptValue();
}

// A bytecode comparator sorts as the native one does.
TEST_F(JSArrayMethodsTest, BytecodeComparator)
{
    VMAssembler script;
    script.PushVar(-13, 0).PushVar(-13, 1).Operator(VM_OP_SUB, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).Ret();
    Code_Function_Free();
    const SBuiltinRow rows[] = {{"@@script_ref@@", JS_Builtin_ScriptRef, 0, true}};
    Code_Function_AddRows(rows);
    SAssembledGameSetup setup;
    setup.scripts = true;
    setup.argumentWords = {2};
    CAssembledGame game(std::vector<VMAssembler>{script}, setup);
    JS_InitErrorTypes(nullptr);
    ScriptValue id = ScriptValue::FromInt32(100000);
    ScriptValue compare;
    JS_Builtin_ScriptRef(&compare, nullptr, nullptr, 1, &id);
    ASSERT_EQ(compare.Kind(), KIND_OBJECT);
    const ScriptValue array = MakeValue(Numbers({5, 1, 10, 2, 8, -3}));
    EXPECT_EQ(Call(JS_ArrayProto_Sort, array, {compare}), "[-3,1,2,5,8,10]");
    Code_Function_Free();
}

// -------------------------------------------------------------- big sorts

namespace {

struct SThreadSort {
    ScriptValue array;
    std::string shown;
};

void* SortOnThread(void* data)
{
    auto* job = static_cast<SThreadSort*>(data);
    job->shown = CallShown(JS_ArrayProto_Sort, job->array, {}).substr(0, 13);
    return nullptr;
}

}  // namespace

// Over equal texts every partition leaves one side empty: the sort must
// recurse into that side and loop over the other, or its depth grows with
// the length and 5,000 equal texts overflow a 64 KiB stack.
TEST_F(JSArrayMethodsTest, EqualTextsSortOnASmallStack)
{
    CJSNewArray array(5000);
    const ScriptValue same = Text("same text");
    for (int32_t i = 0; i < 5000; ++i) array.Append(&same, kJSAttributesAll);
    SThreadSort job;
    array.Give(&job.array);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, SortOnThread, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(job.shown, "[\"same text\",");
    EXPECT_EQ(StoreOfArray(job.array)->slotCount, 5000u);

    // Random texts come out in byte order, none lost.
    std::mt19937 random(7);
    CJSNewArray texts(0);
    for (int32_t i = 0; i < 2000; ++i) {
        const ScriptValue t = Text(std::to_string(random() % 1000).c_str());
        texts.Append(&t, kJSAttributesAll);
    }
    ScriptValue sorted;
    texts.Give(&sorted);
    EXPECT_EQ(CallShown(JS_ArrayProto_Sort, sorted, {}).find("threw"), std::string::npos);
    ZQObjectBase* store = StoreOfArray(sorted);
    ASSERT_EQ(store->slotCount, 2000u);
    for (uint32_t i = 1; i < store->slotCount; ++i)
        ASSERT_LE(strcmp(ScriptValue_GetText(&store->slots[i - 1]), ScriptValue_GetText(&store->slots[i])), 0);
}
