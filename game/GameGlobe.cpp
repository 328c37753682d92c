// obj_globe (object 27), the game's controller: one instance that lives
// from game start through every room. It sets up the renderer and the
// display, reads the save file into the globals, sends a first start to
// the language room, runs the intro (fade in, hold, fade out, skip),
// awards the two trophies of run totals, keeps the input mode in step with
// the gamepad cursor's visibility and keeps the application surface fitted
// to the window.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "Function/Function_Graphic.h"
#include "Function/Function_Ini.h"
#include "Function/Function_Instance.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "game/GameFrame.h"
#include "game/GameSave.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kControllerObject = 27;
constexpr int32_t kGamepadObject = 32;
constexpr int32_t kLanguageRoom = 1;
constexpr int32_t kMenuRoom = 2;
constexpr int32_t kTrophies = 12;
constexpr uint32_t kWhite = 0xFFFFFF;
// Steps of the intro between its start and the menu.
constexpr double kIntroSteps = 110;
// The fade: in by this much a step, out over alarm 0 from 29 down to 10.
constexpr double kFadeInStep = 0.05;
constexpr double kFadeOutStart = 30;
// A volume no save has stored yet.
constexpr double kDefaultVolume = 0.6;
// The threshold a pad's buttons get, by whether it is a PlayStation pad.
constexpr double kPlayStationThreshold = 0.11;
constexpr double kOtherPadThreshold = 0.5;
constexpr double kThresholdPeriod = 15;
// The gamepad button that confirms on os_type 4.
constexpr int32_t kAndroidConfirmButton = 39;

// os_type values the controller tests.
constexpr int32_t kMac = 1;
constexpr int32_t kAndroid = 4;
constexpr int32_t kWindowsPhone = 7;
constexpr int32_t kWindows8 = 9;
constexpr int32_t kUniversalWindows = 18;

bool OsTypeIs(CInstance* self, int32_t value)
{
    return Game_Equals(Game_Builtin(self, B::os_type), value);
}

bool InIntroRoom(CInstance* self)
{
    return Game_Equals(Game_Builtin(self, B::room), 0);
}

// A trophy of run totals: saved and flagged once.
void AwardTrophy(CInstance* self, CInstance* other, int32_t trophy)
{
    char key[4];
    snprintf(key, sizeof key, "%d", trophy);
    Game_SaveNumber(self, other, "Trophy", key, ScriptValue::FromReal(1));
    Game_Assign(Game_ElementForWrite(Game_Global(V::award), trophy), 1.0);
}

bool NotAwarded(int32_t trophy)
{
    return Game_Equals(*Game_Element(Game_Global(V::award), trophy), 0);
}

// The first read: trophies, best scores and statistics, without saving.
void ReadTotals(CInstance* self, CInstance* other)
{
    Game_Script(lcl_Script_open_savefile, self, other, kGameSaveFile);
    ScriptValue* trophy = Game_Self(self, V::trophy);
    for (int32_t i = 0; i < kTrophies; ++i) {
        char key[4];
        snprintf(key, sizeof key, "%d", i);
        Game_Assign(Game_ElementForWrite(trophy, i), Game_ReadSaved(self, other, "Trophy", key, 0, 0, 1));
    }
    Game_Assign(Game_Global(V::hi_score), Game_ReadSaved(self, other, "Scores", "Story", 0, 0, 10000000));
    Game_Assign(Game_Global(V::hi_score_2), Game_ReadSaved(self, other, "Scores", "Survival", 0, 0, 10000000));
    const struct {
        V slot;
        const char* key;
    } kStats[] = {{V::ships_d, "ships_d"}, {V::moving_t, "moving_t"}, {V::large_t, "large_t"}, {V::blocks_d, "blocks_d"}};
    for (const auto& stat : kStats)
        Game_Assign(Game_Global(stat.slot), Game_ReadSaved(self, other, "Stats", stat.key, 0, 0, 1000000));
    Game_Script(lcl_Script_close_savefile, self, other, 0);
}

