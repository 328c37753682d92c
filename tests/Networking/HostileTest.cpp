// Hostile and careless peers. Whatever one peer does, the frame ends, the
// memory stays within the caps, and the other sockets go on working: bad
// packet lengths, a debugger header shorter than itself, big packets before
// the login, read buffers past their shared cap, silent connections, a
// burst of connects, peers that do not read what is sent to them, a header
// cut in two, a peer faster than the frame reads, forged acknowledgements
// and datagrams, a flood of reliable datagrams from many ports,
// descriptors past 1,023, and network_destroy of what is being served from
// inside its own events.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/Reliable.h"
#include "Networking/Sockets/zqServer.h"
#include "Networking/Sockets/zqSocket.h"
#include "NetworkTestSupport.h"

namespace {

constexpr int64_t kSecond = 1000000;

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
        EXPECT_LE(socket->readCapacity, kSocketReadBufferSize) << c.header;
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

// A client that has not logged in is read no further than the login's 16
// bytes: a header announcing 16 MiB drops it at once, and no read buffer
// grows for it.
TEST_F(Hostile, BeforeTheLoginNothingPastItIsRead)
{
    const int32_t server = Server();
    const int64_t before = zqSocket::ReadMemoryInUse();
    peer->Run("big = [tcp_client(" + std::to_string(ServerPort(server)) + ") for i in range(" +
              std::to_string(kServerQuietPerAddress) + ")]");
    const zqServer* s = Network_GetEntry(server)->server;
    ASSERT_TRUE(FramesUntil([&] { return s->clientCount == kServerQuietPerAddress; }));
    const int64_t accepted = zqSocket::ReadMemoryInUse();
    EXPECT_EQ(accepted - before, int64_t(kServerQuietPerAddress) * kAcceptedReadBufferSize);
    ClearDebugText();
    peer->Run("for b in big: in_background(lambda b=b: b.sendall(struct.pack('<III', MAGIC, 12, 16 << 20) + bytes(1 << 20)))");
    int64_t most = 0;
    ASSERT_TRUE(FramesUntil([&] {
        most = std::max(most, zqSocket::ReadMemoryInUse());
        return s->clientCount == 0;
    }, 2000));
    EXPECT_LE(most, accepted);
    EXPECT_EQ(zqSocket::ReadMemoryInUse(), before);
    EXPECT_NE(DebugText().find("ERROR: login failed\n"), std::string::npos);
    EXPECT_TRUE(events.empty());
}

// Streams whose packets together would need more read buffer than the cap:
// the buffers grow as bytes arrive, the sum never passes the cap, and a
// stream that finds no room is closed while the others deliver.
TEST_F(Hostile, ReadBuffersTogetherStayWithinTheirCap)
{
    constexpr int32_t kStreams = 6;
    constexpr int32_t kPayload = 12 << 20;
    std::vector<int32_t> sockets;
    for (int32_t i = 0; i < kStreams; ++i) sockets.push_back(ConnectedClient("c" + std::to_string(i)));
    peer->Run("for c in [" + [] {
        std::string names;
        for (int32_t i = 0; i < kStreams; ++i) names += (i ? ", c" : "c") + std::to_string(i);
        return names;
    }() + "]: in_background(lambda c=c: c.sendall(frame(bytes(" + std::to_string(kPayload) + "))))");
    int64_t most = 0;
    const auto settled = [&] {
        int32_t done = 0;
        for (const int32_t socket : sockets) {
            const bool delivered = std::any_of(events.begin(), events.end(), [&](const SNetEvent& e) { return e.id == socket; });
            if (delivered || Network_EntrySocket(socket)->descriptor < 0) ++done;
        }
        return done == kStreams;
    };
    ASSERT_TRUE(FramesUntil([&] {
        most = std::max(most, zqSocket::ReadMemoryInUse());
        return settled();
    }, 20000));
    EXPECT_LE(most, kNetworkReadMemoryCap);
    EXPECT_GE(events.size(), 1u);
    EXPECT_LT(events.size(), size_t(kStreams));
    for (const SNetEvent& e : events) EXPECT_EQ(e.size, double(kPayload));
    EXPECT_NE(DebugText().find("no room for a " + std::to_string(kPayload + 12) + "-byte packet"), std::string::npos);
}

// Connects that say nothing. A server takes at most four of them from one
// address before they log in (on a raw server: before they send a byte)
// and refuses the rest; the game can still make sockets; a client owing
// its login goes after the login time-out, and a raw server's silent
// client after the idle limit, with its disconnect event.
TEST_F(Hostile, SilentConnectsCannotTakeTheSocketTable)
{
    for (const bool raw : {false, true}) {
        events.clear();
        ClearDebugText();
        const int32_t server = Server(1014, raw);
        const zqServer* s = Network_GetEntry(server)->server;
        peer->Run(R"(
silent = []
for i in range(24):
    silent.append(tcp_client()" + std::to_string(ServerPort(server)) + R"())
)",
                  [] { Frame(); });
        FramesUntil([&] { return DebugText().find("Network: refusing") != std::string::npos && s->clientCount == kServerQuietPerAddress; }, 500);
        for (int frame = 0; frame < 200; ++frame) Frame();
        EXPECT_EQ(s->clientCount, kServerQuietPerAddress) << raw;
        EXPECT_NE(DebugText().find("Network: refusing 127.0.0.1: too many clients from its address have not logged in"),
                  std::string::npos);
        const int32_t own = int32_t(CallReal("network_create_socket", {Real(0)}));
        EXPECT_GE(own, 0) << "the game cannot make a socket";
        CallReal("network_destroy", {Real(own)});
        EXPECT_EQ(events.size(), raw ? size_t(kServerQuietPerAddress) : 0u);
        Advance(int64_t(raw ? kRawClientIdleMs : kLoginTimeoutMs) * 1000 + 1);
        Frame();
        EXPECT_EQ(s->clientCount, 0) << raw;
        EXPECT_EQ(events.size(), raw ? size_t(2 * kServerQuietPerAddress) : 0u);
        if (raw) {
            EXPECT_EQ(events.back().type, 2.0);
        }
        if (!raw) {
            const int32_t client = LoggedInClient(server, "late");
            ExpectStillWorking(client, "late");
            peer->Run("late.close()");
        }
        peer->Run("for c in silent: c.close()");
        for (int32_t i = 0; i < kSocketTableSize; ++i) CallReal("network_destroy", {Real(i)});
    }
}

