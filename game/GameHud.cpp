// obj_hud (object 29), the controller of every level room: its texts in
// the chosen language, the pause, the readiness of the rage bomb, the
// on-screen keys' held flags and, in the castle (room 6), the rain. Each
// step it reads the keyboard and the pads for pause or resume, the rage
// bomb and, while paused, the way back to the menu. The pause scripts run
// with the HUD as self, so `pause` and `use_rage` are the HUD's own; they
// keep the HUD active while the rest of the room is deactivated.
#include <cstdint>

#include "Function/Function_Instance.h"
#include "game/GameFrame.h"
#include "game/GameLevel.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kKeyObject = 35;
constexpr int32_t kRainRoom = 6;
constexpr int32_t kKeyFlags = 5;
constexpr double kRageReady = 49.9;

// The on-screen keys the HUD makes itself: pause and rage bomb.
constexpr struct {
    float x, y;
    double number;
} kOwnKeys[] = {{640, 16, 3}, {320, 280, 4}};

struct SText {
    V slot;
    const char* english;
    const char* spanish;
};
constexpr SText kTexts[] = {
    {V::str_score, "Score: ", "Puntuación: "},
    {V::str_combo, "Combo: ", "Combo: "},
    {V::str_miles, "Miles: ", "Millas: "},
    {V::str_rage, "Rage", "Rabia"},
    {V::str_boss, "Boss", "Jefe"},
    {V::str_paused, "Game Paused", "Juego pausado"},
    {V::str_complete, "Game Complete!", "¡Juego completado!"},
    {V::str_clear, "Level Cleared!", "¡Nivel completado!"},
    {V::str_game_over, "Game Over!", "¡Juego terminado!"},
    {V::str_highscore, "New Highscore: ", "Nueva puntuación: "},
    {V::str_menu, "Quit", "Salir"},
    {V::str_resume, "Resume", "Reanudar"},
    {V::str_use_rage, "Use Rage!", "¡Usar la#rabia!"},
};

// Key codes, each list tested in order and stopping at the first release.
constexpr int32_t kPauseKeys[] = {8, 27, 19, 77, 80};
constexpr int32_t kRageKeys[] = {13, 32, 66, 90};
constexpr int32_t kQuitKey = 81;
constexpr V kFaceButtons[] = {V::gp_face1_2, V::gp_face2_2, V::gp_face3_2, V::gp_face4_2};
constexpr V kMenuButtons[] = {V::gp_start_2, V::gp_select_2};

bool Paused(CInstance* self)
{
    return Game_True(*Game_Self(self, V::pause));
}

// Above 49.9 and the run not lost.
bool RageFull()
{
    return Game_Above(*Game_Global(V::rage), kRageReady) && Game_AtMost(*Game_Global(V::rhino_hit), 0.5);
}

void ClearKeyFlags(CInstance* self)
{
    ScriptValue* flags = Game_Self(self, V::activated);
    for (int32_t i = kKeyFlags - 1; i >= 0; --i) Game_Assign(Game_ElementForWrite(flags, i), 0.0);
}

void MakeOwnKeys()
{
    for (const auto& key : kOwnKeys)
        Game_WriteOn(Fast_InstanceCreate(kKeyObject, key.x, key.y), V::number, ScriptValue::FromReal(key.number));
}

