// Room creation code and the creation code of placed instances. The start
// rooms read the story progress, the level rooms start their song, and the
// on-screen keys of the menu rooms take their numbers (the user event each
// fires in its room's menu object); keys the platform cannot offer remove
// themselves, and the keys below them move up into the gap.
#include <cstdint>

#include "Function/Function_Ini.h"
#include "Function/Function_Instance.h"
#include "game/GameFrame.h"
#include "game/GameSave.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

// How far keys move up when the two save-transfer keys are absent.
constexpr double kTransferKeysHeight = 40;

// The start rooms' code: the number of story levels completed, 0 to 5.
void ReadStoryProgress(const char* unit, CInstance* self, CInstance* other)
{
    CGameUnitFrame frame(unit);
    frame.Statement(1);
    Game_Script(lcl_Script_open_savefile, self, other, kGameSaveFile);
    frame.Statement(2);
    Game_Assign(Game_Global(V::level_complete), Game_ReadSaved(self, other, "Levels", "Complete", 0, 0, 5));
    frame.Statement(3);
    Game_Script(lcl_Script_close_savefile, self, other, 0);
    frame.Statement(4);
    Game_Assign(Game_Global(V::current_level), 0.0);
}

// A level room's code: its song, from the start and looping, in place of
// every other song; with the music off nothing changes.
void StartSong(const char* unit, CInstance* self, CInstance* other, int32_t sound, const char* name)
{
    CGameUnitFrame frame(unit);
    frame.Statement(1);
    if (!Game_Above(*Game_Global(V::music), 0)) return;
    Game_Script(lcl_Script_scr_stop_music, self, other);
    frame.Statement(2);
    Game_Script(lcl_Script_audio_play_sound_2, self, other, sound, 1, 1, name);
}

void SetNumber(const char* unit, CInstance* self, double number)
{
    CGameUnitFrame frame(unit);
    frame.Statement(1);
    Game_Assign(Game_Self(self, V::number), number);
}

void MoveUp(CInstance* self)
{
    const ScriptValue y = Game_Builtin(self, B::y);
    Game_SetBuiltin(self, B::y, Game_Real(y) - kTransferKeysHeight);
}

// A save-transfer key exists only where the file-access extension does.
void SetTransferNumber(const char* unit, CInstance* self, CInstance* other, double number)
{
    CGameUnitFrame frame(unit);
    frame.Statement(1);
    if (Game_True(*Game_Global(V::has_SAF)))
        Game_Assign(Game_Self(self, V::number), number);
    else
        Fast_InstanceDestroy(self, other, 0, nullptr);
}

} // namespace

// ==================================================== room creation code

void lcl_Room_rm_intro_Create(CInstance* self, CInstance* other)
{
    ReadStoryProgress("lcl_Room_rm_intro_Create", self, other);
}

void lcl_Room_rm_language_Create(CInstance* self, CInstance* other)
{
    ReadStoryProgress("lcl_Room_rm_language_Create", self, other);
}

void lcl_Room_rm_castle_Create(CInstance* self, CInstance* other)
{
    StartSong("lcl_Room_rm_castle_Create", self, other, 11, "snd_song_castle");
}

void lcl_Room_rm_robot_town_Create(CInstance* self, CInstance* other)
{
    StartSong("lcl_Room_rm_robot_town_Create", self, other, 12, "snd_song_robot_town");
}

void lcl_Room_rm_jungle_Create(CInstance* self, CInstance* other)
{
    StartSong("lcl_Room_rm_jungle_Create", self, other, 13, "snd_song_jungle");
}

void lcl_Room_rm_space_Create(CInstance* self, CInstance* other)
{
    StartSong("lcl_Room_rm_space_Create", self, other, 14, "snd_song_space");
}

void lcl_Room_rm_game_Create(CInstance* self, CInstance* other)
{
    StartSong("lcl_Room_rm_game_Create", self, other, 15, "snd_song_city");
}

// ================================================= placed-instance code

void lcl_RoomCC_rm_language_282_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_language_282_Create", self, 1);
}

void lcl_RoomCC_rm_language_283_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_language_283_Create", self, 2);
}

void lcl_RoomCC_rm_menu_284_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_menu_284_Create", self, 2);
}

void lcl_RoomCC_rm_menu_285_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_menu_285_Create", self, 1);
}

void lcl_RoomCC_rm_menu_286_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_menu_286_Create", self, 3);
}

void lcl_RoomCC_rm_menu_287_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_menu_287_Create", self, 5);
}

void lcl_RoomCC_rm_menu_288_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_menu_288_Create", self, 6);
}

void lcl_RoomCC_rm_menu_289_Create(CInstance* self, CInstance* other)
{
    SetTransferNumber("lcl_RoomCC_rm_menu_289_Create", self, other, 9);
}

void lcl_RoomCC_rm_menu_290_Create(CInstance* self, CInstance* other)
{
    SetTransferNumber("lcl_RoomCC_rm_menu_290_Create", self, other, 0);
}

void lcl_RoomCC_rm_menu_291_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_menu_291_Create", self, 7);
}

void lcl_RoomCC_rm_menu_292_Create(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_RoomCC_rm_menu_292_Create");
    frame.Statement(1);
    Game_Assign(Game_Self(self, V::number), 8.0);
    frame.Statement(2);
    if (!Game_True(*Game_Global(V::has_SAF))) MoveUp(self);
}

// The quit key, only where the game can be quit.
void lcl_RoomCC_rm_menu_293_Create(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_RoomCC_rm_menu_293_Create");
    frame.Statement(1);
    if (!Game_True(Game_Script(lcl_Script_device_can_quit_game, self, other))) {
        frame.Statement(5);
        Fast_InstanceDestroy(self, other, 0, nullptr);
        return;
    }
    frame.Statement(2);
    Game_Assign(Game_Self(self, V::number), 10.0);
    frame.Statement(3);
    if (!Game_True(*Game_Global(V::has_SAF))) MoveUp(self);
}

void lcl_RoomCC_rm_menu_294_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_menu_294_Create", self, 4);
}

void lcl_RoomCC_rm_menu_295_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_menu_295_Create", self, 12);
}

void lcl_RoomCC_rm_level_select_296_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_level_select_296_Create", self, 1);
}

void lcl_RoomCC_rm_level_select_297_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_level_select_297_Create", self, 4);
}

void lcl_RoomCC_rm_level_select_298_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_level_select_298_Create", self, 2);
}

void lcl_RoomCC_rm_level_select_299_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_level_select_299_Create", self, 3);
}

void lcl_RoomCC_rm_level_select_300_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_level_select_300_Create", self, 5);
}

void lcl_RoomCC_rm_level_select_301_Create(CInstance* self, CInstance*)
{
    SetNumber("lcl_RoomCC_rm_level_select_301_Create", self, 6);
}

// ========================================================== device tests

// Whether the game may offer a way to quit: not on os_type 3, 9 and 18.
ScriptValue* lcl_Script_device_can_quit_game(CInstance* self, CInstance*, ScriptValue* result, int32_t,
                                             ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_device_can_quit_game");
    frame.Statement(1);
    const ScriptValue os = Game_Builtin(self, B::os_type);
    const bool canQuit = !Game_Equals(os, 9) && !Game_Equals(os, 18) && !Game_Equals(os, 3);
    *result = ScriptValue::FromReal(canQuit ? 1 : 0);
    return result;
}
