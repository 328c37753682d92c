// Range operations of buffers: Base64, digests and zlib against Python's
// own base64, hashlib and zlib (wrap ranges included), fills and copies
// byte by byte, files through the save area and the game folder, and the
// limit on what decompression may inflate to.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// Two lower-case digits per byte, high half first, the same form as Python's bytes.hex(), so
// results can be compared as strings: 0xAF gives "af".
std::string Hex(const uint8_t* bytes, int64_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int64_t i = 0; i < n; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string Bytes(const IBuffer& buffer)
{
    return Hex(buffer.data, buffer.size);
}

std::vector<uint8_t> RandomBytes(std::mt19937* random, int32_t n)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    for (uint8_t& b : bytes) b = uint8_t((*random)() & 0xFF);
    return bytes;
}

// A plain copy to the start of the data. It neither grows the buffer nor moves position, so the
// buffer must already hold at least bytes.size() bytes.
void Put(IBuffer* buffer, const std::vector<uint8_t>& bytes)
{
    memcpy(buffer->data, bytes.data(), bytes.size());
}

std::string Text(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    return text != nullptr ? text : "<none>";
}

// Each input line: hex bytes, wrap flag, offset, count. Python forms the
// range itself: a wrap buffer's digest runs round from offset mod size for
// count bytes; every other range is clamped (Base64 and non-wrap digests).
constexpr const char* kDigestOracle = R"(
import base64, hashlib, sys
for line in open(sys.argv[1]).read().split('\n'):
    if not line:
        continue
    data, wrap, offset, count = line.split(' ')
    data, wrap, offset, count = bytes.fromhex(data), wrap == '1', int(offset), int(count)
    size = len(data)
    start = min(max(offset, 0), size - 1)
    clamped = data[start:start + (size - start if count < 0 else min(count, size - start))]
    digested = clamped
    if wrap:
        n = size if count < 0 else count
        digested = bytes(data[(offset % size + i) % size] for i in range(n))
    print(base64.b64encode(clamped).decode(), hashlib.md5(digested).hexdigest(),
          hashlib.sha1(digested).hexdigest())
)";

TEST(BufferRange, Base64AndDigestsMatchPythonOverClampedAndWrappedRanges)
{
    struct SCase {
        uint32_t type;
        int32_t size, offset, count;
    };
    // Offset 250 in 100 bytes is clamped to 99 and leaves one byte. The wrapping row 10, 8, 25
    // digests bytes 8, 9, 0, 1 and so on for 25 bytes, while its Base64 stops at the end, after
    // two. Offset -3 starts the digest at byte 7, and offset 23 with count -1 digests one full
    // round from byte 3.
    const SCase cases[] = {
        {BUFFER_FIXED, 1, 0, -1},    {BUFFER_FIXED, 100, 0, -1},  {BUFFER_FIXED, 100, -5, 10},
        {BUFFER_FIXED, 100, 250, 4}, {BUFFER_FIXED, 100, 90, 50}, {BUFFER_GROW, 64, 3, 0},
        {BUFFER_WRAP, 10, 8, 25},    {BUFFER_WRAP, 10, -3, 4},    {BUFFER_WRAP, 10, 23, -1},
        {BUFFER_WRAP, 200, 130, 1000},
    };
    std::mt19937 random(9114);
    std::string input;
    std::vector<std::string> ours;
    for (const SCase& c : cases) {
        Buffer_Standard buffer(c.size, c.type, 1);
        // The 1-byte case stays as made: zero-filled.
        if (c.size > 1) Put(&buffer, RandomBytes(&random, c.size));
        // The script splits on single spaces and expects exactly four fields, so this format and
        // the one in kDigestOracle must change together.
        input += Bytes(buffer) + (c.type == BUFFER_WRAP ? " 1 " : " 0 ") + std::to_string(c.offset) + " " +
                 std::to_string(c.count) + "\n";
        ScriptValue base64, md5, sha1;
        buffer.Base64Encode(&base64, c.offset, c.count);
        buffer.MD5(&md5, c.offset, c.count);
        buffer.SHA1(&sha1, c.offset, c.count);
        EXPECT_EQ(buffer.position, 0);
        ours.push_back(Text(base64) + " " + Text(md5) + " " + Text(sha1));
    }
    std::string out;
    // Python runs once for all cases and prints one line per input line, so line i belongs to case
    // i.
    ASSERT_TRUE(Oracle_RunPython(kDigestOracle, input, &out)) << out;
    std::istringstream lines(out);
    std::string line;
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(ours[i], line) << "case " << i;
    }
    // A literal for the single zero byte of the first case, so that at least one result is checked
    // without relying on Python.
    EXPECT_EQ(ours[0], "AA== 93b885adfe0da089cdf634904fd59f71 5ba93c9db0cff93f52b521d7420e43f6eda2784f");
}

