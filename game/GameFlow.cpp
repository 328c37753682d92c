// The game's flow between play, pause and the menu, the display layout,
// quitting, the language, and the hand-overs to a platform extension that
// only os_type 4 has (on this platform the other branch runs). Every
// script answers the real 0; "self" is the calling instance, whose pause,
// use_rage, old_width and old_height these are.
#include <cstdint>

#include "Function/Function_Instance.h"
#include "Function/Function_Math.h"
#include "Run/Run_Loop.h"
#include "game/GameFrame.h"
#include "game/GameSave.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

// Object indexes as the engine's create, destroy, activate and `with` calls take them. They must
// match the game's object table, since nothing here checks them.
constexpr int32_t kControllerObject = 27;
constexpr int32_t kRageBombObject = 5;
constexpr int32_t kGamepadObject = 32;
constexpr int32_t kKeyObject = 35;
constexpr int32_t kMenuRoom = 2;
constexpr int32_t kAndroid = 4;

// The songs the pause stops and the unpause starts again, in that order.
struct SSong {
    // Passed first to the pause and resume scripts, with the name second, so the two fields of an
    // entry must stay a matching pair.
    int32_t sound;
    const char* name;
};
// scr_pause and scr_unpause both walk this one table, so a song added here is stopped and started
// again without touching either script. The sound numbers are deliberately not in ascending order:
// 11, 13, 12, 15, 14.
constexpr SSong kLevelSongs[] = {
    {11, "snd_song_castle"}, {13, "snd_song_jungle"}, {12, "snd_song_robot_town"},
    {15, "snd_song_city"},   {14, "snd_song_space"},
};

bool OsTypeIs(CInstance* self, int32_t value)
{
    return Game_Equals(Game_Builtin(self, B::os_type), value);
}

// Scripts call this before their first test, so an early return already leaves the real 0 in
// result. It hands back the same pointer it was given.
ScriptValue* Answer(ScriptValue* result)
{
    *result = ScriptValue::FromReal(0);
    return result;
}

// A new on-screen key of the pause screen with its number.
void CreateKey(CInstance* self, CInstance* other, float x, double number)
{
    // The number is stored only after creation returns, so code that runs during the creation
    // itself cannot rely on it.
    const int32_t id = Fast_InstanceCreate(kKeyObject, x, 280);
    // The iteration rebinds the local self to the new key, so Game_Self writes the key's number
    // and not the caller's. Both pointers are this function's own copies, which leaves the
    // caller's self alone.
    for (CGameWith with(&self, &other, id); with.Running(); with.Next())
        Game_Assign(Game_Self(self, V::number), number);
}

// Switches the application surface, its automatic drawing and the alpha channel's write mask
// together; red, green and blue stay writable both ways. scr_display_size calls it only when the
// wanted state differs from the present one.
void SetSurface(CInstance* self, CInstance* other, bool on)
{
    Game_Call(self, other, F::draw_set_colour_write_enable, 1, 1, 1, on ? 1 : 0);
    Game_Call(self, other, F::application_surface_enable, on ? 1 : 0);
    Game_Call(self, other, F::application_surface_draw_enable, on ? 1 : 0);
}

// max(1, value) through the fast path.
ScriptValue AtLeastOne(const ScriptValue& value)
{
    // Fast_Max takes an array of pointers, so the 1 needs a variable of its own. A size of 0.4
    // comes back as 1 and 640 stays 640, which keeps a surface from being asked for less than one
    // pixel.
    ScriptValue one = ScriptValue::FromReal(1);
    ScriptValue* values[] = {&one, const_cast<ScriptValue*>(&value)};
    ScriptValue result;
    Fast_Max(&result, 2, values);
    return result;
}

// The widest aspect ratio drawn straight into the window.
double RatioLimit(CInstance* self)
{
    // In room 0 the direct band is only 1.33 to 1.34, so a 1024x768 window (1.333) fits it but
    // 1280x800 (1.6) does not. In other rooms 1.6 is still within 1.75.
    return Game_Equals(Game_Builtin(self, B::room), 0) ? 1.34 : 1.75;
}

} // namespace

