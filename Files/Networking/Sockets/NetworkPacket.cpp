/*
 * Builds and recognises the packet headers and handshake messages, computes the check value and
 * prints dumps. Everything rests on the two word functions, which fix the byte order whatever the
 * host's. Recognition compares leading words through shared prefix tests that look at the length
 * before reading. Packet_SizeFromHeader judges a packet from its first twelve bytes alone, while
 * Packet_Unwrap applies the same payload limits to bytes already received. No state is kept
 * between calls, and the writers rely on the caller's buffer being large enough.
 */
#include "Networking/Sockets/NetworkPacket.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "Networking/Sockets/NetworkLimits.h"
#include "Platform/Console.h"

uint32_t Packet_ReadWord(const uint8_t* at)
{
    // Each byte is widened before its shift: a byte of 0x80 or more shifted by 24 as a plain int
    // would reach the sign bit.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void Packet_WriteWord(uint8_t* at, uint32_t word)
{
    for (int32_t i = 0; i < 4; ++i) at[i] = uint8_t(word >> (8 * i));
}

void Packet_WriteHeader(uint8_t* at, int32_t payloadLength)
{
    Packet_WriteWord(at, kPacketMagic);
    Packet_WriteWord(at + 4, uint32_t(kPacketHeaderSize));
    Packet_WriteWord(at + 8, uint32_t(payloadLength));
}

namespace {

bool StartsWith(const uint8_t* packet, int32_t length, uint32_t first, uint32_t second)
{
    // The length test must come first, as it keeps the two reads inside a short packet.
    return length >= 8 && Packet_ReadWord(packet) == first && Packet_ReadWord(packet + 4) == second;
}

bool IsFramed(const uint8_t* packet, int32_t length)
{
    return StartsWith(packet, length, kPacketMagic, uint32_t(kPacketHeaderSize));
}

bool StartsWithThree(const uint8_t* packet, int32_t length, uint32_t first, uint32_t second, uint32_t third)
{
    return length >= 12 && StartsWith(packet, length, first, second) && Packet_ReadWord(packet + 8) == third;
}

}  // namespace

int64_t Packet_SizeFromHeader(const uint8_t* header)
{
    // Read before the kind is known, so the caller must supply all twelve bytes. As a signed
    // value, 0xFFFFFFFF becomes -1 and is refused below.
    const int32_t announced = int32_t(Packet_ReadWord(header + 8));
    if (IsFramed(header, kPacketHeaderSize)) {
        if (announced < 0 || announced > kNetworkMaxPacket) return kPacketSizeRefused;
        return int64_t(announced) + kPacketHeaderSize;
    }
    if (Packet_IsDebugPacket(header, kPacketHeaderSize)) {
        if (announced < kDebugPacketMinimum || announced > kNetworkMaxPacket) return kPacketSizeRefused;
        // This length already includes the header: 100 means 100 bytes here, but 112 for a framed
        // packet.
        return announced;
    }
    return kPacketSizeUnknown;
}

bool Packet_Unwrap(const uint8_t* packet, int32_t length, const uint8_t** payload, int32_t* payloadLength)
{
    *payload = packet;
    *payloadLength = length;
    if (length < kPacketHeaderSize || !IsFramed(packet, length)) return true;
    const int32_t announced = int32_t(Packet_ReadWord(packet + 8));
    // With 20 bytes received, 8 can be payload: an announced 9 fails, while 5 passes and the last
    // 3 bytes are left out. On failure the outputs still describe the whole packet.
    if (announced < 0 || announced > kNetworkMaxPacket || announced > length - kPacketHeaderSize) return false;
    *payload = packet + kPacketHeaderSize;
    *payloadLength = announced;
    return true;
}

bool Packet_IsLogin(const uint8_t* packet, int32_t length)
{
    // Twelve bytes are enough for true, although a whole login has 16.
    return StartsWithThree(packet, length, kLoginWord0, kLoginWord1, uint32_t(kLoginSize));
}

bool Packet_IsAck(const uint8_t* packet, int32_t length)
{
    return StartsWithThree(packet, length, kAckWord0, kAckWord1, uint32_t(kAckSize));
}

bool Packet_IsDebugPacket(const uint8_t* packet, int32_t length)
{
    return StartsWith(packet, length, kDebugPacketMagic, kDebugPacketWord);
}

void Packet_WriteLogin(uint8_t* at)
{
    Packet_WriteWord(at, kLoginWord0);
    Packet_WriteWord(at + 4, kLoginWord1);
    Packet_WriteWord(at + 8, uint32_t(kLoginSize));
    Packet_WriteWord(at + 12, 0);
}

void Packet_WriteAck(uint8_t* at)
{
    Packet_WriteWord(at, kAckWord0);
    Packet_WriteWord(at + 4, kAckWord1);
    Packet_WriteWord(at + 8, uint32_t(kAckSize));
}

// zlib's CRC-32 ends with the inversion that the check value leaves out.
uint32_t Packet_CheckValue(const uint8_t* bytes, size_t length)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (length > 0) {
        // zlib takes a 32-bit length, so larger inputs go in pieces, with the running CRC carried
        // from one to the next.
        const uInt part = length > 0x40000000u ? 0x40000000u : uInt(length);
        crc = crc32(crc, bytes, part);
        bytes += part;
        length -= part;
    }
    return uint32_t(crc) ^ 0xFFFFFFFFu;
}

namespace {

bool IsShownAsItself(uint8_t byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

}  // namespace

void Network_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length)
{
    // Offset, 16 hex fields, tab, 16 character fields, line end.
    char line[16 + 16 * 3 + 1 + 16 * 2 + 2];
    for (int32_t offset = 0; offset < length; offset += 16) {
        const int32_t count = length - offset < 16 ? length - offset : 16;
        int32_t at = snprintf(line, sizeof line, "%08x :: ", uint32_t(offset));
        // A short last row is not padded: 20 bytes give a second row with four hex fields, then
        // the tab.
        for (int32_t i = 0; i < count; ++i) at += snprintf(line + at, sizeof line - size_t(at), " %02x", bytes[offset + i]);
        line[at++] = '\t';
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t byte = bytes[offset + i];
            line[at++] = ' ';
            line[at++] = IsShownAsItself(byte) ? char(byte) : '.';
        }
        line[at++] = '\n';
        line[at] = '\0';
        console->Output("%s", line);
    }
}
