// The checked data-image reader: every access inside the bounds reads the
// little-endian value, every access outside fails the image and reads 0,
// and the first failure is the one described.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/DataImage.h"

namespace {

// Each int is cut to its low 8 bits, so character literals and numbers up to 0xFF can be mixed in
// one list, as in {'R', 'I', 'F', 0xFF}.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(uint8_t(v));
    return bytes;
}

// Copies the failure text out of a local buffer into a string, so EXPECT_EQ compares the
// characters and not two pointers. An image that has not failed gives "".
std::string Description(const CDataImage& image)
{
    char text[256];
    image.DescribeFailure(text, sizeof text);
    return text;
}

} // namespace

TEST(DataImage, ReadsInsideTheBoundsAndFailsOutside)
{
    // The first eight bytes all differ, so a wrong byte order or a shifted offset changes the
    // value. The last four, 00 00 80 3F, are 0x3F800000 in little-endian order, which is the IEEE
    // float 1.0 read by F32 further down.
    std::vector<uint8_t> bytes = Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x80, 0x3F});
    struct SCase {
        const char* read;
        uint32_t offset;
        uint64_t expected;
        bool fails;
    };
    // The offsets sit at the edge of the 12 bytes: a u16 at 10 ends exactly at 12, while one at 11
    // would need a 13th byte. The huge offsets catch a bounds check that adds in 32 bits:
    // 0xFFFFFFFE + 4 wraps to 2 and 0xFFFFFFFC + 8 wraps to 4, both of which would look inside.
    const SCase cases[] = {
        {"u8", 0, 0x01, false},  {"u8", 11, 0x3F, false}, {"u8", 12, 0, true},
        {"u16", 0, 0x0201, false}, {"u16", 10, 0x3F80, false}, {"u16", 11, 0, true},
        {"u32", 0, 0x04030201, false}, {"u32", 8, 0x3F800000, false}, {"u32", 9, 0, true},
        {"u32", 0xFFFFFFFE, 0, true},  {"u64", 0, 0x0807060504030201ull, false}, {"u64", 5, 0, true},
        {"u64", 0xFFFFFFFC, 0, true},
    };
    for (const SCase& c : cases) {
        // A failure stays with its image, so each case needs a new one; a shared image would
        // report Failed for every case after the first bad read.
        CDataImage image(bytes.data(), uint32_t(bytes.size()));
        const std::string read = c.read;
        uint64_t value = read == "u8" ? image.U8(c.offset) : read == "u16" ? image.U16(c.offset)
                       : read == "u32" ? image.U32(c.offset) : image.U64(c.offset);
        EXPECT_EQ(value, c.expected) << c.read << " at " << c.offset;
        EXPECT_EQ(image.Failed(), c.fails) << c.read << " at " << c.offset;
        // A failed read names its own width in the description.
        const uint64_t width = read == "u8" ? 1 : read == "u16" ? 2 : read == "u32" ? 4 : 8;
        if (c.fails) {
            EXPECT_EQ(image.FailureLength(), width) << c.read << " at " << c.offset;
        }
    }
    CDataImage image(bytes.data(), uint32_t(bytes.size()));
    EXPECT_FLOAT_EQ(image.F32(8), 1.0f);
    EXPECT_EQ(image.I16(0), 0x0201);
}

