// network_tcp_packets: 10,000 framed packets of 1 KiB, sent one send call
// each by a peer thread over loopback TCP, read by a table client socket in
// network polls and delivered as data events (a buffer made and freed, the
// event map filled, the Networking event run on an instance whose handler
// reads the map and the buffer). The peer reads the same stream with a
// plain recv loop that splits it by its headers. Microseconds a packet
// ("packet" figure) and per 10,000.
//
// network_reliable_udp: 10,000 datagrams of 256 bytes from one of our UDP
// sockets to another over loopback, both with the reliable layer on (check
// values, sequence numbers, resend records, duplicate checks, batched
// acknowledgements), delivered as data events. The peer sends the same
// datagrams raw (network_send_udp_raw's path) to a socket without the
// layer. Both send in batches of 64 and poll until the batch is in, so no
// datagram is lost to a full receive queue. Microseconds a datagram.
//
// Goals: ours within 2 times the peer for TCP packets, 1.5 for reliable
// datagrams.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Base/Instance.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/NetworkPacket.h"
#include "Networking/Sockets/Reliable.h"
#include "Networking/Sockets/zqSocket.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Room/Room.h"
#include "Run/Run_Async.h"
#include "Run/Run_Room.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

constexpr int32_t kPackets = 10000;
constexpr int32_t kTcpPayload = 1024;
constexpr int32_t kDatagramPayload = 256;
constexpr int32_t kDatagramBatch = 64;
constexpr int32_t kNetworkingEvent = 68;

// What the handlers saw, so that neither side's work can be skipped.
int64_t Delivered = 0;
int64_t DeliveredBytes = 0;

// The Networking event as a game writes it: the map's size, the buffer's
// first byte.
void CountingNetworkEvent(CInstance*, CInstance*)
{
    const CDS_Map* map = DS_GetMap(Async_LoadMap);
    const ScriptValue* size = map != nullptr ? map->FindValue("size") : nullptr;
    const ScriptValue* buffer = map != nullptr ? map->FindValue("buffer") : nullptr;
    if (size == nullptr || buffer == nullptr) return;
    const IBuffer* bytes = Buffer_GetByIndex(int32_t(buffer->real));
    ++Delivered;
    DeliveredBytes += int64_t(size->real) + (bytes != nullptr && bytes->size > 0 ? bytes->data[0] : 0);
}

const SCompiledFunction kUnits[] = {{"lcl_bench_networking", CountingNetworkEvent}};

// One object with the Networking event and one instance of it.
class CListeningRoom {
public:
    CListeningRoom()
    {
        Code_CompiledFunctions = SCompiledFunctionTable{kUnits, int32_t(std::size(kUnits))};
        Object_Init();
        const int32_t object = Object_Add();
        Object_Get(object)->MakeEvent(EVENT_OTHER, kNetworkingEvent)->code = new CCode(0, 0);
        Object_BuildEventLists();
        Run_CurrentRoom = &m_room;
        m_room.CreateInstance(object, 0.0f, 0.0f);
    }
    ~CListeningRoom()
    {
        m_room.FreeActiveInstances();
        Run_CurrentRoom = nullptr;
        Object_FreeEventLists();
    }
    CListeningRoom(const CListeningRoom&) = delete;
    CListeningRoom& operator=(const CListeningRoom&) = delete;

private:
    CRoom m_room;
};

// A socket-table entry holding a new socket of the kind, as
// network_create_socket makes it.
int32_t TableSocket(int32_t kind)
{
    const int32_t index = Network_AllocSlot();
    auto* socket = new zqSocket(kind);
    socket->index = index;
    socket->AllocReadBuffer(kSocketReadBufferSize);
    Network_GetEntry(index)->socket = socket;
    if (Socket_KindIsDatagram(kind)) socket->OpenDescriptor();
    return index;
}

void WaitReadable(int descriptor)
{
    pollfd readable{descriptor, POLLIN, 0};
    poll(&readable, 1, 10);
}

// ================================================================== TCP

std::vector<uint8_t> FramedPackets()
{
    std::vector<uint8_t> stream(size_t(kPackets) * (kPacketHeaderSize + kTcpPayload));
    for (int32_t p = 0; p < kPackets; ++p) {
        uint8_t* packet = stream.data() + size_t(p) * (kPacketHeaderSize + kTcpPayload);
        Packet_WriteHeader(packet, kTcpPayload);
        memset(packet + kPacketHeaderSize, p & 0x7F, kTcpPayload);
    }
    return stream;
}

// A loopback connection: the listening end accepted, the other end given.
struct STcpPair {
    int sender = -1;
    int listener = -1;
    int port = 0;

    bool Listen()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port = ntohs(address.sin_port);
        return true;
    }
    bool Accept()
    {
        sender = accept(listener, nullptr, nullptr);
        const int on = 1;
        setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return sender >= 0;
    }
    ~STcpPair()
    {
        if (sender >= 0) close(sender);
        if (listener >= 0) close(listener);
    }
};

