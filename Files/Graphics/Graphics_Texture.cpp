#include "Graphics/Graphics_Texture.h"

#include <algorithm>
#include <cmath>

#include "Graphics/Graphics_TextureQuad.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Support/RunSwitches.h"

const bool* Texture_ActiveCameraIs2D = nullptr;

namespace {


// Rotation below these angles (radians) adds the offsets as they are.
constexpr float kRotationThreshold = kTextureRotationThreshold;
constexpr float kGeneralRotationThreshold = 0.0001f;
// Scales below this are not tiled (mirrored tiling is not drawn).
constexpr float kTiledMinScale = 0.0001f;

// Corners of a quad, in the order TL, TR, BR, BL of the unrotated quad,
// with the texture rectangle they take.
enum : int32_t { TL = 0, TR = 1, BR = 2, BL = 3 };
struct SQuad {
    float x[4];
    float y[4];
    float leftU, topV, rightU, bottomV;
};

// Which corner each of the six vertex slots takes.
using SOrder = int32_t[6];
constexpr SOrder kStandardOrder = {TL, TR, BR, BR, BL, TL};
constexpr SOrder kPartOrder = {TL, TR, BL, TR, BR, BL};
constexpr SOrder kTiledOrder = {BL, TL, TR, TR, BR, BL};

// Corner ids follow the vertex slot; bit 0 and bit 16 are the low bits of
// the red and blue bytes.
constexpr uint32_t kCornerIdMask = 0xFFFEFFFEu;
constexpr uint32_t kSlotCornerIds[6] = {0, 0x1, 0x10000, 0x10000, 0x10001, 0};
// The four-colour page-entry writer marks corners instead (TL, TR, BR, BL).
constexpr uint32_t kCornerCornerIds[4] = {0, 0x1, 0x10000, 0x10001};

uint32_t AlphaTruncated(float alpha) { return Texture_AlphaTruncated(alpha); }

// lrint of alpha x 255, clamped to 0..255 first.
uint32_t AlphaRounded(float alpha)
{
    const float scaled = alpha * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : uint32_t(lrintf(scaled));
}

uint32_t ColourWord(uint32_t colour, uint32_t alphaByte) { return (colour & 0xFFFFFFu) | alphaByte << 24; }

// Corners at offsets (left, top)-(right, bottom) from (x, y), turned about
// (x, y) when the angle reaches the threshold; y grows downwards.
[[gnu::always_inline]] inline void PlaceCorners(SQuad& quad, float x, float y, float left, float top, float right,
                                                float bottom, float angle, float threshold)
{
    const float dx[4] = {left, right, right, left};
    const float dy[4] = {top, top, bottom, bottom};
    if (std::fabs(angle) < threshold) {
        for (int32_t i = 0; i < 4; ++i) {
            quad.x[i] = x + dx[i];
            quad.y[i] = y + dy[i];
        }
        return;
    }
    float c, s;
    Texture_SinCos(angle, &s, &c);
    for (int32_t i = 0; i < 4; ++i) {
        quad.x[i] = x + c * dx[i] + s * dy[i];
        quad.y[i] = y - s * dx[i] + c * dy[i];
    }
}

void SetTextureRect(SQuad& quad, float leftU, float topV, float rightU, float bottomV)
{
    quad.leftU = leftU;
    quad.topV = topV;
    quad.rightU = rightU;
    quad.bottomV = bottomV;
}

// The whole texture's coordinates.
void WholeTextureRect(SQuad& quad, const TextureEntry* texture)
{
    SetTextureRect(quad, 0.0f, 0.0f, float(texture->width) * texture->uScale, float(texture->height) * texture->vScale);
}

// The page entry's source rectangle on its page.
void SourceRect(SQuad& quad, const ZQTPageEntry* entry, const TextureEntry* page)
{
    SetTextureRect(quad, float(entry->x) * page->uScale, float(entry->y) * page->vScale,
                   float(entry->x + entry->width) * page->uScale, float(entry->y + entry->height) * page->vScale);
}

// Writes one quad as six vertices at `out` in the given order. colours[]
// is per corner; slotIds adds the corner ids by vertex slot.
[[gnu::always_inline]] inline void FillQuad(SBatchVertex* out, const SQuad& quad, const uint32_t colours[4],
                                            const SOrder& order, bool slotIds)
{
    const float u[4] = {quad.leftU, quad.rightU, quad.rightU, quad.leftU};
    const float v[4] = {quad.topV, quad.topV, quad.bottomV, quad.bottomV};
    const float z = CurrentDrawDepth;
    for (int32_t slot = 0; slot < 6; ++slot) {
        const int32_t corner = order[slot];
        uint32_t colour = colours[corner];
        if (slotIds) colour = (colour & kCornerIdMask) | kSlotCornerIds[slot];
        out[slot] = {quad.x[corner], quad.y[corner], z, colour, u[corner], v[corner]};
    }
}

// One triangle-list quad of the batch; null when the batch gave none.
[[gnu::always_inline]] inline SBatchVertex* ReserveQuad(GLTexture* texture)
{
    return Batch_AllocTexturedQuad(texture);
}

// Asks the batch for one quad and fills it; the address of the vertices,
// null when the batch gave none.
[[gnu::always_inline]] inline SBatchVertex* WriteQuad(GLTexture* texture, const SQuad& quad, const uint32_t colours[4],
                                                      const SOrder& order, bool slotIds)
{
    SBatchVertex* out = ReserveQuad(texture);
    if (out != nullptr) FillQuad(out, quad, colours, order, slotIds);
    return out;
}

// One colour word on every corner. Inlined, so that each writer's order
// and corner-id choice unroll into plain stores.
[[gnu::always_inline]] inline void FillOneColourQuad(SBatchVertex* out, const SQuad& quad, uint32_t word,
                                                     const SOrder& order, bool ids)
{
    const uint32_t colours[4] = {word, word, word, word};
    if (ids && Texture_CornerIdsOn)
        FillQuad(out, quad, colours, order, true);
    else
        FillQuad(out, quad, colours, order, false);
}

[[gnu::always_inline]] inline void WriteOneColourQuad(GLTexture* texture, const SQuad& quad, uint32_t word,
                                                      const SOrder& order, bool ids)
{
    if (SBatchVertex* out = ReserveQuad(texture)) FillOneColourQuad(out, quad, word, order, ids);
}

// The page of a page entry; null for a null entry or a page that is no
// texture.
TextureEntry* PageOf(const ZQTPageEntry* entry) { return Texture_PageOfEntry(entry); }

void MendEmptyCrop(ZQTPageEntry* entry) { Texture_MendEmptyCrop(entry); }

// A part (left, top, width, height) of a page entry, in original-image
// pixels, clipped to the crop rectangle; false when nothing of it is
// stored. On true, quad holds the corners and texture rectangle.
struct SPartArgs {
    float left, top, width, height, x, y, xscale, yscale, angle, threshold;
};
bool ClipEntryPart(const ZQTPageEntry* entry, const TextureEntry* page, SPartArgs a, SQuad& quad)
{
    const float cropX = entry->xOffset;
    const float cropY = entry->yOffset;
    // Moving the start over the cropped-away border moves the quad along
    // its own (rotated) axes; the steps are whole pixels.
    const float c = std::cos(a.angle);
    const float s = std::sin(a.angle);
    float left = a.left - cropX;
    if (a.left < cropX) {
        const float d = cropX - a.left;
        a.width -= d;
        a.x += std::trunc(c * a.xscale * d);
        a.y -= std::trunc(s * a.yscale * d);
        left = 0.0f;
    }
    float top = a.top - cropY;
    if (a.top < cropY) {
        const float d = cropY - a.top;
        a.height -= d;
        a.x += std::trunc(s * a.xscale * d);
        a.y += std::trunc(c * a.yscale * d);
        top = 0.0f;
    }
    const float w = std::fmin(a.width, float(entry->cropWidth) - left);
    const float h = std::fmin(a.height, float(entry->cropHeight) - top);
    if (!(w > 0.0f) || !(h > 0.0f)) return false;
    PlaceCorners(quad, a.x, a.y, 0.0f, 0.0f, w * a.xscale, h * a.yscale, a.angle, a.threshold);
    const float rx = float(entry->width) / float(entry->cropWidth);
    const float ry = float(entry->height) / float(entry->cropHeight);
    SetTextureRect(quad, (float(entry->x) + left * rx) * page->uScale, (float(entry->y) + top * ry) * page->vScale,
                   (float(entry->x) + (left + w) * rx) * page->uScale,
                   (float(entry->y) + (top + h) * ry) * page->vScale);
    return true;
}

// A part (left, top, width, height) of a whole texture.
void PlaceTexturePart(const TextureEntry* texture, const SPartArgs& a, SQuad& quad)
{
    PlaceCorners(quad, a.x, a.y, 0.0f, 0.0f, a.width * a.xscale, a.height * a.yscale, a.angle, a.threshold);
    SetTextureRect(quad, a.left * texture->uScale, a.top * texture->vScale, (a.left + a.width) * texture->uScale,
                   (a.top + a.height) * texture->vScale);
}

} // namespace

