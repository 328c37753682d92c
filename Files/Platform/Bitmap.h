// A device-independent bitmap: the picture a surface or screen read hands
// to the code that turns it into a sprite, a background or a file.
//
// The least form: a size and width x height 32-bit pixels, rows top first
// with no padding, each pixel's bytes in memory order red, green, blue,
// alpha as they were read. The pixels come from the memory manager and
// belong to the bitmap.
#pragma once

#include <cstdint>

struct TBitmap {
    int32_t width;
    int32_t height;
    uint32_t* pixels;
};

// Takes a block of width x height pixel words from the memory manager,
// which the bitmap then owns; null, with the block freed, for a null block
// or a size that is not positive.
TBitmap* TBitmap_Adopt(uint8_t* pixels, int32_t width, int32_t height);
// The bitmap and its pixels; null is ignored.
void TBitmap_Free(TBitmap* bitmap);
