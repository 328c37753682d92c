// The debugger's server: a non-raw TCP server on the loopback address that
// takes one debugger client. At most one exists, made by the link when the
// command line asks for it.
#pragma once

#include <cstdint>

class zqServer;
class zqSocket;

class DbgServer {
public:
    // A server object, not yet listening; `wait` is the wait-for-debugger
    // flag the link copies.
    explicit DbgServer(bool waitForDebugger);
    ~DbgServer();
    DbgServer(const DbgServer&) = delete;
    DbgServer& operator=(const DbgServer&) = delete;

    // Opens the server on *port, trying the next port after each failure,
    // kDebugPortAttempts ports in all; *port ends on the one opened (or one
    // past the last tried). False when none could be opened.
    bool Start(int32_t* port);
    // Serves the connection once (accept, handshake, packets).
    void Process();
    // Takes a client off the server and closes it; not during Process.
    void Drop(zqSocket* client);

    zqServer* server;
    bool enabled = false;
    bool wait = false;
};
