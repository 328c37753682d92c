// Moves that answer to what surrounds an instance: moving in a direction
// until contact, moving out of a collision, bouncing off obstacles,
// snapping to a grid, wrapping around the room and heading towards a point.
//
// Obstacles are found with the place tests of Room/CollisionQuery.h: with
// all set any live instance blocks, otherwise only solid ones. Positions change only through
// CInstance::SetPosition and motion only through the motion setters, so
// boxes and the collision lists follow every move.
//
// Directions are degrees counter-clockwise with y growing downwards: a unit
// step in direction d is (cos d, -sin d), degrees turned into radians with
// the single-precision factor kMotionDegToRad.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

constexpr float kMotionDegToRad = 0.017453292f;
// Steps of a contact or outside move whose maximum distance is not positive.
constexpr int32_t kMotionDefaultSteps = 1000;

// Whether the instance standing at (x, y) would meet no instance (all,
// Collision_PlaceEmpty) or no solid instance (Collision_PlaceFree).
bool Motion_PlaceClear(CInstance* instance, bool all, float x, float y);

// Steps of one pixel in the direction while the next place is clear, at
// most lrint(maxDistance) of them (kMotionDefaultSteps when maxDistance is
// not positive); nothing moves when the instance starts blocked.
void Motion_MoveContact(CInstance* instance, bool all, float direction, float maxDistance);
// Steps of one pixel in the direction while the place is blocked, with the
// same step limit.
void Motion_MoveOutside(CInstance* instance, bool all, float direction, float maxDistance);
// A blocked instance first goes back to its previous position. The simple
// bounce reverses hspeed and/or vspeed by the axis tests; the advanced one
// searches ten-degree turns either side of the direction for free places
// and takes the direction between the first free ones.
void Motion_MoveBounce(CInstance* instance, bool advanced, bool all);
// Rounds x to a multiple of hsnap and y to a multiple of vsnap (halves to
// even); a snap that is not positive leaves its coordinate alone.
void Motion_MoveSnap(CInstance* instance, float hsnap, float vsnap);
// Moving left past x 0 (up past y 0) reappears on the far side of the room,
// and the reverse; the margin is the size of the instance's sprite.
void Motion_MoveWrap(CInstance* instance, bool horizontal, bool vertical);
// Points the motion at (x, y) with the given speed.
void Motion_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);
