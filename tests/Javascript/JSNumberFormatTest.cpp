// Number: toString with a radix and toFixed against Node.js, the exponent
// and precision forms against a Python model of printf's rules, the range
// checks with their texts, and the runtime's own rows.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "JSNumberCalls.h"
#include "Javascript/JS_Number.h"
#include "Javascript/Number_Format.h"

namespace {

using namespace jsvalue;

// Serves as an argument as well as a value: the range checks pass it as a radix and, negated, as a
// digit count.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Calls a method of Number.prototype with the value boxed as its this, so
// Format(JS_Number_ToString, 255, {Num(16)}) stands for (255).toString(16) and gives "ff".
std::string Format(TBuiltinFunction fn, double value, std::vector<ScriptValue> args)
{
    return TextResult(Call(fn, std::move(args), NumberObject(value)));
}

// Lines "value radix" or "value digits", the value as its shortest text.
std::string Shortest(double x)
{
    // to_chars writes no terminator, so one byte is held back for the 0 stored where it stopped.
    // The shortest text of a double takes at most 24 characters, as in "-2.2250738585072014e-308".
    char text[64];
    *std::to_chars(text, text + sizeof text - 1, x).ptr = 0;
    return text;
}

// Prints one line per input line and in the same order, which lets the test pair results with
// cases by index. A line that does not begin with "r" is taken as toFixed.
const char* kNodeRadix = R"(
const fs = require('fs');
const out = [];
for (const line of fs.readFileSync(process.argv[2], 'utf8').trim().split('\n')) {
  const [what, x, n] = line.split(' ');
  out.push(what === 'r' ? Number(x).toString(Number(n)) : Number(x).toFixed(Number(n)));
}
console.log(out.join('\n'));
)";

// One call to compare. The count is the radix when the flag is set, otherwise the number of
// decimals.
struct SFormatCase {
    double value;
    int32_t count;
    bool radix;  // else toFixed
};

// Whether the value lies exactly half-way between two texts of `digits`
// decimals: printf then rounds to even, where ECMAScript takes the larger.
bool IsDecimalTie(double x, int32_t digits)
{
    // Room for the 1,100 decimals, the point and the integer digits. The values passed here stay
    // below 1e20, so they need at most 20 of those.
    char text[1200];
    // No double has more than 1,074 decimals, so 1,100 of them write the exact value and nothing
    // is rounded before the test for a tie. They also make sure there is a point for strchr to
    // stop at, as the buffer has no terminator.
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::fixed, 1100);
    const char* point = std::strchr(text, '.');
    // What follows the kept decimals. 0.125 to 2 digits leaves "5000...", a tie. 1.005 to 2 digits
    // leaves "4999...", because the double lies just under its decimal text, so it is no tie.
    const std::string rest(point + 1 + digits, static_cast<const char*>(written.ptr));
    return rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
}

// The seed is fixed, so a failing case comes back on the next run. Each draw is made whether or
// not its case is kept, so leaving one out does not shift those after it.
std::vector<SFormatCase> SeededFormatCases()
{
    std::mt19937_64 random(66);
    // The bounds are 2^53 - 1 either side of zero, so the conversion to double below is exact.
    std::uniform_int_distribution<int64_t> integer(-(int64_t(1) << 53) + 1, (int64_t(1) << 53) - 1);
    std::uniform_int_distribution<int32_t> radix(2, 36);
    std::uniform_int_distribution<int32_t> shift(1, 40);
    std::uniform_int_distribution<int32_t> digits(0, 20);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int32_t> magnitude(-12, 20);
    std::vector<SFormatCase> cases;
    for (int32_t i = 0; i < 3000; ++i) {
        // The shift runs from 0 to 49 bits and spreads the sizes from 53 bits down to about 4.
        // Negative numbers keep their sign.
        const int64_t n = integer(random) >> (i % 50);
        // An integer's digits end in whatever radix is drawn, so both engines have one exact text
        // to give.
        cases.push_back({double(n), radix(random), true});
        // Dyadic fractions in the radices whose digits end.
        const int32_t power = 1 << (1 + i % 5);
        // The radix is 2, 4, 8, 16 or 32 and the divisor a power of two up to 2^40. The digits
        // therefore end, and the comparison does not hang on where an engine cuts an endless
        // fraction.
        cases.push_back({std::ldexp(double(n >> 20), -shift(random)), power, true});
        // Magnitudes stay below 1e20, short of 1e21, where toFixed turns to the exponent form.
        const double fixed = unit(random) * std::pow(10.0, magnitude(random));
        const int32_t f = digits(random);
        if (!IsDecimalTie(fixed, f) && fixed != 0) cases.push_back({fixed, f, false});
    }
    cases.push_back({0.5, 2, true});
    cases.push_back({-2.5, 2, true});
    cases.push_back({0, 16, true});
    return cases;
}

