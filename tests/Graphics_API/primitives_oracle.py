# Reference pictures of the 2D primitives, computed with numpy from the
# vertices each primitive is defined to produce, and compared with what
# OpenGL drew.
#
# Input (sys.argv[1]): one line of JSON {"size": S, "background": [r,g,b],
# "cases": [...], "png_dir": optional}, then S*S*4 RGBA bytes per case as
# read back (row 0 the bottom). Each case: {"name", "ops": [[op, args...]]}.
# Output: one line per case, "ok NAME" or "FAIL NAME: detail".
#
# Rasterisation: a triangle covers the pixels whose centres it holds, a
# line the pixels its diamond-exit rule crosses (the last one undrawn), a
# point of size 1 the pixel whose centre lies within half a pixel. Pixels
# whose centre lies within 1/256 of an edge (or of a line's row or column
# boundary, or of a segment's end) are not compared. Colours are
# interpolated at pixel centres, along a line by its major axis; they may
# differ by 1/255 per channel, 2/255 where interpolated.
import json
import math
import sys

import numpy as np

EPS = 1.0 / 256.0
NUDGE = 0.01
THIRD = 0.33333334

raw = open(sys.argv[1], 'rb').read()
header_end = raw.index(b'\n')
job = json.loads(raw[:header_end].decode())
S = job['size']
images = raw[header_end + 1:]


def rgb(c):
    return np.array([c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF], dtype=float)


class Canvas:
    def __init__(self):
        self.colour = np.zeros((S, S, 3))
        self.colour[:, :] = job['background']
        self.known = np.ones((S, S), dtype=bool)     # compared
        self.tol = np.ones((S, S))                   # per-pixel tolerance

    def paint(self, x, y, c, sure, tol):
        if not (0 <= x < S and 0 <= y < S):
            return
        if sure:
            self.colour[y, x] = c
            self.tol[y, x] = tol
        else:
            self.known[y, x] = False

    # --- points, lines, triangles
    def point(self, v):
        # The square [x - 0.5, x + 0.5) holds the centre of pixel ceil(x) - 1.
        x, y, c = v
        sure = min(x - math.floor(x), y - math.floor(y)) > EPS and max(x - math.floor(x), y - math.floor(y)) < 1 - EPS
        self.paint(math.ceil(x) - 1, math.ceil(y) - 1, rgb(c), sure, 1)

    def line(self, a, b):
        # Diamond exit: a pixel is drawn when the segment leaves the diamond
        # |x - cx| + |y - cy| < 1/2 around its centre, so the end pixel is
        # not drawn when the segment ends inside its diamond.
        (x1, y1, c1), (x2, y2, c2) = a, b
        dx, dy = x2 - x1, y2 - y1
        if dx == 0 and dy == 0:
            return
        tol = 1 if c1 == c2 else 2
        for py in range(max(0, math.floor(min(y1, y2)) - 1), min(S, math.floor(max(y1, y2)) + 2)):
            for px in range(max(0, math.floor(min(x1, x2)) - 1), min(S, math.floor(max(x1, x2)) + 2)):
                cx, cy = px + 0.5, py + 0.5
                lo, hi, margin = 0.0, 1.0, 1.0
                end_inside = 0.5
                for sx, sy in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
                    # sx (x - cx) + sy (y - cy) < 1/2 along x1 + t dx.
                    base = 0.5 - (sx * (x1 - cx) + sy * (y1 - cy))
                    rate = sx * dx + sy * dy
                    end_inside = min(end_inside, base - rate)
                    if rate > 0:
                        hi = min(hi, base / rate)
                    elif rate < 0:
                        lo = max(lo, base / rate)
                    elif base <= 0:
                        hi = -1.0
                length = math.hypot(dx, dy)
                crossing = (hi - lo) * length
                if crossing <= -EPS:
                    continue
                exits = end_inside <= 0
                sure = crossing > EPS and abs(end_inside) > EPS
                if not sure:
                    self.paint(px, py, None, False, tol)
                elif exits:
                    t = (cx - x1) / dx if abs(dx) >= abs(dy) else (cy - y1) / dy
                    t = min(max(t, 0.0), 1.0)
                    self.paint(px, py, rgb(c1) * (1 - t) + rgb(c2) * t, True, tol)

    def triangle(self, a, b, c):
        pts = np.array([[a[0], a[1]], [b[0], b[1]], [c[0], c[1]]])
        area = (pts[1, 0] - pts[0, 0]) * (pts[2, 1] - pts[0, 1]) - (pts[2, 0] - pts[0, 0]) * (pts[1, 1] - pts[0, 1])
        if abs(area) < 1e-9:
            return
        xs = np.arange(S) + 0.5
        X, Y = np.meshgrid(xs, xs)
        dist = []
        bary = []
        for i in range(3):
            p, q = pts[i], pts[(i + 1) % 3]
            ex, ey = q[0] - p[0], q[1] - p[1]
            e = (ex * (Y - p[1]) - ey * (X - p[0])) * np.sign(area)
            dist.append(e / math.hypot(ex, ey))
            bary.append(e / abs(area))
        inside = (dist[0] > EPS) & (dist[1] > EPS) & (dist[2] > EPS)
        edge = ~inside & (dist[0] > -EPS) & (dist[1] > -EPS) & (dist[2] > -EPS)
        # bary[i] weights the vertex opposite edge i (i, i+1): vertex i+2.
        cols = [rgb(v[2]) for v in (a, b, c)]
        col = (bary[1][..., None] * cols[0] + bary[2][..., None] * cols[1] + bary[0][..., None] * cols[2])
        same = a[2] == b[2] == c[2]
        self.colour[inside] = col[inside]
        self.tol[inside] = 1 if same else 2
        self.known[edge] = False

    def draw(self, kind, vs):
        n = len(vs)
        if kind == 1:
            for v in vs:
                self.point(v)
        elif kind == 2:
            for i in range(0, n - 1, 2):
                self.line(vs[i], vs[i + 1])
        elif kind == 3:
            for i in range(n - 1):
                self.line(vs[i], vs[i + 1])
        elif kind == 4:
            for i in range(0, n - 2, 3):
                self.triangle(vs[i], vs[i + 1], vs[i + 2])
        elif kind == 5:
            for i in range(n - 2):
                self.triangle(vs[i], vs[i + 1], vs[i + 2])
        elif kind == 6:
            for i in range(1, n - 1):
                self.triangle(vs[0], vs[i], vs[i + 1])


