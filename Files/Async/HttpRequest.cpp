/*
 * Keeps asynchronous work as records in one linked list and carries each from creation to
 * completion. A transfer links a pending record, then hands its id to an installed bridge; the
 * result comes back under that id and is written into the record. A posted event skips the
 * transfer, its record being marked complete as soon as it is made. Either way the record then
 * waits in the list, with the callbacks that deliver its event and release its user data, until it
 * is unlinked. HttpMutex guards the list and is taken before the data-structure mutex.
 */
#include "Async/HttpRequest.h"

#include <cstring>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

HTTP_REQ_CONTEXT* HttpRequestList = nullptr;
int32_t HttpRequestNextId = 0;

namespace {

// Runs with HttpMutex held by the constructor. An empty list takes the head path even for append,
// so the tail walk has at least one record to start from.
void HttpRequest_Link(HTTP_REQ_CONTEXT* request, bool append)
{
    if (!append || HttpRequestList == nullptr) {
        request->next = HttpRequestList;
        HttpRequestList = request;
        return;
    }
    HTTP_REQ_CONTEXT* tail = HttpRequestList;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = request;
}

// A zero-terminated memory-manager copy of length bytes; null without
// memory.
char* DuplicateSpan(const char* start, size_t length)
{
    // The extra byte holds the terminator, so a length of 0 gives an empty string, not null.
    auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    memcpy(copy, start, length);
    copy[length] = 0;
    return copy;
}

}  // namespace

Mutex& HttpMutex_Get()
{
    // A function-local static is built once even when two threads make the first call together.
    static Mutex lock("HttpMutex");
    return lock;
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestUrl, int32_t bufferSize, THttpProcess processCallback,
                                   THttpCallback cleanupCallback, void* data, bool append)
    : process(processCallback), cleanup(cleanupCallback), userData(data)
{
    // Both locks last until the constructor ends. The record is linked before its url, id and
    // response map are set, so releasing earlier would show other threads a half-built record.
    MutexScope httpLock(HttpMutex_Get());
    DS_LockMutex();
    if (bufferSize > 0) {
        buffer = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(bufferSize), __FILE__, __LINE__, false));
        // Without memory the record is still made, with a null buffer and capacity 0;
        // HttpRequest_TakeData tries again when data arrives.
        if (buffer != nullptr) {
            std::memset(buffer, 0xFF, size_t(bufferSize));
            capacity = bufferSize;
        }
    }
    HttpRequest_Link(this, append);
    url = String_Duplicate(requestUrl);
    // The first id is 0, so 0 is a valid request and callers must test for a negative value to
    // detect failure.
    id = HttpRequestNextId++;
    responseMap = DS_MapCreate();
    DS_UnlockMutex();
}

// The user data is not released here; that is the cleanup callback's work, which has to run before
// the delete.
HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    MutexScope httpLock(HttpMutex_Get());
    MemoryManager_Free(buffer);
    MemoryManager_Free(url);
    DS_MapDestroy(responseMap);
}

// Being noexcept, a null result makes the new expression skip the constructor and yield null,
// which the checks in Async_Post and HttpRequest_Start rely on.
void* HTTP_REQ_CONTEXT::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void HTTP_REQ_CONTEXT::operator delete(void* block) noexcept { MemoryManager_Free(block); }

void HTTP_REQ_CONTEXT::ParseResponseHeaders(const char* headerText)
{
    if (headerText == nullptr) return;
    DS_LockMutex();
    for (const char* line = headerText; *line != 0;) {
        const size_t length = strcspn(line, "\r\n");
        // The search is bounded by the line's length, so a separator in a later line cannot match.
        // For "Host: a" the length is 7 and the separator is at 4, giving a key of 4 characters
        // and a value of 7 - 6 = 1.
        const char* separator = static_cast<const char*>(memmem(line, length, ": ", 2));
        if (separator != nullptr) {
            char* key = DuplicateSpan(line, size_t(separator - line));
            char* value = DuplicateSpan(separator + 2, length - size_t(separator + 2 - line));
            if (key != nullptr && value != nullptr) DS_MapAddString(responseMap, key, value);
            MemoryManager_Free(key);
            MemoryManager_Free(value);
        }
        line += length;
        // Skips the whole run of line ends, so CR LF pairs and blank lines never come up as lines
        // of their own.
        line += strspn(line, "\r\n");
    }
    DS_UnlockMutex();
}

bool HttpRequest_Unlink(HTTP_REQ_CONTEXT* request)
{
    MutexScope httpLock(HttpMutex_Get());
    // Walks the links rather than the records, so the head and a middle record are removed the
    // same way. The pointer passed in is only compared until it matches; the record is not
    // deleted.
    for (HTTP_REQ_CONTEXT** link = &HttpRequestList; *link != nullptr; link = &(*link)->next) {
        if (*link != request) continue;
        *link = request->next;
        request->next = nullptr;
        return true;
    }
    return false;
}

