// Function objects of the object runtime with assembled bytecode: padded
// arguments and the arguments object, a bound self, new and instanceof
// with their error texts, String wrappers, closures over a returned call's
// locals under the collector's stress switch, and the method values of
// game code.
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Function/Function_Method.h"
#include "JSTestSupport.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Roots.h"
#include "Javascript/JS_UTF16String.h"

namespace {

using namespace jstest;

// What the probe built-in saw of the script call that ran it.
struct SProbe {
    // Stays at -1 until the probe has run, because a real frame reports a count of zero or more.
    int32_t argCount = -1;
    std::vector<uint32_t> kinds;
    // Borrowed from the frame and compared by address; nothing here keeps the object alive.
    ZQObjectBase* self = nullptr;
    // Stays empty, and calleeIsFunction stays false, when the calling script has no arguments
    // object.
    std::string argumentsLength;
    bool calleeIsFunction = false;
};
// Replaced as a whole by each ProbeCall, so a test has to read it before it makes the next call.
SProbe Probe;

// Ignores its own parameters and reads the frame of the script that called it. That is why
// argCount is the padded count the script runs with, not the 0 that the bytecode passes to the
// probe itself. It leaves its result alone, and script 1 discards that result.
void ProbeCall(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    const SVMFrame* frame = VM_CurrentFrame;
    // Clearing first keeps the kinds of an earlier call from piling up, and gives the early return
    // below its default answers.
    Probe = SProbe();
    Probe.argCount = frame->argCount;
    for (int32_t i = 0; i < frame->argCount; ++i) Probe.kinds.push_back(frame->args[i].Kind());
    Probe.self = frame->self;
    // Local key 0 is where the arguments object is looked for. A script that did not ask for one
    // ends the probe here, with the count, kinds and self already recorded.
    const ScriptValue* arguments = JS_PeekKey(frame->locals, 0);
    if (arguments == nullptr || arguments->Kind() != KIND_OBJECT) return;
    Probe.argumentsLength = GetShown(arguments->obj, "length");
    ScriptValue callee = ScriptValue::Unset();
    JS_Object_Get(arguments->obj, &callee, "callee");
    Probe.calleeIsFunction = JS_IsCallable(&callee);
}

// Built-in ids of the games below.
enum EBuiltin : int32_t { kScriptRef, kProbe, kThree, kRecurse };

// The method the recursing script calls, and how deep the calls went; the
// recursion stops by itself at kRecursionDepth.
constexpr int32_t kRecursionDepth = 100000;
// A plain pointer that roots nothing: the recursion test keeps the function alive with its own
// CJSRoot and sets this back to null at the end.
CScriptRef* Recursing = nullptr;
// Counts entries and is never lowered on return, so after a run it tells how many calls were made
// in total.
int32_t RecursionReached = 0;

// One half of a loop: the script calls this built-in, which calls the script again through
// JS_Function_Call. The counter rises before it is compared, so a start value of kRecursionDepth -
// 3 allows exactly three entries, the third of which returns without calling on.
void RecurseCall(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    if (++RecursionReached >= kRecursionDepth) return;
    JS_Function_Call(reinterpret_cast<ZQObjectBase*>(self), result, Recursing, 0, nullptr);
}

// Script 0 keeps 10 in its local 5 and answers a closure over its locals
// running script 2; script 1 runs the probe and answers 7; script 2 (the
// closure) answers the outer local 5 and sets it to 42.
std::vector<VMAssembler> Scripts()
{
    VMAssembler maker;
    // The value is stored before the closure is made, and converted to a variable first because
    // locals hold variables.
    maker.PushDouble(10).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).PopLocal(5);
    // 100002 is script 2 in the numbering that starts at 100000. The reference is made while
    // script 0 is running, which is how the closure gets a scope, unlike the functions
    // ScriptFunction makes.
    maker.PushInt32(100002).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(kScriptRef, 1).Ret();
    VMAssembler probed = maker.NextEntry();
    probed.Call(kProbe, 0).PopNull(VM_TYPE_VARIABLE);
    probed.PushDouble(7).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).Ret();
    VMAssembler closure = maker.NextEntry();
    // 100005 is slot 5 in the same 100000-based numbering, the slot that PopLocal(5) filled. The
    // old value is pushed before 42 is stored and stays on the stack for Ret, so the first call
    // answers 10 and the second 42.
    closure.PushVar(-12, 100005);
    closure.PushDouble(42).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).Pop(-12, 100005);
    closure.Ret();
    // The order here sets the script indices, so moving an entry breaks the 100002 above, the
    // argument words in GameSetup and the indices the tests pass.
    return {maker, probed, closure};
}

