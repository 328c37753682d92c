// The game's three fonts, rendered at build time with FreeType from the
// DejaVu faces: the glyph images the FONT records point at and the same
// glyphs the drawing kit writes labels and the title with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ArtCanvas.h"
#include "support/FontChunkWriter.h"

struct SArtGlyph {
    uint16_t code = 0;
    int32_t width = 0, height = 0;  // the coverage image
    int32_t left = 0;               // from the pen to the image's first column
    int32_t top = 0;                // from the line top to the image's first row
    int32_t advance = 0;
    std::vector<uint8_t> coverage;  // width x height, 0-255, rows top first
};

// One face at one pixel size. Every glyph's image lies inside the line:
// top >= 0 and top + height <= lineHeight.
struct SArtGlyphSet {
    std::vector<SArtGlyph> glyphs;  // ascending codes
    int32_t lineHeight = 0;

    const SArtGlyph* Find(uint16_t code) const;
};

// The characters every font of the game holds: ASCII 32-126, the eight
// Spanish letters and marks of the game's texts, and the bullet.
const std::vector<uint16_t>& ArtFonts_Codes();

// Renders `codes` from the face in `path` at `pixels` pixels per em. A face
// that cannot be opened, or lacks one of the codes, gives false with the
// cause (naming the file) in `error`.
bool ArtFonts_Render(const std::string& path, int32_t pixels, const std::vector<uint16_t>& codes,
                     SArtGlyphSet* set, std::string* error);

// The sum of the advances of the text's single-byte codes.
int32_t ArtFonts_TextWidth(const SArtGlyphSet& set, std::string_view text);

// A font's glyph image: every glyph as a white cell of its image width and
// the line height, coverage in the alpha channel, in rows no wider than
// `maxWidth`; `glyphs` are its FONT glyph records, positions relative to
// the image's top-left.
struct SArtFontSheet {
    CArtCanvas image;
    std::vector<SWrittenGlyph> glyphs;
};
void ArtFonts_Sheet(const SArtGlyphSet& set, int32_t maxWidth, SArtFontSheet* sheet);
