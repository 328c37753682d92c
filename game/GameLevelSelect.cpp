// obj_level_select (object 33) in room 5: the survival map choice. Six
// buttons, the five level rooms and the way back; every map is open from
// the start. story_mode stays 0 (the menu's room start cleared it), so a
// map entered here is played in survival mode.
#include <cstdint>

#include "Function/Function_Event.h"
#include "Function/Function_Graphic.h"
#include "game/GameScreens.h"

namespace {

using V = EGameVar;
using F = EGameFunction;

constexpr int32_t kBackEvent = 6;
constexpr int32_t kTextFont = 0;
constexpr int32_t kTitleFont = 2;

constexpr SGameText kTexts[] = {
    {V::str_title, "Survival Map Select", "Selección de mapas infinitos"},
    {V::str_city, "DC City", "Ciudad#de DC"},
    {V::str_island, "Island", "Isla"},
    {V::str_moon, "Moon", "Luna"},
    {V::str_robots, "Bot Town", "Pueblo#bot"},
    {V::str_castle, "Castle", "Castillo"},
    {V::str_go_back, "Go Back", "Volver"},
};

// Buttons 1-6 in drawing order: where they stand and the room each enters.
struct SMapButton {
    float x, y;
    V text;
    int32_t room;
};
constexpr SMapButton kButtons[] = {
    {270, 250, V::str_city, 10}, {270, 290, V::str_island, 8}, {270, 330, V::str_moon, 9},
    {370, 250, V::str_robots, 7}, {370, 290, V::str_castle, 6}, {370, 330, V::str_go_back, 2},
};

void Enter(const char* unit, CInstance* self, CInstance* other, int32_t number)
{
    CGameUnitFrame frame(unit);
    frame.Statement(1);
    Game_Call(self, other, F::room_goto, kButtons[number - 1].room);
    frame.Statement(2);
    Game_Click(self, other);
}

} // namespace

void lcl_Object_obj_level_select_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_level_select_Create_0");
    frame.Statement(1);
    Game_ClearHeld(self, 6, 6);
    frame.Statement(2);
    Game_SetTexts(self, kTexts);
}

void lcl_Object_obj_level_select_Step_1(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_level_select_Step_1");
    frame.Statement(1);
    Game_ClearHeld(self, 6, 6);
}

// Back by a pad's face 2 or select, then by the back keys; both tests run,
// so one frame may go back twice.
void lcl_Object_obj_level_select_Step_0(CInstance* self, CInstance* other)
{
    static constexpr V kBackButtons[] = {V::gp_face2_2, V::gp_select_2};
    CGameUnitFrame frame("lcl_Object_obj_level_select_Step_0");
    frame.Statement(1);
    if (Game_PadBackReleased(self, other, kBackButtons, false)) Fast_EventUser(self, other, kBackEvent);
    frame.Statement(2);
    if (Game_BackKeyReleased(self, other)) Fast_EventUser(self, other, kBackEvent);
}

void lcl_Object_obj_level_select_Other_11(CInstance* self, CInstance* other)
{
    Enter("lcl_Object_obj_level_select_Other_11", self, other, 1);
}

void lcl_Object_obj_level_select_Other_12(CInstance* self, CInstance* other)
{
    Enter("lcl_Object_obj_level_select_Other_12", self, other, 2);
}

void lcl_Object_obj_level_select_Other_13(CInstance* self, CInstance* other)
{
    Enter("lcl_Object_obj_level_select_Other_13", self, other, 3);
}

void lcl_Object_obj_level_select_Other_14(CInstance* self, CInstance* other)
{
    Enter("lcl_Object_obj_level_select_Other_14", self, other, 4);
}

void lcl_Object_obj_level_select_Other_15(CInstance* self, CInstance* other)
{
    Enter("lcl_Object_obj_level_select_Other_15", self, other, 5);
}

void lcl_Object_obj_level_select_Other_16(CInstance* self, CInstance* other)
{
    Enter("lcl_Object_obj_level_select_Other_16", self, other, 6);
}

void lcl_Object_obj_level_select_Draw_73(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_level_select_Draw_73");
    frame.Statement(1);
    Fast_DrawSetHAlign(1);
    Fast_DrawSetVAlign(1);
    Fast_DrawSetFont(kTitleFont);
    Game_Call(self, other, F::draw_text, 320, 200, *Game_Self(self, V::str_title));
    Fast_DrawSetFont(kTextFont);
    frame.Statement(2);
    for (int32_t number = 1; number <= 6; ++number) {
        const SMapButton& button = kButtons[number - 1];
        Game_DrawButton(self, other, number, button.x, button.y, button.text);
    }
    frame.Statement(3);
    Fast_DrawSetHAlign(0);
    Fast_DrawSetVAlign(0);
}