TEST_F(JSValueTest, NumberRadixAndFixedTextsMatchNode)
{
    const std::vector<SFormatCase> cases = SeededFormatCases();
    std::string input;
    for (const SFormatCase& c : cases)
        input += std::string(c.radix ? "r " : "f ") + Shortest(c.value) + " " + std::to_string(c.count) + "\n";
    std::string failure;
    const std::vector<std::string> lines = OracleLines(true, kNodeRadix, input, &failure);
    // A failed or cut-off Node run shows up as a wrong line count. Stopping here also keeps
    // lines[i] within bounds below.
    ASSERT_EQ(lines.size(), cases.size()) << failure;
    int32_t failures = 0;
    // Ends after ten mismatches, so that one broken rule does not print thousands of failures.
    for (size_t i = 0; i < cases.size() && failures < 10; ++i) {
        const SFormatCase& c = cases[i];
        const std::string got = Format(c.radix ? JS_Number_ToString : JS_Number_ToFixed, c.value, {Num(c.count)});
        if (got == lines[i]) continue;
        ++failures;
        ADD_FAILURE() << (c.radix ? "radix " : "fixed ") << c.count << " of " << Shortest(c.value) << ": " << got
                      << ", node " << lines[i];
    }
}

// printf's forms as Python prints them, with the precision form's rule.
const char* kPythonPrintf = R"(
import sys
out = []
for line in open(sys.argv[1]):
    what, x, n = line.split()
    x, n = float(x), int(n)
    if what == 'e':
        out.append('%.*e' % (n, x))
    else:
        s = '%.*g' % (n, x)
        if len(s) < n and '.' not in s:
            s = '%.*f' % (n - len(s), x)
        out.append(s)
print('\n'.join(out))
)";

// The place in the list picks the form: even indices are printed as exponents and odd ones with a
// precision, both in the input sent to Python and in the calls below. The two must use the same
// parity.
TEST_F(JSValueTest, NumberExponentAndPrecisionFollowPrintf)
{
    std::mt19937_64 random(6606);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int32_t> magnitude(-30, 30);
    // A row put in the middle would swap the form of all rows after it. {2.5, 0} has to stay at an
    // even index, as toPrecision refuses a count of 0. {123, 5} is a precision case: "%.5g" gives
    // "123", shorter than 5 and without a point, so it becomes "123.00".
    std::vector<std::pair<double, int32_t>> cases = {{123.456, 2}, {123, 5}, {-123, 5}, {1.5, 5}, {123456, 2},
                                                     {0.000125, 2}, {2.5, 0}, {1e300, 7}, {kInf, 3}, {-kInf, 9}};
    // Counts run from 1 to 20, which both methods accept. Since ten rows stand before these, the
    // exponent form gets the odd counts and the precision form the even ones.
    for (int32_t i = 0; i < 4000; ++i)
        cases.emplace_back(unit(random) * std::pow(10.0, magnitude(random)), 1 + i % 20);
    std::string input;
    for (size_t i = 0; i < cases.size(); ++i)
        input += std::string(i % 2 == 0 ? "e " : "p ") + Shortest(cases[i].first) + " " +
                 std::to_string(cases[i].second) + "\n";
    std::string failure;
    const std::vector<std::string> lines = OracleLines(false, kPythonPrintf, input, &failure);
    ASSERT_EQ(lines.size(), cases.size()) << failure;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto fn = i % 2 == 0 ? JS_Number_ToExponential : JS_Number_ToPrecision;
        EXPECT_EQ(Format(fn, cases[i].first, {Num(cases[i].second)}), lines[i])
            << (i % 2 == 0 ? "exponent " : "precision ") << cases[i].second << " of " << Shortest(cases[i].first);
    }
}

