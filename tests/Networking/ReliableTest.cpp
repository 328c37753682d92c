// The reliable layer over UDP against a Python peer that builds and checks
// the datagrams itself (zlib's CRC-32, struct): the check value and kinds,
// one sequence per peer from a seeded start for data and acknowledgements,
// batched acknowledgements sent once, duplicates, corrupt and malformed
// datagrams, peers told apart by port, resending every due datagram and
// giving up.
#include <string>

#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/Reliable.h"
#include "Networking/Sockets/zqSocket.h"
#include "NetworkTestSupport.h"

namespace {

constexpr int64_t kSecond = 1000000;
constexpr uint64_t kSeed = 20261217;

class Reliable : public CNetworkTest {
protected:
    void SetUp() override
    {
        CNetworkTest::SetUp();
        Reliable_SeedSequences(kSeed);
        m_socket = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindUDP), Real(0)}));
        CallReal("network_set_config", {Real(2), Real(m_socket)});
        m_port = std::to_string(SocketPort(m_socket));
        m_peerPort = peer->Run("u = udp_socket(); u.settimeout(5); base = None; out(u.getsockname()[1])");
        m_buffer = MakeBuffer("reliable payload");
    }

    double SendReliable(int32_t size = 16)
    {
        return CallReal("network_send_udp", {Real(m_socket), Text("127.0.0.1"), Real(std::stoi(m_peerPort)),
                                             Real(m_buffer), Real(size)});
    }

    // The peer sends the datagram (a Python expression) from socket `from`.
    void PeerSends(const std::string& datagram, const std::string& from = "u")
    {
        peer->Run(from + ".sendto(" + datagram + ", ('127.0.0.1', " + m_port + "))");
    }

    // What the peer has received, as "check kind sequence [body]", the
    // sequence counted from the first one the peer saw, or "none" when
    // nothing comes within a moment.
    std::string PeerReceives()
    {
        return peer->Run(R"(
u.settimeout(0.5)
try:
    d = u.recvfrom(70000)[0]
    ok = struct.unpack('<I', d[:4])[0] == check_value(d[4:])
    kind, seq = struct.unpack('<B3xI', d[4:12])
    base = seq if base is None else base
    body = list(struct.unpack('<%dI' % ((len(d) - 12) // 4), d[12:12 + (len(d) - 12) // 4 * 4])) if kind == 2 else [d[12:]]
    out(ok, kind, seq - base, body)
except socket.timeout:
    out('none')
u.settimeout(5))");
    }

    int32_t m_socket = -1;
    std::string m_port;
    std::string m_peerPort;
    int32_t m_buffer = -1;
};

// Check value over bytes 4 on, kind 1, consecutive sequence numbers; the
// result is the payload's size. An acknowledgement takes the peer's next
// number, goes once and is not kept.
TEST_F(Reliable, SendsCarryTheCheckValueKindAndThePeersSequence)
{
    EXPECT_EQ(SendReliable(), 16.0);
    EXPECT_EQ(SendReliable(8), 8.0);
    EXPECT_EQ(SendReliable(0), 0.0);
    EXPECT_EQ(PeerReceives(), "True 1 0 [b'reliable payload']");
    EXPECT_EQ(PeerReceives(), "True 1 1 [b'reliable']");
    EXPECT_EQ(PeerReceives(), "True 1 2 [b'']");
    EXPECT_EQ(Reliable_ResendCount(), 3);

    PeerSends("reliable(1, 700, b'hi')");
    ASSERT_TRUE(EventsUntil(1));
    EXPECT_EQ(events[0].payload, "hi");
    EXPECT_EQ(events[0].id, m_socket);
    EXPECT_EQ(events[0].port, std::stoi(m_peerPort));
    Frame();
    EXPECT_EQ(PeerReceives(), "none") << "acknowledged before a second had passed";
    Advance(kSecond + 1);
    Frame();
    EXPECT_EQ(PeerReceives(), "True 2 3 [700]");
    EXPECT_EQ(Reliable_ResendCount(), 3);

    // The peer acknowledges two of ours; a number naming nothing changes
    // nothing.
    PeerSends("reliable(2, 900, struct.pack('<III', base, base + 2, 12345))");
    ASSERT_TRUE(FramesUntil([] { return Reliable_ResendCount() == 1; }, 500));
}

// The first number of each peer comes from the seeded generator: not 1, not
// following another peer's, and the same again from the same seed.
TEST_F(Reliable, EachPeerStartsAtANumberFromTheSeededGenerator)
{
    peer->Run("v = udp_socket()");
    const std::string vPort = peer->Run("out(v.getsockname()[1])");
    const auto firstTwo = [&] {
        SendReliable();
        CallReal("network_send_udp", {Real(m_socket), Text("127.0.0.1"), Real(std::stoi(vPort)), Real(m_buffer), Real(1)});
        return peer->Run("out(struct.unpack('<I', u.recvfrom(100)[0][8:12])[0], struct.unpack('<I', v.recvfrom(100)[0][8:12])[0])");
    };
    const std::string first = firstTwo();
    const uint32_t u = uint32_t(std::stoul(first)), v = uint32_t(std::stoul(first.substr(first.find(' ') + 1)));
    EXPECT_NE(u, 1u);
    EXPECT_NE(v, u + 1) << "the peers share one counter";
    Reliable_Reset();
    Reliable_SeedSequences(kSeed);
    EXPECT_EQ(firstTwo(), first);
    Reliable_Reset();
    Reliable_SeedSequences(kSeed + 1);
    EXPECT_NE(firstTwo(), first);
}

// Kind 0 datagrams are delivered from offset 8, without a sequence.
TEST_F(Reliable, UnreliableKindIsDeliveredWithoutAcknowledgement)
{
    PeerSends("unreliable(b'plain')");
    ASSERT_TRUE(EventsUntil(1));
    EXPECT_EQ(events[0].payload, "plain");
    Advance(2 * kSecond);
    Frame();
    EXPECT_EQ(PeerReceives(), "none");
}

// 254 pending numbers are acknowledged at once, in one datagram, in order.
TEST_F(Reliable, AcknowledgementsAreBatchedAt254Pending)
{
    peer->Run("for n in range(253): u.sendto(reliable(1, 1000 + n, b'x'), ('127.0.0.1', " + m_port + "))",
              [] { Frame(); });
    ASSERT_TRUE(EventsUntil(253));
    EXPECT_EQ(PeerReceives(), "none");
    PeerSends("reliable(1, 1253, b'x')");
    ASSERT_TRUE(EventsUntil(254));
    const std::string expected = peer->Run("out([1000 + n for n in range(254)])");
    EXPECT_EQ(PeerReceives(), "True 2 0 " + expected);
}

TEST_F(Reliable, ADuplicateIsDeliveredOnceWithItsLine)
{
    for (int i = 0; i < 2; ++i) PeerSends("reliable(1, 42, b'once')");
    PeerSends("reliable(1, 43, b'next')");
    ASSERT_TRUE(EventsUntil(2));
    FramesUntil([&] { return DebugText().find("Already received") != std::string::npos; }, 200);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].payload, "next");
    EXPECT_NE(DebugText().find("Already received packet 42 from 127.0.0.1:" + m_peerPort + "\n"), std::string::npos);
}

