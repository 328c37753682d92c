// Texture pages of the builder: a shelf packer that lays images out on
// pages, and the PNG encoding of a page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArtCanvas.h"

constexpr int32_t kArtPageSide = 2048;  // the largest page, in pixels, both ways
constexpr int32_t kArtPageGap = 2;      // empty pixels between images, against filtering bleed

struct SArtSize {
    int32_t width = 0, height = 0;
};

struct SArtPlacement {
    int32_t page = 0, x = 0, y = 0;
};

// Places one rectangle per size on pages of at most kArtPageSide x
// kArtPageSide: the tallest first (ties by width, then by index), each on
// the first shelf of the first page with room, a new shelf or a new page
// otherwise; no rectangle crosses a page edge. `pages` gets each page's
// used size. False (with the cause) when a rectangle is larger than a page
// or empty.
bool ArtPages_Pack(const std::vector<SArtSize>& sizes, std::vector<SArtPlacement>* placements,
                   std::vector<SArtSize>* pages, std::string* error);

// An 8-bit RGBA PNG of the canvas, with no time or text chunks, so equal
// pixels give equal bytes.
bool ArtPages_EncodePNG(const CArtCanvas& canvas, std::vector<uint8_t>* png, std::string* error);
