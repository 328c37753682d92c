# The picture a frame of a room should leave in the window, computed with
# numpy from the room's description (JSON in the file named by argv[1]); the
# expected RGB pixels go to the file the description names, row 0 the top
# (four pictures, one after the other: see the stretch at the end).
#
# The model: the window is cleared with the window colour; the room is drawn
# into the application surface, once over the whole room or once per
# visible view into its port (scaled by the application surface's size over
# the ports' extent); the surface is then put into the window, letterboxed
# when the game keeps its aspect ratio. Within one region: the room colour,
# the visible backgrounds tiled, then instances and tiles from the largest
# depth to the smallest (an instance before a tile of equal depth, so the
# tile ends on top), then the foregrounds. Every quad covers the pixels
# whose centres it holds, and textures are sampled nearest. Blending is
# source alpha over one minus source alpha.
import json
import sys

import numpy as np

desc = json.load(open(sys.argv[1]))
images = {name: np.array(img['rgba'], dtype=np.float64).reshape(img['h'], img['w'], 4) / 255.0
          for name, img in desc['images'].items()}
room = desc['room']


def blend(dst, src, alpha, mask):
    a = src[..., 3] * alpha
    a = np.where(mask, a, 0.0)[..., None]
    dst[...] = dst * (1.0 - a) + src[..., :3] * a


def draw_image(dst, cx, cy, image, x, y, w_scale=1.0, h_scale=1.0, part=None, alpha=1.0):
    """Draws image (or part = (left, top, w, h) of it) with its top-left at
    room point (x, y); cx, cy are the room coordinates of the target's pixel
    centres."""
    left, top, pw, ph = part if part else (0, 0, image.shape[1], image.shape[0])
    u = (cx - x) / w_scale
    v = (cy - y) / h_scale
    mask = (u >= 0) & (u < pw) & (v >= 0) & (v < ph)
    ui = np.clip(np.floor(u).astype(int), 0, pw - 1) + left
    vi = np.clip(np.floor(v).astype(int), 0, ph - 1) + top
    src = image[vi, ui]
    blend(dst, src, alpha, mask)


def draw_tiled(dst, cx, cy, image, x, y, htiled, vtiled):
    w, h = image.shape[1], image.shape[0]
    u = cx - x
    v = cy - y
    mask = np.ones(cx.shape, dtype=bool)
    if htiled:
        u = np.mod(u, w)
    else:
        mask &= (u >= 0) & (u < w)
    if vtiled:
        v = np.mod(v, h)
    else:
        mask &= (v >= 0) & (v < h)
    ui = np.clip(np.floor(u).astype(int), 0, w - 1)
    vi = np.clip(np.floor(v).astype(int), 0, h - 1)
    blend(dst, image[vi, ui], 1.0, mask)


def draw_region(dst, view):
    """Draws the room region view = (x, y, w, h) over the whole of dst."""
    rows, cols = dst.shape[0], dst.shape[1]
    vx, vy, vw, vh = view
    cx = vx + (np.arange(cols)[None, :] + 0.5) * (vw / cols)
    cy = vy + (np.arange(rows)[:, None] + 0.5) * (vh / rows)
    cx = np.broadcast_to(cx, (rows, cols))
    cy = np.broadcast_to(cy, (rows, cols))
    if room['showColour']:
        dst[...] = np.array(room['colour'], dtype=np.float64) / 255.0
    for layer in (False, True):
        if layer:
            # instances and tiles merged by depth: larger depths first; an
            # instance before a tile of equal depth, and of instances of equal
            # depth the one placed later first
            items = [(-i['depth'], 0, -n, 'instance', i) for n, i in enumerate(room['instances'])]
            items += [(-t['depth'], 1, n, 'tile', t) for n, t in enumerate(room['tiles'])]
            for _, _, _, kind, item in sorted(items, key=lambda k: (k[0], k[1], k[2])):
                image = images[item['image']]
                if kind == 'instance':
                    draw_image(dst, cx, cy, image, item['x'], item['y'], alpha=item.get('alpha', 1.0))
                else:
                    draw_image(dst, cx, cy, image, item['x'], item['y'],
                               part=(item['left'], item['top'], item['w'], item['h']))
        for bg in room['backgrounds']:
            if bg['visible'] and bg['foreground'] == layer:
                draw_tiled(dst, cx, cy, images[bg['image']], bg['x'], bg['y'], bg['htiled'], bg['vtiled'])


window_w, window_h = desc['window']
surface_w, surface_h = desc['surface']
surface = np.zeros((surface_h, surface_w, 3))
views = room.get('views')
if views:
    left = min(v['port'][0] for v in views)
    top = min(v['port'][1] for v in views)
    right = max(v['port'][0] + v['port'][2] for v in views)
    bottom = max(v['port'][1] + v['port'][3] for v in views)
    sx = surface_w / (right - left)
    sy = surface_h / (bottom - top)
    for v in views:
        px, py, pw, ph = v['port']
        x0, y0 = int(px * sx), int(py * sy)
        x1, y1 = x0 + int(pw * sx), y0 + int(ph * sy)
        draw_region(surface[y0:y1, x0:x1], v['view'])
else:
    draw_region(surface, (0, 0, room['width'], room['height']))

window = np.zeros((window_h, window_w, 3))
window[...] = np.array(desc['windowColour'], dtype=np.float64) / 255.0
x, y, w, h = 0, 0, window_w, window_h
if desc.get('keepAspect'):
    aspect = surface_w / surface_h
    if window_w / aspect < window_h:
        w, h = window_w, int(window_w / aspect)
        y = (window_h - h) // 2
    elif window_w / aspect > window_h:
        w, h = int(window_h * aspect), window_h
        x = (window_w - w) // 2
# The surface stretched into (x, y, w, h), sampled nearest. Where a pixel
# centre falls exactly on the edge between two texels (a scale of 1.5, say)
# either texel is right, so the model gives four pictures, taking the texel
# before or after such an edge across and down.
def stretched(bias_x, bias_y):
    picture = window.copy()
    cols = np.clip(np.floor((np.arange(w) + 0.5) * surface_w / w + bias_x).astype(int), 0, surface_w - 1)
    rows = np.clip(np.floor((np.arange(h) + 0.5) * surface_h / h + bias_y).astype(int), 0, surface_h - 1)
    picture[y:y + h, x:x + w] = surface[rows[:, None], cols[None, :]]
    return np.clip(np.rint(picture * 255.0), 0, 255).astype(np.uint8)


open(desc['output'], 'wb').write(b''.join(stretched(bx, by).tobytes() for bx in (-1e-6, 1e-6) for by in (-1e-6, 1e-6)))
print('ok')