TEST(BufferRange, EmptyBuffersGiveEmptyBase64AndNoDigest)
{
    Buffer_Standard empty(0, BUFFER_GROW, 1);
    ScriptValue base64, md5, sha1;
    ScriptValue_SetString(&md5, "kept");
    ScriptValue_SetString(&sha1, "kept");
    empty.Base64Encode(&base64, 0, -1);
    empty.MD5(&md5, 0, -1);
    empty.SHA1(&sha1, 0, -1);
    EXPECT_EQ(Text(base64), "");
    EXPECT_EQ(Text(md5), "kept");
    EXPECT_EQ(Text(sha1), "kept");
}

// Only the decoded bytes land: no zeros of the decoder's estimate after
// them, so the bytes that follow in the buffer stay.
TEST(BufferRange, Base64DecodeCopiesOnlyTheDecodedBytes)
{
    std::mt19937 random(77);
    std::string input;
    std::vector<std::vector<uint8_t>> sources;
    // Lengths 1 to 9 go through the three Base64 endings three times: one left-over byte gives ==,
    // two give =, and none gives no padding.
    for (int32_t n = 1; n <= 9; ++n) {
        sources.push_back(RandomBytes(&random, n));
        input += Hex(sources.back().data(), n) + "\n";
    }
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(
        "import base64, sys\n"
        "for line in open(sys.argv[1]).read().split()[:]:\n"
        "    print(base64.b64encode(bytes.fromhex(line)).decode())\n",
        input, &out))
        << out;
    std::istringstream texts(out);
    for (const std::vector<uint8_t>& source : sources) {
        std::string text;
        ASSERT_TRUE(std::getline(texts, text));
        IBuffer grown;
        ASSERT_TRUE(grown.Base64Decode(text.c_str(), 0, -1)) << text;
        EXPECT_EQ(Bytes(grown), Hex(source.data(), int64_t(source.size()))) << text;

        Buffer_Standard fixed(16, BUFFER_FIXED, 1);
        memset(fixed.data, 0xAA, 16);
        ASSERT_TRUE(fixed.Base64Decode(text.c_str(), 2, -1));
        // Two marker bytes before the offset, the decoded bytes, then markers for the rest of the
        // 16, at two digits each. For 9 source bytes that is 4 + 18 + 10 = 32 digits.
        const std::string expected =
            "aaaa" + Hex(source.data(), int64_t(source.size())) + std::string(2 * (14 - source.size()), 'a');
        EXPECT_EQ(Bytes(fixed), expected) << text;
        EXPECT_EQ(fixed.position, 0);
    }

    // Zeros that really are in the data must survive: "AAAA" decodes to three zero bytes, and the
    // size has to count them.
    IBuffer zeros;
    ASSERT_TRUE(zeros.Base64Decode("AAAA", 0, -1));
    EXPECT_EQ(zeros.size, 3);
    // A null text is a failure, while an empty text is a success that adds nothing.
    IBuffer none;
    EXPECT_FALSE(none.Base64Decode(nullptr, 0, -1));
    EXPECT_TRUE(none.Base64Decode("", 0, -1));
    EXPECT_EQ(none.size, 0);
}

