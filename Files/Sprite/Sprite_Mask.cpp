/*
 * Decides whether sprites touch points, rectangles, ellipses, lines or each other, pixel by pixel,
 * with masks of one byte per pixel in which non-zero means solid. Masks are unpacked from the data
 * file's bits when a test first needs them, or computed from the frames' alpha or a filled shape.
 * The free functions take an SMaskedFrame, a mask with its size, origin, position, scale and
 * angle, and map room pixels back into it. The CSprite methods pick the mask for a frame, place it
 * and call them. Rectangles include both their edges throughout.
 */
#include "Sprite/Sprite_Mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/TexturePages.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/ProfileScope.h"

namespace {

// Pi / 180: 90 degrees becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;

// Pixels of one frame, or -1 when a size is not positive or the product
// does not fit a 32-bit count.
int64_t FramePixels(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return -1;
    // Widened before multiplying: 50000 x 50000 is 2500000000, more than an int32_t holds, and is
    // answered with -1. The limit matters because CMask counts its bytes in 32 bits.
    int64_t pixels = int64_t(width) * int64_t(height);
    return pixels > INT32_MAX ? -1 : pixels;
}

// Always false, so a caller can log the reason and fail in one return statement.
bool RefuseMasks(const char* why, int32_t count, int32_t width, int32_t height)
{
    DebugConsole->Output("Collision masks refused: %s (%d masks of %d x %d)\n", why, int(count), int(width),
                         int(height));
    return false;
}

// Allocates `count` cleared masks of `pixels` bytes; false (nothing kept)
// when memory runs out.
bool AllocateMasks(int32_t count, int64_t pixels, DynamicArrayOfCMask* out)
{
    out->masks = static_cast<CMask*>(MemoryManager_Alloc(uint64_t(count) * sizeof(CMask), __FILE__, __LINE__, true));
    if (out->masks == nullptr) return false;
    // Set before the loop so that Sprite_FreeMasks can clean up a half-built array; the masks not
    // reached yet hold null because the array was cleared.
    out->count = count;
    for (int32_t m = 0; m < count; ++m) {
        out->masks[m].bytes = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(pixels), __FILE__, __LINE__, true));
        if (out->masks[m].bytes == nullptr) {
            Sprite_FreeMasks(out);
            return false;
        }
        out->masks[m].byteCount = int32_t(pixels);
    }
    return true;
}

// Solid when inside the frame and the mask (if any) says so.
bool SolidAt(const SMaskedFrame& f, int32_t px, int32_t py)
{
    if (px < 0 || py < 0 || px >= f.width || py >= f.height) return false;
    // Without a mask the whole frame rectangle is solid.
    if (f.mask == nullptr) return true;
    int64_t at = int64_t(px) + int64_t(f.width) * py;
    // The index is also held against the mask's own size, in case it is smaller than the frame.
    return at < f.mask->byteCount && f.mask->bytes[at] != 0;
}

// The rotated mapping of an offset from the instance position into frame
// coordinates, unrounded.
void MapRotated(const SMaskedFrame& f, float dx, float dy, float* px, float* py)
{
    // Undoes the placement: the offset is turned back by the angle, then divided by the scale,
    // then counted from the origin. At 90 degrees and scale 1, c is 0 and s is -1, so an offset of
    // (0, -5) lands on (xorigin + 5, yorigin).
    float c = cosf(-f.angle * kDegreesToRadians);
    float s = sinf(-f.angle * kDegreesToRadians);
    *px = float(f.xorigin) + (dx * c + dy * s) / f.xscale;
    *py = float(f.yorigin) + (dy * c - dx * s) / f.yscale;
}

bool SolidAtFloored(const SMaskedFrame& f, float dx, float dy)
{
    float px, py;
    MapRotated(f, dx, dy, &px, &py);
    // Floored and not just cast, because a cast would turn -0.5 into column 0 and count a point
    // outside the frame; floor gives -1, which SolidAt rejects.
    return SolidAt(f, int32_t(floorf(px)), int32_t(floorf(py)));
}

bool Untransformed(const SMaskedFrame& f)
{
    // The scales must match exactly, while the angle may be off by a tiny rounding error. An angle
    // of 360 is not caught here and takes the rotated path.
    return f.xscale == 1.0f && f.yscale == 1.0f && fabsf(f.angle) < 0.0001f;
}

