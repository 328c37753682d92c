#include "Sound/Audio_Gain.h"

#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"

void Audio_SetSoundGain(int32_t, float, int32_t) {}
float Audio_GetSoundGain(int32_t)
{
    return 0.0f;
}
void Audio_ApplySoundGain(int32_t) {}
void Audio_ApplyVoiceGain(CAudioVoice* voice)
{
    if (voice == nullptr || voice->sourceIndex < 0) return;
    const CSoundAsset* sound = Audio_GetSound(voice->soundId);
    float gain = (sound != nullptr ? sound->gain : 1.0f) * voice->gain;
    if (voice->emitter != nullptr) gain *= voice->emitter->gain;
    alSourcef(Audio_VoiceSource(voice), AL_GAIN, gain);
}
void Audio_SetSoundPitch(int32_t, float) {}
float Audio_GetSoundPitch(int32_t)
{
    return 1.0f;
}
float Audio_GetSoundLength(int32_t)
{
    return -1.0f;
}
float Audio_GetTrackPos(int32_t)
{
    return 0.0f;
}
void audio_sound_set_track_position(int32_t, float) {}
void Audio_SetGroupGain(int32_t, float, int32_t) {}
