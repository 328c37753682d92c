// The PVR upload: the decompressed picture becomes the bound texture's
// image, and a container whose blocks run past its data leaves the texture
// empty.
#include "Graphics_API/Texture_PVR.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Image_Decode.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/RecordingConsole.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutWord(Bytes* bytes, size_t at, uint32_t word)
{
    for (int32_t i = 0; i < 4; ++i) (*bytes)[at + size_t(i)] = uint8_t(word >> (8 * i));
}

// A legacy PVR container around `blocks`.
Bytes PvrFile(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const Bytes& blocks)
{
    Bytes file(52, 0);
    PutWord(&file, 0, 52);
    PutWord(&file, 4, height);
    PutWord(&file, 8, width);
    PutWord(&file, 24, bitsPerPixel);
    memcpy(&file[kPVRTagOffset], "PVR!", 4);
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

// Every block with the same opaque colour as A and B: each pixel has that
// colour whatever its modulation, its interpolation or its block's place.
Bytes UniformBlocks(size_t count, uint32_t modulation)
{
    // A: opaque, red 31, green 0, blue 4-bit 8 (widened to 17); B: opaque,
    // red 31, green 0, blue 17.
    const uint32_t colours = 0x8000u | (31u << 10) | (8u << 1) | 0x80000000u | (31u << 26) | (17u << 16);
    Bytes blocks(count * 8);
    for (size_t b = 0; b < count; ++b) {
        PutWord(&blocks, b * 8, modulation * uint32_t(b + 1));
        PutWord(&blocks, b * 8 + 4, colours);
    }
    return blocks;
}

GLint LevelSize(GLenum which)
{
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &value);
    return value;
}

class TexturePVR : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        DebugConsole = &m_debug;
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
    }
    void TearDown() override { glDeleteTextures(1, &m_texture); }

    CTestGLContext m_gl{16, 16};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
    GLuint m_texture = 0;
};

TEST_F(TexturePVR, UploadsTheDecompressedPicture)
{
    for (uint32_t bitsPerPixel : {4u, 2u}) {
        SCOPED_TRACE(bitsPerPixel);
        const int32_t width = bitsPerPixel == 4 ? 16 : 32, height = 8;
        const Bytes file = PvrFile(uint32_t(width), uint32_t(height), bitsPerPixel, UniformBlocks(8, 0x9E3779B9u));
        ASSERT_TRUE(Texture_UploadPVR(file.data(), file.size()));
        EXPECT_EQ(LevelSize(GL_TEXTURE_WIDTH), width);
        EXPECT_EQ(LevelSize(GL_TEXTURE_HEIGHT), height);
        Bytes read(size_t(width * height * 4), 0);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        for (size_t p = 0; p < read.size(); p += 4) {
            ASSERT_EQ(read[p + 0], 255) << "pixel " << p / 4;
            ASSERT_EQ(read[p + 1], 0) << "pixel " << p / 4;
            ASSERT_EQ(read[p + 2], 140) << "pixel " << p / 4;  // 17 of 31, top bits repeated: 10001100
            ASSERT_EQ(read[p + 3], 255) << "pixel " << p / 4;
        }
        EXPECT_EQ(m_debug.text, "");
    }
}

TEST_F(TexturePVR, BlocksPastTheDataLeaveTheTextureEmpty)
{
    // 32 x 32 at 4 bpp needs 64 blocks; the file holds 8.
    const Bytes file = PvrFile(32, 32, 4, UniformBlocks(8, 1));
    EXPECT_FALSE(Texture_UploadPVR(file.data(), file.size()));
    EXPECT_EQ(m_debug.text, "FAILED\n");
    EXPECT_EQ(LevelSize(GL_TEXTURE_WIDTH), 0);

    // Without the tag nothing happens.
    m_debug.text.clear();
    Bytes untagged = PvrFile(16, 8, 4, UniformBlocks(8, 1));
    untagged[kPVRTagOffset + 3] = '?';
    EXPECT_FALSE(Texture_UploadPVR(untagged.data(), untagged.size()));
    EXPECT_EQ(m_debug.text, "");
    EXPECT_EQ(LevelSize(GL_TEXTURE_WIDTH), 0);
}

} // namespace