bool Texture_CornerIdsOn = false;

void Texture_SinCosFar(float radians, float* sine, float* cosine)
{
    *sine = float(std::sin(double(radians)));
    *cosine = float(std::cos(double(radians)));
}

namespace {

// Fused multiply-add needs the processor's instructions and the system's
// keeping of the wider registers, which the AVX check includes.
bool RunsFusedMultiplyAdd()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

} // namespace

const bool Texture_FusedMultiplyAdd = RunsFusedMultiplyAdd();
bool Texture_FusedPathOn = Texture_FusedMultiplyAdd;

bool Texture_SetFusedPath(bool on)
{
    Texture_FusedPathOn = on && Texture_FusedMultiplyAdd;
    return Texture_FusedPathOn;
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("fma")]] void Texture_SinCosFused(float radians, float* sine, float* cosine)
{
    TextureQuadDetail::SinCos<true>(radians, sine, cosine);
}
#else
void Texture_SinCosFused(float radians, float* sine, float* cosine) { Texture_SinCos(radians, sine, cosine); }
#endif

void Texture_SetCornerIds(bool on) { Texture_CornerIdsOn = on; }

bool Texture_GetCornerIds() { return Texture_CornerIdsOn; }

void Texture_ResetDrawState()
{
    Texture_CornerIdsOn = false;
    Texture_FusedPathOn = Texture_FusedMultiplyAdd;
}

