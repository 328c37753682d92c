/*
 * Renders characters from a font face into 8-bit coverage glyphs with FreeType, then measures them
 * and packs them into a sheet image. ArtFonts_Render takes each glyph relative to the baseline,
 * works out one line height for the set, shifts the glyphs to the line top and sorts them by code.
 * Lookup, width and sheet building all rely on that finished form.
 */
#include "ArtFonts.h"

#include <algorithm>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

// Owns the library and the face for the length of one rendering.
struct SFaceScope {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first, because closing the library also frees the faces it still holds. The
    // null checks let an opening that stopped halfway clean up after itself.
    ~SFaceScope()
    {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// text.
bool Fail(std::string* error, const std::string& text)
{
    if (error != nullptr) *error = text;
    return false;
}

bool OpenFace(const std::string& path, int32_t pixels, SFaceScope* scope, std::string* error)
{
    // Opened only to tell a path that cannot be read from a file FreeType rejects, so each gets
    // its own message.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return Fail(error, "font face not found: " + path);
    std::fclose(file);
    // Handles go straight into the scope, so an early return below leaves nothing to release here.
    if (FT_Init_FreeType(&scope->library) != 0) return Fail(error, "FreeType could not start for " + path);
    if (FT_New_Face(scope->library, path.c_str(), 0, &scope->face) != 0)
        return Fail(error, "not a font face FreeType can open: " + path);
    // A width of 0 tells FreeType to use the same size as the height.
    if (FT_Set_Pixel_Sizes(scope->face, 0, FT_UInt(pixels)) != 0)
        return Fail(error, "cannot size the font face " + path + " to " + std::to_string(pixels) + " px");
    return true;
}

// Copies the rendered 8-bit coverage of the face's glyph slot.
bool TakeGlyph(FT_GlyphSlot slot, uint16_t code, SArtGlyph* glyph)
{
    const FT_Bitmap& bitmap = slot->bitmap;
    // A glyph without rows, such as the space, passes whatever its pixel mode, since there is
    // nothing to copy.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0) return false;
    glyph->code = code;
    glyph->width = int32_t(bitmap.width);
    glyph->height = int32_t(bitmap.rows);
    glyph->left = slot->bitmap_left;
    glyph->top = -slot->bitmap_top;  // above the baseline for now; made line-relative later
    // The advance is in 64ths of a pixel, and adding 32 rounds it to nearest: 544 (8.5 px) gives
    // 576 >> 6 = 9.
    glyph->advance = int32_t((slot->advance.x + 32) >> 6);
    glyph->coverage.resize(size_t(glyph->width) * size_t(glyph->height));
    // Copied row by row because FreeType's rows may be padded to a pitch wider than the glyph,
    // while `coverage` is packed tight.
    for (int32_t y = 0; y < glyph->height; ++y)
        std::copy_n(bitmap.buffer + ptrdiff_t(y) * bitmap.pitch, glyph->width,
                    glyph->coverage.begin() + ptrdiff_t(y) * glyph->width);
    return true;
}

std::string CodeText(uint16_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(code));
    return text;
}

} // namespace

const SArtGlyph* SArtGlyphSet::Find(uint16_t code) const
{
    // The binary search needs glyphs in ascending code order, as ArtFonts_Render leaves them. The
    // pointer refers into the vector and lasts only while that is unchanged.
    auto found = std::lower_bound(glyphs.begin(), glyphs.end(), code,
                                  [](const SArtGlyph& glyph, uint16_t c) { return glyph.code < c; });
    return found != glyphs.end() && found->code == code ? &*found : nullptr;
}

const std::vector<uint16_t>& ArtFonts_Codes()
{
    // Built on the first call and shared by later ones: 95 printable ASCII codes and 9 others.
    static const std::vector<uint16_t> codes = [] {
        std::vector<uint16_t> all;
        for (uint16_t c = 32; c <= 126; ++c) all.push_back(c);
        // ¡ ¿ á é í ñ ó ú, then the bullet.
        for (uint16_t c : {0xA1, 0xBF, 0xE1, 0xE9, 0xED, 0xF1, 0xF3, 0xFA, 0x2022}) all.push_back(c);
        return all;
    }();
    return codes;
}

