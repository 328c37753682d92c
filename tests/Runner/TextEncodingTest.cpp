// Base64 and URL escaping against Python's base64 and urllib.parse.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Platform/MemoryManager.h"
#include "Support/TextEncoding.h"
#include "Support/oracles/OracleRecords.h"

namespace {

std::string AllNonZeroBytes()
{
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes.push_back(char(b));
    return bytes;
}

std::string RandomText(size_t count)
{
    std::mt19937 generator(77);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = char(1 + generator() % 255);
    return bytes;
}

// Texts with no zero byte, so URL escaping sees all of each; lengths 1 to 6
// cover every Base64 tail.
std::vector<std::string> EncodingInputs()
{
    return {"f", "fo", "foo", "foob", "fooba", "foobar",
            "keep -._~ escape +/?&=%# \t\r\n",
            "na\xC3\xAFve caf\xC3\xA9 \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC",
            AllNonZeroBytes(),
            RandomText(5000)};
}

std::string Encode(const std::string& bytes)
{
    // Exactly the room the caller must give, so a write past it is caught.
    std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1, '\x7F');
    Base64_Encode(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), out.data());
    EXPECT_EQ(out.back(), '\0');
    return out.data();
}

// The bytes Base64_Decode writes into a 16-byte area, found by the marker
// bytes it leaves alone.
std::vector<uint8_t> Decode(const char* text, int32_t capacity, bool terminate)
{
    constexpr uint8_t kUntouched = 0xEE;
    std::vector<uint8_t> out(16, kUntouched);
    Base64_Decode(text, capacity, out.data(), terminate);
    size_t used = out.size();
    while (used > 0 && out[used - 1] == kUntouched) --used;
    out.resize(used);
    return out;
}

std::vector<uint8_t> Bytes(const char* text, size_t n) { return std::vector<uint8_t>(text, text + n); }

}  // namespace

TEST(TextEncoding, MatchesPythonBase64AndQuote)
{
    const std::vector<std::string> inputs = EncodingInputs();
    std::vector<std::string> lines;
    ASSERT_TRUE(OracleRecords_Run("textencoding.py", inputs, &lines)) << lines[0];
    ASSERT_EQ(lines.size(), 2 * inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& data = inputs[i];
        SCOPED_TRACE("input " + std::to_string(i));
        const std::string base64 = Encode(data);
        EXPECT_EQ(base64, lines[2 * i]);

        // Room for the bytes and the terminator; the last byte stays as it was.
        std::vector<uint8_t> decoded(data.size() + 2, 0xEE);
        Base64_Decode(base64.c_str(), int32_t(decoded.size()), decoded.data(), true);
        EXPECT_TRUE(std::string(decoded.begin(), decoded.end()) == data + '\0' + '\xEE');

        char* escaped = URL_Escape(data.c_str());
        ASSERT_NE(escaped, nullptr);
        EXPECT_EQ(std::string(escaped), lines[2 * i + 1]);
        MemoryManager_Free(escaped);
    }
}

TEST(TextEncoding, EmptyInputs)
{
    EXPECT_EQ(Encode(""), "");
    char out[1] = {'x'};
    Base64_Encode(nullptr, -4, out);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(URL_Escape(""), nullptr);
    EXPECT_EQ(URL_Escape(nullptr), nullptr);
}

TEST(TextEncoding, DecodeStopsAndDropsAsDocumented)
{
    struct Case {
        const char* text;
        int32_t capacity;
        bool terminate;
        std::vector<uint8_t> written;
    };
    const Case cases[] = {
        // One group of four ("ABC") against the room it is given.
        {"QUJD", 3, true, Bytes("AB", 2)},
        {"QUJD", 4, true, Bytes("ABC", 3)},
        {"QUJD", 5, true, Bytes("ABC", 4)},
        {"QUJD", 5, false, Bytes("ABC", 3)},
        // Surplus bytes are dropped while decoding goes on; no room is left
        // for the terminator.
        {"QUJDREVG", 5, true, Bytes("ABCD", 4)},
        // Nothing before the padding character.
        {"=QUJD", 8, true, Bytes("", 1)},
        {"=QUJD", 8, false, {}},
        // Partial groups: c characters give c - 1 bytes and end decoding.
        {"QUI=QUJD", 8, true, Bytes("AB", 3)},
        {"QUI", 8, false, Bytes("AB", 2)},
        {"QQ", 8, false, Bytes("A", 1)},
        {"Q", 8, true, Bytes("", 1)},
        // A blank, or any character outside the alphabet, ends decoding.
        {"QUJD REVG", 16, true, Bytes("ABC", 4)},
        {"QUJD-REVG", 16, false, Bytes("ABC", 3)},
        {"QUJD\xC3\x81", 16, false, Bytes("ABC", 3)},
        // No room at all, and no text at all.
        {"QUJD", 1, true, {}},
        {"QUJD", 0, true, {}},
        {"QUJD", -7, true, {}},
        {nullptr, 4, true, Bytes("", 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.text, c.capacity, c.terminate), c.written)
            << (c.text != nullptr ? c.text : "(null)") << " capacity " << c.capacity << " terminate " << c.terminate;
    }
}
