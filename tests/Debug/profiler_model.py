#!/usr/bin/python3
"""A model of the frame profiler, for the profiler tests.

    profiler_model.py INPUT.json

INPUT describes a run: the clock ("start", "step": read n gives start +
step * n), the profiler's settings ("enabled", "detail"), the names the
dump prints ("path", "platform", "builtins" by id, "codes" by code index
with "codeCount") and the calls the profiler saw, in order, each
[call, kind, id, reads] with the clock's read count before the call.
Prints JSON: {"dump": the dump file's text, "detail": the per-frame detail
words}. Single-precision averages, aggregation by key, "%-50s" lines.
"""

import json
import sys

import numpy as np

SECTIONS = [
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision",
    "HandleStep", "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists",
    "HandleAlarm", "HandleMouse", "HandleOther", "ParticleSystem_UpdateAll",
    "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process",
    "RoomSpeedSync", "DoAStep", "RoundTrip", "ProfileCode",
    "TickDebugger", "Start_Frame", "End_Frame",
]

U64 = (1 << 64) - 1
U32 = (1 << 32) - 1


def i32(n):
    n &= U32
    return n - (1 << 32) if n >= 1 << 31 else n


class Node:
    def __init__(self, key):
        self.key, self.calls, self.time = key, 0, 0
        self.first, self.next, self.frame = -1, -1, 0


class Model:
    def __init__(self, layout):
        self.start, self.step = layout["start"], layout["step"]
        self.enabled = layout["enabled"]
        self.detail_on = layout["detail"]
        self.reads = 0
        self.overhead = 0
        self.stack = []  # [node, start]
        self.nodes = [Node(0)]
        self.current = 0
        self.active = False
        self.frame_start = 0
        self.frames = 0
        self.frame_total = 0
        self.step_start = 0
        self.step_total = 0
        self.last_step = 0
        self.detail = []

    def read(self):
        self.reads += 1
        return self.start + self.step * self.reads

    def begin_frame(self):
        if not self.enabled:
            self.active = False
            self.frame_start = 0
            return
        self.active = True
        self.overhead = 0
        self.stack = []
        self.current = 0
        self.frame_start = self.read()

    def end_frame(self):
        if not self.active:
            return
        self.frames += 1
        frame_time = (self.read() - self.frame_start - self.overhead) & U64
        self.frame_total += frame_time
        if self.detail_on:
            self.detail += [i32(frame_time), i32(self.last_step), len(self.nodes)]
            if len(self.nodes) > 1:
                for node in self.nodes:
                    self.detail += [(node.key & 0x0FFFFFFF) + (node.key >> 28) * 100000, i32(node.frame),
                                    i32((node.next << 16) | (node.first & 0xFFFF))]
                    node.frame = 0

    def child(self, key):
        last = -1
        i = self.nodes[self.current].first
        while i >= 0:
            if self.nodes[i].key == key:
                return i
            last, i = i, self.nodes[i].next
        self.nodes.append(Node(key))
        added = len(self.nodes) - 1
        if last < 0:
            self.nodes[self.current].first = added
        else:
            self.nodes[last].next = added
        return added

    def push(self, kind, ident):
        t0 = self.read()
        node = self.child(((kind & 15) << 28) | (ident & 0x0FFFFFFF))
        self.current = node
        t1 = self.read()
        self.overhead += t1 - t0
        self.stack.append([node, t1 - self.overhead])

    def pop(self):
        t = self.read()
        if not self.stack:
            return
        node, start = self.stack.pop()
        elapsed = (t - self.overhead - start) & U32
        n = self.nodes[node]
        n.calls += 1
        n.time += elapsed
        n.frame += elapsed
        self.current = self.stack[-1][0] if self.stack else 0

    def begin_step(self):
        self.step_start = (self.read() - self.overhead) & U64
        self.last_step = 0

    def end_step(self):
        self.pop()
        self.last_step = (self.read() - (self.overhead + self.step_start)) & U64
        self.step_total += self.last_step

    def run(self, events):
        calls = [lambda k, i: self.begin_frame(), lambda k, i: self.end_frame(),
                 lambda k, i: self.begin_step(), lambda k, i: self.end_step(),
                 self.push, lambda k, i: self.pop()]
        for call, kind, ident, reads in events:
            self.reads = reads
            calls[call](kind, ident)


def name_of(key, layout):
    kind, ident = key >> 28, key & 0x0FFFFFFF
    if kind == 0 and ident < len(layout["builtins"]):
        return layout["builtins"][ident]
    if kind == 1 and ident < layout["codeCount"] and str(ident) in layout["codes"]:
        return layout["codes"][str(ident)]
    if kind == 6 and ident < len(SECTIONS):
        return "[" + SECTIONS[ident] + "]"
    return "<?>"


def dump(model, layout):
    f32 = np.float32
    per_frame = f32(1.0) / f32(model.frames) if model.frames > 0 else f32(0.0)
    milli = f32(0.001)
    lines = ["%s (%s)\n" % (layout["path"], layout["platform"]),
             "%-30s %d" % ("Frame Count:", model.frames),
             "%-30s %d" % ("Frame total ms:", i32(model.frame_total // 1000)),
             "%-30s %.2f" % ("Average frame time(ms):", float(f32(model.frame_total) * per_frame * milli)),
             "%-30s %.2f" % ("Average step time(ms):", float(f32(model.step_total) * per_frame * milli)),
             "",
             "%-50s %-12s %-12s %s" % ("CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME")]
    totals = {}
    for node in model.nodes[1:]:
        calls, time = totals.get(node.key, (0, 0))
        totals[node.key] = (calls + node.calls, time + node.time)
    for key, (calls, time) in sorted(totals.items(), key=lambda item: -item[1][1]):
        per_call = f32(time) / f32(calls) * milli if calls > 0 else f32(0.0)
        lines.append("%-50s %-12.3f %-12.3f %.3f" % (name_of(key, layout), float(f32(time) * milli * per_frame),
                                                     float(per_call), float(f32(calls) * per_frame)))
    return "".join(line[:1021] + "\n" for line in lines)


def main():
    with open(sys.argv[1]) as file:
        layout = json.load(file)
    model = Model(layout)
    model.run(layout["events"])
    print(json.dumps({"dump": dump(model, layout), "detail": model.detail}))


if __name__ == "__main__":
    sys.exit(main())
