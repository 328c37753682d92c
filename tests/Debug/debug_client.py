#!/usr/bin/python3
"""A debugger client of our own, written from the debugger link's packet
tables: it logs in to the runner's debugger server on loopback, sends
requests and decodes the replies field by field.

It is driven line by line: every line on standard input is one JSON
operation, and every operation answers one JSON line on standard output.

  {"op": "connect", "port": P, "new": true, "gc": false, "token": T}
        -> {"greeting": hex, "ack": hex, "proof": hex}: with a token, the
        token packet (command 22) follows the login and "proof" is the
        whole reply to it
  {"op": "open", "port": P} -> {"greeting": hex}: connected, no login
  {"op": "send", "cmd": C, "data": hex, "reply": true}
        -> {"reply": decoded} (or {} when no reply is awaited)
  {"op": "raw", "hex": hex, "reply": true|false, "decode": C}
        -> the bytes as they stand on the wire, optionally awaiting a reply
  {"op": "rawreply"} -> {"hex": the next whole reply, undecoded}
  {"op": "closed"} -> {"closed": true|false}: whether the server hung up
  {"op": "close"} -> {}
  {"op": "hold", "count": N} -> {"base": B}: N consecutive ports held
  {"op": "udp"} -> {"port": P}: a datagram socket to receive pings on
  {"op": "pings"} -> {"datagrams": [hex, ...]} received so far
  {"op": "quit"} -> ends

Every wait is bounded (a socket time-out), so a runner that never answers
makes the client report an error instead of hanging.
"""
import json
import socket
import struct
import sys

MAGIC = 0xBE11C0DE
TIMEOUT = 10.0
ABSENT = 0xFFFFFFFF


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("reply ends at %d, wanted %d more" % (len(self.data), self.at + n - len(self.data)))
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def s32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def f32(self):
        return struct.unpack("<f", self.take(4))[0]

    def f64(self):
        return struct.unpack("<d", self.take(8))[0]

    def text(self):
        n = self.u32()
        raw = self.take(n)
        if n == 0 or raw[-1] != 0:
            raise ValueError("a text without its terminator")
        return raw[:-1].decode("utf-8", "replace")

    def block(self):
        n = self.u32()
        raw = self.take(n)
        self.take((4 - n % 4) % 4)
        return raw

    def value(self):
        word = self.u32()
        kind = word & 0x0FFFFFFF
        if kind in (0, 13):
            return {"kind": kind, "v": self.f64()}
        if kind == 1:
            return {"kind": kind, "v": self.text()}
        if kind in (2, 3, 6, 10):
            return {"kind": kind, "v": self.u64()}
        if kind == 7:
            return {"kind": kind, "v": self.s32()}
        return {"kind": kind}

    def rest(self):
        return self.take(len(self.data) - self.at)


# ------------------------------------------------------------ the dumps ---

INSTANCE_FIELDS = (
    [("x", "f"), ("y", "f"), ("direction", "f"), ("friction", "f"), ("gravity", "f"), ("gravity_direction", "f"),
     ("hspeed", "f"), ("vspeed", "f"), ("speed", "f"), ("xprevious", "f"), ("yprevious", "f"),
     ("sprite_index", "u"), ("image_alpha", "f"), ("image_angle", "f"), ("image_blend", "u"),
     ("image_index", "f"), ("image_number", "u"), ("image_speed", "f"), ("image_xscale", "f"),
     ("image_yscale", "f")]
    + [("alarm%d" % i, "u") for i in range(12)]
    + [("path_index", "u"), ("path_position", "f"), ("path_positionprevious", "f"), ("path_endaction", "u"),
       ("path_scale", "f"), ("path_speed", "f"), ("path_orientation", "f"), ("xstart", "f"), ("ystart", "f"),
       ("persistent", "u"), ("depth", "f"), ("visible", "u"), ("mask_index", "s"), ("solid", "u"),
       ("bbox_top", "s"), ("bbox_bottom", "s"), ("bbox_left", "s"), ("bbox_right", "s"),
       ("sprite_w", "f"), ("sprite_h", "f"), ("sprite_xo", "f"), ("sprite_yo", "f"),
       ("phy_active", "u"), ("phy_fixed_rotation", "u"), ("phy_rotation", "f"), ("phy_linear_velocity_x", "f"),
       ("phy_linear_velocity_y", "f"), ("phy_speed_x", "f"), ("phy_speed_y", "f"), ("phy_position_x", "f"),
       ("phy_position_y", "f"), ("phy_angular_velocity", "f"), ("phy_bullet", "u"), ("phy_com_x", "f"),
       ("phy_com_y", "f"), ("phy_dynamic", "u"), ("phy_kinematic", "u"), ("phy_inertia", "f"), ("phy_mass", "f"),
       ("phy_sleeping", "u"), ("timeline_index", "u"), ("timeline_running", "u"), ("timeline_speed", "f"),
       ("timeline_position", "f"), ("timeline_loop", "u")])


