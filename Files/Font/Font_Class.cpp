#include "Font/Font_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Draw.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Colour.h"
#include "Support/UTF8.h"

bool Font_AntialiasNewFonts = true;
int32_t Font_DynamicTextureSize = kFontStartDynamicTextureSize;

int32_t Font_CurrentFrame() { return Graphics_GetFrameNumber(); }

namespace {

// ---------------------------------------------------------- FONT records
//
// A record is 32-bit words from its start:
//    0 resource name offset      6 last character
//    1 family name offset        7 page-entry offset (0: none)
//    2 size                      8 x scale (float)
//    3 bold                      9 y scale (float)
//    4 italic                   10 glyph count n
//    5 packed: bits 0-15 first character, bits 16-23 charset (taken when
//      not 0), bits 24-31 antialias + 1 (taken, minus 1, when the word
//      passes 0xFFFFFF)
//   11 ... 10 + n glyph record offsets, ascending by code
constexpr uint32_t kWordFamilyName = 4;
constexpr uint32_t kWordSize = 8;
constexpr uint32_t kWordBold = 12;
constexpr uint32_t kWordItalic = 16;
constexpr uint32_t kWordPacked = 20;
constexpr uint32_t kWordLast = 24;
constexpr uint32_t kWordPageEntry = 28;
constexpr uint32_t kWordXScale = 32;
constexpr uint32_t kWordYScale = 36;
constexpr uint32_t kWordGlyphCount = 40;
constexpr uint32_t kRecordHeader = 44;

constexpr uint32_t kMissingGlyph = 0x25AF;
constexpr uint16_t kSpace = 32;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kUnrotated = 0.001f;

// The default font's own page entry covers its whole 256 x 128 texture.
constexpr int16_t kTableTextureWidth = 256;
constexpr int16_t kTableTextureHeight = 128;

// Corner ids by vertex slot (TL, TR, BR, BR, BL, TL): bit 0 and bit 16 are
// the low bits of the red and blue bytes.
constexpr uint32_t kCornerIdMask = 0xFFFEFFFEu;
constexpr uint32_t kSlotCornerIds[6] = {0, 0x1, 0x10000, 0x10000, 0x10001, 0};

// Index of the glyph of `code` among n sorted glyphs, -1 when none.
int32_t FindGlyph(FontGlyph* const* glyphs, int32_t n, uint32_t code)
{
    int32_t lo = 0;
    int32_t hi = n - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const uint32_t at = glyphs[mid]->code;
        if (at == code) return mid;
        if (at > code)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

bool ByCode(const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; }

// The texture entry a font's glyph rectangles lie on; null without one.
TextureEntry* FontTexture(const ZQTPageEntry* entry, int32_t textureId)
{
    if (entry != nullptr) return Texture_GetEntry(entry->textureId);
    return textureId >= 0 ? Texture_GetEntry(textureId) : nullptr;
}

// Six vertices of one glyph quad with corners TL, TR, BR, BL; false when
// the batch gave no room.
// A line's glyphs go into the batch as sprites do: in place while the
// batch already holds quads of the same texture, so a glyph costs no call
// into the batch. ids is the corner-id switch, read once per line.
bool WriteGlyphQuad(TextureEntry* texture, const float (&x)[4], const float (&y)[4], const float (&uv)[4],
                    uint32_t word, bool ids)
{
    SBatchVertex* out = Batch_AllocTexturedQuad(texture->texture);
    if (out == nullptr) return false;
    static const int32_t kOrder[6] = {0, 1, 2, 2, 3, 0};
    const float u[4] = {uv[0], uv[2], uv[2], uv[0]};
    const float v[4] = {uv[1], uv[1], uv[3], uv[3]};
    for (int32_t slot = 0; slot < 6; ++slot) {
        const int32_t c = kOrder[slot];
        const uint32_t colour = ids ? (word & kCornerIdMask) | kSlotCornerIds[slot] : word;
        out[slot] = {x[c], y[c], CurrentDrawDepth, colour, u[c], v[c]};
    }
    return true;
}

// The glyph's texture rectangle (left, top, right, bottom) in texture
// coordinates: relative to the page entry's source rectangle when there
// is one.
void GlyphUV(const FontGlyph* glyph, const ZQTPageEntry* entry, const TextureEntry* texture, float (&uv)[4])
{
    const float left = float(glyph->x) + (entry != nullptr ? float(entry->x) : 0.0f);
    const float top = float(glyph->y) + (entry != nullptr ? float(entry->y) : 0.0f);
    uv[0] = left * texture->uScale;
    uv[1] = top * texture->vScale;
    uv[2] = (left + float(glyph->width)) * texture->uScale;
    uv[3] = (top + float(glyph->height)) * texture->vScale;
}

// The horizontal extent [left, right) of a sprite frame: its crop on a
// texture page, else the columns of its bitmap holding a pixel with
// alpha, else the sprite's width.
void FrameExtent(CSprite* sprite, int32_t frame, int32_t* left, int32_t* right)
{
    *left = 0;
    *right = sprite->width;
    if (frame >= sprite->frameCount) return;
    if (const ZQTPageEntry* entry = sprite->GetPageEntry(frame)) {
        *left = entry->xOffset;
        *right = entry->xOffset + entry->cropWidth;
        return;
    }
    if (frame >= sprite->bitmaps.count || sprite->bitmaps.bitmaps[frame] == nullptr) return;
    const CBitmap32* bitmap = sprite->bitmaps.bitmaps[frame];
    if (!bitmap->IsValid()) return;
    const int32_t w = bitmap->GetWidth();
    const int32_t h = bitmap->GetHeight();
    const uint32_t* pixels = bitmap->GetData().pixels;
    int32_t first = w;
    int32_t last = -1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((pixels[size_t(y) * size_t(w) + size_t(x)] >> 24) != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    *left = last < 0 ? 0 : first;
    *right = last < 0 ? 0 : last + 1;
}

// The four corner colours of a glyph of the colour draws, the running
// sum r of the shifts before it and `total` the text's width.
void GlyphColours(const uint32_t (&c)[4], int32_t r, int32_t shift, int32_t total, uint32_t (&out)[4])
{
    const float from = total != 0 ? float(r) / float(total) : 0.0f;
    const float to = total != 0 ? float(r + shift) / float(total) : 0.0f;
    out[0] = Colour_Merge(c[0], c[1], from);
    out[1] = Colour_Merge(c[0], c[1], to);
    out[2] = Colour_Merge(c[3], c[2], to);
    out[3] = Colour_Merge(c[3], c[2], from);
}

} // namespace

// ================================================================ objects

void* CFontLC::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void CFontLC::operator delete(void* block) noexcept { MemoryManager_Free(block); }

CFontLC::CFontLC() = default;

CFontLC::~CFontLC() { Clear(); }

// Data-file fonts point into the loaded file: only the pointer array is
// theirs. The outline part (face, records, cells, cache texture) goes
// through FreeOutline, and the texture id it shared with the cache is then
// forgotten, not freed a second time.
void CFontLC::Clear()
{
    ForgetGlyphIndex();
    FreeTexture();
    FreeOutline();
    textureId = -1;
    MemoryManager_Free(familyName);
    familyName = nullptr;
    MemoryManager_Free(fileData);
    fileData = nullptr;
    fileLength = 0;
    MemoryManager_Free(glyphBlock);
    glyphBlock = nullptr;
    MemoryManager_Free(glyphs);
    glyphs = nullptr;
    glyphCount = 0;
    ownsGlyphRecords = false;
    MemoryManager_Free(alphaImage);
    alphaImage = nullptr;
    alphaLength = 0;
    if (ownsPageEntry) MemoryManager_Free(pageEntry);
    pageEntry = nullptr;
    ownsPageEntry = false;
    size = 12;
    bold = italic = false;
    charset = 0;
    antialias = 0;
    first = 32;
    last = 128;
    spriteIndex = -1;
    textureWidth = textureHeight = 0;
    lineHeight = 0;
    xscale = yscale = 1.0f;
}

// ---------------------------------------------------------- data-file fonts

namespace {

// The glyph records of a record whose header and n offsets after word 10
// lie inside the image (CountedTable has checked them): each offset leads
// to 16 bytes on an even offset (they are read in place as int16 fields).
// Fills `out` (n entries); *ascending tells whether their codes ascend,
// *tallest is the largest height among them (0 at least).
bool ReadGlyphs(CDataImage& image, uint32_t record, uint32_t n, FontGlyph** out, bool* ascending, int32_t* tallest)
{
    const uint8_t* offsets = image.Base() + record + kRecordHeader;
    *ascending = true;
    int32_t height = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = DataImage_Word(offsets + 4 * i);
        if (at % alignof(FontGlyph) != 0) {
            image.Fail(DATA_IMAGE_BAD_VALUE, record + kRecordHeader + 4 * i, 4);
            return false;
        }
        uint8_t* bytes = image.Bytes(at, sizeof(FontGlyph));
        if (bytes == nullptr) return false;
        out[i] = reinterpret_cast<FontGlyph*>(bytes);
        if (i > 0 && ByCode(out[i], out[i - 1])) *ascending = false;
        height = std::max(height, int32_t(out[i]->height));
    }
    *tallest = height;
    return true;
}

} // namespace

bool CFontLC::LoadFromChunk(CDataImage& image, uint32_t record)
{
    Clear();
    if (!image.Has(record, kRecordHeader)) {
        image.Fail(DATA_IMAGE_OUTSIDE, record, kRecordHeader);
        return false;
    }
    const uint32_t entry = image.U32(record + kWordPageEntry);
    if (entry % alignof(ZQTPageEntry) != 0) {
        image.Fail(DATA_IMAGE_BAD_VALUE, record + kWordPageEntry, 4);
        return false;
    }
    ZQTPageEntry* page = nullptr;
    if (entry != 0) {
        uint8_t* bytes = image.Bytes(entry, sizeof(ZQTPageEntry));
        if (bytes == nullptr) return false;
        page = reinterpret_cast<ZQTPageEntry*>(bytes);
    }
    const char* family = image.String(image.U32(record + kWordFamilyName));
    const uint32_t n = image.CountedTable(record + kWordGlyphCount, 4);
    if (image.Failed()) return false;
    bool ascending = true;
    int32_t tallest = 0;
    if (n > 0) {
        glyphs = static_cast<FontGlyph**>(
            MemoryManager_Alloc(uint64_t(n) * sizeof(FontGlyph*), __FILE__, __LINE__, false));
        if (glyphs == nullptr || !ReadGlyphs(image, record, n, glyphs, &ascending, &tallest)) {
            Clear();
            return false;
        }
        glyphCount = int32_t(n);
    }
    // Binary searches need ascending codes; a file that breaks the order
    // still finds every glyph. Files keep them in order, so the sort (and
    // its buffer) is mostly not needed.
    if (!ascending) std::stable_sort(glyphs, glyphs + glyphCount, ByCode);
    ForgetGlyphIndex();
    pageEntry = page;
    if (family != nullptr) familyName = String_Duplicate(family);
    size = image.I32(record + kWordSize);
    bold = image.U32(record + kWordBold) != 0;
    italic = image.U32(record + kWordItalic) != 0;
    const uint32_t packed = image.U32(record + kWordPacked);
    first = int32_t(packed & 0xFFFF);
    if (((packed >> 16) & 0xFF) != 0) charset = int32_t((packed >> 16) & 0xFF);
    if (packed > 0xFFFFFF) antialias = int32_t(packed >> 24) - 1;
    last = image.I32(record + kWordLast);
    xscale = image.F32(record + kWordXScale);
    yscale = image.F32(record + kWordYScale);
    if (page != nullptr) {
        textureWidth = page->width;
        textureHeight = page->height;
    }
    lineHeight = tallest;
    return true;
}

// ---------------------------------------------------------- own glyph sets

// An owned set of n zeroed glyph records with the pointer array over it;
// false (nothing kept) without memory.
static bool MakeOwnGlyphs(CFontLC* font, int32_t n)
{
    font->glyphBlock =
        static_cast<FontGlyph*>(MemoryManager_Alloc(uint64_t(n) * sizeof(FontGlyph), __FILE__, __LINE__, true));
    font->glyphs =
        static_cast<FontGlyph**>(MemoryManager_Alloc(uint64_t(n) * sizeof(FontGlyph*), __FILE__, __LINE__, true));
    if (font->glyphBlock == nullptr || font->glyphs == nullptr) {
        MemoryManager_Free(font->glyphBlock);
        MemoryManager_Free(font->glyphs);
        font->glyphBlock = nullptr;
        font->glyphs = nullptr;
        return false;
    }
    memset(font->glyphBlock, 0, size_t(n) * sizeof(FontGlyph));
    for (int32_t i = 0; i < n; ++i) font->glyphs[i] = &font->glyphBlock[i];
    font->glyphCount = n;
    font->ownsGlyphRecords = true;
    return true;
}

void CFontLC::CreateFromSprite(int32_t sprite, const char* map, bool proportional, int32_t separation)
{
    Clear();
    CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) return;
    spriteIndex = sprite;
    const char* text = map != nullptr ? map : "";
    const int32_t characters = UTF8_Length(text);
    const int32_t frames = std::max(s->frameCount, 0);
    int32_t count = std::min(characters, frames);
    bool hasSpace = false;
    for (const char* p = text; *p != '\0';)
        if (UTF8_DecodeChar(&p) == kSpace) hasSpace = true;
    // An empty map gives the lone space; a map without one gains it last.
    const bool addSpace = !hasSpace || count == 0;
    if (!MakeOwnGlyphs(this, count + (addSpace ? 1 : 0))) return;
    const char* p = text;
    int32_t widest = 0;
    for (int32_t i = 0; i < glyphCount; ++i) {
        FontGlyph* glyph = glyphs[i];
        const bool added = i == count;
        glyph->code = added ? kSpace : uint16_t(UTF8_DecodeChar(&p));
        glyph->width = int16_t(i);
        glyph->height = int16_t(s->height);
        if (!proportional) {
            glyph->shift = int16_t(s->width + separation);
        } else {
            int32_t left = 0;
            int32_t right = s->width;
            if (i < frames) FrameExtent(s, i, &left, &right);
            glyph->shift = int16_t(right + separation - left);
            glyph->offset = int16_t(-left);
        }
        if (!added) widest = std::max(widest, int32_t(glyph->shift));
    }
    // The lone space of an empty map keeps its own shift: there is no
    // other glyph to take the widest from.
    if (addSpace && count > 0) glyphs[count]->shift = int16_t(widest);
    lineHeight = s->height;
    std::stable_sort(glyphs, glyphs + glyphCount, ByCode);
    ForgetGlyphIndex();
    first = glyphs[0]->code;
    last = first + glyphCount;
}

