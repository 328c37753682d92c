// Networking: the socket table and its asynchronous events.
//
// So far only what the frame step and the shutdown call; sockets come with
// the networking module.
#pragma once

#include <cstdint>

// The index of the module's event map: the network events reuse one ds_map
// (-1 while there is none yet). The networking module's event dispatch
// builds on these two; the data structures' shutdown forgets both.
extern int32_t NetworkEventMap;
// The event map's index while a network event is dispatched, else -1.
extern int32_t NetworkCurrentEventMap;

// The per-frame network poll.
void Network_Process();

// Frees all 64 socket slots (shutdown).
void Network_Shutdown();