bool Intersect(const tagZQRECT& a, const tagZQRECT& b, tagZQRECT* out)
{
    *out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Both edges belong to a rectangle, so one ending at column 10 and one starting at column 10
    // overlap in a single column.
    return out->left <= out->right && out->top <= out->bottom;
}

// A room pixel tested by Sprite_MaskPreciseCollision: the integer mapping
// when nothing is scaled or rotated, the truncated scaled mapping when only
// scales differ, the rotated one otherwise.
enum class EPixelMapping { Integer, Scaled, Rotated };

// Answers for one room pixel and one frame. The caller chooses the mapping once for both frames of
// a pair, so they are sampled by the same rule.
bool SolidForPrecise(const SMaskedFrame& f, EPixelMapping mapping, int32_t i, int32_t j)
{
    if (mapping == EPixelMapping::Integer) return SolidAt(f, i - f.x + f.xorigin, j - f.y + f.yorigin);
    // A mirrored axis samples the pixel on the far side of the room pixel's
    // edge, so that column x maps to ox - 1 under a scale of -1.
    float dx = float(i - f.x + (f.xscale < 0.0f ? 1 : 0));
    float dy = float(j - f.y + (f.yscale < 0.0f ? 1 : 0));
    // Under a scale of 2, the room pixels 4 and 5 right of the position give 2.0 and 2.5, and both
    // read column xorigin + 2.
    if (mapping == EPixelMapping::Scaled)
        return SolidAt(f, int32_t(float(f.xorigin) + dx / f.xscale), int32_t(float(f.yorigin) + dy / f.yscale));
    float px, py;
    MapRotated(f, dx, dy, &px, &py);
    // Checked while still fractional, since the cast below would turn -0.5 into column 0.
    if (px < 0.0f || py < 0.0f || px >= float(f.width) || py >= float(f.height)) return false;
    return SolidAt(f, int32_t(px), int32_t(py));
}

// The measured box of mode 0 over every frame: pixels whose alpha word
// exceeds the tolerance; (0, 0, 0, 0) when none does.
tagZQRECT MeasureBox(const uint32_t* const* frames, int32_t frameCount, int32_t width, int32_t height,
                     uint32_t tolerance)
{
    // Starts inside out, so the first pixel found sets all four edges and a right edge still at -1
    // means that none was found.
    tagZQRECT box = {width, height, -1, -1};
    for (int32_t f = 0; f < frameCount; ++f)
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i) {
                // The alpha is compared in place in the top byte, not shifted down: an alpha of 1
                // is 0x01000000, so any tolerance below that acts like 0.
                if ((frames[f][int64_t(j) * width + i] & 0xFF000000u) <= tolerance) continue;
                box = {std::min(box.left, i), std::min(box.top, j), std::max(box.right, i), std::max(box.bottom, j)};
            }
    if (box.right < 0) box = {0, 0, 0, 0};
    return box;
}

// Sets the bytes inside the shape to 1 and leaves the rest, so it expects a cleared mask and a box
// that lies within the frame.
void FillShape(CMask* mask, int32_t width, const tagZQRECT& box, int32_t kind)
{
    int32_t cx = (box.left + box.right) / 2;
    int32_t cy = (box.top + box.bottom) / 2;
    // The extra half keeps the end pixels inside: for a box from 0 to 8 the centre is 4 and hx is
    // 4.5, so column 0 has u = -0.89 and is still filled on the middle row.
    double hx = cx - box.left + 0.5;
    double hy = cy - box.top + 0.5;
    // An inverted box, such as left 5 and right 2, gives hx = -1.5 and fills nothing. A rectangle
    // needs no half sizes, as its loops simply do not run.
    if (kind != kMaskKindRectangle && (hx <= 0.0 || hy <= 0.0)) return;
    for (int32_t j = box.top; j <= box.bottom; ++j)
        for (int32_t i = box.left; i <= box.right; ++i) {
            double u = (i - cx) / hx;
            double v = (j - cy) / hy;
            bool solid = kind == kMaskKindRectangle || (kind == kMaskKindEllipse && u * u + v * v < 1.0) ||
                         (kind == kMaskKindDiamond && fabs(u) + fabs(v) < 1.0);
            if (solid) mask->bytes[int64_t(j) * width + i] = 1;
        }
}

}  // namespace