void HttpRequest_Reset()
{
    for (;;) {
        HTTP_REQ_CONTEXT* request;
        {
            // The lock covers only taking the head off, so cleanup runs without this scope's hold
            // on it. Reading the head afresh each pass also drains records that a cleanup adds.
            MutexScope lock(HttpMutex_Get());
            request = HttpRequestList;
            if (request == nullptr) return;
            HttpRequestList = request->next;
            request->next = nullptr;
        }
        if (request->cleanup != nullptr) request->cleanup(request);
        delete request;
    }
}

// ======================================================== posted events

namespace {

int32_t Async_Post(int32_t map, int32_t subtype, int32_t buffer, IBuffer* heldBuffer)
{
    auto* payload = static_cast<AsyncEventPayload*>(MemoryManager_Alloc(sizeof(AsyncEventPayload), __FILE__, __LINE__, true));
    if (payload == nullptr) return -1;
    *payload = {map, subtype, buffer, heldBuffer};
    // Held across construction and the status change, so no other thread under the mutex sees the
    // record pending, and the id is read before the record can be taken away. The constructor
    // locks again, which needs a recursive mutex.
    MutexScope httpLock(HttpMutex_Get());
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, Async_PostedEventProcess, Async_PostedEventCleanup, payload, true);
    if (request == nullptr) {
        MemoryManager_Free(payload);
        return -1;
    }
    request->status = kHttpStatusComplete;
    return request->id;
}

}  // namespace

int32_t Async_PostEvent(int32_t map, int32_t subtype) { return Async_Post(map, subtype, -1, nullptr); }

// The use taken here keeps buffer_delete off the buffer while game code
// may still read it through the event's map; the cleanup gives it back.
int32_t Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype)
{
    IBuffer* held = Buffer_GetByIndex(buffer);
    if (held == nullptr) {
        ErrorConsole->Output("Async_PostEventWithBuffer: there is no buffer %d to deliver\n", buffer);
        return -1;
    }
    // Taken before posting because the record's cleanup gives it back; when no record was made, it
    // is undone below.
    held->useCount += 1;
    const int32_t id = Async_Post(map, subtype, buffer, held);
    if (id < 0) held->useCount -= 1;
    return id;
}

int32_t Async_PostedEventProcess(HTTP_REQ_CONTEXT*, void* userData, int32_t* map)
{
    // Only reads the payload, since the cleanup still needs its map and buffer.
    const AsyncEventPayload* payload = static_cast<const AsyncEventPayload*>(userData);
    *map = payload->map;
    return payload->event;
}

// The stage has destroyed the map after the event and emptied its slot, so
// destroying it here normally finds nothing. The slot is freed only while
// it still holds the posted buffer: after a shutdown's free-all it may
// hold another one.
void Async_PostedEventCleanup(HTTP_REQ_CONTEXT* request)
{
    auto* payload = static_cast<AsyncEventPayload*>(request->userData);
    DS_MapDestroy(payload->map);
    if (payload->heldBuffer != nullptr && Buffer_GetByIndex(payload->buffer) == payload->heldBuffer) {
        // The held buffer is touched only once its slot is known to contain the same pointer.
        payload->heldBuffer->useCount -= 1;
        Buffer_Free(payload->buffer);
    }
    MemoryManager_Free(payload);
    request->userData = nullptr;
}

namespace {

// The record's data becomes a copy of length bytes; false when the buffer
// could not grow (the record keeps what it had).
bool HttpRequest_TakeData(HTTP_REQ_CONTEXT* request, const uint8_t* data, int32_t length)
{
    if (request->buffer == nullptr || request->capacity < length) {
        // At least one byte is requested, so an empty body still leaves a buffer that is not null.
        // The result is kept apart until checked, so a failure does not lose the old pointer.
        void* grown = MemoryManager_Realloc(request->buffer, uint64_t(length > 0 ? length : 1), __FILE__, __LINE__);
        if (grown == nullptr) return false;
        request->buffer = static_cast<uint8_t*>(grown);
    }
    if (length > 0) memcpy(request->buffer, data, size_t(length));
    // Capacity follows the data, not the allocation: 500 bytes put in a 131072-byte buffer leave
    // it at 500, and a later 1000 would reallocate.
    request->capacity = length;
    request->received = length;
    return true;
}

}  // namespace

