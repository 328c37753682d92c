#include "Host/Http.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "Platform/Console.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

namespace {

// The transfer library, opened on the first use rather than at launch: it
// and the libraries it brings (TLS, authentication, compression) took a
// good part of the program's start, and most runs never fetch anything.
// Its functions by the names of its header; `loaded` only when every one
// was found. Opened once, thread-safely, and never closed.
struct SCurl {
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_free) free;
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_set) url_set;
    bool loaded = false;

    template <typename TFunction>
    static bool Take(void* library, const char* name, TFunction* function)
    {
        *function = reinterpret_cast<TFunction>(dlsym(library, name));
        return *function != nullptr;
    }

    SCurl()
    {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            ErrorConsole->Output("HTTP is not available: %s\n", dlerror());
            return;
        }
        loaded = true;
        loaded = Take(library, "curl_easy_cleanup", &easy_cleanup) && loaded;
        loaded = Take(library, "curl_easy_getinfo", &easy_getinfo) && loaded;
        loaded = Take(library, "curl_easy_init", &easy_init) && loaded;
        loaded = Take(library, "curl_easy_reset", &easy_reset) && loaded;
        loaded = Take(library, "curl_easy_setopt", &easy_setopt) && loaded;
        loaded = Take(library, "curl_easy_strerror", &easy_strerror) && loaded;
        loaded = Take(library, "curl_free", &free) && loaded;
        loaded = Take(library, "curl_global_init", &global_init) && loaded;
        loaded = Take(library, "curl_multi_add_handle", &multi_add_handle) && loaded;
        loaded = Take(library, "curl_multi_cleanup", &multi_cleanup) && loaded;
        loaded = Take(library, "curl_multi_info_read", &multi_info_read) && loaded;
        loaded = Take(library, "curl_multi_init", &multi_init) && loaded;
        loaded = Take(library, "curl_multi_perform", &multi_perform) && loaded;
        loaded = Take(library, "curl_multi_poll", &multi_poll) && loaded;
        loaded = Take(library, "curl_multi_remove_handle", &multi_remove_handle) && loaded;
        loaded = Take(library, "curl_multi_wakeup", &multi_wakeup) && loaded;
        loaded = Take(library, "curl_slist_append", &slist_append) && loaded;
        loaded = Take(library, "curl_slist_free_all", &slist_free_all) && loaded;
        loaded = Take(library, "curl_url", &url) && loaded;
        loaded = Take(library, "curl_url_cleanup", &url_cleanup) && loaded;
        loaded = Take(library, "curl_url_get", &url_get) && loaded;
        loaded = Take(library, "curl_url_set", &url_set) && loaded;
        if (!loaded) ErrorConsole->Output("HTTP is not available: libcurl.so.4 lacks functions it needs\n");
    }
};

const SCurl& Curl()
{
    static const SCurl curl;
    return curl;
}

} // namespace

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
    SHttpLimits limits;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The hop being made: redirects change these.
    std::string url;
    std::string method;
    bool sendBody = false;
    bool sendCallerHeaders = true;
    int32_t hops = 0;
    std::chrono::steady_clock::time_point deadline;
    // Set by the header callback when the answer is a redirect to follow.
    bool redirected = false;
    SHttpHop next;
    // The answer being read.
    SHttpAnswer answer;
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
        if (easy != nullptr) Curl().easy_cleanup(easy);
        if (headerList != nullptr) Curl().slist_free_all(headerList);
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
    void SetLimits(const SHttpLimits* limits)
    {
        MutexScope lock(m_mutex);
        m_limits = limits != nullptr ? *limits : SHttpLimits();
    }
    SHttpLimits Limits()
    {
        MutexScope lock(m_mutex);
        return m_limits;
    }
    int32_t RunningCount() const { return m_runningCount.load(); }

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
    // Sets the easy handle up for the transfer's current hop.
    void ConfigureHop(STransfer* transfer);
    // Starts waiting transfers while fewer than the cap run.
    void StartWaiting();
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
    SHttpLimits m_limits;
    std::atomic<int32_t> m_runningCount{0};

    // The main thread's.
    bool m_started = false;
    CThread m_thread;
    CURLM* m_multi = nullptr;

    // The worker's: transfers running, and those waiting for their turn.
    std::unordered_map<uint64_t, STransfer*> m_running;
    std::deque<STransfer*> m_waiting;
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
    transfer->url = request.url;
    transfer->method = request.method;
    transfer->sendBody = request.hasBody || request.method == "POST";
    {
        MutexScope lock(m_mutex);
        transfer->limits = m_limits;
        m_incoming.push_back(transfer);
    }
    Curl().multi_wakeup(m_multi);
    return handle;
}

