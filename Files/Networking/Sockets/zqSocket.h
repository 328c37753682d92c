// The engine's network socket: one IPv4 descriptor (stream or datagram),
// the buffers that turn a byte stream into packets, the connect logic with
// its time-out, the client side of the connection handshake, and the
// delivery of each received packet to the game as a temporary engine
// buffer. Wire formats are in NetworkPacket.h.
//
// Main thread only. Reading runs game code (the data events), so a socket
// being read is marked busy and nested reads of it pass it over; a socket
// freed while the network poll runs is marked closing and every reader
// stops at once, its object deleted when the poll ends.
#pragma once

#include <netinet/in.h>
#include <poll.h>

#include <cstdint>
#include <vector>

class IBuffer;
class zqServer;

// Kinds: 0 TCP, 1 UDP, 2 Bluetooth (never opened); 3 is read like TCP and 4
// like UDP, but neither is ever opened as a server.
constexpr int32_t kSocketKindTCP = 0;
constexpr int32_t kSocketKindUDP = 1;
constexpr int32_t kSocketKindBluetooth = 2;
constexpr int32_t kSocketKindStream3 = 3;
constexpr int32_t kSocketKindDatagram4 = 4;

inline bool Socket_KindIsStream(int32_t kind)
{
    return kind == kSocketKindTCP || kind == kSocketKindStream3;
}

inline bool Socket_KindIsDatagram(int32_t kind)
{
    return kind == kSocketKindUDP || kind == kSocketKindDatagram4;
}

// States, set by the server side.
constexpr int32_t kSocketStateNew = 0;
constexpr int32_t kSocketStateAwaitingLogin = 1;
constexpr int32_t kSocketStateConnected = 2;
constexpr int32_t kSocketStateClosed = 3;

// Results of the non-blocking handshake's step.
constexpr int32_t kHandshakeFailed = 0;
constexpr int32_t kHandshakeWaiting = 1;
constexpr int32_t kHandshakeDone = 2;

// Result codes of connects and datagram sends.
constexpr int32_t kNetworkFailed = -1;
constexpr int32_t kSendToFailed = -2;
constexpr int32_t kSendToPartial = -3;
constexpr int32_t kConnectTimedOut = -5;
constexpr int32_t kConnectPollFailed = -6;

// The wait of the blocking connect, poll unless a test puts a failing one
// in its place: a poll on one open descriptor fails only when the process
// is out of descriptors or memory. No other wait goes through it;
// Network_Reset puts poll back.
extern int (*Network_BlockingConnectPoll)(pollfd* descriptors, nfds_t count, int milliseconds);

// What one read of a stream found.
enum class ESocketRead {
    Data,    // bytes came or packets were delivered
    Idle,    // nothing came, the connection stands
    Gone,    // the peer closed the connection, or it failed
    Closed,  // this side closed it: the peer sent a header it may not send
};

class zqSocket {
public:
    explicit zqSocket(int32_t socketKind);
    // Around a descriptor a server accepted; with a read buffer of
    // kAcceptedReadBufferSize bytes when asked.
    zqSocket(int32_t acceptedDescriptor, int32_t socketKind, bool withReadBuffer);
    ~zqSocket();
    zqSocket(const zqSocket&) = delete;
    zqSocket& operator=(const zqSocket&) = delete;

    // ------------------------------------------------------ descriptors
    // A read buffer of the size; false when it cannot be had.
    bool AllocReadBuffer(int32_t size);
    // Shuts down and closes the descriptor; it becomes -1 either way.
    void Close();
    // A listening socket's descriptor (kinds 0 and 1 only): non-blocking,
    // with its time-outs; streams get TCP_NODELAY and the debugger's linger.
    // The last option call's result, or -1 with nothing open.
    int32_t Create();
    // A client descriptor: datagram for kind 1, stream for every other kind;
    // blocking, no options. The descriptor, or -1.
    int32_t OpenDescriptor();
    // Binds to the address; the negative result with its line on failure.
    int32_t Bind(const sockaddr_in& local);
    int32_t Listen(int32_t backlog);
    // The accepted descriptor (the peer's address in `address`), or -1.
    int32_t Accept();
    // Address text and other port from the descriptor's peer.
    void FillPeerAddress();
    // The port the descriptor is bound to, or 0.
    int32_t LocalPort() const;
    // Receive and send time-outs in milliseconds, stored and applied; the
    // first failing option's result, else 0.
    int32_t SetTimeouts(int32_t readMs, int32_t writeMs);
    int32_t DisableLinger();

