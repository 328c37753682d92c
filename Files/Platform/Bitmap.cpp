#include "Platform/Bitmap.h"

#include "Platform/MemoryManager.h"

TBitmap* TBitmap_Adopt(uint8_t* pixels, int32_t width, int32_t height)
{
    TBitmap* bitmap = nullptr;
    if (pixels != nullptr && width > 0 && height > 0)
        bitmap = static_cast<TBitmap*>(MemoryManager_Alloc(sizeof(TBitmap), __FILE__, __LINE__, true));
    if (bitmap == nullptr) {
        MemoryManager_Free(pixels);
        return nullptr;
    }
    *bitmap = {width, height, reinterpret_cast<uint32_t*>(pixels)};
    return bitmap;
}

void TBitmap_Free(TBitmap* bitmap)
{
    if (bitmap == nullptr) return;
    MemoryManager_Free(bitmap->pixels);
    MemoryManager_Free(bitmap);
}
