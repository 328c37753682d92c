// The native-call built-ins by name, against the test library that records
// its calls (tests/fakes/extension): external_define's count, limit and
// type checks with their reports, the type codes turned into text flags,
// external_call's answers for bad ids and counts, the fixed forms, and
// external_free by plain name and by the path the library was opened by.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Extension/External_Call.h"
#include "Function/Function_Misc.h"
#include "Platform/PlatformPaths.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"
#include "../Code/ErrorTestSupport.h"

namespace {

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

// The miscellaneous group in a table of its own, the test library in the
// game folder as "ext.so", the reports collected.
class ExternalBuiltinsTest : public testing::Test {
protected:
    // The library is copied under a plain name into the temporary game folder, so the tests can
    // open it as "ext.so" and also by its full path.
    void SetUp() override
    {
        Runner_ShowErrors = false;
        std::filesystem::copy_file(TEST_EXTENSION_LIBRARY, m_game.File("ext.so"));
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        InitMiscFunctions();
    }
    void TearDown() override
    {
        Code_Function_Free();
        Code_Function_Table = m_table;
        // The tests expect ids to start at 0, so definitions must not survive from one test to the
        // next.
        External_Shutdown();
    }

    // What the report console got since the last call of Reports.
    std::string Reports()
    {
        // m_mark is the length of the log already handed out. This works only while the log grows:
        // a mark past its end would make substr throw.
        std::string logged = m_errors.Logged();
        std::string fresh = logged.substr(m_mark);
        m_mark = logged.size();
        return fresh;
    }

    // The call the library recorded last.
    std::string LastCall()
    {
        // Defined on first use and straight through the layer, not through the built-ins under
        // test. It takes an id of its own, so a test that checks ids or the count has to allow for
        // it. Asking does not change the answer: repeated calls still name the earlier function.
        if (m_lastCall < 0) m_lastCall = External_Define("ext.so", "last_call", 0, 0, nullptr, true);
        ScriptValue result;
        External_Call(m_lastCall, 0, nullptr, &result);
        const char* text = ScriptValue_GetText(&result);
        // Building a std::string from a null pointer is undefined, so a missing text becomes a
        // visible marker.
        return text != nullptr ? text : "<none>";
    }

    // A wrong kind is recorded as a failure but does not stop the test; the value is still
    // returned and compared by the caller.
    static double Number(const ScriptValue& value)
    {
        EXPECT_EQ(value.Kind(), uint32_t(KIND_NUMBER));
        return value.real;
    }

    CErrorStateGuard m_errors;
    // Must stay above m_folders, whose initialiser asks it for the path; members are built in the
    // order of their declaration.
    CTempDir m_game;
    CGameFolderScope m_folders{m_game.Path()};
    SBuiltinTable m_table{};
    size_t m_mark = 0;
    int32_t m_lastCall = -1;
};

}  // namespace

TEST_F(ExternalBuiltinsTest, DefineChecksCountLimitAndTypesBeforeTheLayer)
{
    const char* kWrongCount = "Wrong number of arguments to external_define()";
    const char* kTooMany = "DLL functions can have at most 16 arguments";
    const char* kStrings = "DLL functions with more than 4 arguments cannot have string arguments";
    const char* kRefused = "Error defining an external function.";
    // "DLL functions..." is not the only kind of refusal: this report comes from a definition that
    // passes the checks but that the layer turns down, as with the unknown symbol in the last row.
    struct SCase {
        const char* symbol;
        // The two names come in front, so {0, 0, 2, 0, 0} is a call of seven arguments whose
        // argnumb of 2 is matched by two codes. With more than four arguments a last code of 2,
        // not only 1, brings the string report. The row for 17 uses text codes, which shows that
        // the limit is tested before the strings.
        std::vector<double> tail;  // calltype, restype, argnumb, the type codes
        const char* report;        // null: defined
    } cases[] = {
        {"mix_d_dd", {0, 0, 2, 0, 0}, nullptr},
        {"mix_d_dd", {0, 0, 2, 0}, kWrongCount},
        {"mix_d_dd", {0, 0, 2, 0, 0, 0}, kWrongCount},
        {"mix_d_", {0, 0}, kWrongCount},
        {"mix_d_", {1, 0, 0}, nullptr},
        {"mix_d_sd", {0, 0, 2, 1, 2}, nullptr},
        {"reals_d_5", {0, 0, 5, 0, 0, 0, 0, 0}, nullptr},
        {"reals_d_5", {0, 0, 5, 0, 0, 0, 0, 2}, kStrings},
        {"reals_d_16", {0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"reals_d_16", {0, 0, 17, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, kTooMany},
        {"no_such_symbol", {0, 0, 0}, kRefused},
    };
    // Ids are given out in sequence and a refused definition uses none up, so the five accepted
    // rows get 0 to 4.
    int32_t defined = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " with " + std::to_string(c.tail.size() + 2) + " arguments");
        std::vector<ScriptValue> args = {Text("ext.so"), Text(c.symbol)};
        for (double value : c.tail) args.push_back(Real(value));
        const double id = Number(Builtin_Call("external_define", args));
        // Fetched for every row, accepted or not, so that no report is counted against the next
        // one.
        const std::string reports = Reports();
        if (c.report == nullptr) {
            EXPECT_EQ(id, defined++);
            EXPECT_EQ(reports, "");
        } else {
            EXPECT_EQ(id, -1.0);
            EXPECT_TRUE(IsRuntimeReportOf(reports, c.report)) << reports;
        }
    }
    EXPECT_EQ(External_Functions.count, defined);
    // Record 1 is the second accepted row, the only one with a calltype of 1.
    EXPECT_EQ(External_Functions.records[1].convention, 1);
}