// Gives each test a newly built game of the three scripts, together with a built-in table that
// holds just the rows its bytecode calls.
class JSFunctionTest : public JSRuntimeTest {
protected:
    // The objects these tests make live in C++ locals, which the collector
    // does not see: only the closure test collects, and roots what it keeps.
    void SetUp() override
    {
        JSRuntimeTest::SetUp();
        // The collector's stress interval is global state that outlives the fixture, so it is kept
        // here and put back in TearDown.
        m_stress = GC_GetStressInterval();
        GC_SetStressInterval(0);
        // Rows left by earlier code would shift the ids, and the bytecode calls built-ins by the
        // EBuiltin numbers.
        Code_Function_Free();
        // The rows must stand in the order of EBuiltin. The third field is the function's
        // "length"; "three" shares ProbeCall with "probe" and differs in that length, which
        // MethodValues checks.
        const SBuiltinRow rows[] = {
            {"@@script_ref@@", JS_Builtin_ScriptRef, 0, true},
            {"probe", ProbeCall, 0, false},
            {"three", ProbeCall, 3, false},
            {"recurse", RecurseCall, 0, false},
        };
        Code_Function_AddRows(rows);
        m_game = std::make_unique<CAssembledGame>(Scripts(), GameSetup());
        JS_InitErrorTypes(nullptr);
    }
    // Undoes SetUp in reverse: the game goes while the built-in rows its code calls are still
    // there, and the base class comes last.
    void TearDown() override
    {
        m_game.reset();
        Code_Function_Free();
        GC_SetStressInterval(m_stress);
        JSRuntimeTest::TearDown();
    }

        static SAssembledGameSetup GameSetup()
    {
        // The argument words run parallel to Scripts(), one for each script. The middle one is
        // 8192 + 3 = 8195: bit 13 asks for the arguments object and the low bits carry the length.
        SAssembledGameSetup setup;
        setup.scripts = true;
        setup.gcEnabled = true;
        // Script 1: "length" 3, and it asks for an arguments object.
        setup.argumentWords = {0, uint16_t(1u << 13 | 3), 0};
        return setup;
    }

    // A script function made outside any run: no closure scope.
    static CScriptRef* ScriptFunction(int32_t script)
    {
        // Script 1 becomes 100001, the same form of id that script 0 pushes for its closure.
        ScriptValue id = ScriptValue::FromInt32(100000 + script);
        ScriptValue made;
        JS_Builtin_ScriptRef(&made, nullptr, nullptr, 1, &id);
        return static_cast<CScriptRef*>(made.obj);
    }
    // Copies the last error text before clearing it, then lowers the quitting flag, so that an
    // expected error neither stops later calls nor shows up in the next report.
    static std::string TakeReport()
    {
        std::string text = Error_GetLastError();
        Error_ClearLastError();
        Error_Quitting = false;
        return text;
    }

    // Owned by the fixture; the recursion test swaps in a game with a single script.
    std::unique_ptr<CAssembledGame> m_game;
    int32_t m_stress = 0;
};

TEST_F(JSFunctionTest, CallsPadToTheLengthAndABoundSelfWins)
{
    CScriptRef* function = ScriptFunction(1);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(GetShown(function, "length"), "3");
    ScriptValue one = Num(1);
    ScriptValue result;
    ZQObjectBase* self = JS_MakePlainObject();
    // One argument is passed to a function of length 3, so two undefined values are added and the
    // script sees number, undefined, undefined.
    EXPECT_EQ(JS_Function_Call(self, &result, function, 1, &one), 0);
    EXPECT_EQ(Show(result), "7");
    EXPECT_EQ(Probe.argCount, 3);
    EXPECT_EQ(Probe.kinds, (std::vector<uint32_t>{KIND_NUMBER, KIND_UNDEFINED, KIND_UNDEFINED}));
    // The arguments object counts the padded arguments: 3 here, where standard ECMAScript would
    // report the 1 that was passed.
    EXPECT_EQ(Probe.argumentsLength, "3");
    EXPECT_TRUE(Probe.calleeIsFunction);
    EXPECT_EQ(Probe.self, self);

    ZQObjectBase* bound = JS_MakePlainObject();
    // Set directly on the function object. Both ways of calling, JS_Function_Call and JS_Call,
    // must then prefer it to the self they are given.
    function->boundSelf = Obj(bound);
    EXPECT_EQ(JS_Function_Call(self, &result, function, 0, nullptr), 0);
    EXPECT_EQ(Probe.self, bound);
    const ScriptValue value = Obj(function);
    EXPECT_EQ(JS_Call(self, &result, &value, 0, nullptr), 0);
    EXPECT_EQ(Probe.self, bound);
    const ScriptValue notFunction = Obj(self);
    // A plain object cannot be called, which JS_Call reports by returning 1 instead of 0.
    EXPECT_EQ(JS_Call(self, &result, &notFunction, 0, nullptr), 1);
}

