// The game's questions about the platform's input devices, and the thin
// scripts through which it reads keys and pads. The device tests decide by
// os_type and carry every platform's rule, read afresh at each test; on
// this platform (1) the mouse and keyboard are there and touch is not.
#include <cstdint>
#include <initializer_list>

#include "Function/Function_Interaction.h"
#include "game/GameFrame.h"
#include "game/GameWrappers.h"

namespace {

using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kWindows = 0;
constexpr int32_t kMac = 1;
constexpr int32_t kIos = 3;
constexpr int32_t kAndroid = 4;
constexpr int32_t kLinux = 6;
constexpr int32_t kWindowsPhone = 7;
constexpr int32_t kTizen = 8;
constexpr int32_t kWindows8 = 9;
constexpr int32_t kUniversalWindows = 18;

bool OsTypeIs(CInstance* self, int32_t value)
{
    return Game_BuiltinEquals(self, B::os_type, value);
}

// The first of the values os_type equals, tested in their order.
bool OsTypeIsOneOf(CInstance* self, std::initializer_list<int32_t> values)
{
    for (int32_t value : values)
        if (OsTypeIs(self, value)) return true;
    return false;
}

// The platform extension's answer; a stub that answers 0 here.
ScriptValue AskExtension(CInstance* self, CInstance* other)
{
    return Game_Call(self, other, F::extension_stubfunc_real);
}

ScriptValue* Answer(ScriptValue* result, bool truth)
{
    Game_Assign(result, truth ? 1.0 : 0.0);
    return result;
}

// A key code by platform: os_type 4 has key codes of its own.
struct SKeyCode {
    int32_t code;
    int32_t android;
};

// Backspace, escape, space, B, Z, enter; numpad enter and back exist only
// on os_type 4.
constexpr int32_t kNoKey = -1;
constexpr SKeyCode kSkipKeys[] = {{8, 67}, {27, 111}, {32, 62}, {66, 30}, {90, 54}, {13, 66}, {kNoKey, 160},
                                  {kNoKey, 4}};

} // namespace

// ========================================================== device tests

ScriptValue* lcl_Script_device_touch(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_device_touch");
    if (OsTypeIsOneOf(self, {kWindowsPhone, kIos, kTizen})) return Answer(result, true);
    if (OsTypeIsOneOf(self, {kWindows8, kUniversalWindows}) &&
        Game_True(Game_Call(self, other, F::win8_device_touchscreen_available)))
        return Answer(result, true);
    return Answer(result, OsTypeIs(self, kAndroid) && Game_True(AskExtension(self, other)));
}

ScriptValue* lcl_Script_device_mouse(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_device_mouse");
    if (OsTypeIsOneOf(self, {kLinux, kMac, kWindows, kUniversalWindows, kWindows8})) return Answer(result, true);
    return Answer(result, OsTypeIs(self, kAndroid) && Game_True(AskExtension(self, other)));
}

ScriptValue* lcl_Script_device_keyboard(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                        ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_device_keyboard");
    if (OsTypeIs(self, kWindowsPhone)) return Answer(result, false);
    if (OsTypeIs(self, kAndroid)) return Answer(result, Game_True(AskExtension(self, other)));
    return Answer(result, true);
}

// Elsewhere than os_type 4 a pad counts once a slot is connected; there the
// extension decides, by any answer above 0 rather than the usual 0.5.
ScriptValue* lcl_Script_device_gamepad(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                       ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_device_gamepad");
    if (!Game_WrapperTrue<kGameWrapper_gamepad_is_supported_2>(self, other)) return Answer(result, false);
    if (!OsTypeIs(self, kAndroid) &&
        Game_Above(ScriptValue::FromReal(Game_Real(Game_Script(lcl_Script_device_gamepad_last, self, other)) + 1), 0))
        return Answer(result, true);
    return Answer(result, OsTypeIs(self, kAndroid) && Game_Above(AskExtension(self, other), 0));
}

// ====================================================== gamepad wrappers

GAME_WRAPPER_SCRIPT(gamepad_axis_value_2)
GAME_WRAPPER_SCRIPT(gamepad_axis_count_2)
GAME_WRAPPER_SCRIPT(gamepad_button_check_2)
GAME_WRAPPER_SCRIPT(gamepad_button_check_pressed_2)
GAME_WRAPPER_SCRIPT(gamepad_button_check_released_2)
GAME_WRAPPER_SCRIPT(gamepad_button_count_2)
GAME_WRAPPER_SCRIPT(gamepad_get_description_2)
GAME_WRAPPER_SCRIPT(gamepad_get_device_count_2)
GAME_WRAPPER_SCRIPT(gamepad_is_supported_2)
GAME_WRAPPER_SCRIPT(gamepad_is_connected_2)
GAME_WRAPPER_SCRIPT(gamepad_set_button_threshold_2)

// ===================================================== keyboard wrappers
// Argument 0 is a device number the keyboard ignores; argument 1 the key.

GAME_WRAPPER_SCRIPT(keyboard_check_released_2)
GAME_WRAPPER_SCRIPT(keyboard_check_pressed_2)

// Straight against the keyboard state: 0 is "no key held", 1 "any key",
// 2-255 that key, anything else false.
ScriptValue* lcl_Script_keyboard_check_2(CInstance*, CInstance*, ScriptValue* result, int32_t argumentCount,
                                         ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_keyboard_check_2");
    frame.Statement(4);
    const double key = Game_Real(*Game_Argument(argumentCount, arguments, 1));
    return Answer(result, Fast_KeyboardCheck(Real_TruncateToInt32(key)));
}

// One keyboard, always there and never named.
ScriptValue* lcl_Script_keyboard_connected_2(CInstance*, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_keyboard_connected_2");
    frame.Statement(4);
    return Answer(result, false);
}

ScriptValue* lcl_Script_keyboard_get_description_2(CInstance*, CInstance*, ScriptValue* result, int32_t,
                                                   ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_keyboard_get_description_2");
    frame.Statement(4);
    Game_AssignText(result, "");
    return result;
}

ScriptValue* lcl_Script_keyboard_get_id_2(CInstance*, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_keyboard_get_id_2");
    frame.Statement(4);
    Game_Assign(result, -1.0);
    return result;
}

ScriptValue* lcl_Script_keyboard_get_count_2(CInstance*, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_keyboard_get_count_2");
    frame.Statement(4);
    Game_Assign(result, 1.0);
    return result;
}

// ============================================================= skip keys

// A skip key released this step (held is not enough).
ScriptValue* lcl_Script_scr_skip_keys(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                      ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_skip_keys");
    frame.Statement(1);
    for (const SKeyCode& key : kSkipKeys) {
        const int32_t code = OsTypeIs(self, kAndroid) ? key.android : key.code;
        if (code == kNoKey) continue;
        if (Game_KeyReleased(self, other, code)) return Answer(result, true);
    }
    return Answer(result, false);
}
