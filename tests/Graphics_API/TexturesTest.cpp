// Texture objects on a real Mesa context: uploads read back level by level
// with glGetTexImage, mipmaps against a numpy box filter, the lazy upload
// and flush cycle, stage binding and bad encoded data.
#include "Graphics_API/CommonOpenGL/TexturesM.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/RenderStateManager.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// Drives the texture layer through its public calls and then asks OpenGL directly what arrived, so
// a wrong upload shows even when the texture record looks right. The usual path is to create a
// record from pixels or encoded bytes, bind it with GLTexture_SetStage, which triggers the upload,
// and read back the image, filters or binding. Python scripts supply independent mipmap results
// and PNG files, while small builders make raw and PVR containers. The read-back helpers look at
// the active texture unit, so the bind must come first. Sampler state must also be set before the
// bind whose upload depends on it.
constexpr int32_t kStateMipUse = 9;

// A context with the device up, the default sampler state sent and the
// default texture made, as after graphics start-up.
class TextureTest : public ::testing::Test {
protected:
    // The context already exists here because m_gl is built as a member before SetUp runs, and a
    // failed context stops the test before any OpenGL call. The default texture needs the device
    // flag and the flushed sampler state in place first. The log is cleared last, so nothing
    // written during set-up can satisfy a test's log check.
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        DebugConsole = &m_log;
        GraphicsDeviceReady = true;
        CRenderStateManager::SetDefaults();
        CRenderStateManager::Flush();
        GLTexture_CreateDefault();
        m_log.text.clear();
    }
    // The records go before the context, whose objects go with it.
    void TearDown() override { Textures_Reset(); }

    // Members are destroyed in reverse order of declaration: the recording console first, the
    // context last. Keep m_gl at the top so that the others never outlive it in the wrong order.
    CTestGLContext m_gl{32, 32};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

