// Network reachability: whether this machine could reach the internet,
// judged from its network interfaces. It is read when asked; nothing here
// watches for changes.
#pragma once

struct ifaddrs;

// Reachable when an entry of the interface list (linked through ifa_next;
// null is an empty list) has an address, is up and is not loopback.
bool HostReachability_ListReachable(const ifaddrs* list);

// The machine's own interfaces; false when they cannot be read.
bool HostReachability_HaveInternet();