// Answers pinned by hand, many of them unlike ECMAScript's: toFixed of 2.5 gives "2" by rounding
// to even, a second argument makes toString ignore the radix, and toExponential writes infinity as
// "inf".
TEST_F(JSValueTest, NumberFormatRowsOfTheRuntime)
{
    const ScriptValue undefined;
    const struct {
        TBuiltinFunction fn;
        double value;
        std::vector<ScriptValue> args;
        const char* text;
    } rows[] = {
        {JS_Number_ToString, 255, {Num(16)}, "ff"},
        {JS_Number_ToString, 255, {Num(2)}, "11111111"},
        {JS_Number_ToString, -0.5, {Num(2)}, "-0.1"},
        {JS_Number_ToString, 255, {Num(16.9)}, "ff"},
        {JS_Number_ToString, 255, {Num(16), Num(1)}, "255"},
        {JS_Number_ToString, 255, {undefined}, "255"},
        {JS_Number_ToString, std::nan(""), {Num(16)}, "NaN"},
        {JS_Number_ToString, -kInf, {Num(2)}, "-Infinity"},
        {JS_Number_ToString, 1e21, {}, "1e+21"},
        {JS_Number_ToLocaleString, 1.5, {}, "1.5"},
        {JS_Number_ToFixed, 2.5, {}, "2"},
        {JS_Number_ToFixed, 1e21, {Num(2)}, "1e+21"},
        {JS_Number_ToFixed, -1e21, {Num(2)}, "-1e+21"},
        {JS_Number_ToFixed, std::nan(""), {Num(2)}, "NaN"},
        {JS_Number_ToFixed, 1.005, {Num(std::nan(""))}, "1"},
        {JS_Number_ToExponential, 123.456, {}, "1.23456e+02"},
        {JS_Number_ToExponential, 123.456, {undefined}, "1.23456e+02"},
        {JS_Number_ToExponential, kInf, {}, "inf"},
        {JS_Number_ToPrecision, 0.1 + 0.2, {}, "0.30000000000000004"},
        {JS_Number_ToPrecision, 123456, {Num(2)}, "1.2e+05"},
        {JS_Number_ToPrecision, 1e300, {Num(20)}, "1.0000000000000000525e+300"},
    };
    for (const auto& row : rows) EXPECT_EQ(Format(row.fn, row.value, row.args), row.text) << row.text;
    // radix 3 of a huge integer: its 629 digits, which read back.
    const std::string huge = Format(JS_Number_ToString, 1e300, {Num(3)});
    EXPECT_EQ(huge.size(), 629u);
    double back = 0;
    // Reads the digits from the left, multiplying by 3 at each. The double rounds on the way,
    // hence the relative tolerance in the next check.
    for (char d : huge) back = back * 3 + (d - '0');
    EXPECT_NEAR(back / 1e300, 1.0, 1e-14);
    // radix 3 of 0.1 never ends: it stops once its 33 significant digits
    // fix the double, which they give back.
    const std::string third = Format(JS_Number_ToString, 0.1, {Num(3)});
    ASSERT_EQ(third.substr(0, 4), "0.00");
    // Four characters are "0." and two leading zeros, which do not count as significant. The other
    // 33 are the digits.
    EXPECT_EQ(third.size(), 4u + 33u);
    double fraction = 0;
    // Goes from the last digit back to index 2, just after "0.", so that each digit is divided by
    // 3 once for each place it stands behind the point. "0.002" would give 2/27.
    for (size_t i = third.size() - 1; i >= 2; --i) fraction = (fraction + (third[i] - '0')) / 3;
    EXPECT_NEAR(fraction, 0.1, 1e-16);
    // The smallest subnormal in radix 2: "0." and 1,074 digits.
    EXPECT_EQ(Format(JS_Number_ToString, 5e-324, {Num(2)}).size(), 1076u);
    // A power of two in the denominator gives no end in radix 7, so just the sign and the leading
    // "0." are checked.
    EXPECT_EQ(Format(JS_Number_ToString, -5e-324, {Num(7)}).substr(0, 3), "-0.");
}

