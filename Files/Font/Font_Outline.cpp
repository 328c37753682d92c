// Outline fonts: a font file opened with FreeType, its glyphs measured at
// load and rasterised into the glyph cache texture when first needed.
//
// The cache is one 32-bit texture of white pixels whose alpha carries the
// coverage, cut into equal cells of the face's largest advance by its line
// height with 2-pixel gaps. Cells are reused oldest placement first; a
// cell whose quads are still in this frame's batch is reused only after
// the batch is flushed.
//
// Invariants: the cache texture is at least one cell plus its gaps each
// way and no larger than the device allows, every cell lies inside it, and
// nothing is ever written outside a cell. A glyph's x and y are a cell's
// position exactly while that cell holds it, and then cacheCells[i] of the
// glyph's index i is that cell; otherwise both are -1.
#include "Font/Font_Class.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Base/ScriptValue.h"
#include "Font/Font_Main.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

namespace {

constexpr uint32_t kClearPixel = 0x00FFFFFFu;  // white, alpha 0
constexpr int32_t kCellGap = 2;
// The free border around the cells: the first cell sits at (2, 2) and at
// least 2 pixels stay clear after the last.
constexpr int32_t kCacheBorder = 2 * kCellGap;

// 26.6 to whole pixels, rounded up; negative values round up too (-1.0
// pixel stays -1, not 0).
int32_t RoundUpPixels(FT_Pos value)
{
    const int64_t v = int64_t(value) + 63;
    const int64_t pixels = v >= 0 ? v / 64 : -((-v + 63) / 64);
    return int32_t(std::clamp<int64_t>(pixels, INT32_MIN, INT32_MAX));
}

int16_t ToField(int32_t value)
{
    return int16_t(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

FT_Face FaceOf(const GlyphCache& cache)
{
    return static_cast<FT_Face>(cache.face);
}

void ReportFreeTypeError(FT_Error error, const char* what)
{
    ErrorConsole->Output("FreeType :: error = %08x(%d) :: %s\n", unsigned(error), int(error), what);
}

// The font file, from the save area when it is there, else from the
// bundle; null when neither place has it. An empty name would map onto the
// folders themselves.
uint8_t* ReadFontFile(const char* fileName, int32_t* length)
{
    if (fileName[0] == '\0') return nullptr;
    if (LoadSave_SaveFileExists(fileName)) return LoadSave_ReadSaveFile(fileName, length);
    if (LoadSave_BundleFileExists(fileName)) return LoadSave_ReadBundleFile(fileName, length);
    return nullptr;
}

// Opens the face, sets its size and selects its Unicode map. Null, with
// the reason on the error console and nothing left open, on failure.
FT_Face OpenFace(const uint8_t* data, int32_t length, const char* fileName, int32_t size)
{
    FT_Face face = nullptr;
    FT_Error error = FT_New_Memory_Face(static_cast<FT_Library>(Font_FreeTypeLibrary()), data, FT_Long(length), 0,
                                        &face);
    if (error != 0) {
        ErrorConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(error),
                             int(error), fileName);
        return nullptr;
    }
    error = FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 96, 96);
    if (error != 0) {
        ReportFreeTypeError(error, "Unable to set font pixel size");
        FT_Done_Face(face);
        return nullptr;
    }
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error != 0) {
        ReportFreeTypeError(error, "Unable to select unicode font character map");
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

FontGlyph* NewGlyph(uint16_t code)
{
    FontGlyph* glyph = static_cast<FontGlyph*>(MemoryManager_Alloc(sizeof(FontGlyph), __FILE__, __LINE__, true));
    glyph->code = code;
    return glyph;
}

// The glyph of a map character from its loaded (hinted, not rendered)
// metrics; not yet in the cache.
FontGlyph* MeasureGlyph(FT_Face face, uint16_t code)
{
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    FontGlyph* glyph = NewGlyph(code);
    glyph->x = -1;
    glyph->y = -1;
    glyph->width = ToField(RoundUpPixels(m.width));
    glyph->height = ToField(RoundUpPixels(m.height + face->size->metrics.ascender - m.horiBearingY));
    glyph->shift = ToField(RoundUpPixels(m.horiAdvance));
    glyph->offset = ToField(RoundUpPixels(m.horiBearingX));
    return glyph;
}

// Glyph 0: a space whose only measure is the face's space advance.
FontGlyph* SpaceGlyph(FT_Face face)
{
    FontGlyph* glyph = NewGlyph(32);
    if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0)
        glyph->shift = ToField(RoundUpPixels(face->glyph->metrics.horiAdvance));
    return glyph;
}

// Frees the cells and the cache texture; the face stays.
void ReleaseCache(GlyphCache* cache)
{
    for (GlyphCacheCell* cell = cache->head; cell != nullptr;) {
        GlyphCacheCell* next = cell->next;
        MemoryManager_Free(cell);
        cell = next;
    }
    if (cache->textureId >= 0) Texture_Free(cache->textureId);
    void* face = cache->face;
    *cache = GlyphCache();
    cache->face = face;
}

int32_t CountMapCharacters(FT_Face face)
{
    int32_t count = 0;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) ++count;
    return count;
}