// A flipped bit: the receiver drops it with the crc line; the sender, never
// acknowledged, resends it after 3 seconds, not before.
TEST_F(Reliable, AFlippedBitIsDroppedAndResentAfterThreeSeconds)
{
    peer->Run("d = bytearray(reliable(1, 5, b'payload')); d[14] ^= 4; u.sendto(bytes(d), ('127.0.0.1', " + m_port + "))");
    ASSERT_TRUE(FramesUntil([&] { return DebugText().find("crc on incoming") != std::string::npos; }, 500));
    EXPECT_NE(DebugText().find("RELY: crc on incoming packet from 127.0.0.1:" + m_peerPort +
                               " does not match, discarding!\n"),
              std::string::npos);
    EXPECT_TRUE(events.empty());

    SendReliable();
    EXPECT_EQ(PeerReceives(), "True 1 0 [b'reliable payload']");
    Advance(3 * kSecond);
    Frame();
    EXPECT_EQ(PeerReceives(), "none");
    Advance(1);
    Frame();
    EXPECT_EQ(PeerReceives(), "True 1 0 [b'reliable payload']");
}

TEST_F(Reliable, MalformedDatagramsAreLoggedAndDropped)
{
    const struct {
        const char* datagram;
        const char* line;
    } cases[] = {
        {"reliable(7, 1, b'')", "(unknown type).  discarding!"},
        {"b'abc'", "(too short).  discarding!"},
        {"struct.pack('<I', 0xFFFFFFFF)", "(too short).  discarding!"},
        {"(lambda r: struct.pack('<I', check_value(r)) + r)(bytes([1, 0, 0, 0]) + b'xx')", "(too short).  discarding!"},
    };
    for (const auto& c : cases) {
        ClearDebugText();
        PeerSends(c.datagram);
        EXPECT_TRUE(FramesUntil([&] { return DebugText().find(c.line) != std::string::npos; }, 500)) << c.datagram;
    }
    EXPECT_TRUE(events.empty());
}

