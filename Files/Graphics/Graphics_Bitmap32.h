// 32-bit images in main memory: a rectangle of pixel words with alpha in
// the top byte and the engine colour 0xBBGGRR below it (red in the low
// byte), row-major, top row first, no padding. A word below 0x1000000 is a
// transparent pixel.
//
// Byte order: pixels from decoders and texture read-back hold red, green,
// blue, alpha in memory order, which is what the texture upload takes; the
// colour and gradient constructors write the same order, so an engine
// colour shows as itself. Images converted from a TBitmap keep that
// bitmap's bytes in order.
//
// Sprites made at run time hold one per frame, backgrounds one per image
// added, coloured or generated at run time; collision masks are built from
// them and a texture is made from one by handing its pixel words to the
// texture table.
//
// Every operation but the accessors, assignment and SaveToStream does
// nothing on an invalid image.
#pragma once

#include <cstddef>
#include <cstdint>

class CStream;
class IBitmap;
class TBitmap;

// Inclusive pixel bounds.
struct tagZQRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct SBitmap32Pixels {
    int32_t byteLength;  // width x height x 4
    uint32_t* pixels;
};

// The shapes of the gradient constructor; any other kind leaves the
// pixels black.
enum EBitmap32Gradient : int32_t {
    eGradientHorizontal = 0,
    eGradientVertical = 1,
    eGradientRectangle = 2,
    eGradientEllipse = 3,
    eGradientDoubleHorizontal = 4,
    eGradientDoubleVertical = 5,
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
    // Every pixel the engine colour 0xBBGGRR at alpha 255; a size of 0 or
    // less is taken as 1.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    // A two-colour gradient of `kind` (EBitmap32Gradient), opaque; a size
    // of 0 or less is taken as 1.
    CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);
    // A 24- or 32-bit bitmap (other formats through TBitmap::Assign), made
    // opaque, or with `keepAlpha` a 32-bit bitmap's words copied whole.
    // Invalid for a null bitmap or a format that cannot be taken. With
    // `removeBackground` the background is removed and then, with
    // `smoothEdges`, the edges are smoothed.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha = false);
    // Reads a version-540 or version-800 record at the stream's position.
    // Invalid for another version or a record whose sizes are not positive,
    // whose byte length would pass 2^31 - 1, or whose pixel bytes are not
    // exactly width x height x 4 (refusals are named on the debug console).
    explicit CBitmap32(CStream* stream);
    CBitmap32(const CBitmap32& other);
    CBitmap32& operator=(const CBitmap32& other);
    virtual ~CBitmap32();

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

    // Pixels of the bottom-left pixel's colour become transparent (alpha 0,
    // whatever their alpha was); then BleedIntoTransparent.
    void RemoveBackground();
    // Each transparent pixel lowers the alpha of every neighbour of its
    // 3 x 3 block with alpha 32 or more by 32, scanning in place.
    void SmoothEdges();
    // Each transparent pixel takes the colour (not the alpha) of its first
    // visible neighbour: left, right, above, below.
    void BleedIntoTransparent();
    // Every pixel's alpha becomes `alpha` (clamped to 0-255).
    void SetAlpha(int32_t alpha);
    // Over the overlap of the two sizes, each alpha becomes the smaller of
    // its own and the mean of the other pixel's three colour bytes.
    void SetAlphaFromIntensity(const CBitmap32* other);
    // Nearest-neighbour resize; nothing for the same size or a size that
    // is not positive or too large.
    void Stretch(int32_t width, int32_t height);

    // The inclusive box of the pixels whose alpha is not 0, in a new
    // record the caller frees with MemoryManager_Free; (0, 0, 0, 0) when
    // the image is invalid, (width - 1, height - 1, 0, 0) when no pixel is
    // visible; null without memory.
    tagZQRECT* GetOpaqueBounds() const;

    // New bitmaps the caller owns, or null for an invalid image: 24 bits
    // (each pixel's first three bytes, alpha dropped) or 32 bits (the
    // words unchanged).
    TBitmap* CreateTBitmap24() const;
    TBitmap* CreateTBitmap32() const;

    // Writes the version-540 record: 540, the valid flag, and when valid
    // the width, height and the pixel bytes as a compressed block.
    bool SaveToStream(CStream* stream) const;

private:
    void Swap(CBitmap32& other) noexcept;
    void TakeOpaque(IBitmap* bitmap);
    void TakeWords(IBitmap* bitmap);
    void PaintEllipse(uint32_t colour1, uint32_t colour2);
    TBitmap* CreateTBitmap(int32_t format, int32_t bytesPerPixel) const;

    bool m_valid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    SBitmap32Pixels m_data = {0, nullptr};
};
