// The disposer thread on its own, with stand-in objects: clearing runs on
// the thread on a snapshot of the queue while the main thread keeps
// queuing and changing values the dead objects share; what a clearing
// hands back reaches the main thread with the objects; the thread starts,
// stops and starts again; its pacing follows its formula. These tests also
// build, with the disposer and the platform's threads alone, into a small
// ThreadSanitizer executable.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "Code/GC_Disposer.h"

namespace {

// A stand-in dead object: its own storage, and a counter it shares with
// live values, which only the main thread may touch.
struct SFakeObject {
    int32_t* own = nullptr;
    int32_t* shared = nullptr;
    pthread_t clearedBy{};
    bool cleared = false;
};

std::atomic<int32_t> s_clears{0};

void ClearFake(void* object, CDisposerHandBacks* handBacks)
{
    auto* fake = static_cast<SFakeObject*>(object);
    delete fake->own;
    fake->own = nullptr;
    handBacks->Add(fake->shared, 7, 1);
    fake->shared = nullptr;
    fake->clearedBy = pthread_self();
    fake->cleared = true;
    s_clears.fetch_add(1);
}

std::vector<SFakeObject*> s_merged;
std::vector<int32_t*> s_handedBack;

void MergeFake(void* object) { s_merged.push_back(static_cast<SFakeObject*>(object)); }

void MergeHandBack(const SDisposerHandBack& handBack)
{
    EXPECT_EQ(handBack.tag, 7);
    EXPECT_EQ(handBack.count, 1);
    auto* shared = static_cast<int32_t*>(handBack.pointer);
    *shared -= 1;  // released on the main thread
    s_handedBack.push_back(shared);
}

class GCDisposerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_clears = 0;
        s_merged.clear();
        s_handedBack.clear();
    }
    void TearDown() override
    {
        GC_StopDisposerThread();
        GC_MergeDisposedObjects(MergeFake, MergeHandBack);
        for (SFakeObject& fake : m_fakes) delete fake.own;
    }

    std::vector<SFakeObject> m_fakes = std::vector<SFakeObject>(5100);
    int32_t m_shared = 0;
};

}  // namespace

TEST_F(GCDisposerTest, ObjectsAreClearedOnTheThreadAndMergedOnTheMainThread)
{
    ASSERT_TRUE(GC_StartDisposerThread(ClearFake));
    EXPECT_TRUE(GC_StartDisposerThread(ClearFake)) << "a second start changes nothing";
    // Three batches; between them the main thread changes the shared value
    // the queued objects point at, as live values sharing a string would.
    for (int32_t batch = 0; batch < 3; ++batch) {
        for (int32_t i = batch * 200; i < (batch + 1) * 200; ++i) {
            m_fakes[size_t(i)].own = new int32_t(i);
            m_fakes[size_t(i)].shared = &m_shared;
            ++m_shared;
            GC_QueueDeadObject(&m_fakes[size_t(i)]);
        }
        EXPECT_EQ(GC_QueuedDeadObjects(), 200);
        GC_RequestDispose();
        EXPECT_EQ(GC_QueuedDeadObjects(), 0);
        m_shared += 1000;  // the main thread goes on using what it shares
        m_shared -= 1000;
    }
    GC_WaitForDisposer();
    EXPECT_EQ(s_clears.load(), 600);
    EXPECT_EQ(GC_MergeDisposedObjects(MergeFake, MergeHandBack), 600);
    EXPECT_EQ(m_shared, 0) << "every hand-back released once, on the main thread";
    ASSERT_EQ(s_merged.size(), 600u);
    for (size_t i = 0; i < s_merged.size(); ++i) {
        EXPECT_EQ(s_merged[i], &m_fakes[i]) << "merged in queue order";
        EXPECT_TRUE(m_fakes[i].cleared);
        EXPECT_FALSE(pthread_equal(m_fakes[i].clearedBy, pthread_self())) << "cleared on the thread";
    }
    EXPECT_EQ(GC_MergeDisposedObjects(MergeFake, MergeHandBack), 0);
}

// Finishing the work clears whatever the thread has not started on where
// it is called, and waits only for what the thread holds: through batches
// requested back to back, every object is cleared once (on one thread or
// the other), merged in queue order, and its hand-back released once.
TEST_F(GCDisposerTest, FinishingTheWorkLeavesNothingPendingWhoeverClearedIt)
{
    ASSERT_TRUE(GC_StartDisposerThread(ClearFake));
    size_t queued = 0;
    for (size_t batch : {size_t(1), size_t(300), size_t(2501), size_t(0), size_t(2200)}) {
        for (size_t end = queued + batch; queued < end; ++queued) {
            m_fakes[queued].own = new int32_t(int32_t(queued));
            m_fakes[queued].shared = &m_shared;
            ++m_shared;
            GC_QueueDeadObject(&m_fakes[queued]);
        }
        GC_RequestDispose();
        if (batch % 2 == 0) continue;  // more requests before the next finish
        GC_FinishDisposerWork();
        EXPECT_EQ(s_clears.load(), int32_t(queued));
        GC_MergeDisposedObjects(MergeFake, MergeHandBack);
        EXPECT_EQ(s_merged.size(), queued) << "nothing left pending";
    }
    GC_FinishDisposerWork();
    GC_MergeDisposedObjects(MergeFake, MergeHandBack);
    EXPECT_EQ(s_clears.load(), int32_t(queued));
    EXPECT_EQ(m_shared, 0);
    ASSERT_EQ(s_merged.size(), queued);
    for (size_t i = 0; i < queued; ++i) {
        ASSERT_EQ(s_merged[i], &m_fakes[i]) << "merged in queue order";
        EXPECT_TRUE(m_fakes[i].cleared);
        EXPECT_EQ(m_fakes[i].own, nullptr);
    }
}

