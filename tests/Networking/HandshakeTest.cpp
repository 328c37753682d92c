// The connection handshake, both sides against Python: our client (blocking
// and non-blocking, with its log lines in order) against a Python server,
// and our server against Python clients: the greeting's bytes, a wrong
// login, a client gone before its login, one that never logs in, a full
// server's refusal, one accept a frame, and a raw server's connect event.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Buffer/IBuffer.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/zqServer.h"
#include "Networking/Sockets/zqSocket.h"
#include "NetworkTestSupport.h"

namespace {

constexpr int64_t kConnectLimit = int64_t(kConnectTimeoutDefaultMs) * 1000;

class Handshake : public CNetworkTest {
protected:
    int32_t PeerListens()
    {
        return std::stoi(peer->Run("srv = tcp_listener(); out(srv.getsockname()[1])"));
    }

    // The debug lines logged since the last call, one string each.
    std::vector<std::string> TakeLines()
    {
        std::vector<std::string> lines;
        const std::string text = DebugText();
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        ClearDebugText();
        return lines;
    }

    int32_t Server(bool raw, int32_t maximum)
    {
        const int32_t server =
            int32_t(CallReal(raw ? "network_create_server_raw" : "network_create_server", {Real(0), Real(0), Real(maximum)}));
        EXPECT_GE(server, 0);
        return server;
    }

    // A Python client `name` connected to the server's port.
    void PeerConnects(const std::string& name, int32_t server)
    {
        peer->Run(name + " = tcp_client(" + std::to_string(ServerPort(server)) + ")");
    }

