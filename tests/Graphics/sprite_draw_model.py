# The pictures the sprite and background drawing built-ins should leave in
# the window, computed with numpy from the calls a Draw event made
# (JSON in the file named by argv[1]); the expected RGB pixels of every
# picture go, one after the other, to the file the description names, row
# 0 the top.
#
# The model: the window shows the room 1:1 and each picture starts as the
# room colour. Every call becomes textured quads over the original image of
# a frame or background (transparent where its page entry stores nothing),
# placed as the built-in describes it: by the sprite's origin, scaled,
# turned counter-clockwise about the placing point, stretched, cut to a
# part, mapped onto four points (the stored rectangle only), or repeated
# over the whole window. A quad is two triangles (top-left, top-right,
# bottom-right) and (top-left, bottom-right, bottom-left); a pixel belongs
# to the first that holds its centre; textures are sampled nearest; corner
# colours are interpolated across each triangle and multiply the texel;
# blending is source alpha over one minus source alpha, with the alpha
# byte trunc(alpha x 255).
#
# With "keep" set, the expected and the drawn pictures ("drawn": a file of
# RGB pictures as the output holds them) are also written there as PNG.
import json
import math
import sys

import numpy as np

desc = json.load(open(sys.argv[1]))
W, H = desc['window']
images = {}
for name, img in desc['images'].items():
    rgba = np.array(img['rgba'], dtype=np.float64).reshape(img['h'], img['w'], 4) / 255.0
    images[name] = {'rgba': rgba, 'crop': img['crop']}
sprites = desc['sprites']
backgrounds = desc['backgrounds']
DEG = 0.017453292

CX = np.broadcast_to(np.arange(W)[None, :] + 0.5, (H, W))
CY = np.broadcast_to(np.arange(H)[:, None] + 0.5, (H, W))


def rgb(colour):
    return np.array([colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF], dtype=np.float64) / 255.0


def alpha_byte(alpha):
    return min(255, max(0, math.trunc(alpha * 255.0))) / 255.0


def blend(dst, src, tint, alpha, mask):
    a = src[..., 3] * alpha * mask
    dst[...] = dst * (1.0 - a[..., None]) + src[..., :3] * tint * a[..., None]


def sample(image, u, v):
    rgba = image['rgba']
    ui = np.clip(np.floor(u).astype(int), 0, rgba.shape[1] - 1)
    vi = np.clip(np.floor(v).astype(int), 0, rgba.shape[0] - 1)
    return rgba[vi, ui]


def quad(dst, image, corners, src, colours, alpha):
    """corners: TL, TR, BR, BL in the window; src: (left, top, width,
    height) of the image; colours: four 0xBBGGRR words."""
    sx, sy, sw, sh = src
    uv = [(sx, sy), (sx + sw, sy), (sx + sw, sy + sh), (sx, sy + sh)]
    cols = [rgb(c) for c in colours]
    # Only the pixels of the corners' bounding box can be covered.
    x0b = max(0, int(math.floor(min(p[0] for p in corners))))
    x1b = min(W, int(math.ceil(max(p[0] for p in corners))) + 1)
    y0b = max(0, int(math.floor(min(p[1] for p in corners))))
    y1b = min(H, int(math.ceil(max(p[1] for p in corners))) + 1)
    if x0b >= x1b or y0b >= y1b:
        return
    cx, cy, region = CX[y0b:y1b, x0b:x1b], CY[y0b:y1b, x0b:x1b], dst[y0b:y1b, x0b:x1b]
    done = np.zeros(cx.shape, dtype=bool)
    for tri in ((0, 1, 2), (0, 2, 3)):
        (x0, y0), (x1, y1), (x2, y2) = (corners[i] for i in tri)
        det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if abs(det) < 1e-9:
            continue
        b1 = ((cx - x0) * (y2 - y0) - (x2 - x0) * (cy - y0)) / det
        b2 = ((x1 - x0) * (cy - y0) - (cx - x0) * (y1 - y0)) / det
        b0 = 1.0 - b1 - b2
        inside = (b0 >= 0) & (b1 >= 0) & (b2 >= 0) & ~done
        if not inside.any():
            continue
        u = b0 * uv[tri[0]][0] + b1 * uv[tri[1]][0] + b2 * uv[tri[2]][0]
        v = b0 * uv[tri[0]][1] + b1 * uv[tri[1]][1] + b2 * uv[tri[2]][1]
        tint = (b0[..., None] * cols[tri[0]] + b1[..., None] * cols[tri[1]] + b2[..., None] * cols[tri[2]])
        blend(region, sample(image, u, v), tint, alpha_byte(alpha), inside)
        done |= inside


