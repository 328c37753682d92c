// The engine's network server: a listening zqSocket, a table of up to
// 1,024 watched sockets (the listening socket and the clients), the server
// side of the connection handshake, and the connect and disconnect events
// that tell the game about its clients.
//
// Clients are watched with poll, so any descriptor number works. One
// listening-socket turn accepts one connection a frame. A client that still
// owes its login reply when the login time-out has passed is dropped as a
// failed login, and a raw server's client silent past its idle limit is
// dropped with the disconnect event. Clients that have not yet logged in
// (or, on a raw server, sent anything) are capped in all and per address,
// and accepted clients never take the last kSocketTableReserve entries of
// the socket table: peers that connect and say nothing cannot take the
// table from the game.
//
// Main thread only. A server being serviced is marked busy, so that a
// nested service (game code in an event waiting on a blocking connect)
// passes it over.
#pragma once

#include <poll.h>

#include <cstdint>

class IBuffer;
class zqSocket;

// What the debugger link does with its server's clients. Installed by the
// link; with none, a debugger client's packets are dropped with a line.
struct SNetworkDebuggerLink {
    // A debugger has logged in.
    void (*connected)(zqSocket* client);
    // It has gone: the link clears its breakpoints and runs the game again.
    void (*disconnected)(zqSocket* client);
    // A debugger packet, with the client's reply buffer rewound to 0.
    void (*packet)(zqSocket* client, IBuffer* reply, const uint8_t* packet, int32_t length);
};
// Null takes the link away.
void Network_SetDebuggerLink(const SNetworkDebuggerLink* link);

class zqServer {
public:
    explicit zqServer(bool isRaw);
    // Deletes the listening socket; the clients are not touched.
    ~zqServer();
    zqServer(const zqServer&) = delete;
    zqServer& operator=(const zqServer&) = delete;

    // Opens, binds and (streams) listens: 0, or a negative result with the
    // server left without a listening socket. A debugger server binds the
    // loopback address only; any other binds every local address.
    int32_t Init(int32_t serverKind, int32_t serverPort, int32_t maximumClients, bool isDebugger);
    // Once a frame: accepts, reads clients, or takes datagrams.
    void Process();
    // Empties the socket's slot, one client less; false when it has none.
    bool RemoveClient(zqSocket* client);
    // The server's index and its listening socket's.
    void SetSocketIndex(int32_t tableIndex);
    // A whole packet from a client (or a datagram on a UDP server).
    void HandleClientPacket(zqSocket* client, const uint8_t* packet, int32_t length);

    zqSocket* listeningSocket = nullptr;
    // kServerClientSlots slots, each a socket or null; `slotsUsed` is one
    // past the highest slot ever filled.
    zqSocket** clients = nullptr;
    int32_t slotsUsed = 0;
    uint8_t* receiveBuffer = nullptr;
    int32_t receiveSize = 0;
    int32_t index = 0;
    bool raw;
    int32_t kind = 0;
    int32_t maxClients;
    int32_t clientCount = 0;
    // Freed while the network poll runs: its service stops at once.
    bool closing = false;
    bool busy = false;

private:
    bool AddClient(zqSocket* client);
    bool ClearSlot(const zqSocket* client);
    void ProcessTCP();
    void ProcessUDP();
    int32_t BuildWatch();
    void AcceptOne();
    bool TakeTableEntry(zqSocket* client);
    void Refuse(zqSocket* client);
    void GreetOrConnect(zqSocket* client);
    void ServeClient(zqSocket* client);
    void DropClient(zqSocket* client);
    void Disconnect(zqSocket* client);
    bool IsQuiet(const zqSocket* client) const;
    const char* RefusalReason(const zqSocket* client) const;
    void ExpireLogins();
    void HandleLogin(zqSocket* client, const uint8_t* packet, int32_t length);

    // The poll set of one service and the slot each entry watched.
    pollfd* m_watch = nullptr;
    int32_t* m_watchSlots = nullptr;
};