// Copes with an array that is only partly filled and can be called again, since it leaves a null
// array and a count of 0.
void Sprite_FreeMasks(DynamicArrayOfCMask* masks)
{
    for (int32_t m = 0; masks->masks != nullptr && m < masks->count; ++m) MemoryManager_Free(masks->masks[m].bytes);
    MemoryManager_Free(masks->masks);
    masks->masks = nullptr;
    masks->count = 0;
}

int32_t Sprite_MaskIndex(int32_t frame, int32_t count)
{
    if (count <= 0) return 0;
    // The remainder keeps the sign of the frame: with 4 masks, frame 5 gives 1, and frame -1 gives
    // -1, which becomes 3. With a single mask every frame gives 0 and shares it.
    int32_t index = frame % count;
    return index < 0 ? index + count : index;
}

bool Sprite_UnpackMasks(const uint8_t* packed, size_t available, int32_t maskCount, int32_t width, int32_t height,
                        DynamicArrayOfCMask* out)
{
    // The old masks go first, so a refusal leaves no masks and not stale ones.
    Sprite_FreeMasks(out);
    // Having nothing to unpack is a success without masks.
    if (maskCount == 0 || packed == nullptr) return true;
    int64_t pixels = FramePixels(width, height);
    if (maskCount < 0 || pixels < 0) return RefuseMasks("bad size", maskCount, width, height);
    // Each row begins on a whole byte: a width of 10 takes 17 / 8 = 2 bytes, the last 6 bits being
    // unused.
    int64_t rowBytes = (int64_t(width) + 7) / 8;
    // Both factors are below 2^31, so the product fits; the data bound
    // then keeps the total within what was loaded.
    int64_t maskBytes = rowBytes * height;
    // Dividing the available size avoids multiplying by the mask count: with 100 bytes and 3
    // masks, each may take at most 33.
    if (maskBytes > int64_t(available) / maskCount)
        return RefuseMasks("masks run past their data", maskCount, width, height);
    if (!AllocateMasks(maskCount, pixels, out)) return RefuseMasks("out of memory", maskCount, width, height);
    for (int32_t m = 0; m < maskCount; ++m) {
        const uint8_t* source = packed + m * maskBytes;
        uint8_t* target = out->masks[m].bytes;
        // The leftmost pixel is a byte's highest bit: column 10 lies in byte 1 of its row and is
        // shifted down by 7 - 2 = 5.
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i)
                target[int64_t(j) * width + i] = (source[j * rowBytes + (i >> 3)] >> (7 - (i & 7))) & 1;
    }
    return true;
}

// Makes one mask per frame, whether or not they are separate. The box is an input only in manual
// mode; on success it receives the box actually used, and on a refusal it is left alone.
bool Sprite_ComputeMasks(const uint32_t* const* frames, int32_t frameCount, int32_t width, int32_t height,
                         bool separate, int32_t mode, tagZQRECT* box, int32_t kind, uint32_t tolerance,
                         DynamicArrayOfCMask* out)
{
    Sprite_FreeMasks(out);
    int64_t pixels = FramePixels(width, height);
    if (frameCount <= 0 || pixels < 0 || frames == nullptr) return RefuseMasks("bad size", frameCount, width, height);
    if (kind < kMaskKindPrecise || kind > kMaskKindDiamond)
        return RefuseMasks("unknown mask kind", frameCount, width, height);
    // All frames are checked before anything is allocated, because the loops below read them
    // without asking.
    for (int32_t f = 0; f < frameCount; ++f)
        if (frames[f] == nullptr) return RefuseMasks("a frame has no pixels", frameCount, width, height);

    // The full frame, which also stands for any mode other than the two tested below.
    tagZQRECT used = {0, 0, width - 1, height - 1};
    // Clamping keeps FillShape inside the mask: in a frame 32 wide, a right edge of 40 becomes 31.
    if (mode == kMaskBoxManual)
        used = {std::clamp(box->left, 0, width - 1), std::clamp(box->top, 0, height - 1),
                std::clamp(box->right, 0, width - 1), std::clamp(box->bottom, 0, height - 1)};
    else if (mode == kMaskBoxAutomatic)
        used = MeasureBox(frames, frameCount, width, height, tolerance);

    if (!AllocateMasks(frameCount, pixels, out)) return RefuseMasks("out of memory", frameCount, width, height);
    *box = used;
    for (int32_t f = 0; f < frameCount; ++f) {
        CMask* mask = &out->masks[f];
        // Precise masks look at each pixel's alpha and ignore the box; only the shapes are drawn
        // into it.
        if (kind == kMaskKindPrecise) {
            for (int64_t p = 0; p < pixels; ++p) mask->bytes[p] = (frames[f][p] & 0xFF000000u) > tolerance ? 1 : 0;
        } else {
            FillShape(mask, width, used, kind);
        }
        // Each mask takes in the one before it, so mask f covers the frames 0 to f and the last
        // mask is the union of them all.
        if (!separate && f > 0)
            for (int64_t p = 0; p < pixels; ++p) mask->bytes[p] |= out->masks[f - 1].bytes[p];
    }
    return true;
}

