// The world of the networking tests: a Python peer process that runs the
// code a test sends it (network_peer.py), the network built-ins registered,
// an engine clock the test moves by hand, the consoles recorded, and an
// object whose Networking event (Other 68) records every event it sees:
// the async_load map's keys and the payload of its buffer.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Run/EventLogWorld.h"
#include "support/BuiltinCall.h"
#include "support/RecordingConsole.h"
#include "../Code/ErrorTestSupport.h"

// ------------------------------------------------------------ the peer

class CPythonPeer {
public:
    CPythonPeer();
    ~CPythonPeer();
    CPythonPeer(const CPythonPeer&) = delete;
    CPythonPeer& operator=(const CPythonPeer&) = delete;

    // Runs the code and answers what it gave to out(); a Python error fails
    // the test and answers "". While the answer is awaited, `step` runs
    // between short waits for it (so the engine can serve the peer).
    std::string Run(const std::string& code, const std::function<void()>& step = {});

private:
    pid_t m_pid = -1;
    int m_toPeer = -1;
    int m_fromPeer = -1;
    std::string m_pending;
};

// ----------------------------------------------------------- the events

struct SNetEvent {
    int32_t self = -1;
    int32_t map = -1;
    double type = -1, id = -1, socket = -1, port = -1, otherPort = -1, succeeded = -1, buffer = -1, size = -1;
    std::string ip;
    // The bytes of the "buffer" while the event ran.
    std::string payload;
};

// ------------------------------------------------------------ the world

class CNetworkTest : public CEventLogWorld {
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine clock, in microseconds, as the network module reads it.
    static int64_t& Now();
    void Advance(int64_t microseconds) { Now() += microseconds; }

    // A built-in by name; strings and reals as given.
    static ScriptValue Call(const char* name, std::initializer_list<ScriptValue> args);
    static double CallReal(const char* name, std::initializer_list<ScriptValue> args);
    static ScriptValue Real(double value) { return ScriptValue::FromReal(value); }
    // A string argument; freed with the call's arguments.
    static ScriptValue Text(const std::string& text);
    // A new fixed buffer holding the bytes; its index.
    static int32_t MakeBuffer(const std::string& bytes);

    // One network poll, as the frame step runs it.
    static void Frame();
    // Waits at most a few milliseconds for a table socket to become
    // readable.
    static void WaitReadable();
    // Frames until the condition holds, at most `frames` of them, waiting
    // between them (at most a few milliseconds) for a table socket to become
    // readable. False when it never held.
    static bool FramesUntil(const std::function<bool()>& condition, int32_t frames = 4000);
    // Bounded wait (at most a few seconds) until the socket entry has n bytes
    // unread, or at least n with `orMore`.
    static bool WaitForBytes(int32_t socket, int32_t n, bool orMore = false);
    // Frames until `count` events have been recorded.
    bool EventsUntil(size_t count, int32_t frames = 4000);

    // The port a server entry listens on.
    static int32_t ServerPort(int32_t index);
    // The port a socket entry's descriptor is bound to.
    static int32_t SocketPort(int32_t index);

    // What the debug console and the error console received.
    std::string DebugText() const { return m_debug.text; }
    std::string ErrorText() const { return m_errors.Logged(); }
    void ClearDebugText() { m_debug.text.clear(); }

    std::vector<SNetEvent> events;
    // Runs inside the event after it is recorded.
    std::function<void(const SNetEvent&)> onEvent;
    // The instances whose Networking event records.
    std::vector<CInstance*> listeners;
    int32_t listenerObject = -1;
    std::unique_ptr<CPythonPeer> peer;

private:
    static void RecordEvent(CInstance* self);

    CErrorStateGuard m_errors;
    CRecordingConsole m_debug;
    std::unique_ptr<CBuiltinTableScope> m_builtins;
};

// Bytes as lower-case hex, and back.
std::string ToHex(const std::string& bytes);
std::string FromHex(const std::string& hex);
// Python's literal for the bytes: bytes.fromhex('...').
std::string PyBytes(const std::string& bytes);
