// The drag-and-drop actions for motion, paths, instance creation and
// destruction, and the instance's sprite. Every action works on the
// calling instance and changes nothing without one; only creating and
// destroying at a position need none. With the relative flag set, the
// values each action names are added to the instance's current ones.
//
// The bodies are registered through ZQBuiltin (Function_Action.cpp), so
// each has the arguments it reads and sees self as a game instance or
// null. A body reads all its arguments before it changes anything, and
// changes nothing when one of them was rejected.
#include "Function/Function_ActionMotion.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Function/Function_Action.h"
#include "Function/Function_ActionBodies.h"
#include "Motion/MotionPlanning.h"
#include "Object/Object_Main.h"
#include "Path/Path_Main.h"
#include "Room/CollisionQuery.h"
#include "Room/InstanceGeometry.h"
#include "Room/InstanceIterator.h"
#include "Room/Motion.h"
#include "Room/Room.h"
#include "Room/Room_Events.h"
#include "Run/Run_Command.h"
#include "Run/Run_Room.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Random.h"

namespace {

constexpr const char* kMoveMessage = "Wrong argument to action_move().";
constexpr const char* kMissingObjectFormat = "Creating instance for non-existing object: %d";
constexpr int32_t kMessageSize = 256;
constexpr int32_t kMoveRandomTries = 99;
constexpr int32_t kRandomObjects = 4;

// action_move's directions: one character a position of the numeric
// keypad seen from above, '1' allowing it. The middle position stops.
constexpr size_t kMovePositions = 9;
constexpr uint32_t kMoveStop = 4;
constexpr float kMoveDegrees[kMovePositions] = {225.0f, 270.0f, 315.0f, 180.0f, 0.0f, 0.0f, 135.0f, 90.0f, 45.0f};

// action_wrap's choice: 0 horizontal, 1 vertical, 2 both; any other wraps
// nothing.
struct SWrapAxes {
    bool horizontal;
    bool vertical;
};
constexpr SWrapAxes kWrapAxes[] = {{true, false}, {false, true}, {true, true}};

float Offset(float value, float current)
{
    return ActionRelative ? current + value : value;
}

// A position relative to the calling instance when the flag is set and
// there is one.
void OffsetPosition(const CInstance* self, float* x, float* y)
{
    if (!ActionRelative || self == nullptr) return;
    *x += self->x;
    *y += self->y;
}

// One value through its setter, added to the field when relative.
template <float CInstance::*Field, void (CInstance::*Set)(float)>
void SetField(CInstance* self, ScriptValue* args)
{
    const float value = ZQGetFloat(args, 0);
    if (self != nullptr && !ZQArgumentsRejected()) (self->*Set)(Offset(value, self->*Field));
}

// ------------------------------------------------------ random placement ---

// Where action_move_random may put the instance: [lo, lo + span) on each
// axis, shifted so that a shaped instance's box stays inside the room.
struct SPlacement {
    int32_t xlo, xspan, ylo, yspan;
};

int32_t Nearest(float value)
{
    return int32_t(std::lrint(value));
}

SPlacement Placement(CInstance* self, int32_t width, int32_t height)
{
    if (!Sprite_Exists(self->sprite_index) && !Sprite_Exists(self->mask_index)) return {0, width, 0, height};
    if (self->bboxDirty) Compute_BoundingBox(self, true);
    const int32_t xlo = Nearest(self->x - float(self->bbox_left)), ylo = Nearest(self->y - float(self->bbox_top));
    const int32_t xhi = Nearest(float(width) + self->x - float(self->bbox_right));
    const int32_t yhi = Nearest(float(height) + self->y - float(self->bbox_bottom));
    return {xlo, int32_t(uint32_t(xhi) - uint32_t(xlo)), ylo, int32_t(uint32_t(yhi) - uint32_t(ylo))};
}

float RandomCoordinate(int32_t lo, int32_t span, float snap)
{
    const float value = float(int64_t(lo) + int64_t(Random_NextIntBelow(span)));
    return snap > 0.0f ? snap * std::floor(value / snap) : value;
}

// ------------------------------------------------------------- instances ---

struct SCreateMotion {
    float speed;
    float direction;
};

// False, after the report, when the object does not exist.
bool CheckObject(int32_t object)
{
    if (Object_Exists(object)) return true;
    char message[kMessageSize];
    std::snprintf(message, sizeof message, kMissingObjectFormat, object);
    Error_ShowRuntime(message, false);
    return false;
}

// A new instance of an existing object in the running room, given its
// motion (when there is one) before its Pre-Create and Create events run,
// so that those see it and may change it.
void CreateInstance(CInstance* self, int32_t object, float x, float y, const SCreateMotion* motion)
{
    if (Run_CurrentRoom == nullptr) return;
    OffsetPosition(self, &x, &y);
    CInstance* instance = Run_CurrentRoom->CreateInstance(object, x, y);
    if (instance == nullptr) return;
    if (motion != nullptr) {
        instance->SetSpeed(motion->speed);
        instance->SetDirection(motion->direction);
    }
    Event_Perform(instance, instance, EVENT_PRE_CREATE, 0);
    Event_Perform(instance, instance, EVENT_CREATE, 0);
}

// --------------------------------------------------------------- sprites ---

// Command_SetSprite reports a missing sprite; true when self now has the
// sprite, so the rest of the action may follow.
bool ChangeSprite(CInstance* self, int32_t sprite)
{
    if (ZQArgumentsRejected()) return false;
    Command_SetSprite(self, sprite);
    return self != nullptr && Sprite_Exists(sprite);
}

}  // namespace

