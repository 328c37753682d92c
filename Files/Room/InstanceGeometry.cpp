/*
 * Computes each instance's integer bounding box and decides whether an instance meets another
 * instance, a point, a rectangle, an ellipse or a line. The tests run from cheap to costly: the
 * box is brought up to date, a miss on it ends the test, and only then are quads, sprite masks or
 * the skeleton asked. Instance pairs and lines also go through a separating-axis test on rotated
 * quads. The tests share the bbox fields, bboxDirty and precise on the instance, so a box must be
 * refreshed before it is read. Compute_BoundingBox is also where the collision tree learns of a
 * changed box.
 */
#include "Room/InstanceGeometry.h"

#include <algorithm>
#include <cmath>

#include "Animation/SkeletonAnimation_Class.h"
#include "Base/Instance.h"
#include "Room/CollisionTree.h"
#include "Room/Room_Draw.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/ProfileScope.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// ------------------------------------------------------------ integers ---

int32_t Saturate(double value)
{
    // The comparison is negated so that a NaN, which fails every ordered comparison, takes this
    // branch too. Casting a NaN or an out-of-range double to int32_t is undefined behaviour in
    // C++, so both limits must be checked before the cast.
    if (!(value >= -2147483648.0)) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return int32_t(value);
}

// lrint: to the nearest integer, ties to even.
int32_t RoundNearest(double value)
{
    // nearbyint follows the current floating-point rounding mode, which is ties to even by
    // default: 2.5 gives 2 and 3.5 gives 4.
    return Saturate(std::nearbyint(value));
}

int32_t Truncate(double value)
{
    return Saturate(std::trunc(value));
}

bool TruncationMode()
{
    return CollisionTreeEnabled && !CollisionRoundBBox;
}

// Box edges and positions of the pixel tests.
int32_t RoundForMode(float value)
{
    // The two modes differ for fractions of a half or more: 1.7 gives 1 truncated and 2 rounded,
    // and -1.5 gives -1 truncated and -2 rounded.
    return TruncationMode() ? Truncate(value) : RoundNearest(value);
}

// The image frame: the integer part of image_index.
int32_t FrameOf(const CInstance* instance)
{
    return Truncate(instance->image_index);
}

tagZQRECT BoxOf(const CInstance* instance)
{
    return tagZQRECT{instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom};
}

void SetBox(CInstance* instance, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    instance->bbox_left = left;
    instance->bbox_top = top;
    instance->bbox_right = right;
    instance->bbox_bottom = bottom;
}

// One less, without leaving the int32 range.
int32_t Before(int32_t edge)
{
    // Turns an edge one past the last pixel into the inclusive edge that the bbox fields hold: an
    // exclusive right of 108 is stored as 107. Subtracting from INT32_MIN would overflow, so that
    // value stays as it is.
    return edge == INT32_MIN ? edge : edge - 1;
}

// ---------------------------------------------------------- the box ---

// The sprite box's corners around the origin, scaled: xl and yt are the
// left and top pixel edges, xr and yb one past the right and bottom ones.
struct SScaledBox {
    float xl, xr, yt, yb;
};

// Sorts the sprite's box first, so a box stored with its sides reversed still gives l <= r and t
// <= b. Scaling comes after, so a negative scale leaves xl greater than xr, and callers have to
// take the minimum and maximum themselves. Columns 0 to 15 with origin 8 and scale 2 give xl = -16
// and xr = 16.
SScaledBox ScaledBoxOf(const CSprite* sprite, float xscale, float yscale)
{
    const int32_t l = std::min(sprite->bbox.left, sprite->bbox.right);
    const int32_t r = std::max(sprite->bbox.left, sprite->bbox.right);
    const int32_t t = std::min(sprite->bbox.top, sprite->bbox.bottom);
    const int32_t b = std::max(sprite->bbox.top, sprite->bbox.bottom);
    return SScaledBox{float(l - sprite->xorigin) * xscale, float(r - sprite->xorigin + 1) * xscale,
                      float(t - sprite->yorigin) * yscale, float(b - sprite->yorigin + 1) * yscale};
}