// ------------------------------------------------------------ plain and ext

bool Texture_Draw(int32_t id, float x, float y)
{
    const TextureEntry* texture = Texture_GetEntry(id);
    if (texture == nullptr) return false;
    SQuad quad;
    PlaceCorners(quad, x, y, 0.0f, 0.0f, float(texture->width), float(texture->height), 0.0f, kRotationThreshold);
    WholeTextureRect(quad, texture);
    WriteOneColourQuad(texture->texture, quad, ColourWord(0xFFFFFF, AlphaTruncated(Graphics_GetDrawAlpha())),
                       kStandardOrder, true);
    return true;
}

bool Texture_DrawEntry(ZQTPageEntry* entry, float x, float y)
{
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    MendEmptyCrop(entry);
    SQuad quad;
    PlaceCorners(quad, x + float(entry->xOffset), y + float(entry->yOffset), 0.0f, 0.0f, float(entry->cropWidth),
                 float(entry->cropHeight), 0.0f, kRotationThreshold);
    SourceRect(quad, entry, page);
    WriteOneColourQuad(page->texture, quad, ColourWord(0xFFFFFF, AlphaTruncated(Graphics_GetDrawAlpha())),
                       kStandardOrder, true);
    return true;
}

bool Texture_DrawStretched(int32_t id, uint32_t colour, float x, float y, float w, float h, float alpha)
{
    const TextureEntry* texture = Texture_GetEntry(id);
    if (texture == nullptr) return false;
    SQuad quad;
    PlaceCorners(quad, x, y, 0.0f, 0.0f, w, h, 0.0f, kRotationThreshold);
    WholeTextureRect(quad, texture);
    WriteOneColourQuad(texture->texture, quad, ColourWord(colour, AlphaTruncated(alpha)), kStandardOrder, false);
    return true;
}

bool Texture_DrawExt(int32_t id, uint32_t colour, float xorigin, float yorigin, float x, float y, float xscale,
                     float yscale, float angle, float alpha)
{
    TextureEntry* texture = Texture_GetEntry(id);
    if (texture == nullptr) return false;
    // An image of no size draws as an 8 x 8 stand-in rather than vanishing.
    if (texture->width == 0 || texture->height == 0) {
        texture->width = 8;
        texture->height = 8;
        texture->uScale = 1.0f / 8.0f;
        texture->vScale = 1.0f / 8.0f;
    }
    SQuad quad;
    PlaceCorners(quad, x, y, -xorigin * xscale, -yorigin * yscale, (float(texture->width) - xorigin) * xscale,
                 (float(texture->height) - yorigin) * yscale, angle, kRotationThreshold);
    WholeTextureRect(quad, texture);
    WriteOneColourQuad(texture->texture, quad, ColourWord(colour, AlphaTruncated(alpha)), kStandardOrder, false);
    return true;
}

