// The string and value-conversion built-ins as game code calls them, by
// name through the built-in table: texts of the Basic Multilingual Plane
// against a Python model that counts characters as Python does, fixed-
// width numbers against Python's '%*.*f', 4-byte sequences against bytes
// laid out by hand, and the case built-ins in child processes started
// under a UTF-8 locale and under "C".
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cinttypes>
#include <clocale>
#include <cmath>
#include <locale.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ScriptValue_Bytes.h"
#include "Code/Code_Function.h"
#include "Function/Function_Math.h"
#include "Function/Function_String.h"
#include "Platform/MemoryManager.h"
#include "Runner/Loomcraft.h"
#include "Support/Support_Data_Structures/DS_Value.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "../Code/ErrorTestSupport.h"

extern char** environ;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An argument: a text (UTF-8 bytes) or a number.
struct SArg {
    bool isText;
    std::string text;
    double number = 0.0;
    SArg(const char* t) : isText(true), text(t) {}
    SArg(std::string t) : isText(true), text(std::move(t)) {}
    SArg(double n) : isText(false), number(n) {}
};

struct SCase {
    const char* name;
    std::vector<SArg> args;
};

std::string Hex(const std::string& bytes)
{
    std::string out;
    char pair[3];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        out += pair;
    }
    return out;
}

// One line the Python model also prints: "s:" and the bytes in
// hexadecimal for a string, "n:" and %.17g for a number.
std::string Line(const ScriptValue& value)
{
    if (value.Kind() == KIND_STRING) {
        const char* text = ScriptValue_GetText(&value);
        return "s:" + Hex(text != nullptr ? text : "");
    }
    if (value.Kind() != KIND_NUMBER) return "kind " + std::to_string(value.Kind());
    char number[40];
    std::snprintf(number, sizeof number, "n:%.17g", value.real);
    return number;
}

std::string Describe(const SCase& c)
{
    std::string text = std::string(c.name) + "(";
    for (size_t i = 0; i < c.args.size(); ++i)
        text += (i ? ", " : "") + (c.args[i].isText ? "'" + c.args[i].text + "'" : std::to_string(c.args[i].number));
    return text + ")";
}

std::string Text(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    EXPECT_EQ(value.Kind(), KIND_STRING);
    return text != nullptr ? text : "";
}

// The input of the Python model: one call a line, the name and then each
// argument as "s:<hex>" or "n:<repr>", separated by tabs.
std::string ModelInput(const std::vector<SCase>& cases)
{
    std::string input;
    for (const SCase& c : cases) {
        input += c.name;
        for (const SArg& arg : c.args) {
            char number[40];
            std::snprintf(number, sizeof number, "n:%.17g", arg.number);
            input += "\t" + (arg.isText ? "s:" + Hex(arg.text) : std::string(number));
        }
        input += "\n";
    }
    return input;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class StringBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        Math_InitFunctions();
    }

    static ScriptValue Call(const char* name, const std::vector<SArg>& args)
    {
        std::vector<ScriptValue> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i].isText) ScriptValue_SetString(&values[i], args[i].text.c_str());
            else values[i] = ScriptValue::FromReal(args[i].number);
        }
        return Builtin_Call(name, std::move(values));
    }
    std::string CallText(const char* name, const std::vector<SArg>& args) { return Text(Call(name, args)); }

    // Runs every case and the Python model over them; each result must
    // match the model's line.
    void ExpectModel(const std::string& script, const std::vector<SCase>& cases)
    {
        std::string out;
        ASSERT_TRUE(Oracle_RunPython(script, ModelInput(cases), &out)) << out;
        const std::vector<std::string> expected = Lines(out);
        ASSERT_EQ(expected.size(), cases.size()) << out;
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(Line(Call(cases[i].name, cases[i].args)), expected[i]) << Describe(cases[i]);
        EXPECT_EQ(m_errors.Logged(), "") << "no call of these reports";
    }

    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
};

// =================================================== texts, by Python

// Python strings index by code point, as the character model does for
// texts of the Basic Multilingual Plane.
constexpr const char* kTextModel = R"(
import sys
def arg(a):
    kind, v = a.split(':', 1)
    return bytes.fromhex(v).decode('utf-8') if kind == 's' else float(v)
def text(v):
    if isinstance(v, str): return v
    return str(int(v)) if v == int(v) else '%.2f' % v
def at(s, i): return max(int(i) - 1, 0)
def chr_(n):
    n = int(n)
    if n < 128: return bytes([n & 0x7F]).rstrip(b'\0')
    if n <= 0xFFFF: return chr(n).encode('utf-8', 'surrogatepass')
    return bytes([0xE0 | (n >> 12) & 0x0F, 0x80 | (n >> 6) & 0x3F, 0x80 | n & 0x3F])
def delete(s, i, c):
    i, c = int(i), int(c)
    return s if c <= 0 or i <= 0 or i > len(s) else s[:i - 1] + s[i - 1 + c:]
def insert(sub, s, i):
    p = min(at(s, i), len(s))
    return s[:p] + sub + s[p:]
def byte_at(s, i):
    b = text(s).encode()
    return b[min(max(int(i), 1), len(b)) - 1] if b else 0
def hash_to_newline(s):
    out, escaped = '', False
    for c in s:
        out += '\r\n' if c == '#' and not escaped else c
        escaped = c == '\\'
    return out
def fmt(x, total, places):
    total, places = max(int(total), 0), max(int(places), 0)
    return ('%*.*f' % (total + places, places, x))[:255]
LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
OPS = {
    'chr': chr_,
    'ansi_char': lambda n: bytes([int(n) & 0xFF]).rstrip(b'\0'),
    'ord': lambda s: ord(text(s)[0]) if text(s) else 0,
    'string_length': lambda s: len(text(s)),
    'string_byte_length': lambda s: len(text(s).encode()),
    'string_char_at': lambda s, i: s[at(s, i)] if at(s, i) < len(s) else '',
    'string_ord_at': lambda s, i: ord(s[at(s, i)]) if at(s, i) < len(s) else -1,
    'string_byte_at': byte_at,
    'string_pos': lambda sub, s: s.find(sub) + 1 if sub and s else 0,
    'string_count': lambda sub, s: sum(s.startswith(sub, k) for k in range(len(s))),
    'string_copy': lambda s, i, c: s[at(s, i):at(s, i) + max(int(c), 0)],
    'string_delete': delete,
    'string_insert': lambda sub, s, i: insert(text(sub), text(s), i),
    'string_replace': lambda s, a, b: s.replace(a, b, 1) if s and a else s,
    'string_replace_all': lambda s, a, b: s.replace(a, b) if s and a else s,
    'string_repeat': lambda s, n: text(s) * max(int(n), 0),
    'string_letters': lambda s: ''.join(c for c in s if c in LETTERS),
    'string_digits': lambda s: ''.join(c for c in s if c in '0123456789'),
    'string_lettersdigits': lambda s: ''.join(c for c in s if c in LETTERS + '0123456789'),
    'string_hash_to_newline': hash_to_newline,
    'string_format': fmt,
}
for line in open(sys.argv[1], encoding='ascii'):
    name, *args = line.rstrip('\n').split('\t')
    r = OPS[name](*map(arg, args))
    if isinstance(r, str): r = r.encode('utf-8')
    print('s:' + r.hex() if isinstance(r, bytes) else 'n:%.17g' % r)
)";

TEST_F(StringBuiltins, BasicPlaneTextsMatchThePythonModel)
{
    const char* cjk = "日本語のテキスト";
    ExpectModel(kTextModel, {
        {"chr", {65.0}}, {"chr", {233.0}}, {"chr", {0x20AC}}, {"chr", {0xFFFF}}, {"chr", {0x7FF}},
        {"chr", {0.0}}, {"chr", {-1.0}}, {"chr", {0x1F600}}, {"chr", {0x10041}}, {"chr", {65.9}},
        {"ansi_char", {65.0}}, {"ansi_char", {256.0}}, {"ansi_char", {321.0}},
        {"ord", {"héllo"}}, {"ord", {"é"}}, {"ord", {cjk}}, {"ord", {""}}, {"ord", {7.0}},
        {"string_length", {"héllo"}}, {"string_length", {cjk}}, {"string_length", {""}},
        {"string_length", {12345.0}}, {"string_length", {2.5}},
        {"string_byte_length", {"héllo"}}, {"string_byte_length", {cjk}}, {"string_byte_length", {""}},
        {"string_char_at", {"héllo", 2.0}}, {"string_char_at", {"héllo", 0.0}}, {"string_char_at", {"héllo", 1.0}},
        {"string_char_at", {"héllo", 5.0}}, {"string_char_at", {"héllo", 6.0}}, {"string_char_at", {cjk, 3.0}},
        {"string_char_at", {"", 1.0}}, {"string_char_at", {"abc", -5.0}},
        {"string_ord_at", {"héllo", 2.0}}, {"string_ord_at", {"héllo", 6.0}}, {"string_ord_at", {cjk, 8.0}},
        {"string_ord_at", {"", 1.0}},
        {"string_byte_at", {"héllo", 2.0}}, {"string_byte_at", {"héllo", 3.0}}, {"string_byte_at", {"héllo", 0.0}},
        {"string_byte_at", {"héllo", 99.0}}, {"string_byte_at", {"", 1.0}}, {"string_byte_at", {cjk, 4.0}},
        {"string_byte_at", {"héllo", 2.9}}, {"string_byte_at", {"héllo", -1.5}}, {"string_byte_at", {12345.0, 2.0}},
        {"string_byte_at", {"a", 1.0}}, {"string_byte_at", {"a", 5.0}},
        {"string_pos", {"lo", "hello"}}, {"string_pos", {"", "hello"}}, {"string_pos", {"x", "hello"}},
        {"string_pos", {"a", ""}}, {"string_pos", {"lo", "héllo"}}, {"string_pos", {"テキ", cjk}},
        {"string_pos", {"hello!", "hello"}},
        {"string_count", {"aa", "aaaa"}}, {"string_count", {"é", "éé"}}, {"string_count", {"", "héllo"}},
        {"string_count", {"a", ""}}, {"string_count", {"語", cjk}}, {"string_count", {"xyz", "xy"}},
        {"string_copy", {"hello", 2.0, 3.0}}, {"string_copy", {"hello", 0.0, 2.0}},
        {"string_copy", {"hello", 4.0, 10.0}},
        {"string_copy", {"hello", 9.0, 2.0}}, {"string_copy", {"héllo", 2.0, 2.0}}, {"string_copy", {cjk, 3.0, 4.0}},
        {"string_copy", {"hello", 2.0, -1.0}},
        {"string_delete", {"hello", 2.0, 2.0}}, {"string_delete", {"hello", 0.0, 2.0}},
        {"string_delete", {"hello", 6.0, 1.0}}, {"string_delete", {"hello", 4.0, 99.0}},
        {"string_delete", {"hello", 2.0, 0.0}}, {"string_delete", {"héllo", 1.0, 2.0}},
        {"string_delete", {cjk, 2.0, 3.0}}, {"string_delete", {"hello", 5.0, 1.0}},
        {"string_insert", {"XY", "abc", 0.0}}, {"string_insert", {"XY", "abc", 2.0}},
        {"string_insert", {"XY", "abc", 99.0}}, {"string_insert", {"é", "héllo", 3.0}},
        {"string_insert", {"テ", cjk, 4.0}}, {"string_insert", {"", "abc", 2.0}}, {"string_insert", {"x", "", 1.0}},
        {"string_insert", {7.0, "abc", 2.0}},
        {"string_replace", {"abcabc", "b", ""}}, {"string_replace", {"héllo héllo", "é", "e"}},
        {"string_replace", {"", "a", "b"}}, {"string_replace", {"abc", "", "x"}}, {"string_replace", {"abc", "z", "x"}},
        {"string_replace", {cjk, "テキスト", "text"}},
        {"string_replace_all", {"aaa", "a", "aa"}}, {"string_replace_all", {"héllo héllo", "é", "EE"}},
        {"string_replace_all", {"abcabc", "abc", ""}}, {"string_replace_all", {"aaaa", "aa", "b"}},
        {"string_replace_all", {"abc", "", "x"}}, {"string_replace_all", {cjk, "の", "-"}},
        {"string_repeat", {"ab", 3.0}}, {"string_repeat", {"ab", -1.0}}, {"string_repeat", {"ab", 0.0}},
        {"string_repeat", {"é", 5.0}}, {"string_repeat", {"", 5.0}}, {"string_repeat", {"abc", 1000.0}},
        {"string_repeat", {cjk, 7.0}},
        {"string_letters", {"a1b2-C3é日Z"}}, {"string_digits", {"a1b2-C3é日9"}},
        {"string_lettersdigits", {"a1b2-C3é日Z9 "}}, {"string_letters", {""}},
        {"string_hash_to_newline", {"a#b"}}, {"string_hash_to_newline", {"a\\#b"}},
        {"string_hash_to_newline", {"##\\\\#é#"}}, {"string_hash_to_newline", {""}},
        {"string_hash_to_newline", {"日#本\\日#"}},
    });
}