bool Sprite_MaskPointCollision(const SMaskedFrame& f, int32_t pointX, int32_t pointY)
{
    // The half samples the middle of the room pixel: 3 pixels right of the position at scale 2
    // gives 3.5 / 2 = 1.75, which is column xorigin + 1.
    float dx = float(pointX - f.x) + 0.5f;
    float dy = float(pointY - f.y) + 0.5f;
    // Near zero the turn is left out and only the scales are undone.
    if (fabsf(f.angle) >= 0.0001f) return SolidAtFloored(f, dx, dy);
    return SolidAt(f, int32_t(floorf(float(f.xorigin) + dx / f.xscale)),
                   int32_t(floorf(float(f.yorigin) + dy / f.yscale)));
}

bool Sprite_MaskRectangleCollision(const SMaskedFrame& f, const tagZQRECT& box, const tagZQRECT& rectangle)
{
    tagZQRECT area;
    // Only room pixels in both the asked rectangle and the sprite's box are visited, which bounds
    // the work and settles a clear miss at once.
    if (!Intersect(rectangle, box, &area)) return false;
    bool plain = Untransformed(f);
    for (int32_t j = area.top; j <= area.bottom; ++j)
        for (int32_t i = area.left; i <= area.right; ++i) {
            // Subtracting x - 0.5 equals adding half a pixel, so the column at the position itself
            // gives 0.5, the middle of the pixel.
            float dx = float(i) - (float(f.x) - 0.5f);
            float dy = float(j) - (float(f.y) - 0.5f);
            bool solid = plain ? SolidAt(f, int32_t(dx + float(f.xorigin)), int32_t(dy + float(f.yorigin)))
                               : SolidAtFloored(f, dx, dy);
            if (solid) return true;
        }
    return false;
}

bool Sprite_MaskEllipseCollision(const SMaskedFrame& f, const tagZQRECT& box, const tagZQRECT& rectangle)
{
    // Centre and radii are whole numbers: a rectangle from 0 to 9 has its centre at 4 and a radius
    // of 4.
    int32_t cx = (rectangle.left + rectangle.right) / 2;
    int32_t cy = (rectangle.top + rectangle.bottom) / 2;
    int32_t rx = (rectangle.right - rectangle.left) / 2;
    int32_t ry = (rectangle.bottom - rectangle.top) / 2;
    // An ellipse with a zero radius has no area: no pixel is inside it.
    tagZQRECT area;
    if (rx == 0 || ry == 0 || !Intersect(rectangle, box, &area)) return false;
    bool plain = Untransformed(f);
    for (int32_t j = area.top; j <= area.bottom; ++j)
        for (int32_t i = area.left; i <= area.right; ++i) {
            float u = float(i - cx) / float(rx);
            float v = float(j - cy) / float(ry);
            float d = u * u + v * v;
            // For an untransformed frame the distance is rounded first, so a pixel at 1.4 still
            // counts as inside; otherwise anything above 1 is outside.
            if (plain ? lrintf(d) > 1 : d > 1.0f) continue;
            bool solid = plain ? SolidAt(f, i + f.xorigin - f.x, j + f.yorigin - f.y)
                               : SolidAtFloored(f, float(i) - (float(f.x) - 0.5f), float(j) - (float(f.y) - 0.5f));
            if (solid) return true;
        }
    return false;
}

