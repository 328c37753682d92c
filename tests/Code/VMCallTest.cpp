// Calls and returns of the interpreter: built-in, script and extension
// calls by id under both run loops (the fast loop runs the forms
// pre-decoding binds, the debugger loop the general handler), method calls
// of function objects with bound self and arguments, returns of every
// size, Exit, stack growth inside calls and the reports of calls that
// cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue_Bytes.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_DebugHooks.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Push.h"
#include "Extension/Extension_Main.h"
#include "Function/Function_String.h"
#include "Platform/PlatformPaths.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Support/ProfileScope.h"
#include "VMCallTestSupport.h"
#include "support/ConsoleGuard.h"
#include "support/ExtensionChunkWriter.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

constexpr int32_t kGreater = 6 << 8;

// Reads argument `slot` of the running call.
VMAssembler& PushArgument(VMAssembler& code, int32_t slot)
{
    return code.PushVar(VM_SELECT_ARGUMENT, slot);
}

// trace(argument0 .. argument n-1), its result dropped.
VMAssembler TraceArguments(VMAssembler code, int32_t n)
{
    for (int32_t i = n - 1; i >= 0; --i) PushArgument(code, i);
    return code.Call(kBuiltinTrace, n).PopNull(VM_TYPE_VARIABLE);
}

VMAssembler& PushText(VMAssembler& code, const char* text)
{
    return code.PushString(text).Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE);
}

VMAssembler& PushNumber(VMAssembler& code, int16_t n)
{
    return code.PushI(n).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
}

}  // namespace

class VMCallTest : public CVMCallTest {};

// ============================================================ built-ins ===

TEST_F(VMCallTest, BuiltinsTakeTheArgumentsInPlaceAndLeaveOneResult)
{
    VMAssembler code;
    // The int32 below leaves the arguments at an odd word.
    code.PushI(7);
    code.PushDouble(1.5).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
    PushText(code, "b").Call(kBuiltinTrace, 2).PopLocal(0);
    code.Call(kBuiltinTrace, 0).PopLocal(1);
    PushNumber(code, 21).Call(kBuiltinTwice, 1).PopLocal(2);
    code.Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        CallTrace().clear();
        ZQObjectBase* locals = NewLocals();
        ScriptValue result = RunAssembled(code, {nullptr, nullptr, {}, locals, mode.debugLoop});
        EXPECT_EQ(Describe(result), "number 7") << "the int32 below the calls is where it was";
        EXPECT_EQ(CallTrace(), (std::vector<std::string>{"trace(string b, number 1.5)", "trace()"}));
        EXPECT_EQ(LocalText(locals, 0), "number 0") << "a built-in that writes nothing gives real 0";
        EXPECT_EQ(LocalText(locals, 1), "number 0");
        EXPECT_EQ(LocalText(locals, 2), "number 42");
        EXPECT_EQ(LastReport(), "");
    });
}

// A built-in's string arguments give up their references when it returns:
// a text a local also holds is left with the local's reference alone.
TEST_F(VMCallTest, ABuiltinsStringArgumentsGiveUpTheirReferencesWhenItReturns)
{
    VMAssembler code;
    code.PushLocal(0);
    PushText(code, "t").Call(kBuiltinTrace, 2).PopNull(VM_TYPE_VARIABLE);
    code.PushLocal(0).PushLocal(0).Call(kBuiltinTrace, 2).PopNull(VM_TYPE_VARIABLE);
    PushNumber(code, 1);
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        CallTrace().clear();
        ZQObjectBase* locals = NewLocals();
        ScriptValue kept;
        ScriptValue_SetString(&kept, "kept");
        *Variable_GetSlotCell(locals, 0) = kept;
        ASSERT_EQ(kept.str->refCount, 2);
        RunAssembled(code, {nullptr, nullptr, {}, locals, mode.debugLoop});
        EXPECT_EQ(CallTrace(), (std::vector<std::string>{"trace(string t, string kept)",
                                                         "trace(string kept, string kept)"}));
        EXPECT_EQ(kept.str->refCount, 2) << "this value's reference and the local's";
        EXPECT_STREQ(kept.str->text, "kept");
        EXPECT_EQ(LastReport(), "");
    });
}

namespace {

// "half": half its first argument when that is a number, else 0; its fast
// form takes a number alone and counts its runs.
int32_t g_halfFastRuns = 0;

void BuiltinHalf(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CallTrace().push_back("half(" + Describe(args[0]) + ")");
    *result = ScriptValue::FromReal(args[0].Kind() == KIND_NUMBER ? args[0].real / 2 : 0);
}

bool BuiltinHalfFast(ScriptValue* result, const ScriptValue* args)
{
    if (args[0].kind != KIND_NUMBER) return false;
    ++g_halfFastRuns;
    *result = ScriptValue::FromReal(args[0].real / 2);
    return true;
}

}  // namespace

// A built-in paired with a fast form runs the form for the arguments it
// takes, at an odd word too, and itself for any others, for a call with
// another count, and once its entry is re-pointed; either way the
// arguments go and one result is left.
TEST_F(VMCallTest, AFastFormRunsOnlyForTheArgumentsItTakes)
{
    const int32_t half = Code_Function_Table.count;
    ASSERT_TRUE(Code_Function_Add("half", BuiltinHalf, 1, false));
    VMAssembler code;
    // The int32 below leaves the first call's argument at an odd word.
    code.PushI(7);
    code.PushDouble(5.0).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).Call(half, 1).PopLocal(0);
    PushText(code, "x").Call(half, 1).PopLocal(1);
    code.PushDouble(3.0).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
    code.PushDouble(8.0).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).Call(half, 2).PopLocal(2);
    code.Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
    const struct {
        const char* name;
        bool paired;
        int32_t fastRuns;
        std::vector<std::string> trace;
    } cases[] = {
        {"not paired", false, 0, {"half(number 5)", "half(string x)", "half(number 8)"}},
        {"paired", true, 1, {"half(string x)", "half(number 8)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Code_Function_ForgetFastForms();
        if (c.paired) Code_Function_SetFastForm(BuiltinHalf, 1, BuiltinHalfFast);
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            CallTrace().clear();
            g_halfFastRuns = 0;
            ZQObjectBase* locals = NewLocals();
            ScriptValue result = RunAssembled(code, {nullptr, nullptr, {}, locals, mode.debugLoop});
            EXPECT_EQ(Describe(result), "number 7") << "the int32 below the calls is where it was";
            EXPECT_EQ(g_halfFastRuns, c.fastRuns);
            EXPECT_EQ(CallTrace(), c.trace);
            EXPECT_EQ(LocalText(locals, 0), "number 2.5");
            EXPECT_EQ(LocalText(locals, 1), "number 0");
            EXPECT_EQ(LocalText(locals, 2), "number 4") << "the first of two arguments";
            EXPECT_EQ(LastReport(), "");
        });
    }
    // A re-pointed entry leaves the pair: its new function runs.
    Code_Function_Replace("half", BuiltinTwice);
    g_halfFastRuns = 0;
    ZQObjectBase* locals = NewLocals();
    RunAssembled(code, {nullptr, nullptr, {}, locals, false});
    EXPECT_EQ(g_halfFastRuns, 0);
    EXPECT_EQ(LocalText(locals, 0), "number 10");
    // Pairs past the last kept place are dropped; a function keeps its
    // first form.
    Code_Function_ForgetFastForms();
    Code_Function_SetFastForm(BuiltinHalf, 1, BuiltinHalfFast);
    Code_Function_SetFastForm(BuiltinHalf, 2, BuiltinHalfFast);
    EXPECT_EQ(Code_Function_FastForm(BuiltinHalf, 1), BuiltinHalfFast);
    EXPECT_EQ(Code_Function_FastForm(BuiltinHalf, 2), nullptr);
    Code_Function_Free();
    EXPECT_EQ(Code_Function_FastForm(BuiltinHalf, 1), nullptr) << "a freed table forgets its pairs";
}

// string(n) of a whole number from 0 to 255 shares, within a run, one
// record of its text, which the run lets go when it ends: a value that
// appends onto its copy writes a copy, the next string(n) reads the text
// unchanged, and the locals holding it are left with their own references
// alone. Other numbers (-0, 256, fractions) make a text of their own. Each
// text is the one string(n) makes outside a run.
TEST_F(VMCallTest, StringOfASmallWholeNumberSharesOneRecordWithinTheRun)
{
    const int32_t text = Code_Function_Table.count;
    ASSERT_TRUE(Code_Function_Add("string", F_String, 1, false));
    Code_Function_ForgetFastForms();
    Code_Function_SetFastForm(F_String, 1, F_StringFast);
    const double numbers[] = {7, 7, 7, -0.0, 0, 255, 256, 2.5, 255.5, 0, 255, 256};
    constexpr int32_t kCount = int32_t(std::size(numbers));
    VMAssembler code;
    for (int32_t slot = 0; slot < kCount; ++slot)
        code.PushDouble(numbers[slot]).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).Call(text, 1).PopLocal(slot);
    code.PushLocal(1);
    PushText(code, "x").Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).PopLocal(1);
    code.PushDouble(7).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).Call(text, 1).PopLocal(2);
    code.PushLocal(0);
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        ZQObjectBase* locals = NewLocals();
        const ScriptValue result = RunAssembled(code, {nullptr, nullptr, {}, locals, mode.debugLoop});
        EXPECT_EQ(Describe(result), "string 7");
        for (int32_t slot = 0; slot < kCount; ++slot) {
            ScriptValue number = ScriptValue::FromReal(numbers[slot]), outside;
            F_String(&outside, nullptr, nullptr, 1, &number);
            EXPECT_EQ(LocalText(locals, slot), slot == 1 ? Describe(outside) + "x" : Describe(outside)) << slot;
            EXPECT_EQ(outside.str->refCount, 1) << "outside a run a text is the value's own";
        }
        const auto record = [&](int32_t slot) { return Variable_GetSlotCell(locals, slot)->str; };
        EXPECT_EQ(record(0), record(2));
        EXPECT_EQ(record(0)->refCount, 3) << "local 0, local 2 and the result";
        // Locals holding the same text share its record (and the run's
        // reference is gone), or hold their own.
        const struct {
            int32_t first, second;
            bool shared;
        } pairs[] = {{4, 9, true}, {5, 10, true}, {3, 4, false}, {6, 11, false}};
        for (const auto& p : pairs) {
            EXPECT_EQ(record(p.first) == record(p.second), p.shared) << p.first << " and " << p.second;
            EXPECT_EQ(record(p.first)->refCount, p.shared ? 2 : 1) << p.first;
        }
        EXPECT_EQ(LastReport(), "");
    });
}

namespace {

// "diff": its first argument less its second when both are numbers, else
// a report and 0; its fast form takes two numbers and counts its runs.
// "sum" is what a re-pointed entry runs.
int32_t g_diffFastRuns = 0;

void BuiltinDiff(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    std::string line = "diff(";
    for (int32_t i = 0; i < argc; ++i) line += (i > 0 ? ", " : "") + Describe(args[i]);
    CallTrace().push_back(line + ")");
    if (argc != 2 || args[0].Kind() != KIND_NUMBER || args[1].Kind() != KIND_NUMBER) {
        Error_ShowRuntime("diff: not two numbers", false);
        return;
    }
    *result = ScriptValue::FromReal(args[0].real - args[1].real);
}

bool BuiltinDiffFast(ScriptValue* result, const ScriptValue* args)
{
    if (args[0].kind != KIND_NUMBER || args[1].kind != KIND_NUMBER) return false;
    ++g_diffFastRuns;
    *result = ScriptValue::FromReal(args[0].real - args[1].real);
    return true;
}

void BuiltinSum(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CallTrace().push_back("sum");
    *result = ScriptValue::FromReal(args[0].real + args[1].real);
}

void SetLocal(ZQObjectBase* locals, int32_t slot, const ScriptValue& value)
{
    ScriptValue_Hold(Variable_GetSlotCell(locals, slot), &value);
}

}  // namespace

