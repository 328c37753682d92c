// Regular expressions: construction and flags, exec, test, toString and
// the four String methods that take them, against Node.js on ASCII
// subjects; byte offsets, the runtime's own rows, and the limits that
// keep a pattern from running away.
#include "JSStringCases.h"

#include <pcre.h>

#include <sstream>

#include "Javascript/JS_RegExp.h"
#include "Javascript/JS_String.h"
#include "support/RecordingConsole.h"

using namespace jstest;

namespace {

using JSRegExpTest = JSTextTest;

ZQObjectBase* NewRegExp(const char* pattern, const char* flags)
{
    const ScriptValue made = MakeValue(Re(pattern, flags));
    return made.Kind() == KIND_OBJECT ? made.obj : nullptr;
}

std::string CallOn(TBuiltinFunction fn, const std::string& receiver, std::vector<ScriptValue> args)
{
    ScriptValue text = Text(receiver.c_str());
    ScriptValue object;
    JS_NewStringObject(&object, nullptr, nullptr, 1, &text);
    return CallShown(fn, object, std::move(args));
}

std::string Exec(ZQObjectBase* regexp, const char* subject, TBuiltinFunction fn = JS_RegExp_Exec)
{
    const std::string shown = CallShown(fn, Obj(regexp), {Text(subject)});
    return shown + " last " + GetShown(regexp, "lastIndex");
}

// The message of the pending exception after a construction.
std::string Construct(std::vector<ScriptValue> args, bool* made)
{
    JS_ResetExceptions();
    ScriptValue result;
    JS_RegExp_Construct(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    *made = result.Kind() == KIND_OBJECT;
    ZQObjectBase* error = JS_PendingException.Kind() == KIND_OBJECT ? JS_PendingException.obj : nullptr;
    std::string message = error != nullptr ? GetShown(error, "name") + ": " + GetShown(error, "message") : "";
    JS_ResetExceptions();
    Error_ClearLastError();
    Error_Quitting = false;
    return message;
}

}  // namespace

TEST_F(JSRegExpTest, AgreeWithNodeOnAsciiSubjects)
{
    const std::vector<STextCase> cases = {
        {S("aXbX"), "match", {Re("X")}},
        {S("aXbX"), "match", {Re("X", "g")}},
        {S("abc"), "match", {Re("z", "g")}},
        {S("a1b22c333"), "match", {Re("\\d+", "g")}},
        {S("xaby"), "match", {Re("a(b)")}},
        {S("b"), "match", {Re("(a)|(b)")}},
        {S("The Cat"), "match", {Re("cat", "i")}},
        {S("one\ntwo"), "match", {Re("^t\\w+", "m")}},
        {S("a.b"), "match", {S(".")}},
        {S("abc"), "search", {Re("b")}},
        {S("abc"), "search", {Re("z")}},
        {S("aXbX"), "search", {Re("X", "g")}},
        {S("abc"), "replace", {Re("b"), S("[$&|$`|$'|$$|$x|$]")}},
        {S("john@example bob@test"), "replace", {Re("(\\w+)@(\\w+)", "g"), S("$2 at $1")}},
        {S("abcdefghijkl"), "replace", {Re("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)"), S("$12-$1-$10-$01")}},
        {S("ab"), "replace", {Re("(a)"), S("[$12]")}},
        {S("aaa"), "replace", {Re("a"), S("b")}},
        {S("aaa"), "replace", {Re("a", "g"), S("b")}},
        {S("abc"), "replace", {Re("x*", "g"), S("-")}},
        {S("aab"), "replace", {Re("a*", "g"), S("-")}},
        {S("a1b22"), "replace", {Re("(\\d)(\\d)?", "g"), Fn("tag")}},
        {S("hello world"), "replace", {Re("o\\w?", "g"), Fn("upper")}},
        {S("a.b.c"), "replace", {S("."), S("-")}},
        {S("abc"), "replace", {S("b"), S("$&$&$'$`$$$")}},
        {S("abcb"), "replace", {S("b"), Fn("tag")}},
        {S("abc"), "replace", {S("z"), S("y")}},
        {S("a,b,,c"), "split", {S(",")}},
        {S("a,b,,c"), "split", {S(","), N(2)}},
        {S("a,b,c"), "split", {S(","), N(-1)}},
        {S(""), "split", {S(",")}},
        {S(""), "split", {S("")}},
        {S("ab"), "split", {S("")}},
        {S("abc"), "split", {S(""), N(2)}},
        {S("a<>b<>"), "split", {S("<>")}},
        {S("abc"), "split", {U()}},
        {S("abc"), "split", {}},
        {S("a1b2c"), "split", {Re("(\\d)")}},
        {S("a1b2c3"), "split", {Re("\\d"), N(2)}},
        {S("a1b2c"), "split", {Re("(\\d)"), N(2)}},
        {S("abc"), "split", {Re("(b)|(x)")}},
        {S(""), "split", {Re("x*")}},
        {S(""), "split", {Re("y")}},
        {S("a b  c "), "split", {Re("\\s+")}},
        {S("abc"), "split", {Re("")}},
        {S("ab"), "split", {Re("x*")}},
        {S("a,b"), "split", {Re(","), N(0)}},
    };
    ExpectSameAsNode(cases);
}

TEST_F(JSRegExpTest, ExecAndTestAgainstNode)
{
    // exec and test keep "lastIndex" between calls: a sequence on one
    // expression, compared with the same sequence in Node.js.
    ZQObjectBase* global = NewRegExp("a(\\d)?", "g");
    std::vector<std::string> lines;
    for (int32_t i = 0; i < 4; ++i) lines.push_back(Exec(global, "a1xa ya2"));
    lines.push_back(Exec(global, "a1xa ya2", JS_RegExp_Test));
    ZQObjectBase* plain = NewRegExp("a(b)", "");
    lines.push_back(Exec(plain, "xaby"));
    lines.push_back(Exec(plain, "xaby", JS_RegExp_Test));
    lines.push_back(GetShown(plain, "source"));
    std::string out;
    ASSERT_TRUE(Oracle_RunNode(R"(
        const g = /a(\d)?/g, lines = [];
        const item = (x) => x === undefined ? 'undefined' : '"' + x + '"';
        const show = (r) => r === null ? 'null' : '[' + Array.from(r, item).join(',') + ']@' + r.index;
        for (let i = 0; i < 4; i++) lines.push(show(g.exec('a1xa ya2')) + ' last ' + g.lastIndex);
        lines.push(g.test('a1xa ya2') + ' last ' + g.lastIndex);
        const p = /a(b)/;
        lines.push(show(p.exec('xaby')) + ' last ' + p.lastIndex);
        lines.push(p.test('xaby') + ' last ' + p.lastIndex);
        lines.push(p.source);
        console.log(lines.join('\n'));)", "", &out)) << out;
    std::vector<std::string> expected;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) expected.push_back(line);
    ASSERT_EQ(expected.size(), lines.size());
    // The runtime's own rows: test never changes "lastIndex", and a
    // non-global exec sets it all the same.
    expected[4] = "true last 0";
    expected[5] = "[\"ab\",\"b\"]@1 last 3";
    expected[6] = "true last 3";
    EXPECT_EQ(lines, expected);
}

// The runtime's own rows: byte offsets, flags, construction from another
// expression, PCRE's texts as SyntaxError messages.
TEST_F(JSRegExpTest, ConstructionAndTheRuntimesOwnRows)
{
    // Offsets count bytes: a two-byte character, then "a".
    EXPECT_EQ(Exec(NewRegExp("a", ""), "\xC3\xA9" "a"), "[\"a\"]@2 last 3");
    ZQObjectBase* beyond = NewRegExp("a", "g");
    const ScriptValue nine = Num(9);
    JS_Object_Put(beyond, &nine, "lastIndex", false);
    EXPECT_EQ(Exec(beyond, "aaa", JS_RegExp_Test), "false last 9") << "test never changes lastIndex";
    EXPECT_EQ(Exec(beyond, "aaa"), "null last 0");

    bool made = false;
    for (const char* flags : {"gg", "x", "gix", "mm"}) {
        EXPECT_EQ(Construct({Text("a"), Text(flags)}, &made), "SyntaxError: malformed flags in RegExp") << flags;
        EXPECT_TRUE(made) << "construction completes with the flags recognised";
    }
    EXPECT_EQ(Construct({Text("a"), Text("mig")}, &made), "");
    ScriptValue gi = Obj(NewRegExp("a+b", "gi"));
    EXPECT_EQ(Construct({gi, Text("g")}, &made), "TypeError: flags is not undefined at RegExp construction");
    EXPECT_FALSE(made);
    ScriptValue copy;
    JS_RegExp_Construct(&copy, nullptr, nullptr, 1, &gi);
    EXPECT_EQ(CallShown(JS_RegExp_ToString, copy, {}), "\"/a+b/gi\"");
    EXPECT_EQ(CallShown(JS_RegExp_ToString, Obj(NewRegExp("a+b", "mi")), {}), "\"/a+b/im\"");
    EXPECT_EQ(CallShown(JS_RegExp_Exec, Obj(JS_MakePlainObject()), {Text("a")}), "threw TypeError");

    for (const char* bad : {"(", "a{2,1}", "[z-a]", "*"}) {
        const char* error = nullptr;
        int offset = 0;
        pcre* code = pcre_compile(bad, PCRE_JAVASCRIPT_COMPAT, &error, &offset, nullptr);
        ASSERT_EQ(code, nullptr);
        EXPECT_EQ(Construct({Text(bad)}, &made), std::string("SyntaxError: ") + error);
        EXPECT_FALSE(made);
    }

    const struct {
        const char* subject;
        SArg search;
        SArg with;
        const char* expected;
    } replaces[] = {
        {"abc", S("b"), Fn("seven and a half"), "\"a7.50c\""},
        {"aaa", Re("(a)", "g"), S("$1$2"), "\"aaa\""},
        {"", S(""), S("x"), "\"\""},
        // A text search compares characters: a two-byte spelling of "A"
        // matches a one-byte one either way, and the match covers the
        // subject's own bytes.
        {"x\xC1\x81y", S("A"), S("B"), "\"xBy\""},
        {"xA", S("\xC1\x81"), S("[$&]"), "\"x[A]\""},
    };
    for (const auto& r : replaces) {
        const auto sevenAndAHalf = [](ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
            *result = Num(7.5);
        };
        const ScriptValue with =
            r.with.kind == SArg::FUNCTION ? Obj(JS_MakeFunctionObject(sevenAndAHalf, 0)) : MakeValue(r.with);
        EXPECT_EQ(CallOn(JS_String_Replace, r.subject, {MakeValue(r.search), with}), r.expected) << r.subject;
    }
}

// Every match of a global replace is replaced, however many; empty
// matches step over whole characters; many groups are all reported.
TEST_F(JSRegExpTest, ManyMatchesWholeCharactersAndManyGroups)
{
    std::string subject;
    for (int32_t i = 0; i < 150; ++i) subject += "ab";
    std::string expected;
    for (int32_t i = 0; i < 150; ++i) expected += "Xb";
    EXPECT_EQ(CallOn(JS_String_Replace, subject, {MakeValue(Re("a", "g")), Text("X")}), "\"" + expected + "\"");

    const std::string mixed = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € and an astral character
    EXPECT_EQ(CallOn(JS_String_Split, mixed, {Text("")}), "[\"\\u00e9\",\"\\u20ac\",\"\\ud83d\\ude00\"]");
    EXPECT_EQ(CallOn(JS_String_Split, mixed, {MakeValue(Re("x*"))}), "[\"\\u00e9\",\"\\u20ac\",\"\\ud83d\\ude00\"]");
    EXPECT_EQ(CallOn(JS_String_Replace, mixed, {MakeValue(Re("x*", "g")), Text("-")}),
              "\"-\\u00e9-\\u20ac-\\ud83d\\ude00-\"");
    EXPECT_EQ(CallOn(JS_String_Match, mixed, {MakeValue(Re("x*", "g"))}), "[\"\",\"\",\"\",\"\"]");

    std::string pattern;
    std::string text;
    for (int32_t i = 0; i < 40; ++i) {
        pattern += "(.)";
        text.push_back(char('A' + i % 26));
    }
    ScriptValue match;
    CallShown(JS_RegExp_Exec, MakeValue(Re(pattern)), {Text(text.c_str())}, &match);
    ASSERT_EQ(match.Kind(), KIND_OBJECT);
    EXPECT_EQ(GetShown(match.obj, "length"), "41");
    EXPECT_EQ(CallOn(JS_String_Replace, text, {MakeValue(Re(pattern)), Text("$40,$12,$9")}), "\"N,L,I\"");
}

// A pattern that backtracks without end stops at the call's step budget,
// and one that recurses once a character at the recursion limit: no match,
// the diagnostic line, and for the budget a RangeError the script can
// catch.
TEST_F(JSRegExpTest, RunawayPatternsStopAtTheLimits)
{
    CConsoleStateGuard guard;
    CRecordingConsole console;
    DebugConsole = &console;
    const std::string exponential = std::string(30, 'a') + "!";
    EXPECT_EQ(CallOn(JS_String_Search, exponential, {MakeValue(Re("^(a+)+$"))}), "threw RangeError");
    EXPECT_EQ(console.text, "unknown error\n");
    console.text.clear();
    EXPECT_EQ(Exec(NewRegExp("^(a+)+$", "g"), exponential.c_str()), "threw RangeError last 0");
    EXPECT_EQ(console.text, "unkown error\n");
    console.text.clear();
    const std::string deep(5000, 'a');
    EXPECT_EQ(CallOn(JS_String_Replace, deep, {MakeValue(Re("(a|b)*c")), Text("x")}).size(), deep.size() + 2);
    EXPECT_EQ(console.text, "unkown error\n");
}

// Every start position and every match of one call draw on one budget:
// a pattern whose every start position stays below the match limit, but
// whose start positions together take millions of steps, ends the call
// at the budget in each of the six built-ins. Ordinary patterns over a
// long text stay far below it.
TEST_F(JSRegExpTest, OneCallsStartPositionsAndMatchesShareOneStepBudget)
{
    CConsoleStateGuard guard;
    CRecordingConsole console;
    DebugConsole = &console;
    const std::string as(200, 'a');
    const struct {
        TBuiltinFunction fn;
        const char* flags;
        bool onRegExp;
    } calls[] = {
        {JS_RegExp_Exec, "", true},    {JS_RegExp_Test, "g", true},   {JS_String_Match, "g", false},
        {JS_String_Search, "", false}, {JS_String_Replace, "g", false}, {JS_String_Split, "", false},
    };
    for (const auto& c : calls) {
        const ScriptValue regexp = MakeValue(Re("a*a*a*[^a]", c.flags));
        std::vector<ScriptValue> args = {c.onRegExp ? Text(as.c_str()) : regexp};
        if (c.fn == JS_String_Replace) args.push_back(Text("x"));
        const std::string shown = c.onRegExp ? CallShown(c.fn, regexp, args) : CallOn(c.fn, as, args);
        EXPECT_EQ(shown, "threw RangeError") << int(&c - calls);
        EXPECT_EQ(JS_RegExp_StepsTaken(), kRegExpStepBudget) << int(&c - calls);
    }

    // Many cheap matches in one call, and a match of the same backtracking
    // pattern once the subject lets it succeed early.
    std::string words;
    for (int32_t i = 0; i < 2000; ++i) words += "ab cd ";
    const std::string replaced = CallOn(JS_String_Replace, words, {MakeValue(Re("\\w+", "g")), Text("w")});
    EXPECT_EQ(replaced.size(), 2000u * 4 + 2);
    EXPECT_LT(JS_RegExp_StepsTaken(), kRegExpStepBudget / 4);
    EXPECT_EQ(CallOn(JS_String_Search, as + "b", {MakeValue(Re("a*a*a*[^a]"))}), "0");
    EXPECT_LT(JS_RegExp_StepsTaken(), kRegExpStepBudget / 10);
}
