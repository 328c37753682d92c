#include "Sound/Sound_Main.h"

bool Sound_Init(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool Wave_Init(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool Sound_Prepare() { return true; }

void SoundTick() {}

SoundHardware::SoundHardware() = default;
SoundHardware::~SoundHardware() = default;
void SoundHardware::PauseMusic() {}
void SoundHardware::ResumeMusic() {}