class VMBoundBuiltinTest : public VMCallTest {
public:
    void SetUp() override
    {
        VMCallTest::SetUp();
        m_diff = Code_Function_Table.count;
        ASSERT_TRUE(Code_Function_Add("diff", BuiltinDiff, kArgCountAny, false));
        Code_Function_SetFastForm(BuiltinDiff, 2, BuiltinDiffFast);
        g_diffFastRuns = 0;
    }

protected:
    // Locals with their slot array, as a run makes its own: the run of two
    // locals and a call reads them in place.
    static ZQObjectBase* SlotLocals()
    {
        ZQObjectBase* locals = ZQObjectBase::Alloc(16, KIND_UNSET, true);
        locals->className = "Locals";
        TestRoots().push_back(locals);
        return locals;
    }

    int32_t m_diff = 0;
};

// A call of a built-in with a fast form, by the two forms pre-decoding
// binds (two locals pushed and the call as one run; the call alone after
// other pushes) and by the general handler the debugger loop runs: the
// same results, the same reports word for word and the same calls of the built-in itself under both loops,
// the fast form running only for what it takes. An unset local is the
// push's report, a string or an int32 the built-in's own.
TEST_F(VMBoundBuiltinTest, ABoundCallLeavesWhatTheGeneralCallLeaves)
{
    VMAssembler code;
    // diff(local 1, local 0) as one run, then diff(local 1, 10) with the
    // call alone, then diff(local 1) and diff(local 1, local 0, local 0):
    // counts the form is not paired for. The int32 below leaves the second
    // call's arguments at an odd word.
    code.PushLocal(0).PushLocal(1).Call(m_diff, 2).PopLocal(2);
    code.PushI(7);
    code.PushDouble(10).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).PushLocal(1).Call(m_diff, 2).PopLocal(3);
    code.PushLocal(1).Call(m_diff, 1).PopLocal(4);
    code.PushLocal(0).PushLocal(0).PushLocal(1).Call(m_diff, 3).PopLocal(5);
    code.Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
    ScriptValue text;
    ScriptValue_SetString(&text, "t");
    const struct {
        const char* name;
        std::vector<ScriptValue> values;  // locals 0 and 1; none: unset
        int32_t fastRuns;
        std::vector<std::string> results;  // locals 2 and 3
        std::vector<std::string> trace;
        const char* report;  // in the error console's text
    } cases[] = {
        {"numbers", {ScriptValue::FromReal(2), ScriptValue::FromReal(9)}, 2, {"number 7", "number -1"},
         {"diff(number 9)", "diff(number 9, number 2, number 2)"}, "diff: not two numbers"},
        {"a string", {text, ScriptValue::FromReal(9)}, 1, {"number 0", "number -1"},
         {"diff(number 9, string t)", "diff(number 9)", "diff(number 9, string t, string t)"},
         "diff: not two numbers"},
        {"an int32", {ScriptValue::FromInt32(2), ScriptValue::FromReal(9)}, 1, {"number 0", "number -1"},
         {"diff(number 9, int32 2)", "diff(number 9)", "diff(number 9, int32 2, int32 2)"},
         "diff: not two numbers"},
        {"unset locals", {}, 0, {}, {}, "not set before reading it"},
    };
    CConsoleStateGuard consoles;
    CRecordingConsole console;
    ErrorConsole = &console;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> logs;
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            CallTrace().clear();
            console.text.clear();
            g_diffFastRuns = 0;
            ZQObjectBase* locals = SlotLocals();
            for (size_t i = 0; i < c.values.size(); ++i) SetLocal(locals, int32_t(i), c.values[i]);
            ScriptValue result = RunAssembled(code, {nullptr, nullptr, {}, locals, mode.debugLoop});
            logs.push_back(console.text);
            EXPECT_NE(console.text.find(c.report), std::string::npos) << console.text;
            if (c.values.empty()) return;
            EXPECT_EQ(Describe(result), "number 7") << "the int32 below the calls is where it was";
            EXPECT_EQ(g_diffFastRuns, c.fastRuns);
            EXPECT_EQ(LocalText(locals, 2), c.results[0]);
            EXPECT_EQ(LocalText(locals, 3), c.results[1]);
            EXPECT_EQ(CallTrace(), c.trace);
        });
        for (const std::string& log : logs) EXPECT_EQ(log, logs[0]) << "every mode reports alike";
    }
}

// The bound call looks the entry up as it runs: an entry re-pointed after
// the code was pre-decoded runs its new function, one pointed back runs
// the fast form again, and forgotten pairs leave the built-in itself.
TEST_F(VMBoundBuiltinTest, ABoundCallFollowsItsEntryAfterPreDecoding)
{
    VMAssembler main;
    main.PushLocal(0).PushLocal(1).Call(m_diff, 2).PopLocal(2);
    main.PushDouble(1).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).PushLocal(1).Call(m_diff, 2).PopLocal(3);
    PushNumber(main, 0);
    CScriptGame game({main});
    const struct {
        const char* name;
        std::function<void()> change;
        int32_t fastRuns;
        std::vector<std::string> trace;
        const char* results[2];
    } steps[] = {
        {"as paired", [] {}, 2, {}, {"number 7", "number 8"}},
        {"re-pointed", [] { Code_Function_Replace("diff", BuiltinSum); }, 0, {"sum", "sum"}, {"number 11", "number 10"}},
        {"pointed back", [] { Code_Function_Replace("diff", BuiltinDiff); }, 2, {}, {"number 7", "number 8"}},
        {"pairs forgotten", [] { Code_Function_ForgetFastForms(); }, 0,
         {"diff(number 9, number 2)", "diff(number 9, number 1)"}, {"number 7", "number 8"}},
        {"paired again", [] { Code_Function_SetFastForm(BuiltinDiff, 2, BuiltinDiffFast); }, 2, {},
         {"number 7", "number 8"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        ClearReports();
        CallTrace().clear();
        g_diffFastRuns = 0;
        ZQObjectBase* locals = SlotLocals();
        SetLocal(locals, 0, ScriptValue::FromReal(2));
        SetLocal(locals, 1, ScriptValue::FromReal(9));
        game.Run(0, {nullptr, nullptr, {}, locals, false});
        EXPECT_EQ(g_diffFastRuns, step.fastRuns);
        EXPECT_EQ(CallTrace(), step.trace);
        EXPECT_EQ(LocalText(locals, 2), step.results[0]);
        EXPECT_EQ(LocalText(locals, 3), step.results[1]);
        EXPECT_EQ(LastReport(), "");
    }
}

// A profiled call runs the built-in itself.
TEST_F(VMBoundBuiltinTest, AProfiledBoundCallRunsTheBuiltinItself)
{
    VMAssembler code;
    code.PushLocal(0).PushLocal(1).Call(m_diff, 2).PopLocal(2);
    code.PushDouble(1).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).PushLocal(1).Call(m_diff, 2).PopLocal(3);
    PushNumber(code, 0);
    const bool active = Profiler_Active;
    Profiler_Active = true;
    ClearReports();
    ZQObjectBase* locals = SlotLocals();
    SetLocal(locals, 0, ScriptValue::FromReal(2));
    SetLocal(locals, 1, ScriptValue::FromReal(9));
    RunAssembled(code, {nullptr, nullptr, {}, locals, false});
    Profiler_Active = active;
    EXPECT_EQ(g_diffFastRuns, 0);
    EXPECT_EQ(CallTrace(), (std::vector<std::string>{"diff(number 9, number 2)", "diff(number 9, number 1)"}));
    EXPECT_EQ(LocalText(locals, 2), "number 7");
    EXPECT_EQ(LocalText(locals, 3), "number 8");
}

namespace {

// string_byte_at as the table holds it, each run of the built-in itself
// traced; paired with String_ByteAtFast, as string_byte_at is.
void RecordingByteAt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
{
    CallTrace().push_back("byte_at");
    F_StringByteAt(result, self, other, argc, args);
}

}  // namespace

class VMByteAtTest : public VMBoundBuiltinTest {
public:
    void SetUp() override
    {
        VMBoundBuiltinTest::SetUp();
        m_byteAt = Code_Function_Table.count;
        ASSERT_TRUE(Code_Function_Add("string_byte_at", RecordingByteAt, 2, false));
        Code_Function_SetFastForm(RecordingByteAt, 2, String_ByteAtFast);
    }

    void TearDown() override
    {
        String_ForgetMeasured();
        VMBoundBuiltinTest::TearDown();
    }

protected:
    static ScriptValue Text(const std::string& bytes)
    {
        ScriptValue v;
        ScriptValue_SetStringBytes(&v, bytes.data(), bytes.size());
        return v;
    }

    // 400 bytes of the alphabet over and over.
    static std::string Alphabet()
    {
        std::string bytes(400, 'a');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
        return bytes;
    }

    int32_t m_byteAt = 0;
};

