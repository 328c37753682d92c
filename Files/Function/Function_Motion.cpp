/*
 * Gives scripts their moves, place tests and distances, all worked out from the calling instance.
 * A handler reads its arguments by position, passes them to the collision tests, the Motion moves
 * or the instance's own setters, and stores a number when it has one to give. Scripts reach the
 * handlers through the table near the end, which Game_RegisterMotionFunctions adds to the
 * built-ins. Bounding boxes are worked out late, so RefreshBox has to run before code here reads a
 * bbox field. Positions and sizes come from the current room, and the handlers that need one do
 * nothing without it.
 */
#include "Function/Function_Motion.h"

#include <cmath>
#include <cstdint>
#include <iterator>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Function/Function_Game.h"
#include "Room/CollisionQuery.h"
#include "Room/InstanceGeometry.h"
#include "Room/InstanceIterator.h"
#include "Room/Motion.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Random.h"

namespace {

// Bounds the search in F_MoveRandom: after this many blocked spots the instance stays where it
// was, so a full room cannot hang the game.
constexpr int32_t kMoveRandomTries = 100;
// How far off the grid place_snapped still counts as on it.
constexpr double kSnapTolerance = 0.001;

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// Nearest integer with halves to even, held inside the int32 range (a NaN
// gives 0).
int32_t NearestInt(float value)
{
    // In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives
    // 4.
    const float rounded = std::nearbyint(value);
    // NaN is the one value unequal to itself, and casting it to an integer would be undefined.
    if (!(rounded == rounded)) return 0;
    if (rounded <= -2147483648.0f) return INT32_MIN;
    // A float cannot hold 2147483647; the nearest is 2147483648, which the cast below could not
    // take, hence >= here.
    if (rounded >= 2147483648.0f) return INT32_MAX;
    return int32_t(rounded);
}

void RefreshBox(CInstance* instance)
{
    // Recomputes only a box marked dirty, so calling this before each read of the bbox fields
    // costs little.
    if (instance->bboxDirty) Compute_BoundingBox(instance, true);
}

// ------------------------------------------------------ random placement ---

struct SPlacementRange {
    // Limits for the instance's origin, not for its box. RandomCoordinate takes the low end as
    // possible and the high end as excluded.
    int32_t xlo, xhi, ylo, yhi;
};

// Keeps the whole box inside the room when the instance has a shape;
// otherwise the origin may go anywhere in it.
SPlacementRange PlacementRange(CInstance* self, int32_t w, int32_t h)
{
    // Without a sprite or mask there is no box to keep inside, so the range is the whole room.
    if (!Sprite_Exists(self->sprite_index) && !Sprite_Exists(self->mask_index)) return SPlacementRange{0, w, 0, h};
    RefreshBox(self);
    // Each limit is the origin that puts one box edge on the room's edge. With x 100, a box from
    // 90 to 110 and a room 640 wide, xlo is 10 and xhi is 640 + 100 - 110 = 630.
    return SPlacementRange{NearestInt(self->x - float(self->bbox_left)),
                           NearestInt(float(w) + self->x - float(self->bbox_right)),
                           NearestInt(self->y - float(self->bbox_top)),
                           NearestInt(float(h) + self->y - float(self->bbox_bottom))};
}

// lo plus a random offset below hi - lo, on the snap grid when it is
// positive. The differences and sums wrap like the signed 32-bit
// arithmetic they stand for.
int32_t RandomCoordinate(int32_t lo, int32_t hi, int32_t snap)
{
    const int32_t span = int32_t(uint32_t(hi) - uint32_t(lo));
    int32_t value = int32_t(uint32_t(lo) + Random_NextIntBelow(span));
    // Rounds down to a multiple of snap: with snap 16, 45 becomes 32 and -5 becomes -16, because
    // floor goes towards negative infinity. The product is taken in 64 bits since it can fall
    // below the int32 range before the final cast.
    if (snap > 0) value = int32_t(int64_t(std::floor(double(value) / double(snap))) * snap);
    return value;
}

void F_MoveRandom(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self == nullptr || Run_CurrentRoom == nullptr) return;
    const int32_t hsnap = ZQGetInt32(args, 0), vsnap = ZQGetInt32(args, 1);
    const SPlacementRange range = PlacementRange(self, Run_CurrentRoom->width, Run_CurrentRoom->height);
    for (int32_t i = 0; i < kMoveRandomTries; ++i) {
        // Both coordinates are drawn afresh on each try, x before y. Swapping the two lines would
        // give other positions for the same random sequence.
        const int32_t cx = RandomCoordinate(range.xlo, range.xhi, hsnap);
        const int32_t cy = RandomCoordinate(range.ylo, range.yhi, vsnap);
        if (Collision_PlaceFree(self, float(cx), float(cy))) {
            // The instance is moved only once a free spot is found; the test above takes the
            // candidate position as arguments.
            self->SetPosition(float(cx), float(cy));
            return;
        }
    }
}

