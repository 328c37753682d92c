#include "Sound/Audio_Main.h"

bool Audio_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool AudioGroup_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool Audio_WAVs(const uint8_t*, uint32_t, const uint8_t*, int32_t) { return true; }

void Audio_ResetAssets() {}

void Audio_Prepare() {}

std::atomic<int64_t> AudioTickTime{0};

void Audio_StopAll(bool) {}
