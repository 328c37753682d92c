// Worker threads (audio mixing, audio-group loading, streaming, the
// collector) start through CThread; their loops sleep with Thread_SleepMs.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <ctime>

class CThread;
typedef int (*ThreadEntry)(CThread* thread);

class CThread {
public:
    CThread() = default;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts a platform thread running the entry with this object. The
    // running flag is set before the thread exists and cleared by the thread
    // when the entry returns. False (flag clear) when no thread could start.
    bool Start(ThreadEntry entry, void* userData);

    // Waits for the thread to end; answers the platform's result (0 when
    // the thread was joined).
    int Join();

    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    void* UserData() const { return m_userData; }
    int32_t ErrorCode() const { return m_errorCode; }

private:
    static void* ThreadMain(void* self);

    pthread_t m_handle{};
    int32_t m_errorCode = 0;
    // Written by the worker when its entry returns, read by other threads.
    std::atomic<bool> m_running{false};
    void* m_userData = nullptr;
    ThreadEntry m_entry = nullptr;
    bool m_started = false;
};

// The sleep request for a delay: whole seconds and the remaining
// nanoseconds, split in 64-bit arithmetic so every delay is valid.
timespec Thread_SleepRequest(int64_t milliseconds);

// Sleeps the calling thread for the given milliseconds; 0 or below returns
// at once.
void Thread_SleepMs(int64_t milliseconds);
