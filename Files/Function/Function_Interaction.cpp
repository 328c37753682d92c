/*
 * Answers the keyboard and mouse built-ins from the input module's flags and puts them into the
 * built-in table. A call comes in through a table row, has its arguments read under a watch for
 * rejected ones, and ends in a flag query, a clear, a key-map change or a handler of the view. The
 * built-in key checks and the direct-call variants meet in KeyCheck, and the mouse checks in
 * ButtonCheck, so the special codes are decided in one place for each device. The one thing
 * remembered here is the pair of view handlers, which has to be installed before simulated key
 * presses have any effect.
 */
#include "Function/Function_Interaction.h"

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Function/Function_Dialog.h"
#include "Function/Function_Gesture.h"
#include "IO/IO_Main.h"
#include "Support/RunSwitches.h"

namespace {

constexpr int32_t kNoKey = 0;
constexpr int32_t kAnyKey = 1;
constexpr int32_t kNoButton = 0;
constexpr int32_t kAnyButton = -1;
// Mouse device the keyboard-and-mouse built-ins address.
constexpr int32_t kMouseDevice = 0;

// Both handlers are null until a view installs its own, and again after it installs an empty
// record, so they are tested before each call.
SInteractionKeyView s_keyView;

using TKeyFlag = bool (*)(int32_t key);
using TButtonFlag = bool (*)(int32_t button, int32_t device);

// The all-keys rules: vk_nokey is 1 when no code 0-255 has the flag,
// vk_anykey when one has; codes 0 and 1 take part in both scans.
bool KeyCheck(TKeyFlag flag, int32_t key)
{
    // With only code 32 flagged the scan stops there with any true: key 1 answers true and key 0
    // false. With nothing flagged all codes are visited and the two answers swap.
    if (key == kNoKey || key == kAnyKey) {
        bool any = false;
        for (int32_t code = 0; code < kIOKeyCount && !any; ++code) any = flag(code);
        return key == kAnyKey ? any : !any;
    }
    // A single code is passed on without a range check, so the flag function itself has to answer
    // false for codes outside its table.
    return flag(key);
}

bool ButtonCheck(TButtonFlag flag, int32_t button, int32_t device)
{
    // The scan starts at 1, so the special values 0 and -1 never reach the flag function. With
    // only button 2 flagged it stops at 2: -1 answers true, 0 false.
    if (button == kNoButton || button == kAnyButton) {
        bool any = false;
        for (int32_t b = 1; b <= kIOMouseButtons && !any; ++b) any = flag(b, device);
        return button == kAnyButton ? any : !any;
    }
    return flag(button, device);
}

void SetReal(ScriptValue* result, double value) { *result = ScriptValue::FromReal(value); }

// ---------------------------------------------------------------- keyboard

template <TKeyFlag Flag>
void F_KeyboardCheck(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // A number key, the usual call: its truncation is what ZQGetInt32 reads,
    // with nothing to report, and a result holding no record takes the
    // answer in place.
    if (argc >= 1 && args[0].Kind() == KIND_NUMBER && !result->HoldsOwningKind()) {
        // Only the low 32 bits of the truncated value are kept: 32.9 gives 32, and 4294967328
        // (2^32 + 32) also gives 32.
        const int32_t key = int32_t(uint32_t(uint64_t(Real_TruncateToInt64(args[0].real))));
        // The fields may be overwritten directly because the condition above ruled out an owned
        // record in result; without that test the old record would never be released.
        result->real = KeyCheck(Flag, key) ? 1.0 : 0.0;
        result->flags = 0;
        result->kind = KIND_NUMBER;
        return;
    }
    // Strings, other kinds and missing arguments come this way. When the count is refused, result
    // is left untouched.
    if (!ZQArgumentsGiven(argc, 1)) return;
    CArgumentWatch watch;
    const int32_t key = ZQGetInt32(args, 0);
    // Rejection is tested before the key is used: if the getter yielded 0 for a bad argument,
    // KeyCheck would take it for vk_nokey and could answer 1.
    SetReal(result, !watch.Rejected() && KeyCheck(Flag, key) ? 1.0 : 0.0);
}

void F_KeyboardClear(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!ZQArgumentsGiven(argc, 1)) return;
    CArgumentWatch watch;
    const int32_t key = ZQGetInt32(args, 0);
    if (watch.Rejected()) return;
    // Messages go first, so that a key event they deliver is covered by the clear instead of
    // surviving it. The code is then passed as given; 0 and 1 are not expanded as in KeyCheck.
    Runner_ProcessMessages();
    IO_ClearKey(key);
}

