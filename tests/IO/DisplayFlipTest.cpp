// The wait before a present, driven by a counter and a clock of the test's
// own: no real time passes.
#include <gtest/gtest.h>

#include "Support/DisplayFlip.h"

namespace {

struct SFakeDisplay {
    uint32_t count = 0;
    float rate = 50.0f;        // 20000 microseconds a refresh
    int64_t time = 0;
    int64_t countEvery = 0;    // a refresh every this many microseconds; 0: stalled
    int64_t nextRefresh = 0;
    int32_t sleeps = 0;
};
SFakeDisplay g_display;

const SDisplayRefreshSource kFake = {
    [] { return g_display.count; },
    [] { return g_display.rate; },
    [] { return g_display.time; },
    [](int64_t microseconds) {
        ++g_display.sleeps;
        g_display.time += microseconds;
        while (g_display.countEvery > 0 && g_display.time >= g_display.nextRefresh) {
            ++g_display.count;
            g_display.nextRefresh += g_display.countEvery;
        }
    },
};

class DisplayFlip : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_display = SFakeDisplay();
        DisplayLastFlipRefresh = 0;
    }
    void TearDown() override { DisplayLastFlipRefresh = 0; }
};

// Before, a count that stopped going up held the present for 100 seconds,
// spinning.
TEST_F(DisplayFlip, AStalledCountHoldsThePresentTwoPeriodsAtMost)
{
    for (float rate : {50.0f, 0.0f}) {
        SetUp();
        g_display.rate = rate;
        const int64_t period = int64_t(1000000.0f / (rate > 0.0f ? rate : kDisplayDefaultRefreshRate));
        Display_WaitForRefreshWith(1, kFake);
        EXPECT_GE(g_display.time, 2 * period - 1) << rate;
        EXPECT_LE(g_display.time, 2 * period) << rate;
        EXPECT_LE(g_display.sleeps, 2 * period / 500 + 1) << "it sleeps, in few steps";
        EXPECT_EQ(DisplayLastFlipRefresh, 0u);
    }
}

TEST_F(DisplayFlip, ThePresentWaitsForTheNthRefresh)
{
    struct SCase {
        int32_t n;
        uint32_t last;
        int64_t firstRefresh;    // when the next refresh comes
        uint32_t presentedAt;    // DisplayLastFlipRefresh afterwards
        int64_t doneBy;          // latest time the wait may end
    };
    const SCase cases[] = {
        {1, 0, 5000, 1, 5000 + 500},
        {2, 0, 20000, 2, 40000 + 500},
        {3, 10, 1000, 13, 41000 + 500},
        {0, 0, 20000, 0, 0},
        {1, 0xFFFFFFFFu, 1000, 0, 1000 + 500},  // the count wraps
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.n);
        SetUp();
        DisplayLastFlipRefresh = c.last;
        g_display.count = c.last;
        g_display.countEvery = 20000;
        g_display.nextRefresh = c.firstRefresh;
        Display_WaitForRefreshWith(c.n, kFake);
        EXPECT_EQ(DisplayLastFlipRefresh, c.presentedAt);
        EXPECT_LE(g_display.time, c.doneBy);
    }
}

}  // namespace
