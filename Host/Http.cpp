#include "Host/Http.h"

#include <curl/curl.h>
#include <strings.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "Platform/Mutex.h"
#include "Platform/Thread.h"

namespace {

// How long the worker waits for its sockets before it looks at its queues
// again; a new request or a cancel wakes it at once.
constexpr int kWorkerPollMs = 1000;
// A transfer's first Progress event goes out at once, later ones at most
// this often: the main thread reads progress once a frame, and every event
// wakes it.
constexpr auto kProgressInterval = std::chrono::milliseconds(10);

// The engine's mutex as the standard library's waits take one. The client
// never locks it twice on one thread, so a wait releases it whole.
class CClientLock {
public:
    explicit CClientLock(Mutex& mutex) : m_mutex(mutex) {}
    void lock() { m_mutex.Lock(); }
    void unlock() { m_mutex.Unlock(); }

private:
    Mutex& m_mutex;
};

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    return a.size() == strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

bool IsTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!IsTokenChar(c)) return false;
    return true;
}

bool HasLineBreakOrNul(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Why the request cannot be made; empty when it can.
std::string Refusal(const SHttpRequest& request)
{
    if (strncasecmp(request.url.c_str(), "http://", 7) != 0 && strncasecmp(request.url.c_str(), "https://", 8) != 0)
        return "only http and https URLs are fetched: \"" + request.url + "\"";
    if (!IsToken(request.method)) return "\"" + request.method + "\" is not an HTTP method";
    for (const auto& [name, value] : request.headers)
        if (!Http_ValidHeader(name, value)) return "the request header \"" + name + "\" is malformed";
    return std::string();
}

// One transfer, owned by the worker from the moment it takes it.
struct STransfer {
    uint64_t handle = 0;
    SHttpRequest request;
    uint64_t limit = kHttpDefaultBodyLimit;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The response being read: its header fields and announced length.
    THttpHeaders headers;
    int64_t announced = -1;
    std::string body;
    FILE* file = nullptr;
    uint64_t received = 0;
    int64_t unreported = 0;
    bool progressReported = false;
    std::chrono::steady_clock::time_point progressAt;
    // Our own reason to stop the transfer; empty while there is none.
    std::string refusal;

    ~STransfer()
    {
        if (easy != nullptr) curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
        if (file != nullptr) fclose(file);
    }
};

class CHttpClient {
public:
    CHttpClient() = default;
    // The worker must be gone before the locks it uses are.
    ~CHttpClient() { Shutdown(); }
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    uint64_t Start(const SHttpRequest& request);
    void Cancel(uint64_t handle);
    int32_t Poll(THttpEventHandler handler, void* context);
    bool Wait(int32_t milliseconds);
    void Shutdown();
    void SetLimit(uint64_t bytes)
    {
        MutexScope lock(m_mutex);
        m_limit = bytes != 0 ? bytes : kHttpDefaultBodyLimit;
    }
    uint64_t Limit()
    {
        MutexScope lock(m_mutex);
        return m_limit;
    }
    int32_t ActiveCount()
    {
        MutexScope lock(m_mutex);
        return int32_t(m_live.size());
    }

private:
    static int RunWorker(CThread* thread);
    void WorkerMain();
    bool EnsureWorker();
    void Post(SHttpEvent event);
    // Posts the events in order under one lock, so the main thread wakes
    // once for them.
    void Post(SHttpEvent* events, size_t count);
    void Fail(uint64_t handle, const SHttpRequest& request, const std::string& reason);

    // Worker side.
    bool Begin(STransfer* transfer);
    void Complete(STransfer* transfer, CURLcode result);
    // The bytes not yet reported as a Progress event, into *event; false
    // when there are none, or when they may wait (unless `now`).
    bool TakeProgress(STransfer* transfer, bool now, SHttpEvent* event);
    void Remove(uint64_t handle);
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);

    Mutex m_mutex{"HttpClientMutex"};
    std::condition_variable_any m_eventWaiting;
    // Guarded by m_mutex.
    std::vector<STransfer*> m_incoming;
    std::vector<uint64_t> m_cancelled;
    // Handles whose events may still be posted: started, not ended, not
    // cancelled.
    std::unordered_set<uint64_t> m_live;
    // Waiting events; a cancelled one stays as a tombstone (handle 0).
    // Event number n (counted from the first ever posted) sits at
    // n - m_firstEventNumber.
    std::deque<SHttpEvent> m_events;
    uint64_t m_firstEventNumber = 0;
    // The number of a waiting Progress event of a handle, to merge into.
    std::unordered_map<uint64_t, uint64_t> m_progressEvent;
    bool m_stopping = false;
    uint64_t m_nextHandle = 1;
    uint64_t m_limit = kHttpDefaultBodyLimit;

    // The main thread's.
    bool m_started = false;
    CThread m_thread;
    CURLM* m_multi = nullptr;

    // The worker's.
    std::unordered_map<uint64_t, STransfer*> m_running;
};