// The rain of the castle: drops from a line just above the room, one a
// step, each leaving a splash; run on 65 steps so that it already falls,
// and drawn by the HUD itself under everything else it draws.
void MakeRain(CInstance* self, CInstance* other)
{
    const auto call = [&](F function, const auto&... arguments) {
        return Game_Call(self, other, function, arguments...);
    };
    ScriptValue* system = Game_Self(self, V::ps_rain);
    Game_Assign(system, call(F::part_system_create));
    call(F::part_system_position, *system, 0, 0);
    ScriptValue* splat = Game_Self(self, V::pt_splat);
    Game_Assign(splat, call(F::part_type_create));
    call(F::part_type_sprite, *splat, 53, 1, 1, 0);
    call(F::part_type_speed, *splat, 0, 0, 0, 0);
    call(F::part_type_direction, *splat, 180, 180, 0, 0);
    call(F::part_type_life, *splat, 10, 10);
    ScriptValue* rain = Game_Self(self, V::pt_rain);
    Game_Assign(rain, call(F::part_type_create));
    call(F::part_type_sprite, *rain, 52, 0, 0, 0);
    call(F::part_type_speed, *rain, 8, 8, 0, 0);
    call(F::part_type_direction, *rain, 255, 255, 0, 0);
    call(F::part_type_orientation, *rain, 90, 90, 0, 0, 1);
    call(F::part_type_life, *rain, 4, 65);
    call(F::part_type_death, *rain, 1, *splat);
    ScriptValue* emitter = Game_Self(self, V::pe_rain);
    Game_Assign(emitter, call(F::part_emitter_create, *system));
    const double width = Game_Real(Game_Builtin(self, B::room_width));
    call(F::part_emitter_region, *system, *emitter, 0, width + 200, -16, -16, 3, 0);
    call(F::part_emitter_stream, *system, *emitter, *rain, 1);
    for (int32_t i = 0; i < 65; ++i) call(F::part_system_update, *system);
    call(F::part_system_automatic_draw, *system, 0);
}

void SetTexts(CInstance* self)
{
    const bool spanish = Game_True(*Game_Global(V::is_spanish));
    for (const SText& text : kTexts) Game_AssignText(Game_Self(self, text.slot), spanish ? text.spanish : text.english);
}

bool Released(CInstance* self, CInstance* other, int32_t key)
{
    return Game_True(Game_Script(lcl_Script_keyboard_check_released_2, self, other, -1, key));
}

template <size_t N>
bool AnyReleased(CInstance* self, CInstance* other, const int32_t (&keys)[N])
{
    for (int32_t key : keys)
        if (Released(self, other, key)) return true;
    return false;
}

template <size_t N>
bool PadReleased(CInstance* self, CInstance* other, int32_t pad, const V (&tables)[N])
{
    for (V table : tables) {
        const ScriptValue button = *Game_Element(Game_Global(table), pad);
        if (Game_True(Game_Script(lcl_Script_gamepad_button_check_released_2, self, other, pad, button))) return true;
    }
    return false;
}

void TogglePause(CInstance* self, CInstance* other)
{
    Game_Script(Paused(self) ? lcl_Script_scr_unpause : lcl_Script_scr_pause, self, other);
}

bool PadsSupported(CInstance* self, CInstance* other)
{
    return Game_True(Game_Script(lcl_Script_gamepad_is_supported_2, self, other));
}

void UpdateRageReadiness(CInstance* self)
{
    ScriptValue* useRage = Game_Self(self, V::use_rage);
    if (RageFull() && Game_Equals(*Game_Self(self, V::pause), 0)) {
        if (Game_Equals(*useRage, -1)) Game_Assign(useRage, 1.0);
    } else {
        Game_Assign(useRage, -1.0);
    }
}

// From the highest slot down; the first pad that acted ends the loop.
void ReadPads(CInstance* self, CInstance* other)
{
    for (int32_t pad = int32_t(Game_Real(*Game_Global(V::gamepad_devices))) - 1; pad >= 0; --pad) {
        if (PadReleased(self, other, pad, kFaceButtons)) {
            Game_Assign(Game_Global(V::gp), double(pad));
            Game_Script(lcl_Script_scr_rage_bomb, self, other);
            return;
        }
        if (PadReleased(self, other, pad, kMenuButtons)) {
            Game_Assign(Game_Global(V::gp), double(pad));
            TogglePause(self, other);
            return;
        }
    }
}