    // ------------------------------------------------------- connecting
    // 0 on success or while a non-blocking connect runs; -1 refused or
    // failed, -5 timed out, -6 the wait failed; a positive resolver code
    // when the host has no address.
    int32_t Connect(const char* host, int32_t connectPort);
    // Connect, then the blocking handshake (0 or -1); with non-blocking
    // connects on, only notes that the handshake is to follow.
    int32_t ConnectWithHandshake(const char* host, int32_t connectPort);
    // The per-frame step of a table client: connect and handshake progress,
    // posting the connect-result event when either ends.
    void Process();
    // One step of the non-blocking handshake: kHandshakeWaiting,
    // kHandshakeDone, or kHandshakeFailed with the connection closed.
    int32_t StepHandshake();

    // ---------------------------------------------------------- sending
    // The bytes, whole, without waiting: what the system does not take at
    // once waits in the send queue (kept in order behind what waits
    // already). The length (0 for an empty send, connected or with the
    // connect pending), or -1 when the send failed, the socket is closed or
    // the bytes were refused; a stream whose waiting queue they would take
    // past kNetworkSendQueueCap is dropped (shut down: its next read finds
    // it gone, and a server posts the disconnect event).
    int32_t Send(const void* data, int32_t length);
    // Header and payload as one whole; counts the header's 12 bytes.
    int32_t SendPacket(const void* data, int32_t length);
    // Hands waiting bytes to the system as far as it takes them (once a
    // frame, and while a blocking wait runs).
    void FlushSendQueue();
    // Bytes waiting in the send queue.
    int64_t SendQueued() const { return int64_t(m_sendQueue.size() - m_sendHead); }
    // One datagram, with the 12-byte header when asked: the datagram's size,
    // or a negative code (-1 when the host has no address).
    int32_t SendUDPPacket(const char* host, int32_t toPort, const void* data, int32_t length, bool withHeader);
    // 0 all sent, -3 part sent, -2 failed, or the positive resolver code.
    int32_t SendTo(const char* host, int32_t toPort, const void* data, int32_t length);
    // One headerless datagram to 255.255.255.255 on the port: 0, -3, -2, or
    // -1 when no broadcast descriptor can be opened.
    int32_t Broadcast(int32_t toPort, const void* data, int32_t length);

    // -------------------------------------------------------- receiving
    // Bytes waiting on the descriptor; 0 when the query fails.
    int32_t BytesAvailable() const;
    // Up to n waiting bytes into the start of the read buffer, across as
    // many reads as they take: the bytes read.
    int32_t ReadUpTo(int32_t n);
    // ReadUpTo until it gives something or the milliseconds have passed on
    // the engine clock, servicing the table's servers between rounds.
    int32_t WaitForData(int32_t milliseconds, int32_t n);
    // Reads what a stream has for this frame, at most kNetworkReadBound
    // bytes, delivering each whole packet: to the server's packet handling
    // when there is a server, else to DeliverPayload.
    ESocketRead ReadTCP(zqServer* server);
    // Takes at most kNetworkDatagramBound datagrams, each through the
    // reliable layer when it is on, and delivers them. The datagrams taken.
    int32_t ReadUDP();
    // Unwraps the packet and posts it as a data event under the socket's
    // index, in an engine buffer that lives while the event runs.
    void DeliverPayload(int32_t length, const uint8_t* data);

    // Read-buffer bytes of all sockets together (never more than
    // kNetworkReadMemoryCap).
    static int64_t ReadMemoryInUse();

    // Address text and port become the datagram sender's.
    void SetSender(const sockaddr_in& from);