// ============================================================== rage bomb

ScriptValue* lcl_Script_scr_rage_bomb(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_rage_bomb");
    Answer(result);
    frame.Statement(1);
    // Needs rage of 50 in whole numbers (49.9 itself fails), no rhino hit, a running game and a
    // use_rage other than -1. Leaving here changes nothing, so the rage is kept.
    if (!Game_Above(*Game_Global(V::rage), 49.9) || Game_True(*Game_Global(V::rhino_hit)) ||
        !Game_Equals(*Game_Self(self, V::pause), 0) || Game_Equals(*Game_Self(self, V::use_rage), -1))
        return result;
    frame.Statement(2);
    // The bomb costs the whole meter, not 50: a rage of 80 also drops to 0.
    Game_Assign(Game_Global(V::rage), 0.0);
    frame.Statement(3);
    Fast_InstanceCreate(kRageBombObject, 320, 0);
    frame.Statement(4);
    // A pointer to the global's own cell, so the write below changes the global array and not a
    // copy.
    ScriptValue* award = Game_Global(V::award);
    // The trophy is saved and marked in memory together, so later bombs find element 7 set and
    // skip the save.
    if (Game_Equals(*Game_Element(award, 7), 0)) {
        Game_SaveNumber(self, other, "Trophy", "7", ScriptValue::FromReal(1));
        Game_Assign(Game_ElementForWrite(award, 7), 1.0);
    }
    frame.Statement(5);
    // With -1 stored, the test at the top refuses another bomb until other code changes use_rage.
    Game_Assign(Game_Self(self, V::use_rage), -1.0);
    Game_Assign(Game_Global(V::dont_move), 0.0);
    return result;
}

// =============================================================== the menu

ScriptValue* lcl_Script_scr_go_back_to_menu(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                            ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_go_back_to_menu");
    Answer(result);
    // Works only from the pause; while pause is 0 the score, combo and miles are left as they are.
    if (Game_Equals(*Game_Self(self, V::pause), 0)) return result;
    frame.Statement(1);
    Game_Call(self, other, F::instance_activate_object, kControllerObject);
    frame.Statement(2);
    // Copied before the reset further down, because both the comparison and the save need the
    // finished run's score.
    const ScriptValue score = Game_Builtin(self, B::score);
    const bool survival = Game_Equals(*Game_Global(V::story_mode), 0);
    // Each mode keeps its own record: story_mode 0 picks hi_score_2 and the "Survival" entry,
    // other values hi_score and "Story". Variable and save key must be chosen by the same flag.
    ScriptValue* best = Game_Global(survival ? V::hi_score_2 : V::hi_score);
    // Equalling the record saves nothing; the score has to exceed it by more than the epsilon.
    if (Game_Compare(score, *best) > 0) {
        Game_SaveNumber(self, other, "Scores", survival ? "Survival" : "Story", score);
        Game_Assign(best, score);
    }
    frame.Statement(3);
    ScriptValue* award = Game_Global(V::award);
    // magic_t is cut to a whole number first, so 0.9 counts as 0 and fails while 1.2 passes. Miles
    // of 75 pass and 74.99 does not. This must run before miles is cleared below.
    if (Real_TruncateToInt64(Game_Real(*Game_Global(V::magic_t))) > 0 && !Game_True(*Game_Element(award, 11)) &&
        Game_Above(*Game_Global(V::miles), 74.99)) {
        Game_SaveNumber(self, other, "Trophy", "11", ScriptValue::FromReal(1));
        Game_Assign(Game_ElementForWrite(award, 11), 1.0);
    }
    frame.Statement(4);
    // These three clear the finished run only after the record and the trophy have been judged
    // from them.
    Game_SetBuiltin(self, B::score, 0.0);
    Game_Assign(Game_Global(V::combo), 0.0);
    Game_Assign(Game_Global(V::miles), 0.0);
    frame.Statement(5);
    Game_Call(self, other, F::room_goto, kMenuRoom);
    return result;
}

