// Limits of the networking module: table and buffer sizes, the waits, and
// the bounds that keep a hostile or simply fast peer from taking the frame
// or the memory.
#pragma once

#include <cstdint>

// ------------------------------------------------------------ the table ---

// Entries of the socket table that game code addresses by index.
constexpr int32_t kSocketTableSize = 64;
// Largest maximum of clients a game may give a server.
constexpr int32_t kServerMaxClients = 1014;
// Slots of a server's client table, its listening socket included.
constexpr int32_t kServerClientSlots = 1024;
// Pending connections a listening socket queues.
constexpr int32_t kServerBacklog = 5;
// Entries a server's accepted clients never take: the game can always make
// this many sockets or servers of its own, however many peers connect.
constexpr int32_t kSocketTableReserve = 8;
// Clients of one server that have not yet logged in (or, on a raw server,
// not yet sent a byte) at once, in all and from one address; more are
// refused with the refusal message.
constexpr int32_t kServerQuietLimit = 16;
constexpr int32_t kServerQuietPerAddress = 4;

// --------------------------------------------------------------- buffers ---

// Read buffer of a socket-table client socket.
constexpr int32_t kSocketReadBufferSize = 65536;
// Read buffer of a client that a server accepted.
constexpr int32_t kAcceptedReadBufferSize = 4096;
// Where a UDP server's datagrams land; no IPv4 datagram is larger, so no
// datagram is ever cut.
constexpr int32_t kServerReceiveBufferSize = 65536;
// The debugger link's reply buffer of each debugger client.
constexpr int32_t kDebuggerReplyBufferSize = 131072;

// ---------------------------------------------------------------- bounds ---

// Largest payload a framed packet (or debugger packet) may announce. A
// larger, negative or impossible length is never allocated for: the packet
// is dropped and a stream carrying it is closed.
constexpr int32_t kNetworkMaxPacket = 16 << 20;
// What one frame's poll reads of one stream socket at most. An unframed
// packet that reaches it is delivered as it stands; the rest waits for the
// next frame, so a peer sending faster than the game reads cannot hold the
// frame.
constexpr int32_t kNetworkReadBound = 1 << 20;
// Datagrams one frame's poll takes from one datagram socket at most.
constexpr int32_t kNetworkDatagramBound = 1024;
// Read-buffer bytes of all sockets together. A buffer grows only as bytes
// arrive (never to what a header merely announces); a stream whose packet
// would need more than is left is closed.
constexpr int64_t kNetworkReadMemoryCap = int64_t(64) << 20;
// Bytes queued for sending on one stream socket. Sends never wait: what the
// system does not take at once waits in the socket's queue, drained each
// frame. One largest packet always fits an empty queue; a packet that would
// take a waiting queue past this is refused and its peer dropped.
constexpr int64_t kNetworkSendQueueCap = int64_t(kNetworkMaxPacket) + 12;

// ----------------------------------------------------------------- waits ---

// Connect time-out (network_set_config option 0) at start, milliseconds;
// also the limit of the non-blocking handshake and of a server's wait for a
// client's login reply.
constexpr int32_t kConnectTimeoutDefaultMs = 50000;
// How long a server's client may owe its login reply (shorter still when
// the connect time-out is).
constexpr int32_t kLoginTimeoutMs = 5000;
// A raw server's client that sends nothing for this long is dropped.
constexpr int32_t kRawClientIdleMs = 60000;
// Each phase of the blocking handshake waits this long for the server.
constexpr int64_t kHandshakeWaitMicroseconds = 5000000;
// Longest real wait of one round of a blocking wait: between rounds the
// engine clock is read again and the table's servers are serviced.
constexpr int32_t kBlockingRoundMs = 1;
// Receive and send time-outs of a new socket, milliseconds.
constexpr int32_t kSocketDefaultTimeoutMs = 120;

// ------------------------------------------------------ reliable layer ---

// Sequence numbers each peer remembers (the duplicate window); at most one
// less are ever pending acknowledgement.
constexpr int32_t kReliableRingSize = 255;
// Peers remembered at once. A new one beyond this pushes out a peer that has
// never answered (heard from longest ago), or one silent for
// kReliablePeerIdleSeconds; when there is none, the newcomer is not served.
constexpr int32_t kReliablePeerLimit = 256;
constexpr float kReliablePeerIdleSeconds = 60.0f;
// Datagrams kept for resending, per peer and in all; past either, a new
// datagram is sent once and not kept.
constexpr int32_t kReliableResendPerPeer = 256;
constexpr int32_t kReliableResendTotal = 4096;
// Resends one frame's service sends at most.
constexpr int32_t kReliableResendBudget = 256;
// To a peer that has never acknowledged anything of ours, the
// acknowledgements sent stay within this many times the bytes that came
// from it: a forged source address draws no more than was sent in its name.
constexpr int32_t kReliableReflectionFactor = 2;
// Resends of one datagram before it is given up.
constexpr int32_t kReliableResendLimit = 10;
// The settings' start values, seconds.
constexpr float kReliableResendSeconds = 3.0f;
constexpr float kReliableAckSeconds = 1.0f;
// Largest values Reliable_SetParameter accepts, seconds.
constexpr float kReliableResendSecondsMax = 30.0f;
constexpr float kReliableAckSecondsMax = 10.0f;
