// A datagram broadcast to 255.255.255.255 reaches a socket of this machine
// bound to every address: the limited broadcast leaves through the default
// route's interface and is delivered to the local listeners too. A host
// with no route for it fails the test with the reason, never skips it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Networking/Sockets/zqSocket.h"

namespace {

TEST(SocketBroadcast, ADatagramToTheLimitedBroadcastReachesASocketBoundToEveryAddress)
{
    zqSocket receiver(1);
    ASSERT_GE(receiver.Create(), 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    ASSERT_GE(receiver.Bind(local), 0);
    const int32_t port = receiver.LocalPort();
    ASSERT_GT(port, 0);

    zqSocket sender(1);
    const char message[] = "anyone there?";
    const int32_t sent = sender.Broadcast(port, message, int32_t(sizeof message));
    ASSERT_EQ(sent, 0) << "the broadcast was not sent (" << sent << ": " << strerror(errno)
                       << "); a host without a route for 255.255.255.255 cannot pass this test";

    // The wait is for a datagram already sent; its limit only bounds a failure.
    pollfd ready{receiver.descriptor, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 5000), 1) << "no datagram arrived on port " << port;
    char got[64] = {};
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t length =
        recvfrom(receiver.descriptor, got, sizeof got, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    ASSERT_EQ(length, ssize_t(sizeof message));
    EXPECT_EQ(std::string(got), message);
    // It came from the broadcasting socket's port.
    sockaddr_in own{};
    socklen_t ownLength = sizeof own;
    ASSERT_EQ(getsockname(sender.broadcastDescriptor, reinterpret_cast<sockaddr*>(&own), &ownLength), 0);
    EXPECT_EQ(from.sin_port, own.sin_port);
}

}  // namespace
