// The art module's own parts: the glyph sets of the three fonts, the drawn
// sprites and backgrounds, and the build from chosen font faces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArtCanvas.h"
#include "ArtFonts.h"
#include "GameData.h"

// Fonts 0-2 of the game, in font-table order.
constexpr int32_t kArtFontCount = 3;
struct SArtFonts {
    SArtGlyphSet sets[kArtFontCount];  // 0 menus and labels, 1 the HUD, 2 titles
};

struct SArtSprite {
    std::string name;
    int32_t width = 0, height = 0;
    int32_t xorigin = 0, yorigin = 0;
    std::vector<CArtCanvas> frames;
};

// The 71 sprites, in sprite-table order.
std::vector<SArtSprite> ArtSprites_Draw(const SArtFonts& fonts);

struct SArtBackground {
    std::string name;
    bool transparent = false;  // the picture has see-through parts
    CArtCanvas image;
};

// The 28 backgrounds, in background-table order.
std::vector<SArtBackground> ArtBackgrounds_Draw(const SArtFonts& fonts);

// The font faces the fonts are rendered from.
struct SArtFaces {
    std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

// GameArt_Build with the given faces; on failure `art` is left as it was.
bool GameArt_BuildWith(const SArtFaces& faces, SGameArt* art, std::string* error);
