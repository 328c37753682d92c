// The object runtime's conversions and comparisons of primitives: the
// primitive conversion, truth, the 32-bit integer conversions, strict and
// loose equality and the relational comparison, with the statuses and
// texts of what fails (objects, until their own methods can be called).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Least.h"
#include "Platform/Console.h"
#include "Run/Run_Loop.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"

namespace {

// Builds script values by hand, passes them to the conversions and comparisons, and checks both
// the returned status and the value written through the out parameter. A status of 0 goes with a
// usable result and 1 with a conversion that could not be made. The fixture points the error
// console at a recorder and keeps failures inside the test, so TakeReport can read a failure's
// text and clear it before the next one is provoked. Tables of rows drive most tests; the failing
// object and array cases stand apart because their status or report differs. Objects are allocated
// by hand and freed when their test ends.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// Sets only the tag, which is enough for null and undefined. With KIND_STRING it gives a string to
// which no text was ever attached, the "null text" of the rows below.
ScriptValue Kind(uint32_t kind)
{
    ScriptValue value;
    value.kind = kind;
    return value;
}

// The value only points at the object. The test that allocated it frees it after the last row that
// uses it.
ScriptValue Object(ZQObjectBase* object)
{
    ScriptValue value = Kind(KIND_OBJECT);
    value.obj = object;
    return value;
}

ScriptValue Real(double d) { return ScriptValue::FromReal(d); }

// Reports return to the test, as in a game started by another game.
class JSConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before it is overwritten, so that TearDown can put back what the previous test or
        // the runner had set.
        m_chained = Run_ChainedGame;
        Run_ChainedGame = true;
        Console_Headless = true;
        ErrorConsole = &m_errors;
        // Drops any report left from earlier, so an empty TakeReport means that this test reported
        // nothing.
        Error_ClearLastError();
    }
    void TearDown() override
    {
        // The failing comparisons raise TypeErrors; resetting here keeps one from staying in
        // flight into the next test.
        JS_ResetExceptions();
        Run_ChainedGame = m_chained;
    }
    // Clears the kept report and the quitting state, so the next one is seen.
    static std::string TakeReport()
    {
        // Copied into a string first, because the next call clears the kept report.
        std::string text = Error_GetLastError();
        Error_ClearLastError();
        Error_Quitting = false;
        return text;
    }

private:
    bool m_chained = false;
    // Constructed with the fixture, before SetUp changes the console globals. TearDown itself
    // restores only Run_ChainedGame.
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_errors;
};

}  // namespace

TEST_F(JSConvert, ToPrimitiveCopiesPrimitivesAndCannotYetReachAnObjectsValue)
{
    ScriptValue text = Text("abc");
    ScriptValue out = ScriptValue::Unset();
    EXPECT_EQ(F_JS_ToPrimitive(&out, &text, kJSHintNone), 0);
    EXPECT_EQ(out.str, text.str);
    // The text is shared, not duplicated: one reference belongs to text and one to out, which
    // makes 2.
    EXPECT_EQ(text.str->refCount, 2);
    for (const ScriptValue& v : {Real(1.5), ScriptValue::FromInt64(7), Kind(KIND_NULL), Kind(KIND_UNDEFINED),
                                 ScriptValue::FromBool(true)}) {
        EXPECT_EQ(F_JS_ToPrimitive(&out, &v, kJSHintNumber), 0);
        EXPECT_EQ(out.Kind(), v.Kind());
        // The payload is compared through i64 for each kind, the real 1.5 included, so the copy
        // must be exact and not merely equal as a number.
        EXPECT_EQ(out.i64, v.i64);
    }
    ZQObjectBase* object = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    const ScriptValue objectValue = Object(object);
    // An object fails by status alone, and the empty report on the next line is part of the rule.
    // The array further down also returns 1 but does leave a report.
    EXPECT_EQ(F_JS_ToPrimitive(&out, &objectValue, kJSHintString), 1);
    EXPECT_EQ(TakeReport(), "");
    ScriptValue number = ScriptValue::Unset();
    // The status of the failed primitive conversion is passed on, yet out is still written: a
    // caller that ignores the status reads NaN.
    EXPECT_EQ(JS_ToNumber(&number, &objectValue), 1);
    EXPECT_TRUE(std::isnan(number.real));
    ScriptValue array;
    array.kind = KIND_ARRAY;
    EXPECT_EQ(F_JS_ToPrimitive(&out, &array, kJSHintNone), 1);
    EXPECT_EQ(TakeReport(), "unhandled type for F_JS_ToPrimitive (2)");
    ZQObjectBase::Free(object);
}