def placed(x, y, left, top, right, bottom, degrees):
    """Corners at offsets (left, top)-(right, bottom) from (x, y), turned
    counter-clockwise (y grows downward) about (x, y)."""
    c, s = math.cos(degrees * DEG), math.sin(degrees * DEG)
    return [(x + c * dx + s * dy, y - s * dx + c * dy)
            for dx, dy in ((left, top), (right, top), (right, bottom), (left, bottom))]


def whole(image):
    return (0, 0, image['rgba'].shape[1], image['rgba'].shape[0])


def tiled(dst, image, x, y, xs, ys, colour, alpha):
    h, w = image['rgba'].shape[:2]
    u = np.mod(CX - x, w * xs) / xs
    v = np.mod(CY - y, h * ys) / ys
    blend(dst, sample(image, u, v), rgb(colour), alpha_byte(alpha), np.ones((H, W)))


# ------------------------------------------------------------ one image


class Drawn:
    """A frame or background image with an origin."""

    def __init__(self, image, xo=0, yo=0):
        self.image, self.xo, self.yo = image, xo, yo
        self.h, self.w = image['rgba'].shape[:2]

    def ext(self, dst, x, y, xs, ys, rot, colour, alpha):
        corners = placed(x, y, -self.xo * xs, -self.yo * ys, (self.w - self.xo) * xs, (self.h - self.yo) * ys, rot)
        quad(dst, self.image, corners, whole(self.image), [colour] * 4, alpha)

    def stretched(self, dst, x, y, w, h, colour, alpha):
        quad(dst, self.image, placed(x, y, 0, 0, w, h, 0), whole(self.image), [colour] * 4, alpha)

    def general(self, dst, left, top, w, h, x, y, xs, ys, rot, colours, alpha):
        quad(dst, self.image, placed(x, y, 0, 0, w * xs, h * ys, rot), (left, top, w, h), colours, alpha)

    def pos(self, dst, points, alpha):
        corners = [(points[i], points[i + 1]) for i in range(0, 8, 2)]
        quad(dst, self.image, corners, self.image['crop'], [0xFFFFFF] * 4, alpha)

    def tiled(self, dst, x, y, xs, ys, colour, alpha):
        tiled(dst, self.image, x, y, xs, ys, colour, alpha)


def frame_of(sprite, subimage, instance, round_down):
    frames = sprites[sprite]['frames']
    if subimage < 0:
        index = instance['image_index']
        subimage = math.floor(index) if round_down else math.trunc(index)
    return frames[subimage % len(frames)]


def sprite_frame(sprite, subimage, instance, round_down=True):
    s = sprites[sprite]
    return Drawn(images[frame_of(sprite, subimage, instance, round_down)], s['origin'][0], s['origin'][1])


def background(index, new_format):
    """Argument 0 of the background built-ins: frame 0 of a sprite in the
    newer format, else a background placed by its top-left corner."""
    if new_format:
        return sprite_frame(index, 0, None)
    return Drawn(images[backgrounds[index]])


# ------------------------------------------------------------ the calls


