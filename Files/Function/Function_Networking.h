// The networking built-ins (network_*).
//
// So far only what the start-up sequence calls; the registrations come with
// the networking module.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void Network_RegisterBuiltins();
