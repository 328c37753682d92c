# A single-precision model of the engine's colour conversions, computed
# with numpy float32 over whole arrays. Input (the file named by argv[1]):
# one mode byte, then three-byte records.
#   mode 'H': records are colour words' red, green, blue; prints each
#             colour's packed HSV (hue | saturation << 8 | value << 16)
#   mode 'C': records are hue, saturation, value; prints each colour word
#             (red | green << 8 | blue << 16)
# One decimal number a line.
import sys

import numpy as np

F = np.float32


def to_byte(x):
    t = (x + F(0.5)).astype(np.float32)
    return np.clip(np.trunc(t), 0, 255).astype(np.int64)


def to_hsv(r, g, b):
    scale = F(1) / F(255)
    R, G, B = (c.astype(np.float32) * scale for c in (r, g, b))
    mx = np.maximum(np.maximum(R, G), B)
    mn = np.minimum(np.minimum(R, G), B)
    delta = mx - mn
    with np.errstate(divide="ignore", invalid="ignore"):
        s = np.where(mx == 0, F(0), delta / mx).astype(np.float32)
        k = F(60) / F(255)
        hue_r = (g - b).astype(np.float32) * k / delta
        hue_g = (b - r).astype(np.float32) * k / delta + F(120)
        hue_b = (r - g).astype(np.float32) * k / delta + F(240)
    hue = np.where(R == mx, hue_r, np.where(G == mx, hue_g, hue_b)).astype(np.float32)
    hue = np.where(hue < 0, hue + F(360), hue).astype(np.float32)
    hue = np.where(s == 0, F(0), hue).astype(np.float32)
    h = to_byte(hue * F(255) / F(360))
    return h | to_byte(s * F(255)) << 8 | to_byte(mx * F(255)) << 16


def to_colour(h, s, v):
    S = s.astype(np.float32) / F(255)
    V = v.astype(np.float32) / F(255)
    H = np.where(h == 255, F(0), h.astype(np.float32) * F(6) / F(255)).astype(np.float32)
    sector = np.trunc(H).astype(np.int64)
    f = H - sector.astype(np.float32)
    p = (F(1) - S) * V
    q = (F(1) - S * f) * V
    t = (F(1) - S * (F(1) - f)) * V
    choices = [(V, t, p), (q, V, p), (p, V, t), (p, q, V), (t, p, V), (V, p, q)]
    sector = np.minimum(sector, 5)
    red, green, blue = (np.select([sector == i for i in range(6)], [c[n] for c in choices])
                        for n in range(3))
    grey = S == 0
    red, green, blue = (np.where(grey, V, c).astype(np.float32) for c in (red, green, blue))
    return to_byte(red * F(255)) | to_byte(green * F(255)) << 8 | to_byte(blue * F(255)) << 16


def main():
    data = open(sys.argv[1], "rb").read()
    mode, records = data[:1], np.frombuffer(data[1:], dtype=np.uint8).astype(np.int64)
    a, b, c = records[0::3], records[1::3], records[2::3]
    result = to_hsv(a, b, c) if mode == b"H" else to_colour(a, b, c)
    sys.stdout.write("\n".join(map(str, result.tolist())) + "\n")


main()
