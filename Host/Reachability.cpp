/*
 * Answers from one snapshot of the interface list that getifaddrs allocates and freeifaddrs
 * releases.
 */
#include "Host/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "Platform/PlatformLayer.h"

bool HostReachability_ListReachable(const ifaddrs* list)
{
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An entry without an address has a null ifa_addr, so that test comes first and guards the
        // family read below.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) return true;
    }
    return false;
}

bool Platform_IsNetworkConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    const bool reachable = HostReachability_ListReachable(list);
    freeifaddrs(list);
    return reachable;
}
