# The other end of the network tests: runs the Python code the test sends
# (one JSON-encoded text a line) in one namespace that lives as long as the
# process, and answers each with one line: "OK" followed by what the code
# handed to out(), or "ERR" and the error. Sockets wait at most 20 seconds,
# so a test that goes wrong ends instead of hanging.
import json
import select
import socket
import struct
import sys
import threading
import zlib

socket.setdefaulttimeout(20)

outputs = []


def out(*values):
    outputs.extend(str(v) for v in values)


MAGIC = 0xDEADC0DE
GREETING = b"LC:Studio-Connect\0"
LOGIN = struct.pack("<IIII", 0x5A17E3C4, 0x3C91A7F2, 16, 0)
ACK = struct.pack("<III", 0x6B2E9D14, 0x48C7153A, 12)
REFUSAL = b"LC:BYE"


def frame(payload):
    return struct.pack("<IIi", MAGIC, 12, len(payload)) + payload


def pattern(n, seed=0):
    return bytes((i * 131 + seed * 7 + (i >> 8)) & 0xFF for i in range(n))


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        part = sock.recv(n - len(data))
        if not part:
            break
        data += part
    return data


def check_value(data):
    return zlib.crc32(data) ^ 0xFFFFFFFF


def reliable(kind, sequence, body):
    rest = struct.pack("<B3xI", kind, sequence) + body
    return struct.pack("<I", check_value(rest)) + rest


def unreliable(body):
    rest = struct.pack("<B3x", 0) + body
    return struct.pack("<I", check_value(rest)) + rest


def hexdump(data):
    lines = []
    for offset in range(0, len(data), 16):
        chunk = data[offset:offset + 16]
        shown = "".join(" " + (chr(b) if chr(b).isascii() and chr(b).isalnum() else ".") for b in chunk)
        lines.append("%08x :: " % offset + "".join(" %02x" % b for b in chunk) + "\t" + shown + "\n")
    return "".join(lines)


class NoDelayListener(socket.socket):
    # Accepted ends send at once: the tests count the bytes that have come.
    def accept(self):
        conn, address = super().accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return conn, address


def tcp_listener():
    server = NoDelayListener(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(256)
    return server


def tcp_client(port):
    client = socket.create_connection(("127.0.0.1", port))
    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return client


def read_frames(sock, count):
    # The payloads of `count` framed packets read off the stream.
    payloads = []
    for _ in range(count):
        magic, size, n = struct.unpack("<IIi", recv_exact(sock, 12))
        if magic != MAGIC or size != 12:
            raise ValueError("framing broken at packet %d" % len(payloads))
        payloads.append(recv_exact(sock, n))
    return payloads


def udp_socket():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    return sock


def in_background(function):
    thread = threading.Thread(target=function, daemon=True)
    thread.start()
    return thread


namespace = dict(globals())

for line in sys.stdin:
    outputs.clear()
    try:
        exec(json.loads(line), namespace)
        print("OK " + " ".join(outputs), flush=True)
    except Exception as error:  # the test reads the reason
        print("ERR " + repr(error).replace("\n", " "), flush=True)
