// JPEG decoding of images added at run time (files, downloads, the
// bitmaps of vector sprites) into 32-bit pixels.
//
// Pixels: a block of width x height words from the memory manager, rows
// top to bottom, each pixel's bytes red, green, blue, alpha in memory; the
// caller frees it with MemoryManager_Free. Main thread only.
#pragma once

#include <cstdint>

// The JPEG signature: 0xFF 0xD8 0xFF.
bool JPEG_HasSignature(const uint8_t* data, int32_t length);

// Decodes `length` bytes of JPEG into a new pixel block, with the image's
// size in *width and *height. Greyscale gives opaque grey (v, v, v, 255),
// colour opaque red, green, blue; four-component images keep their four
// decoded bytes, the fourth as alpha. Data that ends before the image does
// keeps the rows it holds (libjpeg fills the rest), with one warning on the
// debug console. Null, with the sizes untouched and libjpeg's message on the
// debug console, when the data is not a JPEG, is corrupt, names an image
// wider or higher than kImageMaxTextureSize, or when no memory can be had;
// the program goes on.
uint8_t* JPEG_Decode(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);
