/*
 * Connects the network_* built-ins to sockets and servers kept in a shared table and named in
 * scripts by index. A handler looks up the entry, checks the buffer range where bytes are sent,
 * and hands the work to the socket, the server or the reliable layer. Handlers that can stop early
 * store their failure value first, so a plain return answers it. Creation takes a slot, and a slot
 * that is not filled successfully has to be given back with Network_FreeSlot. Two options of
 * network_set_config change settings shared by all connections instead of an entry.
 */
#include "Function/Function_Networking.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/Reliable.h"
#include "Networking/Sockets/zqServer.h"
#include "Networking/Sockets/zqSocket.h"

namespace {

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// Reports and nothing more: NewTableSocket and CreateServer carry on with the requested kind
// afterwards.
void ReportBluetoothIfAsked(int32_t kind)
{
    if (kind == kSocketKindBluetooth) Error_ShowRuntime("Error: Bluetooth not yet implemented", false);
}

// The first `size` bytes of the buffer an argument names; null when there
// is no such buffer, or the size is negative or past the buffer's end.
const uint8_t* BufferBytes(const ScriptValue* args, int32_t bufferArgument, int64_t size)
{
    const IBuffer* buffer = Buffer_GetByIndex(ZQGetInt32(args, bufferArgument));
    // The size is compared in 64 bits before callers narrow it to int32. Otherwise 4294967300
    // would shrink to 4 and pass. Size 0 is accepted, and the bytes stay the buffer's own.
    if (buffer == nullptr || size < 0 || size > buffer->size) return nullptr;
    return buffer->data;
}

// ============================================================== sockets

// A new socket of the kind in a new entry, with its read buffer; null after
// the report when no entry is free.
zqSocket* NewTableSocket(int32_t kind)
{
    ReportBluetoothIfAsked(kind);
    // The slot is taken before the socket is made, so a full table leaves nothing to undo.
    const int32_t index = Network_AllocSlot();
    if (index < 0) {
        Error_ShowRuntime("Cannot allocate any more sockets", false);
        return nullptr;
    }
    auto* socket = new zqSocket(kind);
    socket->index = index;
    // From here the entry holds the socket. A later failure gives up the slot with
    // Network_FreeSlot, as F_NetworkCreateSocketExt does, and does not delete the socket itself.
    Network_GetEntry(index)->socket = socket;
    socket->AllocReadBuffer(kSocketReadBufferSize);
    return socket;
}

void F_NetworkCreateSocket(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    const int32_t kind = ZQGetInt32(args, 0);
    zqSocket* socket = NewTableSocket(kind);
    if (socket == nullptr) return;
    // Only datagram kinds get their descriptor here; network_create_socket_ext opens one for
    // whichever kind is asked for.
    if (Socket_KindIsDatagram(kind)) socket->OpenDescriptor();
    SetReal(result, socket->index);
}

void F_NetworkCreateSocketExt(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    const int32_t kind = ZQGetInt32(args, 0);
    const int32_t port = ZQGetInt32(args, 1);
    zqSocket* socket = NewTableSocket(kind);
    if (socket == nullptr) return;
    socket->OpenDescriptor();
    // Kind kSocketKindStream3 skips the bind, so the port argument has no effect on it here and
    // the index is answered straight away.
    if (kind != kSocketKindStream3) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // Port and address go in network byte order. Port 0 lets the system pick a free port, and
        // INADDR_ANY accepts traffic on each local interface.
        local.sin_port = htons(uint16_t(port));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (socket->Bind(local) < 0) {
            // The result still holds the -1 stored at the start, so the script sees the failed
            // bind as no socket.
            Network_FreeSlot(socket->index);
            return;
        }
    }
    SetReal(result, socket->index);
}

// ============================================================== servers

void CreateServer(ScriptValue* result, ScriptValue* args, bool raw)
{
    SetReal(result, -1.0);
    const int32_t kind = ZQGetInt32(args, 0);
    const int32_t port = ZQGetInt32(args, 1);
    const int32_t maximum = ZQGetInt32(args, 2);
    // Both limits are inclusive: 1 and kServerMaxClients pass. They are checked before a slot is
    // taken, so a refusal has nothing to release.
    if (maximum > kServerMaxClients) {
        char message[96];
        snprintf(message, sizeof message, "Maximum number of clients for server must be less than %d on this platform",
                 kServerMaxClients);
        Error_ShowRuntime(message, false);
        return;
    }
    if (maximum < 1) {
        Error_ShowRuntime("Maximum number of clients for server cannot be less than 1", false);
        return;
    }
    ReportBluetoothIfAsked(kind);
    const int32_t index = Network_AllocSlot();
    if (index < 0) {
        Error_ShowRuntime("Cannot allocate anymore sockets", false);
        return;
    }
    auto* server = new zqServer(raw);
    // Any value but 0 means the server did not start. The entry does not hold it yet, so freeing
    // the slot would not reach it and it has to be deleted here as well.
    if (server->Init(kind, port, maximum, false) != 0) {
        delete server;
        Network_FreeSlot(index);
        return;
    }
    server->SetSocketIndex(index);
    // The entry gets its server only after Init has succeeded, so other built-ins cannot find one
    // that failed to start.
    Network_GetEntry(index)->server = server;
    SetReal(result, index);
}

