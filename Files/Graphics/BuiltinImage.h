// The built-in images compiled into the runner: the particle shapes, the
// debug font and the splash picture.
//
// Most are "RAW " images: the bytes "RAW ", then width, height and pixel
// format as little-endian u32 (format 1: 16-bit RGBA 4444 pixels; any other
// value, 0 for the built-ins: 8-bit R, G, B, A), then the pixels, top row
// first, unpadded. So far only image 15, the debug font (256 x 128, format
// 0, 131,088 bytes), is compiled in; the others answer null and 0.
#pragma once

#include <cstdint>

struct GLTexture;
struct STextureInfo;

constexpr int32_t kBuiltinImageCount = 18;
constexpr int32_t kBuiltinImageDebugFont = 15;

// Indexes the built-in image table (the debug font is laid out here).
void BuiltinImage_Init();

// The bytes and length of built-in image n; null and 0 outside 0-17 and
// for an image not compiled in.
const uint8_t* BuiltinImage_GetData(int32_t n);
int32_t BuiltinImage_GetLength(int32_t n);

// A texture over image n's bytes (not copied; uploaded when first used),
// with what the texture layer reports of it in *info when given; null for
// an image that is not there.
GLTexture* BuiltinImage_CreateTexture(int32_t n, STextureInfo* info = nullptr);
