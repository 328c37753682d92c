// The stream readers over bytes a peer sends in pieces: the input's bytes
// go through a socket pair cut at the points the input chooses, and after
// each piece the reader under test runs once:
//   mode 0  a client socket's read (framing, unwrapping, delivery)
//   mode 1  a server's client that owes its login reply
//   mode 2  a server's logged-in client
//   mode 3  a debugger client of a debugger server, logged in
//   mode 4  the non-blocking handshake awaiting the greeting
//   mode 5  the non-blocking handshake awaiting the acknowledgement
// Layout: mode byte (bit 3: the handshake's time limit has passed), piece
// count byte, one length byte per piece, then the bytes; the last piece
// takes what is left. At the end the peer closes and the reader runs once
// more. The stream's state must stay within its invariants after every
// read, and the read buffer within the packet cap.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "Buffer/IBuffer.h"
#include "FuzzSupport.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/zqServer.h"
#include "Networking/Sockets/zqSocket.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

constexpr int32_t kModes = 6;
constexpr int32_t kMostPieces = 16;
// Room enough for a packet at the cap with its header, the read-ahead of
// one frame behind it, and the doubling that gets there.
constexpr int64_t kLargestReadBuffer = 2 * (int64_t(kNetworkMaxPacket) + 12 + kNetworkReadBound);

void CheckStream(const zqSocket& socket)
{
    if (socket.received < 0 || socket.received > socket.readCapacity) Fuzz_Fail("%d bytes held", socket.received);
    if (socket.expectedSize < -1 || (socket.expectedSize > 0 && socket.expectedSize < 12) ||
        socket.expectedSize > kNetworkMaxPacket + 12)
        Fuzz_Fail("a packet of %d bytes expected", socket.expectedSize);
    if (socket.readCapacity > kLargestReadBuffer) Fuzz_Fail("a read buffer of %d bytes", socket.readCapacity);
    if (zqSocket::ReadMemoryInUse() > kNetworkReadMemoryCap)
        Fuzz_Fail("%lld read-buffer bytes in all", static_cast<long long>(zqSocket::ReadMemoryInUse()));
    if (socket.state == kSocketStateAwaitingLogin && socket.received > 16) Fuzz_Fail("%d bytes read before the login", socket.received);
}

// One read of the mode's reader.
void ReadOnce(int32_t mode, zqSocket* socket, zqServer* server)
{
    CNetworkPollScope scope;
    if (mode == 4 || mode == 5) {
        if (socket->descriptor >= 0) socket->StepHandshake();
        return;
    }
    socket->ReadTCP(mode == 0 ? nullptr : server);
}

zqSocket* MakeSocket(int32_t mode, int32_t descriptor, bool expired)
{
    auto* socket = new zqSocket(descriptor, kSocketKindTCP, true);
    socket->state = mode == 1 ? kSocketStateAwaitingLogin : kSocketStateConnected;
    socket->debugger = mode == 3;
    // Logged-in clients speak framed packets: cut headers are held.
    socket->speaksFramed = mode == 2 || mode == 3;
    if (mode == 3) socket->engineBuffer = new Buffer_Standard(64, BUFFER_GROW, 1);
    socket->handshakeState = mode == 4 ? 1 : 3;
    socket->handshaking = mode >= 4;
    Network_ConnectTimeoutMs = expired ? -1 : kConnectTimeoutDefaultMs;
    return socket;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return -1;
    const int32_t mode = (data[0] & 7) % kModes;
    const bool expired = (data[0] & 8) != 0;
    const int32_t pieces = 1 + data[1] % kMostPieces;
    size_t at = 2 + size_t(pieces);
    if (at > size) return -1;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) Fuzz_Fail("no socket pair");
    const int bigBuffer = 4 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &bigBuffer, sizeof bigBuffer);
    zqSocket* socket = MakeSocket(mode, pair[1], expired);
    zqServer server(false);
    for (int32_t piece = 0; piece < pieces; ++piece) {
        const size_t left = size - at;
        const size_t length = piece + 1 == pieces ? left : (data[2 + piece] * left) / 255;
        if (length > 0 && send(pair[0], data + at, length, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) break;
        at += length;
        ReadOnce(mode, socket, &server);
        CheckStream(*socket);
    }
    close(pair[0]);
    ReadOnce(mode, socket, &server);
    CheckStream(*socket);
    delete socket;
    if (NetworkEventMap >= 0) DS_MapDestroy(NetworkEventMap);
    Network_Reset();
    Fuzz_QuietConsoles();
    return 0;
}
