// Textures made from alpha bytes and from pixel words, pixel updates and
// stage binding, on a real Mesa context.
#include "Graphics/TexturePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Platform/Bitmap.h"
#include "Graphics_API/Graphics_Device.h"
#include "support/GLContext.h"

namespace {

// Creates textures through the different creators and reads the images back from OpenGL, so the
// checks cover what was uploaded and not just the words kept in memory. The fixture starts each
// test with no textures and with non-power-of-two sizes turned off, which makes allocations round
// up predictably. Refused input must return -1 or false and leave the table count or the earlier
// image as it was.
class TextureCreatorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        Test_StartDrawing();
        Texture_FreeAll();
        Graphics_Capabilities.nonPowerOfTwo = false;
    }
    void TearDown() override
    {
        Texture_FreeAll();
        // Puts back the value saved at construction. The context is still alive here, as members
        // are destroyed only after TearDown, so the textures are freed while OpenGL can still be
        // called.
        Graphics_Capabilities.nonPowerOfTwo = m_nonPowerOfTwo;
    }

    // The OpenGL image of a texture, as uploaded.
    static std::vector<uint32_t> Uploaded(const GLTexture* texture)
    {
        // Sized by the allocation and not by the image, since glGetTexImage writes the whole
        // level: a 3 x 2 image in a 4 x 2 allocation yields 8 words.
        std::vector<uint32_t> words(size_t(texture->width) * size_t(texture->height));
        glBindTexture(GL_TEXTURE_2D, GLuint(texture->glTexture));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, words.data());
        return words;
    }

    // Members initialise in declaration order, so the flag is saved before m_gl is built and
    // before SetUp overwrites it.
    bool m_nonPowerOfTwo = Graphics_Capabilities.nonPowerOfTwo;
    CTestGLContext m_gl{16, 16};
};

} // namespace

TEST_F(TextureCreatorsTest, AlphaBytesBecomeWhitePixelsUploadedAtOnce)
{
    const uint8_t values[6] = {0, 1, 0x80, 0xFE, 0xFF, 0x7F};
    const int32_t id = Texture_CreateFromAlpha(3, 2, values);
    ASSERT_TRUE(Texture_Exists(id));
    const GLTexture* texture = Texture_GetGLTexture(id);
    // 3 x 2 in a 4 x 2 allocation: rows keep the allocated stride, the
    // column past the image stays clear.
    ASSERT_EQ(texture->width, 4);
    // No draw or preload has happened yet, so an OpenGL name at this point shows that the creator
    // itself uploaded.
    ASSERT_GE(texture->glTexture, 0);
    // Each byte becomes the top byte of a white word, for example 0x80 gives 0x80FFFFFF. The
    // fourth value, 0xFE, starts the second row at index 4, after the padding word.
    const std::vector<uint32_t> expected = {0x00FFFFFF, 0x01FFFFFF, 0x80FFFFFF, 0,
                                            0xFEFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 0};
    EXPECT_EQ(std::vector<uint32_t>(texture->pixels, texture->pixels + 8), expected);
    EXPECT_EQ(Uploaded(texture), expected);
    // The entry keeps the image width of 3, and the fraction relates it to the allocation: 3/4 =
    // 0.75.
    EXPECT_EQ(Texture_GetEntry(id)->width, 3);
    EXPECT_FLOAT_EQ(Texture_GetWidthFraction(id), 0.75f);

    // Refused without a texture made.
    EXPECT_EQ(Texture_CreateFromAlpha(3, 2, nullptr), -1);
    EXPECT_EQ(Texture_CreateFromAlpha(0, 2, values), -1);
    EXPECT_EQ(Texture_CreateFromAlpha(3, -1, values), -1);
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, so a size check on a narrow product
    // would let it through.
    EXPECT_EQ(Texture_CreateFromAlpha(65536, 65536, values), -1);
    EXPECT_EQ(Texture_Table.count, 1);
}

TEST_F(TextureCreatorsTest, BitmapsGiveTheirPixelWords)
{
    // The third word has zero alpha but keeps its colour, so a creator that cleared transparent
    // pixels would be noticed.
    const uint32_t words[4] = {0xFF0000FF, 0x8000FF00, 0x00FF0000, 0xFFFFFFFF};
    const CBitmap32 bitmap(words, 2, 2);
    ASSERT_TRUE(bitmap.IsValid());
    const int32_t id = Texture_CreateFromBitmap(&bitmap);
    ASSERT_TRUE(Texture_Exists(id));
    EXPECT_EQ(Texture_GetEntry(id)->width, 2);
    EXPECT_EQ(Uploaded(Texture_GetGLTexture(id)), std::vector<uint32_t>(words, words + 4));

    const CBitmap32 invalid;
    EXPECT_EQ(Texture_CreateFromBitmap(&invalid), -1);
    EXPECT_EQ(Texture_CreateFromBitmap(nullptr), -1);
    EXPECT_EQ(Texture_Table.count, 1);
}

