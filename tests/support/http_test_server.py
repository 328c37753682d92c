#!/usr/bin/python3
"""A local HTTP server for the HTTP tests.

    http_test_server.py [--bind ADDRESS] [--root FOLDER] [--tls] [--cut-files]

Binds ADDRESS (127.0.0.1 by default) on a free port, prints "PORT <n>" on a
line of its own and serves, one thread a connection with HTTP/1.1
keep-alive, until it is killed. With --tls it speaks HTTPS with a
self-signed certificate that openssl makes for the run.

  /fixed/N         N bytes, byte i being i % 251, with Content-Length
  /redirect/N      a chain of N redirects (302) ending at /fixed/10
  /to-file         a redirect to a file: URL
  /missing         404 with the body "not here"
  /huge            announces 2^40 bytes, sends 16 and closes
  /short           announces 1000 bytes, sends 10 and closes
  /chunked/N       N bytes, chunked, with no length announced
  /echo            the request as JSON: method, headers (name and value
                   pairs in order), body (Latin-1 text)
  /hold/N/KEY      N bytes as /fixed/N, of which the first half is sent at
                   once and the rest once /release/KEY was asked for (or
                   after a minute, so a failed test cannot hold the server)
  /release/KEY     lets /hold/N/KEY go on; answers "released"
  /pingback        the request line as the server read it: "METHOD PATH"
                   with the query
  /goto?u=URL      a redirect (302) to URL as given
  /hostile/NAME    answers a client must survive (each held at most
                   HOSTILE_SECONDS): blank-location-huge (302, a blank
                   Location, 10^18 bytes announced, 16 sent), continue (an
                   interim 100 announcing 10^12 bytes, then 200 "hello"),
                   silent (never answers), trickle (one byte a second of
                   1000 announced), endless (20 kB a second of 10^8
                   announced)
  /<name>          the file <name> of the root folder, read at each request;
                   with --cut-files it announces 100 bytes more than the
                   file holds and closes after the file
"""

import argparse
import http.server
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse


def pattern(n):
    return (bytes(range(251)) * (n // 251 + 1))[:n]


HOLD_TIMEOUT = 60
HOSTILE_SECONDS = 20
holds = {}
holds_lock = threading.Lock()


def hold_event(key):
    with holds_lock:
        return holds.setdefault(key, threading.Event())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = ""
    cut_files = False

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_cut_short(self, announced, sent):
        self.send_response(200)
        self.send_header("Content-Length", str(announced))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(pattern(sent))
        self.wfile.flush()
        self.close_connection = True

    def send_chunked(self, n):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        data = pattern(n)
        for at in range(0, n, 65536):
            piece = data[at:at + 65536]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")

    def send_held(self, n, key):
        data = pattern(n)
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        self.wfile.write(data[:n // 2])
        self.wfile.flush()
        hold_event(key).wait(HOLD_TIMEOUT)
        self.wfile.write(data[n // 2:])

    def send_raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True

    def send_hostile(self, name):
        self.close_connection = True
        try:
            if name == "blank-location-huge":
                self.send_raw(b"HTTP/1.1 302 Found\r\nLocation: \r\nContent-Length: 1000000000000000000\r\n"
                              b"Connection: close\r\n\r\n" + pattern(16))
            elif name == "continue":
                self.send_raw(b"HTTP/1.1 100 Continue\r\nContent-Length: 999999999999\r\n\r\n"
                              b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello")
            elif name == "silent":
                self.connection.settimeout(HOSTILE_SECONDS)
                try:
                    self.connection.recv(1)
                except OSError:
                    pass
            elif name in ("trickle", "endless"):
                announced = 1000 if name == "trickle" else 10 ** 8
                piece, pause = (b"x", 1.0) if name == "trickle" else (b"x" * 1000, 0.05)
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % announced)
                self.wfile.flush()
                until = time.monotonic() + HOSTILE_SECONDS
                while time.monotonic() < until:
                    self.wfile.write(piece)
                    self.wfile.flush()
                    time.sleep(pause)
        except OSError:
            pass

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        body = self.read_body()
        path = self.path.split("?", 1)[0]
        parts = path.strip("/").split("/")
        if parts[0] == "fixed" and len(parts) == 2:
            self.send_body(200, pattern(int(parts[1])), [("Content-Type", "application/octet-stream")])
        elif parts[0] == "redirect" and len(parts) == 2:
            left = int(parts[1])
            target = "/redirect/%d" % (left - 1) if left > 1 else "/fixed/10"
            self.send_body(302, b"", [("Location", target)])
        elif path == "/to-file":
            self.send_body(302, b"", [("Location", "file:///etc/hostname")])
        elif path == "/missing":
            self.send_body(404, b"not here", [("Content-Type", "text/plain")])
        elif path == "/huge":
            self.send_cut_short(1 << 40, 16)
        elif path == "/short":
            self.send_cut_short(1000, 10)
        elif parts[0] == "chunked" and len(parts) == 2:
            self.send_chunked(int(parts[1]))
        elif parts[0] == "hold" and len(parts) == 3:
            self.send_held(int(parts[1]), parts[2])
        elif parts[0] == "release" and len(parts) == 2:
            hold_event(parts[1]).set()
            self.send_body(200, b"released", [("Content-Type", "text/plain")])
        elif path == "/goto":
            query = urllib.parse.parse_qs(self.path.split("?", 1)[1] if "?" in self.path else "")
            self.send_body(302, b"", [("Location", query.get("u", ["/"])[0])])
        elif parts[0] == "hostile" and len(parts) == 2:
            self.send_hostile(parts[1])
        elif path == "/pingback":
            self.send_body(200, ("%s %s" % (self.command, self.path)).encode(), [("Content-Type", "text/plain")])
        elif path == "/echo":
            echo = {
                "method": self.command,
                "headers": [[name, value] for name, value in self.headers.items()],
                "body": body.decode("latin-1"),
            }
            self.send_body(200, json.dumps(echo).encode(), [("Content-Type", "application/json")])
        else:
            name = os.path.join(self.root, os.path.basename(path))
            if self.root and os.path.isfile(name):
                with open(name, "rb") as file:
                    data = file.read()
                if self.cut_files:
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(data) + 100))
                    self.send_header("Connection", "close")
                    self.end_headers()
                    self.wfile.write(data)
                    self.close_connection = True
                else:
                    self.send_body(200, data, [("Content-Type", "application/zip")])
            else:
                self.send_body(404, b"not here", [("Content-Type", "text/plain")])

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_any


def self_signed_context(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--root", default="")
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--cut-files", action="store_true")
    args = parser.parse_args()
    # A kill ends the run through the cleanup below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    Handler.root = args.root
    Handler.cut_files = args.cut_files
    server = http.server.ThreadingHTTPServer((args.bind, 0), Handler)
    server.daemon_threads = True
    folder = tempfile.mkdtemp()
    try:
        if args.tls:
            server.socket = self_signed_context(folder).wrap_socket(server.socket, server_side=True)
        print("PORT %d" % server.server_address[1], flush=True)
        server.serve_forever()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