void F_KeyboardSetMap(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!ZQArgumentsGiven(argc, 2)) return;
    CArgumentWatch watch;
    const int32_t key = ZQGetInt32(args, 0);
    const int32_t code = ZQGetInt32(args, 1);
    // Both arguments are read before this single test, so a bad second one leaves the map
    // unchanged.
    if (watch.Rejected()) return;
    IO_SetKeyMap(key, code);
}

void F_KeyboardGetMap(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!ZQArgumentsGiven(argc, 1)) return;
    CArgumentWatch watch;
    const int32_t key = ZQGetInt32(args, 0);
    SetReal(result, watch.Rejected() ? 0.0 : IO_GetKeyMap(key));
}

void F_KeyboardUnsetMap(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { IO_ResetKeyMap(); }

// keyboard_key_press and keyboard_key_release: the code goes to the view
// unchecked; its handlers map it and touch their 256-entry arrays only for
// a mapped code inside them.
template <bool Down>
void F_KeyboardKey(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!ZQArgumentsGiven(argc, 1)) return;
    CArgumentWatch watch;
    const int32_t key = ZQGetInt32(args, 0);
    // The direction is fixed at compile time, but the handler is fetched on every call, so a view
    // installed later is picked up.
    void (*handler)(int32_t) = Down ? s_keyView.keyDown : s_keyView.keyUp;
    if (!watch.Rejected() && handler != nullptr) handler(key);
}

// ------------------------------------------------------------------- mouse

template <void (*Check)(ScriptValue*, int32_t, int32_t)>
void F_MouseCheck(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!ZQArgumentsGiven(argc, 1)) return;
    CArgumentWatch watch;
    const int32_t button = ZQGetInt32(args, 0);
    // Check writes result itself, so a rejected argument needs its own 0 here.
    if (watch.Rejected())
        SetReal(result, 0.0);
    else
        Check(result, button, kMouseDevice);
}

template <bool (*Wheel)(int32_t)>
void F_MouseWheel(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Wheel(kMouseDevice) ? 1.0 : 0.0);
}

void F_MouseClear(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!ZQArgumentsGiven(argc, 1)) return;
    CArgumentWatch watch;
    const int32_t button = ZQGetInt32(args, 0);
    if (watch.Rejected()) return;
    Runner_ProcessMessages();
    // Only -1 is expanded, into one clear for each button from 1; any other value, 0 included, is
    // passed on as it is.
    if (button != kAnyButton) {
        IO_ClearMouseButton(button, kMouseDevice);
        return;
    }
    for (int32_t b = 1; b <= kIOMouseButtons; ++b) IO_ClearMouseButton(b, kMouseDevice);
}

void F_IOClear(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Runner_ProcessMessages();
    IO_Clear();
}

// The window's events arrive through the application's run loop, so there
// is nothing left to pump.
void F_IOHandle(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Runner_ProcessMessages(); }