// ================================================================== pause

ScriptValue* lcl_Script_scr_pause(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_pause");
    Answer(result);
    // A second call while already paused ends here, so the keys and the gamepad object are not
    // created twice.
    if (!Game_Equals(*Game_Self(self, V::pause), 0) || !Game_Equals(*Game_Global(V::rhino_hit), 0)) return result;
    frame.Statement(1);
    Game_Assign(Game_Self(self, V::pause), 1.0);
    frame.Statement(2);
    // Moves view 0 to the room's origin, so the keys created below at fixed room positions show up
    // at the same place on the screen wherever the view was.
    Game_SetBuiltin(self, B::view_yview, 0.0, 0);
    Game_SetBuiltin(self, B::view_xview, 0.0, 0);
    frame.Statement(3);
    // All five songs are paused without asking which one is playing.
    if (Game_Above(*Game_Global(V::music), 0))
        for (const SSong& song : kLevelSongs)
            Game_Script(lcl_Script_audio_pause_sound_2, self, other, song.sound, song.name);
    frame.Statement(4);
    // The argument 1 spares the calling instance. The keys and the gamepad object must be created
    // after this line, or they would be deactivated too, and the controller has to be woken again
    // explicitly.
    Game_Call(self, other, F::instance_deactivate_all, 1);
    frame.Statement(5);
    // scr_unpause recognises the pause keys by these numbers 1 and 2, so a further key needs its
    // number added there.
    CreateKey(self, other, 256, 1);
    CreateKey(self, other, 384, 2);
    frame.Statement(6);
    Game_Call(self, other, F::instance_activate_object, kControllerObject);
    frame.Statement(7);
    Fast_InstanceCreate(kGamepadObject, 0, 0);
    return result;
}

// Undoes scr_pause, but without testing pause first: a call while the game is running still
// resumes the songs and removes the pause objects.
ScriptValue* lcl_Script_scr_unpause(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_unpause");
    Answer(result);
    frame.Statement(1);
    Game_Assign(Game_Self(self, V::pause), 0.0);
    frame.Statement(2);
    if (Game_Above(*Game_Global(V::music), 0))
        for (const SSong& song : kLevelSongs)
            Game_Script(lcl_Script_audio_resume_sound_2, self, other, song.sound, song.name);
    frame.Statement(3);
    // Everything is active again before the loop, so the loop also meets keys that existed before
    // the pause; the number test below spares those numbered other than 1 or 2.
    Game_Call(self, other, F::instance_activate_all);
    frame.Statement(4);
    for (CGameWith with(&self, &other, kKeyObject); with.Running(); with.Next()) {
        const ScriptValue& number = *Game_Self(self, V::number);
        // Without arguments the destroy applies to self, which inside the loop is the key being
        // visited.
        if (Game_Equals(number, 1) || Game_Equals(number, 2)) Fast_InstanceDestroy(self, other, 0, nullptr);
    }
    frame.Statement(5);
    // With one argument the destroy applies to that target instead of self. The loop has ended by
    // now, so self and other are the caller's again.
    ScriptValue gamepad = ScriptValue::FromReal(kGamepadObject);
    ScriptValue* target = &gamepad;
    Fast_InstanceDestroy(self, other, 1, &target);
    return result;
}

// ================================================================== depth

ScriptValue* lcl_Script_scr_set_depth(CInstance* self, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_set_depth");
    Answer(result);
    frame.Statement(1);
    // Instances lower on the screen get a smaller depth and are drawn in front: y 100 gives 380, y
    // 400 gives 80.
    Game_SetBuiltin(self, B::depth, 480 - Game_Real(Game_Builtin(self, B::y)));
    return result;
}

