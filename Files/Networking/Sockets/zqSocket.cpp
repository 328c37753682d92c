/*
 * Implements the socket's descriptor handling, its connecting and sending, and the lowest layer of
 * its receiving, on top of the POSIX socket calls. Stream bytes go through Send, which hands the
 * system what it takes at once and leaves the rest in m_sendQueue for FlushSendQueue; SendTo and
 * Broadcast send datagrams without that queue. Connect either finishes in FinishBlockingConnect or
 * leaves `connecting` set, and then Process must be called again and again until StepConnect and
 * StepHandshake settle the outcome. Read buffers count towards one total shared by all sockets, so
 * their size changes go through SetReadBuffer.
 */
#include "Networking/Sockets/zqSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/NetworkPacket.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Support/RunSwitches.h"

int (*Network_BlockingConnectPoll)(pollfd* descriptors, nfds_t count, int milliseconds) = poll;

// ========================================================= construction ===

zqSocket::zqSocket(int32_t socketKind)
    : kind(socketKind), receiveTimeout(kSocketDefaultTimeoutMs), sendTimeout(kSocketDefaultTimeoutMs)
{
}

// The default time-outs are only stored here; SetTimeouts is what puts them on a descriptor. When
// the read buffer cannot be had, readBuffer stays null and ReadUpTo gives 0.
zqSocket::zqSocket(int32_t acceptedDescriptor, int32_t socketKind, bool withReadBuffer) : zqSocket(socketKind)
{
    descriptor = acceptedDescriptor;
    if (withReadBuffer) AllocReadBuffer(kAcceptedReadBufferSize);
}

namespace {

// Read-buffer bytes of all sockets together.
int64_t s_readMemory = 0;

}  // namespace

zqSocket::~zqSocket()
{
    MemoryManager_Free(readBuffer);
    // Takes this socket's capacity out of the shared total; without it the total would go on
    // counting a buffer that no longer exists, and the cap would be reached too early.
    SetReadBuffer(nullptr, 0);
    MemoryManager_Free(scratchBuffer);
    delete engineBuffer;
    Close();
    // Close covers only the main descriptor, so the one opened by Broadcast has to be shut down
    // here.
    if (broadcastDescriptor >= 0) {
        shutdown(broadcastDescriptor, SHUT_RDWR);
        close(broadcastDescriptor);
    }
}

int64_t zqSocket::ReadMemoryInUse()
{
    return s_readMemory;
}

// The buffer (the old one freed or reallocated by the caller) and the count.
void zqSocket::SetReadBuffer(uint8_t* buffer, int32_t capacity)
{
    // A failed allocation arrives as null together with the size that was asked for; counting it
    // as 0 keeps the total equal to the bytes really held.
    if (buffer == nullptr) capacity = 0;
    // Only the difference is added, so this must run before readCapacity changes: going from 1000
    // to 4000 bytes adds 3000, and a later null takes off 4000.
    s_readMemory += int64_t(capacity) - readCapacity;
    readBuffer = buffer;
    readCapacity = capacity;
}

bool zqSocket::AllocReadBuffer(int32_t size)
{
    // The old buffer goes first, so that its bytes do not count against the cap for the new one.
    // The bytes held in it are lost, hence the stream reset; on failure the socket is left without
    // a read buffer.
    MemoryManager_Free(readBuffer);
    SetReadBuffer(nullptr, 0);
    ResetStream();
    if (s_readMemory + size > kNetworkReadMemoryCap) {
        DebugConsole->Output("Network: no room for a %d-byte read buffer: the sockets hold %lld bytes\n", size,
                             static_cast<long long>(s_readMemory));
        return false;
    }
    SetReadBuffer(static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, false)), size);
    return readBuffer != nullptr;
}

void zqSocket::ResetStream()
{
    // The buffer's memory is not touched: setting `received` to 0 is what discards the held bytes,
    // and the new epoch tells a read further up the call stack that its positions no longer hold.
    ++m_streamEpoch;
    expectedSize = 0;
    received = 0;
    heldEmpty = false;
}