    // A non-blocking raw connect (time-out 100 ms) to a listener whose
    // backlog is full, which leaves it pending: its socket, or -1 when the
    // system answered it (which fails the test by name rather than dropping
    // it).
    int32_t PendingConnect()
    {
        const int32_t port = std::stoi(peer->Run(R"(
full = socket.socket(); full.bind(('127.0.0.1', 0)); full.listen(0)
fillers = []
for i in range(8):
    f = socket.socket(); f.setblocking(False); f.connect_ex(full.getsockname()); fillers.append(f)
out(full.getsockname()[1]))"));
        CallReal("network_set_config", {Real(1), Real(1)});
        CallReal("network_set_config", {Real(0), Real(100)});
        const int32_t socket = int32_t(CallReal("network_create_socket", {Real(0)}));
        CallReal("network_connect_raw", {Real(socket), Text("127.0.0.1"), Real(port)});
        if (!Network_EntrySocket(socket)->connecting) {
            ADD_FAILURE() << "set-up: the connect to a listener with a full backlog finished at once";
            return -1;
        }
        Frame();
        if (!events.empty()) {
            ADD_FAILURE() << "set-up: the system answered a connect to a listener with a full backlog";
            return -1;
        }
        return socket;
    }
};

// ------------------------------------------------------------- client side

TEST_F(Handshake, BlockingClientCompletesAgainstAPythonServer)
{
    const int32_t port = PeerListens();
    peer->Run(R"(
def serve():
    global login
    c, _ = srv.accept()
    c.sendall(GREETING)
    login = recv_exact(c, 16)
    c.sendall(ACK + frame(b'welcome'))
    globals()['conn'] = c
t = in_background(serve))");
    const int32_t socket = int32_t(CallReal("network_create_socket", {Real(0)}));
    ClearDebugText();
    EXPECT_EQ(CallReal("network_connect", {Real(socket), Text("127.0.0.1"), Real(port)}), 0.0);
    EXPECT_EQ(DebugText(), "Socket Connected.\n");
    EXPECT_EQ(peer->Run("t.join(); out(login[:12] == LOGIN[:12], len(login))"), "True 16");
    // What the server sent behind its acknowledgement is the stream's.
    ASSERT_TRUE(EventsUntil(1));
    EXPECT_EQ(events[0].payload, "welcome");
}

// Greetings that are not the greeting fail the blocking handshake at once
// (the engine clock never moves here): the refusal, and eighteen bytes whose
// last is not zero.
TEST_F(Handshake, BlockingClientRefusesWhatIsNotTheGreetingAtOnce)
{
    for (const char* greeting : {"REFUSAL", "GREETING[:17] + b'!'"}) {
        const int32_t port = PeerListens();
        peer->Run(std::string("def serve():\n    c, _ = srv.accept()\n    c.sendall(") + greeting +
                  ")\n    globals()['conn'] = c\nt = in_background(serve)");
        const int32_t socket = int32_t(CallReal("network_create_socket", {Real(0)}));
        EXPECT_EQ(CallReal("network_connect", {Real(socket), Text("127.0.0.1"), Real(port)}), -1.0) << greeting;
        EXPECT_LT(Network_EntrySocket(socket)->descriptor, 0) << "a failed handshake leaves the connection open";
        peer->Run("t.join()");
    }
}

// The blocking connect's wait failing (a poll on one open descriptor fails
// only when the process is out of descriptors or memory) logs it, closes
// the descriptor and gives -6; a wait cut short by a signal is waited
// again.
TEST_F(Handshake, ABlockingConnectWhoseWaitFailsClosesItsDescriptor)
{
    static int s_failures = 0;
    static int s_error = 0;
    struct SCase {
        int error;
        double result;
        bool open;
    };
    for (const SCase& c : {SCase{ENOMEM, -6.0, false}, SCase{EINTR, 0.0, true}}) {
        const int32_t port = PeerListens();
        const int32_t socket = int32_t(CallReal("network_create_socket", {Real(0)}));
        s_failures = 1;
        s_error = c.error;
        Network_BlockingConnectPoll = [](pollfd* descriptors, nfds_t count, int milliseconds) {
            if (s_failures == 0) return poll(descriptors, count, milliseconds);
            --s_failures;
            errno = s_error;
            return -1;
        };
        ClearDebugText();
        const double result = CallReal("network_connect_raw", {Real(socket), Text("127.0.0.1"), Real(port)});
        Network_BlockingConnectPoll = poll;
        EXPECT_EQ(result, c.result) << c.error;
        EXPECT_EQ(Network_EntrySocket(socket)->descriptor >= 0, c.open) << c.error;
        EXPECT_EQ(DebugText(), c.open ? "" : "Socket error selecting " + std::to_string(c.error) + "\n") << c.error;
        CallReal("network_destroy", {Real(socket)});
    }
}

TEST_F(Handshake, ARefusedBlockingConnectGivesMinusOne)
{
    const int32_t port = std::stoi(peer->Run("s = tcp_listener(); p = s.getsockname()[1]; s.close(); out(p)"));
    const int32_t socket = int32_t(CallReal("network_create_socket", {Real(0)}));
    EXPECT_EQ(CallReal("network_connect_raw", {Real(socket), Text("127.0.0.1"), Real(port)}), -1.0);
    EXPECT_NE(DebugText().find("socket error connecting"), std::string::npos);
}

// Each step's lines in order; five bytes of the acknowledgement keep the
// handshake waiting past its limit until the rest comes.
TEST_F(Handshake, NonBlockingClientStepsThroughItsStatesWithTheirLines)
{
    const int32_t port = PeerListens();
    EXPECT_EQ(CallReal("network_set_config", {Real(1), Real(1)}), 0.0);
    const int32_t socket = int32_t(CallReal("network_create_socket", {Real(0)}));
    EXPECT_EQ(CallReal("network_connect", {Real(socket), Text("127.0.0.1"), Real(port)}), 0.0);
    ASSERT_TRUE(FramesUntil([&] { return Network_EntrySocket(socket)->handshaking; }, 2000));
    const std::string start = std::to_string(Now());
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"handshake start " + start});

    peer->Run("c, _ = srv.accept()");
    Frame();
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"handshake wait1 peek 0", "handshake wait1 0 < 18"}));
    peer->Run("c.sendall(GREETING)");
    ASSERT_TRUE(WaitForBytes(socket, 18));
    Frame();
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"handshake wait1 peek 18", "handshake wait1 read 18"}));
    EXPECT_EQ(peer->Run("out(recv_exact(c, 16) == LOGIN)"), "True");
    Frame();
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"handshake wait2 peek 0"});

    peer->Run("c.sendall(ACK[:5])");
    ASSERT_TRUE(WaitForBytes(socket, 5));
    Advance(kConnectLimit + 1);
    Frame();
    Frame();
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"handshake wait2 peek 5", "handshake wait2 peek 5"}));
    EXPECT_TRUE(events.empty());
    peer->Run("c.sendall(ACK[5:])");
    ASSERT_TRUE(WaitForBytes(socket, 12));
    Frame();
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"handshake wait2 peek 12", "Socket Connected."}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 4.0);
    EXPECT_EQ(events[0].id, socket);
    EXPECT_EQ(events[0].socket, socket);
    EXPECT_EQ(events[0].succeeded, 1.0);
    EXPECT_EQ(events[0].ip, "127.0.0.1");
    EXPECT_EQ(events[0].port, port);
}

