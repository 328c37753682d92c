#include "Support/Random.h"

namespace {

constexpr uint32_t kTemperMask = 0xDA442D24u;
constexpr uint32_t kOldTemperMask = 0xDA442D20u;

// The linear-congruential fill shared by start-up and Random_SetSeed. The
// first word comes from the signed product shifted arithmetically, so a
// negative seed can set bits the later logical shifts never do; the mask
// keeps it non-negative.
constexpr SRandomState SeededState(int32_t seed)
{
    SRandomState s{};
    uint32_t x = uint32_t(seed) * 214013u + 2531011u;
    s.state[0] = uint32_t(int32_t(x) >> 16) & 0x7FFFFFFFu;
    for (int i = 1; i < 16; i++) {
        s.state[i] = (s.state[i - 1] * 214013u + 2531011u) >> 16;
    }
    s.index = 0;
    s.seed = seed;
    s.oldVersion = false;
    return s;
}

} // namespace

constinit SRandomState RandomState = SeededState(0);

int32_t Random_SetSeed(int32_t seed)
{
    bool oldVersion = RandomState.oldVersion;
    RandomState = SeededState(seed);
    RandomState.oldVersion = oldVersion;
    return seed;
}

void Random_UseOldVersion(bool on)
{
    RandomState.oldVersion = on;
}

uint32_t Random_NextUInt32()
{
    uint32_t* st = RandomState.state;
    uint32_t i = RandomState.index;
    uint32_t mask = RandomState.oldVersion ? kOldTemperMask : kTemperMask;

    uint32_t a = st[i];
    uint32_t c = st[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = st[(i + 9) & 15];
    c ^= c >> 11;
    a = st[i] = b ^ c;
    uint32_t d = a ^ ((a << 5) & mask);
    i = (i + 15) & 15;
    a = st[i];
    st[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    RandomState.index = i;
    return st[i];
}

double Random_NextReal(double n)
{
    return double(Random_NextUInt32()) * (1.0 / 4294967296.0) * n;
}

uint32_t Random_NextIntBelow(int32_t n)
{
    uint32_t out = Random_NextUInt32();
    // Negating in 32-bit unsigned arithmetic gives INT32_MIN the magnitude 2^31.
    uint32_t magnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    return magnitude == 0 ? 0 : out % magnitude;
}
