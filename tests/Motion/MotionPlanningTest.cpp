// The linear and potential planners and their built-ins. Steps and paths
// on random scenes are checked against a single-precision reference that
// keeps obstacles as plain rectangles and the mover as one pixel (a
// one-pixel sprite), so it shares nothing with the collision code; its
// angle difference takes the turns one at a time as the rule reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "Room/InstanceIterator.h"
#include "Room/Motion.h"
#include "Motion/PlanningTestSupport.h"

namespace {

// ------------------------------------------------------------ reference ---

struct SBox {
    int32_t left, top, right, bottom;
    bool solid;
};

struct SRefMover {
    float x, y, direction;
};

// The mover's one-pixel box: its position rounded, halves to even.
bool RefFree(const std::vector<SBox>& boxes, bool all, float x, float y)
{
    const long px = std::lrint(x), py = std::lrint(y);
    for (const SBox& b : boxes)
        if ((all || b.solid) && px >= b.left && px <= b.right && py >= b.top && py <= b.bottom) return false;
    return true;
}

float RefWrap(float value)
{
    float wrapped = std::fmod(value, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    return std::fmod(wrapped, 360.0f);
}

float RefDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
    const double a = std::atan2(double(dy), double(dx)) * 57.2957763671875;
    return float(a > 0.0 ? 360.0 - a : -a);
}

float RefAngleDifference(float a, float b)
{
    while (!(a > 0.0f)) a += 360.0f;
    while (a >= 360.0f) a -= 360.0f;
    while (b < 0.0f) b += 360.0f;
    while (b >= 360.0f) b -= 360.0f;
    const float d = std::fabs(b - a);
    return d > 180.0f ? 360.0f - d : d;
}

bool RefTry(SRefMover* m, const std::vector<SBox>& boxes, bool all, float d, float step, const SPotentialSettings& s)
{
    if (RefAngleDifference(m->direction, d) > s.maxrot) return false;
    const float r = d * 0.017453292f;
    const float c = std::cos(r), sn = std::sin(r);
    if (!RefFree(boxes, all, m->x + s.ahead * step * c, m->y - s.ahead * step * sn)) return false;
    if (!RefFree(boxes, all, m->x + step * c, m->y - step * sn)) return false;
    *m = SRefMover{m->x + step * c, m->y - step * sn, RefWrap(d)};
    return true;
}

bool RefPotentialStep(SRefMover* m, const std::vector<SBox>& boxes, bool all, float gx, float gy, float step,
                      const SPotentialSettings& s)
{
    if (m->x == gx && m->y == gy) return true;
    const float dx = gx - m->x, dy = gy - m->y;
    if (std::sqrt(dx * dx + dy * dy) > step) {
        const float g = RefDirection(m->x, m->y, gx, gy);
        for (float a = 0.0f; a < 180.0f; a += s.rotstep)
            if (RefTry(m, boxes, all, g - a, step, s) || RefTry(m, boxes, all, g + a, step, s)) return false;
        if (s.onspot) m->direction = RefWrap(m->direction + s.maxrot);
        return false;
    }
    if (RefFree(boxes, all, gx, gy)) *m = SRefMover{gx, gy, RefWrap(RefDirection(m->x, m->y, gx, gy))};
    return true;
}

bool RefLinearStep(SRefMover* m, const std::vector<SBox>& boxes, bool all, float gx, float gy, float step)
{
    if (m->x == gx && m->y == gy) return true;
    const float dx = gx - m->x, dy = gy - m->y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const bool reached = dist <= step;
    const float x = reached ? gx : m->x + step * dx / dist, y = reached ? gy : m->y + step * dy / dist;
    if (RefFree(boxes, all, x, y)) *m = SRefMover{x, y, RefWrap(RefDirection(m->x, m->y, x, y))};
    return reached;
}

// The potential path the rule describes, recorded in `path`.
bool RefPotentialPath(SRefMover m, CPath* path, const std::vector<SBox>& boxes, bool all, float gx, float gy,
                      float step, float factor, const SPotentialSettings& s)
{
    const float limit = factor * std::sqrt((gx - m.x) * (gx - m.x) + (gy - m.y) * (gy - m.y));
    path->AddPoint(m.x, m.y, 100.0f);
    float previous = 0.0f;
    for (int32_t unchanged = 0;;) {
        if (RefPotentialStep(&m, boxes, all, gx, gy, step, s)) {
            path->AddPoint(gx, gy, 100.0f);
            return true;
        }
        path->AddPoint(m.x, m.y, 100.0f);
        const float length = path->GetLength();
        if (length > limit) return false;
        if (length == previous) {
            if (unchanged == 100) return false;
            ++unchanged;
        } else {
            unchanged = 0;
        }
        previous = length;
    }
}

// ----------------------------------------------------------------- world ---

class MotionPlanningTest : public CPlanningWorld {
protected:
    void SetUp() override
    {
        CPlanningWorld::SetUp();
        m_mover = AddObject(AddSprite(tagZQRECT{0, 0, 0, 0}));
    }

