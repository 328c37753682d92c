// The socket table and the network built-ins: the 64-entry limits, the
// server maximum, every message of the built-ins, sends that must fail, a
// destroyed server's clients, the one reused event map, the order in which
// instances get their events, and network_resolve.
#include <sys/socket.h>
#include <sys/time.h>

#include <string>
#include <tuple>
#include <vector>

#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/zqSocket.h"
#include "NetworkTestSupport.h"
#include "Run/Run_Async.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

class SocketTable : public CNetworkTest {
protected:
    // Runs the call and expects exactly one runtime report of the message
    // (none for null) and the result.
    void ExpectReport(const char* name, std::initializer_list<ScriptValue> args, const char* message, double result)
    {
        const size_t mark = ErrorText().size();
        EXPECT_EQ(CallReal(name, args), result) << name;
        EXPECT_TRUE(IsRuntimeReportOf(ErrorText().substr(mark), message)) << name << ": " << ErrorText().substr(mark);
    }

    // A server with a logged-in Python client `name`: the client's index.
    int32_t LoggedInClient(int32_t server, const std::string& name)
    {
        const size_t before = events.size();
        peer->Run(name + " = tcp_client(" + std::to_string(ServerPort(server)) + ")");
        peer->Run("recv_exact(" + name + ", 18); " + name + ".sendall(LOGIN); recv_exact(" + name + ", 12)",
                  [] { Frame(); });
        EXPECT_TRUE(EventsUntil(before + 1));
        return events.size() > before ? int32_t(events[before].socket) : -1;
    }
};

TEST_F(SocketTable, The65thSocketAndServerAreRefused)
{
    for (int32_t i = 0; i < kSocketTableSize; ++i) EXPECT_EQ(CallReal("network_create_socket", {Real(0)}), i);
    ExpectReport("network_create_socket", {Real(0)}, "Cannot allocate any more sockets", -1.0);
    ExpectReport("network_create_socket_ext", {Real(1), Real(0)}, "Cannot allocate any more sockets", -1.0);
    ExpectReport("network_create_server", {Real(0), Real(0), Real(4)}, "Cannot allocate anymore sockets", -1.0);
    CallReal("network_destroy", {Real(17)});
    EXPECT_EQ(CallReal("network_create_server", {Real(0), Real(0), Real(4)}), 17.0);
}

// The read buffers of all sockets are counted together from an empty
// table: each new socket adds its buffer's bytes and destroying them gives
// every byte back.
TEST_F(SocketTable, ReadBufferBytesCountFromZeroAndComeBack)
{
    EXPECT_EQ(zqSocket::ReadMemoryInUse(), 0);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(CallReal("network_create_socket", {Real(i % 2)}), i);
    EXPECT_EQ(zqSocket::ReadMemoryInUse(), 4 * int64_t(kSocketReadBufferSize));
    for (int32_t i = 0; i < 4; ++i) CallReal("network_destroy", {Real(i)});
    EXPECT_EQ(zqSocket::ReadMemoryInUse(), 0);
}

TEST_F(SocketTable, ServerMaximumIsOneTo1014)
{
    ExpectReport("network_create_server", {Real(0), Real(0), Real(1014)}, nullptr, 0.0);
    ExpectReport("network_create_server", {Real(0), Real(0), Real(1015)},
                 "Maximum number of clients for server must be less than 1014 on this platform", -1.0);
    ExpectReport("network_create_server_raw", {Real(0), Real(0), Real(0)},
                 "Maximum number of clients for server cannot be less than 1", -1.0);
    EXPECT_FALSE(Network_GetEntry(1)->inUse);
}

// Every message of the built-ins, with the result each leaves. Bluetooth is
// reported and the request goes on.
TEST_F(SocketTable, EachMessageOfTheBuiltins)
{
    ExpectReport("network_create_socket", {Real(2)}, "Error: Bluetooth not yet implemented", 0.0);
    ExpectReport("network_create_server", {Real(2), Real(0), Real(4)}, "Error: Bluetooth not yet implemented", -1.0);
    ExpectReport("network_connect", {Real(0), Text("127.0.0.1")}, "Illegal argument count", 0.0);
    ExpectReport("network_connect", {Real(5), Text("127.0.0.1"), Real(80)}, "Illegal socket index", 0.0);
    ExpectReport("network_connect_raw", {Real(-1), Text("127.0.0.1"), Real(80)}, "Illegal socket index", 0.0);
    ExpectReport("network_send_broadcast", {Real(0), Real(9), Real(99), Real(1)}, "Illegal Buffer ID", -1.0);
    ExpectReport("network_set_config", {Real(9), Real(0)}, "network_set_config : unknown parameter", -1.0);
}