bool CHttpClient::EnsureWorker()
{
    if (m_started) return true;
    if (!Curl().loaded) return false;
    static const bool initialised = Curl().global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return false;
    m_multi = Curl().multi_init();
    if (m_multi == nullptr) return false;
    m_stopping = false;
    if (!m_thread.Start(RunWorker, this)) {
        Curl().multi_cleanup(m_multi);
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
    Curl().multi_wakeup(m_multi);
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
        Curl().multi_wakeup(m_multi);
        m_thread.Join();
        Curl().multi_cleanup(m_multi);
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
        for (STransfer* transfer : incoming) m_waiting.push_back(transfer);
        for (uint64_t handle : cancelled) Remove(handle);
        StartWaiting();
        int running = 0;
        Curl().multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* message = Curl().multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            STransfer* transfer = nullptr;
            Curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
            const CURLcode result = message->data.result;
            Complete(transfer, result);
        }
        StartWaiting();
        for (auto& entry : m_running) {
            SHttpEvent progress;
            if (TakeProgress(entry.second, false, &progress)) Post(std::move(progress));
        }
        Curl().multi_poll(m_multi, nullptr, 0, kWorkerPollMs, nullptr);
    }
    for (auto& entry : m_running) {
        Curl().multi_remove_handle(m_multi, entry.second->easy);
        delete entry.second;
    }
    m_running.clear();
    for (STransfer* transfer : m_waiting) delete transfer;
    m_waiting.clear();
    m_runningCount = 0;
}

void CHttpClient::StartWaiting()
{
    while (!m_waiting.empty()) {
        int32_t cap;
        {
            MutexScope lock(m_mutex);
            cap = m_limits.maxRunning > 0 ? m_limits.maxRunning : 1;
        }
        if (int32_t(m_running.size()) >= cap) break;
        STransfer* transfer = m_waiting.front();
        m_waiting.pop_front();
        if (Begin(transfer)) m_running[transfer->handle] = transfer;
        else delete transfer;
    }
    m_runningCount = int32_t(m_running.size());
}

void CHttpClient::Remove(uint64_t handle)
{
    for (auto waiting = m_waiting.begin(); waiting != m_waiting.end(); ++waiting) {
        if ((*waiting)->handle != handle) continue;
        delete *waiting;
        m_waiting.erase(waiting);
        return;
    }
    const auto found = m_running.find(handle);
    if (found == m_running.end()) return;
    Curl().multi_remove_handle(m_multi, found->second->easy);
    delete found->second;
    m_running.erase(found);
    m_runningCount = int32_t(m_running.size());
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
    t->easy = Curl().easy_init();
    if (t->easy == nullptr) {
        Fail(t->handle, request, "no HTTP transfer could be made");
        return false;
    }
    t->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(t->limits.deadlineMs);
    ConfigureHop(t);
    if (Curl().multi_add_handle(m_multi, t->easy) != CURLM_OK) {
        Fail(t->handle, request, "the HTTP transfer could not start");
        return false;
    }
    return true;
}

