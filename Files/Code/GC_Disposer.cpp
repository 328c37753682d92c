#include "Code/GC_Disposer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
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

// A first-in first-out list of the items the main thread hands on, in
// chunks: a chunk emptied goes to the list's spares and is filled again, so
// once the sizes have settled the list neither allocates nor frees. (One
// block grown by doubling would fault its fresh pages in during a single
// collector call; the lists reach tens of thousands of items.)
template <typename T>
class CChunkList {
public:
    CChunkList() = default;
    CChunkList(const CChunkList&) = delete;
    CChunkList& operator=(const CChunkList&) = delete;
    ~CChunkList()
    {
        clear();
        for (T* chunk : m_spares) delete[] chunk;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](size_t i)
    {
        const size_t at = m_head + i;
        return m_chunks[at / kItems][at % kItems];
    }
    T& front() { return (*this)[0]; }

    void push_back(const T& item)
    {
        const size_t at = m_head + m_size;
        if (at / kItems == m_chunks.size()) [[unlikely]]
            return PushToNewChunk(item);
        m_chunks[at / kItems][at % kItems] = item;
        ++m_size;
    }

    // Moves every item of `from` to the end of this list, leaving `from`
    // empty. An empty list takes the other's chunks (and gives it its
    // spares) without copying an item. Otherwise the items are appended one
    // by one, and both lists' spares, then each chunk of `from` as soon as
    // it is copied out, serve the chunks this list needs: the two together
    // hold at most one chunk more than before, and what is left over
    // becomes `from`'s spares for its next items.
    void TakeAll(CChunkList& from)
    {
        if (m_size == 0 && m_chunks.empty()) {
            m_chunks.swap(from.m_chunks);
            m_spares.swap(from.m_spares);
            std::swap(m_head, from.m_head);
            std::swap(m_size, from.m_size);
            return;
        }
        m_spares.insert(m_spares.end(), from.m_spares.begin(), from.m_spares.end());
        from.m_spares.clear();
        const size_t end = from.m_head + from.m_size;
        for (size_t c = 0; c < from.m_chunks.size(); ++c) {
            T* chunk = from.m_chunks[c];
            const size_t last = std::min(kItems, end - c * kItems);
            for (size_t i = c == 0 ? from.m_head : 0; i < last; ++i) push_back(chunk[i]);
            m_spares.push_back(chunk);
        }
        from.m_chunks.clear();
        from.m_head = 0;
        from.m_size = 0;
        from.m_spares.swap(m_spares);
    }

    // Chunks held, spares included.
    size_t ChunksHeld() const { return m_chunks.size() + m_spares.size(); }

    void pop_front()
    {
        if (--m_size == 0) return clear();
        if (++m_head < kItems) return;
        m_spares.push_back(m_chunks.front());
        m_chunks.erase(m_chunks.begin());
        m_head = 0;
    }

    void clear()
    {
        m_spares.insert(m_spares.end(), m_chunks.begin(), m_chunks.end());
        m_chunks.clear();
        m_head = 0;
        m_size = 0;
    }

private:
    static constexpr size_t kItems = 2048;

    // push_back's rare half, kept out of it so that its common path saves
    // no registers: the item begins a chunk.
    [[gnu::noinline]] void PushToNewChunk(T item)
    {
        m_chunks.push_back(TakeChunk());
        m_chunks.back()[(m_head + m_size) % kItems] = item;
        ++m_size;
    }

    T* TakeChunk()
    {
        if (m_spares.empty()) return new T[kItems];
        T* chunk = m_spares.back();
        m_spares.pop_back();
        return chunk;
    }

    std::vector<T*> m_chunks;
    std::vector<T*> m_spares;
    size_t m_head = 0;  // items of the first chunk already taken
    size_t m_size = 0;
};

// Cleared items the thread has published, taken by the main thread from
// `at` on. The thread drops the taken ones when it next publishes, so the
// list's storage (the thread's) settles at the largest pile, and the main
// thread copies out only what it merges next.
template <typename T>
struct SFinished {
    std::vector<T> items;
    size_t at = 0;

    size_t Left() const { return items.size() - at; }
};

// Everything below "TermMutex" guards, but the thread's working copies
// (taken, handBacks) belong to the thread while it clears.
struct SDisposer {
    Mutex* mutex = nullptr;
    CThread* thread = nullptr;
    std::condition_variable_any wake;
    TDisposerClear clear = nullptr;
    bool stop = false;
    // The main thread waits for the thread in GC_WaitForDisposer: a pause
    // would only stall it, so the thread cuts its pause short.
    bool hurry = false;
    // The thread holds a snapshot it has not published yet.
    bool clearing = false;
    // GC_FinishDisposerWork's working lists, kept from call to call.
    std::vector<void*> takenHere;
    CHandBackList handBacksHere;
    CChunkList<void*> queue;      // main thread only
    CChunkList<void*> requested;  // handed over by GC_RequestDispose
    int64_t requests = 0;
    int64_t handled = 0;
    SFinished<void*> finished;
    SFinished<SDisposerHandBack> finishedHandBacks;
};