// The non-blocking form waits for a refusal, or for a server that says
// nothing, until its limit, then fails (the silence logs its start and end);
// eighteen wrong bytes fail it at once, and so does the greeting with a
// byte more behind it.
TEST_F(Handshake, NonBlockingClientFailsOnTheRefusalAtItsLimit)
{
    struct SCase {
        const char* greeting;
        int32_t bytes;
        bool waitsForLimit;
    };
    for (const SCase& c : {SCase{"REFUSAL", 6, true}, SCase{"b''", 0, true},
                           SCase{"GREETING[:17] + b'!'", 18, false}, SCase{"GREETING + b'!'", 19, false}}) {
        events.clear();
        const int32_t port = PeerListens();
        CallReal("network_set_config", {Real(1), Real(1)});
        const int32_t socket = int32_t(CallReal("network_create_socket", {Real(0)}));
        CallReal("network_connect", {Real(socket), Text("127.0.0.1"), Real(port)});
        ASSERT_TRUE(FramesUntil([&] { return Network_EntrySocket(socket)->handshaking; }, 2000));
        peer->Run(std::string("c, _ = srv.accept(); c.sendall(") + c.greeting + ")");
        ASSERT_TRUE(WaitForBytes(socket, c.bytes));
        for (int frame = 0; frame < 3; ++frame) Frame();
        EXPECT_EQ(events.size(), c.waitsForLimit ? 0u : 1u) << c.greeting;
        ClearDebugText();
        const int64_t start = Now();
        Advance(kConnectLimit + 1);
        Frame();
        std::string logged = c.waitsForLimit ? "handshake wait1 peek " + std::to_string(c.bytes) + "\n" : "";
        if (c.bytes == 0)
            logged += "handshake wait1 time_expired " + std::to_string(start) + " " + std::to_string(Now()) + "\n";
        EXPECT_EQ(DebugText(), logged) << c.greeting;
        ASSERT_EQ(events.size(), 1u) << c.greeting;
        EXPECT_EQ(events[0].type, 4.0);
        EXPECT_EQ(events[0].succeeded, 0.0);
        EXPECT_LT(Network_EntrySocket(socket)->descriptor, 0);
        CallReal("network_destroy", {Real(socket)});
    }
}

// A connect nobody answers fails once the connect time-out has passed,
// to the microsecond of the engine clock.
TEST_F(Handshake, NonBlockingConnectTimesOutOnTheEngineClock)
{
    const int32_t socket = PendingConnect();
    ASSERT_GE(socket, 0);
    // At the limit itself the connect still waits; a microsecond past it,
    // it has failed.
    Advance(100000);
    Frame();
    EXPECT_TRUE(events.empty());
    Advance(1);
    Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 4.0);
    EXPECT_EQ(events[0].succeeded, 0.0);
    // The failure is told once.
    Frame();
    EXPECT_EQ(events.size(), 1u);
}