bool Texture_DrawEntryExt(ZQTPageEntry* entry, uint32_t colour, float xorigin, float yorigin, float x, float y,
                          float xscale, float yscale, float angle, float alpha)
{
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    Texture_WriteEntryExt(entry, page, colour, xorigin, yorigin, x, y, xscale, yscale, angle, alpha);
    return true;
}

bool Texture_DrawEntryExtCulled(ZQTPageEntry* entry, uint32_t colour, float xorigin, float yorigin, float x, float y,
                                float xscale, float yscale, float angle, float alpha, float reach)
{
    Graphics_UpdateViewBounds();
    if (!Texture_WithinCull(Graphics_WorldView.cull, x, y, reach) && !Texture_SeenThroughCamera()) return true;
    return Texture_DrawEntryExt(entry, colour, xorigin, yorigin, x, y, xscale, yscale, angle, alpha);
}

// ----------------------------------------------------------- parts

bool Texture_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, float angle, float alpha)
{
    const TextureEntry* texture = Texture_GetEntry(id);
    if (texture == nullptr) return false;
    SQuad quad;
    PlaceTexturePart(texture, {left, top, width, height, x, y, xscale, yscale, angle, kRotationThreshold}, quad);
    WriteOneColourQuad(texture->texture, quad, ColourWord(colour, AlphaTruncated(alpha)), kStandardOrder, false);
    return true;
}

bool Texture_DrawEntryPart(ZQTPageEntry* entry, uint32_t colour, float left, float top, float width, float height,
                           float x, float y, float xscale, float yscale, float angle, float alpha)
{
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    SQuad quad;
    if (!ClipEntryPart(entry, page, {left, top, width, height, x, y, xscale, yscale, angle, kRotationThreshold},
                       quad))
        return true;
    WriteOneColourQuad(page->texture, quad, ColourWord(colour, AlphaTruncated(alpha)), kPartOrder, true);
    return true;
}

bool Texture_DrawGeneral(int32_t id, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR, uint32_t colourBL,
                         float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, float alpha)
{
    const TextureEntry* texture = Texture_GetEntry(id);
    if (texture == nullptr) return false;
    SQuad quad;
    PlaceTexturePart(texture, {left, top, width, height, x, y, xscale, yscale, angle, kGeneralRotationThreshold},
                     quad);
    const uint32_t a = AlphaTruncated(alpha);
    const uint32_t colours[4] = {ColourWord(colourTL, a), ColourWord(colourTR, a), ColourWord(colourBR, a),
                                 ColourWord(colourBL, a)};
    WriteQuad(texture->texture, quad, colours, kStandardOrder, false);
    return true;
}

bool Texture_DrawEntryGeneral(ZQTPageEntry* entry, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR,
                              uint32_t colourBL, float left, float top, float width, float height, float x, float y,
                              float xscale, float yscale, float angle, float alpha)
{
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    SQuad quad;
    if (!ClipEntryPart(entry, page,
                       {left, top, width, height, x, y, xscale, yscale, angle, kGeneralRotationThreshold}, quad))
        return true;
    const uint32_t a = AlphaRounded(alpha);
    uint32_t colours[4] = {ColourWord(colourTL, a), ColourWord(colourTR, a), ColourWord(colourBR, a),
                           ColourWord(colourBL, a)};
    if (Texture_CornerIdsOn)
        for (int32_t corner = 0; corner < 4; ++corner)
            colours[corner] = (colours[corner] & kCornerIdMask) | kCornerCornerIds[corner];
    WriteQuad(page->texture, quad, colours, kStandardOrder, false);
    return true;
}

// ----------------------------------------------------------- four points

bool Texture_DrawEntryPos(ZQTPageEntry* entry, uint32_t colour, float x1, float y1, float x2, float y2, float x3,
                          float y3, float x4, float y4, float alpha)
{
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    SQuad quad = {{x1, x2, x3, x4}, {y1, y2, y3, y4}, 0.0f, 0.0f, 0.0f, 0.0f};
    SourceRect(quad, entry, page);
    WriteOneColourQuad(page->texture, quad, ColourWord(colour, AlphaTruncated(alpha)), kStandardOrder, true);
    return true;
}