    CInstance* Mover(float x, float y, float direction = 0.0f)
    {
        CInstance* instance = Create(m_mover, x, y);
        instance->SetDirection(direction);
        return instance;
    }

    void Walls(const std::vector<SBox>& boxes)
    {
        for (const SBox& b : boxes)
            Create(BoxObject(b.right - b.left + 1, b.bottom - b.top + 1, b.solid), float(b.left), float(b.top));
    }

    // A path holding only a marker point.
    static int32_t MarkedPath()
    {
        const int32_t index = Path_Add();
        Path_Get(index)->AddPoint(-7.0f, -7.0f, 50.0f);
        return index;
    }

    static std::vector<float> Points(const CPath* path)
    {
        std::vector<float> xy;
        for (int32_t i = 0; i < path->GetPointCount(); ++i) {
            xy.push_back(path->GetPoint(i).x);
            xy.push_back(path->GetPoint(i).y);
        }
        return xy;
    }

    int32_t m_mover = -1;
};

// ------------------------------------------------------------- geometry ---

TEST_F(MotionPlanningTest, PointDirectionAndAngleDifference)
{
    const struct {
        float x2, y2, direction;
    } directions[] = {{0, 5, 270},   {0, -5, 90},  {0, 0, 0},   {5, 0, 0},
                      {-5, 0, 180}, {5, -5, 45}, {5, 5, 315}, {-5, 5, 225}};
    for (const auto& c : directions)
        EXPECT_NEAR(Motion_PointDirection(10, 10, 10 + c.x2, 10 + c.y2), c.direction, 1e-4) << c.x2 << " " << c.y2;
    const float differences[][2] = {{0, 360},   {-10, 10}, {350, 10}, {0, 180},
                                    {720, -720}, {-360, 0}, {90, 271}, {-725, 3}};
    for (const auto& d : differences)
        EXPECT_EQ(Motion_AngleDifference(d[0], d[1]), RefAngleDifference(d[0], d[1])) << d[0] << " " << d[1];
    // Far from one turn the rule's turn-at-a-time would never end.
    const float far = Motion_AngleDifference(1e30f, -1e30f);
    EXPECT_TRUE(far >= 0.0f && far <= 180.0f) << far;
}

// ---------------------------------------------------------- linear step ---

TEST_F(MotionPlanningTest, LinearStepEdgeCases)
{
    Walls({{40, 0, 49, 20, true}, {0, 60, 20, 69, false}});
    // The goal 3 away with steps of 5: onto it, then nothing changes.
    CInstance* m = Mover(10, 40);
    EXPECT_EQ(Call("mp_linear_step", {R(13), R(44), R(5), R(0)}, m).real, 1.0);
    EXPECT_EQ(m->x, 13.0f);
    EXPECT_EQ(m->y, 44.0f);
    EXPECT_NEAR(m->direction, Motion_PointDirection(10, 40, 13, 44), 1e-4);
    m->SetDirection(123.0f);
    EXPECT_EQ(Call("mp_linear_step", {R(13), R(44), R(5), R(0)}, m).real, 1.0);
    EXPECT_EQ(m->direction, 123.0f);

    // Towards a goal behind the wall: stops in front of it and keeps
    // answering 0.
    CInstance* w = Mover(10, 10);
    const float stops[] = {15, 20, 25, 30, 35, 35, 35};
    for (const float x : stops) {
        EXPECT_EQ(Call("mp_linear_step", {R(100), R(10), R(5), R(0)}, w).real, 0.0);
        EXPECT_EQ(w->x, x);
    }

    // A goal within one step on a solid: 1, and no move.
    CInstance* near = Mover(37, 15);
    EXPECT_EQ(Call("mp_linear_step", {R(42), R(15), R(5), R(0)}, near).real, 1.0);
    EXPECT_EQ(near->x, 37.0f);
    EXPECT_EQ(Call("mp_potential_step", {R(42), R(15), R(5), R(0)}, near).real, 1.0);
    EXPECT_EQ(near->x, 37.0f);

    // The non-solid block stops only a step that checks every instance,
    // or one that names its object.
    CInstance* open = Mover(10, 55);
    EXPECT_EQ(Call("mp_linear_step", {R(10), R(100), R(6), R(0)}, open).real, 0.0);
    EXPECT_EQ(open->y, 61.0f);
    open->SetPosition(10, 55);
    EXPECT_EQ(Call("mp_linear_step", {R(10), R(100), R(6), R(1)}, open).real, 0.0);
    EXPECT_EQ(open->y, 55.0f);
    EXPECT_EQ(Call("mp_linear_step_object", {R(10), R(100), R(6), R(m_mover)}, open).real, 0.0);
    EXPECT_EQ(open->y, 61.0f) << "only the mover's own object blocks, and no other mover is there";
    // other (-2) stands for the instance it is, as in place_meeting.
    CInstance* block = m_instances[1];
    open->SetPosition(10, 55);
    EXPECT_EQ(Call("mp_linear_step_object", {R(10), R(100), R(6), R(-2)}, open, block).real, 0.0);
    EXPECT_EQ(open->y, 55.0f);
    EXPECT_EQ(Call("mp_linear_step_object", {R(10), R(100), R(6), R(-2)}, open, w).real, 0.0);
    EXPECT_EQ(open->y, 61.0f);
}

// ------------------------------------------------------- potential step ---

TEST_F(MotionPlanningTest, PotentialSettingsAreKeptAtOneOrMore)
{
    const SPotentialSettings defaults = Motion_GetPotentialSettings();
    EXPECT_EQ(defaults.maxrot, 30.0f);
    EXPECT_EQ(defaults.rotstep, 10.0f);
    EXPECT_EQ(defaults.ahead, 3.0f);
    EXPECT_TRUE(defaults.onspot);
    EXPECT_TRUE(IsUndefined(Call("mp_potential_settings", {R(0), R(0), R(0), R(0)})));
    const SPotentialSettings& s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxrot, 1.0f);
    EXPECT_EQ(s.rotstep, 1.0f);
    EXPECT_EQ(s.ahead, 1.0f);
    EXPECT_FALSE(s.onspot);
    Call("mp_potential_settings", {R(45), R(-3), R(2.5), R(1)});
    EXPECT_EQ(s.maxrot, 45.0f);
    EXPECT_EQ(s.rotstep, 1.0f);
    EXPECT_EQ(s.ahead, 2.5f);
    EXPECT_TRUE(s.onspot);
}

