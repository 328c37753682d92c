// Outline fonts on a real Mesa context: DejaVu Sans measured and
// rasterised into the glyph cache, against Pillow's own FreeType rendering
// of the same file at the same pixel size; the cache's size, clipping and
// flushes; the pixel modes of the cell copy; files that cannot serve.
#include "Font/Font_Class.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/Console.h"
#include "Support/LoadSave.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontName = "DejaVuSans.ttf";
constexpr uint32_t kClear = 0x00FFFFFFu;

// Pillow's view of one glyph at a pixel size, from the mask it renders and
// its bounding box (anchor "la": x from the pen, y from the line top).
//
// Pillow gives no glyph metrics, only a box that is the union of the ink
// with the advance [0, advance) and the baseline. Where the ink passes
// those the box's edge is FreeType's bitmap edge; elsewhere the edge is
// taken from the mask's non-zero pixels, the closest Pillow offers (a
// bitmap column of zero coverage would be missed there).
//
// Per character the script prints: code, shift, width, height, offset,
// then the expected alpha of its cache cell (cell width x cell height, the
// bitmap from the cell's top-left, row offset max(0, top)) in hex.
const char* const kOracle = R"(
import json, sys
from PIL import Image, ImageFont

req = json.load(open(sys.argv[1]))
font = ImageFont.truetype(req['path'], req['px'], layout_engine=ImageFont.Layout.BASIC)
asc = font.font.ascent
cw, ch = req['cell']
print(font.font.height, asc)
for code in req['codes']:
    c = chr(code)
    shift = -(-round(font.getlength(c) * 64) // 64)
    L, T, R, B = font.getbbox(c, anchor='la')
    core, (ox, oy) = font.getmask2(c, mode='L', anchor='la')
    mask = Image.Image()._new(core)
    ink = mask.getbbox() if mask.size[0] and mask.size[1] else None
    if ink is None:
        left = top = 0
        width, height = 0, asc
    else:
        left = L if L < 0 else ox + ink[0]
        right = R if R > shift else ox + ink[2]
        top = T if T < asc else oy + ink[1]
        bottom = B if B > asc else oy + ink[3]
        width, height = right - left, bottom
    first = max(0, top)
    cell = bytearray(cw * ch)
    if ink is not None:
        for cy in range(ch):
            for cx in range(cw):
                mx, my = left + cx - ox, top + cy - first - oy
                if 0 <= mx < mask.size[0] and 0 <= my < mask.size[1]:
                    cell[cy * cw + cx] = mask.getpixel((mx, my))
    print(code, shift, width, height, left, cell.hex())
)";

struct SExpectedGlyph {
    uint32_t code;
    int32_t shift, width, height, offset;
    std::vector<uint8_t> cell;
};

struct SPillowFont {
    int32_t lineHeight = 0;
    int32_t ascent = 0;
    std::vector<SExpectedGlyph> glyphs;
};

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

bool AskPillow(int32_t pixels, const std::vector<uint32_t>& codes, int32_t cellWidth, int32_t cellHeight,
               SPillowFont* out, std::string* error)
{
    std::ostringstream request;
    request << "{\"path\": \"" << kFontPath << "\", \"px\": " << pixels << ", \"cell\": [" << cellWidth << ", "
            << cellHeight << "], \"codes\": [";
    for (size_t i = 0; i < codes.size(); ++i) request << (i != 0 ? ", " : "") << codes[i];
    request << "]}";
    std::string answer;
    if (!Oracle_RunPython(kOracle, request.str(), &answer)) {
        *error = answer;
        return false;
    }
    std::istringstream lines(answer);
    lines >> out->lineHeight >> out->ascent;
    SExpectedGlyph g;
    std::string hex;
    while (lines >> g.code >> g.shift >> g.width >> g.height >> g.offset >> hex) {
        g.cell = FromHex(hex);
        out->glyphs.push_back(g);
    }
    return out->glyphs.size() == codes.size();
}

// The cache texture as OpenGL holds it, RGBA bytes row by row.
std::vector<uint8_t> ReadTexture(GLTexture* texture)
{
    std::vector<uint8_t> pixels(size_t(texture->width) * size_t(texture->height) * 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture->glTexture));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    GLTexture_BindDefaultToActiveStage();
    return pixels;
}

