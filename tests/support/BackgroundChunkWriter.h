// Writer of the background chunk "BGND" for test data files.
//
// Body: u32 count n, n u32 file offsets of background records (0: an empty
// slot), the records after the table. A record (32-bit words, offsets
// from its start):
//    0 name offset     12 preload              20 tileset version
//    4 transparent     16 page-entry offset
//    8 smooth             (0: none)
// and, when `tileset` is set, the tileset words: 24 tile width, 28 tile
// height, 32 output border x, 36 output border y, 40 tile columns, 44
// frames per tile, 48 tile count, 52 a word the loader skips, 56 the
// 64-bit frame time, then the tile ids from 64.
//
// The page entry is named by its index in a "TPAG" chunk written by
// TexturePageChunk with `pageEntryCount` entries, as the sprite writer
// names its frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/DataFileWriter.h"

struct SWrittenBackground {
    bool present = true;  // false: an empty slot (offset 0)
    std::string name = "bg";
    int32_t transparent = 0, smooth = 0, preload = 1;
    int32_t pageEntry = -1;  // index into the TPAG chunk; -1 writes offset 0
    int32_t tilesetVersion = 1;
    bool tileset = false;  // write the words from 24 on
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t outputBorderX = 0, outputBorderY = 0;
    int32_t tileColumns = 0, framesPerTile = 0, tileCount = 0;
    int64_t frameTime = 0;
    std::vector<uint32_t> tileIds;
};

CChunkBytes BackgroundChunk_Write(const std::vector<SWrittenBackground>& backgrounds, uint32_t pageEntryCount);
