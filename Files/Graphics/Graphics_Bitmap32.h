// 32-bit images in main memory: a rectangle of pixel words with alpha in
// the top byte and the engine colour 0xBBGGRR below it (red in the low
// byte), row-major, top row first, no padding.
//
// Sprites made at run time hold one per frame; collision masks are built
// from them and a texture is made from one by handing its pixel words to
// the texture table.
//
// So far the image itself, copies, sub-rectangles and the box of visible
// pixels; colour treatments, streams and conversions come with the
// run-time image work.
#pragma once

#include <cstddef>
#include <cstdint>

struct tagZQRECT;

struct SBitmap32Pixels {
    int32_t byteLength;  // width x height x 4
    uint32_t* pixels;
};

class CBitmap32 {
public:
    // An invalid image: no pixels, size 0 x 0.
    CBitmap32() = default;
    // width x height transparent black pixels; invalid (size 0 x 0) when a
    // size is not positive, the byte length would pass 2^31 - 1, or no
    // memory can be had.
    CBitmap32(int32_t width, int32_t height);
    // A copy of `width` x `height` words of `pixels` (row stride `width`).
    CBitmap32(const uint32_t* pixels, int32_t width, int32_t height);
    // The w x h rectangle of `source` whose top-left corner is (x, y);
    // invalid when the source is invalid or the rectangle leaves it.
    CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t w, int32_t h);
    CBitmap32(const CBitmap32& other);
    CBitmap32& operator=(const CBitmap32& other);
    ~CBitmap32();

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // Callers read and write the pixel words in place.
    SBitmap32Pixels& GetData() { return m_data; }
    const SBitmap32Pixels& GetData() const { return m_data; }

    // Frees the pixels; invalid, size 0 x 0.
    void Clear();

    // The inclusive box of the pixels whose alpha is not 0, in a new
    // record the caller frees with MemoryManager_Free; (0, 0, 0, 0) when
    // there is none or the image is invalid; null without memory.
    tagZQRECT* GetOpaqueBounds() const;

private:
    bool m_valid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    SBitmap32Pixels m_data = {0, nullptr};
};
