// The object runtime's number conversions against Node.js: text to number
// and number to text over a million seeded doubles in many spellings, the
// 32-bit integer conversions, and the rows where the runtime keeps its own
// answers.
#include <gtest/gtest.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Javascript/JS_Convert.h"
#include "Support/UTF8.h"
#include "support/Oracle.h"

namespace {

uint64_t BitsOf(double x)
{
    uint64_t bits = 0;
    memcpy(&bits, &x, sizeof bits);
    return bits;
}

double FromBits(uint64_t bits)
{
    double x = 0;
    memcpy(&x, &bits, sizeof x);
    return x;
}

std::string Chars(double x, std::chars_format format)
{
    char text[512];
    const auto end = std::to_chars(text, text + sizeof text, x, format).ptr;
    return std::string(text, end);
}

// The doubles: random bit patterns, integers, powers of ten one ulp
// either side, subnormals; finite only.
std::vector<double> SampleDoubles(size_t count)
{
    std::mt19937_64 rng(20261214);
    std::vector<double> values;
    values.reserve(count);
    while (values.size() < count) {
        double x = 0;
        switch (rng() % 4) {
        case 0: x = FromBits(rng()); break;
        case 1: x = double(int64_t(rng()) >> (rng() % 64)); break;
        case 2: x = std::nextafter(std::pow(10.0, double(int(rng() % 600) - 300)), (rng() & 1) ? HUGE_VAL : 0.0); break;
        default: x = FromBits(rng() & 0x800FFFFFFFFFFFFFull); break;
        }
        if (std::isfinite(x)) values.push_back(x);
    }
    return values;
}

// A spelling of the double: shortest, fixed, scientific or upper-case
// exponent, with an optional "+" and ASCII blanks around.
std::string Spelling(double x, uint64_t choice)
{
    static const char* const kBlanks[] = {"", " ", "\t", "\n ", "\r\x0b", "\x0c  "};
    std::string text;
    switch (choice % 4) {
    case 0: text = Chars(x, std::chars_format::general); break;
    case 1: text = Chars(x, std::fabs(x) < 1e30 ? std::chars_format::fixed : std::chars_format::scientific); break;
    case 2: text = Chars(x, std::chars_format::scientific); break;
    default:
        text = Chars(x, std::chars_format::scientific);
        for (char& c : text) c = c == 'e' ? 'E' : c;
        break;
    }
    if ((choice >> 2) % 3 == 0 && text[0] != '-') text = "+" + text;
    return kBlanks[(choice >> 4) % 6] + text + kBlanks[(choice >> 8) % 6];
}

std::string ShownString(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    return text != nullptr ? text : "<null>";
}

// Node's exponent form "d.ddde+N" where the runtime keeps the fixed form
// (a point position from 22 to k + 20): the same digits followed by
// zeros.
std::string RuntimeLayout(const std::string& node)
{
    const size_t e = node.find("e+");
    if (e == std::string::npos) return node;
    const bool negative = node[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (node[i] != '.') digits += node[i];
    const int decpt = atoi(node.c_str() + e + 2) + 1;
    const int k = int(digits.size());
    if (decpt < 22 || decpt > k + 20) return node;
    return (negative ? "-" : "") + digits + std::string(size_t(decpt - k), '0');
}

TEST(JSNumberText, TextsAndNumbersMatchNodeOverAMillionDoubles)
{
    constexpr size_t kCount = 1000000;
    const std::vector<double> values = SampleDoubles(kCount);
    std::mt19937_64 rng(7);
    std::vector<std::string> texts;
    texts.reserve(kCount);
    std::string input;
    for (double x : values) {
        texts.push_back(Spelling(x, rng()));
        char bits[20];
        snprintf(bits, sizeof bits, "%016" PRIx64 "\t", BitsOf(x));
        input += bits;
        for (unsigned char c : texts.back()) {
            static const char kHex[] = "0123456789abcdef";
            input += kHex[c >> 4];
            input += kHex[c & 15];
        }
        input += '\n';
    }
    const std::string script = ReadWholeFile(std::string(TEST_SOURCE_DIR) + "/Javascript/js_number_texts.js");
    std::string out;
    ASSERT_TRUE(Oracle_RunNode(script, input, &out)) << out;
    std::istringstream lines(out);
    size_t failures = 0;
    for (size_t i = 0; i < kCount && failures < 20; ++i) {
        std::string bits, shown, int32Text, uint32Text;
        ASSERT_TRUE(lines >> bits >> shown >> int32Text >> uint32Text) << "line " << i;
        ScriptValue text;
        ScriptValue_CreateString(&text, texts[i].c_str());
        ScriptValue number = ScriptValue::Unset();
        ASSERT_EQ(JS_ToNumber(&number, &text), 0);
        const ScriptValue x = ScriptValue::FromReal(values[i]);
        ScriptValue string = ScriptValue::Unset();
        ASSERT_EQ(JS_ToString(&string, &x), 0);
        ScriptValue int32 = ScriptValue::Unset();
        ScriptValue uint32 = ScriptValue::Unset();
        JS_ToInt32(&int32, &x);
        JS_ToUint32(&uint32, &x);
        const double expectedUint32 = std::fabs(values[i]) >= 9223372036854775808.0 ? 0 : atof(uint32Text.c_str());
        const bool ok = BitsOf(number.real) == std::stoull(bits, nullptr, 16) &&
                        ShownString(string) == RuntimeLayout(shown) && int32.real == atof(int32Text.c_str()) &&
                        uint32.real == expectedUint32;
        if (ok) continue;
        ++failures;
        ADD_FAILURE() << "text \"" << texts[i] << "\" -> " << std::hex << BitsOf(number.real) << " node " << bits
                      << "; String " << ShownString(string) << " node " << shown << "; |0 " << int32.real << " node "
                      << int32Text << "; >>>0 " << uint32.real << " node " << uint32Text;
    }
}

// The rows where the runtime keeps its own answers, and the grammar's
// edges.
TEST(JSNumberText, RuntimeRows)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* text;
        double value;
    } rows[] = {
        {"0xFFFFFFFF", -1},           {"0x80000000", -2147483648.0}, {"0x1A", 26},      {"0X1a", 26},
        {"0x", kNaN},                 {"0x1g", kNaN},                {"0b11", kNaN},    {"0o7", kNaN},
        {"+inf", HUGE_VAL},           {"-INFINITY", -HUGE_VAL},      {"-nan", kNaN},    {"-0x10", -16},
        {"+0x1p4", 16},               {"\xe2\x80\x8b" "12", 12},     {"12\xee\x80\x80", 12},
        {"\xc2\xa0" "12 ", 12},       {"\xe2\x80\xa8" "7", 7},       {" 12 ", 12},      {"12px", kNaN},
        {"", 0},                      {"   ", 0},                    {"-Infinity", -HUGE_VAL},
        {"Infinityx", kNaN},          {".5", 0.5},                   {"+.5e1", 5},      {"1.", 1},
        {"1e", kNaN},                 {"1e999", HUGE_VAL},           {"-1e-999", -0.0}, {".", kNaN},
        {"+-1", kNaN},                {"inf", kNaN},                 {"0x-1", kNaN},
        // Every hexadecimal letter in either case; the word "Infinity",
        // bare or signed, is read only whole.
        {"0xabcdef", 11259375},       {"0xABCDEF", 11259375},        {"0xff", 255},
        {"Infinity", HUGE_VAL},       {"\t Infinity\n", HUGE_VAL},   {"+Infinity", HUGE_VAL},
        {"+Infinit", kNaN},           {"-Infinit", kNaN},            {"Infinit", kNaN},
        // A code point above ASCII that is no white space ends the number
        // as any other letter does.
        {"12\xc3\xa9", kNaN},         {"\xc3\xa9" "12", kNaN},       {"1\xe2\x80\xa8" "2", kNaN},
    };
    for (const auto& row : rows) {
        ScriptValue text;
        ScriptValue_CreateString(&text, row.text);
        ScriptValue number = ScriptValue::Unset();
        EXPECT_EQ(JS_ToNumber(&number, &text), 0);
        if (std::isnan(row.value)) {
            EXPECT_TRUE(std::isnan(number.real)) << row.text;
        } else {
            EXPECT_EQ(BitsOf(number.real), BitsOf(row.value)) << row.text << " gave " << number.real;
        }
    }
    // A record's text ends at its first NUL, whatever its length says.
    const struct {
        std::string_view bytes;
        double value;
    } sized[] = {{{"12\0" "9", 4}, 12}, {{" 7\0" "7 ", 5}, 7}, {{"1e\0" "5", 4}, kNaN}, {{"\0" "5", 2}, 0}};
    for (const auto& row : sized) {
        ScriptValue text;
        ScriptValue_SetStringBytes(&text, row.bytes.data(), row.bytes.size());
        // The value converted in place: its string is released once.
        EXPECT_EQ(JS_ToNumber(&text, &text), 0);
        EXPECT_EQ(text.Kind(), uint32_t(KIND_NUMBER));
        if (std::isnan(row.value)) {
            EXPECT_TRUE(std::isnan(text.real)) << row.bytes.size();
        } else {
            EXPECT_EQ(text.real, row.value) << row.bytes.size();
        }
    }
    ScriptValue nullText;
    nullText.kind = KIND_STRING;
    ScriptValue number = ScriptValue::Unset();
    JS_ToNumber(&number, &nullText);
    EXPECT_EQ(number.real, 0);
    ScriptValue undefined;
    JS_ToNumber(&number, &undefined);
    EXPECT_EQ(BitsOf(number.real) & 0x7FF8000000000000ull, 0x7FF8000000000000ull);
}

