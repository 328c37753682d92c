// Every byte the networking layer puts on the wire or expects from it.
//
// Words are unsigned 32-bit little-endian.
//
// Framed packet (SendPacket on streams, network_send_udp without the
// reliable layer):
//   0  magic 0xDEADC0DE   4  header size 12   8  payload length n (signed)
//   12 payload, n bytes
// Debugger packet, as far as the socket layer knows it:
//   0  magic 0xBE11C0DE   4  header word 44   8  whole length, header included
//   12 command number (the debugger link's)
// Handshake on a non-raw server: the server greets with "LC:Studio-Connect"
// and a zero byte (18 bytes); the client replies with the login words, 16
// and four bytes nobody reads; the server acknowledges with its two words
// and 12. A server that cannot take a client sends "LC:BYE" (6 bytes).
// Reliable-layer datagram:
//   0  check value over bytes 4 to the end   4  kind (0 data, 1 reliable,
//   2 acknowledgement)   5  three zero bytes   8  sequence number (kinds 1
//   and 2; kind 0's payload starts here)   12 payload, or acknowledged
//   sequence numbers 4 bytes each
#pragma once

#include <cstddef>
#include <cstdint>

class tagIConsole;

constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr int32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketWord = 44;
// A debugger packet is at least its header and command number.
constexpr int32_t kDebugPacketMinimum = 16;

constexpr char kGreeting[] = "LC:Studio-Connect";
// The greeting's 17 characters and its zero byte.
constexpr int32_t kGreetingSize = 18;
constexpr uint32_t kLoginWord0 = 0x5A17E3C4;
constexpr uint32_t kLoginWord1 = 0x3C91A7F2;
constexpr int32_t kLoginSize = 16;
constexpr uint32_t kAckWord0 = 0x6B2E9D14;
constexpr uint32_t kAckWord1 = 0x48C7153A;
constexpr int32_t kAckSize = 12;
constexpr char kRefusal[] = "LC:BYE";
constexpr int32_t kRefusalSize = 6;

constexpr int32_t kReliableKindData = 0;
constexpr int32_t kReliableKindReliable = 1;
constexpr int32_t kReliableKindAck = 2;
constexpr int32_t kReliableDataHeader = 8;
constexpr int32_t kReliableHeader = 12;

uint32_t Packet_ReadWord(const uint8_t* at);
void Packet_WriteWord(uint8_t* at, uint32_t word);

// The 12-byte header of a framed packet of n payload bytes.
void Packet_WriteHeader(uint8_t* at, int32_t payloadLength);

// What twelve bytes at the start of a stream packet announce.
constexpr int64_t kPacketSizeUnknown = -1;
constexpr int64_t kPacketSizeRefused = -2;
// The whole size of the packet (header included) for a framed or debugger
// header; kPacketSizeUnknown for anything else; kPacketSizeRefused for a
// framed length that is negative or past kNetworkMaxPacket, or a debugger
// length below its own header or past the cap.
int64_t Packet_SizeFromHeader(const uint8_t* header);

// True, with the payload, for a packet to deliver: a packet that starts
// with the framed magic and 12 is unwrapped to the n bytes its header
// announces; any other packet is its own payload. False for a framed header
// whose length is negative, past the cap or past the bytes received.
bool Packet_Unwrap(const uint8_t* packet, int32_t length, const uint8_t** payload, int32_t* payloadLength);

// True when the bytes begin with the login reply's three checked words.
bool Packet_IsLogin(const uint8_t* packet, int32_t length);
// True when the bytes begin with the acknowledgement's three words.
bool Packet_IsAck(const uint8_t* packet, int32_t length);
// True when the bytes begin with a debugger packet's two header words.
bool Packet_IsDebugPacket(const uint8_t* packet, int32_t length);
// The 16 bytes of the login reply.
void Packet_WriteLogin(uint8_t* at);
// The 12 bytes of the acknowledgement.
void Packet_WriteAck(uint8_t* at);

// The reliable layer's check value: the CRC-32 (reflected 0xEDB88320,
// register from 0xFFFFFFFF) without its final inversion.
uint32_t Packet_CheckValue(const uint8_t* bytes, size_t length);

// The network-debug dump: per 16 bytes one line, the offset as "%08x :: ",
// each byte as " %02x", a tab, each byte as " %c" with every byte that is
// not a letter or digit shown as a full stop, and a line end.
void Network_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length);
