// Skeleton bounds: the half-open even-odd point rule, segments that touch an
// edge at an end point, the box's segment test with a vertical segment, an
// empty skeleton's box, slot order over draw order, and polygons reused
// across updates.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoundingBoxAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonBounds.h"
#include "Animation/Runtime/Slot.h"
#include "SkeletonBuild.h"

namespace {

// The square (0, 0) (10, 0) (10, 10) (0, 10), y growing downward.
struct SSquare {
    Polygon* polygon = Polygon_Create(8);
    SSquare()
    {
        const float points[8] = {0, 0, 10, 0, 10, 10, 0, 10};
        for (int32_t i = 0; i < 8; ++i) polygon->vertices[i] = points[i];
        polygon->count = 8;
    }
    ~SSquare() { Polygon_Dispose(polygon); }
};

SWrittenAttachment Box(const std::string& key, std::vector<float> vertices)
{
    SWrittenAttachment a;
    a.key = key;
    a.type = "boundingbox";
    a.vertexCount = int(vertices.size() / 2);
    a.vertices = std::move(vertices);
    return a;
}

// Two overlapping boxes on slots "low" and "high" of one root bone; with
// `boxes` false the slots show nothing.
SWrittenSkeleton TwoBoxes(bool boxes)
{
    SWrittenSkeleton s;
    s.bones = {SWrittenBone{"root"}};
    s.slots = {{"low", "root", "", boxes ? "a" : ""}, {"high", "root", "", boxes ? "b" : ""}};
    s.skins = {{"default",
                {{"low", {Box("a", {0, 0, 10, 0, 10, 10, 0, 10})}},
                 {"high", {Box("b", {5, 0, 20, 0, 20, 10, 5, 10})}}}}};
    return s;
}

}  // namespace

