// The character model's decode and encode: every code below 0x10000 (but
// the surrogates, which UTF-8 does not carry) encodes as Python's UTF-8
// codec does and decodes back; a character cut short by the terminator
// stops there. The counting, comparing and searching helpers answer as a
// Python model of the 16-bit character rule does, over texts held in
// heap blocks of exactly their size, so that a read past a terminator is
// caught by the address sanitizer.
#include "Support/UTF8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/MemoryManager.h"
#include "Support/oracles/OracleRecords.h"
#include "support/Oracle.h"

TEST(UTF8, EveryCodeEncodesAsPythonAndDecodesBack)
{
    // Codes below 0x10000 take at most three bytes each, so three bytes per code and one for the
    // terminator hold the whole run.
    std::vector<char> text(3 * 0x10000 + 1);
    char* cursor = text.data();
    // Code 0 is left out because its zero byte would read as the terminator when the same text is
    // decoded below.
    for (uint32_t code = 1; code < 0x10000; ++code)
        if (code < 0xD800 || code > 0xDFFF) UTF8_EncodeChar(&cursor, code);
    *cursor = '\0';
    // The length comes from the cursor, so the comparison covers exactly the bytes the encoder
    // wrote.
    const std::string encoded(text.data(), cursor);

    std::string expected;
    ASSERT_TRUE(Oracle_RunPython("print(''.join(chr(c) for c in range(1, 0x10000) if not 0xD800 <= c <= 0xDFFF)"
                                 ".encode('utf-8').hex())",
                                 "", &expected))
        << expected;
    std::string hex;
    // The bytes are read as unsigned so that both halves index the digit table within 0 to 15:
    // 0xC3 gives 12 and 3, "c3". A negative char would index before the table. Lower case digits
    // match Python's hex().
    for (unsigned char c : encoded) {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    // Python's print ends its output with a line break, hence the one added here.
    EXPECT_EQ(hex + "\n", expected);

    // The codes are read back from one continuous text, so a decode that advances by too few or
    // too many bytes also spoils the characters after it. The assertion stops at the first
    // mismatch.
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
        // A character cut short still counts as one. Only the empty text, where the decode does
        // not advance, has length 0.
        EXPECT_EQ(UTF8_Length(c.text), c.advance == 0 ? 0 : 1);
    }
}

