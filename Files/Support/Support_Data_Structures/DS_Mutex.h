// The data-structure lock "DsMutex": a recursive lock around every ds_map
// operation and around the collector's scan of the data structures. Taken
// after "HttpMutex" when both are needed.
#pragma once

// Take and release the lock; it is made on first use.
void DS_LockMutex();
void DS_UnlockMutex();

// Holds "DsMutex" for a scope, so every return path unlocks; the lock is
// recursive, so conversions nest. Maps are also built and filled on other
// threads (asynchronous events, native extensions).
struct SDsLock {
    SDsLock() { DS_LockMutex(); }
    ~SDsLock() { DS_UnlockMutex(); }
    SDsLock(const SDsLock&) = delete;
    SDsLock& operator=(const SDsLock&) = delete;
};
