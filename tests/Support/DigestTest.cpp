// CRC-32, the string hash, MD5 and SHA-1 against Python's zlib and hashlib
// and an independent model of MurmurHash3, over one table of inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "Platform/CRC32.h"
#include "Platform/MD5.h"
#include "Platform/SHA1.h"
#include "Platform/StringHash.h"
#include "Support/oracles/OracleRecords.h"

namespace {

std::string RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    // The output of mt19937 is fixed by the C++ standard, so a seed gives the same bytes on every
    // platform. The library's distributions carry no such promise.
    for (char& byte : bytes) byte = char(generator() >> 24);
    return bytes;
}

// Around the 56-byte padding edge and the 64-byte block, every MurmurHash3
// tail length, and enough random bytes to cross many blocks.
std::vector<std::string> DigestInputs()
{
    // 55 bytes is the longest input whose padding still fits one block: 55 + 1 + 8 = 64. At 56 a
    // second block is needed. The single byte 0xA5 has its high bit set, which would expose a
    // sign-extended char.
    return {"",
            std::string(1, '\xA5'),
            "hi",
            "abc",
            "123456789",
            RandomBytes(6, 6),
            RandomBytes(55, 1),
            RandomBytes(56, 2),
            RandomBytes(63, 3),
            RandomBytes(64, 4),
            RandomBytes(65, 5),
            RandomBytes(1 << 20, 20240601)};
}

std::string Hex32(uint32_t value)
{
    char text[9];
    // Zero-padded lowercase, the shape the script's text is compared in; a value such as 0x1F must
    // not come out as "1f".
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Uneven piece sizes, so block boundaries fall inside pieces and between
// them.
constexpr size_t kPieces[] = {1, 63, 2, 64, 65, 127, 3, 4096, 129, 7};

std::string MD5Hex(const std::string& data, bool inPieces)
{
    MD5Context context;
    MD5_Init(&context);
    // Empty data skips the loop, so the digest then comes from MD5_Init and MD5_Final alone.
    // Without pieces, take is the whole size and the loop runs once.
    for (size_t at = 0, k = 0; at < data.size(); ++k) {
        // The sizes are used in rotation: 1 + 63 ends exactly on the first block, then 2 leaves
        // the next one partly filled and the following 64 runs across its end.
        const size_t take = inPieces ? std::min(kPieces[k % std::size(kPieces)], data.size() - at) : data.size();
        MD5_Update(&context, data.data() + at, uint32_t(take));
        at += take;
    }
    MD5_Final(&context);
    char hex[33];
    MD5_FormatHex(&context, hex);
    return hex;
}

std::string SHA1Hex(const std::string& data, bool inPieces)
{
    SHA1Context context;
    SHA1_Reset(&context);
    for (size_t at = 0, k = 0; at < data.size(); ++k) {
        const size_t take = inPieces ? std::min(kPieces[k % std::size(kPieces)], data.size() - at) : data.size();
        SHA1_Input(&context, data.data() + at, int32_t(take));
        at += take;
    }
    // No hexadecimal digest can equal this word, so a refused result shows up as a failed
    // comparison.
    if (!SHA1_Result(&context)) return "corrupted";
    char hex[41];
    SHA1_FormatHex(&context, hex);
    return hex;
}

uint32_t CRCInPieces(const std::string& data)
{
    // The register starts with its bits all set and is passed from call to call. It is returned
    // without a final inversion, to match CRC32_ComputeBuffer.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t at = 0, k = 0; at < data.size(); ++k) {
        const size_t take = std::min(kPieces[k % std::size(kPieces)], data.size() - at);
        crc = CRC32_Update(data.data() + at, int64_t(take), crc);
        at += take;
    }
    return crc;
}

}  // namespace

TEST(Digest, MatchesOutsideOraclesWholeAndInPieces)
{
    const std::vector<std::string> inputs = DigestInputs();
    std::vector<std::string> lines;
    ASSERT_TRUE(OracleRecords_Run("digests.py", inputs, &lines)) << lines[0];
    // Fatal, because the loop below indexes lines by input number.
    ASSERT_EQ(lines.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& data = inputs[i];
        char zlibCrc[9], md5[33], sha1[41], murmur[9];
        // Each width is one less than its buffer, which leaves room for the terminator. The order
        // of fields must match what the script prints.
        ASSERT_EQ(sscanf(lines[i].c_str(), "%8s %32s %40s %8s", zlibCrc, md5, sha1, murmur), 4) << lines[i];
        // The engine's CRC is the register without the final inversion.
        const std::string crc = Hex32(uint32_t(strtoul(zlibCrc, nullptr, 16)) ^ 0xFFFFFFFFu);
        SCOPED_TRACE("input of " + std::to_string(data.size()) + " bytes");

        EXPECT_EQ(Hex32(CRC32_ComputeBuffer(data.data(), int64_t(data.size()))), crc);
        EXPECT_EQ(Hex32(CRCInPieces(data)), crc);
        EXPECT_EQ(MD5Hex(data, false), md5);
        EXPECT_EQ(MD5Hex(data, true), md5);
        EXPECT_EQ(SHA1Hex(data, false), sha1);
        EXPECT_EQ(SHA1Hex(data, true), sha1);

        // The string functions stop at the first zero byte, so zeros become 1 to have the full
        // length hashed. The script's CRC does not match this altered text, so the string CRC is
        // checked against the buffer CRC of the same bytes.
        std::string text = data;
        std::replace(text.begin(), text.end(), '\0', '\x01');
        EXPECT_EQ(Hex32(CRC32_ComputeString(text.c_str())),
                  Hex32(CRC32_ComputeBuffer(text.data(), int64_t(text.size()))));
        EXPECT_EQ(Hex32(Hash_String(text.c_str())), murmur);
    }
}

