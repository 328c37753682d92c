// The reliable layer's receiving side over datagrams from many senders:
// the input is a list of records, each a sender byte (its low bits pick
// one of eight ports, bit 7 runs the layer's once-a-frame service before
// the datagram), a 16-bit little-endian length and that many bytes (cut at
// the input's end). Whatever is handed back for delivery must lie inside
// the datagram, and the layer must stay within its peer limit.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/Reliable.h"

namespace {

constexpr int32_t kSocket = 3;
constexpr int32_t kFirstPort = 40000;

void ReceiveOne(const uint8_t* datagram, int32_t length, int32_t port)
{
    int32_t payloadLength = -1;
    const uint8_t* payload = Reliable_Receive(kSocket, datagram, length, "127.0.0.1", port, &payloadLength);
    if (payload == nullptr) return;
    if (payload < datagram || payloadLength < 0 || payload + payloadLength > datagram + length)
        Fuzz_Fail("a payload of %d bytes at %td of a %d-byte datagram", payloadLength, payload - datagram, length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The acknowledgements' numbers come from the generator: the same input
    // runs the same way.
    Reliable_SeedSequences(1);
    for (size_t at = 0; at + 3 <= size;) {
        const uint8_t sender = data[at];
        const size_t wanted = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        const size_t length = wanted < size - at ? wanted : size - at;
        if ((sender & 0x80) != 0) Reliable_Service();
        ReceiveOne(data + at, int32_t(length), kFirstPort + (sender & 7));
        at += length;
        if (Reliable_PeerCount() > kReliablePeerLimit) Fuzz_Fail("%d peers", Reliable_PeerCount());
        if (Reliable_ResendCount() != 0) Fuzz_Fail("%d datagrams kept from receiving alone", Reliable_ResendCount());
    }
    Reliable_Reset();
    Fuzz_QuietConsoles();
    return 0;
}
