#include "Run/Run_Async.h"

#include "Async/HttpRequest.h"
#include "Base/Instance.h"
#include "Networking/ScriptCallQueue.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Room/Room_Events.h"
#include "Run/Run_Step.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"

namespace {

void (*s_pollers[kAsyncMaxPollers])() = {};
int32_t s_pollerCount = 0;

constexpr int32_t kAsyncHttpSubtype = 62;
constexpr int32_t kProgressStatus = 1;
// Passes over the request list one stage makes at most.
constexpr int32_t kAsyncMaxPasses = 64;

// The asynchronous subtypes this stage performs; the others (65, 66, 68)
// belong to other stages.
constexpr bool kPerformedSubtypes[] = {
    true,  true,  true,  true,  true,   // 60 - 64
    false, false, true,  false,         // 65 - 68
    true,  true,  true,  true,  true,  true,  true,  // 69 - 75
};
constexpr int32_t kPerformedCount = int32_t(sizeof kPerformedSubtypes / sizeof kPerformedSubtypes[0]);

// One event to perform: a finished request already out of the list, or the
// progress map of a request still receiving.
struct SAsyncReport {
    HTTP_REQ_CONTEXT* finished;
    int32_t progressMap;
};

struct SAsyncReports {
    SAsyncReport* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    SAsyncReports() = default;
    ~SAsyncReports() { MemoryManager_Free(items); }
    SAsyncReports(const SAsyncReports&) = delete;
    SAsyncReports& operator=(const SAsyncReports&) = delete;

    bool Add(SAsyncReport report)
    {
        if (count == capacity) {
            const int32_t grown = capacity == 0 ? 8 : capacity * 2;
            void* block = MemoryManager_Realloc(items, uint64_t(grown) * sizeof(SAsyncReport), __FILE__, __LINE__);
            if (block == nullptr) return false;
            items = static_cast<SAsyncReport*>(block);
            capacity = grown;
        }
        items[count++] = report;
        return true;
    }
};

// One active request of the walk: its per-pass callback runs; a finished
// request is noted (true: it must leave the list), a receiving one with a
// process callback gets a progress map when progress is asked for. A
// request that cannot be noted for lack of memory stays as it is for the
// next frame.
bool Async_NoteRequest(HTTP_REQ_CONTEXT* request, SAsyncReports* reports, bool withProgress)
{
    if (request->perFrame != nullptr) request->perFrame(request);
    if (request->status == kHttpStatusComplete) return reports->Add({request, -1});
    if (withProgress && request->status == kHttpStatusReceiving && request->process != nullptr) {
        const int32_t map = Async_BuildProgressMap(request);
        if (!reports->Add({nullptr, map})) DS_MapDestroy(map);
    }
    return false;
}

// Under "HttpMutex" and then "DsMutex", released in reverse order: the
// reports of the active requests in list order, the finished ones taken
// out of the list. No game code runs here.
void Async_TakeReports(SAsyncReports* reports, bool withProgress)
{
    MutexScope httpLock(HttpMutex_Get());
    DS_LockMutex();
    HTTP_REQ_CONTEXT** link = &HttpRequestList;
    while (*link != nullptr) {
        HTTP_REQ_CONTEXT* request = *link;
        if (request->active != 0 && Async_NoteRequest(request, reports, withProgress)) {
            *link = request->next;
            request->next = nullptr;
        } else {
            link = &request->next;
        }
    }
    DS_UnlockMutex();
}

// After an event: its map is destroyed and async_load reads -1 again.
void Async_EndEvent()
{
    if (Async_LoadMap >= 0) DS_MapDestroy(Async_LoadMap);
    Async_LoadMap = -1;
}

// The request is out of the list, so no other thread reaches it any more.
void Async_ReportFinished(HTTP_REQ_CONTEXT* request)
{
    Async_LoadMap = -1;
    if (request->process != nullptr) Event_PerformAsync(request->process(request, request->userData, &Async_LoadMap));
    Async_EndEvent();
    if (request->cleanup != nullptr) request->cleanup(request);
    delete request;
}

void Async_ReportProgress(int32_t map)
{
    Async_LoadMap = map;
    Event_PerformAsync(kAsyncHttpSubtype);
    Async_EndEvent();
}

void Async_PerformOn(CInstance* instance, void* context)
{
    Event_PerformObject(instance, instance, instance->object_index, EVENT_OTHER, *static_cast<const int32_t*>(context));
}

}  // namespace

// Progress events are taken once a frame. Requests that finish while the
// events run (on another thread, or posted by a handler) are taken by a
// further pass, so a request finished before the stage ends is reported in
// it; the passes are bounded, so handlers that post a new request from
// every event cannot hold the frame forever (what is left waits for the
// next frame).
void HandleAsyncEvents()
{
    ScriptCallQueue_RunPending();
    for (int32_t i = 0; i < s_pollerCount; ++i) s_pollers[i]();
    for (int32_t pass = 0; pass < kAsyncMaxPasses; ++pass) {
        SAsyncReports reports;
        Async_TakeReports(&reports, pass == 0);
        bool anyFinished = false;
        for (int32_t i = 0; i < reports.count; ++i) {
            const SAsyncReport& report = reports.items[i];
            anyFinished |= report.finished != nullptr;
            if (report.finished != nullptr)
                Async_ReportFinished(report.finished);
            else
                Async_ReportProgress(report.progressMap);
        }
        if (!anyFinished) return;
    }
}

void Run_AddAsyncPoller(void (*poll)())
{
    if (poll == nullptr || s_pollerCount == kAsyncMaxPollers) return;
    for (int32_t i = 0; i < s_pollerCount; ++i)
        if (s_pollers[i] == poll) return;
    s_pollers[s_pollerCount++] = poll;
}

void Event_PerformAsync(int32_t subtype)
{
    const int32_t slot = subtype - EVENT_OTHER_FIRST_ASYNC;
    if (slot < 0 || slot >= kPerformedCount || !kPerformedSubtypes[slot]) return;
    Run_ForEachEventListInstance(EVENT_OTHER, subtype, Async_PerformOn, &subtype);
}

int32_t Async_BuildProgressMap(const HTTP_REQ_CONTEXT* request)
{
    return DS_MapCreateFromPairs(5, "id", double(request->id), static_cast<const char*>(nullptr), "status", double(kProgressStatus),
                                 static_cast<const char*>(nullptr), "url", 0.0, request->url != nullptr ? request->url : "",
                                 "contentLength", double(request->contentLength), static_cast<const char*>(nullptr),
                                 "sizeDownloaded", double(request->received), static_cast<const char*>(nullptr));
}