// Silent -1: no socket, no buffer, a size below 0 or past the buffer, and a
// packet on a server's listening socket.
TEST_F(SocketTable, SendsThatCannotGoAnswerMinusOne)
{
    const int32_t udp = int32_t(CallReal("network_create_socket", {Real(1)}));
    const int32_t server = int32_t(CallReal("network_create_server", {Real(0), Real(0), Real(4)}));
    const int32_t buffer = MakeBuffer("0123456789");
    struct SCase {
        const char* name;
        std::vector<double> args;
    };
    const SCase cases[] = {
        {"network_send_packet", {double(server), double(buffer), 4}},
        {"network_send_packet", {40, double(buffer), 4}},
        {"network_send_raw", {double(udp), 77, 4}},
        {"network_send_raw", {double(udp), double(buffer), -1}},
        {"network_send_udp", {double(udp), 0, 9, double(buffer), 11}},
        {"network_send_udp_raw", {double(udp), 0, 9, double(buffer), -2}},
        {"network_send_udp", {64, 0, 9, double(buffer), 4}},
        {"network_send_broadcast", {double(udp), 9, double(buffer), 11}},
    };
    for (const SCase& c : cases) {
        std::vector<ScriptValue> args;
        for (double a : c.args) args.push_back(Real(a));
        if (std::string(c.name).find("udp") != std::string::npos) args[1] = Text("127.0.0.1");
        const size_t mark = ErrorText().size();
        ScriptValue result = Builtin_Call(c.name, args);
        EXPECT_EQ(result.real, -1.0) << c.name;
        EXPECT_EQ(ErrorText().size(), mark) << c.name;
        for (ScriptValue& value : args) ScriptValue_Free(&value);
    }
    EXPECT_EQ(CallReal("network_set_timeout", {Real(63), Real(10), Real(10)}), 0.0);
}

// Destroying a server keeps its clients' entries: their data arrives as
// data events under their own indexes.
TEST_F(SocketTable, ADestroyedServersClientsDeliverUnderTheirOwnIndexes)
{
    const int32_t server = int32_t(CallReal("network_create_server", {Real(0), Real(0), Real(4)}));
    const int32_t a = LoggedInClient(server, "a");
    const int32_t b = LoggedInClient(server, "b");
    CallReal("network_destroy", {Real(server)});
    EXPECT_FALSE(Network_GetEntry(server)->inUse);
    for (const int32_t client : {a, b}) {
        EXPECT_TRUE(Network_GetEntry(client)->inUse);
        EXPECT_FALSE(Network_GetEntry(client)->accepted);
    }
    peer->Run("b.sendall(frame(b'from b')); a.sendall(frame(b'from a'))");
    ASSERT_TRUE(EventsUntil(4));
    EXPECT_EQ(events[2].id + events[3].id, double(a + b));
    for (size_t i = 2; i < 4; ++i) EXPECT_EQ(events[i].payload, events[i].id == a ? "from a" : "from b");
}

// A server's accepted clients are read by their server alone, also a
// client whose entry lies before the server's and so comes first in the
// frame: its login reaches the server, which connects it, and none of it
// arrives as data under the client's own index.
TEST_F(SocketTable, AClientBeforeItsServerInTheTableIsReadByTheServerAlone)
{
    const int32_t first = int32_t(CallReal("network_create_socket", {Real(0)}));
    const int32_t server = int32_t(CallReal("network_create_server", {Real(0), Real(0), Real(4)}));
    ASSERT_LT(first, server);
    CallReal("network_destroy", {Real(first)});
    peer->Run("a = tcp_client(" + std::to_string(ServerPort(server)) + ")");
    ASSERT_TRUE(FramesUntil([&] { return Network_GetEntry(first)->inUse; }));
    ASSERT_TRUE(Network_GetEntry(first)->accepted);
    peer->Run("recv_exact(a, 18); a.sendall(LOGIN)");
    ASSERT_TRUE(WaitForBytes(first, 16));
    Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1.0);
    EXPECT_EQ(events[0].socket, first);
}

// Two events in one frame share the module's map, which the second clears;
// async_load is -1 again after each.
TEST_F(SocketTable, EventsShareOneMapAndAsyncLoadIsResetAfter)
{
    const int32_t server = int32_t(CallReal("network_create_server", {Real(0), Real(0), Real(4)}));
    const int32_t a = LoggedInClient(server, "a");
    const int32_t b = LoggedInClient(server, "b");
    peer->Run("a.sendall(frame(b'one')); b.sendall(frame(b'three'))");
    ASSERT_TRUE(WaitForBytes(a, 15) && WaitForBytes(b, 17));
    const size_t before = events.size();
    Frame();
    ASSERT_EQ(events.size(), before + 2);
    EXPECT_EQ(events[before].map, events[before + 1].map);
    EXPECT_EQ(events[before].map, NetworkEventMap);
    const CDS_Map* kept = DS_GetMap(events[before].map);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->FindValue("size")->real, 5.0);
    EXPECT_EQ(Async_LoadMap, -1);
    EXPECT_EQ(NetworkCurrentEventMap, -1);
}

