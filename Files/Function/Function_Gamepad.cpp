/*
 * Answers the gamepad built-ins by turning a script's pad index into an entry of the LCGamePad
 * table, then reading or changing that pad. Similar built-ins are stamped from templates over a
 * reader function or a member pointer, and the row table binds them to their names. A body that
 * takes arguments writes its default result before checking their count, so an early return leaves
 * a defined answer. The button, axis, vibration and colour calls also start the back end if it is
 * not available yet.
 */
#include "Function/Function_Gamepad.h"

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_GamepadMapping.h"
#include "IO/GamePad.h"
#include "IO/GamepadMapping.h"
#include "Platform/Console.h"

namespace {

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// The pad of a game index; null outside the table or for an empty slot.
LCGamePad* PadAt(int32_t index)
{
    // Both ends are tested before the table is read. With a count of 4, index 3 is looked up while
    // 4 and -1 give null.
    if (index < 0 || index >= LCGamePad::msGamePadCount) return nullptr;
    return LCGamePad::ms_ppGamePads[index];
}

// ------------------------------------------------------------- queries

void F_GamepadIsSupported(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Gamepad_IsAvailable() ? 1.0 : 0.0);
}

void F_GamepadGetDeviceCount(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // This is the size of the table, not the number of pads plugged in; a script has to ask
    // gamepad_is_connected about each index.
    SetReal(result, LCGamePad::msGamePadCount);
}

using TPadQuery = double (*)(const LCGamePad& pad);

double IsConnected(const LCGamePad& pad) { return pad.connected ? 1.0 : 0.0; }
double ButtonThreshold(const LCGamePad& pad) { return pad.buttonThreshold; }
double AxisDeadZone(const LCGamePad& pad) { return pad.axisDeadZone; }
double ButtonTotal(const LCGamePad& pad) { return pad.ButtonCount(); }
double AxisTotal(const LCGamePad& pad) { return pad.AxisCount(); }

// Query is a template argument, so each reader yields a separate function with the signature the
// table needs. A missing pad answers 0, which a script cannot tell from a threshold or dead zone
// that is really 0.
template <TPadQuery Query>
void F_PadQuery(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, 0.0);
    if (!ZQArgumentsGiven(argc, 1)) return;
    if (const LCGamePad* pad = PadAt(ZQGetInt32(args, 0))) SetReal(result, Query(*pad));
}

void F_GamepadGetDescription(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The result is made a string before any check, so a wrong count or an unknown index still
    // answers with text.
    ScriptValue_SetString(result, "");
    if (!ZQArgumentsGiven(argc, 1)) return;
    if (const LCGamePad* pad = PadAt(ZQGetInt32(args, 0))) ScriptValue_SetString(result, pad->deviceId);
}

// ------------------------------------------------------------- settings

// A setting of [0, 1]; NaN is outside it. Out of range, the message is
// shown and the setting kept.
template <float LCGamePad::*Setting, const char* Message>
void F_PadSetUnit(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, 0.0);
    if (!ZQArgumentsGiven(argc, 2)) return;
    // Created before the first read, so that Rejected() below can cover both the index and the
    // value.
    const CArgumentWatch watch;
    LCGamePad* pad = PadAt(ZQGetInt32(args, 0));
    if (pad == nullptr) return;
    const float value = ZQGetFloat(args, 1);
    if (watch.Rejected()) return;
    // The range test is negated because NaN fails both comparisons; testing for below 0 or above 1
    // would let it through. The ends 0 and 1 are accepted.
    if (!(value >= 0.0f && value <= 1.0f)) {
        Error_Show(Message, false);
        return;
    }
    pad->*Setting = value;
}

// Named arrays, because a string literal cannot be the template argument that F_PadSetUnit takes
// its message from.
constexpr char kThresholdRange[] = "Button threshold is outside the accepted range";
constexpr char kDeadZoneRange[] = "Axis dead zone is outside the accepted range";

// ------------------------------------------------------ buttons and axes

// The pad of argument 0 and argument 1 as a pad code, after the
// availability test; false (nothing to ask) for a bad index or a call
// given too few arguments.
bool PadAndCode(int32_t argc, ScriptValue* args, int32_t (*translate)(int32_t, int32_t), LCGamePad** pad,
                int32_t* code)
{
    // Started ahead of the count check, so even a call given too few arguments brings the back end
    // up.
    if (!Gamepad_IsAvailable()) Gamepad_Start();
    if (!ZQArgumentsGiven(argc, 2)) return false;
    const int32_t index = ZQGetInt32(args, 0);
    *pad = PadAt(index);
    if (*pad == nullptr) return false;
    *code = translate(index, ZQGetInt32(args, 1));
    // True means only that there is a pad to ask. The translated code is passed on untested, for
    // the pad's own query to judge.
    return true;
}

