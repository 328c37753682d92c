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

// ----------------------------------------------------------------- waits ---

// Connect time-out (network_set_config option 0) at start, milliseconds;
// also the limit of the non-blocking handshake and of a server's wait for a
// client's login reply.
constexpr int32_t kConnectTimeoutDefaultMs = 50000;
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
// Peers remembered at once; a new one beyond this pushes out the peer heard
// from longest ago.
constexpr int32_t kReliablePeerLimit = 256;
// Resends of one datagram before it is given up.
constexpr int32_t kReliableResendLimit = 10;
// The settings' start values, seconds.
constexpr float kReliableResendSeconds = 3.0f;
constexpr float kReliableAckSeconds = 1.0f;
// Largest values Reliable_SetParameter accepts, seconds.
constexpr float kReliableResendSecondsMax = 30.0f;
constexpr float kReliableAckSecondsMax = 10.0f;
