#include "Sound/Audio_Main.h"

bool Audio_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool AudioGroup_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool Audio_WAVs(const uint8_t*, uint32_t, const uint8_t*, int32_t) { return true; }

void Audio_ResetAssets() {}

void Audio_Prepare() {}

std::atomic<int64_t> AudioTickTime{0};


CSoundAsset* Audio_GetSound(int32_t) { return nullptr; }
const char* Audio_GetName(int32_t) { return "<undefined>"; }
int32_t Audio_FindSoundByName(const char*) { return -1; }
int32_t Audio_GetSoundCount() { return 0; }
const char* Audio_GetSoundName(int32_t) { return "<undefined>"; }
void Audio_PrepareSound(CSoundAsset*, int32_t) {}
bool AudioGroup_StartLoad(int32_t) { return false; }
bool AudioGroup_StartUnload(int32_t) { return false; }
bool AudioGroup_IsLoaded(int32_t group) { return group == 0; }
int32_t AudioGroup_GetProgress(int32_t group) { return group == 0 ? 100 : 0; }
const char* AudioGroup_GetName(int32_t) { return "<undefined>"; }
void AudioGroup_Update() {}
void AudioGroup_DestroyTable() {}
