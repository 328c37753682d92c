# An independent float32 model of instance geometry with numpy: bounding
# boxes, the rotated quads with their separating-axis test, and the point,
# rectangle, ellipse, line and instance-against-instance tests without
# precision, in the rounding and the truncation modes.
#
# Input (the file named by argv[1]): one placement a line, numbers
# separated by spaces, floats as C hexadecimal literals:
#   l t r b xo yo kind x y xs ys angle
#   px py  rx1 ry1 rx2 ry2  ex1 ey1 ex2 ey2  lx1 ly1 lx2 ly2
# the sprite's box and origin, its collision kind (0 rectangle, 1 precise,
# 2 rotated rectangle), the instance's placement, then a point, a
# rectangle, an ellipse's rectangle and a segment to test against it.
#
# Output: one line per placement, for the rounding mode and then the
# truncation mode: the box (left top right bottom), then 0/1 for the point,
# rectangle, ellipse and line tests and for the collision with the next
# placement's instance (0 for the last).
import math
import sys

import numpy as np

f32 = np.float32
DEG = f32(0.017453292)


def rnd(v, trunc):
    return int(np.trunc(v)) if trunc else int(np.rint(v))


def ieee_div(a, b):
    if b != 0:
        return a / b
    return math.nan if a == 0 else math.copysign(math.inf, a) * math.copysign(1.0, b)


def trunc_half(n):
    q = abs(n) // 2
    return q if n >= 0 else -q


class Placement:
    def __init__(self, words):
        ints = [int(w) for w in words[:7]]
        floats = [f32(float.fromhex(w)) for w in words[7:]]
        self.l, self.t, self.r, self.b, self.xo, self.yo, self.kind = ints
        self.x, self.y, self.xs, self.ys, self.angle = floats[:5]
        self.point = floats[5:7]
        self.rect = floats[7:11]
        self.ellipse = floats[11:15]
        self.line = floats[15:19]

    def scaled(self):
        l, r = min(self.l, self.r), max(self.l, self.r)
        t, b = min(self.t, self.b), max(self.t, self.b)
        return (f32(l - self.xo) * self.xs, f32(r - self.xo + 1) * self.xs,
                f32(t - self.yo) * self.ys, f32(b - self.yo + 1) * self.ys)

    def box(self, trunc):
        x, y, xs, ys = self.x, self.y, self.xs, self.ys
        if self.angle == 0 or math.isnan(self.angle):
            w, h = self.r + 1 - self.l, self.b + 1 - self.t
            left = rnd(x + f32(self.l - self.xo) * xs, trunc)
            right = rnd(f32(left) + f32(w) * xs, trunc)
            top = rnd(y + f32(self.t - self.yo) * ys, trunc)
            bottom = rnd(f32(top) + f32(h) * ys, trunc)
            left, right = min(left, right), max(left, right)
            top, bottom = min(top, bottom), max(top, bottom)
            return left, top, right - 1, bottom - 1
        xl, xr, yt, yb = self.scaled()
        a = self.angle * DEG
        c, s = f32(math.cos(float(a))), f32(math.sin(float(a)))
        left = x + min(c * xl, c * xr) + min(s * yt, s * yb)
        right = x + max(c * xl, c * xr) + max(s * yt, s * yb)
        top = y + min(c * yt, c * yb) - max(s * xl, s * xr)
        bottom = y + max(c * yt, c * yb) - min(s * xl, s * xr)
        return rnd(left, trunc), rnd(top, trunc), rnd(right, trunc) - 1, rnd(bottom, trunc) - 1

    def quad(self):
        xl, xr, yt, yb = self.scaled()
        a = -self.angle * DEG
        c, s = f32(math.cos(float(a))), f32(math.sin(float(a)))

        def corner(u, v):
            return (float(np.rint(self.x + c * u - s * v)), float(np.rint(self.y + s * u + c * v)))

        return [corner(xl, yt), corner(xr, yt), corner(xr, yb), corner(xl, yb)]

    def uses_quad(self):
        return self.kind in (1, 2)


def normal(a, b):
    dx, dy = f32(b[0] - a[0]), f32(b[1] - a[1])
    length_squared = dx * dx + dy * dy
    if length_squared == 0:
        return None
    inverse = 1.0 / math.sqrt(float(length_squared))
    return f32(float(-dy) * inverse), f32(float(dx) * inverse)


