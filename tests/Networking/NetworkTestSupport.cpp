/*
 * Runs a test's two sides in one thread: a Python child process plays the remote peer, and the
 * game's network code moves only when a test calls a frame. Python code goes to the child as one
 * JSON line and comes back as one answer line, with frames run in between if the test asks.
 * Networking events reach a recording handler that copies the current async map into the fixture's
 * event list, which the waiting helpers poll. Time for the game is a variable that stands still
 * until a test moves it, while the waits for real bytes use real time.
 */
#include "NetworkTestSupport.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Function.h"
#include "Function/Function_Networking.h"
#include "Networking/Network.h"
#include "Networking/Sockets/zqServer.h"
#include "Networking/Sockets/zqSocket.h"
#include "Platform/Timing.h"
#include "Run/Run_Async.h"
#include "Support/Support_Data_Structures/DS_Map.h"

extern char** environ;

namespace {

// Longest real wait for the peer's answer: the bound that turns a broken
// test into a failure instead of a hang.
constexpr int kPeerAnswerMs = 30000;

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            // Backslash, u, four digits and the terminator take seven bytes.
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// The game's clock in microseconds, shared by all fixtures and set again in SetUp.
int64_t s_now = 0;

int64_t TestClock()
{
    return s_now;
}

// The value of a number key, -1 when absent.
double MapReal(const CDS_Map* map, const char* key)
{
    const ScriptValue* value = map->FindValue(key);
    return value != nullptr && value->Kind() == KIND_NUMBER ? value->real : -1.0;
}

// An absent key or a value without text gives "", since a std::string cannot be built from a null
// pointer.
std::string MapText(const CDS_Map* map, const char* key)
{
    const ScriptValue* value = map->FindValue(key);
    const char* text = value != nullptr ? ScriptValue_GetText(value) : nullptr;
    return text != nullptr ? text : "";
}

// The handler is given only the instance, so it finds the running fixture here.
CNetworkTest* s_current = nullptr;

}  // namespace

// ============================================================== the peer