struct FontDeleter {
    void operator()(CFontLC* font) const { delete font; }
};
using FontPtr = std::unique_ptr<CFontLC, FontDeleter>;

class FontOutlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_context.Ok()) << m_context.Error();
        Test_StartDrawing();
        const std::string bytes = ReadWholeFile(kFontPath);
        ASSERT_FALSE(bytes.empty()) << kFontPath << " is missing (scripts/setup.sh installs fonts-dejavu-core)";
        ASSERT_TRUE(LoadSave_WriteSaveFile(kFontName, bytes.data(), int64_t(bytes.size())));
    }

    static FontPtr MakeFont(const char* file, int32_t size, int32_t first, int32_t last)
    {
        FontPtr font(new CFontLC());
        font->CreateFromFile(file, size, false, false, first, last);
        return font;
    }

    static std::vector<uint16_t> Text(const char* ascii)
    {
        std::vector<uint16_t> text(ascii, ascii + std::strlen(ascii));
        text.push_back(0);
        return text;
    }

    CTestGLContext m_context{64, 64};
};

// ------------------------------------------------------------ against Pillow

TEST_F(FontOutlineTest, GlyphMetricsAndCacheCellsMatchPillowAtBothSizes)
{
    std::vector<uint32_t> codes;
    for (uint32_t c = 32; c <= 126; ++c) codes.push_back(c);
    codes.push_back(0xE9);

    // Point sizes 12 and 18 at 96 dpi are 16 and 24 pixels.
    for (const auto& [points, pixels] : {std::pair{12, 16}, std::pair{18, 24}}) {
        SCOPED_TRACE("size " + std::to_string(points));
        FontPtr font = MakeFont(kFontName, points, 0, 255);
        ASSERT_TRUE(font->IsOutline());
        ASSERT_EQ(font->cache.cellCount, 256);  // every character asked for has its own cell
        GLTexture* texture = static_cast<GLTexture*>(font->cache.textureObject);
        ASSERT_NE(texture, nullptr);
        // Uploaded while empty, so each cached glyph reaches OpenGL through
        // its own rectangle update.
        GLTexture_Prefetch(texture);

        SPillowFont expected;
        std::string error;
        ASSERT_TRUE(AskPillow(pixels, codes, font->cache.cellWidth, font->cache.cellHeight, &expected, &error))
            << error;
        EXPECT_EQ(font->GetLineHeight(), expected.lineHeight);
        EXPECT_EQ(font->cache.cellHeight, expected.lineHeight);

        for (const SExpectedGlyph& want : expected.glyphs) {
            SCOPED_TRACE("code " + std::to_string(want.code));
            const FontGlyph* glyph = font->GetGlyph(want.code);
            ASSERT_NE(glyph, nullptr);
            EXPECT_EQ(glyph->code, want.code);
            EXPECT_EQ(glyph->shift, want.shift);
            EXPECT_EQ(glyph->width, want.width);
            EXPECT_EQ(glyph->offset, want.offset);
            // The space is there twice (the font's own glyph 0 with no
            // height, and the map's): either may answer.
            if (want.code != 32) {
                EXPECT_EQ(glyph->height, want.height);
            }
            EXPECT_GE(glyph->x, 2);
            EXPECT_GE(glyph->y, 2);
        }

        const std::vector<uint8_t> pixelsRead = ReadTexture(texture);
        for (const SExpectedGlyph& want : expected.glyphs) {
            SCOPED_TRACE("cell of code " + std::to_string(want.code));
            const FontGlyph* glyph = font->GetGlyph(want.code);
            std::vector<uint8_t> alpha;
            bool white = true;
            for (int32_t y = 0; y < font->cache.cellHeight; ++y)
                for (int32_t x = 0; x < font->cache.cellWidth; ++x) {
                    const uint8_t* p = &pixelsRead[(size_t(glyph->y + y) * size_t(texture->width) + size_t(glyph->x + x)) * 4];
                    white = white && p[0] == 255 && p[1] == 255 && p[2] == 255;
                    alpha.push_back(p[3]);
                }
            EXPECT_TRUE(white);
            EXPECT_EQ(alpha, want.cell);
        }
    }
}

