// The built-in images compiled into the runner: the particle shapes, the
// debug font and the splash picture.
//
// They live in one read-only table of blobs, drawn at build time by
// tools/builtinimages:
//
//   offset 0          int32 count (18)
//   offset 4 + 8n     int32 length of image n in bytes
//   offset 8 + 8n     int32 offset of image n from the table's start
//   offset 256 on     the blobs; all but the last on 128-byte boundaries
//
// All words little-endian. Images 0-15 are "RAW " images: the bytes "RAW ",
// then width, height and pixel format as u32 (format 1: 16-bit RGBA 4444
// pixels; any other value, 0 for the built-ins: 8-bit R, G, B, A), then the
// pixels, top row first, unpadded. Image 0 is unused; 1-14 are the
// particle shapes 0-13 (64 x 64); 15 the debug font (256 x 128, 131,088
// bytes); 16 an unused 64 x 64 RGBA PNG; 17 the 1920 x 1080 RGB PNG splash.
#pragma once

#include <cstdint>

struct GLTexture;
struct STextureInfo;

constexpr int32_t kBuiltinImageCount = 18;
constexpr int32_t kBuiltinImageDebugFont = 15;
constexpr int32_t kBuiltinImageSplash = 17;

// The table compiled into the runner (written by the build).
extern const uint8_t BuiltinImage_CompiledTable[];
extern const int32_t BuiltinImage_CompiledTableSize;

// Indexes a table laid out as above: remembers it and adds up the lengths
// of its entries. The table must outlive every use of its images. A null
// table, or one with a negative count, holds no images. The form without
// an argument indexes the compiled-in table, which is also what every
// operation below uses when nothing was indexed yet.
void BuiltinImage_Init(const uint8_t* table);
void BuiltinImage_Init();

// The bytes and length of image n; null and 0 when n is not within the
// table's count.
const uint8_t* BuiltinImage_GetData(int32_t n);
int32_t BuiltinImage_GetLength(int32_t n);

// A texture over image n's bytes (not copied; uploaded when first used, a
// PNG after decoding, which the global texture scale may halve), with what
// the texture layer reports of it in *info when given; null for an image
// that is not there.
GLTexture* BuiltinImage_CreateTexture(int32_t n, STextureInfo* info = nullptr);

// True when the address lies at or after the table's start and before the
// start plus the sum of the entry lengths.
bool BuiltinImage_Contains(const void* address);
