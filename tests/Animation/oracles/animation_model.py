# A float32 model of animating a skeleton, read from the skeleton JSON that
# the tests' writer wrote: the animations as the reader builds them, their
# timelines applied over a pose, the animation state with its mixing and
# notifications, and the IK, transform and path constraints run in the
# update cache's order. Every operation is a numpy float32 operation in the
# order the runtime's formulas give; emit refuses a value that is not
# float32, so a silent promotion to double cannot hide a difference.
#
# Input (the file named by argv[1]): one JSON object with
#   "oracles"   this folder, for skeleton_model's bone transforms
#   "skeleton"  the written skeleton JSON
#   "cache"     the update cache as "bone:NAME", "ik:NAME", "path:NAME" and
#               "transform:NAME" steps
#   "ops"       commands run in order, each an object with "op":
#     setup                         bones, constraints and slots to the setup pose
#     apply animation last time loop alpha   one animation mixed over the pose
#     world                         the update cache run
#     mix from to duration; defaultMix value          the state's mix durations
#     set track animation loop; add track animation loop delay; clear track
#     update delta; stateApply; timeScale track value (the current entry's)
#     replaceOnEvent event animation  the state listener sets that animation,
#                                   looping, on the track of such an event
#     print; tracks
# Output, one line each (names are single words, "-" for none):
#   pose BONE x y rotation scaleX scaleY shearX shearY
#   bone BONE a b c d worldX worldY
#   slot SLOT r g b a ATTACHMENT
#   deform SLOT count values...
#   order SLOTINDEX...
#   ik NAME mix bendDirection; transform NAME 4 mixes; path NAME position spacing rotateMix translateMix
#   fired EVENT time int float STRING     (apply)
#   log TRACK TYPE EVENT COUNT             (state listener; 0 start, 1 end, 2 complete, 3 event)
#   track INDEX ANIMATION time lastTime mixTime mixDuration PREVIOUS
import json
import sys

import numpy as np

f32 = np.float32
# Solutions that meet no real number give NaN on both sides, as they should.
np.seterr(all="ignore")
ZERO, ONE, TWO, THREE, HALF = f32(0), f32(1), f32(2), f32(3), f32(0.5)
DEG_RAD = f32(0.017453292)
RAD_DEG = f32(57.2957763671875)
PI, TWO_PI = f32(3.1415927), f32(6.2831855)
CURVE_ENTRIES = 19

with open(sys.argv[1], "rb") as source:
    SETUP = json.load(source)
sys.path.insert(0, SETUP["oracles"])
import skeleton_model as sm  # noqa: E402


def emit(kind, name, values):
    out = [kind, str(name)]
    for v in values:
        if isinstance(v, str):
            out.append(v)
        elif isinstance(v, (int, np.integer)) and not isinstance(v, bool):
            out.append(str(int(v)))
        else:
            assert isinstance(v, np.float32), (kind, name, type(v))
            out.append(repr(float(v)))
    print(" ".join(out))


def num(obj, key, default):
    value = obj.get(key, default) if isinstance(obj, dict) else default
    if isinstance(value, bool):
        return f32(1 if value else 0)
    return f32(value)


def read_color(text):
    if not isinstance(text, str) or len(text) != 8:
        return [f32(-1)] * 4
    return [f32(int(text[i:i + 2], 16)) * f32(0.003921569) for i in range(0, 8, 2)]


# ------------------------------------------------------------- curves ---

def bezier_samples(cx1, cy1, cx2, cy2):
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


def read_curves(frames):
    curves = []
    for frame in frames[:-1]:
        curve = frame.get("curve")
        if curve == "stepped":
            curves += [ONE] + [ZERO] * 18
        elif isinstance(curve, list):
            curves += bezier_samples(*[f32(c) for c in curve[:4]])
        else:
            curves += [ZERO] * CURVE_ENTRIES
    return curves


def curve_percent(curves, interval, percent):
    percent = ZERO if percent < ZERO else (ONE if percent > ONE else percent)
    c = curves[interval * CURVE_ENTRIES:(interval + 1) * CURVE_ENTRIES]
    if c[0] == ZERO:
        return percent
    if c[0] == ONE:
        return ZERO
    px = py = ZERO
    for i in range(1, CURVE_ENTRIES, 2):
        x = c[i]
        if x >= percent:
            return py + (c[i + 1] - py) * (percent - px) / (x - px)
        px, py = x, c[i + 1]
    return py + (ONE - py) * (percent - px) / (ONE - px)


def search(frames, target, step):
    low, high = 0, len(frames) // step - 2
    if high == 0:
        return step
    current = high >> 1
    while True:
        if frames[(current + 1) * step] <= target:
            low = current + 1
        else:
            high = current
        if low == high:
            return (low + 1) * step
        current = (low + high) >> 1


