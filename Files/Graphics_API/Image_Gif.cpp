#include "Graphics_API/Image_Gif.h"

#include <cstring>

#include <gif_lib.h>

#include "Graphics_API/Image_Decode.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// The caller's data and how far giflib has read it.
struct SGifSource {
    const uint8_t* data;
    int32_t length;
    int32_t offset;
};

// The screen-sized canvas the first image is placed on, and how its
// indices become pixels.
struct SGifCanvas {
    uint8_t* pixels;
    int32_t width, height;
    const ColorMapObject* map;
    int32_t transparent;  // -1 for none
};

// Interlaced images store every eighth row from 0, every eighth from 4,
// every fourth from 2, then every second from 1.
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

// Copies as many of the requested bytes as are left; giflib takes a short
// read as the end of the data.
int GIF_ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<SGifSource*>(gif->UserData);
    const int32_t left = source->length - source->offset;
    const int32_t n = count < 0 ? 0 : count < left ? count : left;
    if (n > 0) memcpy(out, source->data + source->offset, size_t(n));
    source->offset += n;
    return n;
}

bool Fail(const char* why)
{
    DebugConsole->Output("GIF_Decode :: %s\n", why);
    return false;
}

bool GifFail(const GifFileType* gif)
{
    return Fail(GifErrorString(gif->Error));
}

// An extension block before the first image. A graphics-control block
// (its first sub-block of exactly 4 bytes) with bit 0 of its flags set
// names the transparent index in its fourth byte; the last one wins.
bool ReadExtension(GifFileType* gif, int32_t* transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return GifFail(gif);
    if (block != nullptr && code == GRAPHICS_EXT_FUNC_CODE && block[0] == 4 && (block[1] & 1) != 0)
        *transparent = block[4];
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return GifFail(gif);
    return true;
}

// Row `y` of the image, placed `left` pixels across on the canvas and
// clipped to it.
void PlaceRow(const SGifCanvas& canvas, const GifImageDesc& image, int32_t y, const GifPixelType* row)
{
    const int32_t top = image.Top + y;
    if (top >= canvas.height || image.Left >= canvas.width) return;
    const int32_t count = image.Width < canvas.width - image.Left ? image.Width : canvas.width - image.Left;
    uint8_t* out = canvas.pixels + (int64_t(top) * canvas.width + image.Left) * 4;
    for (int32_t x = 0; x < count; ++x, out += 4) {
        if (row[x] >= canvas.map->ColorCount) continue;
        const GifColorType& colour = canvas.map->Colors[row[x]];
        out[0] = colour.Red;
        out[1] = colour.Green;
        out[2] = colour.Blue;
        out[3] = row[x] == canvas.transparent ? 0 : 0xFF;
    }
}

bool ReadRows(GifFileType* gif, const SGifCanvas& canvas)
{
    const GifImageDesc& image = gif->Image;
    auto* row = static_cast<GifPixelType*>(
        MemoryManager_Alloc(uint64_t(image.Width) + 1, __FILE__, __LINE__, true));
    if (row == nullptr) return Fail("no memory for a row");
    const int32_t passes = image.Interlace ? 4 : 1;
    bool read = true;
    for (int32_t pass = 0; pass < passes && read; ++pass) {
        const int32_t start = image.Interlace ? kPassStart[pass] : 0, step = image.Interlace ? kPassStep[pass] : 1;
        for (int32_t y = start; y < image.Height && read; y += step) {
            read = DGifGetLine(gif, row, image.Width) != GIF_ERROR;
            if (read) PlaceRow(canvas, image, y, row);
        }
    }
    MemoryManager_Free(row);
    return read || GifFail(gif);
}

// The first image's descriptor and rows onto a new canvas.
bool ReadImage(GifFileType* gif, SGifCanvas* canvas)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR) return GifFail(gif);
    canvas->map = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
    if (canvas->map == nullptr) return Fail("the image has no colour map");
    canvas->width = gif->SWidth;
    canvas->height = gif->SHeight;
    if (canvas->width < 1 || canvas->height < 1 || canvas->width > kImageMaxTextureSize ||
        canvas->height > kImageMaxTextureSize)
        return Fail("the screen is empty or larger than a texture");
    canvas->pixels = static_cast<uint8_t*>(
        MemoryManager_Alloc(uint64_t(canvas->width) * uint64_t(canvas->height) * 4, __FILE__, __LINE__, true));
    if (canvas->pixels == nullptr) return Fail("no memory for the screen");
    if (ReadRows(gif, *canvas)) return true;
    MemoryManager_Free(canvas->pixels);
    canvas->pixels = nullptr;
    return false;
}

// Records up to the first image; what follows it is not read.
bool ReadFirstImage(GifFileType* gif, SGifCanvas* canvas)
{
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return GifFail(gif);
        if (type == IMAGE_DESC_RECORD_TYPE) return ReadImage(gif, canvas);
        if (type == TERMINATE_RECORD_TYPE) return Fail("no image");
        if (type == EXTENSION_RECORD_TYPE && !ReadExtension(gif, &canvas->transparent)) return false;
    }
}

} // namespace

bool GIF_HasSignature(const uint8_t* data, int32_t length)
{
    return data != nullptr && length >= 4 && memcmp(data, "GIF8", 4) == 0;
}

uint8_t* GIF_Decode(const uint8_t* data, int32_t length, int32_t* width, int32_t* height)
{
    if (data == nullptr || length < 0) return nullptr;
    SGifSource source{data, length, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GIF_ReadFromMemory, &error);
    if (gif == nullptr) {
        Fail(GifErrorString(error));
        return nullptr;
    }
    SGifCanvas canvas{nullptr, 0, 0, nullptr, -1};
    if (ReadFirstImage(gif, &canvas)) {
        *width = canvas.width;
        *height = canvas.height;
    }
    DGifCloseFile(gif, &error);
    return canvas.pixels;
}
