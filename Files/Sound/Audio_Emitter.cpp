#include "Sound/Audio_Emitter.h"

#include "Sound/Audio_Voice.h"

namespace {

int32_t s_defaultListenerMask = 1;

}  // namespace

void CAudioEmitter::Reset() {}
void CAudioEmitter::AddVoice(CAudioVoice* voice)
{
    voice->emitter = this;
}
void CAudioEmitter::RemoveVoice(CAudioVoice* voice)
{
    voice->emitter = nullptr;
}

int32_t Audio_CreateEmitter()
{
    return -1;
}
void Audio_FreeEmitter(int32_t) {}
bool Audio_EmitterExists(int32_t)
{
    return false;
}
CAudioEmitter* Audio_GetEmitter(int32_t)
{
    return nullptr;
}
void Audio_SetEmitterPosition(int32_t, float, float, float) {}
void Audio_SetEmitterVelocity(int32_t, float, float, float) {}
void Audio_GetEmitterPosition(int32_t, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
}
void Audio_GetEmitterVelocity(int32_t, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
}
void Audio_SetEmitterGain(int32_t, float) {}
float Audio_GetEmitterGain(int32_t)
{
    return 0.0f;
}
void Audio_SetEmitterPitch(int32_t, float) {}
float Audio_GetEmitterPitch(int32_t)
{
    return 1.0f;
}
void Audio_SetEmitterFalloff(int32_t, float, float, float) {}
void Audio_SetEmitterListenerMask(int32_t, int32_t) {}
int32_t Audio_GetEmitterListenerMask(int32_t)
{
    return 1;
}
int32_t Audio_PlaySoundOn(int32_t, int32_t, int32_t, float)
{
    return -1;
}
int32_t Audio_PlaySoundAt(int32_t, float, float, float, float, float, float, int32_t, float)
{
    return -1;
}
void Audio_SetFalloffModel(int32_t) {}
int32_t Audio_GetFalloffModelAL()
{
    return 0;
}
void Audio_SetListenerPosition(int32_t, float, float, float) {}
void Audio_SetListenerVelocity(int32_t, float, float, float) {}
void Audio_SetListenerOrientation(int32_t, float, float, float, float, float, float) {}
int32_t Audio_GetListenerData(int32_t)
{
    return -1;
}
void Audio_SetMasterGain(int32_t, float) {}
float Audio_GetMasterGain(int32_t)
{
    return 1.0f;
}
int32_t Audio_GetListenerMask()
{
    return s_defaultListenerMask;
}
void Audio_SetListenerMask(int32_t mask)
{
    s_defaultListenerMask = mask;
}
int32_t Audio_GetVoiceListenerMask(int32_t)
{
    return 1;
}
void Audio_SetVoiceListenerMask(int32_t, int32_t) {}
int32_t Audio_GetListenerInfo(int32_t)
{
    return -1;
}
int32_t Audio_GetListenerCount()
{
    return 1;
}
void Audio_CreateListener() {}
CAudioListener* Audio_GetListener()
{
    return nullptr;
}
void Audio_PushListener() {}
void Audio_TickEmitters() {}
void Audio_ClearEmitterVoices() {}
void Audio_ResetEmitters()
{
    s_defaultListenerMask = 1;
}