bool zqSocket::EnsureReadCapacity(int32_t size)
{
    if (readCapacity >= size) return true;
    // Only the growth is weighed against the cap, as the present capacity is already in the total:
    // growing from 1000 to 4000 needs room for 3000 more.
    if (s_readMemory + (int64_t(size) - readCapacity) > kNetworkReadMemoryCap) return false;
    void* grown = MemoryManager_Realloc(readBuffer, uint64_t(size), __FILE__, __LINE__);
    // On failure the fields still describe the old buffer, so the capacity and the shared total
    // stay as they were.
    if (grown == nullptr) return false;
    SetReadBuffer(static_cast<uint8_t*>(grown), size);
    return true;
}

bool zqSocket::ReserveScratch(int32_t size)
{
    // The scratch buffer only grows and is used again by each framed send; it is not part of the
    // read-memory total. A caller must be done with its contents before the next framed send.
    if (scratchCapacity >= size) return true;
    void* grown = MemoryManager_Realloc(scratchBuffer, uint64_t(size), __FILE__, __LINE__);
    if (grown == nullptr) return false;
    scratchBuffer = static_cast<uint8_t*>(grown);
    scratchCapacity = size;
    return true;
}

// ========================================================== descriptors ===

void zqSocket::Close()
{
    // Bytes still queued are dropped unsent. A repeated call finds the descriptor at -1 and makes
    // no system call.
    m_sendQueue.clear();
    m_sendHead = 0;
    if (descriptor >= 0) {
        shutdown(descriptor, SHUT_RDWR);
        close(descriptor);
    }
    descriptor = -1;
}

int32_t zqSocket::Create()
{
    if (kind == kSocketKindTCP) descriptor = socket(AF_INET, SOCK_STREAM, 0);
    else if (kind == kSocketKindUDP) descriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    else return -1;
    if (descriptor < 0) {
        DebugConsole->Output("Error: Can't create socket\n");
        return -1;
    }
    if (kind == kSocketKindTCP) {
        // Without TCP_NODELAY the system may hold small packets back to join them with later ones,
        // which delays short messages.
        const int on = 1;
        int result = setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (result != 0) return result;
        // On with 0 seconds makes close reset the connection at once and discard unsent data; off
        // is the ordinary close. `debugger` must therefore be set before Create is called.
        const linger lingering{debugger ? 1 : 0, 0};
        result = setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &lingering, sizeof lingering);
        if (result != 0) return result;
    }
    // Non-blocking, so that Accept returns -1 at once when no client is waiting. A failure here is
    // logged but does not end Create.
    int nonBlocking = 1;
    if (ioctl(descriptor, FIONBIO, &nonBlocking) != 0) DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(receiveTimeout, sendTimeout);
}

int32_t zqSocket::OpenDescriptor()
{
    descriptor = kind == kSocketKindUDP ? socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) : socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return descriptor;
}

int32_t zqSocket::Bind(const sockaddr_in& local)
{
    const int32_t result = bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    if (result < 0) DebugConsole->Output("Error: Socket %d Can't bind port %d -- %d\n", descriptor, result, errno);
    return result;
}

int32_t zqSocket::Listen(int32_t backlog)
{
    const int32_t result = listen(descriptor, backlog);
    if (result != 0) DebugConsole->Output("Error: Can't listen to socket\n");
    return result;
}

int32_t zqSocket::Accept()
{
    // The length is both input and output of accept, so it is set afresh for each call.
    socklen_t length = sizeof address;
    return accept(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
}

void zqSocket::FillPeerAddress()
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // When the peer cannot be asked, the address text and otherPort keep their earlier values.
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
    inet_ntop(AF_INET, &peer.sin_addr, addressText, sizeof addressText);
    otherPort = ntohs(peer.sin_port);
}

int32_t zqSocket::LocalPort() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

namespace {

timeval MillisecondsToTimeval(int32_t milliseconds)
{
    // A negative time becomes 0, which these socket options take as no time-out at all, not as an
    // immediate return.
    if (milliseconds < 0) milliseconds = 0;
    // Splits into seconds and microseconds: 2500 ms gives 2 s and 500000 µs.
    return timeval{milliseconds / 1000, (milliseconds % 1000) * 1000};
}

}  // namespace

int32_t zqSocket::SetTimeouts(int32_t readMs, int32_t writeMs)
{
    receiveTimeout = readMs;
    sendTimeout = writeMs;
    const timeval readTime = MillisecondsToTimeval(readMs);
    const timeval writeTime = MillisecondsToTimeval(writeMs);
    // Both options are tried even when the first fails, and the read option's failure is the one
    // reported. The stored values stand either way.
    const int32_t readResult = setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &readTime, sizeof readTime);
    const int32_t writeResult = setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &writeTime, sizeof writeTime);
    return readResult != 0 ? readResult : writeResult;
}

