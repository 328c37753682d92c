// Networking: the socket table and its asynchronous events.
//
// So far only what the frame step and the shutdown call; sockets come with
// the networking module.
#pragma once

// The per-frame network poll.
void Network_Process();

// Frees all 64 socket slots (shutdown).
void Network_Shutdown();
