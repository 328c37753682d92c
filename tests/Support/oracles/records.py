"""Reads the records a test hands an oracle: each a 32-bit little-endian
length and that many bytes."""

import struct
import sys


def read_records():
    with open(sys.argv[1], "rb") as handle:
        data = handle.read()
    records = []
    at = 0
    while at < len(data):
        (length,) = struct.unpack_from("<I", data, at)
        at += 4
        records.append(data[at:at + length])
        at += length
    return records
