// Skeleton instances: the box and polygons of the bounding-box attachments,
// and the precise collision tests built on them. Every test first poses
// the skeleton for the frame and placement it is given, with no instance,
// so no animation-update event is performed.
#include "Animation/SkeletonAnimation_Class.h"

#include <cmath>

#include "Animation/Runtime/BoundingBoxAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonBounds.h"
#include "Base/ScriptValue.h"
#include "Sprite/Sprite_Class.h"

namespace {

// Answers where a skeleton's bounding polygons are and whether they meet a point, line, rectangle,
// ellipse, sprite mask or another skeleton. The tests share the instance's bounds, which
// UpdateForFrame refreshes, so each leaves the skeleton standing at the pose it tested. Points,
// lines, rectangles and other skeletons go straight to the runtime's point and segment queries.
// Ellipses and masks are scanned pixel by pixel in ScanBox, with SUnplace turning a room pixel
// back into the unturned, unscaled frame of a placement. GetMinMax, GetNumBounds and GetBounds
// work on the current pose instead.
constexpr float kDegreesToRadians = 0.017453292f;
// Below this an angle counts as none in the ellipse test's fast path.
constexpr float kNoAngle = 0.0001f;

int32_t Truncate(float value) { return Real_TruncateToInt32(value); }

// The sign is tested first, so an offset left of or above the box is refused before it is compared
// with the size.
bool Below(int32_t value, float limit) { return value >= 0 && float(value) < limit; }

// A point of a placement turned back by the placement's angle and scale
// into the frame it was placed from.
struct SUnplace {
    // s and c are the sine and cosine of the negated angle, worked out once because U and V run
    // for each pixel of a scan.
    float x, y, xscale, yscale, s, c;

    SUnplace(float x_, float y_, float xscale_, float yscale_, float angle)
        : x(x_), y(y_), xscale(xscale_), yscale(yscale_), s(std::sin(-angle * kDegreesToRadians)),
          c(std::cos(-angle * kDegreesToRadians))
    {
    }
    // At angle 90, s is -1 and c is 0, so a point 10 pixels above the origin (j - y = -10) gives U
    // = 10, or 5 with an xscale of 2, and V = 0.
    float U(float i, float j) const { return ((j - y) * s + (i - x) * c) / xscale; }
    float V(float i, float j) const { return ((j - y) * c - (i - x) * s) / yscale; }
};

}  // namespace

// ============================================================ queries

// The skeleton is posed before its boxes are counted, so a skeleton that
// has never been drawn still has its box.
bool CSkeletonInstance::GetBoundingBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom,
                                       int32_t at, float x, float y, float xscale, float yscale, float angle)
{
    if (bounds == nullptr) return false;
    UpdateForFrame(at, nullptr, x, y, xscale, yscale, angle);
    // The results are written only past this check, so a caller must not read them after false. A
    // side at 10.6 becomes 11.1 and is stored as 11.
    if (bounds->count == 0) return false;
    *left = Truncate(bounds->minX + 0.5f);
    *top = Truncate(bounds->minY + 0.5f);
    *right = Truncate(bounds->maxX + 0.5f);
    *bottom = Truncate(bounds->maxY + 0.5f);
    return true;
}

bool CSkeletonInstance::GetMinMax(float* left, float* top, float* right, float* bottom)
{
    if (bounds == nullptr) return false;
    // Bones may have been changed since the last pose, so transforms and bounds are worked out
    // again from the skeleton as it stands. No frame or placement is applied.
    Skeleton_UpdateWorldTransform(skeleton);
    SkeletonBounds_Update(bounds, skeleton, 1);
    if (bounds->count == 0) return false;
    *left = bounds->minX;
    *top = bounds->minY;
    *right = bounds->maxX;
    *bottom = bounds->maxY;
    return true;
}

int32_t CSkeletonInstance::GetNumBounds()
{
    if (bounds == nullptr) return 0;
    // Refreshed before counting, as the attachments shown may have changed since the bounds were
    // last built.
    SkeletonBounds_Update(bounds, skeleton, 1);
    return bounds->count;
}

