// Tilemaps: grids of 32-bit tile words drawn from a tileset (a background
// with tileset data), their process-wide tile mask, resizing, the cell
// under a room position, the animation clock, and drawing (Tilemap_Draw).
//
// The tile word, one per cell:
//   bits 0-18   tile index into the tileset; 0 is the empty tile
//   bits 19-27  nothing: stored and returned unchanged
//   bit 28      mirror: the image reversed left to right
//   bit 29      flip: the image reversed top to bottom
//   bit 30      rotate: turned 90 degrees clockwise after mirror and flip
//   bit 31      nothing; both default masks clear it
// Words are stored as game code gives them; masks apply when a word is
// checked or drawn, so a word whose masked index is valid is kept whole.
//
// Cell indices are trusted nowhere: every cell read for drawing checks its
// index against the tileset's tile count, whatever wrote it (the data
// file, tilemap_clear, a later mask change, an index spilling upwards).
//
// Main thread only.
#pragma once

#include <cstdint>

class CBackground;
class CLayer;
struct CLayerTilemapElement;
struct GLTexture;

constexpr uint32_t kTileIndexMask = 0x7FFFFu;
constexpr uint32_t kTileMirror = 0x10000000u;
constexpr uint32_t kTileFlip = 0x20000000u;
constexpr uint32_t kTileRotate = 0x40000000u;
constexpr uint32_t kTileDefaultGlobalMask = 0x7FFFFFFFu;
// A map may hold at most this many cells (1 GiB of words); larger sizes
// are refused before any block is asked for.
constexpr int64_t kTilemapMaxCells = int64_t(1) << 28;

// The global tile mask; 0x7FFFFFFF from the start until
// tilemap_set_global_mask, back only at Tilemap_Reset.
extern uint32_t Tilemap_GlobalMask;

// What the batched drawing reserved since the last reset, for tests and
// benchmarks.
struct STilemapDrawStats {
    int64_t reservations;
    int64_t quadsReserved;
    int64_t quadsReturned;
};
extern STilemapDrawStats Tilemap_DrawStats;

// The global mask and the draw statistics back to their start.
void Tilemap_Reset();

// ------------------------------------------------------------------ cells

// A zero-filled block of width x height words from the memory manager;
// null for a negative size, more than kTilemapMaxCells cells, no cells or
// no memory.
uint32_t* Tilemap_AllocCells(int64_t width, int64_t height);
// The map at the new size (a size of 0 or less becomes 1), each surviving
// row copied; the rest empty. Equal sizes change nothing. False, the map
// as it was, when the block would be too large or cannot be had.
bool Tilemap_Resize(CLayerTilemapElement* map, int32_t width, int32_t height);

// The cell under the room position (x, y) of a map on a layer offset by
// (layerX, layerY), the column and row unclamped; false outside the map
// (a NaN is outside) or for a tile size that is not positive.
bool Tilemap_CellAtPixel(const CLayerTilemapElement* map, const CBackground* tileset, float layerX, float layerY,
                         float x, float y, int32_t* column, int32_t* row);

// One step of the animation clock at `fps` frames per second: one frame
// per frame time, wrapping at frames per tile. Nothing for a tileset
// without a positive frame time or frame count, or an unknown rate.
void Tilemap_AdvanceClock(CLayerTilemapElement* map, const CBackground* tileset, double fps);

// Every room definition's tilemap read from the data file gets the
// file's record again: tileset, size, cells, position, mask and clock
// (a restarted game starts from what the file holds).
void Tilemap_RestoreRoomDefinitions();

// ---------------------------------------------------------------- drawing
// (Room/Tilemap_Draw.cpp.)

// How a tileset's tiles lie on its texture, computed for every draw.
// Batchable: its page entry is not trimmed, so quads may be written
// straight into the batch.
struct STilesetTexture {
    GLTexture* texture = nullptr;  // null: nothing is drawn
    float uOrigin = 0.0f, vOrigin = 0.0f;
    float tileU = 0.0f, tileV = 0.0f;
    float strideU = 0.0f, strideV = 0.0f;
    float ratioX = 1.0f, ratioY = 1.0f;
    bool batchable = false;
};
STilesetTexture Tileset_GetTextureParams(const CBackground* tileset);

// draw_tilemap's form of Tilemap_DrawElement (Room/Room_Layers.h): the
// map at (x, y) and depth z, whatever its own position and its layer's
// offset.
void Tilemap_DrawElementAt(const int32_t viewRect[4], const CLayerTilemapElement* map, float x, float y, float z);
// One tile word at (x, y): its frame taken modulo frames per tile.
void Tilemap_DrawTile(CBackground* tileset, uint32_t word, int32_t frame, float x, float y, float z);
