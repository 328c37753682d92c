/*
 * Reads and writes the fields of the shared Gesture_Settings for game code. Templates over a
 * member pointer supply the setters and getters; times are held as whole microseconds and
 * converted here, while the other numbers are kept as floats. A new value is in place as soon as
 * its setter returns, with no separate step to apply it.
 */
#include "Function/Function_Gesture.h"

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "IO/Gesture.h"

namespace {

void SetReal(ScriptValue* result, double value) { *result = ScriptValue::FromReal(value); }

// Setters leave the result alone and check nothing: negative and zero
// values are stored as given.
template <int64_t SGestureSettings::*Field>
void F_SetTime(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // A script's 0.25 seconds is stored as 250000.
    Gesture_Settings.*Field = Gesture_SecondsToMicroseconds(ZQGetReal(args, 0));
}

template <int64_t SGestureSettings::*Field>
void F_GetTime(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // Fractions of a microsecond were dropped when the value was set, so 0.0000015 seconds reads
    // back as 0.000001.
    SetReal(result, double(Gesture_Settings.*Field) * 0.000001);
}

template <float SGestureSettings::*Field>
void F_SetFloat(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Gesture_Settings.*Field = ZQGetFloat(args, 0);
}

template <float SGestureSettings::*Field>
void F_GetFloat(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // The field is a float, so a script that sets 0.1 reads back about 0.1000000015.
    SetReal(result, double(Gesture_Settings.*Field));
}

void F_SetTapCount(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Stored as a switch: the argument is read as true or false, and no number of taps is kept.
    Gesture_Settings.tapCount = ZQGetBool(args, 0);
}

void F_GetTapCount(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Gesture_Settings.tapCount ? 1.0 : 0.0);
}

using S = SGestureSettings;

const SBuiltinRow kGestureBuiltins[] = {
    {"gesture_drag_time", F_SetTime<&S::dragTime>, 1, false},
    {"gesture_drag_distance", F_SetFloat<&S::dragDistance>, 1, false},
    {"gesture_flick_speed", F_SetFloat<&S::flickSpeed>, 1, false},
    {"gesture_double_tap_time", F_SetTime<&S::doubleTapTime>, 1, false},
    {"gesture_double_tap_distance", F_SetFloat<&S::doubleTapDistance>, 1, false},
    {"gesture_pinch_distance", F_SetFloat<&S::pinchDistance>, 1, false},
    {"gesture_pinch_angle_towards", F_SetFloat<&S::pinchAngleTowards>, 1, false},
    {"gesture_pinch_angle_away", F_SetFloat<&S::pinchAngleAway>, 1, false},
    {"gesture_rotate_time", F_SetTime<&S::rotateTime>, 1, false},
    {"gesture_rotate_angle", F_SetFloat<&S::rotateAngle>, 1, false},
    {"gesture_tap_count", F_SetTapCount, 1, false},
    {"gesture_get_drag_time", F_GetTime<&S::dragTime>, 0, false},
    {"gesture_get_drag_distance", F_GetFloat<&S::dragDistance>, 0, false},
    {"gesture_get_flick_speed", F_GetFloat<&S::flickSpeed>, 0, false},
    {"gesture_get_double_tap_time", F_GetTime<&S::doubleTapTime>, 0, false},
    {"gesture_get_double_tap_distance", F_GetFloat<&S::doubleTapDistance>, 0, false},
    {"gesture_get_pinch_distance", F_GetFloat<&S::pinchDistance>, 0, false},
    {"gesture_get_pinch_angle_towards", F_GetFloat<&S::pinchAngleTowards>, 0, false},
    {"gesture_get_pinch_angle_away", F_GetFloat<&S::pinchAngleAway>, 0, false},
    {"gesture_get_rotate_time", F_GetTime<&S::rotateTime>, 0, false},
    {"gesture_get_rotate_angle", F_GetFloat<&S::rotateAngle>, 0, false},
    {"gesture_get_tap_count", F_GetTapCount, 0, false},
};

}  // namespace

void InitGestureFunctions() { Code_Function_AddRows(kGestureBuiltins); }

int64_t Gesture_SecondsToMicroseconds(double seconds)
{
    const double microseconds = seconds * 1000000.0;
    // Only NaN differs from itself. It has to be caught here because it would pass both range
    // tests below and then reach the cast, which is undefined for it.
    if (microseconds != microseconds) return 0;
    // The bound is 2 to the power 63, since INT64_MAX has no exact double. Everything below it
    // fits, so the cast at the end stays defined.
    if (microseconds >= 9223372036854775808.0) return INT64_MAX;
    // The lower bound is exactly INT64_MIN, so a value equal to it gets the same answer here as
    // from the cast.
    if (microseconds <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(microseconds);
}
