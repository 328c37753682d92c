// Paths and the path table: computed points of straight and smooth paths
// checked against numpy models in tests/Path/oracles, editing and the
// transforms, the PATH chunk from written files and from bytes laid out by
// hand, and the table's slots, names and errors.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "Support/DataImage.h"
#include "support/Oracle.h"
#include "support/TimeLinePathChunkWriter.h"
#include "../Code/ErrorTestSupport.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// Runs tests/Path/oracles/<model> over the input; answers its output.
std::string RunOracle(const char* model, const std::string& input)
{
    // The source directory macro is joined to the folder at compile time and the model's name at
    // run time, so the tests find their models whatever directory they are started from.
    const std::string script = ReadWholeFile(std::string(TEST_SOURCE_DIR "/Path/oracles/") + model);
    std::string out;
    // An EXPECT and not an ASSERT, because ASSERT needs a function that returns void. After a
    // failed run the caller gets whatever was printed, and its own ASSERT on reading the numbers
    // then stops the test.
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    return out;
}

std::string Format(float v)
{
    char text[32];
    // Nine significant digits are enough for a float to survive the trip through text unchanged,
    // so the model works on the same values as the path. With fewer digits the tight tolerances
    // would also measure rounding in the text.
    snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// Copies the computed points out of the path, so the result stays valid when the path is edited or
// deleted later. Both the pointer and the count come from the path's own queries, which for a
// loaded path may be what starts the computation.
std::vector<PathComputedPoint> Computed(const CPath& path)
{
    const PathComputedPoint* points = path.GetComputedPoints();
    return std::vector<PathComputedPoint>(points, points + path.GetComputedCount());
}

struct SPosition {
    float x, y, speed;
};

// Bundles the three out parameters of GetPosition into one value, so that a single query can be
// checked field by field.
SPosition At(const CPath& path, float t)
{
    SPosition p{};
    path.GetPosition(t, &p.x, &p.y, &p.speed);
    return p;
}

// EXPECT_FLOAT_EQ allows four units in the last place, so coordinates that went through arithmetic
// still match. The label names the table row or path, since the failing line is the same for all
// of them.
void ExpectPoint(const PathComputedPoint& p, float x, float y, const char* label)
{
    EXPECT_FLOAT_EQ(p.x, x) << label;
    EXPECT_FLOAT_EQ(p.y, y) << label;
}

void AddPoints(CPath* path, const std::vector<PathPoint>& points)
{
    // Goes through AddPoint one point at a time, so the path ends up as it would when edited by
    // hand. Existing points stay in front of the new ones.
    for (const PathPoint& p : points) path->AddPoint(p.x, p.y, p.speed);
}

// Starts each test with an empty path table and frees it at the end.
class PathTableTest : public testing::Test {
protected:
    void SetUp() override { Path_Init(); }
    void TearDown() override { Path_FreeAll(); }
};

}  // namespace

// ========================================================= computed points ===

TEST(Path, NewPathIsEmptyClosedAndStraight)
{
    CPath path;
    EXPECT_EQ(path.GetKind(), PATH_KIND_STRAIGHT);
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 4);
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_EQ(path.GetTime(), 0.0f);
    // Fractions outside 0..1 are asked too. With no points the position is the origin, but the
    // speed is 100 and not 0, so a follower of an empty path has normal speed.
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) {
        const SPosition p = At(path, t);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.speed, 100.0f);
    }
    // The zero speed here differs from the 100 that GetPosition gives above: an index out of range
    // and a position on an empty path are separate cases with separate defaults.
    EXPECT_EQ(path.GetPoint(0).speed, 0.0f) << "outside the points: the shared zero point";
    EXPECT_TRUE(path.Validate());
}