TEST(Digest, PublishedCheckValues)
{
    // The usual check value for these digits is 0xCBF43926; its bitwise complement is 0x340BC6D9,
    // as the final inversion is left out here.
    EXPECT_EQ(CRC32_ComputeString("123456789"), 0x340BC6D9u);
    EXPECT_EQ(CRC32_ComputeBuffer("", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_ComputeString(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Hash_String(""), 0u);
    EXPECT_EQ(Hash_String(nullptr), 0u);
    EXPECT_EQ(MD5Hex("", false), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(SHA1Hex("abc", false), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Digest, CRCUpdateIgnoresEmptyAndNegativeCounts)
{
    CRC32_BuildTable();
    CRC32_BuildTable();
    // INT64_MIN has no positive counterpart, so a guard that negated the count would overflow on
    // it.
    for (int64_t n : {int64_t(0), int64_t(-1), int64_t(INT64_MIN)}) {
        EXPECT_EQ(CRC32_Update("abc", n, 0x12345678u), 0x12345678u) << n;
    }
    EXPECT_EQ(CRC32_Update(nullptr, 5, 0x12345678u), 0x12345678u);
}

TEST(Digest, SHA1ResultPadsOnceAndLaterInputCorrupts)
{
    SHA1Context context;
    SHA1_Reset(&context);
    SHA1_Input(&context, "abc", 3);
    ASSERT_TRUE(SHA1_Result(&context));
    // Snapshot of the finished context. A second SHA1_Result must not pad and hash again, or the
    // digest would change.
    const SHA1Context first = context;
    ASSERT_TRUE(SHA1_Result(&context));
    EXPECT_EQ(memcmp(first.intermediateHash, context.intermediateHash, sizeof first.intermediateHash), 0);

    // Zero bytes after the result are harmless; a single real byte marks the context corrupted.
    SHA1_Input(&context, "d", 0);
    EXPECT_FALSE(context.corrupted);
    SHA1_Input(&context, "d", 1);
    EXPECT_TRUE(context.corrupted);
    EXPECT_FALSE(SHA1_Result(&context));
    // The digest already given is left as it was.
    EXPECT_EQ(memcmp(first.intermediateHash, context.intermediateHash, sizeof first.intermediateHash), 0);
}

TEST(Digest, SHA1RefusesInputPastTwoToTheSixtyFourBits)
{
    SHA1Context context;
    SHA1_Reset(&context);
    // One byte short of the largest whole-byte length that still fits.
    context.lengthHigh = 0xFFFFFFFFu;
    // The length is counted in bits, so one byte adds 8: 0xFFFFFFF0 becomes 0xFFFFFFF8. The next
    // byte would carry into the high word, which is already full.
    context.lengthLow = 0xFFFFFFF0u;
    SHA1_Input(&context, "a", 1);
    EXPECT_FALSE(context.corrupted);
    EXPECT_EQ(context.lengthLow, 0xFFFFFFF8u);
    // This byte would make the length 2^64 bits: refused whole.
    SHA1_Input(&context, "b", 1);
    EXPECT_TRUE(context.corrupted);
    EXPECT_EQ(context.lengthLow, 0xFFFFFFF8u);
    // Only "a" is in the block; the refused byte was neither counted nor stored.
    EXPECT_EQ(context.messageBlockIndex, 1);
    EXPECT_FALSE(SHA1_Result(&context));
}

TEST(Digest, SHA1IgnoresNegativeCountsAndNullBytes)
{
    SHA1Context context;
    SHA1_Reset(&context);
    // Neither call may leave a trace: no corruption, no added length and nothing in the block.
    SHA1_Input(&context, "abc", -3);
    SHA1_Input(&context, nullptr, 3);
    EXPECT_FALSE(context.corrupted);
    EXPECT_EQ(context.lengthLow, 0u);
    EXPECT_EQ(context.messageBlockIndex, 0);
}

TEST(Digest, StringEqualityIsExactBytes)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Null equals null but not the empty string, and a prefix such as "spr" is not a match.
    const Case cases[] = {
        {"sprite", "sprite", true}, {"sprite", "Sprite", false}, {"spr", "sprite", false},
        {"", "", true},             {nullptr, nullptr, true},    {nullptr, "", false},
        {"x", nullptr, false},
    };
    for (const Case& c : cases) {
        // Streaming a null char pointer is undefined, so null is replaced by a word in the
        // message.
        EXPECT_EQ(Hash_StringEquals(c.a, c.b), c.equal)
            << (c.a != nullptr ? c.a : "(null)") << " / " << (c.b != nullptr ? c.b : "(null)");
    }
}