// Coverage of pixel x of a packed row, as an alpha byte.
uint8_t CoverageAt(const uint8_t* row, int32_t x, int32_t pixelMode)
{
    switch (pixelMode) {
    case FT_PIXEL_MODE_MONO:
        return (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2:
        return uint8_t(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4:
        return uint8_t(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17);
    default:
        return row[x];
    }
}

}  // namespace

// ------------------------------------------------------------ loading

void CFontLC::CreateFromFile(const char* fileName, int32_t size_, bool bold_, bool italic_, int32_t first_,
                             int32_t last_)
{
    Clear();
    const char* name = fileName != nullptr ? fileName : "";
    familyName = String_Duplicate(name);
    size = size_;
    bold = bold_;
    italic = italic_;
    first = std::max(first_, 0);
    last = std::min(last_, 255);
    charset = 0;
    antialias = Font_AntialiasNewFonts ? 3 : 0;
    if (!LoadFreeTypeFont(name)) return;

    // The cache holds about four times the cells wanted: halve from the
    // dynamic texture size until it no longer holds more.
    const FT_Face face = FaceOf(cache);
    const int64_t cellArea = (int64_t(lineHeight) + kCacheBorder)
                             * (int64_t(RoundUpPixels(face->size->metrics.max_advance)) + kCacheBorder);
    const int64_t range = last > first ? int64_t(last) - first : glyphCount;
    const int64_t wanted = std::min<int64_t>(range + 1, glyphCount);
    int64_t side = Font_DynamicTextureSize;
    while (cellArea > 0 && side * side / cellArea > 4 * wanted) side /= 2;
    InitGlyphCache(int32_t(side), int32_t(side), int32_t(wanted));

    cacheCells = static_cast<GlyphCacheCell**>(
        MemoryManager_Alloc(sizeof(GlyphCacheCell*) * uint64_t(glyphCount), __FILE__, __LINE__, true));
    textureId = cache.textureId;
}

bool CFontLC::LoadFreeTypeFont(const char* fileName)
{
    int32_t length = 0;
    uint8_t* data = ReadFontFile(fileName, &length);
    if (data == nullptr) {
        ErrorConsole->Output("FreeType :: unable to find font file %s\n", fileName);
        return false;
    }
    const FT_Face face = OpenFace(data, length, fileName, size);
    if (face == nullptr) {
        MemoryManager_Free(data);
        return false;
    }
    fileData = data;
    fileLength = length;
    cache.face = face;

    // Texts are 16-bit, so map characters above U+FFFF can never be asked
    // for; a character FreeType cannot load has no glyph.
    const int32_t capacity = 1 + CountMapCharacters(face);
    glyphs = static_cast<FontGlyph**>(
        MemoryManager_Alloc(sizeof(FontGlyph*) * uint64_t(capacity), __FILE__, __LINE__, true));
    ownsGlyphRecords = true;
    glyphCount = 0;
    glyphs[glyphCount++] = SpaceGlyph(face);
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        if (c > 0xFFFF || glyphCount >= capacity) continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
        glyphs[glyphCount++] = MeasureGlyph(face, uint16_t(c));
    }
    // Stable, so the made space stays ahead of the map's own.
    std::stable_sort(glyphs, glyphs + glyphCount,
                     [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
    ForgetGlyphIndex();
    lineHeight = RoundUpPixels(face->size->metrics.height);
    return true;
}

// ------------------------------------------------------------ the cache

void CFontLC::InitGlyphCache(int32_t width, int32_t height, int32_t wanted)
{
    const FT_Face face = FaceOf(cache);
    if (face == nullptr) return;
    ReleaseCache(&cache);
    int32_t cellWidth = RoundUpPixels(face->size->metrics.max_advance);
    int32_t cellHeight = RoundUpPixels(face->size->metrics.height);

    // At least one whole cell with its gaps, at most what the device can
    // hold; a cell larger than that is cut to fit, and glyphs with it.
    const int32_t maximum = std::max(Graphics_GetMaxTextureSize(), kCacheBorder + 1);
    width = std::min(std::max(width, cellWidth + kCacheBorder), maximum);
    height = std::min(std::max(height, cellHeight + kCacheBorder), maximum);
    cellWidth = std::clamp(cellWidth, 0, width - kCacheBorder);
    cellHeight = std::clamp(cellHeight, 0, height - kCacheBorder);

    const int32_t id = Texture_CreateEmpty(width, height, false, 0, 0);
    GLTexture* texture = Texture_GetGLTexture(id);
    if (texture == nullptr || texture->pixels == nullptr) {
        Texture_Free(id);
        return;
    }
    std::fill_n(texture->pixels, size_t(texture->width) * size_t(texture->height), kClearPixel);

    cache.textureObject = texture;
    cache.textureId = id;
    cache.cellWidth = cellWidth;
    cache.cellHeight = cellHeight;
    cache.textureWidth = width;
    cache.textureHeight = height;
    cache.gapX = kCellGap;
    cache.gapY = kCellGap;

    // The texture the layer made may be rounded up, never smaller: lay the
    // cells out within both.
    const int32_t usableWidth = std::min(width, texture->width);
    const int32_t usableHeight = std::min(height, texture->height);
    const int64_t across = (usableWidth - kCacheBorder) / (cellWidth + kCellGap);
    const int64_t down = (usableHeight - kCacheBorder) / (cellHeight + kCellGap);
    cache.cellCount = int32_t(std::max<int64_t>(1, std::min<int64_t>(wanted, across * down)));

    int32_t x = kCellGap;
    int32_t y = kCellGap;
    for (int32_t i = 0; i < cache.cellCount; ++i) {
        if (x > usableWidth - cellWidth) {
            x = kCellGap;
            y += cellHeight + kCellGap;
        }
        GlyphCacheCell* cell =
            static_cast<GlyphCacheCell*>(MemoryManager_Alloc(sizeof(GlyphCacheCell), __FILE__, __LINE__, true));
        cell->x = x;
        cell->y = y;
        cell->frame = -1;
        cell->previous = cache.tail;
        if (cache.tail != nullptr)
            cache.tail->next = cell;
        else
            cache.head = cell;
        cache.tail = cell;
        x += cellWidth + kCellGap;
    }
}

GlyphCacheCell* CFontLC::CacheGlyph(FontGlyph* glyph, int32_t frame, int32_t antialias_)
{
    GlyphCacheCell* cell = cache.tail;
    GLTexture* texture = static_cast<GLTexture*>(cache.textureObject);
    if (glyph == nullptr || cell == nullptr || texture == nullptr) return nullptr;

    if (cell != cache.head) {
        cell->previous->next = nullptr;
        cache.tail = cell->previous;
        cell->previous = nullptr;
        cell->next = cache.head;
        cache.head->previous = cell;
        cache.head = cell;
    }
    if (cell->glyph != nullptr) {
        // Quads drawn this frame still sample the old glyph.
        if (cell->frame == frame) Batch_Flush();
        cell->glyph->x = -1;
        cell->glyph->y = -1;
    }
    cell->glyph = glyph;
    glyph->x = ToField(cell->x);
    glyph->y = ToField(cell->y);

    uint32_t* origin = texture->pixels + size_t(cell->y) * size_t(texture->width) + size_t(cell->x);
    for (int32_t row = 0; row < cache.cellHeight; ++row)
        std::fill_n(origin + size_t(row) * size_t(texture->width), cache.cellWidth, kClearPixel);

    const FT_Face face = FaceOf(cache);
    if (FT_Load_Char(face, glyph->code, FT_LOAD_DEFAULT) == 0
        && FT_Render_Glyph(face->glyph, antialias_ != 0 ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        const SGlyphBitmap bitmap{b.buffer, int32_t(b.rows), int32_t(b.width), int32_t(b.pitch),
                                  int32_t(b.pixel_mode)};
        const int32_t firstRow = std::max(
            0, RoundUpPixels(face->size->metrics.ascender - face->glyph->metrics.horiBearingY));
        CopyGlyphBitmap(bitmap, origin, texture->width, cache.cellWidth, cache.cellHeight, firstRow);
    }
    GLTexture_UpdateRect(texture, cell->x, cell->y, cache.cellWidth, cache.cellHeight);
    return cell;
}

void CFontLC::TouchCachedGlyph(int32_t index)
{
    if (cacheCells == nullptr || index < 0 || index >= glyphCount) return;
    FontGlyph* glyph = glyphs[index];
    const int32_t frame = Font_CurrentFrame();
    if (glyph->x == -1 && glyph->y == -1) cacheCells[index] = CacheGlyph(glyph, frame, antialias);
    if (cacheCells[index] != nullptr) cacheCells[index]->frame = frame;
}

void CFontLC::CopyGlyphBitmap(const SGlyphBitmap& bitmap, uint32_t* cell, int32_t stride, int32_t cellWidth,
                              int32_t cellHeight, int32_t firstRow)
{
    if (bitmap.buffer == nullptr || bitmap.pixelMode > FT_PIXEL_MODE_LCD_V || bitmap.pixelMode < 0) return;
    firstRow = std::max(firstRow, 0);
    const int32_t rows = std::min(bitmap.rows, cellHeight - firstRow);
    const int32_t width = std::min(bitmap.width, cellWidth);
    const int64_t pitch = bitmap.pitch;
    for (int32_t r = 0; r < rows; ++r) {
        // A negative pitch stores the bottom row first.
        const int64_t at = pitch >= 0 ? r * pitch : (int64_t(bitmap.rows) - 1 - r) * -pitch;
        const uint8_t* source = bitmap.buffer + at;
        uint32_t* target = cell + size_t(firstRow + r) * size_t(stride);
        for (int32_t x = 0; x < width; ++x)
            target[x] = kClearPixel | uint32_t(CoverageAt(source, x, bitmap.pixelMode)) << 24;
    }
}

// ------------------------------------------------------------ release

void CFontLC::FreeOutline()
{
    const bool outline = cache.face != nullptr || cacheCells != nullptr;
    if (cache.face != nullptr) FT_Done_Face(FaceOf(cache));
    cache.face = nullptr;
    MemoryManager_Free(fileData);
    fileData = nullptr;
    fileLength = 0;
    if (outline) {
        for (int32_t i = 0; i < glyphCount; ++i) MemoryManager_Free(glyphs[i]);
        MemoryManager_Free(glyphs);
        glyphs = nullptr;
        glyphCount = 0;
        ownsGlyphRecords = false;
    }
    MemoryManager_Free(cacheCells);
    cacheCells = nullptr;
    if (textureId == cache.textureId) textureId = -1;
    ReleaseCache(&cache);
}