bool CSkeletonInstance::GetBounds(int32_t index, const char** name, int32_t* pointCount, float* points)
{
    // This first check uses the count from the last refresh, so the boxes must have been built
    // already, for example by GetNumBounds or a pose.
    if (bounds == nullptr || index < 0 || index >= bounds->count) return false;
    *name = bounds->boundingBoxes[index]->name;
    Skeleton_UpdateWorldTransform(skeleton);
    SkeletonBounds_Update(bounds, skeleton, 1);
    // The refresh can change the number of boxes, so the index is tested again before it reaches
    // the polygons.
    if (index >= bounds->count) return false;
    // The polygon's count is in floats, two for each point: 8 floats are 4 points. A caller can
    // pass null points to learn the number, then supply room for twice that many floats.
    const Polygon* polygon = bounds->polygons[index];
    *pointCount = polygon->count / 2;
    for (int32_t i = 0; points != nullptr && i < *pointCount * 2; ++i) points[i] = polygon->vertices[i];
    return true;
}

// ============================================================ collisions

bool CSkeletonInstance::CollidePoint(int32_t at, float x, float y, float xscale, float yscale, float angle, float px,
                                     float py)
{
    // An empty instance passes through the pose untouched, so the null test on bounds can follow
    // it.
    UpdateForFrame(at, nullptr, x, y, xscale, yscale, angle);
    return bounds != nullptr && SkeletonBounds_ContainsPoint(bounds, px, py) != nullptr;
}

bool CSkeletonInstance::CollideLine(int32_t at, float x, float y, float xscale, float yscale, float angle, float x1,
                                    float y1, float x2, float y2)
{
    UpdateForFrame(at, nullptr, x, y, xscale, yscale, angle);
    return bounds != nullptr && SkeletonBounds_IntersectsSegment(bounds, x1, y1, x2, y2) != nullptr;
}

// The diagonal first, then the four edges: a skeleton wholly inside a
// rectangle whose diagonal misses it is not found.
bool CSkeletonInstance::CollideRectangle(int32_t at, float x, float y, float xscale, float yscale, float angle,
                                         float x1, float y1, float x2, float y2)
{
    UpdateForFrame(at, nullptr, x, y, xscale, yscale, angle);
    if (bounds == nullptr) return false;
    // Each row is one segment as two end points: the diagonal, then the edges corner by corner. No
    // range is built from them, so the corners need not be sorted.
    const float segments[5][4] = {
        {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1},
    };
    for (const auto& s : segments)
        if (SkeletonBounds_IntersectsSegment(bounds, s[0], s[1], s[2], s[3]) != nullptr) return true;
    return false;
}

// Columns outer, rows inner, over the overlap of the rectangle and this
// skeleton's box; the first pixel that `accept` passes and a polygon holds
// ends the scan.
template <typename TAccept>
bool CSkeletonInstance::ScanBox(float left, float top, float right, float bottom, TAccept accept) const
{
    // Needs bounds that exist and are fresh; both callers pose and check the count first. A
    // rectangle from 10 to 50 against a box from 30.5 to 80.2 scans columns 30 to 50, ends
    // included. Where the two lie clearly apart, the start exceeds the end and the loops do not
    // run.
    const int32_t i0 = Truncate(std::fmax(left, bounds->minX)), i1 = Truncate(std::fmin(right, bounds->maxX));
    const int32_t j0 = Truncate(std::fmax(top, bounds->minY)), j1 = Truncate(std::fmin(bottom, bounds->maxY));
    // The counters are 64 bits wide so that the inclusive test still ends when the last pixel is
    // the largest 32-bit value.
    for (int64_t i = i0; i <= i1; ++i)
        for (int64_t j = j0; j <= j1; ++j)
            if (accept(float(i), float(j)) && SkeletonBounds_ContainsPoint(bounds, float(i), float(j)) != nullptr)
                return true;
    return false;
}

bool CSkeletonInstance::CollideEllipse(int32_t at, float x, float y, float xscale, float yscale, float angle,
                                       const tagZQRECT& r)
{
    UpdateForFrame(at, nullptr, x, y, xscale, yscale, angle);
    if (bounds == nullptr || bounds->count == 0) return false;
    // Centre and radii of the ellipse that fills the rectangle. With sides at 10 and 30 both are
    // taken as 20 and 10, so pixel (26, 27) gives 0.36 + 0.49 and is inside, while (26, 29) gives
    // 0.36 + 0.81 and is not.
    const float cx = float((r.left + r.right) / 2), cy = float((r.top + r.bottom) / 2);
    const float rx = float((r.right - r.left) / 2), ry = float((r.bottom - r.top) / 2);
    const float w = bounds->maxX - bounds->minX, h = bounds->maxY - bounds->minY;
    // How far the skeleton's origin lies from the left and top of its box. It turns a position
    // relative to the origin into an offset inside the box.
    const float ox = skeleton->x - bounds->minX, oy = skeleton->y - bounds->minY;
    // With no scaling and no turn, the offset of a pixel is a plain subtraction, which saves the
    // unplacing for each pixel.
    const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < kNoAngle;
    // With x at 100 and the box starting at 80, ox is 20 and bx is 79.5 truncated to 79.
    const int32_t bx = Truncate(x - 0.5f - ox), by = Truncate(y - 0.5f - oy);
    const SUnplace unplace(x, y, xscale, yscale, angle);
    return ScanBox(float(r.left), float(r.top), float(r.right), float(r.bottom), [&](float i, float j) {
        const float ex = (i - cx) / rx, ey = (j - cy) / ry;
        if (ex * ex + ey * ey > 1.0f) return false;
        if (plain) return Below(Truncate(i) - bx, w) && Below(Truncate(j) - by, h);
        // Rounded down before truncating, because -0.4 would otherwise truncate to 0 and count as
        // the first column. Floor makes it -1, which Below refuses.
        const int32_t u = Truncate(std::floor(unplace.U(i, j) + ox));
        return Below(u, w) && Below(Truncate(std::floor(unplace.V(i, j) + oy)), h);
    });
}

