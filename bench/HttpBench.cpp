// http_get: GETs from a local server through the delegate's HTTP bridge
// (request records, Mac_HttpGet, the HTTP client's worker, the events
// drained on the main thread, the completions into the records), against
// one run of the curl command-line tool on the same URLs.
//
//   http_get_sequential  1,000 GETs of 1 KiB, each started when the one
//                        before it completed (curl: the URLs in one run)
//   http_get_parallel    200 GETs of 256 KiB, 16 at a time (curl:
//                        --parallel --parallel-max 16)
//
// Goal: ours within 1.25 times curl's time. Both start cold: ours starts
// its worker and connects, curl starts its process and connects.
//
// The server is a small HTTP/1.1 server of this file, one thread a
// connection, keep-alive, answering from memory, so that it costs both
// sides little and the same.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Async/HttpRequest.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerHttp.h"

extern char** environ;

namespace {

constexpr int32_t kSequentialCount = 1000;
constexpr int32_t kSmallBody = 1024;
constexpr int32_t kParallelCount = 200;
constexpr int32_t kLargeBody = 256 * 1024;
constexpr int32_t kInFlight = 16;
// A transfer that has not ended after this long has failed the benchmark.
constexpr int32_t kTransferWaitMs = 30000;

// ================================================================ server

class CBenchServer {
public:
    CBenchServer() : m_small(kSmallBody, 's'), m_large(kLargeBody, 'l') {}
    ~CBenchServer() { Stop(); }

    bool Start()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        if (m_listener < 0) return false;
        const int on = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 64) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
        return true;
    }

    void Stop()
    {
        if (m_listener < 0) return;
        m_stopping = true;
        shutdown(m_listener, SHUT_RDWR);
        if (m_acceptor.joinable()) m_acceptor.join();
        close(m_listener);
        m_listener = -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_connections) shutdown(fd, SHUT_RDWR);
        for (std::thread& connection : m_threads) connection.join();
        for (int fd : m_connections) close(fd);
    }

    std::string Url(const char* path, int32_t n) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path + "?n=" + std::to_string(n);
    }

private:
    void AcceptLoop()
    {
        while (!m_stopping) {
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0) {
                if (m_stopping) return;
                continue;
            }
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.push_back(fd);
            m_threads.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Answers every request on the connection until the peer closes it:
    // "/1k" and "/256k" from memory, anything else 404.
    void Serve(int fd)
    {
        std::string pending;
        char chunk[16384];
        for (;;) {
            const size_t end = pending.find("\r\n\r\n");
            if (end == std::string::npos) {
                const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) return;
                pending.append(chunk, size_t(n));
                continue;
            }
            const std::string request = pending.substr(0, end);
            pending.erase(0, end + 4);
            const std::string* body = nullptr;
            if (request.compare(0, 8, "GET /1k?") == 0 || request.compare(0, 8, "GET /1k ") == 0) body = &m_small;
            if (request.compare(0, 10, "GET /256k?") == 0 || request.compare(0, 10, "GET /256k ") == 0) body = &m_large;
            std::string answer = body != nullptr ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
            answer += "Content-Type: application/octet-stream\r\nContent-Length: " +
                      std::to_string(body != nullptr ? body->size() : 0) + "\r\n\r\n";
            if (body != nullptr) answer += *body;
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) return;
                sent += size_t(n);
            }
        }
    }

    const std::string m_small;
    const std::string m_large;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_connections;
    std::vector<std::thread> m_threads;
};

// ================================================================== ours

int32_t NoEvent(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; }

HTTP_REQ_CONTEXT* StartGet(const std::string& url)
{
    auto* request = new HTTP_REQ_CONTEXT(url.c_str(), 131072, NoEvent, nullptr, nullptr, false);
    Mac_HttpGet(url.c_str(), request->id);
    return request;
}