TEST(BufferRange, CompressAndDecompressAgreeWithPythonZlib)
{
    std::mt19937 random(4242);
    std::vector<uint8_t> source = RandomBytes(&random, 3000);
    for (size_t i = 1000; i < 3000; ++i) source[i] = uint8_t(i % 7);  // something to squeeze
    Buffer_Standard buffer(3000, BUFFER_FIXED, 1);
    Put(&buffer, source);

    // Compress takes an offset and a count, and hands over a block that the caller must release
    // with MemoryManager_Free. Its length comes back separately, because packed bytes can contain
    // zeros.
    int32_t packedLength = 0;
    uint8_t* packed = buffer.Compress(500, 2000, &packedLength);
    ASSERT_NE(packed, nullptr);
    std::string out;
    // The explicit length in the string constructor matters, since the first zero byte in the
    // stream would otherwise end the text.
    ASSERT_TRUE(Oracle_RunPython("import sys, zlib\n"
                                 "data = open(sys.argv[1], 'rb').read()\n"
                                 "print(zlib.decompress(data).hex())\n",
                                 std::string(reinterpret_cast<char*>(packed), size_t(packedLength)), &out))
        << out;
    EXPECT_EQ(out, Hex(source.data() + 500, 2000) + "\n");

    // Back through Decompress: the compressed range again.
    Buffer_Standard compressed(packedLength, BUFFER_FIXED, 1);
    memcpy(compressed.data, packed, size_t(packedLength));
    MemoryManager_Free(packed);
    int32_t length = 0;
    uint8_t* inflated = compressed.Decompress(&length);
    ASSERT_NE(inflated, nullptr);
    EXPECT_EQ(Hex(inflated, length), Hex(source.data() + 500, 2000));
    MemoryManager_Free(inflated);

    // Python's own zlib stream, large enough to grow the output block twice.
    ASSERT_TRUE(Oracle_RunPython("import sys, zlib\n"
                                 "sys.stdout.write(zlib.compress(bytes(i % 251 for i in range(40000)), 9).hex())\n",
                                 "", &out))
        << out;
    std::vector<uint8_t> stream;
    for (size_t i = 0; i + 1 < out.size(); i += 2) stream.push_back(uint8_t(std::stoi(out.substr(i, 2), nullptr, 16)));
    Buffer_Standard python(int32_t(stream.size()), BUFFER_FIXED, 1);
    Put(&python, stream);
    inflated = python.Decompress(&length);
    ASSERT_NE(inflated, nullptr);
    // A wrong length ends the test before the byte loop, whose pattern is meant for these 40000
    // bytes.
    ASSERT_EQ(length, 40000);
    bool same = true;
    for (int32_t i = 0; i < length; ++i) same = same && inflated[i] == uint8_t(i % 251);
    EXPECT_TRUE(same);
    MemoryManager_Free(inflated);
}

TEST(BufferRange, CompressAndDecompressRefuseWhatTheyCannotUse)
{
    CConsoleStateGuard guard;
    CRecordingConsole console;
    DebugConsole = &console;
    // Starts at a value other than 0, so the check below shows that a refused call resets it.
    int32_t length = 7;
    Buffer_Standard empty(0, BUFFER_GROW, 1);
    EXPECT_EQ(empty.Compress(0, -1, &length), nullptr);
    EXPECT_EQ(empty.Decompress(&length), nullptr);
    EXPECT_EQ(length, 0);

    Buffer_Standard source(100, BUFFER_FIXED, 1);
    uint8_t* packed = source.Compress(0, -1, &length);
    ASSERT_NE(packed, nullptr);
    // A zlib stream ends with a four-byte checksum. Cutting three bytes leaves that incomplete, so
    // inflation cannot reach the end although the packed data itself is there.
    Buffer_Standard truncated(length - 3, BUFFER_FIXED, 1);
    memcpy(truncated.data, packed, size_t(length - 3));
    MemoryManager_Free(packed);
    EXPECT_EQ(truncated.Decompress(&length), nullptr);
    Buffer_Standard garbage(8, BUFFER_FIXED, 1);
    // The first two bytes of zlib data, read as one big-endian number, must be a multiple of 31.
    // "no" is 0x6e6f, or 28271, which leaves 30.
    memcpy(garbage.data, "not zlib", 8);
    EXPECT_EQ(garbage.Decompress(&length), nullptr);
    // Two messages, for the truncated and the garbage data. The empty buffer was refused without
    // one.
    EXPECT_EQ(console.text, "inflate failed with error:{0}\ninflate failed with error:{0}\n");
}