void CFontLC::CreateFromTable(const uint8_t* table, int32_t firstCode, int32_t lastCode, int32_t texture)
{
    Clear();
    const int32_t n = lastCode - firstCode + 1;
    if (table == nullptr || n <= 0) return;
    pageEntry = static_cast<ZQTPageEntry*>(MemoryManager_Alloc(sizeof(ZQTPageEntry), __FILE__, __LINE__, true));
    if (pageEntry == nullptr || !MakeOwnGlyphs(this, n)) {
        Clear();
        return;
    }
    ownsPageEntry = true;
    *pageEntry = {0, 0, kTableTextureWidth, kTableTextureHeight, 0, 0, kTableTextureWidth, kTableTextureHeight,
                  kTableTextureWidth, kTableTextureHeight, int16_t(texture)};
    familyName = String_Duplicate("debug");
    size = 10;
    antialias = 3;
    first = firstCode;
    last = lastCode;
    textureWidth = kTableTextureWidth;
    textureHeight = kTableTextureHeight;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* row = table + 4 * i;
        FontGlyph* glyph = glyphs[i];
        glyph->code = uint16_t(firstCode + i);
        glyph->x = row[0];
        glyph->y = row[1];
        glyph->width = row[2];
        glyph->height = row[3];
        glyph->shift = row[2];
        lineHeight = std::max(lineHeight, int32_t(row[3]));
    }
}