bool Sprite_MaskLineCollision(const SMaskedFrame& f, const tagZQRECT& box, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2)
{
    // A level or upright line, or a single point, is a rectangle one pixel thick. This also keeps
    // the division further down from meeting a zero length.
    if (x1 == x2 || y1 == y2)
        return Sprite_MaskRectangleCollision(f, box, {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                                      std::max(y1, y2)});
    // Walk the longer axis one pixel at a time, interpolating the other
    // from the end nearer the walk's start.
    bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
    // After this swap x means the axis walked along and y the other one, so one loop serves both
    // kinds of line.
    if (steep) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    // Both coordinates change places, so the line stays the same and is only walked from its lower
    // end.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Only the walked axis is cut to the box; across it, SolidAt rejects whatever falls outside
    // the frame.
    int32_t from = std::max(steep ? box.top : box.left, x1);
    int32_t to = std::min(steep ? box.bottom : box.right, x2);
    for (int32_t k = from; k <= to; ++k) {
        // For a line from (0, 0) to (4, 2), step k = 2 gives 0 + 2 * 2 / 4 = 1.
        float across = float(y1) + float(k - x1) * float(y2 - y1) / float(x2 - x1);
        // Steep lines get their axes swapped back before the frame is asked.
        float px = steep ? across : float(k);
        float py = steep ? float(k) : across;
        if (SolidAtFloored(f, px - (float(f.x) - 0.5f), py - (float(f.y) - 0.5f))) return true;
    }
    return false;
}

bool Sprite_MaskPreciseCollision(const SMaskedFrame& f1, const tagZQRECT& box1, const SMaskedFrame& f2,
                                 const tagZQRECT& box2)
{
    tagZQRECT area;
    if (!Intersect(box1, box2, &area)) return false;
    // One rotated frame puts both on the rotated mapping. The angle is compared exactly here,
    // without the tolerance of Untransformed.
    bool rotated = f1.angle != 0.0f || f2.angle != 0.0f;
    bool unscaled = f1.xscale == 1.0f && f1.yscale == 1.0f && f2.xscale == 1.0f && f2.yscale == 1.0f;
    EPixelMapping mapping = rotated ? EPixelMapping::Rotated : unscaled ? EPixelMapping::Integer : EPixelMapping::Scaled;
    // Stops at the first room pixel that is solid in both frames. A frame without a mask counts as
    // solid all over, so it can still be tested against a precise one.
    for (int32_t i = area.left; i <= area.right; ++i)
        for (int32_t j = area.top; j <= area.bottom; ++j)
            if (SolidForPrecise(f1, mapping, i, j) && SolidForPrecise(f2, mapping, i, j)) return true;
    return false;
}

// ------------------------------------------------------------ sprite masks