// ================================================================ display

// Fits the application surface to the window whenever the window's size
// changes: drawn straight into the window while its aspect ratio lies
// between 1.33 and the limit, otherwise through a surface of a clamped
// ratio that is never below 640 wide (portrait) or 480 high (landscape).
ScriptValue* lcl_Script_scr_display_size(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                         ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_display_size");
    Answer(result);
    frame.Statement(1);
    // Working copies: they start as the window's size and become the surface's size in the
    // branches below.
    double w = Game_Real(Game_Call(self, other, F::window_get_width));
    double h = Game_Real(Game_Call(self, other, F::window_get_height));
    frame.Statement(2);
    if (Game_Compare(ScriptValue::FromReal(w), *Game_Self(self, V::old_width)) != 0 ||
        Game_Compare(ScriptValue::FromReal(h), *Game_Self(self, V::old_height)) != 0) {
        // Taken once from the real window and not updated when w and h change, so the later tests
        // still tell portrait from landscape.
        const ScriptValue ratio = ScriptValue::FromReal(w / h);
        const bool surfaceOn = Game_True(Game_Call(self, other, F::application_surface_is_enabled));
        const double limit = RatioLimit(self);
        frame.Statement(3);
        if (Game_Below(ratio, 1.33)) {
            // Too narrow: the height stays and the surface becomes wider than the window. A
            // 600x800 window gets a surface 1064 wide.
            w = h * 1.33;
            if (!surfaceOn) SetSurface(self, other, true);
        } else if (Game_AtMost(ratio, limit)) {
            if (surfaceOn) SetSurface(self, other, false);
        } else {
            // Too wide: the height stays and the width is cut to the limit. An 800x400 window has
            // ratio 2 and gets 700 where the limit is 1.75.
            w = h * limit;
            if (!surfaceOn) SetSurface(self, other, true);
        }
        frame.Statement(4);
        // A 300x400 window has become 532x400 above, and is scaled here to 640 by about 481. The
        // height is computed first because it needs the old width.
        if (Game_Below(ScriptValue::FromReal(w), 640) && Game_AtMost(ratio, 1)) {
            h = h / w * 640;
            w = 640;
        }
        // The 700x400 from an 800x400 window becomes 840x480, again with the dependent side first.
        // The two ratio tests exclude each other, so at most one scaling runs.
        if (Game_Below(ScriptValue::FromReal(h), 480) && Game_Above(ratio, 1)) {
            w = w / h * 480;
            h = 480;
        }
        frame.Statement(5);
        Game_Call(self, other, F::surface_resize, Game_Builtin(self, B::application_surface),
                  AtLeastOne(ScriptValue::FromReal(w)), AtLeastOne(ScriptValue::FromReal(h)));
    }
    frame.Statement(6);
    // Stores the window's own size, not w and h: those may have been clamped, and would then look
    // like a size change on the next call.
    Game_Assign(Game_Self(self, V::old_width), Game_Call(self, other, F::window_get_width));
    Game_Assign(Game_Self(self, V::old_height), Game_Call(self, other, F::window_get_height));
    return result;
}

