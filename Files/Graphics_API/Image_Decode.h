// Image decoding for upload: encoded texture images (PNG, and the
// block-compressed pictures of PVR containers) turned into 8-bit RGBA
// pixels for glTexImage2D.
//
// Pixels are 4 bytes R, G, B, A in memory, rows top to bottom; read as a
// little-endian 32-bit word, red is the low byte.
//
// Main thread only: the PNG decoder keeps its result in one holder for the
// whole program, and every Image_DecodePNG is paired with
// Image_FreeDecoded.
#pragma once

#include <cstdint>

// The global texture scale, a power of two set by texture_global_scale
// (initially 1): decodes of scalable texture pages halve the image once
// per factor of two (scale 2 and 3 once, 4 twice, 8 three times) while it
// is wider than 1 and at least 2 high.
extern int32_t TextureGlobalScale;
// The scale back to 1 (module reset).
void Image_ResetTextureScale();

// The largest width or height a decoder accepts, checked before anything is
// allocated: a header naming a larger image is refused as a decode error.
// At this size a picture is 1 GiB; the texture module holds decoded images
// to the device's own maximum, which the texture scale may bring them
// under.
constexpr int32_t kImageMaxTextureSize = 16384;

// ------------------------------------------------------------------ PNG ---
// Every PNG comes out as 8-bit RGBA: 16-bit samples keep their high byte,
// grey of 1, 2 and 4 bits is widened, grey becomes R = G = B, palettes are
// looked up, a transparency chunk becomes the alpha channel (opaque
// otherwise), and interlaced images are read whole.

// Decodes `length` bytes of PNG into the holder and answers its pixels,
// with the image's size in *width and *height; null with both -1 when the
// data is not a PNG or does not decode ("Not a PNG" when the signature is
// wrong, then "ReadPNG :: a PNG error occured" on the debug console). Data
// too short to hold the image its header names (deflate packs at most
// 1032 bytes into one) is refused before the pixels are allocated. With
// `scalable` set the image is first halved by TextureGlobalScale, and the
// size answered is the halved one.
// While a holder exists its image is answered again, whatever the data:
// the pixels stay valid until Image_FreeDecoded.
uint8_t* Image_DecodePNG(const uint8_t* data, int32_t length, int32_t* width, int32_t* height, bool scalable);

// Releases the holder and its pixels; nothing when none is held.
void Image_FreeDecoded();

// The PNG decode for an upload that needs the image only row by row: a
// texture page decoded whole and the driver's copy of it would otherwise
// be in memory at once. The image comes out as Image_DecodePNG gives it,
// in bands of rows top to bottom through a buffer of at most `bandBytes`
// (one row at least): `begin` is told the size before any
// band, and may refuse it (false ends the decode); `band` gets each band's
// pixels, its first row and its row count. An interlaced image, an image
// the texture scale halves and a holder that already exists are decoded
// whole through the holder and given as one band. False, with the same
// debug output as Image_DecodePNG, when the data is not a PNG or does not
// decode, even after bands were given; false without output when `begin`
// refused. Nothing is held afterwards.
constexpr uint64_t kImageBandBytes = 256 * 1024;
struct SImageBandSink {
    bool (*begin)(int32_t width, int32_t height, void* context);
    void (*band)(const uint8_t* pixels, int32_t firstRow, int32_t rows, void* context);
    void* context;
};
bool Image_DecodePNGInBands(const uint8_t* data, int32_t length, bool scalable, const SImageBandSink& sink,
                            uint64_t bandBytes = kImageBandBytes);

// Reads only the PNG header of `length` bytes: true with the image's size
// in *width and *height. False, leaving both unchanged, when the data is
// not a PNG whose header reads ("Not a PNG" where the signature is wrong,
// then "getTextureInfo :: a PNG error occured"). Holds nothing afterwards.
bool Image_ReadPNGInfo(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);

// Box-filter reduction of a sw x sh image into dw x dh: destination pixel
// (row i, column j) is the truncated mean, channel by channel, of the 2 x 2
// source block whose top-left pixel is at row (i * ystep) >> 16, column
// (j * xstep) >> 16, with xstep = (sw << 16) / dw and ystep = (sh << 16) /
// dh. dst may be src itself: each destination pixel lies at or before the
// source pixels it reads. Callers pass dw <= sw / 2 and dh <= sh / 2 (both
// at least 1), so that the block stays inside the source.
void Image_HalveRGBA(int32_t dstWidth, int32_t dstHeight, uint8_t* dst, int32_t srcWidth, int32_t srcHeight,
                     const uint8_t* src);

// ----------------------------------------------------- block compression ---
// Pictures compressed in 8-byte blocks of 4 x 4 pixels (4 bits per pixel)
// or 8 x 4 pixels (2 bits per pixel), each block a little-endian 32-bit
// modulation word and a 32-bit colour word, the blocks in twiddled order.

// Bytes of block data a width x height picture needs (at least 2 x 2
// blocks); 0 when a side is not 1 to kImageMaxTextureSize.
uint64_t PVRTC_DataSize(bool twoBitsPerPixel, int32_t width, int32_t height);

// Writes width x height RGBA pixels into `out` from `length` bytes of block
// data. False, writing nothing, when the size is out of range or the data
// is shorter than PVRTC_DataSize.
bool PVRTC_Decompress(const uint8_t* data, uint64_t length, bool twoBitsPerPixel, int32_t width, int32_t height,
                      uint8_t* out);

// The legacy PVR container: little-endian 32-bit header words, the tag
// "PVR!" in word 11 (byte 44); word 0 is the header's size (where the block
// data starts), word 1 the height, word 2 the width, word 6 the bits per
// pixel (2 means 2, anything else 4).
constexpr uint32_t kPVRTagOffset = 44;
constexpr uint32_t kPVRTag = 0x21525650;
bool Image_IsPVR(const uint8_t* data, uint64_t length);

// Decodes a PVR container into a new block of width x height RGBA pixels
// (memory manager; the caller frees it), with the size in *width and
// *height. Null without the tag; null after "FAILED" on the debug console
// when the header's sizes are out of range or its blocks run past `length`.
uint8_t* Image_DecodePVR(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height);