TEST_F(StringBuiltins, StringFormatMatchesPythonsFixedFormat)
{
    ExpectModel(kTextModel, {
        {"string_format", {3.14159, 4.0, 2.0}}, {"string_format", {2.5, 0.0, 0.0}},
        {"string_format", {3.5, 0.0, 0.0}}, {"string_format", {-1.005, 3.0, 2.0}},
        {"string_format", {0.125, 0.0, 2.0}}, {"string_format", {1e20, 0.0, 3.0}},
        {"string_format", {-0.0, 2.0, 1.0}}, {"string_format", {123.456, -3.0, -1.0}},
        {"string_format", {1.0 / 3, 1.0, 10.0}}, {"string_format", {-7.0, 10.0, 0.0}},
        {"string_format", {5e-324, 0.0, 30.0}}, {"string_format", {1e-7, 2.0, 6.0}},
        {"string_format", {kInf, 6.0, 2.0}}, {"string_format", {-kInf, 0.0, 0.0}},
        {"string_format", {kNaN, 4.0, 1.0}}, {"string_format", {1e300, 300.0, 300.0}},
        {"string_format", {-1.7976931348623157e308, 0.0, 2.0}}, {"string_format", {0.1, 250.0, 4.0}},
        {"string_format", {0.1, 251.0, 4.0}}, {"string_format", {12.75, 2.9, 1.9}},
    });
}

