// Hostile and careless peers. Whatever one peer does, the frame ends, the
// memory stays within the caps, and the other sockets go on working: bad
// packet lengths, a debugger header shorter than itself, silent
// connections, a burst of connects, a peer faster than the frame reads, a
// flood of reliable datagrams from many ports, descriptors past 1,023, and
// network_destroy of what is being served from inside its own events.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/Reliable.h"
#include "Networking/Sockets/zqServer.h"
#include "Networking/Sockets/zqSocket.h"
#include "NetworkTestSupport.h"

namespace {

constexpr int64_t kConnectLimit = int64_t(kConnectTimeoutDefaultMs) * 1000;

class Hostile : public CNetworkTest {
protected:
    // A raw client socket connected to a listener of the peer's, whose end
    // the peer keeps under `name`.
    int32_t ConnectedClient(const std::string& name)
    {
        const int32_t port = std::stoi(peer->Run("srv = tcp_listener(); out(srv.getsockname()[1])"));
        const int32_t socket = int32_t(CallReal("network_create_socket", {Real(0)}));
        EXPECT_EQ(CallReal("network_connect_raw", {Real(socket), Text("127.0.0.1"), Real(port)}), 0.0);
        peer->Run(name + ", _ = srv.accept()");
        return socket;
    }

    int32_t Server(int32_t maximum = 1014, bool raw = false)
    {
        return int32_t(CallReal(raw ? "network_create_server_raw" : "network_create_server", {Real(0), Real(0), Real(maximum)}));
    }

    // A Python client `name` that has logged in to the server: its index.
    int32_t LoggedInClient(int32_t server, const std::string& name)
    {
        const size_t before = events.size();
        peer->Run(name + " = tcp_client(" + std::to_string(ServerPort(server)) + ")");
        peer->Run("recv_exact(" + name + ", 18); " + name + ".sendall(LOGIN); recv_exact(" + name + ", 12)",
                  [] { Frame(); });
        EXPECT_TRUE(EventsUntil(before + 1));
        return events.size() > before ? int32_t(events[before].socket) : -1;
    }

    // The other socket still delivers what its peer sends.
    void ExpectStillWorking(int32_t socket, const std::string& name)
    {
        const size_t before = events.size();
        peer->Run(name + ".sendall(frame(b'still working'))");
        ASSERT_TRUE(FramesUntil([&] {
            for (size_t i = before; i < events.size(); ++i)
                if (events[i].id == socket && events[i].payload == "still working") return true;
            return false;
        }));
    }
};

// Lengths that are negative, past the cap or past 2^31 once the header is
// added, and a debugger header announcing less than its own size: the
// connection is closed with a line and nothing is allocated for it.
TEST_F(Hostile, BadPacketLengthsCloseTheStreamAndAllocateNothing)
{
    const int32_t good = ConnectedClient("g");
    const struct {
        const char* header;
        int32_t announced;
    } cases[] = {
        {"struct.pack('<IIi', MAGIC, 12, -1)", -1},
        {"struct.pack('<III', MAGIC, 12, 0x7FFFFFF0)", 0x7FFFFFF0},
        {"struct.pack('<III', MAGIC, 12, 2**31 - 12)", 0x7FFFFFF4},
        {"struct.pack('<III', 0xBE11C0DE, 44, 5)", 5},
    };
    for (const auto& c : cases) {
        const int32_t bad = ConnectedClient("b");
        ClearDebugText();
        peer->Run(std::string("b.sendall(") + c.header + " + b'more bytes behind')");
        const zqSocket* socket = Network_EntrySocket(bad);
        ASSERT_TRUE(FramesUntil([&] { return socket->descriptor < 0; }, 2000)) << c.header;
        EXPECT_NE(DebugText().find("closing the connection to 127.0.0.1:" + std::to_string(socket->port) +
                                   ": a packet header announces " + std::to_string(c.announced) + " bytes\n"),
                  std::string::npos)
            << DebugText();
        EXPECT_EQ(socket->readCapacity, kSocketReadBufferSize) << c.header;
        EXPECT_EQ(peer->Run("out(b.recv(10))"), "b''");
        ExpectStillWorking(good, "g");
    }
    EXPECT_EQ(events.size(), 4u) << "only the good socket's packets";
}

// On a server the same header drops the client with its disconnect event.
TEST_F(Hostile, ABadLengthFromAServersClientDisconnectsIt)
{
    const int32_t server = Server();
    const int32_t good = LoggedInClient(server, "g");
    const int32_t bad = LoggedInClient(server, "b");
    peer->Run("b.sendall(struct.pack('<IIi', MAGIC, 12, -5))");
    ASSERT_TRUE(FramesUntil([&] { return !Network_GetEntry(bad)->inUse; }));
    EXPECT_EQ(events.back().type, 2.0);
    EXPECT_EQ(events.back().socket, bad);
    ExpectStillWorking(good, "g");
}

// The table full of clients that never log in: each is dropped once the
// connect time-out has passed, and the entries serve again.
TEST_F(Hostile, SixtyFourSilentConnectionsAreDroppedAfterTheTimeOut)
{
    const int32_t server = Server();
    peer->Run(R"(
silent = []
for i in range(64):
    s = tcp_client()" + std::to_string(ServerPort(server)) + R"()
    silent.append(s)
    first = s.recv(18)
out(first))",
              [] { Frame(); });
    EXPECT_NE(DebugText().find("Client Refused: 127.0.0.1"), std::string::npos);
    for (int32_t i = 0; i < kSocketTableSize; ++i) EXPECT_TRUE(Network_GetEntry(i)->inUse) << i;
    ClearDebugText();
    Advance(kConnectLimit + 1);
    Frame();
    for (int32_t i = 1; i < kSocketTableSize; ++i) EXPECT_FALSE(Network_GetEntry(i)->inUse) << i;
    EXPECT_TRUE(events.empty());
    const int32_t client = LoggedInClient(server, "late");
    ExpectStillWorking(client, "late");
    peer->Run("for s in silent: s.close()");
}