// ================================================================= motion ===

void F_ActionSetRelative(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const bool value = ZQGetBool(args, 0);
    if (!ZQArgumentsRejected()) Fast_ActionSetRelative(value);
}

void F_ActionMove(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const char* directions = ZQGetString(args, 0);
    const float speed = ZQGetFloat(args, 1);
    if (ZQArgumentsRejected()) return;
    if (directions == nullptr || std::strlen(directions) != kMovePositions) {
        Error_ShowRuntime(kMoveMessage, false);
        return;
    }
    if (self == nullptr || std::strchr(directions, '1') == nullptr) return;
    self->SetSpeed(Offset(speed, self->speed));
    uint32_t drawn;
    do drawn = Random_NextIntBelow(int32_t(kMovePositions));
    while (directions[drawn] != '1');
    self->SetDirection(kMoveDegrees[drawn]);
    if (drawn == kMoveStop) self->SetSpeed(0.0f);
}

void F_ActionSetMotion(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float direction = ZQGetFloat(args, 0), speed = ZQGetFloat(args, 1);
    if (self == nullptr || ZQArgumentsRejected()) return;
    if (ActionRelative) {
        self->AddMotion(direction, speed);
        return;
    }
    self->SetDirection(direction);
    self->SetSpeed(speed);
}

void F_ActionSetHspeed(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetField<&CInstance::hspeed, &CInstance::SetHSpeed>(self, args);
}

void F_ActionSetVspeed(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetField<&CInstance::vspeed, &CInstance::SetVSpeed>(self, args);
}

void F_ActionSetGravity(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float direction = ZQGetFloat(args, 0), gravity = ZQGetFloat(args, 1);
    if (!ZQArgumentsRejected()) Fast_ActionSetGravity(self, direction, gravity);
}

void F_ActionSetFriction(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float friction = ZQGetFloat(args, 0);
    if (self != nullptr && !ZQArgumentsRejected()) self->friction = Offset(friction, self->friction);
}

void F_ActionMovePoint(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1), speed = ZQGetFloat(args, 2);
    if (!ZQArgumentsRejected()) Fast_ActionMovePoint(self, x, y, speed);
}

void F_ActionMoveTo(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    if (self == nullptr || ZQArgumentsRejected()) return;
    OffsetPosition(self, &x, &y);
    self->SetPosition(x, y);
}

void F_ActionMoveStart(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    if (self != nullptr) self->SetPosition(self->xstart, self->ystart);
}

