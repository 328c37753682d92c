/*
 * Keeps the table of open sockets and servers, polls them, and reports what happens on them
 * through the Networking event. The game knows an entry by its slot index. Events run at once,
 * possibly in the middle of a poll, and a handler may free entries; so while a CNetworkPollScope
 * is open, Network_FreeSlot only marks the entry, and the object is deleted when the outermost
 * scope closes. The events are all built in one shared map, emptied before each use.
 */
#include "Networking/Network.h"

#include <vector>

#include "Code/Event.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/Reliable.h"
#include "Networking/Sockets/zqServer.h"
#include "Networking/Sockets/zqSocket.h"
#include "Room/Room_State.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

int32_t NetworkEventMap = -1;
int32_t NetworkCurrentEventMap = -1;
int32_t Network_ConnectTimeoutMs = kConnectTimeoutDefaultMs;
bool Network_NonBlockingConnects = false;

namespace {

// The Networking event: Other event 68.
constexpr int32_t kNetworkingEvent = 68;
// The event map's buckets, as ds_map_create(8) makes it.
constexpr int32_t kEventMapBuckets = 8;

// Event "type" values.
constexpr double kEventConnected = 1.0;
constexpr double kEventDisconnected = 2.0;
constexpr double kEventData = 3.0;
constexpr double kEventConnectResult = 4.0;

SocketTableEntry s_table[kSocketTableSize];
// Open poll scopes; frees wait while any is open.
int32_t s_pollDepth = 0;
bool s_freesPending = false;
std::vector<zqSocket*> s_socketsToDelete;
// The map NetworkEventMap named when the module made it: a map the game
// destroyed, or whose slot another map has taken, is not cleared for reuse.
const CDS_Map* s_eventMapObject = nullptr;

// =============================================================== frees ===

// A server's accepted clients stay open as ordinary client sockets.
void ReleaseServer(zqServer* server)
{
    for (SocketTableEntry& entry : s_table) {
        if (!entry.inUse || !entry.accepted || entry.socket == nullptr) continue;
        if (!server->RemoveClient(entry.socket)) continue;
        // Hands the client over: Network_Process skips accepted sockets, and with the flag cleared
        // it reads this one itself.
        entry.accepted = false;
    }
    delete server;
}

void ReleaseSocket(zqSocket* socket, int32_t index)
{
    // Every server left in the table must drop its pointer to the socket before the delete.
    for (SocketTableEntry& entry : s_table)
        if (entry.inUse && entry.server != nullptr) entry.server->RemoveClient(socket);
    socket->Close();
    socket->state = kSocketStateClosed;
    Reliable_ForgetSocket(index);
    delete socket;
}

void FreeSlotNow(int32_t index)
{
    SocketTableEntry& entry = s_table[index];
    zqServer* server = entry.server;
    zqSocket* socket = entry.socket;
    // The pointers are copied and the slot emptied first, so the table scans in the two release
    // functions no longer meet this entry.
    entry = SocketTableEntry{};
    if (server != nullptr) ReleaseServer(server);
    if (socket != nullptr) ReleaseSocket(socket, index);
}

// Marks the entry: the built-ins see it free, readers stop reading it.
void MarkReleasing(SocketTableEntry& entry)
{
    // inUse stays set, so Network_AllocSlot cannot give the slot away before the object is gone.
    entry.releasing = true;
    if (entry.socket != nullptr) entry.socket->closing = true;
    if (entry.server != nullptr) entry.server->closing = true;
    s_freesPending = true;
}

void FreePending()
{
    while (s_freesPending) {
        // Cleared before the scan: an entry marked while others are being freed sets the flag
        // again and brings another pass.
        s_freesPending = false;
        for (int32_t i = 0; i < kSocketTableSize; ++i)
            if (s_table[i].inUse && s_table[i].releasing) FreeSlotNow(i);
    }
    std::vector<zqSocket*> sockets;
    // Taking the list out first keeps the loop valid if a destructor queues another socket.
    sockets.swap(s_socketsToDelete);
    for (zqSocket* socket : sockets) delete socket;
}

// ============================================================== events ===

// The module's one event map, emptied; made on first use.
int32_t PrepareEventMap()
{
    CDS_Map* map = NetworkEventMap >= 0 ? DS_FindMap(NetworkEventMap) : nullptr;
    if (map != nullptr && map == s_eventMapObject) {
        map->Clear();
        return NetworkEventMap;
    }
    NetworkEventMap = DS_MapCreate(kEventMapBuckets);
    s_eventMapObject = NetworkEventMap >= 0 ? DS_FindMap(NetworkEventMap) : nullptr;
    return NetworkEventMap;
}

// Objects of the event list in list order, each one's own instances oldest
// first. async_load is put back afterwards: an event may run inside another
// asynchronous event's handler.
void PerformNetworkingEvent(int32_t map)
{
    const int32_t savedAsync = Async_LoadMap;
    const int32_t savedCurrent = NetworkCurrentEventMap;
    Async_LoadMap = map;
    NetworkCurrentEventMap = map;
    Run_PerformEventList(EVENT_OTHER, kNetworkingEvent);
    Async_LoadMap = savedAsync;
    NetworkCurrentEventMap = savedCurrent;
}

// "ip" and "port" of the entry's socket, or of its server's listening socket.
void AddEntryAddress(int32_t map, int32_t index)
{
    // An index out of range or a slot already emptied gives an empty ip and port 0, so both keys
    // are still added.
    const SocketTableEntry* entry = Network_GetEntry(index);
    const zqSocket* socket = entry == nullptr ? nullptr
                             : entry->server != nullptr ? entry->server->listeningSocket
                                                        : entry->socket;
    DS_MapAddString(map, "ip", socket != nullptr ? socket->addressText : "");
    DS_MapAddReal(map, "port", socket != nullptr ? socket->port : 0);
}

}  // namespace