TEST_F(GCDisposerTest, TheThreadStartsStopsAndStartsAgain)
{
    for (int32_t run = 0; run < 3; ++run) {
        ASSERT_TRUE(GC_StartDisposerThread(ClearFake));
        EXPECT_TRUE(GC_DisposerRunning());
        m_fakes[size_t(run)].own = new int32_t(run);
        m_fakes[size_t(run)].shared = &m_shared;
        ++m_shared;
        GC_QueueDeadObject(&m_fakes[size_t(run)]);
        GC_RequestDispose();
        // Stopping lets the thread finish what it was asked for.
        GC_StopDisposerThread();
        EXPECT_FALSE(GC_DisposerRunning());
        EXPECT_EQ(GC_MergeDisposedObjects(MergeFake, MergeHandBack), 1);
        EXPECT_TRUE(m_fakes[size_t(run)].cleared);
    }
    EXPECT_EQ(m_shared, 0);
    // Without a thread nothing is asked of it and waiting returns at once.
    GC_QueueDeadObject(&m_fakes[10]);
    GC_RequestDispose();
    GC_WaitForDisposer();
    EXPECT_EQ(GC_QueuedDeadObjects(), 1);
    ASSERT_TRUE(GC_StartDisposerThread(ClearFake));
    m_fakes[10].shared = &m_shared;
    ++m_shared;
    GC_RequestDispose();
    GC_WaitForDisposer();
    EXPECT_EQ(GC_MergeDisposedObjects(MergeFake, MergeHandBack), 1);
}

// The incremental collector merges a share a call: each call takes the
// share (rounded up) of everything finished, whether the main thread has
// started on it or the thread published it since, and the order stays the
// queue's through batches larger than the lists' blocks.
TEST_F(GCDisposerTest, MergingByShareTakesItsPartOfAllThatWaitsInQueueOrder)
{
    ASSERT_TRUE(GC_StartDisposerThread(ClearFake));
    size_t queued = 0;
    auto request = [&](size_t n) {
        for (size_t end = queued + n; queued < end; ++queued) {
            m_fakes[queued].shared = &m_shared;
            ++m_shared;
            GC_QueueDeadObject(&m_fakes[queued]);
        }
        GC_RequestDispose();
        GC_WaitForDisposer();
    };
    struct SStep {
        size_t requested;  // queued and cleared before the call
        int32_t share;
        int32_t merged;
    };
    const SStep steps[] = {
        {600, 4, 150},   // a quarter of 600
        {0, 4, 113},     // a quarter of the 450 left, rounded up
        {4500, 3, 1613}, // a third of the 337 left and 4500 new
        {0, 1, 3224},    // the rest
        {0, 2, 0},
    };
    size_t total = 0;
    for (const SStep& step : steps) {
        request(step.requested);
        EXPECT_EQ(GC_MergeDisposedObjects(MergeFake, MergeHandBack, step.share), step.merged) << total;
        total += size_t(step.merged);
        ASSERT_EQ(s_merged.size(), total);
        EXPECT_EQ(s_handedBack.size(), total) << "hand-backs by the same share";
    }
    EXPECT_EQ(total, queued);
    EXPECT_EQ(m_shared, 0);
    for (size_t i = 0; i < s_merged.size(); ++i) ASSERT_EQ(s_merged[i], &m_fakes[i]) << "merged in queue order";
}

TEST(GCDisposerPacing, PausesFollowTheDeadlines)
{
    const struct {
        int64_t deadline, now, previous;
        bool first;
        int64_t pause;
    } cases[] = {
        {50000, 10000, 0, true, 0},          // none the first time
        {50000, 10000, 0, false, 800},       // 0.9 x 40000 >= 0: 0.02 x 40000
        {50000, 10000, 40000, false, 36000}, // 0.9 x 40000 below the previous pause
        {50000, 10000, 1000, false, 1780},   // 0.02 x 39000 + 1000
        {10000, 20000, 0, false, 0},         // past the deadline
    };
    for (const auto& c : cases)
        EXPECT_EQ(GC_DisposerPause(c.deadline, c.now, c.previous, c.first), c.pause) << c.deadline << " " << c.now;
    EXPECT_EQ(GC_DisposerDeadline(100000, 90000), 110000);
    EXPECT_EQ(GC_DisposerDeadline(100000, 0), 140000) << "at most 40 ms ahead";
}

// Requests made while the thread has not taken the last one are appended to
// it; the chunks the two lists hold settle at what the largest pile needs
// (here at most 5,100 items, three chunks, waiting at once) instead of
// growing frame by frame.
TEST_F(GCDisposerTest, QueueChunksStayBoundedWhileRequestsPileUp)
{
    ASSERT_TRUE(GC_StartDisposerThread(ClearFake));
    int32_t most = 0;
    for (int32_t frame = 0; frame < 200; ++frame) {
        size_t queued = 0;
        for (size_t part : {size_t(2500), size_t(2600)}) {
            for (size_t end = queued + part; queued < end; ++queued) {
                m_fakes[queued].shared = &m_shared;
                ++m_shared;
                GC_QueueDeadObject(&m_fakes[queued]);
            }
            GC_RequestDispose();
        }
        GC_FinishDisposerWork();
        ASSERT_EQ(GC_MergeDisposedObjects(MergeFake, MergeHandBack), int32_t(queued)) << frame;
        most = std::max(most, GC_DisposerQueueChunks());
    }
    EXPECT_EQ(m_shared, 0);
    EXPECT_LE(most, 8);
}