// Works on a local set and moves it out at the end, so a failure leaves `*set` untouched.
bool ArtFonts_Render(const std::string& path, int32_t pixels, const std::vector<uint16_t>& codes,
                     SArtGlyphSet* set, std::string* error)
{
    SFaceScope scope;
    if (!OpenFace(path, pixels, &scope, error)) return false;
    SArtGlyphSet rendered;
    // The line top lies at the highest glyph top or the face's ascender,
    // whichever is higher, so no glyph is cut; the line ends likewise below.
    int32_t ascent = int32_t((scope.face->size->metrics.ascender + 63) >> 6);
    // FreeType's descender is normally negative, hence the sign change. Adding 63 rounds up to
    // whole pixels: -300 gives 363 >> 6 = 5.
    int32_t descent = int32_t((-scope.face->size->metrics.descender + 63) >> 6);
    for (uint16_t code : codes) {
        // Index 0 means the face lacks the character. Without this test FreeType would render its
        // missing-glyph picture instead of failing.
        if (FT_Get_Char_Index(scope.face, code) == 0)
            return Fail(error, "the font face " + path + " has no glyph for " + CodeText(code));
        SArtGlyph glyph;
        if (FT_Load_Char(scope.face, code, FT_LOAD_RENDER) != 0 || !TakeGlyph(scope.face->glyph, code, &glyph))
            return Fail(error, "cannot render " + CodeText(code) + " from the font face " + path);
        // Tops are still negative above the baseline here. A glyph with top -11 and height 15
        // needs 11 pixels above and 15 - 11 = 4 below.
        ascent = std::max(ascent, -glyph.top);
        descent = std::max(descent, glyph.height + glyph.top);
        rendered.glyphs.push_back(std::move(glyph));
    }
    // Has to wait until the loop is over, as any glyph may still raise the ascent. With ascent 14,
    // a top of -11 becomes 3 rows below the line top.
    for (SArtGlyph& glyph : rendered.glyphs) glyph.top += ascent;
    rendered.lineHeight = ascent + descent;
    std::sort(rendered.glyphs.begin(), rendered.glyphs.end(),
              [](const SArtGlyph& a, const SArtGlyph& b) { return a.code < b.code; });
    *set = std::move(rendered);
    return true;
}

// Sums pen advances rather than inked pixels, before any scaling. Absent codes add nothing, and
// empty text gives 0.
int32_t ArtFonts_TextWidth(const SArtGlyphSet& set, std::string_view text)
{
    int32_t width = 0;
    for (unsigned char c : text)
        if (const SArtGlyph* glyph = set.Find(c)) width += glyph->advance;
    return width;
}

void ArtFonts_Sheet(const SArtGlyphSet& set, int32_t maxWidth, SArtFontSheet* sheet)
{
    constexpr int32_t kGap = 2;
    // Place the cells first, rows left to right, to know the image's size.
    std::vector<SWrittenGlyph> records;
    int32_t x = 0, y = 0, width = 0;
    for (const SArtGlyph& glyph : set.glyphs) {
        // With maxWidth 100, a glyph 10 wide at x = 92 would end at 102, so it starts a new row.
        // The x > 0 test keeps a glyph wider than maxWidth from wrapping forever onto empty rows;
        // it gets placed at the row start and widens the image.
        if (x > 0 && x + glyph.width > maxWidth) {
            x = 0;
            y += set.lineHeight + kGap;
        }
        SWrittenGlyph record;
        record.code = glyph.code;
        // Positions and sizes are stored in 16 bits, so the sheet must stay within 32767 pixels
        // each way.
        record.x = int16_t(x);
        record.y = int16_t(y);
        record.width = int16_t(glyph.width);
        // Cells are a full line high, so a glyph's vertical place is held in the picture and needs
        // no field of its own.
        record.height = int16_t(set.lineHeight);
        record.shift = int16_t(glyph.advance);
        record.offset = int16_t(glyph.left);
        records.push_back(record);
        width = std::max(width, x + glyph.width);
        x += glyph.width + kGap;
    }
    // White under zero coverage too, so filtering at a glyph's edge never
    // darkens it.
    sheet->image = CArtCanvas(std::max(width, 1), y + set.lineHeight);
    sheet->image.Clear({255, 255, 255, 0});
    // Record i belongs to glyph i, so both lists must keep the same order.
    for (size_t i = 0; i < records.size(); ++i) {
        const SArtGlyph& glyph = set.glyphs[i];
        for (int32_t gy = 0; gy < glyph.height; ++gy)
            for (int32_t gx = 0; gx < glyph.width; ++gx)
                sheet->image.Put(records[i].x + gx, records[i].y + glyph.top + gy,
                                 {255, 255, 255, glyph.coverage[size_t(gy) * size_t(glyph.width) + size_t(gx)]});
    }
    // Moved only now, since the loop above still reads the positions.
    sheet->glyphs = std::move(records);
}