CHttpClient& Client()
{
    static CHttpClient client;
    return client;
}

// ------------------------------------------------------------ main thread

uint64_t CHttpClient::Start(const SHttpRequest& request)
{
    uint64_t handle;
    uint64_t limit;
    {
        MutexScope lock(m_mutex);
        handle = m_nextHandle++;
        m_live.insert(handle);
        limit = m_limit;
    }
    std::string refusal = Refusal(request);
    if (refusal.empty() && !EnsureWorker()) refusal = "the HTTP worker thread could not start";
    if (!refusal.empty()) {
        Fail(handle, request, refusal);
        return handle;
    }
    auto* transfer = new STransfer;
    transfer->handle = handle;
    transfer->request = request;
    transfer->limit = limit;
    {
        MutexScope lock(m_mutex);
        m_incoming.push_back(transfer);
    }
    curl_multi_wakeup(m_multi);
    return handle;
}

bool CHttpClient::EnsureWorker()
{
    if (m_started) return true;
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return false;
    m_multi = curl_multi_init();
    if (m_multi == nullptr) return false;
    m_stopping = false;
    if (!m_thread.Start(RunWorker, this)) {
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
        return false;
    }
    m_started = true;
    return true;
}

void CHttpClient::Cancel(uint64_t handle)
{
    MutexScope lock(m_mutex);
    m_live.erase(handle);
    m_progressEvent.erase(handle);
    for (SHttpEvent& event : m_events)
        if (event.handle == handle) event.handle = 0;
    for (size_t i = 0; i < m_incoming.size(); ++i) {
        if (m_incoming[i]->handle != handle) continue;
        delete m_incoming[i];
        m_incoming.erase(m_incoming.begin() + ptrdiff_t(i));
        return;
    }
    if (!m_started) return;
    m_cancelled.push_back(handle);
    curl_multi_wakeup(m_multi);
}

// One event at a time, so that a handler's cancel also holds back events
// that were already waiting. Only the events waiting at the start are
// delivered: a busy worker cannot keep the caller here.
int32_t CHttpClient::Poll(THttpEventHandler handler, void* context)
{
    size_t waiting;
    {
        MutexScope lock(m_mutex);
        waiting = m_events.size();
    }
    int32_t delivered = 0;
    for (; waiting > 0; --waiting) {
        SHttpEvent event;
        {
            MutexScope lock(m_mutex);
            if (m_events.empty()) break;
            event = std::move(m_events.front());
            m_events.pop_front();
            ++m_firstEventNumber;
            if (event.kind == EHttpEvent::Progress) m_progressEvent.erase(event.handle);
        }
        if (event.handle == 0) continue;
        handler(event, context);
        ++delivered;
    }
    return delivered;
}

bool CHttpClient::Wait(int32_t milliseconds)
{
    CClientLock clientLock(m_mutex);
    std::unique_lock<CClientLock> lock(clientLock);
    return m_eventWaiting.wait_for(lock, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds),
                                   [this] { return !m_events.empty(); });
}

void CHttpClient::Shutdown()
{
    if (m_started) {
        {
            MutexScope lock(m_mutex);
            m_stopping = true;
        }
        curl_multi_wakeup(m_multi);
        m_thread.Join();
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
        m_started = false;
    }
    MutexScope lock(m_mutex);
    for (STransfer* transfer : m_incoming) delete transfer;
    m_incoming.clear();
    m_cancelled.clear();
    m_live.clear();
    m_events.clear();
    m_firstEventNumber = 0;
    m_progressEvent.clear();
}

void CHttpClient::Fail(uint64_t handle, const SHttpRequest& request, const std::string& reason)
{
    SHttpEvent event;
    event.kind = EHttpEvent::Failed;
    event.handle = handle;
    event.tag = request.tag;
    event.finalUrl = request.url;
    event.error = reason;
    Post(std::move(event));
}

void CHttpClient::Post(SHttpEvent event) { Post(&event, 1); }