TEST(Path, FewPointsAndPrecisionZero)
{
    // The cases at the edge of the computation. A closed straight path repeats its first point at
    // the end, even when it has just one, so one point gives two computed points and length 0. The
    // triangle (0, 0), (30, 0), (30, 40) measures 30 + 40 + 50 = 120 with its closing side. At
    // precision 0 an open smooth path keeps its two ends only, here 100 apart, and a closed one
    // keeps nothing.
    const struct {
        const char* label;
        int32_t kind;
        bool closed;
        int32_t precision;
        std::vector<PathPoint> points;
        std::vector<std::pair<float, float>> computed;
        float length;
    } cases[] = {
        {"one point, straight, closed", PATH_KIND_STRAIGHT, true, 4, {{7, 9, 100}}, {{7, 9}, {7, 9}}, 0.0f},
        {"one point, straight, open", PATH_KIND_STRAIGHT, false, 4, {{7, 9, 100}}, {{7, 9}}, 0.0f},
        {"two points, smooth, open", PATH_KIND_SMOOTH, false, 4, {{0, 0, 100}, {30, 40, 100}}, {{0, 0}, {30, 40}},
         50.0f},
        {"precision 0, smooth, open", PATH_KIND_SMOOTH, false, 0,
         {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}, {{0, 0}, {0, 100}}, 100.0f},
        {"precision 0, smooth, closed", PATH_KIND_SMOOTH, true, 0,
         {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, {}, 0.0f},
        {"straight, closed, returns to its start", PATH_KIND_STRAIGHT, true, 4,
         {{0, 0, 100}, {30, 0, 100}, {30, 40, 100}}, {{0, 0}, {30, 0}, {30, 40}, {0, 0}}, 120.0f},
    };
    for (const auto& c : cases) {
        CPath path;
        path.SetKind(c.kind);
        path.SetClosed(c.closed);
        path.SetPrecision(c.precision);
        AddPoints(&path, c.points);
        const std::vector<PathComputedPoint> computed = Computed(path);
        // Has to be an ASSERT: the loop below indexes the expected points with the computed count
        // and would read past their end if the path had more.
        ASSERT_EQ(computed.size(), c.computed.size()) << c.label;
        for (size_t i = 0; i < computed.size(); ++i)
            ExpectPoint(computed[i], c.computed[i].first, c.computed[i].second, c.label);
        EXPECT_FLOAT_EQ(path.GetLength(), c.length) << c.label;
        EXPECT_TRUE(path.Validate()) << c.label;
    }

    // A lone point answers every fraction asked with its own position and its own speed of 60, not
    // with the 100 that an empty path gives.
    CPath single;
    single.AddPoint(7.0f, 9.0f, 60.0f);
    for (float t : {0.0f, 0.3f, 1.0f}) {
        const SPosition p = At(single, t);
        EXPECT_EQ(p.x, 7.0f);
        EXPECT_EQ(p.y, 9.0f);
        EXPECT_EQ(p.speed, 60.0f);
    }
}

TEST(Path, RightAngleCurveRunsBetweenItsEndsWithAtMostFifteenInnerPoints)
{
    // Three open points make one quadratic piece, from the midpoint (50, 0) to the midpoint (100,
    // 50) with (100, 0) as its control point. The default precision of 4 halves it at most four
    // times, which gives up to 2^4 - 1 = 15 inner points.
    CPath path;
    path.SetKind(PATH_KIND_SMOOTH);
    path.SetClosed(false);
    AddPoints(&path, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
    const std::vector<PathComputedPoint> computed = Computed(path);
    // Two ends and at least two inner points. Stopping here also keeps the unsigned size() - 2
    // below from wrapping around.
    ASSERT_GE(computed.size(), 4u);
    ExpectPoint(computed.front(), 0.0f, 0.0f, "first control point");
    ExpectPoint(computed.back(), 100.0f, 100.0f, "last control point");
    // Between the two midpoints (50, 0) and (100, 50), which are not
    // computed points themselves: the curve's inner points.
    EXPECT_LE(computed.size() - 2, 15u);
    // Skips the two ends, which are control points. On the piece x runs from 50 to 100 and y from
    // 0 to 50, so an inner point outside these bounds cannot lie on the curve.
    for (size_t i = 1; i + 1 < computed.size(); ++i) {
        EXPECT_GE(computed[i].x, 50.0f);
        EXPECT_LE(computed[i].y, 50.0f);
    }
}

// Random smooth paths, open and closed, at every precision: each computed
// point lies on its quadratic piece, in the pieces' order; the distances
// and the length are the running sum of the segments, and the time their
// sum over the speeds; positions at fractions interpolate the polyline.
TEST(Path, SmoothPathsLieOnTheirCurvesAndMeasureTheirSegments)
{
    // The fixed seed makes a failing path come back on the next run, where it can be studied.
    std::mt19937 random(20260412);
    std::uniform_real_distribution<float> coordinate(0.0f, 100.0f);
    std::uniform_real_distribution<float> speed(20.0f, 200.0f);
    // The values below 0 and above 1 check that the ends hold. 0.999 falls just before the last
    // point, where a wrong choice of segment would show.
    const std::vector<float> fractions = {-0.5f, 0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 0.999f, 1.0f, 1.5f};
    std::ostringstream input;
    std::vector<CPath*> paths;
    for (int32_t precision = 0; precision <= kPathMaxPrecision; ++precision) {
        for (int closed = 0; closed < 2; ++closed) {
            // The paths are kept until the model has answered, because one interpreter run serves
            // all of them. The loop over the answers deletes each path after its last check.
            auto* path = new CPath();
            path->SetKind(PATH_KIND_SMOOTH);
            path->SetClosed(closed == 1);
            path->SetPrecision(precision);
            // Between 3 and 8 points: with fewer than three there is no curve to test.
            const int count = 3 + int(random() % 6);
            // C++ leaves the order in which the three arguments are drawn open, so a draw may
            // become x with one compiler and speed with another. That does no harm, since the
            // input below is read back from the path and not from the generator.
            for (int i = 0; i < count; ++i) path->AddPoint(coordinate(random), coordinate(random), speed(random));
            ASSERT_TRUE(path->Validate());
            paths.push_back(path);

            // One record per path: a header with the closed flag and both counts, the control
            // points, the computed points with their distances, then the fractions. The model
            // needs the counts to know where each list ends, so a change to this layout has to be
            // made in smooth_path.py too.
            input << "path " << closed << " " << count << " " << path->GetComputedCount() << "\n";
            for (int i = 0; i < count; ++i) {
                const PathPoint& p = path->GetPoint(i);
                input << Format(p.x) << " " << Format(p.y) << " " << Format(p.speed) << "\n";
            }
            for (const PathComputedPoint& p : Computed(*path))
                input << Format(p.x) << " " << Format(p.y) << " " << Format(p.speed) << " " << Format(p.distance)
                      << "\n";
            input << "fractions " << fractions.size() << "\n";
            for (float t : fractions) input << Format(t) << "\n";
        }
    }

    // The answers come in the order the paths were written: five numbers for the path as a whole,
    // then x, y and speed for each fraction. Both loops below must consume all of them, or the
    // next path would be compared with the wrong numbers.
    std::istringstream answers(RunOracle("smooth_path.py", input.str()));
    for (CPath* path : paths) {
        const std::string label = "precision " + std::to_string(path->GetPrecision()) +
                                  (path->GetClosed() ? ", closed" : ", open");
        int onPieces = 0;
        double off = 0, length = 0, time = 0, distanceError = 0;
        // A short or garbled answer ends the test here. Going on would compare every later path
        // with zeros and bury the first cause.
        ASSERT_TRUE(answers >> onPieces >> off >> length >> time >> distanceError) << label;
        EXPECT_EQ(onPieces, 1) << label << ": worst point off its piece by " << off;
        EXPECT_LE(off, 1e-4) << label;
        // The relative part allows for rounding that grows with the running float sum. The
        // constant part keeps a tolerance when the length is 0, as for closed paths at precision
        // 0.
        EXPECT_NEAR(path->GetLength(), length, 1e-5 * length + 1e-6) << label;
        EXPECT_NEAR(path->GetTime(), time, 1e-5 * time + 1e-6) << label;
        EXPECT_LE(distanceError, 1e-5 * length + 1e-6) << label;
        // Only open paths are tied to their first and last control points. A closed smooth path
        // has no ends, and its curve need not pass through any control point.
        if (!path->GetClosed()) {
            ExpectPoint(Computed(*path).front(), path->GetPoint(0).x, path->GetPoint(0).y, label.c_str());
            const PathPoint& last = path->GetPoint(path->GetPointCount() - 1);
            ExpectPoint(Computed(*path).back(), last.x, last.y, label.c_str());
        }
        for (float t : fractions) {
            double x = 0, y = 0, s = 0;
            ASSERT_TRUE(answers >> x >> y >> s) << label;
            const SPosition p = At(*path, t);
            EXPECT_NEAR(p.x, x, 1e-3) << label << " at " << t;
            EXPECT_NEAR(p.y, y, 1e-3) << label << " at " << t;
            EXPECT_NEAR(p.speed, s, 1e-3) << label << " at " << t;
        }
        delete path;
    }
}

TEST(Path, TimeWeighsEachSegmentByItsSpeeds)
{
    // Speeds are percentages, and a segment takes its length divided by the mean speed of its two
    // ends. The first takes 30 / 0.75 = 40, the second, between 50% and 150%, takes 40 / 1.0 = 40,
    // so the total is 80 while the length is 70.
    CPath path;
    path.SetClosed(false);
    path.AddPoint(0.0f, 0.0f, 100.0f);
    path.AddPoint(30.0f, 0.0f, 50.0f);
    EXPECT_FLOAT_EQ(path.GetTime(), 40.0f) << "30 at an average of 75%";
    path.AddPoint(30.0f, 40.0f, 150.0f);
    EXPECT_FLOAT_EQ(path.GetTime(), 80.0f) << "and 40 more at 100%";
    EXPECT_FLOAT_EQ(path.GetLength(), 70.0f);

    // Fractions measure distance, not time: 15 of 70 is the middle of the first segment, so x is
    // 15 and the speed halfway between 100 and 50.
    const SPosition mid = At(path, 15.0f / 70.0f);
    EXPECT_NEAR(mid.x, 15.0f, 1e-4f);
    EXPECT_NEAR(mid.speed, 75.0f, 1e-3f) << "the speed is interpolated like the position";
    // Beyond either end the position and the speed stay those of the end point, even on an open
    // path. Nothing is extrapolated and nothing wraps.
    const SPosition beyond = At(path, 1.5f);
    const SPosition before = At(path, -1.0f);
    EXPECT_EQ(beyond.y, 40.0f);
    EXPECT_EQ(beyond.speed, 150.0f);
    EXPECT_EQ(before.x, 0.0f);
    EXPECT_EQ(before.speed, 100.0f);
}

// ================================================================= editing ===

TEST(Path, SettersClampAndIndexChecksChangeNothing)
{
    CPath path;
    // The two settings treat bad values differently. Precision goes to the nearer bound, 12 to 8
    // and -3 to 0, while an unknown kind becomes straight: 2 turns into 0, not into the nearest
    // kind 1.
    const struct {
        int32_t set;
        int32_t stored;
    } precisions[] = {{12, 8}, {-3, 0}, {8, 8}, {0, 0}, {5, 5}}, kinds[] = {{2, 0}, {-1, 0}, {1, 1}, {0, 0}};
    for (const auto& c : precisions) {
        path.SetPrecision(c.set);
        EXPECT_EQ(path.GetPrecision(), c.stored) << c.set;
    }
    for (const auto& c : kinds) {
        path.SetKind(c.set);
        EXPECT_EQ(path.GetKind(), c.stored) << c.set;
    }

    // The path is opened first so that the lengths below are plain sums, without a closing
    // segment.
    path.SetClosed(false);
    EXPECT_EQ(path.AddPoint(0.0f, 0.0f, 100.0f), 0);
    EXPECT_EQ(path.AddPoint(10.0f, 0.0f, 100.0f), 1);
    // AddPoint answers the index of the new point, and InsertPoint accepts an index equal to the
    // count. With four points after the next line, 4 would still insert but 5 is refused, whereas
    // DeletePoint and ChangePoint refuse 4 already.
    EXPECT_TRUE(path.InsertPoint(2, 10.0f, 10.0f, 100.0f)) << "at the count: appends";
    EXPECT_TRUE(path.InsertPoint(0, -10.0f, 0.0f, 100.0f));
    EXPECT_FALSE(path.InsertPoint(5, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(path.InsertPoint(-1, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(path.DeletePoint(-1));
    EXPECT_FALSE(path.DeletePoint(4));
    EXPECT_FALSE(path.ChangePoint(4, 1.0f, 1.0f, 1.0f));
    // The points are now (-10, 0), (0, 0), (10, 0), (10, 10), so the length is 10 + 10 + 10 = 30.
    // The refused calls must have left no trace in either.
    ASSERT_EQ(path.GetPointCount(), 4);
    EXPECT_EQ(path.GetPoint(0).x, -10.0f);
    EXPECT_EQ(path.GetPoint(3).y, 10.0f);
    EXPECT_FLOAT_EQ(path.GetLength(), 30.0f);

    // Moving the last point to (10, 20) stretches its segment from 10 to 20 and the length to 40.
    // Deleting the first point then takes 10 off again.
    EXPECT_TRUE(path.ChangePoint(3, 10.0f, 20.0f, 100.0f));
    EXPECT_FLOAT_EQ(path.GetLength(), 40.0f) << "a change recomputes";
    EXPECT_TRUE(path.DeletePoint(0));
    EXPECT_EQ(path.GetPoint(0).x, 0.0f);
    EXPECT_FLOAT_EQ(path.GetLength(), 30.0f);
    // Reversed, the path reads (10, 20), (10, 0), (0, 0), so the old start is now point 2 and the
    // shift moves it to (5, -5).
    path.Reverse();
    EXPECT_EQ(path.GetPoint(0).y, 20.0f);
    EXPECT_EQ(path.GetPoint(2).x, 0.0f);
    path.Shift(5.0f, -5.0f);
    EXPECT_EQ(path.GetPoint(2).x, 5.0f);
    EXPECT_EQ(path.GetPoint(2).y, -5.0f);
    EXPECT_TRUE(path.Validate());

    path.Clear();
    EXPECT_EQ(path.GetPointCount(), 0);
    EXPECT_EQ(path.GetComputedCount(), 0);
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_FALSE(path.GetClosed()) << "clearing keeps the settings";
    EXPECT_TRUE(path.Validate());
}

TEST(Path, AssignCopiesAndAppendExtends)
{
    CPath source;
    source.SetKind(PATH_KIND_SMOOTH);
    source.SetClosed(false);
    source.SetPrecision(2);
    AddPoints(&source, {{0, 0, 100}, {50, 0, 80}, {50, 50, 60}});

    // The copy starts with a point of its own, which shows that Assign replaces the points and
    // does not add to them.
    CPath copy;
    AddPoints(&copy, {{9, 9, 9}});
    ASSERT_TRUE(copy.Assign(&source));
    EXPECT_EQ(copy.GetKind(), PATH_KIND_SMOOTH);
    EXPECT_FALSE(copy.GetClosed());
    EXPECT_EQ(copy.GetPrecision(), 2);
    ASSERT_EQ(copy.GetPointCount(), 3);
    EXPECT_EQ(copy.GetPoint(1).speed, 80.0f);
    EXPECT_EQ(copy.GetLength(), source.GetLength());
    // Both refusals have to leave the copy as it was. Assigning a path to itself is the risky one,
    // since clearing the target first would also clear the source.
    EXPECT_FALSE(copy.Assign(nullptr));
    EXPECT_FALSE(copy.Assign(&copy));
    EXPECT_EQ(copy.GetPointCount(), 3);

    // The lone point (-10, 0) is joined to the source's points, giving 10 + 50 + 50 = 110. The
    // length is measured along straight lines although the source is smooth, because the kind is
    // not taken over.
    CPath straight;
    straight.SetClosed(false);
    AddPoints(&straight, {{-10, 0, 100}});
    EXPECT_TRUE(straight.Append(&source));
    // Unlike Assign, Append counts a null path or an empty one as success with nothing to add.
    EXPECT_TRUE(straight.Append(nullptr));
    CPath empty;
    EXPECT_TRUE(straight.Append(&empty));
    ASSERT_EQ(straight.GetPointCount(), 4);
    EXPECT_EQ(straight.GetKind(), PATH_KIND_STRAIGHT) << "the settings stay the appending path's";
    EXPECT_FLOAT_EQ(straight.GetLength(), 110.0f);
    // The source grows while it is being read here, so the count has to be fixed before the
    // copying starts. The second half repeats the first: point 4 equals point 0 and point 7 equals
    // point 3.
    EXPECT_TRUE(straight.Append(&straight)) << "appending a path to itself doubles it";
    ASSERT_EQ(straight.GetPointCount(), 8);
    EXPECT_EQ(straight.GetPoint(4).x, -10.0f);
    EXPECT_EQ(straight.GetPoint(7).y, 50.0f);
    EXPECT_TRUE(straight.Validate());
}

// Rotate (90) of the open straight path (0, 0)-(100, 0) about its centre.
TEST(Path, RotateTurnsCounterClockwiseOnTheScreen)
{
    // The centre is (50, 0). With y pointing down on the screen, a counterclockwise quarter turn
    // takes the left end to the bottom, (50, 50), and the right end to the top, (50, -50). A
    // flipped sign would swap the two.
    CPath path;
    path.SetClosed(false);
    AddPoints(&path, {{0, 0, 100}, {100, 0, 70}});
    path.Rotate(90.0f);
    EXPECT_NEAR(path.GetPoint(0).x, 50.0f, 1e-4f);
    EXPECT_NEAR(path.GetPoint(0).y, 50.0f, 1e-4f);
    EXPECT_NEAR(path.GetPoint(1).x, 50.0f, 1e-4f);
    EXPECT_NEAR(path.GetPoint(1).y, -50.0f, 1e-4f);
    EXPECT_EQ(path.GetPoint(1).speed, 70.0f);
}

TEST(Path, TransformsAgreeWithNumpy)
{
    std::mt19937 random(7781);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    CPath path;
    path.SetKind(PATH_KIND_SMOOTH);
    std::ostringstream input;
    const int count = 9;
    input << "points " << count << "\n";
    for (int i = 0; i < count; ++i) {
        // Separate declarators are evaluated from left to right, so x is drawn before y. The
        // speeds 50 to 58 differ, which shows up any transform that reorders the points.
        const float x = coordinate(random), y = coordinate(random), s = 50.0f + float(i);
        path.AddPoint(x, y, s);
        input << Format(x) << " " << Format(y) << " " << Format(s) << "\n";
    }
    // The steps build on each other: each works on the result of the one before, in the path and
    // in the model alike, and the texts must be spelled as transforms.py reads them. Scaling x by
    // 0 comes last because it gives all points the same x, after which errors in x could hardly be
    // seen.
    const struct {
        const char* op;
        void (*apply)(CPath*);
    } steps[] = {
        {"mirror", [](CPath* p) { p->Mirror(); }},
        {"flip", [](CPath* p) { p->Flip(); }},
        {"rotate 37.5", [](CPath* p) { p->Rotate(37.5f); }},
        {"scale 1.5 -0.25", [](CPath* p) { p->Scale(1.5f, -0.25f); }},
        {"rotate -200", [](CPath* p) { p->Rotate(-200.0f); }},
        {"scale 0 2", [](CPath* p) { p->Scale(0.0f, 2.0f); }},
    };
    for (const auto& step : steps) input << step.op << "\n";

    std::istringstream answers(RunOracle("transforms.py", input.str()));
    for (const auto& step : steps) {
        step.apply(&path);
        for (int i = 0; i < count; ++i) {
            double x = 0, y = 0, s = 0;
            ASSERT_TRUE(answers >> x >> y >> s) << step.op;
            // Coordinates get a tolerance because float rounding piles up over the steps. Speeds
            // are compared exactly, since no transform may touch them.
            EXPECT_NEAR(path.GetPoint(i).x, x, 1e-3) << step.op << " point " << i;
            EXPECT_NEAR(path.GetPoint(i).y, y, 1e-3) << step.op << " point " << i;
            EXPECT_EQ(path.GetPoint(i).speed, float(s)) << step.op << " point " << i;
        }
        EXPECT_TRUE(path.Validate()) << step.op;
    }

    // With no points there are no bounds to take a centre from. The transforms have to leave such
    // a path empty.
    CPath empty;
    empty.Mirror();
    empty.Rotate(45.0f);
    EXPECT_EQ(empty.GetPointCount(), 0);
}

// =================================================================== table ===

TEST_F(PathTableTest, DeletedSlotsStayEmptyAndAssignRefillsThemUnnamed)
{
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Path_Add(), i);
    EXPECT_STREQ(Path_GetName(2), "__newpath2");
    Path_Get(2)->AddPoint(1.0f, 2.0f, 100.0f);

    // Deleting empties the slot but keeps it, so the count stays 3 and the other paths keep their
    // indices. Stored indices would point at other paths if the table closed the gap.
    ASSERT_TRUE(Path_Delete(0));
    EXPECT_FALSE(Path_Delete(0));
    EXPECT_FALSE(Path_Exists(0));
    EXPECT_EQ(Path_Get(0), nullptr);
    EXPECT_STREQ(Path_GetName(0), "<undefined>");
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_Add(), 3) << "new paths go to the end, never into a deleted slot";
    EXPECT_FALSE(Path_Exists(0));

    // Assign is the way to fill a deleted slot again. It copies the path but gives no name, so the
    // slot exists, still answers "<undefined>", and cannot be found under its old name.
    ASSERT_TRUE(Path_Assign(0, 2));
    ASSERT_TRUE(Path_Exists(0));
    EXPECT_EQ(Path_Get(0)->GetPoint(0).y, 2.0f);
    EXPECT_STREQ(Path_GetName(0), "<undefined>");
    EXPECT_EQ(Path_Find("__newpath0"), -1);
    EXPECT_EQ(Path_Find("__newpath2"), 2);
    EXPECT_EQ(Path_Find("__NEWPATH2"), -1) << "names compare with case";
    EXPECT_EQ(Path_Find(nullptr), -1);

    // The table has four slots by now, so 5 and -1 fail as targets, and 9 and -1 as sources. The
    // target 1 is a valid one, which leaves the source as the reason for the last two.
    const struct {
        int32_t dst, src;
    } refused[] = {{5, 2}, {-1, 2}, {1, 9}, {1, -1}};
    for (const auto& c : refused) EXPECT_FALSE(Path_Assign(c.dst, c.src)) << c.dst << " " << c.src;
    // 4 equals the count and is the first index past the end, where an off-by-one check would
    // slip.
    for (int32_t bad : {-1, 4, 5}) {
        EXPECT_FALSE(Path_Exists(bad)) << bad;
        EXPECT_STREQ(Path_GetName(bad), "<undefined>") << bad;
        EXPECT_FALSE(Path_Delete(bad)) << bad;
    }
}

TEST_F(PathTableTest, DuplicateIsNamedAfterItsOwnIndex)
{
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Path_Add(), i);
    Path_Get(1)->SetClosed(false);
    Path_Get(1)->AddPoint(0.0f, 0.0f, 100.0f);
    Path_Get(1)->AddPoint(0.0f, 25.0f, 100.0f);
    // Five paths occupy 0 to 4, so a source of 5 is just past the end. The refusal must not use up
    // an index, or the duplicate below would not become 5.
    EXPECT_EQ(Path_Duplicate(5), -1);
    EXPECT_EQ(Path_Duplicate(-1), -1);
    ASSERT_EQ(Path_Duplicate(1), 5);
    EXPECT_STREQ(Path_GetName(5), "__newpath5");
    EXPECT_FLOAT_EQ(Path_Get(5)->GetLength(), 25.0f);
    EXPECT_FALSE(Path_Get(5)->GetClosed());
    // A deleted slot is inside the table but has no path to copy. The count staying at 6 shows
    // that no empty slot was added for the failed attempt.
    Path_Delete(3);
    EXPECT_EQ(Path_Duplicate(3), -1);
    EXPECT_EQ(Path_Count(), 6);
}

TEST_F(PathTableTest, AssigningAPathToItselfIsReported)
{
    // The guard has to exist before the call, as the message is read from it afterwards. The text
    // is searched for within the log, so whatever else the log holds does not matter.
    CErrorStateGuard errors;
    Console_Headless = true;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Path_Add(), i);
    Path_Get(2)->AddPoint(3.0f, 4.0f, 100.0f);
    EXPECT_FALSE(Path_Assign(2, 2));
    EXPECT_NE(errors.Logged().find("ERROR: Can not assign a path to itself!"), std::string::npos) << errors.Logged();
    EXPECT_EQ(Path_Get(2)->GetPointCount(), 1) << "the path is unchanged";
}

// ============================================================== PATH chunk ===

namespace {

// Builds a record for the chunk writer with raw integers for kind, closed and precision. It checks
// nothing, so tests can write values that the setters of a path would never store.
SWrittenPath Written(const std::string& name, int32_t kind, int32_t closed, int32_t precision,
                     std::vector<SWrittenPathPoint> points)
{
    SWrittenPath path;
    path.name = name;
    path.kind = kind;
    path.closed = closed;
    path.precision = precision;
    path.points = std::move(points);
    return path;
}

}  // namespace

// A file written to disk and read back through the whole chunk walk.
TEST(PathChunk, LoadsFromAWrittenFile)
{
    CLoadStateGuard guard;
    CDataFileWriter writer;
    // The nullopt writes an empty slot, which must survive loading: it counts as a slot, has no
    // path, and keeps pth_line at index 2.
    writer.AddChunk("PATH", PathChunk_Write({
                                Written("pth_loop", 1, 1, 3, {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}}),
                                std::nullopt,
                                Written("pth_line", 0, 0, 4, {{10, 10, 100}, {10, 40, 25}}),
                            }));
    CTempDir dir;
    ASSERT_TRUE(writer.WriteFile(dir.File("game.ios")));
    const std::string bytes = ReadWholeFile(dir.File("game.ios"));
    guard.UseImage(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(LoadGameData()) << guard.Errors();

    ASSERT_EQ(Path_Count(), 3);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_EQ(Path_Find("pth_line"), 2);
    const CPath* loop = Path_Get(Path_Find("pth_loop"));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->GetKind(), PATH_KIND_SMOOTH);
    EXPECT_TRUE(loop->GetClosed());
    EXPECT_EQ(loop->GetPrecision(), 3);
    ASSERT_EQ(loop->GetPointCount(), 3);
    EXPECT_EQ(loop->GetPoint(1).speed, 50.0f);
    EXPECT_GT(loop->GetComputedCount(), 3) << "loaded paths are computed";
    const CPath* line = Path_Get(2);
    EXPECT_FALSE(line->GetClosed());
    EXPECT_FLOAT_EQ(line->GetLength(), 30.0f);
    // The speeds 100 and 25 average 62.5%, so 30 units take 30 / 0.625 = 48.
    EXPECT_FLOAT_EQ(line->GetTime(), 30.0f / 0.625f);

    // A path added after loading goes behind the loaded ones and takes its name from its index,
    // the empty slot included in the count.
    EXPECT_EQ(Path_Add(), 3);
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
}

// Bytes laid out field by field from the record table, with the damaged
// variants a loader must refuse without reading outside the chunk.
TEST(PathChunk, LoadsBytesLaidOutByHandAndRefusesDamagedRecords)
{
    // File: "FORM", size, "PATH", chunk size, chunk data from offset 16, then
    // the name text after the chunk.
    constexpr uint32_t kData = 16;
    // Lays out the slot count, the slot offsets, one record of five fields and two points. With
    // one slot the two words put the record at 16 + 8 = 24, its 20 bytes put the points at 44, and
    // two points of 12 bytes end the chunk at 68, where the name starts. Offsets count from the
    // start of the file, not of the chunk.
    auto build = [](int32_t precision, uint32_t count, uint32_t recordOffset, uint32_t slots) {
        std::vector<uint32_t> words = {slots, recordOffset};
        for (uint32_t i = 1; i < slots; ++i) words.push_back(0);
        const uint32_t record = kData + 4 * uint32_t(words.size());
        const uint32_t nameAt = record + 20 + 2 * 12;  // just after the chunk
        // A record offset of 1 stands for the correct one, known only here. Any other value is
        // written as it is, which is how the damaged offsets get into the file.
        if (recordOffset == 1) words[1] = record;
        const std::vector<uint32_t> fields = {nameAt, 1, 0, uint32_t(precision), count};
        words.insert(words.end(), fields.begin(), fields.end());
        // There are always two points, whatever the count field claims. A count of 3 therefore
        // asks for 12 bytes past the end of the chunk.
        const float points[] = {0.0f, 0.0f, 100.0f, 30.0f, 40.0f, 100.0f};
        std::vector<uint8_t> data(words.size() * 4 + sizeof points);
        memcpy(data.data(), words.data(), words.size() * 4);
        memcpy(data.data() + words.size() * 4, points, sizeof points);
        std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'P', 'A', 'T', 'H', 0, 0, 0, 0};
        const uint32_t size = uint32_t(data.size());
        memcpy(file.data() + 12, &size, 4);
        file.insert(file.end(), data.begin(), data.end());
        // The name lies outside the chunk, so a loader that held name offsets to the chunk's
        // bounds would refuse good files. The four zero bytes after it end the string.
        for (char ch : std::string("pth_hand")) file.push_back(uint8_t(ch));
        file.resize(file.size() + 4, 0);
        // The size field leaves out the eight bytes of "FORM" and the size itself.
        const uint32_t total = uint32_t(file.size() - 8);
        memcpy(file.data() + 4, &total, 4);
        return file;
    };

    // An offset of 4 lies in the file header, inside the file but before the chunk, while
    // 0x7FFFFFF0 lies far past both. Bad precisions are repaired and the path loads, whereas bad
    // counts and offsets make the whole load fail.
    const struct {
        const char* label;
        int32_t precision;
        uint32_t count;
        uint32_t record;  // 1: the record after the slot table
        bool loads;
        int32_t storedPrecision;
    } cases[] = {
        {"precision kept", 6, 2, 1, true, 6},
        {"precision above 8 clamped", 40, 2, 1, true, 8},
        {"negative precision clamped", -7, 2, 1, true, 0},
        {"count past the chunk", 4, 3, 1, false, 0},
        {"negative count", 4, 0xFFFFFFFFu, 1, false, 0},
        {"record outside the chunk", 4, 2, 4, false, 0},
        {"record past the file", 4, 2, 0x7FFFFFF0u, false, 0},
    };
    for (const auto& c : cases) {
        CLoadStateGuard guard;
        const std::vector<uint8_t> file = build(c.precision, c.count, c.record, 1);
        guard.UseImage(file);
        const uint32_t size = ChunkSize(file, 0);
        // Calls the loader directly and not through LoadGameData, so the chunk's start and size
        // can be given by hand.
        EXPECT_EQ(Path_Load(CLoadStateGuard::At(kData), size, GameDataImage), c.loads) << c.label;
        if (!c.loads) {
            EXPECT_NE(guard.Errors().find("path chunk"), std::string::npos) << c.label << ": " << guard.Errors();
            EXPECT_EQ(Path_Count(), 0) << c.label << ": a refused table is left empty";
            continue;
        }
        ASSERT_TRUE(Path_Exists(0)) << c.label;
        const CPath* path = Path_Get(0);
        EXPECT_STREQ(Path_GetName(0), "pth_hand") << c.label;
        EXPECT_EQ(path->GetPrecision(), c.storedPrecision) << c.label;
        EXPECT_EQ(path->GetPointCount(), 2) << c.label;
        // The record is smooth and open but has two points only, so it is the straight run from
        // (0, 0) to (30, 40), of length 50.
        EXPECT_FLOAT_EQ(path->GetLength(), 50.0f) << c.label;
        EXPECT_TRUE(path->Validate()) << c.label;
    }

    CLoadStateGuard guard;
    const std::vector<uint8_t> file = build(4, 2, 1, 1);
    guard.UseImage(file);
    // Three bytes cannot hold even the slot count, which takes four. The loader has to compare the
    // size before its first read.
    EXPECT_FALSE(Path_Load(CLoadStateGuard::At(kData), 3, GameDataImage)) << "a table longer than its chunk";
}