// Fetches a finished item's memory ahead of its merge: the first lines of
// an object, where the fields its merge reads and writes lie, or the one
// value a hand-back names.
void FetchForMerge(void* object)
{
    const char* at = static_cast<const char*>(object);
    __builtin_prefetch(at, 1);
    __builtin_prefetch(at + 64, 1);
    __builtin_prefetch(at + 128, 1);
}

void FetchForMerge(const SDisposerHandBack& handBack)
{
    __builtin_prefetch(handBack.pointer, 1);
}

// Items fetched this far ahead of their merge.
constexpr size_t kMergeAhead = 8;

// Appends `from` to `to` and empties `from`.
template <typename TFrom, typename TTo>
void HandOver(TFrom& from, TTo& to)
{
    for (size_t i = 0; i < from.size(); ++i) to.push_back(from[i]);
    from.clear();
}

// Thread, under the lock: publishes cleared items, leaving `from` empty.
template <typename T>
void Publish(std::vector<T>& from, SFinished<T>& to)
{
    to.items.erase(to.items.begin(), to.items.begin() + std::ptrdiff_t(to.at));
    to.at = 0;
    HandOver(from, to.items);
}

// The items the main thread merges next. Main thread only.
template <typename T>
struct SWaiting {
    CChunkList<T> items;

    // Under the lock: takes from the published items what the share
    // (rounded up) of everything waiting needs; answers that share.
    size_t Take(SFinished<T>& from, int32_t share)
    {
        const size_t n = (items.size() + from.Left() + size_t(share) - 1) / size_t(share);
        while (items.size() < n) items.push_back(from.items[from.at++]);
        if (from.Left() == 0) {
            from.items.clear();
            from.at = 0;
        }
        return n;
    }

    // Calls merge on the first n items, oldest first.
    template <typename F>
    void Merge(size_t n, F&& merge)
    {
        for (size_t i = 0; i < n; ++i) {
            if (kMergeAhead < items.size()) FetchForMerge(items[kMergeAhead]);
            merge(items.front());
            items.pop_front();
        }
    }
};

// Never destroyed: a thread left waiting at process exit (a test that
// collected without resetting) would block the condition variable's
// destructor for ever.
SDisposer& s_disposer = *new SDisposer();
SWaiting<void*> s_waitingObjects;
SWaiting<SDisposerHandBack> s_waitingHandBacks;

// Clears one snapshot outside the lock (GC_FinishDisposerWork's holds it
// throughout) and publishes the result under it; `taken` and `handBacks`
// come back empty.
void ClearSnapshot(SDisposer& d, std::vector<void*>& taken, CHandBackList& handBacks, int64_t upTo)
{
    for (void* object : taken) d.clear(object, &handBacks);
    MutexScope scope(*d.mutex);
    Publish(taken, d.finished);
    Publish(handBacks.items, d.finishedHandBacks);
    d.handled = upTo;
    d.clearing = false;
    d.wake.notify_all();
}

// Waits up to `microseconds`, or until stopped or hurried.
void Pause(SDisposer& d, int64_t microseconds)
{
    if (microseconds <= 0) return;
    SLockable lock{*d.mutex};
    std::unique_lock<SLockable> held(lock);
    d.wake.wait_for(held, std::chrono::microseconds(microseconds), [&d] { return d.stop || d.hurry; });
}

int DisposerMain(CThread*)
{
    SDisposer& d = s_disposer;
    int64_t previousNote = -1;
    int64_t pause = 0;
    bool firstPause = true;
    // The thread's working lists, kept from snapshot to snapshot.
    std::vector<void*> taken;
    CHandBackList handBacks;
    for (;;) {
        int64_t upTo = 0;
        {
            SLockable lock{*d.mutex};
            std::unique_lock<SLockable> held(lock);
            d.wake.wait(held, [&d] { return d.stop || d.handled < d.requests; });
            if (d.handled >= d.requests) return 0;
            HandOver(d.requested, taken);
            upTo = d.requests;
            d.clearing = true;
        }
        const int64_t noted = Timing_Time();
        const bool paced = previousNote >= 0;
        const int64_t deadline = paced ? GC_DisposerDeadline(noted, previousNote) : 0;
        previousNote = noted;
        ClearSnapshot(d, taken, handBacks, upTo);
        if (!paced) continue;
        pause = GC_DisposerPause(deadline, Timing_Time(), pause, firstPause);
        firstPause = false;
        Pause(d, pause);
    }
}

