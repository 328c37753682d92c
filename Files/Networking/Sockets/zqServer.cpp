/*
 * Runs one listening socket and, for streams, the clients accepted from it, all serviced without
 * waiting from a call made once a frame. The constructor makes the tables, Init opens the socket,
 * and Process then branches by kind. A stream pass flushes sends, expires silent clients, polls
 * the table and accepts or reads, while a datagram pass drains the listening socket itself. An
 * accepted client is greeted and held until its login packet arrives, except on a raw server,
 * where it counts as connected at once. Packets end in HandleClientPacket, which picks between
 * login, game and debugger link by the client's state and flags.
 */
#include "Networking/Sockets/zqServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "Buffer/IBuffer.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/NetworkPacket.h"
#include "Networking/Sockets/zqSocket.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

namespace {

// Null until a link is installed, and tested before each use, so a debugger server also runs
// without one.
const SNetworkDebuggerLink* s_debuggerLink = nullptr;

template <typename T>
T* AllocArray(int32_t count)
{
    // Nothing here clears the arrays, and AddClient takes a slot as free when it reads null, so
    // the client table relies on the allocator returning zeroed memory.
    return static_cast<T*>(MemoryManager_Alloc(uint64_t(count) * sizeof(T), __FILE__, __LINE__, true));
}

}  // namespace

void Network_SetDebuggerLink(const SNetworkDebuggerLink* link)
{
    // Keeps the pointer and makes no copy, so the struct must stay alive for as long as it is
    // installed.
    s_debuggerLink = link;
}

// ======================================================== construction ===

zqServer::zqServer(bool isRaw) : raw(isRaw), maxClients(kServerMaxClients)
{
    // A constructor cannot report failure, so any of these may be left null, and Init tests all
    // four before it opens anything.
    clients = AllocArray<zqSocket*>(kServerClientSlots);
    m_watch = AllocArray<pollfd>(kServerClientSlots);
    m_watchSlots = AllocArray<int32_t>(kServerClientSlots);
    receiveBuffer = AllocArray<uint8_t>(kServerReceiveBufferSize);
    receiveSize = receiveBuffer != nullptr ? kServerReceiveBufferSize : 0;
}

zqServer::~zqServer()
{
    delete listeningSocket;
    MemoryManager_Free(clients);
    MemoryManager_Free(m_watch);
    MemoryManager_Free(m_watchSlots);
    MemoryManager_Free(receiveBuffer);
}

