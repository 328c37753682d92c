#include "Support/FrameClock.h"

CTimingSource Run_GameTimingSource;
int32_t Run_Fps = 0;
int64_t Run_DeltaTime = 0;
int32_t Run_FrameCount = 0;
bool Run_Paused = false;
bool Run_WaitEnabled = true;
std::atomic<float> Run_DisplayRefreshRate{60.0f};
std::atomic<uint32_t> Run_DisplayRefreshCount{0};