// ---------------------------------------------------------- glyphs

int32_t CFontLC::GlyphIndex(uint32_t code)
{
    if (code >= 256) return FindGlyph(glyphs, glyphCount, code);
    if (m_quickGlyphs != glyphs || m_quickCount != glyphCount) {
        for (uint32_t c = 0; c < 256; ++c) m_quickIndex[c] = FindGlyph(glyphs, glyphCount, c);
        m_quickGlyphs = glyphs;
        m_quickCount = glyphCount;
    }
    return m_quickIndex[code];
}

FontGlyph* CFontLC::GetGlyph(uint32_t code)
{
    // A font without glyphs (an outline file that could not be read) has
    // nothing to search, not even the stand-in.
    if (glyphCount <= 0 || glyphs == nullptr) return nullptr;
    int32_t index = GlyphIndex(code);
    if (index < 0 && code != kMissingGlyph) index = FindGlyph(glyphs, glyphCount, kMissingGlyph);
    if (index < 0) return nullptr;
    if (cacheCells != nullptr) TouchCachedGlyph(index);
    return glyphs[index];
}

int32_t CFontLC::GetShift(uint32_t code)
{
    const FontGlyph* glyph = GetGlyph(code);
    return glyph != nullptr ? glyph->shift : 0;
}

int32_t CFontLC::StringWidth(const uint16_t* text)
{
    if (text == nullptr) return 0;
    int32_t width = 0;
    for (; *text != 0; ++text) width += GetShift(*text);
    return width;
}

