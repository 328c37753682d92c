// Native library calls against a real shared library (tests/fakes/extension,
// built beside the tests): every signature the layer supports, how
// arguments and results are converted, where libraries are looked for, the
// refusals, freeing, "-ext" and the callbacks handed to RegisterCallbacks.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Extension/External_Call.h"
#include "Platform/PlatformPaths.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"

namespace {

// The library's file name where it was built, beside the test programs.
std::string BuiltLibraryName()
{
    // Only the last path component is kept, because External_Define refuses a name with a folder
    // in it.
    return std::filesystem::path(TEST_EXTENSION_LIBRARY).filename().string();
}

// A game folder holding the test library under the names asked for, the
// error console collected, and the definitions dropped afterwards.
class NativeCallTest : public testing::Test {
protected:
    void SetUp() override
    {
        ErrorConsole = &m_errors;
        // A failed assertion here ends SetUp, and gtest then skips the test body, so no test runs
        // against a half-prepared folder.
        ASSERT_TRUE(Platform_SetGameDirectory(m_game.Path().c_str()));
        ASSERT_TRUE(Platform_SetSaveDirectory(m_save.Path().c_str()));
        Install(m_game, "ext.so");
    }
    void TearDown() override
    {
        // Drops the definitions so that the next test numbers its functions from 0 again.
        External_Shutdown();
        // Puts back the callbacks saved when the fixture was built, since a test may have replaced
        // the global set.
        External_Callbacks = m_callbacks;
        // Reset here as well as in the test that sets it, because a test that stops halfway would
        // otherwise leave later tests with their calls skipped.
        Runner_NativeCallsSkipped = false;
        Platform_MarkFoldersStale();
    }

