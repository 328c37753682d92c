#include "Host/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

bool HostReachability_ListReachable(const ifaddrs* list)
{
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_LOOPBACK) == 0)
            return true;
    return false;
}

bool HostReachability_HaveInternet()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    const bool reachable = HostReachability_ListReachable(list);
    freeifaddrs(list);
    return reachable;
}