// A linear congruential generator that relies on 32-bit unsigned wrap-around. The top byte is
// taken because the low bits of such a generator repeat after short periods. The same seed gives
// the same bytes on every run, so a failure can be reproduced.
std::vector<uint8_t> Noise(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> out(bytes);
    for (uint8_t& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

// Reads from whatever is bound on the active unit, so bind the texture first. OpenGL reports 0 x 0
// for a level that was not defined; the buffer is then empty and the image call is skipped, which
// lets tests use a width of 0 to mean "no such level". RGBA bytes make each row a multiple of 4,
// so the default pack alignment adds no padding.
std::vector<uint8_t> ReadLevel(int32_t level, int32_t* width, int32_t* height)
{
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, height);
    std::vector<uint8_t> pixels(size_t(*width) * size_t(*height) * 4);
    if (!pixels.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The query answers for the active texture unit only. Tests rely on GLTexture_SetStage having made
// the stage they ask about the active one.
GLuint BoundTexture()
{
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return GLuint(name);
}

// Two lowercase digits per byte, high half first, the same form as Python's bytes.hex(), so a
// level can be compared with an oracle line as text.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Every level down to 1 x 1, one hex line each: sides halve (a side of 1
// stays 1), each channel the truncated mean of a 2 x 2 block, or of a pair
// once a side is 1.
constexpr const char* kMipOracle = R"(
import struct, sys
import numpy as np
raw = open(sys.argv[1], 'rb').read()
w, h = struct.unpack_from('<ii', raw)
img = np.frombuffer(raw[8:], dtype=np.uint8).reshape(h, w, 4).astype(np.uint32)
print(img.astype(np.uint8).tobytes().hex())
while w > 1 or h > 1:
    nw, nh = max(w // 2, 1), max(h // 2, 1)
    if w > 1 and h > 1:
        a = img[:nh * 2, :nw * 2]
        img = (a[0::2, 0::2] + a[0::2, 1::2] + a[1::2, 0::2] + a[1::2, 1::2]) >> 2
    elif w > 1:
        a = img[:, :nw * 2]
        img = (a[:, 0::2] + a[:, 1::2]) >> 1
    else:
        a = img[:nh * 2, :]
        img = (a[0::2, :] + a[1::2, :]) >> 1
    w, h = nw, nh
    print(img.astype(np.uint8).tobytes().hex())
)";

TEST_F(TextureTest, MipLevelsMatchTruncatingBoxFilter)
{
    struct SCase {
        int32_t width;
        int32_t height;
    };
    // The sizes cover every branch of the oracle: square, odd, one side already 1, and a single
    // pixel. For 5 x 3 the sides go 5x3, 2x1, 1x1: the first step drops the last column and row
    // and averages 2 x 2 blocks, the second averages a pair.
    const SCase kCases[] = {{8, 8}, {5, 3}, {1, 8}, {8, 1}, {1, 5}, {16, 4}, {1, 1}};
    CRenderStateManager::SetSamplerState(0, kStateMipUse, kMipUseOn);
    for (const SCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<uint8_t> source =
            Noise(size_t(c.width) * size_t(c.height) * 4, uint32_t(c.width * 31 + c.height));
        GLTexture* texture = GLTexture_Create(c.width, c.height, 0, 0, kTextureFormatRGBA);
        // Filling the block before the first bind is enough, because the upload takes its pixels
        // from there at GLTexture_SetStage.
        std::memcpy(texture->pixels, source.data(), source.size());
        GLTexture_SetStage(0, texture);
        // A glTexture of -1 means no OpenGL object, so any value from 0 up shows that the bind
        // uploaded. The mipmap flag is expected even for 1 x 1, where level 0 is the whole chain.
        ASSERT_GE(texture->glTexture, 0);
        EXPECT_NE(texture->flags & kTextureFlagHasMipmaps, 0u);

        // The script reads two little-endian 32-bit integers and takes everything from byte 8 on
        // as pixels. Copying the integers as they lie in memory therefore needs a little-endian
        // host.
        std::string input(8, '\0');
        std::memcpy(input.data(), &c.width, 4);
        std::memcpy(input.data() + 4, &c.height, 4);
        input.append(reinterpret_cast<const char*>(source.data()), source.size());
        std::string expected;
        ASSERT_TRUE(Oracle_RunPython(kMipOracle, input, &expected)) << expected;

        std::istringstream lines(expected);
        std::string line;
        int32_t level = 0;
        int32_t width = c.width;
        int32_t height = c.height;
        // The number of lines the oracle prints sets how many levels are checked. The sides are
        // halved here separately, so a level with the right bytes but the wrong shape still fails.
        while (std::getline(lines, line)) {
            int32_t w = 0;
            int32_t h = 0;
            const std::vector<uint8_t> got = ReadLevel(level, &w, &h);
            EXPECT_EQ(w, width) << "level " << level;
            EXPECT_EQ(h, height) << "level " << level;
            EXPECT_EQ(Hex(got), line) << "level " << level;
            width = std::max(width / 2, 1);
            height = std::max(height / 2, 1);
            ++level;
        }
        // Starting from -1 proves that OpenGL wrote the 0. For 16 x 4 the levels are 16x4, 8x2,
        // 4x1, 2x1 and 1x1, so level 5 is the one that must be absent.
        int32_t w = -1;
        int32_t h = -1;
        ReadLevel(level, &w, &h);
        EXPECT_EQ(w, 0) << "no level past 1 x 1";
        GLTexture_Free(texture);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, NonPowerOfTwoKeepsItsSizeAndIsFlagged)
{
    GLTexture* texture = GLTexture_Create(100, 60, 0, 0, kTextureFormatRGBA);
    EXPECT_EQ(texture->width, 100);
    EXPECT_EQ(texture->height, 60);
    GLTexture_SetStage(0, texture);
    EXPECT_NE(texture->flags & kTextureFlagNonPowerOfTwo, 0u);
    int32_t w = 0;
    int32_t h = 0;
    const std::vector<uint8_t> level0 = ReadLevel(0, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 60);
    EXPECT_EQ(level0, std::vector<uint8_t>(100 * 60 * 4, 0)) << "the pixel block starts zero-filled";

    // Without non-power-of-two support each side rounds up.
    Graphics_Capabilities.nonPowerOfTwo = false;
    // The next power of two at or above each side is taken separately: 100 becomes 128 and 60
    // becomes 64. The size is settled at creation, so no bind is needed to see it.
    GLTexture* rounded = GLTexture_Create(100, 60, 0, 0, kTextureFormatRGBA);
    EXPECT_EQ(rounded->width, 128);
    EXPECT_EQ(rounded->height, 64);
}

TEST_F(TextureTest, MipUseOnThenOffRebuildsWithoutMipmaps)
{
    GLTexture* texture = GLTexture_Create(8, 8, 0, 0, kTextureFormatRGBA);
    // The two stages disagree on purpose. Binding one texture first on stage 0 and then on stage 1
    // forces an already uploaded texture to be built again under the other setting.
    CRenderStateManager::SetSamplerState(0, kStateMipUse, kMipUseOn);
    CRenderStateManager::SetSamplerState(1, kStateMipUse, kMipUseOff);
    int32_t w = 0;
    int32_t h = 0;

    GLTexture_SetStage(0, texture);
    EXPECT_NE(texture->flags & kTextureFlagHasMipmaps, 0u);
    ReadLevel(1, &w, &h);
    EXPECT_EQ(w, 4);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);

    // This bind also makes unit 1 active, so the checks after it look at stage 1. The minification
    // filter has to change along with the image: a mipmap filter on a texture with level 0 alone
    // would leave it incomplete by OpenGL's rules.
    GLTexture_SetStage(1, texture);
    EXPECT_EQ(texture->flags & kTextureFlagHasMipmaps, 0u);
    EXPECT_EQ(BoundTexture(), GLuint(texture->glTexture));
    ReadLevel(1, &w, &h);
    EXPECT_EQ(w, 0) << "rebuilt with level 0 only";
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);

    // Mipmap use 2 builds them only for textures marked for them.
    CRenderStateManager::SetSamplerState(2, kStateMipUse, kMipUseMarkedOnly);
    GLTexture* marked = GLTexture_Create(8, 8, 0, 0, kTextureFormatRGBA);
    // The mark has to be set before the first bind, since that is when the choice to build mipmaps
    // is made.
    marked->flags |= kTextureFlagWantsMipmaps;
    GLTexture_SetStage(2, texture);
    EXPECT_EQ(texture->flags & kTextureFlagHasMipmaps, 0u);
    GLTexture_SetStage(2, marked);
    EXPECT_NE(marked->flags & kTextureFlagHasMipmaps, 0u);
}

TEST_F(TextureTest, FlushKeepsTheDataAndTheNextBindUploadsAgain)
{
    const std::vector<uint8_t> source = Noise(4 * 4 * 4, 7);
    GLTexture* texture = GLTexture_Create(4, 4, 0, 0, kTextureFormatRGBA);
    std::memcpy(texture->pixels, source.data(), source.size());
    GLTexture_SetStage(0, texture);
    // The name is kept aside because the flush resets glTexture to -1, and the old name is needed
    // to ask OpenGL whether the object is really gone.
    const GLuint first = GLuint(texture->glTexture);
    ASSERT_TRUE(glIsTexture(first));

    GLTexture_Flush(texture);
    EXPECT_EQ(texture->glTexture, -1);
    EXPECT_FALSE(glIsTexture(first));
    ASSERT_NE(texture->pixels, nullptr);

    GLTexture_SetStage(0, texture);
    ASSERT_GE(texture->glTexture, 0);
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_EQ(ReadLevel(0, &w, &h), source);
    // Binding the recorded, uploaded texture again costs nothing.
    const int32_t binds = GLTexture_GetBindCount();
    GLTexture_SetStage(0, texture);
    EXPECT_EQ(GLTexture_GetBindCount(), binds);

    // A render target keeps its objects unless the context is being reset.
    GLTexture* target = GLTexture_Create(8, 8, 0, kTextureCreateRenderTarget, kTextureFormatRGBA);
    ASSERT_GE(target->framebuffer, 0);
    GLTexture_Flush(target);
    EXPECT_GE(target->framebuffer, 0);
    // The reset flag stays on until it is switched off again, so it is held only around this one
    // flush. Left on, later flushes would drop render targets too.
    GLTexture_SetContextReset(true);
    GLTexture_Flush(target);
    GLTexture_SetContextReset(false);
    EXPECT_EQ(target->framebuffer, -1);
    EXPECT_EQ(target->glTexture, -1);
}

TEST_F(TextureTest, RawBlocksUploadRowExact)
{
    // 3 x 5 of 4-4-4-4: rows of 6 bytes, not a multiple of 4.
    struct SCase {
        int32_t width;
        int32_t height;
        uint32_t kind;
    };
    // Rows of 6 and 10 bytes would be misread under the default unpack alignment of 4, which
    // expects them padded to 8 and 12. The 3 x 3 case of kind 0 has 12-byte rows and needs no
    // padding, so it covers the 32-bit path.
    const SCase kCases[] = {{3, 5, 1}, {5, 2, 1}, {3, 3, 0}};
    for (const SCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " kind " + std::to_string(c.kind));
        const size_t bytesPerPixel = c.kind == 1 ? 2 : 4;
        const std::vector<uint8_t> pixels = Noise(size_t(c.width) * size_t(c.height) * bytesPerPixel, 99);
        std::vector<uint8_t> data(16);
        // Four 32-bit words, 16 bytes in all, come before the tightly packed pixels: magic, width,
        // height and kind. Kind 1 has 2 bytes a pixel and kind 0 has 4, so 3 x 5 of kind 1 carries
        // 30 bytes of pixels.
        const uint32_t header[4] = {kTextureMagicRAW, uint32_t(c.width), uint32_t(c.height), c.kind};
        std::memcpy(data.data(), header, 16);
        data.insert(data.end(), pixels.begin(), pixels.end());

        STextureInfo info{};
        GLTexture* texture = GLTexture_CreateFromData(data.data(), uint32_t(data.size()), &info, 0, false);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bitsPerPixel, c.kind == 1 ? 16 : 32);
        EXPECT_EQ(info.format, c.kind == 1 ? kTextureFormatRGBA4444 : kTextureFormatRGBA);
        EXPECT_EQ(texture->glTexture, -1) << "nothing uploaded before the first bind";

        GLTexture_SetStage(0, texture);
        ASSERT_GE(texture->glTexture, 0);
        std::vector<uint8_t> back(pixels.size());
        // With the default alignment of 4, OpenGL would write the 3 x 5 case as four rows of 8
        // bytes and one of 6, 38 bytes into a vector of 30. The default is put back afterwards
        // because the setting belongs to the context.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, c.kind == 1 ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE,
                      back.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(Hex(back), Hex(pixels));
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4) << "the upload puts the alignment back";
    }
}

