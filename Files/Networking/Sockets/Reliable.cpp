#include "Networking/Sockets/Reliable.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "Base/Console.h"
#include "Base/ScriptValue.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/NetworkPacket.h"
#include "Networking/Sockets/zqSocket.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

namespace {

// One sender of reliable datagrams to one of our sockets. `received` is a
// ring of the sequence numbers received last (0 where unused); the numbers
// from `ackPosition` up to `writePosition` are pending acknowledgement.
struct ReliablePeer {
    char* address;
    int32_t port;
    int32_t socket;
    uint32_t received[kReliableRingSize];
    uint8_t ackPosition;
    uint8_t writePosition;
    ReliablePeer* next;
    ReliablePeer* previous;
    int64_t lastAck;
    // When a datagram last came: the peer heard from longest ago is the one
    // a new peer pushes out.
    int64_t lastHeard;
};

// One sent datagram (reliable data or acknowledgement) not yet
// acknowledged, in the resend list ordered by last send, oldest first.
struct ReliableResendRecord {
    uint32_t sequence;
    uint8_t* datagram;
    int32_t length;
    char* address;
    int32_t port;
    int32_t socket;
    int64_t sent;
    int32_t resends;
    ReliableResendRecord* next;
    ReliableResendRecord* previous;
};

template <typename T>
struct SList {
    T* head = nullptr;
    T* tail = nullptr;
    int32_t count = 0;

    void Append(T* item)
    {
        item->next = nullptr;
        item->previous = tail;
        if (tail != nullptr) tail->next = item;
        else head = item;
        tail = item;
        ++count;
    }

    void Unlink(T* item)
    {
        if (item->previous != nullptr) item->previous->next = item->next;
        else head = item->next;
        if (item->next != nullptr) item->next->previous = item->previous;
        else tail = item->previous;
        item->next = item->previous = nullptr;
        --count;
    }
};

struct SReliableState {
    float resendTime = kReliableResendSeconds;
    float ackTime = kReliableAckSeconds;
    uint32_t sequence = 1;
    SList<ReliablePeer> peers;
    SList<ReliableResendRecord> resends;
    // Acknowledgements name records by sequence number.
    std::unordered_map<uint32_t, ReliableResendRecord*> bySequence;
};

SReliableState s_reliable;

float SecondsSince(int64_t then, int64_t now)
{
    return float(double(now - then) * 0.000001);
}

// ======================================================= the datagrams ===

// A datagram of the kind with its sequence number and body, its check value
// over bytes 4 to the end; a memory-manager block, or null.
uint8_t* Reliable_BuildDatagram(int32_t kind, uint32_t sequence, const uint8_t* body, int32_t bodyLength)
{
    const int32_t length = kReliableHeader + bodyLength;
    auto* datagram = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(length), __FILE__, __LINE__, true));
    if (datagram == nullptr) return nullptr;
    datagram[4] = uint8_t(kind);
    Packet_WriteWord(datagram + 8, sequence);
    if (bodyLength > 0) memcpy(datagram + kReliableHeader, body, size_t(bodyLength));
    Packet_WriteWord(datagram, Packet_CheckValue(datagram + 4, size_t(length - 4)));
    return datagram;
}

// ============================================================ resending ===

void Reliable_AppendResend(uint32_t sequence, uint8_t* datagram, int32_t length, int32_t socket, const char* host,
                           int32_t port)
{
    auto* record = static_cast<ReliableResendRecord*>(
        MemoryManager_Alloc(sizeof(ReliableResendRecord), __FILE__, __LINE__, true));
    char* address = String_Duplicate(host);
    if (record == nullptr || address == nullptr) {
        MemoryManager_Free(record);
        MemoryManager_Free(address);
        MemoryManager_Free(datagram);
        return;
    }
    *record = ReliableResendRecord{sequence, datagram, length, address, port, socket, Timing_Time(), 0, nullptr, nullptr};
    s_reliable.resends.Append(record);
    s_reliable.bySequence[sequence] = record;
}

void Reliable_FreeResend(ReliableResendRecord* record)
{
    s_reliable.resends.Unlink(record);
    s_reliable.bySequence.erase(record->sequence);
    MemoryManager_Free(record->datagram);
    MemoryManager_Free(record->address);
    MemoryManager_Free(record);
}

// Acknowledged numbers that name no record change nothing.
void Reliable_RemoveResend(uint32_t sequence)
{
    const auto found = s_reliable.bySequence.find(sequence);
    if (found != s_reliable.bySequence.end()) Reliable_FreeResend(found->second);
}

