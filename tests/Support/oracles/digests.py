"""For each record: zlib's CRC-32, MD5, SHA-1, and MurmurHash3 of the record
with its zero bytes made 0x01 (the engine hashes zero-terminated texts)."""

import hashlib
import zlib

from murmur3 import murmur3_32
from records import read_records

for record in read_records():
    text = record.replace(b"\x00", b"\x01")
    print("%08x %s %s %08x" % (zlib.crc32(record), hashlib.md5(record).hexdigest(),
                               hashlib.sha1(record).hexdigest(), murmur3_32(text)))
