// The motion built-ins: random placement, place tests, snapping, contact,
// bounce and wrap moves, setting and adding motion, distances, and starting
// and ending a path. Each reads its arguments with the argument getters and
// calls the moves of Room/Motion.h, the place tests or the instance's
// motion setters; none reports an error.
#pragma once

class CInstance;

// Distance returned when there is nothing to measure to.
constexpr float kMotionNoDistance = 1000000.0f;

// The gap between the two instances' bounding boxes (0 when they touch or
// overlap); kMotionNoDistance when other is null, is self, or is marked or
// deactivated.
float Instance_BoxDistance(CInstance* other, CInstance* self);
