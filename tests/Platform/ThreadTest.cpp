/*
 * These tests cover a recursive mutex, the life of a thread from Start to Join, and the conversion
 * of milliseconds to a timespec. Thread bodies are lambdas without captures, so they reach the
 * test's locals through the user data pointer, and Join must come before those locals are read or
 * go away.
 */
#include <gtest/gtest.h>

#include "Platform/Mutex.h"
#include "Platform/Thread.h"

TEST(Mutex, RecursiveLockReleasedByMatchingUnlocks)
{
    Mutex m("TestMutex");
    ASSERT_TRUE(m.Lock());
    ASSERT_TRUE(m.Lock());
    m.Unlock();
    m.Unlock();

    // Released: another thread takes it (a leftover hold would hang here).
    CThread other;
    ASSERT_TRUE(other.Start([](CThread* t) -> int {
        Mutex* mutex = static_cast<Mutex*>(t->UserData());
        bool got = mutex->Lock();
        mutex->Unlock();
        return got ? 0 : 1;
    }, &m));
    EXPECT_EQ(other.Join(), 0);
}

TEST(Thread, RunningFlagClearsBeforeJoinReturns)
{
    CThread thread;
    int value = 0;
    ASSERT_TRUE(thread.Start([](CThread* t) -> int {
        *static_cast<int*>(t->UserData()) = 42;
        // The 7 shows up in neither Join's result nor ErrorCode; both are expected to be 0.
        return 7;
    }, &value));
    EXPECT_EQ(thread.Join(), 0);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(value, 42);
    EXPECT_EQ(thread.ErrorCode(), 0);
    // A second join has no thread to wait for.
    EXPECT_NE(thread.Join(), 0);
}

TEST(Thread, SleepRequestSplitsSecondsWithoutOverflow)
{
    struct Case {
        int64_t ms;
        time_t sec;
        long nsec;
    };
    // 2148 ms is 2148000000 ns, just past a signed 32-bit range, and 4294968 ms is 4294968000 us,
    // just past an unsigned one.
    const Case cases[] = {
        {1, 0, 1000000},       {999, 0, 999000000}, {1000, 1, 0},
        {2148, 2, 148000000},  {4294968, 4294, 968000000},
    };
    for (const Case& c : cases) {
        timespec r = Thread_SleepRequest(c.ms);
        EXPECT_EQ(r.tv_sec, c.sec) << c.ms;
        EXPECT_EQ(r.tv_nsec, c.nsec) << c.ms;
    }
    Thread_SleepMs(0);
    Thread_SleepMs(-5);
}
