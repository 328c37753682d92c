"""MurmurHash3, x86 32-bit form, written from the algorithm's description
as a model for the engine's string hash."""

MASK = 0xFFFFFFFF
C1 = 0xCC9E2D51
C2 = 0x1B873593


def _rotl(value, count):
    return ((value << count) | (value >> (32 - count))) & MASK


def _scramble(k):
    return (_rotl((k * C1) & MASK, 15) * C2) & MASK


def _fmix(h):
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & MASK
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & MASK
    h ^= h >> 16
    return h


def murmur3_32(data, seed=0):
    h = seed & MASK
    whole = len(data) - len(data) % 4
    for start in range(0, whole, 4):
        h ^= _scramble(int.from_bytes(data[start:start + 4], "little"))
        h = (_rotl(h, 13) * 5 + 0xE6546B64) & MASK
    if len(data) > whole:
        h ^= _scramble(int.from_bytes(data[whole:], "little"))
    return _fmix(h ^ (len(data) & MASK))