void F_NetworkCreateServer(ScriptValue* result, ScriptValue* args)
{
    CreateServer(result, args, false);
}

void F_NetworkCreateServerRaw(ScriptValue* result, ScriptValue* args)
{
    CreateServer(result, args, true);
}

// =========================================================== connecting

// The socket an index argument names; null after "Illegal socket index".
zqSocket* ConnectingSocket(const ScriptValue* args)
{
    zqSocket* socket = Network_EntrySocket(ZQGetInt32(args, 0));
    if (socket == nullptr) Error_ShowRuntime("Illegal socket index", false);
    return socket;
}

// Takes the full built-in signature, unlike its neighbours wrapped by ZQBuiltin, because it checks
// the argument count itself and reports a wrong one, whether too few or too many.
void F_NetworkConnect(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    SetReal(result, 0.0);
    if (argumentCount != 3) {
        Error_ShowRuntime("Illegal argument count", false);
        return;
    }
    zqSocket* socket = ConnectingSocket(args);
    // The raw variant below calls Connect in place of ConnectWithHandshake; the lookup and the
    // report for a bad index are shared.
    if (socket != nullptr) SetReal(result, socket->ConnectWithHandshake(ZQGetString(args, 1), ZQGetInt32(args, 2)));
}

void F_NetworkConnectRaw(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, 0.0);
    zqSocket* socket = ConnectingSocket(args);
    if (socket != nullptr) SetReal(result, socket->Connect(ZQGetString(args, 1), ZQGetInt32(args, 2)));
}

// ============================================================== sending

void F_NetworkSendPacket(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    zqSocket* socket = Network_EntrySocket(ZQGetInt32(args, 0));
    const int64_t size = ZQGetInt64(args, 2);
    const uint8_t* bytes = BufferBytes(args, 1, size);
    // Narrowing the size is done only after BufferBytes has accepted it. A missing socket or a
    // refused range leaves -1.
    if (socket != nullptr && bytes != nullptr) SetReal(result, socket->SendPacket(bytes, int32_t(size)));
}

void F_NetworkSendRaw(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    zqSocket* socket = Network_EntrySocket(ZQGetInt32(args, 0));
    const int64_t size = ZQGetInt64(args, 2);
    const uint8_t* bytes = BufferBytes(args, 1, size);
    // Differs from network_send_packet only in the socket method, Send instead of SendPacket.
    if (socket != nullptr && bytes != nullptr) SetReal(result, socket->Send(bytes, int32_t(size)));
}

void F_NetworkSendBroadcast(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    zqSocket* socket = Network_EntrySocket(ZQGetInt32(args, 0));
    const int32_t port = ZQGetInt32(args, 1);
    // A missing buffer is reported here, before the size is read; a size out of range is answered
    // with -1 and no report.
    if (Buffer_GetByIndex(ZQGetInt32(args, 2)) == nullptr) {
        Error_ShowRuntime("Illegal Buffer ID", false);
        return;
    }
    const int64_t size = ZQGetInt64(args, 3);
    const uint8_t* bytes = BufferBytes(args, 2, size);
    if (socket == nullptr || bytes == nullptr) return;
    const int32_t sent = socket->Broadcast(port, bytes, int32_t(size));
    // A negative return is passed on as it is. Otherwise the script gets the size it asked for,
    // not the count from Broadcast: if that returned 112 for a 100-byte request, the answer would
    // be 100.
    SetReal(result, sent < 0 ? sent : double(size));
}

// The datagram built-ins' common part: the socket, host, port and bytes, or
// false with the result left at -1.
bool DatagramArguments(const ScriptValue* args, zqSocket** socket, const uint8_t** bytes, int32_t* size)
{
    *socket = Network_EntrySocket(ZQGetInt32(args, 0));
    // The outputs are filled even when the arguments are refused, and the size is narrowed
    // unchecked, so callers may use them only after a true return.
    const int64_t wanted = ZQGetInt64(args, 4);
    *bytes = BufferBytes(args, 3, wanted);
    *size = int32_t(wanted);
    return *socket != nullptr && *bytes != nullptr;
}

void F_NetworkSendUdp(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    zqSocket* socket = nullptr;
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!DatagramArguments(args, &socket, &bytes, &size)) return;
    const char* host = ZQGetString(args, 1);
    const int32_t port = ZQGetInt32(args, 2);
    // The reliable flag is set and cleared through network_set_config options 2 and 3. The
    // reliable layer takes the table index rather than the socket, so argument 0 is read again.
    // network_send_udp_raw ignores the flag.
    if (socket->reliable) SetReal(result, Reliable_SendReliable(ZQGetInt32(args, 0), host, port, bytes, size));
    else SetReal(result, socket->SendUDPPacket(host, port, bytes, size, true));
}