// ------------------------------------------------------------ cache size

// DejaVu Sans at 12 points: line height 19 and largest advance 30, so a
// cell with its gaps covers A = 23 x 34 = 782 pixels; first 32 and last
// 126 want W = 95 cells. The size halves from the dynamic texture size
// while S x S / A > 4 W = 380, then stays between one cell with its gaps
// (34 x 23) and the device's largest texture.
TEST_F(FontOutlineTest, CacheSizeHalvesFromTheDynamicSizeWithinOneCellAndTheDeviceLimit)
{
    struct SCase {
        int32_t dynamicSize;
        int32_t maxTexture;
        int32_t width, height;
        int32_t cells;
    };
    const SCase cases[] = {
        {1024, 2048, 512, 512, 95},     // 1340 > 380, then 335
        {4096, 8192, 512, 512, 95},     // three more halvings
        {600, 2048, 300, 300, 95},      // 460, then 115: 9 x 14 cells hold 95
        {1 << 20, 2048, 512, 512, 95},  // no overflow on the way down
        {1024, 256, 256, 256, 84},      // the device's limit wins: 7 x 12 cells
        {0, 2048, 34, 23, 1},           // accepted setting: one 30 x 19 cell with its gaps
        {-7, 2048, 34, 23, 1},
        {1024, 20, 20, 20, 1},          // a cell larger than the device allows is cut
    };
    const int32_t savedSize = Font_DynamicTextureSize;
    const int32_t savedMax = Graphics_Capabilities.maxTextureSize;
    for (const SCase& c : cases) {
        SCOPED_TRACE("dynamic size " + std::to_string(c.dynamicSize) + ", device " + std::to_string(c.maxTexture));
        Font_DynamicTextureSize = c.dynamicSize;
        Graphics_Capabilities.maxTextureSize = c.maxTexture;
        FontPtr font = MakeFont(kFontName, 12, 32, 126);
        ASSERT_TRUE(font->IsOutline());
        EXPECT_EQ(font->GetLineHeight(), 19);
        const GlyphCache& cache = font->cache;
        EXPECT_EQ(cache.textureWidth, c.width);
        EXPECT_EQ(cache.textureHeight, c.height);
        EXPECT_EQ(cache.cellCount, c.cells);
        const GLTexture* texture = static_cast<const GLTexture*>(cache.textureObject);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->pixels, nullptr);
        int32_t listed = 0;
        for (const GlyphCacheCell* cell = cache.head; cell != nullptr; cell = cell->next, ++listed) {
            EXPECT_GE(cell->x, 2);
            EXPECT_GE(cell->y, 2);
            EXPECT_LE(cell->x + cache.cellWidth, texture->width);
            EXPECT_LE(cell->y + cache.cellHeight, texture->height);
        }
        EXPECT_EQ(listed, c.cells);
        EXPECT_EQ(font->textureId, cache.textureId);

        // Wide, tall and deep glyphs, through the one cell of the smallest
        // caches too: nothing lands outside the cells.
        for (uint32_t code : {uint32_t('W'), uint32_t('j'), uint32_t('@')}) ASSERT_NE(font->GetGlyph(code), nullptr);
        std::vector<bool> inCell(size_t(texture->width) * size_t(texture->height), false);
        for (const GlyphCacheCell* cell = cache.head; cell != nullptr; cell = cell->next)
            for (int32_t y = 0; y < cache.cellHeight; ++y)
                for (int32_t x = 0; x < cache.cellWidth; ++x)
                    inCell[size_t(cell->y + y) * size_t(texture->width) + size_t(cell->x + x)] = true;
        for (size_t i = 0; i < inCell.size(); ++i)
            if (!inCell[i]) {
                ASSERT_EQ(texture->pixels[i], kClear) << "pixel " << i;
            }
    }
    Font_DynamicTextureSize = savedSize;
    Graphics_Capabilities.maxTextureSize = savedMax;
}

// ------------------------------------------------------------ flushes