// Facing east with the goal west, each step turns at most 30 degrees from
// the direction before; the mover comes round and reaches the goal.
TEST_F(MotionPlanningTest, PotentialStepTurnsTowardsTheGoalAtMostMaxrotAStep)
{
    CInstance* m = Mover(200, 200, 0.0f);
    float before = m->direction;
    int32_t steps = 0;
    while (Call("mp_potential_step", {R(120), R(200), R(4), R(0)}, m).real == 0.0) {
        ASSERT_LE(Motion_AngleDifference(before, m->direction), 30.0f + 1e-3f) << "step " << steps;
        before = m->direction;
        ASSERT_LT(++steps, 100);
    }
    EXPECT_EQ(m->x, 120.0f);
    EXPECT_EQ(m->y, 200.0f);
    EXPECT_GT(steps, 6) << "it had to come round first";
}

// Walled in ahead: no direction within maxrot is free, so the mover turns
// on the spot by maxrot, or stays as it is without onspot.
TEST_F(MotionPlanningTest, PotentialStepTurnsOnTheSpotWhenNothingFits)
{
    Walls({{105, 60, 140, 140, true}});
    CInstance* m = Mover(100, 100, 0.0f);
    EXPECT_EQ(Call("mp_potential_step", {R(200), R(100), R(4), R(0)}, m).real, 0.0);
    EXPECT_EQ(m->x, 100.0f);
    EXPECT_EQ(m->y, 100.0f);
    EXPECT_NEAR(m->direction, 30.0f, 1e-4);
    Call("mp_potential_settings", {R(30), R(10), R(3), R(0)});
    m->SetDirection(0.0f);
    EXPECT_EQ(Call("mp_potential_step", {R(200), R(100), R(4), R(0)}, m).real, 0.0);
    EXPECT_EQ(m->direction, 0.0f);
    EXPECT_EQ(m->x, 100.0f);
}

