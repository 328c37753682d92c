// Pixel read-back and surface copy on a real Mesa context: writes clipped
// row by row (OpenGL's uploads counted by a forwarding glTexSubImage2D),
// texture reads from memory and from OpenGL with their rectangles checked,
// a copy that leaves matrices, viewport and target as they were, and the
// buffer transfers that ride on these routines.
#include "Graphics_API/Graphics_ReadBack.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Buffer/IBuffer.h"
#include "Graphics/Graphics_Support.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Image_Decode.h"
#include "Platform/MemoryManager.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

// ============================================================ upload count

namespace {

struct SUpload {
    GLint x, y;
    GLsizei w, h;
    std::vector<uint8_t> firstPixel;
};
// Uploads since the test cleared the list.
std::vector<SUpload> g_uploads;

}  // namespace

// Every glTexSubImage2D of this executable comes here and goes on to
// OpenGL's own: the test sees how many uploads a write makes.
extern "C" void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                                GLenum type, const void* pixels)
{
    using TSubImage = void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
    static const TSubImage forward = reinterpret_cast<TSubImage>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
    const uint8_t* bytes = static_cast<const uint8_t*>(pixels);
    g_uploads.push_back({x, y, w, h, bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + 4) : std::vector<uint8_t>{}});
    forward(target, level, x, y, w, h, format, type, pixels);
}

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// Pixel i of a pattern: four bytes that tell it from every other.
std::vector<uint8_t> Pattern(int32_t w, int32_t h, uint8_t salt)
{
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i / 4 * 7 + i % 4 * 61 + salt);
    return bytes;
}

// Rows of w pixels of (x, y, w, h) out of an image `width` pixels wide.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& image, int32_t width, int32_t x, int32_t y, int32_t w, int32_t h)
{
    std::vector<uint8_t> out;
    for (int32_t row = y; row < y + h; ++row)
        out.insert(out.end(), image.begin() + (size_t(row) * width + x) * 4, image.begin() + (size_t(row) * width + x + w) * 4);
    return out;
}

std::vector<uint8_t> Adopt(uint8_t* block, int32_t w, int32_t h)
{
    if (block == nullptr) return {};
    std::vector<uint8_t> bytes(block, block + size_t(w) * size_t(h) * 4);
    MemoryManager_Free(block);
    return bytes;
}

class ReadBackTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
    }
    void TearDown() override { TextureGlobalScale = 1; }

    // A new render target of the texture table, cleared.
    static GLTexture* Target(int32_t w, int32_t h)
    {
        return Texture_GetGLTexture(Texture_CreateEmpty(w, h, true, 0, 4));
    }
    static std::vector<uint8_t> ReadWhole(GLTexture* texture)
    {
        return Adopt(Graphics_ReadSurfacePixels(texture, 0, 0, texture->width, texture->height), texture->width,
                     texture->height);
    }

    CTestGLContext m_gl{kWidth, kHeight};
    CTestDrawingDevice m_device{kWidth, kHeight};
};

// ================================================================ writing