// The box for an unrotated instance. Columns 0 to 15 with origin 8 at x = 100 give left = 92 and
// an exclusive right of 108, stored as 92 to 107. With a scale of -1 the edges come out as 108 and
// 92, are swapped, and the same 92 to 107 is stored.
void AxisAlignedBox(CInstance* instance, const CSprite* sprite)
{
    const int32_t w = sprite->bbox.right + 1 - sprite->bbox.left;
    const int32_t h = sprite->bbox.bottom + 1 - sprite->bbox.top;
    int32_t left = RoundForMode(instance->x + float(sprite->bbox.left - sprite->xorigin) * instance->image_xscale);
    // The right edge starts from the already rounded left edge, not from x, so at whole-number
    // scales the width does not change with the fraction of x. At x = 100.4 the example above
    // still gives 92 and 108.
    int32_t right = RoundForMode(float(left) + float(w) * instance->image_xscale);
    int32_t top = RoundForMode(instance->y + float(sprite->bbox.top - sprite->yorigin) * instance->image_yscale);
    int32_t bottom = RoundForMode(float(top) + float(h) * instance->image_yscale);
    // The swap must come before Before() is applied, because the one-pixel reduction belongs to
    // the larger edge. A scale of 0 makes both edges equal, and the stored right is then one less
    // than left.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    SetBox(instance, left, top, Before(right), Before(bottom));
}

// Finds the upright box around the rotated sprite box without building its corners. A corner (u,
// v) lands at x + c*u + s*v and y + c*v - s*u, and since u and v vary independently, the extreme
// of the sum is the sum of the extremes. With u from 0 to 10 and v from 0 to 4 at 90 degrees, the
// box spans about x to x + 4 and y - 10 to y, so positive angles turn counterclockwise with y
// pointing down.
void RotatedBox(CInstance* instance, const CSprite* sprite)
{
    const SScaledBox q = ScaledBoxOf(sprite, instance->image_xscale, instance->image_yscale);
    const double a = instance->image_angle * kDegreesToRadians;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    const float x = instance->x, y = instance->y;
    const float left = x + std::min(c * q.xl, c * q.xr) + std::min(s * q.yt, s * q.yb);
    const float right = x + std::max(c * q.xl, c * q.xr) + std::max(s * q.yt, s * q.yb);
    // The s*u term is subtracted in the vertical formula, so the smallest y needs its maximum and
    // the largest y its minimum.
    const float top = y + std::min(c * q.yt, c * q.yb) - std::max(s * q.xl, s * q.xr);
    const float bottom = y + std::max(c * q.yt, c * q.yb) - std::min(s * q.xl, s * q.xr);
    SetBox(instance, RoundForMode(left), RoundForMode(top), Before(RoundForMode(right)), Before(RoundForMode(bottom)));
}

// --------------------------------------------------------- skeletons ---

// Before a test, an instance whose shape comes from a skeleton takes the
// skeleton's box, posed for its frame and placement, with the instance
// recorded as the one being posed. False when the skeleton gives no box.
bool TakeSkeletonBox(CInstance* instance)
{
    const CSprite* shape = Instance_GetShapeSprite(instance);
    if (shape == nullptr || shape->kind != kSpriteKindSkeleton) return false;
    CSkeletonInstance* skeleton = instance->GetSkeletonInstance();
    if (skeleton == nullptr) return false;
    CInstance* const drawing = CurrentDrawInstance;
    // The global is set just for the skeleton call and restored before either return, so a
    // collision test run in the middle of drawing leaves the drawing instance as it was.
    CurrentDrawInstance = instance;
    int32_t left, top, right, bottom;
    const bool posed = skeleton->GetBoundingBox(&left, &top, &right, &bottom, FrameOf(instance), instance->x,
                                                instance->y, instance->image_xscale, instance->image_yscale,
                                                instance->image_angle);
    CurrentDrawInstance = drawing;
    if (!posed) return false;
    SetBox(instance, left, top, right, bottom);
    // The box is now current, so PrepareBox will not recompute it. Setting precise makes the
    // rectangle, ellipse and line tests carry on past the box to the skeleton when a precise test
    // is asked for.
    instance->bboxDirty = false;
    instance->precise = true;
    return true;
}