// =============================================================== table ===

SocketTableEntry* Network_GetEntry(int32_t index)
{
    return index >= 0 && index < kSocketTableSize ? &s_table[index] : nullptr;
}

// Null also for an entry waiting to be freed, although its object still exists.
zqSocket* Network_EntrySocket(int32_t index)
{
    const SocketTableEntry* entry = Network_GetEntry(index);
    if (entry == nullptr || !entry->inUse || entry->releasing) return nullptr;
    return entry->server != nullptr ? entry->server->listeningSocket : entry->socket;
}

void Network_ClearTable()
{
    Network_Shutdown();
}

int32_t Network_AllocSlot()
{
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        if (s_table[i].inUse) continue;
        s_table[i] = SocketTableEntry{true, false, false, nullptr, nullptr};
        return i;
    }
    return -1;
}

int32_t Network_FreeEntryCount()
{
    int32_t free = 0;
    for (const SocketTableEntry& entry : s_table)
        if (!entry.inUse) ++free;
    return free;
}

// A second call for an entry already marked is ignored, so its object is released once. With no
// poll open the object is gone on return.
void Network_FreeSlot(int32_t index)
{
    SocketTableEntry* entry = Network_GetEntry(index);
    if (entry == nullptr || !entry->inUse || entry->releasing) return;
    if (s_pollDepth > 0) MarkReleasing(*entry);
    else FreeSlotNow(index);
}

int32_t Network_FindSocketSlot(const zqSocket* socket)
{
    for (int32_t i = 0; i < kSocketTableSize; ++i)
        if (s_table[i].inUse && s_table[i].socket == socket) return i;
    return -1;
}

int32_t Network_FreeSocketSlot(zqSocket* socket)
{
    const int32_t index = Network_FindSocketSlot(socket);
    if (index >= 0) Network_FreeSlot(index);
    return index;
}

// For a socket the table no longer holds: no entry is cleared here, so one still pointing at it
// would dangle. Call it once per socket, since each queued pointer is deleted.
void Network_DeleteSocketLater(zqSocket* socket)
{
    socket->closing = true;
    s_socketsToDelete.push_back(socket);
    if (s_pollDepth == 0) FreePending();
}

CNetworkPollScope::CNetworkPollScope()
{
    ++s_pollDepth;
}

CNetworkPollScope::~CNetworkPollScope()
{
    // Scopes nest: with two open, closing the inner one lowers the count from 2 to 1 and frees
    // nothing.
    if (--s_pollDepth == 0) FreePending();
}

// ================================================================ poll ===

