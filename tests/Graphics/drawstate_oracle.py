# Reference pictures of the draw-state built-ins: blend modes and factors,
# the colour write mask, the alpha test and textured user primitives,
# computed with numpy from the built-in calls themselves and compared with
# what OpenGL drew.
#
# Input (sys.argv[1]): one line of JSON {"size": S, "page": [w, h],
# "entry": [x, y, w, h, xo, yo, cw, ch, ow, oh], "scenes": [...],
# "png_dir": optional}, then S*S*4 RGBA bytes per scene as read back, row 0
# the top. Each scene: {"name", "calls": [[built-in, args...]]}.
# Output: one line per scene, "ok NAME" or "FAIL NAME: detail".
#
# The model covers what the scenes use: clears, the draw colour and alpha,
# filled rectangles with whole corners (covering both corner pixels),
# axis-aligned textured strips of four vertices with one colour (covering
# the pixels whose centres they hold, sampled nearest), blending as OpenGL
# adds the weighted source and destination, the write mask, and the alpha
# test, which keeps a pixel only when its alpha is above reference / 255.
# Blended channels may differ by 1/255.
import json
import math
import sys

import numpy as np

raw = open(sys.argv[1], 'rb').read()
header_end = raw.index(b'\n')
job = json.loads(raw[:header_end].decode())
S = job['size']
images = raw[header_end + 1:]
PAGE_W, PAGE_H = job['page']
EX, EY, EW, EH, EXO, EYO, ECW, ECH, EOW, EOH = job['entry']

# Source and destination factor codes of bm_normal, bm_add, bm_max and
# bm_subtract; any other mode is normal.
MODES = {0: (5, 6), 1: (5, 2), 2: (5, 4), 3: (1, 4)}


def page_texel(x, y):
    return np.array([4 * x + 2, 4 * y + 2, (x * 37 + y * 11) % 256, 255], dtype=float) / 255.0


def colour_rgb(c):
    return np.array([c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF], dtype=float) / 255.0


def alpha_byte(a):
    return math.trunc(min(max(a, 0.0), 1.0) * 255)


def factor(code, src, dst, alpha_channel):
    # src, dst: (..., 4); the factor for the colour channels or for alpha.
    ones = np.ones_like(src[..., :3] if not alpha_channel else src[..., 3:])
    pick = (lambda v: v[..., 3:]) if alpha_channel else (lambda v: v[..., :3])
    sa, da = src[..., 3:], dst[..., 3:]
    if code == 1:
        return 0 * ones
    if code == 2:
        return ones
    if code == 3:
        return pick(src)
    if code == 4:
        return 1 - pick(src)
    if code == 5:
        return sa * ones
    if code == 6:
        return (1 - sa) * ones
    if code == 7:
        return da * ones
    if code == 8:
        return (1 - da) * ones
    if code == 9:
        return pick(dst)
    if code == 10:
        return 1 - pick(dst)
    if code == 11:
        return ones if alpha_channel else np.minimum(sa, 1 - da) * ones
    return 0 * ones


