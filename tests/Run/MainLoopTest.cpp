// Frame pacing and the main loop, on a hand-driven clock: the wait before a
// frame (slept, or left to the view's refresh interval), the timing source
// of the newer format, the frames-per-second counter, a clock that steps
// back, a room speed of 0, and which frames are presented.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Graphics_API/Graphics_Frame.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Support/RunSwitches.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"

namespace {

int64_t s_now = 0;
// How far each reading moves the clock on; 0 unless a test needs a wait
// that spins.
int64_t s_perRead = 0;
std::vector<int64_t> s_sleeps;

int64_t FakeClock()
{
    const int64_t reading = s_now;
    s_now += s_perRead;
    return reading;
}

void FakeSleeper(int64_t microseconds)
{
    s_sleeps.push_back(microseconds);
    s_now += microseconds;
}

// The clock and sleeper driven by hand, no sleep margin (a wait is one
// sleep of its whole length), a room of the given speed and the loop in
// its start state, paused so that no frame step runs unless a test asks.
class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DebugConsole = &m_debug;
        s_now = 10 * 1000000;
        s_perRead = 0;
        s_sleeps.clear();
        Timing_SetClock(FakeClock);
        Timing_SetSleeper(FakeSleeper);
        m_margin = Timing_GetSleepMargin();
        Timing_SetSleepMargin(0);
        Timing_Init();
        m_newFormat = Run_NewFormat;
        Run_NewFormat = false;
        m_room = Run_CurrentRoom;
        Run_CurrentRoom = new CRoom();
        Run_ResetLoopState();
        Run_Running = true;
        Run_Paused = true;
        Run_ResetFrameTiming();
    }
    void TearDown() override
    {
        delete Run_CurrentRoom;
        Run_CurrentRoom = m_room;
        Run_NewFormat = m_newFormat;
        Run_GameTimingSource.SetFrameRate(0.0);
        Run_ResetLoopState();
        Timing_SetSleepMargin(m_margin);
        Timing_SetClock(nullptr);
        Timing_SetSleeper(nullptr);
        Timing_Init();
    }

    // One iteration `elapsed` microseconds after the previous frame end;
    // answers the total slept.
    int64_t IterateAfter(int64_t elapsed, int32_t* rate = nullptr)
    {
        s_now += elapsed;
        s_sleeps.clear();
        const int32_t answered = Run_MainLoopIteration();
        if (rate != nullptr) *rate = answered;
        int64_t slept = 0;
        for (int64_t sleep : s_sleeps) slept += sleep;
        return slept;
    }

    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_debug;
    int32_t m_margin = 0;
    bool m_newFormat = false;
    CRoom* m_room = nullptr;
};

} // namespace

TEST_F(MainLoopTest, RoomSpeedsOnASixtyHertzDisplay)
{
    struct SCase {
        int32_t speed;
        uint8_t vsync;
        int64_t elapsed;
        int64_t wait;
        int32_t interval;
    };
    const SCase cases[] = {
        {60, 1, 4000, 0, 1},        // a whole multiple: the view's refresh paces it
        {60, 3, 4000, 0, 3},        // never below the game's own interval
        {30, 1, 4000, 0, 2},        // two refreshes a frame
        {50, 1, 5000, 15000, 1},    // ratio 1.2: slept for the rest of 20,000 us
        {15, 1, 4000, 0, 4},        // four refreshes: the most the view waits
        {12, 1, 1000, 82333, 1},    // five would be too many: slept
        {50, 1, 25000, 0, 1},       // already late: no wait
    };
    for (const SCase& c : cases) {
        Run_CurrentRoom->speed = c.speed;
        Run_VsyncSetting = c.vsync;
        int32_t rate = 0;
        EXPECT_EQ(IterateAfter(c.elapsed, &rate), c.wait) << c.speed;
        EXPECT_EQ(Run_PresentInterval, c.interval) << c.speed;
        EXPECT_EQ(rate, c.speed);
    }
}

TEST_F(MainLoopTest, SleepTimingAndDisabledWaits)
{
    Run_CurrentRoom->speed = 60;
    Run_TimingMethodSleep = true;
    Run_PresentInterval = 7;
    EXPECT_EQ(IterateAfter(6000), 10666);  // 16,666.67 us in single precision, less the 6,000 gone
    EXPECT_EQ(Run_PresentInterval, 7);

    Run_WaitEnabled = false;
    EXPECT_EQ(IterateAfter(1000), 0);
}