// Code 1 makes an argument or the result a text; every other code a real.
TEST_F(ExternalBuiltinsTest, TypeCodeOneIsTextAndOthersAreReals)
{
    // After the names come calltype 0, restype 1, argnumb 2 and the codes 1 and 7; the 7 is taken
    // as a real.
    const double textResult = Number(Builtin_Call(
        "external_define", {Text("ext.so"), Text("mix_s_sd"), Real(0), Real(1), Real(2), Real(1), Real(7)}));
    ScriptValue called = Builtin_Call("external_call", {Real(textResult), Text("abc"), Real(2.5)});
    EXPECT_STREQ(ScriptValue_GetText(&called), "mix_s_sd(abc,2.5)");

    const double realResult = Number(Builtin_Call(
        "external_define", {Text("ext.so"), Text("mix_d_ds"), Real(0), Real(-1), Real(2), Real(0), Real(1)}));
    // The expected sum weights each argument by its position: 0.25 + 1 * 4 + 2 * 2 = 8.25, where
    // the text "xy" enters as its length, 2.
    EXPECT_DOUBLE_EQ(Number(Builtin_Call("external_call", {Real(realResult), Real(4), Text("xy")})),
                     0.25 + 4 + 2 * 2);
    EXPECT_EQ(LastCall(), "mix_d_ds(4,xy)");
}

TEST_F(ExternalBuiltinsTest, CallAnswersMinusOneForNegativeIdsAndZeroForCountsNoDefinitionHas)
{
    std::vector<ScriptValue> define = {Text("ext.so"), Text("mix_d_dd")};
    for (double value : {0, 0, 2, 0, 0}) define.push_back(Real(value));
    const double id = Number(Builtin_Call("external_define", define));
    // The table below relies on this: with id 0 here and id 1 taken by LastCall, 5 is still
    // unknown.
    ASSERT_EQ(id, 0.0);
    EXPECT_DOUBLE_EQ(Number(Builtin_Call("external_call", {Real(id), Real(1), Real(2)})), 0.25 + 1 + 4);
    EXPECT_EQ(LastCall(), "mix_d_dd(1,2)");

    // With the id in front this is a call of eighteen arguments, one real more than a definition
    // can have.
    std::vector<ScriptValue> seventeen(17, Real(1));
    seventeen.insert(seventeen.begin(), Real(id));
    struct SCase {
        const char* what;
        std::vector<ScriptValue> args;
        double expected;
    } cases[] = {
        {"negative id", {Real(-5)}, -1.0},
        {"negative id with arguments", {Real(-1), Real(1), Real(2)}, -1.0},
        {"one argument too many", {Real(id), Real(7), Real(8), Real(9)}, 0.0},
        {"one argument too few", {Real(id), Real(7)}, 0.0},
        {"seventeen arguments", seventeen, 0.0},
        {"unknown id", {Real(5), Real(7), Real(8)}, 0.0},
    };
    for (SCase& c : cases) {
        EXPECT_EQ(Number(Builtin_Call("external_call", c.args)), c.expected) << c.what;
        // The record still names the earlier call, so the library was not entered for any of these
        // rows.
        EXPECT_EQ(LastCall(), "mix_d_dd(1,2)") << c.what;
    }
    EXPECT_EQ(Reports(), "");

    // Without even an id the answer is also -1, but unlike the rows above this one is reported.
    EXPECT_EQ(Number(Builtin_Call("external_call", {})), -1.0);
    EXPECT_TRUE(IsRuntimeReportOf(Reports(), "Wrong number of arguments to external_call()"));
}