// Sends a built datagram and keeps it for resending, whether or not the
// send succeeded: the first resend decides whether it stays.
int32_t Reliable_SendKept(int32_t kind, int32_t socket, const char* host, int32_t port, const uint8_t* body,
                          int32_t bodyLength)
{
    const uint32_t sequence = s_reliable.sequence++;
    uint8_t* datagram = Reliable_BuildDatagram(kind, sequence, body, bodyLength);
    if (datagram == nullptr) return kNetworkFailed;
    const int32_t length = kReliableHeader + bodyLength;
    const int32_t sent = Network_SendDatagram(socket, host, port, datagram, length);
    Reliable_AppendResend(sequence, datagram, length, socket, host, port);
    return sent;
}

// =============================================================== peers ===

ReliablePeer* Reliable_FindPeer(int32_t socket, const char* address, int32_t port)
{
    for (ReliablePeer* peer = s_reliable.peers.head; peer != nullptr; peer = peer->next)
        if (peer->port == port && peer->socket == socket && strcmp(peer->address, address) == 0) return peer;
    return nullptr;
}

void Reliable_FreePeer(ReliablePeer* peer)
{
    s_reliable.peers.Unlink(peer);
    MemoryManager_Free(peer->address);
    MemoryManager_Free(peer);
}

void Reliable_DropLongestIdle()
{
    ReliablePeer* idlest = s_reliable.peers.head;
    for (ReliablePeer* peer = idlest; peer != nullptr; peer = peer->next)
        if (peer->lastHeard < idlest->lastHeard) idlest = peer;
    if (idlest != nullptr) Reliable_FreePeer(idlest);
}

ReliablePeer* Reliable_AddPeer(int32_t socket, const char* address, int32_t port)
{
    if (s_reliable.peers.count >= kReliablePeerLimit) Reliable_DropLongestIdle();
    auto* peer = static_cast<ReliablePeer*>(MemoryManager_Alloc(sizeof(ReliablePeer), __FILE__, __LINE__, true));
    if (peer == nullptr) return nullptr;
    peer->address = String_Duplicate(address);
    if (peer->address == nullptr) {
        MemoryManager_Free(peer);
        return nullptr;
    }
    peer->port = port;
    peer->socket = socket;
    peer->lastAck = peer->lastHeard = Timing_Time();
    s_reliable.peers.Append(peer);
    return peer;
}

int32_t Reliable_PendingAcks(const ReliablePeer* peer)
{
    return (int32_t(peer->writePosition) - int32_t(peer->ackPosition) + kReliableRingSize) % kReliableRingSize;
}

void Reliable_FlushAcks(ReliablePeer* peer)
{
    const int32_t pending = Reliable_PendingAcks(peer);
    if (pending == 0) return;
    uint8_t list[4 * kReliableRingSize];
    for (int32_t i = 0; i < pending; ++i)
        Packet_WriteWord(list + 4 * i, peer->received[(peer->ackPosition + i) % kReliableRingSize]);
    Reliable_SendKept(kReliableKindAck, peer->socket, peer->address, peer->port, list, 4 * pending);
    peer->ackPosition = peer->writePosition;
    peer->lastAck = Timing_Time();
}

// True for a number new from this sender (recorded); false for a duplicate,
// or when no peer record can be had.
bool Reliable_RecordReceived(int32_t socket, const char* address, int32_t port, uint32_t sequence)
{
    ReliablePeer* peer = Reliable_FindPeer(socket, address, port);
    if (peer != nullptr) {
        peer->lastHeard = Timing_Time();
        for (uint32_t number : peer->received) {
            if (number != sequence) continue;
            DebugConsole->Output("Already received packet %d from %s:%d\n", int32_t(sequence), address, port);
            return false;
        }
    } else if ((peer = Reliable_AddPeer(socket, address, port)) == nullptr) {
        return false;
    }
    peer->received[peer->writePosition] = sequence;
    peer->writePosition = uint8_t((peer->writePosition + 1) % kReliableRingSize);
    if (Reliable_PendingAcks(peer) == kReliableRingSize - 1) Reliable_FlushAcks(peer);
    return true;
}

const uint8_t* Reliable_Malformed(const char* address, int32_t port, const char* why)
{
    DebugConsole->Output("RELY: malformed packet from %s:%d (%s).  discarding!\n", address, port, why);
    return nullptr;
}

}  // namespace

// ============================================================= interface ===

