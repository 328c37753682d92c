// The display link: its period from a display's rate, refreshes driven by
// hand through Tick, and the thread's start and clean stop.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Host/DisplayLink.h"

TEST(DisplayLink, PeriodFollowsTheRateAndSixtyHertzWhenUnknown)
{
    const struct {
        int32_t rate;
        double period;
    } cases[] = {{60, 1.0 / 60.0}, {75, 1.0 / 75.0}, {144, 1.0 / 144.0}, {0, 1.0 / 60.0}, {-5, 1.0 / 60.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(DisplayLink_PeriodForRate(c.rate), c.period) << c.rate;
    EXPECT_DOUBLE_EQ(CDisplayLink(0.0).ActualOutputRefreshPeriod(), 1.0 / 60.0);
}

namespace {

struct SRefreshWait {
    std::mutex mutex;
    std::condition_variable refreshed;
    int32_t count = 0;
};

void CountRefresh(CDisplayLink*, void* context)
{
    auto* wait = static_cast<SRefreshWait*>(context);
    std::lock_guard<std::mutex> lock(wait->mutex);
    ++wait->count;
    wait->refreshed.notify_all();
}

// Waits for the thread's first refreshes; the deadline only turns a link
// that never ticks into a failure instead of a hang.
bool WaitForRefreshes(SRefreshWait* wait, int32_t count)
{
    std::unique_lock<std::mutex> lock(wait->mutex);
    return wait->refreshed.wait_for(lock, std::chrono::seconds(30), [&] { return wait->count >= count; });
}

} // namespace

// A hand-driven refresh calls the output callback with its context, once a
// callback is set; the thread does not run for it.
TEST(DisplayLink, TickCallsTheOutputCallback)
{
    SRefreshWait wait;
    CDisplayLink link(1.0 / 75.0);
    link.Tick();
    EXPECT_EQ(wait.count, 0) << "no callback set yet";
    link.SetOutputCallback(CountRefresh, &wait);
    for (int i = 0; i < 3; ++i) link.Tick();
    EXPECT_EQ(wait.count, 3);
    EXPECT_FALSE(link.IsRunning());
}

// The thread ticks; Stop wakes it in mid-wait and joins it, after which no
// callback comes; the link starts again and its destructor stops it.
TEST(DisplayLink, ThreadTicksAndStopsCleanly)
{
    SRefreshWait wait;
    {
        CDisplayLink link(1.0 / 240.0);
        link.SetOutputCallback(CountRefresh, &wait);
        ASSERT_TRUE(link.Start());
        EXPECT_FALSE(link.Start());
        EXPECT_TRUE(WaitForRefreshes(&wait, 2));
        link.Stop();
        EXPECT_FALSE(link.IsRunning());
        link.Stop();
        int32_t stoppedAt;
        {
            std::lock_guard<std::mutex> lock(wait.mutex);
            stoppedAt = wait.count;
        }
        link.Tick();
        EXPECT_EQ(wait.count, stoppedAt + 1) << "only the hand-driven tick";

        // A period of an hour: Stop must not wait for the refresh.
        CDisplayLink slow(3600.0);
        ASSERT_TRUE(slow.Start());
        slow.Stop();
        EXPECT_FALSE(slow.IsRunning());

        ASSERT_TRUE(link.Start());
        EXPECT_TRUE(WaitForRefreshes(&wait, stoppedAt + 2));
    }
}
