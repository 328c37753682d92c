// The skeletal runtime's JSON tree reader: trees of texts that Python's own
// json module also reads come out alike, value for value; the typed getters
// and their defaults; escapes; the leniencies (any-case keys, unterminated
// strings, text after the root); and the bounds that keep hostile text from
// reading past its end or exhausting the stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Runtime/Json.h"
#include "support/Oracle.h"

namespace {

std::string Hex(const char* text)
{
    std::string out;
    char digits[3];
    for (const char* p = text; *p != 0; ++p) {
        snprintf(digits, sizeof digits, "%02x", unsigned(uint8_t(*p)));
        out += digits;
    }
    return out;
}

// The tree in the form the Python oracle below prints: strings and keys as
// hex bytes, numbers as their float (nine digits) and truncated int.
std::string Canonical(const Json* node)
{
    char number[48];
    switch (node->type) {
    case JSON_NULL: return "n";
    case JSON_TRUE: return "t";
    case JSON_FALSE: return "f";
    case JSON_NUMBER:
        snprintf(number, sizeof number, "#%.9g/%d", double(node->valueFloat), node->valueInt);
        return number;
    case JSON_STRING: return "s" + Hex(node->valueString);
    default: break;
    }
    std::string out = node->type == JSON_ARRAY ? "[" : "{";
    int32_t count = 0;
    for (const Json* child = node->child; child != nullptr; child = child->next, ++count) {
        if (count > 0) out += ",";
        if (node->type == JSON_OBJECT) out += Hex(child->name) + ":";
        out += Canonical(child);
    }
    EXPECT_EQ(count, node->size);
    return out + (node->type == JSON_ARRAY ? "]" : "}");
}

const char* const kOracle = R"(
import json, struct, sys
def f32(value):
    return struct.unpack('<f', struct.pack('<f', float(value)))[0]
def truncated(value):
    value = f32(value)
    if value != value: return 0
    if abs(value) == float('inf'): return 2**31 - 1 if value > 0 else -2**31
    return max(-2**31, min(2**31 - 1, int(value)))
def canonical(value):
    if value is None: return 'n'
    if value is True: return 't'
    if value is False: return 'f'
    if isinstance(value, (int, float)): return '#%.9g/%d' % (f32(value), truncated(value))
    if isinstance(value, str): return 's' + value.encode('utf-8').hex()
    if isinstance(value, list): return '[' + ','.join(canonical(v) for v in value) + ']'
    return '{' + ','.join(k.encode('utf-8').hex() + ':' + canonical(v) for k, v in value[0]) + '}'
for text in open(sys.argv[1], 'rb').read().split(b'\0'):
    print(canonical(json.loads(text.decode('utf-8'), object_pairs_hook=lambda pairs: (pairs,))))
)";

// A copy of the text in a block of exactly its length and terminator, so a
// read past the end is a read outside the block.
std::unique_ptr<char[]> ExactCopy(const std::string& text)
{
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

struct STree {
    explicit STree(const char* text) : root(Json_Create(text)) {}
    ~STree() { Json_Dispose(root); }
    Json* root;
};

} // namespace

TEST(SkeletonJsonTree, TextsPythonAlsoReadsComeOutValueForValue)
{
    const std::vector<std::string> texts = {
        R"({"bones":[{"name":"root","x":1.5,"y":-2.25},{"name":"b\u00e9","parent":"root"}],"n":null,"t":true,"f":false})",
        "[1, -2.5e3, 0.1, 1E2, 123456789, 16777217, 3.4028235e38, 2.9, -2.9, 1e-3, 7E-1]",
        R"("esc \" \\ \/ \b\f\n\r\t end")",
        R"(["\u20AC\uD83D\uDE00\u0041", "caf\u00c9", "\u07FF\u0800"])",
        " \t\r\n [ [ ] , { } , [ [ 1 ] ] , { \"k\" : { \"m\" : [ ] } } ] ",
        R"({"a":1,"A":2,"a":3,"":""})",
        "[]", "{}", "0", "\"\"", "-0.0",
    };
    std::string input;
    for (const std::string& text : texts) input += text + std::string(1, '\0');
    input.pop_back();
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(kOracle, input, &expected)) << expected;

    std::string actual;
    for (const std::string& text : texts) {
        STree tree(text.c_str());
        ASSERT_NE(tree.root, nullptr) << text;
        EXPECT_EQ(Json_GetError(), nullptr);
        actual += Canonical(tree.root) + "\n";
    }
    EXPECT_EQ(actual, expected);
}

