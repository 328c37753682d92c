#include "Code/GC_Disposer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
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

// Finished work the main thread has taken but not merged yet: the lists
// as the thread finished them, merged from the front. Main thread only.
template <typename T>
struct SWaiting {
    std::deque<std::vector<T>> batches;
    size_t at = 0;  // merged items of the front batch
    size_t count = 0;
    // A merged batch's storage, handed back to the thread by the next Take:
    // the lists go round between the threads instead of being freed and
    // made again (large blocks that come from, and go back to, the system).
    std::vector<T> spare;

    // Takes the newly finished items, leaving `from` empty.
    void Take(std::vector<T>& from)
    {
        if (from.empty()) return;
        count += from.size();
        batches.emplace_back();
        batches.back().swap(from);
        from.swap(spare);
    }

    // Calls merge on the share (rounded up) of the waiting items, oldest
    // first; answers how many.
    template <typename F>
    int32_t Merge(int32_t share, F&& merge)
    {
        const size_t n = (count + size_t(share) - 1) / size_t(share);
        for (size_t left = n; left > 0;) {
            std::vector<T>& front = batches.front();
            const size_t take = std::min(left, front.size() - at);
            for (size_t i = 0; i < take; ++i) merge(front[at + i]);
            at += take;
            left -= take;
            if (at < front.size()) continue;
            if (front.capacity() > spare.capacity()) {
                front.clear();
                spare.swap(front);
            }
            batches.pop_front();
            at = 0;
        }
        count -= n;
        return int32_t(n);
    }
};

// Never destroyed: a thread left waiting at process exit (a test that
// collected without resetting) would block the condition variable's
// destructor for ever.
SDisposer& s_disposer = *new SDisposer();
SWaiting<void*> s_waitingObjects;
SWaiting<SDisposerHandBack> s_waitingHandBacks;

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
    // The last snapshot's storage goes back as the next request list.
    std::vector<void*> taken;
    for (;;) {
        int64_t upTo = 0;
        {
            SLockable lock{*d.mutex};
            std::unique_lock<SLockable> held(lock);
            d.wake.wait(held, [&d] { return d.stop || d.handled < d.requests; });
            if (d.handled >= d.requests) return 0;
            taken.clear();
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

int32_t GC_MergeDisposedObjects(TDisposerMergeObject mergeObject, TDisposerMergeHandBack mergeHandBack,
                                int32_t share)
{
    SDisposer& d = s_disposer;
    if (d.mutex != nullptr) d.mutex->Lock();
    s_waitingObjects.Take(d.finished);
    s_waitingHandBacks.Take(d.finishedHandBacks);
    if (d.mutex != nullptr) d.mutex->Unlock();
    share = std::max(share, 1);
    const int32_t merged = s_waitingObjects.Merge(share, mergeObject);
    s_waitingHandBacks.Merge(share, mergeHandBack);
    return merged;
}
