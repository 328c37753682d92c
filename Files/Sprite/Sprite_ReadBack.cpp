// Frames read back from texture pages into images of the sprite's own.
#include "Sprite/Sprite_Class.h"

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/TexturePages.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Image.h"

namespace {

void FreeFrames(DynamicArrayOfCBitmap32& frames)
{
    for (int32_t i = 0; i < frames.count; ++i) delete frames.bitmaps[i];
    MemoryManager_Free(frames.bitmaps);
    frames = {0, nullptr};
}

}  // namespace

// All frames or none: a sprite never holds bitmaps for some of its frames
// while the rest live on pages.
bool CSprite::CreateBitmapsFromTextures()
{
    if (kind != kSpriteKindBitmap || frameCount <= 0 || pageEntries == nullptr) return false;
    DynamicArrayOfCBitmap32 read = {0, static_cast<CBitmap32**>(MemoryManager_Alloc(
                                           uint64_t(frameCount) * sizeof(CBitmap32*), __FILE__, __LINE__, true))};
    if (read.bitmaps == nullptr) return false;
    for (; read.count < frameCount; ++read.count) {
        read.bitmaps[read.count] = Sprite_ReadBackPageEntry(pageEntries[read.count]);
        if (read.bitmaps[read.count] == nullptr) {
            FreeFrames(read);
            return false;
        }
    }
    FreeFrames(bitmaps);
    bitmaps = read;
    return true;
}

// Each own entry is scaled by its frame's page scale, so that a frame read
// back from a page held at a reduced scale draws at its full size.
bool CSprite::TakeFramesFromPages()
{
    if (HasOwnFrames()) return true;
    if (kind != kSpriteKindBitmap || pageEntries == nullptr || ownsPageEntries || !CreateBitmapsFromTextures())
        return false;
    // The pointer array is the sprite's; the entries it points to are not.
    ZQTPageEntry** shared = pageEntries;
    pageEntries = nullptr;
    CreateTextures();
    CreateOwnPageEntries();
    for (int32_t f = 0; f < ownPageEntryCount && f < frameCount; ++f)
        Sprite_ScaleOwnEntry(pageEntries[f], Sprite_PageScale(shared[f]));
    MemoryManager_Free(shared);
    return true;
}