void LoadSave_HttpRequestCompleted(const uint8_t* data, int32_t httpStatus, const char* headerText, int32_t id,
                                   int32_t length, const char* finalUrl)
{
    MutexScope httpLock(HttpMutex_Get());
    // Keeps a negative length from becoming a huge size_t in the copy.
    if (length < 0) length = 0;
    for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next) {
        if (request->active == 0 || request->id != id) continue;
        // Set before the rest is filled in, which the held mutex hides from other threads.
        request->status = kHttpStatusComplete;
        request->httpStatus = httpStatus;
        request->ParseResponseHeaders(headerText);
        if (finalUrl != nullptr) {
            // Duplicated before the old URL is freed, so running out of memory keeps the old one.
            char* url = String_Duplicate(finalUrl);
            if (url != nullptr) {
                MemoryManager_Free(request->url);
                request->url = url;
            }
        }
        // With null data, or when the buffer cannot grow, received keeps its earlier value and the
        // record is complete all the same.
        if (data != nullptr && !HttpRequest_TakeData(request, data, length))
            ErrorConsole->Output("HTTP request %d: no memory for its %d bytes of response\n", id, length);
    }
}

// ======================================================= HTTP transfers

namespace {

THttpGetBridge HttpGetBridge = nullptr;
THttpPostBridge HttpPostBridge = nullptr;
THttpRequestBridge HttpRequestBridge = nullptr;

// What one kind of transfer hands its bridge.
struct SHttpStart {
    // Borrowed pointers, handed to the bridge without being duplicated.
    const char* url;
    const char* method;
    const char* headers;
    const char* body;
};

// False means only that no bridge is installed; a transfer's own failure is reported through its
// completion.
typedef bool (*THttpStarter)(const SHttpStart& start, int32_t id);

const char* TextOr(const char* text, const char* fallback) { return text != nullptr ? text : fallback; }

bool StartGet(const SHttpStart& start, int32_t id)
{
    if (HttpGetBridge == nullptr) return false;
    HttpGetBridge(TextOr(start.url, ""), id);
    return true;
}

bool StartPost(const SHttpStart& start, int32_t id)
{
    if (HttpPostBridge == nullptr) return false;
    HttpPostBridge(TextOr(start.url, ""), TextOr(start.body, ""), id);
    return true;
}

bool StartRequest(const SHttpStart& start, int32_t id)
{
    if (HttpRequestBridge == nullptr) return false;
    // The body alone keeps its null, which means no body here, whereas StartPost turns it into an
    // empty string.
    HttpRequestBridge(TextOr(start.url, ""), TextOr(start.method, "GET"), TextOr(start.headers, ""), start.body, id);
    return true;
}

// The record is linked before the bridge runs, so a bridge that completes
// at once finds it.
int32_t HttpRequest_Start(const SHttpStart& start, THttpStarter starter, THttpProcess process, THttpCallback cleanup,
                          void* userData)
{
    auto* request = new HTTP_REQ_CONTEXT(start.url, kHttpGetBufferSize, process, cleanup, userData, false);
    if (request == nullptr) return -1;
    // Copied out first: once the bridge has started, the record may complete and be deleted, so it
    // is not touched again.
    const int32_t id = request->id;
    if (!starter(start, id)) {
        ErrorConsole->Output("HTTP request %d: there is no application to perform it\n", id);
        // Completes through the normal path, so a caller holding an id still gets its process and
        // cleanup callbacks.
        LoadSave_HttpRequestCompleted(nullptr, 0, "", id, 0, start.url);
    }
    return id;
}

}  // namespace

// Installing null takes the bridge away, and later starts then complete at once with HTTP status
// 0.
void LoadSave_SetHttpGetBridge(THttpGetBridge bridge) { HttpGetBridge = bridge; }

void LoadSave_SetHttpPostBridge(THttpPostBridge bridge) { HttpPostBridge = bridge; }

void LoadSave_SetHttpRequestBridge(THttpRequestBridge bridge) { HttpRequestBridge = bridge; }

int32_t LoadSave_HttpGet(const char* url, THttpProcess process, THttpCallback cleanup, void* userData)
{
    return HttpRequest_Start({url, nullptr, nullptr, nullptr}, StartGet, process, cleanup, userData);
}

int32_t LoadSave_HttpPost(const char* url, const char* body, THttpProcess process, THttpCallback cleanup,
                          void* userData)
{
    // The initializer follows the field order url, method, headers, body; StartPost reads only the
    // first and last.
    return HttpRequest_Start({url, nullptr, nullptr, body}, StartPost, process, cleanup, userData);
}

int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const char* body,
                             THttpProcess process, THttpCallback cleanup, void* userData)
{
    return HttpRequest_Start({url, method, headers, body}, StartRequest, process, cleanup, userData);
}
