// Number-to-text of the object runtime: its digits against std::to_chars
// (shortest and rounded to n digits) over a million seeded doubles and
// against Python's repr, the fixed-point shortcut against the exact
// arithmetic and the values it hands over, the texts of the object style's
// layout, the printf forms against std::to_chars with a precision, and the
// buffer sizes that must give no text at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Javascript/Number_Format.h"
#include "support/Oracle.h"
#include "tests/Javascript/NumberSamples.h"

namespace {

// Digits without trailing zeros and the point position, as 0.d1d2... × 10^decpt.
struct SDigits {
    std::string digits;
    int32_t decpt;
    bool operator==(const SDigits&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SDigits& d)
{
    return out << "0." << d.digits << "e" << d.decpt;
}

// |value| split into its stored fields as the object runtime's conversion
// splits it: the mantissa with the hidden bit, and the binary exponent.
struct SStored {
    uint64_t mantissa;
    int32_t exponent;
};

SStored Stored(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const int32_t biased = int32_t(bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    return {biased == 0 ? fraction : fraction | uint64_t(1) << 52, biased == 0 ? -1074 : biased - 1075};
}

SDigits Digits(const SNumberDigits& out)
{
    return {std::string(out.digits, size_t(out.count)), out.decpt};
}

SDigits Generate(double value, int32_t mode, int32_t n)
{
    const SStored stored = Stored(value);
    SNumberDigits out;
    Number_GenerateDigits(stored.mantissa, stored.exponent, mode, n, &out);
    return Digits(out);
}

SDigits GenerateExact(double value)
{
    const SStored stored = Stored(value);
    SNumberDigits out;
    Number_GenerateDigitsExact(stored.mantissa, stored.exponent, NUMBER_MODE_SHORTEST, 0, &out);
    return Digits(out);
}

// The fixed-point shortcut's digits, or none when it hands the value over.
std::optional<SDigits> GenerateFixed(double value)
{
    const SStored stored = Stored(value);
    SNumberDigits out;
    if (!Number_GenerateShortestFixed(stored.mantissa, stored.exponent, &out)) return std::nullopt;
    return Digits(out);
}

// |value| through std::to_chars in scientific form, shortest when precision
// is negative: "d.ddde±x" read back as digits and point position.
SDigits Reference(double value, int32_t precision)
{
    char text[1024];
    const std::to_chars_result written =
        precision < 0 ? std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific)
                      : std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific,
                                      precision);
    const std::string scientific(text, written.ptr);
    const size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, 1) + (e > 1 ? scientific.substr(2, e - 2) : "");
    digits.erase(digits.find_last_not_of('0') + 1);
    return {digits, std::stoi(scientific.substr(e + 1)) + 1};
}

