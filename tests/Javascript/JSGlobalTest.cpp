// The global number functions against Node.js with the runtime's own rows,
// the unimplemented function, and the Unicode table against the Unicode
// character database read by a Python script of the test tree.
#include <sstream>
#include <string>
#include <vector>

#include "JSTestSupport.h"
#include "Javascript/JS_Global.h"
#include "Javascript/Unicode.h"

namespace {

using namespace jstest;

// Sets the tag alone and leaves the payload as the default constructor made it; the rows use it
// for KIND_NULL.
ScriptValue Kind(uint32_t kind)
{
    ScriptValue value;
    value.kind = kind;
    return value;
}

// One row of the table. The name only labels the result line; the function pointer decides what
// runs, so the two must be kept in step by hand.
struct SCall {
    const char* name;
    TBuiltinFunction function;
    std::vector<ScriptValue> args;
};


// The same calls, in the same order, as js_global_cases.js.
std::vector<SCall> Calls()
{
    constexpr auto parseInt = JS_Global_ParseInt;
    constexpr auto parseFloat = JS_Global_ParseFloat;
    // A default value passed as {undefined} is one argument, while {} calls the function with a
    // count of 0; isNaN has a row for each.
    const ScriptValue undefined;
    return {
        {"parseInt", parseInt, {Text("0x1f")}},       {"parseInt", parseInt, {Text("0x1f"), Num(10)}},
        {"parseInt", parseInt, {Text("1f"), Num(16)}}, {"parseInt", parseInt, {Text("12abc")}},
        {"parseInt", parseInt, {Text("-077")}},       {"parseInt", parseInt, {Text("z"), Num(36)}},
        {"parseInt", parseInt, {Text("Z"), Num(36)}}, {"parseInt", parseInt, {Text("10"), Num(1)}},
        {"parseInt", parseInt, {Text("10"), Num(37)}}, {"parseInt", parseInt, {Text("")}},
        {"parseInt", parseInt, {Text("  42")}},       {"parseInt", parseInt, {Text("\t7")}},
        {"parseInt", parseInt, {Text("+5")}},         {"parseInt", parseInt, {Text("-0x10")}},
        {"parseInt", parseInt, {Text("11"), Num(2)}}, {"parseInt", parseInt, {Text("0x10"), Num(16)}},
        {"parseInt", parseInt, {Text("abc")}},        {"parseInt", parseInt, {Text("12"), Num(0)}},
        {"parseInt", parseInt, {Text("3.9")}},        {"parseInt", parseInt, {Num(12.7)}},
        {"parseInt", parseInt, {Text("-0")}},         {"parseInt", parseInt, {}},
        {"parseInt", parseInt, {Text("7"), Text("8")}}, {"parseInt", parseInt, {Kind(KIND_NULL), Num(36)}},
        {"parseFloat", parseFloat, {Text("3.5abc")}}, {"parseFloat", parseFloat, {Text(".5")}},
        {"parseFloat", parseFloat, {Text("abc")}},    {"parseFloat", parseFloat, {Text(" -2.5e3x")}},
        {"parseFloat", parseFloat, {Text("1e-400")}}, {"parseFloat", parseFloat, {Text("Infinity")}},
        {"parseFloat", parseFloat, {Text("-Infinityx")}}, {"parseFloat", parseFloat, {Text("nan")}},
        {"parseFloat", parseFloat, {Text("")}},       {"parseFloat", parseFloat, {Text("\v1")}},
        {"parseFloat", parseFloat, {}},               {"parseFloat", parseFloat, {ScriptValue::FromBool(true)}},
        {"isNaN", JS_Global_IsNaN, {Text("abc")}},    {"isNaN", JS_Global_IsNaN, {Text("")}},
        {"isNaN", JS_Global_IsNaN, {undefined}},      {"isNaN", JS_Global_IsNaN, {Text("12")}},
        {"isNaN", JS_Global_IsNaN, {Kind(KIND_NULL)}}, {"isNaN", JS_Global_IsNaN, {}},
        {"isFinite", JS_Global_IsFinite, {Text("1e999")}}, {"isFinite", JS_Global_IsFinite, {Text("12")}},
        {"isFinite", JS_Global_IsFinite, {Num(HUGE_VAL)}}, {"isFinite", JS_Global_IsFinite, {Kind(KIND_NULL)}},
        {"isFinite", JS_Global_IsFinite, {Num(std::nan(""))}},
    };
}

std::string CallShown(const SCall& call)
{
    // The row is const but the function takes a mutable argument pointer, so it gets a copy and
    // the table stays as written.
    std::vector<ScriptValue> args = call.args;
    ScriptValue result;
    call.function(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    return Show(result);
}

TEST_F(JSRuntimeTest, GlobalNumberFunctionsMatchNode)
{
    std::string failure;
    const std::vector<std::string> expected = RunNodeCases("js_global_cases.js", &failure);
    const std::vector<SCall> calls = Calls();
    // Must be fatal: the loop indexes both lists by the same i, and a Node run that gave too few
    // lines would be read past its end. The failure text tells why the run fell short.
    ASSERT_EQ(expected.size(), calls.size()) << failure;
    // Index and name are part of the compared text, so a row out of place shows up even if its
    // value agrees. Row 0 compares as "0 parseInt: 31".
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(std::to_string(i) + " " + calls[i].name + ": " + CallShown(calls[i]), expected[i]);
}

// Where the runtime keeps its own answers: 32-bit wrap-around, no vertical
// tab before parseInt's digits, strtod's range and words.
TEST_F(JSRuntimeTest, GlobalNumberFunctionRows)
{
    // 4294967297 is 2^32 + 1 and wraps to 1; 2147483648 is 2^31 and wraps to the lowest 32-bit
    // integer. For the parseFloat rows Node would answer Infinity, NaN, NaN and 0 instead.
    const std::vector<std::pair<SCall, const char*>> rows = {
        {{"parseInt", JS_Global_ParseInt, {Text("4294967297")}}, "1"},
        {{"parseInt", JS_Global_ParseInt, {Text("2147483648")}}, "-2147483648"},
        {{"parseInt", JS_Global_ParseInt, {Text("\v12")}}, "NaN"},
        {{"parseFloat", JS_Global_ParseFloat, {Text("1e999")}}, "NaN"},
        {{"parseFloat", JS_Global_ParseFloat, {Text("infinity")}}, "Infinity"},
        {{"parseFloat", JS_Global_ParseFloat, {Text("-INF")}}, "-Infinity"},
        {{"parseFloat", JS_Global_ParseFloat, {Text("0x10")}}, "16"},
    };
    // The label reads the first argument's text, so a row added here needs at least one argument.
    for (const auto& row : rows) EXPECT_EQ(CallShown(row.first), row.second) << ScriptValue_GetText(&row.first.args[0]);
    ScriptValue result;
    JS_Unimplemented(&result, nullptr, nullptr, 0, nullptr);
    EXPECT_NE(std::string(Error_GetLastError()).find("ReferenceError: unimplemented function"), std::string::npos);
    // The error text and the quit flag are global, so both are reset to keep them from later
    // tests.
    Error_ClearLastError();
    Error_Quitting = false;
}

// The script prints runs of neighbouring code points that share a category and case distances.
// Each run is expanded and checked against the table one code point at a time.
TEST(JSUnicode, EveryCodePointMatchesTheDatabase)
{
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(ReadWholeFile(std::string(TEST_SOURCE_DIR) + "/Javascript/unicode_oracle.py"),
                                 "/usr/share/unicode/UnicodeData.txt", &out))
        << out;
    std::istringstream runs(out);
    // The first code point not yet checked, which the next run must start at.
    uint32_t covered = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    int category = 0;
    std::string upper, lower, title;
    // Turns a distance into a target: "-32" at 0x61 gives 0x41, and "-" gives -1 for no mapping.
    // The signed 64-bit result keeps -1 apart from real code points.
    const auto mapped = [](uint32_t cp, const std::string& distance) {
        return distance == "-" ? int64_t(-1) : int64_t(cp) + std::stoll(distance);
    };
    size_t failures = 0;
    while (runs >> start >> count >> category >> upper >> lower >> title && failures < 10) {
        // A gap or an overlap between runs would leave code points unchecked or checked twice.
        ASSERT_EQ(start, covered);
        for (uint32_t cp = start; cp < start + count; ++cp) {
            const UnicodeProperty* p = Unicode_GetProperty(cp);
            const int64_t up = mapped(cp, upper);
            const int64_t low = mapped(cp, lower);
            // The record holds -1 where there is no mapping, but the two conversion functions
            // return the code point itself, hence the different expectations.
            const bool ok = p->category == category && p->upper == up && p->lower == low && p->title == mapped(cp, title) &&
                            Unicode_ToUpper(cp) == (up < 0 ? cp : uint32_t(up)) &&
                            Unicode_ToLower(cp) == (low < 0 ? cp : uint32_t(low));
            // The outer loop tests the count only between runs, so this second limit keeps one
            // long run from reporting more than ten.
            if (!ok && ++failures <= 10) ADD_FAILURE() << std::hex << "U+" << cp;
        }
        covered = start + count;
    }
    // One past the last code point, 0x10FFFF. Output that breaks off early or fails to parse ends
    // the loop quietly and is caught here.
    EXPECT_EQ(covered, 0x110000u);
    // Values beyond the Unicode range share record 0, compared by address.
    EXPECT_EQ(Unicode_GetProperty(0x110000), &Unicode_Records[0]);
    EXPECT_EQ(Unicode_GetProperty(0xFFFFFFFF), &Unicode_Records[0]);
    EXPECT_EQ(Unicode_Records[0].category, UNICODE_CN);
    EXPECT_EQ(Unicode_ToUpper(0x61), 0x41u);
    // U+00DF has no single-character uppercase in the database, so it stays as it is.
    EXPECT_EQ(Unicode_ToUpper(0xDF), 0xDFu);
    EXPECT_EQ(Unicode_GetProperty(0xE9)->decompositionType, 1);
    EXPECT_EQ(Unicode_GetProperty(0xE9)->decomposition[0], 2);
}

}  // namespace
