// Drawing tilemaps and single tiles (declared in Room/Tilemap.h and
// Room/Room_Layers.h).
//
// Two paths. A tileset whose texture-page entry is not trimmed draws
// batched: quads written in place into the vertex batch, culled to the
// view in whole cells, reserved in runs of as many quads as the batch
// holds. A trimmed entry draws each tile through CBackground::DrawGeneral,
// which maps original-image pixels through the entry's crop and page
// scale itself; it culls alike.

#include <algorithm>
#include <cmath>

#include "Background/Background_Main.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Room/Room_Layers.h"
#include "Room/Tilemap.h"

namespace {

// ============================================================ tile images

// What a tileset needs for finding a cell's image: its tile count, frames
// per tile and frame table, and its columns; usable only when none of them
// can make a read leave the table or a division fail.
struct STileImages {
    const uint32_t* frames;
    int64_t tileCount;
    int64_t framesPerTile;
    uint32_t columns;

    // The image tile a masked word shows at the frame (-framesPerTile <
    // frame < framesPerTile), 0 for none: index 0 and indices at or past
    // the tile count show nothing.
    uint32_t Image(uint32_t word, int64_t frame) const
    {
        const uint32_t index = word & kTileIndexMask;
        if (index == 0 || index >= tileCount) return 0;
        return frames[index * framesPerTile + frame];
    }
};

bool TileImagesOf(const CBackground* tileset, STileImages* out)
{
    if (tileset->tileWidth <= 0 || tileset->tileHeight <= 0 || tileset->tileColumns <= 0 ||
        tileset->framesPerTile < 1 || tileset->tileCount < 1 || tileset->tileIds == nullptr)
        return false;
    *out = {tileset->tileIds, tileset->tileCount, tileset->framesPerTile, uint32_t(tileset->tileColumns)};
    return true;
}

// The frame a map's clock shows: its whole part, wrapped into the frame
// count whatever a saved game or a change of tileset left in it.
int64_t ClockFrame(float clock, int64_t framesPerTile)
{
    if (!(clock >= 0.0f && clock < 2.0e9f)) return 0;
    return int64_t(clock) % framesPerTile;
}

// ============================================================ quad corners

// The corners top-left, top-right, bottom-left, bottom-right of a quad:
// the image tile's texture rectangle with mirror and flip applied to the
// source, then turned clockwise by rotate.
struct SCornerUVs {
    float u[4], v[4];
};

SCornerUVs CornerUVs(const STilesetTexture& t, uint32_t image, uint32_t columns, uint32_t word)
{
    const float uL = float(image % columns) * t.strideU + t.uOrigin, uR = uL + t.tileU;
    const float vT = float(image / columns) * t.strideV + t.vOrigin, vB = vT + t.tileV;
    const bool mirror = (word & kTileMirror) != 0, flip = (word & kTileFlip) != 0;
    const float a = mirror ? uR : uL, b = mirror ? uL : uR;
    const float c = flip ? vB : vT, d = flip ? vT : vB;
    if ((word & kTileRotate) != 0) return {{a, a, b, b}, {d, c, d, c}};
    return {{a, b, a, b}, {c, c, d, d}};
}

// Six vertices, opaque white: top-left, top-right, bottom-left,
// bottom-left, top-right, bottom-right.
void WriteQuad(SBatchVertex* out, float x0, float y0, float x1, float y1, float z, const SCornerUVs& uv)
{
    out[0] = {x0, y0, z, 0xFFFFFFFFu, uv.u[0], uv.v[0]};
    out[1] = {x1, y0, z, 0xFFFFFFFFu, uv.u[1], uv.v[1]};
    out[2] = {x0, y1, z, 0xFFFFFFFFu, uv.u[2], uv.v[2]};
    out[3] = out[2];
    out[4] = out[1];
    out[5] = {x1, y1, z, 0xFFFFFFFFu, uv.u[3], uv.v[3]};
}

SBatchVertex* Reserve(GLTexture* texture, int32_t quads)
{
    ++Tilemap_DrawStats.reservations;
    Tilemap_DrawStats.quadsReserved += quads;
    return reinterpret_cast<SBatchVertex*>(
        Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, kBatchTexturedLayout, quads * 6));
}

// ============================================================ culling

struct SCellRange {
    int32_t firstColumn, endColumn, firstRow, endRow;
    bool Empty() const { return endRow <= firstRow || endColumn <= firstColumn; }
};

