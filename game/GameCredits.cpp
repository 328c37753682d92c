// obj_credits (object 50) in room 4: one long text built at creation (the
// credits in the chosen language, the version with the 64-bit mark on this
// platform, and where the save file lies), shown under a fixed heading.
// Any back input, or a left click anywhere, returns to the menu.
#include <cstdint>

#include "Function/Function_Event.h"
#include "Function/Function_Graphic.h"
#include "game/GameSave.h"
#include "game/GameScreens.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kMenuRoom = 2;
constexpr int32_t kTextFont = 0;
constexpr int32_t kTitleFont = 2;
constexpr double kWhite = 16777215;
constexpr int32_t kMac = 1;
// The platforms whose save folder the credits name, in the order tested.
constexpr int32_t kDesktops[] = {0, 6, 1, 9, 18};

// The credits proper, one item a line: the developer, the audio with an
// attribution block for the song and for three of the builder's effects
// (title, author and site, licence, licence address, an empty line), and
// the word the version follows.
#define CREDITS_AUDIO_BLOCK(title, licence)                                                              \
    "\"" title "\"#the zqrunner sound builder (https://zqrunner.invalid/tools/gamedata)#" licence "#" \
    "https://zqrunner.invalid/licence##"
#define CREDITS_AUDIO(licence)                                                                         \
    CREDITS_AUDIO_BLOCK("Fennigrow Theme", licence) CREDITS_AUDIO_BLOCK("Click", licence)              \
        CREDITS_AUDIO_BLOCK("Shot", licence) CREDITS_AUDIO_BLOCK("Hit", licence)

constexpr const char* kCreditsEnglish =
    "Game Developer##The zqrunner project#https://zqrunner.invalid#(c) 2013-2023 The zqrunner project. All rights "
    "reserved.##Audio##" CREDITS_AUDIO("Used under the zqrunner attribution licence") "Version ";
constexpr const char* kCreditsSpanish =
    "Desarrollador de juego##The zqrunner project#https://zqrunner.invalid#(c) 2013-2023 The zqrunner project. "
    "Todos los derechos reservados.##Audio##" CREDITS_AUDIO(
        "Usado bajo la licencia de atribución de zqrunner") "Versión ";

#undef CREDITS_AUDIO
#undef CREDITS_AUDIO_BLOCK

bool OsTypeIs(CInstance* self, int32_t value)
{
    return Game_Equals(Game_Builtin(self, B::os_type), value);
}

bool OnDesktop(CInstance* self)
{
    for (int32_t os : kDesktops)
        if (OsTypeIs(self, os)) return true;
    return false;
}

// " 64-BIT" on this platform: deleting no characters leaves all three.
const char* Bits(CInstance* self, CInstance* other)
{
    if (!OsTypeIs(self, kMac)) return "";
    const ScriptValue kept = Game_Call(self, other, F::string_delete, "111", 2, 0);
    return Game_Equals(Game_Call(self, other, F::string_length, kept), 2) ? "" : " 64-BIT";
}

// The save folder's line; a missing save file is made first, so that the
// folder named exists.
void AddSaveLocation(CInstance* self, CInstance* other, ScriptValue* credits, bool spanish)
{
    if (!Game_True(Game_Call(self, other, F::file_exists, kGameSaveFile))) {
        Game_Script(lcl_Script_open_savefile, self, other, kGameSaveFile);
        Game_Script(lcl_Script_close_savefile, self, other, 1);
    }
    credits->AddAssignCString(spanish ? "#Ubicación del progreso: " : "#Save Location: ");
    ScriptValue folder = Game_Call(self, other, F::filename_path, kGameSaveFile);
    credits->AddAssign(&folder);
}

} // namespace

void lcl_Object_obj_credits_Create_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_credits_Create_0");
    frame.Statement(1);
    const char* bits = Bits(self, other);
    frame.Statement(2);
    ScriptValue version = Game_Call(self, other, F::string_replace_all, "3.4.0", "..", ".");
    frame.Statement(3);
    const bool spanish = Game_True(*Game_Global(V::is_spanish));
    ScriptValue credits;
    ScriptValue_CreateString(&credits, spanish ? kCreditsSpanish : kCreditsEnglish);
    credits.AddAssign(&version);
    credits.AddAssignCString(bits);
    frame.Statement(4);
    if (OnDesktop(self)) AddSaveLocation(self, other, &credits, spanish);
    Game_Assign(Game_Self(self, V::string_credits), credits);
}

void lcl_Object_obj_credits_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_credits_Step_0");
    frame.Statement(1);
    Game_ScreenBack(self, other);
}

void lcl_Object_obj_credits_Mouse_56(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_credits_Mouse_56");
    frame.Statement(1);
    Fast_EventUser(self, other, 0);
}

void lcl_Object_obj_credits_Other_10(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_credits_Other_10");
    frame.Statement(1);
    Game_Click(self, other);
    frame.Statement(2);
    Game_Call(self, other, F::room_goto, kMenuRoom);
}

void lcl_Object_obj_credits_Other_4(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_credits_Other_4");
    frame.Statement(1);
    Game_Script(lcl_Script_keep_screen_on, self, other, 1);
}

void lcl_Object_obj_credits_Other_5(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_credits_Other_5");
    frame.Statement(1);
    Game_Script(lcl_Script_keep_screen_on, self, other, 0);
}

// The heading reads "Credits" in both languages; the alignment ends
// centred.
void lcl_Object_obj_credits_Draw_73(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_credits_Draw_73");
    frame.Statement(1);
    Fast_DrawSetHAlign(0);
    Game_Call(self, other, F::draw_set_colour, kWhite);
    Fast_DrawSetFont(kTitleFont);
    Game_Call(self, other, F::draw_text, 30, 10, "Credits");
    Fast_DrawSetFont(kTextFont);
    frame.Statement(2);
    Game_Call(self, other, F::draw_text_ext, 30, 50, *Game_Self(self, V::string_credits), 14, 640);
    frame.Statement(3);
    Fast_DrawSetHAlign(1);
}
