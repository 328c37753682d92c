// The script, path and timeline built-ins through the built-in table:
// script_execute with its argument count, its limit of 15 arguments, its
// failures and function values, with compiled scripts and bytecode ones;
// paths and timelines that name nothing, and their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/ErrorTestSupport.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Code/VM_Arguments.h"
#include "Function/Function_Method.h"
#include "Function/Function_Resource.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Events.h"
#include "Runner/Loomcraft.h"
#include "TimeLine/TimeLine_Main.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/BuiltinCall.h"
#include "support/VMAssembler.h"

namespace {

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// NaN stands for a value of the wrong kind because it compares equal to nothing: EXPECT_EQ then
// fails instead of taking, say, an undefined result for the number 0.
double Number(const ScriptValue& value)
{
    return value.Kind() == KIND_NUMBER ? value.real : std::nan("");
}

// The fallback text keeps a wrong kind apart from a real empty string, which some tests expect. It
// also covers a null pointer, from which a std::string must not be built.
std::string TextOf(const ScriptValue& value)
{
    const char* text = value.Kind() == KIND_STRING ? ScriptValue_GetText(&value) : nullptr;
    return text != nullptr ? text : "(not a string)";
}

// What the scripts saw: the runtime's argument count, then the count and
// values they were handed.
std::vector<std::string> g_calls;

// Strings are quoted so that the text '2' and the number 2 look different in g_calls. Numbers lose
// their fraction through the int cast, so the tests pass whole ones.
std::string Describe(const ScriptValue& value)
{
    if (value.Kind() == KIND_STRING) return std::string("'") + ScriptValue_GetText(&value) + "'";
    if (value.Kind() == KIND_NUMBER) return std::to_string(int(value.real));
    return "?";
}

// The result is ten times the argument count, so a test can read from it how many arguments
// arrived: three give 30. ArgumentCount and argc are recorded side by side because the first is a
// global set by the caller and the second a parameter, and the two could disagree.
ScriptValue* Probe(CInstance*, CInstance*, ScriptValue* result, int32_t argc, ScriptValue** args)
{
    std::string call = "argument_count " + std::to_string(ArgumentCount) + ", " + std::to_string(argc) + ":";
    for (int32_t i = 0; i < argc; ++i) call += " " + Describe(*args[i]);
    g_calls.push_back(call);
    *result = ScriptValue::FromReal(argc * 10.0);
    return result;
}

// Fails as running code fails: the error is left pending for the caller.
ScriptValue* Fail(CInstance*, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    g_calls.push_back("fails");
    // The flag is up just while the error is raised. The caller's later report runs with it down,
    // and ExecuteReportsMissingAndFailedScripts looks for that report.
    Error_Quiet = true;
    VM_Error(nullptr, "the script broke");
    Error_Quiet = false;
    return result;
}

// The detour through void (*)() avoids the warning some compilers give for a direct cast between
// unrelated function types. The pointer must be cast back to its five-argument form before it is
// called, since a call through the wrong type is undefined.
TCompiledCodeFunction AsEntry(TCompiledScriptFunction function)
{
    return reinterpret_cast<TCompiledCodeFunction>(reinterpret_cast<void (*)()>(function));
}

// The position is the script index the tests pass: 0 runs Probe, 1 runs Fail. A new entry also
// needs kCount in CScriptsScope raised, and makes index 2 valid, which ScriptQueries expects to be
// missing.
const SCompiledFunction kScripts[] = {{"scr_probe", AsEntry(Probe)}, {"scr_fail", AsEntry(Fail)}};

// The compiled scripts in the table while the scope lives.
class CScriptsScope {
public:
    CScriptsScope()
    {
        constexpr int32_t kCount = 2;
        // The arrays and the names come from the runtime's own allocation functions, not from
        // containers, because the destructor hands the whole table to Script_Reset.
        Script_Table.scripts =
            static_cast<CScript**>(MemoryManager_Alloc(kCount * sizeof(CScript*), __FILE__, __LINE__, true));
        Script_Table.names = static_cast<char**>(MemoryManager_Alloc(kCount * sizeof(char*), __FILE__, __LINE__, true));
        for (int32_t i = 0; i < kCount; ++i) {
            Script_Table.scripts[i] = new CScript(kScripts[i].unitName, i);
            // This points into the static kScripts array, which outlives any scope, so the script
            // does not need a copy of the entry.
            Script_Table.scripts[i]->compiled = &kScripts[i];
            Script_Table.names[i] = String_Duplicate(kScripts[i].unitName);
        }
        // Set after both arrays are filled, so the count never covers an empty slot.
        Script_Table.count = kCount;
    }
    ~CScriptsScope() { Script_Reset(); }
    // A copy would run Script_Reset a second time on the same global table.
    CScriptsScope(const CScriptsScope&) = delete;
    CScriptsScope& operator=(const CScriptsScope&) = delete;
};

class ResourceScript : public testing::Test {
protected:
    // The fixture's members are constructed before this runs, so the table scope is already in
    // place when InitResourceFunctions is called. Emptying paths and timelines makes the first one
    // added in a test get the name ending in 0, which the tests compare.
    void SetUp() override
    {
        Runner_ShowErrors = false;
        InitResourceFunctions();
        Path_FreeAll();
        TimeLine_FreeAll();
        g_calls.clear();
    }