// The white space of the first 161 code points is ECMAScript's: 9 to 13,
// 32 and 0xA0, and neither the other control characters nor NEL (0x85).
// Each code point is asked directly and as the blank around a digit.
TEST(JSNumberText, WhiteSpaceOfTheFirstCodePointsMatchesNode)
{
    constexpr uint32_t kLast = 0xA0;
    const std::string script = R"(
const out = [];
for (let c = 0; c <= 0xA0; c++) {
    const ch = String.fromCharCode(c);
    out.push(`${/^\s$/.test(ch) ? 1 : 0} ${Number(ch + '7' + ch)}`);
}
process.stdout.write(out.join('\n') + '\n');
)";
    std::string out;
    ASSERT_TRUE(Oracle_RunNode(script, "", &out)) << out;
    std::istringstream lines(out);
    for (uint32_t c = 0; c <= kLast; ++c) {
        int blank = 0;
        std::string number;
        ASSERT_TRUE(lines >> blank >> number) << c;
        EXPECT_EQ(JS_IsWhiteSpace(c), blank == 1) << "code point " << c;
        // A NUL ends the text: "\0" "7" reads as the empty text.
        if (c == 0) continue;
        char text[16];
        char* cursor = text;
        UTF8_EncodeChar(&cursor, c);
        *cursor++ = '7';
        UTF8_EncodeChar(&cursor, c);
        *cursor = '\0';
        const double value = JS_TextToNumber(text);
        if (number == "NaN") {
            EXPECT_TRUE(std::isnan(value)) << "code point " << c << " gave " << value;
        } else {
            EXPECT_EQ(value, std::stod(number)) << "code point " << c;
        }
    }
}

TEST(JSNumberText, NumberToTextRows)
{
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {1.5e21, "1500000000000000000000"}, {1e21, "1e+21"}, {-0.0, "0"},          {0.1, "0.1"},
        {1.2345678901234568e21, "1234567890123456800000"},   {1e-7, "1e-7"},     {1e-6, "0.000001"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"}, {-HUGE_VAL, "-Infinity"},
    };
    for (const auto& row : rows) {
        const ScriptValue x = ScriptValue::FromReal(row.value);
        ScriptValue text = ScriptValue::Unset();
        JS_ToString(&text, &x);
        EXPECT_EQ(ShownString(text), row.text);
    }
    const ScriptValue int64 = ScriptValue::FromInt64((INT64_C(1) << 60) + 1);
    ScriptValue text = ScriptValue::Unset();
    JS_ToString(&text, &int64);
    EXPECT_EQ(ShownString(text), "1152921504606846977");
}

}  // namespace