// A program started with its input closed hands descriptor 0 to its first
// socket: a non-blocking connect on it is watched and finishes like any
// other. (No assertion may end the test between closing the input and
// giving it back, when there was one.)
TEST_F(Handshake, ANonBlockingConnectOnDescriptorZeroFinishes)
{
    const int32_t port = PeerListens();
    CallReal("network_set_config", {Real(1), Real(1)});
    const int saved = dup(0);
    if (saved >= 0) close(0);
    const int32_t socket = int32_t(CallReal("network_create_socket", {Real(0)}));
    CallReal("network_connect_raw", {Real(socket), Text("127.0.0.1"), Real(port)});
    const int32_t descriptor = Network_EntrySocket(socket)->descriptor;
    const bool finished = EventsUntil(1, 2000);
    CallReal("network_destroy", {Real(socket)});
    if (saved >= 0) {
        dup2(saved, 0);
        close(saved);
        EXPECT_EQ(descriptor, 0);
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(events[0].type, 4.0);
    EXPECT_EQ(events[0].succeeded, 1.0);
}

// Bytes sent while the connect is still pending, which the system will not
// take yet, wait in the socket's queue: the send gives their whole count.
TEST_F(Handshake, ASendWhileTheConnectIsPendingIsQueued)
{
    const int32_t socket = PendingConnect();
    ASSERT_GE(socket, 0);
    const int32_t buffer = MakeBuffer("early bytes");
    EXPECT_EQ(CallReal("network_send_raw", {Real(socket), Real(buffer), Real(11)}), 11.0);
    EXPECT_EQ(Network_EntrySocket(socket)->SendQueued(), 11);
}

// A send of nothing is no failure: it answers 0 while the connect is
// pending (where the system itself would only say "try again") and once
// the stream is up, and -1 only when the socket is closed; the framed form
// still queues its 12-byte header, and an empty send behind it adds nothing.
TEST_F(Handshake, AnEmptySendAnswersZeroUnlessTheSocketIsClosed)
{
    const int32_t buffer = MakeBuffer("x");
    auto sendRaw = [buffer](int32_t socket, double size) {
        return CallReal("network_send_raw", {Real(socket), Real(buffer), Real(size)});
    };
    const int32_t port = PeerListens();
    const int32_t connected = int32_t(CallReal("network_create_socket", {Real(0)}));
    ASSERT_EQ(CallReal("network_connect_raw", {Real(connected), Text("127.0.0.1"), Real(port)}), 0.0);
    EXPECT_EQ(sendRaw(connected, 0), 0.0);
    // A length below 0 (which the built-ins never pass on) is refused.
    EXPECT_EQ(Network_EntrySocket(connected)->Send("x", -1), -1);

    const int32_t socket = PendingConnect();
    ASSERT_GE(socket, 0);
    EXPECT_EQ(sendRaw(socket, 0), 0.0);
    EXPECT_EQ(Network_EntrySocket(socket)->SendQueued(), 0);
    EXPECT_EQ(CallReal("network_send_packet", {Real(socket), Real(buffer), Real(0)}), 12.0);
    EXPECT_EQ(sendRaw(socket, 0), 0.0);
    EXPECT_EQ(Network_EntrySocket(socket)->SendQueued(), 12);

    Advance(100001);
    Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].succeeded, 0.0);
    EXPECT_EQ(sendRaw(socket, 0), -1.0);
}

// ------------------------------------------------------------- server side

TEST_F(Handshake, ServerGreetsAcknowledgesAndPostsTheConnectEvent)
{
    const int32_t server = Server(false, 4);
    PeerConnects("a", server);
    ASSERT_TRUE(FramesUntil([&] { return DebugText().find("Connected") != std::string::npos; }));
    EXPECT_EQ(peer->Run("out(recv_exact(a, 18) == GREETING)"), "True");
    EXPECT_TRUE(events.empty());
    peer->Run("a.sendall(LOGIN)");
    ASSERT_TRUE(EventsUntil(1));
    EXPECT_EQ(peer->Run("out(recv_exact(a, 12) == ACK, a.getsockname()[1])"), "True " + std::to_string(int(events[0].otherPort)));
    const SNetEvent e = events[0];
    EXPECT_EQ(e.type, 1.0);
    EXPECT_EQ(e.id, server);
    EXPECT_EQ(e.port, ServerPort(server));
    EXPECT_EQ(e.ip, "127.0.0.1");
    EXPECT_NE(DebugText().find("Client(" + std::to_string(int(e.socket)) + ") Connected: 127.0.0.1\n"), std::string::npos);

    peer->Run("a.sendall(frame(b'data'))");
    ASSERT_TRUE(EventsUntil(2));
    EXPECT_EQ(events[1].type, 3.0);
    EXPECT_EQ(events[1].id, e.socket);
    EXPECT_EQ(events[1].payload, "data");
    EXPECT_EQ(events[1].port, ServerPort(server));

    peer->Run("a.close()");
    ASSERT_TRUE(EventsUntil(3));
    EXPECT_EQ(events[2].type, 2.0);
    EXPECT_EQ(events[2].socket, e.socket);
    EXPECT_EQ(events[2].otherPort, e.otherPort);
    EXPECT_FALSE(Network_GetEntry(int32_t(e.socket))->inUse);
}