// A stored precision outside 0..8 is clamped on load: below 0 a smooth
// path's halving would only stop when its legs got short, which on a path
// this large is never, and above 8 it would grow without bound.
TEST(PathChunk, StoredPrecisionIsClampedOnLoad)
{
    CLoadStateGuard guard;
    // Eight halvings bring a leg of 1e30 down to about 4e27 only, so the stop for short legs never
    // applies and the precision alone decides the number of points.
    const std::vector<SWrittenPathPoint> huge = {{0, 0, 100}, {1e30f, 0, 100}, {0, 1e30f, 100}};
    CDataFileWriter writer;
    writer.AddChunk("PATH", PathChunk_Write({Written("pth_low", 1, 1, -1, huge), Written("pth_high", 1, 1, 100, huge)}));
    guard.UseImage(writer.Build());
    ASSERT_TRUE(LoadGameData()) << guard.Errors();
    ASSERT_TRUE(Path_Exists(0) && Path_Exists(1));
    EXPECT_EQ(Path_Get(0)->GetPrecision(), 0);
    EXPECT_EQ(Path_Get(0)->GetComputedCount(), 0) << "closed and smooth at precision 0: no points";
    EXPECT_EQ(Path_Get(1)->GetPrecision(), 8);
    EXPECT_EQ(Path_Get(1)->GetComputedCount(), 3 * 255 + 1) << "three pieces of 2^8 - 1 points, and the closing one";
}