TEST(SkeletonJsonTree, GettersFindKeysInAnyCaseAndFallBackOnlyWhenTheMemberIsMissing)
{
    STree tree(R"({"Bones":[1,2],"count":2.9,"neg":-2.9,"on":true,"off":false,"name":"x","n":7,"none":null})");
    ASSERT_NE(tree.root, nullptr);
    Json* root = tree.root;
    EXPECT_EQ(Json_GetItem(root, "bones"), root->child);
    EXPECT_EQ(Json_GetItem(root, "BONES"), root->child);
    EXPECT_EQ(Json_GetItem(root, "bone"), nullptr);
    EXPECT_EQ(Json_GetItem(root, nullptr), nullptr) << "every member has a name";
    EXPECT_EQ(Json_GetItem(root->child, nullptr), root->child->child) << "array elements have none";
    EXPECT_EQ(Json_GetItem(root->child->child, "x"), nullptr) << "a number has no children";

    EXPECT_EQ(Json_GetInt(root, "count", 9), 2);
    EXPECT_EQ(Json_GetInt(root, "neg", 9), -2);
    EXPECT_FLOAT_EQ(Json_GetFloat(root, "neg", 9), -2.9f);
    EXPECT_EQ(Json_GetInt(root, "on", 9), 1);
    EXPECT_EQ(Json_GetFloat(root, "on", 9), 0.0f);
    EXPECT_EQ(Json_GetInt(root, "off", 9), 0);
    EXPECT_EQ(Json_GetInt(root, "missing", 9), 9);
    EXPECT_EQ(Json_GetFloat(root, "missing", 1.5f), 1.5f);
    EXPECT_STREQ(Json_GetString(root, "NAME", "d"), "x");
    EXPECT_EQ(Json_GetString(root, "n", "d"), nullptr) << "a number is no string, and no default either";
    EXPECT_EQ(Json_GetString(root, "none", "d"), nullptr);
    EXPECT_STREQ(Json_GetString(root, "missing", "d"), "d");
}

TEST(SkeletonJsonTree, UnicodeEscapesBecomeUtf8AndBrokenSurrogatesNothing)
{
    struct SCase {
        const char* text;
        const char* bytes;
    } cases[] = {
        {R"("\u00E9")", "\xC3\xA9"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("a\uDC00b")", "ab"},
        {R"("a\u0000b")", "ab"},
        {R"("a\uD83Db")", "ab"},
        {R"("a\uD83D\u0041b")", "ab"},
        {R"("\u7" tail")", "\x07" "ail"},
        {R"("\q\"")", "q\""},
    };
    for (const SCase& c : cases) {
        STree tree(c.text);
        ASSERT_NE(tree.root, nullptr) << c.text;
        EXPECT_EQ(tree.root->type, JSON_STRING);
        EXPECT_STREQ(tree.root->valueString, c.bytes) << c.text;
    }
}

