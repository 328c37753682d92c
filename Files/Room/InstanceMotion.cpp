// Instance motion: the coupling of direction and speed with hspeed and
// vspeed, friction and gravity, and path following.
//
// Angles are degrees with y growing downwards: direction 90 moves up, so
// vspeed = -sin(direction) * speed. Derived values are snapped: a value
// within 0.0001 of an integer becomes that integer, so that motion built
// from whole numbers stays whole.
#include <cmath>

#include "Base/Instance.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292;
constexpr double kRadiansToDegrees = 57.295776;
constexpr double kSnapDistance = 0.0001;

float Snap(double value)
{
    const double nearest = std::nearbyint(value);
    return float(std::fabs(value - nearest) < kSnapDistance ? nearest : value);
}

} // namespace

// ---------------------------------------------------- direction and speed ---

void CInstance::ComputeDirectionAndSpeed()
{
    double degrees;
    if (hspeed != 0.0f) {
        const double a = std::atan2(double(vspeed), double(hspeed)) * kRadiansToDegrees;
        degrees = a > 0.0 ? 360.0 - a : 0.0 - a;
    } else {
        degrees = vspeed > 0.0f ? 270.0 : vspeed == 0.0f ? 0.0 : 90.0;
    }
    direction = float(std::fmod(double(Snap(degrees)), 360.0));
    speed = Snap(std::sqrt(double(hspeed) * hspeed + double(vspeed) * vspeed));
    MarkMoved();
}

void CInstance::ComputeComponents()
{
    const double r = direction * kDegreesToRadians;
    hspeed = Snap(std::cos(r) * speed);
    vspeed = Snap(-std::sin(r) * speed);
    MarkMoved();
}

// Wrapping works in single precision like the stored field, so a direction
// just below 0 that rounds up to 360 still ends at 0.
void CInstance::SetDirection(float value)
{
    if (std::isfinite(value)) {
        float wrapped = std::fmod(value, 360.0f);
        if (wrapped < 0.0f) wrapped += 360.0f;
        direction = std::fmod(wrapped, 360.0f) + 0.0f;
    }
    ComputeComponents();
}

void CInstance::SetSpeed(float value)
{
    if (!Differs(value, speed)) return;
    speed = value;
    ComputeComponents();
}

void CInstance::SetHSpeed(float value)
{
    if (!Differs(value, hspeed)) return;
    hspeed = value;
    ComputeDirectionAndSpeed();
}

void CInstance::SetVSpeed(float value)
{
    if (!Differs(value, vspeed)) return;
    vspeed = value;
    ComputeDirectionAndSpeed();
}

void CInstance::AddMotion(float motionDirection, float motionSpeed)
{
    const double r = motionDirection * kDegreesToRadians;
    hspeed = float(hspeed + std::cos(r) * motionSpeed);
    vspeed = float(vspeed - std::sin(r) * motionSpeed);
    ComputeDirectionAndSpeed();
}

// Friction slows the instance towards 0 and stops it there rather than
// reversing it; a negative friction accelerates.
void CInstance::ApplyFrictionAndGravityNow()
{
    if (friction != 0.0f) {
        const float s = speed;
        const float t = s > 0.0f ? s - friction : s + friction;
        if ((s > 0.0f && t < 0.0f) || (s < 0.0f && t > 0.0f)) {
            speed = hspeed = vspeed = 0.0f;
            MarkMoved();
        } else if (s != 0.0f && t != s) {
            speed = t;
            ComputeComponents();
        }
    }
    if (gravity != 0.0f) {
        const double r = gravity_direction * kDegreesToRadians;
        hspeed = float(hspeed + std::cos(r) * gravity);
        vspeed = float(vspeed - std::sin(r) * gravity);
        ComputeDirectionAndSpeed();
    }
}

// ------------------------------------------------------------------ paths ---

void CInstance::StartPath(int32_t path, bool relative, int32_t endAction, float pathSpeed, float scale,
                          float orientation)
{
    path_index = path;
    if (path < 0) return;
    const CPath* p = Path_Get(path);
    if (p == nullptr || !(p->GetLength() > 0.0f)) {
        path_index = -1;
        return;
    }
    path_speed = pathSpeed;
    path_position = path_positionprevious = pathSpeed < 0.0f ? 1.0f : 0.0f;
    path_scale = scale;
    if (scale < 0.0f) {
        path_index = -1;
        return;
    }
    path_orientation = orientation;
    path_endaction = endAction;
    if (relative) {
        pathXStart = x;
        pathYStart = y;
        return;
    }
    SetPosition(p->GetX(path_position), p->GetY(path_position));
    pathXStart = p->GetX(0.0f);
    pathYStart = p->GetY(0.0f);
}

void CInstance::PathOffset(const CPath* path, float q, float* dx, float* dy) const
{
    float qx, qy, qs, sx, sy, ss;
    path->GetPosition(q, &qx, &qy, &qs);
    path->GetPosition(0.0f, &sx, &sy, &ss);
    const double r = path_orientation * kDegreesToRadians;
    const double c = std::cos(r), s = std::sin(r);
    *dx = float(path_scale * (c * (qx - sx) + s * (qy - sy)));
    *dy = float(path_scale * (c * (qy - sy) - s * (qx - sx)));
}

// An end is on the far side of the travel: at or past 1 the path's end,
// otherwise its start, so a path running backwards that lands exactly on 0
// is at its start.
void CInstance::EndPath(const CPath* path, float n)
{
    const bool atEnd = n >= 1.0f;
    switch (path_endaction) {
    case kPathEndRestart:
        path_position = atEnd ? n - 1.0f : n + 1.0f;
        break;
    case kPathEndContinue: {
        float dx, dy;
        PathOffset(path, 1.0f, &dx, &dy);
        pathXStart += atEnd ? dx : -dx;
        pathYStart += atEnd ? dy : -dy;
        path_position = atEnd ? n - 1.0f : n + 1.0f;
        break;
    }
    case kPathEndReverse:
        path_position = atEnd ? 2.0f - n : -n;
        path_speed = atEnd ? -std::fabs(path_speed) : std::fabs(path_speed);
        break;
    case kPathEndStop:
    default:
        path_index = -1;
        path_position = path_endaction == kPathEndStop && path_speed < 0.0f ? 0.0f : 1.0f;
        break;
    }
}

void CInstance::PlaceOnPath(const CPath* path, float q)
{
    float dx, dy;
    PathOffset(path, q, &dx, &dy);
    const float tx = pathXStart + dx;
    const float ty = pathYStart + dy;
    if (Differs(tx - x, hspeed)) {
        hspeed = tx - x;
        ComputeDirectionAndSpeed();
    }
    if (Differs(ty - y, vspeed)) {
        vspeed = ty - y;
        ComputeDirectionAndSpeed();
    }
    if (speed != 0.0f) {
        speed = hspeed = vspeed = 0.0f;
        MarkMoved();
    }
    SetPosition(tx, ty);
}

// A path with speed 0 that sits on an end is not travelling: no end action
// runs, so it stays where game code put it.
bool CInstance::AdvancePathNow()
{
    const CPath* path = Path_Get(path_index);
    if (path == nullptr || !(path->GetLength() > 0.0f)) return false;
    float px, py, pointSpeed;
    path->GetPosition(path_position, &px, &py, &pointSpeed);
    path_position += (pointSpeed / (path_scale * 100.0f)) * path_speed / path->GetLength();
    const float n = path_position;
    const bool reached = (n >= 1.0f || n <= 0.0f) && path_speed != 0.0f;
    if (reached) EndPath(path, n);
    PlaceOnPath(path, path_position);
    return reached;
}