    void TearDown() override
    {
        Path_FreeAll();
        TimeLine_FreeAll();
        // A test may have pointed ArgumentValues at an array on its own stack, which is gone by
        // now, so the pointer and its count are cleared together.
        ArgumentCount = 0;
        ArgumentValues = nullptr;
    }

    // What the error console received since the last call.
    std::string Reports()
    {
        // The log is read whole and m_seen remembers how much was already handed out: with 40
        // characters seen and 65 logged, the last 25 are returned. The log must only grow, since
        // substr throws when m_seen lies past the end. A second call with nothing new gives an
        // empty string.
        const std::string logged = m_errors.Logged();
        const std::string fresh = logged.substr(m_seen);
        m_seen = logged.size();
        return fresh;
    }

    // The newlines on both sides demand a full line, so a message that is merely part of a longer
    // line does not count. Text at the very start of the reports, with no newline before it, does
    // not match either.
    static bool Reported(const std::string& reports, const char* message)
    {
        return reports.find(std::string("\n") + message + "\n") != std::string::npos;
    }

    // Declared first and therefore destroyed last: the error state guard outlasts the built-in
    // table scope.
    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
    size_t m_seen = 0;
};

// ================================================================ scripts

// Inside, argument_count is the number of arguments after the index;
// afterwards the caller's own count is back. Past 16 arguments in all,
// the rest are dropped.
TEST_F(ResourceScript, ExecuteSetsAndRestoresTheArgumentCount)
{
    CScriptsScope scripts;
    ScriptValue callerValues[2] = {ScriptValue::FromReal(8), ScriptValue::FromReal(9)};
    ArgumentValues = callerValues;
    ArgumentCount = 2;
    const ScriptValue result = Builtin_Call("script_execute", {ScriptValue::FromReal(0), Text("a"),
                                                               ScriptValue::FromReal(2), Text("c")});
    EXPECT_EQ(Number(result), 30);
    // Both globals must come back, the count and the pointer, or the caller would read its
    // arguments through the script's array.
    EXPECT_EQ(ArgumentCount, 2);
    EXPECT_EQ(ArgumentValues, callerValues);

    // Index 0 followed by the values 1 to 19. Sixteen are kept, the index among them, so Probe
    // gets 1 to 15 and answers 150, while 16 to 19 are dropped.
    std::vector<ScriptValue> twenty = Builtin_Reals({0});
    for (int32_t i = 1; i < 20; ++i) twenty.push_back(ScriptValue::FromReal(i));
    EXPECT_EQ(Number(Builtin_Call("script_execute", twenty)), 150);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"argument_count 3, 3: 'a' 2 'c'",
                                                 "argument_count 15, 15: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"}));
    // A plain 0 is a real answer from Probe; an undefined result would turn into NaN here. The
    // call comes after g_calls is compared, so its entry is not in the list above.
    EXPECT_EQ(Number(Builtin_Call("script_execute", Builtin_Reals({0}))), 0) << "no arguments";
    EXPECT_EQ(Reports(), "");
}

