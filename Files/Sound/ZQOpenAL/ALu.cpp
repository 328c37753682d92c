#include "Sound/ZQOpenAL/ALu.h"

std::atomic<int64_t> LastMixTime{0};

void ALu_SetupSpeakers(ALCdevice*) {}
void ALu_MixData(ALCdevice*, void*, int32_t) {}
void ALu_AdvanceSources(ALCdevice*, int32_t) {}
void ALu_CalcSourceGains(const ALsource*, const ALCcontext*, const ALCdevice*, ALsourceParams*, float) {}
void ALu_Reset() { LastMixTime = 0; }
