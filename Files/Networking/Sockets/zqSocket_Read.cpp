// Turning what a descriptor holds into delivered packets.
//
// A stream is read in bulk, as much as the read buffer holds per receive,
// and cut into packets where they stand in the buffer:
// - twelve bytes that start with the framed magic and 12 (or the debugger's
//   magic and 44) announce a packet of known size, which is delivered once
//   all of it is held, however many frames that takes; the buffer grows as
//   its bytes arrive, not to what the header announces;
// - any other start makes a packet of unknown size: everything the peer
//   has sent by the moment the reader finds nothing more waiting (or the
//   poll's read bound is reached) is that one packet;
// - fewer than twelve bytes with nothing more waiting are such a packet
//   too, except on a stream that speaks framed packets, where bytes that
//   begin a header as far as they go are held until the header is whole:
//   there a header cut in two by the network still frames its packet.
// A server's client that owes its login reply is read 16 bytes at most and
// dropped as soon as they differ from the login reply.
// A framed packet with an empty payload is delivered only once nothing more
// waits behind it; when the read bound comes first it is held over and goes
// first in the next frame.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/NetworkPacket.h"
#include "Networking/Sockets/Reliable.h"
#include "Networking/Sockets/zqServer.h"
#include "Networking/Sockets/zqSocket.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

// What one read of a stream has done so far. Packets start at `head`; the
// bytes from there to `received` are held.
struct zqSocket::SStreamPass {
    zqServer* server;
    // The stream this pass reads; a reset (a new connect from game code in
    // an event) ends the pass.
    uint32_t epoch;
    int32_t head = 0;
    int32_t budget = kNetworkReadBound;
    // A receive found nothing more waiting.
    bool drained = false;
    bool gone = false;
    bool refused = false;
    bool progressed = false;
};

ESocketRead zqSocket::ReadTCP(zqServer* server)
{
    if (readBuffer == nullptr || descriptor < 0 || busy || closing) return ESocketRead::Idle;
    // Ends after the result is made: the last scope may delete this socket.
    CNetworkPollScope pollScope;
    busy = true;
    ESocketRead result;
    if (server != nullptr && state == kSocketStateAwaitingLogin) {
        result = ReadLogin(server);
    } else {
        SStreamPass pass{server, m_streamEpoch};
        result = ReadStream(pass);
    }
    busy = false;
    return result;
}

