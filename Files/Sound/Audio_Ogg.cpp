#include "Sound/Audio_Ogg.h"

COggAudio g_OggAudio;

void COggAudio::Init(int32_t, int32_t sources) { m_sources = sources; }
void COggAudio::Quit() { m_sources = 0; }
void COggAudio::Tick() {}
int32_t COggAudio::PlaySound(int32_t, CSoundAsset*, bool, int32_t, int32_t, float) { return -1; }
void COggAudio::StopChannel(int32_t) {}
void COggAudio::PauseChannel(int32_t) {}
void COggAudio::ResumeChannel(int32_t) {}
bool COggAudio::IsPlaying(int32_t) const { return false; }
bool COggAudio::IsPaused(int32_t) const { return false; }
void COggAudio::Suspend() {}
void COggAudio::Resume() {}
