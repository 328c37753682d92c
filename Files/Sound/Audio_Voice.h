// The audio system's voices: the pool of OpenAL sources, one voice per
// source, the rules by which a sound gets a voice, starting, stopping,
// pausing and resuming, the per-frame tick, and the start-up and shutdown
// of the engine.
#pragma once

#include <cstdint>

#include "Sound/ZQOpenAL/ZQOpenAL.h"

class SoundHardware;
struct CSoundAsset;
class CAudioEmitter;

struct CAudioVoice {
    bool loop = false;
    bool active = false;
    int32_t stopping = 0;
    bool streamed = false;
    bool streamStopRequested = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int32_t gainStepsLeft = 0;
    int32_t syncGroup = -1;
    int32_t listenerMask = 1;
    CAudioEmitter* emitter = nullptr;
};

void Audio_Init(SoundHardware* hardware);
void Audio_CreateSources(int32_t count);
void Audio_SetChannelCount(int32_t count);
void Audio_Quit();
CAudioVoice* Audio_AllocateVoice(int32_t soundId, float priority);
// A voice id, 0 or -1.
int32_t Audio_PlaySound(int32_t soundId, int32_t loop, float priority);
bool Audio_StartVoice(CSoundAsset* sound, CAudioVoice* voice);
void Audio_StopVoice(CAudioVoice* voice, bool hard);
void Audio_StopSound(int32_t id);
void Audio_FinishVoice(CAudioVoice* voice);
void Audio_PauseVoice(CAudioVoice* voice);
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);
void Audio_Tick();
void Audio_Suspend();
void Audio_Resume();
void Audio_CheckALError(const char* label);
bool Audio_IsSystemOn();
const char* Audio_GetOutputDeviceName();
void Audio_LegacyPause();
void Audio_LegacyResume();
// Soft-stops every active voice of the sound, ended ones too, so that no
// source keeps its buffer (unloading its group). True while a voice of it
// is still stopping.
bool Audio_ReleaseSoundVoices(int32_t soundId);
// The voice table and the next voice id as the start left them (tests).
void Audio_ResetVoices();
// The sound id of the live voice with that voice id, or -1.
int32_t Audio_GetVoiceSound(int32_t voiceId);
// The live voice with that voice id, or null (fades and pitch changes of
// one play act on it).
CAudioVoice* Audio_FindVoice(int32_t voiceId);
// The voice table, index = source index.
int32_t Audio_VoiceCount();
CAudioVoice* Audio_VoiceAt(int32_t index);
// The OpenAL source of a voice, or of a source index (0 when out of range).
ALuint Audio_VoiceSource(const CAudioVoice* voice);
ALuint Audio_SourceAt(int32_t sourceIndex);
// The source table itself, index = source index (for a tick that looks up
// many voices' sources at once; valid until the sources are made again).
const ALuint* Audio_SourceTable(int32_t* count);
int32_t Audio_SourceCount();
// The voice is live and streamed, or its source plays or is paused (and
// its sound still exists).
bool Audio_VoiceSounds(const CAudioVoice* voice);
// As Audio_VoiceSounds with the source's state already read (a batch).
bool Audio_VoiceSoundsInState(const CAudioVoice* voice, ALint state);
// Makes a voice ready for a new play of a sound: a fresh voice id, full
// gain without a fade, the default listener mask (a positional play gives
// it its emitter's mask after), and no emitter (it leaves the list of one
// it still stands in).
void Audio_BeginVoice(CAudioVoice* voice, int32_t soundId, bool loop, float priority);
// Gives a source the state an unpositioned play starts from: the sound's
// gain and pitch, at the listener, still, not fading with distance.
void Audio_ResetSourceForPlay(const CSoundAsset* sound, ALuint source);
// A count that goes up whenever a voice's sound, `active`, `stopping` or
// `streamed` changes: while it stands, what a look at those fields found
// still holds. Every writer of those fields calls Audio_VoiceStateChanged.
uint32_t Audio_VoiceStateSerial();
void Audio_VoiceStateChanged();
// An integer property of a source; `fallback` when the source cannot be
// asked (it was never made or is gone).
ALint Audio_SourceInt(ALuint source, ALenum param, ALint fallback);
