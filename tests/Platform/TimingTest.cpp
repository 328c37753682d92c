#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Timing.h"

namespace {

// A hand-driven clock: each reading answers `now` and then moves it on by
// `perRead`; a script of readings, when given, is answered first.
struct SFakeClock {
    int64_t now = 0;
    int64_t perRead = 0;
    std::vector<int64_t> script;
    size_t scriptAt = 0;
    int reads = 0;
    std::vector<int64_t> sleeps;
};
SFakeClock Fake;

int64_t ReadFake()
{
    Fake.reads++;
    if (Fake.scriptAt < Fake.script.size()) return Fake.script[Fake.scriptAt++];
    int64_t reading = Fake.now;
    Fake.now += Fake.perRead;
    return reading;
}

// Sleeping moves the fake clock on by exactly the request.
void SleepFake(int64_t microseconds)
{
    Fake.sleeps.push_back(microseconds);
    Fake.now += microseconds;
}

class TimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake = SFakeClock{};
        Fake.now = 1000000;
        Timing_SetClock(ReadFake);
        Timing_SetSleeper(SleepFake);
        Timing_Init();
        Fake.reads = 0;
    }
    void TearDown() override
    {
        Timing_SetClock(nullptr);
        Timing_SetSleeper(nullptr);
        Timing_SetSleepMargin(10);
    }
};

} // namespace

TEST(Timing, RealClockStartsNearZeroAndNeverGoesBack)
{
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
    Timing_Init();
    int64_t previous = Timing_Time();
    EXPECT_GE(previous, 0);
    for (int i = 0; i < 1000; i++) {
        int64_t now = Timing_Time();
        ASSERT_GE(now, previous);
        previous = now;
    }
    // Microseconds since 1970: past 2017 in any case, so not seconds.
    EXPECT_GT(Timing_StartTimeOfDay(), 1500000000LL * 1000000);
}

TEST_F(TimingTest, TimeCountsFromInit)
{
    EXPECT_EQ(Timing_Time(), 0);
    Fake.now += 123456;
    EXPECT_EQ(Timing_Time(), 123456);
}

TEST(Timing, SleepPlan)
{
    struct Case {
        int64_t t;
        int32_t margin;
        int64_t wait, sleep;
    };
    const Case cases[] = {
        {5000000, 10, 3000000, 2990000},  // capped at 3 seconds
        {3000001, 10, 3000000, 2990000},
        {5000, 10, 5000, 0},              // within the margin: spin only
        {10000, 10, 10000, 0},            // equal to the margin: spin only
        {10001, 10, 10001, 1},
        {20000, 0, 20000, 20000},
        {20000, -5, 20000, 20000},        // a negative margin counts as 0
        {20000, 2147483647, 20000, 0},
        {0, 10, 0, 0},
        {-7, 10, 0, 0},
        {INT64_MIN, 0, 0, 0},
    };
    for (const Case& c : cases) {
        STimingSleepPlan plan = Timing_PlanSleep(c.t, c.margin);
        EXPECT_EQ(plan.wait, c.wait) << c.t << " with margin " << c.margin;
        EXPECT_EQ(plan.sleep, c.sleep) << c.t << " with margin " << c.margin;
    }
}

TEST_F(TimingTest, LongSleepLastsThreeSeconds)
{
    Fake.perRead = 100;
    int64_t start = Fake.now;
    Platform_SleepMicroseconds(5000000);
    ASSERT_EQ(Fake.sleeps, std::vector<int64_t>{2990000});
    // The spin stops at the first reading 3 seconds or more after the start.
    int64_t lastReading = Fake.now - Fake.perRead;
    EXPECT_GE(lastReading - start, 3000000);
    EXPECT_LT(lastReading - start, 3000000 + Fake.perRead);
}

TEST_F(TimingTest, ShortSleepOnlySpins)
{
    Fake.perRead = 1000;
    Timing_Sleep(5000);
    EXPECT_TRUE(Fake.sleeps.empty());
    // Readings at 0 (the start), 1000, ..., 5000.
    EXPECT_EQ(Fake.reads, 6);

    Fake = SFakeClock{};
    Fake.perRead = 1000;
    Timing_SetSleepMargin(2);
    Platform_SleepMicroseconds(5000);
    EXPECT_EQ(Fake.sleeps, std::vector<int64_t>{3000});
}

TEST_F(TimingTest, NothingForZeroOrLess)
{
    Platform_SleepMicroseconds(0);
    Platform_SleepMicroseconds(-100);
    EXPECT_EQ(Fake.reads, 0);
    EXPECT_TRUE(Fake.sleeps.empty());
}

TEST_F(TimingTest, ClockGoingBackEndsTheSpin)
{
    Fake.script = {50000, 49999};
    Fake.perRead = 1;
    Platform_SleepMicroseconds(5000);
    EXPECT_EQ(Fake.reads, 2);
}

