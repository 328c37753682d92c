/*
 * Wraps a zqServer for the debugger link: Start binds it to the first port that opens, and Process
 * then serves it until the object is deleted. The constructor creates the zqServer, which this
 * object owns; the destructor passes each remaining client through Drop before deleting it.
 */
#include "Debug/DbgServer.h"

#include "Debug/DebugLink.h"
#include "Networking/Network.h"
#include "Networking/Sockets/zqServer.h"
#include "Networking/Sockets/zqSocket.h"
#include "Platform/Console.h"

DbgServer::DbgServer(bool waitForDebugger) : server(new zqServer(false))
{
    enabled = server != nullptr;
    wait = waitForDebugger;
}

// A debugger still connected is dropped with the server: nothing else
// holds its socket.
DbgServer::~DbgServer()
{
    for (int32_t slot = 0; slot < server->slotsUsed; ++slot) {
        zqSocket* client = server->clients[slot];
        if (client == nullptr || client == server->listeningSocket) continue;
        Drop(client);
    }
    delete server;
}

void DbgServer::Drop(zqSocket* client)
{
    server->RemoveClient(client);
    client->Close();
    Network_DeleteSocketLater(client);
}

bool DbgServer::Start(int32_t* port)
{
    if (!enabled) return false;
    // A success returns before ++*port runs, so *port keeps the opened port.
    for (int32_t attempt = 0; attempt < kDebugPortAttempts; ++attempt, ++*port) {
        DebugConsole->Output("Creating Debugger server port:%d\n", *port);
        if (server->Init(kSocketKindTCP, *port, 1, true) != 0) continue;
        ErrorConsole->Output("[DbgServer]%d\n", *port);
        return true;
    }
    return false;
}

void DbgServer::Process()
{
    server->Process();
}