bool CSkeletonInstance::CollideMask(int32_t at, float x, float y, float xscale, float yscale, float angle,
                                    CSprite* sprite, const tagZQRECT& box, int32_t otherFrame, float otherX,
                                    float otherY, float otherXScale, float otherYScale, float otherAngle)
{
    UpdateForFrame(at, nullptr, x, y, xscale, yscale, angle);
    if (sprite == nullptr || sprite->frameCount <= 0 || bounds == nullptr || bounds->count == 0) return false;
    // Comes before the mask count and bytes are read.
    sprite->UnpackMasks();
    const int32_t n = sprite->masks.count;
    // The double remainder keeps a negative frame in range: with 4 masks, frame -1 gives -1, then
    // 3, then 3. With no masks the pointer stays null and the whole image area counts as solid
    // below.
    const CMask* mask = n > 0 ? &sprite->masks.masks[((otherFrame % n) + n) % n] : nullptr;
    const int32_t width = sprite->width, height = sprite->height;
    const float xo = float(sprite->xorigin), yo = float(sprite->yorigin);
    const SUnplace unplace(otherX, otherY, otherXScale, otherYScale, otherAngle);
    return ScanBox(float(box.left), float(box.top), float(box.right), float(box.bottom), [&](float i, float j) {
        // The unplaced position is relative to the sprite's origin, so adding the origin gives the
        // column and row in its image.
        const int32_t mx = Truncate(xo + unplace.U(i, j)), my = Truncate(yo + unplace.V(i, j));
        if (mx < 0 || mx >= width || my < 0 || my >= height) return false;
        // The mask holds one byte per pixel, row by row: column 5 of row 2 in a 32 wide image is
        // cell 69. A cell past the stored bytes counts as empty.
        const int64_t cell = int64_t(my) * width + mx;
        return mask == nullptr || (cell < mask->byteCount && mask->bytes[cell] != 0);
    });
}

// Every edge of the other's polygons against this skeleton's polygons:
// one polygon wholly inside another is not found.
bool CSkeletonInstance::CollideSkeleton(int32_t at, float x, float y, float xscale, float yscale, float angle,
                                        CSkeletonInstance* other, int32_t otherFrame, float otherX, float otherY,
                                        float otherXScale, float otherYScale, float otherAngle)
{
    if (other == nullptr) return false;
    UpdateForFrame(at, nullptr, x, y, xscale, yscale, angle);
    // Poses the other skeleton too and leaves it so. It must be a separate instance, as posing the
    // same one twice would replace the first pose.
    other->UpdateForFrame(otherFrame, nullptr, otherX, otherY, otherXScale, otherYScale, otherAngle);
    if (bounds == nullptr || other->bounds == nullptr) return false;
    for (int32_t p = 0; p < other->bounds->count; ++p) {
        const Polygon* polygon = other->bounds->polygons[p];
        // Drops an odd trailing float so that points are read as whole pairs. An empty polygon
        // gives 0 and skips the loop, so the remainder below never divides by zero.
        const int32_t n = polygon->count & ~1;
        for (int32_t j = 0; j < n; j += 2) {
            const float* a = &polygon->vertices[j];
            // The remainder joins the last point to the first and closes the polygon: with 8
            // floats, the edge starting at 6 ends at 0.
            const float* b = &polygon->vertices[(j + 2) % n];
            if (SkeletonBounds_IntersectsSegment(bounds, a[0], a[1], b[0], b[1]) != nullptr) return true;
        }
    }
    return false;
}