TEST_F(JSFunctionTest, NewGivesTheNewObjectWhateverTheFunctionReturns)
{
    CScriptRef* function = ScriptFunction(1);
    ScriptValue constructor = Obj(function);
    ScriptValue made;
    // Script 1 answers 7, yet the result must be the object that was made and handed to the script
    // as self.
    JS_Builtin_New(&made, nullptr, nullptr, 1, &constructor);
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    const ScriptValue* prototype = JS_PeekKey(function, kJSKeyPrototype);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(made.obj->prototype, prototype->obj);
    EXPECT_EQ(Probe.self, made.obj);
    EXPECT_EQ(std::string(prototype->obj->className), "FunctionPrototype");
    ScriptValue constructorOfPrototype = ScriptValue::Unset();
    JS_Object_Get(prototype->obj, &constructorOfPrototype, "constructor");
    EXPECT_EQ(constructorOfPrototype.obj, function);
    // The built-in takes the right-hand side first, so this pair reads "made instanceof function".
    ScriptValue pair[2] = {Obj(function), made};
    ScriptValue answer;
    JS_Builtin_InstanceOf(&answer, nullptr, nullptr, 2, pair);
    EXPECT_EQ(Show(answer), "true");
}

TEST_F(JSFunctionTest, NewAndInstanceOfRaiseTheirTexts)
{
    ZQObjectBase* plain = JS_MakePlainObject();
    // The last argument decides whether the function can be used with new; false leads to the
    // "does not have a constructor" text.
    CScriptRef* noConstructor = JS_NewBuiltinFunction(Get42, 0, false);
    CScriptRef* noHook = JS_NewBuiltinFunction(Get42, 0, true);
    // Without the hook, instanceof has no way to test instances even though the value is a
    // function, which gives the text ending in (1); a plain object gives the one ending in (2).
    noHook->hasInstanceHook = nullptr;
    CScriptRef* numberPrototype = JS_NewBuiltinFunction(Get42, 0, true);
    *JS_KeyCell(numberPrototype, kJSKeyPrototype) = Num(3);
    // Of object kind but with a null pointer: as a right-hand side it answers false and raises
    // nothing.
    ScriptValue nullObject = Obj(nullptr);
    const ScriptValue unset = ScriptValue::Unset();
    // An empty text means that no error is expected and the answer is false. In the instanceof
    // rows the first argument is the right-hand side, so a row with one argument lacks its
    // left-hand side.
    const struct {
        bool instanceOf;
        std::vector<ScriptValue> args;
        const char* text;
    } rows[] = {
        {false, {}, "ReferenceError: Trying to find a constructor which does not exist"},
        {false, {unset}, "ReferenceError: Trying to find a constructor which does not exist"},
        {false, {Num(1)}, "TypeError: Trying to construct something which isn't an object"},
        {false, {Obj(plain)}, "TypeError: Trying to construct something that isn't a function"},
        {false, {Obj(noConstructor)}, "TypeError: Trying to construct something that does not have a constructor"},
        {true, {Obj(noConstructor)}, "ReferenceError: lhs of instanceof does not exist"},
        {true, {unset, Obj(plain)}, "ReferenceError: rhs of instanceof does not exist"},
        {true, {Num(1), Obj(plain)}, "TypeError: Trying to look for instances of something which isn't an object"},
        {true, {Obj(plain), Obj(plain)}, "TypeError: Trying to find instances of something which isn't a function (2)"},
        {true, {Obj(noHook), Obj(plain)}, "TypeError: Trying to find instances of something which isn't a function (1)"},
        {true, {Obj(numberPrototype), Obj(plain)}, "TypeError: Left-hand side of instanceof is not an object"},
        {true, {nullObject, Obj(plain)}, ""},
        {true, {Obj(noConstructor), Num(1)}, ""},
    };
    for (const auto& row : rows) {
        // The built-ins take a pointer to mutable arguments while the row is const, hence the
        // copy. An empty row passes a count of 0.
        std::vector<ScriptValue> args = row.args;
        ScriptValue result;
        (row.instanceOf ? JS_Builtin_InstanceOf : JS_Builtin_New)(&result, nullptr, nullptr, int32_t(args.size()),
                                                                  args.data());
        // Taken for every row, including those that expect silence, so that a stray error fails
        // its own row and not a later one.
        const std::string report = TakeReport();
        if (row.text[0] == '\0') {
            EXPECT_EQ(report, "");
            EXPECT_EQ(Show(result), "false");
        } else {
            EXPECT_NE(report.find(row.text), std::string::npos) << row.text << "\n" << report;
        }
    }
}