def interval_percent(t, frame, step, time):
    frame_time = t.frames[frame]
    linear = (frame_time - time) / (t.frames[frame - step] - frame_time) + ONE
    return curve_percent(t.curves, frame // step - 1, linear)


def sample(t, time):
    step, frames = t.step, t.frames
    last = len(frames) - step
    if time >= frames[last]:
        return frames[last + 1:last + step]
    frame = search(frames, time, step)
    percent = interval_percent(t, frame, step, time)
    return [frames[frame - step + i] + (frames[frame + i] - frames[frame - step + i]) * percent
            for i in range(1, step)]


def frame_at_or_before(frames, time):
    if time < frames[0]:
        return -1
    if time >= frames[-1]:
        return len(frames) - 1
    return search(frames, time, 1) - 1


def wrap_degrees(r):
    if abs(r) > f32(3600):
        r = np.fmod(r, f32(360))
    while r > f32(180):
        r = r - f32(360)
    while r < f32(-180):
        r = r + f32(360)
    return r


def wrap_radians(r):
    if r > PI:
        return r - TWO_PI
    if r < -PI:
        return r + TWO_PI
    return r


def wrap_once(r):
    if r > f32(180):
        return r - f32(360)
    if r < f32(-180):
        return r + f32(360)
    return r


# ---------------------------------------------------------- skeleton ---

class Slot:
    def __init__(self, data, index, bone):
        self.data, self.index, self.bone, self.name = data, index, bone, data["name"]
        self.color = [ONE] * 4
        self.attachment = None
        self.deform = []


class Skeleton:
    def __init__(self, doc):
        self.doc = doc
        self.bones, self.by_name = [], {}
        for data in doc["bones"]:
            bone = sm.Bone(data, self.by_name.get(data.get("parent")))
            bone.length = num(data, "length", 0)
            bone.setup = list(bone.local)
            self.by_name.setdefault(bone.name, bone)
            self.bones.append(bone)
        self.bone_index = {b.name: i for i, b in reversed(list(enumerate(self.bones)))}
        self.slots = [Slot(s, i, self.by_name[s["bone"]]) for i, s in enumerate(doc.get("slots", []))]
        self.slot_index = {s.name: s.index for s in reversed(self.slots)}
        self.skins = doc.get("skins", {})
        self.resolve_linked_meshes()
        self.ik = [dict(d) for d in doc.get("ik", [])]
        self.transform = [dict(d) for d in doc.get("transform", [])]
        self.path = [dict(d) for d in doc.get("path", [])]
        self.events = doc.get("events", {})
        self.animations = {name: Animation(name, a, self) for name, a in doc.get("animations", {}).items()}
        self.x = self.y = ZERO
        self.set_to_setup()

    def resolve_linked_meshes(self):
        for skin in self.skins.values():
            for slot_name, entries in skin.items():
                for key, att in entries.items():
                    att["_key"] = key
                    if att.get("type") in ("mesh", "linkedmesh") and "parent" in att:
                        parent_skin = self.skins[att.get("skin", "default")]
                        att["_parent"] = parent_skin[slot_name][att["parent"]]

    def attachment(self, slot_index, key):
        skin = self.skins.get("default", {})
        return skin.get(self.slots[slot_index].name, {}).get(key)

    def set_to_setup(self):
        for bone in self.bones:
            bone.local = list(bone.setup)
        for ik in self.ik:
            ik["_mix"], ik["_bend"] = num(ik, "mix", 1), 1 if ik.get("bendPositive", True) else -1
        for t in self.transform:
            t["_mixes"] = [num(t, k, 1) for k in ("rotateMix", "translateMix", "scaleMix", "shearMix")]
        for p in self.path:
            p["_position"], p["_spacing"] = path_setup_position(p), path_setup_spacing(p)
            p["_rotateMix"], p["_translateMix"] = num(p, "rotateMix", 1), num(p, "translateMix", 1)
        self.draw_order = list(range(len(self.slots)))
        for slot in self.slots:
            slot.color = read_color(slot.data["color"]) if "color" in slot.data else [ONE] * 4
            # The setup attachment is set afresh, which drops deform values.
            name = slot.data.get("attachment")
            if name:
                slot.attachment = None
                found = self.attachment(slot.index, name)
                if found is not None:
                    self.set_attachment(slot, found)
            else:
                self.set_attachment(slot, None)

    @staticmethod
    def set_attachment(slot, attachment):
        if attachment is slot.attachment:
            return
        slot.attachment = attachment
        slot.deform = []


def path_setup_position(p):
    return num(p, "position", 0)


def path_setup_spacing(p):
    return num(p, "spacing", 0)


def attachment_name(att):
    return att.get("name", att["_key"]) if att is not None else "-"


# --------------------------------------------------------- timelines ---

class Timeline:
    def __init__(self, kind, step, index, frames_json, values, curves=True):
        self.kind, self.step, self.index = kind, step, index
        self.frames = []
        for frame in frames_json:
            self.frames += [num(frame, "time", 0)] + values(frame)
        self.curves = read_curves(frames_json) if curves else []

    def last_time(self):
        return self.frames[len(self.frames) - self.step]


def vertex_count_of(att):
    return 2 * int(att["vertexCount"]) if att["type"] in ("boundingbox", "path") else len(att["uvs"])


def own_vertices(att):
    source = att.get("_parent", att)
    return source["vertices"], vertex_count_of(source)


def deform_size(att):
    values, length = own_vertices(att)
    if len(values) == length:
        return length, [f32(v) for v in values]
    groups, i = 0, 0
    while i < len(values):
        n = int(values[i])
        groups += n
        i += 1 + 4 * n
    return groups * 2, None


def deform_frame(frame, size, plain):
    out = [ZERO] * size
    offset = int(frame.get("offset", 0))
    for i, v in enumerate(frame.get("vertices", [])):
        out[offset + i] = f32(v)
    if plain is not None:
        out = [o + p for o, p in zip(out, plain)]
    return out


def draw_order_frame(frame, skeleton):
    count = len(skeleton.slots)
    if "offsets" not in frame:
        return None
    order, unchanged, original = [-1] * count, [], 0
    for offset in frame["offsets"]:
        index = skeleton.slot_index[offset["slot"]]
        while original < index:
            unchanged.append(original)
            original += 1
        order[index + int(offset.get("offset", 0))] = original
        original += 1
    unchanged += range(original, count)
    for i in range(count - 1, -1, -1):
        if order[i] == -1:
            order[i] = unchanged.pop()
    return order


class Animation:
    def __init__(self, name, a, skeleton):
        self.name, self.timelines = name, []
        self.read_slots(a, skeleton)
        self.read_bones(a, skeleton)
        self.read_constraints(a, skeleton)
        self.read_deform(a, skeleton)
        self.read_draw_order_and_events(a, skeleton)
        self.duration = ZERO
        for t in self.timelines:
            self.duration = max(self.duration, t.last_time())

    def add(self, t):
        self.timelines.append(t)

    def read_slots(self, a, skeleton):
        for slot_name, timelines in a.get("slots", {}).items():
            index = skeleton.slot_index[slot_name]
            for name, frames in timelines.items():
                if not frames:
                    continue
                if name == "color":
                    self.add(Timeline("color", 5, index, frames, lambda f: read_color(f["color"])))
                else:
                    t = Timeline("attachment", 1, index, frames, lambda f: [], curves=False)
                    t.names = [f["name"] for f in frames]
                    self.add(t)

    def read_bones(self, a, skeleton):
        for bone_name, timelines in a.get("bones", {}).items():
            index = skeleton.bone_index[bone_name]
            for name, frames in timelines.items():
                if not frames:
                    continue
                if name == "rotate":
                    self.add(Timeline("rotate", 2, index, frames, lambda f: [num(f, "angle", 0)]))
                else:
                    self.add(Timeline(name, 3, index, frames, lambda f: [num(f, "x", 0), num(f, "y", 0)]))

    def read_constraints(self, a, skeleton):
        def index_of(table, name):
            return next((i for i, d in enumerate(table) if d["name"] == name), 0)

        for name, frames in a.get("ik", {}).items():
            if frames:
                self.add(Timeline("ik", 3, index_of(skeleton.ik, name), frames, lambda f: [
                    num(f, "mix", 1), ONE if f.get("bendPositive", True) else f32(-1)]))
        for name, frames in a.get("transform", {}).items():
            if frames:
                self.add(Timeline("transform", 5, index_of(skeleton.transform, name), frames, lambda f: [
                    num(f, k, 1) for k in ("rotateMix", "translateMix", "scaleMix", "shearMix")]))
        for name, timelines in a.get("paths", {}).items():
            index = index_of(skeleton.path, name)
            for kind, frames in timelines.items():
                if not frames or kind not in ("position", "spacing", "mix"):
                    continue
                if kind == "mix":
                    values = lambda f: [num(f, "rotateMix", 1), num(f, "translateMix", 1)]  # noqa: E731
                else:
                    values = lambda f, k=kind: [num(f, k, 0)]  # noqa: E731
                self.add(Timeline(kind, 3 if kind == "mix" else 2, index, frames, values))

    def read_deform(self, a, skeleton):
        for skin_name, slots in a.get("deform", {}).items():
            for slot_name, entries in slots.items():
                index = skeleton.slot_index[slot_name]
                for key, frames in entries.items():
                    if not frames:
                        continue
                    att = skeleton.skins[skin_name][slot_name][key]
                    size, plain = deform_size(att)
                    t = Timeline("deform", 1, index, frames, lambda f: [])
                    t.attachment, t.size = att, size
                    t.vertices = [deform_frame(f, size, plain) for f in frames]
                    self.add(t)

    def read_draw_order_and_events(self, a, skeleton):
        frames = a.get("drawOrder", [])
        if frames:
            t = Timeline("drawOrder", 1, 0, frames, lambda f: [], curves=False)
            t.orders = [draw_order_frame(f, skeleton) for f in frames]
            self.add(t)
        frames = a.get("events", [])
        if frames:
            t = Timeline("events", 1, 0, frames, lambda f: [], curves=False)
            t.events = []
            for f in frames:
                d = skeleton.events[f["name"]]
                t.events.append((f["name"], num(f, "time", 0), int(f.get("int", d.get("int", 0))),
                                 num(f, "float", d.get("float", 0)), f.get("string", d.get("string", "-"))))
            self.add(t)

    def mix(self, skeleton, last, time, loop, fired, alpha):
        if loop and self.duration != ZERO:
            time = np.fmod(time, self.duration)
            if last > ZERO:
                last = np.fmod(last, self.duration)
        for t in self.timelines:
            APPLY[t.kind](t, skeleton, last, time, fired, alpha)


def apply_rotate(t, s, last, time, fired, alpha):
    if time < t.frames[0]:
        return
    bone = s.bones[t.index]
    setup, frames = bone.setup[2], t.frames
    if time >= frames[-2]:
        r = wrap_degrees(frames[-1] + setup - bone.local[2])
        bone.local[2] = bone.local[2] + r * alpha
        return
    frame = search(frames, time, 2)
    previous = frames[frame - 1]
    percent = interval_percent(t, frame, 2, time)
    r = wrap_degrees(frames[frame + 1] - previous)
    r = wrap_degrees(previous + r * percent + setup - bone.local[2])
    bone.local[2] = bone.local[2] + r * alpha


def apply_pair(fields, factor):
    def apply(t, s, last, time, fired, alpha):
        if time < t.frames[0]:
            return
        bone = s.bones[t.index]
        v = sample(t, time)
        for field, value in zip(fields, v):
            target = bone.setup[field] * value if factor else bone.setup[field] + value
            bone.local[field] = bone.local[field] + (target - bone.local[field]) * alpha
    return apply


def apply_color(t, s, last, time, fired, alpha):
    if time < t.frames[0]:
        return
    slot = s.slots[t.index]
    v = sample(t, time)
    slot.color = [v[i] if alpha >= ONE else c + (v[i] - c) * alpha for i, c in enumerate(slot.color)]


def apply_attachment(t, s, last, time, fired, alpha):
    frame = frame_at_or_before(t.frames, time)
    if frame < 0:
        return
    name = t.names[frame]
    s.set_attachment(s.slots[t.index], s.attachment(t.index, name) if name is not None else None)


def apply_ik(t, s, last, time, fired, alpha):
    if time < t.frames[0]:
        return
    ik = s.ik[t.index]
    v = sample(t, time)
    ik["_mix"] = ik["_mix"] + (v[0] - ik["_mix"]) * alpha
    last_frame = len(t.frames) - 3
    frame = last_frame if time >= t.frames[last_frame] else search(t.frames, time, 3) - 3
    ik["_bend"] = int(t.frames[frame + 2])


def apply_transform(t, s, last, time, fired, alpha):
    if time < t.frames[0]:
        return
    c = s.transform[t.index]
    v = sample(t, time)
    c["_mixes"] = [m + (v[i] - m) * alpha for i, m in enumerate(c["_mixes"])]


def apply_path_value(keys):
    def apply(t, s, last, time, fired, alpha):
        if time < t.frames[0]:
            return
        c = s.path[t.index]
        for key, value in zip(keys, sample(t, time)):
            c[key] = c[key] + (value - c[key]) * alpha
    return apply


def deforms(slot, att):
    shown = slot.attachment
    if shown is att:
        return True
    return shown is not None and shown.get("_parent") is att and bool(shown.get("deform", True))


def apply_deform(t, s, last, time, fired, alpha):
    slot = s.slots[t.index]
    if time < t.frames[0] or not deforms(slot, t.attachment):
        return
    if len(slot.deform) != t.size:
        alpha = ONE
        slot.deform = [ZERO] * t.size
    if time >= t.frames[-1]:
        values = t.vertices[-1]
    else:
        frame = search(t.frames, time, 1)
        percent = interval_percent(t, frame, 1, time)
        prev, nxt = t.vertices[frame - 1], t.vertices[frame]
        values = [p + (n - p) * percent for p, n in zip(prev, nxt)]
    slot.deform = [d + (v - d) * alpha if alpha < ONE else v for d, v in zip(slot.deform, values)]


def apply_draw_order(t, s, last, time, fired, alpha):
    frame = frame_at_or_before(t.frames, time)
    if frame < 0:
        return
    order = t.orders[frame]
    s.draw_order = list(range(len(s.slots))) if order is None else list(order)


def apply_events(t, s, last, time, fired, alpha):
    if fired is None:
        return
    frames = t.frames
    if last > time:
        apply_events(t, s, last, f32(2147483648.0), fired, alpha)
        last = f32(-1)
    if last >= frames[-1] or time < frames[0]:
        return
    frame = 0
    if last >= frames[0]:
        frame = search(frames, last, 1)
        frame_time = frames[frame]
        while frame > 0 and frames[frame - 1] == frame_time:
            frame -= 1
    while frame < len(frames) and time >= frames[frame]:
        fired.append(t.events[frame])
        frame += 1


APPLY = {
    "rotate": apply_rotate, "translate": apply_pair((0, 1), False), "scale": apply_pair((3, 4), True),
    "shear": apply_pair((5, 6), False), "color": apply_color, "attachment": apply_attachment,
    "ik": apply_ik, "transform": apply_transform, "position": apply_path_value(["_position"]),
    "spacing": apply_path_value(["_spacing"]), "mix": apply_path_value(["_rotateMix", "_translateMix"]),
    "deform": apply_deform, "drawOrder": apply_draw_order, "events": apply_events,
}


# ------------------------------------------------------- world update ---

def update_with(bone, values):
    saved = bone.local
    bone.local = list(values)
    sm.update_world(bone, False, False)
    bone.local = saved


def to_parent_frame(parent, x, y):
    if parent is None:
        return x, y
    a, b, c, d = parent.m
    determinant = a * d - b * c
    if determinant == ZERO:
        return None
    inverse = ONE / determinant
    x, y = x - parent.wx, y - parent.wy
    return (x * d - y * b) * inverse, (y * a - x * c) * inverse


def ik_one(bone, tx, ty, alpha):
    local = to_parent_frame(bone.parent, tx, ty)
    if local is None:
        return
    x, y, rotation, sx, sy, hx, hy = bone.local
    r = np.arctan2(local[1] - y, local[0] - x) * RAD_DEG - hx - rotation
    if sx < ZERO:
        r = r + f32(180)
    r = wrap_once(r)
    update_with(bone, [x, y, rotation + r * alpha, sx, sy, hx, hy])


def solve_uniform(tx, ty, l1, l2, bend):
    cosine = (tx * tx + ty * ty - l1 * l1 - l2 * l2) / (TWO * l1 * l2)
    cosine = f32(-1) if cosine < f32(-1) else (ONE if cosine > ONE else cosine)
    a2 = np.arccos(cosine) * f32(bend)
    adjacent, opposite = l1 + l2 * cosine, l2 * np.sin(a2)
    return np.arctan2(ty * adjacent - tx * opposite, tx * adjacent + ty * opposite), a2


def solve_non_uniform(tx, ty, l1, l2, psx, psy, bend):
    a, b, ta = psx * l2, psy * l2, np.arctan2(ty, tx)
    aa, bb, ll, dd = a * a, b * b, l1 * l1, tx * tx + ty * ty
    c0, c1, c2 = bb * ll + aa * dd - aa * bb, f32(-2) * bb * l1, bb - aa
    d = c1 * c1 - f32(4) * c2 * c0
    bend = f32(bend)
    if d >= ZERO:
        q = np.sqrt(d)
        if c1 < ZERO:
            q = -q
        q = -(c1 + q) / TWO
        r0, r1 = q / c2, c0 / q
        r = r0 if abs(r0) < abs(r1) else r1
        if r * r <= dd:
            y = np.sqrt(dd - r * r) * bend
            return ta - np.arctan2(y, r), np.arctan2(y / psy, (r - l1) / psx)
    min_angle, min_dist, min_x, min_y = ZERO, f32(3.4028235e38), ZERO, ZERO
    max_angle, max_dist, max_x, max_y = ZERO, ZERO, ZERO, ZERO
    x = l1 + a
    dist = x * x
    if dist > max_dist:
        max_angle, max_dist, max_x = ZERO, dist, x
    x = l1 - a
    dist = x * x
    if dist < min_dist:
        min_angle, min_dist, min_x = PI, dist, x
    angle = np.arccos(-a * l1 / (aa - bb))
    x, y = a * np.cos(angle) + l1, b * np.sin(angle)
    dist = x * x + y * y
    if dist < min_dist:
        min_angle, min_dist, min_x, min_y = angle, dist, x, y
    if dist > max_dist:
        max_angle, max_dist, max_x, max_y = angle, dist, x, y
    if dd <= (min_dist + max_dist) / TWO:
        return ta - np.arctan2(min_y * bend, min_x), min_angle * bend
    return ta - np.arctan2(max_y * bend, max_x), max_angle * bend


def ik_two(parent, child, tx, ty, bend, alpha):
    if alpha == ZERO:
        sm.update_world(child, False, False)
        return
    px, py, prot, psx, psy = parent.local[:5]
    csx = child.local[3]
    offset1, offset2, sign2 = ZERO, ZERO, ONE
    if psx < ZERO:
        psx, offset1, sign2 = -psx, f32(180), f32(-1)
    if psy < ZERO:
        psy, sign2 = -psy, -sign2
    if csx < ZERO:
        csx, offset2 = -csx, f32(180)
    uniform = abs(psx - psy) <= f32(0.0001)
    cx, cy = child.local[0], (child.local[1] if uniform else ZERO)
    a, b, c, d = parent.m
    cwx, cwy = a * cx + b * cy + parent.wx, c * cx + d * cy + parent.wy
    target = to_parent_frame(parent.parent, tx, ty)
    position = to_parent_frame(parent.parent, cwx, cwy)
    if target is None or position is None:
        sm.update_world(child, False, False)
        return
    tx, ty = target[0] - px, target[1] - py
    dx, dy = position[0] - px, position[1] - py
    l1, l2 = np.sqrt(dx * dx + dy * dy), child.length * csx
    if uniform:
        a1, a2 = solve_uniform(tx, ty, l1, l2 * psx, bend)
    else:
        a1, a2 = solve_non_uniform(tx, ty, l1, l2, psx, psy, bend)
    os = np.arctan2(cy, cx) * sign2
    r1 = wrap_once((a1 - os) * RAD_DEG + offset1 - prot)
    update_with(parent, [px, py, prot + r1 * alpha, parent.local[3], parent.local[4], ZERO, ZERO])
    crot, chx = child.local[2], child.local[5]
    r2 = wrap_once(((a2 + os) * RAD_DEG - chx) * sign2 + offset2 - crot)
    update_with(child, [cx, cy, crot + r2 * alpha] + child.local[3:7])


def run_ik(s, c):
    bones = [s.by_name[n] for n in c["bones"]]
    target = s.by_name[c["target"]]
    if len(bones) == 1:
        ik_one(bones[0], target.wx, target.wy, c["_mix"])
    elif len(bones) == 2:
        ik_two(bones[0], bones[1], target.wx, target.wy, c["_bend"], c["_mix"])


def run_transform(s, c):
    target = s.by_name[c["target"]]
    ta, tb, tc, td = target.m
    tsx, tsy = np.sqrt(ta * ta + tc * tc), np.sqrt(tb * tb + td * td)
    rotate, translate, scale, shear = c["_mixes"]
    for name in c["bones"]:
        bone = s.by_name[name]
        if rotate > ZERO:
            a, b, cc, d = bone.m
            r = wrap_radians(np.arctan2(tc, ta) - np.arctan2(cc, a) + num(c, "rotation", 0) * DEG_RAD) * rotate
            cs, sn = np.cos(r), np.sin(r)
            bone.m = [cs * a - sn * cc, cs * b - sn * d, sn * a + cs * cc, sn * b + cs * d]
        if translate > ZERO:
            ox, oy = num(c, "x", 0), num(c, "y", 0)
            x, y = ta * ox + tb * oy + target.wx, tc * ox + td * oy + target.wy
            bone.wx = bone.wx + (x - bone.wx) * translate
            bone.wy = bone.wy + (y - bone.wy) * translate
        if scale > ZERO:
            a, b, cc, d = bone.m
            for axis, (u, v), length, offset in ((0, (a, cc), tsx, "scaleX"), (1, (b, d), tsy, "scaleY")):
                bs = np.sqrt(u * u + v * v)
                f = (bs + (length - bs + num(c, offset, 0)) * scale) / bs if bs > f32(0.00001) else ZERO
                if axis == 0:
                    a, cc = a * f, cc * f
                else:
                    b, d = b * f, d * f
            bone.m = [a, b, cc, d]
        if shear > ZERO:
            a, b, cc, d = bone.m
            by = np.arctan2(d, b)
            r = np.arctan2(td, tb) - np.arctan2(tc, ta) - (by - np.arctan2(cc, a))
            sc = np.sqrt(b * b + d * d)
            r = by + (wrap_radians(r) + num(c, "shearY", 0) * DEG_RAD) * shear
            bone.m = [a, np.cos(r) * sc, cc, np.sin(r) * sc]


# ---------------------------------------------------- path constraint ---

def path_world(s, slot, att):
    deform = slot.deform if slot.deform else None
    return sm.world_vertices(att, slot.bone, s.bones, deform, s.x, s.y)


def before_point(p, w, tangent):
    r = np.arctan2(w[3] - w[1], w[2] - w[0])
    return [w[0] + p * np.cos(r), w[1] + p * np.sin(r)] + ([r] if tangent else [None])


def after_point(p, w, tangent):
    r = np.arctan2(w[3] - w[1], w[2] - w[0])
    return [w[2] + p * np.cos(r), w[3] + p * np.sin(r)] + ([r] if tangent else [None])


def curve_point(t, c, tangent):
    if t == ZERO:
        t = f32(0.0001)
    tt = t * t
    ttt, u = tt * t, ONE - t
    uu = u * u
    uuu, ut = uu * u, u * t
    ut3 = ut * THREE
    uut3, utt3 = u * ut3, ut3 * t
    x = c[0] * uuu + c[2] * uut3 + c[4] * utt3 + c[6] * ttt
    y = c[1] * uuu + c[3] * uut3 + c[5] * utt3 + c[7] * ttt
    angle = None
    if tangent:
        angle = np.arctan2(y - (c[1] * uu + c[3] * ut * TWO + c[5] * tt), x - (c[0] * uu + c[2] * ut * TWO + c[4] * tt))
    return [x, y, angle]


def fraction(lengths, index, p):
    if index == 0:
        return p / lengths[0]
    return (p - lengths[index - 1]) / (lengths[index] - lengths[index - 1])


def positions_by_lengths(c, world, att, spaces, tangents, percent_position, percent_spacing):
    closed, length = bool(att.get("closed", False)), len(world)
    last_curve = length // 6 - (1 if closed else 2)
    lengths = [f32(v) for v in att["lengths"]] + [ZERO] * (int(att["vertexCount"]) // 3 - len(att["lengths"]))
    path_length = lengths[last_curve]
    position = c["_position"]
    if percent_position:
        position = position * path_length
    if percent_spacing:
        spaces = [sp * path_length for sp in spaces]
    out, curve = [], 0
    for i, space in enumerate(spaces):
        position = position + space
        p = position
        tangent = tangents or (i > 0 and space == ZERO)
        if closed:
            p = np.fmod(p, path_length)
            if p < ZERO:
                p = p + path_length
            curve = 0
        elif p < ZERO:
            out += before_point(p, world[2:6], tangent)
            continue
        elif p > path_length:
            out += after_point(p - path_length, world[length - 6:length - 2], tangent)
            continue
        while curve < last_curve and p > lengths[curve]:
            curve += 1
        p = fraction(lengths, curve, p)
        if closed and curve == last_curve:
            points = world[length - 4:length] + world[0:4]
        else:
            points = world[curve * 6 + 2:curve * 6 + 10]
        out += curve_point(p, points, tangent)
    return out


def measure_curves(world, count):
    curves, path_length = [], ZERO
    x1, y1 = world[0], world[1]
    for i in range(count):
        cx1, cy1, cx2, cy2, x2, y2 = world[2 + 6 * i:8 + 6 * i]
        steps = []
        for (p1, q1, q2, p2) in ((x1, cx1, cx2, x2), (y1, cy1, cy2, y2)):
            tmp = (p1 - TWO * q1 + q2) * f32(0.1875)
            raw = THREE * (q1 - q2) - p1 + p2
            dddf = raw * f32(0.09375)
            ddf = TWO * tmp + dddf
            df = (q1 - p1) * f32(0.75) + tmp + raw * f32(0.015625)
            v0 = df
            v1 = v0 + ddf
            ddf2 = ddf + dddf
            v2 = v1 + ddf2
            v3 = v2 + (ddf2 + dddf)
            steps.append((v0, v1, v2, v3))
        for k in range(4):
            path_length = path_length + np.sqrt(steps[0][k] * steps[0][k] + steps[1][k] * steps[1][k])
        curves.append(path_length)
        x1, y1 = x2, y2
    return curves, path_length


def measure_segments(c):
    tmpx, tmpy = (c[0] - TWO * c[2] + c[4]) * f32(0.03), (c[1] - TWO * c[3] + c[5]) * f32(0.03)
    rawx, rawy = THREE * (c[2] - c[4]) - c[0] + c[6], THREE * (c[3] - c[5]) - c[1] + c[7]
    dddfx, dddfy = rawx * f32(0.006), rawy * f32(0.006)
    ddfx, ddfy = TWO * tmpx, TWO * tmpy
    dfx = (c[2] - c[0]) * f32(0.3) + tmpx + rawx * f32(0.001)
    dfy = (c[3] - c[1]) * f32(0.3) + tmpy + rawy * f32(0.001)
    length = np.sqrt(dfx * dfx + dfy * dfy)
    segments = [length]
    for _ in range(9):
        ddfx, ddfy = ddfx + dddfx, ddfy + dddfy
        dfx, dfy = dfx + ddfx, dfy + ddfy
        length = length + np.sqrt(dfx * dfx + dfy * dfy)
        segments.append(length)
    return segments


def positions_constant_speed(c, full, att, spaces, tangents, percent_position, percent_spacing):
    closed, length = bool(att.get("closed", False)), len(full)
    count = length // 6
    if closed:
        world = full[2:length] + full[0:2]
        world += world[0:2]
    else:
        count -= 1
        world = full[2:length - 2]
    curves, path_length = measure_curves(world, count)
    position = c["_position"]
    if percent_position:
        position = position * path_length
    if percent_spacing:
        spaces = [sp * path_length for sp in spaces]
    out, curve, segment, prev_curve, segments, curve_length = [], 0, 0, -1, None, ZERO
    for i, space in enumerate(spaces):
        position = position + space
        p = position
        tangent = tangents or (i > 0 and space == ZERO)
        if closed:
            p = np.fmod(p, path_length)
            if p < ZERO:
                p = p + path_length
            curve = 0
        elif p < ZERO:
            out += before_point(p, world[0:4], tangent)
            continue
        elif p > path_length:
            out += after_point(p - path_length, world[len(world) - 4:], tangent)
            continue
        while curve < count - 1 and p > curves[curve]:
            curve += 1
        p = fraction(curves, curve, p)
        points = world[curve * 6:curve * 6 + 8]
        if curve != prev_curve:
            prev_curve = curve
            segments = measure_segments(points)
            curve_length = segments[9]
            segment = 0
        p = p * curve_length
        while segment < 9 and p > segments[segment]:
            segment += 1
        p = p / segments[0] if segment == 0 else f32(segment) + fraction(segments, segment, p)
        out += curve_point(p * f32(0.1), points, tangent)
    return out


def run_path(s, c):
    rotate_mix, translate_mix = c["_rotateMix"], c["_translateMix"]
    slot = s.slots[s.slot_index[c["target"]]]
    att = slot.attachment
    if (rotate_mix <= ZERO and translate_mix <= ZERO) or att is None or att.get("type") != "path":
        return
    modes = (c.get("positionMode", "percent"), c.get("spacingMode", "length"), c.get("rotateMode", "tangent"))
    tangents, scale, length_spacing = modes[2] == "tangent", modes[2] == "chainScale", modes[1] == "length"
    bones = [s.by_name[n] for n in c["bones"]]
    count = len(bones) if tangents else len(bones) + 1
    spaces, lengths = [ZERO] * count, []
    for i in range(count - 1):
        if scale or length_spacing:
            bone = bones[i]
            x, y = bone.length * bone.m[0], bone.length * bone.m[2]
            length = np.sqrt(x * x + y * y)
            lengths.append(length)
            spaces[i + 1] = max(ZERO, length + c["_spacing"]) if length_spacing else c["_spacing"]
        else:
            spaces[i + 1] = c["_spacing"]
    world = path_world(s, slot, att)
    compute = positions_constant_speed if att.get("constantSpeed", True) else positions_by_lengths
    positions = compute(c, world, att, spaces, tangents, modes[0] == "percent", modes[1] == "percent")
    positions += [ZERO, ZERO]
    bone_x, bone_y = positions[0], positions[1]
    tip = scale and num(c, "rotation", 0) == ZERO
    for i, bone in enumerate(bones):
        p = 3 * (i + 1)
        bone.wx = bone.wx + (bone_x - s.x - bone.wx) * translate_mix
        bone.wy = bone.wy + (bone_y - s.y - bone.wy) * translate_mix
        x, y = positions[p], positions[p + 1]
        dx, dy = x - bone_x, y - bone_y
        if scale and lengths[i] != ZERO:
            f = (np.sqrt(dx * dx + dy * dy) / lengths[i] - ONE) * rotate_mix + ONE
            bone.m = [bone.m[0] * f, bone.m[1], bone.m[2] * f, bone.m[3]]
        bone_x, bone_y = x, y
        if rotate_mix <= ZERO:
            continue
        a, b, cc, d = bone.m
        if tangents:
            r = positions[p - 1]
        elif spaces[i + 1] == ZERO:
            r = positions[p + 2]
        else:
            r = np.arctan2(dy, dx)
        r = r - np.arctan2(cc, a) + num(c, "rotation", 0) * DEG_RAD
        if tip:
            cs, sn = np.cos(r), np.sin(r)
            bone_x = bone_x + (bone.length * (cs * a - sn * cc) - dx) * rotate_mix
            bone_y = bone_y + (bone.length * (sn * a + cs * cc) - dy) * rotate_mix
        r = wrap_radians(r) * rotate_mix
        cs, sn = np.cos(r), np.sin(r)
        bone.m = [cs * a - sn * cc, cs * b - sn * d, sn * a + cs * cc, sn * b + cs * d]


def run_world(s):
    by_kind = {"ik": s.ik, "transform": s.transform, "path": s.path}
    runners = {"ik": run_ik, "transform": run_transform, "path": run_path}
    for step in SETUP["cache"]:
        kind, name = step.split(":", 1)
        if kind == "bone":
            sm.update_world(s.by_name[name], False, False)
        else:
            runners[kind](s, next(c for c in by_kind[kind] if c["name"] == name))


# ---------------------------------------------------- animation state ---

class Entry:
    def __init__(self, animation, loop):
        self.animation, self.loop = animation, loop
        self.delay, self.time, self.last_time, self.end_time = ZERO, ZERO, f32(-1), animation.duration
        self.time_scale, self.mix_time, self.mix_duration, self.mix = ONE, ZERO, ZERO, ONE
        self.previous = self.next = None


class State:
    def __init__(self, skeleton):
        self.skeleton, self.tracks, self.time_scale = skeleton, [], ONE
        self.mixes, self.default_mix, self.replace = {}, ZERO, {}

    def get_mix(self, a, b):
        return self.mixes.get((a.name, b.name), self.default_mix)

    def holds(self, index, entry):
        return index < len(self.tracks) and self.tracks[index] is entry

    def notify(self, index, entry, kind, event, count):
        print(f"log {index} {kind} {event[0] if event else '-'} {count}")
        if kind == 3 and event[0] in self.replace:
            self.set_animation(index, self.skeleton.animations[self.replace[event[0]]], True)
        return self.holds(index, entry)

    def expand(self, index):
        if index < len(self.tracks):
            return self.tracks[index]
        self.tracks += [None] * (index + 1 - len(self.tracks))
        return None

    def set_current(self, index, entry):
        current = self.expand(index)
        if current is not None:
            previous, current.previous = current.previous, None
            print(f"log {index} 1 - 0")
            entry.mix_duration = self.get_mix(current.animation, entry.animation)
            if entry.mix_duration > ZERO:
                entry.mix_time = ZERO
                older = previous is not None and current.mix_time / current.mix_duration < HALF
                entry.previous = previous if older else current
        self.tracks[index] = entry
        self.notify(index, entry, 0, None, 0)

    def set_animation(self, index, animation, loop):
        entry = Entry(animation, loop)
        current = self.expand(index)
        if current is not None:
            current.next = None
        self.set_current(index, entry)

    def add_animation(self, index, animation, loop, delay):
        entry = Entry(animation, loop)
        last = self.expand(index)
        if last is not None:
            while last.next is not None:
                last = last.next
            last.next = entry
        else:
            self.tracks[index] = entry
        if delay <= ZERO:
            delay = delay + last.end_time - self.get_mix(last.animation, animation) if last is not None else ZERO
        entry.delay = delay

    def clear_track(self, index):
        current = self.tracks[index] if index < len(self.tracks) else None
        if current is None or not self.notify(index, current, 1, None, 0):
            return
        self.tracks[index] = None

    def update(self, delta):
        delta = delta * self.time_scale
        i = 0
        while i < len(self.tracks):
            current = self.tracks[i]
            if current is not None:
                current.time = current.time + delta * current.time_scale
                if current.previous is not None:
                    d = delta * current.previous.time_scale
                    current.previous.time = current.previous.time + d
                    current.mix_time = current.mix_time + d
                nxt = current.next
                if nxt is not None:
                    nxt.time = current.last_time - nxt.delay
                    if nxt.time >= ZERO:
                        self.set_current(i, nxt)
                elif not current.loop and current.last_time >= current.end_time:
                    self.clear_track(i)
            i += 1

    def apply(self):
        i = 0
        while i < len(self.tracks):
            if self.tracks[i] is not None:
                self.apply_track(i, self.tracks[i])
            i += 1

    def apply_track(self, index, current):
        s, fired = self.skeleton, []
        time = current.time
        if not current.loop and time > current.end_time:
            time = current.end_time
        previous = current.previous
        if previous is not None:
            alpha = current.mix_time / current.mix_duration * current.mix
            previous_time = previous.time
            if not previous.loop and previous_time > previous.end_time:
                previous_time = previous.end_time
            previous.animation.mix(s, previous_time, previous_time, previous.loop, None, ONE)
            if alpha >= ONE:
                alpha, current.previous = ONE, None
            current.animation.mix(s, current.last_time, time, current.loop, fired, alpha)
        else:
            current.animation.mix(s, current.last_time, time, current.loop, fired, current.mix)
        for event in fired:
            if not self.notify(index, current, 3, event, 0):
                return
        if current.loop:
            completed = np.fmod(current.last_time, current.end_time) > np.fmod(time, current.end_time)
        else:
            completed = current.last_time < current.end_time and time >= current.end_time
        if completed and not self.notify(index, current, 2, None, int(time / current.end_time)):
            return
        current.last_time = current.time


# -------------------------------------------------------------- output ---

def print_pose(s):
    for bone in s.bones:
        emit("pose", bone.name, bone.local)
    for bone in s.bones:
        if hasattr(bone, "m"):
            emit("bone", bone.name, bone.m + [bone.wx, bone.wy])
    for slot in s.slots:
        emit("slot", slot.name, slot.color + [attachment_name(slot.attachment)])
        if slot.deform:
            emit("deform", slot.name, [len(slot.deform)] + slot.deform)
    emit("order", "-", s.draw_order)
    for c in s.ik:
        emit("ik", c["name"], [c["_mix"], c["_bend"]])
    for c in s.transform:
        emit("transform", c["name"], c["_mixes"])
    for c in s.path:
        emit("path", c["name"], [c["_position"], c["_spacing"], c["_rotateMix"], c["_translateMix"]])


def print_tracks(state):
    for i, e in enumerate(state.tracks):
        if e is not None:
            previous = e.previous.animation.name if e.previous is not None else "-"
            emit("track", i, [e.animation.name, e.time, e.last_time, e.mix_time, e.mix_duration, previous])


def main():
    s = Skeleton(SETUP["skeleton"])
    state = State(s)
    for op in SETUP["ops"]:
        kind = op["op"]
        if kind == "setup":
            s.set_to_setup()
        elif kind == "apply":
            fired = []
            s.animations[op["animation"]].mix(s, f32(op["last"]), f32(op["time"]), op["loop"], fired,
                                              f32(op["alpha"]))
            for name, time, integer, real, text in fired:
                emit("fired", name, [time, integer, real, text if text is not None else "-"])
        elif kind == "world":
            run_world(s)
        elif kind == "mix":
            state.mixes[(op["from"], op["to"])] = f32(op["duration"])
        elif kind == "defaultMix":
            state.default_mix = f32(op["value"])
        elif kind == "set":
            state.set_animation(op["track"], s.animations[op["animation"]], op["loop"])
        elif kind == "add":
            state.add_animation(op["track"], s.animations[op["animation"]], op["loop"], f32(op["delay"]))
        elif kind == "clear":
            state.clear_track(op["track"])
        elif kind == "update":
            state.update(f32(op["delta"]))
        elif kind == "stateApply":
            state.apply()
        elif kind == "timeScale":
            state.tracks[op["track"]].time_scale = f32(op["value"])
        elif kind == "replaceOnEvent":
            state.replace[op["event"]] = op["animation"]
        elif kind == "print":
            print_pose(s)
        elif kind == "tracks":
            print_tracks(state)


main()