// Precisions and widths far past what is shown: the digits past a double's
// last exact place are zeros and the padding past 255 characters is all
// that shows, so no text of that size is ever made.
TEST_F(StringBuiltins, StringFormatCutsHugeWidthsAndPrecisionsAt255)
{
    std::string out;
    const char* script =
        "for x in (1e300, -2.5, 5e-324, 0.1, -1.7976931348623157e308):\n    print(('%.1100f' % x)[:255])\n";
    ASSERT_TRUE(Oracle_RunPython(script, "", &out)) << out;
    const std::vector<std::string> exact = Lines(out);
    ASSERT_EQ(exact.size(), 5u);
    const double values[] = {1e300, -2.5, 5e-324, 0.1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(CallText("string_format", {values[i], 0.0, 2147483647.0}), exact[i]) << values[i];
    EXPECT_EQ(CallText("string_format", {1.5, 2147483647.0, 2.0}), std::string(255, ' '));
    EXPECT_EQ(CallText("string_format", {1.5, 2147483647.0, 2147483647.0}), std::string(255, ' '));
    // 1,100 places of -2.5 are 1,103 characters: a width of 1,104 pads one.
    EXPECT_EQ(CallText("string_format", {-2.5, 4.0, 1100.0}), " " + exact[1].substr(0, 254));
    // The longest text a double makes, the most negative one to its last
    // exact place, is 1,385 characters: a width of 400 pads 89.
    EXPECT_EQ(CallText("string_format", {-1.7976931348623157e308, 400.0, 1074.0}),
              std::string(89, ' ') + exact[4].substr(0, 166));
    EXPECT_EQ(m_errors.Logged(), "");
}

TEST_F(StringBuiltins, StringFormatOfAStringAnswersTheSameString)
{
    std::vector<ScriptValue> args = {ScriptValue(), ScriptValue::FromReal(9), ScriptValue::FromReal(9)};
    ScriptValue_SetString(&args[0], "not a number");
    const RefCountedString* record = args[0].str;
    const ScriptValue result = Builtin_Call("string_format", args);
    EXPECT_EQ(result.Kind(), KIND_STRING);
    EXPECT_EQ(result.str, record) << "the argument's record, shared";
}

// Removing nothing answers the argument's own record; the shared text must
// still compare, count and join like a fresh copy, and a join onto either
// value leaves the other as it was.
TEST_F(StringBuiltins, StringDeleteOfNothingSharesTheTextWhichStillEditsApart)
{
    for (const double count : {0.0, -1.0}) {
        std::vector<ScriptValue> args = {ScriptValue(), ScriptValue::FromReal(2), ScriptValue::FromReal(count)};
        ScriptValue_SetString(&args[0], "111");
        args[0].flags = VALUE_FLAG_WRITABLE;
        ScriptValue result = Builtin_Call("string_delete", args);
        ASSERT_EQ(result.Kind(), KIND_STRING);
        EXPECT_EQ(result.str, args[0].str) << "the argument's record, shared";
        EXPECT_EQ(result.flags, 0u);
        ScriptValue fresh;
        ScriptValue_SetString(&fresh, "111");
        EXPECT_EQ(DS_CompareValues(&result, &fresh, 0), 0);
        EXPECT_EQ(Builtin_Call("string_length", {result}).real, 3);

        ScriptValue suffix;
        ScriptValue_SetString(&suffix, "x");
        ScriptValue joined = result;
        joined.AddAssign(&suffix);
        EXPECT_EQ(Text(joined), "111x");
        result.AddAssign(&suffix);
        EXPECT_EQ(Text(result), "111x");
        EXPECT_EQ(Text(args[0]), "111") << "the argument is not changed through the shared record";
        EXPECT_NE(result.str, args[0].str);
    }
    // A number has no record to share: a string of its text.
    const ScriptValue number = Builtin_Call("string_delete", Builtin_Reals({111, 2, 0}));
    ASSERT_EQ(number.Kind(), KIND_STRING);
    EXPECT_EQ(Text(number), "111");
    EXPECT_EQ(CallText("string_delete", {"héllo", 2.0, 1.0}), "hllo");
}

// ================================================= value conversions

TEST_F(StringBuiltins, ConversionsGiveTheirKindAndValue)
{
    const struct {
        const char* name;
        ScriptValue arg;
        uint32_t kind;
        double real;
        int64_t integer;
    } cases[] = {
        {"real", ScriptValue::FromReal(2.5), KIND_NUMBER, 2.5, 0},
        {"real", ScriptValue::FromInt64(-9), KIND_NUMBER, -9.0, 0},
        {"real", ScriptValue::FromBool(true), KIND_NUMBER, 1.0, 0},
        {"real", ScriptValue(), KIND_NUMBER, 0.0, 0},
        {"bool", ScriptValue::FromReal(0.6), KIND_BOOL, 1.0, 0},
        {"bool", ScriptValue::FromReal(0.5), KIND_BOOL, 0.0, 0},
        {"bool", ScriptValue::FromInt32(3), KIND_BOOL, 1.0, 0},
        {"int64", ScriptValue::FromReal(3.9), KIND_INT64, 0, 3},
        {"int64", ScriptValue::FromReal(-3.9), KIND_INT64, 0, -3},
        {"int64", ScriptValue::FromReal(9007199254740993.0), KIND_INT64, 0, 9007199254740992},
        {"ptr", ScriptValue::FromReal(16.7), KIND_PTR, 0, 16},
        {"ptr", ScriptValue::FromInt32(-2), KIND_PTR, 0, -2},
    };
    for (const auto& c : cases) {
        const ScriptValue got = Builtin_Call(c.name, {c.arg});
        EXPECT_EQ(got.kind, c.kind) << c.name;
        if (c.kind == KIND_NUMBER || c.kind == KIND_BOOL) {
            EXPECT_EQ(got.real, c.real) << c.name;
        } else {
            EXPECT_EQ(got.i64, c.integer) << c.name;
        }
    }
    const struct {
        const char* name;
        const char* text;
        uint32_t kind;
        int64_t value;
    } texts[] = {
        {"real", "12.5", KIND_NUMBER, 0}, {"bool", "0.7", KIND_BOOL, 1}, {"int64", "42", KIND_INT64, 42},
        {"ptr", "ff", KIND_PTR, 255},
    };
    for (const auto& c : texts) {
        const ScriptValue got = Call(c.name, {c.text});
        EXPECT_EQ(got.kind, c.kind) << c.name;
        if (c.kind == KIND_NUMBER) {
            EXPECT_EQ(got.real, 12.5);
        } else if (c.kind == KIND_BOOL) {
            EXPECT_EQ(got.real, 1.0);
        } else {
            EXPECT_EQ(got.i64, c.value) << c.name;
        }
    }
    EXPECT_EQ(m_errors.Logged(), "");
}

TEST_F(StringBuiltins, StringAndItsDirectCallGiveTheTextForm)
{
    const struct {
        ScriptValue value;
        const char* text;
    } cases[] = {
        {ScriptValue::FromReal(3), "3"},         {ScriptValue::FromReal(2.5), "2.50"},
        {ScriptValue::FromReal(1.0 / 3), "0.33"}, {ScriptValue::FromReal(-0.004), "-0.00"},
        {ScriptValue::FromInt64(-4), "-4"},      {ScriptValue::FromBool(true), "1"},
        {ScriptValue(), "undefined"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(Builtin_Call("string", {c.value})), c.text);
        char* direct = Fast_StringFromValue(&c.value);
        ASSERT_NE(direct, nullptr);
        EXPECT_STREQ(direct, c.text);
        MemoryManager_Free(direct);
    }
    EXPECT_EQ(CallText("string", {"as it is"}), "as it is");
    EXPECT_EQ(Text(Builtin_Call("string_hash_to_newline", {ScriptValue::FromReal(2.5)})), "2.50");
    // A string value without a text record reads as the empty text.
    ScriptValue textless;
    textless.kind = KIND_STRING;
    textless.str = nullptr;
    EXPECT_EQ(Text(Builtin_Call("string_hash_to_newline", {textless})), "");
    // The direct call's text is cut to size even when the 256-byte start
    // had to grow.
    std::string longText(1000, 'x');
    ScriptValue value;
    ScriptValue_SetString(&value, longText.c_str());
    char* direct = Fast_StringFromValue(&value);
    EXPECT_EQ(std::string(direct), longText);
    MemoryManager_Free(direct);
}

// The text form of numbers as printf gave it: an integer-valued double
// below 2^63 in magnitude as that integer, NaN as the most negative 64-bit
// integer, any other double as "%.2f"; int32 and int64 values in decimal.
std::string PrintedNumber(const ScriptValue& value)
{
    char text[400];
    switch (value.kind) {
    case KIND_INT32: snprintf(text, sizeof text, "%d", value.i32); break;
    case KIND_INT64: snprintf(text, sizeof text, "%" PRId64, value.i64); break;
    default: {
        const double d = value.real;
        if (d != d) snprintf(text, sizeof text, "%" PRId64, INT64_MIN);
        else if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == double(int64_t(d)))
            snprintf(text, sizeof text, "%" PRId64, int64_t(d));
        else snprintf(text, sizeof text, "%.2f", d);
    }
    }
    return text;
}