class Decoder:
    def __init__(self, new_format, gc):
        self.new = new_format
        self.gc = gc

    def props(self, r):
        return [[r.s32(), r.value()] for _ in range(r.u32())]

    def instance(self, r):
        out = {"id": r.u32(), "object_index": r.u32()}
        for name, form in INSTANCE_FIELDS:
            out[name] = {"f": r.f32, "u": r.u32, "s": r.s32}[form]()
        if self.new:
            out["layer"] = r.f32()
        out["variables"] = self.props(r)
        return out

    def frame_status(self, r):
        out = {"paused": r.u32(), "v": r.u32()}
        if self.new:
            out["samples"] = [r.f32() for _ in range(r.u32())]
            out["fps"] = r.s32()
        else:
            out["mean"] = r.s32()
        out["memory"] = r.u32()
        out["zero"] = r.u64()
        if self.new:
            out["tags"] = [[r.u16(), r.text()] for _ in range(r.u16())]
        out["output"] = r.text()
        out["profile"] = [r.s32() for _ in range(r.u32())]
        return out

    def instances(self, r):
        out = []
        for _ in range(r.u32()):
            entry = {"id": r.u32(), "present": r.u32()}
            if entry["present"]:
                entry["dump"] = self.instance(r)
            out.append(entry)
        return out

    def script_objects(self, r):
        out = []
        for _ in range(r.u32()):
            entry = {"address": r.u64(), "present": r.u32()}
            if entry["present"]:
                entry["props"] = [[r.text(), r.value()] for _ in range(r.u32())]
            out.append(entry)
        return out

    def watches(self, r):
        return [[r.u32(), r.value()] for _ in range(r.u32())]

    def globals(self, r):
        out = []
        for _ in range(r.u32()):
            entry = {"id": r.s32()}
            if self.new:
                peek = struct.unpack_from("<I", r.data, r.at)[0]
                entry["name"] = r.text() if peek != 0 else (r.u32(), None)[1]
            entry["value"] = r.value()
            out.append(entry)
        return out

    def ds_counts(self, r):
        return dict(zip(["list", "stack", "map", "queue", "priority", "grid"], [r.u32() for _ in range(6)]))

    def instance_list(self, r):
        return [[r.u32(), r.u32()] for _ in range(r.u32())]

    def call_entry(self, r):
        return {"code": r.u64(), "pc": r.u32(), "self": r.u32(), "other": r.u32(),
                "args": [r.value() for _ in range(r.u32())], "locals": self.props(r)}

    def state(self, r):
        out = {}
        code = r.u64()
        if code != 0xFFFFFFFFFFFFFFFF:
            frame = {"code": code, "pc": r.u32()}
            if self.gc:
                frame["self"], frame["other"] = r.value(), r.value()
            else:
                frame["self"], frame["other"] = r.u32(), r.u32()
            frame["locals"] = self.props(r)
            if r.u32():
                frame["instance"] = self.instance(r)
            first = r.u32()
            if first != ABSENT:
                frame["args"] = [r.value() for _ in range(first)]
                frame["stack"] = [self.call_entry(r) for _ in range(r.u32())]
            out["frame"] = frame
        out["globals"] = self.globals(r)
        out["output"] = r.text()
        out["ds"] = self.ds_counts(r)
        out["instances"] = self.instance_list(r)
        words = r.u32()
        out["render"] = [r.u32() for _ in range(words)]
        textures = out["textures"] = r.s32()
        if textures > 0:
            out["surfaceCounter"] = r.s32()
            out["surfaces"] = [r.u32() for _ in range(r.u32())]
        out["error"] = r.text()
        return out

    def debug_state(self, r):
        out = {"paused": r.u32()}
        if not out["paused"]:
            out["globals"] = self.globals(r)
            out["ds"] = self.ds_counts(r)
            out["instances"] = self.instance_list(r)
            return out
        out["memory"] = r.u32()
        out["zero"] = r.u64()
        out.update(self.state(r))
        return out

    def arrays(self, r):
        out = []
        for _ in range(r.u32()):
            entry = {"address": r.u64(), "rows": r.u32(), "first": r.u32()}
            entry["sent"] = [[r.value() for _ in range(r.u32())] for _ in range(r.u32())]
            out.append(entry)
        return out

    def ds_contents(self, r):
        out = []
        for _ in range(r.u32()):
            entry = {"kind": r.u32(), "index": r.u32(), "start": r.u32()}
            first = r.u32()
            if first == ABSENT:
                entry["absent"] = True
            elif entry["kind"] == 5:
                entry["width"], entry["height"], c = first, r.u32(), r.u32()
                entry["columns"] = [[r.value() for _ in range(entry["height"])] for _ in range(c)]
            else:
                entry["size"], n = first, r.s32()
                items = []
                for _ in range(max(n, 0)):
                    if entry["kind"] == 1:
                        items.append([r.value(), r.value()])
                    elif entry["kind"] == 4:
                        items.append([r.value(), r.f64()])
                    else:
                        items.append(r.value())
                entry["n"], entry["items"] = n, items
            out.append(entry)
        return out

    def buffers(self, r):
        out = []
        for _ in range(r.u32()):
            entry = {"index": r.s32()}
            size = r.u32()
            if size == ABSENT:
                entry["absent"] = True
            else:
                entry.update(size=size, type=r.u32(), alignment=r.u32(), position=r.u32(), offset=r.u32())
                entry["bytes"] = r.take(r.u32()).hex()
            out.append(entry)
        return out

    def set_element(self, r):
        return r.u32()

    def pixels(self, r):
        out = []
        for _ in range(r.u32()):
            texture = r.s32()
            if texture == -1:
                out.append({"absent": True})
                continue
            entry = {"texture": texture, "surface": r.s32(), "width": r.u32(), "height": r.u32()}
            entry["pixels"] = r.take(r.u32()).hex()
            out.append(entry)
        return out

    def batch(self, r):
        out = []
        for _ in range(r.u32()):
            command = r.u32()
            out.append([command, None if command == 19 else self.by_command(command, r)])
        return out

    def structure(self, r):
        out = {}
        if r.u32() != 0x5645525F:
            raise ValueError("no VER_")
        out["version"], out["os"] = r.u32(), r.u32()
        expect = [(0x434F4445, "code", self.code_section), (0x4F424A5F, "objects", self.object_section),
                  (0x53435254, "scripts", self.script_section), (0x46554E43, "functions", self.function_section),
                  (0x43434F44, "rooms", self.room_section), (0x544D4C4E, "timelines", self.timeline_section)]
        for tag, name, section in expect:
            raw = r.take(4)
            if raw != struct.pack(">I", tag)[::-1]:
                raise ValueError("section %s: tag bytes %s" % (name, raw.hex()))
            out[name] = section(r)
        return out

    def code_section(self, r):
        out = []
        for _ in range(r.u32()):
            entry = {"index": r.u32(), "name": r.text()}
            peek = struct.unpack_from("<I", r.data, r.at)[0]
            entry["bytes"] = r.block().hex() if peek != 0 else (r.u32(), "")[1]
            out.append(entry)
        return out

    def object_section(self, r):
        out = []
        for _ in range(r.u32()):
            entry = {k: r.u32() for k in ("index", "flags", "sprite", "mask", "depth", "parent")}
            entry["name"] = r.text()
            entry["events"] = [[{"subtype": r.u32(), "code": r.u32(), "id": r.u64(), "name": r.text()}
                                for _ in range(r.u32())] for _ in range(15)]
            out.append(entry)
        return out

    def script_section(self, r):
        out = []
        for _ in range(r.u32()):
            entry = {"code": r.s32()}
            if entry["code"] >= 0:
                entry["id"], entry["first"] = r.u64(), r.u64()
            entry["name"] = r.text()
            out.append(entry)
        return out

    def function_section(self, r):
        out = {"builtins": [r.text() for _ in range(r.u32())]}
        if not self.new:
            out["builtinVariables"] = [r.text() for _ in range(r.u32())]
        out["globals"] = [[r.s32(), r.text()] for _ in range(r.u32())]
        out["instance"] = [[r.s32(), r.text()] for _ in range(r.u32())]
        out["locals"] = [[r.text(), [[r.s32(), r.text()] for _ in range(r.u32())]] for _ in range(r.u32())]
        if not self.new:
            out["nameTable"] = r.u64()
            out["names"] = [r.text() for _ in range(r.u32())]
        return out

    def room_section(self, r):
        out = []
        for _ in range(r.u32()):
            entry = {"name": r.text(), "code": r.u32()}
            if entry["code"] != ABSENT:
                entry["id"] = r.u64()
            entry["instances"] = [{"code": r.u32(), "id": r.u64(), "name": r.text(), "instance": r.u32()}
                                  for _ in range(r.u32())]
            out.append(entry)
        return out

    def timeline_section(self, r):
        return [{"name": r.text(), "moments": [{"time": r.u32(), "code": r.u32(), "id": r.u64()}
                                                for _ in range(r.u32())]} for _ in range(r.u32())]

    def by_command(self, command, r):
        table = {1: self.frame_status, 7: self.instances, 8: self.script_objects, 10: self.watches,
                 11: self.debug_state, 12: self.arrays, 13: self.ds_contents, 15: lambda r: r.u32(),
                 16: self.buffers, 17: self.set_element, 18: self.pixels, 19: self.batch}
        return table[command](r) if command in table else None