def call(dst, fn, a, inst, alpha, new_format):
    white = 0xFFFFFF
    if fn == 'draw_self':
        d = sprite_frame(inst['sprite'], -1, inst)
        d.ext(dst, inst['x'], inst['y'], inst['xscale'], inst['yscale'], inst['angle'], inst['blend'], inst['alpha'])
    elif fn in ('draw_sprite', 'Fast_DrawSprite'):
        sprite_frame(a[0], a[1], inst, fn == 'draw_sprite').ext(dst, a[2], a[3], 1, 1, 0, white, alpha)
    elif fn in ('draw_sprite_ext', 'Fast_DrawSpriteExt'):
        sprite_frame(a[0], a[1], inst, fn == 'draw_sprite_ext').ext(dst, *a[2:9])
    elif fn == 'draw_sprite_pos':
        sprite_frame(a[0], a[1] % len(sprites[a[0]]['frames']), inst).pos(dst, a[2:10], a[10])
    elif fn in ('draw_sprite_part', 'Fast_DrawSpritePart'):
        d = sprite_frame(a[0], a[1], inst, fn == 'draw_sprite_part')
        d.general(dst, a[2], a[3], a[4], a[5], a[6], a[7], 1, 1, 0, [white] * 4, alpha)
    elif fn == 'draw_sprite_part_ext':
        d = sprite_frame(a[0], a[1], inst)
        d.general(dst, a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], 0, [a[10]] * 4, a[11])
    elif fn == 'draw_sprite_general':
        sprite_frame(a[0], a[1], inst).general(dst, *a[2:11], a[11:15], a[15])
    elif fn == 'draw_sprite_stretched':
        sprite_frame(a[0], a[1], inst).stretched(dst, *a[2:6], white, alpha)
    elif fn == 'draw_sprite_stretched_ext':
        sprite_frame(a[0], a[1], inst).stretched(dst, *a[2:8])
    elif fn == 'draw_sprite_tiled':
        sprite_frame(a[0], a[1], inst).tiled(dst, a[2], a[3], 1, 1, white, alpha)
    elif fn == 'draw_sprite_tiled_ext':
        sprite_frame(a[0], a[1], inst).tiled(dst, *a[2:8])
    elif fn.startswith('draw_background'):
        b = background(a[0], new_format)
        rest = a[1:]
        if fn == 'draw_background':
            # a sprite frame is placed by its origin, a background by its corner
            b.ext(dst, rest[0], rest[1], 1, 1, 0, white, alpha)
        elif fn == 'draw_background_ext':
            b.ext(dst, *rest[0:7])
        elif fn == 'draw_background_stretched':
            b.stretched(dst, *rest[0:4], white, alpha)
        elif fn == 'draw_background_stretched_ext':
            b.stretched(dst, *rest[0:6])
        elif fn == 'draw_background_part':
            b.general(dst, *rest[0:6], 1, 1, 0, [white] * 4, alpha)
        elif fn == 'draw_background_part_ext':
            b.general(dst, *rest[0:8], 0, [rest[8]] * 4, rest[9])
        elif fn == 'draw_background_general':
            b.general(dst, *rest[0:9], rest[9:13], rest[13])
        elif fn == 'draw_background_tiled':
            b.tiled(dst, rest[0], rest[1], 1, 1, white, alpha)
        elif fn == 'draw_background_tiled_ext':
            b.tiled(dst, *rest[0:6])
        else:
            raise ValueError(fn)
    else:
        raise ValueError(fn)


pictures = []
for picture in desc['pictures']:
    dst = np.empty((H, W, 3))
    dst[...] = rgb(desc['roomColour'])
    for c in picture['calls']:
        call(dst, c['fn'], c['args'], picture['instance'], desc['drawAlpha'], desc['newFormat'])
    pictures.append(np.clip(np.floor(dst * 255.0 + 0.5), 0, 255).astype(np.uint8))

with open(desc['output'], 'wb') as out:
    for p in pictures:
        out.write(p.tobytes())

if desc.get('keep'):
    from PIL import Image
    drawn = open(desc['drawn'], 'rb').read()
    size = W * H * 3
    for i, p in enumerate(pictures):
        name = desc['keep'] + '/' + desc['name'] + '_' + str(i)
        Image.fromarray(p).save(name + '_expected.png')
        Image.frombytes('RGB', (W, H), drawn[i * size:(i + 1) * size]).save(name + '_drawn.png')