// string() of a number, and the direct text form, write what printf wrote,
// character for character: a table of edges (signs, zeros, ties of the
// second place, the 2^63 bounds, the extremes, NaN and the infinities) and
// a fixed-seed sweep of bit patterns and magnitudes.
TEST_F(StringBuiltins, NumberTextsAreThePrintedOnes)
{
    std::vector<ScriptValue> values;
    for (const double d : {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 0.005, 0.015, 0.025, 0.125, 0.375, 1.005, 2.675, -2.675,
                           1.0 / 3, 123456.789, 1e15 + 0.25, 4503599627370495.5, 9007199254740993.0,
                           9223372036854775808.0, -9223372036854775808.0, 9223372036854774784.0, 1.8446744073709552e19,
                           1e300, -1e300, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(), 5e-324, -5e-324, 0.0049999999999999, 0.995, 9.995,
                           kNaN, -kNaN, kInf, -kInf})
        values.push_back(ScriptValue::FromReal(d));
    for (const int32_t i : {0, -1, 1, 99, -100, INT32_MIN, INT32_MAX}) values.push_back(ScriptValue::FromInt32(i));
    for (const int64_t i : {int64_t(0), int64_t(-7), INT64_MIN, INT64_MAX})
        values.push_back(ScriptValue::FromInt64(i));
    uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int32_t i = 0; i < 4000; ++i) {
        const uint64_t bits = next();
        double d;
        memcpy(&d, &bits, sizeof d);
        values.push_back(ScriptValue::FromReal(d));
        // Magnitudes where both forms occur, halves and hundredths among them.
        const double scaled = double(int64_t(next() % 2000001) - 1000000) / double(uint64_t(1) << (next() % 24));
        values.push_back(ScriptValue::FromReal(scaled));
        values.push_back(ScriptValue::FromReal(std::ldexp(double(next() >> 11), int32_t(next() % 80) - 20)));
    }
    int32_t wrong = 0;
    for (const ScriptValue& value : values) {
        const std::string expected = PrintedNumber(value);
        const std::string got = Text(Builtin_Call("string", {value}));
        char* direct = Fast_StringFromValue(&value);
        ASSERT_NE(direct, nullptr);
        if (got != expected || expected != direct) {
            ADD_FAILURE() << "printed " << expected << ", string() " << got << ", direct " << direct;
            ++wrong;
        }
        MemoryManager_Free(direct);
        if (wrong > 10) break;
    }
    EXPECT_EQ(m_errors.Logged(), "");
}

// ====================================================== 4-byte sequences

// F0 9F 98 80 reads as a 3-byte character and a character led by 0x80
// that takes the next byte along, so the character after it is no
// character of its own (it is neither matched nor case-mapped). Edits
// elsewhere in the text keep the sequence's bytes as they are.
const std::string kGrin = "\xF0\x9F\x98\x80";
// Its first piece reads as U+0400, a capital the case built-ins must not
// map.
const std::string kLinearB = "\xF0\x90\x80\x80";