// Under the lock: events of a handle that is no longer live are dropped; a
// Progress event joins one of its handle that still waits.
void CHttpClient::Post(SHttpEvent* events, size_t count)
{
    MutexScope lock(m_mutex);
    for (size_t i = 0; i < count; ++i) {
        SHttpEvent& event = events[i];
        if (m_live.count(event.handle) == 0) continue;
        if (event.kind == EHttpEvent::Progress) {
            const auto waiting = m_progressEvent.find(event.handle);
            if (waiting != m_progressEvent.end()) {
                SHttpEvent& earlier = m_events[size_t(waiting->second - m_firstEventNumber)];
                earlier.bytes += event.bytes;
                earlier.contentLength = event.contentLength;
                earlier.status = event.status;
                continue;
            }
            m_progressEvent[event.handle] = m_firstEventNumber + m_events.size();
        } else {
            m_live.erase(event.handle);
            m_progressEvent.erase(event.handle);
        }
        m_events.push_back(std::move(event));
    }
    m_eventWaiting.notify_all();
}

// ---------------------------------------------------------------- worker

int CHttpClient::RunWorker(CThread* thread)
{
    static_cast<CHttpClient*>(thread->UserData())->WorkerMain();
    return 0;
}

void CHttpClient::WorkerMain()
{
    for (;;) {
        std::vector<STransfer*> incoming;
        std::vector<uint64_t> cancelled;
        {
            MutexScope lock(m_mutex);
            if (m_stopping) break;
            incoming.swap(m_incoming);
            cancelled.swap(m_cancelled);
        }
        for (STransfer* transfer : incoming) {
            if (Begin(transfer)) m_running[transfer->handle] = transfer;
            else delete transfer;
        }
        for (uint64_t handle : cancelled) Remove(handle);
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            STransfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
            const CURLcode result = message->data.result;
            Complete(transfer, result);
        }
        for (auto& entry : m_running) {
            SHttpEvent progress;
            if (TakeProgress(entry.second, false, &progress)) Post(std::move(progress));
        }
        curl_multi_poll(m_multi, nullptr, 0, kWorkerPollMs, nullptr);
    }
    for (auto& entry : m_running) {
        curl_multi_remove_handle(m_multi, entry.second->easy);
        delete entry.second;
    }
    m_running.clear();
}

void CHttpClient::Remove(uint64_t handle)
{
    const auto found = m_running.find(handle);
    if (found == m_running.end()) return;
    curl_multi_remove_handle(m_multi, found->second->easy);
    delete found->second;
    m_running.erase(found);
}

// Sets the transfer up and adds it to the multi handle; false, with its
// Failed event posted, when that cannot be done.
bool CHttpClient::Begin(STransfer* t)
{
    const SHttpRequest& request = t->request;
    if (!request.destination.empty()) {
        t->file = fopen(request.destination.c_str(), "wb");
        if (t->file == nullptr) {
            Fail(t->handle, request, "cannot write " + request.destination + ": " + strerror(errno));
            return false;
        }
    }
    t->easy = curl_easy_init();
    if (t->easy == nullptr) {
        Fail(t->handle, request, "no HTTP transfer could be made");
        return false;
    }
    CURL* easy = t->easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(kHttpMaxRedirects));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);

    // No cached answer; no waiting for "100 Continue" before a body.
    bool ownCacheControl = false;
    for (const auto& header : request.headers) ownCacheControl |= EqualsIgnoringCase(header.first, "Cache-Control");
    if (!ownCacheControl) t->headerList = curl_slist_append(t->headerList, "Cache-Control: no-cache");
    t->headerList = curl_slist_append(t->headerList, "Expect:");
    for (const auto& [name, value] : request.headers)
        t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);

    if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && !request.hasBody) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.hasBody || request.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        }
    }
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        Fail(t->handle, request, "the HTTP transfer could not start");
        return false;
    }
    return true;
}

} // namespace