// The box every test reads: the skeleton's, else a recomputed dirty one.
void PrepareBox(CInstance* instance)
{
    // The result can be ignored: on success bboxDirty is already clear and the next line does
    // nothing, and on failure an outdated box is recomputed there.
    TakeSkeletonBox(instance);
    if (instance->bboxDirty) Compute_BoundingBox(instance, true);
}

// The four rejections shared by the rectangle, ellipse and line tests:
// false when the rectangle spanned by the two corners misses the box.
bool BoxMeets(const CInstance* instance, float x1, float y1, float x2, float y2)
{
    // The box covers its last pixel fully, so the far edges are compared as exclusive ones: a box
    // of columns 10 to 19 is met at 10.0 and 19.9 but not at 20.0. The 1.0 is added as a double
    // because an edge of INT32_MAX would overflow as an integer and could not be held exactly in a
    // float.
    return std::min(x1, x2) < double(instance->bbox_right) + 1.0 && std::max(x1, x2) >= instance->bbox_left &&
           std::min(y1, y2) < double(instance->bbox_bottom) + 1.0 && std::max(y1, y2) >= instance->bbox_top;
}

bool BoxesMeet(const CInstance* a, const CInstance* b)
{
    // Both edges are inclusive, so columns 0 to 9 meet 9 to 15 but not 10 to 19.
    return !(a->bbox_right < b->bbox_left || b->bbox_right < a->bbox_left || a->bbox_bottom < b->bbox_top ||
             b->bbox_bottom < a->bbox_top);
}

bool HasFrames(const CSprite* sprite)
{
    return sprite != nullptr && sprite->HasFrames();
}

// Sprites compared as rotated quads before their masks.
bool UsesQuad(const CSprite* sprite)
{
    return sprite->precise || sprite->rotatedRectangle;
}

// ------------------------------------------------- rotated quads (SAT) ---

struct SPoint {
    double x, y;
};

// P0 to P3: top-left, top-right, bottom-right, bottom-left.
struct SQuad {
    SPoint p[4];
};

// Builds the sprite box's four corners in room coordinates for the separating-axis tests. The
// angle is negated and the standard rotation applied, which gives the same turn as RotatedBox. The
// right and bottom corners lie one past the last pixel, so two sprites side by side, one ending at
// column 107 and the next starting at 108, share the coordinate 108 and merely touch.
SQuad QuadOf(const CInstance* instance, const CSprite* sprite)
{
    const SScaledBox q = ScaledBoxOf(sprite, instance->image_xscale, instance->image_yscale);
    const double a = -instance->image_angle * kDegreesToRadians;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    const float x = instance->x, y = instance->y;
    auto corner = [&](float u, float v) {
        // Corners are rounded to the nearest integer in both modes, unlike the box edges, which
        // follow RoundForMode.
        return SPoint{double(RoundNearest(x + c * u - s * v)), double(RoundNearest(y + s * u + c * v))};
    };
    return SQuad{{corner(q.xl, q.yt), corner(q.xr, q.yt), corner(q.xr, q.yb), corner(q.xl, q.yb)}};
}

// A direction to project on. NormalOf gives it length 1.
struct SAxis {
    float x, y;
};