// ----------------------------------------------------------- tiling

namespace {

// Tile sizes and positions are counted in 64 bits; a float beyond this is
// clamped (a tile that wide covers any view), NaN taken as 0.
constexpr float kTileLimit = 1099511627776.0f;  // 2^40

int64_t ToTileInt(float value)
{
    if (!(value == value)) return 0;
    return int64_t(std::fmax(-kTileLimit, std::fmin(kTileLimit, value)));
}

int64_t RoundToTileInt(float value) { return ToTileInt(std::nearbyint(value)); }

// The first tile position, stepping by `size` from `origin`'s remainder,
// whose far end reaches `areaStart`.
int64_t FirstTile(int64_t origin, int64_t size, int64_t areaStart)
{
    const int64_t r = origin % size;
    const int64_t start = r > 0 ? r - size : r;
    const int64_t gap = areaStart - (start + size);
    return gap > 0 ? start + (gap + size - 1) / size * size : start;
}

} // namespace

bool Texture_DrawTiled(int32_t id, bool horizontal, bool vertical, uint32_t colour, float xorigin, float yorigin,
                       float x, float y, float xscale, float yscale, float areaLeft, float areaTop, float areaWidth,
                       float areaHeight, float alpha)
{
    const TextureEntry* texture = Texture_GetEntry(id);
    if (texture == nullptr) return false;
    const int64_t tw = ToTileInt(float(texture->width) * xscale);
    const int64_t th = ToTileInt(float(texture->height) * yscale);
    if (tw < 1 || th < 1) return false;
    const int64_t cx = RoundToTileInt(x);
    const int64_t cy = RoundToTileInt(y);
    const int64_t areaLeftInt = ToTileInt(std::ceil(areaLeft));
    const int64_t areaTopInt = ToTileInt(std::ceil(areaTop));
    const int64_t firstColumn = horizontal ? FirstTile(cx, tw, areaLeftInt) : cx;
    const int64_t firstRow = vertical ? FirstTile(cy, th, areaTopInt) : cy;
    const float areaRight = areaLeft + areaWidth;
    const float areaBottom = areaTop + areaHeight;

    SQuad quad;
    WholeTextureRect(quad, texture);
    const uint32_t word = ColourWord(colour, AlphaRounded(alpha));
    const float leftOffset = -xorigin * xscale;
    const float rightOffset = (float(texture->width) - xorigin) * xscale;
    const float topOffset = -yorigin * yscale;
    const float bottomOffset = (float(texture->height) - yorigin) * yscale;
    for (int64_t column = firstColumn; float(column) < areaRight; column += tw) {
        for (int64_t row = firstRow; float(row) < areaBottom; row += th) {
            PlaceCorners(quad, float(column), float(row), leftOffset, topOffset, rightOffset, bottomOffset, 0.0f,
                         kRotationThreshold);
            auto* out = reinterpret_cast<SBatchVertex*>(
                Batch_AllocVertices(BATCH_KIND_TRIANGLEFAN, texture->texture, kBatchTexturedLayout, 4));
            if (out == nullptr) return true;
            const float u[4] = {quad.leftU, quad.rightU, quad.rightU, quad.leftU};
            const float v[4] = {quad.topV, quad.topV, quad.bottomV, quad.bottomV};
            for (int32_t corner = 0; corner < 4; ++corner)
                out[corner] = {quad.x[corner], quad.y[corner], CurrentDrawDepth, word, u[corner], v[corner]};
            if (!vertical) break;
        }
        if (!horizontal) break;
    }
    return true;
}