// Two hundred connects at once against a server with one client: the table
// fills, the rest are refused, and the client goes on.
TEST_F(Hostile, TwoHundredConnectsInOneBurst)
{
    const int32_t server = Server();
    const int32_t client = LoggedInClient(server, "a");
    peer->Run(R"(
burst = []
for i in range(200):
    s = socket.socket(); s.setblocking(False); s.connect_ex(('127.0.0.1', )" +
              std::to_string(ServerPort(server)) + R"()); burst.append(s))");
    // How many the system lets through at once is its own affair.
    FramesUntil([] { return Network_GetEntry(kSocketTableSize - 1)->inUse; }, 1500);
    EXPECT_LE(Network_GetEntry(server)->server->clientCount, kSocketTableSize - 1);
    ExpectStillWorking(client, "a");
    peer->Run("for s in burst: s.close()");
}

// A peer sending faster than the game reads: each frame reads at most the
// bound and ends; an unframed flood comes in packets of at most the bound.
TEST_F(Hostile, APeerFasterThanTheFrameDoesNotHoldIt)
{
    const int32_t framed = ConnectedClient("f");
    ConnectedClient("u");
    peer->Run(R"(
block = b''.join(frame(pattern(1024, n)) for n in range(8192))
raw = b'\x01' * (12 << 20)
in_background(lambda: f.sendall(block)); in_background(lambda: u.sendall(raw)))");
    int64_t framedBytes = 0, unframedBytes = 0;
    for (int frame = 0; frame < 20000 && (framedBytes < 8192 * 1024 || unframedBytes < (12 << 20)); ++frame) {
        const size_t before = events.size();
        Frame();
        int64_t framedNow = 0;
        int32_t unframedPackets = 0;
        for (size_t i = before; i < events.size(); ++i) {
            if (events[i].id == framed) {
                framedNow += int64_t(events[i].size) + 12;
                framedBytes += int64_t(events[i].size);
            } else {
                ++unframedPackets;
                unframedBytes += int64_t(events[i].size);
                EXPECT_LE(events[i].size, kNetworkReadBound + 12);
            }
        }
        EXPECT_LE(framedNow, kNetworkReadBound + 1036);
        EXPECT_LE(unframedPackets, 1);
        if (events.size() > 4096) events.clear();
        WaitReadable();
    }
    EXPECT_EQ(framedBytes, 8192 * 1024);
    EXPECT_EQ(unframedBytes, 12 << 20);
}

// At most 1,024 datagrams a frame from one socket.
TEST_F(Hostile, DatagramsPerFrameAreBounded)
{
    const int32_t udp = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindUDP), Real(0)}));
    const int receiveBuffer = 4 << 20;
    setsockopt(Network_EntrySocket(udp)->descriptor, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    peer->Run("u = udp_socket()\nfor i in range(1500): u.sendto(b'd', ('127.0.0.1', " + std::to_string(SocketPort(udp)) +
              "))");
    Frame();
    EXPECT_EQ(events.size(), size_t(kNetworkDatagramBound));
    ASSERT_TRUE(EventsUntil(1500));
}