// A PNG made by Python's zlib and struct: RGBA, 8 bits, one filter byte
// of 0 per row. The script's input is "w h" then the rows.
std::string MakePng(int32_t width, int32_t height, const std::vector<uint8_t>& rgba, uint32_t announcedWidth = 0)
{
    // A non-zero announced width goes into the header in place of the real one, while the rows
    // keep their real length. The checksum is computed over the altered header, so a decoder that
    // refuses the file does so for its size and not for a bad checksum.
    static const char* kScript = R"(
import struct, sys, zlib
raw = open(sys.argv[1], 'rb').read()
w, h, aw = struct.unpack_from('<iiI', raw)
px = raw[12:]
rows = b''.join(b'\0' + px[y * w * 4:(y + 1) * w * 4] for y in range(h))
def chunk(tag, body):
    return struct.pack('>I', len(body)) + tag + body + struct.pack('>I', zlib.crc32(tag + body))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', aw or w, h, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
print(png.hex())
)";
    std::string input(12, '\0');
    std::memcpy(input.data(), &width, 4);
    std::memcpy(input.data() + 4, &height, 4);
    std::memcpy(input.data() + 8, &announcedWidth, 4);
    input.append(reinterpret_cast<const char*>(rgba.data()), rgba.size());
    std::string hex;
    if (!Oracle_RunPython(kScript, input, &hex)) return std::string();
    std::string png;
    // Each pair of digits becomes one byte. The bound i + 1 < size skips an odd last character,
    // such as the newline that print adds.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) png += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return png;
}

