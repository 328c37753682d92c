// The direct-call variants of the motion, path and instance actions: what
// compiled game code calls with plain arguments instead of going through
// the built-in table (the bodies are in Function_ActionBodies.h). Each acts
// as its action does, the relative flag (ActionRelative, Function_Action.h)
// included, and does nothing without a calling instance.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

void Fast_ActionSetRelative(uint8_t value);
void Fast_ActionSetGravity(CInstance* self, float direction, float gravity);
void Fast_ActionMovePoint(CInstance* self, float x, float y, float speed);
void Fast_ActionReverseXdir(CInstance* self);
void Fast_ActionReverseYdir(CInstance* self);
// absolute: moved to the path's start (its end for a negative speed) and
// following the path where it lies; otherwise following it from where the
// instance stands. A path index that names no path changes nothing.
void Fast_ActionPath(CInstance* self, int32_t path, float speed, int32_t endAction, bool absolute);
// One step towards (x, y) against every instance, solid ones only unless
// checkall.
void Fast_ActionLinearStep(CInstance* self, float x, float y, float stepsize, bool checkall);
void Fast_ActionChangeObject(CInstance* self, int32_t object, bool perform);
void Fast_ActionKillObject(CInstance* self);