// Accepted clients leave the table's last entries to the game.
TEST_F(Hostile, ClientsLeaveTheLastEntriesToTheGame)
{
    const int32_t server = Server();
    while (Network_FreeEntryCount() > kSocketTableReserve + 2) CallReal("network_create_socket", {Real(0)});
    LoggedInClient(server, "a");
    LoggedInClient(server, "b");
    ClearDebugText();
    peer->Run("c = tcp_client(" + std::to_string(ServerPort(server)) + ")");
    EXPECT_EQ(peer->Run("out(c.recv(100))", [] { Frame(); }), "b'LC:BYE'");
    EXPECT_NE(DebugText().find("Network: refusing 127.0.0.1: the socket table is full"), std::string::npos);
    for (int32_t i = 0; i < kSocketTableReserve; ++i) EXPECT_GE(CallReal("network_create_socket", {Real(0)}), 0.0) << i;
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

// Sends to a peer that does not read never wait: what the system does not
// take waits whole in the socket's queue, drained each frame, and every
// packet arrives intact once the peer reads. A server's client whose queue
// would pass its cap is refused the packet and dropped with its disconnect
// event. Nothing here reads the clock: the peer never reads, so a send
// that waited on the system would wait until the send time-out set below
// and come back short, and every full answer shows it did not wait; on the
// server's side (where the time-out is not applied) a waiting send would
// never come back at all.
TEST_F(Hostile, SendsToAPeerThatDoesNotReadNeverHoldTheFrame)
{
    const int32_t client = ConnectedClient("c");
    CallReal("network_set_timeout", {Real(client), Real(500), Real(500)});
    constexpr int32_t kPacket = 256 << 10;
    const int32_t buffer = MakeBuffer(std::string(kPacket, 'p'));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(CallReal("network_send_packet", {Real(client), Real(buffer), Real(kPacket)}), double(kPacket + 12))
            << i;
    EXPECT_GT(Network_EntrySocket(client)->SendQueued(), 0);
    EXPECT_EQ(peer->Run("p = read_frames(c, 64); out(len(p), all(x == b'p' * " + std::to_string(kPacket) + " for x in p))",
                        [] { Frame(); }),
              "64 True");
    EXPECT_EQ(Network_EntrySocket(client)->SendQueued(), 0);

    const int32_t server = Server();
    const int32_t accepted = LoggedInClient(server, "a");
    const int32_t big = MakeBuffer(std::string(1 << 20, 'b'));
    int32_t refusedAt = -1;
    for (int i = 0; i < 64 && refusedAt < 0; ++i)
        if (CallReal("network_send_packet", {Real(accepted), Real(big), Real(1 << 20)}) < 0) refusedAt = i;
    EXPECT_GE(refusedAt, int32_t(kNetworkSendQueueCap >> 20) - 1);
    ASSERT_TRUE(FramesUntil([&] { return !events.empty() && events.back().type == 2.0; }, 500));
    EXPECT_EQ(events.back().socket, accepted);
    EXPECT_FALSE(Network_GetEntry(accepted)->inUse);
}

// On a stream that speaks framed packets (a server's logged-in client; a
// raw stream once it has carried a framed packet), a header cut in two by
// the network is held until its twelve bytes are in.
TEST_F(Hostile, AHeaderCutInTwoStillFramesItsPacket)
{
    const int32_t server = Server();
    const int32_t client = LoggedInClient(server, "a");
    const int32_t raw = ConnectedClient("r");
    peer->Run("r.sendall(frame(b'first'))");
    ASSERT_TRUE(EventsUntil(2));
    const struct {
        const char* name;
        int32_t socket;
        int32_t cut;
    } cases[] = {{"a", client, 5}, {"r", raw, 11}, {"a", client, 1}};
    for (const auto& c : cases) {
        const size_t before = events.size();
        peer->Run(std::string("d = frame(b'whole packet'); ") + c.name + ".sendall(d[:" + std::to_string(c.cut) + "])");
        for (int frame = 0; frame < 50; ++frame) {
            Frame();
            WaitReadable();
        }
        EXPECT_EQ(events.size(), before) << c.name << " delivered part of a header";
        peer->Run(std::string(c.name) + ".sendall(d[" + std::to_string(c.cut) + ":])");
        ASSERT_TRUE(EventsUntil(before + 1));
        FramesUntil([] { return false; }, 20);
        ASSERT_EQ(events.size(), before + 1) << c.name;
        EXPECT_EQ(events.back().id, c.socket);
        EXPECT_EQ(events.back().payload, "whole packet");
    }
}

// A program started with its input closed hands descriptor 0 to its first
// socket: that stream is as open as any other, and a header cut in two on
// it is held until the rest comes. (No assertion may end the test between
// closing the input and giving it back, when there was one.)
TEST_F(Hostile, AStreamOnDescriptorZeroHoldsACutHeader)
{
    const int saved = dup(0);
    if (saved >= 0) close(0);
    const int32_t socket = ConnectedClient("z");
    EXPECT_EQ(Network_EntrySocket(socket)->descriptor, 0);
    peer->Run("z.sendall(frame(b'first'))");
    EXPECT_TRUE(EventsUntil(1));
    const size_t before = events.size();
    peer->Run("d = frame(b'whole packet'); z.sendall(d[:5])");
    for (int frame = 0; frame < 50; ++frame) {
        Frame();
        WaitReadable();
    }
    EXPECT_EQ(events.size(), before) << "part of a header was delivered";
    peer->Run("z.sendall(d[5:])");
    EXPECT_TRUE(EventsUntil(before + 1));
    FramesUntil([] { return false; }, 20);
    EXPECT_EQ(events.size(), before + 1);
    if (events.size() > before) {
        EXPECT_EQ(events[before].payload, "whole packet");
    }
    CallReal("network_destroy", {Real(socket)});
    if (saved >= 0) {
        dup2(saved, 0);
        close(saved);
    }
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
// peers are remembered, acknowledgements are not kept for resending (the
// resend list stays empty), and everything else goes on.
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
        Advance(kSecond + 1);
        for (int frame = 0; frame < 20; ++frame) Frame();
        EXPECT_LE(Reliable_PeerCount(), kReliablePeerLimit);
        EXPECT_EQ(Reliable_ResendCount(), 0);
    }
    EXPECT_GT(events.size(), 0u);
    EXPECT_LE(events.size(), 10000u);
    ExpectStillWorking(good, "g");
    peer->Run("for s in ports: s.close()");
}

