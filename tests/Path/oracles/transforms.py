# The path transforms with numpy, in double precision: each works about
# the centre of the control points' bounding box (the box grown from a
# minimum of 1e8 and a maximum of -1e8; the centre is (0, 0) without
# points), and leaves speeds alone.
#
# Input (the file named by argv[1]): "points N", N lines "x y speed", then
# one operation a line: "mirror", "flip", "rotate DEGREES" or
# "scale SX SY". Operations apply in turn; after each one the points are
# printed, one "x y speed" line each.
#   mirror   x becomes -x about the centre
#   flip     y becomes -y about the centre
#   rotate   with r the degrees times 0.017453292 taken in float32:
#            x' = cos(r) x + sin(r) y, y' = cos(r) y - sin(r) x
#   scale    x' = sx x, y' = sy y
import sys

import numpy as np


def centre(points):
    if len(points) == 0:
        return np.zeros(2)
    low = np.minimum(points[:, :2].min(axis=0), 1e8)
    high = np.maximum(points[:, :2].max(axis=0), -1e8)
    return (low + high) / 2


def matrix(words):
    if words[0] == "mirror":
        return np.array([[-1.0, 0.0], [0.0, 1.0]])
    if words[0] == "flip":
        return np.array([[1.0, 0.0], [0.0, -1.0]])
    if words[0] == "rotate":
        r = float(np.float32(float(words[1])) * np.float32(0.017453292))
        c, s = np.cos(r), np.sin(r)
        return np.array([[c, s], [-s, c]])
    return np.diag([float(words[1]), float(words[2])])


def main():
    lines = open(sys.argv[1]).read().split("\n")
    n = int(lines[0].split()[1])
    points = np.array([[float(v) for v in line.split()] for line in lines[1 : 1 + n]]).reshape(-1, 3)
    out = []
    for line in lines[1 + n :]:
        if not line.strip():
            continue
        c = centre(points)
        points[:, :2] = (points[:, :2] - c) @ matrix(line.split()).T + c
        out.extend("%.9g %.9g %.9g" % tuple(p) for p in points)
    print("\n".join(out))


main()