TEST_F(JSFunctionTest, StringObjectsCountUtf16Units)
{
    // Five UTF-8 bytes but three UTF-16 units: "a" is one, and U+1F600 needs a surrogate pair.
    // 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower ten bits
    // 0x200 give 0xDE00.
    ScriptValue text = Text("a\xf0\x9f\x98\x80");
    ScriptValue made;
    JS_NewStringObject(&made, nullptr, nullptr, 1, &text);
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    EXPECT_EQ(std::string(made.obj->className), "String");
    EXPECT_EQ(GetShown(made.obj, "length"), "3");
    for (const char* name : {"0", "1", "2"}) {
        SJSView view;
        // This lookup finds just the placeholder registered for an index: undefined, with all
        // attributes set. The unit's text comes from the full property read.
        JS_DefaultGetOwnProperty(made.obj, &view.value, name);
        EXPECT_EQ(view.value.Kind(), KIND_UNDEFINED) << name;
        EXPECT_EQ(view.value.flags, kJSAttributesAll) << name;
    }
    // One past the last unit. Unset means there is no such property, which sets it apart from the
    // undefined placeholders above.
    SJSView missing;
    JS_DefaultGetOwnProperty(made.obj, &missing.value, "3");
    EXPECT_EQ(missing.value.Kind(), KIND_UNSET);
    const ScriptValue* units = made.obj->GetPropertyByName("[[PrimitiveValue_UTF16]]");
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->Kind(), KIND_PTR);
    const auto* view = static_cast<const C_UTF16String*>(units->ptr);
    ASSERT_EQ(view->count, 3);
    EXPECT_EQ(std::vector<uint16_t>(view->units, view->units + 3), (std::vector<uint16_t>{0x61, 0xD83D, 0xDE00}));
    // The wrapper keeps the original UTF-8 text next to the UTF-16 units, so reading it back needs
    // no conversion of a split pair.
    EXPECT_EQ(GetShown(made.obj, "[[PrimitiveValue]]"), "a\xf0\x9f\x98\x80");

    ScriptValue empty;
    // With no argument the wrapper holds the empty text, and the null argument pointer goes with
    // the count of 0.
    JS_NewStringObject(&empty, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(GetShown(empty.obj, "length"), "0");
    ScriptValue number = Num(2.5);
    ScriptValue wrapped = ScriptValue::Unset();
    EXPECT_EQ(F_JS_ToObject(&wrapped, &number), 0);
    EXPECT_EQ(std::string(wrapped.obj->className), "Number");
    EXPECT_EQ(GetShown(wrapped.obj, "[[PrimitiveValue]]"), "2.5");
    ScriptValue truth = ScriptValue::FromBool(true);
    EXPECT_EQ(F_JS_ToObject(&wrapped, &truth), 0);
    EXPECT_EQ(std::string(wrapped.obj->className), "Boolean");
    EXPECT_EQ(GetShown(wrapped.obj, "[[PrimitiveValue]]"), "true");
    ScriptValue null;
    null.kind = KIND_NULL;
    // Null has no wrapper object, so the conversion returns 1.
    EXPECT_EQ(F_JS_ToObject(&wrapped, &null), 1);
}