// A few bytes of zlib can claim any amount of output: past the limit the
// inflation stops with a message, at the limit itself it succeeds.
TEST(BufferRange, DecompressStopsAtTheInflatedSizeLimit)
{
    CConsoleStateGuard guard;
    CRecordingConsole console;
    DebugConsole = &console;
    EXPECT_EQ(Buffer_GetMaxInflatedSize(), kBufferDefaultMaxInflatedSize);
    // Zero and INT32_MAX are refused, and a refused call leaves the old limit in force.
    EXPECT_FALSE(Buffer_SetMaxInflatedSize(0));
    EXPECT_FALSE(Buffer_SetMaxInflatedSize(INT32_MAX));
    EXPECT_EQ(Buffer_GetMaxInflatedSize(), kBufferDefaultMaxInflatedSize);
    // The limit outlives this test, so the destructor puts the default back even when an ASSERT
    // leaves the function early.
    struct SLimitBack {
        ~SLimitBack() { Buffer_SetMaxInflatedSize(kBufferDefaultMaxInflatedSize); }
    } limitBack;
    ASSERT_TRUE(Buffer_SetMaxInflatedSize(20000));

    // The limit itself, the first size past it and one far past it. Zeros pack into a small
    // stream, so the refusal depends on the inflated size and not on the packed one.
    for (const int32_t n : {20000, 20001, 100000}) {
        Buffer_Standard zeros(n, BUFFER_FIXED, 1);
        int32_t packedLength = 0;
        uint8_t* packed = zeros.Compress(0, -1, &packedLength);
        ASSERT_NE(packed, nullptr);
        Buffer_Standard compressed(packedLength, BUFFER_FIXED, 1);
        memcpy(compressed.data, packed, size_t(packedLength));
        MemoryManager_Free(packed);
        int32_t length = -1;
        uint8_t* inflated = compressed.Decompress(&length);
        if (n == 20000) {
            EXPECT_NE(inflated, nullptr);
            EXPECT_EQ(length, n);
        } else {
            EXPECT_EQ(inflated, nullptr) << n;
            EXPECT_EQ(length, 0) << n;
        }
        MemoryManager_Free(inflated);
    }
    const std::string line = "inflate stopped: the data inflates past the limit of 20000 bytes\n";
    EXPECT_EQ(console.text, line + line);
}

