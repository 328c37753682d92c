#include "Run/Run_Loop.h"

#include <cmath>

#include "Debug/DebugLink.h"
#include "Debug/Profiler.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Frame.h"
#include "IO/GamePad.h"
#include "IO/IO_Main.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Room/Room.h"
#include "Room/Tilemap.h"
#include "Run/Run_Command.h"
#include "Run/Run_Room.h"
#include "Run/Run_Screenshot.h"
#include "Run/Run_Step.h"
#include "Sound/Sound_Main.h"
#include "Support/GameImage.h"
#include "Support/RunSwitches.h"

bool Run_Running = false;
bool Run_DrawEnabled = true;
bool Run_TimingMethodSleep = false;
uint8_t Run_VsyncSetting = 1;
int32_t Run_PresentInterval = 1;

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr float kMaxFrameWait = 1000000.0f;
// Rates are whole frames per second between these; a timing source rate
// below 1 (a room speed of 0.6 rounds to 1 when written but reaches the
// source as 0.6) would otherwise make the frame period a division by 0.
constexpr double kMinFrameRate = 1.0;
constexpr double kMaxFrameRate = 1000000.0;

// Clock reading right after the previous iteration's wait.
int64_t s_lastFrameEnd = 0;
// The frames-per-second counter: when the current second began and the
// frames counted in it.
int64_t s_secondStart = 0;
int32_t s_framesThisSecond = 0;

struct SFrameRate {
    int32_t rate;
    bool known;
};

int32_t WholeRate(double rate)
{
    if (!(rate >= kMinFrameRate)) return int32_t(kMinFrameRate);
    return int32_t(rate < kMaxFrameRate ? rate : kMaxFrameRate);
}

// The room's speed, corrected to 1 in the room itself when 0 or less.
int32_t RoomSpeed()
{
    if (Run_CurrentRoom == nullptr) return kRunDefaultFrameRate;
    if (Run_CurrentRoom->speed < 1) Run_CurrentRoom->speed = 1;
    return Run_CurrentRoom->speed;
}

// Step 3 of an iteration: advances the game's timing source (newer format)
// and answers the rate to pace at; a real-time source has none.
SFrameRate AdvanceFrameRate()
{
    if (!Run_NewFormat) return {RoomSpeed(), true};
    Run_GameTimingSource.Update();
    if (Run_GameTimingSource.GetTargetRate() > 0.0) return {WholeRate(Run_GameTimingSource.GetFrameRate()), true};
    return {kRunDefaultFrameRate, false};
}

// What the iteration answers: the rate the game runs at.
int32_t ReportedFrameRate()
{
    return Run_NewFormat ? WholeRate(Run_GameTimingSource.GetFrameRate()) : RoomSpeed();
}

// The rest of the frame period, in single precision as the pacing has
// always computed it: never negative, never over a second.
int64_t FrameWait(SFrameRate rate, int64_t elapsed)
{
    if (Run_NewFormat && !rate.known) return 0;
    const float rest = kMaxFrameWait / float(rate.rate) - float(elapsed);
    const int64_t wait = rest > 0.0f ? int64_t(rest) : 0;
    return int64_t(std::fmin(float(wait), kMaxFrameWait));
}

// With refresh pacing, a display refreshing at a near whole multiple n (at
// most kRunMaxPresentInterval) of the frame rate paces the frame by
// presenting every n refreshes instead of sleeping; answers the wait left.
int64_t ChoosePresentInterval(SFrameRate rate, int64_t wait)
{
    if (Run_TimingMethodSleep) return wait;
    Run_PresentInterval = Run_VsyncSetting;
    if (!rate.known) return wait;
    const float ratio = Run_DisplayRefreshRate.load(std::memory_order_relaxed) / float(rate.rate);
    float n = std::floor(ratio);
    float d = ratio - n;
    if (d > 1.0f - d) {
        n = std::ceil(ratio);
        d = 1.0f - d;
    }
    if (d >= kRunRefreshMultipleTolerance || n > float(kRunMaxPresentInterval)) return wait;
    Run_PresentInterval = int32_t(n) > Run_VsyncSetting ? int32_t(n) : Run_VsyncSetting;
    return 0;
}

void CountFrame()
{
    if (s_lastFrameEnd < s_secondStart) s_secondStart = s_lastFrameEnd;
    if (s_lastFrameEnd / kMicrosecondsPerSecond > s_secondStart / kMicrosecondsPerSecond) {
        Run_Fps = s_framesThisSecond;
        s_framesThisSecond = 1;
        s_secondStart = s_lastFrameEnd;
    } else {
        ++s_framesThisSecond;
    }
}

void TickGraphicsReset()
{
    if (Run_GraphicsResetCount >= 2) {
        --Run_GraphicsResetCount;
    } else if (Run_GraphicsResetCount == 1) {
        Graphics_ResetDevice();
        Run_GraphicsResetCount = 0;
    }
}

