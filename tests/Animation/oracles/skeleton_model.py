# A float32 model of a posed skeleton in its setup pose, read from the
# skeleton JSON that the tests' writer wrote: bone world transforms, the
# local pose worked back from them, and the attachments' corners, texture
# coordinates and world vertices. Every operation is a numpy float32
# operation in the order the runtime's formulas give.
#
# Input (the file named by argv[1]): one JSON object with
#   "skeleton"  the written skeleton JSON
#   "flipX", "flipY", "yDown", "x", "y"  the skeleton's flips, the y-down
#               flag and the skeleton's position
#   "regions"   atlas regions by name as the atlas text gives them: x, y,
#               width, height, rotate, offsetX, offsetY, originalWidth,
#               originalHeight and the page's pageWidth, pageHeight
#   "deform"    deform values by slot name
# Output, one line each, values as Python reprs:
#   bone NAME a b c d worldX worldY worldSignX worldSignY
#   local NAME x y rotation scaleX scaleY shearX shearY
#   offset SKIN SLOT KEY (8 values)      region corners in bone space
#   uvs SKIN SLOT KEY (8 or 2n values)   region or mesh texture coordinates
#   world SKIN SLOT KEY (values)         world vertices
import json
import sys

import numpy as np

f32 = np.float32
DEG_RAD = f32(0.017453292)
RAD_DEG = f32(57.2957763671875)
ZERO, ONE, MINUS_HALF, NINETY = f32(0), f32(1), f32(-0.5), f32(90)


def sign(scale):
    return ONE if scale > ZERO else f32(-1)


class Bone:
    def __init__(self, data, parent):
        self.data = data
        self.name = data["name"]
        self.parent = parent
        self.inherit_rotation = data["inheritRotation"]
        self.inherit_scale = data["inheritScale"]
        self.local = [f32(data[k]) for k in ("x", "y", "rotation", "scaleX", "scaleY", "shearX", "shearY")]


def rotate_walk(parent):
    pa, pb, pc, pd = ONE, ZERO, ZERO, ONE
    while parent is not None:
        r = parent.applied * DEG_RAD
        cs, sn = np.cos(r), np.sin(r)
        pa, pb = pa * cs + pb * sn, pb * cs - pa * sn
        pc, pd = pc * cs + pd * sn, pd * cs - pc * sn
        if not parent.inherit_rotation:
            break
        parent = parent.parent
    return pa, pb, pc, pd


def scale_walk(parent):
    pa, pb, pc, pd = ONE, ZERO, ZERO, ONE
    while parent is not None:
        r = parent.applied * DEG_RAD
        cs, sn = np.cos(r), np.sin(r)
        psx, psy = parent.local[3], parent.local[4]
        za, zb, zc, zd = cs * psx, sn * psy, sn * psx, cs * psy
        pa, pb = pa * za + pb * zc, pb * zd - pa * zb
        pc, pd = pc * za + pd * zc, pd * zd - pc * zb
        s = sn if psx < ZERO else -sn
        pa, pb = pa * cs + pb * s, pb * cs - pa * s
        pc, pd = pc * cs + pd * s, pd * cs - pc * s
        if not parent.inherit_scale:
            break
        parent = parent.parent
    return pa, pb, pc, pd


