"""Model of the byte substitution applied to script data: each record is
<iqq (seed, first, count) followed by the bytes; prints the substituted
bytes in hexadecimal, one record a line. Division and remainder truncate
toward zero as in C; a swap outside the table stops the model."""

from records import read_records
import struct


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def trunc_mod(a, b):
    return a - b * trunc_div(a, b)


def inverse_permutation(seed):
    p = list(range(256))
    b = trunc_mod(seed, 250)
    step = b + 262 if b < -6 else b + 6
    f = trunc_div(seed, 250) + (256 if seed < -249 else 0) + step
    for _ in range(10000):
        k = trunc_mod(f, 254)
        # Python would wrap a negative index silently.
        assert 0 <= k + 1 and k + 2 <= 255, "swap outside the table"
        p[k + 1], p[k + 2] = p[k + 2], p[k + 1]
        f += step
    q = [0] * 256
    for j, v in enumerate(p):
        q[v] = j
    return q


for record in read_records():
    seed, first, count = struct.unpack_from("<iqq", record)
    data = bytearray(record[20:])
    if 0 <= first < len(data):
        end = len(data) if count < 1 else min(first + count, len(data))
        q = inverse_permutation(seed)
        data[first:end] = bytes(q[v] for v in data[first:end])
    print(data.hex())