// The game's own reliable sends to a peer that never answers: at most
// kReliableResendPerPeer are kept, and every due one is resent in the frame
// it falls due.
TEST_F(Hostile, KeptDatagramsAreCappedAndAllDueOnesResentInAFrame)
{
    const int32_t udp = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindUDP), Real(0)}));
    CallReal("network_set_config", {Real(2), Real(udp)});
    const std::string port = peer->Run("q = udp_socket(); q.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20); out(q.getsockname()[1])");
    const int32_t buffer = MakeBuffer("x");
    for (int i = 0; i < kReliableResendPerPeer + 44; ++i)
        CallReal("network_send_udp", {Real(udp), Text("localhost"), Real(std::stoi(port)), Real(buffer), Real(1)});
    EXPECT_EQ(Reliable_ResendCount(), kReliableResendPerPeer);
    EXPECT_NE(DebugText().find("RELY: resend list full"), std::string::npos);
    const std::string count = R"(
q.setblocking(False)
n = 0
try:
    while True: q.recv(100); n += 1
except BlockingIOError: pass
out(n))";
    EXPECT_EQ(peer->Run(count), std::to_string(kReliableResendPerPeer + 44));
    Advance(3 * kSecond + 1);
    Frame();
    EXPECT_EQ(peer->Run(count), std::to_string(kReliableResendPerPeer));
}

