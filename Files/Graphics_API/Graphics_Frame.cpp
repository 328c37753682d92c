/*
 * Brackets each frame with driver heap and scene calls, both skipped until the device is ready,
 * and lets an installed callback show a requested picture early.
 */
#include "Graphics_API/Graphics_Frame.h"

#include "Graphics_API/DriverHeap.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/Timing.h"
#include "Support/ProfileScope.h"

bool Graphics_PresentFlag = false;

namespace {

void (*s_presentNow)() = nullptr;

}  // namespace

bool Start_Frame()
{
    if (!GraphicsDeviceReady) return false;
    CProfileScope profile(kProfileStartFrame);
    DriverHeap_BeginFrame();
    Graphics_BeginScene();
    return true;
}

bool End_Frame(bool present)
{
    if (!GraphicsDeviceReady) return false;
    CProfileScope profile(kProfileEndFrame);
    Graphics_EndScene();
    // Times only the present request; the scene has already ended.
    const int64_t start = Timing_Time();
    if (present) Graphics_RequestPresent();
    Graphics_NoteEndFrameTime(Timing_Time() - start);
    DriverHeap_EndFrame();
    return true;
}

void Graphics_InstallPresentNowCall(void (*call)()) { s_presentNow = call; }

bool Graphics_PresentNow()
{
    if (!Graphics_PresentFlag || s_presentNow == nullptr) return false;
    s_presentNow();
    // Cleared after the call, because the view reads this flag to decide on swapping.
    Graphics_PresentFlag = false;
    return true;
}
