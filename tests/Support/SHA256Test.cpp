// SHA-256 against Python's hashlib: around the padding edge (55, 56 bytes)
// and the block (63, 64, 65), fed whole and in uneven pieces, and a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Support/SHA256.h"
#include "Support/oracles/OracleRecords.h"

namespace {

std::string DigestInPieces(const std::string& data, size_t piece)
{
    SHA256Context context;
    SHA256_Reset(&context);
    // The last piece may be shorter: 55 bytes in pieces of 7 make seven full ones and one of 6.
    // Empty data makes no input call at all.
    for (size_t at = 0; at < data.size(); at += piece)
        SHA256_Input(&context, data.data() + at, std::min(piece, data.size() - at));
    // 64 hex digits and the terminator.
    char hex[65];
    SHA256_ResultHex(&context, hex);
    return hex;
}

}  // namespace

TEST(SHA256, MatchesHashlibWholeInPiecesAndFromAFile)
{
    std::vector<std::string> inputs;
    // 119 and 120 repeat the padding edge one block later, as 64 + 55 = 119.
    for (size_t length : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 1000, 100000}) {
        // Seeding by length gives each input its own bytes, the same in every run.
        std::mt19937 generator(uint32_t(length) + 7);
        std::string bytes(length, '\0');
        for (char& byte : bytes) byte = char(generator() >> 24);
        inputs.push_back(bytes);
    }
    // Each record is a little-endian 32-bit length followed by that many bytes. The script prints
    // one digest per record in input order, which the loop below relies on.
    const std::string script =
        "import hashlib, struct, sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "at = 0\n"
        "while at < len(data):\n"
        "    (n,) = struct.unpack_from('<I', data, at)\n"
        "    print(hashlib.sha256(data[at + 4:at + 4 + n]).hexdigest())\n"
        "    at += 4 + n\n";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, OracleRecords_Pack(inputs), &out)) << out;
    std::istringstream lines(out);
    CTempDir dir;
    for (const std::string& data : inputs) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected));
        SCOPED_TRACE(std::to_string(data.size()) + " bytes");
        EXPECT_EQ(DigestInPieces(data, data.size() + 1), expected);
        // 7 does not divide 64, so pieces straddle the block boundaries.
        EXPECT_EQ(DigestInPieces(data, 7), expected);
        const std::string path = dir.File("data.bin");
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(data.data(), 1, data.size(), file);
        // Closing flushes the buffered bytes, which must be on disk before the file is hashed.
        fclose(file);
        char hex[65];
        ASSERT_TRUE(SHA256_FileHex(path.c_str(), hex));
        EXPECT_EQ(std::string(hex), expected);
    }
    // Starts non-empty so that the last check can tell that a failed call cleared the text.
    char hex[65] = "x";
    EXPECT_FALSE(SHA256_FileHex(dir.File("missing.bin").c_str(), hex));
    EXPECT_EQ(hex[0], 0);
}
