// The argument getters: every getter over every value kind, with the exact
// error texts, and the three ways a rejected argument ends (the process,
// only the game when chained, nothing when quiet).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "ErrorTestSupport.h"

namespace {

// NaN compares unequal even to itself, so the tests recognise it by its printed text or with
// std::isnan and not by an equality check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The order here is the index into kGetterNames, kErrorTexts, kFallbacks and the expect row of
// each case. A new getter goes before GETTER_COUNT and needs its entry at the same place in all of
// them, plus a case in Read; a table left one entry short still compiles.
enum EGetter { INT32, UINT32, INT64, REAL, FLOAT, BOOL, STRING, PTR_OR_INT, PTR, GETTER_COUNT };

const char* const kGetterNames[GETTER_COUNT] = {"ZQGetInt32", "ZQGetUint32", "ZQGetInt64",   "ZQGetReal", "ZQGetFloat",
                                                "ZQGetBool",  "ZQGetString", "ZQGetPtrOrInt", "ZQGetPtr"};

// Formats filled by Format with the function name, the argument's number counted from 1 and the
// kind's label, in that order. The closing tags differ between getters and some have none, so the
// texts can't be built from one pattern.
const char* const kErrorTexts[GETTER_COUNT] = {
    "%s argument %d incorrect type (%s) expecting a Number (ZQGI32)",
    "%s argument %d incorrect type (%s) expecting a Number (ZQGU32)",
    "%s argument %d incorrect type (%s) expecting a Number",
    "%s argument %d incorrect type (%s) expecting a Number (ZQGR)",
    "%s argument %d incorrect type (%s) expecting a Number (ZQGF)",
    "%s argument %d incorrect type (%s) expecting a Number (ZQGB)",
    "%s argument %d incorrect type (%s) expecting a String (ZQGS)",
    "%s argument %d incorrect type (%s) expecting a Number or Pointer",
    "%s argument %d incorrect type (%s) expecting a Pointer",
};

// The getter's answer as text, one form per target type.
std::string Read(EGetter getter, const ScriptValue* args, int32_t index)
{
    // Big enough for the longest form printed here, a %.17g double. Returning it converts it to a
    // std::string before the buffer goes out of scope.
    char text[64];
    switch (getter) {
    case INT32: return std::to_string(ZQGetInt32(args, index));
    case UINT32: return std::to_string(ZQGetUint32(args, index));
    case INT64: return std::to_string(ZQGetInt64(args, index));
    // 17 significant digits tell any two doubles apart, so 2.7 reads 2.7000000000000002; for a
    // float 9 digits are enough.
    case REAL: snprintf(text, sizeof text, "%.17g", ZQGetReal(args, index)); return text;
    case FLOAT: snprintf(text, sizeof text, "%.9g", double(ZQGetFloat(args, index))); return text;
    case BOOL: return ZQGetBool(args, index) ? "true" : "false";
    case STRING: {
        // The quotes keep a text apart from a null pointer: a string whose characters are null
        // still reads 'null', a null pointer reads null.
        const char* s = ZQGetString(args, index);
        return s != nullptr ? std::string("'") + s + "'" : "null";
    }
    case PTR_OR_INT: return std::to_string(int64_t(ZQGetPtrOrInt(args, index)));
    // How %p prints is up to the C library. The tables expect the glibc forms, 0x1234 and, for a
    // null pointer, (nil).
    case PTR: snprintf(text, sizeof text, "%p", ZQGetPtr(args, index)); return text;
    case GETTER_COUNT: break;
    }
    return "";
}

// Sets the kind and raw payload directly and allocates nothing. Most kinds made this way carry 0,
// so their rejection has to come from the kind alone.
ScriptValue Make(uint32_t kind, int64_t payload)
{
    ScriptValue value;
    value.kind = kind;
    value.i64 = payload;
    return value;
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// "!" marks a rejected kind: the getter reports and answers its fallback.
const std::string R = "!";

// One value and what each getter makes of it, with expect indexed by EGetter.
struct SGetterCase {
    const char* label;  // the value; rejected kinds are named by it in the error
    // A plain function pointer, so the lambdas in the table can't capture. Each value is built
    // when its case runs, not during static initialisation.
    ScriptValue (*make)();
    std::string expect[GETTER_COUNT];
};

// R must stay defined above this table, since the rows copy it during initialisation, which
// follows file order. Integer getters drop the fraction, then the 32-bit ones keep the low 32
// bits: -1.9 gives -1, or 4294967295 unsigned, and 4294967297 (2^32 + 1) gives 1. NaN becomes the
// smallest int64, whose low half is 0. As a bool, 0.5 is still false and 0.51 true. As text, whole
// numbers have no decimals and others have two.
const SGetterCase kCases[] = {
    {"number", [] { return ScriptValue::FromReal(2.7); },
     {"2", "2", "2", "2.7000000000000002", "2.70000005", "true", "'2.70'", "2", R}},
    {"number", [] { return ScriptValue::FromReal(-1.9); },
     {"-1", "4294967295", "-1", "-1.8999999999999999", "-1.89999998", "false", "'-1.90'", "-1", R}},
    {"number", [] { return ScriptValue::FromReal(4294967297.0); },
     {"1", "1", "4294967297", "4294967297", "4.2949673e+09", "true", "'4294967297'", "4294967297", R}},
    {"number", [] { return ScriptValue::FromReal(kNaN); },
     {"0", "0", "-9223372036854775808", "nan", "nan", "true", "'-9223372036854775808'", "-9223372036854775808", R}},
    {"number", [] { return ScriptValue::FromReal(0.5); },
     {"0", "0", "0", "0.5", "0.5", "false", "'0.50'", "0", R}},
    {"number", [] { return ScriptValue::FromReal(0.51); },
     {"0", "0", "0", "0.51000000000000001", "0.50999999", "true", "'0.51'", "0", R}},
    {"number", [] { return ScriptValue::FromReal(3); }, {"3", "3", "3", "3", "3", "true", "'3'", "3", R}},
    {"bool", [] { return ScriptValue::FromBool(true); }, {"1", "1", "1", "1", "1", "true", "'1'", R, R}},
    {"bool", [] { ScriptValue v = ScriptValue::FromBool(true); v.real = kNaN; return v; },
     {"0", "0", "-9223372036854775808", "nan", "nan", "false", "'0'", R, R}},
    {"int32", [] { return ScriptValue::FromInt32(-3); },
     {"-3", "4294967293", "-3", "-3", "-3", "false", "'-3'", "-3", R}},
    {"int64", [] { return ScriptValue::FromInt64(4294967301LL); },
     {"5", "5", "4294967301", "4294967301", "4.2949673e+09", "true", "'4294967301'", "4294967301", R}},
    {"string", [] { return Text("12"); }, {"12", "12", "12", "12", R, R, "'12'", R, R}},
    {"string", [] { return Text(" 0x1F\t"); }, {"31", "31", "31", "31", R, R, "' 0x1F\t'", R, R}},
    {"string", [] { return Text("abc"); },
     {"0", "0", "-9223372036854775808", "nan", R, R, "'abc'", R, R}},
    {"string", [] { ScriptValue v; v.kind = KIND_STRING; v.str = nullptr; return v; },
     {"0", "0", "0", "0", R, R, "null", R, R}},
    {"object", [] { ScriptValue v; ScriptValue_CreateObject(&v); return v; },
     {"0", "0", "-9223372036854775808", "nan", R, R, "''", R, R}},
    {"method", [] { ScriptValue v; ScriptValue_CreateMethodObject(&v); return v; },
     {"0", "0", "-9223372036854775808", "nan", R, R, "''", R, R}},
    {"ptr", [] { return Make(KIND_PTR, 0x1234); }, {R, R, R, R, R, R, R, "4660", "0x1234"}},
    {"array", [] { return Make(KIND_ARRAY, 0); }, {R, R, R, R, R, R, R, R, R}},
    {"vec3", [] { return Make(KIND_VEC3, 0); }, {R, R, R, R, R, R, R, R, R}},
    {"undefined", [] { return ScriptValue(); }, {R, R, R, R, R, R, R, R, R}},
    {"vec4", [] { return Make(KIND_VEC4, 0); }, {R, R, R, R, R, R, R, R, R}},
    {"vec44", [] { return Make(KIND_VEC44, 0); }, {R, R, R, R, R, R, R, R, R}},
    {"accessor", [] { return Make(KIND_ACCESSOR, 0); }, {R, R, R, R, R, R, R, R, R}},
    {"null", [] { return Make(KIND_NULL, 0); }, {R, R, R, R, R, R, R, R, R}},
    {"iterator", [] { return Make(KIND_ITERATOR, 7); }, {R, R, R, R, R, R, R, R, R}},
    {"unknown", [] { return ScriptValue::Unset(); }, {R, R, R, R, R, R, R, R, R}},
};

// What Read gives after a rejection. Some are also valid answers, as -1 is for the number -1.9, so
// only the error text proves that an argument was rejected.
const std::string kFallbacks[GETTER_COUNT] = {"0", "0", "0", "0", "0", "false", "null", "-1", "(nil)"};

// The format has to take a string, an int and a string in that order. Longer results are cut at
// 255 characters.
std::string Format(const char* format, const char* a, int d, const char* b)
{
    char text[256];
    snprintf(text, sizeof text, format, a, d, b);
    return text;
}

class ArgumentGetterTest : public testing::Test {
protected:
    void SetUp() override
    {
        strcpy(m_function.name, "draw_sprite");
        // Errors take the function's name from here, which is why the expected texts start with
        // draw_sprite.
        Code_Function_Current = &m_function;
    }

    CErrorStateGuard m_errors;
    SBuiltinFunction m_function{};
};

TEST_F(ArgumentGetterTest, EveryGetterOverEveryKind)
{
    for (const SGetterCase& c : kCases) {
        // The value is the third argument, so errors name argument 3.
        ScriptValue args[3] = {ScriptValue::FromReal(0), ScriptValue::FromReal(0), c.make()};
        // All getters read the same array in turn, so one that altered its argument would upset
        // the getters after it.
        for (int g = 0; g < GETTER_COUNT; ++g) {
            // Without this, an accepted value would be checked against the error left by the
            // getter before it.
            Error_ClearLastError();
            std::string got = Read(EGetter(g), args, 2);
            std::string where = std::string(kGetterNames[g]) + " on " + c.label + " " + c.expect[g];
            // No real answer reads as the mark, because texts come back in quotes.
            if (c.expect[g] == R) {
                EXPECT_EQ(got, kFallbacks[g]) << where;
                EXPECT_EQ(Error_GetLastError(), Format(kErrorTexts[g], "draw_sprite", 3, c.label)) << where;
            } else {
                EXPECT_EQ(got, c.expect[g]) << where;
                EXPECT_STREQ(Error_GetLastError(), "") << where;
            }
        }
    }
}

TEST_F(ArgumentGetterTest, NumericTextIsTheWholeTrimmedText)
{
    const struct {
        const char* text;
        // Text that isn't a number yields NaN without being rejected, unlike a value of the wrong
        // kind.
        double value;  // NaN: not numeric
    } cases[] = {
        {"", 0},          {" \t\r\n", 0},    {"42", 42},          {"-3.5", -3.5},      {"+.5", 0.5},
        {"5.", 5},        {"1e3", 1000},      {"2E-2", 0.02},      {"0xff", 255},       {"0XAb", 171},
        {"Infinity", HUGE_VAL},               {"-Infinity", -HUGE_VAL},                 {" +Infinity ", HUGE_VAL},
        {"12abc", kNaN},  {"1e", kNaN},       {".", kNaN},         {"+-1", kNaN},       {"0x", kNaN},
        {"-0x10", -16},   {"0xfg", kNaN},     {"inf", kNaN},       {"nan", kNaN},       {"1 2", kNaN},
    };
    for (const auto& c : cases) {
        ScriptValue args[1] = {Text(c.text)};
        double got = ZQGetReal(args, 0);
        // EXPECT_EQ would fail on NaN even when the getter is right.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(got)) << "'" << c.text << "' gave " << got;
        else
            EXPECT_EQ(got, c.value) << "'" << c.text << "'";
    }
    // One check after the loop covers all the texts, because the loop itself never clears the last
    // error.
    EXPECT_STREQ(Error_GetLastError(), "");
}

TEST_F(ArgumentGetterTest, GettersLeaveTheArgumentAsItWas)
{
    ScriptValue args[1] = {Text("7.5")};
    RefCountedString* record = args[0].str;
    // FLOAT, BOOL, PTR_OR_INT and PTR reject a string, so this covers the rejecting path as well
    // as the converting one.
    for (int g = 0; g < GETTER_COUNT; ++g) Read(EGetter(g), args, 0);
    EXPECT_EQ(args[0].str, record);
    // The array element is the only owner, so a higher count would mean that a getter kept a
    // reference.
    EXPECT_EQ(record->refCount, 1);
    EXPECT_STREQ(record->text, "7.5");
}

TEST_F(ArgumentGetterTest, ATextOfANumberLivesUntilItsMarkIsReleased)
{
    ScriptValue args[1] = {ScriptValue::FromReal(12345.25)};
    // Taken before the conversion, so that releasing to it drops the text made below.
    int32_t mark = Code_Args_ScratchMark();
    const char* text = ZQGetString(args, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "12345.25");
    EXPECT_EQ(Code_Args_ScratchMark(), mark + 1);
    // The pointer in text must not be read after this.
    Code_Args_ReleaseScratch(mark);
    EXPECT_EQ(Code_Args_ScratchMark(), mark);
}

TEST_F(ArgumentGetterTest, OutsideACallTheErrorNamesNoFunction)
{
    // Undoes what SetUp installed, to stand for a getter used while no built-in runs.
    Code_Function_Current = nullptr;
    ScriptValue args[1] = {ScriptValue()};
    ZQGetInt32(args, 0);
    EXPECT_STREQ(Error_GetLastError(), "<unknown> argument 1 incorrect type (undefined) expecting a Number (ZQGI32)");
}

// --------------------------------------------------- how a rejection ends

// A rejected argument, with the process-ending switch on as in the runner.
int32_t RejectAnArray()
{
    // EXPECT_EXIT runs its statement in a child process, so this switch and the flags set beside
    // it don't reach the other tests.
    Error_FatalEndsProcess = true;
    ScriptValue args[1] = {Make(KIND_ARRAY, 0)};
    // Comes back, with the fallback 0, only when the rejection doesn't end the process.
    return ZQGetInt32(args, 0);
}

using ArgumentGetterDeathTest = ArgumentGetterTest;

TEST_F(ArgumentGetterDeathTest, ARejectedArgumentEndsTheProcessWithStatusOne)
{
    // If the getter returned, the statement would finish without exiting and the test would fail.
    EXPECT_EXIT(RejectAnArray(), testing::ExitedWithCode(1), "");
}

TEST_F(ArgumentGetterDeathTest, InAChainedGameOnlyTheGameEndsAndTheFallbackComesBack)
{
    // Status 7 means that every condition held, 8 that one didn't, and 1 would mean that the
    // rejection ended the process after all. RejectAnArray stands first in the chain because the
    // other operands read the state it leaves. The explicit exit is needed, since a statement that
    // merely finishes fails the test.
    EXPECT_EXIT(
        {
            Run_ChainedGame = true;
            Console_Headless = true;
            bool ok = RejectAnArray() == 0 && Run_PendingRoom == kRoomChangeEndGame && Error_Quitting;
            exit(ok ? 7 : 8);
        },
        testing::ExitedWithCode(7), "");
}

TEST_F(ArgumentGetterDeathTest, WhileQuietNothingIsShownAndTheErrorIsPending)
{
    // The same 7 or 8 scheme, with the opposite outcome for the game: the fallback still comes
    // back and Code_ErrorPending is set, but no room change is requested, neither Error_Occurred
    // nor Error_Quitting is raised, and the log stays empty.
    EXPECT_EXIT(
        {
            Error_Quiet = true;
            bool ok = RejectAnArray() == 0 && Code_ErrorPending && !Error_Occurred && !Error_Quitting &&
                      Run_PendingRoom == kRoomChangeNone && m_errors.Logged().empty();
            exit(ok ? 7 : 8);
        },
        testing::ExitedWithCode(7), "");
}

}  // namespace