def update_world(bone, flip_x, flip_y):
    x, y, r, sx, sy, hx, hy = bone.local
    bone.applied = r
    rx, ry = (r + hx) * DEG_RAD, (r + NINETY + hy) * DEG_RAD
    la, lb, lc, ld = np.cos(rx) * sx, np.cos(ry) * sy, np.sin(rx) * sx, np.sin(ry) * sy
    parent = bone.parent
    if parent is None:
        if flip_x:
            x, la, lb = -x, -la, -lb
        if flip_y:
            y, lc, ld = -y, -lc, -ld
        bone.m = [la, lb, lc, ld]
        bone.wx, bone.wy = x, y
        bone.sign = [sign(sx), sign(sy)]
        return
    pa, pb, pc, pd = parent.m
    bone.wx = pa * x + pb * y + parent.wx
    bone.wy = pc * x + pd * y + parent.wy
    bone.sign = [parent.sign[0] * sign(sx), parent.sign[1] * sign(sy)]
    if bone.inherit_rotation and bone.inherit_scale:
        bone.m = [pa * la + pb * lc, pa * lb + pb * ld, pc * la + pd * lc, pc * lb + pd * ld]
        return
    if bone.inherit_rotation:
        pa, pb, pc, pd = rotate_walk(parent)
    elif bone.inherit_scale:
        pa, pb, pc, pd = scale_walk(parent)
    else:
        pa, pb, pc, pd = ONE, ZERO, ZERO, ONE
    a, b, c, d = pa * la + pb * lc, pa * lb + pb * ld, pc * la + pd * lc, pc * lb + pd * ld
    if flip_x:
        a, b = -a, -b
    if flip_y:
        c, d = -c, -d
    bone.m = [a, b, c, d]


def pose_from_matrix(ra, rb, rc, rd):
    # rotation, scaleX, scaleY, shearY of a bone's own matrix: the x axis
    # gives rotation and scaleX; the y axis, turned back by the rotation,
    # reads scaleY * (-sin shearY, cos shearY); a mirrored matrix takes a
    # negative scaleY.
    sx = np.sqrt(ra * ra + rc * rc)
    length_y = np.sqrt(rb * rb + rd * rd)
    if sx > f32(0.0001):
        det, dot = ra * rd - rb * rc, ra * rb + rc * rd
        side = f32(-1) if det < ZERO else ONE
        return [np.arctan2(rc, ra) * RAD_DEG, sx, side * length_y, ZERO, np.arctan2(-dot * side, det * side) * RAD_DEG]
    return [np.arctan2(rd, rb) * RAD_DEG - NINETY, ZERO, length_y, ZERO, ZERO]


def local_from_world(bone, flip_x, flip_y):
    a, b, c, d = bone.m
    parent = bone.parent
    if parent is None:
        x, y = bone.wx, bone.wy
        if flip_x:
            x, a, b = -x, -a, -b
        if flip_y:
            y, c, d = -y, -c, -d
        return [x, y] + pose_from_matrix(a, b, c, d)
    pa, pb, pc, pd = parent.m
    pid = ONE / (pa * pd - pb * pc)
    dx, dy = bone.wx - parent.wx, bone.wy - parent.wy
    x, y = (pd * dx - pb * dy) * pid, (pa * dy - pc * dx) * pid
    ia, ib, ic, id_ = pid * pd, pid * pb, pid * pc, pid * pa
    return [x, y] + pose_from_matrix(ia * a - ib * c, ia * b - ib * d, id_ * c - ic * a, id_ * d - ic * b)


def region_offset(att, region):
    width, height = f32(att["width"]), f32(att["height"])
    sx, sy = f32(att["scaleX"]), f32(att["scaleY"])
    rsx = width / f32(region["originalWidth"]) * sx
    rsy = height / f32(region["originalHeight"]) * sy
    lx = width * MINUS_HALF * sx + f32(region["offsetX"]) * rsx
    ly = height * MINUS_HALF * sy + f32(region["offsetY"]) * rsy
    lx2, ly2 = lx + f32(region["width"]) * rsx, ly + f32(region["height"]) * rsy
    r = f32(att["rotation"]) * DEG_RAD
    cs, sn = np.cos(r), np.sin(r)
    x, y = f32(att["x"]), f32(att["y"])
    out = []
    for cx, cy in ((lx, ly), (lx, ly2), (lx2, ly2), (lx2, ly)):
        out += [cx * cs + x - cy * sn, cy * cs + y + cx * sn]
    return out


def texture_rectangle(region):
    pw, ph = f32(region["pageWidth"]), f32(region["pageHeight"])
    across, down = (region["height"], region["width"]) if region["rotate"] else (region["width"], region["height"])
    x, y = region["x"], region["y"]
    return f32(x) / pw, f32(y) / ph, f32(x + across) / pw, f32(y + down) / ph


