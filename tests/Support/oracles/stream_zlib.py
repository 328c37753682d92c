"""Compressed sub-streams against Python's zlib. The first record names the
mode:
  check: then pairs (payload, stream bytes holding one compressed
         sub-stream after a 4-byte integer); prints "ok" per pair, or what
         is wrong.
  make:  then pairs (payload, "<ii" level and padding); prints, per pair,
         the sub-stream as a writer elsewhere would store it: a 4-byte
         length and zlib's stream followed by that many zero bytes, in
         hexadecimal."""

from records import read_records
import struct
import zlib


def check(payload, stream):
    (length,) = struct.unpack_from("<i", stream, 4)
    body = stream[8:]
    if length != len(body):
        return "length %d for %d bytes" % (length, len(body))
    inflater = zlib.decompressobj()
    data = inflater.decompress(body)
    if not inflater.eof:
        return "zlib stream not finished"
    if inflater.unused_data.strip(b"\0"):
        return "bytes after the zlib stream are not zero"
    return "ok" if data == payload else "payload differs"


def make(payload, settings):
    level, padding = struct.unpack("<ii", settings)
    body = zlib.compress(payload, level) + bytes(padding)
    return (struct.pack("<i", len(body)) + body).hex()


records = read_records()
mode, pairs = records[0], records[1:]
for at in range(0, len(pairs), 2):
    payload, other = pairs[at], pairs[at + 1]
    print(check(payload, other) if mode == b"check" else make(payload, other))
