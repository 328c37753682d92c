/*
 * Turns encoded image bytes into pixels, reads sprite frames back from texture pages, and settles
 * where an image name points. Decoding starts from the leading bytes, which pick the format; a
 * holder object then keeps the decoded pixels and releases them the way that format needs.
 * Read-back and entry scaling share one idea: a page may store a frame smaller than its crop size,
 * by a whole-number scale.
 */
#include "Sprite/Sprite_Image.h"

#include <algorithm>
#include <cstring>

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Graphics_API/Image_Decode.h"
#include "Graphics_API/Image_Gif.h"
#include "Graphics_API/Image_Jpeg.h"
#include "Platform/MemoryManager.h"

// ------------------------------------------------------------ decoding

EImageFormat Sprite_ImageFormatOf(const uint8_t* data, int32_t length)
{
    static const uint8_t kPNG[] = {0x89, 'P', 'N', 'G'};
    if (data == nullptr || length <= 0) return eImageNone;
    if (JPEG_HasSignature(data, length)) return eImageJPEG;
    if (GIF_HasSignature(data, length)) return eImageGIF;
    // The length test comes first so that memcmp stays inside data shorter than four bytes.
    if (length >= int32_t(sizeof kPNG) && memcmp(data, kPNG, sizeof kPNG) == 0) return eImagePNG;
    return eImageNone;
}

// The PNG decoder answers its holder's pixels, released with the holder;
// the others answer a block of their own.
CDecodedImage::CDecodedImage(EImageFormat format, const uint8_t* data, int32_t length) : m_format(format)
{
    if (data == nullptr || length <= 0) return;
    int32_t width = 0, height = 0;
    switch (format) {
    case eImageJPEG:
        m_pixels = JPEG_Decode(data, length, &width, &height);
        break;
    case eImageGIF:
        m_pixels = GIF_Decode(data, length, &width, &height);
        break;
    case eImagePNG:
        m_pixels = Image_DecodePNG(data, length, &width, &height, false);
        break;
    case eImageNone:
        break;
    }
    if (m_pixels == nullptr) return;
    m_width = width;
    m_height = height;
}

// The format alone picks the release, so a PNG holder calls Image_FreeDecoded even when its decode
// failed or its data was empty.
CDecodedImage::~CDecodedImage()
{
    if (m_format == eImagePNG)
        Image_FreeDecoded();
    else
        MemoryManager_Free(m_pixels);
}

// ------------------------------------------------------------ read-back

int32_t Sprite_PageScale(const ZQTPageEntry* entry)
{
    if (entry == nullptr || entry->width <= 0) return 1;
    // Whole division on widths alone: crop 256 stored 64 wide gives 4, crop 100 gives 1. The floor
    // of 1 lets callers divide by the result.
    return std::max(1, entry->cropWidth / entry->width);
}

// The caller owns the returned bitmap, which is at page scale: an original width of 100 at scale 2
// gives 50.
CBitmap32* Sprite_ReadBackPageEntry(const ZQTPageEntry* entry)
{
    if (entry == nullptr) return nullptr;
    const int32_t scale = Sprite_PageScale(entry);
    const int32_t width = entry->originalWidth / scale;
    const int32_t height = entry->originalHeight / scale;
    if (width <= 0 || height <= 0) return nullptr;
    GLTexture* page = Texture_GetGLTexture(entry->textureId);
    uint8_t* block = page != nullptr
                         ? Graphics_ReadTexturePixels(page, entry->x, entry->y, entry->width, entry->height)
                         : nullptr;
    if (block == nullptr) return nullptr;
    auto* image = new CBitmap32(width, height);
    if (image != nullptr && image->IsValid()) {
        // The page rectangle lands at the crop offset at the page's scale;
        // an entry whose rectangle runs past its image is cut to it.
        const int32_t left = entry->xOffset / scale, top = entry->yOffset / scale;
        // Bounds count in the rectangle's own columns. With left -3, entry width 10 and image
        // width 5, x0 is 3 and x1 is 8, filling image columns 0 to 4.
        const int32_t x0 = std::max(0, -left), x1 = std::min<int32_t>(entry->width, width - left);
        const int32_t y0 = std::max(0, -top), y1 = std::min<int32_t>(entry->height, height - top);
        uint32_t* pixels = image->GetData().pixels;
        // Testing x0 < x1 keeps a negative span from becoming a huge size_t.
        for (int32_t row = y0; x0 < x1 && row < y1; ++row)
            memcpy(pixels + int64_t(top + row) * width + left + x0, block + (int64_t(row) * entry->width + x0) * 4,
                   size_t(x1 - x0) * 4);
    }
    MemoryManager_Free(block);
    if (image != nullptr && image->IsValid()) return image;
    delete image;
    return nullptr;
}

// Each call multiplies the crop size again, and the products must fit in int16_t. Width 64 with
// crop 64 and scale 4 gives crop 256, which Sprite_PageScale reads back as 4.
void Sprite_ScaleOwnEntry(ZQTPageEntry* entry, int32_t scale)
{
    if (entry == nullptr) return;
    entry->cropWidth = int16_t(entry->cropWidth * scale);
    entry->cropHeight = int16_t(entry->cropHeight * scale);
    entry->originalWidth = entry->cropWidth;
    entry->originalHeight = entry->cropHeight;
}

bool Sprite_IsWebAddress(const char* name)
{
    return strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0;
}

bool Sprite_ResolveFile(const char* name, char (&path)[kLoadSavePathCapacity])
{
    // Cleared first, so a name found in neither place returns false. A save file hides a bundle
    // file of the same name.
    path[0] = 0;
    if (LoadSave_SaveFileExists(name))
        LoadSave_MapSavePath(path, name);
    else if (LoadSave_BundleFileExists(name))
        LoadSave_MapBundlePath(path, name);
    return path[0] != 0;
}
