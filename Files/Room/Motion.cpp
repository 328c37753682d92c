/*
 * Moves an instance by trial: a candidate place goes to Motion_PlaceClear, and the answer decides
 * whether its position or motion changes. Contact and outside moves walk in unit steps through
 * StepLimit, while the bounces probe places one step of speed away and then alter the motion.
 * Snapping, wrapping and heading towards a point work by arithmetic alone, without place tests.
 * Nothing is kept here between calls; the state lives in the instance, and wrapping also reads the
 * current room's size.
 */
#include "Room/Motion.h"

#include <cmath>

#include "Base/Instance.h"
#include "Room/CollisionQuery.h"
#include "Room/Room.h"
#include "Room/Room_State.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"

namespace {

// Ten-degree turns tried on each side by the advanced bounce.
constexpr int32_t kBounceTurns = 35;

// Distances past the int32 range are held at its top, where lrint would
// have no answer.
int32_t StepLimit(float maxDistance)
{
    // Written as a negated test so that NaN also gets the default. A small positive distance does
    // not: 0.3 rounds to 0 steps.
    if (!(maxDistance > 0.0f)) return kMotionDefaultSteps;
    if (maxDistance >= 2147483520.0f) return INT32_MAX;
    return int32_t(std::lrint(maxDistance));
}

// The advanced bounce's search on one side: the first of the turns
// d + turn, d + 2 turn ... whose place is clear, or the last tried. Each
// blocked try counts one collision.
int32_t FirstClearTurn(CInstance* instance, bool all, float x0, float y0, int32_t d, int32_t turn, int32_t* collisions)
{
    int32_t angle = d;
    for (int32_t k = 1; k <= kBounceTurns; ++k) {
        // The direction d itself is never tried; k starts at one whole turn.
        angle = d + turn * k;
        const double radians = double(angle) * double(kMotionDegToRad);
        const float px = float(double(x0) + std::cos(radians) * double(instance->speed));
        const float py = float(double(y0) - std::sin(radians) * double(instance->speed));
        if (Motion_PlaceClear(instance, all, px, py)) break;
        ++*collisions;
    }
    return angle;
}

void SimpleBounce(CInstance* instance, bool all)
{
    const float x = instance->x, y = instance->y;
    const float hspeed = instance->hspeed, vspeed = instance->vspeed;
    const bool h = Motion_PlaceClear(instance, all, x + hspeed, y);
    const bool v = Motion_PlaceClear(instance, all, x, y + vspeed);
    const bool hv = Motion_PlaceClear(instance, all, x + hspeed, y + vspeed);
    // Both axes blocked is a corner. Each axis free but the combined move blocked is an obstacle
    // met diagonally, and reverses both speeds too. With hspeed 4, vspeed 0 and a wall to the
    // right, only h fails and only hspeed turns.
    const bool corner = !h && !v;
    const bool diagonal = h && v && !hv;
    if (corner || diagonal || !h) instance->SetHSpeed(-hspeed);
    if (corner || diagonal || !v) instance->SetVSpeed(-vspeed);
}

void AdvancedBounce(CInstance* instance, bool all, int32_t collisions)
{
    const int32_t d = int32_t(std::lrint(double(instance->direction) * 0.1)) * 10;
    const float x0 = instance->x, y0 = instance->y;
    const int32_t a = FirstClearTurn(instance, all, x0, y0, d, -10, &collisions);
    const int32_t b = FirstClearTurn(instance, all, x0, y0, d, 10, &collisions);
    // Zero means the start and the first turn on each side were all clear, so the direction stays
    // as it was, unrounded.
    if (collisions == 0) return;
    // Mirrors d about the middle of the two free directions. With d 40 and a wall leaving -100 and
    // 100 as the first free turns, 180 - 40 - 100 + 100 gives 140.
    instance->SetDirection(float(180 - d + a + b));
}

// One coordinate wrapped across [0, size) with the margin, in the sense of
// its speed.
float WrapCoordinate(float value, float speed, float margin, float size)
{
    // With margin 16 and size 640, -5 moving left becomes 651. That is past the far side, but the
    // speed's sign keeps the next line from wrapping it back; a zero speed never wraps.
    if (speed < 0.0f && value < 0.0f) value = value + margin + size;
    if (speed > 0.0f && value >= size) value = value - margin - size;
    return value;
}

}  // namespace

