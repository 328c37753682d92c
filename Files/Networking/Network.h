// Networking: the 64-entry socket table that game code addresses by index,
// the per-frame network poll, and the Networking events (Other event 68)
// through which connects, disconnects, data and finished connects reach the
// game.
//
// Events are performed at once, inside the poll (or inside the built-in
// that caused them), with async_load naming the one ds_map the module
// reuses for all of them. Because game code runs while sockets and servers
// are being read, an entry freed during the poll (network_destroy in an
// event, a server dropping a client) is only marked: it reads as free to
// the built-ins at once, its socket or server stops being read, and it is
// really freed when the outermost poll ends.
//
// Main thread only.
#pragma once

#include <cstdint>

class zqServer;
class zqSocket;

// The index of the module's event map: the network events reuse one ds_map
// (-1 while there is none yet). The data structures' shutdown forgets it.
extern int32_t NetworkEventMap;
// The event map's index while a network event is dispatched, else -1.
extern int32_t NetworkCurrentEventMap;

// network_set_config option 0 (milliseconds) and option 1.
extern int32_t Network_ConnectTimeoutMs;
extern bool Network_NonBlockingConnects;

struct SocketTableEntry {
    bool inUse;
    // Holds a client accepted by a server: the server reads it, the frame
    // poll does not.
    bool accepted;
    // Freed during a poll; really freed when the poll ends.
    bool releasing;
    zqSocket* socket;
    zqServer* server;
};

// The entry of an index, or null outside 0 to 63.
SocketTableEntry* Network_GetEntry(int32_t index);
// The socket a built-in acts on: the entry's socket, or its server's
// listening socket; null for an index outside the table, a free entry or
// one being freed.
zqSocket* Network_EntrySocket(int32_t index);

// Empties the table (built-in registration, after a reset).
void Network_ClearTable();
// The lowest free entry, taken, marks clear, nothing in it; -1 when all 64
// are taken.
int32_t Network_AllocSlot();
// Entries neither taken nor being freed.
int32_t Network_FreeEntryCount();
// Frees an entry: a server's accepted clients leave its client table and
// become ordinary client sockets, then the server is destroyed; a socket
// leaves every server's client table, is closed and destroyed, and the
// reliable layer forgets it. Nothing for a free entry or an index outside
// the table. During a poll only marked (see above).
void Network_FreeSlot(int32_t index);
// Frees the entry that holds the socket: its index, or -1 (the socket then
// left alone).
int32_t Network_FreeSocketSlot(zqSocket* socket);
// The index of the entry that holds the socket, or -1.
int32_t Network_FindSocketSlot(const zqSocket* socket);
// A socket that no entry holds (a debugger client), deleted once no poll
// runs.
void Network_DeleteSocketLater(zqSocket* socket);

// Services every server of the table once (blocking waits call it).
void Network_ProcessServers();
// The per-frame poll, right after Begin Step: entries 0 to 63 in order
// (connect and handshake progress; servers serviced; client sockets read),
// then the reliable layer's service.
void Network_Process();

// While one lives, entry frees are only marked; the last one to end frees
// them. Every path that reads sockets or services servers holds one.
class CNetworkPollScope {
public:
    CNetworkPollScope();
    ~CNetworkPollScope();
    CNetworkPollScope(const CNetworkPollScope&) = delete;
    CNetworkPollScope& operator=(const CNetworkPollScope&) = delete;
};

// Frees all 64 entries (shutdown).
void Network_Shutdown();
// Shutdown, and every setting, the reliable layer and the event map back to
// their start (tests).
void Network_Reset();

// A datagram of the bytes from the entry's socket, without a header: the
// datagram's size or a negative code; -1 for an index naming no socket.
int32_t Network_SendDatagram(int32_t index, const char* host, int32_t port, const void* data, int32_t length);

// ------------------------------------------------------------- events ---

// Type 1 (connected) or 2 (disconnected): "id" the server, "socket" the
// client's index, "port" the server's port, "other_port" the client's own,
// "ip" the client's address.
void Network_PostConnectionEvent(int32_t server, int32_t client, int32_t port, int32_t otherPort, const char* address,
                                 bool connected);
// Type 4: a non-blocking connect or handshake finished; "ip" and "port" of
// the entry's socket.
void Network_PostConnectResultEvent(int32_t index, bool succeeded);
// Type 3: "buffer" holds the payload while the event runs; "ip" and "port"
// of the entry's socket.
void Network_PostDataEvent(int32_t index, int32_t buffer, int32_t size);