// First 32, last 36 ask for 5 cells (the cache is 128 x 128, holding 15).
TEST_F(FontOutlineTest, ReusingACellDrawnThisFrameFlushesOncePerCell)
{
    FontPtr font = MakeFont(kFontName, 12, 32, 36);
    ASSERT_EQ(font->cache.cellCount, 5);
    const std::vector<uint16_t> five = Text("ABCDE");
    const std::vector<uint16_t> eight = Text("ABCDEFGH");
    const std::vector<uint16_t> three = Text("XYZ");

    // Frame 1: the same text twice fills the cells once and stays one batch.
    Graphics_BeginScene();
    Batch_ClearDrawCount();
    font->Draw(five.data(), 0xFFFFFF, 0, 0, 1);
    font->Draw(five.data(), 0xFFFFFF, 0, 0, 1);
    Batch_Flush();
    EXPECT_EQ(Batch_GetDrawCount(), 1);
    Graphics_EndScene();

    // Frame 2: F, G and H take the cells of A, B and C, each drawn this
    // frame: one flush apiece, then the closing one.
    Graphics_BeginScene();
    Batch_ClearDrawCount();
    font->Draw(eight.data(), 0xFFFFFF, 0, 0, 1);
    Batch_Flush();
    EXPECT_EQ(Batch_GetDrawCount(), 3 + 1);
    Graphics_EndScene();

    // Frame 3: X, Y and Z take cells last drawn in frame 2: no flush.
    Graphics_BeginScene();
    Batch_ClearDrawCount();
    font->Draw(three.data(), 0xFFFFFF, 0, 0, 1);
    Batch_Flush();
    EXPECT_EQ(Batch_GetDrawCount(), 1);
    Graphics_EndScene();

    // Glyphs that lost their cells are out of the cache again: five placed.
    int32_t placed = 0;
    for (int32_t i = 0; i < font->glyphCount; ++i)
        if (font->glyphs[i]->x >= 2) ++placed;
    EXPECT_EQ(placed, 5);
}

// ------------------------------------------------------------ ranges

TEST_F(FontOutlineTest, RangeIsClampedButEveryMappedCharacterStaysAvailable)
{
    FontPtr font = MakeFont(kFontName, 12, -5, 300);
    EXPECT_EQ(font->GetFirst(), 0);
    EXPECT_EQ(font->GetLast(), 255);
    EXPECT_STREQ(font->GetFamilyName(), kFontName);
    EXPECT_EQ(font->antialias, 3);
    for (uint32_t code : {0x20ACu, 0x3A9u, 0x25AFu}) {  // euro sign, omega, the stand-in
        const FontGlyph* glyph = font->GetGlyph(code);
        ASSERT_NE(glyph, nullptr) << code;
        EXPECT_EQ(glyph->code, code);
        EXPECT_GT(glyph->shift, 0);
    }
}

TEST_F(FontOutlineTest, MonochromeFontsCacheOnlyFullOrNoCoverage)
{
    const bool saved = Font_AntialiasNewFonts;
    Font_AntialiasNewFonts = false;
    FontPtr font = MakeFont(kFontName, 18, 32, 126);
    Font_AntialiasNewFonts = saved;
    EXPECT_EQ(font->antialias, 0);
    const FontGlyph* glyph = font->GetGlyph('e');
    ASSERT_NE(glyph, nullptr);
    const GLTexture* texture = static_cast<const GLTexture*>(font->cache.textureObject);
    int32_t covered = 0;
    for (int32_t y = 0; y < font->cache.cellHeight; ++y)
        for (int32_t x = 0; x < font->cache.cellWidth; ++x) {
            const uint32_t alpha =
                texture->pixels[size_t(glyph->y + y) * size_t(texture->width) + size_t(glyph->x + x)] >> 24;
            EXPECT_TRUE(alpha == 0 || alpha == 255) << alpha;
            covered += alpha == 255;
        }
    EXPECT_GT(covered, 20);
}

// ------------------------------------------------------------ the cell copy

