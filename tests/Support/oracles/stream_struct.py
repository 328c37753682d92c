"""Packs a list of typed values, one "kind value" per line, as the stream's
stored forms with struct, and prints the bytes as upper-case hexadecimal.
Kinds: i int32, q int64, d double (float.hex form), b boolean (0 or 1),
s string (the bytes in hexadecimal, "-" for no text)."""

import struct
import sys

FORMS = {"i": "<i", "q": "<q", "b": "<i"}


def pack(kind, value):
    if kind in FORMS:
        return struct.pack(FORMS[kind], int(value))
    if kind == "d":
        return struct.pack("<d", float.fromhex(value))
    data = b"" if value == "-" else bytes.fromhex(value)
    return struct.pack("<i", len(data)) + data


with open(sys.argv[1], "r") as handle:
    lines = [line for line in handle.read().split("\n") if line]
print(b"".join(pack(*line.split(" ")) for line in lines).hex().upper())