// Peers are told apart by port: the same number from two ports is new from
// each.
TEST_F(Reliable, PeersAreSplitByPort)
{
    peer->Run("v = udp_socket()");
    PeerSends("reliable(1, 9, b'from u')", "u");
    PeerSends("reliable(1, 9, b'from v')", "v");
    ASSERT_TRUE(EventsUntil(2));
    EXPECT_EQ(Reliable_PeerCount(), 2);
    EXPECT_EQ(DebugText().find("Already received"), std::string::npos);
}

// Two due datagrams both go in the frame they fall due, each moving to the
// back. After ten resends a datagram is given up.
TEST_F(Reliable, EveryDueResendGoesAndEachIsGivenUpAfterTen)
{
    SendReliable();
    SendReliable(4);
    EXPECT_EQ(PeerReceives(), "True 1 0 [b'reliable payload']");
    EXPECT_EQ(PeerReceives(), "True 1 1 [b'reli']");
    Advance(3 * kSecond + 1);
    Frame();
    EXPECT_EQ(PeerReceives(), "True 1 0 [b'reliable payload']");
    EXPECT_EQ(PeerReceives(), "True 1 1 [b'reli']");
    Frame();
    EXPECT_EQ(PeerReceives(), "none");
    for (int resend = 2; resend <= 10; ++resend) {
        Advance(3 * kSecond + 1);
        Frame();
    }
    EXPECT_EQ(Reliable_ResendCount(), 2);
    Advance(3 * kSecond + 1);
    Frame();
    EXPECT_EQ(Reliable_ResendCount(), 0);
    const std::string first = peer->Run("out(base)");
    EXPECT_NE(DebugText().find("RELY: giving up on packet " + std::to_string(int32_t(std::stoul(first))) +
                               " to 127.0.0.1:" + m_peerPort + " after 10 resends"),
              std::string::npos);
}

// A socket's datagrams and peers go with it.
TEST_F(Reliable, DestroyingTheSocketDropsItsRecordsAndPeers)
{
    SendReliable();
    PeerSends("reliable(1, 3, b'x')");
    ASSERT_TRUE(EventsUntil(1));
    EXPECT_EQ(Reliable_ResendCount(), 1);
    EXPECT_EQ(Reliable_PeerCount(), 1);
    CallReal("network_destroy", {Real(m_socket)});
    EXPECT_EQ(Reliable_ResendCount(), 0);
    EXPECT_EQ(Reliable_PeerCount(), 0);
}

// Two of our sockets: what one sends reliably the other delivers once, and
// the acknowledgements empty the sender's records.
TEST_F(Reliable, BetweenTwoOfOurSockets)
{
    const int32_t other = int32_t(CallReal("network_create_socket_ext", {Real(kSocketKindUDP), Real(0)}));
    CallReal("network_set_config", {Real(2), Real(other)});
    for (int batch = 1; batch <= 6; ++batch) {
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(CallReal("network_send_udp",
                               {Real(other), Text("127.0.0.1"), Real(std::stoi(m_port)), Real(m_buffer), Real(3)}),
                      3.0);
        }
        ASSERT_TRUE(EventsUntil(size_t(50 * batch)));
    }
    Advance(kSecond + 1);
    ASSERT_TRUE(FramesUntil([&] { return Reliable_ResendCount() == 0; }, 500));
    for (const SNetEvent& e : events) EXPECT_EQ(e.payload, "rel");
    Advance(10 * kSecond);
    for (int frame = 0; frame < 20; ++frame) Frame();
    EXPECT_EQ(events.size(), 300u) << "acknowledgements drew further traffic";
}

TEST(ReliableParameters, SettingsAcceptOnlyTheirKeysAndLimits)
{
    EXPECT_TRUE(Reliable_SetParameter("RESEND_TIME", "5.5"));
    EXPECT_FALSE(Reliable_SetParameter("resend_time", "31"));
    EXPECT_TRUE(Reliable_SetParameter("ack_send_time", "0.25"));
    EXPECT_FALSE(Reliable_SetParameter("ack_send_time", "11"));
    EXPECT_FALSE(Reliable_SetParameter("other", "1"));
    Reliable_Reset();
}

}  // namespace