int32_t zqServer::Init(int32_t serverKind, int32_t serverPort, int32_t maximumClients, bool isDebugger)
{
    maxClients = maximumClients;
    kind = serverKind;
    if (clients == nullptr || m_watch == nullptr || m_watchSlots == nullptr || receiveBuffer == nullptr) return -1;
    if (kind < 0 || kind == kSocketKindBluetooth || kind > kSocketKindDatagram4) return -1;
    auto* socket = new zqSocket(kind);
    // AcceptOne copies this flag to each client, which is what later routes their packets to the
    // link and not to the game.
    socket->debugger = isDebugger;
    socket->Create();
    if (socket->descriptor < 0) {
        DebugConsole->Output("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    // The debugger's server must not take peers from other machines.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(uint16_t(serverPort));
    local.sin_addr.s_addr = htonl(isDebugger ? INADDR_LOOPBACK : INADDR_ANY);
    int32_t result = socket->Bind(local);
    if (result < 0) {
        DebugConsole->Output("cannot bind port %d\n", serverPort);
        delete socket;
        return result;
    }
    // A datagram socket has no connections to queue, so the short circuit skips Listen for it.
    if (Socket_KindIsStream(kind) && (result = socket->Listen(kServerBacklog)) != 0) {
        DebugConsole->Output("cannot listen on selected port\n");
        delete socket;
        return result;
    }
    // Set only once every step has succeeded. A failed Init therefore leaves it null, and Process
    // returns at once.
    listeningSocket = socket;
    // Port 0 asks the system for one; the events report the one it gave.
    socket->port = socket->LocalPort();
    // The listening socket takes a slot so that one poll covers it and the clients, but it is not
    // added to clientCount. Loops meant for clients must skip it by comparing pointers.
    AddClient(socket);
    return 0;
}

void zqServer::SetSocketIndex(int32_t tableIndex)
{
    index = tableIndex;
    if (listeningSocket != nullptr) listeningSocket->index = tableIndex;
}

// ======================================================== client table ===

bool zqServer::AddClient(zqSocket* client)
{
    // A socket with no descriptor has nothing to poll, so it counts as added although it takes no
    // slot.
    if (client->descriptor < 0) return true;
    for (int32_t slot = 0; slot < kServerClientSlots; ++slot) {
        if (clients[slot] != nullptr) continue;
        clients[slot] = client;
        // A high-water mark that bounds the scans. With slots 0, 1 and 2 filled it is 3; if slot 1
        // empties it stays 3, and the next client goes into slot 1.
        if (slot >= slotsUsed) slotsUsed = slot + 1;
        return true;
    }
    return false;
}

// Leaves clientCount alone, so it can undo an AddClient whose client has not been counted yet.
bool zqServer::ClearSlot(const zqSocket* client)
{
    for (int32_t slot = 0; slot < slotsUsed; ++slot) {
        if (clients[slot] != client) continue;
        clients[slot] = nullptr;
        return true;
    }
    return false;
}

bool zqServer::RemoveClient(zqSocket* client)
{
    // The count drops only when a slot was found, so removing the same client twice lowers it
    // once.
    if (!ClearSlot(client)) return false;
    --clientCount;
    return true;
}

// Out of the table and closed; its entry (or, for a debugger client, the
// socket itself) is freed, at the poll's end when one runs.
void zqServer::DropClient(zqSocket* client)
{
    // The slot is emptied before the socket is given up, so a scan still running over the table
    // meets null and not a socket on its way out.
    RemoveClient(client);
    client->Close();
    client->state = kSocketStateClosed;
    if (client->debugger) Network_DeleteSocketLater(client);
    else Network_FreeSocketSlot(client);
}

// ============================================================= service ===

void zqServer::Process()
{
    if (listeningSocket == nullptr || busy || closing) return;
    // Ends after `busy` is cleared: the last scope may delete this server.
    CNetworkPollScope pollScope;
    busy = true;
    if (Socket_KindIsStream(kind)) ProcessTCP();
    else ProcessUDP();
    busy = false;
}

// The poll set from the table as it stands; sockets added while the
// service runs wait for the next frame.
int32_t zqServer::BuildWatch()
{
    int32_t count = 0;
    for (int32_t slot = 0; slot < slotsUsed; ++slot) {
        const zqSocket* socket = clients[slot];
        if (socket == nullptr || socket->descriptor < 0) continue;
        // The two arrays run in parallel. With slots 0 and 2 filled and slot 1 empty, count is 2
        // and m_watchSlots holds 0 and 2, which leads ProcessTCP from a poll result back to its
        // slot.
        m_watch[count] = pollfd{socket->descriptor, POLLIN, 0};
        m_watchSlots[count++] = slot;
    }
    return count;
}

void zqServer::ProcessTCP()
{
    for (int32_t slot = 0; slot < slotsUsed; ++slot)
        if (clients[slot] != nullptr && clients[slot] != listeningSocket) clients[slot]->FlushSendQueue();
    // Runs before the poll set is built, so clients dropped here are not polled.
    ExpireLogins();
    const int32_t count = BuildWatch();
    // A time-out of 0 keeps the frame from waiting. Nothing ready and a failed poll both end this
    // frame's service.
    if (poll(m_watch, nfds_t(count), 0) <= 0) return;
    for (int32_t i = 0; i < count && !closing; ++i) {
        // poll reports POLLHUP and POLLERR without being asked. They must lead to a read as well,
        // because the read is how a lost client is noticed.
        if ((m_watch[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        zqSocket* socket = clients[m_watchSlots[i]];
        // A client dropped earlier in this service has left its slot.
        if (socket == nullptr || socket->descriptor != m_watch[i].fd) continue;
        if (socket == listeningSocket) AcceptOne();
        else ServeClient(socket);
    }
}

// A client owing its login reply past the login time-out is dropped as a
// failed login; a raw server's client silent past the idle limit leaves
// with the disconnect event.
void zqServer::ExpireLogins()
{
    // The shorter of the two time-outs, with milliseconds turned into the clock's units: 5000
    // becomes 5,000,000. The 64-bit cast comes before the multiplication, which would overflow 32
    // bits from 2,147,484 ms on.
    const int64_t loginLimit =
        int64_t(Network_ConnectTimeoutMs < kLoginTimeoutMs ? Network_ConnectTimeoutMs : kLoginTimeoutMs) * 1000;
    const int64_t now = Timing_Time();
    for (int32_t slot = 0; slot < slotsUsed && !closing; ++slot) {
        zqSocket* client = clients[slot];
        if (client == nullptr || client == listeningSocket) continue;
        if (client->state == kSocketStateAwaitingLogin && now - client->acceptTime > loginLimit) {
            DebugConsole->Output("ERROR: login failed\n");
            DropClient(client);
        } else if (raw && client->state == kSocketStateConnected && now - client->lastHeard > int64_t(kRawClientIdleMs) * 1000) {
            DebugConsole->Output("Client(%d) idle for %d ms: dropped\n", client->index, kRawClientIdleMs);
            Disconnect(client);
        }
    }
}

// Not logged in yet, or on a raw server not heard from yet.
bool zqServer::IsQuiet(const zqSocket* client) const
{
    // A raw client is marked connected as soon as it is accepted, so its state cannot show whether
    // it has spoken; heardFrom does.
    return client->state == kSocketStateAwaitingLogin || (raw && !client->heardFrom);
}

// Why a new client cannot be taken, or null: the server is full, too many
// clients have not yet spoken (in all, or from its address), or only the
// entries kept for the game are left.
const char* zqServer::RefusalReason(const zqSocket* client) const
{
    // Runs before the new client is in the table, so the counts cover only those already there. If
    // the limit per address were 4, four quiet clients would shut out a fifth.
    if (clientCount >= maxClients) return "full";
    int32_t quiet = 0, quietHere = 0;
    for (int32_t slot = 0; slot < slotsUsed; ++slot) {
        const zqSocket* other = clients[slot];
        if (other == nullptr || other == listeningSocket || !IsQuiet(other)) continue;
        ++quiet;
        if (strcmp(other->addressText, client->addressText) == 0) ++quietHere;
    }
    if (quiet >= kServerQuietLimit) return "too many clients have not logged in";
    if (quietHere >= kServerQuietPerAddress) return "too many clients from its address have not logged in";
    // Equality refuses too: with one entry more than the reserve, accepting leaves exactly the
    // reserve. Debugger clients take no entry and skip the test.
    if (!client->debugger && Network_FreeEntryCount() <= kSocketTableReserve) return "the socket table is full";
    return nullptr;
}

// Deletes the client, so it must already be out of the table and the caller must not use it
// afterwards.
void zqServer::Refuse(zqSocket* client)
{
    client->FillPeerAddress();
    DebugConsole->Output("Client Refused: %s\n", client->addressText);
    if (client->Send(kRefusal, kRefusalSize) < kRefusalSize) DebugConsole->Output("send error\n");
    delete client;
}

// A client of the game takes a table entry, marked as accepted.
bool zqServer::TakeTableEntry(zqSocket* client)
{
    const int32_t slot = Network_AllocSlot();
    if (slot < 0) return false;
    SocketTableEntry* entry = Network_GetEntry(slot);
    entry->accepted = true;
    entry->socket = client;
    client->index = slot;
    return true;
}

void zqServer::AcceptOne()
{
    const int32_t descriptor = listeningSocket->Accept();
    if (descriptor < 0) return;
    auto* client = new zqSocket(descriptor, kind, true);
    client->debugger = listeningSocket->debugger;
    // RefusalReason compares addressText with that of the other clients, so it has to be filled
    // first.
    client->FillPeerAddress();
    const char* reason = RefusalReason(client);
    if (reason != nullptr) DebugConsole->Output("Network: refusing %s: %s\n", client->addressText, reason);
    // AddClient comes last, so a client refused here holds no slot and there is nothing to undo.
    if (reason != nullptr || client->readBuffer == nullptr || !AddClient(client)) {
        Refuse(client);
        return;
    }
    if (!client->debugger && !TakeTableEntry(client)) {
        // The client has a slot but is not counted yet. RemoveClient would take one off
        // clientCount for a client never added to it.
        ClearSlot(client);
        Refuse(client);
        return;
    }
    // Must come before the greeting, since a failed greeting drops the client through
    // RemoveClient, which lowers the count again.
    ++clientCount;
    DebugConsole->Output("Client(%d) Connected: %s\n", client->index, client->addressText);
    client->port = listeningSocket->port;
    // Starts both clocks: acceptTime for the login limit, lastHeard for the idle limit of raw
    // servers.
    client->acceptTime = client->lastHeard = Timing_Time();
    GreetOrConnect(client);
}

// A client whose greeting went out cut can never log in: it is freed.
void zqServer::GreetOrConnect(zqSocket* client)
{
    if (!raw) {
        client->state = kSocketStateAwaitingLogin;
        if (client->Send(kGreeting, kGreetingSize) < kGreetingSize) {
            DebugConsole->Output("send error\n");
            DropClient(client);
            return;
        }
    }
    if (client->debugger) client->engineBuffer = new Buffer_Standard(kDebuggerReplyBufferSize, BUFFER_GROW, 1);
    // Without a raw server the connect event waits for HandleLogin. A raw client has no login, so
    // its event is posted below.
    if (!raw) return;
    client->state = kSocketStateConnected;
    if (!client->debugger)
        Network_PostConnectionEvent(index, client->index, client->port, client->otherPort, client->addressText, true);
}

// Nothing read from a readable client, or a stream this side refused: the
// client has gone.
void zqServer::ServeClient(zqSocket* client)
{
    const ESocketRead read = client->ReadTCP(this);
    // A client that is already closing is being freed elsewhere, and disconnecting it again would
    // repeat that. Reading it after ReadTCP relies on the poll scope in Process, which puts off
    // the freeing.
    if (read == ESocketRead::Data || read == ESocketRead::Idle || client->closing) return;
    Disconnect(client);
}

// Only a client that had logged in gets an event.
void zqServer::Disconnect(zqSocket* client)
{
    DebugConsole->Output("Client(%d) Disconnected: %s\n", client->index, client->addressText);
    // The event goes out after DropClient, when the socket may be gone, so all it needs is copied
    // first. The state must also be read now, because DropClient overwrites it with closed.
    char address[sizeof client->addressText];
    memcpy(address, client->addressText, sizeof address);
    const int32_t clientPort = client->port, otherPort = client->otherPort, clientIndex = client->index;
    const bool hadConnected = client->state == kSocketStateConnected;
    const bool debugger = client->debugger;
    // Called before the drop, so the link still receives an open socket.
    if (debugger && s_debuggerLink != nullptr) s_debuggerLink->disconnected(client);
    DropClient(client);
    if (!debugger && hadConnected) Network_PostConnectionEvent(index, clientIndex, clientPort, otherPort, address, false);
}

void zqServer::ProcessUDP()
{
    pollfd readable{listeningSocket->descriptor, POLLIN, 0};
    if (poll(&readable, 1, 0) <= 0) return;
    // The bound keeps a flood of datagrams from holding up the frame; what is left waits in the
    // system's queue for the next one.
    for (int32_t taken = 0; taken < kNetworkDatagramBound && !closing; ++taken) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(listeningSocket->descriptor, receiveBuffer, size_t(receiveSize),
                                     listeningSocket->flags | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        // Negative ends the loop, normally because the queue is empty. Zero is a valid empty
        // datagram and is handled like the rest.
        if (got < 0) return;
        listeningSocket->SetSender(from);
        listeningSocket->otherPort = listeningSocket->port;
        HandleClientPacket(listeningSocket, receiveBuffer, int32_t(got));
    }
}

// ============================================================= packets ===

void zqServer::HandleLogin(zqSocket* client, const uint8_t* packet, int32_t length)
{
    if (!Packet_IsLogin(packet, length)) {
        DebugConsole->Output("ERROR: login failed\n");
        DropClient(client);
        return;
    }
    uint8_t ack[kAckSize];
    Packet_WriteAck(ack);
    // The acknowledgement goes out before the event is posted, so anything the game sends in
    // answer to the event follows it.
    client->Send(ack, kAckSize);
    client->state = kSocketStateConnected;
    client->speaksFramed = true;
    if (client->debugger) {
        if (s_debuggerLink != nullptr) s_debuggerLink->connected(client);
        return;
    }
    Network_PostConnectionEvent(index, client->index, client->port, client->otherPort, client->addressText, true);
}

void zqServer::HandleClientPacket(zqSocket* client, const uint8_t* packet, int32_t length)
{
    if (client->state == kSocketStateAwaitingLogin) {
        HandleLogin(client, packet, length);
        return;
    }
    // On a datagram server the client passed in is the listening socket, which never logs in, so
    // the kind lets it through. A stream client that has been dropped is closed, and its remaining
    // packets are ignored here.
    if (client->state != kSocketStateConnected && !Socket_KindIsDatagram(kind)) return;
    if (!client->debugger) {
        client->DeliverPayload(length, packet);
        return;
    }
    // A packet that fails the test is discarded, but the debugger stays connected.
    if (s_debuggerLink == nullptr || !Packet_IsDebugPacket(packet, length)) {
        DebugConsole->Output("Debugger: dropped %d bytes from %s that are not a debugger packet\n", length,
                             client->addressText);
        return;
    }
    client->engineBuffer->Seek(BUFFER_SEEK_START, 0);
    s_debuggerLink->packet(client, client->engineBuffer, packet, length);
}