TEST_F(StringBuiltins, FourByteSequencesCountAsTheModelSaysAndSurviveEdits)
{
    const struct {
        const char* name;
        std::vector<SArg> args;
        std::string expected;
    } cases[] = {
        {"string_delete", {"x" + kGrin + "ab", 1.0, 1.0}, kGrin + "ab"},
        {"string_delete", {kGrin + "abc", 4.0, 1.0}, kGrin + "ab"},
        {"string_delete", {"ab" + kGrin + "c" + kLinearB + "d", 1.0, 1.0}, "b" + kGrin + "c" + kLinearB + "d"},
        {"string_insert", {"Z", kGrin + "ab", 1.0}, "Z" + kGrin + "ab"},
        {"string_insert", {"Z", kGrin + "ab", 4.0}, kGrin + "abZ"},
        {"string_insert", {kGrin, "ab", 2.0}, "a" + kGrin + "b"},
        {"string_replace", {kGrin + "ab", "b", "c"}, kGrin + "ac"},
        {"string_replace_all", {kGrin + "a-b-" + kGrin, "-", "+"}, kGrin + "a+b+" + kGrin},
        {"string_replace_all", {kLinearB + "-é-" + kLinearB, "é", "e"}, kLinearB + "-e-" + kLinearB},
        {"string_replace_all", {kLinearB + "é" + kLinearB, "é", "e"}, kLinearB + "é" + kLinearB},
        {"string_upper", {"x" + kGrin + "ab", }, "X" + kGrin + "aB"},
        {"string_lower", {"X" + kLinearB + "Q" + kGrin + "ZZ"}, "x" + kLinearB + "Q" + kGrin + "Zz"},
        {"string_upper", {"\x80" "a" "\xC3"}, "\x80" "a" "\xC3"},
        {"string_copy", {kGrin + "ab", 1.0, 2.0}, kGrin + "a"},
        {"string_repeat", {kGrin, 2.0}, kGrin + kGrin},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(CallText(c.name, c.args)), Hex(c.expected)) << c.name;
    const struct {
        std::string text;
        double length;
    } counts[] = {{kGrin, 2}, {kGrin + "ab", 3}, {"ab" + kGrin, 4}, {std::string("\xE2"), 1}, {"a\xE2\x82", 2}};
    for (const auto& c : counts) EXPECT_EQ(Call("string_length", {c.text}).real, c.length) << Hex(c.text);
    EXPECT_EQ(Call("string_byte_length", {kGrin + "ab"}).real, 6);
    EXPECT_EQ(m_errors.Logged(), "");
}

// The byte built-ins measure a long string once and keep the measure for
// the next call with the same string. Each string is still measured by
// its own bytes: one of the same length made in the place of a freed one,
// holding a zero byte, stops there as strlen does, and one without
// reaches its end.
TEST_F(StringBuiltins, ByteBuiltinsMeasureEveryLongStringByItsOwnBytes)
{
    std::string plain(1000, 'a');
    plain[998] = 'b';
    std::string zeroInside = plain;
    zeroInside[400] = '\0';
    zeroInside[399] = 'c';
    const struct {
        const std::string* text;
        double length, at400, at999;
    } strings[] = {{&plain, 1000, 'a', 'b'}, {&zeroInside, 400, 'c', 'c'}, {&plain, 1000, 'a', 'b'}};
    for (const auto& c : strings) {
        ScriptValue args[2];
        ScriptValue_SetStringBytes(&args[0], c.text->data(), c.text->size());
        ScriptValue result;
        F_StringByteLength(&result, nullptr, nullptr, 1, args);
        EXPECT_EQ(result.real, c.length);
        for (const auto& [index, expected] : {std::pair{400.0, c.at400}, std::pair{999.0, c.at999}}) {
            args[1] = ScriptValue::FromReal(index);
            F_StringByteAt(&result, nullptr, nullptr, 2, args);
            EXPECT_EQ(result.real, expected) << c.length << " at " << index;
        }
        ScriptValue_Free(&args[0]);
    }
    String_Reset();
}