int64_t CFontLC::GetTexture() const
{
    if (pageEntry == nullptr) return textureId;
    if (ownsPageEntry) return pageEntry->textureId;
    return Texture_HandleOfEntry(pageEntry);
}

// ---------------------------------------------------------- drawing

namespace {

// The sprite of a sprite font, null for other fonts and a deleted sprite.
CSprite* SpriteOf(int32_t spriteIndex) { return spriteIndex >= 0 ? Sprite_Get(spriteIndex) : nullptr; }

} // namespace

void CFontLC::Draw(const uint16_t* text, uint32_t colour, float x, float y, float alpha)
{
    if (text == nullptr) return;
    float p = x;
    if (spriteIndex >= 0) {
        CSprite* sprite = SpriteOf(spriteIndex);
        if (sprite == nullptr) return;
        for (; *text != 0; ++text) {
            const FontGlyph* glyph = GetGlyph(*text);
            if (glyph == nullptr) continue;
            if (*text != kSpace)
                SpriteDraw(sprite, glyph->width, colour, p + float(glyph->offset) * xscale, y, xscale, yscale, 0.0f,
                           alpha);
            p += float(glyph->shift) * xscale;
        }
        return;
    }
    TextureEntry* texture = FontTexture(pageEntry, textureId);
    if (texture == nullptr) return;
    const uint32_t word = (colour & 0xFFFFFFu) | Colour_ToByte(alpha) << 24;
    const bool ids = Texture_GetCornerIds();
    for (; *text != 0; ++text) {
        const FontGlyph* glyph = GetGlyph(*text);
        if (glyph == nullptr) continue;
        const float left = p + float(glyph->offset) * xscale;
        const float right = left + float(glyph->width) * xscale;
        const float bottom = y + float(glyph->height) * yscale;
        float uv[4];
        GlyphUV(glyph, pageEntry, texture, uv);
        if (!WriteGlyphQuad(texture, {left, right, right, left}, {y, y, bottom, bottom}, uv, word, ids)) return;
        p += float(glyph->shift) * xscale;
    }
}

