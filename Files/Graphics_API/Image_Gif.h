// GIF decoding of images added at run time (files, downloads, the bitmaps
// of vector sprites) into 32-bit pixels. Only the first image of an
// animated GIF is used.
//
// Pixels: a block of width x height words from the memory manager, rows
// top to bottom, each pixel's bytes red, green, blue, alpha in memory; the
// caller frees it with MemoryManager_Free. Main thread only.
#pragma once

#include <cstdint>

// The GIF signature: "GIF8".
bool GIF_HasSignature(const uint8_t* data, int32_t length);

// Decodes the first image of `length` bytes of GIF into a new pixel block
// the size of the logical screen (in *width and *height). The image is
// placed at its offset on a transparent canvas and clipped to it, its
// colours from its local colour map, else the global one. Its pixels are
// opaque except those of the transparent index its graphics-control
// extension names (alpha 0, colour kept) and indices past the colour map
// (the zero word). Null, with the sizes untouched and a message on the
// debug console, when giflib cannot open or read the data up to the end of
// the first image, the image has no colour map, the screen is empty or
// wider or higher than kImageMaxTextureSize, or no memory can be had.
uint8_t* GIF_Decode(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);