# --- the primitives' vertices, as the drawing settings define them
class State:
    colour = 0xFF000000
    precision = 24

    def tables(self):
        n = self.precision
        return n, [math.cos(2 * math.pi * i / n) for i in range(n + 1)], [math.sin(2 * math.pi * i / n) for i in range(n + 1)]


st = State()


def nudged(points, cols):
    return [(x + NUDGE, y + NUDGE, c) for (x, y), c in zip(points, cols)]


def whole(v):
    return math.floor(v) == v


def rect_colour(canvas, cs, outline, x1, y1, x2, y2):
    if outline:
        x1 += NUDGE; y1 += NUDGE; x2 += NUDGE; y2 += NUDGE
    else:
        x2 += 1; y2 += 1
    l, r, t, b = min(x1, x2), max(x1, x2), min(y1, y2), max(y1, y2)
    if whole(r):
        r += NUDGE
    if whole(b):
        b += NUDGE
    vs = [(l, t, cs[0]), (r, t, cs[1]), (r, b, cs[2]), (l, b, cs[3]), (l, t, cs[0])]
    canvas.draw(3 if outline else 6, vs)


def filled_rect(canvas, c, l, t, r, b):
    canvas.draw(4, [(l, t, c), (r + 1, t, c), (r + 1, b + 1, c), (r + 1, b + 1, c), (l, b + 1, c), (l, t, c)])


def ellipse(canvas, c1, c2, outline, x1, y1, x2, y2):
    cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
    rx, ry = abs(x1 - x2) / 2, abs(y1 - y2) / 2
    n, cs, sn = st.tables()
    ring = [(cx + rx * cs[i], cy + ry * sn[i], c2) for i in range(n + 1)]
    if outline:
        canvas.draw(3, ring)
    else:
        vs = []
        for i in range(n):
            vs += [(cx, cy, c1), ring[i], ring[i + 1]]
        canvas.draw(4, vs)


