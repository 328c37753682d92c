// The built-in image table: its bytes against the layout with Python's
// struct and Pillow, the debug font image against the glyph drawing, the
// lookups out of range, a hand-laid table, and the font and splash
// textures on a real context.
#include "Graphics_API/BuiltinImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Image_Decode.h"
#include "Graphics_API/RenderStateManager.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// Every test leaves the compiled-in table indexed, as start-up does.
class BuiltinImage : public ::testing::Test {
protected:
    // Called without an argument, BuiltinImage_Init indexes the compiled-in table. Doing it again
    // after each test matters for the one that indexes a local vector, whose memory is gone once
    // the test returns.
    void SetUp() override { BuiltinImage_Init(); }
    void TearDown() override { BuiltinImage_Init(); }
};

// Reads the whole table and checks it against the layout; prints one
// "length offset" line per image when every check holds.
constexpr const char* kTableOracle = R"(
import io, struct, sys
from PIL import Image
t = open(sys.argv[1], 'rb').read()
(count,) = struct.unpack_from('<i', t, 0)
assert count == 18, count
entries = [struct.unpack_from('<ii', t, 4 + 8 * n) for n in range(count)]
assert t[4 + 8 * count:256] == bytes(256 - 4 - 8 * count), 'header padding'
assert entries[0][1] == 256, 'first blob'
for n in range(1, count):
    end = entries[n - 1][1] + entries[n - 1][0]
    if n < count - 1:
        assert entries[n][1] == (end + 127) // 128 * 128, ('aligned', n)
    else:
        assert entries[n][1] == end, 'last follows directly'
assert len(t) == entries[-1][1] + entries[-1][0], 'table ends with the last blob'
for n in range(16):
    length, offset = entries[n]
    sig, w, h, fmt = struct.unpack_from('<4sIII', t, offset)
    side = (256, 128) if n == 15 else (64, 64)
    assert (sig, (w, h), fmt) == (b'RAW ', side, 0), n
    assert length == 16 + w * h * 4, n
for n, size, mode in ((16, (64, 64), 'RGBA'), (17, (1920, 1080), 'RGB')):
    length, offset = entries[n]
    blob = t[offset:offset + length]
    assert blob[:8] == b'\x89PNG\r\n\x1a\n', n
    image = Image.open(io.BytesIO(blob))
    image.load()
    assert (image.size, image.mode) == (size, mode), (n, image.size, image.mode)
for length, offset in entries:
    print(length, offset)
)";

TEST_F(BuiltinImage, TableMatchesItsLayoutByteByByte)
{
    // Built with an explicit size, as the table holds zero bytes that would end a C string early.
    const std::string table(reinterpret_cast<const char*>(BuiltinImage_CompiledTable),
                            size_t(BuiltinImage_CompiledTableSize));
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kTableOracle, table, &out)) << out;

    std::istringstream lines(out);
    for (int32_t n = 0; n < kBuiltinImageCount; ++n) {
        int64_t length = -1, offset = -1;
        ASSERT_TRUE(lines >> length >> offset) << out;
        EXPECT_EQ(BuiltinImage_GetLength(n), length) << n;
        // Offsets count from the start of the table, and the data is handed out in place, so the
        // addresses themselves must agree.
        EXPECT_EQ(BuiltinImage_GetData(n), BuiltinImage_CompiledTable + offset) << n;
        if (n <= kBuiltinImageDebugFont) {
            // A header of 16 bytes and four bytes per pixel: 16 + 256 * 128 * 4 = 131088 for the
            // font and 16 + 64 * 64 * 4 = 16400 for the images before it.
            EXPECT_EQ(length, n == kBuiltinImageDebugFont ? 131088 : 16400) << n;
        }
    }
    // Nothing may be left over, or the script would have found more images than
    // kBuiltinImageCount.
    EXPECT_FALSE(lines >> out);
}

TEST_F(BuiltinImage, OutOfRangeGivesNothing)
{
    // 18 is the first number past the end. 1 << 30 times the eight bytes of an entry is 2^33,
    // which would wrap to 0 in 32 bits and look like the first entry.
    for (int32_t n : {-1, 18, 19, 1 << 30}) {
        EXPECT_EQ(BuiltinImage_GetData(n), nullptr) << n;
        EXPECT_EQ(BuiltinImage_GetLength(n), 0) << n;
        EXPECT_EQ(BuiltinImage_CreateTexture(n), nullptr) << n;
    }
}

TEST_F(BuiltinImage, DebugFontImageIsTheGlyphDrawing)
{
    // Draws the glyphs afresh at four bytes per pixel, so a change to the drawing without a new
    // table shows up here.
    std::vector<uint8_t> expected(size_t(kDebugFontImageWidth) * kDebugFontImageHeight * 4);
    Graphics_DebugFontWriteImage(expected.data());
    const uint8_t* blob = BuiltinImage_GetData(kBuiltinImageDebugFont);
    ASSERT_NE(blob, nullptr);
    // Fatal, because the comparison below reads that many bytes of the blob. The 16 are the header
    // in front of the pixels.
    ASSERT_EQ(size_t(BuiltinImage_GetLength(kBuiltinImageDebugFont)), 16 + expected.size());
    EXPECT_EQ(std::memcmp(blob + 16, expected.data(), expected.size()), 0);
}