// A missing script is reported and leaves the result undefined; a script
// that fails has its kept error reported again, not fatally.
TEST_F(ResourceScript, ExecuteReportsMissingAndFailedScripts)
{
    CScriptsScope scripts;
    EXPECT_EQ(Builtin_Call("script_execute", Builtin_Reals({5})).Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(Reported(Reports(), "Trying to execute non-existing script."));
    // Index 1 is scr_fail. The list of calls shows that it really ran, so the report comes from
    // inside the script and not from a failed lookup.
    Builtin_Call("script_execute", Builtin_Reals({1, 4}));
    EXPECT_EQ(g_calls, std::vector<std::string>{"fails"});
    const std::string failed = Reports();
    EXPECT_NE(failed.find("In script scr_fail:\nthe script broke"), std::string::npos) << failed;
    EXPECT_FALSE(Error_Quitting) << "reported again without ending the game";
    // Not even the index is given, which is an error of its own and not a missing script.
    Builtin_Call("script_execute");
    EXPECT_NE(Reports().find("script_execute() - wrong number of arguments"), std::string::npos);
}

// A bytecode script reads the count the call set.
TEST_F(ResourceScript, ExecuteHandsTheArgumentsToBytecode)
{
    // Added just when absent, so that running the test again in the same process does not register
    // the name twice.
    if (Variable_BuiltIn_Find("res_test_argument_count") < 0)
        Variable_BuiltIn_Add(
            "res_test_argument_count",
            [](ZQObjectBase*, int32_t, ScriptValue* out) {
                *out = ScriptValue::FromReal(ArgumentCount * 100 + (ArgumentCount > 1 ? ArgumentValues[1].real : 0));
                // The value packs two facts into one number: the count times 100 plus the second
                // argument, which is read only when there is more than one.
                return true;
            },
            nullptr);
    VMAssembler script;
    // The script pushes the variable and returns it, so the result of script_execute is what the
    // getter saw during the call.
    script.PushBuiltin(Variable_BuiltIn_Find("res_test_argument_count")).Ret();
    SAssembledGameSetup setup;
    setup.scripts = true;
    CAssembledGame game(script, setup);
    ArgumentCount = 1;
    const ScriptValue result = Builtin_Call("script_execute", Builtin_Reals({0, 5, 7, 9}));
    // Three arguments follow the index and the second is 7, so 3 * 100 + 7 = 307. The caller's
    // count of 1 would have given 100.
    EXPECT_EQ(Number(result), 307);
    EXPECT_EQ(ArgumentCount, 1);
    EXPECT_EQ(Reports(), "");
}

ScriptValue g_methodSelf;

// This form takes the result first and the arguments as an array of values, where Probe gets an
// array of pointers. It reads two arguments without looking at argc, so it must be called with at
// least two.
void Method(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    *result = ScriptValue::FromReal(argc * 100 + Number(args[0]) + Number(args[1]));
}

// With the collector on, a function value is called through the object
// runtime with the remaining arguments, whatever their number.
TEST_F(ResourceScript, ExecuteCallsAFunctionValue)
{
    const bool gc = GC_Enabled;
    GC_Enabled = true;
    ScriptValue function;
    function.kind = KIND_OBJECT;
    function.obj = JS_MakeFunctionObject(Method, 2);
    ASSERT_NE(function.obj, nullptr);
    const ScriptValue result =
        Builtin_Call("script_execute", {function, ScriptValue::FromReal(3), ScriptValue::FromReal(4)});
    // Two arguments, 3 and 4: 2 * 100 + 3 + 4 = 207. The function value itself is not counted.
    EXPECT_EQ(Number(result), 207);
    GC_Enabled = false;
    // An undefined result also shows that Method did not run, as it would have left a number.
    EXPECT_EQ(Builtin_Call("script_execute", {function, ScriptValue::FromReal(3)}).Kind(), KIND_UNDEFINED)
        << "without the collector the value is read as a script index";
    GC_Enabled = gc;
    EXPECT_TRUE(Reported(Reports(), "Trying to execute non-existing script."));
}

// A compiled script made a method value runs with its own five-argument
// form: it is handed the arguments and writes its answer into the result.
TEST_F(ResourceScript, ACompiledScriptRunsAsAMethodValue)
{
    CScriptsScope scripts;
    const bool gc = GC_Enabled;
    GC_Enabled = true;
    ScriptValue method;
    // The second value is the code index: 0 leads to scr_probe.
    ScriptValue made[2] = {ScriptValue::FromReal(-1), ScriptValue::FromReal(0)};
    Value_MakeMethod(&method, nullptr, nullptr, 2, made);
    ASSERT_EQ(method.Kind(), KIND_OBJECT) << "method() finds the compiled script of the code index";
    const ScriptValue result = Builtin_Call("script_execute", {method, Text("a"), ScriptValue::FromReal(2)});
    EXPECT_EQ(Number(result), 20);
    // An assertion that stops the test, because the next line indexes g_calls[0].
    ASSERT_EQ(g_calls.size(), 1u);
    // The match starts after the runtime's argument_count, so just the count and values handed to
    // the script are checked here.
    EXPECT_NE(g_calls[0].find(", 2: 'a' 2"), std::string::npos) << g_calls[0];
    ScriptValue none;
    // Called directly, without script_execute, and with a null argument array. Probe never touches
    // the array when argc is 0.
    JS_Function_Call(nullptr, &none, static_cast<CScriptRef*>(method.obj), 0, nullptr);
    EXPECT_EQ(Number(none), 0) << "no arguments";
    GC_Enabled = gc;
    EXPECT_EQ(Reports(), "");
}

// With two scripts in the table, 2 is the first index past the end, and -1 and 9 lie below and
// above the range. A missing name reads "<undefined>", a missing text is an empty string.
TEST_F(ResourceScript, ScriptQueries)
{
    CScriptsScope scripts;
    EXPECT_EQ(Number(Builtin_Call("script_exists", Builtin_Reals({1}))), 1);
    EXPECT_EQ(Number(Builtin_Call("script_exists", Builtin_Reals({2}))), 0);
    EXPECT_EQ(TextOf(Builtin_Call("script_get_name", Builtin_Reals({0}))), "scr_probe");
    EXPECT_EQ(TextOf(Builtin_Call("script_get_name", Builtin_Reals({-1}))), "<undefined>");
    EXPECT_EQ(TextOf(Builtin_Call("script_get_text", Builtin_Reals({0}))), "") << "a compiled script has no text";
    EXPECT_EQ(TextOf(Builtin_Call("script_get_text", Builtin_Reals({9}))), "");
}

// ================================================================== paths

// Every numeric query of a missing path is -1 but the closed flag (0); the
// existence query 0, the names "<undefined>"; changes are ignored.
TEST_F(ResourceScript, QueriesOfAMissingOrDeletedPath)
{
    const double path = Number(Builtin_Call("path_add"));
    EXPECT_EQ(TextOf(Builtin_Call("path_get_name", {ScriptValue::FromReal(path)})), "__newpath0");
    EXPECT_EQ(Number(Builtin_Call("path_delete", {ScriptValue::FromReal(path)})), 1);
    const struct {
        const char* name;
        double missing;
    } queries[] = {
        {"path_get_length", -1},  {"path_get_time", -1},     {"path_get_kind", -1},   {"path_get_closed", 0},
        {"path_get_precision", -1}, {"path_get_number", -1}, {"path_get_point_x", -1}, {"path_get_point_y", -1},
        {"path_get_point_speed", -1}, {"path_get_x", -1},    {"path_get_y", -1},      {"path_get_speed", -1},
        {"path_exists", 0},
    };
    // The two ways to name nothing: an index that is never valid, and one that was valid until the
    // delete. The extra 0 goes to queries that need just the index too, and the final Reports()
    // check shows that it draws no complaint.
    for (double index : {-1.0, path})
        for (const auto& query : queries)
            EXPECT_EQ(Number(Builtin_Call(query.name, Builtin_Reals({index, 0}))), query.missing) << query.name;
    EXPECT_EQ(TextOf(Builtin_Call("path_name", Builtin_Reals({path}))), "<undefined>");
    Builtin_Call("path_add_point", Builtin_Reals({path, 1, 2, 100}));
    // The deleted path still counts, so 1 is the number before the change as well.
    EXPECT_EQ(Path_Count(), 1) << "a change of a missing path adds nothing";
    EXPECT_EQ(Reports(), "");
}

// The texts of the path changes that can fail, each with its result.
TEST_F(ResourceScript, PathMessagesAndAppend)
{
    const double a = Number(Builtin_Call("path_add"));
    const double b = Number(Builtin_Call("path_add"));
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}}) Builtin_Call("path_add_point", Builtin_Reals({a, x, y, 100}));
    // The speed of 50 differs from the 100 of the other path's points, so the appended point can
    // be recognised below.
    Builtin_Call("path_add_point", Builtin_Reals({b, 5, 5, 50}));

    // The first argument is the path that grows, the second the one copied from. Swapping the
    // missing index between them brings out the two different messages.
    Builtin_Call("path_append", Builtin_Reals({a, 7}));
    EXPECT_TRUE(Reported(Reports(), "Appending a non-existing path."));
    EXPECT_EQ(Number(Builtin_Call("path_get_number", Builtin_Reals({a}))), 2) << "nothing appended";
    Builtin_Call("path_append", Builtin_Reals({7, a}));
    EXPECT_TRUE(Reported(Reports(), "Appending to non-existing path."));
    Builtin_Call("path_append", Builtin_Reals({a, b}));
    EXPECT_EQ(Number(Builtin_Call("path_get_number", Builtin_Reals({a}))), 3);
    EXPECT_EQ(Number(Builtin_Call("path_get_point_speed", Builtin_Reals({a, 2}))), 50);
    // The path exists but has three points, so index 9 gives 0 and not the -1 of a missing path.
    EXPECT_EQ(Number(Builtin_Call("path_get_point_x", Builtin_Reals({a, 9}))), 0) << "a point out of range";

    EXPECT_EQ(Number(Builtin_Call("path_duplicate", Builtin_Reals({9}))), 0);
    EXPECT_TRUE(Reported(Reports(), "Trying to duplicate non-existing path."));
    EXPECT_EQ(Number(Builtin_Call("path_delete", Builtin_Reals({9}))), 0);
    EXPECT_TRUE(Reported(Reports(), "Trying to delete non-existing path."));
    Builtin_Call("path_assign", Builtin_Reals({a, a}));
    // Kept in a variable because Reports() hands out each text once and two messages are looked
    // for in it.
    const std::string itself = Reports();
    EXPECT_TRUE(Reported(itself, "ERROR: Can not assign a path to itself!")) << itself;
    EXPECT_TRUE(Reported(itself, "Error assigning a path.")) << itself;
    Builtin_Call("path_assign", Builtin_Reals({b, a}));
    EXPECT_EQ(Reports(), "");
    // The path had one point of its own, so 3 means its points were replaced; appending would have
    // made 4.
    EXPECT_EQ(Number(Builtin_Call("path_get_number", Builtin_Reals({b}))), 3);
    Builtin_Call("path_set_precision", Builtin_Reals({b, 20}));
    // A precision of 20 is held to the upper limit of 8.
    EXPECT_EQ(Number(Builtin_Call("path_get_precision", Builtin_Reals({b}))), 8);
    Builtin_Call("path_shift", Builtin_Reals({b, 1, 1}));
    // Point 1 was copied from (10, 0), and the shift by 1 moves its x to 11.
    EXPECT_EQ(Number(Builtin_Call("path_get_point_x", Builtin_Reals({b, 1}))), 11);
    // EXPECT_EQ allows no tolerance, so the expected value is computed with a float factor and
    // widened to double afterwards.
    EXPECT_EQ(Number(Builtin_Call("path_get_time", Builtin_Reals({b, 0.5}))),
              double(0.5f * Path_Get(int32_t(b))->GetTime()));
}