// The frame wait sleeps until the tail (the margin, at most 2 ms) before
// its end, then in short steps, and spins only for the last microseconds.
TEST_F(TimingTest, FrameWaitSleepsUntilTheTailThenInShortSteps)
{
    struct Case {
        int64_t t;
        int32_t margin;
        int64_t firstSleep;  // -1: the wait begins with the short steps
        int64_t wait;
    };
    const Case cases[] = {
        {16666, 10, 14666, 16666},       // the default margin: 2 ms of steps
        {16666, 1, 15666, 16666},        // a smaller margin is the tail
        {1500, 10, -1, 1500},            // within the tail: steps only
        {5000000, 10, 2998000, 3000000}, // capped at 3 seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Fake = SFakeClock{};
        Fake.perRead = 1;
        Timing_SetSleepMargin(c.margin);
        const int64_t start = Fake.now;
        Timing_WaitFrame(c.t);
        ASSERT_FALSE(Fake.sleeps.empty());
        size_t steps = 0;
        if (c.firstSleep >= 0) {
            EXPECT_EQ(Fake.sleeps[0], c.firstSleep);
            steps = 1;
        }
        int64_t slept = 0;
        for (size_t k = 0; k < Fake.sleeps.size(); ++k) {
            slept += Fake.sleeps[k];
            if (k < steps) continue;
            EXPECT_GT(Fake.sleeps[k], 0);
            EXPECT_LE(Fake.sleeps[k], kTimingFrameStep);
        }
        // The wait ends at the first reading past it, having spun for no
        // more than the spin and the readings' own time.
        const int64_t lastReading = Fake.now - Fake.perRead;
        EXPECT_GE(lastReading - start, c.wait);
        EXPECT_LT(lastReading - start, c.wait + Fake.perRead);
        EXPECT_GE(slept, c.wait - kTimingFrameSpin - Fake.reads * Fake.perRead);
    }
}

TEST_F(TimingTest, FrameWaitWithoutMarginIsOneSleep)
{
    Timing_SetSleepMargin(0);
    Timing_WaitFrame(16666);
    EXPECT_EQ(Fake.sleeps, std::vector<int64_t>{16666});
    EXPECT_EQ(Fake.reads, 2);

    Fake = SFakeClock{};
    Timing_WaitFrame(0);
    Timing_WaitFrame(-5);
    EXPECT_EQ(Fake.reads, 0);
    EXPECT_TRUE(Fake.sleeps.empty());

    // A clock that reads earlier than the start ends the wait.
    Fake = SFakeClock{};
    Fake.script = {50000, 49999};
    Timing_SetSleepMargin(10);
    Timing_WaitFrame(5000);
    EXPECT_EQ(Fake.sleeps, std::vector<int64_t>{3000});
    EXPECT_EQ(Fake.reads, 2);
}

TEST_F(TimingTest, FixedRateSourceIgnoresTheRealClock)
{
    Fake.now += 5000;
    CTimingSource source;
    source.SetFrameRate(60.0);
    EXPECT_EQ(source.GetLastTick(), 5000);
    for (int frame = 1; frame <= 3; frame++) {
        Fake.now += 999999 * frame;
        source.Update();
        EXPECT_EQ(source.GetLastTick(), 5000 + 16666 * frame);
        EXPECT_EQ(source.GetLastDelta(), 16666);
    }
    EXPECT_EQ(source.GetElapsed(), 3 * 16666);
    EXPECT_EQ(source.GetFrameRate(), 60.0);

    struct Case {
        double rate;
        int64_t step;
    };
    const Case cases[] = {{30.0, 33333}, {144.0, 6944}, {0.5, 2000000}, {1000000.0, 1},
                          {3000000.0, 0}, {1e-300, int64_t(1) << 62}};
    for (const Case& c : cases) {
        source.SetFrameRate(c.rate);
        int64_t before = source.GetLastTick();
        source.Update();
        EXPECT_EQ(source.GetLastTick() - before, c.step) << "rate " << c.rate;
        EXPECT_EQ(source.GetFrameRate(), c.rate);
    }
}

TEST_F(TimingTest, RealTimeSourceFollowsTheClock)
{
    CTimingSource source;
    source.SetFrameRate(0.0);
    EXPECT_EQ(source.GetLastTick(), 0);
    EXPECT_EQ(source.GetFrameRate(), 30.0);

    Fake.now += 20000;
    source.Update();
    EXPECT_EQ(source.GetLastTick(), 20000);
    EXPECT_EQ(source.GetLastDelta(), 20000);
    EXPECT_EQ(source.GetFrameRate(), 50.0);

    Fake.now += 16000;
    source.Update();
    EXPECT_EQ(source.GetLastDelta(), 16000);
    EXPECT_EQ(source.GetFrameRate(), 62.5);
    EXPECT_EQ(source.GetElapsed(), 36000);

    // No time passed: no delta to measure, so the default again.
    source.Update();
    EXPECT_EQ(source.GetFrameRate(), 30.0);
}

TEST_F(TimingTest, PauseStopsElapsedAndResetRestarts)
{
    CTimingSource source;
    source.SetFrameRate(50.0);
    source.Update();
    source.SetPaused(true);
    source.Update();
    EXPECT_EQ(source.GetElapsed(), 20000);
    EXPECT_EQ(source.GetLastTick(), 40000);

    Fake.now += 7000;
    source.Reset();
    EXPECT_FALSE(source.IsPaused());
    EXPECT_EQ(source.GetElapsed(), 0);
    EXPECT_EQ(source.GetLastDelta(), 0);
    EXPECT_EQ(source.GetLastTick(), 7000);
    EXPECT_EQ(source.GetFrameRate(), 50.0);

    source.SetFrameRate(-1.0);
    EXPECT_EQ(source.GetLastTick(), 0);
    EXPECT_EQ(source.GetFrameRate(), 30.0);
}