# ----------------------------------------------------------- the wire ---

class Client:
    def __init__(self):
        self.sock = None
        self.decoder = Decoder(True, False)
        self.held = []
        self.udp = None

    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            part = self.sock.recv(n - len(data))
            if not part:
                raise ConnectionError("the server hung up after %d of %d bytes" % (len(data), n))
            data += part
        return data

    def connect(self, op):
        self.decoder = Decoder(op.get("new", True), op.get("gc", False))
        self.sock = socket.create_connection(("127.0.0.1", op["port"]), timeout=TIMEOUT)
        greeting = self.recv_exact(18)
        self.sock.sendall(struct.pack("<IIII", 0x5A17E3C4, 0x3C91A7F2, 16, 0))
        ack = self.recv_exact(12)
        answer = {"greeting": greeting.hex(), "ack": ack.hex()}
        token = op.get("token")
        if token is not None:
            data = token.encode()
            self.sock.sendall(struct.pack("<IIII", MAGIC, 44, 16 + len(data), 22) + data)
            answer["proof"] = self.read_reply().hex()
        return answer

    def open(self, op):
        self.sock = socket.create_connection(("127.0.0.1", op["port"]), timeout=TIMEOUT)
        return {"greeting": self.recv_exact(18).hex()}

    def read_reply(self):
        head = self.recv_exact(8)
        magic, length = struct.unpack("<II", head)
        if magic != MAGIC or length < 8:
            raise ValueError("reply header %s" % head.hex())
        return head + self.recv_exact(length - 8)

    def send(self, op):
        data = bytes.fromhex(op.get("data", ""))
        self.sock.sendall(struct.pack("<IIII", MAGIC, 44, 16 + len(data), op["cmd"]) + data)
        if not op.get("reply", True):
            return {}
        return {"reply": self.decode(op["cmd"], self.read_reply())}

    def decode(self, command, packet):
        r = Reader(packet)
        r.take(8)
        if command == 21:
            return {"hex": r.rest().hex()}
        if command == 2:
            if r.u32() != 2:
                raise ValueError("structure reply without command 2")
            return self.decoder.structure(r)
        answered = r.u32()
        if answered != command:
            raise ValueError("reply to command %d answers %d" % (command, answered))
        out = self.decoder.by_command(command, r)
        if r.at != len(r.data):
            raise ValueError("%d bytes left over" % (len(r.data) - r.at))
        return out

    def raw(self, op):
        self.sock.sendall(bytes.fromhex(op["hex"]))
        if not op.get("reply", False):
            return {}
        packet = self.read_reply()
        if "decode" in op:
            return {"reply": self.decode(op["decode"], packet)}
        return {"hex": packet.hex()}

    def closed(self):
        self.sock.settimeout(TIMEOUT)
        try:
            return {"closed": self.sock.recv(1) == b""}
        except (ConnectionError, OSError):
            return {"closed": True}

    def hold(self, op):
        count = op.get("count", 5)
        for base in range(20000, 60000, 97):
            sockets = []
            try:
                for port in range(base, base + count):
                    s = socket.socket()
                    sockets.append(s)
                    s.bind(("127.0.0.1", port))
                    s.listen(1)
            except OSError:
                for s in sockets:
                    s.close()
                continue
            self.held = sockets
            return {"base": base}
        raise OSError("no free run of ports")

    def udp_open(self):
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(("127.0.0.1", 0))
        self.udp.setblocking(False)
        return {"port": self.udp.getsockname()[1]}

    def pings(self):
        out = []
        while True:
            try:
                out.append(self.udp.recv(65536).hex())
            except BlockingIOError:
                return {"datagrams": out}

    def run(self, op):
        name = op["op"]
        if name == "connect":
            return self.connect(op)
        if name == "open":
            return self.open(op)
        if name == "send":
            return self.send(op)
        if name == "raw":
            return self.raw(op)
        if name == "rawreply":
            return {"hex": self.read_reply().hex()}
        if name == "closed":
            return self.closed()
        if name == "close":
            self.sock.close()
            return {}
        if name == "hold":
            return self.hold(op)
        if name == "udp":
            return self.udp_open()
        if name == "pings":
            return self.pings()
        raise ValueError("unknown op " + name)


def main():
    client = Client()
    for line in sys.stdin:
        op = json.loads(line)
        if op["op"] == "quit":
            break
        try:
            answer = client.run(op)
        except Exception as error:  # every failure is reported, never hangs
            answer = {"error": "%s: %s" % (type(error).__name__, error)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
