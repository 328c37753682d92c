# What skeleton data a skeleton JSON text holds, read with Python's json and
# the format's key tables: every definition with its defaults, every
# attachment with its vertices, and every animation's timelines in the
# order and with the frames, curves and per-frame tables the reader makes.
# Reals are float32, as the reader stores them.
#
# Input (the file named by argv[1]): the skeleton JSON text.
# Output, one line each (texts are single words, "-" for none):
#   skeleton HASH VERSION width height
#   bone NAME index PARENT length x y rotation scaleX scaleY shearX shearY inheritRotation inheritScale
#   slot NAME index BONE r g b a ATTACHMENT blend
#   ik NAME TARGET bend mix BONES...
#   transform NAME TARGET rotation x y scaleX scaleY shearY rotateMix translateMix scaleMix shearMix BONES...
#   path NAME TARGET positionMode spacingMode rotateMode rotation position spacing rotateMix translateMix BONES...
#   skin NAME isDefault
#   attachment SKIN slotIndex KEY NAME type ... (below)
#   event NAME int float STRING
#   animation NAME duration timelineCount
#   timeline ANIMATION index type target framesCount frames... (then the kind's own tables)
import json
import sys

import numpy as np

f32 = np.float32
ONE, THREE = f32(1), f32(3)
CURVE_ENTRIES = 19
TYPES = ["region", "boundingbox", "mesh", "linkedmesh", "path"]


def word(v):
    if v is None:
        return "-"
    if isinstance(v, str):
        return v
    if isinstance(v, (bool, int, np.integer)):
        return str(int(v))
    assert isinstance(v, np.float32), type(v)
    return repr(float(v))


def flat(values):
    for v in values:
        if isinstance(v, list):
            yield from flat(v)
        else:
            yield word(v)


def emit(*values):
    print(" ".join(flat(values)))


def num(obj, key, default):
    value = obj.get(key, default) if isinstance(obj, dict) else default
    return f32(1 if value else 0) if isinstance(value, bool) else f32(value)


def integer(obj, key, default):
    value = obj.get(key, default)
    return int(value)


def color(text):
    if not isinstance(text, str) or len(text) != 8:
        return [f32(-1)] * 4
    return [f32(int(text[i:i + 2], 16)) * f32(0.003921569) for i in range(0, 8, 2)]


def mode(value, names):
    return names.index(value) if value in names else 0


def bezier(cx1, cy1, cx2, cy2):
    tmp1x, tmp1y = f32(-2) * cx1 + cx2, f32(-2) * cy1 + cy2
    tmp2x, tmp2y = THREE * (cx1 - cx2) + ONE, THREE * (cy1 - cy2) + ONE
    dfx = cx1 * f32(0.3) + tmp1x * f32(0.03) + tmp2x * f32(0.001)
    dfy = cy1 * f32(0.3) + tmp1y * f32(0.03) + tmp2y * f32(0.001)
    ddfx, ddfy = tmp1x * f32(0.06) + tmp2x * f32(0.006), tmp1y * f32(0.06) + tmp2y * f32(0.006)
    dddfx, dddfy = tmp2x * f32(0.006), tmp2y * f32(0.006)
    out, x, y = [f32(2)], dfx, dfy
    for _ in range(9):
        out += [x, y]
        dfx = dfx + ddfx
        ddfx = ddfx + dddfx
        x = x + dfx
        dfy = dfy + ddfy
        ddfy = ddfy + dddfy
        y = y + dfy
    return out


def curves(frames):
    out = []
    for frame in frames[:-1]:
        curve = frame.get("curve")
        if curve == "stepped":
            out += [ONE] + [f32(0)] * 18
        elif isinstance(curve, list):
            out += bezier(*[f32(c) for c in curve[:4]])
        else:
            out += [f32(0)] * CURVE_ENTRIES
    return out


