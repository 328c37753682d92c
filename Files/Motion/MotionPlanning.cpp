/*
 * Moves an instance towards a goal one step at a time, and can run the same steps in advance to
 * record a path. The linear step tests a single place and takes it or stays; the potential step
 * offers directions around the goal direction to Motion_TryDirection until one is accepted. The
 * path forms go through RunPlan and step the real instance, which moves during the simulation and
 * is put back at the end. The limits in s_settings are shared by all instances and read during
 * each search for a direction.
 */
#include "Motion/MotionPlanning.h"

#include <cmath>

#include "Base/Instance.h"
#include "Path/Path_Class.h"
#include "Platform/Console.h"
#include "Room/CollisionQuery.h"
#include "Room/InstanceIterator.h"
#include "Room/Motion.h"

namespace {

// 180 / pi in single precision.
constexpr double kRadiansToDegrees = 57.2957763671875;

SPotentialSettings s_settings = kPotentialDefaults;

float AtLeastOne(float value)
{
    return value > 1.0f ? value : 1.0f;
}

// Into [0, 360) by whole turns; a value already in one turn of the range
// takes exactly the one addition or subtraction.
float WrapDegrees(float value)
{
    // fmod keeps the sign, so -30 stays -30 and becomes 330. An exact 0 is raised to 360 and
    // brought back to 0 by the last test, which also catches a tiny negative whose sum rounds up
    // to 360.
    float wrapped = std::fmod(value, 360.0f);
    if (wrapped <= 0.0f) wrapped += 360.0f;
    if (wrapped >= 360.0f) wrapped -= 360.0f;
    return wrapped;
}

float DistanceTo(const CInstance* instance, float x, float y)
{
    const float dx = x - instance->x, dy = y - instance->y;
    return std::sqrt(dx * dx + dy * dy);
}

bool StandsOn(const CInstance* instance, float x, float y)
{
    return instance->x == x && instance->y == y;
}

// Turns towards (x, y) and moves there.
void MoveTo(CInstance* instance, float x, float y)
{
    instance->SetDirection(Motion_PointDirection(instance->x, instance->y, x, y));
    instance->SetPosition(x, y);
}

// What one step of a path form decided.
enum EPlanStep { PLAN_GOING, PLAN_REACHED, PLAN_FAILED };

// Records the steps of a path form from the instance's place, then puts
// the instance back where it stood, facing as it did. step records its
// own points and answers PLAN_GOING to go on.
template <typename TStep>
bool RunPlan(CInstance* instance, CPath* path, const TStep& step)
{
    const float x = instance->x, y = instance->y, direction = instance->direction;
    path->Clear();
    path->SetKind(PATH_KIND_STRAIGHT);
    path->SetClosed(false);
    path->AddPoint(x, y, kMotionPathSpeed);
    EPlanStep verdict = PLAN_GOING;
    for (int32_t n = 0; n < kMotionPlanMaxSteps && verdict == PLAN_GOING; ++n) verdict = step();
    if (verdict == PLAN_GOING)
        DebugConsole->Output("Motion planning gave up after %d steps short of (%g, %g)\n", kMotionPlanMaxSteps,
                             double(instance->x), double(instance->y));
    instance->SetPosition(x, y);
    instance->SetDirection(direction);
    return verdict == PLAN_REACHED;
}

}  // namespace

// ============================================================ settings ===

void Motion_SetPotentialSettings(float maxrot, float rotstep, float ahead, bool onspot)
{
    s_settings = SPotentialSettings{AtLeastOne(maxrot), AtLeastOne(rotstep), AtLeastOne(ahead), onspot};
}

const SPotentialSettings& Motion_GetPotentialSettings()
{
    return s_settings;
}

void Motion_ResetPotentialSettings()
{
    s_settings = kPotentialDefaults;
}

// ============================================================ geometry ===

float Motion_PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
    const double a = std::atan2(double(dy), double(dx)) * kRadiansToDegrees;
    // y grows downwards, so the sign of the angle is flipped: from the origin, (1, -1) has a at
    // -45 and returns 45, while (1, 1) has a at 45 and returns 315.
    return float(a > 0.0 ? 360.0 - a : -a);
}

float Motion_AngleDifference(float a, float b)
{
    const float d = std::fabs(WrapDegrees(b) - WrapDegrees(a));
    // The shorter way round: 350 and 10 differ by 340, which becomes 20.
    return d > 180.0f ? 360.0f - d : d;
}

bool Motion_IsFree(CInstance* instance, int32_t target, bool checkall, float x, float y)
{
    if (target == kInstanceTargetAll) return Motion_PlaceClear(instance, checkall, x, y);
    return !Collision_PlaceMeeting(instance, target, x, y);
}

// =============================================================== steps ===