def roundrect(canvas, c1, c2, outline, x1, y1, x2, y2, rx, ry):
    l, r, t, b = min(x1, x2), max(x1, x2), min(y1, y2), max(y1, y2)
    x1, y1 = l, t
    x2 = r + NUDGE if whole(r) else r
    y2 = b + NUDGE if whole(b) else b
    W, H = abs(x2 - x1), abs(y2 - y1)
    rx, ry = min(rx, W), min(ry, H)
    dx, dy = W - rx, H - ry
    sx, sy = x1 + x2, y1 + y2
    n, cs, sn = st.tables()
    q = n // 4
    vs = [(sx / 2, sy / 2, c1)]
    for lo, hi, X, Y in ((0, q, sx + dx, sy + dy), (q, n // 2, sx - dx, sy + dy),
                         (n // 2, 3 * q, sx - dx, sy - dy), (3 * q, n, sx + dx, sy - dy)):
        for i in range(lo, hi + 1):
            vs.append(((cs[i] * rx + X) / 2, (sn[i] * ry + Y) / 2, c2))
    vs.append(vs[1])
    if outline:
        vs[0] = vs[1]
    canvas.draw(3 if outline else 6, vs)


def alpha_of(c):
    return (c & 0xFFFFFF) | (st.colour & 0xFF000000)


def merge(a, b, t):
    out = 0
    for s in (0, 8, 16):
        out |= (int(round(((b >> s) & 0xFF) * t + ((a >> s) & 0xFF) * (1 - t))) & 0xFF) << s
    return out


def op_draw(canvas, op, a):
    d = st.colour
    if op == 'colour':
        st.colour = a[0]
    elif op == 'precision':
        n = a[0]
        st.precision = 4 if n < 4 else 64 if n > 64 else n & ~3
    elif op == 'point':
        canvas.draw(1, nudged([(a[0], a[1])], [d]))
    elif op == 'line':
        canvas.draw(2, nudged([(a[0], a[1]), (a[2], a[3])], [d, d]))
    elif op == 'line_colour':
        canvas.draw(2, nudged([(a[2], a[3]), (a[4], a[5])], [alpha_of(a[0]), alpha_of(a[1])]))
    elif op == 'line_width':
        x1, y1, x2, y2, w = a
        L = math.hypot(x2 - x1, y2 - y1)
        if L == 0:
            return
        px, py = w / 2 * (y2 - y1) / L, w / 2 * (x2 - x1) / L
        canvas.draw(6, nudged([(x1 - px, y1 + py), (x2 - px, y2 + py), (x2 + px, y2 - py), (x1 + px, y1 - py)], [d] * 4))
    elif op == 'arrow':
        x1, y1, x2, y2, size = a
        L = math.hypot(x2 - x1, y2 - y1)
        if L == 0:
            return
        canvas.draw(2, nudged([(x1, y1), (x2, y2)], [d, d]))
        s = min(size, L)
        hx, hy = (x2 - x1) * s / L, (y2 - y1) * s / L
        canvas.draw(4, nudged([(x2 - hx - hy * THIRD, y2 - hy + hx * THIRD), (x2, y2),
                               (x2 - hx + hy * THIRD, y2 - hy - hx * THIRD)], [d] * 3))
    elif op == 'triangle':
        outline, pts = a[0], [(a[1], a[2]), (a[3], a[4]), (a[5], a[6])]
        cols = [alpha_of(c) for c in a[7:10]] if len(a) > 7 else [d] * 3
        if outline:
            canvas.draw(3, nudged(pts + [pts[0]], cols + [cols[0]]))
        else:
            canvas.draw(4, nudged(pts, cols))
    elif op == 'rectangle':
        outline, x1, y1, x2, y2 = a
        l, r, t, b = min(x1, x2), max(x1, x2), min(y1, y2), max(y1, y2)
        if outline:
            corners = [(l, t), (r, t), (r, b), (l, b), (l, t)]
            canvas.draw(3, nudged(corners, [d] * 5))
            canvas.draw(1, nudged(corners[:4], [d] * 4))
        else:
            filled_rect(canvas, d, l, t, r, b)
    elif op == 'rectangle_colour':
        rect_colour(canvas, [alpha_of(c) for c in a[0:4]], a[4], *a[5:9])
    elif op == 'ellipse':
        ellipse(canvas, d, d, *a)
    elif op == 'ellipse_colour':
        ellipse(canvas, alpha_of(a[0]), alpha_of(a[1]), *a[2:])
    elif op == 'circle':
        outline, x, y, r = a
        ellipse(canvas, d, d, outline, x - r, y - r, x + r, y + r)
    elif op == 'roundrect':
        roundrect(canvas, d, d, *a)
    elif op == 'roundrect_colour':
        roundrect(canvas, alpha_of(a[0]), alpha_of(a[1]), *a[2:])
    elif op == 'button':
        up, x1, y1, x2, y2 = a
        light, dark = (alpha_of(0xFFFFFF), alpha_of(0x808080)) if up else (alpha_of(0x808080), alpha_of(0xFFFFFF))
        canvas.draw(4, nudged([(x1, y1), (x2, y1), (x1, y2), (x1, y2), (x2, y1), (x2, y2)], [light] * 3 + [dark] * 3))
        fx1, fy1, fx2, fy2 = x1 + 2, y1 + 2, x2 - 2, y2 - 2
        filled_rect(canvas, d, min(fx1, fx2), min(fy1, fy2), max(fx1, fx2), max(fy1, fy2))
    elif op == 'healthbar':
        back, cmin, cmid, cmax, direction, showback, x1, y1, x2, y2, amount, border = a
        black = alpha_of(0)
        if showback:
            rect_colour(canvas, [alpha_of(back)] * 4, False, x1, y1, x2, y2)
            if border:
                rect_colour(canvas, [black] * 4, True, x1, y1, x2, y2)
        amount = min(max(amount, 0.0), 100.0)
        if amount == 0:
            return
        f = 0.01 * amount
        if direction == 1:
            x1 = x2 + (x1 - x2) * f
        elif direction == 2:
            y2 = y1 + (y2 - y1) * f
        elif direction == 3:
            y1 = y2 + (y1 - y2) * f
        else:
            x2 = x1 + (x2 - x1) * f
        c = merge(cmid, cmax, (amount - 50) * 0.02) if amount > 50 else merge(cmin, cmid, amount * 0.02)
        rect_colour(canvas, [alpha_of(c)] * 4, False, x1, y1, x2, y2)
        if border:
            rect_colour(canvas, [black] * 4, True, x1, y1, x2, y2)
    elif op == 'user':
        # [kind, [[x, y, colour], ...]]: the stored vertices, at most 1001.
        kind, vs = a[0], [tuple(v) for v in a[1][:1001]]
        canvas.draw(kind, vs)
    elif op == 'clear':
        canvas.colour[:, :] = rgb(a[0])
        canvas.tol[:, :] = 1
    else:
        raise SystemExit('unknown op ' + op)


for index, case in enumerate(job['cases']):
    st.colour = 0xFF000000
    st.precision = 24
    canvas = Canvas()
    for op in case['ops']:
        op_draw(canvas, op[0], op[1:])
    got = np.frombuffer(images, dtype=np.uint8, count=S * S * 4, offset=index * S * S * 4)
    got = got.reshape(S, S, 4)[::-1, :, :3].astype(float)
    want = np.rint(canvas.colour)
    bad = (np.abs(got - want).max(axis=2) > canvas.tol) & canvas.known
    if job.get('png_dir'):
        from PIL import Image
        both = np.concatenate([got, want, np.where(bad[..., None], [255, 0, 255], 0)], axis=1).astype(np.uint8)
        Image.fromarray(both).resize((both.shape[1] * 4, both.shape[0] * 4), Image.NEAREST).save(
            '%s/%s.png' % (job['png_dir'], case['name']))
    if bad.any():
        ys, xs = np.nonzero(bad)
        detail = ', '.join('(%d,%d) got %s want %s' % (x, y, got[y, x].astype(int).tolist(), want[y, x].astype(int).tolist())
                           for y, x in list(zip(ys, xs))[:4])
        print('FAIL %s: %d pixels differ: %s' % (case['name'], int(bad.sum()), detail))
    else:
        print('ok %s (%d pixels compared)' % (case['name'], int(canvas.known.sum())))