// Acts on the pending room change after a frame; false when the loop
// ends (end of game or quit).
bool ApplyPendingRoom()
{
    switch (Run_PendingRoom) {
    case kRoomChangeNone:
        return true;
    case kRoomChangeEndGame:
    case kRoomChangeQuit:
        Run_Running = false;
        return false;
    case kRoomChangeRestartGame:
        EndGame();
        Tilemap_RestoreRoomDefinitions();
        GamePadRestart();
        StartGame();
        return true;
    default:
        SwitchRoom(Run_PendingRoom);
        return true;
    }
}

// Step 11: one frame step between the renderer's frame start and end; a
// frame after which the game goes to another room is not presented.
bool RunFrame()
{
    TickGraphicsReset();
    Start_Frame();
    const bool profiling = Profiler_IsActive();
    if (profiling) Profiler_BeginStep();
    DoAStep();
    if (profiling) Profiler_EndStep();
    IO_DrawVirtualButtons();
    const bool presented = Run_PendingRoom < 0 && Run_DrawEnabled;
    End_Frame(presented);
    Run_ScreenshotAfterFrame(presented);
    if (Runner_PendingGame != nullptr) {
        Run_PendingRoom = kRoomChangeQuit;
        Run_Running = false;
        return false;
    }
    return ApplyPendingRoom();
}

} // namespace

void Run_ResetFrameTiming()
{
    s_lastFrameEnd = Timing_Time();
    s_secondStart = s_lastFrameEnd;
    s_framesThisSecond = 0;
    Run_Fps = 0;
    Runner_ProcessMessages();
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
}

void Run_Start()
{
    if (!Run_Running) {
        Run_Running = true;
        StartGame();
    }
    Run_Running = true;
    Run_Paused = false;
    Run_ResetFrameTiming();
    Run_SetStepStart(Timing_Time());
    if (!DebugDisabled) Profiler_Start(Runner_ProfileDumpFile, Runner_ProfileDumpInterval);
    if (!Debug_WaitingForDebugger()) return;
    Run_Paused = true;
    ErrorConsole->Output("...Waiting for debugger to connect...\n");
}

namespace {

// The iteration's work between the profiler's frame marks; false (with the
// rate in *rate) when the frame ended the room or the game, which skips the
// debugger's tick and the frame's end mark.
bool MainLoopProcess(int32_t* rate)
{
    CProfileScope profile(kProfileMainloopProcess);
    const bool profiling = Profiler_IsActive();
    const int64_t now = Timing_Time();
    if (now < s_lastFrameEnd) s_lastFrameEnd = now;
    const SFrameRate frameRate = AdvanceFrameRate();
    int64_t elapsed = now - s_lastFrameEnd;
    if (profiling) elapsed -= Profiler_Overhead();
    int64_t wait = FrameWait(frameRate, elapsed);
    if (Run_WaitEnabled) {
        wait = ChoosePresentInterval(frameRate, wait);
        CProfileScope sync(kProfileRoomSpeedSync);
        Timing_WaitFrame(wait);
    }
    s_lastFrameEnd = Timing_Time();
    CountFrame();
    SoundTick();
    if (!Run_Paused && !RunFrame()) {
        *rate = kRunDefaultFrameRate;
        return false;
    }
    {
        CProfileScope tick(kProfileTickDebugger);
        Debug_Update();
    }
    *rate = ReportedFrameRate();
    return true;
}

} // namespace

int32_t Run_MainLoopIteration()
{
    Profiler_BeginFrame();
    int32_t rate = 0;
    if (MainLoopProcess(&rate)) Profiler_EndFrame();
    return rate;
}

void Run_SetPaused(bool paused)
{
    Run_Paused = paused;
}

void Run_StopLoop()
{
    Run_Running = false;
    Run_Paused = false;
    if (Runner_DebugMode) return;
    EndGame();
    Runner_QuitHook();
}

void Run_StepWhilePaused()
{
    if (!Run_Running || !Run_Paused) return;
    Runner_ProcessMessages();
    DoAStep();
    if (Run_PendingRoom < 0 && Run_DrawEnabled) {
        End_Frame(true);
        Start_Frame();
    }
    ApplyPendingRoom();
    Runner_ProcessMessages();
}

void Run_ResetLoopState()
{
    Debug_SetCommands({Command_RestartGame, Run_StartFirstRoom});
    Run_PendingRoom = kRoomChangeNone;
    Run_Running = false;
    Run_Paused = false;
    Run_DrawEnabled = true;
    Run_WaitEnabled = true;
    Run_TimingMethodSleep = false;
    Run_VsyncSetting = 1;
    Run_PresentInterval = 1;
    Run_GraphicsResetCount = 0;
    Run_Fps = 0;
    Run_DisplayRefreshRate.store(60.0f, std::memory_order_relaxed);
    s_lastFrameEnd = 0;
    s_secondStart = 0;
    s_framesThisSecond = 0;
    Run_ResetScreenshot();
}
