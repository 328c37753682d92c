// Every lock of the runner: a recursive platform mutex. The name given to
// the constructor documents the lock at its definition and is not kept.
#pragma once

#include <pthread.h>

class Mutex {
public:
    explicit Mutex(const char* name);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits for the lock; the owning thread may lock again, and each lock
    // needs its own unlock. True when the lock was taken.
    bool Lock();
    void Unlock();

private:
    pthread_mutex_t m_mutex;
};

// Holds a Mutex for the lifetime of a scope.
class MutexScope {
public:
    explicit MutexScope(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~MutexScope() { m_mutex.Unlock(); }
    MutexScope(const MutexScope&) = delete;
    MutexScope& operator=(const MutexScope&) = delete;

private:
    Mutex& m_mutex;
};
