# The picture a frame of a room with layers should leave in the window,
# computed with numpy from the room's description (JSON in the file named
# by argv[1]); the expected RGB bytes go to the file the description names,
# row 0 the top.
#
# The model: the window shows the application surface 1:1 (the ports cover
# it exactly, or views are off and the room fills it). Each region (a view
# into its port, or the whole room) is cleared with the room colour, then
# its layers are drawn from the largest depth to the smallest, invisible
# ones skipped. Within a layer the elements are drawn in file order (tiles
# before sprites), each later one over the earlier: a background tiled from
# the layer offset, stretched to the room, or a plain colour over the whole
# port when its sprite does not exist; tiles and sprites at layer offset +
# their position, scaled, rotated counter-clockwise (y down) about their
# top-left, the texture multiplied by the blend colour; the instance draws
# its sprite at its position. Every quad covers the pixels whose centres it
# holds, textures are sampled nearest, blending is source alpha over one
# minus source alpha.
import json
import math
import sys

import numpy as np

desc = json.load(open(sys.argv[1]))
images = [np.array(img['rgba'], dtype=np.float64).reshape(img['h'], img['w'], 4) / 255.0
          for img in desc['images']]
room = desc['room']


def split(colour):
    """A colour word: blend RGB (0..1) from the low 24 bits, alpha from the top byte."""
    rgb = np.array([colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF], dtype=np.float64) / 255.0
    alpha = np.float32(np.float32((colour >> 24) & 0xFF) / np.float32(255.0))
    return rgb, float(alpha)


def blend(dst, src, tint, alpha, mask):
    a = np.where(mask, src[..., 3] * alpha, 0.0)[..., None]
    dst[...] = dst * (1.0 - a) + src[..., :3] * tint * a


def draw_quad(dst, cx, cy, image, part, x, y, xscale, yscale, angle, tint, alpha):
    left, top, pw, ph = part
    rad = math.radians(angle)
    c, s = math.cos(rad), math.sin(rad)
    dx, dy = cx - x, cy - y
    u = (c * dx - s * dy) / xscale
    v = (s * dx + c * dy) / yscale
    mask = (u >= 0) & (u < pw) & (v >= 0) & (v < ph)
    ui = np.clip(np.floor(u).astype(int), 0, pw - 1) + left
    vi = np.clip(np.floor(v).astype(int), 0, ph - 1) + top
    blend(dst, image[vi, ui], tint, alpha, mask)


def draw_background(dst, cx, cy, layer, bg):
    if not bg['visible']:
        return
    tint, alpha = split(bg['colour'])
    if bg['sprite'] < 0 or bg['sprite'] >= len(images):
        # The fill takes alpha x 255 truncated as its alpha byte.
        a = math.floor(np.float32(np.float32(alpha) * np.float32(255.0))) / 255.0
        dst[...] = dst * (1.0 - a) + tint * a
        return
    image = images[bg['sprite']]
    h, w = image.shape[0], image.shape[1]
    xs, ys = (room['width'] / w, room['height'] / h) if bg['stretch'] else (1.0, 1.0)
    u = (cx - layer['x']) / xs
    v = (cy - layer['y']) / ys
    mask = np.ones(cx.shape, dtype=bool)
    if bg['htiled']:
        u = np.mod(u, w)
    else:
        mask &= (u >= 0) & (u < w)
    if bg['vtiled']:
        v = np.mod(v, h)
    else:
        mask &= (v >= 0) & (v < h)
    ui = np.clip(np.floor(u).astype(int), 0, w - 1)
    vi = np.clip(np.floor(v).astype(int), 0, h - 1)
    blend(dst, image[vi, ui], tint, alpha, mask)


def draw_layer(dst, cx, cy, layer):
    if layer['type'] == 1:
        draw_background(dst, cx, cy, layer, layer['background'])
    elif layer['type'] == 2:
        inst = desc['instance']
        image = images[inst['sprite']]
        draw_quad(dst, cx, cy, image, (0, 0, image.shape[1], image.shape[0]), inst['x'], inst['y'],
                  1.0, 1.0, 0.0, np.ones(3), 1.0)
    elif layer['type'] == 3:
        for t in layer['tiles']:
            tint, alpha = split(t['colour'])
            draw_quad(dst, cx, cy, images[t['sprite']], (t['left'], t['top'], t['w'], t['h']),
                      layer['x'] + t['x'], layer['y'] + t['y'], t['xscale'], t['yscale'], 0.0, tint, alpha)
        for s in layer['sprites']:
            tint, alpha = split(s['colour'])
            image = images[s['sprite']]
            draw_quad(dst, cx, cy, image, (0, 0, image.shape[1], image.shape[0]),
                      layer['x'] + s['x'], layer['y'] + s['y'], s['xscale'], s['yscale'], s['angle'], tint, alpha)


def draw_region(dst, view):
    rows, cols = dst.shape[0], dst.shape[1]
    vx, vy, vw, vh = view
    cx = np.broadcast_to(vx + (np.arange(cols)[None, :] + 0.5) * (vw / cols), (rows, cols))
    cy = np.broadcast_to(vy + (np.arange(rows)[:, None] + 0.5) * (vh / rows), (rows, cols))
    dst[...] = np.array(room['colour'], dtype=np.float64) / 255.0
    # Deeper first; of equal depths the layer listed later is drawn first.
    order = sorted(enumerate(room['layers']), key=lambda p: (-p[1]['depth'], -p[0]))
    for _, layer in order:
        if layer['visible']:
            draw_layer(dst, cx, cy, layer)


window_w, window_h = desc['window']
picture = np.zeros((window_h, window_w, 3))
if room['views']:
    for v in room['views']:
        px, py, pw, ph = v['port']
        draw_region(picture[py:py + ph, px:px + pw], v['view'])
else:
    draw_region(picture, (0, 0, room['width'], room['height']))
open(desc['output'], 'wb').write(np.clip(np.rint(picture * 255.0), 0, 255).astype(np.uint8).tobytes())
print('ok')
