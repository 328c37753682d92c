// Asynchronous requests: work that finishes later than the built-in that
// started it (HTTP transfers, dialogs, buffer saves and loads, events that
// other modules post) is one HTTP_REQ_CONTEXT record in HttpRequestList.
// The frame's asynchronous stage (Run/Run_Async.h) turns finished records
// into events and deletes them.
//
// The buffer save and load groups that run as such records live with
// their built-ins (Function/Function_BufferAsync.h), the dialogs with the
// input-query module (Debug/InputQuery.h).
//
// The list and every record's status and lengths change only under
// "HttpMutex" (recursive, any thread); "DsMutex" is always taken after it.
#pragma once

#include <cstddef>
#include <cstdint>

class IBuffer;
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

    // Adds each "key: value" line of the header text (lines end at CR or
    // LF; the first ": " splits) to the response map as text under a text
    // key; a repeated key keeps its first value, a line without ": " is
    // passed over. Nothing for null.
    void ParseResponseHeaders(const char* headerText);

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

// Every record left in the list unlinked, its cleanup run and the record
// deleted, without its event (tests: no request outlives the test that
// made it). A transfer still running completes into no record.
void HttpRequest_Reset();

// A transfer ended: every active record with the id becomes complete with
// the HTTP status, the response headers (ParseResponseHeaders), the final
// URL (when given) and the data (when given: the receive buffer grows to
// its length when smaller, and capacity and received both become the
// length). An id that names no record changes nothing. Main thread; takes
// "HttpMutex".
void LoadSave_HttpRequestCompleted(const uint8_t* data, int32_t httpStatus, const char* headerText, int32_t id,
                                   int32_t length, const char* finalUrl);

// ------------------------------------------------------- HTTP transfers ---

// Receive buffer of an HTTP request, grown when a longer body arrives.
constexpr int32_t kHttpGetBufferSize = 131072;

// The platform's transfers: each starts with the URL and the record's id,
// under which the result comes back (LoadSave_HttpRequestCompleted). The
// application installs its bridges at launch; the engine below it cannot
// reach the application itself. A POST sends its body as a form; the
// general request's header text holds "name: value" lines ended by CR LF,
// and a null body sends none.
typedef void (*THttpGetBridge)(const char* url, int32_t id);
typedef void (*THttpPostBridge)(const char* url, const char* body, int32_t id);
typedef void (*THttpRequestBridge)(const char* url, const char* method, const char* headers, const char* body,
                                   int32_t id);
void LoadSave_SetHttpGetBridge(THttpGetBridge bridge);
void LoadSave_SetHttpPostBridge(THttpPostBridge bridge);
void LoadSave_SetHttpRequestBridge(THttpRequestBridge bridge);

// Asynchronous transfers. Each makes a new record at the head of the list
// with a kHttpGetBufferSize buffer, the callbacks and the user data, then
// starts the bridge's transfer. At completion, in the asynchronous stage,
// `process` builds the event's map and answers its subtype; `cleanup`
// releases the user data before the record is deleted. Without an
// installed bridge the record completes at once as failed (HTTP status 0,
// no body). Each answers the record's id; -1 without memory, the user data
// then left to the caller.
int32_t LoadSave_HttpGet(const char* url, THttpProcess process, THttpCallback cleanup, void* userData);
int32_t LoadSave_HttpPost(const char* url, const char* body, THttpProcess process, THttpCallback cleanup,
                          void* userData);
int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const char* body,
                             THttpProcess process, THttpCallback cleanup, void* userData);

// ------------------------------------------------------- posted events ---

// A posted event's user data: the map it delivers, its subtype, and the
// buffer slot freed after the event (-1 for none) with the buffer that
// was in the slot when it was posted, on which the record holds a use.
struct AsyncEventPayload {
    int32_t map;
    int32_t event;
    int32_t buffer;
    IBuffer* heldBuffer;
};

// Queues an already complete request delivering the ds_map as asynchronous
// event `subtype` in the next asynchronous stage; the stage destroys the
// map after the event. Any thread. Answers the request id, -1 without
// memory (the map is then left to the caller).
int32_t Async_PostEvent(int32_t map, int32_t subtype);
// The same carrying the buffer of a slot, which the event's code reads
// through the map; while the record lives the buffer is in use (it cannot
// be deleted), and after the event its slot is freed. Main thread. A slot
// without a buffer is refused: -1, nothing queued.
int32_t Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype);
// The posted records' callbacks: the payload's map and subtype; then, after
// the event, the map destroyed (normally already gone), the buffer
// released and freed, and the payload.
int32_t Async_PostedEventProcess(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);
void Async_PostedEventCleanup(HTTP_REQ_CONTEXT* request);
