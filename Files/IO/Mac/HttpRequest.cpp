/*
 * Keeps the linked list of asynchronous requests and posts ready-made events into it. Constructing
 * a record links it and gives it an id and a response map; its process callback supplies the
 * event's map and subtype, and its cleanup callback releases the user data. The destructor does
 * not unlink, so HttpRequest_Unlink has to come first.
 */
#include "IO/Mac/HttpRequest.h"

#include <cstring>

#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"

HTTP_REQ_CONTEXT* HttpRequestList = nullptr;
int32_t HttpRequestNextId = 0;

namespace {

// A posted event's user data: the map it delivers and its subtype.
struct SAsyncEventPayload {
    int32_t map;
    int32_t subtype;
};

void HttpRequest_Link(HTTP_REQ_CONTEXT* request, bool append)
{
    // No lock is taken here; the constructor holds HttpMutex around the call.
    if (!append || HttpRequestList == nullptr) {
        request->next = HttpRequestList;
        HttpRequestList = request;
        return;
    }
    HTTP_REQ_CONTEXT* tail = HttpRequestList;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = request;
}

int32_t Async_PostedEventProcess(HTTP_REQ_CONTEXT*, void* userData, int32_t* map)
{
    const SAsyncEventPayload* payload = static_cast<const SAsyncEventPayload*>(userData);
    *map = payload->map;
    return payload->subtype;
}

// The stage has destroyed the map after the event and emptied its slot, so
// destroying it here normally finds nothing.
void Async_PostedEventCleanup(HTTP_REQ_CONTEXT* request)
{
    SAsyncEventPayload* payload = static_cast<SAsyncEventPayload*>(request->userData);
    DS_MapDestroy(payload->map);
    MemoryManager_Free(payload);
    request->userData = nullptr;
}

}  // namespace

Mutex& HttpMutex_Get()
{
    static Mutex lock("HttpMutex");
    return lock;
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestUrl, int32_t bufferSize, THttpProcess processCallback,
                                   THttpCallback cleanupCallback, void* data, bool append)
    : process(processCallback), cleanup(cleanupCallback), userData(data)
{
    MutexScope httpLock(HttpMutex_Get());
    DS_LockMutex();
    if (bufferSize > 0) {
        buffer = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(bufferSize), __FILE__, __LINE__, false));
        if (buffer != nullptr) {
            std::memset(buffer, 0xFF, size_t(bufferSize));
            capacity = bufferSize;
        }
    }
    // The record is linked before its id and map are set; holding HttpMutex to the end keeps other
    // holders of that lock from seeing it half built.
    HttpRequest_Link(this, append);
    url = String_Duplicate(requestUrl);
    id = HttpRequestNextId++;
    responseMap = DS_MapCreate();
    DS_UnlockMutex();
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    MutexScope httpLock(HttpMutex_Get());
    MemoryManager_Free(buffer);
    MemoryManager_Free(url);
    DS_MapDestroy(responseMap);
}

// Because this is noexcept, a null result makes the new expression yield null without running the
// constructor, which Async_PostEvent tests for.
void* HTTP_REQ_CONTEXT::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void HTTP_REQ_CONTEXT::operator delete(void* block) noexcept { MemoryManager_Free(block); }

bool HttpRequest_Unlink(HTTP_REQ_CONTEXT* request)
{
    MutexScope httpLock(HttpMutex_Get());
    // Walking the links rather than the records lets the head be removed like any other record.
    for (HTTP_REQ_CONTEXT** link = &HttpRequestList; *link != nullptr; link = &(*link)->next) {
        if (*link != request) continue;
        *link = request->next;
        request->next = nullptr;
        return true;
    }
    return false;
}

int32_t Async_PostEvent(int32_t map, int32_t subtype)
{
    auto* payload = static_cast<SAsyncEventPayload*>(MemoryManager_Alloc(sizeof(SAsyncEventPayload), __FILE__, __LINE__, true));
    if (payload == nullptr) return -1;
    payload->map = map;
    payload->subtype = subtype;
    // Held until the status is complete and the id has been read, so no other thread under this
    // lock meets the record as pending or deletes it before the return. The constructor locks
    // again, which needs the mutex to be recursive.
    MutexScope httpLock(HttpMutex_Get());
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, Async_PostedEventProcess, Async_PostedEventCleanup, payload, true);
    if (request == nullptr) {
        // Only the payload is freed on failure; the map is left to the caller.
        MemoryManager_Free(payload);
        return -1;
    }
    request->status = kHttpStatusComplete;
    return request->id;
}