// Objects in event-list order, each one's own instances oldest first, every
// instance as self.
TEST_F(SocketTable, InstancesGetTheEventObjectByObjectOldestFirst)
{
    const int32_t second = AddLoggingObject({{EVENT_OTHER, 68}}, kUnitLogAndAct);
    CInstance* later = Make(second, 0, 0);
    CInstance* older = listeners[0];
    CInstance* newest = Make(listenerObject, 0, 0);
    const int32_t server = int32_t(CallReal("network_create_server_raw", {Real(0), Real(0), Real(4)}));
    TakeLog();
    peer->Run("a = tcp_client(" + std::to_string(ServerPort(server)) + ")");
    ASSERT_TRUE(EventsUntil(3));
    std::vector<int32_t> order;
    for (const SPerformed& performed : TakeLog()) order.push_back(performed.id);
    EXPECT_EQ(order, (std::vector<int32_t>{older->id, newest->id, later->id}));
    EXPECT_EQ(events[0].map, events[2].map);
}

TEST_F(SocketTable, ResolveGivesDottedTextOrNothing)
{
    const struct {
        const char* host;
        const char* text;
    } cases[] = {{"localhost", "127.0.0.1"}, {"LocalHost", "127.0.0.1"}, {"10.1.2.3", "10.1.2.3"},
                 {"no-such-host.invalid", ""}};
    for (const auto& c : cases) {
        ScriptValue result = Call("network_resolve", {Text(c.host)});
        EXPECT_STREQ(ScriptValue_GetText(&result), c.text) << c.host;
        ScriptValue_Free(&result);
    }
}

// The options: time-out, non-blocking, the reliable layer on and off for a
// client socket (ignored for a server, a free entry or an index outside the
// table), the linger option's result; the module's reset undoes them.
TEST_F(SocketTable, ConfigOptionsActOnClientSocketsOnly)
{
    const int32_t socket = int32_t(CallReal("network_create_socket", {Real(1)}));
    const int32_t server = int32_t(CallReal("network_create_server", {Real(1), Real(0), Real(4)}));
    EXPECT_EQ(CallReal("network_set_config", {Real(0), Real(1234)}), 0.0);
    EXPECT_EQ(Network_ConnectTimeoutMs, 1234);
    EXPECT_EQ(CallReal("network_set_config", {Real(1), Real(1)}), 0.0);
    EXPECT_TRUE(Network_NonBlockingConnects);
    for (const double index : {double(server), 50.0, -1.0, 64.0}) {
        EXPECT_EQ(CallReal("network_set_config", {Real(2), Real(index)}), 0.0);
    }
    EXPECT_FALSE(Network_EntrySocket(server)->reliable);
    EXPECT_EQ(CallReal("network_set_config", {Real(2), Real(socket)}), 0.0);
    EXPECT_TRUE(Network_EntrySocket(socket)->reliable);
    EXPECT_EQ(CallReal("network_set_config", {Real(3), Real(socket)}), 0.0);
    EXPECT_FALSE(Network_EntrySocket(socket)->reliable);
    EXPECT_EQ(CallReal("network_set_config", {Real(4), Real(socket)}), 0.0);
    EXPECT_EQ(CallReal("network_set_timeout", {Real(socket), Real(200), Real(1500)}), 0.0);
    EXPECT_EQ(Network_EntrySocket(socket)->receiveTimeout, 200);
    EXPECT_EQ(Network_EntrySocket(socket)->sendTimeout, 1500);
    // The descriptor's own time-outs, in seconds and microseconds (whole
    // ticks of the usual clock rates, which the system rounds up to).
    for (const auto& [option, seconds, microseconds] :
         {std::tuple{SO_RCVTIMEO, 0, 200000}, std::tuple{SO_SNDTIMEO, 1, 500000}}) {
        timeval set{};
        socklen_t length = sizeof set;
        ASSERT_EQ(getsockopt(Network_EntrySocket(socket)->descriptor, SOL_SOCKET, option, &set, &length), 0);
        EXPECT_EQ(set.tv_sec, seconds) << option;
        EXPECT_EQ(set.tv_usec, microseconds) << option;
    }
    // The module's reset puts the options back, and the blocking connect's
    // wait.
    Network_BlockingConnectPoll = nullptr;
    Network_Reset();
    EXPECT_EQ(Network_ConnectTimeoutMs, kConnectTimeoutDefaultMs);
    EXPECT_FALSE(Network_NonBlockingConnects);
    EXPECT_EQ(Network_BlockingConnectPoll, &poll);
}

}  // namespace