// ------------------------------------------------------------ place tests ---

void F_PlaceFree(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    // Without an instance nothing is written to the result here.
    if (self == nullptr) return;
    SetReal(result, Collision_PlaceFree(self, ZQGetFloat(args, 0), ZQGetFloat(args, 1)) ? 1.0 : 0.0);
}

void F_PlaceEmpty(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self == nullptr) return;
    SetReal(result, Collision_PlaceEmpty(self, ZQGetFloat(args, 0), ZQGetFloat(args, 1)) ? 1.0 : 0.0);
}

void F_PlaceMeeting(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    int32_t target = ZQGetInt32(args, 2);
    // The self and other keywords become instance ids before the collision test. With no other
    // instance its keyword goes on unchanged, while a null self is answered with 0 just below.
    if (target == kInstanceTargetSelf && self != nullptr) target = self->id;
    if (target == kInstanceTargetOther && other != nullptr) target = other->id;
    if (target == kInstanceTargetNoone || self == nullptr) {
        SetReal(result, 0.0);
        return;
    }
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    SetReal(result, Collision_PlaceMeeting(self, target, x, y) ? 1.0 : 0.0);
}

bool OnGrid(double value, double snap)
{
    // A snap of 0, below 0 or NaN switches the test off for that axis. The tolerance is a fixed
    // distance, not a share of the grid: with snap 16, 48.0005 is 0.0005 away from 48 and counts
    // as on the grid, while 48.002 does not.
    return !(snap > 0.0) || std::fabs(value - std::nearbyint(value / snap) * snap) < kSnapTolerance;
}

void F_PlaceSnapped(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    // Stored first, so a call without an instance answers 0 rather than leaving the result alone.
    SetReal(result, 0.0);
    if (self == nullptr) return;
    const double hsnap = ZQGetReal(args, 0), vsnap = ZQGetReal(args, 1);
    if (OnGrid(double(self->x), hsnap) && OnGrid(double(self->y), vsnap)) SetReal(result, 1.0);
}

// ------------------------------------------------------------------ moves ---

void F_MoveSnap(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self != nullptr) Motion_MoveSnap(self, ZQGetFloat(args, 0), ZQGetFloat(args, 1));
}

void F_MoveTowardsPoint(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self != nullptr) Motion_MoveTowardsPoint(self, ZQGetFloat(args, 0), ZQGetFloat(args, 1), ZQGetFloat(args, 2));
}

// kAll is fixed at compile time, so each table row gets its own plain function from one body.
// move_bounce and move_bounce_solid both use the false form.
template <bool kAll>
void F_MoveBounce(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self != nullptr) Motion_MoveBounce(self, ZQGetBool(args, 0), kAll);
}