TEST_F(TextureTest, PngMarkedForMipmapsUploadsAtFirstBind)
{
    const std::vector<uint8_t> source = Noise(6 * 4 * 4, 3);
    const std::string png = MakePng(6, 4, source);
    ASSERT_FALSE(png.empty());
    STextureInfo info{};
    GLTexture* texture = GLTexture_CreateFromData(reinterpret_cast<const uint8_t*>(png.data()), uint32_t(png.size()),
                                                  &info, 0, false);
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.height, 4);
    EXPECT_EQ(info.bitsPerPixel, 32);
    texture->flags |= kTextureFlagWantsMipmaps;
    EXPECT_EQ(texture->glTexture, -1);

    // 6 x 4 halves to 3 x 2 and then to 1 x 1, which is why level 2 is checked below for a single
    // pixel.
    GLTexture_SetStage(0, texture);   // mipmap use 2: marked only
    ASSERT_GE(texture->glTexture, 0);
    EXPECT_NE(texture->flags & kTextureFlagHasMipmaps, 0u);
    EXPECT_NE(texture->flags & kTextureFlagUploadedRGBA, 0u);
    EXPECT_TRUE(m_log.Holds("Texture #3 6,4\n"));
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_EQ(ReadLevel(0, &w, &h), source);
    ReadLevel(2, &w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
}