// A volume in steps of a tenth: round(clamp(stored, 0, 1) * 10) / 10.
ScriptValue ReadVolume(CInstance* self, CInstance* other, const char* key)
{
    const ScriptValue clamped = Game_Call(self, other, F::clamp, INI_ReadReal("Options", key, kDefaultVolume), 0, 1);
    return ScriptValue::FromReal(Game_Real(Game_Call(self, other, F::round, Game_Real(clamped) * 10)) / 10);
}

// The second read: volumes, input mode and language, then the mark that
// the game wrote the file, saved.
void ReadSettings(CInstance* self, CInstance* other, CGameUnitFrame& frame)
{
    Game_Script(lcl_Script_open_savefile, self, other, kGameSaveFile);
    Game_Assign(Game_Global(V::music), ReadVolume(self, other, "MusicGain"));
    Game_Assign(Game_Global(V::sounds), ReadVolume(self, other, "SoundsGain"));
    Game_Assign(Game_Self(self, V::keyMode), Game_ReadSaved(self, other, "Other", "keyMode", 0, 0, 1));
    Game_Assign(Game_Global(V::is_spanish), Game_ReadSaved(self, other, "Options", "Lang", -1, -1, 1));
    frame.Statement(9);
    if (OsTypeIs(self, kAndroid)) Game_Call(self, other, F::extension_stubfunc_real, *Game_Global(V::is_spanish));
    frame.Statement(10);
    Game_Script(lcl_Script_ini_write_real2, self, other, "Other", "FGRW", 1);
    Game_Script(lcl_Script_close_savefile, self, other, 1);
}

// Renderer state the game draws with: one shader for everything where the
// platform compiles it, no 3D, no alpha writes, no texture repeat.
void SetUpRenderer(CInstance* self, CInstance* other, CGameUnitFrame& frame)
{
    frame.Statement(17);
    if (!OsTypeIs(self, kUniversalWindows) && !OsTypeIs(self, kWindows8) && !OsTypeIs(self, kWindowsPhone) &&
        Game_True(Game_Call(self, other, F::shader_is_compiled, 0)))
        Shader_Set(0);
    frame.Statement(18);
    for (F d3d : {F::d3d_set_shading, F::d3d_set_lighting, F::d3d_set_depth, F::d3d_set_hidden,
                  F::d3d_set_perspective, F::d3d_set_zwriteenable})
        Game_Call(self, other, d3d, 0);
    frame.Statement(19);
    Game_Call(self, other, F::draw_set_colour_write_enable, 1, 1, 1, 0);
    frame.Statement(20);
    Game_Call(self, other, F::texture_set_repeat, 0);
    frame.Statement(21);
    Game_Call(self, other, F::display_set_gui_size, 1, 1);
}

// The pads from the highest slot down: the first whose confirm or start
// button was released becomes the game's pad and skips the intro.
void TakeConfirmingPad(CInstance* self, CInstance* other)
{
    if (!Game_True(Game_Script(lcl_Script_gamepad_is_supported_2, self, other))) return;
    for (double i = Game_Real(*Game_Global(V::gamepad_devices)) - 1; i >= 0; --i) {
        const auto released = [&](V control) {
            const ScriptValue& button = *Game_Element(Game_Global(control), int32_t(i));
            return Game_True(Game_Script(lcl_Script_gamepad_button_check_released_2, self, other, i, button));
        };
        if (released(V::gp_face1_2) || released(V::gp_start_2) ||
            (OsTypeIs(self, kAndroid) &&
             Game_True(Game_Call(self, other, F::gamepad_button_check_released, i, kAndroidConfirmButton)))) {
            Game_Assign(Game_Global(V::gp), i);
            Game_Assign(Game_Self(self, V::keyMode), 1.0);
            Game_SetBuiltin(self, B::alarm, 1, 0);
            return;
        }
    }
}

