// The collector's disposer thread: clears the contents of swept objects
// off the main thread.
//
// The main thread queues dead objects (GC_QueueDeadObject) and then asks
// for them to be cleared (GC_RequestDispose). The thread takes the queue
// as one snapshot under "TermMutex", clears each object with the clear
// function given at start, outside the lock, and hands the cleared objects
// and whatever their clearing handed back to a finished list, again under
// the lock. GC_WaitForDisposer blocks until every request made so far is
// handled; GC_MergeDisposedObjects then gives the finished objects and
// hand-backs to the main thread's merge function.
//
// The clear function runs on the thread and may free only storage that
// belongs to the object alone; anything shared with live values (strings,
// arrays, cells of a pool that only the main thread may touch) is handed
// back for release on the main thread.
//
// This unit stands on Platform alone (Mutex, CThread, Timing): objects are
// opaque pointers to it.
#pragma once

#include <cstdint>

// What a clearing hands back to the main thread: a pointer, a tag the clear
// and merge functions agree on, and a count.
struct SDisposerHandBack {
    void* pointer;
    int32_t tag;
    int32_t count;
};

// Collects hand-backs on the thread while an object is cleared.
class CDisposerHandBacks {
public:
    virtual void Add(void* pointer, int32_t tag, int32_t count) = 0;

protected:
    ~CDisposerHandBacks() = default;
};

// Thread side: clears one object.
typedef void (*TDisposerClear)(void* object, CDisposerHandBacks* handBacks);
// Main-thread side, at the merge: every cleared object in queue order, then
// every hand-back in the order given.
typedef void (*TDisposerMergeObject)(void* object);
typedef void (*TDisposerMergeHandBack)(const SDisposerHandBack& handBack);

// Creates the thread once; a second start while it runs changes nothing.
// False when no thread could start (the caller then clears on its own).
bool GC_StartDisposerThread(TDisposerClear clear);
// Lets the thread finish the requests it has, stops and joins it. Objects
// not yet merged stay for GC_MergeDisposedObjects. Nothing without a
// thread.
void GC_StopDisposerThread();
bool GC_DisposerRunning();

// Main thread.
void GC_QueueDeadObject(void* object);
int32_t GC_QueuedDeadObjects();
void GC_RequestDispose();
// Blocks until every request made so far is handled; at once without a
// thread. A thread pausing between requests (the pacing) is woken to
// handle them: the main thread never waits out a pause.
void GC_WaitForDisposer();
// As GC_WaitForDisposer, but what the thread has not started on is cleared
// here, on the calling main thread: a thread that is pausing or has not
// been scheduled since the requests holds nobody up. Only a snapshot the
// thread is clearing is waited for.
void GC_FinishDisposerWork();
// Hands finished objects and hand-backs to the merge functions and forgets
// them; answers the objects merged. With a share above 1, only that share
// (rounded up) of what is waiting in each list is merged and the rest
// waits for the next call, so the merging can be spread over several.
int32_t GC_MergeDisposedObjects(TDisposerMergeObject mergeObject, TDisposerMergeHandBack mergeHandBack,
                                int32_t share = 1);

// The thread's pause after handling a request, in microseconds: none for
// the first; after that 0.9 of the time left to the deadline, or, when that
// is no less than the previous pause, the previous pause plus 0.02 of what
// the deadline leaves beyond it; never below 0.
int64_t GC_DisposerPause(int64_t deadline, int64_t now, int64_t previousPause, bool first);
// The deadline of a request noted at `now`, the previous one noted at
// `previous`: now + min(now - previous, 40000) microseconds.
int64_t GC_DisposerDeadline(int64_t now, int64_t previous);
// Objects finished and not yet merged. Main thread.
int32_t GC_DisposedWaiting();
// Chunks of 2048 items the queue and the requests not yet taken hold,
// spares included (tests). Main thread.
int32_t GC_DisposerQueueChunks();
