// Asynchronous requests: work that finishes later than the built-in that
// started it (HTTP transfers, dialogs, buffer saves and loads, events that
// other modules post) is one HTTP_REQ_CONTEXT record in HttpRequestList.
// The frame's asynchronous stage (Run/Run_Async.h) turns finished records
// into events and deletes them.
//
// So far only what the asynchronous stage calls and the posting of ready
// events; the HTTP bridges and the buffer groups come with the file module.
//
// The list and every record's status and lengths change only under
// "HttpMutex" (recursive, any thread); "DsMutex" is always taken after it.
#pragma once

#include <cstddef>
#include <cstdint>

class Mutex;
struct HTTP_REQ_CONTEXT;

// Request status.
constexpr int32_t kHttpStatusPending = 1;
constexpr int32_t kHttpStatusReceiving = 3;
constexpr int32_t kHttpStatusComplete = 7;

// Builds the event's ds_map (its index into *map) and answers the event
// subtype; called once at completion and every frame while receiving.
typedef int32_t (*THttpProcess)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);
typedef void (*THttpCallback)(HTTP_REQ_CONTEXT* request);

struct HTTP_REQ_CONTEXT {
    // Under "HttpMutex": a receive buffer of bufferSize bytes (none for 0),
    // status pending, the next id, a new response map; linked at the tail
    // with append set (and a list that is not empty), else at the head.
    HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, THttpProcess processCallback, THttpCallback cleanupCallback, void* data, bool append);
    // Frees the buffer and URL and destroys the response map. The record
    // must be out of the list.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t active = 1;
    int32_t status = kHttpStatusPending;
    THttpProcess process = nullptr;
    THttpCallback cleanup = nullptr;
    THttpCallback perFrame = nullptr;
    void* userData = nullptr;
    char* url = nullptr;  // owned
    int32_t id = 0;
    int32_t httpStatus = 200;
    int32_t responseMap = -1;
    uint8_t* buffer = nullptr;  // owned
    int32_t capacity = 0;
    int32_t received = 0;
    int32_t contentLength = -1;
};

// The list head, newest HTTP request first.
extern HTTP_REQ_CONTEXT* HttpRequestList;
// The id the next request gets.
extern int32_t HttpRequestNextId;

// "HttpMutex", made on first use.
Mutex& HttpMutex_Get();

// Unlinks the record from HttpRequestList (under "HttpMutex"); false when
// it is not in the list.
bool HttpRequest_Unlink(HTTP_REQ_CONTEXT* request);

// Queues an already complete request delivering the ds_map as asynchronous
// event `subtype` in the next asynchronous stage; the stage destroys the
// map after the event. Answers the request id, -1 without memory.
int32_t Async_PostEvent(int32_t map, int32_t subtype);