int32_t Reliable_SendReliable(int32_t socket, const char* host, int32_t port, const uint8_t* data, int32_t size)
{
    const int32_t sent = Reliable_SendKept(kReliableKindReliable, socket, host, port, data, size);
    if (sent >= kReliableHeader) return sent - kReliableHeader;
    return sent < 0 ? sent - kReliableHeader : -4;
}

const uint8_t* Reliable_Receive(int32_t socket, const uint8_t* datagram, int32_t length, const char* senderAddress,
                                int32_t senderPort, int32_t* payloadLength)
{
    *payloadLength = 0;
    if (length < kReliableDataHeader) return Reliable_Malformed(senderAddress, senderPort, "too short");
    if (Packet_CheckValue(datagram + 4, size_t(length - 4)) != Packet_ReadWord(datagram)) {
        DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", senderAddress,
                             senderPort);
        return nullptr;
    }
    const int32_t kind = datagram[4];
    if (kind == kReliableKindData) {
        *payloadLength = length - kReliableDataHeader;
        return datagram + kReliableDataHeader;
    }
    if (kind != kReliableKindReliable && kind != kReliableKindAck) {
        DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", senderAddress, senderPort);
        return nullptr;
    }
    if (length < kReliableHeader) return Reliable_Malformed(senderAddress, senderPort, "too short");
    if (!Reliable_RecordReceived(socket, senderAddress, senderPort, Packet_ReadWord(datagram + 8))) return nullptr;
    if (kind == kReliableKindReliable) {
        *payloadLength = length - kReliableHeader;
        return datagram + kReliableHeader;
    }
    for (int32_t at = kReliableHeader; at + 4 <= length; at += 4) Reliable_RemoveResend(Packet_ReadWord(datagram + at));
    return nullptr;
}

void Reliable_Service()
{
    const int64_t now = Timing_Time();
    for (ReliablePeer* peer = s_reliable.peers.head; peer != nullptr; peer = peer->next)
        if (SecondsSince(peer->lastAck, now) > s_reliable.ackTime && Reliable_PendingAcks(peer) > 0) Reliable_FlushAcks(peer);
    // The list is in send order: the first record not yet due ends the walk.
    ReliableResendRecord* record = s_reliable.resends.head;
    while (record != nullptr && SecondsSince(record->sent, now) > s_reliable.resendTime) {
        ReliableResendRecord* next = record->next;
        if (record->resends >= kReliableResendLimit) {
            DebugConsole->Output("RELY: giving up on packet %d to %s:%d after %d resends\n", int32_t(record->sequence),
                                 record->address, record->port, record->resends);
        } else if (Network_SendDatagram(record->socket, record->address, record->port, record->datagram,
                                        record->length) >= 0) {
            s_reliable.resends.Unlink(record);
            record->sent = now;
            ++record->resends;
            s_reliable.resends.Append(record);
            return;
        }
        Reliable_FreeResend(record);
        record = next;
    }
}

bool Reliable_SetParameter(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr) return false;
    const float seconds = strtof(value, nullptr);
    const bool resend = strcasecmp(key, "resend_time") == 0;
    if (!resend && strcasecmp(key, "ack_send_time") != 0) return false;
    if (seconds > (resend ? kReliableResendSecondsMax : kReliableAckSecondsMax)) return false;
    (resend ? s_reliable.resendTime : s_reliable.ackTime) = seconds;
    return true;
}

void Reliable_ForgetSocket(int32_t socket)
{
    for (ReliablePeer* peer = s_reliable.peers.head; peer != nullptr;) {
        ReliablePeer* next = peer->next;
        if (peer->socket == socket) Reliable_FreePeer(peer);
        peer = next;
    }
    for (ReliableResendRecord* record = s_reliable.resends.head; record != nullptr;) {
        ReliableResendRecord* next = record->next;
        if (record->socket == socket) Reliable_FreeResend(record);
        record = next;
    }
}

int32_t Reliable_PeerCount()
{
    return s_reliable.peers.count;
}

int32_t Reliable_ResendCount()
{
    return s_reliable.resends.count;
}

void Reliable_Reset()
{
    while (s_reliable.peers.head != nullptr) Reliable_FreePeer(s_reliable.peers.head);
    while (s_reliable.resends.head != nullptr) Reliable_FreeResend(s_reliable.resends.head);
    s_reliable.resendTime = kReliableResendSeconds;
    s_reliable.ackTime = kReliableAckSeconds;
    s_reliable.sequence = 1;
}
