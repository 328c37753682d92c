// Every sound the game plays, stops, pauses, resumes, queries or turns up
// goes through one family of thin scripts, each named after the audio
// built-in it stands for with "_2" added, and three scripts that act on
// the fixed lists of songs and effects. The wrappers check nothing: a bad
// sound, priority or gain goes to the built-in as it is, and a built-in
// that answers nothing (no audio) leaves the query wrappers undefined.
#include <cstdint>

#include "game/GameFrame.h"
#include "game/GameWrappers.h"

namespace {

// The game's sounds: effects 0-9, songs 10-15, named as every call site
// names them (the name is passed along and never used).
constexpr const char* kSoundNames[] = {
    "snd_hit",    "snd_boss",        "snd_shot",            "snd_rocket",      "snd_click",      "snd_metal_hit",
    "snd_enemy",  "snd_bullet",      "snd_throwing_star",   "snd_scunk",       "snd_song",       "snd_song_castle",
    "snd_song_robot_town", "snd_song_jungle", "snd_song_space", "snd_song_city",
};
constexpr int32_t kFirstSong = 10;
constexpr int32_t kSoundCount = 16;

// The order in which every song is stopped.
constexpr int32_t kStopOrder[] = {11, 14, 13, 12, 15, 10};

// Gain of each sound of [first, last), at once.
void SetGains(CInstance* self, CInstance* other, const ScriptValue& gain, int32_t first, int32_t last)
{
    for (int32_t sound = first; sound < last; ++sound)
        Game_Script(lcl_Script_audio_sound_gain_2, self, other, sound, gain, 0, kSoundNames[sound]);
}

} // namespace

// ============================================================== wrappers

GAME_WRAPPER(audio_play_sound_2, audio_play_sound, 1, 0, 3, false, true)
GAME_WRAPPER(audio_is_playing_2, audio_is_playing, 1, 0, 1, false, true)
GAME_WRAPPER(audio_is_playing_id_2, audio_is_playing, 1, 0, 1, false, true)
GAME_WRAPPER(audio_sound_gain_2, audio_sound_gain, 1, 0, 3, false, false)
GAME_WRAPPER(audio_sound_gain_id_2, audio_sound_gain, 1, 0, 2, true, false)
GAME_WRAPPER(audio_stop_sound_2, audio_stop_sound, 1, 0, 1, false, false)
GAME_WRAPPER(audio_stop_sound_id_2, audio_stop_sound, 1, 0, 1, false, false)
GAME_WRAPPER(audio_pause_sound_2, audio_pause_sound, 1, 0, 1, false, false)
GAME_WRAPPER(audio_pause_sound_id_2, audio_pause_sound, 1, 0, 1, false, false)
GAME_WRAPPER(audio_resume_sound_2, audio_resume_sound, 1, 0, 1, false, false)
GAME_WRAPPER(audio_resume_sound_id_2, audio_resume_sound, 1, 0, 1, false, false)
GAME_WRAPPER(audio_is_paused_2, audio_is_paused, 1, 0, 1, false, true)
GAME_WRAPPER(audio_is_paused_id_2, audio_is_paused, 1, 0, 1, false, true)
GAME_WRAPPER(audio_master_gain_2, audio_master_gain, 1, 0, 1, false, false)
GAME_WRAPPER(audio_pause_all_2, audio_pause_all, 1, 0, 0, false, false)
GAME_WRAPPER(audio_resume_all_2, audio_resume_all, 1, 0, 0, false, false)
GAME_WRAPPER(audio_stop_all_2, audio_stop_all, 1, 0, 0, false, false)

// ============================================================ the lists

ScriptValue* lcl_Script_scr_stop_music(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                       ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_stop_music");
    Game_Assign(result, 0.0);
    frame.Statement(1);
    for (int32_t song : kStopOrder) Game_Script(lcl_Script_audio_stop_sound_2, self, other, song, kSoundNames[song]);
    return result;
}

// Argument 0: the gain of the ten effects.
ScriptValue* lcl_Script_scr_effects_volume(CInstance* self, CInstance* other, ScriptValue* result,
                                           int32_t argumentCount, ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_scr_effects_volume");
    Game_Assign(result, 0.0);
    frame.Statement(1);
    SetGains(self, other, *Game_Argument(argumentCount, arguments, 0), 0, kFirstSong);
    return result;
}

// Argument 0: the gain of the six songs.
ScriptValue* lcl_Script_scr_music_volume(CInstance* self, CInstance* other, ScriptValue* result,
                                         int32_t argumentCount, ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_scr_music_volume");
    Game_Assign(result, 0.0);
    frame.Statement(1);
    SetGains(self, other, *Game_Argument(argumentCount, arguments, 0), kFirstSong, kSoundCount);
    return result;
}
