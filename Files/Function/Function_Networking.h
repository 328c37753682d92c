// The networking built-ins (network_*): sockets and servers addressed by
// their index in the 64-entry socket table (Networking/Network.h).
//
// Misuse is reported through the runtime-error report, never fatally; the
// send built-ins answer -1 without a report for an index that names no
// socket, a buffer that does not exist, or a size below 0 or past the
// buffer's end. Buffers are read from their start.
#pragma once

// Empties the socket table and adds the fifteen built-ins in their order.
void Network_RegisterBuiltins();