// A wrong login, a client gone before its login and one that never sends
// it are each dropped without an event, their entries freed.
TEST_F(Handshake, ClientsThatDoNotLogInAreDroppedWithoutAnEvent)
{
    struct SCase {
        const char* name;
        const char* action;
        const char* line;
        int64_t advance;
        // The peer still holds its end and sees it closed.
        bool peerSeesClose;
    };
    const SCase cases[] = {
        {"wrong login", "a.sendall(ACK + b'abcd')", "ERROR: login failed\n", 0, true},
        {"gone", "a.close()", "Disconnected: 127.0.0.1\n", 0, false},
        {"silent", "", "ERROR: login failed\n", kConnectLimit + 1, true},
    };
    for (const SCase& c : cases) {
        const int32_t server = Server(false, 4);
        PeerConnects("a", server);
        ASSERT_TRUE(FramesUntil([&] { return DebugText().find("Connected: ") != std::string::npos; })) << c.name;
        const int32_t client = Network_GetEntry(server + 1)->inUse ? server + 1 : -1;
        ASSERT_GE(client, 0) << c.name;
        ClearDebugText();
        peer->Run(c.action);
        Advance(c.advance);
        ASSERT_TRUE(FramesUntil([&] { return !Network_GetEntry(client)->inUse; }, 2000)) << c.name;
        EXPECT_NE(DebugText().find(c.line), std::string::npos) << c.name << ": " << DebugText();
        EXPECT_TRUE(events.empty()) << c.name;
        if (c.peerSeesClose) {
            EXPECT_EQ(peer->Run("recv_exact(a, 18); out(a.recv(100))"), "b''") << c.name;
        }
        CallReal("network_destroy", {Real(server)});
        ClearDebugText();
    }
}

TEST_F(Handshake, AServerOfMaximumOneRefusesTheSecondWhileTheFirstStays)
{
    const int32_t server = Server(false, 1);
    PeerConnects("a", server);
    peer->Run("recv_exact(a, 18); a.sendall(LOGIN)", [] { Frame(); });
    ASSERT_TRUE(EventsUntil(1));
    PeerConnects("b", server);
    EXPECT_EQ(peer->Run("out(b.recv(100), b.recv(100))", [] { Frame(); }), "b'LC:BYE' b''");
    EXPECT_NE(DebugText().find("Client Refused: 127.0.0.1\n"), std::string::npos);
    peer->Run("a.sendall(frame(b'still here'))");
    ASSERT_TRUE(EventsUntil(2));
    EXPECT_EQ(events[1].payload, "still here");
}

// Two clients waiting: one accept per frame. A raw server posts its connect
// event in the frame of the accept.
TEST_F(Handshake, OneAcceptPerFrameAndARawServersEventInItsAcceptFrame)
{
    for (const bool raw : {false, true}) {
        const int32_t server = Server(raw, 4);
        PeerConnects("a", server);
        PeerConnects("b", server);
        ClearDebugText();
        events.clear();
        Frame();
        const std::string first = DebugText();
        EXPECT_EQ(first.find("Connected: "), first.rfind("Connected: ")) << first;
        EXPECT_NE(first.find("Client(" + std::to_string(server + 1) + ") Connected"), std::string::npos) << first;
        EXPECT_EQ(events.size(), raw ? 1u : 0u);
        Frame();
        EXPECT_NE(DebugText().find("Client(" + std::to_string(server + 2) + ") Connected"), std::string::npos);
        EXPECT_EQ(events.size(), raw ? 2u : 0u);
        if (raw) {
            EXPECT_EQ(events[0].type, 1.0);
        }
        peer->Run("a.close(); b.close()");
        for (const int32_t entry : {server, server + 1, server + 2}) CallReal("network_destroy", {Real(entry)});
    }
}

// Our client against our server, in one program: the blocking handshake
// services the table's servers while it waits.
TEST_F(Handshake, OurClientLogsInToOurServerInOneProgram)
{
    const int32_t server = Server(false, 4);
    const int32_t client = int32_t(CallReal("network_create_socket", {Real(0)}));
    EXPECT_EQ(CallReal("network_connect", {Real(client), Text("localhost"), Real(ServerPort(server))}), 0.0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1.0);
    const int32_t accepted = int32_t(events[0].socket);
    const int32_t buffer = MakeBuffer("ping");
    EXPECT_EQ(CallReal("network_send_packet", {Real(client), Real(buffer), Real(4)}), 16.0);
    ASSERT_TRUE(EventsUntil(2));
    EXPECT_EQ(events[1].id, accepted);
    EXPECT_EQ(events[1].payload, "ping");
    EXPECT_EQ(CallReal("network_send_packet", {Real(accepted), Real(buffer), Real(2)}), 14.0);
    ASSERT_TRUE(EventsUntil(3));
    EXPECT_EQ(events[2].id, client);
    EXPECT_EQ(events[2].payload, "pi");
}

}  // namespace

