#include "Sound/Audio_Voice.h"

#include "Sound/Audio_Main.h"

void Audio_StopAll(bool) {}

void Audio_Init(SoundHardware*) {}
void Audio_CreateSources(int32_t) {}
void Audio_SetChannelCount(int32_t) {}
void Audio_Quit() {}
CAudioVoice* Audio_AllocateVoice(int32_t, float) { return nullptr; }
int32_t Audio_PlaySound(int32_t, int32_t, float) { return -1; }
bool Audio_StartVoice(CSoundAsset*, CAudioVoice*) { return false; }
void Audio_StopVoice(CAudioVoice*, bool) {}
void Audio_StopSound(int32_t) {}
void Audio_FinishVoice(CAudioVoice*) {}
void Audio_PauseVoice(CAudioVoice*) {}
void Audio_ResumeVoice(CAudioVoice*) {}
void Audio_PauseSound(int32_t) {}
void Audio_ResumeSound(int32_t) {}
void Audio_PauseAll() {}
void Audio_ResumeAll() {}
bool Audio_IsPlaying(int32_t) { return false; }
bool Audio_IsPaused(int32_t) { return false; }
bool Audio_Exists(int32_t) { return false; }
int32_t Audio_GetType(int32_t) { return -1; }
void Audio_Tick() {}
void Audio_Suspend() {}
void Audio_Resume() {}
void Audio_CheckALError(const char*) {}
bool Audio_IsSystemOn() { return false; }
const char* Audio_GetOutputDeviceName() { return nullptr; }
void Audio_LegacyPause() {}
void Audio_LegacyResume() {}
bool Audio_ReleaseSoundVoices(int32_t) { return false; }
void Audio_ResetVoices() {}