// The intro picture is the room's background 0: it fades in, holds, and
// fades out while alarm 0 runs from 29 down to 10.
void FadeIntro(CInstance* self, CInstance* other)
{
    const ScriptValue alarm = Game_Builtin(self, B::alarm, 0);
    if (Game_Below(alarm, kFadeOutStart)) {
        const double faded = (Game_Real(alarm) - 10) / 20;
        Game_SetBuiltin(self, B::background_alpha, Game_Call(self, other, F::clamp, faded, 0, 1), 0);
        return;
    }
    ScriptValue alpha = Game_Builtin(self, B::background_alpha, 0);
    if (Game_Below(alpha, 1)) {
        Game_AddReal(&alpha, kFadeInStep);
        Game_SetBuiltin(self, B::background_alpha, alpha, 0);
    }
}

} // namespace

// ================================================================ events

// A second controller (room 0 entered again) removes itself.
void lcl_Object_obj_globe_Create_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Create_0");
    frame.Statement(1);
    if (Fast_InstanceNumber(self, other, kControllerObject) > 1) Fast_InstanceDestroy(self, other, 0, nullptr);
}

void lcl_Object_obj_globe_Other_2(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Other_2");
    frame.Statement(1);
    Game_Assign(Game_Self(self, V::old_width), -1.0);
    Game_Assign(Game_Self(self, V::old_height), -1.0);
    Game_Assign(Game_Global(V::old_selection), -1.0);
    frame.Statement(2);
    Fast_DrawSetFont(0);
    Graphics_SetDrawColour(kWhite);
    Game_Call(self, other, F::draw_set_alpha_test, 1);
    Game_Call(self, other, F::application_surface_enable, 0);
    Game_Call(self, other, F::application_surface_draw_enable, 0);
    Game_Call(self, other, F::draw_set_alpha_test_ref_value, 1);
    Game_Call(self, other, F::device_mouse_dbclick_enable, 0);
    frame.Statement(3);
    Game_Script(lcl_Script_scr_set_gamepad_count, self, other);
    Game_Call(self, other, F::lcl_release_mode, 1);
    frame.Statement(4);
    Game_SetBuiltin(self, B::alarm, 1, 1);
    ScriptValue* award = Game_Global(V::award);
    for (int32_t i = 0; i < kTrophies; ++i) Game_Assign(Game_ElementForWrite(award, i), 0.0);
    frame.Statement(5);
    ReadTotals(self, other);
    frame.Statement(6);
    for (int32_t i = kTrophies - 1; i >= 0; --i)
        Game_Assign(Game_ElementForWrite(award, i), *Game_Element(Game_Self(self, V::trophy), i));
    frame.Statement(7);
    // The rage meter too: the HUD reads it from the first step of a level.
    for (V total : {V::combo, V::miles, V::story_mode, V::rhino_hit, V::rage}) Game_Assign(Game_Global(total), 0.0);
    Game_Assign(Game_Global(V::magic_t), 1.0);
    frame.Statement(8);
    ReadSettings(self, other, frame);
    frame.Statement(11);
    Game_Script(lcl_Script_scr_music_volume, self, other, *Game_Global(V::music));
    Game_Script(lcl_Script_scr_effects_volume, self, other, *Game_Global(V::sounds));
    frame.Statement(12);
    Game_Call(self, other, F::display_set_gui_size, 640, 480);
    frame.Statement(13);
    Game_Assign(Game_Global(V::gp), -1.0);
    frame.Statement(14);
    const bool fileAccess =
        OsTypeIs(self, kAndroid) && Game_True(Game_Call(self, other, F::extension_stubfunc_real));
    Game_Assign(Game_Global(V::has_SAF), fileAccess ? 1.0 : 0.0);
    frame.Statement(15);
    Game_Call(self, other, F::randomize);
    frame.Statement(16);
    if (OsTypeIs(self, kMac)) Game_Call(self, other, F::window_set_cursor, 0);
    SetUpRenderer(self, other, frame);
    frame.Statement(22);
    if (OsTypeIs(self, kMac)) Game_Assign(Game_Self(self, V::old_gamepad_count), 0.0);
    frame.Statement(23);
    if (Game_Equals(*Game_Global(V::is_spanish), -1)) {
        Game_SetBuiltin(self, B::alarm, -2, 0);
        Game_Call(self, other, F::room_goto, kLanguageRoom);
    }
}