CPythonPeer::CPythonPeer()
{
    int toPeer[2], fromPeer[2];
    if (pipe(toPeer) != 0 || pipe(fromPeer) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
    // The actions run in the order added, so the originals close after the duplicates exist. A
    // child that kept the write end of its own input would never see that input end.
    for (int fd : {toPeer[0], toPeer[1], fromPeer[0], fromPeer[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    const std::string script = TEST_SOURCE_DIR "/Networking/network_peer.py";
    const char* argv[] = {TEST_PYTHON, "-u", script.c_str(), nullptr};
    // The pid is unspecified after a failed spawn, and the destructor must not signal a stray one.
    if (posix_spawn(&m_pid, TEST_PYTHON, &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the child's ends closed here, a read returns 0 once the child has gone, rather than
    // waiting on.
    close(toPeer[0]);
    close(fromPeer[1]);
    m_toPeer = toPeer[1];
    m_fromPeer = fromPeer[0];
    EXPECT_GT(m_pid, 0) << "the Python peer did not start";
}

// The wait after the signal reaps the child, so no zombie is left from one test to the next.
CPythonPeer::~CPythonPeer()
{
    if (m_toPeer >= 0) close(m_toPeer);
    if (m_fromPeer >= 0) close(m_fromPeer);
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

// The step runs between polls, so Python code that blocks on the game, such as a client waiting
// for the server's greeting, can finish. Without a step no frame runs until the answer is in.
std::string CPythonPeer::Run(const std::string& code, const std::function<void()>& step)
{
    const std::string line = JsonString(code) + "\n";
    if (write(m_toPeer, line.data(), line.size()) != ssize_t(line.size())) {
        ADD_FAILURE() << "cannot write to the Python peer";
        return "";
    }
    for (int waited = 0; waited < kPeerAnswerMs;) {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            const std::string answer = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            // "OK 64 True" yields "64 True", and a bare "OK" yields an empty string.
            if (answer.rfind("OK", 0) == 0) return answer.size() > 3 ? answer.substr(3) : "";
            ADD_FAILURE() << "Python peer: " << answer << "\nrunning:\n" << code;
            return "";
        }
        if (step) step();
        pollfd readable{m_fromPeer, POLLIN, 0};
        const int wait = step ? 2 : 100;
        const int ready = poll(&readable, 1, wait);
        // Each round counts in full even if poll returns early, and the step's own time is not
        // counted: the limit is 15,000 rounds with a step, 300 without.
        waited += wait;
        if (ready <= 0) continue;
        char chunk[4096];
        const ssize_t got = read(m_fromPeer, chunk, sizeof chunk);
        if (got <= 0) break;
        m_pending.append(chunk, size_t(got));
    }
    ADD_FAILURE() << "no answer from the Python peer for:\n" << code;
    return "";
}

// ============================================================= the world

void CNetworkTest::SetUp()
{
    CEventLogWorld::SetUp();
    s_current = this;
    Runner_ShowErrors = false;
    DebugConsole = &m_debug;
    s_now = 1000000;
    Timing_SetClock(TestClock);
    m_builtins = std::make_unique<CBuiltinTableScope>();
    Network_RegisterBuiltins();
    listenerObject = AddLoggingObject({{EVENT_OTHER, 68}}, kUnitLogAndAct);
    HandlerAction() = RecordEvent;
    listeners.push_back(Make(listenerObject, 0, 0));
    peer = std::make_unique<CPythonPeer>();
}

// The handler stays set during the network reset and the fixture pointer outlives the handler, so
// an event raised meanwhile still finds its test.
void CNetworkTest::TearDown()
{
    peer.reset();
    Network_Reset();
    HandlerAction() = nullptr;
    m_builtins.reset();
    Timing_SetClock(nullptr);
    s_current = nullptr;
    CEventLogWorld::TearDown();
}

int64_t& CNetworkTest::Now()
{
    return s_now;
}

void CNetworkTest::RecordEvent(CInstance* self)
{
    CNetworkTest* test = s_current;
    const CDS_Map* map = DS_GetMap(Async_LoadMap);
    ASSERT_NE(map, nullptr) << "async_load names no map in a Networking event";
    SNetEvent event;
    event.self = self->id;
    event.map = Async_LoadMap;
    event.type = MapReal(map, "type");
    event.id = MapReal(map, "id");
    event.socket = MapReal(map, "socket");
    event.port = MapReal(map, "port");
    event.otherPort = MapReal(map, "other_port");
    event.succeeded = MapReal(map, "succeeded");
    event.buffer = MapReal(map, "buffer");
    event.size = MapReal(map, "size");
    event.ip = MapText(map, "ip");
    // The payload is copied because the log is read after the event is over. It has the buffer's
    // size, not the size the map reports.
    if (const IBuffer* buffer = Buffer_GetByIndex(int32_t(event.buffer)); event.buffer >= 0 && buffer != nullptr)
        event.payload.assign(reinterpret_cast<const char*>(buffer->data), size_t(buffer->size));
    test->events.push_back(event);
    // The event is logged before the test's callback sees it. The reference points into the
    // vector, so it holds only until the list grows or is cleared.
    if (test->onEvent) test->onEvent(test->events.back());
}

// Frees the arguments after the call, so Text() can be passed inline; the result is the caller's
// to free.
ScriptValue CNetworkTest::Call(const char* name, std::initializer_list<ScriptValue> args)
{
    std::vector<ScriptValue> values(args);
    ScriptValue result = Builtin_Call(name, values);
    for (ScriptValue& value : values) ScriptValue_Free(&value);
    return result;
}

double CNetworkTest::CallReal(const char* name, std::initializer_list<ScriptValue> args)
{
    ScriptValue result = Call(name, args);
    // -999 marks a result that is not a number, keeping it apart from a builtin's -1.
    const double real = result.Kind() == KIND_NUMBER ? result.real : -999.0;
    ScriptValue_Free(&result);
    return real;
}

// Text is cut at its first NUL; bytes that may hold one go through MakeBuffer.
ScriptValue CNetworkTest::Text(const std::string& text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text.c_str());
    return value;
}

int32_t CNetworkTest::MakeBuffer(const std::string& bytes)
{
    const int32_t index = Buffer_CreateOfType(int32_t(bytes.size()), BUFFER_FIXED, 1);
    IBuffer* buffer = Buffer_GetByIndex(index);
    EXPECT_NE(buffer, nullptr);
    if (buffer != nullptr && !bytes.empty()) memcpy(buffer->data, bytes.data(), bytes.size());
    return index;
}

void CNetworkTest::Frame()
{
    Network_Process();
}

// The condition is tested after each frame and once more after the last wait. A condition that is
// always false simply lets that many frames pass.
bool CNetworkTest::FramesUntil(const std::function<bool()>& condition, int32_t frames)
{
    for (int32_t frame = 0; frame < frames; ++frame) {
        Frame();
        if (condition()) return true;
        WaitReadable();
    }
    return condition();
}

void CNetworkTest::WaitReadable()
{
    std::vector<pollfd> watched;
    for (int32_t i = 0; i < 64; ++i) {
        const zqSocket* socket = Network_EntrySocket(i);
        if (socket != nullptr && socket->descriptor >= 0) watched.push_back(pollfd{socket->descriptor, POLLIN, 0});
    }
    // With nothing to watch this is a 2 ms pause; the result does not matter, as the caller runs
    // its next frame either way.
    poll(watched.data(), nfds_t(watched.size()), 2);
}

// Runs no frame, so the bytes gather unread and the next frame finds them together. Unless orMore
// is set, a count past n fails at once.
bool CNetworkTest::WaitForBytes(int32_t socket, int32_t n, bool orMore)
{
    const zqSocket* s = Network_EntrySocket(socket);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s != nullptr && std::chrono::steady_clock::now() < deadline) {
        const int32_t waiting = s->BytesAvailable();
        if (waiting >= n) return orMore || waiting == n;
        pollfd readable{s->descriptor, POLLIN, 0};
        // Some bytes but fewer than n make poll return immediately, so the processor is yielded to
        // the peer.
        if (poll(&readable, 1, 2) > 0) sched_yield();
    }
    return false;
}

// The count is the list's total, not the number of new events, so callers add the size they
// started from.
bool CNetworkTest::EventsUntil(size_t count, int32_t frames)
{
    return FramesUntil([&] { return events.size() >= count; }, frames);
}

int32_t CNetworkTest::ServerPort(int32_t index)
{
    const SocketTableEntry* entry = Network_GetEntry(index);
    return entry != nullptr && entry->server != nullptr ? entry->server->listeningSocket->LocalPort() : 0;
}

int32_t CNetworkTest::SocketPort(int32_t index)
{
    const zqSocket* socket = Network_EntrySocket(index);
    return socket != nullptr ? socket->LocalPort() : 0;
}

// ================================================================ bytes

std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so that a byte such as 0xBE shifts to 11 and 14, giving "be", not a negative
    // index.
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    // An odd last digit is dropped, and a pair that does not start with a hex digit makes stoi
    // throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Hex lets quotes, newlines and NULs pass through Python source untouched: a newline and an A
// become bytes.fromhex('0a41').
std::string PyBytes(const std::string& bytes)
{
    return "bytes.fromhex('" + ToHex(bytes) + "')";
}