int32_t zqSocket::DisableLinger()
{
    const linger off{0, 0};
    return setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &off, sizeof off);
}

// =========================================================== resolving ===

int32_t zqSocket::ResolveAddress(const char* host, sockaddr_in* out)
{
    *out = sockaddr_in{};
    out->sin_family = AF_INET;
    // The EAI codes are negative on some systems and positive on others. They are made positive
    // here and below, so that callers can tell them from the negative network codes.
    if (host == nullptr) return EAI_NONAME > 0 ? EAI_NONAME : -EAI_NONAME;
    if (strcasecmp(host, "localhost") == 0) {
        out->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return 0;
    }
    if (inet_pton(AF_INET, host, &out->sin_addr) == 1) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host, nullptr, &hints, &found);
    if (code != 0 || found == nullptr) return code > 0 ? code : -code;
    // The cast holds because the hints ask for AF_INET alone. Only the first answer is used, and
    // the list is freed after the address is copied out.
    out->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 0;
}

// ========================================================== connecting ===

int32_t zqSocket::Connect(const char* host, int32_t connectPort)
{
    port = connectPort;
    sockaddr_in target;
    // A name that needs the resolver blocks here, even with non-blocking connects on; the connect
    // time-out does not cover this wait.
    const int32_t unresolved = ResolveAddress(host, &target);
    if (unresolved != 0) return unresolved;
    target.sin_port = htons(uint16_t(connectPort));
    inet_ntop(AF_INET, &target.sin_addr, addressText, sizeof addressText);
    if (descriptor < 0) {
        // A fresh descriptor starts a new stream, so bytes left from an earlier connection must
        // not be taken for its beginning. A descriptor that is already open is used as it is,
        // without the reset.
        ResetStream();
        descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    }
    if (descriptor < 0) return kNetworkFailed;
    // The connect itself is non-blocking in both modes, so that the time-out is the engine's and
    // not the system's. The old flags are kept, to be put back once the connection stands.
    const int32_t oldFlags = fcntl(descriptor, F_GETFL, 0);
    fcntl(descriptor, F_SETFL, oldFlags | O_NONBLOCK);
    // EINPROGRESS is the usual answer and no failure. A connect that succeeds at once takes the
    // same path, and the first poll finds it writable.
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 && errno != EINPROGRESS) {
        DebugConsole->Output("socket error connecting %d\n", errno);
        Close();
        return kNetworkFailed;
    }
    if (!Network_NonBlockingConnects) return FinishBlockingConnect(oldFlags);
    // From here Process carries the connect on. The 0 returned means only that it has started; the
    // outcome comes with the connect-result event.
    m_blockingFlags = oldFlags;
    connecting = true;
    connectStart = Timing_Time();
    return 0;
}