// The unit normal of the edge a to b; false for an edge of no length,
// which gives no axis.
bool NormalOf(const SPoint& a, const SPoint& b, SAxis* axis)
{
    const float dx = float(b.x - a.x), dy = float(b.y - a.y);
    const float lengthSquared = dx * dx + dy * dy;
    // A scale of 0 collapses quad edges to a point, and a segment may start and end at the same
    // place. Returning here avoids a division by zero, and callers skip the axis. For an edge from
    // (0, 0) to (10, 0) the normal is (0, 1).
    if (lengthSquared == 0.0f) return false;
    const double inverse = 1.0 / std::sqrt(double(lengthSquared));
    *axis = SAxis{float(-dy * inverse), float(dx * inverse)};
    return true;
}

// The stretch a shape covers along one axis.
struct SInterval {
    float min, max;
};

SInterval Project(const SPoint* points, int32_t count, const SAxis& axis)
{
    // The interval starts inside out, so the first point sets both ends.
    SInterval interval{INFINITY, -INFINITY};
    for (int32_t i = 0; i < count; ++i) {
        const float d = float(points[i].x) * axis.x + float(points[i].y) * axis.y;
        interval.min = std::min(interval.min, d);
        interval.max = std::max(interval.max, d);
    }
    return interval;
}

// The two shapes overlap on the axis (strictly: touching is apart).
bool OverlapOn(const SPoint* a, int32_t countA, const SPoint* b, int32_t countB, const SAxis& axis)
{
    const SInterval first = Project(a, countA, axis);
    const SInterval second = Project(b, countB, axis);
    // Intervals 0 to 10 and 10 to 20 are apart, since 10 > 10 is false. This matches the quads'
    // exclusive far edges.
    return first.max > second.min && first.min < second.max;
}

// The quad's two axes (edges P0->P1 and P1->P2), the other shape's own.
bool SeparatedByQuadAxes(const SQuad& quad, const SPoint* other, int32_t count)
{
    // Two edges are enough because opposite sides of the quad are parallel and would give the same
    // axes again. One axis with a gap proves the shapes apart, while a skipped axis proves
    // nothing.
    for (int32_t edge = 0; edge < 2; ++edge) {
        SAxis axis;
        if (NormalOf(quad.p[edge], quad.p[edge + 1], &axis) && !OverlapOn(quad.p, 4, other, count, axis)) return true;
    }
    return false;
}

bool QuadsOverlap(const SQuad& a, const SQuad& b)
{
    // Both quads must supply their axes: a turned square near the corner of an upright one can
    // overlap it on the upright axes and still be separated along its own.
    return !SeparatedByQuadAxes(a, b.p, 4) && !SeparatedByQuadAxes(b, a.p, 4);
}

bool QuadMeetsSegment(const SQuad& quad, const SPoint& from, const SPoint& to)
{
    const SPoint segment[2] = {from, to};
    if (SeparatedByQuadAxes(quad, segment, 2)) return false;
    SAxis axis;
    // Having passed the quad's axes, a segment of no length is a point inside the quad and counts
    // as a hit. A longer one must also pass its own normal, which catches a slanted segment that
    // slips past a corner.
    return !NormalOf(from, to, &axis) || OverlapOn(quad.p, 4, segment, 2, axis);
}

// ----------------------------------------------------------- ellipses ---

// The integer rectangle of the ellipse test: lrint of the minima and
// maxima.
tagZQRECT IntegerRectangle(float x1, float y1, float x2, float y2)
{
    return tagZQRECT{RoundNearest(std::min(x1, x2)), RoundNearest(std::min(y1, y2)), RoundNearest(std::max(x1, x2)),
                     RoundNearest(std::max(y1, y2))};
}

