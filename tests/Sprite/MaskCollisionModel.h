// A numpy model of the per-pixel collision tests: how a room pixel maps
// into a placed frame (origin, scales, mirroring, rotation) and which
// pixels each test visits. Each input line is one query; the model prints
// 1 or 0 for each:
//   P <frame> px py
//   R|E <frame> <box> <rectangle>
//   L <frame> <box> x1 y1 x2 y2
//   S <frame> <box> <frame> <box>
// where <frame> is FrameText's "w h ox oy x y xscale yscale angle bits"
// (bits "-" for a frame without a mask) and <box> BoxText's
// "left top right bottom".
#pragma once

#include <sstream>
#include <string>

#include "Sprite/Sprite_Mask.h"

// Arithmetic stays in float32, because a different rounding at a pixel edge would pick another
// pixel. Tokens 1 to 10 are the frame, 11 to 14 its box (or the point), and the rest start at 15.
// Ellipses on plain frames round the distance before comparing, so 1.4 is still inside, while
// other frames need at most 1. Slanted lines step along their longer axis; level and upright ones
// become rectangles. For a pair, a rotation on either frame sends both through the rotated
// mapping, and the simple offset is used only when all four scales are 1.
inline const char kCollisionModel[] = R"(
import sys, numpy as np
f32 = np.float32
def frame(t):
    w, h, ox, oy, x, y = map(int, t[:6])
    return dict(w=w, h=h, ox=ox, oy=oy, x=x, y=y, sx=f32(t[6]), sy=f32(t[7]), a=f32(t[8]),
                m=None if t[9] == '-' else [int(c) for c in t[9]])
def solid(F, px, py):
    if px < 0 or py < 0 or px >= F['w'] or py >= F['h']: return False
    return F['m'] is None or F['m'][px + F['w'] * py] != 0
def rot(F, dx, dy):
    r = f32(-F['a']) * f32(0.017453292)
    c, s = np.cos(r), np.sin(r)
    return f32(F['ox']) + (f32(dx) * c + f32(dy) * s) / F['sx'], f32(F['oy']) + (f32(dy) * c - f32(dx) * s) / F['sy']
def floored(F, dx, dy):
    px, py = rot(F, dx, dy)
    return solid(F, int(np.floor(px)), int(np.floor(py)))
def plain(F): return F['sx'] == 1 and F['sy'] == 1 and abs(F['a']) < f32(0.0001)
def half(F):
    return f32(F['x']) - f32(0.5), f32(F['y']) - f32(0.5)
def inter(a, b):
    l, t, r, bb = max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])
    return (l, t, r, bb) if l <= r and t <= bb else None
def point(F, X, Y):
    dx, dy = f32(X - F['x']) + f32(0.5), f32(Y - F['y']) + f32(0.5)
    if abs(F['a']) >= f32(0.0001): return floored(F, dx, dy)
    return solid(F, int(np.floor(f32(F['ox']) + dx / F['sx'])), int(np.floor(f32(F['oy']) + dy / F['sy'])))
def rect(F, box, R):
    A = inter(R, box)
    if not A: return False
    hx, hy = half(F)
    for j in range(A[1], A[3] + 1):
        for i in range(A[0], A[2] + 1):
            dx, dy = f32(i) - hx, f32(j) - hy
            if plain(F): ok = solid(F, int(dx + f32(F['ox'])), int(dy + f32(F['oy'])))
            else: ok = floored(F, dx, dy)
            if ok: return True
    return False
def ellipse(F, box, R):
    cx, cy = int((R[0] + R[2]) / 2), int((R[1] + R[3]) / 2)
    rx, ry = int((R[2] - R[0]) / 2), int((R[3] - R[1]) / 2)
    A = inter(R, box)
    if not A: return False
    hx, hy = half(F)
    for j in range(A[1], A[3] + 1):
        for i in range(A[0], A[2] + 1):
            u, v = f32(i - cx) / f32(rx), f32(j - cy) / f32(ry)
            d = u * u + v * v
            if plain(F):
                if np.rint(d) > 1: continue
                ok = solid(F, i + F['ox'] - F['x'], j + F['oy'] - F['y'])
            else:
                if d > 1: continue
                ok = floored(F, f32(i) - hx, f32(j) - hy)
            if ok: return True
    return False
