// obj_trophy_list (object 49) in room 3: the twelve trophies with an icon
// telling whether each is earned, and the player's statistics. It only
// shows: `award` was read from the save file at game start, and the
// statistics lines are built once, when the room starts. Any back input
// returns to the menu.
#include <cstdint>

#include "Function/Function_Event.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_SpriteDraw.h"
#include "game/GameScreens.h"

namespace {

using V = EGameVar;
using F = EGameFunction;

// Room, font and sprite numbers are asset indexes handed straight to the engine calls, so they
// must follow any change in the asset order.
constexpr int32_t kMenuRoom = 2;
constexpr int32_t kTextFont = 0;
constexpr int32_t kTitleFont = 2;
constexpr int32_t kTrophySprite = 37;
// Sizes kRows and bounds both loops in Draw_73. Raising it without adding rows compiles, but
// leaves zero-filled entries at the end of kRows, and the icon loop then reads further elements of
// `award`.
constexpr int32_t kTrophies = 12;
// Colours are blue * 65536 + green * 256 + red, the reverse of the usual web order: 4235519 is 64
// * 65536 + 160 * 256 + 255, so red 255, green 160, blue 64.
constexpr double kWhite = 16777215;
constexpr double kOrange = 4235519;
constexpr double kSilver = 12632256;
constexpr double kYellow = 65535;
constexpr double kAqua = 16776960;

// Each row is the instance variable, then its English and its Spanish text. Draw_73 reads these
// variables by slot, so a text drawn there needs a row here or in kStats.
constexpr SGameText kTexts[] = {
    {V::str_title, "Trophies", "Trofeos"},
    {V::str_trophy_1, "The Crusher!: Destroy 25 normal enemies!", "¡La trituradora!: ¡Destruye 25 enemigos normales!"},
    {V::str_trophy_2, "Road Kill: Get ran over by the rhino in under 25 miles.",
     "Tortita: Ser atropellado por el rinoceronte en menos de 25 millas."},
    {V::str_trophy_3, "Block Buster: Destroy 25 blocks or crates!",
     "Trituradora de bloques: ¡Destruye 25 bloques o cajas!"},
    {V::str_trophy_4, "Jogger: Run 200 miles! (Survival Mode only)",
     "Corredor: ¡Corre 200 millas! (solo en supervivencia)"},
    {V::str_trophy_5, "Grand Master: Defeat Vorle with out getting hit more than 15 times!",
     "Gran maestro: ¡Derrota a Vorle sin que te golpeen más de 15 veces!"},
    {V::str_trophy_6, "Beast Combo: Get a 175+ hit combo!", "Combo bestia: ¡Consigue un combo de 175 golpes!"},
    {V::str_trophy_7, "Robo Champ: Kill the robot boss with out using any weapon pick ups!",
     "Campeón de robots: ¡mata al jefe robot sin usar ningún arma!"},
    {V::str_trophy_8, "Pesticide: Use the rage bomb!", "Pesticida: ¡Usa la bomba de rabia!"},
    {V::str_trophy_9, "Moving Target: Destroy 50 moving enemies!",
     "Objetivo en movimiento: ¡Destruye 50 enemigos en movimiento!"},
    {V::str_trophy_10, "Unidentified Falling Object: Destroy 100 large non-moving enemies!",
     "OVNI: ¡Destruye a 100 enemigos grandes que no se mueven!"},
    {V::str_trophy_11, "Escape the Rhino: Complete the story mode!", "Escapar del rinoceronte: ¡Completa el cuento!"},
    {V::str_trophy_12, "Got the Magic Touch: Live more than 75 miles without using any weapon pick ups!",
     "Obtuve el toque mágico: ¡Vive más de 75 millas sin usar ningún arma!"},
    {V::str_stats, "Stats", "Estadísticas"},
};

// The statistics lines: the label, string(the global), and a tail.
struct SStatLine {
    // The instance variable that receives the finished line.
    V slot;
    const char* english;
    const char* spanish;
    // The global whose number is shown; it is read from the global scope, while `slot` is written
    // on the instance.
    V value;
    // Follows the number in both languages: a level_complete of 3 gives "Story Levels Complete:
    // 3/5".
    const char* tail;
};
constexpr SStatLine kStats[] = {
    {V::str_story_highscore, "Story Highscore: ", "Puntuación más alta del cuento: ", V::hi_score, ""},
    {V::str_survival_highscore, "Survival Highscore: ", "Puntuación más alta del modo infinito: ", V::hi_score_2,
     ""},
    {V::str_story_levels, "Story Levels Complete: ", "Niveles de cuento completos: ", V::level_complete, "/5"},
};

// Trophy n's text and the colour of its row.
constexpr struct {
    // The entry for trophy n sits at index n - 1, in the same order as the elements of `award`.
    V text;
    double colour;
} kRows[kTrophies] = {
    {V::str_trophy_1, kOrange},  {V::str_trophy_2, kOrange},  {V::str_trophy_3, kSilver},
    {V::str_trophy_4, kYellow},  {V::str_trophy_5, kAqua},    {V::str_trophy_6, kSilver},
    {V::str_trophy_7, kYellow},  {V::str_trophy_8, kOrange},  {V::str_trophy_9, kSilver},
    {V::str_trophy_10, kYellow}, {V::str_trophy_11, kAqua},   {V::str_trophy_12, kAqua},
};

// Reads the language once for all the lines, so a later change of is_spanish does not alter lines
// already built.
void SetStats(CInstance* self, CInstance* other)
{
    const bool spanish = Game_True(*Game_Global(V::is_spanish));
    for (const SStatLine& stat : kStats) {
        // The number becomes a string first, because the line is built by joining strings, and
        // adding a number to a string is a runtime error in GameMaker.
        ScriptValue number = Game_Call(self, other, F::string, *Game_Global(stat.value));
        ScriptValue line;
        ScriptValue_CreateString(&line, spanish ? stat.spanish : stat.english);
        line.AddAssign(&number);
        line.AddAssignCString(stat.tail);
        Game_Assign(Game_Self(self, stat.slot), line);
    }
}

// Draws at the fixed left edge x = 30 with whatever font, colour and alignment are current, so the
// caller sets those first.
void Text(CInstance* self, CInstance* other, double y, V slot)
{
    Game_Call(self, other, F::draw_text, 30, y, *Game_Self(self, slot));
}

// The colour stays in force for all later text until it is set again.
void Colour(CInstance* self, CInstance* other, double colour)
{
    Game_Call(self, other, F::draw_set_colour, colour);
}

} // namespace