    // An IPv4 address for the host: "localhost" is 127.0.0.1, a dotted
    // literal itself, any other name the resolver's first IPv4 answer. 0, or
    // the resolver's code made positive.
    static int32_t ResolveAddress(const char* host, sockaddr_in* out);

    // --------------------------------------------------------- the record
    int32_t descriptor = -1;
    int32_t broadcastDescriptor = -1;
    int32_t kind;
    // Passed with every send and receive (MSG_NOSIGNAL is added to sends:
    // a peer that closed must not end the process).
    int32_t flags = 0;
    sockaddr_in address{};
    int32_t state = kSocketStateNew;
    bool debugger = false;
    bool connecting = false;
    bool handshakeWanted = false;
    bool handshaking = false;
    bool reliable = false;
    int32_t handshakeState = 0;
    int64_t handshakeStart = 0;
    int64_t connectStart = 0;
    // When a server accepted it: a client that owes its login reply past
    // the connect time-out is dropped.
    int64_t acceptTime = 0;
    // The debugger link's reply buffer of a debugger client (owned).
    IBuffer* engineBuffer = nullptr;
    // The stream's bytes: the packet in progress from the start, read-ahead
    // behind it; `received` bytes are held.
    uint8_t* readBuffer = nullptr;
    int32_t readCapacity = 0;
    uint8_t* scratchBuffer = nullptr;
    int32_t scratchCapacity = 0;
    // The socket-table index; -1 for a debugger connection.
    int32_t index = -1;
    char addressText[64] = {};
    int32_t port = 0;
    int32_t otherPort = 0;
    int32_t receiveTimeout;
    int32_t sendTimeout;
    // 0 no packet in progress, -1 its size unknown, else its whole size.
    int32_t expectedSize = 0;
    int32_t received = 0;
    // A whole empty framed packet held over from the last read: it waited
    // while more bytes came behind it, and goes first in the next read.
    bool heldEmpty = false;
    // Freed while the network poll runs: readers stop at once.
    bool closing = false;
    // Being read: nested reads (game code in an event waiting on a blocking
    // connect) pass it over.
    bool busy = false;
    // The stream carries framed packets (it logged in, or has carried one):
    // a header cut in two by the network is held until its 12 bytes are in.
    bool speaksFramed = false;
    // When bytes last came (engine clock); an accepted client's accept time
    // until then.
    int64_t lastHeard = 0;
    bool heardFrom = false;
    // Dropped for a send queue past its cap: sends are refused.
    bool sendOverflow = false;

private:
    struct SStreamPass;
    void ResetStream();
    bool ReserveScratch(int32_t size);
    bool EnsureReadCapacity(int32_t size);
    void SetReadBuffer(uint8_t* buffer, int32_t capacity);
    ESocketRead ReadLogin(zqServer* server);
    bool HoldsPartialHeader(const SStreamPass& pass) const;
    int32_t Queue(const uint8_t* data, int32_t length);
    void StepConnect();
    int32_t FinishBlockingConnect(int32_t oldFlags);
    int32_t RunBlockingHandshake();
    int32_t StepGreeting(int64_t now, bool expired);
    int32_t StepAcknowledgement(bool expired);
    int32_t FailHandshake();
    void PostConnectResult(bool succeeded);
    ESocketRead ReadStream(SStreamPass& pass);
    bool FillStream(SStreamPass& pass);
    bool DecideHeader(SStreamPass& pass);
    void DeliverStreamPacket(SStreamPass& pass, int32_t length);
    void FinishStream(SStreamPass& pass);
    void CompactStream(SStreamPass& pass);

    // Counts stream resets: a read in progress stops when it changes.
    uint32_t m_streamEpoch = 0;
    // The descriptor's file-status flags before a non-blocking connect,
    // restored once it connects.
    int32_t m_blockingFlags = -1;
    // Bytes waiting to be sent: whole packets (the first maybe begun) from
    // m_sendHead on.
    std::vector<uint8_t> m_sendQueue;
    size_t m_sendHead = 0;
};
