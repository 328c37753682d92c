/*
 * Wraps a POSIX thread whose entry receives the CThread itself, so the object must outlive the
 * running worker.
 */
#include "Platform/Thread.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

bool CThread::Start(ThreadEntry entry, void* userData)
{
    m_userData = userData;
    m_entry = entry;
    // Set before creation, because a worker that finished at once could otherwise clear the flag
    // before it was set and leave it true.
    m_running.store(true, std::memory_order_release);
    m_errorCode = pthread_create(&m_handle, nullptr, &CThread::ThreadMain, this);
    m_started = m_errorCode == 0;
    if (!m_started) m_running.store(false, std::memory_order_release);
    return m_started;
}

void* CThread::ThreadMain(void* self)
{
    CThread* thread = static_cast<CThread*>(self);
    intptr_t result = thread->m_entry(thread);
    thread->m_running.store(false, std::memory_order_release);
    return reinterpret_cast<void*>(result);
}

int CThread::Join()
{
    if (!m_started) return ESRCH;
    // Cleared first, so a second Join answers ESRCH instead of joining the same handle twice.
    m_started = false;
    return pthread_join(m_handle, nullptr);
}

timespec Thread_SleepRequest(int64_t milliseconds)
{
    timespec request;
    // 1500 ms becomes 1 second and 500,000,000 nanoseconds.
    request.tv_sec = time_t(milliseconds / 1000);
    request.tv_nsec = long((milliseconds % 1000) * 1000000);
    return request;
}

void Thread_SleepMs(int64_t milliseconds)
{
    if (milliseconds <= 0) return;
    // nanosleep resumes after signals until the whole time is up.
    timespec request = Thread_SleepRequest(milliseconds);
    timespec remaining;
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}