// Fills the instance variables that Draw_73 reads; both steps must have run before the first draw.
void lcl_Object_obj_trophy_list_Create_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_trophy_list_Create_0");
    frame.Statement(1);
    Game_SetTexts(self, kTexts);
    frame.Statement(2);
    SetStats(self, other);
}

// Pads, the skip keys and a left click are tested one after another, so
// one frame may go back more than once.
void lcl_Object_obj_trophy_list_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_trophy_list_Step_0");
    frame.Statement(1);
    Game_ScreenBack(self, other);
    frame.Statement(2);
    // Device 0, button 1 is the left button or first touch, true only in the frame of its release.
    // User event 0 is the handler Other_10 below.
    if (Game_True(Game_Call(self, other, F::device_mouse_check_button_released, 0, 1))) Fast_EventUser(self, other, 0);
}

void lcl_Object_obj_trophy_list_Other_10(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_trophy_list_Other_10");
    frame.Statement(1);
    Game_Click(self, other);
    frame.Statement(2);
    // The room changes only once the current events have finished, so a second call in the same
    // frame merely names the same room again.
    Game_Call(self, other, F::room_goto, kMenuRoom);
}

// Room start. The 1 passed here is paired with the 0 in Other_5, so the two calls should be
// changed together.
void lcl_Object_obj_trophy_list_Other_4(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_trophy_list_Other_4");
    frame.Statement(1);
    Game_Script(lcl_Script_keep_screen_on, self, other, 1);
}

// Room end, which runs whichever way the room is left, so the 0 does not depend on the back
// handler.
void lcl_Object_obj_trophy_list_Other_5(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_trophy_list_Other_5");
    frame.Statement(1);
    Game_Script(lcl_Script_keep_screen_on, self, other, 0);
}

// The alignment ends centred and the vertical one is left as it was.
void lcl_Object_obj_trophy_list_Draw_73(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_trophy_list_Draw_73");
    frame.Statement(1);
    // Draw state is shared by all instances, so alignment, colour and font are set here rather
    // than taken from whatever drew before.
    Fast_DrawSetHAlign(0);
    Colour(self, other, kWhite);
    Fast_DrawSetFont(kTitleFont);
    Game_Call(self, other, F::draw_text, 30, 10, *Game_Self(self, V::str_title));
    Fast_DrawSetFont(kTextFont);
    frame.Statement(2);
    ScriptValue* award = Game_Global(V::award);
    for (int32_t i = 0; i < kTrophies; ++i) {
        // Only a value equal to 1 counts as earned and picks subimage 0; anything else shows
        // subimage 1.
        const bool earned = Game_Equals(*Game_Element(award, i), 1);
        // Icon i is at y = 50 + 20 * i and text n at 30 + 20 * n; with n = i + 1 they share a row,
        // from 50 for the first trophy to 270 for the twelfth.
        Fast_DrawSprite(self, kTrophySprite, earned ? 0 : 1, 10, float(50 + 20 * i));
    }
    frame.Statement(3);
    for (int32_t n = 1; n <= kTrophies; ++n) {
        Colour(self, other, kRows[n - 1].colour);
        Text(self, other, 30 + 20 * n, kRows[n - 1].text);
    }
    frame.Statement(4);
    // The last trophy row leaves the colour aqua, so white must be restored before the statistics.
    Colour(self, other, kWhite);
    Fast_DrawSetFont(kTitleFont);
    Text(self, other, 310, V::str_stats);
    Fast_DrawSetFont(kTextFont);
    Text(self, other, 350, V::str_story_highscore);
    Text(self, other, 370, V::str_survival_highscore);
    Text(self, other, 390, V::str_story_levels);
    frame.Statement(5);
    Fast_DrawSetHAlign(1);
}