// A 10 x 10 block at (-2, 3) of a 100 x 100 texture writes the 8 x 10 area
// at (0, 3) one row at a time, each row from 2 pixels into its block row;
// a block inside is one upload, one outside none.
TEST_F(ReadBackTest, WritesClipRowByRow)
{
    GLTexture* texture = Target(100, 100);
    const std::vector<uint8_t> block = Pattern(10, 10, 1);
    GLint bound = 0;
    glBindTexture(GL_TEXTURE_2D, 0);

    g_uploads.clear();
    Graphics_WriteTexturePixels(block.data(), texture, -2, 3, 10, 10);
    ASSERT_EQ(g_uploads.size(), 10u);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(g_uploads[i].x, 0);
        EXPECT_EQ(g_uploads[i].y, 3 + i);
        EXPECT_EQ(g_uploads[i].w, 8);
        EXPECT_EQ(g_uploads[i].h, 1);
        EXPECT_EQ(g_uploads[i].firstPixel, Cut(block, 10, 2, i, 1, 1)) << "row " << i;
    }
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "the texture bound before is bound again";

    std::vector<uint8_t> expected(100 * 100 * 4, 0);
    for (int32_t row = 0; row < 10; ++row)
        std::memcpy(&expected[(size_t(3 + row) * 100) * 4], &block[(size_t(row) * 10 + 2) * 4], 8 * 4);
    EXPECT_EQ(ReadWhole(texture), expected);

    g_uploads.clear();
    Graphics_WriteTexturePixels(block.data(), texture, 50, 60, 10, 10);
    ASSERT_EQ(g_uploads.size(), 1u);
    EXPECT_EQ(g_uploads[0].w, 10);
    EXPECT_EQ(g_uploads[0].h, 10);
    EXPECT_EQ(Adopt(Graphics_ReadSurfacePixels(texture, 50, 60, 10, 10), 10, 10), block);

    g_uploads.clear();
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{-10, 0}, {100, 0}, {0, 100}, {0, -10}})
        Graphics_WriteTexturePixels(block.data(), texture, x, y, 10, 10);
    Graphics_WriteTexturePixels(nullptr, texture, 0, 0, 10, 10);
    Graphics_WriteTexturePixels(block.data(), nullptr, 0, 0, 10, 10);
    EXPECT_TRUE(g_uploads.empty());
}

// ================================================================ reading

TEST_F(ReadBackTest, SurfaceReadsAreZeroOutsideTheTarget)
{
    GLTexture* texture = Target(6, 5);
    const std::vector<uint8_t> image = Pattern(6, 5, 9);
    Graphics_WriteTexturePixels(image.data(), texture, 0, 0, 6, 5);
    EXPECT_EQ(ReadWhole(texture), image);

    // (-1, 3, 3, 4): column -1 and rows 5, 6 are outside.
    const std::vector<uint8_t> got = Adopt(Graphics_ReadSurfacePixels(texture, -1, 3, 3, 4), 3, 4);
    ASSERT_EQ(got.size(), 3u * 4u * 4u);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            const int32_t sx = x - 1, sy = y + 3;
            const std::vector<uint8_t> want = sx >= 0 && sy < 5 ? Cut(image, 6, sx, sy, 1, 1) : std::vector<uint8_t>(4, 0);
            EXPECT_EQ(std::vector<uint8_t>(got.begin() + (y * 3 + x) * 4, got.begin() + (y * 3 + x + 1) * 4), want)
                << x << "," << y;
        }
    EXPECT_EQ(Graphics_ReadSurfacePixels(texture, 0, 0, 0, 5), nullptr);
    EXPECT_EQ(Graphics_ReadSurfacePixels(texture, 0, 0, 1 << 16, 1 << 16), nullptr) << "past the block limit";
    EXPECT_EQ(Graphics_ReadSurfacePixels(nullptr, 0, 0, 1, 1), nullptr);
    GLTexture* plain = Texture_GetGLTexture(Texture_CreateFromData(2, 2, image.data(), 16));
    EXPECT_EQ(Graphics_ReadSurfacePixels(plain, 0, 0, 1, 1), nullptr) << "not a render target";
}