namespace {

// The pixels of every frame of a sprite whose frames are its own bitmaps
// of the sprite's size, into `frames` (frameCount pointers); false when a
// frame has no such bitmap.
bool FramePixelsOf(const CSprite& sprite, const uint32_t** frames)
{
    if (sprite.bitmaps.count < sprite.frameCount) return false;
    for (int32_t f = 0; f < sprite.frameCount; ++f) {
        const CBitmap32* bitmap = sprite.bitmaps.bitmaps[f];
        // The size must match exactly, because the mask code steps through the pixels using the
        // sprite's width as the row length.
        if (bitmap == nullptr || !bitmap->IsValid() || bitmap->GetWidth() != sprite.width ||
            bitmap->GetHeight() != sprite.height)
            return false;
        // Borrowed from the bitmap, so it may be used only while the bitmap lives.
        frames[f] = bitmap->GetData().pixels;
    }
    return true;
}

// Builds the sprite's masks from its bitmaps; false (no masks) when it
// has none to read.
bool MasksFromFrames(CSprite* sprite, bool separate, int32_t mode, tagZQRECT* box, int32_t kind, uint32_t tolerance)
{
    if (sprite->frameCount <= 0 || sprite->frameCount > sprite->bitmaps.count) return false;
    auto** frames = static_cast<const uint32_t**>(
        MemoryManager_Alloc(uint64_t(sprite->frameCount) * sizeof(uint32_t*), __FILE__, __LINE__, true));
    if (frames == nullptr) return false;
    // The masks are computed only when every frame gave its pixels.
    bool built = FramePixelsOf(*sprite, frames) &&
                 Sprite_ComputeMasks(frames, sprite->frameCount, sprite->width, sprite->height, separate, mode, box,
                                     kind, tolerance, &sprite->masks);
    // Frees only the list of pointers; the pixels still belong to the bitmaps.
    MemoryManager_Free(frames);
    sprite->masksPresent = built;
    // Holds for united masks too, as Sprite_ComputeMasks makes one for each frame either way.
    sprite->oneMaskPerFrame = true;
    return built;
}

// Trims each own page entry to its frame's pixels with non-zero alpha; a
// frame without any keeps a 1 x 1 crop at the corner.
void TrimOwnPageEntries(CSprite* sprite)
{
    for (int32_t f = 0; f < sprite->ownPageEntryCount && f < sprite->bitmaps.count; ++f) {
        ZQTPageEntry* entry = sprite->pageEntries[f];
        const CBitmap32* bitmap = sprite->bitmaps.bitmaps[f];
        if (entry == nullptr || bitmap == nullptr) continue;
        // The rectangle is allocated for the caller and freed at the end of the round.
        tagZQRECT* opaque = bitmap->GetOpaqueBounds();
        if (opaque == nullptr) continue;
        // Inside-out bounds mean the frame has no opaque pixel.
        if (opaque->right < opaque->left || opaque->bottom < opaque->top) {
            entry->xOffset = entry->yOffset = 0;
            entry->cropWidth = entry->cropHeight = 1;
        } else {
            // Both edges count, hence the added 1: from 3 to 10 are 8 columns.
            const int16_t w = int16_t(opaque->right - opaque->left + 1);
            const int16_t h = int16_t(opaque->bottom - opaque->top + 1);
            // Own entries cover their whole frame texture from (0, 0).
            entry->x = entry->xOffset = int16_t(opaque->left);
            entry->y = entry->yOffset = int16_t(opaque->top);
            // Crop and page size get the same value, so the trimmed frame is still drawn at its
            // own scale.
            entry->cropWidth = entry->width = w;
            entry->cropHeight = entry->height = h;
        }
        MemoryManager_Free(opaque);
    }
}

}  // namespace

void CSprite::FreeMasks()
{
    // The packed masks are kept, so UnpackMasks can build the masks again later.
    Sprite_FreeMasks(&masks);
    masksPresent = false;
}

void CSprite::UnpackMasks()
{
    // Returns at once when the masks are there or nothing is packed, which is why every test can
    // call this first.
    if (masksPresent || packedMaskCount == 0 || packedMasks == nullptr) return;
    // Any other count means the frames share masks, which Sprite_MaskIndex wraps the frame number
    // into.
    oneMaskPerFrame = packedMaskCount == frameCount;
    masksPresent = Sprite_UnpackMasks(packedMasks, packedMaskBytes, packedMaskCount, width, height, &masks);
    // Masks that cannot be unpacked are not tried again at every test.
    if (!masksPresent) packedMasks = nullptr;
}

void CSprite::CreateMasksFromBitmaps()
{
    // Freed before the conditions are checked, so a sprite that no longer qualifies does not keep
    // masks of its old frames.
    FreeMasks();
    if (!precise || !transparent || kind != kSpriteKindBitmap) return;
    // Entries the sprite does not own stand for frames on shared texture pages, not for bitmaps of
    // its own.
    if (pageEntries != nullptr && !ownsPageEntries) return;
    tagZQRECT box = {0, 0, 0, 0};
    // Every pixel with a non-zero alpha is solid, one mask per frame. The box is only a place for
    // the result and is dropped.
    MasksFromFrames(this, true, kMaskBoxFullImage, &box, kMaskKindPrecise, 0);
}

void CSprite::SetPrecise(bool on)
{
    if (on == precise) return;
    // Set before the call, because CreateMasksFromBitmaps reads it: switching on builds the masks,
    // switching off leaves them freed.
    precise = on;
    if (kind == kSpriteKindBitmap) CreateMasksFromBitmaps();
}

void CSprite::ComputeMasks(bool separate, int32_t mode, const tagZQRECT& manualBox, int32_t maskKind,
                           uint32_t tolerance)
{
    if (kind == kSpriteKindVector || kind == kSpriteKindSkeleton) return;
    // Comes after the kind check, so vector and skeleton sprites keep what they have, but before
    // the next one, so a sprite on shared pages loses its masks.
    FreeMasks();
    if (pageEntries != nullptr && !ownsPageEntries) return;
    // A copy, because the computation writes the box it used into it and the caller's is const.
    tagZQRECT box = manualBox;
    if (!MasksFromFrames(this, separate, mode, &box, maskKind, tolerance)) return;
    // Trimming follows only a successful build in automatic mode, and changes only entries the
    // sprite owns.
    if (mode == kMaskBoxAutomatic && ownsPageEntries) TrimOwnPageEntries(this);
}

