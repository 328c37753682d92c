#include "Networking/Sockets/Reliable.h"

#include <arpa/inet.h>
#include <strings.h>
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "Base/ScriptValue.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/NetworkPacket.h"
#include "Networking/Sockets/zqSocket.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

namespace {

struct ReliableResendRecord;

// One address, port and socket of ours that reliable datagrams come from or
// go to. `received` is a ring of the sequence numbers received last (0
// where unused); the numbers from `ackPosition` up to `writePosition` are
// pending acknowledgement.
struct ReliablePeer {
    char* address;
    int32_t port;
    int32_t socket;
    // Names the peer's records in the acknowledgement map.
    uint32_t id;
    uint32_t received[kReliableRingSize];
    uint8_t ackPosition;
    uint8_t writePosition;
    ReliablePeer* next;
    ReliablePeer* previous;
    int64_t lastAck;
    int64_t lastHeard;
    // The number the next datagram to this peer takes.
    uint32_t nextSequence;
    // Kept datagrams to this peer.
    int32_t records;
    // It has acknowledged a datagram of ours: it receives what we send.
    bool answered;
    // Bytes of its datagrams, and of the acknowledgements they drew.
    int64_t bytesIn;
    int64_t ackBytesOut;
};

// One sent reliable datagram not yet acknowledged, in the resend list
// ordered by last send, oldest first.
struct ReliableResendRecord {
    uint32_t sequence;
    uint8_t* datagram;
    int32_t length;
    ReliablePeer* peer;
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
    uint64_t generator = 0;
    bool seeded = false;
    uint32_t nextPeerId = 1;
    SList<ReliablePeer> peers;
    SList<ReliableResendRecord> resends;
    // Acknowledgements name records by peer and sequence number.
    std::unordered_map<uint64_t, ReliableResendRecord*> byPeerSequence;
};

SReliableState s_reliable;

float SecondsSince(int64_t then, int64_t now)
{
    return float(double(now - then) * 0.000001);
}

uint64_t RecordKey(const ReliablePeer* peer, uint32_t sequence)
{
    return uint64_t(peer->id) << 32 | sequence;
}

// splitmix64: small, fast and, seeded from the system, not guessable from
// outside.
uint64_t NextRandom()
{
    if (!s_reliable.seeded) {
        uint64_t seed = 0;
        if (getrandom(&seed, sizeof seed, 0) != ssize_t(sizeof seed)) seed = uint64_t(Timing_Time()) * 0x9E3779B97F4A7C15ull;
        Reliable_SeedSequences(seed);
    }
    uint64_t z = (s_reliable.generator += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 0 marks an unused ring entry: no datagram carries it.
uint32_t TakeSequence(ReliablePeer* peer)
{
    if (peer->nextSequence == 0) peer->nextSequence = 1;
    return peer->nextSequence++;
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

// The acknowledgements a peer's datagrams draw, while it has not answered,
// stay within the factor of what came from it: a forged source address
// draws no more than was sent in its name.
bool Reliable_MaySend(const ReliablePeer* peer, int32_t length)
{
    return peer->answered || peer->ackBytesOut + length <= int64_t(kReliableReflectionFactor) * peer->bytesIn;
}

int32_t Reliable_SendTo(const ReliablePeer* peer, const uint8_t* datagram, int32_t length)
{
    return Network_SendDatagram(peer->socket, peer->address, peer->port, datagram, length);
}

// ============================================================ resending ===

void Reliable_FreeResend(ReliableResendRecord* record)
{
    s_reliable.resends.Unlink(record);
    s_reliable.byPeerSequence.erase(RecordKey(record->peer, record->sequence));
    --record->peer->records;
    MemoryManager_Free(record->datagram);
    MemoryManager_Free(record);
}

// Keeps the datagram (its owner from now on) when the caps leave room.
void Reliable_Keep(ReliablePeer* peer, uint32_t sequence, uint8_t* datagram, int32_t length)
{
    ReliableResendRecord* record = nullptr;
    if (peer->records < kReliableResendPerPeer && s_reliable.resends.count < kReliableResendTotal)
        record = static_cast<ReliableResendRecord*>(
            MemoryManager_Alloc(sizeof(ReliableResendRecord), __FILE__, __LINE__, true));
    if (record == nullptr) {
        DebugConsole->Output("RELY: resend list full, packet %d to %s:%d goes once\n", int32_t(sequence), peer->address,
                             peer->port);
        MemoryManager_Free(datagram);
        return;
    }
    *record = ReliableResendRecord{sequence, datagram, length, peer, Timing_Time(), 0, nullptr, nullptr};
    ++peer->records;
    s_reliable.resends.Append(record);
    s_reliable.byPeerSequence[RecordKey(peer, sequence)] = record;
}

// True when the number named a datagram sent to this peer.
bool Reliable_RemoveResend(const ReliablePeer* peer, uint32_t sequence)
{
    const auto found = s_reliable.byPeerSequence.find(RecordKey(peer, sequence));
    if (found == s_reliable.byPeerSequence.end()) return false;
    Reliable_FreeResend(found->second);
    return true;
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
    for (ReliableResendRecord* record = s_reliable.resends.head; record != nullptr && peer->records > 0;) {
        ReliableResendRecord* next = record->next;
        if (record->peer == peer) Reliable_FreeResend(record);
        record = next;
    }
    s_reliable.peers.Unlink(peer);
    MemoryManager_Free(peer->address);
    MemoryManager_Free(peer);
}

// Room for a new peer: one that never answered goes first, the one heard
// from longest ago; one that answered only once silent for the idle time.
// False when every peer must stay.
bool Reliable_MakeRoom()
{
    const int64_t now = Timing_Time();
    ReliablePeer* chosen = nullptr;
    for (ReliablePeer* peer = s_reliable.peers.head; peer != nullptr; peer = peer->next) {
        if (peer->answered && SecondsSince(peer->lastHeard, now) <= kReliablePeerIdleSeconds) continue;
        const bool better = chosen == nullptr || (chosen->answered && !peer->answered) ||
                            (chosen->answered == peer->answered && peer->lastHeard < chosen->lastHeard);
        if (better) chosen = peer;
    }
    if (chosen == nullptr) return false;
    Reliable_FreePeer(chosen);
    return true;
}

ReliablePeer* Reliable_AddPeer(int32_t socket, const char* address, int32_t port)
{
    if (s_reliable.peers.count >= kReliablePeerLimit && !Reliable_MakeRoom()) {
        DebugConsole->Output("RELY: no room for a new peer %s:%d\n", address, port);
        return nullptr;
    }
    auto* peer = static_cast<ReliablePeer*>(MemoryManager_Alloc(sizeof(ReliablePeer), __FILE__, __LINE__, true));
    if (peer == nullptr) return nullptr;
    peer->address = String_Duplicate(address);
    if (peer->address == nullptr) {
        MemoryManager_Free(peer);
        return nullptr;
    }
    peer->port = port;
    peer->socket = socket;
    peer->id = s_reliable.nextPeerId++;
    peer->nextSequence = uint32_t(NextRandom());
    peer->lastAck = peer->lastHeard = Timing_Time();
    s_reliable.peers.Append(peer);
    return peer;
}

ReliablePeer* Reliable_PeerFor(int32_t socket, const char* address, int32_t port)
{
    ReliablePeer* peer = Reliable_FindPeer(socket, address, port);
    return peer != nullptr ? peer : Reliable_AddPeer(socket, address, port);
}

int32_t Reliable_PendingAcks(const ReliablePeer* peer)
{
    return (int32_t(peer->writePosition) - int32_t(peer->ackPosition) + kReliableRingSize) % kReliableRingSize;
}

// One acknowledgement of every pending number, sent once.
void Reliable_FlushAcks(ReliablePeer* peer)
{
    const int32_t pending = Reliable_PendingAcks(peer);
    if (pending == 0) return;
    uint8_t list[4 * kReliableRingSize];
    for (int32_t i = 0; i < pending; ++i)
        Packet_WriteWord(list + 4 * i, peer->received[(peer->ackPosition + i) % kReliableRingSize]);
    peer->ackPosition = peer->writePosition;
    peer->lastAck = Timing_Time();
    const int32_t length = kReliableHeader + 4 * pending;
    if (!Reliable_MaySend(peer, length)) return;
    uint8_t* datagram = Reliable_BuildDatagram(kReliableKindAck, TakeSequence(peer), list, 4 * pending);
    if (datagram == nullptr) return;
    peer->ackBytesOut += length;
    Reliable_SendTo(peer, datagram, length);
    MemoryManager_Free(datagram);
}

// True for a number new from this peer (recorded); false for a duplicate.
bool Reliable_RecordReceived(ReliablePeer* peer, uint32_t sequence)
{
    for (uint32_t number : peer->received) {
        if (number != sequence) continue;
        DebugConsole->Output("Already received packet %d from %s:%d\n", int32_t(sequence), peer->address, peer->port);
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
    // Answers come from the dotted address: the peer is named by it.
    sockaddr_in resolved;
    char address[INET_ADDRSTRLEN];
    if (zqSocket::ResolveAddress(host, &resolved) != 0 || inet_ntop(AF_INET, &resolved.sin_addr, address, sizeof address) == nullptr)
        snprintf(address, sizeof address, "%s", host != nullptr ? host : "");
    ReliablePeer* peer = Reliable_PeerFor(socket, address, port);
    const uint32_t sequence = peer != nullptr ? TakeSequence(peer) : uint32_t(NextRandom()) | 1u;
    uint8_t* datagram = Reliable_BuildDatagram(kReliableKindReliable, sequence, data, size);
    if (datagram == nullptr) return kNetworkFailed - kReliableHeader;
    const int32_t length = kReliableHeader + size;
    int32_t sent;
    if (peer != nullptr) {
        sent = Reliable_SendTo(peer, datagram, length);
        Reliable_Keep(peer, sequence, datagram, length);
    } else {
        sent = Network_SendDatagram(socket, host, port, datagram, length);
        MemoryManager_Free(datagram);
    }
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
    // An acknowledgement from an address we never sent to names nothing.
    ReliablePeer* peer = kind == kReliableKindAck ? Reliable_FindPeer(socket, senderAddress, senderPort)
                                                  : Reliable_PeerFor(socket, senderAddress, senderPort);
    if (peer == nullptr) return nullptr;
    peer->lastHeard = Timing_Time();
    peer->bytesIn += length;
    if (kind == kReliableKindReliable) {
        if (!Reliable_RecordReceived(peer, Packet_ReadWord(datagram + 8))) return nullptr;
        *payloadLength = length - kReliableHeader;
        return datagram + kReliableHeader;
    }
    for (int32_t at = kReliableHeader; at + 4 <= length; at += 4)
        if (Reliable_RemoveResend(peer, Packet_ReadWord(datagram + at))) peer->answered = true;
    return nullptr;
}

void Reliable_Service()
{
    const int64_t now = Timing_Time();
    for (ReliablePeer* peer = s_reliable.peers.head; peer != nullptr; peer = peer->next)
        if (SecondsSince(peer->lastAck, now) > s_reliable.ackTime && Reliable_PendingAcks(peer) > 0) Reliable_FlushAcks(peer);
    // The list is in send order: the first record not yet due ends the walk.
    int32_t budget = kReliableResendBudget;
    ReliableResendRecord* record = s_reliable.resends.head;
    while (record != nullptr && budget > 0 && SecondsSince(record->sent, now) > s_reliable.resendTime) {
        ReliableResendRecord* next = record->next;
        ReliablePeer* peer = record->peer;
        if (record->resends >= kReliableResendLimit) {
            DebugConsole->Output("RELY: giving up on packet %d to %s:%d after %d resends\n", int32_t(record->sequence),
                                 peer->address, peer->port, record->resends);
        } else if (Reliable_SendTo(peer, record->datagram, record->length) >= 0) {
            --budget;
            s_reliable.resends.Unlink(record);
            record->sent = now;
            ++record->resends;
            s_reliable.resends.Append(record);
            record = next;
            continue;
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
}

int32_t Reliable_PeerCount()
{
    return s_reliable.peers.count;
}

int32_t Reliable_ResendCount()
{
    return s_reliable.resends.count;
}

void Reliable_SeedSequences(uint64_t seed)
{
    s_reliable.generator = seed;
    s_reliable.seeded = true;
}

void Reliable_Reset()
{
    while (s_reliable.peers.head != nullptr) Reliable_FreePeer(s_reliable.peers.head);
    s_reliable.resendTime = kReliableResendSeconds;
    s_reliable.ackTime = kReliableAckSeconds;
    s_reliable.seeded = false;
    s_reliable.nextPeerId = 1;
}