TEST(DataImage, ByteRangesAreHandedOutOnlyWhenWhollyInside)
{
    std::vector<uint8_t> bytes(16, 0);
    struct SCase {
        uint32_t offset;
        uint64_t length;
        bool fails;
    };
    // An empty range may start at the very end (16) but not past it (17). Two cases would pass a
    // check whose sum wraps: 8 + 0xFFFFFFFFFFFFFFFC is 4 in 64 bits, and 0xFFFFFFFF + 1 is 0 in 32
    // bits.
    const SCase cases[] = {
        {0, 16, false}, {12, 4, false}, {16, 0, false}, {13, 4, true},
        {17, 0, true},  {0, 17, true},  {8, 0xFFFFFFFFFFFFFFFCull, true}, {0xFFFFFFFF, 1, true},
    };
    for (const SCase& c : cases) {
        CDataImage image(bytes.data(), uint32_t(bytes.size()));
        const uint8_t* range = image.Bytes(c.offset, c.length);
        // The result has to point into the caller's own buffer, so a range is valid only as long
        // as that buffer is.
        EXPECT_EQ(range, c.fails ? nullptr : bytes.data() + c.offset) << c.offset << " + " << c.length;
        EXPECT_EQ(image.Failed(), c.fails) << c.offset << " + " << c.length;
        if (c.fails) {
            // The length is reported as it was asked for, in full 64 bits, and not cut down to
            // what the file could have supplied.
            EXPECT_EQ(image.FailureLength(), c.length) << c.offset << " + " << c.length;
        }
    }
    // A float past the end reads 0 and fails like the integer reads.
    CDataImage image(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(image.F32(13), 0.0f);
    EXPECT_EQ(image.Failure(), DATA_IMAGE_OUTSIDE);
    EXPECT_EQ(image.FailureOffset(), 13u);
}

TEST(DataImage, TheFirstFailureSticksAndIsDescribed)
{
    std::vector<uint8_t> bytes(100, 0);
    CDataImage image(bytes.data(), 100);
    EXPECT_EQ(Description(image), "");
    // This is the read that must be remembered: offset 120 is past the 100 bytes. The read at 200
    // also fails but must not replace it, and the read at 0 lies inside and must not clear it.
    EXPECT_EQ(image.U32(120), 0u);
    EXPECT_EQ(image.U32(200), 0u);
    EXPECT_EQ(image.U32(0), 0u);
    EXPECT_EQ(image.Failure(), DATA_IMAGE_OUTSIDE);
    EXPECT_EQ(image.FailureOffset(), 120u);
    EXPECT_EQ(Description(image), "4 bytes at offset 120 run past the end of the file (100 bytes)");
}

TEST(DataImage, TextsNeedTheirTerminatorInsideTheFile)
{
    // The only terminator is at offset 3. Offset 1 gives "ab", offset 3 is the terminator itself
    // and gives an empty text, and offset 4 starts a text that never ends.
    std::vector<uint8_t> bytes = Bytes({'x', 'a', 'b', 0, 'c', 'd'});
    CDataImage image(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(image.String(0), nullptr);  // offset 0: no text
    EXPECT_STREQ(image.String(1), "ab");
    EXPECT_STREQ(image.String(3), "");
    EXPECT_FALSE(image.Failed());

    // "cd" runs to the end of the file without a terminator.
    EXPECT_STREQ(image.String(4), "");
    EXPECT_EQ(image.Failure(), DATA_IMAGE_UNTERMINATED);
    EXPECT_EQ(Description(image), "the text at offset 4 has no terminator inside the file (6 bytes)");

    CDataImage past(bytes.data(), uint32_t(bytes.size()));
    // Offset 6 equals the size, so no byte of the text exists. That counts as outside the file,
    // not as a missing terminator.
    EXPECT_STREQ(past.String(6), "");
    EXPECT_EQ(past.Failure(), DATA_IMAGE_OUTSIDE);
}

// A file ending in 0 answers texts without a search; the answers and the
// failures are those of the search, and a file whose last byte is written
// over is searched again.
TEST(DataImage, TextsOfAFileEndingInZeroMatchTheSearch)
{
    const std::vector<uint8_t> ending = Bytes({'x', 'a', 0, 'c', 'd', 0});
    // Runs past the 6 bytes on purpose: offset 0 means no text, 1 to 5 lie inside, and 6 to 8 must
    // fail with their own offset recorded.
    for (uint32_t offset = 0; offset <= 8; ++offset) {
        std::vector<uint8_t> bytes = ending;
        CDataImage image(bytes.data(), uint32_t(bytes.size()));
        const char* text = image.String(offset);
        SCOPED_TRACE(offset);
        if (offset == 0) {
            EXPECT_EQ(text, nullptr);
        } else if (offset < bytes.size()) {
            // Comparing addresses shows that the text is handed out in place. It also holds for
            // offsets 2 and 5, where the text is empty but must still point at its own zero byte.
            EXPECT_EQ(text, reinterpret_cast<const char*>(bytes.data() + offset));
            EXPECT_FALSE(image.Failed());
        } else {
            EXPECT_STREQ(text, "");
            EXPECT_EQ(image.Failure(), DATA_IMAGE_OUTSIDE);
            EXPECT_EQ(image.FailureOffset(), offset);
        }
    }
    std::vector<uint8_t> bytes = ending;
    CDataImage image(bytes.data(), uint32_t(bytes.size()));
    EXPECT_STREQ(image.String(3), "cd");
    // Stored low byte first, 0x65 replaces the 'd' at 4 and 0x66 the zero at 5. The text at 3 is
    // now "cef" with nothing to end it, so an answer based on the earlier state of the last byte
    // would run off the buffer.
    image.SetU16(4, 0x6665);  // "ef" over the last terminator
    EXPECT_STREQ(image.String(3), "");
    EXPECT_EQ(image.Failure(), DATA_IMAGE_UNTERMINATED);
    // With size 0 there is no last byte to look at, even though the pointer is not null. Offset 1
    // is used because offset 0 would just mean no text.
    CDataImage empty(bytes.data(), 0);
    EXPECT_STREQ(empty.String(1), "");
    EXPECT_EQ(empty.Failure(), DATA_IMAGE_OUTSIDE);
}

TEST(DataImage, CountedTablesAreCheckedBeforeAnyRecordIsRead)
{
    // A count is good only if count * stride fits in the 12 bytes after it: 3 * 4 fits exactly, 4
    // * 4 does not. 0x40000001 * 4 wraps to 4 in 32 bits and would seem to fit. A refused table
    // returns 0, the same as an empty one, so only Failed tells them apart.
    struct SCase {
        uint32_t count;
        uint32_t stride;
        uint32_t expected;
        bool fails;
    };
    // 4 bytes of count, then 12 bytes of records.
    const SCase cases[] = {
        {3, 4, 3, false}, {1, 12, 1, false}, {4, 4, 0, true}, {0, 4, 0, false},
        {0xFFFFFFFF, 4, 0, true}, {0x40000001, 4, 0, true},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> bytes(16, 0);
        bytes[0] = uint8_t(c.count);
        bytes[1] = uint8_t(c.count >> 8);
        bytes[2] = uint8_t(c.count >> 16);
        bytes[3] = uint8_t(c.count >> 24);
        CDataImage image(bytes.data(), 16);
        EXPECT_EQ(image.CountedTable(0, c.stride), c.expected) << c.count;
        EXPECT_EQ(image.Failed(), c.fails) << c.count;
        // The same table is read through a chunk that spans the whole image, so both readers have
        // to agree. It gets an image of its own because a chunk reports its failures on the image
        // it belongs to.
        CDataImage chunkImage(bytes.data(), 16);
        CDataChunk chunk(&chunkImage, bytes.data(), 16);
        EXPECT_EQ(chunk.CountedTable(0, c.stride), c.expected) << c.count;
        EXPECT_EQ(chunkImage.Failed(), c.fails) << c.count;
    }
}

TEST(DataImage, ChunkFieldsStopAtTheChunksEnd)
{
    // A chunk of 4 bytes followed by more of the file: a field past the
    // chunk fails even though the file holds the bytes.
    std::vector<uint8_t> bytes = Bytes({9, 9, 9, 9, 1, 0, 0, 0, 2, 0, 0, 0, 'n', 0});
    CDataImage image(bytes.data(), uint32_t(bytes.size()));
    // The chunk covers file bytes 4 to 7. Its field offsets count from its own start, while
    // failures are described by file offset: field 4 is reported as offset 8.
    CDataChunk chunk(&image, bytes.data() + 4, 4);
    EXPECT_EQ(chunk.Start(), 4u);
    EXPECT_EQ(chunk.U32(0), 1u);
    EXPECT_FALSE(image.Failed());
    EXPECT_EQ(chunk.U32(4), 0u);
    EXPECT_EQ(image.Failure(), DATA_IMAGE_OUTSIDE_CHUNK);
    EXPECT_EQ(Description(image), "4 bytes at offset 8 run past the end of their chunk");

    // A text the chunk names by offset may lie anywhere in the file.
    std::vector<uint8_t> offsetChunk = Bytes({12, 0, 0, 0});
    // Growing the vector may move its storage, which would leave the earlier image and chunk with
    // stale pointers, so new ones are made from the new address and size.
    bytes.insert(bytes.end(), offsetChunk.begin(), offsetChunk.end());
    CDataImage grown(bytes.data(), uint32_t(bytes.size()));
    // The chunk is the appended word at 14, holding 12, the file offset of "n". The text thus lies
    // before the chunk that names it.
    CDataChunk named(&grown, bytes.data() + 14, 4);
    EXPECT_STREQ(named.String(0), "n");
    EXPECT_FALSE(grown.Failed());
}

TEST(DataImage, AChunkOutsideTheImageIsEmptyAndFails)
{
    std::vector<uint8_t> bytes(16, 0);
    std::vector<uint8_t> elsewhere(8, 0);
    struct SCase {
        const uint8_t* data;
        uint32_t size;
    };
    // Three ways to be outside: a chunk that starts inside but ends at 20 of 16, one in a
    // different buffer, and a null one, which fails even with size 0.
    const SCase cases[] = {{bytes.data() + 12, 8}, {elsewhere.data(), 4}, {nullptr, 0}};
    for (const SCase& c : cases) {
        CDataImage image(bytes.data(), 16);
        CDataChunk chunk(&image, c.data, c.size);
        EXPECT_EQ(image.Failure(), DATA_IMAGE_CHUNK_OUTSIDE);
        // The refused chunk drops the size it was given, so even its byte 0 is out of reach.
        EXPECT_EQ(chunk.Size(), 0u);
        EXPECT_EQ(chunk.U8(0), 0);
    }
    // OfFile is given no size, and for these all-zero bytes the image must come out empty. Byte 0
    // is 0 in the buffer anyway, so it is the Failed check that shows the read was refused.
    CDataImage empty = CDataImage::OfFile(bytes.data());
    EXPECT_EQ(empty.U8(0), 0);
    EXPECT_TRUE(empty.Failed());
}

TEST(DataImage, WritesOutsideTheImageWriteNothing)
{
    std::vector<uint8_t> bytes(6, 0);
    CDataImage image(bytes.data(), 6);
    image.SetU16(4, 0xBEEF);
    image.SetU32(0, 0x01020304);
    EXPECT_EQ(bytes, Bytes({4, 3, 2, 1, 0xEF, 0xBE}));
    EXPECT_FALSE(image.Failed());
    // Bytes 3 to 5 exist and only the fourth byte of the write falls outside. Nothing may be
    // stored, not even the part that fits; the write at 5 checks the same for two bytes.
    image.SetU32(3, 0xFFFFFFFF);
    image.SetU16(5, 0xFFFF);
    EXPECT_EQ(bytes, Bytes({4, 3, 2, 1, 0xEF, 0xBE}));
    EXPECT_TRUE(image.Failed());
}

TEST(DataImage, TheWalkerHandsOutOnlyWholeChunks)
{
    struct SCase {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<std::string> chunks;
        bool fails;
    };
    // Each FORM size is the file length less 8, so the container is sound and only the chunks are
    // at fault. In the first case a chunk of 8 + 1 bytes and one of 8 + 0 make 17. In the last,
    // the data starts at 16 and 16 + 0xFFFFFFFC wraps to 12 in 32 bits, which would look inside
    // the file.
    const SCase cases[] = {
        {"two chunks", Bytes({'F', 'O', 'R', 'M', 17, 0, 0, 0, 'A', 'B', 'C', 'D', 1, 0, 0, 0, 7, 'E', 'F', 'G', 'H', 0,
                              0, 0, 0}),
         {"ABCD", "EFGH"}, false},
        {"size past the end", Bytes({'F', 'O', 'R', 'M', 9, 0, 0, 0, 'A', 'B', 'C', 'D', 9, 0, 0, 0, 7}), {}, true},
        {"header cut short", Bytes({'F', 'O', 'R', 'M', 13, 0, 0, 0, 'A', 'B', 'C', 'D', 1, 0, 0, 0, 7, 'E', 'F', 'G',
                                    'H'}),
         {"ABCD"}, true},
        {"size word wraps", Bytes({'F', 'O', 'R', 'M', 8, 0, 0, 0, 'A', 'B', 'C', 'D', 0xFC, 0xFF, 0xFF, 0xFF}), {},
         true},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> file = c.file;
        CDataImage image(file.data(), uint32_t(file.size()));
        // The container check does not look at the chunks, so it accepts the damaged cases too;
        // finding those is left to the walker.
        EXPECT_TRUE(DataImage_HasChunks(image)) << c.name;
        CChunkWalker walker(&image);
        SDataChunkHeader chunk;
        std::vector<std::string> seen;
        while (walker.Next(&chunk)) seen.push_back(chunk.name);
        // Whole chunks ahead of a damaged one are still handed out, in file order.
        EXPECT_EQ(seen, c.chunks) << c.name;
        // Next returns false both at the end of the file and at a damaged chunk, so a caller has
        // to ask Failed to know which it was.
        EXPECT_EQ(image.Failed(), c.fails) << c.name;
        if (c.fails) {
            EXPECT_EQ(image.Failure(), DATA_IMAGE_CHUNK_OUTSIDE) << c.name;
        }
    }
    // The size word says 9, but only 8 bytes follow the header.
    std::vector<uint8_t> wrongSize = Bytes({'F', 'O', 'R', 'M', 9, 0, 0, 0, 'A', 'B', 'C', 'D', 0, 0, 0, 0});
    CDataImage image(wrongSize.data(), uint32_t(wrongSize.size()));
    EXPECT_FALSE(DataImage_HasChunks(image));
    // The first letter goes in the low byte ('G' is 0x47, '8' is 0x38), matching what a
    // little-endian U32 reads from those four characters.
    EXPECT_EQ(DataImage_Tag("GEN8"), 0x384E4547u);
}

// The container is checked before any chunk: each refusal says what is
// wrong, with both sizes for a size word that disagrees.
TEST(DataImage, OnlyAWholeContainerHasChunks)
{
    // Both FORM and MROF are accepted, each with a little-endian size word, and a container may
    // hold no chunks at all. The size word plus 8 must equal the file length: 9 + 8 is 17 against
    // 16 bytes held. For 0xFFFFFFFC the sum is 4294967300, which must be kept in more than 32 bits
    // or it would be reported as 4. A byte that cannot be printed, such as 0xFF, shows as "?" in
    // the message.
    struct SCase {
        const char* name;
        std::vector<uint8_t> file;
        EDataImageFailure failure;
        const char* described;
    };
    const SCase cases[] = {
        {"FORM", Bytes({'F', 'O', 'R', 'M', 0, 0, 0, 0}), DATA_IMAGE_OK, ""},
        {"MROF", Bytes({'M', 'R', 'O', 'F', 1, 0, 0, 0, 7}), DATA_IMAGE_OK, ""},
        {"empty", {}, DATA_IMAGE_NO_HEADER, "the file is empty"},
        {"shorter than the header", Bytes({'F', 'O', 'R', 'M', 0}), DATA_IMAGE_NO_HEADER,
         "the file holds 5 bytes, fewer than the 8 of its header"},
        {"not FORM", Bytes({'R', 'I', 'F', 0xFF, 0, 0, 0, 0}), DATA_IMAGE_NOT_FORM,
         "the file starts with \"RIF?\" where a game data file starts with \"FORM\""},
        {"cut short", Bytes({'F', 'O', 'R', 'M', 9, 0, 0, 0, 'A', 'B', 'C', 'D', 1, 0, 0, 0}), DATA_IMAGE_SIZE_MISMATCH,
         "the file holds 16 bytes but its header says 17: it is cut short or damaged"},
        {"size word past 32 bits", Bytes({'F', 'O', 'R', 'M', 0xFC, 0xFF, 0xFF, 0xFF}), DATA_IMAGE_SIZE_MISMATCH,
         "the file holds 8 bytes but its header says 4294967300: it is cut short or damaged"},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> file = c.file;
        // data() of an empty vector may or may not be null, so the empty case passes null
        // explicitly to pin down what is tested.
        CDataImage image(file.empty() ? nullptr : file.data(), uint32_t(file.size()));
        EXPECT_EQ(DataImage_HasChunks(image), c.failure == DATA_IMAGE_OK) << c.name;
        EXPECT_EQ(image.Failure(), c.failure) << c.name;
        char described[256];
        image.DescribeFailure(described, sizeof described);
        EXPECT_STREQ(described, c.described) << c.name;
    }
}