std::string Format(double value, int32_t n = 0, size_t size = 256)
{
    char buffer[1024];
    char* end = Number_FormatShortest(buffer, &value, n, size);
    return end == nullptr ? "<null>" : std::string(buffer, end);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(NumberFormat, ShortestDigitsMatchToCharsOverAMillionDoubles)
{
    const std::vector<double> samples = NumberSamples_Make(1000000);
    int32_t mismatches = 0;
    for (double value : samples) {
        const SDigits ours = Generate(value, NUMBER_MODE_SHORTEST, 0);
        const SDigits expected = Reference(value, -1);
        if (ours == expected) continue;
        if (++mismatches <= 10) ADD_FAILURE() << std::hexfloat << value << ": " << ours << " against " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(NumberFormat, FixedShortcutAgreesWithTheExactArithmetic)
{
    // Over the same million the shortcut's digits are the exact
    // arithmetic's wherever it answers; the values it hands over are the
    // ones the comparison above checks through the exact arithmetic.
    const std::vector<double> samples = NumberSamples_Make(1000000);
    int32_t handedOver = 0, mismatches = 0;
    for (double value : samples) {
        const std::optional<SDigits> fixed = GenerateFixed(value);
        if (!fixed) {
            ++handedOver;
            continue;
        }
        const SDigits exact = GenerateExact(value);
        if (*fixed == exact) continue;
        if (++mismatches <= 10) ADD_FAILURE() << std::hexfloat << value << ": " << *fixed << " against " << exact;
    }
    EXPECT_EQ(mismatches, 0);
    // Some whole numbers from 2^56 up, or their half-way points, are
    // multiples of the inexact power of ten they are divided by.
    EXPECT_GT(handedOver, 0);
    RecordProperty("handed_over", handedOver);
}

TEST(NumberFormat, ValuesOnABoundaryGoToTheExactArithmetic)
{
    struct SCase {
        double value;
        bool handedOver;
    };
    const SCase cases[] = {
        // Over an inexact power of ten the value or a half-way point is a
        // whole number: 1e22 / 1e6, 1e17 / 10, the point above the double
        // nearest 1e23, which is 1e23 itself, over 1e7, and (2c + 1) × 8 / 10
        // above and (2c - 1) × 8 / 10 below 2^56 + 16 and 2^56 + 32.
        {1e22, true},
        {1e17, true},
        {1e23, true},
        {0x1p56 + 16, true},
        {0x1p56 + 32, true},
        // Over the exact powers 10^0 to 10^54 the same situations are
        // decided: 0.5 (just above a power of two) over 1e-17 is 5e16, and
        // 2^50 + 0.25 and 2^50 + 0.75 lie half-way between two 17-digit
        // candidates, where the even one wins. Then the extremes.
        {0.5, false},
        {(0x1p52 + 1) / 4, false},
        {(0x1p52 + 3) / 4, false},
        {std::numeric_limits<double>::max(), false},
        {std::numeric_limits<double>::denorm_min(), false},
        {std::numeric_limits<double>::min(), false},
    };
    for (const SCase& c : cases) {
        const std::optional<SDigits> fixed = GenerateFixed(c.value);
        EXPECT_EQ(!fixed, c.handedOver) << std::hexfloat << c.value;
        const SDigits expected = Reference(c.value, -1);
        if (fixed) {
            EXPECT_EQ(*fixed, expected) << std::hexfloat << c.value;
        }
        EXPECT_EQ(GenerateExact(c.value), expected) << std::hexfloat << c.value;
        EXPECT_EQ(Generate(c.value, NUMBER_MODE_SHORTEST, 0), expected) << std::hexfloat << c.value;
    }
}

TEST(NumberFormat, RoundedDigitsMatchToCharsForEveryPrecision)
{
    // Seeded doubles, and values whose decimal expansion ends in a 5 right
    // after the n-th digit, where ties go to the even digit.
    std::vector<double> values = NumberSamples_Make(20000, 7);
    for (double tie : {0.5, 1.5, 2.5, 0.125, 0.375, 125.0, 135.0, 9.5, 99.5, 0.9999999, 1e23, 5e-324, 1.7976931348623157e308})
        values.push_back(tie);
    int32_t mismatches = 0;
    for (double value : values) {
        for (int32_t n = 1; n <= 17; ++n) {
            const SDigits ours = Generate(value, NUMBER_MODE_PRECISION, n);
            const SDigits expected = Reference(value, n - 1);
            if (ours == expected) continue;
            if (++mismatches <= 10)
                ADD_FAILURE() << std::hexfloat << value << " n=" << n << ": " << ours << " against " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

namespace {

// Values for the printf forms: the number tests' mix; values spread over
// twenty decades as toFixed and its kin meet them; dyadic fractions with
// few bits, whose decimal expansions end in a 5 and so tie at some
// precision, with their neighbours either side; and nines just under
// powers of ten, which round up into the next decade.
std::vector<double> PrintfSamples()
{
    std::vector<double> values = NumberSamples_Make(12000, 31);
    std::mt19937_64 random(20260101);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int32_t i = 0; i < 12000; ++i) {
        values.push_back(unit(random) * std::pow(10.0, double(int32_t(random() % 21) - 8)));
        const double tie = std::ldexp(double(random() % 2000001), -int32_t(random() % 30)) * (i % 2 != 0 ? -1 : 1);
        values.insert(values.end(), {tie, std::nextafter(tie, HUGE_VAL), std::nextafter(tie, -HUGE_VAL)});
        values.push_back((1 - std::ldexp(1.0, -int32_t(random() % 53))) * std::pow(10.0, double(random() % 40) - 20));
    }
    for (double edge : {0.0, -0.0, HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN(), 5e-324, 1e21,
                        1.8446744073709552e19, 1.8446744073709552e17, 1e-21, 0.5, 2.5, -0.001, 999.5, 1.7976931348623157e308})
        values.push_back(edge);
    return values;
}

std::string ToChars(double value, std::chars_format format, int32_t precision)
{
    char text[512];
    return std::string(text, std::to_chars(text, text + sizeof text, value, format, precision).ptr);
}

}  // namespace

TEST(NumberFormat, PrintfFormsMatchToCharsForEveryPrecision)
{
    const std::vector<double> values = PrintfSamples();
    int32_t mismatches = 0;
    for (std::chars_format format :
         {std::chars_format::fixed, std::chars_format::scientific, std::chars_format::general}) {
        for (int32_t precision = 0; precision <= 20; ++precision) {
            for (double value : values) {
                char text[512];
                const char* end = Number_FormatPrintf(text, sizeof text, value, format, precision);
                const std::string ours = end != nullptr ? std::string(static_cast<const char*>(text), end) : "<null>";
                const std::string expected = ToChars(value, format, precision);
                if (ours == expected) continue;
                if (++mismatches <= 10)
                    ADD_FAILURE() << std::hexfloat << value << " format " << int(format) << " precision " << precision
                                  << ": " << ours << " against " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // A buffer too small for the text gives null.
    char small[8];
    EXPECT_EQ(Number_FormatPrintf(small, sizeof small, 1e300, std::chars_format::fixed, 2), nullptr);
}

TEST(NumberFormat, LongPrecisionGivesTheExactExpansion)
{
    // Past 17 digits the text is the exact binary value; no double needs more
    // than 767 digits, so 800 asks for everything.
    std::vector<double> values = NumberSamples_Make(600, 11);
    values.push_back(std::nextafter(std::numeric_limits<double>::min(), 0.0));
    for (double value : values) {
        for (int32_t n : {18, 25, 40, 120, 800}) {
            EXPECT_EQ(Generate(value, NUMBER_MODE_PRECISION, n), Reference(value, n - 1))
                << std::hexfloat << value << " n=" << n;
        }
    }
}

TEST(NumberFormat, DigitsAgreeWithPythonRepr)
{
    std::vector<double> values = NumberSamples_Make(3000, 3);
    for (double edge : {0.1, 1.0 / 3, 0.1 + 0.2, 123.45, 1e21, 1e-7, 5e-324, 2.2250738585072014e-308,
                        std::numeric_limits<double>::max(), 9007199254740993.0, 0x1p60})
        values.push_back(edge);
    std::string input(values.size() * sizeof(double), '\0');
    memcpy(input.data(), values.data(), input.size());
    // repr gives the shortest round-trip digits; Decimal splits them into
    // digits and exponent.
    std::string out;
    ASSERT_TRUE(Oracle_RunPython("import sys, struct\n"
                                 "from decimal import Decimal\n"
                                 "data = open(sys.argv[1], 'rb').read()\n"
                                 "for (x,) in struct.iter_unpack('<d', data):\n"
                                 "    t = Decimal(repr(abs(x))).normalize().as_tuple()\n"
                                 "    print(''.join(map(str, t.digits)), len(t.digits) + t.exponent)\n",
                                 input, &out))
        << out;
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const SDigits ours = Generate(values[i], NUMBER_MODE_SHORTEST, 0);
        EXPECT_EQ(ours.digits + " " + std::to_string(ours.decpt), lines[i]) << std::hexfloat << values[i];
    }
}

TEST(NumberFormat, TextsOfTheObjectStyle)
{
    struct SCase {
        double value;
        int32_t n;
        const char* text;
    };
    const SCase cases[] = {
        {0.1, 0, "0.1"},
        {1.0 / 3, 0, "0.3333333333333333"},
        {0.1 + 0.2, 0, "0.30000000000000004"},
        {123.45, 0, "123.45"},
        {-2.5, 0, "-2.5"},
        {100, 0, "100"},
        {1e21, 0, "1e+21"},
        {1e20, 0, "100000000000000000000"},
        {1.5e21, 0, "1500000000000000000000"},
        {1e-6, 0, "0.000001"},
        {1e-7, 0, "1e-7"},
        {1.5e-7, 0, "1.5e-7"},
        {std::numeric_limits<double>::max(), 0, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), 0, "5e-324"},
        {-0.0, 0, "-0"},
        {0.0, 0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), 0, "NaN"},
        {std::bit_cast<double>(uint64_t(0x7FF0000000000123)), 0, "NaN"},
        {-HUGE_VAL, 0, "-Infinity"},
        {HUGE_VAL, 0, "Infinity"},
        {2.0 / 3, 3, "0.667"},
        {1234567, 3, "1230000"},
        // A value with several digits keeps the plain form up to 20 places
        // past its last digit.
        {1.2345678901234568e21, 0, "1234567890123456800000"},
        {1.25e22, 0, "12500000000000000000000"},
        {1.25e23, 0, "1.25e+23"},
        {-1.25e-6, 0, "-0.00000125"},
        {1.25e-7, 0, "1.25e-7"},
        {1e100, 0, "1e+100"},
        {9.5, 1, "10"},
        {0.125, 2, "0.12"},
        {-1e-10, 0, "-1e-10"},
        {1e23, 0, "1e+23"},
        {9007199254740993.0, 0, "9007199254740992"},
        {0x1p70, 0, "1180591620717411300000"},
    };
    for (const SCase& c : cases) EXPECT_EQ(Format(c.value, c.n), c.text) << c.value << " n=" << c.n;
}

TEST(NumberFormat, BuffersTooSmallGiveNull)
{
    const double values[] = {0.0, -0.0, 1.0, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN(), 0.1 + 0.2,
                             std::numeric_limits<double>::max(), 1e-7, -1e20};
    for (double value : values) {
        EXPECT_EQ(Format(value, 0, 9), "<null>") << value;
        // The text needs its length plus the terminator.
        const std::string text = Format(value);
        if (text.size() + 1 >= 10) {
            EXPECT_EQ(Format(value, 0, text.size()), "<null>") << value;
        }
        // It fits once there are six bytes past the digits as well.
        EXPECT_EQ(Format(value, 0, std::max<size_t>(text.size() + 7, 10)), text) << value;
    }
    // n digits need n + 10 bytes whatever the text.
    EXPECT_EQ(Format(1.0, 5, 14), "<null>");
    EXPECT_EQ(Format(1.0, 5, 15), "1");
    EXPECT_EQ(Format(1.0, -3, 10), "1");
    // The layout wants six bytes past the digits even when less would do.
    SNumberDigits digits;
    digits.count = 3;
    digits.decpt = 1;
    memcpy(digits.digits, "125", 3);
    char buffer[16];
    EXPECT_EQ(Number_LayoutDigits(buffer, digits, false, 8), nullptr);
    const char* end = Number_LayoutDigits(buffer, digits, true, 9);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(buffer), end), "-1.25");
}