// external_defineN takes N type codes up to 4 and none from 5 on; the
// fixed calls pass exactly N arguments after the id.
TEST_F(ExternalBuiltinsTest, FixedFormsDefineAndCallTheirOwnCounts)
{
    for (int32_t n = 0; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const std::string suffix = std::to_string(n);
        // For 3 the symbol is "mix_d_ddd", for 6 it is "reals_d_6".
        const std::string symbol = n <= 4 ? "mix_d_" + std::string(size_t(n), 'd') : "reals_d_" + suffix;
        std::vector<ScriptValue> define = {Text("ext.so"), Text(symbol.c_str())};
        for (int32_t i = 0; i < (n <= 4 ? n : 0); ++i) define.push_back(Real(0));
        // The result type comes last, after the type codes, and from 5 on it is the only number
        // passed.
        define.push_back(Real(0));
        const double id = Number(Builtin_Call(("external_define" + suffix).c_str(), define));
        ASSERT_GE(id, 0.0);
        // The fixed forms have no calltype argument, so the record holds 0.
        EXPECT_EQ(External_Functions.records[int32_t(id)].convention, 0);

        std::vector<ScriptValue> call = {Real(id)};
        // Argument i has the value i and is weighted by i, so three arguments give 0.25 + 1 + 4 +
        // 9 = 14.25. A swapped pair would change the sum.
        double expected = 0.25;
        for (int32_t i = 1; i <= n; ++i) {
            call.push_back(Real(i));
            expected += i * i;
        }
        EXPECT_DOUBLE_EQ(Number(Builtin_Call(("external_call" + suffix).c_str(), call)), expected);
        // One argument short must give 0 with no report. For n = 0 this removes the id itself, and
        // the answer is the same.
        call.pop_back();
        EXPECT_EQ(Number(Builtin_Call(("external_call" + suffix).c_str(), call)), 0.0);
    }
    EXPECT_EQ(Reports(), "");

    // The codes 1 and 0 describe the arguments and the final 1 the result. The loop above passes
    // zeros throughout and could not tell these places apart.
    const double texts =
        Number(Builtin_Call("external_define2", {Text("ext.so"), Text("mix_s_sd"), Real(1), Real(0), Real(1)}));
    ScriptValue called = Builtin_Call("external_call2", {Real(texts), Text("q"), Real(3)});
    EXPECT_STREQ(ScriptValue_GetText(&called), "mix_s_sd(q,3)");

    EXPECT_EQ(Number(Builtin_Call("external_define3", {Text("ext.so"), Text("mix_d_ddd"), Real(0)})), -1.0);
    EXPECT_TRUE(IsRuntimeReportOf(Reports(), "Wrong number of arguments to external_define3()"));
    // The count is right this time, so the refusal comes from the layer and the other report
    // appears.
    EXPECT_EQ(Number(Builtin_Call("external_define1", {Text("ext.so"), Text("no_such_symbol"), Real(0), Real(0)})),
              -1.0);
    EXPECT_TRUE(IsRuntimeReportOf(Reports(), "Error defining an external function."));
}

// A library that cannot be loaded is named on the error console by the
// layer before the built-in's report.
TEST_F(ExternalBuiltinsTest, MissingLibraryIsReportedAndDefinesNothing)
{
    EXPECT_EQ(Number(Builtin_Call("external_define0", {Text("absent.so"), Text("mix_d_"), Real(0)})), -1.0);
    const std::string reports = Reports();
    // Position 0 shows that the layer's line comes first, ahead of the built-in's report.
    EXPECT_EQ(reports.find("error trying to load "), 0u) << reports;
    EXPECT_NE(reports.find("absent.so - "), std::string::npos) << reports;
    EXPECT_NE(reports.find("ERROR!!! :: "), std::string::npos);
    EXPECT_NE(reports.find("\nError defining an external function.\n"), std::string::npos);
    EXPECT_EQ(External_Functions.count, 0);
}

TEST_F(ExternalBuiltinsTest, FreeClosesOnlyByTheResolvedPath)
{
    const double id = Number(Builtin_Call("external_define1", {Text("ext.so"), Text("mix_d_d"), Real(0), Real(0)}));
    ASSERT_EQ(id, 0.0);
    EXPECT_EQ(Builtin_Call("external_free", {Text("ext.so")}).Kind(), uint32_t(KIND_UNDEFINED));
    // Still 0.25 + 2, so freeing by the plain name left the library open.
    EXPECT_DOUBLE_EQ(Number(Builtin_Call("external_call1", {Real(id), Real(2)})), 2.25);

    Builtin_Call("external_free", {Text(m_game.File("ext.so").c_str())});
    // The id stays usable after the library is closed, but both call forms now answer 0 and report
    // nothing.
    EXPECT_EQ(Number(Builtin_Call("external_call1", {Real(id), Real(2)})), 0.0);
    EXPECT_EQ(Number(Builtin_Call("external_call", {Real(id), Real(2)})), 0.0);
    // A null name is accepted without a report.
    Builtin_Call("external_free", {Text(nullptr)});
    EXPECT_EQ(Reports(), "");
}