void F_MoveContact(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self == nullptr) return;
    const float direction = ZQGetFloat(args, 0);
    // A free instance is moved until contact, and one that already overlaps something is moved out
    // instead. Both calls pass -1 where move_contact_solid and move_outside_solid pass the
    // script's second argument.
    if (Collision_PlaceFree(self, self->x, self->y))
        Motion_MoveContact(self, false, direction, -1.0f);
    else
        Motion_MoveOutside(self, false, direction, -1.0f);
}

template <bool kAll>
void F_MoveContactWith(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self != nullptr) Motion_MoveContact(self, kAll, ZQGetFloat(args, 0), ZQGetFloat(args, 1));
}

template <bool kAll>
void F_MoveOutsideOf(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self != nullptr) Motion_MoveOutside(self, kAll, ZQGetFloat(args, 0), ZQGetFloat(args, 1));
}

// Past one side by more than the margin reappears on the other.
float WrapAcross(float value, float margin, float size)
{
    // The shift is the room size plus both margins. With size 640 and margin 32, -40 becomes 664
    // and 700 becomes -4. A value exactly on the margin stays, and one far outside moves by a
    // single shift per call, so -1000 becomes -296. A value raised here stays under the limit
    // tested next, so it is not shifted back.
    if (value < -margin) value = value + size + 2.0f * margin;
    if (value > size + margin) value = value - size - 2.0f * margin;
    return value;
}

void F_MoveWrap(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self == nullptr || Run_CurrentRoom == nullptr) return;
    const bool horizontal = ZQGetBool(args, 0), vertical = ZQGetBool(args, 1);
    const float margin = ZQGetFloat(args, 2);
    if (horizontal) self->SetPosition(WrapAcross(self->x, margin, float(Run_CurrentRoom->width)), self->y);
    // Reads self->x again after the horizontal wrap, so wrapping y keeps the new x.
    if (vertical) self->SetPosition(self->x, WrapAcross(self->y, margin, float(Run_CurrentRoom->height)));
}

// ----------------------------------------------------------------- motion ---

void F_MotionSet(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self == nullptr) return;
    const float direction = ZQGetFloat(args, 0), speed = ZQGetFloat(args, 1);
    self->SetDirection(direction);
    self->SetSpeed(speed);
}

void F_MotionAdd(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self != nullptr) self->AddMotion(ZQGetFloat(args, 0), ZQGetFloat(args, 1));
}

// -------------------------------------------------------------- distances ---

// How far value lies outside [low, high].
double GapOutside(double value, int32_t low, int32_t high)
{
    // The gap is signed, negative below the range and positive above it; the caller squares it, so
    // the sign drops out.
    if (value < low) return value - low;
    if (value > high) return value - high;
    return 0.0;
}

void F_DistanceToPoint(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self == nullptr) return;
    const double x = ZQGetReal(args, 0), y = ZQGetReal(args, 1);
    RefreshBox(self);
    const double dx = GapOutside(x, self->bbox_left, self->bbox_right);
    const double dy = GapOutside(y, self->bbox_top, self->bbox_bottom);
    // A point inside the box gives 0. For a box from 10 to 20 on both axes, the point (7, 24) has
    // gaps of -3 and 4, which gives 5.
    SetReal(result, std::sqrt(dx * dx + dy * dy));
}

// The gap between [low1, high1] and [low2, high2] along one axis.
int64_t BoxGap(int32_t low1, int32_t high1, int32_t low2, int32_t high2)
{
    // Taken in 64 bits because the difference of two int32 values can overflow. The first range
    // [0, 10] against [15, 20] gives -5, the reverse gives 5, and overlapping or touching ranges
    // give 0; only the size matters to Instance_BoxDistance.
    const int64_t before = int64_t(high1) - int64_t(low2);
    if (before < 0) return before;
    const int64_t after = int64_t(low1) - int64_t(high2);
    return after > 0 ? after : 0;
}