// string_byte_at(local 0, local 1) as one run reads the byte in line:
// bound only to that built-in, it gives the built-in's results and
// reports, the debugger loop's word for word, in locals with and without
// their slot array, for what its fast form takes (a long text measured
// once, a zero byte inside it, both clamped ends, fractions, an empty
// text, UTF-8 read as bytes; the built-in itself never runs) and for what
// it leaves to the built-in (NaN, positions past int32, in a long text
// read in line before too, other kinds, an unset local). Locals come with
// a slot array of all of them, of the first three only (local 3 and 4
// past it) or none. The texts keep their counts once the measure lets them
// go.
TEST_F(VMByteAtTest, OnTwoLocalsItLeavesWhatTheBuiltinLeaves)
{
    // Two reads of one text in a row (locals 1 and 3 the positions), then
    // the second position in the text of local 4: the measure kept for the
    // first text must not serve the second.
    VMAssembler code;
    code.PushLocal(1).PushLocal(0).Call(m_byteAt, 2).PopLocal(2);
    code.PushLocal(3).PushLocal(0).Call(m_byteAt, 2).PopLocal(5);
    code.PushLocal(3).PushLocal(4).Call(m_byteAt, 2).PopLocal(6);
    PushNumber(code, 0);
    CAssembledGame game(code);
    // 300 bytes, 'z' at position 280 and a zero byte after it.
    std::string zeroInside(300, 'a');
    zeroInside[279] = 'z';
    zeroInside[280] = '\0';
    const ScriptValue longer = Text(Alphabet());
    const ScriptValue utf8 = Text("h\xC3\xA9llo");
    const auto Real = ScriptValue::FromReal;
    const struct {
        const char* name;
        std::vector<ScriptValue> values;  // locals 0, 1, 3, 4 (none: unset)
        const char* results;              // locals 2, 5 and 6; null: the built-in's
    } cases[] = {
        {"a short text, both ends clamped", {utf8, Real(0), Real(99), utf8}, "number 104, number 111, number 111"},
        {"UTF-8 bytes, fractions toward 0", {utf8, Real(2.9), Real(-1.5), utf8}, "number 195, number 104, number 104"},
        {"int32 positions", {utf8, ScriptValue::FromInt32(3), ScriptValue::FromInt32(INT32_MAX), utf8},
         "number 169, number 111, number 111"},
        {"the ends of int32", {utf8, Real(-2147483648.0), Real(2147483647.0), utf8},
         "number 104, number 111, number 111"},
        {"an empty text", {Text(""), Real(1), Real(0), Text("")}, "number 0, number 0, number 0"},
        {"a long text measured to its zero byte", {Text(zeroInside), Real(280), Real(290), longer},
         "number 122, number 122, number 100"},
        {"a long text read past both ends", {longer, Real(-5), Real(1000), Text(zeroInside)},
         "number 97, number 106, number 122"},
        // The first read measures the text, the second is left to the
        // built-in.
        {"a long text below int32", {longer, Real(2), Real(-2147483649.0), longer}, nullptr},
        {"a long text at NaN", {longer, Real(2), Real(NAN), longer}, nullptr},
        {"a long text at 2^31", {longer, Real(2), Real(2147483648.0), longer}, nullptr},
        {"a long text at an int64", {longer, Real(2), ScriptValue::FromInt64(3), longer}, nullptr},
        {"a long text at a bool", {longer, Real(2), ScriptValue::FromBool(true), longer}, nullptr},
        {"a long text at a text", {longer, Real(2), Text("2"), longer}, nullptr},
        {"NaN and positions past int32", {utf8, Real(NAN), Real(2147483648.0), utf8}, nullptr},
        {"a position just below int32", {utf8, Real(-2147483649.0), ScriptValue::FromInt64(3), utf8}, nullptr},
        {"other kinds", {Real(12345), ScriptValue::FromBool(true), Text("2"), utf8}, nullptr},
        {"unset locals", {}, nullptr},
    };
    CConsoleStateGuard consoles;
    CRecordingConsole console;
    ErrorConsole = &console;
    for (const auto& c : cases)
        for (const uint32_t slotArray : {16u, 3u, 0u}) {
            SCOPED_TRACE(std::string(c.name) + ", a slot array of " + std::to_string(slotArray));
            std::vector<std::string> outcomes;
            ForEachMode([&](const SVMMode& mode) {
                ClearReports();
                CallTrace().clear();
                console.text.clear();
                ZQObjectBase* locals = NewLocals();
                if (slotArray != 0) {
                    locals = ZQObjectBase::Alloc(slotArray, KIND_UNSET, true);
                    locals->className = "Locals";
                    TestRoots().push_back(locals);
                }
                const int32_t slots[] = {0, 1, 3, 4};
                for (size_t i = 0; i < c.values.size(); ++i) SetLocal(locals, slots[i], c.values[i]);
                std::vector<int32_t> counts;
                for (int32_t slot : {0, 4}) {
                    const ScriptValue* cell = Variable_GetSlotCell(locals, slot);
                    counts.push_back(cell->Kind() == KIND_STRING ? cell->str->refCount : 0);
                }
                game.Run(0, {nullptr, nullptr, {}, locals, mode.debugLoop});
                const std::string results =
                    LocalText(locals, 2) + ", " + LocalText(locals, 5) + ", " + LocalText(locals, 6);
                if (c.results != nullptr) {
                    EXPECT_EQ(results, c.results);
                    EXPECT_EQ(console.text, "");
                    EXPECT_EQ(CallTrace(), std::vector<std::string>{}) << "the fast form reads them all";
                }
                String_ForgetMeasured();
                for (int32_t i = 0; i < 2; ++i) {
                    const ScriptValue* cell = Variable_GetSlotCell(locals, i == 0 ? 0 : 4);
                    EXPECT_EQ(cell->Kind() == KIND_STRING ? cell->str->refCount : 0, counts[size_t(i)]) << i;
                }
                std::string trace;
                for (const std::string& call : CallTrace()) trace += call + " ";
                outcomes.push_back(results + " / " + trace + "/ " + console.text);
            });
            for (const std::string& outcome : outcomes) EXPECT_EQ(outcome, outcomes[0]) << "every mode leaves the same";
        }
    EXPECT_EQ(game.Entry(0)->bytecode->handlers[0], VM_StringByteAtOnTwoLocals);
}

// A profiled run calls the built-in itself, a long text read in line
// before or not.
TEST_F(VMByteAtTest, AProfiledCallRunsTheBuiltinItself)
{
    VMAssembler code;
    code.PushLocal(1).PushLocal(0).Call(m_byteAt, 2).PopLocal(2);
    PushNumber(code, 0);
    CAssembledGame game(code);
    const ScriptValue longer = Text(Alphabet());
    const bool active = Profiler_Active;
    for (const bool profiled : {false, true, false, true}) {
        Profiler_Active = profiled;
        ClearReports();
        CallTrace().clear();
        ZQObjectBase* locals = SlotLocals();
        SetLocal(locals, 0, longer);
        SetLocal(locals, 1, ScriptValue::FromReal(28));
        game.Run(0, {nullptr, nullptr, {}, locals, false});
        Profiler_Active = active;
        EXPECT_EQ(LocalText(locals, 2), "number 98");
        EXPECT_EQ(CallTrace(), profiled ? std::vector<std::string>{"byte_at"} : std::vector<std::string>{}) << profiled;
    }
}

// A call of string_byte_at on two locals follows its entry as it runs: a
// re-pointed entry runs its new function, forgotten pairs the built-in.
TEST_F(VMByteAtTest, OnTwoLocalsItFollowsItsEntry)
{
    VMAssembler code;
    code.PushLocal(1).PushLocal(0).Call(m_byteAt, 2).PopLocal(2);
    PushNumber(code, 0);
    CAssembledGame game(code);
    ScriptValue source;
    ScriptValue_SetStringBytes(&source, std::string(300, 'q').data(), 300);
    const struct {
        const char* name;
        std::function<void()> change;
        std::string result;
        std::vector<std::string> trace;
    } steps[] = {
        {"as paired", [] {}, "number 113", {}},
        {"re-pointed", [] { Code_Function_Replace("string_byte_at", BuiltinSum); }, "number 2", {"sum"}},
        {"pointed back", [] { Code_Function_Replace("string_byte_at", RecordingByteAt); }, "number 113", {}},
        // diff's fast form takes two arguments too, but not a text: diff
        // itself reports and gives 0, for a text read in line before.
        {"re-pointed to another paired built-in", [] { Code_Function_Replace("string_byte_at", BuiltinDiff); },
         "number 0", {"diff(string " + std::string(300, 'q') + ", number 1)"}},
        {"pointed back again", [] { Code_Function_Replace("string_byte_at", RecordingByteAt); }, "number 113", {}},
        {"pairs forgotten", [] { Code_Function_ForgetFastForms(); }, "number 113", {"byte_at"}},
        {"re-pointed unpaired", [] { Code_Function_Replace("string_byte_at", BuiltinSum); }, "number 2", {"sum"}},
        {"paired again",
         [] {
             Code_Function_Replace("string_byte_at", RecordingByteAt);
             Code_Function_SetFastForm(RecordingByteAt, 2, String_ByteAtFast);
         },
         "number 113", {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (int32_t run = 0; run < 2; ++run) {
            ClearReports();
            CallTrace().clear();
            ZQObjectBase* locals = SlotLocals();
            SetLocal(locals, 0, ScriptValue::FromReal(1));
            SetLocal(locals, 1, ScriptValue::FromReal(1));
            if (step.result != "number 2") SetLocal(locals, 0, source);
            // The text measured by a run in line before the change.
            if (run == 0) {
                ScriptValue measured;
                F_StringByteLength(&measured, nullptr, nullptr, 1, &source);
            }
            game.Run(0, {nullptr, nullptr, {}, locals, false});
            EXPECT_EQ(LocalText(locals, 2), step.result);
            EXPECT_EQ(CallTrace(), step.trace);
        }
    }
    ScriptValue_Free(&source);
}

namespace {

// "room": records how many bytes lie free below the stack pointer it was
// called at (its argument list, empty, starts there).
std::vector<int64_t> g_rooms;

void BuiltinRoom(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    g_rooms.push_back(reinterpret_cast<uint8_t*>(args) - VM_CurrentFrame->stack);
}

}  // namespace

// The run of two locals and a call pushes one value: when that would
// leave less than the headroom free, the run grows the stack itself. So
// the stack pointer it leaves has the headroom free below it, in both
// loops, whichever number of values lies below the run, around the place
// where the stack first has to grow.
TEST_F(VMBoundBuiltinTest, TheRunOfTwoLocalsAndACallLeavesTheHeadroomFree)
{
    const int32_t room = Code_Function_Table.count;
    ASSERT_TRUE(Code_Function_Add("room", BuiltinRoom, kArgCountAny, false));
    // string_byte_at's run too, of a long text the runs before measured.
    const int32_t byteAt = Code_Function_Table.count;
    ASSERT_TRUE(Code_Function_Add("string_byte_at", F_StringByteAt, 2, false));
    Code_Function_SetFastForm(F_StringByteAt, 2, String_ByteAtFast);
    ScriptValue text;
    ScriptValue_SetStringBytes(&text, std::string(300, 'b').data(), 300);
    // Near this many values below the run, it leaves the headroom: the
    // outermost record lies 16 bytes, the run's one argument and a record
    // below the top.
    const int32_t used = 16 + 16 + int32_t(sizeof(SVMCallRecord));
    const int32_t near = (kVMStackSize - used - kVMStackHeadroom) / 16;
    int64_t least = INT64_MAX;
    for (const bool bytes : {false, true})
        for (int32_t values = near - 3; values <= near + 3; ++values) {
            SCOPED_TRACE(std::to_string(values) + (bytes ? " below string_byte_at" : ""));
            VMAssembler main;
            PushText(main, "v").PopLocal(3);
            for (int32_t i = 0; i < values; ++i) main.PushLocal(3);
            main.PushLocal(0).PushLocal(1).Call(bytes ? byteAt : m_diff, 2).Call(room, 0);
            main.PopNull(VM_TYPE_VARIABLE).PopLocal(2);
            for (int32_t i = 0; i < values; ++i) main.PopNull(VM_TYPE_VARIABLE);
            PushArgument(main, 0);
            CScriptGame game({main});
            ForEachMode([&](const SVMMode& mode) {
                ClearReports();
                g_rooms.clear();
                ZQObjectBase* locals = SlotLocals();
                SetLocal(locals, 0, ScriptValue::FromReal(2));
                SetLocal(locals, 1, bytes ? text : ScriptValue::FromReal(9));
                ScriptValue result =
                    game.Run(0, {nullptr, nullptr, {ScriptValue::FromReal(4)}, locals, mode.debugLoop});
                ASSERT_EQ(g_rooms.size(), 1u);
                EXPECT_GE(g_rooms[0], kVMStackHeadroom);
                least = std::min(least, g_rooms[0]);
                EXPECT_EQ(LocalText(locals, 2), bytes ? "number 98" : "number 7");
                EXPECT_EQ(Describe(result), "number 4");
                EXPECT_EQ(LastReport(), "");
            });
        }
    String_ForgetMeasured();
    ScriptValue_Free(&text);
    EXPECT_LT(least, kVMStackHeadroom + 32) << "some run came near the headroom";
}

namespace {

// Debugger hooks of the tests below: the stop check records where it was
// asked and never stops; the break records its place and puts the code's
// word back, as the debugger does, for the instruction to run.
std::vector<int32_t> g_stopChecks;
std::vector<int32_t> g_breaks;
uint32_t g_breakWordKept = 0;

bool RecordStopCheck(SVMFrame*, int32_t pc)
{
    g_stopChecks.push_back(pc);
    return false;
}

void RecordBreak(uint32_t, uint32_t* at, SVMFrame* frame)
{
    g_breaks.push_back(int32_t(at - frame->code) * 4);
    *at = g_breakWordKept;
    Debug_BreakWordsPlanted = false;
}

class CDebuggerScope {
public:
    CDebuggerScope() : m_hooks(VM_DebugHooks)
    {
        SVMDebugHooks hooks = VM_DebugHooks;
        hooks.shouldStop = RecordStopCheck;
        hooks.breakAt = RecordBreak;
        VM_SetDebugHooks(hooks);
        Debug_ServerAttached = true;
        g_stopChecks.clear();
        g_breaks.clear();
    }
    ~CDebuggerScope()
    {
        Debug_ServerAttached = false;
        Debug_CheckArmed = false;
        Debug_BreakWordsPlanted = false;
        VM_SetDebugHooks(m_hooks);
    }
    CDebuggerScope(const CDebuggerScope&) = delete;
    CDebuggerScope& operator=(const CDebuggerScope&) = delete;

private:
    SVMDebugHooks m_hooks;
};

}  // namespace

// With a debugger attached, a step asks the stop check before each of the
// run's three instructions, and a break word planted at its call (after
// the code was pre-decoded) stops there; the call then runs as before.
TEST_F(VMBoundBuiltinTest, TheDebuggerStopsInsideTheRunOfTwoLocalsAndACall)
{
    VMAssembler main;
    main.PushLocal(0).PushLocal(1).Call(m_diff, 2).PopLocal(2);
    PushNumber(main, 0);
    CScriptGame game({main});
    constexpr int32_t kCallPc = 16;
    const auto run = [&] {
        ClearReports();
        g_diffFastRuns = 0;
        ZQObjectBase* locals = SlotLocals();
        SetLocal(locals, 0, ScriptValue::FromReal(2));
        SetLocal(locals, 1, ScriptValue::FromReal(9));
        game.Run(0, {nullptr, nullptr, {}, locals, false});
        EXPECT_EQ(LocalText(locals, 2), "number 7");
        EXPECT_EQ(LastReport(), "");
    };
    run();
    ASSERT_EQ(g_diffFastRuns, 1);
    CDebuggerScope debugger;
    Debug_CheckArmed = true;
    run();
    EXPECT_EQ(std::vector<int32_t>(g_stopChecks.begin(), g_stopChecks.begin() + 4),
              (std::vector<int32_t>{0, 8, kCallPc, 24}));
    Debug_CheckArmed = false;
    uint32_t* words = game.Script(0)->code->bytecode->words;
    g_breakWordKept = words[kCallPc / 4];
    ASSERT_EQ((g_breakWordKept >> 24) & 0x1F, uint32_t(VM_OP_CALL));
    words[kCallPc / 4] = kVMBreakWord;
    Debug_BreakWordsPlanted = true;
    run();
    EXPECT_EQ(g_breaks, (std::vector<int32_t>{kCallPc}));
    EXPECT_EQ(words[kCallPc / 4], g_breakWordKept);
}

// Two updates of the arguments run as one form; a break word planted on
// the second's second push (after pre-decoding) stops there, the first
// update done, and both then leave what they would.
TEST_F(VMBoundBuiltinTest, ABreakWordInsideASecondUpdateStopsThere)
{
    VMAssembler main;
    constexpr uint32_t kV = VM_TYPE_VARIABLE;
    main.PushVar(VM_SELECT_ARGUMENT, 0).PushVar(VM_SELECT_ARGUMENT, 1).Operator(VM_OP_ADD, kV, kV);
    main.Pop(VM_SELECT_ARGUMENT, 0, kV);
    main.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Operator(VM_OP_ADD, kV, kV);
    main.Pop(VM_SELECT_ARGUMENT, 1, kV);
    main.PushVar(VM_SELECT_ARGUMENT, 0).PopLocal(0).PushVar(VM_SELECT_ARGUMENT, 1).PopLocal(1);
    CScriptGame game({main});
    constexpr int32_t kSecondPushPc = 28 + 8;
    const auto run = [&] {
        ClearReports();
        ZQObjectBase* locals = SlotLocals();
        game.Run(0, {nullptr, nullptr, {ScriptValue::FromReal(2), ScriptValue::FromReal(3)}, locals, false});
        EXPECT_EQ(LocalText(locals, 0), "number 5");
        EXPECT_EQ(LocalText(locals, 1), "number 8");
        EXPECT_EQ(LastReport(), "");
    };
    run();
    CDebuggerScope debugger;
    uint32_t* words = game.Script(0)->code->bytecode->words;
    g_breakWordKept = words[kSecondPushPc / 4];
    ASSERT_EQ((g_breakWordKept >> 24) & 0x1F, uint32_t(VM_OP_PUSH));
    words[kSecondPushPc / 4] = kVMBreakWord;
    Debug_BreakWordsPlanted = true;
    run();
    EXPECT_EQ(g_breaks, (std::vector<int32_t>{kSecondPushPc}));
    EXPECT_EQ(words[kSecondPushPc / 4], g_breakWordKept);
}

namespace {

// "made": by its argument, 0 a string, 1 an int32 and 2 an array of one
// element that the result owns.
void BuiltinMade(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (args[0].real == 0) {
        ScriptValue_SetString(result, "made");
    } else if (args[0].real == 1) {
        *result = ScriptValue::FromInt32(-5);
    } else {
        result->kind = KIND_ARRAY;
        result->arr = Array_Create(result);
        const ScriptValue element = ScriptValue::FromReal(3);
        Array_SetElement(result, &element, 0);
    }
}

}  // namespace

// A built-in's result of any kind lands whole in the cell its arguments
// leave, its kind word with it; an array's owner follows it out of the
// built-in's result, so that no value that is gone is left owning it.
TEST_F(VMCallTest, ABuiltinsResultOfEveryKindLandsWhole)
{
    const int32_t made = Code_Function_Table.count;
    ASSERT_TRUE(Code_Function_Add("made", BuiltinMade, 1, false));
    VMAssembler code;
    for (int16_t which = 0; which < 3; ++which) PushNumber(code, which).Call(made, 1).PopLocal(which);
    PushNumber(code, 1);
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        ZQObjectBase* locals = NewLocals();
        RunAssembled(code, {nullptr, nullptr, {}, locals, mode.debugLoop});
        EXPECT_EQ(LocalText(locals, 0), "string made");
        EXPECT_EQ(LocalText(locals, 1), "int32 -5");
        ScriptValue* array = Variable_GetSlotCell(locals, 2);
        ASSERT_EQ(array->Kind(), KIND_ARRAY);
        ASSERT_NE(array->arr, nullptr);
        EXPECT_TRUE(array->arr->owner == nullptr || array->arr->owner == array)
            << "the array's owner is no value that is gone";
        EXPECT_EQ(LastReport(), "");
    });
}

