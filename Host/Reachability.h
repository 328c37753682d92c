// Network reachability: whether this machine could reach the internet,
// judged from its network interfaces. It is read when asked; nothing here
// watches for changes. Platform_IsNetworkConnected (PlatformLayer.h) is
// defined here, over the machine's own interface list.
#pragma once

struct ifaddrs;

// Reachable when an entry of the interface list (linked through ifa_next;
// null is an empty list) is up, is not loopback and has an internet
// address (IPv4 or IPv6): an interface with only its link-level address
// has no route anywhere yet.
bool HostReachability_ListReachable(const ifaddrs* list);