// Nothing beyond the login reply is read before it has been checked: a
// client that has not logged in costs no more than its 16 bytes.
ESocketRead zqSocket::ReadLogin(zqServer* server)
{
    if (received >= kLoginSize) received = 0;
    const ssize_t got = recv(descriptor, readBuffer + received, size_t(kLoginSize - received), flags | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return ESocketRead::Idle;
    if (got <= 0) return ESocketRead::Gone;
    received += int32_t(got);
    lastHeard = Timing_Time();
    heardFrom = true;
    uint8_t login[kLoginSize];
    Packet_WriteLogin(login);
    const int32_t checked = received < kPacketHeaderSize ? received : kPacketHeaderSize;
    if (received == kLoginSize || memcmp(readBuffer, login, size_t(checked)) != 0) {
        const int32_t length = received;
        received = 0;
        server->HandleClientPacket(this, readBuffer, length);
    }
    return ESocketRead::Data;
}

ESocketRead zqSocket::ReadStream(SStreamPass& pass)
{
    while (!closing && descriptor >= 0 && pass.epoch == m_streamEpoch) {
        const int32_t held = received - pass.head;
        if (expectedSize == 0 && held >= kPacketHeaderSize && !DecideHeader(pass)) break;
        if (expectedSize > 0 && held >= expectedSize) {
            const bool empty = expectedSize == kPacketHeaderSize;
            if (!empty || heldEmpty || pass.drained) {
                DeliverStreamPacket(pass, expectedSize);
                continue;
            }
            if (pass.budget == 0) {
                heldEmpty = true;
                break;
            }
        } else if (pass.budget == 0 || pass.drained) {
            break;
        }
        if (!FillStream(pass)) break;
    }
    FinishStream(pass);
    if (pass.refused) return ESocketRead::Closed;
    if (pass.progressed) return ESocketRead::Data;
    return pass.gone ? ESocketRead::Gone : ESocketRead::Idle;
}

// A refused length closes the stream at once; nothing is allocated for it.
bool zqSocket::DecideHeader(SStreamPass& pass)
{
    const int64_t size = Packet_SizeFromHeader(readBuffer + pass.head);
    if (size == kPacketSizeRefused) {
        DebugConsole->Output("Network: closing the connection to %s:%d: a packet header announces %d bytes\n",
                             addressText, port, int32_t(Packet_ReadWord(readBuffer + pass.head + 8)));
        pass.refused = true;
        Close();
        return false;
    }
    expectedSize = size > 0 ? int32_t(size) : -1;
    if (size > 0) speaksFramed = true;
    if (expectedSize > readCapacity - pass.head) CompactStream(pass);
    return true;
}

// Bytes that begin a framed or debugger header as far as they go.
bool zqSocket::HoldsPartialHeader(const SStreamPass& pass) const
{
    const int32_t held = received - pass.head;
    if (!speaksFramed || held <= 0 || held >= kPacketHeaderSize) return false;
    uint8_t framed[8], debug[8];
    Packet_WriteWord(framed, kPacketMagic);
    Packet_WriteWord(framed + 4, uint32_t(kPacketHeaderSize));
    Packet_WriteWord(debug, kDebugPacketMagic);
    Packet_WriteWord(debug + 4, kDebugPacketWord);
    const size_t compared = size_t(held < 8 ? held : 8);
    const uint8_t* start = readBuffer + pass.head;
    return memcmp(start, framed, compared) == 0 || memcmp(start, debug, compared) == 0;
}

// One receive behind the held bytes, as much as the buffer holds and the
// bound allows. False when the peer has gone.
bool zqSocket::FillStream(SStreamPass& pass)
{
    if (pass.head > 0) CompactStream(pass);
    if (received == readCapacity) {
        // Doubling, but never past the packet in progress.
        int64_t grown = int64_t(readCapacity) * 2;
        if (expectedSize > readCapacity && expectedSize < grown) grown = expectedSize;
        if (grown > int64_t(kNetworkMaxPacket) + kPacketHeaderSize + kNetworkReadBound ||
            !EnsureReadCapacity(int32_t(grown))) {
            if (expectedSize <= readCapacity) {
                pass.drained = true;
                return true;
            }
            DebugConsole->Output("Network: closing the connection to %s:%d: no room for a %d-byte packet\n",
                                 addressText, port, expectedSize);
            pass.refused = true;
            Close();
            return false;
        }
    }
    const int32_t room = readCapacity - received;
    const int32_t want = room < pass.budget ? room : pass.budget;
    const ssize_t got = recv(descriptor, readBuffer + received, size_t(want), flags | MSG_DONTWAIT);
    if (got > 0) {
        received += int32_t(got);
        pass.budget -= int32_t(got);
        pass.progressed = true;
        lastHeard = Timing_Time();
        heardFrom = true;
        return true;
    }
    if (got < 0 && errno == EINTR) return true;
    pass.drained = true;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    pass.gone = true;
    return false;
}

// The packet leaves the stream's state before it is handed on: the handler
// runs game code.
void zqSocket::DeliverStreamPacket(SStreamPass& pass, int32_t length)
{
    const uint8_t* packet = readBuffer + pass.head;
    pass.head += length;
    pass.progressed = true;
    expectedSize = 0;
    heldEmpty = false;
    if (pass.server != nullptr) pass.server->HandleClientPacket(this, packet, length);
    else DeliverPayload(length, packet);
}

void zqSocket::FinishStream(SStreamPass& pass)
{
    if (pass.epoch != m_streamEpoch) return;
    const int32_t held = received - pass.head;
    const bool unframed = expectedSize < 0 || (expectedSize == 0 && pass.drained && !HoldsPartialHeader(pass));
    if (held > 0 && unframed && !closing && descriptor >= 0) DeliverStreamPacket(pass, held);
    if (pass.epoch != m_streamEpoch) return;
    if (descriptor < 0 || closing) {
        ResetStream();
        // A closed stream gives back what its packets took.
        if (readCapacity > kAcceptedReadBufferSize) {
            if (void* shrunk = MemoryManager_Realloc(readBuffer, kAcceptedReadBufferSize, __FILE__, __LINE__))
                SetReadBuffer(static_cast<uint8_t*>(shrunk), kAcceptedReadBufferSize);
        }
        return;
    }
    CompactStream(pass);
}

void zqSocket::CompactStream(SStreamPass& pass)
{
    if (pass.head == 0) return;
    const int32_t held = received - pass.head;
    if (held > 0) memmove(readBuffer, readBuffer + pass.head, size_t(held));
    received = held;
    pass.head = 0;
}

// ============================================================ datagrams ===

int32_t zqSocket::ReadUDP()
{
    // No IPv4 datagram is larger than 65,507 bytes, so none is ever cut.
    if (readBuffer == nullptr || descriptor < 0 || busy || closing || !EnsureReadCapacity(kServerReceiveBufferSize))
        return 0;
    CNetworkPollScope pollScope;
    busy = true;
    int32_t taken = 0;
    while (taken < kNetworkDatagramBound && !closing && descriptor >= 0) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(descriptor, readBuffer, size_t(readCapacity), flags | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) break;
        ++taken;
        SetSender(from);
        if (!reliable) {
            DeliverPayload(int32_t(got), readBuffer);
            continue;
        }
        int32_t payloadLength = 0;
        const uint8_t* payload = Reliable_Receive(index, readBuffer, int32_t(got), addressText, port, &payloadLength);
        if (payload != nullptr) DeliverPayload(payloadLength, payload);
    }
    busy = false;
    return taken;
}