def line(F, box, x1, y1, x2, y2):
    if x1 == x2 or y1 == y2: return rect(F, box, (min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2)))
    hx, hy = half(F)
    if abs(x2 - x1) < abs(y2 - y1):
        (ya, xa), (yb, xb) = sorted([(y1, x1), (y2, x2)])
        for j in range(max(box[1], ya), min(box[3], yb) + 1):
            x = f32(xa) + f32(j - ya) * f32(xb - xa) / f32(yb - ya)
            if floored(F, x - hx, f32(j) - hy): return True
    else:
        (xa, ya), (xb, yb) = sorted([(x1, y1), (x2, y2)])
        for i in range(max(box[0], xa), min(box[2], xb) + 1):
            y = f32(ya) + f32(i - xa) * f32(yb - ya) / f32(xb - xa)
            if floored(F, f32(i) - hx, y - hy): return True
    return False
def pixel(F, mode, i, j):
    if mode == 0: return solid(F, i - F['x'] + F['ox'], j - F['y'] + F['oy'])
    dx = f32(i - F['x'] + (1 if F['sx'] < 0 else 0))
    dy = f32(j - F['y'] + (1 if F['sy'] < 0 else 0))
    if mode == 1: return solid(F, int(f32(F['ox']) + dx / F['sx']), int(f32(F['oy']) + dy / F['sy']))
    px, py = rot(F, dx, dy)
    if px < 0 or py < 0 or px >= F['w'] or py >= F['h']: return False
    return solid(F, int(px), int(py))
def precise(F1, b1, F2, b2):
    A = inter(b1, b2)
    if not A: return False
    if F1['a'] != 0 or F2['a'] != 0: mode = 2
    elif all(F[k] == 1 for F in (F1, F2) for k in ('sx', 'sy')): mode = 0
    else: mode = 1
    return any(pixel(F1, mode, i, j) and pixel(F2, mode, i, j)
               for i in range(A[0], A[2] + 1) for j in range(A[1], A[3] + 1))
for text in open(sys.argv[1]).read().splitlines():
    t = text.split()
    F = frame(t[1:11]); n = [int(v) for v in t[11:15]]
    if t[0] == 'P': r = point(F, *n[:2])
    elif t[0] == 'S': r = precise(F, n, frame(t[15:25]), [int(v) for v in t[25:]])
    elif t[0] == 'L': r = line(F, n, *[int(v) for v in t[15:]])
    else: r = {'R': rect, 'E': ellipse}[t[0]](F, n, [int(v) for v in t[15:]])
    print(int(r))
)";

// One digit a pixel, row by row: in a 5-wide frame, column 2 of row 1 is digit 7. The text for the
// model takes the mask from here and not from the frame. The string must be neither empty nor
// broken by spaces, since the model splits on white space and would shift the fields behind it.
struct SPlaced {
    SMaskedFrame frame;
    std::string bits;  // "-" when mask-less
};

// Gives exactly ten fields with no space at either end, so a caller puts one before a second
// frame, while BoxText brings its own.
inline std::string FrameText(const SPlaced& p)
{
    std::ostringstream text;
    // Nine significant digits bring any float back exactly when the model reads it as float32. The
    // default six would not: a third prints as 0.333333 instead of 0.333333343.
    text.precision(9);
    const SMaskedFrame& f = p.frame;
    // The first six fields have to print as whole numbers, because the model passes them to int(),
    // which refuses text such as 1.5.
    text << f.width << " " << f.height << " " << f.xorigin << " " << f.yorigin << " " << f.x << " " << f.y << " "
         << f.xscale << " " << f.yscale << " " << f.angle << " " << p.bits;
    return text.str();
}

// The leading space lets it follow a frame or another box directly. Right and bottom are inclusive
// in the model, so 0 0 4 6 covers 5 by 7 pixels.
inline std::string BoxText(const tagZQRECT& r)
{
    return " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