void CFontLC::DrawTransformed(const uint16_t* text, uint32_t colour, float x, float y, float sx, float sy,
                              float angleDegrees, float alpha)
{
    if (text == nullptr) return;
    const bool rotated = std::fabs(angleDegrees) >= kUnrotated;
    const float a = angleDegrees * kDegreesToRadians;
    const float s = rotated ? std::sin(a) : 0.0f;
    const float c = rotated ? std::cos(a) : 1.0f;
    float px = x;
    float py = y;
    CSprite* sprite = SpriteOf(spriteIndex);
    TextureEntry* texture = spriteIndex >= 0 ? nullptr : FontTexture(pageEntry, textureId);
    if (sprite == nullptr && texture == nullptr) return;
    const uint32_t word = (colour & 0xFFFFFFu) | Colour_ToByte(alpha) << 24;
    const bool ids = Texture_GetCornerIds();
    for (; *text != 0; ++text) {
        const FontGlyph* glyph = GetGlyph(*text);
        if (glyph == nullptr) continue;
        const float ox = px + float(glyph->offset) * sx * c;
        const float oy = py - float(glyph->offset) * sx * s;
        if (sprite != nullptr) {
            if (*text != kSpace) SpriteDraw(sprite, glyph->width, colour, ox, oy, sx, sy, angleDegrees, alpha);
        } else {
            const float w = float(glyph->width) * sx;
            const float h = float(glyph->height) * sy;
            float uv[4];
            GlyphUV(glyph, pageEntry, texture, uv);
            const float xs[4] = {ox, ox + w * c, ox + w * c + h * s, ox + h * s};
            const float ys[4] = {oy, oy - w * s, oy - w * s + h * c, oy + h * c};
            if (!WriteGlyphQuad(texture, xs, ys, uv, word, ids)) return;
        }
        px += float(glyph->shift) * sx * c;
        py -= float(glyph->shift) * sx * s;
    }
}