using TButtonQuery = bool (LCGamePad::*)(int32_t code) const;

// Down, pressed and released differ only in the member function called. Gamepad_IsOwnQuery
// compares against these same instantiations, so a change of template parameters has to be made
// there too.
template <TButtonQuery Query>
void F_PadButton(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, 0.0);
    LCGamePad* pad = nullptr;
    int32_t code = -1;
    if (PadAndCode(argc, args, Gamepad_TranslateButton, &pad, &code)) SetReal(result, (pad->*Query)(code) ? 1.0 : 0.0);
}

void F_GamepadButtonValue(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, 0.0);
    LCGamePad* pad = nullptr;
    int32_t code = -1;
    // Uses the same button translation as gamepad_button_check, but hands back the pad's number
    // instead of reducing it to 0 or 1.
    if (PadAndCode(argc, args, Gamepad_TranslateButton, &pad, &code)) SetReal(result, pad->ButtonValue(code));
}

void F_GamepadAxisValue(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, 0.0);
    LCGamePad* pad = nullptr;
    int32_t code = -1;
    if (PadAndCode(argc, args, Gamepad_TranslateAxis, &pad, &code)) SetReal(result, pad->AxisValue(code));
}

void F_GamepadSetVibration(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, 0.0);
    if (!Gamepad_IsAvailable()) Gamepad_Start();
    if (!ZQArgumentsGiven(argc, 3)) return;
    const CArgumentWatch watch;
    LCGamePad* pad = PadAt(ZQGetInt32(args, 0));
    if (pad == nullptr) return;
    const float left = ZQGetFloat(args, 1);
    const float right = ZQGetFloat(args, 2);
    // Both speeds go to the pad in one call, and only if no argument was rejected, so one motor is
    // not changed without the other. No range is tested here.
    if (!watch.Rejected()) pad->SetMotorSpeeds(left, right);
}

void F_GamepadSetColour(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, 0.0);
    if (!Gamepad_IsAvailable()) Gamepad_Start();
    if (!ZQArgumentsGiven(argc, 2)) return;
    const int32_t index = ZQGetInt32(args, 0);
    // The lookup only proves that the index has a pad; SetColour is static and takes the index
    // itself.
    if (PadAt(index) == nullptr) return;
    const int32_t colour = ZQGetInt32(args, 1);
    // The printed word is cut to 24 bits with bit 24 set, so 0xFF8000 shows as 0x1ff8000.
    // SetColour gets the argument without that masking.
    DebugConsole->Output("setting pad color to 0x%x\n", unsigned((colour & 0xFFFFFF) | 0x1000000));
    LCGamePad::SetColour(index, colour);
}

struct SGamepadBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

constexpr SGamepadBuiltin kGamepadBuiltins[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_PadQuery<IsConnected>, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_PadQuery<ButtonThreshold>, 1},
    {"gamepad_set_button_threshold", F_PadSetUnit<&LCGamePad::buttonThreshold, kThresholdRange>, 2},
    {"gamepad_get_axis_deadzone", F_PadQuery<AxisDeadZone>, 1},
    {"gamepad_set_axis_deadzone", F_PadSetUnit<&LCGamePad::axisDeadZone, kDeadZoneRange>, 2},
    {"gamepad_button_count", F_PadQuery<ButtonTotal>, 1},
    {"gamepad_button_check", F_PadButton<&LCGamePad::ButtonDown>, 2},
    {"gamepad_button_check_pressed", F_PadButton<&LCGamePad::ButtonPressed>, 2},
    {"gamepad_button_check_released", F_PadButton<&LCGamePad::ButtonReleased>, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_PadQuery<AxisTotal>, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_GamepadAddHardwareMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_GamepadAddHardwareMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GamepadGetHardwareMappings, 0},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
};
// Built at compile time from the table above, with the one true given for the whole group.
constexpr auto kGamepadRows = Code_Function_RowsOf(kGamepadBuiltins, true);

}  // namespace

void InitGamepadFunctions()
{
    // The mappings are loaded before GamepadInitM runs, so they are already in place when the back
    // end starts.
    Code_Function_AddRows(kGamepadRows);
    Gamepad_LoadMappings();
    GamepadInitM();
}

bool Gamepad_IsOwnQuery(TBuiltinFunction function)
{
    // Addresses are compared, not names. The pressed check and gamepad_button_value are left out,
    // although they are built like the ones listed.
    return function == F_GamepadIsSupported || function == F_GamepadAxisValue ||
           function == F_PadButton<&LCGamePad::ButtonDown> || function == F_PadButton<&LCGamePad::ButtonReleased>;
}