class Reader:
    def __init__(self, doc):
        self.doc = doc
        self.bones = [b["name"] for b in doc["bones"]]
        self.slots = [s["name"] for s in doc.get("slots", [])]
        self.attachments = {}

    def index(self, table, name):
        return table.index(name) if name in table else -1

    def skeleton(self):
        s = self.doc.get("skeleton")
        if s is not None:
            emit("skeleton", s["hash"], s["version"], num(s, "width", 0), num(s, "height", 0))
        for i, b in enumerate(self.doc["bones"]):
            emit("bone", b["name"], i, b.get("parent"), [num(b, k, 0) for k in ("length", "x", "y", "rotation")],
                 num(b, "scaleX", 1), num(b, "scaleY", 1), num(b, "shearX", 0), num(b, "shearY", 0),
                 integer(b, "inheritRotation", 1), integer(b, "inheritScale", 1))
        for i, s in enumerate(self.doc.get("slots", [])):
            rgba = color(s["color"]) if "color" in s else [ONE] * 4
            emit("slot", s["name"], i, s["bone"], rgba, s.get("attachment"),
                 mode(s.get("blend"), ["normal", "additive", "multiply", "screen"]))
        for c in self.doc.get("ik", []):
            emit("ik", c["name"], c["target"], 1 if c.get("bendPositive", 1) else -1, num(c, "mix", 1), c["bones"])
        for c in self.doc.get("transform", []):
            emit("transform", c["name"], c["target"],
                 [num(c, k, 0) for k in ("rotation", "x", "y", "scaleX", "scaleY", "shearY")],
                 [num(c, k, 1) for k in ("rotateMix", "translateMix", "scaleMix", "shearMix")], c["bones"])
        for c in self.doc.get("path", []):
            emit("path", c["name"], c["target"], mode(c.get("positionMode", "percent"), ["fixed", "percent"]),
                 mode(c.get("spacingMode", "length"), ["length", "fixed", "percent"]),
                 mode(c.get("rotateMode", "tangent"), ["tangent", "chain", "chainScale"]),
                 [num(c, k, 0) for k in ("rotation", "position", "spacing")],
                 num(c, "rotateMix", 1), num(c, "translateMix", 1), c["bones"])

    def vertices(self, att, length):
        values = att["vertices"]
        if len(values) == length:
            return [], [f32(v) for v in values]
        bones, vertices, i = [], [], 0
        while i < len(values):
            n = int(values[i])
            bones.append(n)
            i += 1
            for _ in range(n):
                bones.append(int(values[i]))
                vertices += [f32(values[i + 1]), f32(values[i + 2]), f32(values[i + 3])]
                i += 4
        return bones, vertices

    def skins(self):
        linked = []
        for skin_name, skin in self.doc.get("skins", {}).items():
            emit("skin", skin_name, 1 if skin_name == "default" else 0)
            for slot_name, entries in skin.items():
                slot = self.index(self.slots, slot_name)
                for key, att in entries.items():
                    self.attachment(skin_name, slot, key, att, linked)
        for skin_name, slot, key, att in linked:
            parent = self.attachments[(att.get("skin", "default"), slot, att["parent"])]
            record = dict(parent)
            record.update(name=att.get("name", key), path=att.get("path", att.get("name", key)),
                          color=att.get("color"), inheritDeform=integer(att, "deform", 1), parent=att["parent"])
            self.attachments[(skin_name, slot, key)] = record
        for (skin_name, slot, key), record in self.attachments.items():
            self.print_attachment(skin_name, slot, key, record)

    def attachment(self, skin_name, slot, key, att, linked):
        kind = att.get("type", "region")
        record = dict(att, name=att.get("name", key), type=kind)
        record["path"] = att.get("path", record["name"])
        self.attachments[(skin_name, slot, key)] = record
        if kind in ("boundingbox", "path"):
            record["length"] = 2 * int(att.get("vertexCount", 0))
            record["bones"], record["vertexTable"] = self.vertices(att, record["length"])
        elif kind in ("mesh", "linkedmesh"):
            if "parent" in att:
                linked.append((skin_name, slot, key, att))
                return
            record["length"] = len(att["uvs"])
            record["bones"], record["vertexTable"] = self.vertices(att, record["length"])

    def print_attachment(self, skin_name, slot, key, r):
        # A linked mesh is made as a mesh whatever its type says.
        kind = 2 if r["type"] in ("mesh", "linkedmesh") else TYPES.index(r["type"])
        head = ["attachment", skin_name, slot, key, r["name"], kind]
        rgba = color(r["color"]) if r.get("color") is not None else [ONE] * 4
        if r["type"] == "region":
            emit(head, r["path"], [num(r, k, 0) for k in ("x", "y")], num(r, "scaleX", 1), num(r, "scaleY", 1),
                 num(r, "rotation", 0), num(r, "width", 32), num(r, "height", 32), rgba)
            return
        table = [r["length"], len(r["bones"]), len(r["vertexTable"])] + r["bones"] + r["vertexTable"]
        if r["type"] == "boundingbox":
            emit(head, table)
        elif r["type"] == "path":
            lengths = [f32(v) for v in r["lengths"]]
            lengths += [f32(0)] * (r["length"] // 6 - len(lengths))
            emit(head, integer(r, "closed", 0), integer(r, "constantSpeed", 1), table, len(lengths), lengths)
        else:
            width, height = num(r, "width", 32), num(r, "height", 32)
            emit(head, r["path"], rgba, width, height, integer(r, "hull", 0), r.get("inheritDeform", 0), r.get("parent"),
                 table, len(r["triangles"]), r["triangles"], [f32(v) for v in r["uvs"]], len(r.get("edges", [])),
                 r.get("edges", []))

    def events(self):
        for name, e in self.doc.get("events", {}).items():
            emit("event", name, integer(e, "int", 0), num(e, "float", 0), e.get("string"))

    def animations(self):
        for name, a in self.doc.get("animations", {}).items():
            self.timelines = []
            self.slot_timelines(a)
            self.bone_timelines(a)
            self.constraint_timelines(a)
            self.deform_timelines(a)
            self.order_and_event_timelines(a)
            duration = max([t[-1] for t in self.timelines] + [f32(0)])
            emit("animation", name, duration, len(self.timelines))
            for i, t in enumerate(self.timelines):
                emit("timeline", name, i, t[:-1])

    def add(self, kind, target, frames, values, extra=None, curve=True):
        table = []
        for frame in frames:
            table += [num(frame, "time", 0)] + values(frame)
        step = len(table) // len(frames)
        self.timelines.append([kind, target, len(table), table, curves(frames) if curve else [], extra or [],
                               table[len(table) - step]])

    def slot_timelines(self, a):
        for slot, timelines in a.get("slots", {}).items():
            for kind, frames in timelines.items():
                if not frames:
                    continue
                if kind == "color":
                    self.add(4, self.index(self.slots, slot), frames, lambda f: color(f["color"]))
                else:
                    self.add(5, self.index(self.slots, slot), frames, lambda f: [], [f["name"] for f in frames], False)

    def bone_timelines(self, a):
        kinds = {"scale": 0, "rotate": 1, "translate": 2, "shear": 3}
        for bone, timelines in a.get("bones", {}).items():
            for kind, frames in timelines.items():
                if not frames:
                    continue
                if kind == "rotate":
                    values = lambda f: [num(f, "angle", 0)]  # noqa: E731
                else:
                    values = lambda f: [num(f, "x", 0), num(f, "y", 0)]  # noqa: E731
                self.add(kinds[kind], self.index(self.bones, bone), frames, values)

    def constraint_timelines(self, a):
        def index_of(key, name):
            return next((i for i, c in enumerate(self.doc.get(key, [])) if c["name"] == name), 0)

        for name, frames in a.get("ik", {}).items():
            if frames:
                self.add(9, index_of("ik", name), frames,
                         lambda f: [num(f, "mix", 1), ONE if f.get("bendPositive", 1) else f32(-1)])
        for name, frames in a.get("transform", {}).items():
            if frames:
                self.add(10, index_of("transform", name), frames,
                         lambda f: [num(f, k, 1) for k in ("rotateMix", "translateMix", "scaleMix", "shearMix")])
        for name, timelines in a.get("paths", {}).items():
            for kind, frames in timelines.items():
                if not frames or kind not in ("position", "spacing", "mix"):
                    continue
                if kind == "mix":
                    values = lambda f: [num(f, "rotateMix", 1), num(f, "translateMix", 1)]  # noqa: E731
                else:
                    values = lambda f, k=kind: [num(f, k, 0)]  # noqa: E731
                self.add({"position": 11, "spacing": 12, "mix": 13}[kind], index_of("path", name), frames, values)

    def deform_timelines(self, a):
        for skin, slots in a.get("deform", {}).items():
            for slot_name, entries in slots.items():
                slot = self.index(self.slots, slot_name)
                for key, frames in entries.items():
                    if not frames:
                        continue
                    att = self.attachments[(skin, slot, key)]
                    weighted = bool(att["bones"])
                    size = len(att["vertexTable"]) // 3 * 2 if weighted else len(att["vertexTable"])
                    tables = []
                    for f in frames:
                        values = [f32(0)] * size
                        for i, v in enumerate(f.get("vertices", [])):
                            values[int(f.get("offset", 0)) + i] = f32(v)
                        if not weighted:
                            values = [v + own for v, own in zip(values, att["vertexTable"])]
                        tables += values
                    self.add(8, slot, frames, lambda f: [], [att["name"], size] + tables)

    def order_and_event_timelines(self, a):
        frames = a.get("drawOrder", [])
        if frames:
            orders = []
            for f in frames:
                orders.append(self.draw_order(f) if "offsets" in f else "-")
            self.add(7, 0, frames, lambda f: [], [len(self.slots)] + orders, False)
        frames = a.get("events", [])
        if frames:
            events = []
            for f in frames:
                d = self.doc["events"][f["name"]]
                events += [f["name"], integer(f, "int", d.get("int", 0)), num(f, "float", d.get("float", 0)),
                           f.get("string", d.get("string"))]
            self.add(6, 0, frames, lambda f: [], events, False)

    def draw_order(self, frame):
        count = len(self.slots)
        order, unchanged, original = [-1] * count, [], 0
        for offset in frame["offsets"]:
            index = self.slots.index(offset["slot"])
            unchanged += range(original, index)
            order[index + int(offset.get("offset", 0))] = index
            original = index + 1
        unchanged += range(original, count)
        for i in range(count - 1, -1, -1):
            if order[i] == -1:
                order[i] = unchanged.pop()
        return "".join(f"{v}," for v in order)


def main():
    with open(sys.argv[1], "rb") as source:
        reader = Reader(json.load(source))
    reader.skeleton()
    reader.skins()
    reader.events()
    reader.animations()


main()