// A decoded image is converted as a sprite frame is: opaque words without
// the flags, the background colour cleared with the first one.
TEST_F(TextureCreatorsTest, DecodedImagesAreConvertedAsTheFlagsAskThenUploaded)
{
    // The alphas all differ and none is 0xFF, so it shows whether they are kept or replaced. The
    // last two words share a colour and differ only in alpha.
    const uint32_t words[4] = {0x100000FF, 0x2000FF00, 0x30FF0000, 0x40FF0000};
    const CBitmap32 source(words, 2, 2);
    TBitmap* image = source.CreateTBitmap32();
    ASSERT_NE(image, nullptr);
    const int32_t opaque = Texture_CreateFromTBitmap(image, false, false);
    ASSERT_TRUE(Texture_Exists(opaque));
    EXPECT_EQ(Uploaded(Texture_GetGLTexture(opaque)),
              (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000}));
    const int32_t cut = Texture_CreateFromTBitmap(image, true, false);
    ASSERT_TRUE(Texture_Exists(cut));
    // Built from the same image with the same flags, which ties the texture creator to the bitmap
    // conversion. The check of index 2 below adds a fixed expectation that does not depend on that
    // conversion.
    const CBitmap32 expected(image, true, false);
    const std::vector<uint32_t> uploaded = Uploaded(Texture_GetGLTexture(cut));
    EXPECT_EQ(uploaded, std::vector<uint32_t>(expected.GetData().pixels, expected.GetData().pixels + 4));
    EXPECT_EQ(uploaded[2] >> 24, 0u) << "the background pixel is cleared";
    TBitmap_Free(image);
    EXPECT_EQ(Texture_CreateFromTBitmap(nullptr, true, true), -1);
    EXPECT_EQ(Texture_Table.count, 2);
}

TEST_F(TextureCreatorsTest, UpdatedPixelsReachTheOpenGLImage)
{
    const int32_t id = Texture_CreateEmpty(2, 2, false, 0, 0);
    const uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80808080};
    ASSERT_TRUE(Texture_UpdatePixels(id, pixels));
    const GLTexture* texture = Texture_GetGLTexture(id);
    const std::vector<uint32_t> expected(pixels, pixels + 4);
    EXPECT_EQ(Uploaded(texture), expected);
    // A second update replaces an image already uploaded.
    const uint32_t again[4] = {1, 2, 3, 4};
    ASSERT_TRUE(Texture_UpdatePixels(id, again));
    EXPECT_EQ(Uploaded(texture), std::vector<uint32_t>(again, again + 4));

    EXPECT_FALSE(Texture_UpdatePixels(id, nullptr));
    // Asked before another texture is made, while the id after this one is still unused.
    EXPECT_FALSE(Texture_UpdatePixels(id + 1, pixels));
    const int32_t encoded = Texture_CreateFromImage(nullptr, 0, 0, false);
    EXPECT_FALSE(Texture_UpdatePixels(encoded, pixels));
    // Reads the image once more to show that the refused updates left it alone.
    EXPECT_EQ(Uploaded(texture), std::vector<uint32_t>(again, again + 4));
}

TEST_F(TextureCreatorsTest, StagesBindValidIdsAndWhiteForOthers)
{
    const int32_t id = Texture_CreateEmpty(2, 2, false, 0, 0);
    Texture_Preload(id);
    Texture_SetPriority(id, 0.5);
    // Ids that name no texture must simply be ignored; the calls have no result, so returning
    // normally is the whole check.
    Texture_Preload(id + 5);
    Texture_SetPriority(-1, 0.5);
    Texture_SetStage(id);
    EXPECT_EQ(GLTexture_GetStageTexture(GLTexture_GetActiveStage()), Texture_GetGLTexture(id));
    // The stage held a real texture just before, so a null afterwards shows that an unknown id
    // replaces the binding and does not leave the old one in place.
    Texture_SetStage(1000);
    EXPECT_EQ(GLTexture_GetStageTexture(GLTexture_GetActiveStage()), nullptr);
}