namespace {

// The descriptor's pending error, or errno when it cannot be read.
int32_t PendingError(int32_t descriptor)
{
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so the value must be kept from this one call.
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

}  // namespace

// Waits in short rounds of the real clock, each ending with a look at the
// engine clock, so that the time-out is the engine's.
int32_t zqSocket::FinishBlockingConnect(int32_t oldFlags)
{
    const int64_t start = Timing_Time();
    // The engine clock counts microseconds: a time-out of 4000 ms becomes 4000000.
    const int64_t limit = int64_t(Network_ConnectTimeoutMs) * 1000;
    for (;;) {
        pollfd writable{descriptor, POLLOUT, 0};
        const int ready = Network_BlockingConnectPoll(&writable, 1, kBlockingRoundMs);
        // An interrupted poll counts as a round without result and goes on to the time-out check.
        if (ready < 0 && errno != EINTR) {
            DebugConsole->Output("Socket error selecting %d\n", errno);
            Close();
            return kConnectPollFailed;
        }
        if (ready > 0) break;
        if (Timing_Time() - start > limit) {
            DebugConsole->Output("Socket timeout connecting\n");
            Close();
            return kConnectTimedOut;
        }
    }
    // A descriptor turns writable when its connect fails as well as when it succeeds; only the
    // pending error tells the two apart.
    const int32_t error = PendingError(descriptor);
    if (error != 0) {
        DebugConsole->Output("socket error connecting %d\n", error);
        Close();
        return kNetworkFailed;
    }
    fcntl(descriptor, F_SETFL, oldFlags);
    return 0;
}

void zqSocket::PostConnectResult(bool succeeded)
{
    // A socket outside the table has index -1 and no event to post to.
    if (index >= 0) Network_PostConnectResultEvent(index, succeeded);
}

void zqSocket::StepConnect()
{
    pollfd writable{descriptor, POLLOUT, 0};
    // The poll does not wait. It comes before the time-out check, so a connect that completed
    // during a long frame still counts, even past the limit. With no descriptor the poll is
    // skipped and only the time-out can end the connect.
    if (descriptor >= 0 && poll(&writable, 1, 0) > 0) {
        const int32_t error = PendingError(descriptor);
        connecting = false;
        connectStart = 0;
        if (error != 0) {
            Close();
            PostConnectResult(false);
            return;
        }
        // Connected streams block again, as after a blocking connect: a
        // non-blocking send could go out in part and break the framing.
        fcntl(descriptor, F_SETFL, m_blockingFlags);
        // With a handshake to follow, no event is posted yet; Process posts it when StepHandshake
        // ends.
        if (handshakeWanted) {
            handshakeWanted = false;
            handshakeState = 0;
            handshaking = true;
        } else {
            PostConnectResult(true);
        }
        return;
    }
    if (Timing_Time() - connectStart > int64_t(Network_ConnectTimeoutMs) * 1000) {
        connecting = false;
        Close();
        PostConnectResult(false);
    }
}

void zqSocket::Process()
{
    // The scope spans the whole step because `closing` is read after StepConnect, which may have
    // posted an event; a socket freed in the meantime has to stay readable until then.
    CNetworkPollScope pollScope;
    if (connecting) StepConnect();
    // StepConnect may just have set `handshaking`, so the first handshake step can run in the same
    // call that completed the connect.
    if (!handshaking || closing) return;
    const int32_t step = StepHandshake();
    if (step == kHandshakeWaiting) return;
    handshaking = false;
    PostConnectResult(step == kHandshakeDone);
}

// ============================================================= sending ===

int32_t zqSocket::Send(const void* data, int32_t length)
{
    // Connected streams are in blocking mode, so MSG_DONTWAIT is what keeps a full system buffer
    // from stalling the game.
    const int32_t sendFlags = flags | MSG_NOSIGNAL | MSG_DONTWAIT;
    if (length < 0) return kNetworkFailed;
    // Datagrams are never queued: the caller gets the system's own result, and a datagram not
    // taken now is not sent later.
    if (Socket_KindIsDatagram(kind)) return int32_t(send(descriptor, data, size_t(length), sendFlags));
    if (sendOverflow || descriptor < 0) return kNetworkFailed;
    // An empty send goes the way of every other stream send, so it answers
    // alike: 0 of 0 bytes taken is no failure, on a connected stream and
    // while the connect is still pending (where the system itself would
    // answer "try again").
    if (length > kNetworkSendQueueCap) {
        DebugConsole->Output("Network: refused a %d-byte send to %s:%d: larger than a send queue\n", length, addressText,
                             port);
        return kNetworkFailed;
    }
    // Older bytes go first, which keeps the order and may free room before the cap is checked.
    FlushSendQueue();
    const int64_t waiting = SendQueued();
    // If the cap were 100, 60 waiting bytes and 40 new ones would fit, while 60 and 50 would drop
    // the connection.
    if (waiting > 0 && waiting + length > kNetworkSendQueueCap) {
        DebugConsole->Output("Network: dropping %s:%d: it does not read, and %lld bytes wait to be sent\n", addressText,
                             port, static_cast<long long>(waiting));
        // Later sends are now refused. The descriptor stays open, only shut down, so that the
        // reading side still has something on which to notice the end.
        sendOverflow = true;
        m_sendQueue.clear();
        m_sendHead = 0;
        // Its next read finds it gone: a server's client then leaves with
        // the disconnect event.
        shutdown(descriptor, SHUT_RDWR);
        return kNetworkFailed;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    int32_t sent = 0;
    // A direct send is allowed only with an empty queue; otherwise the new bytes would overtake
    // those waiting and break the packet framing.
    if (waiting == 0) {
        const ssize_t got = send(descriptor, bytes, size_t(length), sendFlags);
        // A full buffer or an interruption is no failure: it counts as 0 bytes sent, and the whole
        // of the data is queued.
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return kNetworkFailed;
        sent = got > 0 ? int32_t(got) : 0;
        if (sent == length) return length;
    }
    // Keeps the part not taken: of 100 bytes with 30 sent, bytes 30 to 99 are queued and 100 is
    // returned. The result thus means accepted, not yet sent. The data is copied, so the caller
    // may reuse its memory at once.
    m_sendQueue.insert(m_sendQueue.end(), bytes + sent, bytes + length);
    return length;
}

void zqSocket::FlushSendQueue()
{
    while (SendQueued() > 0 && descriptor >= 0) {
        const ssize_t got = send(descriptor, m_sendQueue.data() + m_sendHead, size_t(SendQueued()),
                                 flags | MSG_NOSIGNAL | MSG_DONTWAIT);
        if (got > 0) {
            // Sent bytes are only stepped over; moving the rest forward after each send would cost
            // far more with a long queue.
            m_sendHead += size_t(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The peer has gone: its read will tell.
        m_sendHead = m_sendQueue.size();
    }
    if (m_sendHead == m_sendQueue.size()) {
        m_sendQueue.clear();
        // clear keeps the capacity, so a queue that once grew large gives its memory back here.
        if (m_sendQueue.capacity() > size_t(kNetworkReadBound)) m_sendQueue.shrink_to_fit();
        m_sendHead = 0;
    } else if (m_sendHead > size_t(kNetworkReadBound) && m_sendHead * 2 > m_sendQueue.size()) {
        // Runs only when more than half the queue is sent, so fewer bytes are moved than have gone
        // out: with the head at 600 of 1000, 400 are moved.
        m_sendQueue.erase(m_sendQueue.begin(), m_sendQueue.begin() + std::ptrdiff_t(m_sendHead));
        m_sendHead = 0;
    }
}

int32_t zqSocket::SendPacket(const void* data, int32_t length)
{
    if (Runner_NetworkDebug) {
        DebugConsole->Output("WRI : ");
        Network_HexDump(DebugConsole, static_cast<const uint8_t*>(data), length);
    }
    // Header and payload are joined in one buffer so that a single Send accepts or refuses them
    // together; a header queued without its payload would throw the stream out of step. A 100-byte
    // payload makes a send of 112.
    if (!ReserveScratch(length + kPacketHeaderSize)) return kNetworkFailed;
    Packet_WriteHeader(scratchBuffer, length);
    if (length > 0) memcpy(scratchBuffer + kPacketHeaderSize, data, size_t(length));
    return Send(scratchBuffer, length + kPacketHeaderSize);
}

int32_t zqSocket::SendUDPPacket(const char* host, int32_t toPort, const void* data, int32_t length, bool withHeader)
{
    const int32_t headerSize = withHeader ? kPacketHeaderSize : 0;
    const void* datagram = data;
    if (withHeader) {
        if (!ReserveScratch(length + headerSize)) return kNetworkFailed;
        Packet_WriteHeader(scratchBuffer, length);
        if (length > 0) memcpy(scratchBuffer + headerSize, data, size_t(length));
        datagram = scratchBuffer;
    }
    // SendTo answers 0 for success, while this method answers with a size: a 20-byte payload with
    // its header gives 32. A positive resolver code must not pass through, as it would read as a
    // byte count.
    const int32_t result = SendTo(host, toPort, datagram, length + headerSize);
    // A host without an address is a failed send, not a sent datagram.
    if (result > 0) return kNetworkFailed;
    return result < 0 ? result : length + headerSize;
}

int32_t zqSocket::SendTo(const char* host, int32_t toPort, const void* data, int32_t length)
{
    sockaddr_in target;
    const int32_t unresolved = ResolveAddress(host, &target);
    if (unresolved != 0) return unresolved;
    target.sin_port = htons(uint16_t(toPort));
    // Unlike Send, this does not ask for MSG_DONTWAIT, so a blocking descriptor may wait here for
    // buffer room.
    const ssize_t sent = sendto(descriptor, data, size_t(length), flags | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent < 0) return kSendToFailed;
    return sent < length ? kSendToPartial : 0;
}

int32_t zqSocket::Broadcast(int32_t toPort, const void* data, int32_t length)
{
    // Broadcasts use a descriptor of their own, so they work whatever the socket's kind. It is
    // opened on first use and kept until the destructor, since Close leaves it alone.
    if (broadcastDescriptor < 0) {
        broadcastDescriptor = socket(AF_INET, SOCK_DGRAM, 0);
        if (broadcastDescriptor < 0) return kNetworkFailed;
        const int on = 1;
        // Without this option the system refuses the broadcast address, so a failure logged here
        // shows up as kSendToFailed below.
        if (setsockopt(broadcastDescriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
            DebugConsole->Output("Error setting SO_BROADCAST\n");
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(uint16_t(toPort));
    target.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const ssize_t sent = sendto(broadcastDescriptor, data, size_t(length), flags | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent < 0) return kSendToFailed;
    return sent < length ? kSendToPartial : 0;
}

// ============================================================ receiving ===

int32_t zqSocket::BytesAvailable() const
{
    int waiting = 0;
    if (descriptor < 0 || ioctl(descriptor, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

int32_t zqSocket::ReadUpTo(int32_t n)
{
    // Bytes are written from the start of the buffer and `received` is not changed, so a packet in
    // progress held there would be overwritten.
    if (readBuffer == nullptr || !EnsureReadCapacity(n)) return 0;
    int32_t total = 0;
    // A connection closed by the peer also has 0 bytes waiting, so a result of 0 does not tell a
    // closed connection from a silent one.
    while (total < n && BytesAvailable() > 0) {
        const ssize_t got = recv(descriptor, readBuffer + total, size_t(n - total), flags | MSG_DONTWAIT);
        if (got <= 0) break;
        total += int32_t(got);
    }
    return total;
}

int32_t zqSocket::WaitForData(int32_t milliseconds, int32_t n)
{
    const int64_t start = Timing_Time();
    for (;;) {
        // The request whose answer is awaited may still be in the send queue; without this flush
        // the answer might never come.
        FlushSendQueue();
        const int32_t got = ReadUpTo(n);
        // The time is checked after the read, so even a wait of 0 ms reads once. The descriptor is
        // checked in each round, since it may be closed while the servers are serviced.
        if (got > 0 || descriptor < 0 || Timing_Time() - start > int64_t(milliseconds) * 1000) return got;
        // The peer may be a server in this same process, which could not answer while this loop
        // holds the main thread.
        Network_ProcessServers();
        pollfd readable{descriptor, POLLIN, 0};
        // The result is not needed, as the next round reads anyway; the short limit keeps the
        // engine clock and the servers looked after while nothing arrives.
        poll(&readable, 1, kBlockingRoundMs);
    }
}

void zqSocket::SetSender(const sockaddr_in& from)
{
    inet_ntop(AF_INET, &from.sin_addr, addressText, sizeof addressText);
    port = ntohs(from.sin_port);
}

void zqSocket::DeliverPayload(int32_t length, const uint8_t* data)
{
    if (Runner_NetworkDebug) {
        DebugConsole->Output("RCV : ");
        Network_HexDump(DebugConsole, data, length);
    }
    const uint8_t* payload = nullptr;
    int32_t size = 0;
    if (!Packet_Unwrap(data, length, &payload, &size)) {
        // The announced size is read from offset 8 of the header, for the log line only.
        DebugConsole->Output("Network: dropped a %d-byte packet from %s:%d whose header announces %d bytes\n", length,
                             addressText, port, int32_t(Packet_ReadWord(data + 8)));
        return;
    }
    const int32_t bufferIndex = Buffer_CreateOfType(size, BUFFER_FIXED, 1);
    IBuffer* buffer = Buffer_GetByIndex(bufferIndex);
    // A failed creation shows here, as an index that leads to no buffer.
    if (buffer == nullptr) {
        DebugConsole->Output("Network: no memory for a %d-byte packet from %s:%d\n", size, addressText, port);
        return;
    }
    // The event gets a copy of its own, so further reading that reuses or reallocates the read
    // buffer cannot change what the game sees.
    if (size > 0) memcpy(buffer->data, payload, size_t(size));
    // Nothing after this event uses the socket's members, only locals, so the clean-up does not
    // depend on what the game did to the socket.
    Network_PostDataEvent(index, bufferIndex, size);
    // The game may have deleted the buffer in its event, and a new one may
    // have taken its slot since.
    if (Buffer_GetByIndex(bufferIndex) == buffer) Buffer_Free(bufferIndex);
}
