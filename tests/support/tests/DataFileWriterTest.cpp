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
    EXPECT_EQ(writer.NextBodyOffset(), 16u);
    writer.AddChunk("GEN8", gen);
    EXPECT_EQ(writer.NextBodyOffset(), 16u + 9 + 8);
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