EHttpHeaderLine Http_TakeHeaderLine(const char* data, size_t bytes, THttpHeaders* headers, int64_t* announced)
{
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        headers->clear();
        *announced = -1;
        return EHttpHeaderLine::Status;
    }
    if (line.empty()) return EHttpHeaderLine::End;
    // A carriage return or zero byte inside a field would split it in two
    // wherever the fields are written out one a line; such a line is
    // passed over.
    if (HasLineBreakOrNul(line)) return EHttpHeaderLine::Field;
    if ((line[0] == ' ' || line[0] == '\t') && !headers->empty()) {
        headers->back().second.append(" ").append(Trim(line));
        return EHttpHeaderLine::Field;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return EHttpHeaderLine::Field;
    std::string name = Trim(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    if (EqualsIgnoringCase(name, "Content-Length")) {
        char* end = nullptr;
        errno = 0;
        const long long length = strtoll(value.c_str(), &end, 10);
        const bool valid = !value.empty() && *end == 0 && errno == 0 && length >= 0 && value[0] != '-';
        *announced = valid ? int64_t(length) : -1;
    }
    headers->emplace_back(std::move(name), std::move(value));
    return EHttpHeaderLine::Field;
}

namespace {

size_t CHttpClient::OnHeader(char* data, size_t size, size_t count, void* user)
{
    STransfer* t = static_cast<STransfer*>(user);
    const size_t bytes = size * count;
    if (Http_TakeHeaderLine(data, bytes, &t->headers, &t->announced) != EHttpHeaderLine::End) return bytes;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    bool redirect = false;
    for (const auto& header : t->headers) redirect |= EqualsIgnoringCase(header.first, "Location");
    redirect &= status >= 300 && status < 400;
    if (!redirect && t->request.method != "HEAD" && t->announced >= 0 && uint64_t(t->announced) > t->limit) {
        t->refusal = "the response announces a body of " + std::to_string(t->announced) +
                     " bytes, more than the limit of " + std::to_string(t->limit);
        return 0;
    }
    return bytes;
}

size_t CHttpClient::OnBody(char* data, size_t size, size_t count, void* user)
{
    STransfer* t = static_cast<STransfer*>(user);
    const size_t bytes = size * count;
    if (t->received + bytes > t->limit) {
        t->refusal = "the response body is longer than the limit of " + std::to_string(t->limit) + " bytes";
        return bytes == 0 ? 1 : 0;
    }
    if (t->file != nullptr) {
        if (fwrite(data, 1, bytes, t->file) != bytes) {
            t->refusal = "cannot write " + t->request.destination + ": " + strerror(errno);
            return bytes == 0 ? 1 : 0;
        }
    } else {
        // An announced length (within the limit, which the headers checked)
        // is room taken once, instead of growing copy by copy.
        if (t->body.empty() && t->announced > 0) t->body.reserve(size_t(t->announced));
        t->body.append(data, bytes);
    }
    t->received += bytes;
    t->unreported += int64_t(bytes);
    return bytes;
}

bool CHttpClient::TakeProgress(STransfer* t, bool now, SHttpEvent* event)
{
    if (!t->request.reportProgress || t->unreported == 0) return false;
    const auto time = std::chrono::steady_clock::now();
    if (!now && t->progressReported && time - t->progressAt < kProgressInterval) return false;
    t->progressReported = true;
    t->progressAt = time;
    event->kind = EHttpEvent::Progress;
    event->handle = t->handle;
    event->tag = t->request.tag;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    event->status = int32_t(status);
    event->bytes = t->unreported;
    event->contentLength = t->announced;
    t->unreported = 0;
    return true;
}

// The ending event: Finished when a whole response arrived, or one cut
// short after it began (with the error attached); Failed otherwise, without
// a body.
void CHttpClient::Complete(STransfer* t, CURLcode result)
{
    SHttpEvent events[2];
    const bool progressed = TakeProgress(t, true, &events[0]);
    SHttpEvent& event = events[progressed ? 1 : 0];
    event.handle = t->handle;
    event.tag = t->request.tag;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    event.status = int32_t(status);
    char* url = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url);
    event.finalUrl = url != nullptr ? url : t->request.url;
    event.contentLength = t->announced;
    if (t->file != nullptr) {
        if (fclose(t->file) != 0 && t->refusal.empty())
            t->refusal = "cannot write " + t->request.destination + ": " + strerror(errno);
        t->file = nullptr;
    }
    std::string error = t->refusal;
    if (error.empty() && result != CURLE_OK) error = t->errorBuffer[0] != 0 ? t->errorBuffer : curl_easy_strerror(result);
    const bool whole = result == CURLE_OK && t->refusal.empty();
    const bool cutShort = result == CURLE_PARTIAL_FILE && t->refusal.empty() && status > 0;
    if (whole || cutShort) {
        event.kind = EHttpEvent::Finished;
        event.headers = std::move(t->headers);
        event.bytes = int64_t(t->received);
        event.body = std::move(t->body);
    } else {
        event.kind = EHttpEvent::Failed;
    }
    event.error = std::move(error);
    Post(events, progressed ? 2 : 1);
    Remove(t->handle);
}

} // namespace

bool Http_ValidHeader(const std::string& name, const std::string& value)
{
    return IsToken(name) && !HasLineBreakOrNul(value);
}

uint64_t Http_Start(const SHttpRequest& request) { return Client().Start(request); }
void Http_Cancel(uint64_t handle) { Client().Cancel(handle); }
int32_t Http_Poll(THttpEventHandler handler, void* context) { return Client().Poll(handler, context); }
bool Http_WaitForEvents(int32_t milliseconds) { return Client().Wait(milliseconds); }
void Http_SetBodyLimit(uint64_t bytes) { Client().SetLimit(bytes); }
uint64_t Http_BodyLimit() { return Client().Limit(); }
int32_t Http_ActiveCount() { return Client().ActiveCount(); }
void Http_Shutdown() { Client().Shutdown(); }