def region_uvs(region):
    u, v, u2, v2 = texture_rectangle(region)
    if region["rotate"]:
        return [u2, v2, u, v2, u, v, u2, v]
    return [u, v2, u, v, u2, v, u2, v2]


def mesh_uvs(att, region):
    u, v, u2, v2 = texture_rectangle(region)
    w, h = u2 - u, v2 - v
    out = []
    uvs = [f32(t) for t in att["uvs"]]
    for i in range(0, len(uvs), 2):
        if region["rotate"]:
            out += [u + uvs[i + 1] * w, v + h - uvs[i] * h]
        else:
            out += [u + uvs[i] * w, v + uvs[i + 1] * h]
    return out


def world_plain(vertices, bone, sx, sy):
    a, b, c, d = bone.m
    out = []
    for i in range(0, len(vertices), 2):
        vx, vy = vertices[i], vertices[i + 1]
        out += [vx * a + vy * b + bone.wx + sx, vx * c + vy * d + bone.wy + sy]
    return out


def world_weighted(values, bones, deform, sx, sy):
    out, i, f = [], 0, 0
    while i < len(values):
        n = int(values[i])
        i += 1
        wx, wy = sx, sy
        for _ in range(n):
            bone = bones[int(values[i])]
            vx, vy, weight = f32(values[i + 1]), f32(values[i + 2]), f32(values[i + 3])
            if deform:
                vx, vy = vx + deform[f], vy + deform[f + 1]
            a, b, c, d = bone.m
            wx += (vx * a + vy * b + bone.wx) * weight
            wy += (vx * c + vy * d + bone.wy) * weight
            i, f = i + 4, f + 2
        out += [wx, wy]
    return out


def expected_floats(att):
    if att["type"] in ("boundingbox", "path"):
        return 2 * att["vertexCount"]
    return len(att["uvs"])


def world_vertices(att, bone, bones, deform, sx, sy):
    values = att["vertices"]
    if len(values) == expected_floats(att):
        source = deform if deform else [f32(t) for t in values]
        return world_plain(source, bone, sx, sy)
    return world_weighted(values, bones, deform, sx, sy)


def emit(kind, names, values):
    print(" ".join([kind] + names + [repr(float(v)) for v in values]))


def attachments(doc, setup, bones, by_name):
    slots = {s["name"]: s for s in doc["slots"]}
    sx, sy = f32(setup["x"]), f32(setup["y"])
    regions = setup.get("regions", {})
    for skin_name, skin in doc["skins"].items():
        for slot_name, entries in skin.items():
            bone = by_name[slots[slot_name]["bone"]]
            deform = [f32(t) for t in setup.get("deform", {}).get(slot_name, [])]
            for key, att in entries.items():
                names = [skin_name, slot_name, key]
                region = regions.get(att.get("path", att.get("name", key)))
                if att["type"] == "region":
                    offset = region_offset(att, region)
                    emit("offset", names, offset)
                    emit("uvs", names, region_uvs(region))
                    a, b, c, d = bone.m
                    x, y = bone.wx + sx, bone.wy + sy
                    emit("world", names, sum(([ox * a + oy * b + x, ox * c + oy * d + y]
                                              for ox, oy in zip(offset[::2], offset[1::2])), []))
                    continue
                if att["type"] == "mesh":
                    emit("uvs", names, mesh_uvs(att, region))
                emit("world", names, world_vertices(att, bone, bones, deform, sx, sy))


def main():
    with open(sys.argv[1], "rb") as source:
        setup = json.load(source)
    doc = setup["skeleton"]
    by_name, bones = {}, []
    for data in doc["bones"]:
        bone = Bone(data, by_name.get(data.get("parent")))
        if bone.name not in by_name:
            by_name[bone.name] = bone
        bones.append(bone)
    flip_y = setup["flipY"] != setup["yDown"]
    for bone in bones:
        update_world(bone, setup["flipX"], flip_y)
        emit("bone", [bone.name], bone.m + [bone.wx, bone.wy] + bone.sign)
    for bone in bones:
        emit("local", [bone.name], local_from_world(bone, setup["flipX"], flip_y))
    attachments(doc, setup, bones, by_name)


if __name__ == "__main__":
    main()