// An acknowledgement only removes datagrams sent to the address and port it
// comes from: another port naming the number cancels nothing.
TEST_F(Hostile, AnAcknowledgementFromElsewhereCancelsNothing)
{
    const int32_t udp = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindUDP), Real(0)}));
    CallReal("network_set_config", {Real(2), Real(udp)});
    const std::string ourPort = std::to_string(SocketPort(udp));
    const std::string port = peer->Run("u = udp_socket(); f = udp_socket(); out(u.getsockname()[1])");
    CallReal("network_send_udp", {Real(udp), Text("127.0.0.1"), Real(std::stoi(port)), Real(MakeBuffer("mine")), Real(4)});
    peer->Run("seq = struct.unpack('<I', u.recvfrom(100)[0][8:12])[0]");
    for (const char* from : {"f", "u"}) {
        peer->Run(std::string(from) + ".sendto(reliable(2, 1, struct.pack('<I', seq)), ('127.0.0.1', " + ourPort + "))");
        FramesUntil([] { return Reliable_ResendCount() == 0; }, 100);
        EXPECT_EQ(Reliable_ResendCount(), from[0] == 'f' ? 1 : 0) << from;
    }
}

// One datagram sent in a forged name draws one acknowledgement, sent once:
// nothing is resent to an address that never answered.
TEST_F(Hostile, AForgedDatagramDrawsOneAcknowledgement)
{
    const int32_t udp = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindUDP), Real(0)}));
    CallReal("network_set_config", {Real(2), Real(udp)});
    peer->Run("x = udp_socket(); x.sendto(reliable(1, 77, b'!'), ('127.0.0.1', " + std::to_string(SocketPort(udp)) + "))");
    ASSERT_TRUE(EventsUntil(1));
    for (int round = 0; round < 12; ++round) {
        Advance(3 * kSecond + 1);
        Frame();
    }
    EXPECT_EQ(peer->Run(R"(
x.setblocking(False)
got = []
try:
    while True: got.append(len(x.recv(100)))
except BlockingIOError: pass
out(len(got), sum(got)))"),
              "1 16");
}

// Datagrams from hundreds of new ports cannot push out a peer that has
// answered: its duplicates are still known.
TEST_F(Hostile, ForgedSourcesCannotEvictAnAnsweringPeer)
{
    const int32_t udp = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindUDP), Real(0)}));
    CallReal("network_set_config", {Real(2), Real(udp)});
    const int receiveBuffer = 4 << 20;
    setsockopt(Network_EntrySocket(udp)->descriptor, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const std::string ourPort = std::to_string(SocketPort(udp));
    const std::string port = peer->Run("r = udp_socket(); out(r.getsockname()[1])");
    CallReal("network_send_udp", {Real(udp), Text("127.0.0.1"), Real(std::stoi(port)), Real(MakeBuffer("hello")), Real(5)});
    peer->Run("seq = struct.unpack('<I', r.recvfrom(100)[0][8:12])[0]; r.sendto(reliable(2, 1, struct.pack('<I', seq)) , ('127.0.0.1', " +
              ourPort + ")); r.sendto(reliable(1, 5, b'real'), ('127.0.0.1', " + ourPort + "))");
    ASSERT_TRUE(EventsUntil(1));
    ASSERT_TRUE(FramesUntil([] { return Reliable_ResendCount() == 0; }, 200));
    Advance(kSecond);
    peer->Run(R"(
flood = [udp_socket() for i in range(300)]
for s in flood: s.sendto(reliable(1, 1, b'f'), ('127.0.0.1', )" + ourPort + R"())
)",
              [] { Frame(); });
    ASSERT_TRUE(EventsUntil(1 + 300));
    for (int frame = 0; frame < 50; ++frame) Frame();
    EXPECT_LE(Reliable_PeerCount(), kReliablePeerLimit);
    const size_t before = events.size();
    ClearDebugText();
    peer->Run("r.sendto(reliable(1, 5, b'real'), ('127.0.0.1', " + ourPort + "))");
    ASSERT_TRUE(FramesUntil([&] { return DebugText().find("Already received packet 5 from 127.0.0.1:" + port) != std::string::npos; }, 500));
    EXPECT_EQ(events.size(), before);
    peer->Run("for s in flood: s.close()");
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