// A loaded path computes its points at its first query, whichever query
// that is; the result equals a path built point by point with the same
// settings, and a loaded path copied or appended before any query gives
// the same as a computed one.
TEST(PathChunk, LoadedPathsComputeAtTheirFirstQueryAsBuiltOnesDo)
{
    const std::vector<SWrittenPathPoint> points = {{0, 0, 100}, {96, 8, 40}, {120, 90, 100}, {20, 70, 10}};
    // The last row has a kind that does not exist. The loader must treat it as SetKind does, or
    // the loaded path and the built one would differ.
    const struct {
        int32_t kind;
        int32_t closed;
        int32_t precision;
    } settings[] = {{0, 0, 4}, {0, 1, 4}, {1, 0, 3}, {1, 1, 8}, {1, 1, 0}, {7, 0, 4}};
    std::vector<SWrittenPath> written;
    // All records share one name, which is harmless because the paths are reached by index.
    for (const auto& s : settings) written.push_back(Written("pth", s.kind, s.closed, s.precision, points));
    CLoadStateGuard guard;
    CDataFileWriter writer;
    std::vector<std::optional<SWrittenPath>> table(written.begin(), written.end());
    writer.AddChunk("PATH", PathChunk_Write(table));
    guard.UseImage(writer.Build());
    ASSERT_TRUE(LoadGameData()) << guard.Errors();
    // The loop below indexes settings by path number, so the counts must agree before it starts.
    ASSERT_EQ(Path_Count(), int32_t(std::size(settings)));

    // Each path is asked first by another query.
    const std::function<float(const CPath&)> firstQueries[] = {
        [](const CPath& p) { return p.GetLength(); },
        [](const CPath& p) { return p.GetTime(); },
        [](const CPath& p) { return float(p.GetComputedCount()); },
        [](const CPath& p) { return At(p, 0.3f).x; },
        [](const CPath& p) { return p.GetComputedPoints() != nullptr ? p.GetComputedPoints()[0].x : -1.0f; },
        [](const CPath& p) { return p.GetX(1.0f); },
    };
    for (int32_t i = 0; i < Path_Count(); ++i) {
        SCOPED_TRACE(i);
        // The same settings and points entered through the setters give the reference. It is
        // computed by the editing calls, not on the first query as the loaded path is.
        CPath built;
        built.SetKind(settings[i].kind);
        built.SetClosed(settings[i].closed != 0);
        built.SetPrecision(settings[i].precision);
        for (const SWrittenPathPoint& p : points) built.AddPoint(p.x, p.y, p.speed);
        const CPath& loaded = *Path_Get(i);
        CPath copy, appended;
        // Must come before any query on the loaded path. After one, its points would be computed
        // already, and the case of copying or appending a path still waiting for them would go
        // untested.
        ASSERT_TRUE(copy.Assign(&loaded));
        ASSERT_TRUE(appended.Append(&loaded));
        // Six settings meet six queries, so each query is the first one once. Path 4, closed and
        // smooth at precision 0, gets the one that reads the computed points, which is why that
        // query checks for null.
        firstQueries[size_t(i) % std::size(firstQueries)](loaded);
        EXPECT_TRUE(loaded.Validate());
        // Exact equality is meant: the same points and settings must go through the same
        // arithmetic, whichever way the path was made.
        EXPECT_EQ(loaded.GetLength(), built.GetLength());
        EXPECT_EQ(loaded.GetTime(), built.GetTime());
        EXPECT_EQ(copy.GetLength(), built.GetLength());
        const std::vector<PathComputedPoint> want = Computed(built), got = Computed(loaded);
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got[k].x, want[k].x) << k;
            EXPECT_EQ(got[k].y, want[k].y) << k;
            EXPECT_EQ(got[k].speed, want[k].speed) << k;
            EXPECT_EQ(got[k].distance, want[k].distance) << k;
        }
        for (float t : {0.0f, 0.25f, 0.5f, 0.99f, 1.0f})
            EXPECT_EQ(At(loaded, t).y, At(built, t).y) << t;
        EXPECT_EQ(appended.GetPointCount(), int32_t(points.size()));
        // The appended path keeps its own defaults, straight and closed, so the four points are
        // followed by a fifth computed one that returns to the start, whatever the source's
        // settings.
        EXPECT_EQ(appended.GetComputedCount(), int32_t(points.size()) + 1) << "straight and closed by default";
    }
}