TEST(BufferRange, FillWritesWholeElementsAndTreatsTheRestAsGaps)
{
    // When text is set it replaces number as the value. Offset and count are in bytes, and a count
    // of -1 means up to the end. A stride of -1 places elements one after another at the
    // alignment.
    struct SCase {
        const char* label;
        int32_t size, alignment;
        uint32_t type;
        int32_t dataType;
        double number;
        const char* text;
        int32_t offset, count, stride;
        bool zeroGaps;
        const char* expected;  // every byte starts as ee
    };
    // An element takes its size rounded up to the alignment: a u16 at alignment 4 starts at 0, 4
    // and 8. Offset 1 at alignment 4 starts at 4, and bytes 1 to 3 count as a gap. Stride 2 lets
    // only the first two bytes of a u32 stay, except at the end. In a wrapping buffer of 5, offset
    // 4 with count 4 writes 01 at byte 4, then 02, 01, 02 at 0 to 2, and leaves byte 3.
    const SCase cases[] = {
        {"aligned u16 with zeroed padding", 10, 4, BUFFER_FIXED, BUFFER_U16, 0xFFFF, nullptr, 0, -1, -1, true,
         "ffff0000ffff0000ffff"},
        {"short tail zeroed", 5, 1, BUFFER_FIXED, BUFFER_U16, 0x0201, nullptr, 0, -1, -1, true, "0102010200"},
        {"padding kept", 10, 4, BUFFER_FIXED, BUFFER_U16, 0x0201, nullptr, 0, -1, -1, false,
         "0102eeee0102eeee0102"},
        {"off-grid start skipped", 8, 4, BUFFER_FIXED, BUFFER_U8, 7, nullptr, 1, -1, -1, true, "ee00000007000000"},
        {"stride", 9, 1, BUFFER_FIXED, BUFFER_U16, 0x0201, nullptr, 0, -1, 3, true, "010200010200010200"},
        {"stride cuts the value", 6, 1, BUFFER_FIXED, BUFFER_U32, 0x04030201, nullptr, 0, -1, 2, false,
         "010201020102"},
        {"count cut at the end", 6, 1, BUFFER_FIXED, BUFFER_U8, 9, nullptr, 4, 100, -1, true, "eeeeeeee0909"},
        {"offset past the end", 6, 1, BUFFER_FIXED, BUFFER_U8, 9, nullptr, 6, -1, -1, true, "eeeeeeeeeeee"},
        {"negative offset", 6, 1, BUFFER_FIXED, BUFFER_U8, 9, nullptr, -1, -1, -1, true, "eeeeeeeeeeee"},
        {"wrap runs round", 6, 2, BUFFER_WRAP, BUFFER_U16, 0x0201, nullptr, 10, 6, -1, true, "010201020102"},
        {"wrap element across the end", 5, 1, BUFFER_WRAP, BUFFER_U16, 0x0201, nullptr, 4, 4, -1, true,
         "020102ee01"},
        {"string with terminator", 8, 1, BUFFER_FIXED, BUFFER_STRING, 0, "ab", 0, -1, -1, true, "6162006162000000"},
        {"text", 5, 1, BUFFER_FIXED, BUFFER_TEXT, 0, "ab", 0, -1, -1, true, "6162616200"},
        {"empty text", 4, 1, BUFFER_FIXED, BUFFER_TEXT, 0, "", 0, -1, -1, true, "eeeeeeee"},
        {"f16", 4, 1, BUFFER_FIXED, BUFFER_F16, 1, nullptr, 0, -1, -1, true, "eeeeeeee"},
        {"unknown type", 4, 1, BUFFER_FIXED, 99, 1, nullptr, 0, -1, -1, true, "eeeeeeee"},
        {"f64", 8, 8, BUFFER_FIXED, BUFFER_F64, 1.5, nullptr, 0, -1, -1, true, "000000000000f83f"},
    };
    for (const SCase& c : cases) {
        Buffer_Standard buffer(c.size, c.type, c.alignment);
        // Not zero, so that bytes left alone differ from gaps filled with zeros.
        memset(buffer.data, 0xEE, size_t(c.size));
        buffer.position = 1;
        ScriptValue value = ScriptValue::FromReal(c.number);
        if (c.text != nullptr) ScriptValue_SetString(&value, c.text);
        buffer.Fill(c.offset, c.count, c.dataType, &value, c.stride, c.zeroGaps);
        EXPECT_EQ(Bytes(buffer), c.expected) << c.label;
        EXPECT_EQ(buffer.position, 1) << c.label;
    }
}

TEST(BufferRange, CopyFollowsTheDestinationsType)
{
    Buffer_Standard wrap(10, BUFFER_WRAP, 1);
    for (int32_t i = 0; i < 10; ++i) wrap.data[i] = uint8_t(i);
    struct SCase {
        const char* label;
        uint32_t type;
        int32_t size, sourceOffset, count, destinationOffset;
        const char* expected;  // every byte starts as ee
    };
    // Six bytes from offset 8 of the 10-byte source are 8, 9, 0, 1, 2, 3. A fixed destination
    // drops what does not fit. A wrapping one of 4 bytes puts 5, 6, 7 at 3, 0 and 1. A growing one
    // of 2 bytes becomes 4 + 3 = 7 long, with zeros in the bytes skipped over.
    const SCase cases[] = {
        {"wrapping source", BUFFER_FIXED, 8, 8, 6, 1, "ee080900010203ee"},
        {"fixed destination cuts", BUFFER_FIXED, 4, 0, 10, 1, "ee000102"},
        {"wrap destination wraps", BUFFER_WRAP, 4, 5, 3, 3, "0607ee05"},
        {"grow destination grows to fit", BUFFER_GROW, 2, 2, 3, 4, "eeee0000020304"},
        {"whole source", BUFFER_GROW, 0, 0, -1, 0, "00010203040506070809"},
        {"offset past a fixed end", BUFFER_FIXED, 4, 0, 2, 4, "eeeeeeee"},
    };
    for (const SCase& c : cases) {
        Buffer_Standard destination(c.size, c.type, 1);
        if (c.size > 0) memset(destination.data, 0xEE, size_t(c.size));
        wrap.Copy(c.sourceOffset, c.count, &destination, c.destinationOffset);
        EXPECT_EQ(Bytes(destination), c.expected) << c.label;
    }
    wrap.Copy(0, -1, nullptr, 0);
    EXPECT_EQ(wrap.position, 0);
}