// A float origin as the integer the culling divides, held far inside the
// 64-bit range so the sums below cannot overflow; NaN counts as 0.
int64_t WholeOrigin(float value)
{
    if (!(value == value)) return 0;
    return int64_t(std::clamp(value, -1.0e12f, 1.0e12f));
}

// The columns and rows that can meet the view; divisions truncate toward
// zero.
SCellRange CullToView(const int32_t view[4], float ox, float oy, const CLayerTilemapElement* map, int64_t tw,
                      int64_t th)
{
    const int64_t x = WholeOrigin(ox), y = WholeOrigin(oy);
    const auto within = [](int64_t value, int32_t limit) {
        return int32_t(std::clamp<int64_t>(value, 0, std::max(limit, 0)));
    };
    return {within((view[0] - x) / tw, map->width), within((tw - x + view[2]) / tw, map->width),
            within((view[1] - y) / th, map->height), within((th - y + view[3]) / th, map->height)};
}

// ============================================================ the two paths

struct SMapDraw {
    const CLayerTilemapElement* map;
    STileImages images;
    SCellRange range;
    float ox, oy;
    uint32_t mask;
    int64_t frame;
};

// Writes every shown cell of the range as a quad, reserving from the batch
// as it goes; quads still reserved at the end go back.
void DrawBatched(const STilesetTexture& t, const CBackground* tileset, const SMapDraw& d, float z)
{
    const float tw = float(tileset->tileWidth), th = float(tileset->tileHeight);
    int64_t toVisit = int64_t(d.range.endRow - d.range.firstRow) * (d.range.endColumn - d.range.firstColumn);
    const int32_t quadsPerRun = Batch_GetMaxVertices() / 6;
    int32_t left = 0;
    SBatchVertex* out = nullptr;
    for (int32_t row = d.range.firstRow; row < d.range.endRow; ++row) {
        const uint32_t* cells = d.map->cells + size_t(row) * size_t(d.map->width);
        const float y0 = float(int64_t(row) * tileset->tileHeight) + d.oy;
        for (int32_t column = d.range.firstColumn; column < d.range.endColumn; ++column, --toVisit) {
            const uint32_t word = cells[column] & d.mask;
            const uint32_t image = d.images.Image(word, d.frame);
            if (image == 0) continue;
            if (left == 0) {
                left = int32_t(std::min<int64_t>(toVisit, quadsPerRun));
                out = Reserve(t.texture, left);
                if (out == nullptr) return;
            }
            const float x0 = float(int64_t(column) * tileset->tileWidth) + d.ox;
            WriteQuad(out, x0, y0, x0 + tw, y0 + th, z, CornerUVs(t, image, d.images.columns, word));
            out += 6;
            --left;
        }
    }
    if (left == 0) return;
    Tilemap_DrawStats.quadsReturned += left;
    Batch_ReturnVertices(left * 6);
}

// One image tile with its flags through the tileset's general part draw,
// its cell's top-left corner at (x, y); the source in original-image
// pixels, mirror and flip as negative scales, rotate as a turn of -90
// degrees about a corner moved so the turned image fills the cell.
void DrawGeneralTile(CBackground* tileset, uint32_t columns, uint32_t image, uint32_t word, float x, float y)
{
    const float tw = float(tileset->tileWidth), th = float(tileset->tileHeight);
    const float bx = float(tileset->outputBorderX), by = float(tileset->outputBorderY);
    const float left = float(image % columns) * (2.0f * bx + tw) + bx;
    const float top = float(image / columns) * (2.0f * by + th) + by;
    const float sx = (word & kTileMirror) != 0 ? -1.0f : 1.0f;
    const float sy = (word & kTileFlip) != 0 ? -1.0f : 1.0f;
    const bool rotate = (word & kTileRotate) != 0;
    const float offsetX = rotate ? th / 2 + th / 2 * sy : tw / 2 - tw / 2 * sx;
    const float offsetY = rotate ? tw / 2 - tw / 2 * sx : th / 2 - th / 2 * sy;
    tileset->DrawGeneral(left, top, tw, th, x + offsetX, y + offsetY, sx, sy, rotate ? -90.0f : 0.0f, 0xFFFFFFFFu,
                         0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f);
}

// Each shown cell of the range through DrawGeneralTile, at the current 2D
// depth whatever z the caller had.
void DrawPerTile(CBackground* tileset, const SMapDraw& d)
{
    for (int32_t row = d.range.firstRow; row < d.range.endRow; ++row) {
        const uint32_t* cells = d.map->cells + size_t(row) * size_t(d.map->width);
        for (int32_t column = d.range.firstColumn; column < d.range.endColumn; ++column) {
            const uint32_t word = cells[column] & d.mask;
            const uint32_t image = d.images.Image(word, d.frame);
            if (image == 0) continue;
            DrawGeneralTile(tileset, d.images.columns, image, word,
                            float(int64_t(column) * tileset->tileWidth) + d.ox,
                            float(int64_t(row) * tileset->tileHeight) + d.oy);
        }
    }
}