void F_NetworkSendUdpRaw(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    zqSocket* socket = nullptr;
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!DatagramArguments(args, &socket, &bytes, &size)) return;
    SetReal(result, socket->SendUDPPacket(ZQGetString(args, 1), ZQGetInt32(args, 2), bytes, size, false));
}

// ================================================================ other

void F_NetworkResolve(ScriptValue* result, ScriptValue* args)
{
    sockaddr_in address;
    // INET_ADDRSTRLEN has room for the longest dotted IPv4 text and its terminator. The text
    // starts empty, so a name that does not resolve answers an empty string, and address is read
    // only after success.
    char text[INET_ADDRSTRLEN] = "";
    if (zqSocket::ResolveAddress(ZQGetString(args, 0), &address) == 0)
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ScriptValue_SetString(result, text);
}

void F_NetworkDestroy(ScriptValue*, ScriptValue* args)
{
    // One built-in serves sockets and servers alike, since both are released by slot.
    Network_FreeSlot(ZQGetInt32(args, 0));
}

void F_NetworkSetTimeout(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, 0.0);
    zqSocket* socket = Network_EntrySocket(ZQGetInt32(args, 0));
    if (socket != nullptr) SetReal(result, socket->SetTimeouts(ZQGetInt32(args, 1), ZQGetInt32(args, 2)));
}

// Options 2 to 4 act on a client socket's entry only.
zqSocket* ConfigSocket(const ScriptValue* args)
{
    // Reads argument 1, because in network_set_config argument 0 is the option number.
    const SocketTableEntry* entry = Network_GetEntry(ZQGetInt32(args, 1));
    // Unused entries, entries being released and servers all count as no socket, so an option
    // aimed at them changes nothing.
    if (entry == nullptr || !entry->inUse || entry->releasing || entry->server != nullptr) return nullptr;
    return entry->socket;
}

void F_NetworkSetConfig(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, 0.0);
    const int32_t option = ZQGetInt32(args, 0);
    // The lookup is limited to options 2 to 4, since for 0 and 1 the second argument is a value
    // and not an index: option 0 with 4000 sets the connect timeout to 4000.
    zqSocket* socket = option >= 2 && option <= 4 ? ConfigSocket(args) : nullptr;
    switch (option) {
    case 0: Network_ConnectTimeoutMs = ZQGetInt32(args, 1); break;
    case 1: Network_NonBlockingConnects = ZQGetBool(args, 1); break;
    case 2:
    case 3:
        // Option 2 turns reliable sending on and option 3 turns it off. The result stays 0 whether
        // or not a socket was found.
        if (socket != nullptr) socket->reliable = option == 2;
        break;
    case 4:
        if (socket != nullptr) SetReal(result, socket->DisableLinger());
        break;
    default:
        Error_ShowRuntime("network_set_config : unknown parameter", false);
        SetReal(result, -1.0);
    }
}

const SBuiltinRow kNetworkBuiltins[] = {
    {"network_create_socket", ZQBuiltin<F_NetworkCreateSocket, 1>, 1, true},
    {"network_create_socket_ext", ZQBuiltin<F_NetworkCreateSocketExt, 2>, 2, true},
    {"network_create_server", ZQBuiltin<F_NetworkCreateServer, 3>, 3, true},
    {"network_create_server_raw", ZQBuiltin<F_NetworkCreateServerRaw, 3>, 3, true},
    {"network_connect", F_NetworkConnect, 3, true},
    {"network_connect_raw", ZQBuiltin<F_NetworkConnectRaw, 3>, 3, true},
    {"network_send_packet", ZQBuiltin<F_NetworkSendPacket, 3>, 3, true},
    {"network_send_raw", ZQBuiltin<F_NetworkSendRaw, 3>, 3, true},
    {"network_send_broadcast", ZQBuiltin<F_NetworkSendBroadcast, 4>, 4, true},
    {"network_send_udp", ZQBuiltin<F_NetworkSendUdp, 5>, 5, true},
    {"network_send_udp_raw", ZQBuiltin<F_NetworkSendUdpRaw, 5>, 5, true},
    {"network_resolve", ZQBuiltin<F_NetworkResolve, 1>, 1, true},
    {"network_destroy", ZQBuiltin<F_NetworkDestroy, 1>, 1, true},
    {"network_set_timeout", ZQBuiltin<F_NetworkSetTimeout, 3>, 3, true},
    {"network_set_config", ZQBuiltin<F_NetworkSetConfig, 2>, 2, true},
};

}  // namespace

void Network_RegisterBuiltins()
{
    // Clears the table before any built-in can use it. Running this again later would drop the
    // entries scripts still refer to by index.
    Network_ClearTable();
    Code_Function_AddRows(kNetworkBuiltins);
}