namespace {

// One direction of page-entry tiling over [low, high): the first tile's
// position and the number of tiles.
struct STileSpan {
    float start;
    int64_t count;
};
STileSpan EntryTileSpan(bool tiled, float position, float tile, int32_t low, int32_t high)
{
    if (!tiled) return {position, 1};
    const float start = float(low) - tile + std::fmod(position - float(low), tile);
    const float covered = ((tile - 1.0f + (float(high) - float(low))) / tile + 2.0f) * tile;
    return {start, ToTileInt(covered / tile)};
}

// Nothing drawn outside the view bounds can be seen when the transform of
// the vertices is a plain 2D one (no turn or shear, no perspective) that
// shows no more than the bounds: then along such a direction the tiles
// wholly outside are left out and the ones crossing an edge are cut there,
// which keeps the rasteriser off its clipping path. A hand-set projection
// showing more, a 3D or turned view and a moved world fail the test.
struct STileCut {
    bool on = false;
    int32_t low = 0;
    int32_t high = 0;
};

// Whether the clip-space coordinate scale * t + offset reaches -1 at or
// before `low` and +1 at or after `high` (either way round), within a
// small part of a pixel.
bool BoundsCoverClip(double scale, double offset, int32_t low, int32_t high)
{
    constexpr double kSlack = 1e-5;
    if (!(scale < 0.0 || scale > 0.0) || !std::isfinite(offset)) return false;
    const double a = scale * double(low) + offset;
    const double b = scale * double(high) + offset;
    return std::min(a, b) <= -1.0 + kSlack && std::max(a, b) >= 1.0 - kSlack;
}

void TileCutsToView(const int32_t bounds[4], STileCut* across, STileCut* down)
{
    *across = {};
    *down = {};
    float m[16];
    Graphics_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, m);
    // Row vectors: clip x = x m0 + y m4 + z m8 + m12, clip y = x m1 + y m5 +
    // z m9 + m13, w = x m3 + y m7 + z m11 + m15.
    if (m[1] != 0.0f || m[4] != 0.0f || m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return;
    const double z = double(CurrentDrawDepth);
    if (BoundsCoverClip(m[0], double(m[8]) * z + double(m[12]), bounds[0], bounds[2]))
        *across = {true, bounds[0], bounds[2]};
    if (BoundsCoverClip(m[5], double(m[9]) * z + double(m[13]), bounds[1], bounds[3]))
        *down = {true, bounds[1], bounds[3]};
}

// The tiles of one direction that are drawn, [first, end), and how the
// first and last are cut: each tile covers [start + i * tile + crop, ... +
// extent) and is cut at whole texels (extent / texels wide each) to the
// cut's [low, high).
struct STileRange {
    int64_t first = 0;
    int64_t end = 0;
    // The first tile's near edge and texel, the last tile's far edge and
    // texel; texel 0 / `texels` when uncut.
    float nearEdge = 0.0f;
    int32_t nearTexel = 0;
    float farEdge = 0.0f;
    int32_t farTexel = 0;
};

float TileEdge(const STileSpan& span, int64_t i, float tile, float crop)
{
    return span.start + float(i) * tile + crop;
}

STileRange CutTileRange(const STileSpan& span, float tile, float crop, float extent, int32_t texels,
                        const STileCut& cut)
{
    STileRange range;
    range.end = span.count;
    range.farTexel = texels;
    if (!cut.on || texels <= 0) return range;
    const float low = float(cut.low);
    const float high = float(cut.high);
    while (range.first < range.end && TileEdge(span, range.first, tile, crop) + extent <= low) ++range.first;
    while (range.end > range.first && TileEdge(span, range.end - 1, tile, crop) >= high) --range.end;
    if (range.first == range.end) return range;
    const double texel = double(extent) / double(texels);
    const float nearSide = TileEdge(span, range.first, tile, crop);
    range.nearEdge = nearSide;
    if (nearSide < low) {
        int32_t k = int32_t(std::min(std::floor((double(low) - double(nearSide)) / texel), double(texels - 1)));
        float edge = float(double(nearSide) + double(k) * texel);
        if (edge > low) {
            --k;
            edge = float(double(nearSide) + double(k) * texel);
        }
        if (k > 0 && edge <= low) {
            range.nearEdge = edge;
            range.nearTexel = k;
        }
    }
    const float farSide = TileEdge(span, range.end - 1, tile, crop);
    range.farEdge = farSide + extent;
    if (farSide + extent > high) {
        int32_t k = int32_t(std::max(std::ceil((double(high) - double(farSide)) / texel), 1.0));
        float edge = float(double(farSide) + double(k) * texel);
        if (edge < high) {
            ++k;
            edge = float(double(farSide) + double(k) * texel);
        }
        if (k < texels && edge >= high) {
            range.farEdge = edge;
            range.farTexel = k;
        }
    }
    return range;
}

} // namespace

