#include "Code/GC_Disposer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <utility>
#include <vector>

#include "Platform/Mutex.h"
#include "Platform/Thread.h"
#include "Platform/Timing.h"

namespace {

constexpr int64_t kDeadlineLimit = 40000;

// The engine's recursive mutex as a lockable for the condition variable;
// it is only ever held once around a wait.
struct SLockable {
    Mutex& mutex;
    void lock() { mutex.Lock(); }
    void unlock() { mutex.Unlock(); }
};

class CHandBackList final : public CDisposerHandBacks {
public:
    void Add(void* pointer, int32_t tag, int32_t count) override { items.push_back({pointer, tag, count}); }
    std::vector<SDisposerHandBack> items;
};

// Everything below "TermMutex" guards, but the thread's working copies
// (taken, handBacks) belong to the thread while it clears.
struct SDisposer {
    Mutex* mutex = nullptr;
    CThread* thread = nullptr;
    std::condition_variable_any wake;
    TDisposerClear clear = nullptr;
    bool stop = false;
    std::vector<void*> queue;      // main thread only
    std::vector<void*> requested;  // handed over by GC_RequestDispose
    int64_t requests = 0;
    int64_t handled = 0;
    std::vector<void*> finished;
    std::vector<SDisposerHandBack> finishedHandBacks;
};

// Never destroyed: a thread left waiting at process exit (a test that
// collected without resetting) would block the condition variable's
// destructor for ever.
SDisposer& s_disposer = *new SDisposer();

// Clears one snapshot outside the lock and publishes the result under it.
void ClearSnapshot(SDisposer& d, std::vector<void*>& taken, int64_t upTo)
{
    CHandBackList handBacks;
    for (void* object : taken) d.clear(object, &handBacks);
    MutexScope scope(*d.mutex);
    d.finished.insert(d.finished.end(), taken.begin(), taken.end());
    d.finishedHandBacks.insert(d.finishedHandBacks.end(), handBacks.items.begin(), handBacks.items.end());
    d.handled = upTo;
    d.wake.notify_all();
}

// Waits up to `microseconds`, or until stopped.
void Pause(SDisposer& d, int64_t microseconds)
{
    if (microseconds <= 0) return;
    SLockable lock{*d.mutex};
    std::unique_lock<SLockable> held(lock);
    d.wake.wait_for(held, std::chrono::microseconds(microseconds), [&d] { return d.stop; });
}

int DisposerMain(CThread*)
{
    SDisposer& d = s_disposer;
    int64_t previousNote = -1;
    int64_t pause = 0;
    bool firstPause = true;
    for (;;) {
        std::vector<void*> taken;
        int64_t upTo = 0;
        {
            SLockable lock{*d.mutex};
            std::unique_lock<SLockable> held(lock);
            d.wake.wait(held, [&d] { return d.stop || d.handled < d.requests; });
            if (d.handled >= d.requests) return 0;
            taken.swap(d.requested);
            upTo = d.requests;
        }
        const int64_t noted = Timing_Time();
        const bool paced = previousNote >= 0;
        const int64_t deadline = paced ? GC_DisposerDeadline(noted, previousNote) : 0;
        previousNote = noted;
        ClearSnapshot(d, taken, upTo);
        if (!paced) continue;
        pause = GC_DisposerPause(deadline, Timing_Time(), pause, firstPause);
        firstPause = false;
        Pause(d, pause);
    }
}

}  // namespace

int64_t GC_DisposerDeadline(int64_t now, int64_t previous)
{
    return now + std::min(now - previous, kDeadlineLimit);
}

int64_t GC_DisposerPause(int64_t deadline, int64_t now, int64_t previousPause, bool first)
{
    if (first) return 0;
    double x = double(deadline - now) * 0.9;
    if (x >= double(previousPause)) x = double(deadline - now - previousPause) * 0.02 + double(previousPause);
    return std::max(int64_t(std::llround(x)), int64_t(0));
}

bool GC_StartDisposerThread(TDisposerClear clear)
{
    SDisposer& d = s_disposer;
    if (d.thread != nullptr) return true;
    d.mutex = new Mutex("TermMutex");
    d.thread = new CThread();
    d.clear = clear;
    d.stop = false;
    if (d.thread->Start(DisposerMain, nullptr)) return true;
    delete d.thread;
    delete d.mutex;
    d.thread = nullptr;
    d.mutex = nullptr;
    return false;
}

void GC_StopDisposerThread()
{
    SDisposer& d = s_disposer;
    if (d.thread == nullptr) return;
    GC_WaitForDisposer();
    {
        MutexScope scope(*d.mutex);
        d.stop = true;
        d.wake.notify_all();
    }
    d.thread->Join();
    delete d.thread;
    d.thread = nullptr;
    // The finished lists stay for the merge; no thread touches them now.
    delete d.mutex;
    d.mutex = nullptr;
}

bool GC_DisposerRunning()
{
    return s_disposer.thread != nullptr;
}

void GC_QueueDeadObject(void* object)
{
    s_disposer.queue.push_back(object);
}

int32_t GC_QueuedDeadObjects()
{
    return int32_t(s_disposer.queue.size());
}

void GC_RequestDispose()
{
    SDisposer& d = s_disposer;
    if (d.thread == nullptr || d.queue.empty()) return;
    MutexScope scope(*d.mutex);
    d.requested.insert(d.requested.end(), d.queue.begin(), d.queue.end());
    d.queue.clear();
    d.requests += 1;
    d.wake.notify_all();
}

void GC_WaitForDisposer()
{
    SDisposer& d = s_disposer;
    if (d.thread == nullptr) return;
    SLockable lock{*d.mutex};
    std::unique_lock<SLockable> held(lock);
    d.wake.wait(held, [&d] { return d.handled >= d.requests; });
}

int32_t GC_MergeDisposedObjects(TDisposerMergeObject mergeObject, TDisposerMergeHandBack mergeHandBack)
{
    SDisposer& d = s_disposer;
    std::vector<void*> objects;
    std::vector<SDisposerHandBack> handBacks;
    if (d.mutex != nullptr) d.mutex->Lock();
    objects.swap(d.finished);
    handBacks.swap(d.finishedHandBacks);
    if (d.mutex != nullptr) d.mutex->Unlock();
    for (void* object : objects) mergeObject(object);
    for (const SDisposerHandBack& handBack : handBacks) mergeHandBack(handBack);
    return int32_t(objects.size());
}