// A page without mipmaps goes up band by band: a page of several bands
// (and a last one shorter) reads back as the image, as the page marked for
// mipmaps, which goes up whole, does. One cut short in its pixels, after
// its first bands went up, leaves no texture and no name behind.
TEST_F(TextureTest, PngPageUploadedInBandsReadsBackWhole)
{
    // With 218 rows a band, 500 rows go up as 218, 218 and 64. That covers a full band at an
    // offset as well as a shorter last one; a height below 219 would test neither.
    constexpr int32_t kWidth = 300, kHeight = 500;   // 218 rows a band
    const std::vector<uint8_t> source = Noise(size_t(kWidth) * kHeight * 4, 17);
    const std::string png = MakePng(kWidth, kHeight, source);
    ASSERT_FALSE(png.empty());
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "whole, for mipmaps" : "in bands");
        STextureInfo info{};
        GLTexture* texture = GLTexture_CreateFromData(reinterpret_cast<const uint8_t*>(png.data()),
                                                      uint32_t(png.size()), &info, 0, false);
        if (marked) texture->flags |= kTextureFlagWantsMipmaps;
        GLTexture_SetStage(0, texture);   // mipmap use 2: marked only
        ASSERT_GE(texture->glTexture, 0);
        EXPECT_EQ(texture->width, kWidth);
        EXPECT_EQ(texture->height, kHeight);
        EXPECT_EQ(texture->format, kTextureFormatRGBA);
        EXPECT_NE(texture->flags & kTextureFlagUploadedRGBA, 0u);
        EXPECT_EQ((texture->flags & kTextureFlagHasMipmaps) != 0, marked);
        int32_t w = 0;
        int32_t h = 0;
        EXPECT_TRUE(ReadLevel(0, &w, &h) == source) << "the read-back differs from the image";
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GLTexture_Free(texture);
    }

    // Noise does not compress: the first three quarters hold the first
    // bands' rows, the rest is missing.
    const std::string cut = png.substr(0, png.size() * 3 / 4);
    m_log.text.clear();
    GLuint before = 0;
    // Generating and deleting a name shows where the driver hands out names next. The record ends
    // up with -1 and cannot tell which name the bands used, so the loop below checks eight names
    // from this point for one left behind.
    glGenTextures(1, &before);
    glDeleteTextures(1, &before);
    STextureInfo info{};
    GLTexture* texture =
        GLTexture_CreateFromData(reinterpret_cast<const uint8_t*>(cut.data()), uint32_t(cut.size()), &info, 0, false);
    GLTexture_SetStage(0, texture);
    EXPECT_EQ(texture->glTexture, -1);
    EXPECT_TRUE(m_log.Holds("ReadPNG :: a PNG error occured\nLoadTextureFromPNG :: a PNG error occured\n"))
        << m_log.text;
    for (GLuint name = before; name < before + 8; ++name)
        EXPECT_FALSE(glIsTexture(name)) << "the name the bands went into is deleted: " << name;
    EXPECT_EQ(BoundTexture(), GLuint(GLTexture_GetDefault()->glTexture));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLTexture_Free(texture);
}