TEST(BufferRange, MemoryCopiesAnswerWhereTheyStopped)
{
    const uint8_t source[5] = {1, 2, 3, 4, 5};
    uint8_t block[4] = {};
    struct SCase {
        const char* label;
        int32_t sourceOffset, count, destinationOffset;
        bool destinationWraps, sourceWraps;
        int32_t answer;
        const char* expected;
    };
    // The answer is the destination offset just after the last byte written: 1 + 2 = 3 in the
    // plain row, while 4 bytes from offset 2 of a wrapping 4-byte block come back to 2. With both
    // wrapping, source bytes 4, 5, 1, 2, 3, 4 go to 1, 2, 3, 0, 1, 2, so the first two are
    // overwritten.
    const SCase cases[] = {
        {"plain", 1, 2, 1, false, false, 3, "00020300"},
        {"clipped", -4, -1, 2, false, false, 4, "00000102"},
        {"source clamped to its last byte", 9, 3, 0, false, false, 1, "05000000"},
        {"destination wraps to its start", 0, 4, 2, true, false, 2, "03040102"},
        {"both wrap", 3, 6, 1, true, true, 3, "02030401"},
        {"destination outside", 0, 1, 4, false, false, -1, "00000000"},
    };
    for (const SCase& c : cases) {
        memset(block, 0, sizeof block);
        EXPECT_EQ(Buffer_CopyMemoryToMemory(block, 4, source, 5, c.sourceOffset, c.count, c.destinationOffset,
                                            c.destinationWraps, c.sourceWraps),
                  c.answer)
            << c.label;
        EXPECT_EQ(Hex(block, 4), c.expected) << c.label;
    }
    EXPECT_EQ(Buffer_CopyMemoryToMemory(nullptr, 4, source, 5, 0, 1, 0, false, false), -1);
    EXPECT_EQ(Buffer_CopyMemoryToMemory(block, 0, source, 5, 0, 1, 0, false, false), -1);
    EXPECT_EQ(Buffer_CopyMemoryToMemory(block, 4, source, 0, 0, 1, 0, false, false), -1);

    // Into a buffer: the used size rises to cover the bytes copied.
    Buffer_Standard buffer(8, BUFFER_FIXED, 1);
    // Copying three bytes to offset 3 ends at 6, past the used size of 2, and raises it, while
    // position stays at 5.
    buffer.usedSize = 2;
    buffer.position = 5;
    EXPECT_EQ(Buffer_CopyMemoryToBuffer(&buffer, source, 5, 0, 3, 3, false, false, false), 6);
    EXPECT_EQ(buffer.usedSize, 6);
    EXPECT_EQ(buffer.position, 5);
    // This copy wraps, to bytes 7, 0 and 1, and answers 2. The used size still becomes 8, because
    // byte 7 was written; it does not follow the answer.
    EXPECT_EQ(Buffer_CopyMemoryToBuffer(&buffer, source, 5, 0, 3, 7, false, true, false), 2);
    EXPECT_EQ(buffer.usedSize, 8);
    EXPECT_EQ(Buffer_CopyMemoryToBuffer(nullptr, source, 5, 0, 3, 0, true, false, false), -1);
}

