// The texture table: id reuse and growth, checks of every id, scales from
// the allocated size, and flushing on a real Mesa context.
#include "Graphics/TexturePages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

// Restores the device's power-of-two answer and frees the table, so
// later tests see neither.
class TextureTableTest : public ::testing::Test {
protected:
    // The tests below expect ids counted from 0, so each must start on an empty table. This runs
    // after the test body, when a context made inside that body is already gone.
    void TearDown() override
    {
        Texture_FreeAll();
        Graphics_Capabilities.nonPowerOfTwo = m_nonPowerOfTwo;
    }
    // Read when the fixture is built, before the body overwrites the setting; each test gets a
    // fresh fixture and so a fresh copy.
    bool m_nonPowerOfTwo = Graphics_Capabilities.nonPowerOfTwo;
};

} // namespace

TEST_F(TextureTableTest, FreedIdsAreReusedFirstAndAFullTableGrowsByOne)
{
    Graphics_Capabilities.nonPowerOfTwo = true;
    for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(Texture_CreateEmpty(4, 4, false, 0, 0), i);
    // Leaves a hole in the middle of ids 0 to 4, so reuse can be told from growth.
    Texture_Free(2);
    EXPECT_FALSE(Texture_Exists(2));
    EXPECT_EQ(Texture_GetGLTexture(2), nullptr);
    // The hole is taken before the table grows: the id is 2 and the count stays 5.
    EXPECT_EQ(Texture_CreateEmpty(8, 8, false, 0, 0), 2);
    EXPECT_EQ(Texture_Table.count, 5);
    // Width 8, not 4, shows that the slot describes the new texture and nothing of the freed one.
    EXPECT_EQ(Texture_GetGLTexture(2)->width, 8);
    // No hole is left, so the next id is the old count, 5, and the count rises by exactly one.
    EXPECT_EQ(Texture_CreateEmpty(4, 4, false, 0, 0), 5);
    EXPECT_EQ(Texture_Table.count, 6);
}

TEST_F(TextureTableTest, ScalesComeFromTheAllocatedSizeAndBadIdsAnswerNeutrally)
{
    Graphics_Capabilities.nonPowerOfTwo = false;
    // Without other sizes each side goes up to the next power of two: 100 becomes 128 and 60
    // becomes 64, so the image fills 100/128 (0.78125) across and 60/64 (0.9375) down.
    const int32_t id = Texture_CreateEmpty(100, 60, false, 0, 0);
    ASSERT_TRUE(Texture_Exists(id));
    EXPECT_EQ(Texture_GetGLTexture(id)->width, 128);
    EXPECT_FLOAT_EQ(Texture_GetWidthFraction(id), 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(Texture_GetHeightFraction(id), 60.0f / 64.0f);
    // The entry keeps the size asked for, while the GLTexture above has the allocated one.
    EXPECT_EQ(Texture_GetEntry(id)->width, 100);

    // Ids past the table (a game number, a page-entry address cut to 32
    // bits) and below it are no texture; freeing one changes nothing.
    for (int32_t bad : {-1, INT_MIN, id + 1, 100000, INT_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Texture_Exists(bad));
        EXPECT_EQ(Texture_GetEntry(bad), nullptr);
        EXPECT_EQ(Texture_GetGLTexture(bad), nullptr);
        // A fraction of 1 leaves coordinates multiplied by it unchanged.
        EXPECT_EQ(Texture_GetWidthFraction(bad), 1.0f);
        EXPECT_EQ(Texture_GetHeightFraction(bad), 1.0f);
        // Checked again after each bad id, so a failure is traced to the value that caused it.
        Texture_Free(bad);
        EXPECT_EQ(Texture_Table.count, 1);
        EXPECT_TRUE(Texture_Exists(id));
    }
}

TEST_F(TextureTableTest, RawPixelsOfTheExactLengthAreUploadedOthersKeptEncoded)
{
    Graphics_Capabilities.nonPowerOfTwo = true;
    const std::vector<uint32_t> pixels(3 * 2, 0xFF00FF00u);
    // 3 x 2 pixels of four bytes are 24 bytes, the one length taken as raw pixels. Index 5 below
    // is the last pixel.
    const int32_t raw = Texture_CreateFromData(3, 2, reinterpret_cast<const uint8_t*>(pixels.data()), 24);
    ASSERT_NE(Texture_GetGLTexture(raw)->pixels, nullptr);
    EXPECT_EQ(Texture_GetGLTexture(raw)->pixels[5], 0xFF00FF00u);
    EXPECT_EQ(Texture_GetGLTexture(raw)->data, nullptr);
    // One byte short: an encoded image, kept as it is.
    const int32_t encoded = Texture_CreateFromData(3, 2, reinterpret_cast<const uint8_t*>(pixels.data()), 23);
    // Just one of pixels and data is set: pixels for raw input, data with its length for encoded
    // input.
    EXPECT_EQ(Texture_GetGLTexture(encoded)->pixels, nullptr);
    EXPECT_EQ(Texture_GetGLTexture(encoded)->dataLength, 23u);
    EXPECT_EQ(Texture_GetEntry(encoded)->width, 3);
}

namespace {

// A 2 x 2 RGBA PNG written by Python's zlib and struct.
std::string TinyPng()
{
    // The leading zero byte of each row is the PNG filter type "none". The raw string leaves the
    // backslashes for Python to read, and the result is printed as hex to pass through text
    // output.
    static const char* kScript = R"(
import struct, sys, zlib
def chunk(tag, body):
    return struct.pack('>I', len(body)) + tag + body + struct.pack('>I', zlib.crc32(tag + body))
rows = b'\0' + bytes([255, 0, 0, 255]) * 2 + b'\0' + bytes([0, 0, 255, 255]) * 2
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
print(png.hex())
)";
    std::string hex;
    if (!Oracle_RunPython(kScript, "", &hex)) return std::string();
    std::string png;
    // Only full pairs are read, so a newline after the digits is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) png += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return png;
}

} // namespace