bool Texture_DrawEntryTiled(ZQTPageEntry* entry, bool horizontal, bool vertical, uint32_t colour, float xorigin,
                            float yorigin, float x, float y, float xscale, float yscale, float alpha)
{
    if (!(xscale >= kTiledMinScale) || !(yscale >= kTiledMinScale)) return false;
    const TextureEntry* page = PageOf(entry);
    if (page == nullptr) return false;
    if (Texture_SeenThroughCamera()) horizontal = vertical = false;
    if (!horizontal && !vertical)
        return Texture_DrawEntryExt(entry, colour, xorigin, yorigin, x, y, xscale, yscale, 0.0f, alpha);

    const float tw = float(entry->originalWidth) * xscale;
    const float th = float(entry->originalHeight) * yscale;
    // A tile under one pixel would ask for more tiles than any view holds.
    if (!(tw >= 1.0f) || !(th >= 1.0f)) return false;
    int32_t bounds[4];
    Graphics_GetViewBounds(bounds);
    const STileSpan columns = EntryTileSpan(horizontal, x, tw, bounds[0], bounds[2]);
    const STileSpan rows = EntryTileSpan(vertical, y, th, bounds[1], bounds[3]);
    if (columns.count <= 0 || rows.count <= 0) return true;

    SQuad quad;
    SourceRect(quad, entry, page);
    const uint32_t word = ColourWord(colour, AlphaTruncated(alpha));
    const uint32_t colours[4] = {word, word, word, word};
    const float cropLeft = float(entry->xOffset) * xscale;
    const float cropTop = float(entry->yOffset) * yscale;
    const float cropWidth = float(entry->cropWidth) * xscale;
    const float cropHeight = float(entry->cropHeight) * yscale;
    STileCut across, down;
    TileCutsToView(bounds, &across, &down);
    const STileRange cols = CutTileRange(columns, tw, cropLeft, cropWidth, entry->width, across);
    const STileRange rws = CutTileRange(rows, th, cropTop, cropHeight, entry->height, down);
    const int64_t colCount = cols.end - cols.first;
    const int64_t tiles = colCount * (rws.end - rws.first);
    const float leftU = quad.leftU, rightU = quad.rightU, topV = quad.topV, bottomV = quad.bottomV;
    const float cutLeftU = float(entry->x + cols.nearTexel) * page->uScale;
    const float cutRightU = float(entry->x + cols.farTexel) * page->uScale;
    const float cutTopV = float(entry->y + rws.nearTexel) * page->vScale;
    const float cutBottomV = float(entry->y + rws.farTexel) * page->vScale;
    int64_t tile = 0;
    while (tile < tiles) {
        int64_t run = std::min<int64_t>(Batch_GetMaxVertices(), (tiles - tile) * 6);
        if (run > 6) run -= run % 6;
        auto* out = reinterpret_cast<SBatchVertex*>(
            Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, page->texture, kBatchTexturedLayout, int32_t(run)));
        if (out == nullptr) return true;
        for (int64_t k = 0; k < run / 6; ++k, ++tile) {
            const int64_t column = cols.first + tile % colCount;
            const int64_t row = rws.first + tile / colCount;
            const float left = columns.start + float(column) * tw + cropLeft;
            const float top = rows.start + float(row) * th + cropTop;
            PlaceCorners(quad, left, top, 0.0f, 0.0f, cropWidth, cropHeight, 0.0f, kRotationThreshold);
            quad.leftU = leftU;
            quad.rightU = rightU;
            quad.topV = topV;
            quad.bottomV = bottomV;
            if (column == cols.first && cols.nearTexel != 0) {
                quad.x[TL] = quad.x[BL] = cols.nearEdge;
                quad.leftU = cutLeftU;
            }
            if (column == cols.end - 1 && cols.farTexel != entry->width) {
                quad.x[TR] = quad.x[BR] = cols.farEdge;
                quad.rightU = cutRightU;
            }
            if (row == rws.first && rws.nearTexel != 0) {
                quad.y[TL] = quad.y[TR] = rws.nearEdge;
                quad.topV = cutTopV;
            }
            if (row == rws.end - 1 && rws.farTexel != entry->height) {
                quad.y[BL] = quad.y[BR] = rws.farEdge;
                quad.bottomV = cutBottomV;
            }
            FillQuad(out + 6 * k, quad, colours, kTiledOrder, Texture_CornerIdsOn);
        }
    }
    return true;
}