// A range of width 0 holds no place to draw from, so the instance stays.
void F_ActionMoveRandom(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float hsnap = ZQGetFloat(args, 0), vsnap = ZQGetFloat(args, 1);
    if (self == nullptr || Run_CurrentRoom == nullptr || ZQArgumentsRejected()) return;
    const SPlacement range = Placement(self, Run_CurrentRoom->width, Run_CurrentRoom->height);
    if (range.xspan == 0 || range.yspan == 0) return;
    for (int32_t i = 0; i < kMoveRandomTries; ++i) {
        const float x = RandomCoordinate(range.xlo, range.xspan, hsnap);
        const float y = RandomCoordinate(range.ylo, range.yspan, vsnap);
        if (Collision_PlaceFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

void F_ActionSnap(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float hsnap = ZQGetFloat(args, 0), vsnap = ZQGetFloat(args, 1);
    if (self != nullptr && !ZQArgumentsRejected()) Motion_MoveSnap(self, hsnap, vsnap);
}

void F_ActionWrap(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t choice = ZQGetInt32(args, 0);
    if (self == nullptr || ZQArgumentsRejected() || choice < 0 || choice >= int32_t(std::size(kWrapAxes))) return;
    Motion_MoveWrap(self, kWrapAxes[choice].horizontal, kWrapAxes[choice].vertical);
}

void F_ActionReverseXdir(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    Fast_ActionReverseXdir(self);
}

void F_ActionReverseYdir(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    Fast_ActionReverseYdir(self);
}

void F_ActionMoveContact(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float direction = ZQGetFloat(args, 0), maximum = ZQGetFloat(args, 1);
    const bool all = ZQGetBool(args, 2);
    if (self != nullptr && !ZQArgumentsRejected()) Motion_MoveContact(self, all, direction, maximum);
}

void F_ActionBounce(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const bool precise = ZQGetBool(args, 0), all = ZQGetBool(args, 1);
    if (self != nullptr && !ZQArgumentsRejected()) Motion_MoveBounce(self, precise, all);
}

// ======================================================== paths and steps ===

void F_ActionPath(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t path = ZQGetInt32(args, 0);
    const float speed = ZQGetFloat(args, 1);
    const int32_t endAction = ZQGetInt32(args, 2);
    const bool absolute = ZQGetBool(args, 3);
    if (!ZQArgumentsRejected()) Fast_ActionPath(self, path, speed, endAction, absolute);
}

void F_ActionPathEnd(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    if (self != nullptr) self->StartPath(-1, false, kPathEndStop, 0.0f, 1.0f, 0.0f);
}

void F_ActionPathPosition(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetField<&CInstance::path_position, &CInstance::SetPathPosition>(self, args);
}

void F_ActionPathSpeed(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetField<&CInstance::path_speed, &CInstance::SetPathSpeed>(self, args);
}

void F_ActionLinearStep(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1), stepsize = ZQGetFloat(args, 2);
    const bool checkall = ZQGetBool(args, 3);
    if (!ZQArgumentsRejected()) Fast_ActionLinearStep(self, x, y, stepsize, checkall);
}

// Unlike the linear step, any positive checkall counts.
void F_ActionPotentialStep(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    const float stepsize = ZQGetFloat(args, 2);
    const bool checkall = ZQGetReal(args, 3) > 0.0;
    if (self == nullptr || ZQArgumentsRejected()) return;
    OffsetPosition(self, &x, &y);
    Motion_PotentialStep(self, kInstanceTargetAll, checkall, x, y, stepsize);
}

// ============================================================== instances ===

void F_ActionCreateObject(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t object = ZQGetInt32(args, 0);
    const float x = ZQGetFloat(args, 1), y = ZQGetFloat(args, 2);
    if (!ZQArgumentsRejected() && CheckObject(object)) CreateInstance(self, object, x, y, nullptr);
}

void F_ActionCreateObjectMotion(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t object = ZQGetInt32(args, 0);
    const float x = ZQGetFloat(args, 1), y = ZQGetFloat(args, 2);
    const SCreateMotion motion = {ZQGetFloat(args, 3), ZQGetFloat(args, 4)};
    if (!ZQArgumentsRejected() && CheckObject(object)) CreateInstance(self, object, x, y, &motion);
}

// The draw is repeated until it names an existing object, so each existing
// one is equally likely whatever the missing ones.
void F_ActionCreateObjectRandom(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    int32_t objects[kRandomObjects];
    bool any = false;
    for (int32_t i = 0; i < kRandomObjects; ++i) {
        objects[i] = ZQGetInt32(args, i);
        any = any || Object_Exists(objects[i]);
    }
    const float x = ZQGetFloat(args, kRandomObjects), y = ZQGetFloat(args, kRandomObjects + 1);
    if (!any || ZQArgumentsRejected()) return;
    int32_t object;
    do object = objects[Random_NextIntBelow(kRandomObjects)];
    while (!Object_Exists(object));
    CreateInstance(self, object, x, y, nullptr);
}

void F_ActionChangeObject(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t object = ZQGetInt32(args, 0);
    const bool perform = ZQGetBool(args, 1);
    if (!ZQArgumentsRejected()) Fast_ActionChangeObject(self, object, perform);
}

void F_ActionKillObject(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    Fast_ActionKillObject(self);
}

void F_ActionKillPosition(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    if (ZQArgumentsRejected()) return;
    OffsetPosition(self, &x, &y);
    Command_DestroyAtPosition(x, y);
}

// ================================================================ sprites ===

void F_ActionSetSprite(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t sprite = ZQGetInt32(args, 0);
    const float scale = ZQGetFloat(args, 1);
    if (!ChangeSprite(self, sprite) || !(scale > 0.0f)) return;
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
}

void F_ActionSpriteSet(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t sprite = ZQGetInt32(args, 0), subimage = ZQGetInt32(args, 1);
    const float speed = ZQGetFloat(args, 2);
    if (!ChangeSprite(self, sprite)) return;
    if (subimage >= 0) self->image_index = float(subimage);
    self->image_speed = speed;
}

// Mirror 1 flips x, 2 flips y, 3 both.
void F_ActionSpriteTransform(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float xscale = ZQGetFloat(args, 0), yscale = ZQGetFloat(args, 1), angle = ZQGetFloat(args, 2);
    const int32_t mirror = ZQGetInt32(args, 3);
    if (self == nullptr || ZQArgumentsRejected()) return;
    self->SetImageXScale(mirror == 1 || mirror == 3 ? -xscale : xscale);
    self->SetImageYScale(mirror == 2 || mirror == 3 ? -yscale : yscale);
    self->SetImageAngle(angle);
}

void F_ActionSpriteColor(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const uint32_t colour = ZQGetUint32(args, 0);
    const float alpha = ZQGetFloat(args, 1);
    if (self == nullptr || ZQArgumentsRejected()) return;
    self->image_blend = colour;
    self->image_alpha = alpha;
}

// =================================================== direct-call variants ===

void Fast_ActionSetRelative(uint8_t value)
{
    ActionRelative = value != 0;
}

void Fast_ActionSetGravity(CInstance* self, float direction, float gravity)
{
    if (self == nullptr) return;
    self->gravity_direction = Offset(direction, self->gravity_direction);
    self->gravity = Offset(gravity, self->gravity);
}

void Fast_ActionMovePoint(CInstance* self, float x, float y, float speed)
{
    if (self == nullptr) return;
    OffsetPosition(self, &x, &y);
    Motion_MoveTowardsPoint(self, x, y, speed);
}

void Fast_ActionReverseXdir(CInstance* self)
{
    if (self != nullptr) self->SetHSpeed(-self->hspeed);
}

void Fast_ActionReverseYdir(CInstance* self)
{
    if (self != nullptr) self->SetVSpeed(-self->vspeed);
}

void Fast_ActionPath(CInstance* self, int32_t path, float speed, int32_t endAction, bool absolute)
{
    if (self == nullptr || (path >= 0 && !Path_Exists(path))) return;
    self->StartPath(path, !absolute, endAction, speed, 1.0f, 0.0f);
}

void Fast_ActionLinearStep(CInstance* self, float x, float y, float stepsize, bool checkall)
{
    if (self == nullptr) return;
    OffsetPosition(self, &x, &y);
    Motion_LinearStep(self, kInstanceTargetAll, checkall, x, y, stepsize);
}

void Fast_ActionChangeObject(CInstance* self, int32_t object, bool perform)
{
    if (self != nullptr) Command_ChangeInstance(self, object, perform);
}

// Command_DestroyInstance runs Destroy and Clean Up once: a second kill,
// from the instance's own Destroy event say, finds the destroy begun.
void Fast_ActionKillObject(CInstance* self)
{
    Command_DestroyInstance(self);
}
