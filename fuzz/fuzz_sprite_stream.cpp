// The sprite table's older stream layout (versions 400 and 800, with zlib
// slot blocks) and the sprite record alone, over a stream borrowing exactly
// the input's bytes. A table that loads must hold sprites whose frames are
// valid images of the sprite's size, one per frame, and whose masks are of
// the sprite's size; a refused table must be empty. The table is emptied
// after each input (the replay under LeakSanitizer checks nothing stays).
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_Stream.h"

namespace {

void CheckSprite(const CSprite& sprite)
{
    if (sprite.frameCount < 0 || sprite.bitmaps.count != sprite.frameCount)
        Fuzz_Fail("%d frames with %d images", sprite.frameCount, sprite.bitmaps.count);
    for (int32_t f = 0; f < sprite.bitmaps.count; ++f) {
        const CBitmap32* bitmap = sprite.bitmaps.bitmaps[f];
        if (bitmap == nullptr || !bitmap->IsValid() || bitmap->GetWidth() != sprite.width ||
            bitmap->GetHeight() != sprite.height)
            Fuzz_Fail("frame %d is not a valid image of the sprite's size", f);
    }
    for (int32_t m = 0; sprite.masksPresent && m < sprite.masks.count; ++m) {
        const CMask& mask = sprite.masks.masks[m];
        if (mask.bytes == nullptr || int64_t(mask.byteCount) != int64_t(sprite.width) * sprite.height)
            Fuzz_Fail("mask %d holds %d bytes for %d x %d", m, mask.byteCount, sprite.width, sprite.height);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    const std::vector<uint8_t> bytes(data, data + size);
    CStream stream(0);
    stream.SetMemory(const_cast<uint8_t*>(bytes.data()), int64_t(bytes.size()));
    stream.SetBorrowed(true);
    if (Sprite_LoadFromStream(&stream)) {
        for (int32_t i = 0; i < Sprite_GetCount(); ++i)
            if (Sprite_Get(i) != nullptr) CheckSprite(*Sprite_Get(i));
    } else if (Sprite_GetCount() != 0) {
        Fuzz_Fail("a refused table keeps %d slots", Sprite_GetCount());
    }
    Sprite_Init();

    // The same bytes as one sprite's record, from the start.
    stream.SetPosition(0);
    CSprite sprite;
    if (sprite.LoadFromStream(&stream)) CheckSprite(sprite);
    else if (sprite.frameCount != 0 || sprite.bitmaps.count != 0) Fuzz_Fail("a refused record keeps frames");
    return 0;
}