// Script 0 returns a closure over its locals; the closure reads and
// writes them long after, with a collection at every allocation.
// A long text's wrapper registers one index name per unit, each for a few
// steps of work however many names came before it.
TEST_F(JSFunctionTest, AStringWrapperOfALongTextRegistersItsNamesInLinearWork)
{
    constexpr int32_t kUnits = 20000;
    const std::string longText(size_t(kUnits), 'x');
    ScriptValue text = Text(longText.c_str());
    // The counter runs on from earlier work, so only its growth is measured.
    const uint64_t before = Code_Variable_NameWork;
    ScriptValue made;
    JS_NewStringObject(&made, nullptr, nullptr, 1, &text);
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    EXPECT_EQ(GetShown(made.obj, "length"), std::to_string(kUnits));
    EXPECT_EQ(GetShown(made.obj, "19999"), "x");
    // The bound is 80000 steps for 20000 units. Comparing each new name with all earlier ones
    // would take about 200 million, so a quadratic search fails by a wide margin.
    EXPECT_LE(Code_Variable_NameWork - before, uint64_t(4) * kUnits);
}

// The wrapper's index names are the names every object uses: one another
// object registered first, one the variable chunk defined (which the
// instance-name map holds), and the rest new; each names an own
// placeholder that reads the unit, and the other object's property under
// the same name is found by the same key.
TEST_F(JSFunctionTest, AStringWrapperNamesItsUnitsAsEveryOtherObjectDoes)
{
    // Slot 40 is answered as id 100040. The definition has to come before the wrapper is made, so
    // that the wrapper meets a name already known.
    ASSERT_EQ(Code_Variable_Define("1", kVariableScopeInstance, 40), 100040);
    ZQObjectBase* other = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    CJSRoot keptOther(other);
    other->AddRealProperty("3", 7, 0);
    ScriptValue text = Text("abcdef");
    ScriptValue made;
    JS_NewStringObject(&made, nullptr, nullptr, 1, &text);
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    for (int32_t i = 0; i < 6; ++i) {
        const std::string name = std::to_string(i);
        EXPECT_TRUE(made.obj->HasOwnProperty(name.c_str())) << name;
        EXPECT_EQ(GetShown(made.obj, name.c_str()), std::string(1, char('a' + i))) << name;
    }
    EXPECT_FALSE(made.obj->HasOwnProperty("6"));
    // Making the wrapper must reuse the name "1" and not move it to another slot.
    EXPECT_EQ(Code_Variable_FindInstanceSlot("1"), 40);
    EXPECT_EQ(GetShown(other, "3"), "7");
    // Names are shared but properties are not: registering "4" for the wrapper gives the other
    // object nothing.
    EXPECT_FALSE(other->HasOwnProperty("4"));
}

TEST_F(JSFunctionTest, AClosureKeepsItsCreatingCallsLocals)
{
    // From here on every allocation collects, so whatever is not reachable from a root is lost at
    // once.
    GC_SetStressInterval(1);
    ScriptValue closure = m_game->Run(0);
    ASSERT_EQ(closure.Kind(), KIND_OBJECT);
    // The root holds the closure, and the closure's scope is then what keeps the locals of the
    // finished call reachable.
    CJSRoot kept(closure.obj);
    auto* function = static_cast<CScriptRef*>(closure.obj);
    ASSERT_EQ(function->scope.Kind(), KIND_OBJECT);
    // Unrooted objects that force further collections and may take over memory freed too early,
    // which would spoil the kept locals.
    for (int32_t i = 0; i < 8; ++i) {
        ScriptValue garbage;
        JS_NewPlainObject(&garbage, nullptr, nullptr, 0, nullptr);
    }
    GC_Collect(nullptr);
    ScriptValue first;
    // The first call reads the 10 of the creating call and stores 42. The second reads that 42,
    // which shows that both share one set of locals and not a copy.
    JS_Function_Call(nullptr, &first, function, 0, nullptr);
    ScriptValue second;
    JS_Function_Call(nullptr, &second, function, 0, nullptr);
    EXPECT_EQ(Show(first) + " " + Show(second), "10 42");
    EXPECT_TRUE(ObjectHeap_Validate());
    GC_SetStressInterval(0);
}

