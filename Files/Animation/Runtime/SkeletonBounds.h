// The bounding-box attachments a posed skeleton shows, as world-space
// polygons with the axis-aligned box around them, and the point and
// segment tests against them.
//
// An update allocates only when a box has more vertices, or the skeleton
// more slots, than any update before: polygons past `count` stay allocated
// for the next update.
#pragma once

#include <cstdint>

struct BoundingBoxAttachment;
struct Skeleton;

struct Polygon {
    float* vertices;  // x, y of each point in turn
    int32_t count;     // floats in use
    int32_t capacity;  // floats allocated
};

struct SkeletonBounds {
    int32_t count;  // bounding boxes found by the last update
    BoundingBoxAttachment** boundingBoxes;  // borrowed, in slot order
    Polygon** polygons;  // polygon i belongs to box i; owned
    float minX, minY, maxX, maxY;
    int32_t capacity;  // length of both tables
};

SkeletonBounds* SkeletonBounds_Create();
void SkeletonBounds_Dispose(SkeletonBounds* self);
// The boxes the slots show (slot order, not draw order) in world space;
// with updateAabb the box around them. Without any box the box stays at
// 2147483648 .. -2147483648, so nothing is inside it.
void SkeletonBounds_Update(SkeletonBounds* self, Skeleton* skeleton, int32_t updateAabb);

int32_t SkeletonBounds_AabbContainsPoint(const SkeletonBounds* self, float x, float y);
int32_t SkeletonBounds_AabbIntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2, float y2);
int32_t SkeletonBounds_AabbIntersectsSkeleton(const SkeletonBounds* self, const SkeletonBounds* other);
// The first box, in table order, whose polygon holds the point or is
// touched by the segment; none without one.
BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* self, float x, float y);
BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2,
                                                        float y2);
// The polygon of a box among the first `count`; none for another.
Polygon* SkeletonBounds_GetPolygon(const SkeletonBounds* self, const BoundingBoxAttachment* boundingBox);

Polygon* Polygon_Create(int32_t capacity);
void Polygon_Dispose(Polygon* self);
// Even-odd rule with half-open edges: an edge counts for y when
// vy < y <= py or py < y <= vy.
int32_t Polygon_ContainsPoint(const Polygon* self, float x, float y);
// Some edge meets the segment, end points included.
int32_t Polygon_IntersectsSegment(const Polygon* self, float x1, float y1, float x2, float y2);
