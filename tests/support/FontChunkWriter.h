// Writer of the font chunk "FONT" for test data files.
//
// Body: u32 slot count n, n u32 file offsets of font records (0: an empty
// slot), the records and their glyph records after the table, and the
// 512-byte character table (256 u16 codes) as the chunk's last bytes. A
// record (32-bit words, offsets from its start):
//    0 name offset              24 last character
//    4 family name offset       28 page-entry offset (0: none)
//    8 size                     32 x scale (float)
//   12 bold                     36 y scale (float)
//   16 italic                   40 glyph count g
//   20 packed: first character in bits 0-15, charset in bits 16-23,
//      antialias + 1 in bits 24-31
//   44 ... g glyph record offsets
// A glyph record is eight 16-bit fields (code, x, y, width, height, shift,
// offset, kerning count) and its kerning pairs of two 16-bit words.
//
// The page entry is named by its index in a "TPAG" chunk written by
// TexturePageChunk with `pageEntryCount` entries, as the sprite writer
// names its frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/DataFileWriter.h"

struct SWrittenGlyph {
    uint16_t code = 'A';
    int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning;
};

struct SWrittenFont {
    bool present = true;  // false: an empty slot (offset 0)
    std::string name = "fnt";
    std::string family = "Sans";
    int32_t size = 12;
    int32_t bold = 0, italic = 0;
    uint16_t first = 32;
    uint8_t charset = 0;
    int32_t antialias = -1;  // -1 leaves bits 24-31 clear (not taken)
    int32_t last = 127;
    int32_t pageEntry = -1;  // index into the TPAG chunk; -1 writes offset 0
    float xscale = 1.0f, yscale = 1.0f;
    std::vector<SWrittenGlyph> glyphs;  // written in the order given
};

// The character table every test that does not care writes: entry i is
// the code i.
std::array<uint16_t, 256> FontChunk_IdentityTable();

CChunkBytes FontChunk_Write(const std::vector<SWrittenFont>& fonts, uint32_t pageEntryCount,
                            const std::array<uint16_t, 256>& characterTable = FontChunk_IdentityTable());
