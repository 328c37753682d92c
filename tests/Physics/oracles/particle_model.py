# A float32 model of the physics particle layer, for the particle tests.
#
# Input (sys.argv[1]): JSON {"cases": [...]}. Each case:
#   {"kind": "fall", "p": [x, y], "v": [x, y], "g": [x, y], "gravity_scale",
#    "damping", "dt", "steps"}: a lone particle, one line of 2 x steps
#    float32 bit patterns (hex), x then y after each step;
#   {"kind": "lattice", "stride", "position": [x, y], "angle",
#    "circle": r | "polygon": [[x, y], ...]}: the particles a group fills
#    its shape with, one line "count" then a line of x y bit patterns.
# Every value is world units and goes through float32 as the layer's own
# single-precision arithmetic does, operation by operation.
import json
import math
import sys

import numpy as np

f32 = np.float32
POLYGON_RADIUS = f32(0.01)  # two linear slops: the skin of every polygon


def bits(v):
    return '%08x' % int(np.array(v, dtype=np.float32).view(np.uint32))


def fall(c):
    dt = f32(c['dt'])
    g = (f32(c['gravity_scale']) * f32(c['g'][0]), f32(c['gravity_scale']) * f32(c['g'][1]))
    factor = f32(1) / (f32(1) + dt * f32(c['damping']))
    p = [f32(c['p'][0]), f32(c['p'][1])]
    v = [f32(c['v'][0]), f32(c['v'][1])]
    out = []
    for _ in range(c['steps']):
        for k in range(2):
            v[k] = factor * (v[k] + dt * g[k])
            p[k] = p[k] + dt * v[k]
        out += [bits(p[0]), bits(p[1])]
    return [' '.join(out)]


def cross(a, b):
    return a[0] * b[1] - a[1] * b[0]


def hull(points):
    # Gift wrapping from the rightmost (then lowest) point, as the library
    # builds a polygon.
    ps = [(f32(x), f32(y)) for x, y in points]
    i0 = 0
    for i in range(1, len(ps)):
        if ps[i][0] > ps[i0][0] or (ps[i][0] == ps[i0][0] and ps[i][1] < ps[i0][1]):
            i0 = i
    out, ih = [], i0
    while True:
        out.append(ps[ih])
        ie = 0
        for j in range(1, len(ps)):
            if ie == ih:
                ie = j
                continue
            r = (ps[ie][0] - out[-1][0], ps[ie][1] - out[-1][1])
            v = (ps[j][0] - out[-1][0], ps[j][1] - out[-1][1])
            cr = cross(r, v)
            if cr < 0 or (cr == 0 and v[0] * v[0] + v[1] * v[1] > r[0] * r[0] + r[1] * r[1]):
                ie = j
        ih = ie
        if ie == i0:
            return out


def normalised(x, y):
    length = f32(math.sqrt(float(x * x + y * y)))
    inv = f32(1) / length
    return (x * inv, y * inv)


def lattice(c):
    stride = f32(c['stride'])
    if 'circle' in c:
        r = f32(c['circle'])
        lo, hi = (-r, -r), (r, r)
        inside = lambda x, y: x * x + y * y <= r * r
    else:
        vs = hull(c['polygon'])
        n = len(vs)
        normals = [normalised(vs[(i + 1) % n][1] - vs[i][1], -(vs[(i + 1) % n][0] - vs[i][0])) for i in range(n)]
        lo = (min(v[0] for v in vs) - POLYGON_RADIUS, min(v[1] for v in vs) - POLYGON_RADIUS)
        hi = (max(v[0] for v in vs) + POLYGON_RADIUS, max(v[1] for v in vs) + POLYGON_RADIUS)
        inside = lambda x, y: all(normals[i][0] * (x - vs[i][0]) + normals[i][1] * (y - vs[i][1]) <= 0
                                  for i in range(n))
    angle = f32(c['angle'])
    s, co = f32(math.sin(float(angle))), f32(math.cos(float(angle)))
    px, py = f32(c['position'][0]), f32(c['position'][1])
    out = []
    y = f32(np.floor(lo[1] / stride)) * stride
    while y < hi[1]:
        x = f32(np.floor(lo[0] / stride)) * stride
        while x < hi[0]:
            if inside(x, y):
                out += [bits((co * x - s * y) + px), bits((s * x + co * y) + py)]
            x = f32(x + stride)
        y = f32(y + stride)
    return [str(len(out) // 2), ' '.join(out)]


job = json.load(open(sys.argv[1]))
for case in job['cases']:
    for line in {'fall': fall, 'lattice': lattice}[case['kind']](case):
        print(line)