// Takes a completed record out of the list; false when it did not bring
// the whole body.
bool Finish(HTTP_REQ_CONTEXT* request, int32_t length)
{
    const bool whole = request->httpStatus == 200 && request->received == length;
    HttpRequest_Unlink(request);
    delete request;
    return whole;
}

// The bridge's side: records started `inFlight` at a time, a new one each
// time one completes, until `count` have completed. Answers the reason it
// failed, empty when every body arrived whole.
std::string RunThroughBridge(const CBenchServer& server, const char* path, int32_t count, int32_t length,
                             int32_t inFlight)
{
    Mac_RunnerAppDelegate delegate(false);
    Mac_Delegate = &delegate;
    std::vector<HTTP_REQ_CONTEXT*> running;
    int32_t started = 0;
    int32_t completed = 0;
    std::string failure;
    while (completed < count && failure.empty()) {
        while (started < count && int32_t(running.size()) < inFlight)
            running.push_back(StartGet(server.Url(path, started++)));
        if (!Http_WaitForEvents(kTransferWaitMs)) failure = "a transfer never ended";
        delegate.pollHttp();
        for (size_t i = 0; i < running.size();) {
            if (running[i]->status != kHttpStatusComplete) {
                ++i;
                continue;
            }
            if (!Finish(running[i], length)) failure = "a body did not arrive whole";
            running.erase(running.begin() + ptrdiff_t(i));
            ++completed;
        }
    }
    for (HTTP_REQ_CONTEXT* request : running) Finish(request, length);
    Mac_Delegate = nullptr;
    Http_Shutdown();
    return failure;
}

void HttpGet(benchmark::State& state, const char* path, int32_t count, int32_t length, int32_t inFlight)
{
    CBenchWorld world;
    CBenchServer server;
    if (!server.Start()) {
        state.SkipWithError("the local server could not start");
        return;
    }
    for (auto _ : state) {
        const std::string failure = RunThroughBridge(server, path, count, length, inFlight);
        if (!failure.empty()) state.SkipWithError(failure.c_str());
    }
}

// ================================================================== peer

// One curl run over every URL; false when it could not run or failed.
bool RunCurl(const CBenchServer& server, const char* path, int32_t count, bool parallel)
{
    std::vector<std::string> arguments = {"curl", "-s", "--fail"};
    if (parallel) arguments.insert(arguments.end(), {"--parallel", "--parallel-max", std::to_string(kInFlight)});
    for (int32_t i = 0; i < count; ++i) arguments.insert(arguments.end(), {server.Url(path, i), "-o", "/dev/null"});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Its parallel progress meter ignores -s; nothing it prints is read.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "curl", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void HttpGetCurl(benchmark::State& state, const char* path, int32_t count, bool parallel)
{
    CBenchServer server;
    if (!server.Start()) {
        state.SkipWithError("the local server could not start");
        return;
    }
    for (auto _ : state)
        if (!RunCurl(server, path, count, parallel)) state.SkipWithError("curl failed or is not installed");
}

void SequentialOurs(benchmark::State& state) { HttpGet(state, "/1k", kSequentialCount, kSmallBody, 1); }
void SequentialPeer(benchmark::State& state) { HttpGetCurl(state, "/1k", kSequentialCount, false); }
void ParallelOurs(benchmark::State& state) { HttpGet(state, "/256k", kParallelCount, kLargeBody, kInFlight); }
void ParallelPeer(benchmark::State& state) { HttpGetCurl(state, "/256k", kParallelCount, true); }

}  // namespace

BENCH_GOAL_RATIO("http_get_sequential", 1.25);
BENCHMARK(SequentialOurs)->Name("http_get_sequential/ours")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SequentialPeer)->Name("http_get_sequential/peer")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCH_GOAL_RATIO("http_get_parallel", 1.25);
BENCHMARK(ParallelOurs)->Name("http_get_parallel/ours")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ParallelPeer)->Name("http_get_parallel/peer")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
