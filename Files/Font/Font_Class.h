// Fonts: one class for the four kinds.
//
// - Data-file fonts (the "FONT" chunk): glyph records and the glyph image
//   lie in the loaded data file and on a texture page.
// - Outline fonts: read at run time from a font file and rasterised with
//   FreeType, glyph by glyph, into a cache texture when first needed.
// - Sprite fonts: each glyph is a frame of a sprite.
// - The default font: the runner's debug font image and glyph table.
//
// Glyphs are kept sorted by code; lookups are binary searches. Texts are
// zero-terminated arrays of 16-bit character codes; colours are
// 0x00BBGGRR words, alpha 0 to 1.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZQTPageEntry;
class CDataImage;
class CFontLC;

// One glyph, 16 bytes as the data file holds it; every field but the code
// is signed. kerningCount (character, amount) pairs of 16-bit words follow
// a record in the data file; nothing reads them.
struct FontGlyph {
    uint16_t code;
    int16_t x;       // top-left on the font's texture (outline fonts: in the
    int16_t y;       // cache, -1 -1 while not cached)
    int16_t width;   // sprite fonts: the frame to draw
    int16_t height;  // from the top of the line to the glyph's bottom
    int16_t shift;   // advance to the next character
    int16_t offset;  // of the glyph image from the pen
    int16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16, "FontGlyph is a 16-byte record");

// A cell of an outline font's glyph cache.
struct GlyphCacheCell {
    GlyphCacheCell* next;
    GlyphCacheCell* previous;
    FontGlyph* glyph;  // null while empty
    int32_t x;
    int32_t y;
    int32_t frame;     // the frame it was last drawn or measured in
};

// The texture that holds an outline font's rasterised glyphs, in cells
// reused least recently used first.
struct GlyphCache {
    GlyphCacheCell* head = nullptr;  // most recently used
    GlyphCacheCell* tail = nullptr;  // reused next
    void* textureObject = nullptr;   // GLTexture*
    int32_t textureId = -1;
    int32_t cellCount = 0;
    void* face = nullptr;            // FT_Face
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t gapX = 2;
    int32_t gapY = 2;
};

// The two settings outline fonts take when they are made: antialiasing
// (true at start) and the dynamic texture size (1024 at start). Font_Init
// puts both back, as every load of a game starts from them.
constexpr int32_t kFontStartDynamicTextureSize = 1024;
extern bool Font_AntialiasNewFonts;
extern int32_t Font_DynamicTextureSize;

