/*
 * Checks the bounding boxes and collision tests of instances, in bulk against an external model
 * and by hand-worked cases. Random placements are turned into lines of text for the model and into
 * live instances for the code under test, and the two sets of answers must agree in both box
 * modes. The remaining tests each build a few instances through the fixture's helper and probe one
 * rule: edge rounding, mask choice, touching edges, rotation, marking, odd shapes or skeletons.
 * The mode lives in two globals that the box computation reads, so it has to be set before a box
 * is computed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Animation/SkeletonAnimation_Class.h"
#include "support/SkeletonTestSprite.h"
#include "Base/Instance.h"
#include "Room/InstanceGeometry.h"
#include "InstanceTestSupport.h"
#include "Room/Room_Draw.h"

namespace {

std::vector<int32_t> BoxOf(const CInstance* instance)
{
    return {instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom};
}

// Truncation needs the tree enabled and box rounding off. Both flags are written each time, so
// nothing is left over from an earlier mode.
void SetMode(bool truncation)
{
    CollisionTreeEnabled = truncation;
    CollisionRoundBBox = false;
}

// The hexadecimal form carries the float's exact bits to the model, where a short decimal could
// round to a neighbour and shift an edge or a tie. The leading blank separates the numbers on the
// line.
std::string Hex(float value)
{
    char text[64];
    snprintf(text, sizeof text, " %a", double(value));
    return text;
}

// A random placement of a random box-only sprite, and a point, a
// rectangle, an ellipse and a segment around it.
struct SPlacement {
    tagZQRECT box;
    // Kind 0 sets neither of the sprite's collision flags, 1 sets the precise flag, and 2 the flag
    // under which rotated shapes are compared as quads.
    int32_t xorigin, yorigin, kind;
    float x, y, xscale, yscale, angle;
    // Laid out as the point in 0-1, then the rectangle in 2-5, the ellipse in 6-9 and the segment
    // in 10-13, the last three as x1, y1, x2, y2.
    float shapes[14];

    // One input line for the model: seven integers, five placement floats, then the fourteen shape
    // floats. The model reads by position, so a change of order here has to be made there too.
    std::string Line() const
    {
        std::string line = std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                           std::to_string(box.right) + " " + std::to_string(box.bottom) + " " +
                           std::to_string(xorigin) + " " + std::to_string(yorigin) + " " + std::to_string(kind);
        for (float v : {x, y, xscale, yscale, angle}) line += Hex(v);
        for (float v : shapes) line += Hex(v);
        return line + "\n";
    }
};

std::vector<SPlacement> RandomPlacements(int32_t count)
{
    // The fixed seed makes a failing placement repeatable. All draws share this generator, so
    // adding, removing or moving one changes every value after it. The standard leaves the
    // distributions' algorithms open, so another library may give other placements; the model
    // still agrees, as it gets the values themselves.
    std::mt19937 random(20240611u);
    auto integer = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    // A quarter of the values fall on whole and half pixels, where edges,
    // ties and strict comparisons decide.
    auto uniform = [&](float lo, float hi) {
        const float v = std::uniform_real_distribution<float>(lo, hi)(random);
        const int32_t grid = integer(0, 7);
        // One value in eight is rounded to a whole number and one in eight to a half: 3.3 becomes
        // 3 or, by way of 6.6 and 7, 3.5.
        return grid == 0 ? std::round(v) : grid == 1 ? std::round(v * 2.0f) * 0.5f : v;
    };
    const float special[] = {90.0f, 180.0f, -90.0f, 45.0f};
    std::vector<SPlacement> placements;
    for (int32_t i = 0; i < count; ++i) {
        SPlacement p{};
        p.box.left = integer(0, 20);
        p.box.top = integer(0, 20);
        // Edges are inclusive, so an added 0 still leaves a box one pixel wide.
        p.box.right = p.box.left + integer(0, 40);
        p.box.bottom = p.box.top + integer(0, 40);
        p.xorigin = integer(-5, p.box.right + 5);
        p.yorigin = integer(-5, p.box.bottom + 5);
        p.kind = integer(0, 2);
        p.x = uniform(0.0f, 160.0f);
        p.y = uniform(0.0f, 160.0f);
        // Half the placements are mirrored in x and a quarter in y. A scale below 0.5 that is
        // rounded to a whole number becomes 0, so flattened shapes occur as well.
        p.xscale = uniform(0.25f, 3.0f) * (integer(0, 1) != 0 ? -1.0f : 1.0f);
        p.yscale = uniform(0.25f, 3.0f) * (integer(0, 3) == 0 ? -1.0f : 1.0f);
        const int32_t angleKind = integer(0, 9);
        // Three in ten are unrotated, one in ten takes a right or half-right angle, and six in ten
        // turn freely.
        p.angle = angleKind < 3 ? 0.0f : angleKind == 3 ? special[integer(0, 3)] : uniform(-360.0f, 360.0f);
        for (float& v : p.shapes) v = uniform(-20.0f, 180.0f);
        // Points and rectangles near the instance meet it often enough.
        p.shapes[0] = p.x + uniform(-30.0f, 30.0f);
        p.shapes[1] = p.y + uniform(-30.0f, 30.0f);
        placements.push_back(p);
    }
    return placements;
}

} // namespace

class InstanceGeometryTest : public CInstanceWorld {
protected:
    // An instance of an object whose sprite is the given box.
    CInstance* Place(const tagZQRECT& box, float x, float y, int32_t kind = 0, int32_t xorigin = 0,
                     int32_t yorigin = 0)
    {
        // The fourth argument is the frame count. One frame is needed, as a shape with none fails
        // the tests that reach it.
        const int32_t sprite = AddSprite(box, xorigin, yorigin, 1, kind == 1, kind == 2);
        return Make(AddObject(sprite), x, y);
    }
};

// ------------------------------------------------------ against the model ---

TEST_F(InstanceGeometryTest, BoxesAndTestsMatchTheFloat32Model)
{
    const std::vector<SPlacement> placements = RandomPlacements(1000);
    std::string input;
    for (const SPlacement& p : placements) input += p.Line();
    // Each placement gives one row of 18 numbers: four box edges and five test results for
    // rounding, then the same nine for truncation.
    const auto model = Oracle_RunModel("instance_geometry.py", input);
    ASSERT_EQ(model.size(), placements.size());

    std::vector<CInstance*> instances;
    for (const SPlacement& p : placements) {
        CInstance* instance = Place(p.box, p.x, p.y, p.kind, p.xorigin, p.yorigin);
        instance->image_xscale = p.xscale;
        instance->image_yscale = p.yscale;
        instance->image_angle = p.angle;
        instances.push_back(instance);
    }
    int32_t hits[5] = {}, misses[5] = {};
    for (int32_t mode = 0; mode < 2; ++mode) {
        SetMode(mode == 1);
        // Changing the mode marks no box as dirty, so all are recomputed here. This has to finish
        // before the checks, because each instance is also tested against the next one in the
        // list.
        for (CInstance* instance : instances) Compute_BoundingBox(instance, false);
        for (size_t i = 0; i < placements.size(); ++i) {
            const SPlacement& p = placements[i];
            CInstance* instance = instances[i];
            const std::vector<double>& want = model[i];
            // The start of this mode's nine numbers. In truncation mode the line result, test 3,
            // is at 9 + 4 + 3 = 16.
            const size_t at = mode * 9;
            const std::string where = std::string(mode == 1 ? "truncation" : "rounding") + " placement " +
                                      std::to_string(i) + ":" + p.Line();
            EXPECT_EQ(BoxOf(instance), (std::vector<int32_t>{int32_t(want[at]), int32_t(want[at + 1]),
                                                             int32_t(want[at + 2]), int32_t(want[at + 3])}))
                << where;
            const float* s = p.shapes;
            // Kept in the order of the model's result columns and of the names below. The last
            // instance has no successor, so its pair result is false and the model must give 0
            // there.
            const bool got[5] = {
                instance->CollisionPoint(false, s[0], s[1]),
                instance->CollisionRectangle(false, s[2], s[3], s[4], s[5]),
                instance->CollisionEllipse(false, s[6], s[7], s[8], s[9]),
                instance->CollisionLine(false, s[10], s[11], s[12], s[13]),
                i + 1 < instances.size() && Collision_Instance(instance, instances[i + 1], false),
            };
            const char* names[5] = {"point", "rectangle", "ellipse", "line", "instance"};
            for (int32_t t = 0; t < 5; ++t) {
                EXPECT_EQ(got[t], want[at + 4 + t] != 0.0) << names[t] << " test, " << where;
                (got[t] ? hits : misses)[t]++;
            }
        }
    }
    // Each test yields 2000 results over the two modes. These limits catch a change to the random
    // ranges that would let nearly everything hit or nearly everything miss.
    for (int32_t t = 0; t < 5; ++t) {
        EXPECT_GT(hits[t], 100) << "test " << t << " rarely meets: the cases prove little";
        EXPECT_GT(misses[t], 100) << "test " << t << " rarely misses: the cases prove little";
    }
}

// ------------------------------------------------------------- the box ---

TEST_F(InstanceGeometryTest, BoxEdgesRoundOrTruncateByMode)
{
    // Rounded ties go to the even number: 10.5 gives 10 but 11.5 gives 12. Truncation goes towards
    // zero, so -10.6 gives -10. In each row the right edge stays 31 from the left one.
    const struct {
        float x;
        bool truncation;
        int32_t left, right;
    } cases[] = {{10.4f, false, 10, 41}, {10.6f, false, 11, 42}, {10.4f, true, 10, 41}, {10.6f, true, 10, 41},
                 {10.5f, false, 10, 41}, {11.5f, false, 12, 43}, {-10.6f, true, -10, 21}, {-10.6f, false, -11, 20}};
    for (const auto& c : cases) {
        SetMode(c.truncation);
        CInstance* instance = Place({0, 0, 31, 31}, c.x, 0.0f);
        Compute_BoundingBox(instance, false);
        EXPECT_EQ(instance->bbox_left, c.left) << c.x << (c.truncation ? " truncated" : " rounded");
        EXPECT_EQ(instance->bbox_right, c.right) << c.x << (c.truncation ? " truncated" : " rounded");
        EXPECT_EQ(instance->bbox_top, 0);
        EXPECT_EQ(instance->bbox_bottom, 31);
        EXPECT_FALSE(instance->bboxDirty);
    }
    // The tree alone truncates; with CollisionRoundBBox it rounds again.
    CollisionTreeEnabled = true;
    // With both flags on, 10.6 gives 11 as in plain rounding, not the truncated 10.
    CollisionRoundBBox = true;
    CInstance* rounded = Place({0, 0, 31, 31}, 10.6f, 0.0f);
    Compute_BoundingBox(rounded, true);
    EXPECT_EQ(rounded->bbox_left, 11);
}

TEST_F(InstanceGeometryTest, BoxFollowsScaleMirrorAndRotation)
{
    // The origin (4, 6) lands on (100, 50), so the left edge is 100 + 2 - 4 = 98. The right edge
    // counts the whole last pixel: 100 + 10 - 4 = 106, less 1 for the inclusive edge, is 105.
    CInstance* instance = Place({2, 4, 9, 11}, 100.0f, 50.0f, 0, 4, 6);
    Compute_BoundingBox(instance, false);
    EXPECT_EQ(BoxOf(instance), (std::vector<int32_t>{98, 48, 105, 55}));
    instance->SetImageXScale(-1.0f);
    Compute_BoundingBox(instance, false);
    // Mirroring swaps the sides: the far edge 10 goes to 100 - 6 = 94 and the near edge 2 to 100 +
    // 2 = 102, less 1.
    EXPECT_EQ(BoxOf(instance), (std::vector<int32_t>{94, 48, 101, 55})) << "mirrored around the origin, same width";
    instance->SetImageXScale(2.0f);
    instance->SetImageYScale(0.5f);
    Compute_BoundingBox(instance, false);
    // In x, 100 - 2 * 2 = 96 and 100 + 2 * 6 - 1 = 111. In y, 50 - 1 = 49 and 50 + 3 - 1 = 52.
    EXPECT_EQ(BoxOf(instance), (std::vector<int32_t>{96, 49, 111, 52}));
    instance->SetImageXScale(1.0f);
    instance->SetImageYScale(1.0f);
    instance->SetImageAngle(90.0f);
    Compute_BoundingBox(instance, false);
    // The box reaches 6 to the right of the origin and 2 to the left. Turned, that is 6 up and 2
    // down: 50 - 6 = 44 and 50 + 2 - 1 = 51.
    EXPECT_EQ(BoxOf(instance), (std::vector<int32_t>{98, 44, 105, 51})) << "a quarter turn takes the right side up";
    instance->image_angle = std::numeric_limits<float>::quiet_NaN();
    Compute_BoundingBox(instance, false);
    EXPECT_EQ(BoxOf(instance), (std::vector<int32_t>{98, 48, 105, 55})) << "a NaN angle counts as 0";
}

TEST_F(InstanceGeometryTest, MaskIndexGivesTheShape)
{
    const int32_t big = AddSprite({0, 0, 63, 63});
    const int32_t small = AddSprite({0, 0, 3, 3}, 0, 0, 1, true);
    // The object's last argument is its mask, which takes the place of the 64-pixel sprite as the
    // shape.
    CInstance* instance = Make(AddObject(big, 0, kObjectFlagVisible, small), 0.0f, 0.0f);
    Compute_BoundingBox(instance, false);
    EXPECT_EQ(instance->bbox_right, 3);
    EXPECT_TRUE(instance->precise) << "precise follows the shape sprite";
    // With -1 the object's own sprite is the shape again, so (40, 40), far outside the small mask,
    // is now inside.
    instance->SetMaskIndex(-1);
    EXPECT_TRUE(instance->CollisionPoint(false, 40.0f, 40.0f)) << "the dirty box is recomputed by the test";
    EXPECT_FALSE(instance->precise);
    instance->SetMaskIndex(999);
    EXPECT_FALSE(instance->CollisionPoint(false, 0.0f, 0.0f)) << "a mask naming no sprite leaves no shape";
}

TEST_F(InstanceGeometryTest, WithoutAShapeAnInstanceIsAPoint)
{
    CInstance* a = Make(-1, 7.9f, -3.9f);
    CInstance* b = Make(-1, 7.2f, -3.2f);
    Compute_BoundingBox(a, false);
    EXPECT_EQ(BoxOf(a), (std::vector<int32_t>{7, -3, 7, -3})) << "truncated whatever the mode";
    EXPECT_FALSE(a->precise);
    EXPECT_FALSE(a->CollisionPoint(false, 7.5f, -2.5f)) << "no shape sprite";
    // The rectangle test goes by the box alone here, so it meets the single pixel. The point and
    // instance tests need a shape sprite and fail, though both instances share the box (7, -3).
    EXPECT_TRUE(a->CollisionRectangle(false, 7.0f, -3.0f, 7.5f, -2.5f));
    EXPECT_FALSE(Collision_Instance(a, b, false));
}

TEST_F(InstanceGeometryTest, CoordinatesOutsideTheIntegerRangeSaturate)
{
    // 3e9 lies beyond the largest 32-bit integer, 2147483647, and a plain cast of such a float is
    // undefined in C++.
    CInstance* instance = Place({0, 0, 7, 7}, 3e9f, -3e9f);
    Compute_BoundingBox(instance, false);
    EXPECT_EQ(instance->bbox_left, INT32_MAX);
    EXPECT_EQ(instance->bbox_top, INT32_MIN);
    instance->SetPosition(std::numeric_limits<float>::infinity(), 0.0f);
    instance->SetImageAngle(30.0f);
    EXPECT_FALSE(instance->CollisionLine(false, 0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_FALSE(instance->CollisionEllipse(false, 0.0f, 0.0f, 10.0f, 10.0f));
    // NaN has no nearest end of the range; it is expected to become the lowest integer.
    CInstance* nothing = Make(-1, std::numeric_limits<float>::quiet_NaN(), 0.0f);
    Compute_BoundingBox(nothing, false);
    EXPECT_EQ(nothing->bbox_left, INT32_MIN);
}

// --------------------------------------------------------------- the tests ---

TEST_F(InstanceGeometryTest, TouchingEdgesCollide)
{
    for (int32_t kind : {0, 2}) {
        CInstance* a = Place({0, 0, 31, 31}, 0.0f, 0.0f, kind);
        // Its box spans 31 to 62 and shares only pixel 31 with the first one's 0 to 31. The next
        // instance starts at 32 and shares none.
        CInstance* touching = Place({0, 0, 31, 31}, 31.0f, 31.0f, kind);
        CInstance* apart = Place({0, 0, 31, 31}, 32.0f, 0.0f, kind);
        EXPECT_TRUE(Collision_Instance(a, touching, false)) << "kind " << kind;
        EXPECT_TRUE(Collision_Instance(touching, a, true)) << "kind " << kind;
        EXPECT_FALSE(Collision_Instance(a, apart, false)) << "kind " << kind;
        // A point belongs to the pixel it falls in, so 31.9 still counts as 31 while 32.0 is past
        // the edge.
        EXPECT_TRUE(a->CollisionPoint(false, 31.9f, 31.9f));
        EXPECT_FALSE(a->CollisionPoint(false, 32.0f, 0.0f));
        EXPECT_TRUE(a->CollisionRectangle(false, 31.5f, 31.5f, 50.0f, 50.0f));
        EXPECT_TRUE(a->CollisionLine(false, 31.5f, -5.0f, 31.5f, 0.5f)) << "kind " << kind;
    }
}

// Rotated rectangles are compared as quads: their boxes can meet while the
// rotated shapes stay apart.
TEST_F(InstanceGeometryTest, RotatedRectanglesMeetOnlyWhereTheyOverlap)
{
    for (int32_t kind : {0, 2}) {
        CInstance* a = Place({0, 0, 39, 3}, 0.0f, 0.0f, kind);
        // Turned by 45 degrees, both bars run up to the right. The first keeps x + y between 0 and
        // about 5.7, this one between 40 and 45.7, yet their boxes overlap around x 20 to 31. Kind
        // 0 compares the boxes and collides, kind 2 does not.
        CInstance* b = Place({0, 0, 39, 3}, 20.0f, 20.0f, kind);
        CInstance* across = Place({0, 0, 39, 3}, 4.0f, -24.0f, kind);
        for (CInstance* i : {a, b}) i->SetImageAngle(45.0f);
        across->SetImageAngle(-45.0f);
        EXPECT_EQ(Collision_Instance(a, b, false), kind == 0) << "parallel diagonal bars, kind " << kind;
        EXPECT_TRUE(Collision_Instance(a, across, false)) << "kind " << kind;
        // At y = 0 the segment has x + y of at least 25, well off the bar, but it starts inside
        // the bar's box, which reaches to about x = 31.
        EXPECT_EQ(a->CollisionLine(false, 25.0f, 0.0f, 35.0f, 0.0f), kind == 0) << "kind " << kind;
        EXPECT_TRUE(a->CollisionLine(false, 0.0f, -30.0f, 30.0f, 0.0f)) << "kind " << kind;
    }
}

TEST_F(InstanceGeometryTest, AMarkedInstanceNeverCollides)
{
    CInstance* a = Place({0, 0, 9, 9}, 0.0f, 0.0f, 1);
    CInstance* b = Place({0, 0, 9, 9}, 5.0f, 5.0f, 1);
    EXPECT_TRUE(Collision_Instance(a, b, true));
    EXPECT_FALSE(Collision_Instance(a, a, false)) << "an instance does not collide with itself";
    // Each instance is marked in turn and tried on both sides of the pair. The mark is cleared at
    // the end, so the next round tests the other one alone.
    for (CInstance* marked : {a, b}) {
        marked->marked = true;
        EXPECT_FALSE(Collision_Instance(a, b, false));
        EXPECT_FALSE(Collision_Instance(b, a, true));
        EXPECT_FALSE(marked->CollisionPoint(false, 6.0f, 6.0f));
        EXPECT_FALSE(marked->CollisionRectangle(false, 0.0f, 0.0f, 20.0f, 20.0f));
        EXPECT_FALSE(marked->CollisionEllipse(false, 0.0f, 0.0f, 20.0f, 20.0f));
        EXPECT_FALSE(marked->CollisionLine(false, 0.0f, 0.0f, 20.0f, 20.0f));
        marked->marked = false;
    }
}

TEST_F(InstanceGeometryTest, LinesAreClippedToTheBoxColumns)
{
    CInstance* box = Place({0, 0, 9, 9}, 0.0f, 0.0f);
    // In the fourth case the segment ends at y = 3, level with the box, but only at x = 20. Where
    // it leaves the box's columns, near x = 9, it is still at about y = -6.5.
    const struct {
        float x1, y1, x2, y2;
        bool expected;
        const char* why;
    } cases[] = {
        {-20, 5, -5, 5, false, "wholly left"},
        {-10, -10, 30, 30, true, "across the box"},
        {30, 30, -10, -10, true, "the same, reversed"},
        {5, -10, 20, 3, false, "passes above the corner once clipped"},
        {5, 20, 5, 9.5f, true, "vertical into the bottom row"},
        {-5, 10, 20, 10, false, "just below the box"},
    };
    for (const auto& c : cases) EXPECT_EQ(box->CollisionLine(false, c.x1, c.y1, c.x2, c.y2), c.expected) << c.why;
}

TEST_F(InstanceGeometryTest, EllipsesTouchThroughTheirCentreOrABoxCorner)
{
    CInstance* box = Place({0, 0, 9, 9}, 0.0f, 0.0f);
    // In the first case the centre is (14.75, 14.75) and the radius 5.25, while the box corner (9,
    // 9) is about 8.1 away. In the fourth the radius is 12.5 and the same corner is about 12.0
    // from the centre, so it lies inside.
    const struct {
        float x1, y1, x2, y2;
        bool ellipse, rectangle;
        const char* why;
    } cases[] = {
        {9.5f, 9.5f, 20, 20, false, true, "only the rectangle's corner reaches the box"},
        {9.5f, 9.5f, 9.6f, 20, true, true, "degenerate after rounding: the rectangle test"},
        {2, 5, 6, 30, true, true, "the centre column crosses the box"},
        {5, 5, 30, 30, true, true, "a box corner lies inside"},
        {-30, 20, -1, 40, false, false, "apart"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(box->CollisionEllipse(false, c.x1, c.y1, c.x2, c.y2), c.ellipse) << c.why;
        EXPECT_EQ(box->CollisionRectangle(false, c.x1, c.y1, c.x2, c.y2), c.rectangle) << c.why;
    }
}

// Precision is asked of the sprite only when both the test and the shape
// want it; a shape with no frames fails every test that reaches it.
TEST_F(InstanceGeometryTest, AShapeWithoutFrames)
{
    const int32_t empty = AddSprite({0, 0, 9, 9}, 0, 0, 0, true);
    CInstance* instance = Make(AddObject(empty), 0.0f, 0.0f);
    CInstance* other = Place({0, 0, 9, 9}, 0.0f, 0.0f);
    EXPECT_FALSE(instance->CollisionPoint(false, 5.0f, 5.0f));
    EXPECT_TRUE(instance->CollisionRectangle(false, 0.0f, 0.0f, 5.0f, 5.0f)) << "without precision the box decides";
    // Asking for precision leads to the sprite's frames, and with none there is nothing to hit.
    EXPECT_FALSE(instance->CollisionRectangle(true, 0.0f, 0.0f, 5.0f, 5.0f));
    EXPECT_FALSE(instance->CollisionLine(false, 0.0f, 0.0f, 5.0f, 5.0f));
    EXPECT_FALSE(Collision_Instance(instance, other, false));
}

TEST_F(InstanceGeometryTest, SkeletonSpritesGiveTheirInstancesASkeleton)
{
    const int32_t sprite = AddSprite({0, 0, 9, 9});
    // The sprite is turned into a skeleton before the instance is made, as the instance is
    // expected to have its own skeleton straight after creation.
    Sprite_Get(sprite)->kind = kSpriteKindSkeleton;
    Sprite_Get(sprite)->skeleton = Test_NewBoxlessSkeletonSprite();
    Sprite_Get(sprite)->precise = true;
    CInstance* skeletal = Make(AddObject(sprite), 0.0f, 0.0f);
    // The boxes 0 to 9 and 5 to 14 overlap, so a miss in the precise test can only come from the
    // skeleton, which has no bounding boxes to hit.
    CInstance* other = Place({0, 0, 9, 9}, 5.0f, 5.0f, 1);
    EXPECT_NE(skeletal->skeleton, nullptr);
    EXPECT_TRUE(Collision_Instance(other, skeletal, false)) << "without bounds the sprite box stands";
    EXPECT_FALSE(Collision_Instance(other, skeletal, true)) << "precisely, the skeleton decides";
    EXPECT_FALSE(skeletal->CollisionPoint(true, 5.0f, 5.0f));
    EXPECT_EQ(CurrentDrawInstance, nullptr) << "the posed instance is recorded only for the call";
    skeletal->SetSpriteIndex(-1);
    EXPECT_EQ(skeletal->skeleton, nullptr) << "a skeleton goes with its sprite";
}