// Some corner of the instance's box lies inside the ellipse inscribed in
// the rectangle (integer centre and half-axes, truncating divisions).
bool BoxCornerInEllipse(const CInstance* instance, const tagZQRECT& r)
{
    // The sums and differences are widened to 64 bits because two int32 edges can overflow. For a
    // rectangle of 0 to 10 by 0 to 20 the centre is (5, 10) and the half-axes are 5 and 10: corner
    // (8, 16) gives 0.36 + 0.36 and is inside, while (9, 18) gives 0.64 + 0.64 and is outside.
    const int64_t ix = (int64_t(r.right) + r.left) / 2, iy = (int64_t(r.bottom) + r.top) / 2;
    const double hx = double((int64_t(r.right) - r.left) / 2), hy = double((int64_t(r.bottom) - r.top) / 2);
    const int32_t xs[2] = {instance->bbox_left, instance->bbox_right};
    const int32_t ys[2] = {instance->bbox_top, instance->bbox_bottom};
    for (int32_t bx : xs) {
        for (int32_t by : ys) {
            const double u = double(bx - ix) / hx, v = double(by - iy) / hy;
            if (u * u + v * v <= 1.0) return true;
        }
    }
    return false;
}

// ------------------------------------------------------------ instances ---

// The skeleton against another instance: its skeleton, else its sprite's
// mask. first has a skeleton.
bool SkeletonCollision(CInstance* first, CInstance* second, bool precise)
{
    // Both skeletons are posed anew for each test, even when bboxDirty is clear. The recomputation
    // that follows then serves an instance that took no skeleton box.
    TakeSkeletonBox(first);
    TakeSkeletonBox(second);
    if (second->bboxDirty) Compute_BoundingBox(second, true);
    if (first->bboxDirty) Compute_BoundingBox(first, true);
    if (!BoxesMeet(first, second)) return false;
    CSprite* shape = Instance_GetShapeSprite(second);
    if (!HasFrames(shape)) return false;
    if (!precise) return true;
    const CSprite* own = Sprite_Get(first->sprite_index);
    // The box result stands when neither sprite is precise. The first instance is judged by its
    // sprite_index sprite, the second by its shape sprite, which may come from mask_index.
    if ((own == nullptr || !own->precise) && !shape->precise) return true;
    CSkeletonInstance* skeleton = first->skeleton;
    if (second->skeleton != nullptr)
        return skeleton->CollideSkeleton(FrameOf(first), first->x, first->y, first->image_xscale,
                                         first->image_yscale, first->image_angle, second->skeleton, FrameOf(second),
                                         second->x, second->y, second->image_xscale, second->image_yscale,
                                         second->image_angle);
    return skeleton->CollideMask(FrameOf(first), first->x, first->y, first->image_xscale, first->image_yscale,
                                 first->image_angle, shape, BoxOf(second), FrameOf(second), second->x, second->y,
                                 second->image_xscale, second->image_yscale, second->image_angle);
}

bool SpriteCollision(CInstance* self, CInstance* other, bool precise)
{
    if (other->bboxDirty) Compute_BoundingBox(other, true);
    if (self->bboxDirty) Compute_BoundingBox(self, true);
    if (!BoxesMeet(self, other)) return false;
    CSprite* a = Instance_GetShapeSprite(self);
    CSprite* b = Instance_GetShapeSprite(other);
    if (!HasFrames(a) || !HasFrames(b)) return false;
    // If either sprite needs a quad, both are compared as quads, since the axis test needs corners
    // for each side. Otherwise the overlap of the boxes is the answer.
    if (!UsesQuad(a) && !UsesQuad(b)) return true;
    if (!QuadsOverlap(QuadOf(self, a), QuadOf(other, b))) return false;
    // A pair of sprites where neither is precise ends at the quads. One precise sprite is enough
    // to go on to the masks.
    if (!precise || (!a->precise && !b->precise)) return true;
    // The positions are rounded in the same mode as the box edges, so masks and boxes are placed
    // by the same rule.
    return PreciseCollision(a, FrameOf(self), BoxOf(self), RoundForMode(self->x), RoundForMode(self->y),
                            self->image_xscale, self->image_yscale, self->image_angle, b, FrameOf(other),
                            BoxOf(other), RoundForMode(other->x), RoundForMode(other->y), other->image_xscale,
                            other->image_yscale, other->image_angle);
}

} // namespace