TEST(SkeletonBounds, PointsFollowTheHalfOpenRule)
{
    SSquare square;
    const struct {
        float x, y;
        int32_t inside;
    } cases[] = {
        {5, 5, 1},   {5, 0, 0},   {5, 10, 1}, {0, 0, 0},  {10, 10, 1}, {0, 10, 0},
        {0, 5, 0},   {10, 5, 1},  {-1, 5, 0}, {5, 11, 0}, {9.99f, 0.01f, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Polygon_ContainsPoint(square.polygon, c.x, c.y), c.inside) << c.x << ", " << c.y;
}

TEST(SkeletonBounds, SegmentsTouchingAnEdgeIntersect)
{
    SSquare square;
    const struct {
        float x1, y1, x2, y2;
        int32_t meets;
    } cases[] = {
        {10, 5, 20, 5, 1},   // the end point on the right edge
        {11, 5, 20, 5, 0},   // short of it
        {-5, -5, 0, 0, 1},   // the end point on a vertex
        {2, 2, 8, 8, 0},     // wholly inside: no edge crossed
        {-5, 5, 15, 5, 1},   // straight through
        {-5, 12, 15, 12, 0}, // below
    };
    for (const auto& c : cases)
        EXPECT_EQ(Polygon_IntersectsSegment(square.polygon, c.x1, c.y1, c.x2, c.y2), c.meets)
            << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
}

TEST(SkeletonBounds, BoxSegmentTestFindsAVerticalSegmentThroughTheHorizontalEdges)
{
    SkeletonBounds* bounds = SkeletonBounds_Create();
    bounds->minX = 0;
    bounds->minY = 0;
    bounds->maxX = 10;
    bounds->maxY = 10;
    EXPECT_TRUE(SkeletonBounds_AabbIntersectsSegment(bounds, 5, -5, 5, 15));
    EXPECT_FALSE(SkeletonBounds_AabbIntersectsSegment(bounds, 0, -5, 0, 15)) << "on the left edge: both ends at minX";
    EXPECT_FALSE(SkeletonBounds_AabbIntersectsSegment(bounds, 12, -5, 12, 15));
    EXPECT_TRUE(SkeletonBounds_AabbIntersectsSegment(bounds, -5, 5, 15, 6));
    EXPECT_TRUE(SkeletonBounds_AabbContainsPoint(bounds, 10, 0)) << "the box's test is closed";
    SkeletonBounds_Dispose(bounds);
}

// A line that enters through one edge and leaves through the opposite
// corner crosses no other edge inside its span: only that edge's intercept
// finds it. One such segment for each edge of the box (0, 0) to (10, 10),
// and two that pass the quick rejection but only touch or pass a corner.
TEST(SkeletonBounds, BoxSegmentTestFindsASegmentThroughEachEdgeAlone)
{
    SkeletonBounds* bounds = SkeletonBounds_Create();
    bounds->minX = 0;
    bounds->minY = 0;
    bounds->maxX = 10;
    bounds->maxY = 10;
    const struct {
        const char* edge;
        float x1, y1, x2, y2;
        int32_t meets;
    } cases[] = {
        {"left", -2, 4, 12, 11, 1},     // through (0, 5) and the corner (10, 10)
        {"right", -2, -1, 12, 6, 1},    // through the corner (0, 0) and (10, 5)
        {"top", 4, -2, 11, 12, 1},      // through (5, 0) and the corner (10, 10)
        {"bottom", -1, -2, 6, 12, 1},   // through the corner (0, 0) and (5, 10)
        {"the corner (0, 10) only", -2, 8, 4, 14, 0},
        {"past the corner (10, 0)", 8, -3, 14, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkeletonBounds_AabbIntersectsSegment(bounds, c.x1, c.y1, c.x2, c.y2), c.meets) << c.edge;
    SkeletonBounds_Dispose(bounds);
}

TEST(SkeletonBounds, NoBoxesGiveAnEmptyBoxAndNoHits)
{
    CTestSkeleton s(TwoBoxes(false));
    ASSERT_NE(s.skeleton, nullptr);
    Skeleton_UpdateWorldTransform(s.skeleton);
    SkeletonBounds* bounds = SkeletonBounds_Create();
    SkeletonBounds_Update(bounds, s.skeleton, 1);
    EXPECT_EQ(bounds->count, 0);
    EXPECT_EQ(bounds->minX, 2147483648.0f);
    EXPECT_EQ(bounds->minY, 2147483648.0f);
    EXPECT_EQ(bounds->maxX, -2147483648.0f);
    EXPECT_EQ(bounds->maxY, -2147483648.0f);
    EXPECT_FALSE(SkeletonBounds_AabbContainsPoint(bounds, 0, 0));
    EXPECT_EQ(SkeletonBounds_ContainsPoint(bounds, 0, 0), nullptr);
    EXPECT_EQ(SkeletonBounds_IntersectsSegment(bounds, -1e6f, -1e6f, 1e6f, 1e6f), nullptr);
    SkeletonBounds_Dispose(bounds);
}

// The draw order is turned round: the boxes still come in slot order, and
// an update in the steady state keeps its polygons.
TEST(SkeletonBounds, TheLowestSlotWinsAndPolygonsAreReused)
{
    Bone_SetYDown(0);
    CTestSkeleton s(TwoBoxes(true));
    ASSERT_NE(s.skeleton, nullptr);
    std::swap(s.skeleton->drawOrder[0], s.skeleton->drawOrder[1]);
    s.skeleton->x = 100;
    Skeleton_UpdateWorldTransform(s.skeleton);
    SkeletonBounds* bounds = SkeletonBounds_Create();
    SkeletonBounds_Update(bounds, s.skeleton, 1);
    ASSERT_EQ(bounds->count, 2);
    const Attachment* low = s.skeleton->slots[0]->attachment;
    EXPECT_EQ(SkeletonBounds_ContainsPoint(bounds, 107, 5), low);
    EXPECT_EQ(SkeletonBounds_ContainsPoint(bounds, 115, 5), s.skeleton->slots[1]->attachment);
    EXPECT_EQ(SkeletonBounds_IntersectsSegment(bounds, 107, -5, 107, 15), low);
    EXPECT_EQ(bounds->minX, 100.0f);
    EXPECT_EQ(bounds->maxX, 120.0f);
    EXPECT_EQ(SkeletonBounds_GetPolygon(bounds, static_cast<const BoundingBoxAttachment*>(low)), bounds->polygons[0]);

    Polygon* first = bounds->polygons[0];
    SkeletonBounds_Update(bounds, s.skeleton, 1);
    EXPECT_EQ(bounds->polygons[0], first);
    Slot_SetAttachment(s.skeleton->slots[0], nullptr);
    SkeletonBounds_Update(bounds, s.skeleton, 1);
    EXPECT_EQ(bounds->count, 1);
    EXPECT_EQ(SkeletonBounds_GetPolygon(bounds, static_cast<const BoundingBoxAttachment*>(low)), nullptr);
    SkeletonBounds_Dispose(bounds);
}