// A whole merge with nothing left waiting from a partial one: the
// published lists are swapped for the main thread's empty ones under the
// lock and merged straight from there, item by item, with no copy.
std::vector<void*> s_mergingObjects;
std::vector<SDisposerHandBack> s_mergingHandBacks;

template <typename T>
void TakeWhole(SFinished<T>& from, std::vector<T>& to, size_t* at)
{
    to.swap(from.items);
    *at = from.at;
    from.items.clear();
    from.at = 0;
}

template <typename T, typename F>
void MergeAll(std::vector<T>& items, size_t at, F&& merge)
{
    for (size_t i = at; i < items.size(); ++i) {
        if (i + kMergeAhead < items.size()) FetchForMerge(items[i + kMergeAhead]);
        merge(items[i]);
    }
    items.clear();
}

int32_t MergeWhole(TDisposerMergeObject mergeObject, TDisposerMergeHandBack mergeHandBack)
{
    SDisposer& d = s_disposer;
    size_t objectsAt = 0;
    size_t handBacksAt = 0;
    if (d.mutex != nullptr) d.mutex->Lock();
    TakeWhole(d.finished, s_mergingObjects, &objectsAt);
    TakeWhole(d.finishedHandBacks, s_mergingHandBacks, &handBacksAt);
    if (d.mutex != nullptr) d.mutex->Unlock();
    const auto objects = int32_t(s_mergingObjects.size() - objectsAt);
    MergeAll(s_mergingObjects, objectsAt, mergeObject);
    MergeAll(s_mergingHandBacks, handBacksAt, mergeHandBack);
    return objects;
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

int32_t GC_DisposerQueueChunks()
{
    SDisposer& d = s_disposer;
    if (d.mutex != nullptr) d.mutex->Lock();
    const size_t chunks = d.queue.ChunksHeld() + d.requested.ChunksHeld();
    if (d.mutex != nullptr) d.mutex->Unlock();
    return int32_t(chunks);
}

void GC_RequestDispose()
{
    SDisposer& d = s_disposer;
    if (d.thread == nullptr || d.queue.empty()) return;
    MutexScope scope(*d.mutex);
    d.requested.TakeAll(d.queue);
    d.requests += 1;
    d.wake.notify_all();
}

void GC_WaitForDisposer()
{
    SDisposer& d = s_disposer;
    if (d.thread == nullptr) return;
    SLockable lock{*d.mutex};
    std::unique_lock<SLockable> held(lock);
    if (d.handled >= d.requests) return;
    d.hurry = true;
    d.wake.notify_all();
    d.wake.wait(held, [&d] { return d.handled >= d.requests; });
    d.hurry = false;
}

void GC_FinishDisposerWork()
{
    SDisposer& d = s_disposer;
    if (d.thread == nullptr) return;
    {
        MutexScope scope(*d.mutex);
        if (d.handled >= d.requests) return;
        if (!d.clearing) {
            HandOver(d.requested, d.takenHere);
            ClearSnapshot(d, d.takenHere, d.handBacksHere, d.requests);
            return;
        }
    }
    GC_WaitForDisposer();
}

int32_t GC_MergeDisposedObjects(TDisposerMergeObject mergeObject, TDisposerMergeHandBack mergeHandBack,
                                int32_t share)
{
    SDisposer& d = s_disposer;
    share = std::max(share, 1);
    if (share == 1 && s_waitingObjects.items.empty() && s_waitingHandBacks.items.empty())
        return MergeWhole(mergeObject, mergeHandBack);
    if (d.mutex != nullptr) d.mutex->Lock();
    const size_t objects = s_waitingObjects.Take(d.finished, share);
    const size_t handBacks = s_waitingHandBacks.Take(d.finishedHandBacks, share);
    if (d.mutex != nullptr) d.mutex->Unlock();
    s_waitingObjects.Merge(objects, mergeObject);
    s_waitingHandBacks.Merge(handBacks, mergeHandBack);
    return int32_t(objects);
}

int32_t GC_DisposedWaiting()
{
    SDisposer& d = s_disposer;
    if (d.mutex != nullptr) d.mutex->Lock();
    const size_t waiting = s_waitingObjects.items.size() + d.finished.Left();
    if (d.mutex != nullptr) d.mutex->Unlock();
    return int32_t(waiting);
}
