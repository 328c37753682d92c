// The container layout against bytes written out by hand.
#include <gtest/gtest.h>

#include "support/DataFileWriter.h"
#include "support/Oracle.h"

TEST(DataFileWriter, FormHeaderAndChunksMatchHandLaidBytes)
{
    CChunkBytes gen;
    gen.U32(0x01020304);
    gen.U16(0xBEEF);
    gen.CString("ab");
    CDataFileWriter writer;
    writer.AddChunk("GEN8", gen);
    writer.AddChunk("STRG", std::vector<uint8_t>{});

    const std::vector<uint8_t> expected = {
        'F', 'O', 'R', 'M', 25, 0, 0, 0,        // size of all that follows
        'G', 'E', 'N', '8', 9, 0, 0, 0,         // chunk tag and body size
        0x04, 0x03, 0x02, 0x01, 0xEF, 0xBE, 'a', 'b', 0,
        'S', 'T', 'R', 'G', 0, 0, 0, 0,         // an empty chunk
    };
    EXPECT_EQ(writer.Build(), expected);
}

TEST(DataFileWriter, PatchedOffsetsAlignmentAndFloats)
{
    CChunkBytes body;
    size_t slot = body.ReserveU32();
    body.U8(7);
    body.Align(4, 0xAA);
    body.PatchU32(slot, 0xCAFEF00D);
    body.F32(1.0f);
    body.F64(-2.0);
    const std::vector<uint8_t> expected = {
        0x0D, 0xF0, 0xFE, 0xCA, 7, 0xAA, 0xAA, 0xAA,
        0x00, 0x00, 0x80, 0x3F,
        0, 0, 0, 0, 0, 0, 0x00, 0xC0,
    };
    EXPECT_EQ(body.Data(), expected);
}

TEST(DataFileWriter, WritesFileOnDisk)
{
    CTempDir dir;
    CDataFileWriter writer;
    CChunkBytes body;
    body.Text("xyz");
    writer.AddChunk("TXTR", body);
    ASSERT_TRUE(writer.WriteFile(dir.File("game.ios")));
    std::vector<uint8_t> built = writer.Build();
    EXPECT_EQ(ReadWholeFile(dir.File("game.ios")), std::string(built.begin(), built.end()));
    EXPECT_FALSE(writer.WriteFile(dir.File("missing/game.ios")));
}

TEST(DataFileWriter, StringAndLocalReferencesPointIntoTheFile)
{
    CChunkBytes body;
    body.StringRef("hello");
    size_t forward = body.ReserveU32();
    body.LocalRef(0);
    body.StringRef("hi");
    body.SetLocalRef(forward, body.Size());
    body.U32(0x55);
    CDataFileWriter writer;
    EXPECT_EQ(writer.AddString("first"), 0u);
    writer.AddChunk("OBJT", body);
    EXPECT_EQ(writer.AddString("hello"), 1u);

    const std::vector<uint8_t> expected = {
        'F', 'O', 'R', 'M', 79, 0, 0, 0,
        'O', 'B', 'J', 'T', 20, 0, 0, 0,       // body at 16
        74, 0, 0, 0,                            // "hello" characters
        32, 0, 0, 0,                            // forward: body position 16
        16, 0, 0, 0,                            // body position 0
        84, 0, 0, 0,                            // "hi" characters
        0x55, 0, 0, 0,
        'S', 'T', 'R', 'G', 43, 0, 0, 0,       // body at 44
        3, 0, 0, 0, 60, 0, 0, 0, 70, 0, 0, 0, 80, 0, 0, 0,
        5, 0, 0, 0, 'f', 'i', 'r', 's', 't', 0,
        5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0,
        2, 0, 0, 0, 'h', 'i', 0,
    };
    EXPECT_EQ(writer.Build(), expected);
}

TEST(DataFileWriter, PlacedStringChunkStaysWhereItWasAdded)
{
    CDataFileWriter writer;
    writer.AddStringChunk();
    CChunkBytes body;
    body.StringRef("x");
    writer.AddChunk("GEN8", body);
    const std::vector<uint8_t> expected = {
        'F', 'O', 'R', 'M', 34, 0, 0, 0,
        'S', 'T', 'R', 'G', 14, 0, 0, 0,
        1, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 'x', 0,
        'G', 'E', 'N', '8', 4, 0, 0, 0, 28, 0, 0, 0,
    };
    EXPECT_EQ(writer.Build(), expected);
}

// A chunk reference becomes the file offset of the position inside the
// named chunk's body, whichever order the chunks come in; one to a chunk
// the file does not have stays 0.
TEST(DataFileWriter, ChunkReferencesPointIntoTheNamedChunkOrAreZero)
{
    CChunkBytes first;
    first.ChunkRef("TPAG", 4);
    first.ChunkRef("SOND", 0);
    CChunkBytes pages;
    pages.U32(0x11);
    pages.U32(0x22);
    CDataFileWriter writer;
    writer.AddChunk("SPRT", first);
    writer.AddChunk("TPAG", pages);
    const std::vector<uint8_t> expected = {
        'F', 'O', 'R', 'M', 32, 0, 0, 0,
        'S', 'P', 'R', 'T', 8, 0, 0, 0,
        36, 0, 0, 0,                            // TPAG's body (at 32) + 4
        0, 0, 0, 0,                             // no SOND chunk
        'T', 'P', 'A', 'G', 8, 0, 0, 0,
        0x11, 0, 0, 0, 0x22, 0, 0, 0,
    };
    EXPECT_EQ(writer.Build(), expected);
}

// Bytes the system takes into its buffer but cannot put on the device
// fail only when the file is closed: that failure is the write's too.
TEST(DataFileWriter, AFileThatFailsOnClosingIsNotWritten)
{
    CDataFileWriter writer;
    CChunkBytes body;
    body.Text("xyz");
    writer.AddChunk("TXTR", body);
    EXPECT_FALSE(writer.WriteFile("/dev/full"));
}