// ------------------------------------------------------------ sprite tests

namespace {

// The placed frame a test looks at, its masks unpacked first; a sprite
// without masks is placed with none.
SMaskedFrame PlacedFrame(CSprite* sprite, int32_t frame, int32_t x, int32_t y, float xscale, float yscale,
                         float angle)
{
    // Must come before the masks are looked at, since this is where packed ones are first
    // unpacked.
    sprite->UnpackMasks();
    const CMask* mask = nullptr;
    if (sprite->masksPresent && sprite->masks.count > 0)
        mask = &sprite->masks.masks[Sprite_MaskIndex(frame, sprite->masks.count)];
    // The mask pointer still belongs to the sprite, so the placed frame is good only until the
    // sprite's masks are freed.
    return {mask, sprite->width, sprite->height, sprite->xorigin, sprite->yorigin, x, y, xscale, yscale, angle};
}

}  // namespace

bool CSprite::PointCollision(int32_t frame, int32_t x, int32_t y, int32_t pointX, int32_t pointY, float xscale,
                             float yscale, float angle)
{
    if (!HasFrames()) return false;
    SMaskedFrame placed = PlacedFrame(this, frame, x, y, xscale, yscale, angle);
    // Without a mask the answer is a hit for any point; no comparison with the frame's area is
    // made here.
    return placed.mask == nullptr || Sprite_MaskPointCollision(placed, pointX, pointY);
}

bool CSprite::RectangleCollision(int32_t frame, const tagZQRECT& box, int32_t x, int32_t y,
                                 const tagZQRECT& rectangle, float xscale, float yscale, float angle)
{
    if (!HasFrames()) return false;
    SMaskedFrame placed = PlacedFrame(this, frame, x, y, xscale, yscale, angle);
    // Without a mask this is true without looking at either rectangle, so a caller that needs them
    // to overlap has to compare them itself.
    return placed.mask == nullptr || Sprite_MaskRectangleCollision(placed, box, rectangle);
}

bool CSprite::EllipseCollision(int32_t frame, const tagZQRECT& box, int32_t x, int32_t y, const tagZQRECT& rectangle,
                               float xscale, float yscale, float angle)
{
    if (!HasFrames()) return false;
    SMaskedFrame placed = PlacedFrame(this, frame, x, y, xscale, yscale, angle);
    return placed.mask == nullptr || Sprite_MaskEllipseCollision(placed, box, rectangle);
}

bool CSprite::LineCollision(int32_t frame, const tagZQRECT& box, int32_t x, int32_t y, int32_t x1, int32_t y1,
                            int32_t x2, int32_t y2, float xscale, float yscale, float angle)
{
    if (!HasFrames()) return false;
    SMaskedFrame placed = PlacedFrame(this, frame, x, y, xscale, yscale, angle);
    return placed.mask == nullptr || Sprite_MaskLineCollision(placed, box, x1, y1, x2, y2);
}

bool PreciseCollision(CSprite* sprite1, int32_t frame1, const tagZQRECT& box1, int32_t x1, int32_t y1,
                      float xscale1, float yscale1, float angle1, CSprite* sprite2, int32_t frame2,
                      const tagZQRECT& box2, int32_t x2, int32_t y2, float xscale2, float yscale2, float angle2)
{
    CProfileScope profile(kProfilePreciseCollision);
    if (sprite1 == nullptr || sprite2 == nullptr || !sprite1->HasFrames() || !sprite2->HasFrames()) return false;
    // A missing mask is no shortcut here, unlike in the single tests: the frame then counts as a
    // solid rectangle and the pixels are still compared.
    SMaskedFrame placed1 = PlacedFrame(sprite1, frame1, x1, y1, xscale1, yscale1, angle1);
    SMaskedFrame placed2 = PlacedFrame(sprite2, frame2, x2, y2, xscale2, yscale2, angle2);
    return Sprite_MaskPreciseCollision(placed1, box1, placed2, box2);
}