// ============================================================== timelines

TEST_F(ResourceScript, TimelinesThatNameNothing)
{
    const double timeline = Number(Builtin_Call("timeline_add"));
    EXPECT_EQ(TextOf(Builtin_Call("timeline_get_name", {ScriptValue::FromReal(timeline)})), "__newtimeline0");
    EXPECT_EQ(Number(Builtin_Call("timeline_size", {ScriptValue::FromReal(timeline)})), 0);
    EXPECT_EQ(Number(Builtin_Call("timeline_max_moment", {ScriptValue::FromReal(timeline)})), 0);
    EXPECT_EQ(Number(Builtin_Call("timeline_delete", {ScriptValue::FromReal(timeline)})), 1);
    // As with paths, -1 was never valid and the other index was deleted just above. A missing
    // timeline has size -1, while the empty one had 0.
    for (double index : {-1.0, timeline}) {
        EXPECT_EQ(Number(Builtin_Call("timeline_size", {ScriptValue::FromReal(index)})), -1);
        EXPECT_EQ(Number(Builtin_Call("timeline_max_moment", {ScriptValue::FromReal(index)})), -1);
        EXPECT_EQ(Number(Builtin_Call("timeline_exists", {ScriptValue::FromReal(index)})), 0);
        EXPECT_EQ(TextOf(Builtin_Call("timeline_name", {ScriptValue::FromReal(index)})), "<undefined>");
        Builtin_Call("timeline_moment_add_script", Builtin_Reals({index, 3, 0}));
        Builtin_Call("timeline_clear", {ScriptValue::FromReal(index)});
    }
    EXPECT_EQ(Reports(), "") << "only deleting reports a missing timeline";
    EXPECT_EQ(Number(Builtin_Call("timeline_delete", {ScriptValue::FromReal(timeline)})), 0);
    EXPECT_TRUE(Reported(Reports(), "Trying to delete non-existing timeline."));
    CConsoleStateGuard consoles;
    TErrStreamConsole debug;
    // The pointer refers to a console local to this test and must not be used after it; the state
    // guard is in place before the pointer changes.
    DebugConsole = &debug;
    EXPECT_EQ(Builtin_Call("timeline_moment_add", Builtin_Reals({0, 1, 2})).Kind(), KIND_UNDEFINED);
    EXPECT_STREQ(debug.Text(), "timeline_moment_add :: deprecated function\n");
}