// NaN counts as 0 here: it is refused as a radix or a precision, though toFixed takes it as no
// decimals in the rows above. 4294967298 is 2^32 + 2 and would pass as 2 if it were cut to 32
// bits.
TEST_F(JSValueTest, NumberRangeChecksAndTheirTexts)
{
    const char* radix = "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.";
    const char* fixed = "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20";
    const char* exponent = "RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20";
    const char* precision = "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20";
    const struct {
        TBuiltinFunction fn;
        double count;
        const char* error;
    } rows[] = {
        {JS_Number_ToString, 1, radix},      {JS_Number_ToString, 37, radix},      {JS_Number_ToString, kInf, radix},
        {JS_Number_ToString, std::nan(""), radix},
        // Past 32 bits a count is refused, never wrapped into range.
        {JS_Number_ToString, 1e10 + 16, radix}, {JS_Number_ToString, -1e300, radix},
        {JS_Number_ToFixed, 21, fixed},      {JS_Number_ToFixed, -1, fixed},       {JS_Number_ToFixed, 4294967298.0, fixed},
        {JS_Number_ToExponential, 21, exponent}, {JS_Number_ToExponential, -kInf, exponent},
        {JS_Number_ToPrecision, 0, precision},   {JS_Number_ToPrecision, std::nan(""), precision},
        {JS_Number_ToPrecision, 21, precision},  {JS_Number_ToPrecision, 4294967297.0, precision},
    };
    for (const auto& row : rows) {
        // The last argument fills the result before the call, so a refused call that wrote
        // anything would show as a value other than -7.
        const ScriptValue kept = Call(row.fn, {Num(row.count)}, NumberObject(12.5), Num(-7));
        EXPECT_EQ(Thrown(), row.error) << row.count;
        EXPECT_EQ(kept.real, -7) << "the result stays as given";
    }
    // The class checks, and a this without a primitive.
    ZQObjectBase* plain = JS_MakePlainObject();
    // toString names the wrong class in its error, while the other methods below raise a TypeError
    // with the bare text "NoMessage".
    Call(JS_Number_ToString, {}, plain);
    EXPECT_EQ(Thrown(), "TypeError: Cannot use Number.prototype.toString on an object which is not of type Number.");
    for (TBuiltinFunction fn : {JS_Number_ValueOf, JS_Number_ToLocaleString, JS_Number_ToFixed,
                                JS_Number_ToExponential, JS_Number_ToPrecision}) {
        Call(fn, {}, plain);
        EXPECT_EQ(Thrown(), "TypeError: NoMessage");
    }
    // An object without valueOf or toString has no number.
    const ScriptValue kept = Call(JS_Number_Call, {Obj(plain)}, nullptr, Num(3));
    EXPECT_EQ(Thrown(), "TypeError: Could not convert to a number");
}

TEST_F(JSValueTest, NumberCallAndValueOf)
{
    EXPECT_EQ(Call(JS_Number_Call, {}).real, 0.0);
    EXPECT_EQ(Call(JS_Number_Call, {Text(" 0x10 ")}).real, 16.0);
    const ScriptValue negativeZero = Call(JS_Number_ValueOf, {}, NumberObject(-0.0));
    EXPECT_EQ(negativeZero.Kind(), KIND_NUMBER);
    // -0.0 compares equal to 0.0, so the sign can be seen in the bits alone.
    EXPECT_EQ(Bits(negativeZero.real), 0x8000000000000000ull);
    const ScriptValue payload = Call(JS_Number_ValueOf, {}, NumberObject(FromBits(0x7FF8000000000123ull)));
    // A NaN is unequal even to itself. Comparing bits also shows that the payload 0x123 came
    // through unchanged.
    EXPECT_EQ(Bits(payload.real), 0x7FF8000000000123ull);
}

TEST(JSNumberNanPayload, HexadecimalInParentheses)
{
    const uint32_t words[] = {0x00000123, 0x0007FFFF};
    char text[32];
    ASSERT_NE(Number_AppendNanPayload(text, sizeof text, words, 2), nullptr);
    // The words come lowest first and print highest first. The top word drops its leading zeros
    // and the lower one is padded to eight digits: "7ffff", then "00000123".
    EXPECT_STREQ(text, "(7ffff00000123)");
    const uint32_t zero[] = {0};
    // The returned pointer is the end of the text, so the string built from it also checks the
    // reported length.
    EXPECT_STREQ(std::string(text, Number_AppendNanPayload(text, sizeof text, zero, 1)).c_str(), "(0)");
    // "(abc)" and its terminator need six bytes.
    const uint32_t abc[] = {0xABC};
    EXPECT_EQ(Number_AppendNanPayload(text, 5, abc, 1), nullptr);
    EXPECT_NE(Number_AppendNanPayload(text, 6, abc, 1), nullptr);
    EXPECT_STREQ(text, "(abc)");
}

}  // namespace