// Built-ins kept only so that game code naming them runs: they read no
// argument, print nothing and leave the result undefined.
void F_Nothing(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

// ============================================================ registration

struct SInteractionBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

// Variants of one built-in share a template body and differ in the template argument, which gives
// each row a plain function pointer. Rows with F_Nothing do not answer 0: they leave result alone.
constexpr SInteractionBuiltin kKeyAndMouseBuiltins[] = {
    {"keyboard_get_numlock", F_Nothing, 0},
    {"keyboard_set_numlock", F_Nothing, 1},
    {"keyboard_key_press", F_KeyboardKey<true>, 1},
    {"keyboard_key_release", F_KeyboardKey<false>, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck<IO_KeyDown>, 1},
    {"keyboard_check_pressed", F_KeyboardCheck<IO_KeyPressed>, 1},
    {"keyboard_check_released", F_KeyboardCheck<IO_KeyReleased>, 1},
    {"keyboard_check_direct", F_Nothing, 1},
    {"mouse_check_button", F_MouseCheck<IO_MouseCheckButton>, 1},
    {"mouse_check_button_pressed", F_MouseCheck<IO_MouseCheckButtonPressed>, 1},
    {"mouse_check_button_released", F_MouseCheck<IO_MouseCheckButtonReleased>, 1},
    {"mouse_wheel_up", F_MouseWheel<IO_MouseWheelUp>, 0},
    {"mouse_wheel_down", F_MouseWheel<IO_MouseWheelDown>, 0},
};
constexpr auto kKeyAndMouseRows = Code_Function_RowsOf(kKeyAndMouseBuiltins, true);

// Data files of the older format.
constexpr SInteractionBuiltin kJoystickBuiltins[] = {
    {"joystick_exists", F_Nothing, 1},       {"joystick_direction", F_Nothing, 1},
    {"joystick_name", F_Nothing, 1},         {"joystick_axes", F_Nothing, 1},
    {"joystick_buttons", F_Nothing, 1},      {"joystick_has_pov", F_Nothing, 1},
    {"joystick_check_button", F_Nothing, 2}, {"joystick_xpos", F_Nothing, 1},
    {"joystick_ypos", F_Nothing, 1},         {"joystick_zpos", F_Nothing, 1},
    {"joystick_rpos", F_Nothing, 1},         {"joystick_upos", F_Nothing, 1},
    {"joystick_vpos", F_Nothing, 1},         {"joystick_pov", F_Nothing, 1},
};
constexpr auto kJoystickRows = Code_Function_RowsOf(kJoystickBuiltins, true);

// Data files of the newer format.
constexpr SInteractionBuiltin kVirtualKeyboardBuiltins[] = {
    {"keyboard_virtual_show", F_Nothing, 4},
    {"keyboard_virtual_hide", F_Nothing, 0},
    {"keyboard_virtual_status", F_Nothing, 0},
    {"keyboard_virtual_height", F_Nothing, 0},
};
constexpr auto kVirtualKeyboardRows = Code_Function_RowsOf(kVirtualKeyboardBuiltins, true);

// These rows are registered for both data formats.
constexpr SInteractionBuiltin kClearBuiltins[] = {
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IOClear, 0},
    {"io_handle", F_IOHandle, 0},
    {"device_mouse_dbclick_enable", F_Nothing, 0},
    {"keyboard_wait", F_Nothing, 0},
    {"mouse_wait", F_Nothing, 0},
    {"browser_input_capture", F_Nothing, 1},
    {"gpio_set", F_Nothing, 2},
    {"gpio_clear", F_Nothing, 1},
    {"gpio_get", F_Nothing, 1},
    {"gpio_set_mode", F_Nothing, 2},
    {"F_GPIO_Set_Function", F_Nothing, 2},
};
constexpr auto kClearRows = Code_Function_RowsOf(kClearBuiltins, true);

}  // namespace

void InitInteractionFunctions()
{
    InitDialogFunctions();
    Code_Function_AddRows(kKeyAndMouseRows);
    // Run_NewFormat must have its final value before this runs: it selects one of two exclusive
    // tables here and decides on the gestures below.
    if (Run_NewFormat)
        Code_Function_AddRows(kVirtualKeyboardRows);
    else
        Code_Function_AddRows(kJoystickRows);
    Code_Function_AddRows(kClearRows);
    if (Run_NewFormat) InitGestureFunctions();
}

void IO_MouseCheckButton(ScriptValue* result, int32_t button, int32_t device)
{
    SetReal(result, ButtonCheck(IO_MouseButtonDown, button, device) ? 1.0 : 0.0);
}

// The flag differs from the held one, so mb_none can answer 1 here while a button pressed in an
// earlier frame is still down.
void IO_MouseCheckButtonPressed(ScriptValue* result, int32_t button, int32_t device)
{
    SetReal(result, ButtonCheck(IO_MouseButtonPressed, button, device) ? 1.0 : 0.0);
}

void IO_MouseCheckButtonReleased(ScriptValue* result, int32_t button, int32_t device)
{
    SetReal(result, ButtonCheck(IO_MouseButtonReleased, button, device) ? 1.0 : 0.0);
}

// The key is already an integer, so no argument check or watch is needed; 0 and 1 keep their
// special meaning through KeyCheck.
bool Fast_KeyboardCheck(int32_t key) { return KeyCheck(IO_KeyDown, key); }

// This is the same template instance as in the keyboard_check_released row, so comparing it with
// an untouched entry succeeds.
const TFastBuiltin Fast_KeyboardCheckReleasedFunction = F_KeyboardCheck<IO_KeyReleased>;

bool Fast_KeyboardCheckReleased(int32_t key) { return KeyCheck(IO_KeyReleased, key); }

// The record is copied, so the caller's may go away afterwards, and both handlers are replaced
// together.
void Interaction_InstallKeyView(const SInteractionKeyView& view) { s_keyView = view; }
