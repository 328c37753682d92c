// obj_menu's actions, one user event per button number: the two modes,
// the volumes (stored at once), the language, the credits and trophy
// rooms, quitting, and moving the save file out of and into the game
// through the platform extension. Where the platform has no file access
// (has_SAF 0) the export and import do nothing; elsewhere they hand over
// to the extension and poll it on alarms two steps apart.
//
// An import is checked before anything is written: the picked text must
// decode to an INI text whose "Other"/"FGRW" is true, the player must
// answer yes, and only then is the text written as it came, every sound
// stopped and the game restarted to read it.
#include <cstdint>
#include <cstring>

#include "Function/Function_Event.h"
#include "Function/Function_Ini.h"
#include "Function/Function_Instance.h"
#include "game/GameSave.h"
#include "game/GameScreens.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kStoryRoom = 6;
constexpr int32_t kCreditsRoom = 4;
constexpr int32_t kTrophyRoom = 3;
constexpr int32_t kMapRoom = 5;
constexpr int32_t kSong = 10;
constexpr int32_t kAndroid = 4;
constexpr int32_t kCommitEvent = 11;
// Steps between two polls of the extension.
constexpr double kPollSteps = 2;
// The picker's answers that are not a file's text.
constexpr const char* kPickerWords[] = {"empty", "canceled", "error", "noSAF"};

bool IsAndroid(CInstance* self)
{
    return Game_Equals(Game_Builtin(self, B::os_type), kAndroid);
}

void Goto(CInstance* self, CInstance* other, int32_t room)
{
    Game_Call(self, other, F::room_goto, room);
}

void Arm(CInstance* self, int32_t alarm)
{
    Game_SetBuiltin(self, B::alarm, kPollSteps, alarm);
}

bool IsText(const ScriptValue& value, const char* text)
{
    const char* own = ScriptValue_GetText(&value);
    return value.Kind() == KIND_STRING && own != nullptr && strcmp(own, text) == 0;
}

void StartSong(CInstance* self, CInstance* other)
{
    Game_Script(lcl_Script_audio_play_sound_2, self, other, kSong, 1, 1, "snd_song");
}

// A volume step of a tenth, wrapping past either end.
void StepVolume(ScriptValue* volume, bool up)
{
    if (up) {
        if (Game_Below(*volume, 0.99)) Game_AddReal(volume, 0.1);
        else Game_Assign(volume, 0.0);
    } else {
        if (Game_Above(*volume, 0)) Game_AddReal(volume, -0.1);
        else Game_Assign(volume, 1.0);
    }
}

// Music down or up: at 0 the song pauses; otherwise it resumes, or starts
// when it is not playing. Stored, applied to every song, then the click.
void MusicStep(const char* unit, CInstance* self, CInstance* other, bool up)
{
    CGameUnitFrame frame(unit);
    frame.Statement(1);
    ScriptValue* music = Game_Global(V::music);
    StepVolume(music, up);
    frame.Statement(2);
    if (Game_Equals(*music, 0))
        Game_Script(lcl_Script_audio_pause_sound_2, self, other, kSong, "snd_song");
    else if (Game_True(Game_Script(lcl_Script_audio_is_playing_2, self, other, kSong, "snd_song")))
        Game_Script(lcl_Script_audio_resume_sound_2, self, other, kSong, "snd_song");
    else
        StartSong(self, other);
    frame.Statement(3);
    Game_SaveNumber(self, other, "Options", "MusicGain", *music);
    frame.Statement(4);
    Game_Script(lcl_Script_scr_music_volume, self, other, *music);
    frame.Statement(5);
    Game_Click(self, other);
}

// Sounds down or up: stored, the click at the old gain, then the new gain.
void SoundsStep(const char* unit, CInstance* self, CInstance* other, bool up)
{
    CGameUnitFrame frame(unit);
    frame.Statement(1);
    ScriptValue* sounds = Game_Global(V::sounds);
    StepVolume(sounds, up);
    frame.Statement(2);
    Game_SaveNumber(self, other, "Options", "SoundsGain", *sounds);
    frame.Statement(3);
    Game_Click(self, other);
    frame.Statement(4);
    Game_Script(lcl_Script_scr_effects_volume, self, other, *sounds);
}