// ============================================================== scripts ===

TEST_F(VMCallTest, ScriptsByIdAndByTheirNumberInTheFirstArgument)
{
    VMAssembler main;
    PushText(main, "y");
    PushText(main, "x").Call(kScriptId + 1, 2).PopLocal(0);
    main.Call(kScriptId + 2, 0).PopLocal(1);
    PushText(main, "z");
    PushNumber(main, 3).Call(kCallIdScriptFromArgument, 2).PopLocal(2);
    PushArgument(main, 0);
    VMAssembler one = TraceArguments(main.NextEntry(), 2);
    PushArgument(one, 1).Ret(VM_TYPE_VARIABLE);
    VMAssembler two = main.NextEntry();
    PushText(two, "left");
    PushNumber(two, 2).Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE);
    VMAssembler three = TraceArguments(main.NextEntry(), 1);
    PushArgument(three, 0).Ret(VM_TYPE_VARIABLE);
    CScriptGame game({main, one, two, three});
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        CallTrace().clear();
        ZQObjectBase* locals = NewLocals();
        ScriptValue result = game.Run(0, {nullptr, nullptr, {ScriptValue::FromReal(9)}, locals, mode.debugLoop});
        EXPECT_EQ(Describe(result), "number 9") << "the caller's own arguments are its again";
        EXPECT_EQ(CallTrace(), (std::vector<std::string>{"trace(string x, string y)", "trace(number 2)",
                                                         "trace(string z)"}));
        EXPECT_EQ(LocalText(locals, 0), "string y");
        EXPECT_EQ(LocalText(locals, 1), "number 0") << "a script that runs off its end gives real 0";
        EXPECT_EQ(LocalText(locals, 2), "string z");
        EXPECT_EQ(LastReport(), "");
    });
}

// Entries that declare no locals (flag 4) are entered and left without
// making or freeing anything when their arguments own nothing; arguments
// that own texts, arguments at an odd word and a call from such an entry
// take the general steps. Both ways give the same values.
TEST_F(VMCallTest, ScriptsWithoutLocalsTakeAndLeaveEveryKindOfArgument)
{
    constexpr uint16_t kNoLocals = 4 << 13;
    VMAssembler main;
    // The int32 below leaves main's calls at an odd word; entry two calls
    // entry one at an even one.
    main.PushI(7);
    PushNumber(main, 2);
    PushNumber(main, 1).Call(kScriptId + 1, 2).PopLocal(0);
    PushText(main, "b");
    PushText(main, "a").Call(kScriptId + 1, 2).PopLocal(1);
    PushNumber(main, 5).Call(kScriptId + 2, 1).PopLocal(2);
    // A number before a text: the return clears the number's cell before
    // it meets the text, which it then releases.
    PushText(main, "c");
    PushNumber(main, 3).Call(kScriptId + 1, 2).PopLocal(3);
    main.Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
    VMAssembler one = TraceArguments(main.NextEntry(), 2);
    PushArgument(one, 1).Ret(VM_TYPE_VARIABLE);
    VMAssembler two = main.NextEntry();
    PushArgument(two, 0);
    PushArgument(two, 0).Call(kScriptId + 1, 2).Ret(VM_TYPE_VARIABLE);
    SAssembledGameSetup setup;
    setup.argumentWords = {0, uint16_t(kNoLocals | 2), uint16_t(kNoLocals | 1)};
    CScriptGame game({main, one, two}, setup);
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        CallTrace().clear();
        ZQObjectBase* locals = NewLocals();
        ScriptValue result = game.Run(0, {nullptr, nullptr, {}, locals, mode.debugLoop});
        EXPECT_EQ(Describe(result), "number 7") << "the int32 below the calls is where it was";
        EXPECT_EQ(CallTrace(), (std::vector<std::string>{"trace(number 1, number 2)", "trace(string a, string b)",
                                                         "trace(number 5, number 5)", "trace(number 3, string c)"}));
        EXPECT_EQ(LocalText(locals, 0), "number 2");
        EXPECT_EQ(LocalText(locals, 1), "string b");
        EXPECT_EQ(LocalText(locals, 2), "number 5");
        EXPECT_EQ(LocalText(locals, 3), "string c");
        EXPECT_EQ(LastReport(), "");
    });
}

// A script call enters an entry at once only while what it checked still
// holds. An entry changed between runs (its bytecode taken away, the call
// trace turned on) is checked whole by the next run's calls; preparing
// another start of its buffer, and the epoch running out, forget the mark
// at once.
TEST_F(VMCallTest, AnEntryChangedSinceACallFoundItReadyIsCheckedAgain)
{
    constexpr uint16_t kNoLocals = 4 << 13;
    VMAssembler main;
    PushNumber(main, 1).Call(kScriptId + 1, 1).PopLocal(0);
    PushNumber(main, 2).Call(kScriptId + 1, 1).PopLocal(1);
    VMAssembler one = TraceArguments(main.NextEntry(), 1);
    one.Label("tail");
    PushArgument(one, 0).Ret(VM_TYPE_VARIABLE);
    SAssembledGameSetup setup;
    setup.argumentWords = {0, uint16_t(kNoLocals | 1)};
    CScriptGame game({main, one}, setup);
    CCode* entry = game.Script(1)->code;
    CConsoleStateGuard consoles;
    CRecordingConsole console;
    DebugConsole = &console;
    const struct {
        const char* change;
        bool bytecode;
        bool trace;
        std::vector<std::string> calls;
        const char* result;
        const char* traced;
    } cases[] = {
        {"none", true, false, {"trace(number 1)", "trace(number 2)"}, "number 2", ""},
        {"bytecode taken away", false, false, {}, "number 0", ""},
        {"call trace on", true, true, {"trace(number 1)", "trace(number 2)"}, "number 2",
         "script = lcl_Assembled_0\nscript call = scr_1\nscript call = scr_1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            game.Run(0, {nullptr, nullptr, {}, NewLocals(), mode.debugLoop});
            EXPECT_TRUE(Code_PreparedForCall(entry)) << "the run's calls found the entry ready";
            VMBuffer* const bytecode = entry->bytecode;
            if (!c.bytecode) entry->bytecode = nullptr;
            Runner_ScriptTrace = c.trace;
            CallTrace().clear();
            console.text.clear();
            ZQObjectBase* locals = NewLocals();
            game.Run(0, {nullptr, nullptr, {}, locals, mode.debugLoop});
            entry->bytecode = bytecode;
            Runner_ScriptTrace = false;
            EXPECT_EQ(CallTrace(), c.calls);
            EXPECT_EQ(LocalText(locals, 1), c.result);
            EXPECT_EQ(console.text, c.traced);
            EXPECT_EQ(LastReport(), "");
        });
    }
    // Within a run: another start of the entry's buffer prepared.
    game.Run(0, {nullptr, nullptr, {}, NewLocals(), false});
    ASSERT_TRUE(Code_PreparedForCall(entry));
    char error[256] = "";
    ASSERT_TRUE(VM_PrepareCode(entry->bytecode, one.LabelOffset("tail"), error, sizeof error)) << error;
    EXPECT_FALSE(Code_PreparedForCall(entry)) << "the entry's own start is no longer the prepared one";
    // The epoch running out clears every mark, an old one of 1 too.
    game.Run(0, {nullptr, nullptr, {}, NewLocals(), false});
    ASSERT_TRUE(Code_PreparedForCall(entry));
    const uint32_t saved = Code_PreparedCallEpoch;
    entry->preparedCallEpoch = 1;
    Code_PreparedCallEpoch = UINT32_MAX;
    Code_ForgetPreparedCalls();
    EXPECT_EQ(Code_PreparedCallEpoch, 1u);
    EXPECT_FALSE(Code_PreparedForCall(entry));
    Code_PreparedCallEpoch = saved;
    CallTrace().clear();
    ZQObjectBase* locals = NewLocals();
    game.Run(0, {nullptr, nullptr, {}, locals, false});
    EXPECT_EQ(CallTrace(), (std::vector<std::string>{"trace(number 1)", "trace(number 2)"}));
    EXPECT_TRUE(Code_PreparedForCall(entry));
}