namespace {

// A text in a heap block of exactly its bytes and terminator.
std::unique_ptr<char[]> Exact(const std::string& text)
{
    std::unique_ptr<char[]> block(new char[text.size() + 1]);
    // The copy takes size() + 1 bytes, terminator included, and leaves no slack after it.
    memcpy(block.get(), text.c_str(), text.size() + 1);
    return block;
}

std::string Hex(const char* text)
{
    std::string hex;
    for (const char* c = text; *c != '\0'; ++c) {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[uint8_t(*c) >> 4];
        hex += kDigits[uint8_t(*c) & 15];
    }
    return hex;
}

// Gives a byte offset, or -1 when nothing was found. In "h\xC3\xA9llo" the text "lo" is at byte 4,
// though "indexof", which counts characters, answers 3.
std::string Offset(const char* found, const char* text) { return std::to_string(found != nullptr ? found - text : -1); }

// What the fields mean depends on the helper: "find" looks for b in a, "lastof" takes the two
// bytes of b as the characters to look for, "encode" reads a as a decimal code, and only
// "comparen" uses n.
struct SHelperCase {
    const char* helper;
    std::string a;
    std::string b;
    int32_t n;
    const char* expected;  // the value the rules give by hand, or null
};

// The helper's answer in the model's form.
std::string Answer(const SHelperCase& c)
{
    // Helpers that return a pointer point into this copy, so offsets are measured from a.get() and
    // not from c.a.
    const auto a = Exact(c.a);
    const auto b = Exact(c.b);
    const std::string helper = c.helper;
    if (helper == "length") return std::to_string(UTF8_Length(a.get()));
    if (helper == "decode") {
        const char* cursor = a.get();
        const uint32_t code = UTF8_DecodeChar(&cursor);
        // Peeking must give the same code as decoding. The answer holds the code and the bytes
        // consumed: "\xC3\xA9" gives 3 << 6 | 0x29 = 233 and 2, written "233 2".
        if (UTF8_PeekChar(a.get()) != code) return "peek differs";
        return std::to_string(code) + " " + std::to_string(cursor - a.get());
    }
    if (helper == "compare") return std::to_string(UTF8_Compare(a.get(), b.get()));
    if (helper == "nocase") return std::to_string(UTF8_CompareNoCase(a.get(), b.get()));
    if (helper == "comparen") return std::to_string(UTF8_CompareN(a.get(), b.get(), c.n));
    if (helper == "find") return Offset(UTF8_FindSubstring(a.get(), b.get()), a.get());
    // This helper takes the sought text first and the searched text second, the reverse of
    // UTF8_FindSubstring.
    if (helper == "indexof") return std::to_string(UTF8_IndexOf(b.get(), a.get()));
    if (helper == "lastof") return Offset(UTF8_FindLastOfEither(a.get(), uint8_t(c.b[0]), uint8_t(c.b[1])), a.get());
    if (helper == "ascii") {
        char* ascii = UTF8_ToAscii(a.get());
        // The result is turned into hex before its block goes back to the memory manager. A null
        // result becomes "-", which keeps it apart from an empty text, whose hex is "".
        const std::string answer = ascii != nullptr ? Hex(ascii) : "-";
        MemoryManager_Free(ascii);
        return answer;
    }
    if (helper == "encode") {
        // The zeroed fourth byte ends the text for Hex, as the encoder writes at most three bytes
        // for the codes used here.
        char out[4] = {};
        char* cursor = out;
        UTF8_EncodeChar(&cursor, uint32_t(std::stoul(c.a)));
        return Hex(out);
    }
    return "no helper " + helper;
}

} // namespace