// Random scenes of a few walls: every step of both planners equals the
// reference, position bit for bit.
TEST_F(MotionPlanningTest, StepsAgreeWithTheReferenceOnRandomScenes)
{
    std::mt19937 random(4165);
    auto uniform = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    const SPotentialSettings settings[] = {kPotentialDefaults, {45, 15, 2, false}, {20, 5, 4, true}, {90, 30, 1, true}};
    for (int32_t scene = 0; scene < 24; ++scene) {
        std::vector<SBox> walls;
        for (int32_t i = uniform(1, 4); i > 0; --i) {
            const int32_t l = uniform(20, 160), t = uniform(20, 160);
            walls.push_back(SBox{l, t, l + uniform(2, 40), t + uniform(2, 40), uniform(0, 3) != 0});
        }
        Walls(walls);
        const SPotentialSettings& s = settings[scene % 4];
        Motion_SetPotentialSettings(s.maxrot, s.rotstep, s.ahead, s.onspot);
        const float gx = float(uniform(0, 2000)) / 10.0f, gy = float(uniform(0, 2000)) / 10.0f;
        const float step = float(uniform(10, 80)) / 10.0f;
        const bool all = scene % 3 == 0;
        for (const bool potential : {false, true}) {
            SRefMover ref{float(uniform(0, 2000)) / 10.0f, float(uniform(0, 2000)) / 10.0f, float(uniform(0, 359))};
            CInstance* m = Mover(ref.x, ref.y, ref.direction);
            for (int32_t n = 0; n < 40; ++n) {
                const bool want = potential ? RefPotentialStep(&ref, walls, all, gx, gy, step, s)
                                            : RefLinearStep(&ref, walls, all, gx, gy, step);
                const bool got = potential ? Motion_PotentialStep(m, kInstanceTargetAll, all, gx, gy, step)
                                           : Motion_LinearStep(m, kInstanceTargetAll, all, gx, gy, step);
                ASSERT_EQ(got, want) << "scene " << scene << " step " << n;
                ASSERT_EQ(m->x, ref.x) << "scene " << scene << " step " << n;
                ASSERT_EQ(m->y, ref.y) << "scene " << scene << " step " << n;
                ASSERT_NEAR(m->direction, ref.direction, 1e-3) << "scene " << scene << " step " << n;
            }
            Remove(m);
        }
        RemoveAll();
    }
}

// ------------------------------------------------------------ path forms ---

TEST_F(MotionPlanningTest, LinearPathRecordsTheStepsAndPutsTheInstanceBack)
{
    Walls({{40, 0, 49, 20, true}});
    const int32_t path = MarkedPath();
    CInstance* m = Mover(10, 10, 77.0f);
    const struct {
        float gx, gy, step;
        double result;
        std::vector<float> points;
    } cases[] = {
        {30, 10, 8, 1, {10, 10, 18, 10, 26, 10, 30, 10}},  // the last step lands on the goal
        {10, 10, 8, 1, {10, 10, 10, 10}},                  // already there
        {100, 10, 10, 0, {10, 10, 20, 10, 30, 10}},        // stopped by the wall
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call("mp_linear_path", {R(path), R(c.gx), R(c.gy), R(c.step), R(0)}, m).real, c.result) << c.gx;
        EXPECT_EQ(Points(Path_Get(path)), c.points) << c.gx;
        EXPECT_EQ(m->x, 10.0f);
        EXPECT_EQ(m->y, 10.0f);
        EXPECT_EQ(m->direction, 77.0f);
        EXPECT_EQ(Path_Get(path)->GetKind(), PATH_KIND_STRAIGHT);
        EXPECT_FALSE(Path_Get(path)->GetClosed());
    }
    // The object form with the wall's object: blocked there too.
    EXPECT_EQ(Call("mp_linear_path_object", {R(path), R(100), R(10), R(10), R(m_mover + 1)}, m).real, 0.0);
    EXPECT_EQ(Points(Path_Get(path)), (std::vector<float>{10, 10, 20, 10, 30, 10}));
}

