// obj_language (object 34) in room 1: English or Spanish, stored in
// is_spanish and the save file, then the game's first room. The back keys
// end the game here on every platform.
#include <cstdint>

#include "Function/Function_Graphic.h"
#include "game/GameScreens.h"

namespace {

using V = EGameVar;
using F = EGameFunction;

constexpr int32_t kFirstRoom = 0;
constexpr int32_t kTextFont = 0;
constexpr int32_t kTitleFont = 2;

// The same in both languages.
constexpr SGameText kTexts[] = {
    {V::str_title, "Language/Idioma", "Language/Idioma"},
    {V::str_english, "English", "English"},
    {V::str_spanish, "Español", "Español"},
};

// Carries out either choice; unit is the name of the calling event, so the frame bears that
// event's name and not this helper's. The language is set before the room change is asked for.
// room_goto does not leave the room at once, so the click after it still runs.
void Choose(const char* unit, CInstance* self, CInstance* other, double language)
{
    CGameUnitFrame frame(unit);
    frame.Statement(1);
    Game_Script(lcl_Script_scr_set_language, self, other, language);
    frame.Statement(2);
    Game_Call(self, other, F::room_goto, kFirstRoom);
    frame.Statement(3);
    Game_Click(self, other);
}

} // namespace

void lcl_Object_obj_language_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_language_Create_0");
    frame.Statement(1);
    // Both numbers match the two buttons of Draw End, just as the map choice passes 6 for its six.
    Game_ClearHeld(self, 2, 2);
    frame.Statement(2);
    Game_SetTexts(self, kTexts);
}

void lcl_Object_obj_language_Step_1(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_language_Step_1");
    frame.Statement(1);
    Game_ClearHeld(self, 2, 2);
}

void lcl_Object_obj_language_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_language_Step_0");
    frame.Statement(1);
    if (Game_BackKeyReleased(self, other)) Game_Script(lcl_Script_scr_quit_game, self, other);
}

// User event 1 is Other_11, the number of the English button in Draw End; language 0 is English.
void lcl_Object_obj_language_Other_11(CInstance* self, CInstance* other)
{
    Choose("lcl_Object_obj_language_Other_11", self, other, 0);
}

// User event 2, for button 2; language 1 is Spanish, and the HUD multiplies its label shifts by
// this value.
void lcl_Object_obj_language_Other_12(CInstance* self, CInstance* other)
{
    Choose("lcl_Object_obj_language_Other_12", self, other, 1);
}

// With centre alignment each point is the middle of its text: the title sits on x 320, the button
// points 64 to either side.
void lcl_Object_obj_language_Draw_73(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_language_Draw_73");
    frame.Statement(1);
    Fast_DrawSetHAlign(1);
    Fast_DrawSetVAlign(1);
    Fast_DrawSetFont(kTitleFont);
    Game_Call(self, other, F::draw_text, 320, 180, *Game_Self(self, V::str_title));
    Fast_DrawSetFont(kTextFont);
    frame.Statement(2);
    Game_DrawButton(self, other, 1, 256, 280, V::str_english);
    Game_DrawButton(self, other, 2, 384, 280, V::str_spanish);
    frame.Statement(3);
    // Alignment is shared draw state, so it goes back to top left for whatever draws next.
    Fast_DrawSetHAlign(0);
    Fast_DrawSetVAlign(0);
}