// A legacy PVR container: 52-byte header (size, height, width, ..., bits
// per pixel in word 6, "PVR!" in word 11), then 4 bpp blocks, at least
// 2 x 2 of them.
std::string Pvr(uint32_t width, uint32_t height)
{
    // Words not listed are zero. Thirteen words make the 52 bytes that the first word states, and
    // height comes before width.
    uint32_t header[13] = {52, height, width};
    header[6] = 4;
    header[11] = kTextureMagicPVR;
    std::string data(reinterpret_cast<const char*>(header), sizeof header);
    // A block covers 4 x 4 pixels in 8 bytes, so 8 x 8 needs 2 x 2 blocks, or 32 bytes. The cap of
    // 64 blocks keeps the oversized case small: 100000 x 8 would call for 50,000 blocks, yet the
    // string carries only 512 bytes of them.
    const size_t blocks = std::max<size_t>(width / 4, 2) * std::max<size_t>(height / 4, 2);
    data += std::string(std::min<size_t>(blocks, 64) * 8, '\x55');
    return data;
}

TEST_F(TextureTest, PvrUploadsItsPictureAtFirstBind)
{
    const std::string data = Pvr(8, 8);
    STextureInfo info{};
    GLTexture* texture =
        GLTexture_CreateFromData(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), &info, 0, true);
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.height, 8);
    // The container says 4 bits a pixel, but the info gives 32, the depth of the decompressed
    // picture.
    EXPECT_EQ(info.bitsPerPixel, 32);
    GLTexture_SetStage(0, texture);
    ASSERT_GE(texture->glTexture, 0);
    int32_t w = 0;
    int32_t h = 0;
    ReadLevel(0, &w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, BadEncodedDataLeavesAnEmptyTexture)
{
    // The pixel byte count is passed apart from the dimensions, so a case can claim more than it
    // holds.
    auto raw = [](uint32_t width, uint32_t height, uint32_t kind, size_t pixelBytes) {
        std::string data(16 + pixelBytes, '\x7f');
        const uint32_t header[4] = {kTextureMagicRAW, width, height, kind};
        std::memcpy(data.data(), header, 16);
        return data;
    };
    std::string notPng = "\x89PNG\r\n\x1a\n";
    std::string hugePvr = Pvr(100000, 8);
    // The correct eight-byte signature gets the data taken for a PNG, and the filler after it is
    // no valid chunk. The failure therefore comes from the decoder, with its own log line, and not
    // from the unknown-magic path.
    notPng += std::string(40, '\x01');
    const std::string hugePng = MakePng(2, 2, std::vector<uint8_t>(16, 0xAB), 100000);
    ASSERT_FALSE(hugePng.empty());

    struct SCase {
        const char* name;
        std::string data;
        const char* logged;
    };
    // The short cases sit close to the limit: 64 x 64 of kind 0 needs 16,384 bytes and gets
    // 16,128, one row less, while 3 x 3 of kind 1 needs 18 and gets 17. The truncated header
    // passes its length explicitly because the literal contains zero bytes.
    const SCase kCases[] = {
        {"raw header past its data", raw(64, 64, 0, 64 * 63 * 4), "FAILED\n"},
        {"raw 4444 header past its data", raw(3, 3, 1, 17), "FAILED\n"},
        {"raw past the maximum size", raw(100000, 1, 0, 400), "FAILED\n"},
        {"raw shorter than its header", std::string("RAW \x02\0\0\0", 8), "FAILED\n"},
        {"unknown magic", std::string(64, 'Q'), "FAILED\n"},
        {"pvr past the maximum size", hugePvr, "FAILED\n"},
        {"png that does not decode", notPng, "LoadTextureFromPNG :: a PNG error occured\n"},
        {"png past the maximum size", hugePng, "LoadTextureFromPNG :: a PNG error occured\n"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Cleared before creation, so a message counts whether it was written while creating the
        // texture or while binding it.
        m_log.text.clear();
        STextureInfo info{};
        GLTexture* texture = GLTexture_CreateFromData(reinterpret_cast<const uint8_t*>(c.data.data()),
                                                      uint32_t(c.data.size()), &info, 0, false);
        GLTexture_SetStage(0, texture);
        EXPECT_TRUE(m_log.Holds(c.logged)) << m_log.text;
        EXPECT_EQ(texture->glTexture, -1);
        EXPECT_EQ(GLTexture_GetStageTexture(0), texture) << "recorded, and tried again at the next bind";
        EXPECT_EQ(BoundTexture(), GLuint(GLTexture_GetDefault()->glTexture)) << "the default texture shows";
        EXPECT_EQ(GLTexture_GetPixels(texture, nullptr), nullptr);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Freeing also clears the stage's record, so the next case starts with nothing recorded on
        // stage 0.
        GLTexture_Free(texture);
    }
}

TEST_F(TextureTest, SetStageRefusesWhatItCannotBind)
{
    GLTexture* texture = GLTexture_Create(4, 4, 0, 0, kTextureFormatRGBA);
    const int32_t binds = GLTexture_GetBindCount();
    // Stage numbers just outside either end of the range are turned away before any upload, which
    // the unchanged bind count and the glTexture still at -1 show.
    GLTexture_SetStage(8, texture);
    GLTexture_SetStage(-1, texture);
    EXPECT_EQ(GLTexture_GetBindCount(), binds);
    EXPECT_EQ(texture->glTexture, -1);

    // The texture being drawn into cannot be sampled: refused with nothing
    // changed, the stage and its record as they were.
    GLTexture* target = GLTexture_Create(16, 16, 0, kTextureCreateRenderTarget, kTextureFormatRGBA);
    ASSERT_GE(target->framebuffer, 0);
    GLTexture_SetStage(0, texture);
    RenderTarget_Bind(GLuint(target->framebuffer), 16, 16);
    GLTexture_SetStage(3, target);
    EXPECT_TRUE(m_log.Holds("Trying to set texture that is also bound as surface - bailing...\n"));
    EXPECT_EQ(GLTexture_GetStageTexture(3), nullptr);
    // The refusal has to come before the active unit is switched. Had stage 3 become active, later
    // OpenGL calls would act on it while the caller still counted on stage 0.
    EXPECT_EQ(GLTexture_GetActiveStage(), 0);
    EXPECT_EQ(BoundTexture(), GLuint(texture->glTexture));

    // Once drawing has gone back to framebuffer 0, the same call succeeds, so the refusal depended
    // on the current binding and not on the texture being a render target.
    RenderTarget_Bind(0, -1, -1);
    GLTexture_SetStage(3, target);
    EXPECT_EQ(GLTexture_GetStageTexture(3), target);
    EXPECT_EQ(BoundTexture(), GLuint(target->glTexture));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, MinificationFollowsTheFiltersClampedToTheirRange)
{
    struct SCase {
        int32_t mipFilter;
        int32_t minFilter;
        bool mipmapped;
        GLint expected;
    };
    // In OpenGL's names the first word is the filter within a level, taken from minFilter, and the
    // last is the one between levels, taken from mipFilter. Values are clamped to 0 and 1 as
    // signed numbers: -3 travels as a huge unsigned value but must give 0, so {-3, 9} becomes
    // linear within a level and nearest between levels. Without mipmaps mipFilter has no effect.
    const SCase kCases[] = {
        {0, 0, true, GL_NEAREST_MIPMAP_NEAREST}, {0, 1, true, GL_LINEAR_MIPMAP_NEAREST},
        {1, 0, true, GL_NEAREST_MIPMAP_LINEAR},  {2, 2, true, GL_LINEAR_MIPMAP_LINEAR},
        {-3, 9, true, GL_LINEAR_MIPMAP_NEAREST}, {7, -1, true, GL_NEAREST_MIPMAP_LINEAR},
        {1, 0, false, GL_NEAREST},               {1, 5, false, GL_LINEAR},
    };
    GLTexture* plain = GLTexture_Create(4, 4, 0, 0, kTextureFormatRGBA);
    GLTexture* mipmapped = GLTexture_Create(4, 4, 0, 0, kTextureFormatRGBA);
    mipmapped->flags |= kTextureFlagWantsMipmaps;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.mipFilter) + "/" + std::to_string(c.minFilter));
        CRenderStateManager::SetSamplerState(0, 4, uint32_t(c.mipFilter));
        CRenderStateManager::SetSamplerState(0, 1, uint32_t(c.minFilter));
        CRenderStateManager::SetSamplerState(0, 2, 1);
        CRenderStateManager::Flush();
        GLTexture_SetStage(0, c.mipmapped ? mipmapped : plain);
        // Filters and wrap modes set this way belong to the texture object bound at that moment,
        // so the bind has to come first.
        GLTexture_ApplySamplerParameters();
        GLint filter = 0;
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(filter, c.expected);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    }
}