// A room action: the room, then the click (which the change waits for).
void GoWithClick(const char* unit, CInstance* self, CInstance* other, int32_t room)
{
    CGameUnitFrame frame(unit);
    frame.Statement(1);
    Goto(self, other, room);
    frame.Statement(2);
    Game_Click(self, other);
}

// The save file's text, its lines joined as they are read; empty when it
// cannot be opened.
ScriptValue ReadSaveText(CInstance* self, CInstance* other)
{
    ScriptValue text;
    ScriptValue_CreateString(&text, "");
    const ScriptValue handle = Game_Call(self, other, F::file_text_open_read, kGameSaveFile);
    if (Game_Below(handle, 0)) return text;
    while (!Game_True(Game_Call(self, other, F::file_text_eof, handle))) {
        ScriptValue line = Game_Call(self, other, F::file_text_readln, handle);
        text.AddAssign(&line);
    }
    Game_Call(self, other, F::file_text_close, handle);
    return text;
}

// The picked text decoded as an INI text: a save of this game asks
// whether to replace the current one, anything else is refused.
void AskToImport(CInstance* self, CInstance* other, const ScriptValue& picked)
{
    Game_Call(self, other, F::ini_open_from_string, Game_Call(self, other, F::base64_decode, picked));
    if (INI_ReadReal("Other", "FGRW", 0) > 0.5)
        Game_Assign(Game_Self(self, V::dlgImport),
                    Game_Call(self, other, F::show_question_async, *Game_Self(self, V::str_to_import)));
    else
        Game_Script(lcl_Script_show_message_async_2, self, other, *Game_Self(self, V::str_not_valid));
    Game_Call(self, other, F::ini_close);
}

bool IsPickerWord(const ScriptValue& value)
{
    for (const char* word : kPickerWords)
        if (IsText(value, word)) return true;
    return false;
}

} // namespace

// ============================================================ user events

void lcl_Object_obj_menu_Other_10(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Other_10");
    frame.Statement(1);
    if (!Game_True(*Game_Global(V::has_SAF))) return;
    frame.Statement(2);
    const ScriptValue& spanish = *Game_Global(V::is_spanish);
    if (IsAndroid(self))
        Game_Call(self, other, F::extension_stubfunc_real, kGameSaveFile, spanish);
    else
        Game_Call(self, other, F::extension_stubfunc_real, spanish);
    frame.Statement(3);
    Arm(self, 1);
}

void lcl_Object_obj_menu_Other_11(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Other_11");
    frame.Statement(1);
    Game_Assign(Game_Global(V::story_mode), 1.0);
    frame.Statement(2);
    Goto(self, other, kStoryRoom);
    frame.Statement(3);
    Game_Click(self, other);
}

void lcl_Object_obj_menu_Other_12(CInstance* self, CInstance* other)
{
    GoWithClick("lcl_Object_obj_menu_Other_12", self, other, kMapRoom);
}

void lcl_Object_obj_menu_Other_13(CInstance* self, CInstance* other)
{
    MusicStep("lcl_Object_obj_menu_Other_13", self, other, false);
}

void lcl_Object_obj_menu_Other_14(CInstance* self, CInstance* other)
{
    MusicStep("lcl_Object_obj_menu_Other_14", self, other, true);
}

void lcl_Object_obj_menu_Other_15(CInstance* self, CInstance* other)
{
    SoundsStep("lcl_Object_obj_menu_Other_15", self, other, false);
}

// The room starts again so that Create sets the texts of the new language.
void lcl_Object_obj_menu_Other_16(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Other_16");
    frame.Statement(1);
    const double language = Game_True(*Game_Global(V::is_spanish)) ? 0 : 1;
    Game_Script(lcl_Script_scr_set_language, self, other, language);
    frame.Statement(2);
    Game_Click(self, other);
    frame.Statement(3);
    Game_Call(self, other, F::room_restart);
}

void lcl_Object_obj_menu_Other_17(CInstance* self, CInstance* other)
{
    GoWithClick("lcl_Object_obj_menu_Other_17", self, other, kCreditsRoom);
}

void lcl_Object_obj_menu_Other_18(CInstance* self, CInstance* other)
{
    GoWithClick("lcl_Object_obj_menu_Other_18", self, other, kTrophyRoom);
}