// Files through the save area, with the game folder as the fallback for
// loads.
class BufferFiles : public ::testing::Test {
protected:
    // Only the game folder is created here. A test that writes straight into the save folder has
    // to make it first, as the load test does.
    void SetUp() override
    {
        std::filesystem::create_directories(m_root.File("game"));
        ASSERT_TRUE(Platform_SetGameDirectory(m_root.File("game").c_str()));
        ASSERT_TRUE(Platform_SetSaveDirectory(m_root.File("save").c_str()));
    }
    // The folders set in SetUp lie under m_root, which belongs to this one test, so they must not
    // stay in use afterwards.
    void TearDown() override { Platform_MarkFoldersStale(); }

    // The folder must exist, since fopen does not create it. A failed ASSERT only leaves this
    // helper; the calling test goes on.
    static void Write(const std::string& path, const std::string& bytes)
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }

    CConsoleStateGuard m_consoles;
    CTempDir m_root;
};

TEST_F(BufferFiles, SaveWritesTheClampedRange)
{
    Buffer_Standard buffer(6, BUFFER_FIXED, 1);
    memcpy(buffer.data, "abcdef", 6);
    EXPECT_TRUE(buffer.Save("tail.bin", 4, 100));
    EXPECT_EQ(ReadWholeFile(m_root.File("save/tail.bin")), "ef");
    // Offset -3 is taken as 0, and the file lands in a subfolder that the test did not create.
    EXPECT_TRUE(buffer.Save("dir/all.bin", -3, -1));
    EXPECT_EQ(ReadWholeFile(m_root.File("save/dir/all.bin")), "abcdef");

    Buffer_Standard empty(0, BUFFER_GROW, 1);
    EXPECT_TRUE(empty.Save("empty.bin", 0, -1));
    EXPECT_TRUE(std::filesystem::exists(m_root.File("save/empty.bin")));
    EXPECT_EQ(std::filesystem::file_size(m_root.File("save/empty.bin")), 0u);
}

TEST_F(BufferFiles, LoadReadsTheSaveAreaFirstThenTheGameFolder)
{
    Write(m_root.File("game/level.dat"), "from the game");
    IBuffer fromGame;
    // After the name come the offset in the file, the count and the offset in the buffer. The save
    // area has no such file yet, so the game folder supplies it.
    ASSERT_TRUE(fromGame.Load("level.dat", 0, -1, 0));
    EXPECT_EQ(fromGame.size, 13);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fromGame.data), 13), "from the game");

    std::filesystem::create_directories(m_root.File("save"));
    Write(m_root.File("save/level.dat"), "saved");
    IBuffer fromSave;
    ASSERT_TRUE(fromSave.Load("level.dat", 0, -1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fromSave.data), size_t(fromSave.size)), "saved");

    Buffer_Standard partial(6, BUFFER_FIXED, 1);
    memset(partial.data, '.', 6);
    // Skips the s of "saved", reads "ave" and stores it from byte 2.
    ASSERT_TRUE(partial.Load("level.dat", 1, 3, 2));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(partial.data), 6), "..ave.");
    // Offset 6 is just past the end of a fixed buffer of 6 bytes, so loading fails and the
    // contents stay.
    EXPECT_FALSE(partial.Load("level.dat", 0, -1, 6));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(partial.data), 6), "..ave.");

    Write(m_root.File("save/empty.dat"), "");
    IBuffer empty;
    // An empty file loads with success and size 0, unlike a missing one.
    EXPECT_TRUE(empty.Load("empty.dat", 0, -1, 0));
    EXPECT_EQ(empty.size, 0);

    IBuffer refused;
    // Web addresses are refused as file names, and a missing file or a null name fails too; the
    // buffer stays empty.
    EXPECT_FALSE(refused.Load("http://example.invalid/level.dat", 0, -1, 0));
    EXPECT_FALSE(refused.Load("https://example.invalid/level.dat", 0, -1, 0));
    EXPECT_FALSE(refused.Load("missing.dat", 0, -1, 0));
    EXPECT_FALSE(refused.Load(nullptr, 0, -1, 0));
    EXPECT_EQ(refused.size, 0);
}

}  // namespace
