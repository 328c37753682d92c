/*
 * Collects the bounding box attachments a skeleton currently shows as world-space polygons and
 * answers point and segment queries on them. SkeletonBounds_Update has to run first and again
 * after a change of pose, since queries read the stored vertices. Entry i of the box table belongs
 * to entry i of the polygon table, and polygons are kept between updates to reuse their memory.
 * The enclosing box offers a cheap first test, which the caller combines with the exact polygon
 * tests.
 */
#include "Animation/Runtime/SkeletonBounds.h"

#include "Animation/Runtime/BoundingBoxAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/SkeletonBounds";

// The single-precision values of the largest and smallest 32-bit integers:
// a box that holds nothing.
constexpr float kEmptyMin = 2147483648.0f;
// With the minimum above the maximum, the first vertex inside this range replaces both, and until
// then no point lies in the box.
constexpr float kEmptyMax = -2147483648.0f;

// Accepts the ends in either order and counts them as inside: 2 lies between 3 and 1. Infinite or
// NaN values fail against finite ends, which Polygon_IntersectsSegment relies on.
bool Between(float value, float a, float b) { return a <= b ? a <= value && value <= b : b <= value && value <= a; }

// Both tables at least `slots` long; polygons move to the new table.
bool Grow(SkeletonBounds* self, int32_t slots)
{
    if (self->capacity >= slots) return true;
    BoundingBoxAttachment** boxes = SKELETAL_TABLE(BoundingBoxAttachment*, slots);
    Polygon** polygons = SKELETAL_TABLE(Polygon*, slots);
    // If either table is missing, both new ones are released and the old pair stays in use.
    if (boxes == nullptr || polygons == nullptr) {
        Skeletal_Free(boxes);
        Skeletal_Free(polygons);
        return false;
    }
    // Box pointers are not copied, because the update that called this refills them from index 0.
    // Places beyond the old capacity must be null for PolygonFor.
    for (int32_t i = 0; i < self->capacity; ++i) polygons[i] = self->polygons[i];
    Skeletal_Free(self->boundingBoxes);
    Skeletal_Free(self->polygons);
    self->boundingBoxes = boxes;
    self->polygons = polygons;
    self->capacity = slots;
    return true;
}

// Polygon `index` with room for `floats`, reused when it has it.
Polygon* PolygonFor(SkeletonBounds* self, int32_t index, int32_t floats)
{
    Polygon* polygon = self->polygons[index];
    // Room is counted in floats, so four corners need 8.
    if (polygon == nullptr || polygon->capacity < floats) {
        Polygon_Dispose(polygon);
        polygon = Polygon_Create(floats);
        // Stored even when null, so that the table does not keep a pointer to the polygon just
        // disposed of.
        self->polygons[index] = polygon;
    }
    return polygon;
}

void Enclose(SkeletonBounds* self, const Polygon* polygon)
{
    // Steps by x, y pairs; a leftover single float is ignored.
    for (int32_t i = 0; i + 1 < polygon->count; i += 2) {
        const float x = polygon->vertices[i], y = polygon->vertices[i + 1];
        if (x < self->minX) self->minX = x;
        if (y < self->minY) self->minY = y;
        if (x > self->maxX) self->maxX = x;
        if (y > self->maxY) self->maxY = y;
    }
}

}  // namespace

SkeletonBounds* SkeletonBounds_Create()
{
    return SKELETAL_NEW(SkeletonBounds);
}

void SkeletonBounds_Dispose(SkeletonBounds* self)
{
    if (self == nullptr) return;
    // Goes up to the capacity, not the count, because polygons from earlier, fuller updates are
    // still kept there. The attachments are borrowed.
    for (int32_t i = 0; i < self->capacity; ++i) Polygon_Dispose(self->polygons[i]);
    Skeletal_Free(self->polygons);
    Skeletal_Free(self->boundingBoxes);
    Skeletal_Free(self);
}

void SkeletonBounds_Update(SkeletonBounds* self, Skeleton* skeleton, int32_t updateAabb)
{
    // Reset before anything can fail. When updateAabb is 0 the box stays empty, whatever polygons
    // are collected.
    self->minX = self->minY = kEmptyMin;
    self->maxX = self->maxY = kEmptyMax;
    self->count = 0;
    if (!Grow(self, skeleton->slotsCount)) return;
    for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
        Slot* slot = skeleton->slots[i];
        if (slot->attachment == nullptr || slot->attachment->type != ATTACHMENT_BOUNDING_BOX) continue;
        auto* box = static_cast<BoundingBoxAttachment*>(slot->attachment);
        // Entries are packed: with boxes on slots 1 and 2 only, they become entries 0 and 1. The
        // count never exceeds the slot index, so it stays within the grown tables.
        Polygon* polygon = PolygonFor(self, self->count, box->worldVerticesLength);
        if (polygon == nullptr) return;
        self->boundingBoxes[self->count] = box;
        polygon->count = box->worldVerticesLength;
        BoundingBoxAttachment_ComputeWorldVertices(box, slot, polygon->vertices);
        if (updateAabb) Enclose(self, polygon);
        // Counted once both tables are filled, so an early return leaves the finished entries
        // usable.
        self->count += 1;
    }
}

int32_t SkeletonBounds_AabbContainsPoint(const SkeletonBounds* self, float x, float y)
{
    return x >= self->minX && x <= self->maxX && y >= self->minY && y <= self->maxY;
}

