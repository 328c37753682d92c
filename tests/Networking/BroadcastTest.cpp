// A datagram broadcast to 255.255.255.255 reaches a socket of this machine
// bound to every address: the limited broadcast leaves through the default
// route's interface and is delivered to the local listeners too. A host
// with no route for it fails the test with the reason, never skips it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Networking/Sockets/zqSocket.h"

namespace {

// The broadcasting socket is made at the first broadcast; in a program
// started with its input closed it is handed descriptor 0, which is as good
// as any other. (No assertion may end the test between closing the input and
// giving it back, when there was one.)
TEST(SocketBroadcast, ADatagramToTheLimitedBroadcastReachesASocketBoundToEveryAddress)
{
    for (const bool inputClosed : {false, true}) {
        SCOPED_TRACE(inputClosed ? "input closed" : "input open");
        zqSocket receiver(1);
        ASSERT_GE(receiver.Create(), 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = 0;
        ASSERT_GE(receiver.Bind(local), 0);
        const int32_t port = receiver.LocalPort();
        ASSERT_GT(port, 0);

        const int saved = inputClosed ? dup(0) : -1;
        if (saved >= 0) close(0);
        const char message[] = "anyone there?";
        int32_t sent = 0;
        int32_t senderDescriptor = -1;
        sockaddr_in own{};
        {
            zqSocket sender(1);
            sent = sender.Broadcast(port, message, int32_t(sizeof message));
            senderDescriptor = sender.broadcastDescriptor;
            socklen_t ownLength = sizeof own;
            if (getsockname(sender.broadcastDescriptor, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0) own = {};
        }
        if (saved >= 0) {
            dup2(saved, 0);
            close(saved);
            EXPECT_EQ(senderDescriptor, 0);
        }
        ASSERT_EQ(sent, 0) << "the broadcast was not sent (" << sent << ": " << strerror(errno)
                           << "); a host without a route for 255.255.255.255 cannot pass this test";

        // The wait is for a datagram already sent; its limit only bounds a
        // failure.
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
        EXPECT_EQ(from.sin_port, own.sin_port);
    }
}

}  // namespace
