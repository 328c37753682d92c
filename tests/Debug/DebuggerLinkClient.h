// Drives tests/Debug/debug_client.py, our Python debugger client, from a
// test: each operation is one JSON line out and one JSON line back, and
// while the answer is awaited the test's pump (the link's per-frame
// service by default) keeps the runner's side of the connection served.
// Every wait is bounded: the client's socket time-out ends a silent
// exchange, and the pump loop gives up after a fixed number of rounds.
#pragma once

#include <fcntl.h>
#include <json-c/json.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "Debug/DebugLink.h"

extern char** environ;

// A parsed answer, released with the object.
class CJson {
public:
    explicit CJson(json_object* root = nullptr) : m_root(root) {}
    ~CJson() { json_object_put(m_root); }
    CJson(CJson&& other) noexcept : m_root(other.m_root) { other.m_root = nullptr; }
    CJson& operator=(CJson&& other) noexcept
    {
        std::swap(m_root, other.m_root);
        return *this;
    }
    json_object* Root() const { return m_root; }

private:
    json_object* m_root;
};

// A member by key (objects) or index (arrays, the key's decimal digits):
// "reply.0.dump.x". Null when any step is missing.
inline json_object* JsonAt(json_object* at, const std::string& path)
{
    size_t start = 0;
    while (at != nullptr && !path.empty()) {
        const size_t dot = path.find('.', start);
        const std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (json_object_is_type(at, json_type_array)) {
            const size_t index = size_t(std::stoul(key));
            at = index < json_object_array_length(at) ? json_object_array_get_idx(at, index) : nullptr;
        } else if (!json_object_object_get_ex(at, key.c_str(), &at)) {
            at = nullptr;
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return at;
}

inline int64_t JsonInt(json_object* at, const std::string& path)
{
    return json_object_get_int64(JsonAt(at, path));
}

inline double JsonReal(json_object* at, const std::string& path)
{
    return json_object_get_double(JsonAt(at, path));
}

inline std::string JsonText(json_object* at, const std::string& path)
{
    const char* text = json_object_get_string(JsonAt(at, path));
    return text != nullptr ? text : "";
}

inline size_t JsonLength(json_object* at, const std::string& path)
{
    json_object* array = JsonAt(at, path);
    return array != nullptr && json_object_is_type(array, json_type_array) ? json_object_array_length(array) : 0;
}

inline std::string Hex(const void* bytes, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = static_cast<const uint8_t*>(bytes)[i];
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// Little-endian words and doubles as hex, for request payloads.
inline std::string HexU32(uint32_t value)
{
    return Hex(&value, 4);
}

inline std::string HexU64(uint64_t value)
{
    return Hex(&value, 8);
}

inline std::string HexF64(double value)
{
    return Hex(&value, 8);
}

class CDebugClient {
public:
    // Rounds of the pump (each waits at most a millisecond for the answer)
    // before an exchange is given up.
    static constexpr int32_t kPumpRounds = 30000;

    CDebugClient()
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        const std::string script = TEST_SOURCE_DIR "/Debug/debug_client.py";
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()), nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
        signal(SIGPIPE, SIG_IGN);
    }

    ~CDebugClient()
    {
        if (m_in >= 0) {
            const std::string quit = "{\"op\": \"quit\"}\n";
            [[maybe_unused]] const ssize_t sent = write(m_in, quit.data(), quit.size());
            close(m_in);
        }
        if (m_out >= 0) close(m_out);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }

    CDebugClient(const CDebugClient&) = delete;
    CDebugClient& operator=(const CDebugClient&) = delete;

    bool Started() const { return m_pid > 0; }

    // What runs while an answer is awaited; Debug_Update unless replaced.
    std::function<void()> pump = [] { Debug_Update(); };

    // Sends one operation and answers the client's JSON line; an answer
    // that never comes gives {"error": ...}.
    CJson Run(const std::string& operation)
    {
        return Queue(operation) ? Next() : Error("no client");
    }

    // Sends an operation without waiting: its answer is read by Next, in
    // order, while the runner serves the connection some other way.
    bool Queue(const std::string& operation)
    {
        const std::string line = operation + "\n";
        return m_in >= 0 && write(m_in, line.data(), line.size()) == ssize_t(line.size());
    }

    // The next answer, pumping while it is awaited.
    CJson Next()
    {
        for (int32_t round = 0; round < kPumpRounds; ++round) {
            const size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                const std::string answer = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                json_object* parsed = json_tokener_parse(answer.c_str());
                return parsed != nullptr ? CJson(parsed) : Error("unparsable answer");
            }
            if (pump) pump();
            pollfd readable{m_out, POLLIN, 0};
            if (poll(&readable, 1, 1) <= 0) continue;
            char chunk[65536];
            const ssize_t got = read(m_out, chunk, sizeof chunk);
            if (got <= 0) return Error("the client ended");
            m_pending.append(chunk, size_t(got));
        }
        return Error("no answer in time");
    }

    static std::string SendOp(int32_t command, const std::string& data, bool reply)
    {
        return "{\"op\": \"send\", \"cmd\": " + std::to_string(command) + ", \"data\": \"" + data +
               "\", \"reply\": " + (reply ? "true" : "false") + "}";
    }

    // Logs in and, unless token is null, presents it (the run's own by
    // default).
    CJson Connect(int32_t port, bool newFormat = true, const char* token = Debug_RunToken())
    {
        std::string op = "{\"op\": \"connect\", \"port\": " + std::to_string(port) +
                         ", \"new\": " + (newFormat ? "true" : "false");
        if (token != nullptr) op += ", \"token\": \"" + std::string(token) + "\"";
        return Run(op + "}");
    }

    // A packet of the command with the hex payload; awaits the reply when asked.
    CJson Send(int32_t command, const std::string& data = "", bool reply = true)
    {
        return Run(SendOp(command, data, reply));
    }

private:
    static CJson Error(const std::string& why)
    {
        return CJson(json_tokener_parse(("{\"error\": \"" + why + "\"}").c_str()));
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};
