// Sprite frames built at run time: image files and downloads cut into
// strips, single images from the screen or a surface, appended frames,
// merged sprites and alpha taken from another sprite. Every frame is a
// CBitmap32 of the sprite's own.
#include "Sprite/Sprite_Class.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Code/Code_Error.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Platform/Bitmap.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Image.h"
#include "Sprite/Sprite_Skeleton.h"
#include "Support/LoadSave.h"

namespace {

// What every strip builder passes on to BuildFromImage.
struct SStrip {
    int32_t frames;
    bool precise;
    bool transparent;
    bool smooth;
    int32_t xorigin;
    int32_t yorigin;
    bool keepAlpha;
};

// The frame array grown (or shrunk) to `count` slots, earlier frames kept
// and new slots null; false, the array unchanged, without memory.
bool ResizeFrames(DynamicArrayOfCBitmap32& frames, int32_t count)
{
    void* grown = MemoryManager_Realloc(frames.bitmaps, uint64_t(count) * sizeof(CBitmap32*), __FILE__, __LINE__);
    if (grown == nullptr) return false;
    frames.bitmaps = static_cast<CBitmap32**>(grown);
    for (int32_t i = frames.count; i < count; ++i) frames.bitmaps[i] = nullptr;
    frames.count = count;
    return true;
}

// After the frames changed: textures, own page entries, box and masks
// anew. Packed masks of the data file describe frames the sprite no
// longer has.
void RebuildFrames(CSprite* sprite)
{
    sprite->packedMaskCount = 0;
    sprite->packedMasks = nullptr;
    sprite->packedMaskBytes = 0;
    sprite->CreateTextures();
    sprite->CreateOwnPageEntries();
    sprite->ComputeBoundingBox();
    sprite->CreateMasksFromBitmaps();
}

// `count` frames of `frameWidth` side by side cut from the strip.
bool CutStrip(CSprite* sprite, const CBitmap32& strip, int32_t count, int32_t frameWidth)
{
    if (!ResizeFrames(sprite->bitmaps, count)) return false;
    for (int32_t i = 0; i < count; ++i)
        sprite->bitmaps.bitmaps[i] = new CBitmap32(strip, i * frameWidth, 0, frameWidth, strip.GetHeight());
    sprite->frameCount = count;
    sprite->width = frameWidth;
    sprite->height = strip.GetHeight();
    return true;
}

bool IsSkeletonPath(const char* path)
{
    const size_t length = strlen(path);
    return length > 4 && strcasecmp(path + length - 5, ".json") == 0;
}

// The whole file from the save area when it is there, else from the game's
// own files; null when it is in neither or cannot be read.
uint8_t* ReadImageFile(const char* path, int32_t* length)
{
    if (LoadSave_SaveFileExists(path)) return LoadSave_ReadSaveFile(path, length);
    if (LoadSave_BundleFileExists(path)) return LoadSave_ReadBundleFile(path, length);
    return nullptr;
}

bool BuildFromData(CSprite* sprite, EImageFormat format, const uint8_t* data, size_t length, const SStrip& strip)
{
    if (data == nullptr || length == 0 || length > size_t(INT32_MAX)) return false;
    const CDecodedImage image(format, data, int32_t(length));
    return image.Pixels() != nullptr &&
           sprite->BuildFromImage(image.Pixels(), image.Width(), image.Height(), strip.frames, strip.precise,
                                  strip.transparent, strip.smooth, strip.xorigin, strip.yorigin, strip.keepAlpha);
}

// Whether both sprites' frames are bitmaps of their own; otherwise the
// refusal naming the one whose frames live on texture pages, through the
// runtime-error report (not fatal).
bool BothHoldOwnFrames(const CSprite& destination, const CSprite& source, const char* operation)
{
    const char* which = !destination.HasOwnFrames() ? "destination" : !source.HasOwnFrames() ? "source" : nullptr;
    if (which == nullptr) return true;
    char message[128];
    snprintf(message, sizeof message, "%s() requires the %s sprite to have been duplicated", operation, which);
    Error_ShowRuntime(message, false);
    return false;
}

// The bitmap of a frame in 0..count-1 of a bitmap sprite, or null.
const CBitmap32* FrameBitmap(const CSprite& sprite, int32_t frame)
{
    if (sprite.kind != kSpriteKindBitmap || frame < 0 || frame >= sprite.frameCount || frame >= sprite.bitmaps.count)
        return nullptr;
    return sprite.bitmaps.bitmaps[frame];
}

}  // namespace

// ------------------------------------------------------------ files