// The interpreter's fast forms of string_byte_at and string give what the
// built-ins give for the arguments they take, and decline every other
// argument, which the built-ins' getters read and report: positions just
// outside int32, NaN, an int64, a text, a string without a text.
TEST_F(StringBuiltins, FastFormsMatchTheBuiltinsAndDeclineWhatTheGettersRead)
{
    const auto Describe = [](const ScriptValue& v) {
        char line[64];
        snprintf(line, sizeof line, "kind %u %.17g", v.Kind(), v.real);
        const char* t = ScriptValue_GetText(&v);
        return v.Kind() == KIND_STRING ? std::string("string ") + (t != nullptr ? t : "(none)") : std::string(line);
    };
    Math_InitFunctions();
    ASSERT_EQ(Code_Function_FastForm(F_StringByteAt, 2), String_ByteAtFast);
    ASSERT_EQ(Code_Function_FastForm(F_String, 1), F_StringFast);
    const auto text = [](const char* t) {
        ScriptValue v;
        ScriptValue_SetString(&v, t);
        return v;
    };
    ScriptValue noText;
    noText.kind = KIND_STRING;
    noText.str = nullptr;
    // For a declined call, what the built-in gives through its getters (-1:
    // not run here, as its getter reports).
    const struct {
        ScriptValue source;
        ScriptValue position;
        bool taken;
        double declined = -1;
    } byteCases[] = {
        {text("h\xC3\xA9llo"), ScriptValue::FromReal(2.0), true},
        {text("h\xC3\xA9llo"), ScriptValue::FromReal(0.0), true},
        {text("h\xC3\xA9llo"), ScriptValue::FromReal(99.0), true},
        {text("h\xC3\xA9llo"), ScriptValue::FromReal(-1.5), true},
        {text("h\xC3\xA9llo"), ScriptValue::FromReal(2.9), true},
        {text("h\xC3\xA9llo"), ScriptValue::FromReal(2147483647.0), true},
        {text("h\xC3\xA9llo"), ScriptValue::FromReal(-2147483648.0), true},
        {text("h\xC3\xA9llo"), ScriptValue::FromInt32(3), true},
        {text("h\xC3\xA9llo"), ScriptValue::FromInt32(-7), true},
        {text("h\xC3\xA9llo"), ScriptValue::FromInt32(INT32_MAX), true},
        {text(""), ScriptValue::FromReal(1.0), true},
        {text("h\xC3\xA9llo"), ScriptValue::FromReal(2147483648.0), false, 0x68},
        {text("h\xC3\xA9llo"), ScriptValue::FromReal(-2147483649.0), false, 'o'},
        {text("h\xC3\xA9llo"), ScriptValue::FromReal(kNaN), false, 0x68},
        {text("h\xC3\xA9llo"), ScriptValue::FromInt64(3), false, 0xA9},
        {text("h\xC3\xA9llo"), ScriptValue::FromBool(true), false, 0x68},
        {text("h\xC3\xA9llo"), text("2"), false},
        {ScriptValue::FromReal(12345.0), ScriptValue::FromReal(2.0), false, '2'},
        {noText, ScriptValue::FromReal(1.0), false, 0},
    };
    for (const auto& c : byteCases) {
        ScriptValue args[2] = {c.source, c.position};
        const std::string label = Describe(args[0]) + " at " + Describe(args[1]);
        ScriptValue fast = ScriptValue::FromReal(-1);
        EXPECT_EQ(String_ByteAtFast(&fast, args), c.taken) << label;
        if (!c.taken) {
            EXPECT_EQ(Describe(fast), "kind 0 -1") << label << ": a declined call changes nothing";
            if (c.declined >= 0) {
                ScriptValue general;
                F_StringByteAt(&general, nullptr, nullptr, 2, args);
                EXPECT_EQ(general.real, c.declined) << label;
            }
            continue;
        }
        ScriptValue general;
        F_StringByteAt(&general, nullptr, nullptr, 2, args);
        EXPECT_EQ(Describe(fast), Describe(general)) << label;
        EXPECT_EQ(fast.flags, 0u) << label;
    }
    // A long string read again and again takes the measure kept for it,
    // which stops at a zero byte inside it as strlen does; another string
    // of the same length is measured by its own bytes.
    std::string zeroInside(1000, 'a');
    zeroInside[300] = '\0';
    zeroInside[299] = 'z';
    const std::string plain(1000, 'b');
    const std::string* const order[] = {&zeroInside, &zeroInside, &plain, &plain, &zeroInside};
    for (const std::string* bytes : order) {
        ScriptValue args[2];
        ScriptValue_SetStringBytes(&args[0], bytes->data(), bytes->size());
        for (const auto& [position, expected] : {std::pair{300.0, (*bytes)[299]}, std::pair{999.0, (*bytes)[998]}}) {
            args[1] = ScriptValue::FromReal(position);
            for (int32_t repeat = 0; repeat < 2; ++repeat) {
                ScriptValue fast;
                ASSERT_TRUE(String_ByteAtFast(&fast, args));
                EXPECT_EQ(fast.real, double(bytes == &plain || position < 999 ? expected : 'z')) << position;
            }
        }
        ScriptValue_Free(&args[0]);
    }
    EXPECT_EQ(m_errors.Logged(), "") << "a fast form reports nothing";
    // string's fast form writes a number's text as values are written.
    for (const ScriptValue& value :
         {ScriptValue::FromReal(-0.0), ScriptValue::FromReal(kNaN), ScriptValue::FromReal(-kInf),
          ScriptValue::FromReal(1e300), ScriptValue::FromReal(-3.0), ScriptValue::FromReal(2.5),
          ScriptValue::FromReal(99.0), ScriptValue::FromReal(-2147483649.0), ScriptValue::FromInt32(INT32_MIN),
          ScriptValue::FromInt64(INT64_MIN), ScriptValue::FromBool(true)}) {
        ScriptValue fast;
        ASSERT_TRUE(F_StringFast(&fast, &value)) << Describe(value);
        TextBuffer written{nullptr, 0, 0};
        TextBuffer_AppendValue(&written, &value);
        EXPECT_STREQ(ScriptValue_GetText(&fast), written.chars) << Describe(value);
        TextBuffer_Free(&written);
    }
    for (const ScriptValue& value : {text("7"), ScriptValue(), ScriptValue::Unset()}) {
        ScriptValue fast = ScriptValue::FromReal(-1);
        EXPECT_FALSE(F_StringFast(&fast, &value)) << Describe(value);
        EXPECT_EQ(Describe(fast), "kind 0 -1");
    }
    String_Reset();
}

// ================================================================ errors

TEST_F(StringBuiltins, SetByteAtReportsAnIndexOutsideTheTextAndChangesNothing)
{
    const struct {
        double index;
        double byte;
        const char* expected;
        bool reports;
    } cases[] = {
        {4, 65, "abc", true}, {0, 65, "abc", true}, {-3, 65, "abc", true}, {1, 65, "Abc", false},
        {3, 0x144, "abD", false}, {2, 0, "a", false}, {2, 0xE9, "a\xE9" "c", false},
    };
    for (const auto& c : cases) {
        const size_t before = m_errors.Logged().size();
        EXPECT_EQ(Hex(CallText("string_set_byte_at", {"abc", c.index, c.byte})), Hex(c.expected)) << c.index;
        const std::string reported = m_errors.Logged().substr(before);
        EXPECT_EQ(reported.find("string_set_byte_at : index beyond end of string") != std::string::npos, c.reports)
            << c.index << ": " << reported;
    }
    EXPECT_EQ(CallText("string_set_byte_at", {"", 1.0, 65.0}), "");
}