void DrawMap(const int32_t view[4], const CLayerTilemapElement* map, float ox, float oy, float z)
{
    CBackground* tileset = Background_Get(map->tileset);
    if (tileset == nullptr || map->cells == nullptr) return;
    const STilesetTexture t = Tileset_GetTextureParams(tileset);
    SMapDraw d{map, {}, {}, ox, oy, map->mask & Tilemap_GlobalMask, 0};
    if (t.texture == nullptr || !TileImagesOf(tileset, &d.images)) return;
    d.range = CullToView(view, ox, oy, map, tileset->tileWidth, tileset->tileHeight);
    if (d.range.Empty()) return;
    d.frame = ClockFrame(map->animationClock, d.images.framesPerTile);
    if (t.batchable)
        DrawBatched(t, tileset, d, z);
    else
        DrawPerTile(tileset, d);
}

} // namespace

// ============================================================== interface

STilesetTexture Tileset_GetTextureParams(const CBackground* tileset)
{
    STilesetTexture p;
    STextureHandle handle;
    if (tileset == nullptr || !Texture_ResolveHandle(tileset->GetTexture(), &handle)) return p;
    const TextureEntry* page = Texture_GetEntry(handle.id);
    if (page == nullptr || page->texture == nullptr) return p;
    const ZQTPageEntry* e = handle.entry;
    if (e == nullptr) {
        p.tileU = float(tileset->tileWidth) * page->uScale;
        p.tileV = float(tileset->tileHeight) * page->vScale;
        p.uOrigin = float(tileset->outputBorderX) * page->uScale;
        p.vOrigin = float(tileset->outputBorderY) * page->vScale;
        p.strideU = 2.0f * p.uOrigin + p.tileU;
        p.strideV = 2.0f * p.vOrigin + p.tileV;
        p.batchable = true;
    } else {
        if (e->originalWidth <= 0 || e->originalHeight <= 0) return p;
        p.ratioX = float(e->width) / float(e->originalWidth);
        p.ratioY = float(e->height) / float(e->originalHeight);
        p.batchable = e->xOffset == 0 && e->yOffset == 0 && e->cropWidth == e->originalWidth &&
                      e->cropHeight == e->originalHeight;
        if (p.batchable) {
            p.tileU = float(tileset->tileWidth) * page->uScale * p.ratioX;
            p.tileV = float(tileset->tileHeight) * page->vScale * p.ratioY;
            const float borderU = float(tileset->outputBorderX) * page->uScale * p.ratioX;
            const float borderV = float(tileset->outputBorderY) * page->vScale * p.ratioY;
            p.uOrigin = float(e->x) * page->uScale + borderU;
            p.vOrigin = float(e->y) * page->vScale + borderV;
            p.strideU = 2.0f * borderU + p.tileU;
            p.strideV = 2.0f * borderV + p.tileV;
        }
    }
    p.texture = page->texture;
    return p;
}

void Tilemap_DrawElement(const int32_t viewRect[4], CLayer* layer, CLayerTilemapElement* element)
{
    if (layer == nullptr || element == nullptr) return;
    DrawMap(viewRect, element, element->x + layer->x, element->y + layer->y, CurrentDrawDepth);
}

void Tilemap_DrawElementAt(const int32_t viewRect[4], const CLayerTilemapElement* map, float x, float y, float z)
{
    if (map != nullptr) DrawMap(viewRect, map, x, y, z);
}

void Tilemap_DrawTile(CBackground* tileset, uint32_t word, int32_t frame, float x, float y, float z)
{
    const STilesetTexture t = Tileset_GetTextureParams(tileset);
    STileImages images;
    if (t.texture == nullptr || !TileImagesOf(tileset, &images)) return;
    word &= Tilemap_GlobalMask;
    const uint32_t image = images.Image(word, frame % images.framesPerTile);
    if (image == 0) return;
    if (!t.batchable) {
        DrawGeneralTile(tileset, images.columns, image, word, x, y);
        return;
    }
    SBatchVertex* out = Reserve(t.texture, 1);
    if (out != nullptr)
        WriteQuad(out, x, y, x + float(tileset->tileWidth), y + float(tileset->tileHeight), z,
                  CornerUVs(t, image, images.columns, word));
}