bool CSprite::LoadFromFile(const char* path, int32_t frames, bool precise_, bool transparent_, bool smooth_,
                           int32_t xorigin_, int32_t yorigin_, bool keepAlpha)
{
    if (path == nullptr) return false;
    if (IsSkeletonPath(path)) {
        CSkeletonSprite* read = Sprite_SkeletonHooks.loadFile(path);
        if (read != nullptr) {
            Clear();
            skeleton = read;
            frameCount = kSpriteSkeletonFrames;
            kind = kSpriteKindSkeleton;
            return true;
        }
    }
    int32_t length = 0;
    uint8_t* data = ReadImageFile(path, &length);
    if (data == nullptr) return false;
    const SStrip strip = {frames, precise_, transparent_, smooth_, xorigin_, yorigin_, keepAlpha};
    // A JPEG or GIF that its decoder refuses may still be a PNG.
    const EImageFormat format = Sprite_ImageFormatOf(data, length);
    bool loaded = (format == eImageJPEG || format == eImageGIF) &&
                  BuildFromData(this, format, data, size_t(length), strip);
    if (!loaded) loaded = BuildFromData(this, eImagePNG, data, size_t(length), strip);
    MemoryManager_Free(data);
    return loaded;
}

bool CSprite::LoadFromJPEGData(const uint8_t* data, size_t length, int32_t frames, bool precise_, bool transparent_,
                               bool smooth_, int32_t xorigin_, int32_t yorigin_, bool keepAlpha)
{
    return BuildFromData(this, eImageJPEG, data, length,
                         {frames, precise_, transparent_, smooth_, xorigin_, yorigin_, keepAlpha});
}

bool CSprite::LoadFromGIFData(const uint8_t* data, size_t length, int32_t frames, bool precise_, bool transparent_,
                              bool smooth_, int32_t xorigin_, int32_t yorigin_, bool keepAlpha)
{
    return BuildFromData(this, eImageGIF, data, length,
                         {frames, precise_, transparent_, smooth_, xorigin_, yorigin_, keepAlpha});
}

bool CSprite::LoadFromPNGData(const uint8_t* data, size_t length, int32_t frames, bool precise_, bool transparent_,
                              bool smooth_, int32_t xorigin_, int32_t yorigin_, bool keepAlpha)
{
    return BuildFromData(this, eImagePNG, data, length,
                         {frames, precise_, transparent_, smooth_, xorigin_, yorigin_, keepAlpha});
}

// ------------------------------------------------------------ images

bool CSprite::BuildFromImage(const uint8_t* pixels, int32_t imageWidth, int32_t imageHeight, int32_t frames,
                             bool precise_, bool transparent_, bool smooth_, int32_t xorigin_, int32_t yorigin_,
                             bool keepAlpha)
{
    if (pixels == nullptr || imageWidth <= 0 || imageHeight <= 0 || imageWidth / std::max(frames, 1) <= 0)
        return false;
    BitmapLoader loader(pixels, imageWidth, imageHeight);
    IBitmapLoader& images = loader;
    if (images.IsAnimation())
        LoadFrames(&images, transparent_, smooth_);
    else
        LoadStrip(&images, transparent_, smooth_, frames, keepAlpha);
    bboxMode = kSpriteBoxAutomatic;
    preload = true;
    precise = precise_;
    xorigin = xorigin_;
    yorigin = yorigin_;
    RebuildFrames(this);
    return frameCount > 0;
}

void CSprite::LoadStrip(IBitmapLoader* loader, bool transparent_, bool smooth_, int32_t frames, bool keepAlpha)
{
    TBitmap* image = loader != nullptr ? loader->GetBitmap(0) : nullptr;
    Clear();
    transparent = transparent_;
    smooth = smooth_;
    const int32_t count = std::max(frames, 1);
    const int32_t frameWidth = image != nullptr ? image->GetWidth() / count : 0;
    // Kept alpha is the image's own: no background is taken out of it.
    CBitmap32* strip = frameWidth > 0 ? new CBitmap32(image, transparent_ && !keepAlpha, smooth_ && !keepAlpha,
                                                      keepAlpha)
                                      : nullptr;
    delete image;
    if (strip == nullptr || !strip->IsValid() || !CutStrip(this, *strip, count, frameWidth))
        ErrorConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    delete strip;
}