// Both zeros and NaN are false, and so is a text without characters. The text "0" is therefore
// true while the number 0 is false, and an object is true although it has no primitive value yet.
TEST_F(JSConvert, TruthOfEveryPrimitiveKind)
{
    ZQObjectBase* object = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    const struct {
        const char* what;
        ScriptValue value;
        bool truth;
    } cases[] = {
        {"0", Real(0), false},          {"-0", Real(-0.0), false},        {"NaN", Real(kNaN), false},
        {"0.5", Real(0.5), true},       {"int32 0", ScriptValue::FromInt32(0), false},
        {"int64 -1", ScriptValue::FromInt64(-1), true},                   {"empty text", Text(""), false},
        {"text 0", Text("0"), true},    {"null text", Kind(KIND_STRING), false},
        {"undefined", Kind(KIND_UNDEFINED), false},                       {"null", Kind(KIND_NULL), false},
        {"true", ScriptValue::FromBool(true), true},                      {"false", ScriptValue::FromBool(false), false},
        {"an object", Object(object), true},
    };
    for (const auto& c : cases) EXPECT_EQ(JS_ToBoolean(&c.value), c.truth) << c.what;
    ScriptValue array;
    array.kind = KIND_ARRAY;
    // A kind the function does not handle answers false and also reports, with the kind's number,
    // 2 for an array, in the text.
    EXPECT_FALSE(JS_ToBoolean(&array));
    EXPECT_EQ(TakeReport(), "unhandled type (2) for JS_ToBoolean");
    ZQObjectBase::Free(object);
}

// Fractions are cut toward zero, then the value wraps modulo 2^32. So -1.9 becomes -1, and as
// unsigned 4294967296 - 1 = 4294967295. The signed result still wraps past 2^63: 9.3e18 leaves
// 4213309440, and subtracting 4294967296 gives -81657856.
TEST_F(JSConvert, ThirtyTwoBitIntegers)
{
    const struct {
        ScriptValue value;
        double int32, uint32;
    } cases[] = {
        {Real(4294967296.0), 0, 0},
        {Real(2147483648.0), -2147483648.0, 2147483648.0},
        {Real(-1.9), -1, 4294967295.0},
        {Real(-1), -1, 4294967295.0},
        {Real(kNaN), 0, 0},
        {Real(HUGE_VAL), 0, 0},
        {Real(-HUGE_VAL), 0, 0},
        {Real(-0.0), 0, 0},
        {Real(9.3e18), -81657856, 0},  // 2^63 and beyond: ToUint32 gives 0
        {Real(4294967297.5), 1, 1},
        {Text(" 12 "), 12, 12},
        {Text("0x1A"), 26, 26},
        {Kind(KIND_UNDEFINED), 0, 0},
        {ScriptValue::FromBool(true), 1, 1},
        {ScriptValue::FromInt64(-(INT64_C(1) << 33) - 3), -3, 4294967293.0},
    };
    for (const auto& c : cases) {
        ScriptValue out = ScriptValue::Unset();
        EXPECT_EQ(JS_ToInt32(&out, &c.value), 0);
        // The result is a real number even when the input was an int64 or a text, which is why the
        // expected values are doubles.
        EXPECT_EQ(out.Kind(), KIND_NUMBER);
        EXPECT_EQ(out.real, c.int32) << c.value.real;
        EXPECT_EQ(JS_ToUint32(&out, &c.value), 0);
        EXPECT_EQ(out.real, c.uint32) << c.value.real;
    }
}

// Strict equality converts no text, but bools and all number kinds compare by value. Two int64s
// must be compared as integers: 2^60 + 1 and 2^60 round to the same double and would look equal.
TEST_F(JSConvert, StrictEquality)
{
    ZQObjectBase* a = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    // A second object made exactly like the first, so only identity can tell them apart.
    ZQObjectBase* b = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    const struct {
        const char* what;
        ScriptValue x, y;
        bool equal;
    } cases[] = {
        {"true === 1: numbers and bools by value", ScriptValue::FromBool(true), Real(1), true},
        {"0 === false", Real(0), ScriptValue::FromBool(false), true},
        {"true === NaN", ScriptValue::FromBool(true), Real(kNaN), false},
        {"NaN === NaN", Real(kNaN), Real(kNaN), false},
        {"0 === -0", Real(0), Real(-0.0), true},
        {"int32 5 === 5", ScriptValue::FromInt32(5), Real(5), true},
        {"int64s beyond 53 bits", ScriptValue::FromInt64((INT64_C(1) << 60) + 1), ScriptValue::FromInt64(INT64_C(1) << 60),
         false},
        {"abc === abc", Text("abc"), Text("abc"), true},
        {"a null text === empty", Kind(KIND_STRING), Text(""), true},
        {"1 === text 1", Real(1), Text("1"), false},
        {"null === undefined", Kind(KIND_NULL), Kind(KIND_UNDEFINED), false},
        {"undefined === undefined", Kind(KIND_UNDEFINED), Kind(KIND_UNDEFINED), true},
        {"an object === itself", Object(a), Object(a), true},
        {"two objects", Object(a), Object(b), false},
    };
    for (const auto& c : cases) EXPECT_EQ(JS_StrictEquals(&c.x, &c.y), c.equal) << c.what;
    ZQObjectBase::Free(a);
    ZQObjectBase::Free(b);
}