// The peer thread: one send call a packet.
void SendPackets(int descriptor, const std::vector<uint8_t>& stream)
{
    const size_t packet = kPacketHeaderSize + kTcpPayload;
    for (size_t at = 0; at < stream.size(); at += packet) {
        for (size_t sent = 0; sent < packet;) {
            const ssize_t n = send(descriptor, stream.data() + at + sent, packet - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }
}

void ReportPerPacket(benchmark::State& state, double seconds)
{
    state.counters["packet[us]"] = seconds * 1e6 / (double(state.iterations()) * kPackets);
}

void TcpPacketsOurs(benchmark::State& state)
{
    CBenchWorld world;
    CListeningRoom room;
    const std::vector<uint8_t> stream = FramedPackets();
    STcpPair pair;
    const int32_t index = TableSocket(kSocketKindTCP);
    zqSocket* socket = Network_EntrySocket(index);
    if (!pair.Listen() || socket->Connect("127.0.0.1", pair.port) != 0 || !pair.Accept()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Delivered = 0;
        std::thread peer(SendPackets, pair.sender, std::cref(stream));
        while (Delivered < kPackets) {
            const int64_t before = Delivered;
            Network_Process();
            if (Delivered == before) WaitReadable(socket->descriptor);
        }
        peer.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportPerPacket(state, seconds);
    Network_FreeSlot(index);
}

// The plain loop: recv what is there, split it at the headers.
void TcpPacketsPeer(benchmark::State& state)
{
    CBenchWorld world;
    const std::vector<uint8_t> stream = FramedPackets();
    STcpPair pair;
    const int receiver = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!pair.Listen()) return state.SkipWithError("no loopback listener");
    address.sin_port = htons(uint16_t(pair.port));
    if (connect(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !pair.Accept())
        return state.SkipWithError("no loopback connection");
    std::vector<uint8_t> buffer(kSocketReadBufferSize + kPacketHeaderSize + kTcpPayload);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::thread peer(SendPackets, pair.sender, std::cref(stream));
        int64_t packets = 0;
        size_t held = 0;
        while (packets < kPackets) {
            const ssize_t got = recv(receiver, buffer.data() + held, buffer.size() - held, MSG_DONTWAIT);
            if (got <= 0) {
                WaitReadable(receiver);
                continue;
            }
            held += size_t(got);
            size_t at = 0;
            while (held - at >= size_t(kPacketHeaderSize)) {
                const size_t whole = kPacketHeaderSize + Packet_ReadWord(buffer.data() + at + 8);
                if (held - at < whole) break;
                DeliveredBytes += whole + buffer[at + kPacketHeaderSize];
                ++packets;
                at += whole;
            }
            memmove(buffer.data(), buffer.data() + at, held - at);
            held -= at;
        }
        peer.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportPerPacket(state, seconds);
    close(receiver);
}

// ========================================================== reliable UDP

// Two UDP sockets of the table on loopback ports: the sender's index and
// the receiver's index and port.
struct SDatagramPair {
    int32_t sender;
    int32_t receiver;
    int32_t port;
};

SDatagramPair DatagramPair(bool reliable)
{
    SDatagramPair pair{TableSocket(kSocketKindUDP), TableSocket(kSocketKindUDP), 0};
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const int32_t index : {pair.sender, pair.receiver}) {
        zqSocket* socket = Network_EntrySocket(index);
        socket->Bind(local);
        socket->reliable = reliable;
    }
    pair.port = Network_EntrySocket(pair.receiver)->LocalPort();
    return pair;
}

void SendDatagrams(benchmark::State& state, bool reliable)
{
    CBenchWorld world;
    CListeningRoom room;
    std::vector<uint8_t> payload(kDatagramPayload, 0x5A);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const SDatagramPair pair = DatagramPair(reliable);
        const int receiver = Network_EntrySocket(pair.receiver)->descriptor;
        Delivered = 0;
        for (int32_t sent = 0; sent < kPackets;) {
            for (const int32_t end = sent + kDatagramBatch; sent < end && sent < kPackets; ++sent) {
                const int32_t result =
                    reliable ? Reliable_SendReliable(pair.sender, "127.0.0.1", pair.port, payload.data(), kDatagramPayload)
                             : Network_SendDatagram(pair.sender, "127.0.0.1", pair.port, payload.data(), kDatagramPayload);
                if (result < 0) return state.SkipWithError("a datagram was not sent");
            }
            while (Delivered < sent) {
                const int64_t before = Delivered;
                Network_Process();
                if (Delivered == before) WaitReadable(receiver);
            }
        }
        Network_FreeSlot(pair.sender);
        Network_FreeSlot(pair.receiver);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportPerPacket(state, seconds);
}

void ReliableUdpOurs(benchmark::State& state)
{
    SendDatagrams(state, true);
}

void ReliableUdpPeer(benchmark::State& state)
{
    SendDatagrams(state, false);
}

}  // namespace

BENCH_GOAL_RATIO("network_tcp_packets", 2);
BENCH_GOAL_RATIO("network_tcp_packets_packet", 2);
BENCH_GOAL_RATIO("network_reliable_udp_packet", 1.5);
BENCHMARK(TcpPacketsOurs)->Name("network_tcp_packets/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TcpPacketsPeer)->Name("network_tcp_packets/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCH_GOAL_RATIO("network_reliable_udp", 1.5);
BENCHMARK(ReliableUdpOurs)->Name("network_reliable_udp/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReliableUdpPeer)->Name("network_reliable_udp/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