namespace {

// What the debugger link was told.
struct SDebuggerLog {
    int32_t connected = 0;
    int32_t disconnected = 0;
    std::vector<std::string> packets;
    int32_t replyPosition = -1;
};
SDebuggerLog DebuggerLog;

const SNetworkDebuggerLink kRecordingLink = {
    [](zqSocket*) { ++DebuggerLog.connected; },
    [](zqSocket*) { ++DebuggerLog.disconnected; },
    [](zqSocket*, IBuffer* reply, const uint8_t* packet, int32_t length) {
        DebuggerLog.replyPosition = reply->position;
        reply->position = 40;
        DebuggerLog.packets.emplace_back(reinterpret_cast<const char*>(packet), size_t(length));
    },
};

// The debugger's server listens on the loopback address only, and its
// clients' packets go to the debugger link instead of the game; other data
// from them is dropped with a line.
TEST_F(Handshake, TheDebuggersServerBindsLoopbackAndFeedsTheLink)
{
    DebuggerLog = SDebuggerLog{};
    Network_SetDebuggerLink(&kRecordingLink);
    zqServer debugger(false);
    ASSERT_EQ(debugger.Init(kSocketKindTCP, 0, 4, true), 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(debugger.listeningSocket->descriptor, reinterpret_cast<sockaddr*>(&bound), &length);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    const int32_t game = Server(false, 4);
    getsockname(Network_GetEntry(game)->server->listeningSocket->descriptor, reinterpret_cast<sockaddr*>(&bound), &length);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_ANY);

    const auto serve = [&] { debugger.Process(); };
    peer->Run("d = tcp_client(" + std::to_string(debugger.listeningSocket->port) +
                  "); recv_exact(d, 18); d.sendall(LOGIN); recv_exact(d, 12)",
              serve);
    EXPECT_EQ(DebuggerLog.connected, 1);
    peer->Run("d.sendall(struct.pack('<IIII', 0xBE11C0DE, 44, 20, 7) + b'body')");
    for (int round = 0; round < 2000 && DebuggerLog.packets.empty(); ++round) {
        serve();
        WaitReadable();
    }
    ASSERT_EQ(DebuggerLog.packets.size(), 1u);
    EXPECT_EQ(DebuggerLog.packets[0].size(), 20u);
    EXPECT_EQ(DebuggerLog.replyPosition, 0);
    peer->Run("d.sendall(frame(b'not for the debugger'))");
    for (int round = 0; round < 2000 && DebugText().find("not a debugger packet") == std::string::npos; ++round) serve();
    EXPECT_NE(DebugText().find("Debugger: dropped 32 bytes from 127.0.0.1 that are not a debugger packet"), std::string::npos);
    peer->Run("d.close()");
    for (int round = 0; round < 2000 && DebuggerLog.disconnected == 0; ++round) serve();
    EXPECT_EQ(DebuggerLog.disconnected, 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(debugger.clientCount, 0);
}

// A client whose greeting cannot go out whole (it reset the connection
// before the accept) is freed at once.
TEST_F(Handshake, AClientWhoseGreetingWasCutIsFreed)
{
    const int32_t server = Server(false, 4);
    peer->Run("r = socket.socket(); r.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0)); "
              "r.connect(('127.0.0.1', " + std::to_string(ServerPort(server)) + ")); r.close()");
    FramesUntil([&] { return DebugText().find("Connected: ") != std::string::npos; }, 200);
    ASSERT_NE(DebugText().find("Connected: "), std::string::npos)
        << "set-up: the system dropped the connection reset before its accept; this test needs it accepted";
    EXPECT_NE(DebugText().find("send error\n"), std::string::npos) << DebugText();
    EXPECT_FALSE(Network_GetEntry(server + 1)->inUse);
    EXPECT_EQ(Network_GetEntry(server)->server->clientCount, 0);
}

}  // namespace