class CFontLC {
public:
    CFontLC();
    ~CFontLC();
    CFontLC(const CFontLC&) = delete;
    CFontLC& operator=(const CFontLC&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // ---- making

    // From the FONT record at file offset `record` (after Clear). The
    // record, its names, its glyph records and its page entry are checked
    // against the image; glyph records and the page entry are kept in place
    // and must start on even offsets. False, with the image's failure
    // recorded and the font cleared, when any of them is not inside the
    // file.
    bool LoadFromChunk(CDataImage& image, uint32_t record);
    // An outline font from a font file in the save area or the bundle; a
    // file that cannot be read or opened leaves a font without glyphs (the
    // reasons on the error console).
    void CreateFromFile(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
    // A sprite font: the frames of the sprite for the characters of the
    // UTF-8 map.
    void CreateFromSprite(int32_t sprite, const char* map, bool proportional, int32_t separation);
    // The default font over a table of four bytes a character (x, y, width,
    // height) from first to last, on a 256 x 128 texture.
    void CreateFromTable(const uint8_t* table, int32_t first, int32_t last, int32_t textureId);
    // Frees everything it owns and returns to the defaults.
    void Clear();

    // ---- glyphs and measuring

    // The glyph of a character, else that of U+25AF when the font has one,
    // else null. Outline fonts rasterise it into the cache when needed.
    FontGlyph* GetGlyph(uint32_t code);
    int32_t GetShift(uint32_t code);
    // The sum of the shifts (unscaled); missing glyphs count 0.
    int32_t StringWidth(const uint16_t* text);
    int32_t GetLineHeight() const { return lineHeight; }
    const char* GetFamilyName() const { return familyName != nullptr ? familyName : ""; }
    int32_t GetSize() const { return size; }
    bool GetBold() const { return bold; }
    bool GetItalic() const { return italic; }
    int32_t GetFirst() const { return first; }
    int32_t GetLast() const { return last; }
    // The texture handle (Texture_ResolveHandle): the page entry's when the
    // page entry is one of the data file, the texture id of an own page
    // entry (the default font's covers its whole texture), else the font's
    // texture id.
    int64_t GetTexture() const;
    ZQTPageEntry* GetPageEntry() const { return pageEntry; }

    // ---- drawing

    void Draw(const uint16_t* text, uint32_t colour, float x, float y, float alpha);
    void DrawTransformed(const uint16_t* text, uint32_t colour, float x, float y, float xscale, float yscale,
                         float angleDegrees, float alpha);
    void DrawColour(const uint16_t* text, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                    float x, float y, float alpha);
    void DrawTransformedColour(const uint16_t* text, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                               uint32_t colour4, float x, float y, float xscale, float yscale, float angleDegrees,
                               float alpha);

    // ---- textures

    // An outline font's texture is its glyph cache's, which only
    // FreeOutline frees: neither of these touches it.
    void RebuildTexture();
    void FreeTexture();

    // ---- outline fonts (Font_Outline.cpp)

    bool LoadFreeTypeFont(const char* fileName);
    void InitGlyphCache(int32_t width, int32_t height, int32_t wanted);
    // Rasterises the glyph into the least recently placed cell and answers
    // that cell (null when the font has no cache).
    GlyphCacheCell* CacheGlyph(FontGlyph* glyph, int32_t frame, int32_t antialias);
    // The cache step of GetGlyph for glyph `index` of an outline font: the
    // glyph is placed in the cache when it is not there, and its cell is
    // stamped with the current frame.
    void TouchCachedGlyph(int32_t index);
    // A rendered glyph image as FreeType hands it over (FT_Bitmap's
    // fields): a negative pitch means the rows run bottom-up in memory.
    struct SGlyphBitmap {
        const uint8_t* buffer;
        int32_t rows;
        int32_t width;
        int32_t pitch;
        int32_t pixelMode;  // FT_Pixel_Mode
    };
    // Writes the image as white pixels with its coverage as alpha into a
    // cell of 32-bit pixels (row stride in pixels), from row firstRow of the
    // cell down; whatever lies outside the cell is left out.
    static void CopyGlyphBitmap(const SGlyphBitmap& bitmap, uint32_t* cell, int32_t stride, int32_t cellWidth,
                                int32_t cellHeight, int32_t firstRow);
    // Frees the face and the file data; for an outline font also its glyph
    // records and the glyph array (glyphs null, count 0 after), the cells,
    // the cells array and the cache texture (texture id -1 when it was the
    // cache's). Clear calls it before it frees the rest; harmless on fonts
    // of the other kinds and when called twice.
    void FreeOutline();
    bool IsOutline() const { return cacheCells != nullptr; }

    // ---- fields

    char* familyName = nullptr;  // memory-manager copy
    int32_t size = 12;
    bool bold = false;
    bool italic = false;
    int32_t charset = 0;
    int32_t antialias = 0;
    int32_t first = 32;
    int32_t last = 128;
    int32_t spriteIndex = -1;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t lineHeight = 0;
    int32_t alphaLength = 0;
    uint8_t* alphaImage = nullptr;  // owned
    int32_t textureId = -1;
    ZQTPageEntry* pageEntry = nullptr;
    bool ownsPageEntry = false;     // the default font's own entry
    int32_t glyphCount = 0;
    FontGlyph** glyphs = nullptr;   // sorted by code; owned array
    bool ownsGlyphRecords = false;  // outline, sprite and default fonts
    FontGlyph* glyphBlock = nullptr;  // sprite and default fonts: their records, one owned block
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint8_t* fileData = nullptr;    // the outline font's file, owned
    int32_t fileLength = 0;
    GlyphCache cache;
    GlyphCacheCell** cacheCells = nullptr;  // outline fonts: the cell of glyph i or null

    // The glyph array was made or reordered: the quick index below is
    // made again at the next lookup.
    void ForgetGlyphIndex()
    {
        m_quickGlyphs = nullptr;
        m_quickCount = -1;
    }

private:
    // The index of the glyph of each code below 256 (-1: none), so that
    // the common characters skip the search. Made on the first lookup over
    // the current glyph array (ForgetGlyphIndex forgets it).
    int32_t GlyphIndex(uint32_t code);
    int32_t m_quickIndex[256] = {};
    FontGlyph* const* m_quickGlyphs = nullptr;
    int32_t m_quickCount = -1;
};

// The frame number the glyph cache stamps cells with (raised once a frame
// by the frame loop's drawing).
int32_t Font_CurrentFrame();