// The export: the save file's text, encoded once more off os_type 4 (a
// platform extension may expect encoded content), handed over; alarm 0
// polls for the outcome.
void lcl_Object_obj_menu_Other_19(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Other_19");
    frame.Statement(1);
    if (!Game_True(*Game_Global(V::has_SAF))) return;
    frame.Statement(2);
    const ScriptValue text = ReadSaveText(self, other);
    frame.Statement(3);
    const ScriptValue& name = *Game_Self(self, V::str_export_file_name);
    const ScriptValue& spanish = *Game_Global(V::is_spanish);
    if (IsAndroid(self))
        Game_Call(self, other, F::extension_stubfunc_real, text, name, spanish);
    else
        Game_Call(self, other, F::extension_stubfunc_real, Game_Call(self, other, F::base64_encode, text), name,
                  spanish);
    frame.Statement(4);
    Arm(self, 0);
}

void lcl_Object_obj_menu_Other_20(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Other_20");
    frame.Statement(1);
    Game_Script(lcl_Script_scr_quit_game, self, other);
}

// The accepted import replaces the save file and restarts the game, which
// reads it at game start.
void lcl_Object_obj_menu_Other_21(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Other_21");
    frame.Statement(1);
    const ScriptValue handle = Game_Call(self, other, F::file_text_open_write, kGameSaveFile);
    Game_Call(self, other, F::file_text_write_string, handle, *Game_Self(self, V::result));
    Game_Call(self, other, F::file_text_close, handle);
    frame.Statement(2);
    Game_Script(lcl_Script_audio_stop_all_2, self, other);
    frame.Statement(3);
    Fast_GameRestart();
}

void lcl_Object_obj_menu_Other_22(CInstance* self, CInstance* other)
{
    SoundsStep("lcl_Object_obj_menu_Other_22", self, other, true);
}

// ================================================================= alarms

// The export's outcome: on os_type 4 only a missing file access is told;
// elsewhere the extension answers -1 while busy and 0 when done.
void lcl_Object_obj_menu_Alarm_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Alarm_0");
    frame.Statement(1);
    if (IsAndroid(self)) {
        if (IsText(Game_Call(self, other, F::extension_stubfunc_string), "noSAF"))
            Game_Call(self, other, F::show_message_async, *Game_Self(self, V::str_no_SAF));
        return;
    }
    frame.Statement(2);
    ScriptValue* status = Game_Self(self, V::hmtl_export_success);
    Game_Assign(status, Game_Call(self, other, F::extension_stubfunc_real));
    if (Game_Equals(*status, 0))
        Game_Script(lcl_Script_show_message_async_2, self, other,
                    Game_Call(self, other, F::extension_stubfunc_string, *Game_Global(V::is_spanish)));
    else if (Game_Equals(*status, -1))
        Arm(self, 0);
}

// The picker's answer: a file's text, or one of its four words.
void lcl_Object_obj_menu_Alarm_1(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Alarm_1");
    frame.Statement(1);
    ScriptValue* result = Game_Self(self, V::result);
    Game_Assign(result, Game_Call(self, other, F::extension_stubfunc_string));
    frame.Statement(2);
    if (!IsPickerWord(*result)) {
        AskToImport(self, other, *result);
        return;
    }
    frame.Statement(3);
    if (IsText(*result, "error"))
        Game_Script(lcl_Script_show_message_async_2, self, other, *Game_Self(self, V::str_cant_load_file));
    else if (IsText(*result, "noSAF"))
        Game_Call(self, other, F::show_message_async, *Game_Self(self, V::str_no_SAF));
}

void lcl_Object_obj_menu_Alarm_2(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Alarm_2");
    frame.Statement(1);
    const ScriptValue ready = Game_Call(self, other, F::extension_stubfunc_real);
    if (Game_Equals(ready, -1))
        Arm(self, 2);
    else if (Game_Equals(ready, 1))
        Fast_EventUser(self, other, kCommitEvent);
}

// The answer to the import question; other dialogs' answers are not ours.
void lcl_Object_obj_menu_Other_63(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Other_63");
    frame.Statement(1);
    const ScriptValue map = Game_Builtin(self, B::async_load);
    if (Game_Compare(Game_Call(self, other, F::ds_map_find_value, map, "id"), *Game_Self(self, V::dlgImport)) != 0)
        return;
    frame.Statement(2);
    if (Game_True(Game_Call(self, other, F::ds_map_find_value, map, "status")))
        Fast_EventUser(self, other, kCommitEvent);
    frame.Statement(3);
    Game_Assign(Game_Self(self, V::dlgImport), -1.0);
}
