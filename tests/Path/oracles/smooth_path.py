# An independent check of smooth paths with numpy, in double precision.
#
# A smooth path is a chain of quadratic curve pieces: piece i runs from the
# midpoint of control points i and i+1 to the midpoint of i+1 and i+2 with
# control point i+1 (indices wrap on a closed path; an open path has pieces
# 0 .. n-3). x, y and speed are three coordinates of the same curve.
#
# Input (the file named by argv[1]), one path after another:
#   path CLOSED N M
#   N lines "x y speed"             the control points
#   M lines "x y speed distance"    the computed points to check
#   fractions K
#   K lines "t"                     fractions to look up
# For each path one line:
#   ON_PIECES MAX_OFF LENGTH TIME MAX_DISTANCE_ERROR
# then K lines "x y speed", the position at each fraction.
#   ON_PIECES   1 when every checked point lies within 1e-4 of a piece and
#               the points follow the pieces in order (piece, then curve
#               parameter, never going back); 0 otherwise
#   MAX_OFF     the largest distance of a checked point from its piece
#   LENGTH      the sum of the segments between the computed points
#   TIME        the sum of segment / (mean speed / 100)
#   MAX_DISTANCE_ERROR  the largest difference between a point's distance
#               and the running sum of the segments up to it
# An open path's first and last computed points are its end control points,
# not on any piece, and are left out of the piece check; so is a closed
# path's last point, the copy of its first.
import sys

import numpy as np

TOLERANCE = 1e-4


def pieces(control, closed):
    n = len(control)
    count = n if closed else n - 2
    result = []
    for i in range(max(count, 0)):
        p0, p1, p2 = control[i % n], control[(i + 1) % n], control[(i + 2) % n]
        result.append(((p0 + p1) / 2, p1, (p1 + p2) / 2))
    return result


def nearest_on_piece(piece, p):
    """The smallest distance from p to the curve and its parameter t."""
    a, b, c = piece
    u, v, w = b - a, a - 2 * b + c, a - p
    # Zeros of the derivative of |a + 2ut + vt^2 - p|^2.
    coefficients = [v @ v, 3 * (u @ v), 2 * (u @ u) + w @ v, w @ u]
    candidates = [0.0, 1.0]
    if any(abs(x) > 0 for x in coefficients):
        for root in np.roots(np.trim_zeros(coefficients, "f")):
            if abs(root.imag) < 1e-9 and 0.0 <= root.real <= 1.0:
                candidates.append(root.real)
    best = None
    for t in candidates:
        q = a + 2 * u * t + v * t * t
        d = float(np.linalg.norm(q - p))
        if best is None or d < best[0]:
            best = (d, t)
    return best


def check_pieces(control, closed, points):
    checked = points[:-1] if closed else points[1:-1]
    chain = pieces(control, closed)
    piece, last_t, worst = 0, -1.0, 0.0
    for p in checked:
        placed = False
        for k in range(piece, len(chain)):
            d, t = nearest_on_piece(chain[k], p[:3])
            if d <= TOLERANCE and (k > piece or t >= last_t):
                piece, last_t, worst, placed = k, t, max(worst, d), True
                break
        if not placed:
            return 0, worst
    return 1, worst


def lengths(points):
    segments = np.linalg.norm(np.diff(points[:, :2], axis=0), axis=1)
    speeds = points[:-1, 2] + points[1:, 2]
    running = np.concatenate([[0.0], np.cumsum(segments)])
    time = float(np.sum(segments / (speeds * 0.005))) if len(segments) else 0.0
    error = float(np.max(np.abs(running - points[:, 3]))) if len(points) else 0.0
    return float(running[-1]) if len(points) else 0.0, time, error


def position(points, length, t):
    if len(points) == 0:
        return 0.0, 0.0, 100.0
    t = min(max(t, 0.0), 1.0)
    d = length * t
    return tuple(float(np.interp(d, points[:, 3], points[:, i])) for i in range(3))


def main():
    lines = iter(open(sys.argv[1]).read().split("\n"))
    out = []
    for line in lines:
        if not line.startswith("path"):
            continue
        _, closed, n, m = line.split()
        control = np.array([[float(v) for v in next(lines).split()] for _ in range(int(n))]).reshape(-1, 3)
        points = np.array([[float(v) for v in next(lines).split()] for _ in range(int(m))]).reshape(-1, 4)
        k = int(next(lines).split()[1])
        fractions = [float(next(lines)) for _ in range(k)]
        on, worst = check_pieces(control, closed == "1", points)
        length, time, error = lengths(points)
        out.append("%d %.9g %.9g %.9g %.9g" % (on, worst, length, time, error))
        for t in fractions:
            out.append("%.9g %.9g %.9g" % position(points, length, t))
    print("\n".join(out))


main()