// A call of a script by a constant id whose argument is worked out in the
// same run (f(argument0 - 1)) keeps the entry it entered. Re-pointing the
// script's code between runs, or the epoch running out and starting again
// at the number the cache was filled under, must send the call to the new
// code: the cache does not stand then.
TEST_F(VMCallTest, ACallThatKeptItsCalleeFollowsTheScriptsNewCode)
{
    constexpr uint16_t kNoLocals = 4 << 13;
    constexpr int32_t kLess = 1 << 8;
    // Three calls from the one call site: the first checks the entry, the
    // second keeps it, the third enters it from the cache.
    VMAssembler main;
    PushNumber(main, 0).PopLocal(1).Label("again");
    PushArgument(main, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    main.Label("call").Call(kScriptId + 1, 1).PopLocal(0);
    main.PushLocal(1).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE).PopLocal(1);
    main.PushLocal(1).PushI(3).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess).BT("again");
    VMAssembler first = TraceArguments(main.NextEntry(), 1);
    PushNumber(first, 10).Ret(VM_TYPE_VARIABLE);
    VMAssembler second = TraceArguments(first.NextEntry(), 1);
    PushNumber(second, 20).Ret(VM_TYPE_VARIABLE);
    SAssembledGameSetup setup;
    setup.argumentWords = {0, uint16_t(kNoLocals | 1), uint16_t(kNoLocals | 1)};
    CScriptGame game({main, first, second}, setup);
    // The run's code: entry 0's own.
    const VMBuffer* buffer = game.Entry(0)->bytecode;
    const uint32_t operandPc = uint32_t(main.LabelOffset("call")) + 4;
    const uint32_t saved = Code_PreparedCallEpoch;
    const auto run = [&](const char* expected) {
        ZQObjectBase* locals = NewLocals();
        CallTrace().clear();
        game.Run(0, {nullptr, nullptr, {ScriptValue::FromReal(5)}, locals, false});
        EXPECT_EQ(LocalText(locals), expected);
        EXPECT_EQ(CallTrace(), std::vector<std::string>(3, "trace(number 4)"));
        EXPECT_TRUE(VM_CallCacheStands(buffer->fastForms, operandPc, Code_PreparedCallEpoch))
            << "the call kept its callee";
    };
    const auto swapCode = [&] { std::swap(game.Script(1)->code, game.Script(2)->code); };
    run("number 10");
    swapCode();
    run("number 20");
    swapCode();
    // Filled under epoch 1, then 2^32 epochs later the same number again.
    Code_PreparedCallEpoch = 0;
    run("number 10");
    ASSERT_EQ(Code_PreparedCallEpoch, 1u);
    swapCode();
    Code_PreparedCallEpoch = UINT32_MAX;
    run("number 20");
    EXPECT_EQ(Code_PreparedCallEpoch, 1u);
    swapCode();
    Code_PreparedCallEpoch = saved;
    run("number 10");
}

// An entry without a name is never marked ready: each call checks it whole
// and runs it under "<unnamed>". Named, its second call of a run takes the
// short way, under its name.
TEST_F(VMCallTest, AnEntryWithoutANameRunsUnderThePlaceholderName)
{
    constexpr uint16_t kNoLocals = 4 << 13;
    VMAssembler main;
    for (int16_t i = 1; i <= 2; ++i) PushNumber(main, i).Call(kScriptId + 1, 1).PopNull(VM_TYPE_VARIABLE);
    VMAssembler one = main.NextEntry();
    one.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
    PushArgument(one, 0).Ret(VM_TYPE_VARIABLE);
    SAssembledGameSetup setup;
    setup.argumentWords = {0, uint16_t(kNoLocals | 1)};
    CScriptGame game({main, one}, setup);
    CCode* entry = game.Script(1)->code;
    const std::string name = entry->name != nullptr ? entry->name : "";
    ASSERT_FALSE(name.empty());
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        ForEachMode([&](const SVMMode& mode) {
            const char* const saved = entry->name;
            if (!named) entry->name = nullptr;
            ClearReports();
            Probes().clear();
            game.Run(0, {nullptr, nullptr, {}, NewLocals(), mode.debugLoop});
            entry->name = saved;
            ASSERT_EQ(Probes().size(), 2u);
            for (const SProbe& probe : Probes()) EXPECT_EQ(probe.code, named ? name : "<unnamed>");
            EXPECT_EQ(Code_PreparedForCall(entry), named);
            EXPECT_EQ(LastReport(), "");
        });
    }
}

// The short call paths read a call's values without asking whether they
// lie above the running call's record, because code runs only verified:
// a callee whose call takes more values than the callee itself pushed (the
// caller's arguments just above its record do not count) is refused
// before any of it runs, and the caller's code ends there.
TEST_F(VMCallTest, ACallTakingMoreThanItsCodePushedIsRefusedBeforeItRuns)
{
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> call;
        const char* refusal;
    } cases[] = {
        {"a script call of two after one push",
         [](VMAssembler& a) { PushNumber(a, 5).Call(kScriptId + 2, 2); },
         "2 of type variable wanted where the stack holds 1 elements"},
        {"a method call of none after one push",
         [](VMAssembler& a) { PushArgument(a, 0).Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 0); },
         "2 of type variable wanted where the stack holds 1 elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VMAssembler main;
        PushNumber(main, 7).Call(kScriptId + 1, 1).PopNull(VM_TYPE_VARIABLE);
        main.Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE);
        VMAssembler one = TraceArguments(main.NextEntry(), 1);
        c.call(one);
        one.Ret(VM_TYPE_VARIABLE);
        VMAssembler two = TraceArguments(one.NextEntry(), 2);
        CScriptGame game({main, one, two});
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            CallTrace().clear();
            game.Run(0, {nullptr, nullptr, {}, NewLocals(), mode.debugLoop});
            EXPECT_EQ(CallTrace(), std::vector<std::string>{}) << "nothing of the callee or after the call ran";
            EXPECT_NE(LastReport().find("malformed bytecode: " + std::string(c.refusal)), std::string::npos)
                << LastReport();
        });
    }
}

TEST_F(VMCallTest, CallsThatNameNothingReportAndStillLeaveOneValue)
{
    const struct {
        const char* name;
        int32_t id;
        int32_t first;  // the first argument, -1: no argument
        const char* report;
    } cases[] = {
        {"a script that is not there", kScriptId + 9, 5, "call to non-existent script\n"},
        {"499999 without arguments", kCallIdScriptFromArgument, -1, "call to non-existent script\n"},
        {"499999 naming no script", kCallIdScriptFromArgument, 42, "call to non-existent script\n"},
        {"a built-in that is not there", 99999, 5, "Unable to call built-in function 99999"},
        {"a negative id", -3, 5, "Unable to call built-in function -3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VMAssembler main;
        main.PushI(11);
        if (c.first >= 0) PushNumber(main, int16_t(c.first));
        main.Call(c.id, c.first >= 0 ? 1 : 0).PopLocal(0).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
        CScriptGame game({main, TraceArguments(main.NextEntry(), 1)});
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            CallTrace().clear();
            ZQObjectBase* locals = NewLocals();
            ScriptValue result = game.Run(0, {nullptr, nullptr, {}, locals, mode.debugLoop});
            EXPECT_EQ(LastReport(), c.report);
            EXPECT_TRUE(CallTrace().empty()) << "nothing is called";
            EXPECT_EQ(LocalText(locals, 0), "undefined");
            EXPECT_EQ(Describe(result), "number 11") << "the stack holds what the code put there";
        });
    }
}

// Extension functions 0 and 1 of the test's native library, by ids 500000
// (which pre-decoding binds as it binds script ids) and 500001.
TEST_F(VMCallTest, IdsFrom500000CallExtensionFunctions)
{
    VMAssembler main;
    PushNumber(main, 3);
    PushNumber(main, 2).Call(kCallIdExtensionBase, 2).PopLocal(0);
    PushText(main, "hi").Call(kCallIdExtensionBase + 1, 1).PopLocal(1);
    main.Call(kCallIdExtensionBase + 7, 0).PopLocal(2);
    CScriptGame game({main});

    CTempDir folder;
    ASSERT_TRUE(Platform_SetGameDirectory(folder.Path().c_str()));
    std::filesystem::copy_file(TEST_EXTENSION_LIBRARY, folder.File("ext.so"));
    SWrittenExtensionFunction sum{"ext_sum", 0, 0, 2, "mix_d_dd", {2, 2}, std::nullopt};
    SWrittenExtensionFunction greet{"ext_greet", 1, 0, 1, "mix_s_s", {1}, std::nullopt};
    SWrittenExtensionPackage package;
    package.text1 = "Pkg";
    package.files = {SWrittenExtensionFile{"ext.so", "", "", 1, {sum, greet}}};
    CDataFileWriter writer;
    writer.AddChunk("EXTN", ExtensionChunk_Write({package}));
    std::vector<uint8_t> file = writer.Build();
    {
        uint8_t* const image = GameDataImage;
        const uint32_t size = GameDataImageSize;
        GameDataImage = file.data();
        GameDataImageSize = uint32_t(file.size());
        ASSERT_TRUE(Extension_Load(file.data() + 16, uint32_t(file.size() - 16), file.data()));
        GameDataImage = image;
        GameDataImageSize = size;
    }
    ASSERT_TRUE(Extension_Prepare());
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        ZQObjectBase* locals = NewLocals();
        game.Run(0, {nullptr, nullptr, {}, locals, mode.debugLoop});
        EXPECT_EQ(LocalText(locals, 0), "number 8.25") << "0.25 + 2 + 2 x 3";
        EXPECT_EQ(LocalText(locals, 1), "string mix_s_s(hi)");
        EXPECT_EQ(LocalText(locals, 2), "number 0") << "a function that was not prepared";
    });
    Extension_Reset();
}

// ===================================================== returns and exits ===