void CHttpClient::ConfigureHop(STransfer* t)
{
    const SHttpRequest& request = t->request;
    CURL* easy = t->easy;
    Curl().easy_reset(easy);
    Curl().easy_setopt(easy, CURLOPT_PRIVATE, t);
    Curl().easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Redirects are followed by the worker, which decides what each hop
    // keeps.
    Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, t);
    Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().easy_setopt(easy, CURLOPT_HEADERDATA, t);

    // The deadline covers every hop; the other limits each hop alone.
    const SHttpLimits& limits = t->limits;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(t->deadline - std::chrono::steady_clock::now());
    Curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(left.count() > 1 ? left.count() : 1));
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectMs > 0 ? limits.connectMs : 1));
    Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long(limits.lowSpeedBytes));
    Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(limits.lowSpeedSeconds));

    // No cached answer; no waiting for "100 Continue" before a body.
    bool ownCacheControl = false;
    if (t->sendCallerHeaders)
        for (const auto& header : request.headers) ownCacheControl |= EqualsIgnoringCase(header.first, "Cache-Control");
    Curl().slist_free_all(t->headerList);
    t->headerList = nullptr;
    if (!ownCacheControl) t->headerList = Curl().slist_append(t->headerList, "Cache-Control: no-cache");
    t->headerList = Curl().slist_append(t->headerList, "Expect:");
    if (t->sendCallerHeaders)
        for (const auto& [name, value] : request.headers)
            t->headerList = Curl().slist_append(t->headerList, (name + ": " + value).c_str());
    Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);

    if (t->method == "HEAD") {
        Curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (t->method == "GET" && !t->sendBody) {
        Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (t->method != "POST") Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t->method.c_str());
        if (t->sendBody) {
            Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        } else if (t->method == "POST") {
            Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
            Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        }
    }
}

} // namespace

namespace {

// The three digits after the protocol of a status line ("HTTP/1.1 200 OK",
// "HTTP/2 404"); 0 when they are not there.
int32_t StatusOf(const std::string& line)
{
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || line.size() < blank + 4) return 0;
    int32_t status = 0;
    for (size_t i = blank + 1; i < blank + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        status = status * 10 + (line[i] - '0');
    }
    if (line.size() > blank + 4 && line[blank + 4] != ' ') return 0;
    return status;
}

const std::string* FieldOf(const THttpHeaders& headers, const char* name)
{
    for (const auto& header : headers)
        if (EqualsIgnoringCase(header.first, name)) return &header.second;
    return nullptr;
}

bool IsRedirectStatus(int32_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The parts of an absolute URL that make its origin, lower-case, the port
// filled in from the scheme when not given; false when it is no URL.
struct SOrigin {
    std::string scheme;
    std::string host;
    std::string port;
};

bool ReadPart(CURLU* url, CURLUPart part, unsigned flags, std::string* out)
{
    char* text = nullptr;
    if (Curl().url_get(url, part, &text, flags) != CURLUE_OK) return false;
    *out = text;
    Curl().free(text);
    for (char& c : *out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return true;
}

bool OriginOf(CURLU* url, SOrigin* origin)
{
    return ReadPart(url, CURLUPART_SCHEME, 0, &origin->scheme) && ReadPart(url, CURLUPART_HOST, 0, &origin->host) &&
           ReadPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT, &origin->port);
}

}  // namespace

EHttpHeaderLine Http_TakeHeaderLine(const char* data, size_t bytes, SHttpAnswer* answer)
{
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        *answer = SHttpAnswer();
        answer->status = StatusOf(line);
        return EHttpHeaderLine::Status;
    }
    if (line.empty()) return EHttpHeaderLine::End;
    THttpHeaders& headers = answer->headers;
    // A carriage return or zero byte inside a field would split it in two
    // wherever the fields are written out one a line; such a line is
    // passed over.
    if (HasLineBreakOrNul(line)) return EHttpHeaderLine::Field;
    if ((line[0] == ' ' || line[0] == '\t') && !headers.empty()) {
        headers.back().second.append(" ").append(Trim(line));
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
        const bool valid = !value.empty() && *end == 0 && errno == 0 && length >= 0 && value[0] >= '0' &&
                           value[0] <= '9';
        answer->announced = valid ? int64_t(length) : -1;
    }
    headers.emplace_back(std::move(name), std::move(value));
    return EHttpHeaderLine::Field;
}

