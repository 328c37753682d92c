/*
 * Holds the frame clock's shared state and passes room speed queries to a reader installed at run
 * time.
 */
#include "Support/FrameClock.h"
#include "Support/RoomSpeed.h"

CTimingSource Run_GameTimingSource;
int32_t Run_Fps = 0;
int64_t Run_DeltaTime = 0;
int32_t Run_FrameCount = 0;
bool Run_Paused = false;
bool Run_WaitEnabled = true;
std::atomic<float> Run_DisplayRefreshRate{60.0f};
std::atomic<uint32_t> Run_DisplayRefreshCount{0};

namespace {

bool (*s_roomSpeedReader)(int32_t* speed) = nullptr;

} // namespace

bool FrameClock_RoomSpeed(int32_t* speed)
{
    // Without an installed reader the answer is false and *speed is left untouched.
    return s_roomSpeedReader != nullptr && s_roomSpeedReader(speed);
}

void FrameClock_SetRoomSpeedReader(bool (*reader)(int32_t* speed))
{
    s_roomSpeedReader = reader;
}