bool Motion_LinearStep(CInstance* instance, int32_t target, bool checkall, float xgoal, float ygoal, float stepsize)
{
    // Leaving early keeps the direction: MoveTo from a point to itself would turn the instance to
    // 0.
    if (StandsOn(instance, xgoal, ygoal)) return true;
    const float dist = DistanceTo(instance, xgoal, ygoal);
    const bool reached = dist <= stepsize;
    const float x = reached ? xgoal : instance->x + stepsize * (xgoal - instance->x) / dist;
    const float y = reached ? ygoal : instance->y + stepsize * (ygoal - instance->y) / dist;
    if (Motion_IsFree(instance, target, checkall, x, y)) MoveTo(instance, x, y);
    return reached;
}

bool Motion_TryDirection(CInstance* instance, int32_t target, bool checkall, float d, float stepsize)
{
    if (Motion_AngleDifference(instance->direction, d) > s_settings.maxrot) return false;
    const float r = d * kMotionDegToRad;
    const float c = std::cos(r), s = std::sin(r);
    const float reach = s_settings.ahead * stepsize;
    // Of the way ahead only this point and the step point are tested; with ahead 3 and a step of 4
    // this one is 12 pixels off. Nothing is set until both pass, so a refused direction leaves the
    // instance ready for the next try.
    if (!Motion_IsFree(instance, target, checkall, instance->x + reach * c, instance->y - reach * s)) return false;
    const float x = instance->x + stepsize * c, y = instance->y - stepsize * s;
    if (!Motion_IsFree(instance, target, checkall, x, y)) return false;
    instance->SetDirection(d);
    instance->SetPosition(x, y);
    return true;
}

// Deviations from the goal direction grow by rotstep, each tried below
// the goal direction first; rotstep is at least 1, so at most 180 rounds.
bool Motion_PotentialStep(CInstance* instance, int32_t target, bool checkall, float xgoal, float ygoal,
                          float stepsize)
{
    if (StandsOn(instance, xgoal, ygoal)) return true;
    if (DistanceTo(instance, xgoal, ygoal) <= stepsize) {
        if (Motion_IsFree(instance, target, checkall, xgoal, ygoal)) MoveTo(instance, xgoal, ygoal);
        return true;
    }
    const float g = Motion_PointDirection(instance->x, instance->y, xgoal, ygoal);
    // With g at 90 and rotstep 10 the order is 90, 90, 80, 100, 70, 110 and so on, up to a
    // deviation of 170. The maxrot limit counts from the current direction, not from g, so the
    // goal direction itself may be refused.
    for (float s = 0.0f; s < 180.0f; s += s_settings.rotstep) {
        if (Motion_TryDirection(instance, target, checkall, g - s, stepsize) ||
            Motion_TryDirection(instance, target, checkall, g + s, stepsize))
            return false;
    }
    // Turning without moving shifts the range maxrot allows, so a later step can accept a
    // direction that was out of reach now.
    if (s_settings.onspot) instance->SetDirection(instance->direction + s_settings.maxrot);
    return false;
}

// ========================================================== path forms ===

bool Motion_LinearPath(CInstance* instance, CPath* path, int32_t target, bool checkall, float xgoal, float ygoal,
                       float stepsize)
{
    if (path == nullptr || !(stepsize > 0.0f)) return false;
    return RunPlan(instance, path, [&]() {
        const float x = instance->x, y = instance->y;
        if (Motion_LinearStep(instance, target, checkall, xgoal, ygoal, stepsize)) {
            path->AddPoint(xgoal, ygoal, kMotionPathSpeed);
            return PLAN_REACHED;
        }
        // A blocked linear step changes nothing, so the next one would be blocked the same way.
        if (StandsOn(instance, x, y)) return PLAN_FAILED;
        path->AddPoint(instance->x, instance->y, kMotionPathSpeed);
        return PLAN_GOING;
    });
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, int32_t target, bool checkall, float xgoal, float ygoal,
                          float stepsize, float factor)
{
    if (!(stepsize > 0.0f) || path == nullptr || !(factor >= 1.0f)) return false;
    // Measured while the instance still stands at the start: factor 2 and a goal 100 away allow a
    // path of 200. The step that reaches the goal returns before the limit is looked at.
    const float limit = factor * DistanceTo(instance, xgoal, ygoal);
    float previous = 0.0f;
    int32_t unchanged = 0;
    return RunPlan(instance, path, [&]() {
        if (Motion_PotentialStep(instance, target, checkall, xgoal, ygoal, stepsize)) {
            path->AddPoint(xgoal, ygoal, kMotionPathSpeed);
            return PLAN_REACHED;
        }
        path->AddPoint(instance->x, instance->y, kMotionPathSpeed);
        const float length = path->GetLength();
        if (length > limit) return PLAN_FAILED;
        // The count is compared before it is raised, so the 101st step in a row without growth
        // fails. Turns on the spot add a point at the same place and count here, which leaves them
        // room to find a free direction.
        if (length != previous) {
            unchanged = 0;
        } else if (unchanged++ == kPotentialStuckLimit) {
            return PLAN_FAILED;
        }
        previous = length;
        return PLAN_GOING;
    });
}
