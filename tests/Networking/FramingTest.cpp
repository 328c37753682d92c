// Framed packets on the wire against a Python peer: what a client socket
// delivers from a stream (empty, small and 1 MiB payloads, a header cut in
// two, an empty payload with bytes behind it), unwrapping of datagrams, the
// bytes network_send_packet and network_send_udp put out, and the
// "-networkdebug" dumps against Python's.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <zlib.h>

#include <string>

#include "Buffer/Buffer_Main.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/zqSocket.h"
#include "NetworkTestSupport.h"
#include "Runner/Loomcraft.h"

namespace {

// The bytes of the peer's pattern(n, seed).
std::string Pattern(size_t n, int seed = 0)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = char((i * 131 + size_t(seed) * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

std::string Framed(const std::string& payload)
{
    std::string header(12, '\0');
    const uint32_t words[3] = {0xDEADC0DE, 12, uint32_t(payload.size())};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b) header[size_t(4 * w + b)] = char(words[w] >> (8 * b));
    return header + payload;
}

class Framing : public CNetworkTest {
protected:
    // A client socket connected (raw) to a listener of the peer's, whose end
    // the peer keeps as `c`; the socket's index.
    int32_t ConnectedClient()
    {
        const int32_t port = std::stoi(peer->Run("srv = tcp_listener(); out(srv.getsockname()[1])"));
        const int32_t socket = int32_t(CallReal("network_create_socket", {Real(kSocketKindTCP)}));
        EXPECT_EQ(CallReal("network_connect_raw", {Real(socket), Text("127.0.0.1"), Real(port)}), 0.0);
        peer->Run("c, _ = srv.accept(); c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)");
        m_peerPort = port;
        return socket;
    }

    int32_t m_peerPort = 0;
};

TEST_F(Framing, PayloadsArriveByteExactInDataEventsWhoseBufferIsGoneAfter)
{
    const int32_t socket = ConnectedClient();
    const size_t sizes[] = {0, 1, 12, size_t(1) << 20};
    peer->Run("c.sendall(b''.join(frame(pattern(n, n % 7)) for n in (0, 1, 12, 1 << 20)))");
    ASSERT_TRUE(EventsUntil(4));
    ASSERT_EQ(events.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const SNetEvent& e = events[i];
        EXPECT_EQ(e.type, 3.0);
        EXPECT_EQ(e.id, socket);
        EXPECT_EQ(e.size, double(sizes[i]));
        EXPECT_EQ(e.payload, Pattern(sizes[i], int(sizes[i] % 7))) << "payload " << i;
        EXPECT_EQ(e.ip, "127.0.0.1");
        EXPECT_EQ(e.port, m_peerPort);
        EXPECT_EQ(Buffer_GetByIndex(int32_t(e.buffer)), nullptr) << "the buffer outlived its event";
    }
    // Python's own CRC of the megabyte, against what arrived.
    const std::string crc = peer->Run("out(zlib.crc32(pattern(1 << 20, (1 << 20) % 7)))");
    EXPECT_EQ(std::to_string(crc32(0, reinterpret_cast<const Bytef*>(events[3].payload.data()), uInt(events[3].payload.size()))),
              crc);
}

// What has arrived of a header cut in two is delivered as it stands; the
// rest comes as a second unframed packet.
TEST_F(Framing, AHeaderSplitOverTwoSendsArrivesAsTwoUnframedPackets)
{
    const int32_t socket = ConnectedClient();
    const std::string packet = Framed("abcdefgh");
    peer->Run("c.sendall(" + PyBytes(packet.substr(0, 5)) + ")");
    ASSERT_TRUE(EventsUntil(1));
    peer->Run("c.sendall(" + PyBytes(packet.substr(5)) + ")");
    ASSERT_TRUE(EventsUntil(2));
    EXPECT_EQ(events[0].payload, packet.substr(0, 5));
    EXPECT_EQ(events[1].payload, packet.substr(5));
    EXPECT_EQ(events[1].id, socket);
}

// Raw data is unwrapped when it starts like a framed packet, on a stream
// and in a datagram; a datagram whose header announces more than it holds
// is dropped with a line.
TEST_F(Framing, RawDataStartingWithTheMagicIsUnwrapped)
{
    const int32_t udp = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindUDP), Real(0)}));
    const int32_t port = SocketPort(udp);
    ASSERT_GT(port, 0);
    peer->Run("u = udp_socket()");
    const struct {
        std::string datagram;
        std::string delivered;
    } cases[] = {
        {Framed("hello") + "trailing", "hello"},
        {"plain datagram", "plain datagram"},
        {Framed(""), ""},
        {Framed("hello").substr(0, 12) + "hel", ""},
    };
    for (const auto& c : cases)
        peer->Run("u.sendto(" + PyBytes(c.datagram) + ", ('127.0.0.1', " + std::to_string(port) + "))");
    ASSERT_TRUE(EventsUntil(3));
    FramesUntil([&] { return DebugText().find("dropped a 15-byte packet") != std::string::npos; }, 200);
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(events[i].payload, cases[i].delivered) << i;
    EXPECT_NE(DebugText().find("dropped a 15-byte packet from 127.0.0.1"), std::string::npos) << DebugText();

    const int32_t tcp = ConnectedClient();
    peer->Run("c.sendall(frame(b'xyz'))");
    ASSERT_TRUE(EventsUntil(4));
    EXPECT_EQ(events[3].payload, "xyz");
    EXPECT_EQ(events[3].id, tcp);
}

