/*
 * Sets the texts, draws the buttons and reads the back inputs of the menu screens, working on
 * variables of the calling instance and on globals. The instance's activated array links the
 * parts: Game_ClearHeld fills it with zeros and Game_DrawButton turns an entry into a sprite
 * frame, so a screen needs its entries set before it draws. The back tests nest: Game_ScreenBack
 * asks Game_PadBackReleased, which walks the pads and lets SlotReleased test one pad's buttons.
 */
#include "game/GameScreens.h"

#include "Function/Function_Event.h"
#include "Function/Function_SpriteDraw.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kButtonSprite = 40;
constexpr int32_t kAndroid = 4;
constexpr int32_t kAndroidConfirmButton = 39;

bool IsAndroid(CInstance* self)
{
    return Game_Equals(Game_Builtin(self, B::os_type), kAndroid);
}

bool KeyReleased(CInstance* self, CInstance* other, int32_t key)
{
    return Game_True(Game_Script(lcl_Script_keyboard_check_released_2, self, other, -1, key));
}

bool PadButtonReleased(CInstance* self, CInstance* other, int32_t pad, const ScriptValue& button)
{
    return Game_True(Game_Script(lcl_Script_gamepad_button_check_released_2, self, other, pad, button));
}

bool SlotReleased(CInstance* self, CInstance* other, int32_t pad, const EGameVar* tables, size_t count,
                  bool androidConfirm)
{
    for (size_t i = 0; i < count; ++i)
        if (PadButtonReleased(self, other, pad, *Game_Element(Game_Global(tables[i]), pad))) return true;
    // Reached once no table button was released; the fixed code goes straight to the built-in, not
    // through the script the tables use.
    return androidConfirm && IsAndroid(self) &&
           Game_True(Game_Call(self, other, F::gamepad_button_check_released, pad, kAndroidConfirmButton));
}

} // namespace

void Game_SetTexts(CInstance* self, const SGameText* texts, size_t count)
{
    // Read once per call, so one call never mixes languages. The slots keep the chosen text, so a
    // language change shows only after another call.
    const bool spanish = Game_True(*Game_Global(V::is_spanish));
    for (size_t i = 0; i < count; ++i)
        Game_AssignText(Game_Self(self, texts[i].slot), spanish ? texts[i].spanish : texts[i].english);
}

void Game_ClearHeld(CInstance* self, int32_t first, int32_t count)
{
    ScriptValue* held = Game_Self(self, V::activated);
    // Cleared even when count is 0. With first = 7 and count = 5, entries 7 and 0 to 4 are
    // written, while 5 and 6 are not.
    Game_Assign(Game_ElementForWrite(held, first), 0.0);
    for (int32_t i = 0; i < count; ++i) Game_Assign(Game_ElementForWrite(held, i), 0.0);
}

int32_t Game_HeldFrame(CInstance* self, int32_t number)
{
    return Real_TruncateToInt32(Game_Real(*Game_Element(Game_Self(self, V::activated), number)));
}

void Game_DrawButton(CInstance* self, CInstance* other, int32_t number, float x, float y, EGameVar text)
{
    Fast_DrawSprite(self, kButtonSprite, Game_HeldFrame(self, number), x, y);
    Game_Call(self, other, F::draw_text, x, y, *Game_Self(self, text));
}

void Game_Click(CInstance* self, CInstance* other)
{
    if (Game_Above(*Game_Global(V::sounds), 0))
        Game_Script(lcl_Script_audio_play_sound_2, self, other, 4, 1, 0, "snd_click");
}

bool Game_BackKeyReleased(CInstance* self, CInstance* other)
{
    const bool android = IsAndroid(self);
    if (android && KeyReleased(self, other, 8)) return true;
    return KeyReleased(self, other, android ? 67 : 8) || KeyReleased(self, other, android ? 111 : 27);
}

bool Game_PadBackReleased(CInstance* self, CInstance* other, const EGameVar* tables, size_t count,
                          bool androidConfirm)
{
    if (!Game_True(Game_Script(lcl_Script_gamepad_is_supported_2, self, other))) return false;
    // With gamepad_devices at 4 the pads run 3, 2, 1, 0; at 0 the loop starts at -1 and never
    // runs.
    for (int32_t pad = int32_t(Game_Real(*Game_Global(V::gamepad_devices))) - 1; pad >= 0; --pad)
        if (SlotReleased(self, other, pad, tables, count, androidConfirm)) return true;
    return false;
}

void Game_ScreenBack(CInstance* self, CInstance* other)
{
    static constexpr EGameVar kBackButtons[] = {V::gp_face1_2, V::gp_face2_2, V::gp_face3_2,
                                                V::gp_face4_2, V::gp_start_2,  V::gp_select_2};
    // Two separate tests without a return between them, so user event 0 has to bear a second run
    // in the same frame.
    if (Game_PadBackReleased(self, other, kBackButtons, true)) Fast_EventUser(self, other, 0);
    if (Game_True(Game_Script(lcl_Script_scr_skip_keys, self, other))) Fast_EventUser(self, other, 0);
}