CSprite* Instance_GetShapeSprite(const CInstance* instance)
{
    return Sprite_Get(instance->mask_index >= 0 ? instance->mask_index : instance->sprite_index);
}

void Compute_BoundingBox(CInstance* instance, bool updateTree)
{
    CProfileScope profile(kProfileComputeBoundingBox);
    // The old box is taken before anything overwrites it, because the tree update at the end needs
    // it along with the new one.
    const SCollisionBox old{instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom};
    const CSprite* sprite = Instance_GetShapeSprite(instance);
    if (sprite == nullptr) {
        const int32_t x = Truncate(instance->x), y = Truncate(instance->y);
        SetBox(instance, x, y, x, y);
        instance->precise = false;
    } else if (!TakeSkeletonBox(instance)) {
        // A NaN angle is treated as no rotation. Through sine and cosine it would turn every edge
        // into NaN, which saturates to INT32_MIN.
        if (instance->image_angle == 0.0f || std::isnan(instance->image_angle))
            AxisAlignedBox(instance, sprite);
        else
            RotatedBox(instance, sprite);
        instance->precise = sprite->precise;
    }
    instance->bboxDirty = false;
    // This must follow the writing of the new edges, as the call is handed the instance and the
    // old box.
    if (updateTree) Collision_UpdateInstance(instance, old);
}

bool Collision_Instance(CInstance* self, CInstance* other, bool precise)
{
    CProfileScope profile(kProfileCollisionInstance);
    if (self == other || self->marked || other->marked) return false;
    if (self->GetSkeletonInstance() != nullptr) return SkeletonCollision(self, other, precise);
    // SkeletonCollision needs the instance with the skeleton first, so the two are swapped. With
    // skeletons on both sides, self stays first.
    if (other->GetSkeletonInstance() != nullptr) return SkeletonCollision(other, self, precise);
    return SpriteCollision(self, other, precise);
}

// --------------------------------------------------- tests of one shape ---

bool CInstance::CollisionPoint(bool preciseTest, float px, float py)
{
    // The point goes through the box test as a rectangle of no size, so the same edge rules hold.
    PrepareBox(this);
    if (!BoxMeets(this, px, py, px, py) || marked) return false;
    CSprite* sprite = Instance_GetShapeSprite(this);
    if (!HasFrames(sprite)) return false;
    if (!preciseTest || !sprite->precise) return true;
    // The skeleton gets the unrounded position and point, whereas the sprite mask works on whole
    // pixels.
    if (skeleton != nullptr)
        return skeleton->CollidePoint(FrameOf(this), x, y, image_xscale, image_yscale, image_angle, px, py);
    return sprite->PointCollision(FrameOf(this), RoundNearest(x), RoundNearest(y), RoundNearest(px), RoundNearest(py),
                                  image_xscale, image_yscale, image_angle);
}

bool CInstance::CollisionRectangle(bool preciseTest, float x1, float y1, float x2, float y2)
{
    PrepareBox(this);
    if (!BoxMeets(this, x1, y1, x2, y2) || marked) return false;
    // Unlike CollisionPoint, this answers from the box before looking at the sprite. An instance
    // without a shape sprite has precise clear, so a hit on its one-pixel box counts.
    if (!preciseTest || !precise) return true;
    CSprite* sprite = Instance_GetShapeSprite(this);
    if (!HasFrames(sprite)) return false;
    const tagZQRECT r = IntegerRectangle(x1, y1, x2, y2);
    if (skeleton != nullptr)
        return skeleton->CollideRectangle(FrameOf(this), x, y, image_xscale, image_yscale, image_angle, float(r.left),
                                          float(r.top), float(r.right), float(r.bottom));
    return sprite->RectangleCollision(FrameOf(this), BoxOf(this), RoundNearest(x), RoundNearest(y), r, image_xscale,
                                      image_yscale, image_angle);
}