void Network_ProcessServers()
{
    CNetworkPollScope scope;
    for (SocketTableEntry& entry : s_table)
        if (entry.inUse && !entry.releasing && entry.server != nullptr) entry.server->Process();
}

void Network_Process()
{
    CNetworkPollScope scope;
    for (SocketTableEntry& entry : s_table) {
        if (!entry.inUse || entry.releasing) continue;
        if (entry.socket != nullptr) entry.socket->FlushSendQueue();
        if (entry.socket != nullptr) entry.socket->Process();
        // The calls above can end with this entry marked for release; the scope keeps the object
        // alive, but it must not be read any more.
        if (entry.releasing) continue;
        if (entry.server != nullptr) {
            entry.server->Process();
            continue;
        }
        zqSocket* socket = entry.socket;
        // Accepted clients are not read here until ReleaseServer clears the flag, nor is a socket
        // whose connection or handshake is unfinished.
        if (socket == nullptr || socket->readBuffer == nullptr || entry.accepted || socket->connecting ||
            socket->handshaking)
            continue;
        if (Socket_KindIsStream(socket->kind)) socket->ReadTCP(nullptr);
        else if (Socket_KindIsDatagram(socket->kind)) socket->ReadUDP();
    }
    // Runs inside the scope too, so frees it leads to also wait for the end.
    Reliable_Service();
}

void Network_Shutdown()
{
    // Frees at once even with a poll scope open, so this must not be called from inside a poll or
    // an event handler run by one.
    for (int32_t i = 0; i < kSocketTableSize; ++i)
        if (s_table[i].inUse) FreeSlotNow(i);
    FreePending();
}

void Network_Reset()
{
    // The sockets go first, because releasing each one still calls Reliable_ForgetSocket.
    Network_Shutdown();
    Reliable_Reset();
    Network_SetDebuggerLink(nullptr);
    Network_ConnectTimeoutMs = kConnectTimeoutDefaultMs;
    Network_NonBlockingConnects = false;
    NetworkEventMap = -1;
    NetworkCurrentEventMap = -1;
    s_eventMapObject = nullptr;
    Network_BlockingConnectPoll = poll;
}

int32_t Network_SendDatagram(int32_t index, const char* host, int32_t port, const void* data, int32_t length)
{
    // For a server index this is the listening socket, so the datagram goes out through it.
    zqSocket* socket = Network_EntrySocket(index);
    if (socket == nullptr) return kNetworkFailed;
    return socket->SendUDPPacket(host, port, data, length, false);
}

// ============================================================== events ===

void Network_PostConnectionEvent(int32_t server, int32_t client, int32_t port, int32_t otherPort, const char* address,
                                 bool connected)
{
    const int32_t map = PrepareEventMap();
    DS_MapAddReal(map, "type", connected ? kEventConnected : kEventDisconnected);
    // Here id is the server's slot and socket the client's; in the other two events id is the
    // index of the entry concerned.
    DS_MapAddReal(map, "id", server);
    DS_MapAddReal(map, "socket", client);
    DS_MapAddReal(map, "port", port);
    DS_MapAddReal(map, "other_port", otherPort);
    DS_MapAddString(map, "ip", address);
    // The handler has finished when this returns and may have freed either entry, so a caller must
    // look them up again.
    PerformNetworkingEvent(map);
}

void Network_PostConnectResultEvent(int32_t index, bool succeeded)
{
    const int32_t map = PrepareEventMap();
    DS_MapAddReal(map, "type", kEventConnectResult);
    DS_MapAddReal(map, "socket", index);
    DS_MapAddReal(map, "id", index);
    DS_MapAddReal(map, "succeeded", succeeded ? 1.0 : 0.0);
    AddEntryAddress(map, index);
    PerformNetworkingEvent(map);
}

// The handler runs before this returns, so the buffer has to exist until then.
void Network_PostDataEvent(int32_t index, int32_t buffer, int32_t size)
{
    const int32_t map = PrepareEventMap();
    DS_MapAddReal(map, "type", kEventData);
    DS_MapAddReal(map, "id", index);
    DS_MapAddReal(map, "buffer", buffer);
    DS_MapAddReal(map, "size", size);
    AddEntryAddress(map, index);
    PerformNetworkingEvent(map);
}