TEST_F(JSConvert, LooseEquality)
{
    ZQObjectBase* object = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    const struct {
        const char* what;
        ScriptValue x, y;
        bool equal;
    } cases[] = {
        {"null == undefined", Kind(KIND_NULL), Kind(KIND_UNDEFINED), true},
        {"undefined == null", Kind(KIND_UNDEFINED), Kind(KIND_NULL), true},
        {"null == 0", Kind(KIND_NULL), Real(0), false},
        {"text 1 == 1", Text("1"), Real(1), true},
        {"1 == text 1.0", Real(1), Text("1.0"), true},
        {"true == 1", ScriptValue::FromBool(true), Real(1), true},
        {"true == text 1", ScriptValue::FromBool(true), Text("1"), true},
        {"false == null", ScriptValue::FromBool(false), Kind(KIND_NULL), false},
        {"NaN == NaN", Real(kNaN), Real(kNaN), false},
        {"int64 3 == int32 3", ScriptValue::FromInt64(3), ScriptValue::FromInt32(3), true},
        {"empty text == 0", Text(""), Real(0), true},
        {"an object == itself", Object(object), Object(object), true},
        {"an object == undefined", Object(object), Kind(KIND_UNDEFINED), false},
    };
    for (const auto& c : cases) {
        // Preset to a bool because JS_Equals writes only the payload and leaves the kind alone.
        // The answer is then read from real as 1.0 or 0.0.
        ScriptValue out = ScriptValue::FromBool(false);
        EXPECT_EQ(JS_Equals(&out, &c.x, &c.y), 0) << c.what;
        EXPECT_EQ(out.Kind(), KIND_BOOL) << c.what << ": the kind stays the caller's";
        EXPECT_EQ(out.real, c.equal ? 1.0 : 0.0) << c.what;
    }
    ScriptValue out = ScriptValue::FromBool(false);
    const ScriptValue objectValue = Object(object);
    const ScriptValue one = Real(1);
    // Against a number the object needs a primitive value, so the call fails. The object rows
    // above succeed because comparison with itself or with undefined needs no conversion.
    EXPECT_EQ(JS_Equals(&out, &objectValue, &one), 1);
    EXPECT_NE(TakeReport().find("TypeError: Failed to convert left-hand-side of == to a primitive."), std::string::npos);
    // The operands are swapped, since the error text names the side that failed.
    EXPECT_EQ(JS_Equals(&out, &one, &objectValue), 1);
    EXPECT_NE(TakeReport().find("TypeError: Failed to convert right-hand-side of == to a primitive."),
              std::string::npos);
    ZQObjectBase::Free(object);
}

// Two texts compare by code points, anything else as numbers: "10" < "9" holds because '1' sorts
// before '9', while "10" < 9 is 10 < 9 and fails. The e-acute is 233 against 122 for z; signed
// bytes would put it first.
TEST_F(JSConvert, RelationalComparison)
{
    const struct {
        const char* what;
        ScriptValue x, y;
        const char* answer;  // "1", "0" or "undefined"
    } cases[] = {
        {"abc < abd", Text("abc"), Text("abd"), "1"},
        {"ab < abc", Text("ab"), Text("abc"), "1"},
        {"abc < ab", Text("abc"), Text("ab"), "0"},
        {"abc < abc", Text("abc"), Text("abc"), "0"},
        {"z < e-acute by code points", Text("z"), Text("\xC3\xA9"), "1"},
        {"a null text < a", Kind(KIND_STRING), Text("a"), "1"},
        {"1 < NaN", Real(1), Real(kNaN), "undefined"},
        {"undefined < 1", Kind(KIND_UNDEFINED), Real(1), "undefined"},
        {"null < 1", Kind(KIND_NULL), Real(1), "1"},
        {"text 10 < 9 as numbers", Text("10"), Real(9), "0"},
        {"text 10 < text 9 as texts", Text("10"), Text("9"), "1"},
        {"false < true", ScriptValue::FromBool(false), ScriptValue::FromBool(true), "1"},
        {"int64 < int32", ScriptValue::FromInt64(-5), ScriptValue::FromInt32(-4), "1"},
    };
    for (const auto& c : cases) {
        // For primitives the flag must not change the answer, so each row runs both ways.
        for (bool leftFirst : {true, false}) {
            ScriptValue out = ScriptValue::Unset();
            EXPECT_EQ(JS_LessThan(&out, &c.x, &c.y, leftFirst), 0) << c.what;
            // The kind is tested first: NaN on either side gives undefined, a third answer that
            // the payload alone would not show.
            const std::string got = out.Kind() == KIND_UNDEFINED ? "undefined" : out.real != 0 ? "1" : "0";
            EXPECT_EQ(got, c.answer) << c.what;
        }
    }
    ZQObjectBase* object = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    const ScriptValue objectValue = Object(object);
    const ScriptValue one = Real(1);
    ScriptValue out = ScriptValue::Unset();
    EXPECT_EQ(JS_LessThan(&out, &one, &objectValue, true), 1);
    EXPECT_NE(TakeReport().find("TypeError: Comparison failed to convert left argument to primitive value."),
              std::string::npos);
    ZQObjectBase::Free(object);
}