void CFontLC::DrawColour(const uint16_t* text, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                         uint32_t colour4, float x, float y, float alpha)
{
    DrawTransformedColour(text, colour1, colour2, colour3, colour4, x, y, xscale, yscale, 0.0f, alpha);
}

void CFontLC::DrawTransformedColour(const uint16_t* text, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                                    uint32_t colour4, float x, float y, float sx, float sy, float angleDegrees,
                                    float alpha)
{
    if (text == nullptr) return;
    CSprite* sprite = SpriteOf(spriteIndex);
    if (spriteIndex >= 0 && sprite == nullptr) return;
    const uint32_t colours[4] = {colour1, colour2, colour3, colour4};
    const int32_t total = StringWidth(text);
    const float a = angleDegrees * kDegreesToRadians;
    const float c = std::cos(a) * sx;
    const float s = std::sin(a) * sx;
    float px = x;
    float py = y;
    int32_t r = 0;
    for (; *text != 0; ++text) {
        const FontGlyph* glyph = GetGlyph(*text);
        if (glyph == nullptr) continue;
        uint32_t corner[4];
        GlyphColours(colours, r, glyph->shift, total, corner);
        const float ox = px + float(glyph->offset) * c;
        const float oy = py - float(glyph->offset) * s;
        if (sprite != nullptr) {
            if (*text != kSpace)
                sprite->DrawGeneral(glyph->width, corner[0], corner[1], corner[2], corner[3], 0.0f, 0.0f,
                                    float(sprite->width), float(sprite->height), ox, oy, sx, sy, angleDegrees, alpha);
        } else if (pageEntry != nullptr) {
            Texture_DrawEntryGeneral(pageEntry, corner[0], corner[1], corner[2], corner[3], glyph->x, glyph->y,
                                     glyph->width, glyph->height, ox, oy, sx, sy, a, alpha);
        } else {
            Texture_DrawGeneral(textureId, corner[0], corner[1], corner[2], corner[3], glyph->x, glyph->y,
                                glyph->width, glyph->height, ox, oy, sx, sy, a, alpha);
        }
        r += glyph->shift;
        px += float(glyph->shift) * c;
        py -= float(glyph->shift) * s;
    }
}

// ---------------------------------------------------------- textures

void CFontLC::RebuildTexture()
{
    FreeTexture();
    if (spriteIndex >= 0 || familyName == nullptr || familyName[0] == '\0' || alphaImage == nullptr) return;
    if (uint64_t(alphaLength) < uint64_t(textureWidth > 0 ? textureWidth : 0) * uint64_t(textureHeight > 0 ? textureHeight : 0))
        return;
    textureId = Texture_CreateFromAlpha(textureWidth, textureHeight, alphaImage);
}

void CFontLC::FreeTexture()
{
    if (textureId >= 0 && textureId == cache.textureId) return;
    if (textureId >= 0) Texture_Free(textureId);
    textureId = -1;
}