bool CInstance::CollisionEllipse(bool preciseTest, float x1, float y1, float x2, float y2)
{
    PrepareBox(this);
    if (!BoxMeets(this, x1, y1, x2, y2) || marked) return false;
    // An ellipse that rounds to no width or no height is tested as a rectangle, because its
    // half-axis would be 0 and BoxCornerInEllipse divides by it.
    if (RoundNearest(x1) == RoundNearest(x2) || RoundNearest(y1) == RoundNearest(y2))
        return CollisionRectangle(preciseTest, x1, y1, x2, y2);
    const tagZQRECT r = IntegerRectangle(x1, y1, x2, y2);
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    // The box already meets the surrounding rectangle. If it also spans the centre's column or
    // row, it reaches one of the ellipse's axes, so no corner needs checking. Otherwise the box
    // lies diagonally from the centre and its nearest corner decides.
    const bool centreInRange = (bbox_left <= cx && cx <= bbox_right) || (bbox_top <= cy && cy <= bbox_bottom);
    if (!centreInRange && !BoxCornerInEllipse(this, r)) return false;
    if (!preciseTest || !precise) return true;
    CSprite* sprite = Instance_GetShapeSprite(this);
    if (!HasFrames(sprite)) return false;
    if (skeleton != nullptr)
        return skeleton->CollideEllipse(FrameOf(this), x, y, image_xscale, image_yscale, image_angle, r);
    return sprite->EllipseCollision(FrameOf(this), BoxOf(this), RoundNearest(x), RoundNearest(y), r, image_xscale,
                                    image_yscale, image_angle);
}

// The segment is first clipped to the box's columns; the slopes keep the
// +1 in numerator and denominator that the clipping has always used.
bool CInstance::CollisionLine(bool preciseTest, float x1, float y1, float x2, float y2)
{
    PrepareBox(this);
    if (!BoxMeets(this, x1, y1, x2, y2) || marked) return false;
    float xa = x1, ya = y1, xb = x2, yb = y2;
    // The clipping assumes that xa is the left end. Swapping whole points keeps the segment the
    // same.
    if (xb < xa) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    const float left = float(bbox_left), right = float(double(bbox_right) + 1.0);
    if (xa < left) {
        // With the box's left edge at 10, a segment from (0, 0) to (20, 20) gives 0 + 10 * 21 /
        // 21, so it enters at y = 10. As xb is not less than xa, the divisor is at least 1 and a
        // vertical segment causes no division by zero.
        ya = ya + (left - xa) * (yb + 1.0f - ya) / (1.0f + xb - xa);
        xa = left;
    }
    if (xb > right) {
        // This works from the end already moved by the left clip, so the order of the two clips
        // affects the result.
        yb = yb + (right - xb) * (yb + 1.0f - ya) / (xb + 1.0f - xa);
        xb = right;
    }
    const float bottom = float(double(bbox_bottom) + 1.0);
    // The whole segment may cross the box's rows outside its columns. After clipping, both ends
    // above or both below means a miss.
    if ((ya < bbox_top && yb < bbox_top) || (ya >= bottom && yb >= bottom)) return false;
    CSprite* sprite = Instance_GetShapeSprite(this);
    if (!HasFrames(sprite)) return false;
    // The quad is tested against the clipped segment. One running exactly along a side of the quad
    // merely touches it and is a miss.
    if (UsesQuad(sprite) && !QuadMeetsSegment(QuadOf(this, sprite), SPoint{xa, ya}, SPoint{xb, yb})) return false;
    if (!preciseTest || !precise) return true;
    if (skeleton != nullptr)
        return skeleton->CollideLine(FrameOf(this), x, y, image_xscale, image_yscale, image_angle, xa, ya, xb, yb);
    return sprite->LineCollision(FrameOf(this), BoxOf(this), RoundNearest(x), RoundNearest(y), RoundNearest(xa),
                                 RoundNearest(ya), RoundNearest(xb), RoundNearest(yb), image_xscale, image_yscale,
                                 image_angle);
}
