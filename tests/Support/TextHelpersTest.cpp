#include <gtest/gtest.h>

#include "Platform/MemoryManager.h"
#include "Support/RunSwitches.h"
#include "Support/TextHelpers.h"
#include "support/Oracle.h"

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Sets the format switch for one test and puts the old value back.
class CFormatScope {
public:
    explicit CFormatScope(bool newFormat) : m_old(Run_NewFormat) { Run_NewFormat = newFormat; }
    ~CFormatScope() { Run_NewFormat = m_old; }

private:
    bool m_old;
};

struct SHashCase {
    const char* text;
    const char* older;     // the text after the rewrite of an older-format game
    int32_t olderCount;
    int32_t newerCount;    // the text is unchanged in a newer-format game
};

const SHashCase kHashCases[] = {
    {"Hello#World", "Hello\rWorld", 11, 11},
    {"a\\#b", "a#b", 3, 4},
    {"", "", 0, 0},
    {"##", "\r\r", 2, 2},
    {"\\\\#", "\\#", 2, 3},                      // only the backslash before "#" goes
    {"end\\", "end\\", 4, 4},                    // a backslash with nothing after it stays
    {"#\\", "\r\\", 2, 2},
    {"h\xC3\xA9#\xE2\x82\xAC", "h\xC3\xA9\r\xE2\x82\xAC", 4, 4},
    // The 16-bit model reads a four-byte character as three bytes and then
    // its last byte as the lead of a two-byte one, which takes the next
    // byte along. The "#" after it still becomes a line break.
    {"\xF0\x9F\x98\x80#", "\xF0\x9F\x98\x80\r", 2, 2},
    {"\xF0\x9F\x98\x80" "ab", "\xF0\x9F\x98\x80" "ab", 3, 3},
    {"ok\xE2", "ok\xE2", 3, 3},                  // a lead byte cut short by the end
};

} // namespace

TEST(TextHelpers, ConvertHashNewlinesRewritesOlderFormatTexts)
{
    CFormatScope format(false);
    for (const SHashCase& c : kHashCases) {
        std::string text = c.text;
        EXPECT_EQ(String_ConvertHashNewlines(text.data()), c.olderCount) << c.text;
        EXPECT_STREQ(text.c_str(), c.older) << c.text;
    }
    EXPECT_EQ(String_ConvertHashNewlines(nullptr), 0);
}

TEST(TextHelpers, ConvertHashNewlinesLeavesNewerFormatTextsAlone)
{
    CFormatScope format(true);
    for (const SHashCase& c : kHashCases) {
        std::string text = c.text;
        EXPECT_EQ(String_ConvertHashNewlines(text.data()), c.newerCount) << c.text;
        EXPECT_STREQ(text.c_str(), c.text);
    }
    EXPECT_EQ(String_ConvertHashNewlines(nullptr), 0);
}

TEST(TextHelpers, IntToStringCases)
{
    struct SCase {
        int32_t value;
        int32_t base;
        const char* text;
    };
    static const SCase kCases[] = {
        {255, 16, "ff"},
        {-10, 2, "-1010"},
        {0, 10, "0"},
        {0, 2, "0"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MIN, 2, "-10000000000000000000000000000000"},
        {INT_MIN, 36, "-zik0zk"},
        {INT_MAX, 2, "1111111111111111111111111111111"},
        {INT_MAX, 36, "zik0zj"},
        {-1, 36, "-1"},
        {35, 36, "z"},
        {5, 37, ""},
        {5, 1, ""},
        {5, 0, ""},
        {5, -16, ""},
    };
    for (const SCase& c : kCases) {
        char buffer[kIntToStringBufferSize];
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(Common_IntToString(c.value, buffer, c.base), buffer);
        EXPECT_STREQ(buffer, c.text) << c.value << " base " << c.base;
    }
    EXPECT_EQ(Common_IntToString(1, nullptr, 10), nullptr);
}

// Random values in every base, read back by Python's own integer parser;
// each text must also be in the canonical form (lower case, no leading
// zeros) and stay inside the documented buffer size.
TEST(TextHelpers, IntToStringAgreesWithPythonInEveryBase)
{
    std::mt19937 generator(20240611);
    std::uniform_int_distribution<int32_t> anyValue(INT_MIN, INT_MAX);
    std::string lines;
    for (int32_t base = 2; base <= 36; ++base) {
        const int32_t extremes[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, base - 1, base, INT_MAX};
        std::vector<int32_t> values(std::begin(extremes), std::end(extremes));
        for (int i = 0; i < 40; ++i) values.push_back(anyValue(generator));
        for (int32_t value : values) {
            char buffer[kIntToStringBufferSize + 8];
            memset(buffer, 0x7E, sizeof buffer);
            Common_IntToString(value, buffer, base);
            size_t used = strlen(buffer) + 1;
            ASSERT_LE(used, kIntToStringBufferSize);
            for (size_t i = used; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7E);
            lines += std::to_string(value) + " " + std::to_string(base) + " " + buffer + "\n";
        }
    }
    const std::string script = R"PY(
import sys
digits = "0123456789abcdefghijklmnopqrstuvwxyz"
def canonical(value, base):
    if value == 0:
        return "0"
    sign, value, text = ("-" if value < 0 else ""), abs(value), ""
    while value:
        text = digits[value % base] + text
        value //= base
    return sign + text
bad = []
for line in open(sys.argv[1]).read().splitlines():
    value, base, text = line.split(" ")
    value, base = int(value), int(base)
    if int(text, base) != value or text != canonical(value, base):
        bad.append(line)
print("\n".join(bad) if bad else "ok")
)PY";
    std::string answer;
    ASSERT_TRUE(Oracle_RunPython(script, lines, &answer)) << answer;
    EXPECT_EQ(answer, "ok\n");
}

TEST(TextHelpers, LengthNStopsAtZeroOrAtN)
{
    struct SCase {
        const char* bytes;
        int32_t n;
        int32_t length;
    };
    static const SCase kCases[] = {
        {"abc\0def", 7, 3},
        {"abcdef", 2, 2},
        {"abc", 3, 3},                 // no zero among the first 3 bytes
        {"\0abc", 4, 0},
        {"abc", 0, 0},
        {"abc", -5, 0},
        {nullptr, 10, 0},
    };
    for (const SCase& c : kCases) EXPECT_EQ(String_LengthN(c.bytes, c.n), c.length) << c.n;
}

TEST(TextHelpers, FreeBlockReturnsTheBlockToTheManager)
{
    int64_t before = MemoryManager_BlockCount();
    void* block = MemoryManager_Alloc(4096, __FILE__, __LINE__, true);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemoryManager_BlockCount(), before + 1);
    Code_FreeBlock(block);
    EXPECT_EQ(MemoryManager_BlockCount(), before);
    Code_FreeBlock(nullptr);
}