// Texture reads, from OpenGL (an uploaded pixel texture, a render target)
// and from memory (a PNG not uploaded yet), answer the rectangle when it
// lies inside and null when any of it does not.
TEST_F(ReadBackTest, TextureReadsCheckTheRectangle)
{
    const std::vector<uint8_t> image = Pattern(8, 4, 3);
    CTempDir folder;
    ASSERT_TRUE(Graphics_WritePNGToPath(folder.File("p.png").c_str(), image.data(), 8, 4));
    const std::string png = ReadWholeFile(folder.File("p.png"));
    GLTexture* uploaded = Texture_GetGLTexture(Texture_CreateFromData(8, 4, image.data(), uint32_t(image.size())));
    GLTexture* encoded = Texture_GetGLTexture(
        Texture_CreateFromEncoded(reinterpret_cast<const uint8_t*>(png.data()), uint32_t(png.size())));
    GLTexture* target = Target(8, 4);
    Graphics_WriteTexturePixels(image.data(), target, 0, 0, 8, 4);
    ASSERT_GE(uploaded->glTexture, 0);
    ASSERT_LT(encoded->glTexture, 0) << "read from memory";

    for (GLTexture* texture : {uploaded, encoded, target}) {
        EXPECT_EQ(Adopt(Graphics_ReadTexturePixels(texture, 0, 0, 8, 4), 8, 4), image);
        EXPECT_EQ(Adopt(Graphics_ReadTexturePixels(texture, 3, 1, 4, 2), 4, 2), Cut(image, 8, 3, 1, 4, 2));
        const int32_t outside[][4] = {{-1, 0, 2, 2}, {7, 0, 2, 1}, {0, 3, 1, 2}, {0, 0, 0, 1},
                                      {0, 0, 1, -1}, {2000000000, 0, 2000000000, 1}, {0, 8, 1, 1}};
        for (const auto& r : outside)
            EXPECT_EQ(Graphics_ReadTexturePixels(texture, r[0], r[1], r[2], r[3]), nullptr) << r[0] << "," << r[1];
    }
    EXPECT_LT(encoded->glTexture, 0) << "a memory read uploads nothing";
    EXPECT_EQ(Graphics_ReadTexturePixels(nullptr, 0, 0, 1, 1), nullptr);
}

// With the texture scale at 2 an uploaded PNG holds half its pixels; a read
// gives the full-resolution pixels of the file.
TEST_F(ReadBackTest, ScaledTexturesReadAtFullResolution)
{
    const std::vector<uint8_t> image = Pattern(16, 8, 5);
    CTempDir folder;
    ASSERT_TRUE(Graphics_WritePNGToPath(folder.File("big.png").c_str(), image.data(), 16, 8));
    const std::string png = ReadWholeFile(folder.File("big.png"));
    TextureGlobalScale = 2;
    GLTexture* texture = Texture_GetGLTexture(
        Texture_CreateFromImage(reinterpret_cast<const uint8_t*>(png.data()), uint32_t(png.size()), 0, true));
    GLTexture_EnsureUploaded(texture, true, kMipUseKeep);
    ASSERT_GE(texture->glTexture, 0);
    ASSERT_EQ(texture->width, 8) << "uploaded halved";
    EXPECT_EQ(Adopt(Graphics_ReadTexturePixels(texture, 0, 0, 16, 8), 16, 8), image);
    EXPECT_EQ(Adopt(Graphics_ReadTexturePixels(texture, 10, 5, 6, 3), 6, 3), Cut(image, 16, 10, 5, 6, 3));
    EXPECT_EQ(Graphics_ReadTexturePixels(texture, 10, 5, 7, 3), nullptr);
}

// ================================================================ copying

