// The character model's decode and encode: every code below 0x10000 (but
// the surrogates, which UTF-8 does not carry) encodes as Python's UTF-8
// codec does and decodes back; a character cut short by the terminator
// stops there.
#include "Support/UTF8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Oracle.h"

TEST(UTF8, EveryCodeEncodesAsPythonAndDecodesBack)
{
    std::vector<char> text(3 * 0x10000 + 1);
    char* cursor = text.data();
    for (uint32_t code = 1; code < 0x10000; ++code)
        if (code < 0xD800 || code > 0xDFFF) UTF8_EncodeChar(&cursor, code);
    *cursor = '\0';
    const std::string encoded(text.data(), cursor);

    std::string expected;
    ASSERT_TRUE(Oracle_RunPython("print(''.join(chr(c) for c in range(1, 0x10000) if not 0xD800 <= c <= 0xDFFF)"
                                 ".encode('utf-8').hex())",
                                 "", &expected))
        << expected;
    std::string hex;
    for (unsigned char c : encoded) {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    EXPECT_EQ(hex + "\n", expected);

    const char* read = text.data();
    for (uint32_t code = 1; code < 0x10000; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        ASSERT_EQ(UTF8_DecodeChar(&read), code);
    }
    EXPECT_EQ(UTF8_DecodeChar(&read), 0u);
    EXPECT_EQ(read, cursor) << "the terminator is not stepped over";
}

TEST(UTF8, CharacterCutShortStopsAtTheTerminator)
{
    struct SCase {
        const char* text;
        uint32_t code;
        size_t advance;
    };
    const SCase cases[] = {
        {"\xC3", 0x03, 1},          // two-byte lead alone: its five bits
        {"\xE2\x96", 0x96, 2},    // three-byte lead and one more: 0x2 << 6 | 0x16
        {"A", 'A', 1},
        {"", 0, 0},
    };
    for (const SCase& c : cases) {
        const char* cursor = c.text;
        EXPECT_EQ(UTF8_DecodeChar(&cursor), c.code) << c.text;
        EXPECT_EQ(size_t(cursor - c.text), c.advance) << c.text;
        EXPECT_EQ(UTF8_Length(c.text), c.advance == 0 ? 0 : 1);
    }
}
