// Images added at run time, as sprites and backgrounds take them: encoded
// bytes told apart by their first bytes and decoded into 32-bit pixels
// (bytes red, green, blue, alpha; rows top first), and rectangles of
// texture pages read back into images of their own.
//
// Main thread only: the PNG decoder keeps its one result until it is
// released, so at most one CDecodedImage of PNG data lives at a time.
#pragma once

#include <cstdint>

#include "Support/LoadSave.h"

class CBitmap32;
struct ZQTPageEntry;

// The formats a run-time image is decoded from.
enum EImageFormat : int32_t {
    eImageNone,
    eImageJPEG,  // 0xFF 0xD8 0xFF
    eImageGIF,   // "GIF8"
    eImagePNG,   // 0x89 "PNG"
};

// The format the data's first bytes name; eImageNone for none.
EImageFormat Sprite_ImageFormatOf(const uint8_t* data, int32_t length);

// Pixels of `length` bytes decoded as `format`, released when the object
// goes. Pixels() is null when the data does not decode as that format.
class CDecodedImage {
public:
    CDecodedImage(EImageFormat format, const uint8_t* data, int32_t length);
    ~CDecodedImage();
    CDecodedImage(const CDecodedImage&) = delete;
    CDecodedImage& operator=(const CDecodedImage&) = delete;

    const uint8_t* Pixels() const { return m_pixels; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

private:
    EImageFormat m_format;
    uint8_t* m_pixels = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// The factor by which a texture page holds the image of `entry` reduced:
// its crop width over its width on the page, truncated, and never below 1
// (an entry of no width or a crop narrower than its page rectangle reads
// as unreduced).
int32_t Sprite_PageScale(const ZQTPageEntry* entry);

// The image of a page entry read back from its texture page at the page's
// resolution: (original width / f) x (original height / f) pixels for f =
// Sprite_PageScale, transparent black but for the page rectangle, copied
// in at (crop x offset / f, crop y offset / f) and clipped to the image.
// Alpha is kept. Null when the entry is null, its page cannot be read or
// the image would be empty.
CBitmap32* Sprite_ReadBackPageEntry(const ZQTPageEntry* entry);

// An own page entry over an image read back at scale f made to cover what
// the original entry covered: its crop size times f, its original size the
// same.
void Sprite_ScaleOwnEntry(ZQTPageEntry* entry, int32_t scale);

// Whether a file name is a web address (http or https) to download.
bool Sprite_IsWebAddress(const char* name);
// An image file's path: its place in the save area when it is there, else
// its place among the game's own files; false when it is in neither.
bool Sprite_ResolveFile(const char* name, char (&path)[kLoadSavePathCapacity]);