// Refusals leave the path as it was: a step size not above 0, a factor
// below 1, a path that does not exist (reported, result unset).
TEST_F(MotionPlanningTest, PathFormsRefuseBadArgumentsWithoutTouchingThePath)
{
    const int32_t path = MarkedPath();
    CInstance* m = Mover(10, 10, 5.0f);
    const std::vector<float> untouched = {-7, -7};
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
    } refused[] = {
        {"mp_linear_path", {R(path), R(50), R(10), R(0), R(0)}},
        {"mp_linear_path", {R(path), R(50), R(10), R(-2), R(0)}},
        {"mp_linear_path_object", {R(path), R(50), R(10), R(0), R(3)}},
        {"mp_potential_path", {R(path), R(50), R(10), R(4), R(0.5), R(0)}},
        {"mp_potential_path", {R(path), R(50), R(10), R(0), R(2), R(0)}},
        {"mp_potential_path_object", {R(path), R(50), R(10), R(4), R(0.99), R(3)}},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Call(c.name, c.args, m).real, 0.0) << c.name;
        EXPECT_EQ(Points(Path_Get(path)), untouched) << c.name;
    }
    for (const char* name : {"mp_linear_path", "mp_linear_path_object"}) {
        EXPECT_TRUE(IsUndefined(Call(name, {R(path + 1), R(50), R(10), R(4), R(0)}, m))) << name;
        EXPECT_TRUE(IsRuntimeReportOf(Reported(), "Trying to assign to a non-existing path.")) << name;
    }
    for (const char* name : {"mp_potential_path", "mp_potential_path_object"}) {
        EXPECT_TRUE(IsUndefined(Call(name, {R(-1), R(50), R(10), R(4), R(2), R(0)}, m))) << name;
        EXPECT_TRUE(IsRuntimeReportOf(Reported(), "Trying to assign to a non-existing path.")) << name;
    }
    EXPECT_EQ(m->x, 10.0f);
    EXPECT_EQ(m->direction, 5.0f);
    EXPECT_TRUE(IsUndefined(Call("mp_potential_path", {R(path), R(50)}, m)));
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), "mp_potential_path() - wrong number of arguments"));
    EXPECT_EQ(Call("mp_linear_step", {R(50), R(10), R(4), R(0)}).real, 0.0) << "no calling instance";
}

// Around a wall, walled in, and a goal too far round for the factor: the
// path and the result are the reference's, and the mover ends where it
// began.
TEST_F(MotionPlanningTest, PotentialPathsAgreeWithTheReference)
{
    const struct {
        std::vector<SBox> walls;
        float x, y, direction, gx, gy, step, factor;
        bool found;
    } cases[] = {
        {{{60, 20, 70, 80, true}}, 30, 50, 0, 120, 50, 4, 3, true},                   // round the wall
        {{{60, 20, 70, 80, true}}, 30, 50, 0, 120, 50, 4, 1, false},                  // not within the factor
        {{{20, 20, 40, 24, true}, {20, 36, 40, 40, true}, {36, 20, 40, 40, true}, {20, 20, 24, 40, true}},
         30, 30, 0, 120, 30, 3, 5, false},                                            // walled in: stuck
        {{}, 30, 30, 90, 31, 30, 2, 1, true},                                         // within one step
    };
    for (const auto& c : cases) {
        Walls(c.walls);
        const int32_t path = MarkedPath();
        CInstance* m = Mover(c.x, c.y, c.direction);
        const double got = Call("mp_potential_path", {R(path), R(c.gx), R(c.gy), R(c.step), R(c.factor), R(0)}, m).real;
        CPath reference;
        reference.SetClosed(false);
        const bool want = RefPotentialPath(SRefMover{c.x, c.y, c.direction}, &reference, c.walls, false, c.gx, c.gy,
                                           c.step, c.factor, kPotentialDefaults);
        EXPECT_EQ(want, c.found) << c.gx << " " << c.factor;
        EXPECT_EQ(got, want ? 1.0 : 0.0) << c.gx << " " << c.factor;
        EXPECT_EQ(Points(Path_Get(path)), Points(&reference)) << c.gx << " " << c.factor;
        EXPECT_EQ(m->x, c.x);
        EXPECT_EQ(m->y, c.y);
        EXPECT_EQ(m->direction, c.direction);
        RemoveAll();
    }
}

// A goal far away for the step size: the path form gives up after
// kMotionPlanMaxSteps steps instead of keeping the game in one call.
TEST_F(MotionPlanningTest, PathFormsGiveUpAfterTheStepLimit)
{
    CRecordingConsole debug;
    CConsoleStateGuard consoles;
    DebugConsole = &debug;
    const int32_t path = MarkedPath();
    CInstance* m = Mover(0, 0, 0.0f);
    EXPECT_EQ(Call("mp_linear_path", {R(path), R(1e6), R(0), R(1), R(0)}, m).real, 0.0);
    EXPECT_EQ(Path_Get(path)->GetPointCount(), kMotionPlanMaxSteps + 1);
    EXPECT_EQ(Path_Get(path)->GetPoint(kMotionPlanMaxSteps).x, float(kMotionPlanMaxSteps));
    EXPECT_TRUE(debug.Holds("Motion planning gave up after 10000 steps")) << debug.text;
    EXPECT_EQ(m->x, 0.0f);
}

}  // namespace