// With a sleep margin the frame's wait is slept until 2 ms before the
// frame is due, then in short steps.
TEST_F(MainLoopTest, AMarginWaitEndsInShortSteps)
{
    Run_CurrentRoom->speed = 50;
    Run_TimingMethodSleep = true;
    Timing_SetSleepMargin(10);
    s_perRead = 1;
    const int64_t slept = IterateAfter(5000);
    ASSERT_GT(s_sleeps.size(), 1u);
    EXPECT_EQ(s_sleeps[0], 13000);
    for (size_t k = 1; k < s_sleeps.size(); ++k) EXPECT_LE(s_sleeps[k], kTimingFrameStep);
    EXPECT_LE(slept, 15000);
    EXPECT_GE(slept, 15000 - kTimingFrameSpin - int64_t(s_sleeps.size()) * 2);
}

TEST_F(MainLoopTest, ARealTimeSourceIsNotPaced)
{
    Run_NewFormat = true;
    Run_GameTimingSource.SetFrameRate(0.0);
    Run_GameTimingSource.Update();
    int32_t rate = 0;
    EXPECT_EQ(IterateAfter(5000, &rate), 0);
    // The measured rate: one frame in 5,000 us.
    EXPECT_EQ(rate, 200);

    Run_GameTimingSource.SetFrameRate(50.0);
    EXPECT_EQ(IterateAfter(5000, &rate), 15000);
    EXPECT_EQ(rate, 50);
}

TEST_F(MainLoopTest, RatesBelowOneAreHeldAtOne)
{
    // A room speed of 0 is corrected in the room itself.
    Run_CurrentRoom->speed = 0;
    int32_t rate = 0;
    EXPECT_EQ(IterateAfter(250000, &rate), 750000);
    EXPECT_EQ(Run_CurrentRoom->speed, 1);
    EXPECT_EQ(rate, 1);

    // A game speed of 0.6 reaches the timing source as it is; pacing
    // still runs at one frame a second.
    Run_NewFormat = true;
    Run_GameTimingSource.SetFrameRate(0.6);
    EXPECT_EQ(IterateAfter(250000, &rate), 750000);
    EXPECT_EQ(rate, 1);
}

TEST_F(MainLoopTest, AClockThatStepsBackIsAbsorbed)
{
    Run_CurrentRoom->speed = 50;
    EXPECT_EQ(IterateAfter(-3000000), 20000);
    // The next frame is paced from the earlier reading.
    EXPECT_EQ(IterateAfter(4000), 16000);
}

TEST_F(MainLoopTest, FramesPerSecondCountWholeSeconds)
{
    Run_WaitEnabled = false;
    s_now = 10500000;
    Run_ResetFrameTiming();
    for (int64_t step : {100000, 100000, 100000}) IterateAfter(step);
    EXPECT_EQ(Run_Fps, 0);
    // The frame that crosses into the next second publishes the three
    // before it and counts as the first of the new one.
    IterateAfter(300000);
    EXPECT_EQ(Run_Fps, 3);
    for (int i = 0; i < 8; ++i) IterateAfter(100000);
    EXPECT_EQ(Run_Fps, 3);
    IterateAfter(100000);
    EXPECT_EQ(Run_Fps, 9);
}

TEST_F(MainLoopTest, PendingRoomCodesAfterAFrame)
{
    // The frame bracket requests a present only on a started device.
    CTestGLContext gl(16, 16);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    Test_StartDrawing();
    struct SCase {
        int32_t pending;
        bool draw;
        bool presented;
        bool running;
        int32_t answered;
    };
    const SCase cases[] = {
        {kRoomChangeNone, true, true, true, 30},
        {kRoomChangeNone, false, false, true, 30},
        {kRoomChangeEndGame, true, true, false, 60},
        {kRoomChangeQuit, true, true, false, 60},
    };
    Run_Paused = false;
    Run_WaitEnabled = false;
    Run_CurrentRoom->speed = 30;
    for (const SCase& c : cases) {
        Run_Running = true;
        Run_DrawEnabled = c.draw;
        Run_PendingRoom = c.pending;
        int32_t rate = 0;
        IterateAfter(1000, &rate);
        EXPECT_EQ(Graphics_PresentFlag, c.presented) << c.pending;
        EXPECT_EQ(Run_Running, c.running) << c.pending;
        EXPECT_EQ(rate, c.answered) << c.pending;
    }
}

TEST_F(MainLoopTest, APausedLoopStillPacesButRunsNoFrame)
{
    Run_CurrentRoom->speed = 50;
    Run_PendingRoom = kRoomChangeQuit;
    Graphics_PresentFlag = true;
    EXPECT_EQ(IterateAfter(1000), 19000);
    // No frame: neither bracketed nor acted on.
    EXPECT_TRUE(Graphics_PresentFlag);
    EXPECT_TRUE(Run_Running);
    Run_PendingRoom = kRoomChangeNone;
}