// An empty payload is delivered only once the bytes waiting behind it have
// been read. When a frame's read bound comes first, it is held over and
// goes first in the next frame, before the packet behind it.
TEST_F(Framing, AnEmptyPayloadWaitsWhileMoreBytesArrive)
{
    const int32_t socket = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindTCP), Real(0)}));
    zqSocket* s = Network_EntrySocket(socket);
    // More than the read bound must wait in the kernel at once. The system
    // caps the buffer asked for at net.core.rmem_max unless the process may
    // pass the cap (as root may); below what the test needs it fails here,
    // saying so, rather than dropping the test.
    const int receiveBuffer = 8 << 20;
    if (setsockopt(s->descriptor, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer) != 0)
        setsockopt(s->descriptor, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    int granted = 0;
    socklen_t grantedSize = sizeof granted;
    ASSERT_EQ(getsockopt(s->descriptor, SOL_SOCKET, SO_RCVBUF, &granted, &grantedSize), 0);
    ASSERT_GE(granted, 2 * (kNetworkReadBound + 8192))
        << "set-up: the receive buffer was capped at " << granted
        << " bytes; raise net.core.rmem_max to 4194304 (sysctl -w net.core.rmem_max=4194304)";
    const int32_t port = std::stoi(peer->Run("srv = tcp_listener(); out(srv.getsockname()[1])"));
    ASSERT_EQ(CallReal("network_connect_raw", {Real(socket), Text("127.0.0.1"), Real(port)}), 0.0);
    const int32_t big = kNetworkReadBound + 4096;
    peer->Run("c, _ = srv.accept(); c.sendall(frame(b'') + frame(pattern(" + std::to_string(big) + ")))");
    ASSERT_TRUE(WaitForBytes(socket, 24 + big, true)) << "set-up: the system kept less than the read bound queued";

    Frame();
    EXPECT_TRUE(events.empty()) << "delivered while bytes were still waiting behind it";
    EXPECT_TRUE(s->heldEmpty);
    ASSERT_TRUE(EventsUntil(2));
    EXPECT_EQ(events[0].size, 0.0);
    EXPECT_EQ(events[1].payload, Pattern(size_t(big)));

    // With nothing behind it, it goes at once.
    peer->Run("c.sendall(frame(b''))");
    ASSERT_TRUE(EventsUntil(3));
    EXPECT_EQ(events[2].size, 0.0);
}

TEST_F(Framing, SendBuiltinsPutTheHeaderOnTheWireOrNot)
{
    const int32_t socket = ConnectedClient();
    const int32_t buffer = MakeBuffer("payload!");
    EXPECT_EQ(CallReal("network_send_packet", {Real(socket), Real(buffer), Real(8)}), 20.0);
    EXPECT_EQ(CallReal("network_send_raw", {Real(socket), Real(buffer), Real(3)}), 3.0);
    EXPECT_EQ(CallReal("network_send_packet", {Real(socket), Real(buffer), Real(0)}), 12.0);
    EXPECT_EQ(peer->Run("out(recv_exact(c, 35).hex())"), ToHex(Framed("payload!") + "pay" + Framed("")));

    const int32_t udp = int32_t(CallReal("network_create_socket", {Real(kSocketKindUDP)}));
    const std::string port = peer->Run("u = udp_socket(); out(u.getsockname()[1])");
    EXPECT_EQ(CallReal("network_send_udp", {Real(udp), Text("127.0.0.1"), Real(std::stoi(port)), Real(buffer), Real(8)}),
              20.0);
    EXPECT_EQ(CallReal("network_send_udp_raw", {Real(udp), Text("localhost"), Real(std::stoi(port)), Real(buffer), Real(4)}),
              4.0);
    EXPECT_EQ(peer->Run("out(u.recvfrom(100)[0].hex(), u.recvfrom(100)[0].hex())"),
              ToHex(Framed("payload!")) + " " + ToHex(std::string("payl")));
}

// With "-networkdebug", framed sends dump their payload after "WRI : " and
// delivered packets dump the bytes as received after "RCV : ".
TEST_F(Framing, NetworkDebugDumpsEqualPythons)
{
    const int32_t socket = ConnectedClient();
    Runner_NetworkDebug = true;
    const std::string payload = "Hello, world! 0123456789 \x01\x7f\xff~end";
    const int32_t buffer = MakeBuffer(payload);
    ClearDebugText();
    CallReal("network_send_packet", {Real(socket), Real(buffer), Real(double(payload.size()))});
    const std::string sent = peer->Run("d = recv_exact(c, " + std::to_string(payload.size() + 12) +
                                       "); c.sendall(d); out(d.hex())");
    ASSERT_TRUE(EventsUntil(1));
    const std::string expected = peer->Run("out(('WRI : ' + hexdump(d[12:]) + 'RCV : ' + hexdump(d)).encode().hex())");
    EXPECT_EQ(DebugText(), FromHex(expected));
    EXPECT_EQ(sent, ToHex(Framed(payload)));
    Runner_NetworkDebug = false;
}

}  // namespace
