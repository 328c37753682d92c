// The collision tree's segment test behind collision_line: its exact
// single-precision comparisons against a Python model, and that it never
// refuses an instance box the instance line test accepts, so that
// collision_line finds the same instances with the tree on and off.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "Base/InstanceTestSupport.h"
#include "Room/CollisionTree.h"

namespace {

typedef CCollisionTree::Rect Rect;

struct SSegmentCase {
    RTreeSegment segment;
    Rect rect;
};

// Rounds every sum to single precision as the engine's floats do.
constexpr const char* kSegmentModel = R"(
import struct, sys
def f32(v): return struct.unpack("f", struct.pack("f", v))[0]
for line in open(sys.argv[1]):
    x, y, dx, dy, l, t, r, b = [float(v) for v in line.split()]
    right, end = f32(x + dx), f32(y + dy)
    low, high = min(y, end), max(y, end)
    print(1 if x < r + 1 and right >= l and low < b + 1 and high >= t else 0)
)";

TEST(SegmentCrossesRect, AgreesWithTheModel)
{
    const SSegmentCase cases[] = {
        {{0, 0, 10, 10}, {5, 5, 6, 6}},           {{0, 0, 10, 10}, {11, 0, 20, 20}},
        {{0, 0, 10, 10}, {10, 10, 10, 10}},       {{10.5f, 0, 5, 0}, {0, 0, 10, 0}},
        {{10.99f, 0, 5, 0}, {0, 0, 10, 0}},       {{11, 0, 5, 0}, {0, 0, 10, 0}},
        {{0, 20, 30, -15}, {10, 2, 12, 4}},       {{0, 20, 30, -15}, {10, 21, 12, 30}},
        {{0, 20.5f, 30, -15}, {10, 0, 12, 20}},   {{5, 5, 0, 0}, {5, 5, 5, 5}},
        {{-3, -3, 2.9f, 2.9f}, {0, 0, 4, 4}},     {{-3, -3, 2.99f, 2.99f}, {0, 0, 4, 4}},
        {{16777216.0f, 0, 1, 0}, {16777217, 0, 16777218, 0}},  // the right end rounds back
        {{20, 32, 13, 61}, {31, 83, 31, 85}},     {{48, 83, 69, -65}, {100, 15, 114, 19}},
    };
    std::ostringstream input;
    input.precision(9);
    for (const SSegmentCase& c : cases)
        input << c.segment.x << ' ' << c.segment.y << ' ' << c.segment.dx << ' ' << c.segment.dy << ' ' << c.rect.minX
              << ' ' << c.rect.minY << ' ' << c.rect.maxX << ' ' << c.rect.maxY << '\n';
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kSegmentModel, input.str(), &out)) << out;
    std::istringstream answers(out);
    for (const SSegmentCase& c : cases) {
        int expected = -1;
        answers >> expected;
        EXPECT_EQ(CCollisionTree::SegmentCrossesRect(c.segment, c.rect), expected == 1)
            << c.segment.x << "," << c.segment.y << " +" << c.segment.dx << "," << c.segment.dy << " box "
            << c.rect.minX << "," << c.rect.minY << "-" << c.rect.maxX << "," << c.rect.maxY;
    }
}

class SegmentAgainstInstanceLineTest : public CInstanceWorld {};

// Clipping the segment to the box's sides with a slope of (dy + 1) / (dx + 1)
// halved refuses, for instance, the segment (20, 32) + (13, 61) against the
// box (31, 83)-(31, 85), which the segment really crosses at y = 83.6.
TEST_F(SegmentAgainstInstanceLineTest, NoBoxTheLineTestAcceptsIsRefused)
{
    CInstance* thin = Make(AddObject(AddSprite(tagZQRECT{0, 0, 0, 2})), 31.0f, 83.0f);
    ASSERT_TRUE(thin->CollisionLine(false, 20.0f, 32.0f, 33.0f, 93.0f));
    EXPECT_TRUE(CCollisionTree::SegmentCrossesRect(RTreeSegment{20, 32, 13, 61}, Rect{31, 83, 31, 85}));

    std::mt19937 random(7u);
    std::uniform_int_distribution<int32_t> coordinate(0, 100), size(0, 30), fraction(0, 3);
    int32_t accepted = 0;
    for (int32_t shape = 0; shape < 8; ++shape) {
        const int32_t w = shape == 0 ? 0 : size(random), h = shape == 0 ? 2 : size(random);
        CInstance* instance = Make(AddObject(AddSprite(tagZQRECT{0, 0, w, h})), 0.0f, 0.0f);
        for (int32_t q = 0; q < 5000; ++q) {
            const float quarter = 0.25f * float(fraction(random));
            const RTreeSegment s{float(coordinate(random)) + quarter, float(coordinate(random)),
                                 float(coordinate(random)), float(coordinate(random) * 2 - 100) + quarter};
            const Rect box{coordinate(random), coordinate(random), 0, 0};
            instance->SetPosition(float(box.minX), float(box.minY));
            if (!instance->CollisionLine(false, s.x, s.y, s.x + s.dx, s.y + s.dy)) continue;
            const Rect placed{instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom};
            ++accepted;
            ASSERT_TRUE(CCollisionTree::SegmentCrossesRect(s, placed))
                << s.x << "," << s.y << " +" << s.dx << "," << s.dy << " box " << placed.minX << "," << placed.minY
                << "-" << placed.maxX << "," << placed.maxY;
        }
    }
    EXPECT_GT(accepted, 1000) << "the cases reach the line test's clipping";
}

} // namespace