bool Motion_PlaceClear(CInstance* instance, bool all, float x, float y)
{
    return all ? Collision_PlaceEmpty(instance, x, y) : Collision_PlaceFree(instance, x, y);
}

void Motion_MoveContact(CInstance* instance, bool all, float direction, float maxDistance)
{
    if (!Motion_PlaceClear(instance, all, instance->x, instance->y)) return;
    const int32_t steps = StepLimit(maxDistance);
    const float radians = direction * kMotionDegToRad;
    const float c = std::cos(radians), s = std::sin(radians);
    for (int32_t i = 0; i < steps; ++i) {
        const float nx = instance->x + c, ny = instance->y - s;
        // Tested before moving, so the instance stops on the last clear place.
        if (!Motion_PlaceClear(instance, all, nx, ny)) return;
        instance->SetPosition(nx, ny);
    }
}

void Motion_MoveOutside(CInstance* instance, bool all, float direction, float maxDistance)
{
    const int32_t steps = StepLimit(maxDistance);
    const float radians = direction * kMotionDegToRad;
    const float c = std::cos(radians), s = std::sin(radians);
    bool clear = Motion_PlaceClear(instance, all, instance->x, instance->y);
    for (int32_t i = 0; !clear && i < steps; ++i) {
        // Moves first and tests after, so the instance may still be blocked when the steps run
        // out.
        instance->SetPosition(instance->x + c, instance->y - s);
        clear = Motion_PlaceClear(instance, all, instance->x, instance->y);
    }
}

void Motion_MoveBounce(CInstance* instance, bool advanced, bool all)
{
    int32_t collisions = 0;
    if (!Motion_PlaceClear(instance, all, instance->x, instance->y)) {
        instance->SetPosition(instance->xprevious, instance->yprevious);
        // Counting the blocked start makes the advanced bounce turn even if both first tries are
        // clear; a + b is then 2d, giving d + 180, straight back.
        collisions = 1;
    }
    if (advanced)
        AdvancedBounce(instance, all, collisions);
    else
        SimpleBounce(instance, all);
}

void Motion_MoveSnap(CInstance* instance, float hsnap, float vsnap)
{
    float x = instance->x, y = instance->y;
    // nearbyint rounds halves to even like lrint but has an answer for
    // every quotient.
    if (hsnap > 0.0f) x = std::nearbyint(x / hsnap) * hsnap;
    if (vsnap > 0.0f) y = std::nearbyint(y / vsnap) * vsnap;
    instance->SetPosition(x, y);
}

void Motion_MoveWrap(CInstance* instance, bool horizontal, bool vertical)
{
    if (Run_CurrentRoom == nullptr) return;
    const CSprite* sprite = Sprite_Get(instance->sprite_index);
    const float w = sprite != nullptr ? float(sprite->width) * instance->image_xscale : 0.0f;
    const float h = sprite != nullptr ? float(sprite->height) * instance->image_yscale : 0.0f;
    if (horizontal)
        instance->SetPosition(WrapCoordinate(instance->x, instance->hspeed, w, float(Run_CurrentRoom->width)),
                              instance->y);
    // Reads x again from the instance, so a horizontal wrap just made is kept.
    if (vertical)
        instance->SetPosition(instance->x,
                              WrapCoordinate(instance->y, instance->vspeed, h, float(Run_CurrentRoom->height)));
}

void Motion_MoveTowardsPoint(CInstance* instance, float x, float y, float speed)
{
    // The offset to the target sets the direction first; SetSpeed comes last because until then
    // the speed is the distance.
    instance->SetHSpeed(x - instance->x);
    instance->SetVSpeed(y - instance->y);
    instance->SetSpeed(speed);
}
