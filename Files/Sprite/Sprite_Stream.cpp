// The sprite's record in the older stream-based game files: version 542
// (the sprite's settings, then its frames, masks built from them) and 800
// (origin and frames, then masks stored per frame or shared), with the
// mask's own stream record. Integers are 32-bit, booleans 32-bit words.
//
// A stream is outside input: counts and sizes are checked against the
// bytes left before anything is allocated, and a refused record leaves the
// sprite cleared, with its reason on the debug console.
#include <cstring>

#include "Graphics/Graphics_Bitmap32.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Mask.h"
#include "Support/Support_Stream.h"

namespace {

constexpr int32_t kSpriteStreamOld = 542;
constexpr int32_t kSpriteStreamNew = 800;
constexpr int32_t kMaskStreamVersion = 800;
// The smallest image record: version, width, height, block length.
constexpr int64_t kImageRecordMinBytes = 16;

int64_t BytesLeft(const CStream* stream) { return int64_t(stream->GetSize()) - stream->GetPosition(); }

bool Refuse(CSprite* sprite, const char* why, int32_t value)
{
    DebugConsole->Output("Sprite stream refused: %s (%d)\n", why, int(value));
    sprite->Clear();
    return false;
}

// The frames' image records, each a new CBitmap32 in the sprite's array.
bool ReadFrames(CSprite* sprite, CStream* stream, int32_t count, bool sizeFromFrames)
{
    if (count < 0) return Refuse(sprite, "a negative frame count", count);
    if (count > BytesLeft(stream) / kImageRecordMinBytes)
        return Refuse(sprite, "more frames than the stream holds", count);
    if (count == 0) return true;
    sprite->bitmaps.bitmaps =
        static_cast<CBitmap32**>(MemoryManager_Alloc(uint64_t(count) * sizeof(CBitmap32*), __FILE__, __LINE__, true));
    if (sprite->bitmaps.bitmaps == nullptr) return Refuse(sprite, "no memory for the frames", count);
    for (int32_t f = 0; f < count; ++f) {
        CBitmap32* bitmap = new CBitmap32(stream);
        if (bitmap == nullptr || !bitmap->IsValid()) {
            delete bitmap;
            return Refuse(sprite, "a frame's image record is bad", f);
        }
        sprite->bitmaps.bitmaps[f] = bitmap;
        sprite->bitmaps.count = f + 1;
        // The frames share one size: the mask and drawing code index every
        // frame by the sprite's.
        if (sizeFromFrames && f == 0) {
            sprite->width = bitmap->GetWidth();
            sprite->height = bitmap->GetHeight();
        } else if (bitmap->GetWidth() != sprite->width || bitmap->GetHeight() != sprite->height) {
            return Refuse(sprite, "a frame's size differs from the sprite's", f);
        }
    }
    return true;
}

bool ReadOld(CSprite* s, CStream* stream)
{
    constexpr int64_t kSettingsBytes = 14 * 4;
    if (BytesLeft(stream) < kSettingsBytes) return Refuse(s, "the settings pass the stream's end", int32_t(BytesLeft(stream)));
    s->width = stream->ReadInteger();
    s->height = stream->ReadInteger();
    s->bbox.left = stream->ReadInteger();
    s->bbox.right = stream->ReadInteger();
    s->bbox.bottom = stream->ReadInteger();
    s->bbox.top = stream->ReadInteger();
    s->transparent = stream->ReadBoolean();
    s->smooth = stream->ReadBoolean();
    s->preload = stream->ReadBoolean();
    s->bboxMode = stream->ReadInteger();
    s->precise = stream->ReadBoolean();
    s->xorigin = stream->ReadInteger();
    s->yorigin = stream->ReadInteger();
    const int32_t frames = stream->ReadInteger();
    if (s->width <= 0 || s->height <= 0) return Refuse(s, "a size that is not positive", s->width <= 0 ? s->width : s->height);
    if (!ReadFrames(s, stream, frames, false)) return false;
    s->frameCount = frames;
    s->ComputeCullRadius();
    s->CreateMasksFromBitmaps();
    return true;
}

bool ReadNew(CSprite* s, CStream* stream)
{
    s->xorigin = stream->ReadInteger();
    s->yorigin = stream->ReadInteger();
    const int32_t frames = stream->ReadInteger();
    if (!ReadFrames(s, stream, frames, true)) return false;
    s->frameCount = frames;
    s->oneMaskPerFrame = stream->ReadBoolean();
    if (frames > 0) {
        const int32_t count = s->oneMaskPerFrame ? frames : 1;
        for (int32_t m = 0; m < count; ++m)
            if (!s->LoadMaskFromStream(m, stream)) return Refuse(s, "a mask record is bad", m);
    }
    s->ComputeBoundingBox();
    return true;
}

} // namespace

bool CSprite::LoadFromStream(CStream* stream)
{
    Clear();
    if (stream == nullptr) return false;
    const int32_t version = stream->ReadInteger();
    if (version == kSpriteStreamOld) return ReadOld(this, stream);
    if (version == kSpriteStreamNew) return ReadNew(this, stream);
    DebugConsole->Output("Sprite stream refused: version %d is neither 542 nor 800\n", int(version));
    return false;
}

// The record's pixels land in a mask of the sprite's own size, so that
// the collision tests may index it by the sprite's width; a record of
// another size is refused.
bool CSprite::LoadMaskFromStream(int32_t maskIndex, CStream* stream)
{
    if (stream == nullptr || maskIndex < 0) return false;
    if (stream->ReadInteger() != kMaskStreamVersion) {
        DebugConsole->Output("Mask stream refused: the version is not 800\n");
        return false;
    }
    const int32_t maskWidth = stream->ReadInteger();
    const int32_t maskHeight = stream->ReadInteger();
    for (int32_t i = 0; i < 4; ++i) stream->ReadInteger();
    if (maskWidth != width || maskHeight != height || width <= 0 || height <= 0) {
        DebugConsole->Output("Mask stream refused: %d x %d for a sprite of %d x %d\n", int(maskWidth),
                             int(maskHeight), int(width), int(height));
        return false;
    }
    const int64_t pixels = int64_t(width) * height;
    if (pixels > BytesLeft(stream) / 4) {
        DebugConsole->Output("Mask stream refused: %d x %d pixels pass the stream's end\n", int(width), int(height));
        return false;
    }
    if (maskIndex >= masks.count) {
        void* grown = MemoryManager_Realloc(masks.masks, uint64_t(maskIndex + 1) * sizeof(CMask), __FILE__, __LINE__);
        if (grown == nullptr) return false;
        masks.masks = static_cast<CMask*>(grown);
        for (int32_t m = masks.count; m <= maskIndex; ++m) masks.masks[m] = CMask{0, nullptr};
        masks.count = maskIndex + 1;
    }
    CMask& mask = masks.masks[maskIndex];
    if (mask.byteCount != int32_t(pixels)) {
        MemoryManager_Free(mask.bytes);
        mask.bytes = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(pixels), __FILE__, __LINE__, true));
        mask.byteCount = mask.bytes != nullptr ? int32_t(pixels) : 0;
        if (mask.bytes == nullptr) return false;
    }
    for (int64_t p = 0; p < pixels; ++p) mask.bytes[p] = stream->ReadBoolean() ? 1 : 0;
    masksPresent = true;
    return true;
}