// Each pixel mode into a 4 x 3 cell (stride 6) framed by sentinels, the
// bitmap from row 1: 2- and 4-bit coverage scales to the full byte.
TEST(FontOutlineCopy, PixelModesScaleToFullCoverageAndStayInsideTheCell)
{
    constexpr uint32_t kSentinel = 0x12345678u;
    struct SCase {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t rows, width, pitch, mode;
        std::vector<int32_t> alpha;  // the cell's 12 alphas, -1 for untouched
    };
    constexpr int32_t U = -1;
    const SCase cases[] = {
        {"mono, most significant bit first", {0xA0, 0x60}, 2, 3, 1, 1,
         {U, U, U, U, 255, 0, 255, U, 0, 255, 255, U}},
        {"2-bit grey", {0xE4, 0x1B}, 2, 4, 1, 3, {U, U, U, U, 255, 170, 85, 0, 0, 85, 170, 255}},
        {"4-bit grey", {0xF8, 0x10, 0x0F, 0x01}, 2, 4, 2, 4, {U, U, U, U, 255, 136, 17, 0, 0, 255, 0, 17}},
        {"8-bit grey", {9, 200, 255}, 1, 3, 3, 2, {U, U, U, U, 9, 200, 255, U, U, U, U, U}},
        {"8-bit grey bottom-up", {1, 2, 3, 4}, 2, 2, -2, 2, {U, U, U, U, 3, 4, U, U, 1, 2, U, U}},
        {"wider and taller than the cell", std::vector<uint8_t>(7 * 5, 77), 5, 7, 7, 2,
         {U, U, U, U, 77, 77, 77, 77, 77, 77, 77, 77}},
        {"colour bitmaps write nothing", std::vector<uint8_t>(16, 255), 1, 4, 16, 7,
         {U, U, U, U, U, U, U, U, U, U, U, U}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> frame(6 * 5, kSentinel);  // the cell at (1, 1) of a 6 x 5 buffer
        uint32_t* cell = frame.data() + 6 + 1;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) cell[y * 6 + x] = kClear;
        const CFontLC::SGlyphBitmap bitmap{c.bytes.data(), c.rows, c.width, c.pitch, c.mode};
        CFontLC::CopyGlyphBitmap(bitmap, cell, 6, 4, 3, 1);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const uint32_t word = frame[size_t(y) * 6 + size_t(x)];
                const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
                if (!inside) {
                    EXPECT_EQ(word, kSentinel) << x << "," << y;
                    continue;
                }
                const int32_t want = c.alpha[size_t(y - 1) * 4 + size_t(x - 1)];
                EXPECT_EQ(word, want < 0 ? kClear : (kClear | uint32_t(want) << 24)) << x << "," << y;
            }
    }
}

// ------------------------------------------------------------ bad files

TEST_F(FontOutlineTest, FilesThatCannotServeLeaveAFontWithoutGlyphs)
{
    const std::string garbage(4096, '\x5A');
    ASSERT_TRUE(LoadSave_WriteSaveFile("garbage.ttf", garbage.data(), int64_t(garbage.size())));
    struct SCase {
        const char* file;
        int32_t size;
        const char* message;
    };
    const SCase cases[] = {
        {"missing.ttf", 12, "FreeType :: unable to find font file missing.ttf\n"},
        {"garbage.ttf", 12, "FreeType :: error = 00000002(2) :: Unable to open font file garbage.ttf\n"},
        {kFontName, 100000, "FreeType :: error = 00000017(23) :: Unable to set font pixel size\n"},
        {nullptr, 12, "FreeType :: unable to find font file \n"},
    };
    const std::vector<uint16_t> text = Text("Hello");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        CConsoleStateGuard guard;
        CRecordingConsole errors;
        ErrorConsole = &errors;
        FontPtr font = MakeFont(c.file, c.size, 32, 126);
        EXPECT_EQ(errors.text, c.message);
        EXPECT_FALSE(font->IsOutline());
        EXPECT_EQ(font->glyphCount, 0);
        EXPECT_EQ(font->fileData, nullptr);
        EXPECT_EQ(font->cache.face, nullptr);
        EXPECT_EQ(font->GetGlyph('H'), nullptr);
        EXPECT_EQ(font->StringWidth(text.data()), 0);
        EXPECT_EQ(font->GetLineHeight(), 0);
        Batch_ClearDrawCount();
        font->Draw(text.data(), 0xFFFFFF, 0, 0, 1);
        Batch_Flush();
        EXPECT_EQ(Batch_GetDrawCount(), 0);
    }
}

}  // namespace