// A table laid out by hand: two blobs of 5 and 3 bytes. Contains spans the
// sum of the lengths from the table's start, as the table's users expect.
TEST_F(BuiltinImage, IndexesAGivenTable)
{
    std::vector<uint8_t> table(40, 0xEE);
    // The count, then length and offset of each image: 5 bytes at 20, directly after the 20 bytes
    // of header, and 3 bytes at 32. The gap between the blobs shows that offsets are taken from
    // the table and not worked out from the lengths.
    const int32_t words[] = {2, 5, 20, 3, 32};
    std::memcpy(table.data(), words, sizeof words);
    BuiltinImage_Init(table.data());

    EXPECT_EQ(BuiltinImage_GetData(0), table.data() + 20);
    EXPECT_EQ(BuiltinImage_GetLength(0), 5);
    EXPECT_EQ(BuiltinImage_GetData(1), table.data() + 32);
    EXPECT_EQ(BuiltinImage_GetLength(1), 3);
    EXPECT_EQ(BuiltinImage_GetData(2), nullptr);
    EXPECT_EQ(BuiltinImage_GetLength(2), 0);

    struct SCase {
        const void* address;
        bool inside;
    };
    // The lengths add up to 8, so byte 7 is the last one inside, although the blobs themselves lie
    // at 20 and 32.
    const SCase kCases[] = {{table.data(), true},     {table.data() + 7, true}, {table.data() + 8, false},
                            {table.data() - 1, false}, {nullptr, false},        {&words, false}};
    for (const SCase& c : kCases) EXPECT_EQ(BuiltinImage_Contains(c.address), c.inside) << c.address;

    // A null table leaves nothing indexed: lookups give null, and the table used before no longer
    // counts as containing its own address.
    BuiltinImage_Init(nullptr);
    EXPECT_EQ(BuiltinImage_GetData(0), nullptr);
    EXPECT_FALSE(BuiltinImage_Contains(table.data()));

    BuiltinImage_Init();
    EXPECT_TRUE(BuiltinImage_Contains(BuiltinImage_GetData(0)));
    EXPECT_TRUE(BuiltinImage_Contains(BuiltinImage_CompiledTable));
    EXPECT_FALSE(BuiltinImage_Contains(BuiltinImage_CompiledTable - 1));
}

// ---------------------------------------------------------------- textures

class BuiltinImageTexture : public BuiltinImage {
protected:
    // The base class indexes the table first. The device is marked ready and the render state is
    // set and flushed only once the context is known to work, as an upload needs all of these.
    // Messages go to m_log, whose text is printed if an upload fails.
    void SetUp() override
    {
        BuiltinImage::SetUp();
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        DebugConsole = &m_log;
        GraphicsDeviceReady = true;
        CRenderStateManager::SetDefaults();
        CRenderStateManager::Flush();
        GLTexture_CreateDefault();
    }
    // The records go before the context, whose objects go with it.
    void TearDown() override
    {
        Textures_Reset();
        BuiltinImage::TearDown();
    }

    // What OpenGL holds for level 0 of the image's texture once uploaded:
    // width, height and the sum of its channel sizes in bits.
    void Uploaded(int32_t n, GLint* width, GLint* height, GLint* bits)
    {
        // The function returns void because ASSERT needs it. A failure here ends this function but
        // not the caller, whose values then keep their zeros.
        GLTexture* texture = BuiltinImage_CreateTexture(n);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->data, BuiltinImage_GetData(n));   // not copied
        GLTexture_EnsureUploaded(texture, true, kMipUseOff);
        ASSERT_GT(texture->glTexture, 0) << m_log.text;
        // The level queries below read whichever texture is bound, so the one under test is bound
        // first.
        glBindTexture(GL_TEXTURE_2D, GLuint(texture->glTexture));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        *bits = 0;
        for (GLenum channel : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE}) {
            GLint size = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, channel, &size);
            *bits += size;
        }
    }

    // Members are destroyed in reverse order, so the context goes last, after the log and the
    // guard.
    CTestGLContext m_gl{16, 16};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

TEST_F(BuiltinImageTexture, DebugFontAndSplashUploadAtTheirSizes)
{
    struct SCase {
        int32_t image;
        GLint width, height, bits;
    };
    // The splash is stored as a PNG without alpha, yet OpenGL must hold 32 bits per pixel for it,
    // as for the RAW images with four channels.
    const SCase kCases[] = {{kBuiltinImageDebugFont, 256, 128, 32}, {kBuiltinImageSplash, 1920, 1080, 32}, {1, 64, 64, 32}};
    // The expected sizes are those of the images themselves, so they hold only while textures are
    // not scaled.
    ASSERT_EQ(TextureGlobalScale, 1);
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.image);
        // Zeros match none of the expected values, so a case whose upload stopped early fails
        // below too.
        GLint width = 0, height = 0, bits = 0;
        Uploaded(c.image, &width, &height, &bits);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(bits, c.bits);
    }
}

}  // namespace