void lcl_Object_obj_globe_Other_4(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Other_4");
    frame.Statement(1);
    if (!InIntroRoom(self)) return;
    Game_SetBuiltin(self, B::alarm, kIntroSteps, 0);
    Game_SetBuiltin(self, B::background_alpha, 0.0, 0);
}

// Leaving the intro: the next step lays the display out again, with the
// wider limit of the other rooms.
void lcl_Object_obj_globe_Other_5(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Other_5");
    frame.Statement(1);
    if (!InIntroRoom(self)) return;
    Game_Assign(Game_Self(self, V::old_width), -1.0);
    Game_Assign(Game_Self(self, V::old_height), -1.0);
}

void lcl_Object_obj_globe_Step_1(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Step_1");
    frame.Statement(1);
    Game_Script(lcl_Script_scr_set_gamepad_count, self, other);
    frame.Statement(2);
    Game_Script(lcl_Script_scr_remap_gamepads, self, other);
}

void lcl_Object_obj_globe_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Step_0");
    frame.Statement(1);
    if (InIntroRoom(self) && Game_True(Game_Script(lcl_Script_scr_skip_keys, self, other)))
        Game_SetBuiltin(self, B::alarm, 1, 0);
    frame.Statement(2);
    if (Game_Above(*Game_Global(V::combo), 174) && NotAwarded(5)) AwardTrophy(self, other, 5);
    frame.Statement(3);
    if (Game_AtLeast(*Game_Global(V::miles), 199) && NotAwarded(3)) AwardTrophy(self, other, 3);
    frame.Statement(4);
    if (InIntroRoom(self)) {
        FadeIntro(self, other);
        TakeConfirmingPad(self, other);
    }
    frame.Statement(5);
    for (CGameWith with(&self, &other, kGamepadObject); with.Running(); with.Next()) {
        const ScriptValue visible = Game_Builtin(self, B::visible);
        ScriptValue* keyMode = Game_Self(other, V::keyMode);
        if (Game_Compare(visible, *keyMode) == 0) continue;
        Game_Assign(keyMode, visible);
        Game_SaveNumber(self, other, "Other", "keyMode", visible);
    }
    frame.Statement(6);
    Game_Script(lcl_Script_scr_display_size, self, other);
}

void lcl_Object_obj_globe_Alarm_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Alarm_0");
    frame.Statement(1);
    Game_Call(self, other, F::room_goto, kMenuRoom);
}

// Every 15 steps while gamepads are supported.
void lcl_Object_obj_globe_Alarm_1(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Alarm_1");
    frame.Statement(1);
    if (!Game_True(Game_Script(lcl_Script_gamepad_is_supported_2, self, other))) return;
    for (double i = Game_Real(*Game_Global(V::gamepad_devices)) - 1; i >= 0; --i) {
        const bool playStation = Game_True(Game_Script(lcl_Script_scr_using_ps_controller, self, other, i));
        Game_Script(lcl_Script_gamepad_set_button_threshold_2, self, other, i,
                    playStation ? kPlayStationThreshold : kOtherPadThreshold);
    }
    frame.Statement(2);
    Game_SetBuiltin(self, B::alarm, kThresholdPeriod, 1);
}

// A release of the left button anywhere: mouse mode, and the intro ends.
void lcl_Object_obj_globe_Mouse_56(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Mouse_56");
    frame.Statement(1);
    Game_Assign(Game_Self(self, V::keyMode), 0.0);
    frame.Statement(2);
    if (InIntroRoom(self)) Game_SetBuiltin(self, B::alarm, 1, 0);
}

void lcl_Object_obj_globe_Other_62(CInstance*, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Other_62");
}

// The controller has no picture.
void lcl_Object_obj_globe_Draw_0(CInstance*, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_globe_Draw_0");
}
