// The client side of the connection handshake with a non-raw server: wait
// for the greeting, answer with the login reply, wait for the
// acknowledgement. The blocking form waits inside network_connect; the
// non-blocking form is stepped once a frame by the socket's Process.
#include <sys/socket.h>

#include <cinttypes>
#include <cstring>

#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/NetworkPacket.h"
#include "Networking/Sockets/zqSocket.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"

namespace {

constexpr int32_t kHandshakeWaitMs = int32_t(kHandshakeWaitMicroseconds / 1000);

// States of the non-blocking handshake.
constexpr int32_t kHandshakeStart = 0;
constexpr int32_t kHandshakeAwaitGreeting = 1;
constexpr int32_t kHandshakeAwaitAck = 3;

bool IsGreeting(const uint8_t* bytes)
{
    return memcmp(bytes, kGreeting, kGreetingSize) == 0;
}

}  // namespace

int32_t zqSocket::ConnectWithHandshake(const char* host, int32_t connectPort)
{
    const int32_t result = Connect(host, connectPort);
    if (result != 0) return result;
    if (Network_NonBlockingConnects) {
        handshakeWanted = true;
        return 0;
    }
    return RunBlockingHandshake();
}

// A refusal ("LC:BYE") is six bytes, not eighteen: it fails at once.
int32_t zqSocket::RunBlockingHandshake()
{
    uint8_t login[kLoginSize];
    Packet_WriteLogin(login);
    const bool greeted = WaitForData(kHandshakeWaitMs, kGreetingSize) == kGreetingSize && IsGreeting(readBuffer);
    if (!greeted || Send(login, kLoginSize) != kLoginSize ||
        WaitForData(kHandshakeWaitMs, kAckSize) != kAckSize || !Packet_IsAck(readBuffer, kAckSize)) {
        Close();
        return kNetworkFailed;
    }
    speaksFramed = true;
    DebugConsole->Output("Socket Connected.\n");
    return 0;
}

int32_t zqSocket::FailHandshake()
{
    Close();
    return kHandshakeFailed;
}

int32_t zqSocket::StepHandshake()
{
    const int64_t now = Timing_Time();
    if (handshakeState == kHandshakeStart) {
        handshakeStart = now;
        DebugConsole->Output("handshake start %" PRId64 "\n", now);
        handshakeState = kHandshakeAwaitGreeting;
        return kHandshakeWaiting;
    }
    const bool expired = now - handshakeStart > int64_t(Network_ConnectTimeoutMs) * 1000;
    if (handshakeState == kHandshakeAwaitGreeting) return StepGreeting(now, expired);
    return StepAcknowledgement(expired);
}

// Fewer than 18 bytes wait until the limit; 18 must be the greeting; more
// fail at once.
int32_t zqSocket::StepGreeting(int64_t now, bool expired)
{
    const int32_t waiting = BytesAvailable();
    DebugConsole->Output("handshake wait1 peek %d\n", waiting);
    if (waiting == 0 && expired) {
        DebugConsole->Output("handshake wait1 time_expired %" PRId64 " %" PRId64 "\n", handshakeStart, now);
        return FailHandshake();
    }
    if (waiting < kGreetingSize && !expired) {
        DebugConsole->Output("handshake wait1 %d < %d\n", waiting, kGreetingSize);
        return kHandshakeWaiting;
    }
    if (waiting != kGreetingSize || !EnsureReadCapacity(kGreetingSize)) return FailHandshake();
    const int32_t got = int32_t(recv(descriptor, readBuffer, kGreetingSize, flags | MSG_DONTWAIT));
    DebugConsole->Output("handshake wait1 read %d\n", got);
    uint8_t login[kLoginSize];
    Packet_WriteLogin(login);
    if (got != kGreetingSize || !IsGreeting(readBuffer) || Send(login, kLoginSize) != kLoginSize) return FailHandshake();
    handshakeStart = now;
    handshakeState = kHandshakeAwaitAck;
    return kHandshakeWaiting;
}

// Fewer than 12 bytes keep waiting however long it takes; once 12 have
// come, they are read, and what a server sends right behind its
// acknowledgement stays for the stream.
int32_t zqSocket::StepAcknowledgement(bool expired)
{
    const int32_t waiting = BytesAvailable();
    DebugConsole->Output("handshake wait2 peek %d\n", waiting);
    if (waiting == 0 && expired) return FailHandshake();
    if (waiting < kAckSize) return kHandshakeWaiting;
    if (!EnsureReadCapacity(kAckSize)) return FailHandshake();
    const int32_t got = int32_t(recv(descriptor, readBuffer, kAckSize, flags | MSG_DONTWAIT));
    if (got != kAckSize || !Packet_IsAck(readBuffer, kAckSize)) return FailHandshake();
    speaksFramed = true;
    DebugConsole->Output("Socket Connected.\n");
    return kHandshakeDone;
}