// Under the sanitizers: a result past 2^31 - 1 bytes is refused before
// anything is allocated, and a smaller one is built whole.
TEST_F(StringBuiltins, RepeatRefusesAResultPastTheStringLimit)
{
    EXPECT_EQ(CallText("string_repeat", {"ab", 1073741824.0}), "");
    EXPECT_NE(m_errors.Logged().find("string_repeat : result too large"), std::string::npos) << m_errors.Logged();
    EXPECT_FALSE(Error_Quitting) << "not fatal";

    const size_t before = m_errors.Logged().size();
    const std::string repeated = CallText("string_repeat", {"xyz", 100001.0});
    EXPECT_EQ(m_errors.Logged().size(), before);
    ASSERT_EQ(repeated.size(), 300003u);
    EXPECT_EQ(repeated.find_first_not_of("xyz"), std::string::npos);
    EXPECT_EQ(repeated.substr(300000), "xyz");
    EXPECT_EQ(repeated.find("xyzxyz", 299994), 299994u);
}

// ==================================================== case and locale

// The case built-ins run in a child process whose environment names the
// locale, since they read it from the environment; the child prints the
// lower and upper forms of each text, the process locale afterwards and
// whether a process locale other than "C" survived a call.
const char* const kCaseTexts[] = {"ÀB", "héllo ÉCOLE", "ΑΒΓ δεζ", "日本語 ABC xyz", "Straße", "ÿ Ÿ", "Ωmega ω"};
constexpr const char* kCaseOutVariable = "ZQ_TEST_CASE_OUT";

TEST_F(StringBuiltins, DISABLED_CaseBuiltinsInAChildProcess)
{
    const char* path = getenv(kCaseOutVariable);
    ASSERT_NE(path, nullptr) << "started by CaseBuiltinsFollowTheEnvironmentsLocaleOnThisThreadOnly";
    std::ofstream out(path, std::ios::binary);
    for (const char* text : kCaseTexts)
        out << Hex(CallText("string_lower", {text})) << " " << Hex(CallText("string_upper", {text})) << "\n";
    out << "locale " << setlocale(LC_ALL, nullptr) << "\n";
    // A process locale other than "C" is left as it was, too.
    ASSERT_NE(setlocale(LC_COLLATE, "C.UTF-8"), nullptr);
    const std::string mixed = setlocale(LC_ALL, nullptr);
    CallText("string_upper", {"x"});
    out << (setlocale(LC_ALL, nullptr) == mixed ? "process locale kept" : "process locale changed") << "\n";
    const std::string lowerPieces = CallText("string_lower", {kLinearB + "Q"});
    out << (lowerPieces == kLinearB + "Q" ? "pieces kept" : "pieces changed: " + Hex(lowerPieces)) << "\n";
}

// The case built-ins take the user's locale for their own call only: the
// calling thread has its locale back after each.
TEST_F(StringBuiltins, CaseBuiltinsGiveTheThreadItsLocaleBack)
{
    const locale_t before = uselocale(locale_t(0));
    for (const char* name : {"string_upper", "string_lower"}) {
        CallText(name, {"Ab"});
        EXPECT_EQ(uselocale(locale_t(0)), before) << name;
    }
}

// Python's one-character case mappings are the locale's for these texts;
// under "C" only A to Z map. The first line of the input names the locale.
constexpr const char* kCaseModel = R"(
import sys
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
ascii_only = lines[0] == 'C'
def one(c, f):
    m = f(c)
    return m if len(m) == 1 and (c.isascii() or not ascii_only) else c
for line in lines[1:-1]:
    lower = ''.join(one(c, str.lower) for c in line)
    upper = ''.join(one(c, str.upper) for c in line)
    print(lower.encode().hex(), upper.encode().hex())
)";

std::string RunCaseChild(const char* locale)
{
    CTempDir dir;
    const std::string outPath = dir.File("case.txt");
    std::vector<std::string> environment = {std::string("LC_ALL=") + locale,
                                            std::string(kCaseOutVariable) + "=" + outPath};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string setting = *entry;
        if (setting.rfind("LC_", 0) != 0 && setting.rfind("LANG=", 0) != 0) environment.push_back(setting);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=StringBuiltins.DISABLED_CaseBuiltinsInAChildProcess";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << locale << ": " << status;
    return ReadWholeFile(outPath);
}

TEST_F(StringBuiltins, CaseBuiltinsFollowTheEnvironmentsLocaleOnThisThreadOnly)
{
    for (const char* locale : {"C.UTF-8", "C"}) {
        const std::vector<std::string> got = Lines(RunCaseChild(locale));
        ASSERT_EQ(got.size(), std::size(kCaseTexts) + 3) << locale;
        std::string input = std::string(locale) + "\n";
        for (const char* text : kCaseTexts) input += std::string(text) + "\n";
        std::string out;
        ASSERT_TRUE(Oracle_RunPython(kCaseModel, input, &out)) << out;
        const std::vector<std::string> expected = Lines(out);
        ASSERT_EQ(expected.size(), std::size(kCaseTexts));
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << locale << ": " << kCaseTexts[i];
        EXPECT_EQ(got[std::size(kCaseTexts)], "locale C") << "the process locale stays C";
        EXPECT_EQ(got[std::size(kCaseTexts) + 1], "process locale kept");
        EXPECT_EQ(got[std::size(kCaseTexts) + 2], "pieces kept");
        const std::string agrave = std::string(locale) == "C" ? "\xC3\x80" "b" : "\xC3\xA0" "b";
        EXPECT_EQ(got[0].substr(0, got[0].find(' ')), Hex(agrave)) << locale << ": string_lower of ÀB";
    }
    // And in this process, whatever its environment: nothing changes the
    // process locale.
    const std::string before = setlocale(LC_ALL, nullptr);
    EXPECT_EQ(CallText("string_upper", {"abc"}), "ABC");
    EXPECT_EQ(CallText("string_lower", {"ABC"}), "abc");
    EXPECT_EQ(setlocale(LC_ALL, nullptr), before);
}

}  // namespace