TEST_F(TextureTableTest, FlushAllKeepsUploaded32BitImagesUnlessAll)
{
    CTestGLContext gl(16, 16);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    Test_StartDrawing();
    const std::string png = TinyPng();
    ASSERT_FALSE(png.empty());
    // A 2 x 2 "RAW " image of kind 1: 16-bit pixels.
    std::vector<uint8_t> raw(16 + 8, 0x5A);
    const uint32_t header[4] = {kTextureMagicRAW, 2, 2, 1};
    // Fills the first 16 of the 24 bytes; the other 8 are the four 16-bit pixels.
    memcpy(raw.data(), header, 16);

    const int32_t pngId = Texture_CreateFromEncoded(reinterpret_cast<const uint8_t*>(png.data()), uint32_t(png.size()));
    const int32_t rawId = Texture_CreateFromEncoded(raw.data(), uint32_t(raw.size()));
    GLTexture* pngTexture = Texture_GetGLTexture(pngId);
    GLTexture* rawTexture = Texture_GetGLTexture(rawId);
    ASSERT_NE(pngTexture, nullptr);
    ASSERT_NE(rawTexture, nullptr);
    EXPECT_FLOAT_EQ(Texture_GetEntry(pngId)->uScale, 0.5f);
    GLTexture_SetStage(0, pngTexture);
    GLTexture_SetStage(0, rawTexture);
    // Takes the last texture off the stage, so neither is set there when the flush comes.
    GLTexture_SetStage(0, nullptr);
    // Copied out because a flush sets glTexture to -1, and glIsTexture still has to be asked about
    // the old name.
    const GLuint pngName = GLuint(pngTexture->glTexture);
    const GLuint rawName = GLuint(rawTexture->glTexture);
    ASSERT_TRUE(glIsTexture(pngName));
    ASSERT_TRUE(glIsTexture(rawName));

    // Without "all" the 32-bit image keeps the very same GL name, while the 16-bit one loses its
    // name and is marked with -1.
    Texture_FlushAll(false);
    EXPECT_TRUE(glIsTexture(pngName));
    EXPECT_EQ(pngTexture->glTexture, int32_t(pngName));
    EXPECT_FALSE(glIsTexture(rawName));
    EXPECT_EQ(rawTexture->glTexture, -1);

    Texture_FlushAll(true);
    EXPECT_FALSE(glIsTexture(pngName));
    EXPECT_EQ(pngTexture->glTexture, -1);
    Texture_FreeAll();   // while the context is current
}