class Scene:
    def __init__(self):
        self.pixels = np.zeros((S, S, 4))
        self.colour = 0
        self.alpha = 255
        self.blend = MODES[0]
        self.mask = [True] * 4
        self.alpha_test = False
        self.reference = 0
        self.primitive = None

    def paint(self, region, src):
        # region: boolean (S, S); src: (S, S, 4) in 0..1.
        dst = self.pixels
        keep = region.copy()
        if self.alpha_test:
            keep &= np.rint(src[..., 3] * 255) > self.reference
        sf, df = self.blend
        out = np.empty_like(dst)
        out[..., :3] = src[..., :3] * factor(sf, src, dst, False) + dst[..., :3] * factor(df, src, dst, False)
        out[..., 3:] = src[..., 3:] * factor(sf, src, dst, True) + dst[..., 3:] * factor(df, src, dst, True)
        out = np.clip(out, 0.0, 1.0)
        for channel in range(4):
            if self.mask[channel]:
                dst[..., channel] = np.where(keep, out[..., channel], dst[..., channel])

    def rectangle(self, x1, y1, x2, y2, outline):
        if outline > 0.5:
            raise SystemExit('the model draws filled rectangles only')
        l, r, t, b = int(min(x1, x2)), int(max(x1, x2)), int(min(y1, y2)), int(max(y1, y2))
        region = np.zeros((S, S), dtype=bool)
        region[max(t, 0):b + 1, max(l, 0):r + 1] = True
        src = np.zeros((S, S, 4))
        src[..., :3] = colour_rgb(self.colour)
        src[..., 3] = self.alpha / 255.0
        self.paint(region, src)

    def textured_strip(self, vertices):
        # Four vertices (x, y, u, v, colour, alpha) of an axis-aligned quad.
        xs = sorted({v[0] for v in vertices})
        ys = sorted({v[1] for v in vertices})
        if len(vertices) != 4 or len(xs) != 2 or len(ys) != 2:
            raise SystemExit('the model draws axis-aligned quads only')
        at = {(v[0], v[1]): v for v in vertices}
        u0, v0 = at[(xs[0], ys[0])][2], at[(xs[0], ys[0])][3]
        u1, v1 = at[(xs[1], ys[1])][2], at[(xs[1], ys[1])][3]
        tint = np.append(colour_rgb(vertices[0][4]), alpha_byte(vertices[0][5]) / 255.0)
        region = np.zeros((S, S), dtype=bool)
        src = np.zeros((S, S, 4))
        for py in range(S):
            for px in range(S):
                cx, cy = px + 0.5, py + 0.5
                if not (xs[0] < cx < xs[1] and ys[0] < cy < ys[1]):
                    continue
                u = u0 + (cx - xs[0]) / (xs[1] - xs[0]) * (u1 - u0)
                v = v0 + (cy - ys[0]) / (ys[1] - ys[0]) * (v1 - v0)
                # Coordinates 0-1 across the entry map into its rectangle.
                tx = math.floor(EX + ECW * u)
                ty = math.floor(EY + ECH * v)
                region[py, px] = True
                src[py, px] = page_texel(tx, ty) * tint
        self.paint(region, src)

    def call(self, name, a):
        if name == 'draw_clear':
            self.pixels[..., :3] = colour_rgb(a[0])
            self.pixels[..., 3] = 1.0
        elif name == 'draw_clear_alpha':
            self.pixels[..., :3] = colour_rgb(a[0])
            self.pixels[..., 3] = alpha_byte(a[1]) / 255.0
        elif name in ('draw_set_colour', 'draw_set_color'):
            self.colour = int(a[0]) & 0xFFFFFF
        elif name == 'draw_set_alpha':
            self.alpha = alpha_byte(a[0])
        elif name == 'draw_set_blend_mode':
            self.blend = MODES.get(int(a[0]), MODES[0])
        elif name == 'draw_set_blend_mode_ext':
            self.blend = (int(a[0]), int(a[1]))
        elif name in ('draw_set_colour_write_enable', 'draw_set_color_write_enable'):
            self.mask = [v > 0.5 for v in a]
        elif name == 'draw_set_alpha_test':
            self.alpha_test = a[0] > 0.5
        elif name == 'draw_set_alpha_test_ref_value':
            self.reference = int(a[0])
        elif name == 'draw_rectangle':
            self.rectangle(*a)
        elif name == 'draw_primitive_begin_texture':
            self.primitive = []
        elif name == 'draw_vertex_texture':
            self.primitive.append((a[0], a[1], a[2], a[3], self.colour, self.alpha / 255.0))
        elif name in ('draw_vertex_texture_colour', 'draw_vertex_texture_color'):
            self.primitive.append(tuple(a))
        elif name == 'draw_primitive_end':
            self.textured_strip(self.primitive)
            self.primitive = None
        else:
            raise SystemExit('unknown built-in ' + name)


for index, scene in enumerate(job['scenes']):
    model = Scene()
    for call in scene['calls']:
        model.call(call[0], call[1:])
    got = np.frombuffer(images, dtype=np.uint8, count=S * S * 4, offset=index * S * S * 4)
    got = got.reshape(S, S, 4).astype(float)
    want = np.rint(model.pixels * 255)
    bad = np.abs(got - want).max(axis=2) > 1
    if job.get('png_dir'):
        from PIL import Image
        mark = np.where(bad[..., None], [255, 0, 255], [0, 0, 0])
        both = np.concatenate([got[..., :3], want[..., :3], mark], axis=1).astype(np.uint8)
        Image.fromarray(both).resize((both.shape[1] * 4, both.shape[0] * 4), Image.NEAREST).save(
            '%s/%s.png' % (job['png_dir'], scene['name']))
    if bad.any():
        ys, xs = np.nonzero(bad)
        detail = ', '.join('(%d,%d) got %s want %s' % (x, y, got[y, x].astype(int).tolist(),
                                                       want[y, x].astype(int).tolist())
                           for y, x in list(zip(ys, xs))[:4])
        print('FAIL %s: %d pixels differ: %s' % (scene['name'], int(bad.sum()), detail))
    else:
        print('ok %s' % scene['name'])