TEST(UTF8, HelpersAnswerAsTheCharacterModel)
{
    const std::string kHello = "h\xC3\xA9llo";
    const std::string kEmoji = "\xF0\x9F\x98\x80";
    // Comparisons answer the difference of the first codes that differ, with 0 for an ended text:
    // "abc" against "ab" gives 99, the code of "c". "A" against "b" without case gives 65 - 98 =
    // -33, from the codes as written. "\xC0\x80" decodes to 0 in mid-text yet does not end the
    // comparison. Code 74565 is 0x12345 and encodes as its low 16 bits, 0x2345.
    const SHelperCase cases[] = {
        {"length", kHello, "", 0, "5"},
        {"decode", kHello.substr(1), "", 0, "233 2"},
        {"length", "ab\xE2", "", 0, "3"},
        {"length", "a\xC3", "", 0, "2"},
        {"decode", "\xE2", "", 0, "2 1"},
        {"length", kEmoji, "", 0, "2"},
        {"length", kEmoji + "ab", "", 0, "3"},
        {"comparen", "abc", "abd", 2, "0"},
        {"comparen", "abc", "abd", 3, "-1"},
        {"comparen", "ab", "ab", 5, "0"},
        {"comparen", "ab", "abc", 5, "-99"},
        {"comparen", "abc", "ab", 5, "99"},
        {"comparen", "x", "y", 0, "0"},
        {"comparen", "x", "y", -3, "0"},
        {"comparen", "a\xE2", "a\xE2\x82", 2, nullptr},
        {"compare", "abc", "ab", 0, "99"},
        {"compare", "ab", "abc", 0, "-99"},
        {"compare", "", "", 0, "0"},
        {"compare", kHello, "h\xC3\xA8llo", 0, "1"},
        {"compare", "\xC0\x80x", "\xC0\x80y", 0, "-1"},
        {"compare", "ab\xE2", "ab\xE2", 0, "0"},
        {"nocase", "File.TXT", "file.txt", 0, "0"},
        {"nocase", "A", "b", 0, "-33"},
        {"nocase", "\xC3\x89", "\xC3\xA9", 0, "-32"},
        {"nocase", "[", "{", 0, "-32"},
        {"nocase", "ABC", "abcd", 0, "-100"},
        {"find", "abc", "", 0, "0"},
        {"find", "", "a", 0, "-1"},
        {"find", kHello, "lo", 0, "4"},
        {"find", "ab", "abc", 0, "-1"},
        {"find", "xx\xE2", "\xE2", 0, nullptr},
        {"indexof", kHello, "lo", 0, "3"},
        {"indexof", kHello, "", 0, "-1"},
        {"indexof", "", "a", 0, "-1"},
        {"indexof", kEmoji + "ab", "b", 0, "2"},
        {"lastof", "a/b\\c.d", "/\\", 0, "3"},
        {"lastof", "a/b/c", "\\/", 0, "3"},
        {"lastof", "file", "..", 0, "-1"},
        {"lastof", "a.b\xE2", "..", 0, "1"},
        {"lastof", "\xC0\xAFx", "//", 0, "0"},
        {"ascii", kHello, "", 0, "686c6c6f"},
        {"ascii", "", "", 0, "-"},
        {"ascii", "\xE2\x82\xAC", "", 0, ""},
        {"encode", "8364", "", 0, "e282ac"},
        {"encode", "127", "", 0, "7f"},
        {"encode", "2047", "", 0, "dfbf"},
        {"encode", "74565", "", 0, "e28d85"},
    };
    std::vector<std::string> records;
    for (const SHelperCase& c : cases) {
        // Each case becomes four records, in the order helper, a, b, n. The model must read them
        // in the same order and print one line per case.
        records.insert(records.end(), {c.helper, c.a, c.b, std::to_string(c.n)});
    }
    std::vector<std::string> model;
    // When the run fails, the list holds Python's complaint as its only line, so model[0] can be
    // printed.
    ASSERT_TRUE(OracleRecords_Run("utf8_model.py", records, &model)) << model[0];
    // Checked before model[i] is used. An empty answer, such as the "ascii" of a lone euro sign,
    // still counts as a line.
    ASSERT_EQ(model.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SHelperCase& c = cases[i];
        const std::string answer = Answer(c);
        EXPECT_EQ(answer, model[i]) << c.helper << " of case " << i;
        // The hand-worked value also guards against the helper and the model sharing the same
        // mistake.
        if (c.expected != nullptr) {
            EXPECT_EQ(answer, c.expected) << c.helper << " of case " << i;
        }
    }
}

TEST(UTF8, NullTextsAndEncodedLengths)
{
    EXPECT_EQ(UTF8_PeekCharSafe(nullptr), 0u);
    EXPECT_EQ(UTF8_IndexOf(nullptr, "a"), -1);
    EXPECT_EQ(UTF8_IndexOf("a", nullptr), -1);
    EXPECT_EQ(UTF8_ToAscii(nullptr), nullptr);

    // The length a writer sizes its block by is what the encoder writes.
    for (uint32_t code = 0; code < 0x10000; ++code) {
        // No terminator is needed because the length is taken from the cursor. Code 0 and the
        // surrogates are included, since only the two lengths have to agree.
        char out[4];
        char* cursor = out;
        UTF8_EncodeChar(&cursor, code);
        ASSERT_EQ(UTF8_EncodedLength(code), cursor - out) << code;
    }

    const auto source = Exact("h\xC3\xA9");
    // The target is one byte longer than the source, so without a copied terminator the last "x"
    // would show up in the comparison.
    const auto copy = Exact("xxxx");
    UTF8_Copy(copy.get(), source.get());
    EXPECT_STREQ(copy.get(), "h\xC3\xA9");
}