TEST_F(VMCallTest, RetHandsBackEveryTypeAsAWholeValue)
{
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> push;
        uint32_t type;
        const char* expected;
    } cases[] = {
        {"double", [](VMAssembler& a) { a.PushDouble(2.5); }, VM_TYPE_DOUBLE, "number 2.5"},
        {"float", [](VMAssembler& a) { a.PushFloat(1.5f); }, VM_TYPE_FLOAT, "number 1.5"},
        {"int32", [](VMAssembler& a) { a.PushInt32(-4); }, VM_TYPE_INT32, "number -4"},
        {"int64", [](VMAssembler& a) { a.PushInt64(int64_t(1) << 40); }, VM_TYPE_INT64, "int64 1099511627776"},
        {"bool", [](VMAssembler& a) { a.PushBool(true); }, VM_TYPE_BOOL, "bool 1"},
        {"variable", [](VMAssembler& a) { PushText(a, "v"); }, VM_TYPE_VARIABLE, "string v"},
        {"string", [](VMAssembler& a) { a.PushString("s"); }, VM_TYPE_STRING, "string s"},
        {"type 15", [](VMAssembler&) {}, VM_TYPE_IMMEDIATE, "undefined"},
        {"a type that returns nothing", [](VMAssembler&) {}, VM_TYPE_UNDEFINED, "undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VMAssembler main;
        main.PushI(5).Call(kScriptId + 1, 0).PopLocal(0).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
        VMAssembler callee = main.NextEntry();
        // Left behind by the return, and released.
        PushText(callee, "left").PushString("behind").PushI(99);
        c.push(callee);
        callee.Ret(c.type).Call(kBuiltinTrace, 0);
        CScriptGame game({main, callee});
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            CallTrace().clear();
            ZQObjectBase* locals = NewLocals();
            EXPECT_EQ(Describe(game.Run(0, {nullptr, nullptr, {}, locals, mode.debugLoop})), "number 5");
            EXPECT_EQ(LocalText(locals, 0), c.expected);
            EXPECT_TRUE(CallTrace().empty()) << "nothing after Ret runs";
            EXPECT_EQ(LastReport(), "");
        });
    }
}

// Whether a cell of the running frame's stack below the stack pointer
// still names the object.
ZQObjectBase* s_deadCellObject = nullptr;
bool s_deadCellNamesObject = false;

void BuiltinDeadCells(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const SVMFrame* frame = VM_CurrentFrame;
    for (const uint8_t* at = frame->stack; at + 16 <= reinterpret_cast<const uint8_t*>(args); at += 8) {
        // The bytes are read as they lie, not into a value that would
        // release what they seem to own when it goes.
        uint32_t kind;
        ZQObjectBase* obj;
        memcpy(&kind, at + offsetof(ScriptValue, kind), sizeof kind);
        memcpy(&obj, at + offsetof(ScriptValue, obj), sizeof obj);
        if ((kind & kValueKindMask) == KIND_OBJECT && obj == s_deadCellObject) s_deadCellNamesObject = true;
    }
}

// A rooted object for the dead-cell built-in to look for, as a value.
ScriptValue DeadCellObject()
{
    s_deadCellObject = ZQObjectBase::Alloc(2, KIND_NUMBER, true);
    TestRoots().push_back(s_deadCellObject);
    ScriptValue object;
    object.kind = KIND_OBJECT;
    object.obj = s_deadCellObject;
    return object;
}

// A script that runs off its end gives up its argument cells: an object's
// address stays in none of them (the collector scans the whole stack), a
// number may stay. The script, which declares no locals, is called with
// the object and a number; a built-in called with nothing right after
// looks below the stack pointer.
TEST_F(VMCallTest, AReturnLeavesNoObjectInItsArgumentCells)
{
    ASSERT_TRUE(Code_Function_Add("dead_cells", BuiltinDeadCells, 0, false));
    int32_t dead = -1;
    ASSERT_TRUE(Code_Function_Find("dead_cells", &dead));
    VMAssembler main;
    PushNumber(main, 1).PushVar(VM_SELECT_ARGUMENT, 0).Call(kScriptId + 1, 2).PopNull(VM_TYPE_VARIABLE);
    main.Call(dead, 0).PopNull(VM_TYPE_VARIABLE);
    VMAssembler callee = main.NextEntry();
    PushNumber(callee, 3).PopNull(VM_TYPE_VARIABLE);
    SAssembledGameSetup setup;
    setup.argumentWords = {0, uint16_t(4 << 13 | 2)};
    CScriptGame game({main, callee}, setup);
    const ScriptValue object = DeadCellObject();
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        s_deadCellNamesObject = false;
        game.Run(0, {nullptr, nullptr, {object}, nullptr, mode.debugLoop});
        EXPECT_FALSE(s_deadCellNamesObject);
        EXPECT_EQ(LastReport(), "");
    });
    s_deadCellObject = nullptr;
}

// The same for a method whose whole code is a pair of updates of its
// self's variables by its arguments 0 and 1, called twice after the two
// numbers with the object as its argument 2 (of 4, the last of which the
// result covers): the second call finds the method prepared, enters it
// the short way and leaves from the pair at the end of its code, and the
// object's address stays in no argument cell either way.
TEST_F(VMCallTest, AMethodThatEndsWithAnUpdatePairLeavesNoObjectInItsArgumentCells)
{
    ASSERT_TRUE(Code_Function_Add("dead_cells", BuiltinDeadCells, 0, false));
    int32_t dead = -1;
    ASSERT_TRUE(Code_Function_Find("dead_cells", &dead));
    VMAssembler main;
    for (int32_t call = 0; call < 2; ++call) {
        PushNumber(main, 3).PushVar(VM_SELECT_ARGUMENT, 2).PushI(2).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
        main.PushI(1).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).PushVar(VM_SELECT_ARGUMENT, 1);
        main.PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 4).PopNull(VM_TYPE_VARIABLE);
    }
    main.Call(dead, 0).PopNull(VM_TYPE_VARIABLE);
    VMAssembler method = main.NextEntry();
    for (int32_t i = 0; i < 2; ++i) {
        method.PushVar(VM_SELECT_SELF, kVMSlotIdBase + i).PushVar(VM_SELECT_ARGUMENT, i);
        method.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).Pop(VM_SELECT_SELF, kVMSlotIdBase + i,
                                                                           VM_TYPE_VARIABLE);
    }
    SAssembledGameSetup setup;
    setup.argumentWords = {0, uint16_t(4 << 13)};
    CScriptGame game({main, method}, setup);
    ScriptValue function;
    ScriptValue_CreateMethodObject(&function);
    static_cast<CScriptRef*>(function.obj)->script = game.Script(1);
    TestRoots().push_back(function.obj);
    const ScriptValue object = DeadCellObject();
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        ZQObjectBase* self = ZQObjectBase::Alloc(2, KIND_NUMBER, true);
        TestRoots().push_back(self);
        ScriptValue selfValue;
        selfValue.kind = KIND_OBJECT;
        selfValue.obj = self;
        s_deadCellNamesObject = false;
        game.Run(0, {nullptr, nullptr, {function, selfValue, object}, nullptr, mode.debugLoop});
        EXPECT_FALSE(s_deadCellNamesObject);
        EXPECT_EQ(Describe(self->slots[0]) + ", " + Describe(self->slots[1]), "number 2, number 4");
        EXPECT_EQ(LastReport(), "");
    });
    s_deadCellObject = nullptr;
}

// A return whose caller goes on at the very offset that follows the Ret in
// the callee's own buffer: the loop must go on in the caller's code, never
// in the callee's code after the Ret.
TEST_F(VMCallTest, AReturnToTheOffsetAfterTheRetGoesOnInTheCallersCode)
{
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> call;
        std::function<void(VMAssembler&)> callee;
        const char* expected;
    } cases[] = {
        {"an int32 return", [](VMAssembler& a) { a.Call(kScriptId + 1, 0); },
         [](VMAssembler& a) { a.PushI(7).Ret(VM_TYPE_INT32); }, "trace(number 7)"},
        {"a variable return over a value left behind",
         [](VMAssembler& a) { PushNumber(a, 5).Call(kScriptId + 1, 1); },
         [](VMAssembler& a) { PushArgument(a.PushI(1), 0).Ret(VM_TYPE_VARIABLE); }, "trace(number 5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VMAssembler main;
        c.call(main);
        const int32_t resume = main.Size();
        main.Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE);
        VMAssembler callee = main.NextEntry();
        c.callee(callee);
        ASSERT_EQ(callee.Size(), resume) << "the callee's Ret ends where the caller goes on";
        callee.Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE);
        CScriptGame game({main, callee});
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            CallTrace().clear();
            game.Run(0, {nullptr, nullptr, {}, NewLocals(), mode.debugLoop});
            EXPECT_EQ(CallTrace(), std::vector<std::string>{c.expected});
            EXPECT_EQ(LastReport(), "");
        });
    }
}

TEST_F(VMCallTest, ExitLeavesACallWithRealZeroAndEndsTheOutermostCode)
{
    VMAssembler main;
    main.Call(kScriptId + 1, 0).PopLocal(0);
    PushNumber(main, 8).Exit();
    PushNumber(main, 9);
    VMAssembler callee = main.NextEntry();
    PushText(callee, "left").Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE).Exit().Call(kBuiltinTrace, 0);
    CScriptGame game({main, callee});
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        CallTrace().clear();
        ZQObjectBase* locals = NewLocals();
        EXPECT_EQ(Describe(game.Run(0, {nullptr, nullptr, {}, locals, mode.debugLoop})), "number 8");
        EXPECT_EQ(LocalText(locals, 0), "number 0");
        EXPECT_EQ(CallTrace(), std::vector<std::string>{"trace()"});
    });
}

// However pc comes to the code's end (a branch to it, a comparison run's
// branch to it, an entry that starts there, a buffer without code, or the
// last instruction run), a call ends there with real 0, what its code left
// released by the types at the end, and the outermost code ends there with
// the value it left on top as its result.
TEST_F(VMCallTest, TheCodesEndLeavesACallHoweverPcComesToIt)
{
    constexpr int32_t kLess = 1 << 8;
    const struct {
        const char* name;
        std::function<void(VMAssembler&)> callee;
        bool startAtEnd;
        const char* withOne;  // the result of the call with argument 1
    } cases[] = {
        {"a branch to the end over a value left",
         [](VMAssembler& a) {
             PushText(a, "left").B("end").Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE).Label("end");
         },
         false, "number 0"},
        {"a comparison run's branch to the end",
         [](VMAssembler& a) {
             PushArgument(a, 0).PushI(2).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess).BF("end");
             PushArgument(a, 0).Ret().Label("end");
         },
         false, "number 1"},
        {"an entry that starts at the end", [](VMAssembler& a) { PushNumber(a, 7).Ret(); }, true, "number 0"},
        {"a buffer without code", [](VMAssembler&) {}, false, "number 0"},
        {"the last instruction run", [](VMAssembler& a) { PushText(a, "left"); }, false, "number 0"},
    };
    for (const auto& c : cases)
        for (const int32_t flags : {0, 4}) {
            SCOPED_TRACE(std::string(c.name) + (flags != 0 ? ", no locals" : ""));
            VMAssembler main;
            PushNumber(main, 5).Call(kScriptId + 1, 1).PopLocal(0);
            PushNumber(main, 1).Call(kScriptId + 1, 1).PopLocal(1);
            PushNumber(main, 3).B("end").Call(kBuiltinTrace, 0).Label("end");
            VMAssembler callee = main.NextEntry();
            c.callee(callee);
            CScriptGame game({main, callee});
            game.Script(1)->code->flags = flags;
            if (c.startAtEnd) game.Script(1)->code->startOffset = callee.Size();
            ForEachMode([&](const SVMMode& mode) {
                ClearReports();
                CallTrace().clear();
                ZQObjectBase* locals = NewLocals();
                EXPECT_EQ(Describe(game.Run(0, {nullptr, nullptr, {}, locals, mode.debugLoop})), "number 3");
                EXPECT_EQ(LocalText(locals, 0), "number 0");
                EXPECT_EQ(LocalText(locals, 1), c.withOne);
                EXPECT_TRUE(CallTrace().empty());
                EXPECT_EQ(LastReport(), "");
            });
        }
    // The outermost code ending right after a run the fast loop does in
    // place (two constants pushed): the top one is the result, as the
    // types at the end say.
    VMAssembler pushes;
    PushNumber(PushNumber(pushes, 1), 2);
    CScriptGame game({pushes});
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        EXPECT_EQ(Describe(game.Run(0, {nullptr, nullptr, {}, NewLocals(), mode.debugLoop})), "number 2");
        EXPECT_EQ(LastReport(), "");
    });
}