// A flush that changes several sampler values of two stages leaves each
// stage's bound texture with all of its stage's values, with no new bind.
TEST_F(TextureTest, FlushAppliesEveryChangedSamplerValueToTheBoundTextures)
{
    GLTexture* first = GLTexture_Create(4, 4, 0, 0, kTextureFormatRGBA);
    GLTexture* second = GLTexture_Create(4, 4, 0, 0, kTextureFormatRGBA);
    GLTexture_SetStage(0, first);
    GLTexture_SetStage(1, second);
    // Stage 0 nearest and clamped on both axes, stage 1 clamped across only.
    struct SSet {
        int32_t stage, state;
        uint32_t value;
    };
    // States 0 to 3 are magnification, minification, wrap across and wrap down. Stage 1 changes
    // only one of them, so its other three must still show the defaults, linear and repeat. Stage
    // 1 is also the active one, so stage 0's values have to reach a texture on a unit that is not
    // active.
    const SSet kSets[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 3, 1}, {1, 2, 1}};
    for (const SSet& set : kSets) CRenderStateManager::SetSamplerState(set.stage, set.state, set.value);
    const int32_t binds = GLTexture_GetBindCount();
    CRenderStateManager::Flush();
    EXPECT_EQ(GLTexture_GetBindCount(), binds);

    struct SExpected {
        GLTexture* texture;
        GLint parameters[4];  // magnification, minification, wrap across, wrap down
    };
    const SExpected kExpected[] = {
        {first, {GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}},
        {second, {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPEAT}},
    };
    const GLenum kNames[4] = {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T};
    for (const SExpected& e : kExpected) {
        // Binding directly bypasses the stage records, which is fine here because the parameters
        // are read from the texture object and nothing after this loop uses the stages.
        glBindTexture(GL_TEXTURE_2D, GLuint(e.texture->glTexture));
        for (int32_t i = 0; i < 4; ++i) {
            GLint value = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, kNames[i], &value);
            EXPECT_EQ(value, e.parameters[i]) << "stage " << (e.texture == first ? 0 : 1) << ", parameter " << i;
        }
    }
}

