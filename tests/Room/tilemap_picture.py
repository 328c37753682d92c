# The tilemap drawing tests' oracle, run by Debian's Python with Pillow and
# numpy. Input (the file named by sys.argv[1]) is JSON:
#   {"mode": "tileset", "output": path, "tile": t, "border": b,
#    "columns": c, "rows": r}
# draws a tileset with Pillow: each tile a distinct pattern inside a
# border of a colour no tile uses, and writes its RGBA bytes (row 0 the
# top);
#   {"mode": "picture", "output": path, "window": [w, h], "colour": [r, g, b],
#    "tileset": {"rgba": path, "width": W, "height": H, "tile": t,
#                "border": b, "columns": c, "count": n, "frames": f,
#                "table": [...]},
#    "draws": [{"x": ox, "y": oy, "width": mw, "height": mh, "cells": [...],
#               "mask": m, "frame": k}]}
# writes the expected window as RGB bytes, every map drawn in order with
# numpy's flips and turns of the tile images.
import json
import sys

import numpy as np
from PIL import Image, ImageDraw

layout = json.load(open(sys.argv[1]))

if layout["mode"] == "tileset":
    t, b, cols, rows = layout["tile"], layout["border"], layout["columns"], layout["rows"]
    step = t + 2 * b
    image = Image.new("RGBA", (cols * step, rows * step), (255, 0, 255, 255))
    draw = ImageDraw.Draw(image)
    for n in range(cols * rows):
        left, top = (n % cols) * step + b, (n // cols) * step + b
        # A ramp in red across and green down, blue by tile: every pixel
        # of every tile differs, so a flip or a turn always shows.
        for y in range(t):
            for x in range(t):
                draw.point((left + x, top + y), fill=(20 + 29 * x, 20 + 29 * y, 30 * n % 256, 255))
    open(layout["output"], "wb").write(image.tobytes())
    sys.exit(0)

w, h = layout["window"]
out = np.zeros((h, w, 3), dtype=np.uint8)
out[:, :] = layout["colour"]
ts = layout["tileset"]
rgba = np.frombuffer(open(ts["rgba"], "rb").read(), dtype=np.uint8).reshape(ts["height"], ts["width"], 4)
t, b, cols = ts["tile"], ts["border"], ts["columns"]
step = t + 2 * b

for d in layout["draws"]:
    for cy in range(d["height"]):
        for cx in range(d["width"]):
            word = d["cells"][cy * d["width"] + cx] & d["mask"]
            index = word & 0x7FFFF
            if index == 0 or index >= ts["count"]:
                continue
            image = ts["table"][index * ts["frames"] + d["frame"]]
            if image == 0:
                continue
            left, top = (image % cols) * step + b, (image // cols) * step + b
            tile = rgba[top:top + t, left:left + t, :3]
            if word & 0x10000000:
                tile = np.fliplr(tile)
            if word & 0x20000000:
                tile = np.flipud(tile)
            if word & 0x40000000:
                tile = np.rot90(tile, k=-1)
            x0, y0 = d["x"] + cx * t, d["y"] + cy * t
            xs, ys = max(x0, 0), max(y0, 0)
            xe, ye = min(x0 + t, w), min(y0 + t, h)
            if xe > xs and ye > ys:
                out[ys:ye, xs:xe] = tile[ys - y0:ye - y0, xs - x0:xe - x0]

open(layout["output"], "wb").write(out.tobytes())