    static void Install(const CTempDir& folder, const std::string& name)
    {
        // This overload throws on failure, so a failed copy shows up as a test failure. An
        // existing copy under the same name is replaced.
        std::filesystem::copy_file(TEST_EXTENSION_LIBRARY, folder.File(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Defines a function of ext.so taking only reals.
    static int32_t DefineReals(const char* symbol, int32_t count, bool textResult)
    {
        // A null list of argument kinds makes every argument a real. The result is the function's
        // number, or -1 when it is refused.
        return External_Define("ext.so", symbol, 0, count, nullptr, textResult);
    }

    // What the library recorded of its last call.
    std::string LastCall()
    {
        // Defined on first use, so a test that never asks keeps its own numbering and count.
        // Calling last_call does not disturb the record it reads, so it can be asked repeatedly.
        if (m_lastCall < 0) m_lastCall = DefineReals("last_call", 0, true);
        ScriptValue result;
        External_Call(m_lastCall, 0, nullptr, &result);
        const char* text = ScriptValue_GetText(&result);
        return text != nullptr ? text : "<none>";
    }

    std::string Errors() const { return m_errors.Text(); }

    // Declared before m_errors, so it is constructed before it and destroyed after it.
    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_errors;
    CTempDir m_game;
    CTempDir m_save;
    // The initializer runs at construction, before SetUp and the test body, and so saves the
    // callbacks as they were before the test changed them.
    SExternalCallbacks m_callbacks = External_Callbacks;
    int32_t m_lastCall = -1;
};

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// One supported signature: argument i is a text when bit i of textMask is
// set, the result a text when textResult is.
struct SSignature {
    std::string symbol;
    int32_t count;
    // Bit 0 stands for the first argument. For two arguments, mask 2 is a real followed by a text,
    // spelled "ds" in the symbol.
    uint32_t textMask;
    bool textResult;
};

// Lists the signatures as the library names them. Up to the mixed limit each combination of reals
// and texts has a function; above it only the all-real form exists.
std::vector<SSignature> AllSignatures()
{
    std::vector<SSignature> signatures;
    for (bool textResult : {false, true}) {
        std::string result = textResult ? "s" : "d";
        // With a limit of 4 this gives 1 + 2 + 4 + 8 + 16 = 31 signatures for each result type, 62
        // in all.
        for (int32_t count = 0; count <= kExternalMaxMixedArguments; ++count)
            for (uint32_t mask = 0; mask < (1u << count); ++mask) {
                std::string symbol = "mix_" + result + "_";
                for (int32_t i = 0; i < count; ++i) symbol += (mask >> i) & 1 ? 's' : 'd';
                signatures.push_back({symbol, count, mask, textResult});
            }
        // Counts 5 to 16 give 12 signatures for each result type, 24 in all.
        for (int32_t count = kExternalMaxMixedArguments + 1; count <= kExternalMaxArguments; ++count)
            signatures.push_back({"reals_" + result + "_" + std::to_string(count), count, 0, textResult});
    }
    return signatures;
}

// Argument i of the signature tests: the real i + 1.5, or a text of i + 1
// letters.
std::string ArgumentText(int32_t i)
{
    // Argument 2 is "ccc", for example. Both letter and length depend on the position, so a text
    // that lands in the wrong place is noticed.
    return std::string(size_t(i) + 1, char('a' + i));
}

// Builds the expected call line and the expected sum beside the arguments, then compares them with
// what the library reports. "mix_d_ds" gets 1.5 and "bb", so its line is "mix_d_ds(1.5,bb)" and
// its result 0.25 + 1 * 1.5 + 2 * 2 = 5.75.
TEST_F(NativeCallTest, EverySignaturePassesItsArgumentsAndResultInOrder)
{
    std::vector<SSignature> signatures = AllSignatures();
    ASSERT_EQ(signatures.size(), 62u + 24u);
    for (const SSignature& signature : signatures) {
        SCOPED_TRACE(signature.symbol);
        // Sized for the largest count and cleared for each signature, so no kind is carried over
        // from the one before.
        bool textArguments[kExternalMaxArguments] = {};
        std::vector<ScriptValue> arguments;
        std::string expectedCall = signature.symbol + "(";
        double expectedReal = 0.25;
        for (int32_t i = 0; i < signature.count; ++i) {
            bool text = (signature.textMask >> i) & 1;
            textArguments[i] = text;
            char real[32];
            snprintf(real, sizeof real, "%g", i + 1.5);
            arguments.push_back(text ? Text(ArgumentText(i).c_str()) : ScriptValue::FromReal(i + 1.5));
            expectedCall += (i > 0 ? "," : "") + (text ? ArgumentText(i) : std::string(real));
            // A text counts as its length. The weight i + 1 makes order matter: 1.5 and 2.5 give
            // 6.75 with the 0.25 start, but 5.75 when swapped.
            expectedReal += (i + 1) * (text ? i + 1 : i + 1.5);
        }
        expectedCall += ")";
        int32_t number = External_Define("ext.so", signature.symbol.c_str(), 1, signature.count, textArguments,
                                         signature.textResult);
        ASSERT_GE(number, 0);
        // Starts as a string so that a real result has to replace both the kind and the value.
        ScriptValue result = Text("old");
        External_Call(number, signature.count, arguments.data(), &result);
        if (signature.textResult) {
            ASSERT_EQ(result.Kind(), KIND_STRING);
            EXPECT_STREQ(ScriptValue_GetText(&result), expectedCall.c_str());
        } else {
            ASSERT_EQ(result.Kind(), KIND_NUMBER);
            EXPECT_DOUBLE_EQ(result.real, expectedReal);
            // A real result cannot show the arguments as they arrived, so the library's own record
            // is compared too.
            EXPECT_EQ(LastCall(), expectedCall);
        }
    }
}

// The real form is the number of a number, string, int32, int64 or bool
// and 0 otherwise; the text form is a string's characters, a ptr's address
// and null otherwise.
TEST_F(NativeCallTest, ArgumentsConvertByKind)
{
    // Both functions return the text of what they received, so the result shows each value after
    // conversion.
    int32_t reals = External_Define("ext.so", "mix_s_dddd", 0, 4, nullptr, true);
    bool allTexts[4] = {true, true, true, true};
    int32_t texts = External_Define("ext.so", "mix_s_ssss", 0, 4, allTexts, true);
    ASSERT_GE(reals, 0);
    ASSERT_GE(texts, 0);
    // The pointer value below refers to this array, which therefore has to outlive the calls. The
    // const_cast is needed only because the field is not const.
    static const char kPointed[] = "pointed";
    ScriptValue pointer;
    pointer.kind = KIND_PTR;
    pointer.ptr = const_cast<char*>(kPointed);
    struct SCase {
        ScriptValue values[4];
        const char* expectedReals;
        const char* expectedTexts;
    } cases[] = {
        {{Text("2.5"), ScriptValue::FromBool(true), ScriptValue::FromInt32(-7), ScriptValue::FromInt64(1) },
         "mix_s_dddd(2.5,1,-7,1)", "mix_s_ssss(2.5,(null),(null),(null))"},
        {{ScriptValue(), pointer, ScriptValue::FromReal(0.125), Text("")},
         "mix_s_dddd(0,0,0.125,0)", "mix_s_ssss((null),pointed,(null),)"},
    };
    // The same values go through both calls, so converting for the first must not alter them:
    // "2.5" has to remain a string for the second. An empty string arrives as an empty text and
    // not as null, which is why the last expected line ends in ",)".
    for (SCase& c : cases) {
        ScriptValue result;
        External_Call(reals, 4, c.values, &result);
        EXPECT_STREQ(ScriptValue_GetText(&result), c.expectedReals);
        External_Call(texts, 4, c.values, &result);
        EXPECT_STREQ(ScriptValue_GetText(&result), c.expectedTexts);
    }
}

TEST_F(NativeCallTest, NullTextResultGivesStringWithoutText)
{
    int32_t number = DefineReals("text_null", 0, true);
    ASSERT_GE(number, 0);
    // Starts as a real, so the string kind checked below must come from the call, even though
    // there is no text to store.
    ScriptValue result = ScriptValue::FromReal(3);
    External_Call(number, 0, nullptr, &result);
    EXPECT_EQ(result.Kind(), KIND_STRING);
    EXPECT_EQ(ScriptValue_GetText(&result), nullptr);
}

TEST_F(NativeCallTest, DefinitionLimits)
{
    // Index 4 is the fifth argument, one past the four that may mix reals and texts.
    bool fifthIsText[kExternalMaxArguments + 1] = {false, false, false, false, true};
    bool fourthIsText[kExternalMaxArguments + 1] = {false, false, false, true};
    EXPECT_EQ(External_Define("ext.so", "reals_d_5", 0, 5, fifthIsText, false), -1);
    EXPECT_EQ(External_Define("ext.so", "reals_d_16", 0, 17, nullptr, false), -1);
    // Sixteen is the largest count. Getting number 0 shows that the two refusals above used up no
    // number.
    EXPECT_EQ(External_Define("ext.so", "reals_d_16", 0, 16, nullptr, false), 0);
    // A text is still allowed in fourth place when there are only four arguments.
    EXPECT_EQ(External_Define("ext.so", "mix_d_ddds", 0, 4, fourthIsText, false), 1);
    EXPECT_EQ(External_Functions.count, 2);
}

TEST_F(NativeCallTest, MissingSymbolGivesMinusOneAndItsNumberIsTakenNext)
{
    EXPECT_EQ(DefineReals("mix_d_", 0, false), 0);
    EXPECT_EQ(DefineReals("no_such_function", 0, false), -1);
    EXPECT_EQ(External_Functions.count, 1);
    EXPECT_EQ(DefineReals("mix_d_d", 1, false), 1);
    // The library itself was found; only the symbol is missing, and that writes nothing to the
    // error console.
    EXPECT_EQ(Errors(), "");
}

TEST_F(NativeCallTest, SameLibraryIsOpenedOnce)
{
    ASSERT_EQ(DefineReals("mix_d_", 0, false), 0);
    ASSERT_EQ(DefineReals("mix_d_d", 1, false), 1);
    // Checked first, because two null handles would also compare equal on the next line.
    EXPECT_NE(External_Functions.records[0].library, nullptr);
    EXPECT_EQ(External_Functions.records[0].library, External_Functions.records[1].library);
    EXPECT_EQ(std::string(External_Functions.records[0].libraryPath), m_game.File("ext.so"));
    EXPECT_STREQ(External_Functions.records[1].functionName, "mix_d_d");
}

// A name that does not resolve is tried as "<stem>.so" and "lib<stem>.so".
TEST_F(NativeCallTest, AlternativeNamesAreTriedInOrder)
{
    // Only the last of the three candidates exists, so the first two must fail before this one
    // opens.
    Install(m_game, "libmylib.so");
    ASSERT_EQ(External_Define("mylib.dll", "mix_d_", 0, 0, nullptr, false), 0);
    EXPECT_EQ(std::string(External_Functions.records[0].libraryPath), m_game.File("libmylib.so"));
    std::string errors = Errors();
    size_t dll = errors.find("/mylib.dll - ");
    // The leading slash matters: without it the search would also match the end of "libmylib.so -
    // ".
    size_t so = errors.find("/mylib.so - ");
    EXPECT_NE(dll, std::string::npos);
    EXPECT_NE(so, std::string::npos);
    EXPECT_LT(dll, so);
    // An error line is written for each failed attempt, so the name that opened must have none.
    EXPECT_EQ(errors.find("libmylib.so - "), std::string::npos);
}

TEST_F(NativeCallTest, NameWithoutDotHasNoAlternatives)
{
    // With no dot there is no stem to build other names from, so the name is tried only as it
    // stands.
    EXPECT_EQ(External_Define("nolib", "mix_d_", 0, 0, nullptr, false), -1);
    EXPECT_NE(Errors().find("/nolib - "), std::string::npos);
    EXPECT_EQ(Errors().find("nolib.so"), std::string::npos);
}

// Only the game folder and the executable's folder are searched, the game
// folder first; names that are not plain file names are refused unopened.
TEST_F(NativeCallTest, LibrariesComeFromGameAndExecutableFoldersOnly)
{
    std::string built = BuiltLibraryName();
    std::string executableFolder = std::filesystem::path(Platform_GetExecutablePath()).parent_path().string();
    ASSERT_TRUE(std::filesystem::exists(executableFolder + "/" + built));

    ASSERT_EQ(DefineReals("mix_d_", 0, false), 0);
    // At this point the game folder lacks a file of this name, so the executable's folder supplies
    // it.
    ASSERT_EQ(External_Define(built.c_str(), "mix_d_", 0, 0, nullptr, false), 1);
    EXPECT_EQ(std::string(External_Functions.records[1].libraryPath), executableFolder + "/" + built);
    // The name now exists in both folders, and the next definition must resolve to the game's
    // copy.
    Install(m_game, built);
    ASSERT_EQ(External_Define(built.c_str(), "mix_d_", 0, 0, nullptr, false), 2);
    EXPECT_EQ(std::string(External_Functions.records[2].libraryPath), m_game.File(built));

    Install(m_save, "saved.so");
    EXPECT_EQ(External_Define("saved.so", "mix_d_", 0, 0, nullptr, false), -1);
    // This path leads back into the game folder to a file that exists, so the refusal is due to
    // the form of the name and not to a missing file.
    std::string outside = "../" + std::filesystem::path(m_game.Path()).filename().string() + "/ext.so";
    for (std::string name : {outside, m_game.File("ext.so"), std::string("sub/ext.so"), std::string("a\\ext.so"),
                             std::string(".."), std::string("")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(External_Define(name.c_str(), "mix_d_", 0, 0, nullptr, false), -1);
    }
    // Only the three successful definitions are counted; the refused ones left no record.
    EXPECT_EQ(External_Functions.count, 3);
    EXPECT_NE(Errors().find("not a plain file name"), std::string::npos);
}

TEST_F(NativeCallTest, CallsThatDoNotMatchTheDefinitionLeaveRealZero)
{
    int32_t two = DefineReals("mix_d_dd", 2, false);
    ASSERT_EQ(two, 0);
    ScriptValue arguments[3] = {ScriptValue::FromReal(1), ScriptValue::FromReal(2), ScriptValue::FromReal(3)};
    ScriptValue result = ScriptValue::FromReal(1);
    External_Call(two, 2, arguments, &result);
    // Leaves a known record to compare with after the refused calls. It also defines last_call as
    // number 1, so the count used in the cases below is 2, the first number past the end.
    EXPECT_EQ(LastCall(), "mix_d_dd(1,2)");
    struct SCase {
        int32_t number;
        int32_t count;
    } cases[] = {{two, 3}, {two, 1}, {two, -1}, {-1, 2}, {7, 2}, {External_Functions.count, 0}};
    for (const SCase& c : cases) {
        // Reset to a string each round, so the real zero has to be written by the refused call
        // itself.
        result = Text("held");
        External_Call(c.number, c.count, arguments, &result);
        EXPECT_EQ(result.Kind(), KIND_NUMBER);
        EXPECT_EQ(result.real, 0.0);
    }
    // The record is unchanged, so none of the refused calls reached the library.
    EXPECT_EQ(LastCall(), "mix_d_dd(1,2)");
}

TEST_F(NativeCallTest, NativeCallsSkippedLeavesRealZero)
{
    int32_t number = DefineReals("mix_d_d", 1, false);
    ScriptValue argument = ScriptValue::FromReal(4);
    ScriptValue result;
    Runner_NativeCallsSkipped = true;
    External_Call(number, 1, &argument, &result);
    EXPECT_EQ(result.Kind(), KIND_NUMBER);
    EXPECT_EQ(result.real, 0.0);
    Runner_NativeCallsSkipped = false;
    External_Call(number, 1, &argument, &result);
    // The definition made before the flag was set still works once it is cleared: 0.25 + 1 * 4 =
    // 4.25.
    EXPECT_DOUBLE_EQ(result.real, 4.25);
}

TEST_F(NativeCallTest, ResultMayBeOneOfTheArguments)
{
    bool text[1] = {true};
    int32_t number = External_Define("ext.so", "mix_s_s", 0, 1, text, true);
    // This value holds the only reference to its text, so the result must not be stored before the
    // library has finished reading the argument.
    ScriptValue value = Text("only reference");
    External_Call(number, 1, &value, &value);
    EXPECT_STREQ(ScriptValue_GetText(&value), "mix_s_s(only reference)");
}

TEST_F(NativeCallTest, FreeClosesByResolvedPathAndRedefiningReopens)
{
    int32_t number = DefineReals("mix_d_d", 1, false);
    ScriptValue argument = ScriptValue::FromReal(2);
    ScriptValue result;
    // The bare name matches no open library, since libraries are known by their resolved path; the
    // call below still gives 0.25 + 2.
    External_Free("ext.so");
    External_Call(number, 1, &argument, &result);
    EXPECT_DOUBLE_EQ(result.real, 2.25);

    External_Free(m_game.File("ext.so").c_str());
    // The record stays in the table with no library, so its number remains valid to call but gives
    // 0.
    EXPECT_EQ(External_Functions.records[number].library, nullptr);
    External_Call(number, 1, &argument, &result);
    EXPECT_EQ(result.real, 0.0);

    int32_t again = DefineReals("mix_d_d", 1, false);
    // Redefining takes a new number instead of reviving the old record, which keeps giving 0
    // although the library is open again.
    EXPECT_EQ(again, number + 1);
    External_Call(again, 1, &argument, &result);
    EXPECT_DOUBLE_EQ(result.real, 2.25);
    External_Call(number, 1, &argument, &result);
    EXPECT_EQ(result.real, 0.0);
    External_FreeAll();
    External_Call(again, 1, &argument, &result);
    EXPECT_EQ(result.real, 0.0);
}

// ------------------------------------------------------- RegisterCallbacks

struct SCallbackLog {
    std::string text;
};
// Global because the callbacks are plain functions with no object passed to them. The test that
// uses it clears it first.
SCallbackLog s_callbackLog;

int32_t PostEvent(int32_t map, int32_t type)
{
    s_callbackLog.text += "post(" + std::to_string(map) + "," + std::to_string(type) + ")";
    // A recognisable value, which the test expects to come back through the library as the call's
    // result.
    return 99;
}

// count is the number of key, real and text triples. The caller must pass exactly these types,
// since a variadic call converts nothing to match: an int where the double belongs would be
// misread.
int32_t MapCreate(int32_t count, ...)
{
    va_list triples;
    va_start(triples, count);
    s_callbackLog.text += "create(";
    for (int32_t i = 0; i < count; ++i) {
        // Each value is read in its own statement, because the order in which function arguments
        // are evaluated is unspecified and the triples must be read in sequence.
        const char* key = va_arg(triples, const char*);
        double real = va_arg(triples, double);
        const char* text = va_arg(triples, const char*);
        char entry[128];
        snprintf(entry, sizeof entry, "%s=%g/%s;", key, real, text != nullptr ? text : "null");
        s_callbackLog.text += entry;
    }
    va_end(triples);
    s_callbackLog.text += ")";
    // The map number the library must hand to the later callbacks, seen as the 5 in the expected
    // log.
    return 5;
}

bool MapAddReal(int32_t map, const char* key, double value)
{
    char entry[128];
    snprintf(entry, sizeof entry, "real(%d,%s,%g)", map, key, value);
    s_callbackLog.text += entry;
    return true;
}

bool MapAddString(int32_t map, const char* key, const char* value)
{
    // key and value must not be null, since they are appended to a std::string.
    s_callbackLog.text += "string(" + std::to_string(map) + "," + key + "," + value + ")";
    return true;
}

TEST_F(NativeCallTest, RegisterCallbacksIsCalledOnceWithTheFourCallbacks)
{
    s_callbackLog.text.clear();
    // Set before the definition below, because defining RegisterCallbacks is what makes the
    // library receive them. The order is that of the struct's fields.
    External_Callbacks = {PostEvent, MapCreate, MapAddReal, MapAddString};
    int32_t registered = External_Define("ext.so", "RegisterCallbacks", 0, 4, nullptr, false);
    ASSERT_GE(registered, 0);
    int32_t count = DefineReals("register_count", 0, false);
    int32_t address = DefineReals("callback_address", 1, false);
    int32_t postMap = DefineReals("callback_post_map", 1, false);
    ScriptValue result;
    External_Call(count, 0, nullptr, &result);
    // One registration has happened although the test never called the function by its number; the
    // definition alone caused it.
    EXPECT_EQ(result.real, 1.0);

    const void* expected[] = {reinterpret_cast<const void*>(PostEvent), reinterpret_cast<const void*>(MapCreate),
                              reinterpret_cast<const void*>(MapAddReal), reinterpret_cast<const void*>(MapAddString)};
    for (int32_t i = 0; i < 4; ++i) {
        ScriptValue which = ScriptValue::FromReal(i);
        External_Call(address, 1, &which, &result);
        // Addresses come back as reals, so the expected pointer goes through the same conversion
        // to double before comparing.
        EXPECT_EQ(result.real, double(reinterpret_cast<uintptr_t>(expected[i]))) << i;
    }

    ScriptValue type = ScriptValue::FromReal(70);
    External_Call(postMap, 1, &type, &result);
    EXPECT_EQ(result.real, 99.0);
    // The log fixes the order: the map is created with two triples, gets its further entries, and
    // is posted last, with the type 70 passed through.
    EXPECT_EQ(s_callbackLog.text, "create(id=7/null;status=0/done;)real(5,extra,2.5)string(5,note,hi)post(5,70)");
}

// Until the asynchronous-event and ds_map modules put theirs in place, the
// handed functions refuse.
TEST_F(NativeCallTest, DefaultCallbacksRefuse)
{
    // No callbacks are set in this test, so the library receives whatever set was in place when
    // the test began.
    ASSERT_GE(External_Define("ext.so", "RegisterCallbacks", 0, 4, nullptr, false), 0);
    int32_t postMap = DefineReals("callback_post_map", 1, false);
    ScriptValue type = ScriptValue::FromReal(70);
    ScriptValue result;
    External_Call(postMap, 1, &type, &result);
    EXPECT_EQ(result.real, -3.0);
}

}  // namespace
