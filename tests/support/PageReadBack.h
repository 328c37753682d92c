// A Pillow-made texture page for tests of images read back from their
// pages: a 64 x 64 PNG whose every pixel has its own colour (and every
// fifth diagonal alpha 128), and numpy's picture of what a page entry's
// read-back must give.
//
// The rule the oracle lays out: the entry's image at the page's scale f =
// max(1, crop width // width on the page) (1 for a width of 0), that is
// (original width // f) x (original height // f) transparent black
// pixels, with the page rectangle pasted at (crop x offset // f, crop y
// offset // f) and cut to the image.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A page entry as TexturePageChunk writes it: x, y, width, height, crop x
// offset, crop y offset, crop width, crop height, original width, original
// height, page.
typedef std::array<int16_t, 11> TPageEntryFields;

struct SPageReadBack {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> words;  // little-endian RGBA, rows from the top
};

struct SPageOracle {
    std::vector<uint8_t> png;            // the page
    std::vector<SPageReadBack> entries;  // one per entry asked
};

// Runs the oracle over the entries; false with the reason in *error.
bool PageOracle_Run(const std::vector<TPageEntryFields>& entries, SPageOracle* out, std::string* error);

// Bytes of a text of hexadecimal pairs.
std::vector<uint8_t> Test_BytesFromHex(const std::string& hex);