TEST_F(JSFunctionTest, MethodValues)
{
    CScriptRef* function = ScriptFunction(1);
    ScriptValue args[2] = {Num(-1), Obj(function)};
    ScriptValue result;
    Value_MakeMethod(&result, nullptr, nullptr, 2, args);
    // A value that is already a function comes back as the same object, with no new wrapper around
    // it.
    EXPECT_EQ(result.obj, function);
    Value_IsMethod(&result, nullptr, nullptr, 1, &args[1]);
    EXPECT_EQ(Show(result), "1");
    Value_IsMethod(&result, nullptr, nullptr, 1, &args[0]);
    EXPECT_EQ(Show(result), "0");

    // Built-ins are numbered from 0x1000000 in method values, so kThree, id 2, is 16777218.
    args[1] = Num(0x1000000 + kThree);
    Value_MakeMethod(&result, nullptr, nullptr, 2, args);
    ASSERT_EQ(result.Kind(), KIND_OBJECT);
    EXPECT_EQ(static_cast<CScriptRef*>(result.obj)->builtin, ProbeCall);
    EXPECT_EQ(GetShown(result.obj, "length"), "3");

    ScriptValue untouched = Num(5);
    // An id far beyond the four rows. When nothing matches, the result is not written, so the 5
    // put there beforehand survives.
    args[1] = Num(0x1000000 + 0xFFFFFF);
    Value_MakeMethod(&untouched, nullptr, nullptr, 2, args);
    EXPECT_EQ(Show(untouched), "5");
    args[1] = Num(12345);
    Value_MakeMethod(&untouched, nullptr, nullptr, 2, args);
    EXPECT_EQ(Show(untouched), "5");

    // Owned by this test, which deletes it at the end.
    auto* instance = new CInstance(100001, -1, false, 0, 0);
    // A code index is the third numeric form of a method value, after script functions and
    // built-in ids. With -1 as first argument, the method is bound to the instance passed in.
    args[1] = Num(m_game->Entry(1)->codeIndex);
    Value_MakeMethod(&result, instance, instance, 2, args);
    ASSERT_EQ(result.Kind(), KIND_OBJECT);
    auto* method = static_cast<CScriptRef*>(result.obj);
    EXPECT_EQ(method->boundSelf.obj, instance);
    ScriptValue ran;
    // Called with a null self, so the instance the probe reports can only come from boundSelf.
    JS_Function_Call(nullptr, &ran, method, 0, nullptr);
    EXPECT_EQ(Show(ran), "7");
    EXPECT_EQ(Probe.self, instance);
    // Cleared before the delete, because the function object outlives the instance and would
    // otherwise hold a dangling pointer.
    method->boundSelf = ScriptValue::Unset();
    delete instance;
}

// A method that calls itself without end is stopped by the interpreter's
// stack-overflow error long before the thread's stack runs out; every
// level then returns.
TEST_F(JSFunctionTest, DeepMethodRecursionEndsInAStackOverflowError)
{
    VMAssembler recursing;
    recursing.Call(kRecurse, 0).Ret();
    SAssembledGameSetup setup = GameSetup();
    // The words describe three scripts and this game has one.
    setup.argumentWords.clear();
    // The old game must be gone before the new one is built; assigning alone would construct the
    // new one while the old still exists.
    m_game.reset();
    m_game = std::make_unique<CAssembledGame>(std::vector<VMAssembler>{recursing}, setup);
    Recursing = ScriptFunction(0);
    ASSERT_NE(Recursing, nullptr);
    CJSRoot kept(Recursing);
    RecursionReached = 0;
    Error_ClearLastError();
    m_game->Run(0);
    // Staying below the limit shows that the stack-overflow error ended the recursion and not
    // RecurseCall's own counter.
    EXPECT_LT(RecursionReached, kRecursionDepth);
    EXPECT_GT(RecursionReached, 100) << "ordinary depths still run";
    EXPECT_NE(TakeReport().find("Execution Error - stack overflow"), std::string::npos);
    ScriptValue again;
    // Starts at 99997, so the nested calls count 99998, 99999 and 100000 and then stop. Reaching
    // the limit shows that the earlier overflow left no call depth behind.
    RecursionReached = kRecursionDepth - 3;
    JS_Function_Call(nullptr, &again, Recursing, 0, nullptr);
    EXPECT_EQ(RecursionReached, kRecursionDepth) << "the count of nested calls is back to 0";
    Recursing = nullptr;
}

}  // namespace