def overlap_on(first, second, axis):
    def project(points):
        values = [f32(p[0]) * axis[0] + f32(p[1]) * axis[1] for p in points]
        return min(values), max(values)

    lo1, hi1 = project(first)
    lo2, hi2 = project(second)
    return hi1 > lo2 and lo1 < hi2


def separated_by_quad_axes(quad, other):
    for edge in range(2):
        axis = normal(quad[edge], quad[edge + 1])
        if axis is not None and not overlap_on(quad, other, axis):
            return True
    return False


def quads_overlap(a, b):
    return not separated_by_quad_axes(a, b) and not separated_by_quad_axes(b, a)


def quad_meets_segment(quad, segment):
    if separated_by_quad_axes(quad, segment):
        return False
    axis = normal(segment[0], segment[1])
    return axis is None or overlap_on(quad, segment, axis)


def box_meets(box, x1, y1, x2, y2):
    left, top, right, bottom = box
    return (min(x1, x2) < right + 1.0 and max(x1, x2) >= left and
            min(y1, y2) < bottom + 1.0 and max(y1, y2) >= top)


def ellipse_test(box, x1, y1, x2, y2):
    if not box_meets(box, x1, y1, x2, y2):
        return False
    if rnd(x1, False) == rnd(x2, False) or rnd(y1, False) == rnd(y2, False):
        return True
    min_x, max_x = rnd(min(x1, x2), False), rnd(max(x1, x2), False)
    min_y, max_y = rnd(min(y1, y2), False), rnd(max(y1, y2), False)
    cx, cy = (x1 + x2) * f32(0.5), (y1 + y2) * f32(0.5)
    left, top, right, bottom = box
    if left <= cx <= right or top <= cy <= bottom:
        return True
    ix, iy = trunc_half(max_x + min_x), trunc_half(max_y + min_y)
    hx, hy = float(trunc_half(max_x - min_x)), float(trunc_half(max_y - min_y))
    for bx in (left, right):
        for by in (top, bottom):
            u, v = ieee_div(float(bx - ix), hx), ieee_div(float(by - iy), hy)
            if u * u + v * v <= 1.0:
                return True
    return False


def line_test(p, box, x1, y1, x2, y2):
    if not box_meets(box, x1, y1, x2, y2):
        return False
    xa, ya, xb, yb = x1, y1, x2, y2
    if xb < xa:
        xa, ya, xb, yb = xb, yb, xa, ya
    one = f32(1)
    left, right = f32(box[0]), f32(box[2] + 1)
    if xa < left:
        ya = ya + (left - xa) * (yb + one - ya) / (one + xb - xa)
        xa = left
    if xb > right:
        yb = yb + (right - xb) * (yb + one - ya) / (xb + one - xa)
        xb = right
    top, bottom = f32(box[1]), f32(box[3] + 1)
    if (ya < top and yb < top) or (ya >= bottom and yb >= bottom):
        return False
    if p.uses_quad() and not quad_meets_segment(p.quad(), [(float(xa), float(ya)), (float(xb), float(yb))]):
        return False
    return True


def instance_test(p, q, box_p, box_q):
    if box_p[2] < box_q[0] or box_q[2] < box_p[0] or box_p[3] < box_q[1] or box_q[3] < box_p[1]:
        return False
    if not p.uses_quad() and not q.uses_quad():
        return True
    return quads_overlap(p.quad(), q.quad())


def results(p, nxt, trunc):
    box = p.box(trunc)
    point = box_meets(box, p.point[0], p.point[1], p.point[0], p.point[1])
    rect = box_meets(box, *p.rect)
    ellipse = ellipse_test(box, *p.ellipse)
    line = line_test(p, box, *p.line)
    pair = nxt is not None and instance_test(p, nxt, box, nxt.box(trunc))
    return list(box) + [int(point), int(rect), int(ellipse), int(line), int(pair)]


with open(sys.argv[1]) as source:
    placements = [Placement(line.split()) for line in source if line.strip()]
for i, p in enumerate(placements):
    nxt = placements[i + 1] if i + 1 < len(placements) else None
    print(" ".join(str(v) for v in results(p, nxt, False) + results(p, nxt, True)))