// The same rule for a browser page (no unit calls it): the window itself
// is resized and centred in the page.
ScriptValue* lcl_Script_scr_display_size_web(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                             ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_display_size_web");
    Answer(result);
    frame.Statement(1);
    const ScriptValue pageWidth = Game_Builtin(self, B::browser_width);
    const ScriptValue pageHeight = Game_Builtin(self, B::browser_height);
    frame.Statement(2);
    if (Game_Compare(pageWidth, *Game_Self(self, V::old_width)) != 0 ||
        Game_Compare(pageHeight, *Game_Self(self, V::old_height)) != 0) {
        double w = Game_Real(pageWidth), h = Game_Real(pageHeight);
        const ScriptValue ratio = ScriptValue::FromReal(w / h);
        const double limit = RatioLimit(self);
        // Here the side that is too long shrinks, so the result stays inside the page: 600x800
        // becomes 600 by about 451, and 1600x800 with limit 1.75 becomes 1400x800.
        if (Game_Below(ratio, 1.33)) h = w / 1.33;
        else if (Game_Above(ratio, limit)) w = h * limit;
        const ScriptValue width = AtLeastOne(ScriptValue::FromReal(w));
        const ScriptValue height = AtLeastOne(ScriptValue::FromReal(h));
        Game_Call(self, other, F::surface_resize, Game_Builtin(self, B::application_surface), width, height);
        Game_Call(self, other, F::window_set_size, width, height);
        // Half of the leftover space goes on each side: 1400 in a page of 1600 starts at x 100.
        Game_Call(self, other, F::window_set_position, (Game_Real(pageWidth) - Game_Real(width)) / 2,
                  (Game_Real(pageHeight) - Game_Real(height)) / 2);
    }
    frame.Statement(3);
    // Runs on every call, not just after a size change, so the surface is also switched off after
    // leaving room 0 with the page unchanged.
    if (!Game_Equals(Game_Builtin(self, B::room), 0) &&
        Game_True(Game_Call(self, other, F::application_surface_is_enabled))) {
        Game_Call(self, other, F::application_surface_enable, 0);
        Game_Call(self, other, F::application_surface_draw_enable, 0);
    }
    // The page's size is kept, not the fitted one, since the next call compares against the page.
    Game_Assign(Game_Self(self, V::old_width), pageWidth);
    Game_Assign(Game_Self(self, V::old_height), pageHeight);
    return result;
}

// ============================================================== quitting

// The end is a request: the click still plays, and the game ends when the
// current stage of the frame finishes.
ScriptValue* lcl_Script_scr_quit_game(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_quit_game");
    Answer(result);
    frame.Statement(1);
    Fast_GameEnd();
    frame.Statement(2);
    if (Game_Above(*Game_Global(V::sounds), 0))
        Game_Script(lcl_Script_audio_play_sound_2, self, other, 4, 1, 0, "snd_click");
    return result;
}

// ============================================================== language

// Argument 0: 0 English, 1 Spanish.
ScriptValue* lcl_Script_scr_set_language(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                         ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_scr_set_language");
    Answer(result);
    frame.Statement(1);
    ScriptValue* language = Game_Global(V::is_spanish);
    // The caller must pass an argument, as the count is not checked. Storing first lets the
    // hand-over and the save below both read the global's new value through the same pointer.
    Game_Assign(language, *arguments[0]);
    frame.Statement(2);
    if (OsTypeIs(self, kAndroid)) Game_Call(self, other, F::extension_stubfunc_real, *language);
    frame.Statement(3);
    // Outside the os_type test, so the choice is saved on every platform.
    Game_SaveNumber(self, other, "Options", "Lang", *language);
    return result;
}

// ============================================================= hand-overs

// Argument 0: the message. Elsewhere the extension would show it in the
// chosen language; here its stub shows nothing.
ScriptValue* lcl_Script_show_message_async_2(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                             ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_show_message_async_2");
    Answer(result);
    frame.Statement(1);
    // The two branches take different arguments: the stub also gets the language, while
    // show_message_async gets the message alone.
    if (OsTypeIs(self, kAndroid))
        Game_Call(self, other, F::show_message_async, *arguments[0]);
    else
        Game_Call(self, other, F::extension_stubfunc_real, *arguments[0], *Game_Global(V::is_spanish));
    return result;
}

// Argument 0: keep the screen awake (1) or not (0).
ScriptValue* lcl_Script_keep_screen_on(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                       ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_keep_screen_on");
    Answer(result);
    frame.Statement(1);
    // On any other os_type the argument is not even read and the script just answers 0.
    if (OsTypeIs(self, kAndroid)) Game_Call(self, other, F::extension_stubfunc_real, *arguments[0]);
    return result;
}
