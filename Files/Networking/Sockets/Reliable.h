// The reliable layer over UDP. A UDP client socket on which the game has
// turned it on (network_set_config option 2) sends each network_send_udp
// datagram with a sequence number and a check value, keeps it until the
// peer acknowledges it and resends it when the resend time has passed
// (every due datagram each frame, within a budget; each given up after
// kReliableResendLimit resends or when its socket is freed). The receiving
// side checks every datagram, drops duplicates, delivers each new payload
// once and acknowledges what it received in batches: when the
// acknowledgement time has passed or the peer's ring is full.
//
// A peer is one (address, port, socket index); a host name is resolved to
// its dotted address first, so that the answers of a peer find what was
// sent to it. Each peer has its own sequence numbers, starting at a number
// drawn from the layer's generator, and an acknowledgement only ever
// removes datagrams that were sent to the address and port it came from.
// Acknowledgements go out once: they are neither kept, resent nor
// themselves acknowledged (a peer that does acknowledge them is
// harmless: such an acknowledgement names nothing). Until a peer has
// acknowledged something of ours, the acknowledgements it draws stay within
// kReliableReflectionFactor times the bytes that came from it. Peers and kept
// datagrams are bounded (NetworkLimits.h). Datagram layout: NetworkPacket.h.
//
// Main thread only.
#pragma once

#include <cstdint>

// Sends the bytes as one reliable datagram from the table socket `socket`:
// the payload's size when it went out, a negative code (the send's code
// minus 12) when it did not. The datagram is kept for resending either way
// while the caps leave room.
int32_t Reliable_SendReliable(int32_t socket, const char* host, int32_t port, const uint8_t* data, int32_t size);

// Checks a datagram that the table socket `socket` received from the
// sender: the payload to deliver (inside the datagram) and its length, or
// null when there is none to deliver (corrupt, malformed, a duplicate, an
// acknowledgement). Never reads beyond `length` bytes.
const uint8_t* Reliable_Receive(int32_t socket, const uint8_t* datagram, int32_t length, const char* senderAddress,
                                int32_t senderPort, int32_t* payloadLength);

// Once a frame, at the end of the network poll: due acknowledgements, then
// every due resend, at most kReliableResendBudget of them.
void Reliable_Service();

// "resend_time" or "ack_send_time" (any case) in seconds; a resend time
// above 30 or an acknowledgement time above 10 is ignored. True when set.
bool Reliable_SetParameter(const char* key, const char* value);

// The socket's entry is being freed: its peers and its datagrams go.
void Reliable_ForgetSocket(int32_t socket);

// What the layer holds (tests).
int32_t Reliable_PeerCount();
int32_t Reliable_ResendCount();

// The generator of first sequence numbers starts again from the seed
// (tests); at start and after a reset it is seeded from the system's
// random source.
void Reliable_SeedSequences(uint64_t seed);

// Everything freed, the settings back to their start, the generator
// seeded afresh.
void Reliable_Reset();