void F_DistanceToObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    // Starting from kMotionNoDistance makes it the answer when no instance matches, and also the
    // largest answer possible.
    float best = kMotionNoDistance;
    const int32_t target = ZQGetInt32(args, 0);
    if (self == nullptr) {
        SetReal(result, best);
        return;
    }
    for (SInstanceIterator it(target, self, other); it.Current() != nullptr; it.Next()) {
        // The caller and marked or deactivated instances need no filter here: their distance is
        // kMotionNoDistance, which never beats best.
        const float distance = Instance_BoxDistance(it.Current(), self);
        if (distance < best) best = distance;
    }
    SetReal(result, best);
}

// ------------------------------------------------------------------ paths ---

void F_PathStart(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self == nullptr) return;
    const int32_t path = ZQGetInt32(args, 0);
    const float speed = ZQGetFloat(args, 1);
    const bool absolute = ZQGetBool(args, 3);
    const int32_t endAction = ZQGetInt32(args, 2);
    // The script says whether the path is absolute, while StartPath is told the opposite. The end
    // action is the script's third argument and the absolute flag its fourth.
    self->StartPath(path, !absolute, endAction, speed, 1.0f, 0.0f);
}

void F_PathEnd(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    // Ending a path is a start with path index -1 and speed 0, so both built-ins go through
    // StartPath.
    if (self != nullptr) self->StartPath(-1, false, kPathEndStop, 0.0f, 1.0f, 0.0f);
}

// A call with fewer arguments than its body reads is refused whole.
#define MOTION(name, body, count) {name, ZQBuiltin<body, count>, count, false}

// In the module's registration order, every one with flag 0. Each moves or
// measures from the calling instance.
const SBuiltinRow kMotionBuiltins[] = {
    MOTION("move_random", F_MoveRandom, 2),
    MOTION("place_free", F_PlaceFree, 2),
    MOTION("place_empty", F_PlaceEmpty, 2),
    MOTION("place_meeting", F_PlaceMeeting, 3),
    MOTION("place_snapped", F_PlaceSnapped, 2),
    MOTION("move_snap", F_MoveSnap, 2),
    MOTION("move_towards_point", F_MoveTowardsPoint, 3),
    MOTION("move_contact", F_MoveContact, 1),
    MOTION("move_contact_solid", F_MoveContactWith<false>, 2),
    MOTION("move_contact_all", F_MoveContactWith<true>, 2),
    MOTION("move_outside_solid", F_MoveOutsideOf<false>, 2),
    MOTION("move_outside_all", F_MoveOutsideOf<true>, 2),
    MOTION("move_bounce", F_MoveBounce<false>, 1),
    MOTION("move_bounce_solid", F_MoveBounce<false>, 1),
    MOTION("move_bounce_all", F_MoveBounce<true>, 1),
    MOTION("move_wrap", F_MoveWrap, 3),
    MOTION("motion_set", F_MotionSet, 2),
    MOTION("motion_add", F_MotionAdd, 2),
    MOTION("distance_to_point", F_DistanceToPoint, 2),
    MOTION("distance_to_object", F_DistanceToObject, 1),
    MOTION("path_start", F_PathStart, 4),
    MOTION("path_end", F_PathEnd, 0),
};

#undef MOTION

}  // namespace

float Instance_BoxDistance(CInstance* other, CInstance* self)
{
    // These tests come before any box is touched, so other may be null. self may not: it is
    // dereferenced below, which is why F_DistanceToObject returns early without one.
    if (other == nullptr || other == self || other->marked || other->deactivated) return kMotionNoDistance;
    RefreshBox(other);
    RefreshBox(self);
    const float dx = float(BoxGap(other->bbox_left, other->bbox_right, self->bbox_left, self->bbox_right));
    const float dy = float(BoxGap(other->bbox_top, other->bbox_bottom, self->bbox_top, self->bbox_bottom));
    // When the boxes overlap on one axis that gap is 0 and the other gap is the whole distance;
    // gaps of 3 and 4 give 5 from corner to corner.
    return std::sqrt(dx * dx + dy * dy);
}

void Game_RegisterMotionFunctions()
{
    Code_Function_AddRows(kMotionBuiltins);
}