// Two scripts added at step 30 share one moment, which runs both in the
// order they were added.
TEST_F(ResourceScript, TwoScriptsAtOneStepShareTheMoment)
{
    CScriptsScope scripts;
    const double timeline = Number(Builtin_Call("timeline_add"));
    Builtin_Call("timeline_moment_add_script", Builtin_Reals({timeline, 30, 0}));
    // Added between the two at step 30, and earlier in time, to show that moments are ordered by
    // step and not by when they were added.
    Builtin_Call("timeline_moment_add_script", Builtin_Reals({timeline, 10, 0}));
    Builtin_Call("timeline_moment_add_script", Builtin_Reals({timeline, 30, 1}));
    EXPECT_EQ(Number(Builtin_Call("timeline_size", {ScriptValue::FromReal(timeline)})), 2);
    EXPECT_EQ(Number(Builtin_Call("timeline_max_moment", {ScriptValue::FromReal(timeline)})), 30);
    const CTimeLine* line = TimeLine_Get(int32_t(timeline));
    // Step 10 takes index 0 and step 30 index 1. The assertion stops the test on a mismatch
    // because the next call uses that index.
    ASSERT_EQ(line->FindExactMoment(30), 1);
    // The moment is named by its index, 1, and not by its step. Script 0 runs first and sees no
    // arguments, then script 1 fails.
    Event_PerformTimelineMoment(nullptr, nullptr, int32_t(timeline), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"argument_count 0, 0:", "fails"}));
    // Here the argument is the step again, so the whole moment at 30 goes with both its scripts
    // and 10 becomes the largest.
    Builtin_Call("timeline_moment_clear", Builtin_Reals({timeline, 30}));
    EXPECT_EQ(Number(Builtin_Call("timeline_max_moment", {ScriptValue::FromReal(timeline)})), 10);
    Builtin_Call("timeline_clear", {ScriptValue::FromReal(timeline)});
    EXPECT_EQ(Number(Builtin_Call("timeline_size", {ScriptValue::FromReal(timeline)})), 0);
}

}  // namespace
