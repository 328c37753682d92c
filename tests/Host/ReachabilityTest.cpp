// Network reachability from interface lists laid out by hand: only an
// interface that has an internet address, is up and is not loopback makes
// the machine reachable.
#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "Host/Reachability.h"

TEST(HostReachability, OnlyAnUpInterfaceOtherThanLoopbackWithAnAddressCounts)
{
    sockaddr address{};
    address.sa_family = AF_INET;
    const struct {
        const char* name;
        unsigned flags;
        int family;  // 0: no address
        bool reachable;
    } cases[] = {
        {"eth0", IFF_UP, AF_INET, true},
        {"eth0", IFF_UP, AF_INET6, true},
        {"eth0", IFF_UP | IFF_RUNNING, AF_INET, true},
        {"eth0", 0, AF_INET, false},
        {"lo", IFF_UP | IFF_LOOPBACK, AF_INET, false},
        {"eth0", IFF_UP, 0, false},
        // Up, but only its hardware address: no internet address yet.
        {"eth0", IFF_UP | IFF_RUNNING, AF_PACKET, false},
    };
    for (const auto& c : cases) {
        sockaddr own{};
        own.sa_family = sa_family_t(c.family);
        ifaddrs entry{};
        entry.ifa_name = const_cast<char*>(c.name);
        entry.ifa_flags = c.flags;
        entry.ifa_addr = c.family != 0 ? &own : nullptr;
        EXPECT_EQ(HostReachability_ListReachable(&entry), c.reachable) << c.name << " flags " << c.flags
                                                                       << " family " << c.family;
    }
    EXPECT_FALSE(HostReachability_ListReachable(nullptr));

    // Loopback first, then a real interface further down the list.
    ifaddrs up{};
    up.ifa_flags = IFF_UP;
    up.ifa_addr = &address;
    ifaddrs loopback{};
    loopback.ifa_flags = IFF_UP | IFF_LOOPBACK;
    loopback.ifa_addr = &address;
    loopback.ifa_next = &up;
    EXPECT_TRUE(HostReachability_ListReachable(&loopback));
}