// The pad last used was unplugged: a running game pauses, the pad is
// forgotten.
void ForgetLostPad(CInstance* self, CInstance* other)
{
    ScriptValue* gp = Game_Global(V::gp);
    if (!Game_Above(*gp, -1) || Game_True(Game_Script(lcl_Script_gamepad_is_connected_2, self, other, *gp))) return;
    if (Game_Equals(*Game_Self(self, V::pause), 0)) Game_Script(lcl_Script_scr_pause, self, other);
    Game_Assign(gp, -1.0);
}

} // namespace

// ================================================================ events

void lcl_Object_obj_hud_Create_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_hud_Create_0");
    frame.Statement(1);
    Game_Assign(Game_Self(self, V::use_rage), -1.0);
    frame.Statement(2);
    MakeOwnKeys();
    frame.Statement(3);
    Game_Assign(Game_Self(self, V::pause), 0.0);
    Game_Assign(Game_Global(V::dont_move), 0.0);
    Game_Assign(Game_Self(self, V::new_score), 0.0);
    frame.Statement(4);
    ClearKeyFlags(self);
    frame.Statement(5);
    Game_Assign(Game_Self(self, V::keyboard_was_connected), 0.0);
    frame.Statement(6);
    if (Game_Equals(Game_Builtin(self, B::room), kRainRoom)) MakeRain(self, other);
    frame.Statement(7);
    SetTexts(self);
}

// The on-screen keys set their flags again during the step.
void lcl_Object_obj_hud_Step_1(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_hud_Step_1");
    frame.Statement(1);
    ClearKeyFlags(self);
}

void lcl_Object_obj_hud_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_hud_Step_0");
    frame.Statement(1);
    UpdateRageReadiness(self);
    frame.Statement(2);
    const bool pads = PadsSupported(self, other);
    if (pads) ReadPads(self, other);
    frame.Statement(3);
    if (AnyReleased(self, other, kPauseKeys)) TogglePause(self, other);
    frame.Statement(4);
    if (RageFull() && !Game_Equals(*Game_Self(self, V::use_rage), -1) && AnyReleased(self, other, kRageKeys))
        Game_Script(lcl_Script_scr_rage_bomb, self, other);
    frame.Statement(5);
    if (!Game_Equals(*Game_Self(self, V::pause), 0) && Released(self, other, kQuitKey))
        Game_Script(lcl_Script_scr_go_back_to_menu, self, other);
    frame.Statement(6);
    if (pads) ForgetLostPad(self, other);
}

// The window has just lost the focus.
void lcl_Object_obj_hud_Step_2(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_hud_Step_2");
    frame.Statement(1);
    if (Game_True(Game_Call(self, other, F::os_is_paused))) Game_Script(lcl_Script_scr_pause, self, other);
}

// A press on the pause screen keeps the player from steering by the
// mouse until the button is released, so resuming under a held button
// does not move it.
void lcl_Object_obj_hud_Mouse_53(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_hud_Mouse_53");
    frame.Statement(1);
    if (Paused(self)) Game_Assign(Game_Global(V::dont_move), 1.0);
}

void lcl_Object_obj_hud_Mouse_56(CInstance*, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_hud_Mouse_56");
    frame.Statement(1);
    Game_Assign(Game_Global(V::dont_move), 0.0);
}

void lcl_Object_obj_hud_Other_5(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_hud_Other_5");
    frame.Statement(1);
    if (!Game_Equals(Game_Builtin(self, B::room), kRainRoom)) return;
    frame.Statement(2);
    const ScriptValue system = *Game_Self(self, V::ps_rain);
    Game_Call(self, other, F::part_type_destroy, *Game_Self(self, V::pt_splat));
    Game_Call(self, other, F::part_type_destroy, *Game_Self(self, V::pt_rain));
    Game_Call(self, other, F::part_emitter_destroy_all, system);
    Game_Call(self, other, F::part_system_destroy, system);
}
