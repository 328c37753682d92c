# Model of the motion-planning grid's search: the breadth-first flood from
# the start cell and the walk back from the goal, as the grid's rules say,
# written independently of the engine.
#
# Input (the file named by argv[1]): JSON, a list of cases
#   {"left", "top", "cols", "rows", "cw", "ch", "cells": column-major list
#    of 0 (free) and -1 (forbidden), "start": [x, y], "goal": [x, y],
#    "diag": bool}
# Output: one line per case, "0" when no route is found, else "1" and the
# route's points x y ..., start point first.
import json
import sys
from collections import deque

FORBIDDEN = -1

# Flood order, and the walk back's different order.
ORTHOGONAL = [(-1, 0), (1, 0), (0, -1), (0, 1)]
FLOOD_DIAGONALS = [(-1, 1), (-1, -1), (1, 1), (1, -1)]
WALK_DIAGONALS = [(-1, 1), (1, 1), (-1, -1), (1, -1)]


def solve(case):
    cols, rows = case["cols"], case["rows"]
    left, top, cw, ch = case["left"], case["top"], case["cw"], case["ch"]
    value = {}
    for i in range(cols):
        for j in range(rows):
            value[(i, j)] = case["cells"][i * rows + j]

    def cell_of(point):
        x, y = point
        if x < left or y < top or x >= left + cols * cw or y >= top + rows * ch:
            return None
        return ((x - left) // cw, (y - top) // ch)

    def inside(c):
        return 0 <= c[0] < cols and 0 <= c[1] < rows

    # A diagonal step passes the two orthogonal cells beside it; neither
    # may be forbidden.
    def corner_ok(c, dx, dy):
        return value[(c[0] + dx, c[1])] != FORBIDDEN and value[(c[0], c[1] + dy)] != FORBIDDEN

    start, goal = cell_of(case["start"]), cell_of(case["goal"])
    if start is None or value[start] == FORBIDDEN or goal is None or value[goal] == FORBIDDEN:
        return None
    value[start] = 1
    queue = deque([start])
    found = False
    while queue:
        c = queue.popleft()
        if c == goal:
            found = True
            break
        d = value[c] + 1
        steps = ORTHOGONAL + (FLOOD_DIAGONALS if case["diag"] else [])
        for dx, dy in steps:
            n = (c[0] + dx, c[1] + dy)
            if not inside(n) or value[n] != 0:
                continue
            if dx != 0 and dy != 0 and not corner_ok(c, dx, dy):
                continue
            value[n] = d
            queue.append(n)
    if not found:
        return None
    points = [tuple(case["goal"])]
    c = goal
    while c != start:
        want = value[c] - 1
        steps = ORTHOGONAL + (WALK_DIAGONALS if case["diag"] else [])
        for dx, dy in steps:
            n = (c[0] + dx, c[1] + dy)
            if not inside(n) or value[n] != want:
                continue
            if dx != 0 and dy != 0 and not corner_ok(c, dx, dy):
                continue
            c = n
            break
        else:
            raise SystemExit("walk back found no nearer cell")
        if c != start:
            points.append((left + c[0] * cw + cw // 2, top + c[1] * ch + ch // 2))
    points.append(tuple(case["start"]))
    points.reverse()
    return points


def main():
    cases = json.load(open(sys.argv[1]))
    for case in cases:
        route = solve(case)
        if route is None:
            print("0")
        else:
            print("1 " + " ".join("%d %d" % p for p in route))


main()
