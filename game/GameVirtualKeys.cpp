// obj_virtual_key (object 35): a pressable box centred on the instance,
// its sprite's size times hit_box_scale. Its `number` names the menu
// button it stands for; held, it lights that button of whichever menu
// object exists, released, it performs it. The touch device 1 is read
// before the mouse (device 0), and each device's pressed, held and
// released tests are independent, so a tap within one step both presses
// and releases.
#include <cstdint>
#include <initializer_list>

#include "Function/Function_Event.h"
#include "Function/Function_Instance.h"
#include "game/GameFrame.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kHud = 29;
constexpr int32_t kMenu = 31;
constexpr int32_t kLevelSelect = 33;
constexpr int32_t kLanguage = 34;
constexpr int32_t kRageKey = 4;
constexpr double kRageKeyScale = 1.667;
constexpr int32_t kLeftButton = 1;

// The menu objects a held key lights, in this order; a released one
// performs the user event of the three menus, then obj_hud's script.
constexpr int32_t kLitMenus[] = {kMenu, kLevelSelect, kHud, kLanguage};
constexpr int32_t kPerformingMenus[] = {kMenu, kLevelSelect, kLanguage};
// obj_hud's keys 1-4: back to the menu, resume, pause, rage bomb.
constexpr TGameScript kHudActions[] = {lcl_Script_scr_go_back_to_menu, lcl_Script_scr_unpause, lcl_Script_scr_pause,
                                       lcl_Script_scr_rage_bomb};

int32_t KeyNumber(CInstance* key)
{
    return Real_TruncateToInt32(Game_Real(*Game_Self(key, V::number)));
}

// Whether one device's point lies strictly inside the box, each side
// compared as two values within the epsilon.
bool Over(CInstance* self, CInstance* other, double device)
{
    const ScriptValue mx = Game_Call(self, other, F::device_mouse_x, device);
    const ScriptValue my = Game_Call(self, other, F::device_mouse_y, device);
    const double scale = Game_Real(*Game_Self(self, V::hit_box_scale));
    const double hw = Game_Real(Game_Builtin(self, B::sprite_width)) / 2 * scale;
    const double hh = Game_Real(Game_Builtin(self, B::sprite_height)) / 2 * scale;
    const double x = Game_Real(Game_Builtin(self, B::x)), y = Game_Real(Game_Builtin(self, B::y));
    const auto compare = [](const ScriptValue& a, double b) { return Game_Compare(a, ScriptValue::FromReal(b)); };
    return compare(mx, x - hw) > 0 && compare(mx, x + hw) < 0 && compare(my, y - hh) > 0 && compare(my, y + hh) < 0;
}

// Inside a `with` over obj_hud: the mouse keeps the player still while a
// rage bomb is ready or the game is paused.
void SteeringLock(CInstance* hud, double device)
{
    if (device != 0) return;
    const bool bombReady = Game_Above(*Game_Global(V::rage), 49.9) && !Game_True(*Game_Global(V::rhino_hit));
    if (bombReady || Real_TruncateToInt64(Game_Real(*Game_Self(hud, V::pause))) > 0)
        Game_Assign(Game_Global(V::dont_move), 1.0);
}

bool Button(CInstance* self, CInstance* other, F test, double device)
{
    return Game_True(Game_Call(self, other, test, device, kLeftButton));
}

void Pressed(CInstance* self, CInstance* other, double device)
{
    for (CGameWith with(&self, &other, kHud); with.Running(); with.Next()) SteeringLock(self, device);
}

void Held(CInstance* self, CInstance* other, double device)
{
    const int32_t number = KeyNumber(self);
    for (int32_t menu : kLitMenus) {
        for (CGameWith with(&self, &other, menu); with.Running(); with.Next()) {
            Game_Assign(Game_ElementForWrite(Game_Self(self, V::activated), number), 1.0);
            if (menu == kHud) SteeringLock(self, device);
        }
    }
}

void Released(CInstance* self, CInstance* other)
{
    const int32_t number = KeyNumber(self);
    for (int32_t menu : kPerformingMenus)
        for (CGameWith with(&self, &other, menu); with.Running(); with.Next()) Fast_EventUser(self, other, number);
    if (number < 1 || number > 4) return;
    for (CGameWith with(&self, &other, kHud); with.Running(); with.Next())
        Game_Script(kHudActions[number - 1], self, other);
}

} // namespace

// ================================================================ events

void lcl_Object_obj_virtual_key_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_virtual_key_Create_0");
    frame.Statement(1);
    Game_Assign(Game_Self(self, V::number), 0.0);
    Game_Assign(Game_Self(self, V::hit_box_scale), 1.0);
    Game_SetBuiltin(self, B::alarm, 2.0, 0);
}

// Two steps after creation, when whoever made the key has numbered it.
void lcl_Object_obj_virtual_key_Alarm_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_virtual_key_Alarm_0");
    frame.Statement(1);
    if (Game_Equals(*Game_Self(self, V::number), kRageKey) && Fast_InstanceExists(self, other, kHud))
        Game_Assign(Game_Self(self, V::hit_box_scale), kRageKeyScale);
}

void lcl_Object_obj_virtual_key_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_virtual_key_Step_0");
    for (double device : {1.0, 0.0}) {
        frame.Statement(1);
        if (!Over(self, other, device)) continue;
        frame.Statement(2);
        if (Button(self, other, F::device_mouse_check_button_pressed, device)) Pressed(self, other, device);
        frame.Statement(3);
        if (Button(self, other, F::device_mouse_check_button, device)) Held(self, other, device);
        frame.Statement(4);
        if (Button(self, other, F::device_mouse_check_button_released, device)) Released(self, other);
    }
}
