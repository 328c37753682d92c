// The sound built-ins hand their arguments to the audio engine, the older
// sound back end or the CD stand-ins. Three guards decide whether a call
// does anything, and each row of the registration names its own:
//   audio_*  nothing under "-noaudio" (the result stays undefined); the
//            engine checks for itself whether the newer system is on.
//            audio_stop_recording has no guard, so a recorder can always
//            be stopped.
//   sound_*  only while audio runs and the older system is in use.
//            sound_3d_set_sound_velocity, _distance and _cone check only
//            that audio runs, so they still report a missing sound.
//   cd_*, MCI_command  no guard.
//
// A built-in never reads past the arguments it was given, whatever count
// it was registered with: a missing argument reads as 0 or "".
#include "Function/Function_Sound.h"

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/PlatformHelpers.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Gain.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Voice.h"
#include "Sound/Sound_Main.h"
#include "Support/RunSwitches.h"

namespace {

// ============================================================ arguments

// The arguments one call was given.
struct SSoundArgs {
    int32_t count;
    // Borrowed from the caller: it points at the argument array of the call in progress, so an
    // SSoundArgs must not be kept past that call.
    const ScriptValue* values;

    // Only the upper end is checked, as the indices used here start at 0 or above. With 2
    // arguments given, index 1 is read and index 2 falls back to the reader's default.
    bool Given(int32_t index) const { return index < count; }
    int32_t Int(int32_t index) const { return Given(index) ? ZQGetInt32(values, index) : 0; }
    double Real(int32_t index) const { return Given(index) ? ZQGetReal(values, index) : 0.0; }
    // Positions, gains, pitches, distances and priorities are read as reals
    // and handed on as 32-bit floats.
    float Float(int32_t index) const { return float(Real(index)); }
    // Never null: a missing argument and a null text both become "", so an operation that takes
    // const char* needs no test of its own.
    const char* Text(int32_t index) const
    {
        const char* text = Given(index) ? ZQGetString(values, index) : nullptr;
        return text != nullptr ? text : "";
    }
};

// How an engine operation's parameter of type T is read. A flag is on
// when its argument is above 0.
template <typename T>
T ReadArgument(const SSoundArgs& args, int32_t index)
{
    // The parameter's type alone picks the reading, at compile time. For a flag, 0.5 and 1 are on,
    // while 0, -1 and a missing argument are off. Types not listed, float among them, are
    // converted from the real.
    if constexpr (std::is_same_v<T, bool>)
        return args.Real(index) > 0.0;
    else if constexpr (std::is_same_v<T, int32_t>)
        return args.Int(index);
    else if constexpr (std::is_same_v<T, const char*>)
        return args.Text(index);
    else
        return T(args.Real(index));
}

// Arguments first, first + 1, ... as the parameters P, read left to right
// (a braced list fixes the order, so reports come in argument order).
template <typename... P, size_t... I>
std::tuple<P...> ReadArguments(const SSoundArgs& args, int32_t first, std::index_sequence<I...>)
{
    std::tuple<P...> values{ReadArgument<P>(args, first + int32_t(I))...};
    return values;
}

// Calls the operation with every parameter read from the arguments in
// order.
template <typename R, typename... P>
R Forward(R (*operation)(P...), const SSoundArgs& args)
{
    // P is deduced from the operation's own signature, so changing an engine function's parameters
    // changes which script arguments are read, with no edit in this file. An operation (int32_t,
    // float, bool) takes argument 0 through Int, 1 as a float and 2 as a flag. std::decay_t lets a
    // reference parameter be held by value in the tuple.
    return std::apply(operation, ReadArguments<std::decay_t<P>...>(args, 0, std::index_sequence_for<P...>{}));
}

// Calls the operation with `leading` as its first parameter and the rest
// read from the arguments from `first` on.
template <typename R, typename... P>
R ForwardAfter(R (*operation)(int32_t, P...), int32_t leading, const SSoundArgs& args, int32_t first)
{
    // Only operations whose first parameter is int32_t match, and that one is not read from the
    // script. With leading 7 and first 1, an operation of four parameters gets 7 and then
    // arguments 1, 2 and 3.
    const auto rest = ReadArguments<std::decay_t<P>...>(args, first, std::index_sequence_for<P...>{});
    return std::apply(operation, std::tuple_cat(std::tuple<int32_t>(leading), rest));
}

// ============================================================== results

void SetNumber(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// The overload is chosen by the operation's return type; flags become 1 or 0 and numbers widen to
// double, since a script number is a real.
void SetAnswer(ScriptValue* result, bool value) { SetNumber(result, value ? 1.0 : 0.0); }
void SetAnswer(ScriptValue* result, int32_t value) { SetNumber(result, value); }
void SetAnswer(ScriptValue* result, float value) { SetNumber(result, value); }
void SetAnswer(ScriptValue* result, double value) { SetNumber(result, value); }
// Names need this overload: a const char* converts implicitly to bool, so without it a name would
// come back as 1. A null name becomes the empty string.
void SetAnswer(ScriptValue* result, const char* value) { ScriptValue_SetString(result, value != nullptr ? value : ""); }

// Runs the call; what it gives, if anything, becomes the result.
template <typename Call>
void Answer(ScriptValue* result, Call call)
{
    // A void operation leaves the result untouched, which is why F_EngineAnswerZero exists for
    // built-ins that have to give a number. decltype looks only at the call's type, so the
    // operation still runs just once.
    if constexpr (std::is_void_v<decltype(call())>)
        call();
    else
        SetAnswer(result, call());
}

// =============================================================== guards

template <TBuiltinFunction Builtin>
void AudioGuard(ScriptValue* result, CInstance* self, CInstance* other, int32_t count, ScriptValue* args)
{
    // The switch is tested on each call rather than at registration, so scripts find the names
    // even without audio. A blocked call reads no argument and writes no result.
    if (!AudioDisabled) Builtin(result, self, other, count, args);
}

template <TBuiltinFunction Builtin>
void LegacyGuard(ScriptValue* result, CInstance* self, CInstance* other, int32_t count, ScriptValue* args)
{
    // With the newer system on, these built-ins do nothing at all: even sound_isplaying does not
    // answer 0 then, its result is left alone.
    if (!AudioDisabled && !NewAudioFlag) Builtin(result, self, other, count, args);
}

// ================================================ engine operations

// The operation with its parameters read from the arguments in order; its
// answer, if it has one, is the result.
template <auto Operation>
void F_Engine(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // The operation is a template argument, so each engine function gets its own wrapper with the
    // built-in signature and needs no body written by hand. The count is the number of arguments
    // really given, which is what lets SSoundArgs supply the defaults.
    const SSoundArgs arguments{count, args};
    Answer(result, [&] { return Forward(Operation, arguments); });
}

// As F_Engine, answering the number 0.
template <auto Operation>
void F_EngineAnswerZero(ScriptValue* result, CInstance* self, CInstance* other, int32_t count, ScriptValue* args)
{
    F_Engine<Operation>(result, self, other, count, args);
    // Written last, so the 0 replaces any answer the operation gave. When AudioGuard blocks the
    // call, this is not reached and there is no 0 either.
    SetNumber(result, 0.0);
}

// The listener operations of the older names act on listener 0.
template <auto Operation>
void F_EngineOnListenerZero(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // audio_listener_position(x, y, z) becomes operation(0, x, y, z), the same call
    // audio_listener_set_position makes through F_Engine when its argument 0 is 0. An answer from
    // the operation is dropped.
    ForwardAfter(Operation, 0, SSoundArgs{count, args}, 0);
}

// audio_play_sound(5, 10, 1) calls Audio_PlaySound(5, 1, 10.0f). F_Engine would keep the script's
// order and so cannot serve here. Arguments left out read as 0, which means no loop and priority
// 0.
void F_AudioPlaySound(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    const SSoundArgs arguments{count, args};
    // Game code gives (sound, priority, loop); the engine takes the loop
    // before the priority.
    SetNumber(result, Audio_PlaySound(arguments.Int(0), arguments.Int(2), arguments.Float(1)));
}

// This wrapper fixes the engine's parameter at false; through F_Engine a script's argument 0 would
// decide it.
void F_AudioStopAll(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Audio_StopAll(false);
}

// Every voice of the group's sounds fades out as audio_stop_sound stops it.
void F_AudioGroupStopAll(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    const int32_t group = SSoundArgs{count, args}.Int(0);
    // The table is indexed by sound id, so a position in it is the number Audio_StopSound needs.
    const std::vector<CSoundAsset*>& assets = Audio_AssetTable();
    for (size_t id = 0; id < assets.size(); ++id) {
        // Places in the table can be null and are skipped. A call without an argument means group
        // 0, and sounds are stopped without first asking whether they play.
        if (assets[id] != nullptr && assets[id]->audioGroup == group) Audio_StopSound(int32_t(id));
    }
}

// Each row fixes the getter and the axis: 0, 1 and 2 pick x, y and z. The whole vector is fetched
// for the one component that is answered.
template <void (*Get)(int32_t, float[3]), int32_t Axis>
void F_AudioEmitterAxis(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // Zeroed first, so an emitter for which Get writes nothing answers 0.
    float values[3] = {0.0f, 0.0f, 0.0f};
    Get(SSoundArgs{count, args}.Int(0), values);
    SetNumber(result, values[Axis]);
}

// ====================================================== deprecated music

constexpr char kPlayMusicLine[] = "audio_play_music :: deprecated function\n";
// These lines are named arrays because a string literal cannot be a template argument, and
// F_AudioDeprecated takes its line as one.
constexpr char kStopMusicLine[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusicLine[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusicLine[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlayingLine[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGainLine[] = "audio_music_gain :: deprecated function\n";

template <const char* Line>
void F_AudioDeprecated(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // Going through "%s" keeps a percent sign in the line from being taken as a format. The result
    // is not written.
    DebugConsole->Output("%s", Line);
}

void F_AudioMusicIsPlaying(ScriptValue* result, CInstance* self, CInstance* other, int32_t count, ScriptValue* args)
{
    F_AudioDeprecated<kMusicIsPlayingLine>(result, self, other, count, args);
    // The shared body writes no result, and a script testing this built-in needs a number, so it
    // answers not playing.
    SetNumber(result, 0.0);
}

void F_MCICommand(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // The command is neither read nor run; the empty string only gives the script a text as its
    // answer.
    ScriptValue_SetString(result, "");
}

// ============================================================ older sounds

// The older list's sound that argument 0 names, or null after the report.
CSound* LegacySound(const SSoundArgs& args)
{
    CSound* sound = Sound_Data(args.Int(0));
    // The report is made here, so callers just return on null and need not report again.
    // F_SoundIsPlaying and F_SoundPan call Sound_Data directly because they stay silent.
    if (sound == nullptr) Error_ShowRuntime("Sound does not exist.", false);
    return sound;
}

// sound_play and sound_loop share this body and differ only in Loop, which their rows fix.
template <bool Loop>
void F_SoundPlay(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CSound* sound = LegacySound(SSoundArgs{count, args});
    if (sound == nullptr) return;
    const int32_t handle = sound->GetSoundId();
    Sound_Play(sound->fileName, handle, Loop);
    // The stored volume is applied at each start, so a sound_volume made before playing counts,
    // while the level a sound_fade ended on does not carry over. The 1 sits in the place where
    // F_SoundFade passes its time.
    Sound_SetVolume(handle, 1, float(sound->volume));
}

void F_SoundStop(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CSound* sound = LegacySound(SSoundArgs{count, args});
    // A missing sound has been reported by LegacySound by now and stops nothing.
    if (sound != nullptr) Sound_Stop(sound->fileName, sound->GetSoundId());
}

// A missing sound is simply not playing: no report.
void F_SoundIsPlaying(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CSound* sound = Sound_Data(SSoundArgs{count, args}.Int(0));
    // The null test comes first and short-circuits, so no field of a missing sound is touched and
    // the answer is 0.
    SetAnswer(result, sound != nullptr && Sound_IsPlaying(sound->fileName, sound->GetSoundId()));
}

void F_SoundVolume(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    const SSoundArgs arguments{count, args};
    CSound* sound = LegacySound(arguments);
    if (sound == nullptr) return;
    // Keeping the value in the sound is what makes later plays start with it. No range is enforced
    // here; it is stored as a double and narrowed to float only for the back end.
    sound->volume = arguments.Real(1);
    Sound_SetVolume(sound->GetSoundId(), 1, float(sound->volume));
}

// The volume moves over the time; the sound's own volume stays as it was.
void F_SoundFade(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    const SSoundArgs arguments{count, args};
    CSound* sound = LegacySound(arguments);
    // The back end takes the time before the volume, while the script gives them the other way
    // round: sound_fade(3, 0.5, 1000) passes 1000 and then 0.5. As sound->volume is left alone,
    // the next sound_play goes back to it.
    if (sound != nullptr) Sound_SetVolume(sound->GetSoundId(), arguments.Int(2), arguments.Float(1));
}

// Panning has no back end; nothing is looked up or reported.
void F_SoundPan(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    const SSoundArgs arguments{count, args};
    const CSound* sound = Sound_Data(arguments.Int(0));
    // The call is made for a missing sound too, with -1 as its handle.
    Sound_SetPan(sound != nullptr ? sound->soundId : -1, arguments.Real(1));
}

// A back-end operation of the sound's handle and the arguments after the
// sound; a missing sound is reported.
template <auto Operation>
void F_SoundStub(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    const SSoundArgs arguments{count, args};
    CSound* sound = LegacySound(arguments);
    // Argument 0 is already used up by the sound, hence the 1: the operation gets the handle and
    // then arguments 1, 2 and so on. If it answers something, that is dropped.
    if (sound != nullptr) ForwardAfter(Operation, sound->GetSoundId(), arguments, 1);
}

// The bit each effect holds in a sound's effects word.
enum ESoundEffect : int32_t {
    // Each effect has a bit of its own, so several fit in one number: chorus and reverb together
    // are 1 + 16 = 17. A further effect would need the next free bit, 128.
    SOUND_EFFECT_CHORUS = 1,
    SOUND_EFFECT_ECHO = 2,
    SOUND_EFFECT_FLANGER = 4,
    SOUND_EFFECT_GARGLE = 8,
    SOUND_EFFECT_REVERB = 16,
    SOUND_EFFECT_COMPRESSOR = 32,
    SOUND_EFFECT_EQUALIZER = 64,
};

// The effect's `Count` parameters follow the sound.
template <ESoundEffect Effect, int32_t Count>
void F_SoundEffectParameters(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    const SSoundArgs arguments{count, args};
    CSound* sound = LegacySound(arguments);
    if (sound == nullptr) return;
    // Count is a compile-time constant, so the values fit in a local array. Each row registers
    // Count + 1 arguments to include the sound: chorus has 7 values and is registered with 8.
    double values[Count];
    // Value i is argument i + 1, as argument 0 is the sound. One left out is passed as 0, so the
    // array is filled to its end whatever the script gave.
    for (int32_t i = 0; i < Count; ++i) values[i] = arguments.Real(1 + i);
    Sound_SetEffectParameters(sound->GetSoundId(), Effect, values, Count);
}

// ========================================================== registration

using SSoundBuiltin = SBuiltinRow;

// The guard is the outer template and the body the inner one, so a blocked call does not even
// report a missing sound. A row's count is separate from what F_Engine reads, which follows the
// operation's signature, so a changed signature means looking at the row too.
// audio_listener_position has 3 where audio_listener_set_position has 4, because the older name
// leaves out the listener.
const SSoundBuiltin kSoundBuiltins[] = {
    {"sound_play", LegacyGuard<F_SoundPlay<false>>, 1, false},
    {"sound_loop", LegacyGuard<F_SoundPlay<true>>, 1, false},
    {"sound_stop", LegacyGuard<F_SoundStop>, 1, false},
    {"sound_stop_all", LegacyGuard<F_Engine<Sound_StopAll>>, 0, false},
    {"sound_isplaying", LegacyGuard<F_SoundIsPlaying>, 1, false},
    {"sound_volume", LegacyGuard<F_SoundVolume>, 2, false},
    {"sound_fade", LegacyGuard<F_SoundFade>, 3, false},
    {"sound_pan", LegacyGuard<F_SoundPan>, 2, false},
    {"sound_background_tempo", LegacyGuard<F_Engine<Sound_SetBackgroundTempo>>, 1, false},
    {"sound_global_volume", LegacyGuard<F_Engine<Sound_SetMasterVolume>>, 1, false},
    {"sound_set_search_directory", LegacyGuard<F_Engine<Sound_SetSearchDirectory>>, 1, false},
    {"sound_effect_set", LegacyGuard<F_SoundStub<Sound_SetEffect>>, 2, true},
    {"sound_effect_chorus", LegacyGuard<F_SoundEffectParameters<SOUND_EFFECT_CHORUS, 7>>, 8, true},
    {"sound_effect_compressor", LegacyGuard<F_SoundEffectParameters<SOUND_EFFECT_COMPRESSOR, 6>>, 7, true},
    {"sound_effect_echo", LegacyGuard<F_SoundEffectParameters<SOUND_EFFECT_ECHO, 5>>, 6, true},
    {"sound_effect_flanger", LegacyGuard<F_SoundEffectParameters<SOUND_EFFECT_FLANGER, 7>>, 8, true},
    {"sound_effect_gargle", LegacyGuard<F_SoundEffectParameters<SOUND_EFFECT_GARGLE, 2>>, 3, true},
    {"sound_effect_equalizer", LegacyGuard<F_SoundEffectParameters<SOUND_EFFECT_EQUALIZER, 3>>, 4, true},
    {"sound_effect_reverb", LegacyGuard<F_SoundEffectParameters<SOUND_EFFECT_REVERB, 4>>, 5, true},
    {"sound_3d_set_sound_position", LegacyGuard<F_SoundStub<Sound_Set3DPosition>>, 4, true},
    {"sound_3d_set_sound_velocity", AudioGuard<F_SoundStub<Sound_Set3DVelocity>>, 4, true},
    {"sound_3d_set_sound_distance", AudioGuard<F_SoundStub<Sound_Set3DDistance>>, 3, true},
    {"sound_3d_set_sound_cone", AudioGuard<F_SoundStub<Sound_Set3DCone>>, 7, true},
    {"cd_init", F_Engine<CD_Init>, 0, true},
    {"cd_present", F_Engine<CD_Present>, 0, true},
    {"cd_number", F_Engine<CD_GetNumber>, 0, true},
    {"cd_playing", F_Engine<CD_IsPlaying>, 0, true},
    {"cd_paused", F_Engine<CD_IsPaused>, 0, true},
    {"cd_track", F_Engine<CD_GetTrack>, 0, true},
    {"cd_length", F_Engine<CD_GetLength>, 0, true},
    {"cd_track_length", F_Engine<CD_GetTrackLength>, 1, true},
    {"cd_position", F_Engine<CD_GetPosition>, 0, true},
    {"cd_track_position", F_Engine<CD_GetTrackPosition>, 0, true},
    {"cd_play", F_Engine<CD_Play>, 2, true},
    {"cd_stop", F_Engine<CD_Stop>, 0, true},
    {"cd_pause", F_Engine<CD_Pause>, 0, true},
    {"cd_resume", F_Engine<CD_Resume>, 0, true},
    {"cd_set_position", F_Engine<CD_SetPosition>, 1, true},
    {"cd_set_track_position", F_Engine<CD_SetTrackPosition>, 1, true},
    {"cd_open_door", F_Engine<CD_OpenDoor>, 0, true},
    {"cd_close_door", F_Engine<CD_CloseDoor>, 0, true},
    {"MCI_command", F_MCICommand, 1, true},
    {"audio_listener_position", AudioGuard<F_EngineOnListenerZero<Audio_SetListenerPosition>>, 3, true},
    {"audio_listener_velocity", AudioGuard<F_EngineOnListenerZero<Audio_SetListenerVelocity>>, 3, true},
    {"audio_listener_orientation", AudioGuard<F_EngineOnListenerZero<Audio_SetListenerOrientation>>, 6, true},
    {"audio_emitter_position", AudioGuard<F_Engine<Audio_SetEmitterPosition>>, 4, true},
    {"audio_emitter_velocity", AudioGuard<F_Engine<Audio_SetEmitterVelocity>>, 4, true},
    {"audio_system", AudioGuard<F_Engine<Audio_IsSystemOn>>, 0, true},
    {"audio_emitter_create", AudioGuard<F_Engine<Audio_CreateEmitter>>, 0, true},
    {"audio_emitter_free", AudioGuard<F_Engine<Audio_FreeEmitter>>, 1, true},
    {"audio_play_sound", AudioGuard<F_AudioPlaySound>, 3, true},
    {"audio_play_sound_on", AudioGuard<F_Engine<Audio_PlaySoundOn>>, 4, true},
    {"audio_play_sound_at", AudioGuard<F_Engine<Audio_PlaySoundAt>>, 9, true},
    {"audio_falloff_set_model", AudioGuard<F_Engine<Audio_SetFalloffModel>>, 1, true},
    {"audio_stop_sound", AudioGuard<F_Engine<Audio_StopSound>>, 1, true},
    {"audio_pause_sound", AudioGuard<F_Engine<Audio_PauseSound>>, 1, true},
    {"audio_resume_sound", AudioGuard<F_Engine<Audio_ResumeSound>>, 1, true},
    {"audio_pause_all", AudioGuard<F_Engine<Audio_PauseAll>>, 0, true},
    {"audio_resume_all", AudioGuard<F_Engine<Audio_ResumeAll>>, 0, true},
    {"audio_is_playing", AudioGuard<F_Engine<Audio_IsPlaying>>, 1, true},
    {"audio_is_paused", AudioGuard<F_Engine<Audio_IsPaused>>, 1, true},
    {"audio_exists", AudioGuard<F_Engine<Audio_Exists>>, 1, true},
    {"audio_master_gain", AudioGuard<F_EngineOnListenerZero<Audio_SetMasterGain>>, 1, true},
    {"audio_emitter_exists", AudioGuard<F_Engine<Audio_EmitterExists>>, 1, true},
    {"audio_get_type", AudioGuard<F_Engine<Audio_GetType>>, 1, true},
    {"audio_emitter_gain", AudioGuard<F_Engine<Audio_SetEmitterGain>>, 2, true},
    {"audio_emitter_pitch", AudioGuard<F_Engine<Audio_SetEmitterPitch>>, 2, true},
    {"audio_emitter_falloff", AudioGuard<F_Engine<Audio_SetEmitterFalloff>>, 4, true},
    {"audio_channel_num", AudioGuard<F_Engine<Audio_SetChannelCount>>, 1, true},
    {"audio_play_music", AudioGuard<F_AudioDeprecated<kPlayMusicLine>>, 2, false},
    {"audio_stop_music", AudioGuard<F_AudioDeprecated<kStopMusicLine>>, 0, true},
    {"audio_pause_music", AudioGuard<F_AudioDeprecated<kPauseMusicLine>>, 0, true},
    {"audio_resume_music", AudioGuard<F_AudioDeprecated<kResumeMusicLine>>, 0, true},
    {"audio_music_is_playing", AudioGuard<F_AudioMusicIsPlaying>, 0, true},
    {"audio_music_gain", AudioGuard<F_AudioDeprecated<kMusicGainLine>>, 2, true},
    {"audio_sound_gain", AudioGuard<F_Engine<Audio_SetSoundGain>>, 3, true},
    {"audio_sound_pitch", AudioGuard<F_Engine<Audio_SetSoundPitch>>, 2, true},
    {"audio_stop_all", AudioGuard<F_AudioStopAll>, 0, true},
    {"audio_sound_length", AudioGuard<F_Engine<Audio_GetSoundLength>>, 1, true},
    {"audio_emitter_get_gain", AudioGuard<F_Engine<Audio_GetEmitterGain>>, 1, true},
    {"audio_emitter_get_pitch", AudioGuard<F_Engine<Audio_GetEmitterPitch>>, 1, true},
    {"audio_emitter_get_x", AudioGuard<F_AudioEmitterAxis<Audio_GetEmitterPosition, 0>>, 1, true},
    {"audio_emitter_get_y", AudioGuard<F_AudioEmitterAxis<Audio_GetEmitterPosition, 1>>, 1, true},
    {"audio_emitter_get_z", AudioGuard<F_AudioEmitterAxis<Audio_GetEmitterPosition, 2>>, 1, true},
    {"audio_emitter_get_vx", AudioGuard<F_AudioEmitterAxis<Audio_GetEmitterVelocity, 0>>, 1, true},
    {"audio_emitter_get_vy", AudioGuard<F_AudioEmitterAxis<Audio_GetEmitterVelocity, 1>>, 1, true},
    {"audio_emitter_get_vz", AudioGuard<F_AudioEmitterAxis<Audio_GetEmitterVelocity, 2>>, 1, true},
    {"audio_listener_set_position", AudioGuard<F_Engine<Audio_SetListenerPosition>>, 4, true},
    {"audio_listener_set_velocity", AudioGuard<F_Engine<Audio_SetListenerVelocity>>, 4, true},
    {"audio_listener_set_orientation", AudioGuard<F_Engine<Audio_SetListenerOrientation>>, 7, true},
    {"audio_listener_get_data", AudioGuard<F_Engine<Audio_GetListenerData>>, 1, true},
    {"audio_set_master_gain", AudioGuard<F_Engine<Audio_SetMasterGain>>, 2, true},
    {"audio_get_master_gain", AudioGuard<F_Engine<Audio_GetMasterGain>>, 1, true},
    {"audio_sound_get_gain", AudioGuard<F_Engine<Audio_GetSoundGain>>, 1, true},
    {"audio_sound_get_pitch", AudioGuard<F_Engine<Audio_GetSoundPitch>>, 1, true},
    {"audio_get_name", AudioGuard<F_Engine<Audio_GetName>>, 1, true},
    {"audio_sound_set_track_position", AudioGuard<F_Engine<audio_sound_set_track_position>>, 2, true},
    {"audio_sound_get_track_position", AudioGuard<F_Engine<Audio_GetTrackPos>>, 1, true},
    {"audio_group_load", AudioGuard<F_Engine<AudioGroup_StartLoad>>, 1, false},
    {"audio_group_unload", AudioGuard<F_Engine<AudioGroup_StartUnload>>, 1, false},
    {"audio_group_is_loaded", AudioGuard<F_Engine<AudioGroup_IsLoaded>>, 1, false},
    {"audio_group_load_progress", AudioGuard<F_Engine<AudioGroup_GetProgress>>, 1, false},
    {"audio_group_name", AudioGuard<F_Engine<AudioGroup_GetName>>, 1, false},
    {"audio_group_stop_all", AudioGuard<F_AudioGroupStopAll>, 1, false},
    {"audio_group_set_gain", AudioGuard<F_Engine<Audio_SetGroupGain>>, 3, false},
    {"audio_create_buffer_sound", AudioGuard<F_Engine<audio_create_buffer_sound>>, 6, false},
    {"audio_free_buffer_sound", AudioGuard<F_Engine<Audio_FreeBufferSound>>, 1, false},
    {"audio_create_play_queue", AudioGuard<F_Engine<audio_create_play_queue>>, 3, false},
    {"audio_free_play_queue", AudioGuard<F_Engine<Audio_FreePlayQueue>>, 0, false},
    {"audio_queue_sound", AudioGuard<F_Engine<Audio_QueueSound>>, 4, false},
    {"audio_start_recording", AudioGuard<F_Engine<audio_start_recording>>, 1, false},
    {"audio_stop_recording", F_Engine<Audio_StopRecording>, 1, false},
    {"audio_get_recorder_count", AudioGuard<F_Engine<Audio_GetRecorderCount>>, 0, false},
    {"audio_get_recorder_info", AudioGuard<F_Engine<audio_get_recorder_info>>, 1, false},
    {"audio_sound_get_listener_mask", AudioGuard<F_Engine<Audio_GetVoiceListenerMask>>, 1, true},
    {"audio_sound_set_listener_mask", AudioGuard<F_Engine<Audio_SetVoiceListenerMask>>, 2, true},
    {"audio_emitter_get_listener_mask", AudioGuard<F_Engine<Audio_GetEmitterListenerMask>>, 1, true},
    {"audio_emitter_set_listener_mask", AudioGuard<F_Engine<Audio_SetEmitterListenerMask>>, 2, true},
    {"audio_get_listener_mask", AudioGuard<F_Engine<Audio_GetListenerMask>>, 0, true},
    {"audio_set_listener_mask", AudioGuard<F_Engine<Audio_SetListenerMask>>, 1, true},
    {"audio_get_listener_info", AudioGuard<F_Engine<Audio_GetListenerInfo>>, 0, true},
    {"audio_get_listener_count", AudioGuard<F_Engine<Audio_GetListenerCount>>, 0, true},
    {"audio_create_sync_group", AudioGuard<F_Engine<Audio_CreateSyncGroup>>, 1, false},
    {"audio_destroy_sync_group", AudioGuard<F_EngineAnswerZero<Audio_DestroySyncGroup>>, 1, false},
    {"audio_play_in_sync_group", AudioGuard<F_Engine<Audio_PlayInSyncGroup>>, 4, false},
    {"audio_start_sync_group", AudioGuard<F_EngineAnswerZero<Audio_StartSyncGroup>>, 1, false},
    {"audio_pause_sync_group", AudioGuard<F_EngineAnswerZero<Audio_PauseSyncGroup>>, 1, false},
    {"audio_resume_sync_group", AudioGuard<F_EngineAnswerZero<Audio_ResumeSyncGroup>>, 1, false},
    {"audio_stop_sync_group", AudioGuard<F_EngineAnswerZero<Audio_StopSyncGroup>>, 1, false},
    {"audio_sync_group_get_track_pos", AudioGuard<F_Engine<Audio_GetSyncGroupTrackPos>>, 1, false},
    {"audio_sync_group_debug", AudioGuard<F_EngineAnswerZero<Audio_SetSyncGroupDebug>>, 1, false},
    {"audio_sync_group_is_playing", AudioGuard<F_Engine<Audio_IsSyncGroupPlaying>>, 1, false},
    {"audio_create_stream", AudioGuard<F_Engine<Audio_CreateStream>>, 1, false},
    {"audio_destroy_stream", AudioGuard<F_Engine<Audio_DestroyStream>>, 1, false},
    {"audio_debug", AudioGuard<F_EngineAnswerZero<Audio_SetDebug>>, 1, false},
};

}  // namespace

// The rows are added whether or not audio is on, since the guards decide at each call.
void Sound_InitFunctions()
{
    Code_Function_AddRows(kSoundBuiltins);
}