int32_t SkeletonBounds_AabbIntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2, float y2)
{
    const float minX = self->minX, minY = self->minY, maxX = self->maxX, maxY = self->maxY;
    // Both ends on or beyond the same side means no hit. This also rules out segments that stop
    // short of the box, so the rest can test the endless line.
    if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
        (y1 >= maxY && y2 >= maxY))
        return 0;
    // For a box from 0 to 10 and a segment from (-2, 4) to (4, 16), m is 2 and the line meets x =
    // 0 at y = 8, a hit. A vertical segment makes m infinite: the y tests fail and the x tests
    // yield x1.
    const float m = (y2 - y1) / (x2 - x1);
    float y = m * (minX - x1) + y1;
    if (y > minY && y < maxY) return 1;
    y = m * (maxX - x1) + y1;
    if (y > minY && y < maxY) return 1;
    float x = (minY - y1) / m + x1;
    if (x > minX && x < maxX) return 1;
    x = (maxY - y1) / m + x1;
    return x > minX && x < maxX;
}

int32_t SkeletonBounds_AabbIntersectsSkeleton(const SkeletonBounds* self, const SkeletonBounds* other)
{
    // Strict comparisons: boxes that merely touch do not intersect, while a point on the edge does
    // count in SkeletonBounds_AabbContainsPoint.
    return self->minX < other->maxX && self->maxX > other->minX && self->minY < other->maxY &&
           self->maxY > other->minY;
}

BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* self, float x, float y)
{
    // The first match in slot order wins, not in draw order. The enclosing box is not consulted.
    for (int32_t i = 0; i < self->count; ++i)
        if (Polygon_ContainsPoint(self->polygons[i], x, y)) return self->boundingBoxes[i];
    return nullptr;
}

BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2,
                                                        float y2)
{
    for (int32_t i = 0; i < self->count; ++i)
        if (Polygon_IntersectsSegment(self->polygons[i], x1, y1, x2, y2)) return self->boundingBoxes[i];
    return nullptr;
}

// Matches by pointer and returns a borrowed polygon, which the next update may overwrite or
// dispose of.
Polygon* SkeletonBounds_GetPolygon(const SkeletonBounds* self, const BoundingBoxAttachment* boundingBox)
{
    for (int32_t i = 0; i < self->count; ++i)
        if (self->boundingBoxes[i] == boundingBox) return self->polygons[i];
    return nullptr;
}

// ------------------------------------------------------------- polygons

Polygon* Polygon_Create(int32_t capacity)
{
    Polygon* self = SKELETAL_NEW(Polygon);
    if (self == nullptr) return nullptr;
    self->capacity = capacity;
    // A capacity of zero is valid and has no vertex table.
    self->vertices = capacity > 0 ? SKELETAL_TABLE(float, capacity) : nullptr;
    if (capacity > 0 && self->vertices == nullptr) {
        Skeletal_Free(self);
        return nullptr;
    }
    return self;
}

// Accepts null, as unused places in the polygon table are passed in too.
void Polygon_Dispose(Polygon* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->vertices);
    Skeletal_Free(self);
}

int32_t Polygon_ContainsPoint(const Polygon* self, float x, float y)
{
    const float* v = self->vertices;
    const int32_t n = self->count & ~1;
    if (n == 0) return 0;
    int32_t inside = 0;
    // Starting at the last vertex makes the first round test the closing edge.
    int32_t prev = n - 2;
    for (int32_t i = 0; i < n; i += 2) {
        const float vx = v[i], vy = v[i + 1], px = v[prev], py = v[prev + 1];
        // Counts edges crossed to the left of the point; an odd number means inside. The one-sided
        // comparison counts a shared corner once and excludes horizontal edges, so the division is
        // not by zero. In a square from 0 to 4, point (1, 2) has the edge at x = 0 on its left and
        // the one at 4 not, so it is inside.
        if (((vy < y && py >= y) || (py < y && vy >= y)) && vx + (px - vx) * ((y - vy) / (py - vy)) < x)
            inside = !inside;
        prev = i;
    }
    return inside;
}

int32_t Polygon_IntersectsSegment(const Polygon* self, float x1, float y1, float x2, float y2)
{
    const float* v = self->vertices;
    const int32_t n = self->count & ~1;
    if (n == 0) return 0;
    const float w12 = x1 - x2, h12 = y1 - y2, det1 = x1 * y2 - y1 * x2;
    float x3 = v[n - 2], y3 = v[n - 1];
    for (int32_t i = 0; i < n; i += 2) {
        const float x4 = v[i], y4 = v[i + 1];
        const float det2 = x3 * y4 - y3 * x4, w34 = x3 - x4, h34 = y3 - y4;
        const float det3 = w12 * h34 - h12 * w34;
        // Parallel lines make det3 zero, and the quotient then fails Between. Segment (0, 0) to
        // (4, 4) against edge (0, 4) to (4, 0) gives -64 / -32 = 2. A segment wholly inside
        // crosses no edge and yields 0.
        const float x = (det1 * w34 - w12 * det2) / det3;
        if (Between(x, x3, x4) && Between(x, x1, x2)) {
            const float y = (det1 * h34 - h12 * det2) / det3;
            if (Between(y, y3, y4) && Between(y, y1, y2)) return 1;
        }
        x3 = x4;
        y3 = y4;
    }
    return 0;
}