TEST(SkeletonJsonTree, LenientFormsReadAndBrokenOnesFailWhereTheyBreak)
{
    {
        STree tree("\"unterminated");
        ASSERT_NE(tree.root, nullptr);
        EXPECT_STREQ(tree.root->valueString, "unterminated");
    }
    {
        STree tree("[1] and then {garbage");
        ASSERT_NE(tree.root, nullptr);
        EXPECT_EQ(tree.root->size, 1);
    }
    struct SCase {
        const char* text;
        size_t failsAt;
    } cases[] = {
        {"[1 2]", 3},   {"[1,]", 3},      {"{\"a\" 1}", 5}, {"{1:2}", 1},  {"[-]", 1},   {"nul", 0},
        {"[\"a", 3},    {"", 0},          {"{\"a\":}", 5},  {"[true,x]", 6}, {"   ", 3},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Json_Create(c.text), nullptr) << c.text;
        EXPECT_EQ(Json_GetError(), c.text + c.failsAt) << c.text;
    }
    EXPECT_EQ(Json_Create(nullptr), nullptr);
    EXPECT_EQ(Json_GetError(), nullptr);
    STree good("[1]");
    EXPECT_EQ(Json_GetError(), nullptr) << "a parse that succeeds clears the position";
}

// Mended: an escape cut off by the end of the text ends the string there
// instead of being read past the end.
TEST(SkeletonJsonTree, AnEscapeCutByTheEndOfTheTextEndsTheString)
{
    struct SCase {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"\"ab\\", "ab"},
        {"\"ab\\u12", "ab"},
        {"\"ab\\u", "ab"},
        {"\"x\\uD83D", "x"},
        {"\"x\\uD83D\\", "x"},
        {"\"x\\uD83D\\uDE0", "x"},
        {"\"\\u00e9\\u00", "\xC3\xA9"},
    };
    for (const SCase& c : cases) {
        auto text = ExactCopy(c.text);
        STree tree(text.get());
        ASSERT_NE(tree.root, nullptr) << c.text;
        EXPECT_STREQ(tree.root->valueString, c.bytes) << c.text;
    }
    for (const char* broken : {"[\"a\\", "{\"k\\u00", "{\"k\":\"v\\"}) {
        auto text = ExactCopy(broken);
        EXPECT_EQ(Json_Create(text.get()), nullptr) << broken;
        EXPECT_EQ(Json_GetError(), text.get() + strlen(broken)) << broken;
    }
}

// Mended: nesting is held to 512 levels; deeper text fails at the byte that
// opens one level too many, so no text can exhaust the stack.
TEST(SkeletonJsonTree, NestingDeeperThan512FailsAtTheByteThatOpensIt)
{
    const std::string deepest = std::string(512, '[') + std::string(512, ']');
    STree tree(deepest.c_str());
    ASSERT_NE(tree.root, nullptr);
    const Json* node = tree.root;
    int32_t depth = 0;
    for (; node->child != nullptr; node = node->child) ++depth;
    EXPECT_EQ(depth, 511);

    for (const std::string& text : {std::string(513, '[') + std::string(513, ']'), std::string(100000, '[')}) {
        EXPECT_EQ(Json_Create(text.c_str()), nullptr);
        EXPECT_EQ(Json_GetError(), text.c_str() + 512);
    }
    std::string objects;
    for (int i = 0; i < 513; ++i) objects += "{\"k\":";
    EXPECT_EQ(Json_Create(objects.c_str()), nullptr);
    EXPECT_EQ(Json_GetError(), objects.c_str() + 512 * 5);
}

// Mended: a number beyond the int range (or no number at all) no longer
// converts out of range; its int is held to the range, NaN's is 0.
TEST(SkeletonJsonTree, NumbersOutsideTheIntRangeHoldTheirIntToIt)
{
    STree numbers("[1e39, -inf, -nan, 3e9, -3e9, 0x10, 2147483520]");
    ASSERT_NE(numbers.root, nullptr);
    const int32_t expected[] = {INT32_MAX, INT32_MIN, 0, INT32_MAX, INT32_MIN, 16, 2147483520};
    const Json* item = numbers.root->child;
    for (int32_t value : expected) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->valueInt, value);
        item = item->next;
    }
}