TEST_F(TextureTest, PixelTexturesCopyTheirRowsAndUpdateTheImage)
{
    const std::vector<uint8_t> first = Noise(3 * 2 * 4, 11);
    STextureInfo info{};
    GLTexture* texture =
        GLTexture_CreateFromPixels(reinterpret_cast<const uint32_t*>(first.data()), 3, 2, &info);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bitsPerPixel, 32);
    ASSERT_GE(texture->glTexture, 0) << "uploaded at once";
    EXPECT_TRUE(m_log.Holds("finished(2)!!\n"));

    // New pixels reach an uploaded texture, not only its block.
    const std::vector<uint8_t> second = Noise(3 * 2 * 4, 12);
    GLTexture_SetPixels(texture, 3, 2, reinterpret_cast<const uint32_t*>(second.data()));
    GLTexture_SetStage(0, texture);
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_EQ(ReadLevel(0, &w, &h), second);

    // An upload binds its own texture on the active stage; a later bind of
    // the default texture there must still reach OpenGL.
    GLTexture_SetStage(0, nullptr);
    GLTexture* other = GLTexture_Create(2, 2, 0, 0, kTextureFormatRGBA);
    // The upload leaves this texture bound on the active unit while the stage record still says
    // default. The next GLTexture_SetStage repeats the recorded value, so a shortcut that trusted
    // the record alone would skip it and leave the wrong texture showing.
    GLTexture_Prefetch(other);
    ASSERT_GE(other->glTexture, 0);
    GLTexture_SetStage(0, nullptr);
    EXPECT_EQ(BoundTexture(), GLuint(GLTexture_GetDefault()->glTexture));

    // Freeing a bound texture forgets it on its stage.
    GLTexture_SetStage(1, texture);
    // The record must be cleared along with the texture, or stage 1 would keep a pointer to freed
    // memory.
    GLTexture_Free(texture);
    EXPECT_EQ(GLTexture_GetStageTexture(1), nullptr);
}

}  // namespace