// A copy draws the source rectangle, cut to the source, unscaled into the
// destination, and puts matrices, viewport, scissor, framebuffer and the
// target orientation back as they were.
TEST_F(ReadBackTest, CopyLeavesTheDeviceAsItWas)
{
    GLTexture* source = Target(8, 6);
    GLTexture* destination = Target(12, 10);
    const std::vector<uint8_t> from = Pattern(8, 6, 17);
    const std::vector<uint8_t> to = Pattern(12, 10, 101);
    Graphics_WriteTexturePixels(from.data(), source, 0, 0, 8, 6);
    Graphics_WriteTexturePixels(to.data(), destination, 0, 0, 12, 10);

    Graphics_SetViewport(3, 4, 20, 10);
    Graphics_SetViewArea(5, 6, 40, 30, 15);
    float before[3][16];
    for (int32_t m = 0; m < 3; ++m) Graphics_GetMatrix(m, before[m]);
    GLint viewport[4], scissor[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    const bool handSet = HandSetProjectionFlag;

    // Source (-2, 1, 5, 4) is (0, 1, 3, 4) inside; it lands at (9, 7) + 2,
    // cut by the destination to 1 x 3.
    Graphics_CopySurfaceRegion(destination, 7, 7, source, -2, 1, 5, 4);

    for (int32_t m = 0; m < 3; ++m) {
        float after[16];
        Graphics_GetMatrix(m, after);
        EXPECT_EQ(std::memcmp(after, before[m], sizeof after), 0) << "matrix " << m;
    }
    GLint viewportAfter[4], scissorAfter[4], framebuffer = -1;
    glGetIntegerv(GL_VIEWPORT, viewportAfter);
    glGetIntegerv(GL_SCISSOR_BOX, scissorAfter);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(std::vector<GLint>(viewportAfter, viewportAfter + 4), std::vector<GLint>(viewport, viewport + 4));
    EXPECT_EQ(std::vector<GLint>(scissorAfter, scissorAfter + 4), std::vector<GLint>(scissor, scissor + 4));
    EXPECT_EQ(framebuffer, 0);
    EXPECT_EQ(Graphics_GetTargetOrientation(), 1);
    EXPECT_EQ(HandSetProjectionFlag, handSet);

    std::vector<uint8_t> expected = to;
    for (int32_t row = 0; row < 3; ++row)
        std::memcpy(&expected[(size_t(7 + row) * 12 + 9) * 4], &from[(size_t(1 + row) * 8) * 4], 3 * 4);
    EXPECT_EQ(ReadWhole(destination), expected);
    EXPECT_EQ(ReadWhole(source), from);

    // Within one texture the copy goes through memory, overlap and all.
    Graphics_CopySurfaceRegion(source, 1, 0, source, 0, 0, 8, 6);
    std::vector<uint8_t> shifted = from;
    for (int32_t row = 0; row < 6; ++row)
        std::memcpy(&shifted[(size_t(row) * 8 + 1) * 4], &from[size_t(row) * 8 * 4], 7 * 4);
    EXPECT_EQ(ReadWhole(source), shifted);
}

// ======================================================= buffer transfers

// buffer_get_surface's rows land at offset + i x (4w + gap), the gap bytes
// untouched; a buffer too small for every row gets nothing. The way back
// uploads 4wh bytes from the offset.
TEST_F(ReadBackTest, BufferTransfersRowByRow)
{
    const int32_t s = Surface_Create(3, 2, -1);
    const std::vector<uint8_t> image = Pattern(3, 2, 77);
    Graphics_WriteTexturePixels(image.data(), Texture_GetGLTexture(int32_t(Surface_GetTexture(s))), 0, 0, 3, 2);

    IBuffer* buffer = new IBuffer(40, BUFFER_FIXED, 1);
    std::memset(buffer->data, 0xAB, 40);
    buffer->GetSurface(s, 0, 5, 4);
    std::vector<uint8_t> expected(40, 0xAB);
    std::memcpy(&expected[5], &image[0], 12);
    std::memcpy(&expected[5 + 16], &image[12], 12);
    EXPECT_EQ(std::vector<uint8_t>(buffer->data, buffer->data + 40), expected);

    // Rows to byte 41: nothing. A missing surface: nothing.
    buffer->GetSurface(s, 0, 14, 3);
    buffer->GetSurface(s, 0, -1, 0);
    buffer->GetSurface(0x5000, 0, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer->data, buffer->data + 40), expected);

    const std::vector<uint8_t> next = Pattern(3, 2, 200);
    std::memcpy(buffer->data + 16, next.data(), 24);
    buffer->SetSurface(s, 16, 99);
    EXPECT_EQ(Adopt(Graphics_ReadSurfacePixels(Texture_GetGLTexture(int32_t(Surface_GetTexture(s))), 0, 0, 3, 2), 3, 2),
              next);
    buffer->SetSurface(s, 17, 0);  // 24 bytes from 17 pass the end
    buffer->SetSurface(0x5000, 0, 0);
    EXPECT_EQ(Adopt(Graphics_ReadSurfacePixels(Texture_GetGLTexture(int32_t(Surface_GetTexture(s))), 0, 0, 3, 2), 3, 2),
              next);
    delete buffer;
    Surface_FreeAll();
    Surface_Reset();
}

}  // namespace