// A script whose entry starts inside its bytecode runs from that start on
// every call: the first, which checks the entry, and the ones after it,
// which enter it at once, with locals made for the call and without. The
// instructions before the start, which would call trace and return 7, are
// of other kinds than the ones from it.
TEST_F(VMCallTest, AnEntryStartingInsideItsBufferRunsFromItsStartOnEveryCall)
{
    constexpr int32_t kNoLocalsFlag = 4;
    VMAssembler main;
    main.Call(kScriptId + 1, 0);
    for (int32_t i = 0; i < 2; ++i)
        main.Call(kScriptId + 1, 0).Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    main.Ret();
    VMAssembler callee = main.NextEntry();
    callee.Call(kBuiltinTrace, 0).PopNull(VM_TYPE_VARIABLE);
    PushNumber(callee, 7).Ret();
    const int32_t start = callee.Size();
    PushNumber(callee, 5).Ret();
    for (const int32_t flags : {0, kNoLocalsFlag}) {
        SCOPED_TRACE(flags);
        CScriptGame game({main, callee});
        game.Script(1)->code->startOffset = start;
        game.Script(1)->code->flags = flags;
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            CallTrace().clear();
            EXPECT_EQ(Describe(game.Run(0, {nullptr, nullptr, {}, nullptr, mode.debugLoop})), "number 15");
            EXPECT_EQ(LastReport(), "");
            EXPECT_TRUE(CallTrace().empty());
        });
    }
}

// =========================================================== stack room ===

// Enough values pushed that fewer than 1024 bytes stay free above what a
// call record needs: the call grows the stack, and the caller's values,
// arguments and locals are all there after the return. The callee's own
// pushes grow it once more, and each growth moves the mark below which
// the fast loop grows it with the stack.
TEST_F(VMCallTest, ACallNearTheEndOfTheStackGrowsItAndTheCallerGoesOn)
{
    // The outermost record lies 16 bytes, the run's one argument and a
    // record below the top; the values pushed then leave 1072 bytes.
    const int32_t used = 16 + 16 + int32_t(sizeof(SVMCallRecord));
    const int32_t values = (kVMStackSize - used - 1072) / 16;
    ASSERT_EQ(kVMStackSize - used - values * 16, 1072);
    VMAssembler main;
    PushText(main, "v").PopLocal(0);
    for (int32_t i = 0; i < values; ++i) main.PushLocal(0);
    main.Call(kScriptId + 1, 0).PopLocal(1);
    for (int32_t i = 0; i < values; ++i) main.PopLocal(2);
    PushArgument(main, 0);
    // The callee then pushes more than the grown stack has free, one
    // element at a time: the run loop grows it again.
    constexpr int32_t kPushes = 5000;
    VMAssembler callee = main.NextEntry();
    callee.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
    for (int32_t i = 0; i < kPushes; ++i) callee.PushI(int16_t(i));
    callee.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
    for (int32_t i = 0; i < kPushes; ++i) callee.PopNull(VM_TYPE_INT32);
    PushText(callee, "back").Ret();
    CScriptGame game({main, callee});
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        Probes().clear();
        ZQObjectBase* locals = NewLocals();
        ScriptValue result = game.Run(0, {nullptr, nullptr, {ScriptValue::FromReal(4)}, locals, mode.debugLoop});
        ASSERT_EQ(Probes().size(), 2u);
        EXPECT_EQ(Probes()[0].stackSize, kVMStackSize * 2) << "the call grew the stack";
        EXPECT_EQ(Probes()[1].stackSize, kVMStackSize * 3) << "the pushes grew it again";
        for (const SProbe& probe : Probes()) EXPECT_EQ(probe.headroom, kVMStackHeadroom);
        EXPECT_EQ(LocalText(locals, 1), "string back");
        EXPECT_EQ(LocalText(locals, 2), "string v");
        EXPECT_EQ(Describe(result), "number 4");
        EXPECT_EQ(LastReport(), "");
    });
}

// The argument globals at every depth: the run (10, 20) calls script 1
// with (1), which calls script 2 with (2, 3, 4); each reads its own
// arguments and count before its call and again after it returns, with or
// without script 2 growing (and so moving) the stack, and with the
// callees making locals or not. A call keeps no copy of its caller's
// arguments: they come back from where the stack holds them.
TEST_F(VMCallTest, EachCallerReadsItsOwnArgumentsAgainAfterItsCallReturns)
{
    constexpr int32_t kNoLocalsFlag = 4;
    constexpr int32_t kPushes = 5000;
    // trace(argument0 .. argument n-1) and probe, both results dropped.
    const auto traceAndProbe = [](VMAssembler& code, int32_t n) {
        for (int32_t i = n - 1; i >= 0; --i) PushArgument(code, i);
        code.Call(kBuiltinTrace, n).PopNull(VM_TYPE_VARIABLE).Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
    };
    for (const bool grow : {false, true}) {
        VMAssembler main;
        traceAndProbe(main, 2);
        PushNumber(main, 1).Call(kScriptId + 1, 1).PopNull(VM_TYPE_VARIABLE);
        traceAndProbe(main, 2);
        PushArgument(main, 1).Ret();
        VMAssembler one = main.NextEntry();
        traceAndProbe(one, 1);
        PushNumber(one, 4);
        PushNumber(one, 3);
        PushNumber(one, 2).Call(kScriptId + 2, 3).PopNull(VM_TYPE_VARIABLE);
        traceAndProbe(one, 1);
        PushArgument(one, 0).Ret();
        VMAssembler two = main.NextEntry();
        traceAndProbe(two, 3);
        if (grow) {
            for (int32_t i = 0; i < kPushes; ++i) two.PushI(int16_t(i));
            for (int32_t i = 0; i < kPushes; ++i) two.PopNull(VM_TYPE_INT32);
        }
        PushNumber(two, 0).Ret();
        CScriptGame game({main, one, two});
        for (const int32_t flags : {0, kNoLocalsFlag}) {
            game.Script(1)->code->flags = flags;
            game.Script(2)->code->flags = flags;
            ForEachMode([&](const SVMMode& mode) {
                SCOPED_TRACE(std::string(grow ? "grown" : "not grown") + (flags != 0 ? ", no locals" : ""));
                ClearReports();
                CallTrace().clear();
                Probes().clear();
                const ScriptValue result = game.Run(
                    0, {nullptr, nullptr, {ScriptValue::FromReal(10), ScriptValue::FromReal(20)}, nullptr,
                        mode.debugLoop});
                EXPECT_EQ(Describe(result), "number 20");
                EXPECT_EQ(CallTrace(), (std::vector<std::string>{
                                           "trace(number 10, number 20)", "trace(number 1)",
                                           "trace(number 2, number 3, number 4)", "trace(number 1)",
                                           "trace(number 10, number 20)"}));
                std::vector<int32_t> counts;
                for (const SProbe& probe : Probes()) counts.push_back(probe.argumentCount);
                ASSERT_EQ(counts, (std::vector<int32_t>{2, 1, 3, 1, 2}));
                if (grow) {
                    EXPECT_GT(Probes().back().stackSize, kVMStackSize) << "the stack moved";
                }
                EXPECT_EQ(LastReport(), "");
            });
        }
    }
}

// depth(n) = n > 0 ? depth(n - 1) + 1 : 0, 3000 calls deep: the stack grows
// many times over, and every level finds its argument.
TEST_F(VMCallTest, DeepRecursionGrowsTheStackAsItGoes)
{
    VMAssembler main;
    main.PushInt32(3000).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(kScriptId + 1, 1);
    VMAssembler depth = main.NextEntry();
    PushArgument(depth, 0).PushI(0).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreater).BF("leaf");
    PushArgument(depth, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(kScriptId + 1, 1);
    depth.PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE).Ret();
    depth.Label("leaf");
    PushNumber(depth, 0).Ret();
    CScriptGame game({main, depth});
    for (bool debugLoop : {false, true}) {
        ClearReports();
        EXPECT_EQ(Describe(game.Run(0, {nullptr, nullptr, {}, nullptr, debugLoop})), "number 3000");
        EXPECT_EQ(LastReport(), "");
    }
}

// A script without locals gives up its arguments' references when it
// returns, the last one as well: a text a local also holds, passed once
// alone and once above a number, is left with the local's reference and
// this value's.
// Returned in line by the argument test-and-return (if n < 2 then return
// n, the result going where the last argument lay), the text is released
// too, lying below the returned argument or as that last argument.
TEST_F(VMCallTest, AScriptWithoutLocalsReleasesEveryArgumentItTakes)
{
    constexpr uint16_t kNoLocals = 4 << 13;
    constexpr int32_t kLess = 1 << 8;
    VMAssembler main;
    main.PushLocal(0).Call(kScriptId + 1, 1).PopLocal(1);
    main.PushLocal(0);
    PushNumber(main, 2).Call(kScriptId + 2, 2).PopLocal(2);
    PushNumber(main, 1).PushLocal(0).Call(kScriptId + 3, 2).PopLocal(3);
    main.PushLocal(0);
    PushNumber(main, 1).Call(kScriptId + 4, 2).PopLocal(4);
    VMAssembler one = main.NextEntry();
    PushNumber(one, 4).Ret();
    VMAssembler two = main.NextEntry();
    PushNumber(two, 5).Ret();
    // Argument `slot` returned when it is below 2, else 9.
    const auto testAndReturn = [&](int32_t slot) {
        VMAssembler code = main.NextEntry();
        PushArgument(code, slot).PushI(2).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess).BF("other");
        PushArgument(code, slot).Ret();
        code.Label("other");
        PushNumber(code, 9).Ret();
        return code;
    };
    SAssembledGameSetup setup;
    setup.argumentWords = {0, uint16_t(kNoLocals | 1), uint16_t(kNoLocals | 2), uint16_t(kNoLocals | 2),
                           uint16_t(kNoLocals | 2)};
    CScriptGame game({main, one, two, testAndReturn(1), testAndReturn(0)}, setup);
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        ZQObjectBase* locals = NewLocals();
        ScriptValue kept;
        ScriptValue_SetString(&kept, "kept");
        *Variable_GetSlotCell(locals, 0) = kept;
        ASSERT_EQ(kept.str->refCount, 2);
        game.Run(0, {nullptr, nullptr, {}, locals, mode.debugLoop});
        EXPECT_EQ(LocalText(locals, 1), "number 4");
        EXPECT_EQ(LocalText(locals, 2), "number 5");
        EXPECT_EQ(LocalText(locals, 3), "number 1");
        EXPECT_EQ(LocalText(locals, 4), "number 1");
        EXPECT_EQ(kept.str->refCount, 2) << "this value's reference and the local's";
        EXPECT_EQ(LastReport(), "");
    });
}

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2) and sum(n) = n < 1 ? n :
// sum(n - 1) + n, 2000 calls deep (the stack grows and moves under the
// calls), in the forms the fast loop runs in line: an argument tested and
// returned, an argument less a constant and the call, two values added and
// returned. The loop goes on from where each call and return says, held in
// registers on the common way and read from the frame where the call or
// return goes the general way: a callee with locals of its own, the
// profiler on, arguments the runs do not take in place (int64). Each
// caller reads its argument again after a call returns, and every way
// leaves what the debugger loop leaves.
TEST_F(VMCallTest, RecursiveCallsGoOnWhereEachCallAndReturnSays)
{
    constexpr int32_t kLess = 1 << 8;
    constexpr uint16_t kNoLocals = 4 << 13;
    VMAssembler main;
    PushArgument(main, 0).Call(kScriptId + 1, 1).PopLocal(0);
    PushArgument(main, 1).Call(kScriptId + 2, 1).PopLocal(1);
    std::vector<VMAssembler> entries = {main};
    for (const int32_t leaf : {2, 1}) {
        VMAssembler callee = entries.back().NextEntry();
        PushArgument(callee, 0).PushI(int16_t(leaf));
        callee.Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess).BF("recurse");
        PushArgument(callee, 0).Ret().Label("recurse");
        const int32_t id = kScriptId + int32_t(entries.size());
        PushArgument(callee, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(id, 1);
        if (leaf == 2) PushArgument(callee, 0).PushI(2).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(id, 1);
        else PushArgument(callee, 0);
        callee.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).Ret();
        entries.push_back(callee);
    }
    const struct {
        const char* name;
        uint16_t calleeWord;
        bool profiled;
        bool int64;
    } cases[] = {{"no locals", uint16_t(kNoLocals | 1), false, false},
                 {"locals of its own", 1, false, false},
                 {"profiled", uint16_t(kNoLocals | 1), true, false},
                 {"int64 arguments", uint16_t(kNoLocals | 1), false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SAssembledGameSetup setup;
        setup.scripts = true;
        setup.argumentWords = {2, c.calleeWord, c.calleeWord};
        CAssembledGame game(entries, setup);
        const std::vector<ScriptValue> args = {
            c.int64 ? ScriptValue::FromInt64(15) : ScriptValue::FromReal(15),
            c.int64 ? ScriptValue::FromInt64(2000) : ScriptValue::FromReal(2000)};
        const bool active = Profiler_Active;
        std::string texts[2][2];
        for (const bool debugLoop : {false, true}) {
            ClearReports();
            ZQObjectBase* locals = NewLocals();
            Profiler_Active = c.profiled;
            game.Run(0, {nullptr, nullptr, args, locals, debugLoop});
            Profiler_Active = active;
            texts[debugLoop][0] = LocalText(locals, 0);
            texts[debugLoop][1] = LocalText(locals, 1);
            EXPECT_EQ(LastReport(), "");
        }
        EXPECT_EQ(texts[0][0], texts[1][0]);
        EXPECT_EQ(texts[0][1], texts[1][1]);
        EXPECT_EQ(texts[0][0].substr(texts[0][0].find(' ')), " 610");
        EXPECT_EQ(texts[0][1].substr(texts[0][1].find(' ')), " 2001000");
        if (!c.int64) {
            EXPECT_EQ(texts[0][0], "number 610");
        }
        // The test and return, and the call runs, are the in-line forms.
        for (const int32_t entry : {1, 2}) {
            ASSERT_TRUE(VM_PrepareCode(game.Entry(entry)->bytecode, game.Entry(entry)->startOffset, nullptr, 0));
            EXPECT_GT(FastFormAt(game.Entry(entry)->bytecode, 0), int32_t(kVMEndForm));
            EXPECT_GT(FastFormAt(game.Entry(entry)->bytecode, 6), int32_t(kVMEndForm));
        }
    }
}

