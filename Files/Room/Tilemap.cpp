/*
 * Keeps tilemap cell storage, finds the cell under a position, steps the animation clock, and puts
 * room definitions back to the data file's state. Resizing and restoring both take a new block
 * from Tilemap_AllocCells, fill it, free the old one, then set pointer and size together, since
 * the drawing code indexes rows by the stored width. The clock kept here picks the frame that
 * drawing shows.
 */
#include "Room/Tilemap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Background/Background_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Room/Room_Main.h"

// DrawMap ANDs this with the map's own mask, while Tilemap_DrawTile applies it alone.
uint32_t Tilemap_GlobalMask = kTileDefaultGlobalMask;
// Reserve counts before it asks the batch, so a refused reservation is included too.
STilemapDrawStats Tilemap_DrawStats = {0, 0, 0};

void Tilemap_Reset()
{
    Tilemap_GlobalMask = kTileDefaultGlobalMask;
    Tilemap_DrawStats = {0, 0, 0};
}

// ================================================================= cells

uint32_t* Tilemap_AllocCells(int64_t width, int64_t height)
{
    // Each side is bounded first, so the product is at most 2^56 and cannot overflow 64 bits.
    if (width <= 0 || height <= 0 || width > kTilemapMaxCells || height > kTilemapMaxCells ||
        width * height > kTilemapMaxCells)
        return nullptr;
    return static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(width * height) * 4, __FILE__, __LINE__, true));
}

bool Tilemap_Resize(CLayerTilemapElement* map, int32_t width, int32_t height)
{
    // Compared before the clamp: a 0 x 0 map asked for 0 x 0 stays without cells instead of
    // growing to 1 x 1.
    if (width == map->width && height == map->height) return true;
    width = std::max(width, 1);
    height = std::max(height, 1);
    uint32_t* cells = Tilemap_AllocCells(width, height);
    if (cells == nullptr) return false;
    if (map->cells != nullptr) {
        const int32_t rows = std::min(height, map->height);
        // Going from 4 to 10 columns copies 4 words per row and leaves 6 zero, the empty tile;
        // going from 10 to 4 copies 4 and drops the rest.
        const size_t words = size_t(std::clamp(std::min(width, map->width), 0, width));
        for (int32_t r = 0; r < rows; ++r)
            memcpy(cells + size_t(r) * size_t(width), map->cells + size_t(r) * size_t(map->width), words * 4);
    }
    MemoryManager_Free(map->cells);
    map->cells = cells;
    map->width = width;
    map->height = height;
    return true;
}

// The products are integers taken as floats and the reciprocals 32-bit
// floats, so a position a hair inside the last cell may still round to
// the map's width: the caller clamps where it reads a cell.
bool Tilemap_CellAtPixel(const CLayerTilemapElement* map, const CBackground* tileset, float layerX, float layerY,
                         float x, float y, int32_t* column, int32_t* row)
{
    if (tileset->tileWidth <= 0 || tileset->tileHeight <= 0) return false;
    // With the map at 10, its layer at 5 and 16-pixel tiles, x = 50 gives 35, which is column 2.
    const float lx = (-map->x - layerX) + x;
    const float ly = (-map->y - layerY) + y;
    const float right = float(int64_t(map->width) * tileset->tileWidth);
    const float bottom = float(int64_t(map->height) * tileset->tileHeight);
    // Negated because comparisons with NaN are false, so NaN ends up outside.
    if (!(lx >= 0.0f && ly >= 0.0f && lx < right && ly < bottom)) return false;
    *column = int32_t(std::floor(lx * (1.0f / float(tileset->tileWidth))));
    *row = int32_t(std::floor(ly * (1.0f / float(tileset->tileHeight))));
    return true;
}

// The sum in double, stored as a float, then wrapped by the float of the
// frame count.
void Tilemap_AdvanceClock(CLayerTilemapElement* map, const CBackground* tileset, double fps)
{
    if (tileset == nullptr || tileset->frameTime <= 0 || tileset->framesPerTile < 1 || !(fps > 0.0)) return;
    // The frame time is in microseconds: 100000 at 60 fps advances the clock by 1/6 of a frame.
    const double step = 1000000.0 / (double(tileset->frameTime) * fps);
    const float sum = float(double(map->animationClock) + step);
    map->animationClock = std::fmod(sum, float(tileset->framesPerTile));
}

// ======================================================== restarted game

namespace {

uint32_t FileWord(const uint8_t* record, uint32_t n)
{
    uint32_t word;
    // Copied bytewise because the record need not be aligned for a 32-bit read.
    memcpy(&word, record + 4 * n, 4);
    return word;
}

// The record was checked when the file was read: its size lies inside the
// file and below the cell limit of the reader.
void RestoreFromFile(CLayerTilemapElement* map)
{
    const uint8_t* record = map->fileRecord;
    const int32_t width = int32_t(FileWord(record, 1));
    const int32_t height = int32_t(FileWord(record, 2));
    uint32_t* cells = Tilemap_AllocCells(width, height);
    if (cells != nullptr) memcpy(cells, record + 12, size_t(width) * size_t(height) * 4);
    MemoryManager_Free(map->cells);
    // Without a block the map becomes 0 x 0 with null cells, which DrawMap skips.
    map->cells = cells;
    map->width = cells != nullptr ? width : 0;
    map->height = cells != nullptr ? height : 0;
    map->tileset = int32_t(FileWord(record, 0));
    map->x = map->y = 0.0f;
    map->animationClock = 0.0f;
    map->mask = kTilemapDefaultMask;
}

} // namespace

void Tilemap_RestoreRoomDefinitions()
{
    for (int32_t r = 0; r < Room_Count(); ++r) {
        CRoom* room = Room_Get(r);
        if (room == nullptr) continue;
        // Elements without a file record keep their present state.
        for (CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
            for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
                if (e->kind == kLayerElementTilemap && static_cast<CLayerTilemapElement*>(e)->fileRecord != nullptr)
                    RestoreFromFile(static_cast<CLayerTilemapElement*>(e));
    }
}