void CSprite::LoadFrames(IBitmapLoader* loader, bool transparent_, bool smooth_)
{
    Clear();
    transparent = transparent_;
    smooth = smooth_;
    const int32_t count = loader != nullptr ? loader->GetCount() : 0;
    if (count <= 0 || !ResizeFrames(bitmaps, count)) return;
    for (int32_t i = 0; i < count; ++i) {
        TBitmap* image = loader->GetBitmap(i);
        bitmaps.bitmaps[i] = new CBitmap32(image, transparent_, smooth_);
        if (i == 0 && image != nullptr) {
            width = image->GetWidth();
            height = image->GetHeight();
        }
        delete image;
    }
    frameCount = count;
}

bool CSprite::CreateFromBitmap(IBitmap* image, bool precise_, bool transparent_, bool smooth_, bool preload_,
                               int32_t xorigin_, int32_t yorigin_, bool keepAlpha)
{
    const char* keptName = name;
    const int32_t keptIndex = index;
    Clear();
    name = keptName;
    index = keptIndex;
    auto* frame = image != nullptr ? new CBitmap32(image, transparent_, smooth_, keepAlpha) : nullptr;
    if (frame == nullptr || !frame->IsValid() || !ResizeFrames(bitmaps, 1)) {
        delete frame;
        return false;
    }
    bitmaps.bitmaps[0] = frame;
    frameCount = 1;
    width = frame->GetWidth();
    height = frame->GetHeight();
    precise = precise_;
    transparent = transparent_;
    smooth = smooth_;
    preload = preload_;
    xorigin = xorigin_;
    yorigin = yorigin_;
    RebuildFrames(this);
    return true;
}

// Frames read back from a page held at a reduced scale are smaller than
// the sprite: every frame is stretched to the sprite's size.
bool CSprite::AddFrameFromBitmap(IBitmap* image, bool transparent_, bool smooth_, bool keepAlpha)
{
    if (image == nullptr || kind != kSpriteKindBitmap || !TakeFramesFromPages()) return false;
    auto* frame = new CBitmap32(image, transparent_, smooth_, keepAlpha);
    if (frame == nullptr || !frame->IsValid() || !ResizeFrames(bitmaps, frameCount + 1)) {
        delete frame;
        return false;
    }
    if (frameCount == 0) {
        width = frame->GetWidth();
        height = frame->GetHeight();
    }
    bitmaps.bitmaps[frameCount++] = frame;
    for (int32_t i = 0; i < frameCount; ++i)
        if (bitmaps.bitmaps[i] != nullptr) bitmaps.bitmaps[i]->Stretch(width, height);
    RebuildFrames(this);
    return true;
}

// ------------------------------------------------------------ two sprites

bool CSprite::HasOwnFrames() const
{
    return kind == kSpriteKindBitmap && bitmaps.count >= frameCount && (pageEntries == nullptr || ownsPageEntries);
}

// A sprite merged with itself appends copies of its frames as they were.
void CSprite::Merge(const CSprite* source)
{
    if (source == nullptr || !BothHoldOwnFrames(*this, *source, "sprite_merge")) return;
    const int32_t before = frameCount, added = source->frameCount;
    if (added <= 0 || !ResizeFrames(bitmaps, before + added)) return;
    if (before == 0) {
        width = source->width;
        height = source->height;
    }
    for (int32_t i = 0; i < added; ++i) {
        const CBitmap32* frame = source->bitmaps.bitmaps[i];
        CBitmap32* copy = frame != nullptr ? new CBitmap32(*frame) : nullptr;
        if (copy != nullptr) copy->Stretch(width, height);
        bitmaps.bitmaps[before + i] = copy;
    }
    frameCount = before + added;
    RebuildFrames(this);
}

void CSprite::SetAlphaFromSprite(const CSprite* source)
{
    if (source == nullptr || source->frameCount <= 0 ||
        !BothHoldOwnFrames(*this, *source, "sprite_set_alpha_from_sprite"))
        return;
    for (int32_t i = 0; i < frameCount; ++i)
        if (bitmaps.bitmaps[i] != nullptr)
            bitmaps.bitmaps[i]->SetAlphaFromIntensity(source->bitmaps.bitmaps[i % source->frameCount]);
    CreateTextures();
    CreateOwnPageEntries();
}

// ------------------------------------------------------------ frame images

TBitmap* CSprite::GetFrameImage32(int32_t frame) const
{
    const CBitmap32* bitmap = FrameBitmap(*this, frame);
    return bitmap != nullptr ? bitmap->CreateTBitmap32() : nullptr;
}

TBitmap* CSprite::GetFrameImage24(int32_t frame) const
{
    const CBitmap32* bitmap = FrameBitmap(*this, frame);
    return bitmap != nullptr ? bitmap->CreateTBitmap24() : nullptr;
}