// A call made by the run of an argument less a constant and the call of a
// script with it (f(n - 1), done in place by the fast loop) at every fill
// of the stack around where the run stops fitting its result and the
// call's record above the headroom: wherever the call is entered, it
// leaves at least the headroom free below its record, and the caller goes
// on with what it pushed. A first call near the top finds the entry ready,
// so that the second takes the short way when it fits.
TEST_F(VMCallTest, AnArithmeticRunsCallNearTheEndOfTheStackLeavesTheCalleeItsHeadroom)
{
    constexpr uint16_t kNoLocals = 4 << 13;
    // The outermost record lies 16 bytes and the run's one argument below
    // the top; each value pushed takes 16 more.
    const int32_t used = 16 + 16 + int32_t(sizeof(SVMCallRecord));
    for (int32_t above = 0; above <= 12; ++above) {
        SCOPED_TRACE("free before the run: headroom + " + std::to_string(16 * above));
        const int32_t values = (kVMStackSize - used - kVMStackHeadroom) / 16 - above;
        VMAssembler main;
        PushArgument(main, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        main.Call(kScriptId + 1, 1).PopNull(VM_TYPE_VARIABLE);
        PushNumber(main, 7).PopLocal(0);
        for (int32_t i = 0; i < values; ++i) main.PushLocal(0);
        // The branch makes the loop start a span at the run, which no run
        // of the pushes before it then takes in.
        main.B("run").Label("run");
        PushArgument(main, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        main.Call(kScriptId + 1, 1).PopLocal(1);
        for (int32_t i = 0; i < values; ++i) main.PopLocal(2);
        VMAssembler callee = main.NextEntry();
        callee.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
        PushArgument(callee, 0).Ret();
        SAssembledGameSetup setup;
        setup.argumentWords = {0, uint16_t(kNoLocals | 1)};
        CScriptGame game({main, callee}, setup);
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            Probes().clear();
            ZQObjectBase* locals = NewLocals();
            game.Run(0, {nullptr, nullptr, {ScriptValue::FromReal(5)}, locals, mode.debugLoop});
            ASSERT_EQ(Probes().size(), 2u);
            EXPECT_GE(Probes()[1].recordRoom, kVMStackHeadroom);
            EXPECT_EQ(LocalText(locals, 1), "number 4");
            EXPECT_EQ(LocalText(locals, 2), "number 7");
            EXPECT_EQ(LastReport(), "");
        });
    }
}

// ========================================================== error report ===

TEST_F(VMCallTest, AnErrorInNestedCallsNamesEveryEntryWithItsLine)
{
    VMAssembler main;
    main.PushI(1).Call(kScriptId + 1, 0).PopNull(VM_TYPE_VARIABLE);
    VMAssembler one = main.NextEntry();
    one.PushI(1).PopNull(VM_TYPE_INT32).Call(kScriptId + 2, 0).Ret();
    VMAssembler two = main.NextEntry();
    two.PushI(1).PopNull(VM_TYPE_INT32).PushI(2).PopNull(VM_TYPE_INT32).Call(99999, 0);
    SAssembledGameSetup setup;
    // Line tables: main's call (offset 4) on line 2, the first script's
    // (offset 8) on line 3, the failing call (offset 16) on line 4.
    setup.debugEntries = {
        {{{0, 0}, {4, 7}}, std::string("a = 1;\nscr_1();")},
        {{{0, 0}, {8, 16}}, std::string("b = 1;\nc = 2;\nscr_2();")},
        {{{0, 0}, {16, 24}}, std::string("d = 1;\ne = 2;\nf = 3;\nmissing();")},
    };
    CScriptGame game({main, one, two}, setup);
    ClearReports();
    game.Run(0);
    const std::string report = ScriptValue_GetText(Error_LastError());
    EXPECT_NE(report.find("Unable to call built-in function 99999\n at lcl_Assembled_2 (line 4) - missing();\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("called from - lcl_Assembled_1 (line 3)\ncalled from - lcl_Assembled_0 (line 2)\n"),
              std::string::npos)
        << report;
}

// The same report when the calls go the short ways, into entries that
// declare no locals and that a first call found ready: each call made by
// the run of an argument less a constant and the call (f(n - 1)), and,
// once the innermost call returned, an error in its caller, which names
// the caller's place again.
TEST_F(VMCallTest, AnErrorInShortCallsNamesEveryCallerAndItsCallerAgainAfterItReturns)
{
    constexpr uint16_t kNoLocals = 4 << 13;
    struct SCase {
        const char* name;
        bool innermostFails;
        const char* place;
        const char* callers;  // every caller, innermost first
    };
    const SCase cases[] = {
        {"in the innermost call", true,
         "Unable to call built-in function 99999\n at lcl_Assembled_2 (line 2) - missing();\n",
         "-\ncalled from - lcl_Assembled_1 (line 2)\ncalled from - lcl_Assembled_0 (line 2)\n"},
        {"in its caller after it returned", false,
         "Unable to call built-in function 99999\n at lcl_Assembled_1 (line 3) - lost();\n",
         "-\ncalled from - lcl_Assembled_0 (line 2)\n"},
    };
    // if argument0 > limit then missing() (a call at offset 20, the code
    // 28 bytes long); then return argument0.
    const auto failAbove = [](VMAssembler& code, int16_t limit) {
        PushArgument(code, 0).PushI(limit).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreater).BF("ok");
        code.Call(99999, 0).PopNull(VM_TYPE_VARIABLE).Label("ok");
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // main: scr_1(0), which finds both scripts ready, then the call
        // scr_1(n - 1) at offset 36. one: the call at offset 16, then
        // fails above 1 at offset 48 (the second case). two: fails above 0
        // at offset 20 (the first case).
        VMAssembler main;
        PushNumber(main, 0).Call(kScriptId + 1, 1).PopNull(VM_TYPE_VARIABLE);
        PushArgument(main, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        main.Call(kScriptId + 1, 1).PopNull(VM_TYPE_VARIABLE);
        VMAssembler one = main.NextEntry();
        PushArgument(one, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        one.Call(kScriptId + 2, 1).PopNull(VM_TYPE_VARIABLE);
        if (!c.innermostFails) failAbove(one, 1);
        PushArgument(one, 0).Ret();
        VMAssembler two = main.NextEntry();
        if (c.innermostFails) failAbove(two, 0);
        PushArgument(two, 0).Ret();
        SAssembledGameSetup setup;
        setup.argumentWords = {0, uint16_t(kNoLocals | 1), uint16_t(kNoLocals | 1)};
        setup.debugEntries = {
            {{{0, 0}, {36, 10}}, std::string("scr_1(0);\nscr_1(n - 1);")},
            {{{0, 0}, {16, 3}, {28, 17}}, std::string("k;\nscr_2(k - 1);\nlost();")},
            {{{0, 0}, {20, 3}}, std::string("m;\nmissing();")},
        };
        CScriptGame game({main, one, two}, setup);
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            game.Run(0, {nullptr, nullptr, {ScriptValue::FromReal(9)}, nullptr, mode.debugLoop});
            const std::string report = ScriptValue_GetText(Error_LastError());
            EXPECT_NE(report.find(c.place), std::string::npos) << report;
            const size_t callers = report.find(c.callers);
            EXPECT_NE(callers, std::string::npos) << report;
            EXPECT_EQ(report.find("called from", callers + strlen(c.callers)), std::string::npos) << report;
        });
    }
}

// Code run without an entry (a debugger expression) goes by its frame's own
// name, "watch": as the place of an error in its own code, and as the
// caller of a script that fails.
TEST_F(VMCallTest, ADebuggerExpressionGoesByItsOwnNameInErrorReports)
{
    VMAssembler main;
    main.PushI(1).Ret(VM_TYPE_INT32);
    VMAssembler failing = main.NextEntry();
    failing.Call(99999, 0).Ret();
    CScriptGame game({main, failing});
    struct SCase {
        const char* name;
        int32_t callId;
        const char* place;
        bool calledFromWatch;
    };
    const SCase cases[] = {
        {"failing itself", 99999, "Unable to call built-in function 99999\nat watch\n", false},
        {"calling a failing script", kScriptId + 1, "Unable to call built-in function 99999\nat lcl_Assembled_1\n",
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearReports();
        VMBuffer* buffer = VMAsm_Buffer(VMAssembler().Call(c.callId, 0).Words());
        ScriptValue result;
        VM_ExecuteExpression(buffer, nullptr, nullptr, nullptr, &result);
        delete buffer;
        const std::string report = ScriptValue_GetText(Error_LastError());
        EXPECT_NE(report.find(c.place), std::string::npos) << report;
        EXPECT_EQ(report.find("called from - watch\n") != std::string::npos, c.calledFromWatch) << report;
        ScriptValue_Free(&result);
    }
}