// Ten thousand reliable datagrams from five hundred ports: at most 256
// peers are remembered, and everything else goes on.
TEST_F(Hostile, AReliableFloodFromManyPortsStaysBounded)
{
    const int32_t udp = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindUDP), Real(0)}));
    CallReal("network_set_config", {Real(2), Real(udp)});
    const int32_t good = ConnectedClient("g");
    peer->Run(R"(
ports = [udp_socket() for i in range(500)]
for seq in range(1, 21):
    for s in ports:
        s.sendto(reliable(1, seq, b'flood'), ('127.0.0.1', )" +
                  std::to_string(SocketPort(udp)) + R"())
)",
              [] { Frame(); });
    for (int second = 0; second < 5; ++second) {
        Advance(1000001);
        for (int frame = 0; frame < 20; ++frame) Frame();
        EXPECT_LE(Reliable_PeerCount(), kReliablePeerLimit);
    }
    EXPECT_GT(events.size(), 0u);
    EXPECT_LE(events.size(), 10000u);
    ExpectStillWorking(good, "g");
    peer->Run("for s in ports: s.close()");
    for (int round = 0; round <= kReliableResendLimit + 2; ++round) {
        Advance(3000001);
        for (int frame = 0; frame < 5000 && Reliable_ResendCount() > 0; ++frame) Frame();
    }
    EXPECT_EQ(Reliable_ResendCount(), 0) << "acknowledgements to vanished peers are never given up";
}

// A client accepted on a descriptor past 1,023 logs in and delivers.
TEST_F(Hostile, DescriptorsPast1023AreWatched)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < 1200) GTEST_SKIP() << "the process may not open 1,200 descriptors";
    const rlimit raised{limit.rlim_max, limit.rlim_max};
    setrlimit(RLIMIT_NOFILE, &raised);
    std::vector<int> fillers;
    for (int fd = open("/dev/null", O_RDONLY); fd >= 0 && fd < 1100; fd = open("/dev/null", O_RDONLY)) fillers.push_back(fd);
    const int32_t server = Server();
    const int32_t client = LoggedInClient(server, "a");
    EXPECT_GE(Network_EntrySocket(client)->descriptor, 1024);
    ExpectStillWorking(client, "a");
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// ------------------------------------------ destroying what is being served

// The second packet of the same read is never delivered to a socket the
// game destroyed in the first one's event; the entry is free after the
// frame.
TEST_F(Hostile, DestroyingTheReadingSocketInItsDataEvent)
{
    const int32_t socket = ConnectedClient("c");
    onEvent = [&](const SNetEvent& e) { CallReal("network_destroy", {Real(e.id)}); };
    peer->Run("c.sendall(frame(b'first') + frame(b'second'))");
    ASSERT_TRUE(WaitForBytes(socket, 2 * 12 + 11));
    Frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, "first");
    EXPECT_FALSE(Network_GetEntry(socket)->inUse);
}

// A UDP socket destroyed in its data event stops taking datagrams.
TEST_F(Hostile, DestroyingADatagramSocketInItsDataEvent)
{
    const int32_t udp = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindUDP), Real(0)}));
    peer->Run("u = udp_socket()\nfor i in range(5): u.sendto(b'x', ('127.0.0.1', " + std::to_string(SocketPort(udp)) + "))");
    onEvent = [&](const SNetEvent& e) { CallReal("network_destroy", {Real(e.id)}); };
    ASSERT_TRUE(EventsUntil(1));
    Frame();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(Network_GetEntry(udp)->inUse);
}

// The server destroyed in its client's connect, data or disconnect event,
// and the client destroyed in its own data event with its server.
TEST_F(Hostile, DestroyingTheServerFromItsOwnEvents)
{
    struct SCase {
        const char* name;
        double type;
        bool client;
    };
    for (const SCase& c : {SCase{"connect", 1.0, false}, SCase{"data", 3.0, false}, SCase{"disconnect", 2.0, false},
                           SCase{"data, client too", 3.0, true}}) {
        events.clear();
        const int32_t server = Server();
        onEvent = [&](const SNetEvent& e) {
            if (e.type != c.type) return;
            CallReal("network_destroy", {Real(server)});
            if (c.client) CallReal("network_destroy", {Real(e.id)});
            EXPECT_EQ(Network_EntrySocket(server), nullptr) << "a freed entry still reads as taken";
        };
        peer->Run("a = tcp_client(" + std::to_string(ServerPort(server)) + ")");
        peer->Run("recv_exact(a, 18); a.sendall(LOGIN); recv_exact(a, 12)", [] { Frame(); });
        peer->Run("a.sendall(frame(b'one') + frame(b'two')); a.close()");
        FramesUntil([&] { return !Network_GetEntry(server)->inUse; }, 2000);
        for (int frame = 0; frame < 10; ++frame) Frame();
        EXPECT_FALSE(Network_GetEntry(server)->inUse) << c.name;
        onEvent = nullptr;
        for (int32_t i = 0; i < kSocketTableSize; ++i) CallReal("network_destroy", {Real(i)});
    }
}

}  // namespace