SHttpVerdict Http_JudgeAnswer(const SHttpAnswer& answer, bool headRequest, uint64_t limit)
{
    SHttpVerdict verdict;
    if (answer.status >= 100 && answer.status < 200) {
        verdict.kind = EHttpAnswerKind::Interim;
        return verdict;
    }
    const std::string* location = FieldOf(answer.headers, "Location");
    if (IsRedirectStatus(answer.status) && location != nullptr && !Trim(*location).empty()) {
        verdict.kind = EHttpAnswerKind::Redirect;
        verdict.location = Trim(*location);
        return verdict;
    }
    verdict.kind = EHttpAnswerKind::Final;
    const bool hasBody = !headRequest && answer.status != 204 && answer.status != 304;
    if (!hasBody || answer.announced < 0) return verdict;
    if (uint64_t(answer.announced) > limit) {
        verdict.refusal = "the response announces a body of " + std::to_string(answer.announced) +
                          " bytes, more than the limit of " + std::to_string(limit);
        return verdict;
    }
    verdict.reserve = std::min({uint64_t(answer.announced), limit, kHttpFirstBlock});
    return verdict;
}

SHttpHop Http_JudgeRedirect(const std::string& from, const std::string& method, int32_t status,
                            const std::string& location, int32_t hopsSoFar)
{
    SHttpHop hop;
    if (hopsSoFar >= kHttpMaxRedirects) {
        hop.refusal = "more than " + std::to_string(kHttpMaxRedirects) + " redirects";
        return hop;
    }
    if (!Curl().loaded) {
        hop.refusal = "the redirect to \"" + location + "\" cannot be read without HTTP";
        return hop;
    }
    CURLU* url = Curl().url();
    SOrigin fromOrigin;
    SOrigin toOrigin;
    char* resolved = nullptr;
    constexpr unsigned kLenient = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;
    const bool parsed = url != nullptr && Curl().url_set(url, CURLUPART_URL, from.c_str(), 0) == CURLUE_OK &&
                        OriginOf(url, &fromOrigin) &&
                        Curl().url_set(url, CURLUPART_URL, location.c_str(), kLenient) == CURLUE_OK &&
                        Curl().url_get(url, CURLUPART_URL, &resolved, 0) == CURLUE_OK &&
                        ReadPart(url, CURLUPART_SCHEME, 0, &toOrigin.scheme);
    if (resolved != nullptr) hop.url = resolved;
    Curl().free(resolved);
    const bool web = parsed && (toOrigin.scheme == "http" || toOrigin.scheme == "https");
    const bool hasOrigin = web && OriginOf(url, &toOrigin);
    Curl().url_cleanup(url);
    if (!parsed || HasLineBreakOrNul(hop.url)) {
        hop.url.clear();
        hop.refusal = "the redirect to \"" + location + "\" is no URL";
        return hop;
    }
    if (!web || !hasOrigin) {
        hop.refusal = "the redirect to \"" + hop.url + "\" leaves http and https";
        hop.url.clear();
        return hop;
    }
    if (fromOrigin.scheme == "https" && toOrigin.scheme == "http") {
        hop.refusal = "the redirect from https to \"" + hop.url + "\" would drop the encryption";
        hop.url.clear();
        return hop;
    }
    hop.keepHeaders = fromOrigin.scheme == toOrigin.scheme && fromOrigin.host == toOrigin.host &&
                      fromOrigin.port == toOrigin.port;
    // 303 asks for the answer with GET; 301 and 302 turn a POST into a GET
    // as browsers do; 307 and 308 repeat the request as it was.
    const bool toGet = (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
    hop.method = toGet ? "GET" : method;
    hop.keepBody = !toGet;
    return hop;
}

namespace {

// The header callback: each line goes into the answer; at the end of the
// header the answer is judged. An interim answer goes on to the real one; a
// redirect stops the transfer before its body, to be followed by the
// worker; a final answer over the limit stops it. Nothing may throw out of
// a libcurl callback.
size_t CHttpClient::OnHeader(char* data, size_t size, size_t count, void* user)
{
    STransfer* t = static_cast<STransfer*>(user);
    const size_t bytes = size * count;
    try {
        if (Http_TakeHeaderLine(data, bytes, &t->answer) != EHttpHeaderLine::End) return bytes;
        const SHttpVerdict verdict = Http_JudgeAnswer(t->answer, t->method == "HEAD", t->limit);
        if (verdict.kind == EHttpAnswerKind::Interim) return bytes;
        if (verdict.kind == EHttpAnswerKind::Redirect) {
            t->next = Http_JudgeRedirect(t->url, t->method, t->answer.status, verdict.location, t->hops);
            if (!t->next.refusal.empty()) t->refusal = t->next.refusal;
            else t->redirected = true;
            return 0;
        }
        if (!verdict.refusal.empty()) {
            t->refusal = verdict.refusal;
            return 0;
        }
        if (t->file == nullptr && verdict.reserve > t->body.capacity()) t->body.reserve(size_t(verdict.reserve));
        return bytes;
    } catch (const std::bad_alloc&) {
        t->refusal = "no memory for the response";
        return 0;
    }
}

// Room grows with the bytes that arrived (doubling), never past the
// announced length or the limit: a peer cannot make the client set aside
// more than twice what it sent.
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
        try {
            const uint64_t needed = t->body.size() + bytes;
            if (needed > t->body.capacity()) {
                uint64_t room = std::max<uint64_t>(needed, uint64_t(t->body.capacity()) * 2);
                if (t->answer.announced >= 0 && room > uint64_t(t->answer.announced))
                    room = std::max<uint64_t>(needed, uint64_t(t->answer.announced));
                t->body.reserve(size_t(std::min(room, std::max(needed, t->limit))));
            }
            t->body.append(data, bytes);
        } catch (const std::bad_alloc&) {
            t->refusal = "no memory for the response body";
            return bytes == 0 ? 1 : 0;
        }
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
    Curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    event->status = int32_t(status);
    event->bytes = t->unreported;
    event->contentLength = t->answer.announced;
    t->unreported = 0;
    return true;
}

// The ending event: Finished when a whole response arrived, or one cut
// short after it began (with the error attached); Failed otherwise, without
// a body.
void CHttpClient::Complete(STransfer* t, CURLcode result)
{
    if (t->redirected) {
        // The next hop starts on the same handle; nothing of the redirect's
        // answer was kept.
        Curl().multi_remove_handle(m_multi, t->easy);
        t->redirected = false;
        t->url = t->next.url;
        t->method = t->next.method;
        t->sendBody = t->sendBody && t->next.keepBody;
        t->sendCallerHeaders = t->sendCallerHeaders && t->next.keepHeaders;
        t->hops += 1;
        t->answer = SHttpAnswer();
        t->errorBuffer[0] = 0;
        ConfigureHop(t);
        if (Curl().multi_add_handle(m_multi, t->easy) == CURLM_OK) return;
        t->refusal = "the redirected HTTP transfer could not start";
        result = CURLE_FAILED_INIT;
    }
    SHttpEvent events[2];
    const bool progressed = TakeProgress(t, true, &events[0]);
    SHttpEvent& event = events[progressed ? 1 : 0];
    event.handle = t->handle;
    event.tag = t->request.tag;
    long status = 0;
    Curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    event.status = int32_t(status);
    event.finalUrl = t->url;
    event.contentLength = t->answer.announced;
    if (t->file != nullptr) {
        if (fclose(t->file) != 0 && t->refusal.empty())
            t->refusal = "cannot write " + t->request.destination + ": " + strerror(errno);
        t->file = nullptr;
    }
    std::string error = t->refusal;
    if (error.empty() && result != CURLE_OK) error = t->errorBuffer[0] != 0 ? t->errorBuffer : Curl().easy_strerror(result);
    if (t->refusal.empty() && result == CURLE_OPERATION_TIMEDOUT) error = "timed out: " + error;
    const bool whole = result == CURLE_OK && t->refusal.empty();
    const bool cutShort = result == CURLE_PARTIAL_FILE && t->refusal.empty() && status > 0;
    if (whole || cutShort) {
        event.kind = EHttpEvent::Finished;
        event.headers = std::move(t->answer.headers);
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
void Http_SetLimits(const SHttpLimits* limits) { Client().SetLimits(limits); }
SHttpLimits Http_Limits() { return Client().Limits(); }
int32_t Http_RunningCount() { return Client().RunningCount(); }
void Http_Shutdown() { Client().Shutdown(); }
