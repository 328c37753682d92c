# Model of instance_nearest and instance_furthest in single precision.
# Input lines:
#   P child parent     an object's parent
#   N count            objects 0 .. count - 1 exist
#   S                  a new scene
#   I id object x y live   an instance, in the room's list order
#   Q x y target       a query; prints "nearest furthest" (-4 for none)
import sys

import numpy as np

f32 = np.float32
parents = {}
object_count = 0
scene = []


def is_of(obj, target):
    seen = 0
    while obj >= 0 and seen <= object_count:
        if obj == target:
            return True
        obj = parents.get(obj, -1)
        seen += 1
    return False


def candidates(target):
    if target == -3:
        return scene
    if 0 <= target < min(object_count, 100000):
        return [i for i in scene if is_of(i[1], target)]
    return []


def search(qx, qy, target, furthest):
    best, best_d = -4, f32(-1.0) if furthest else f32(np.finfo(np.float32).max)
    for ident, _, x, y, live in candidates(target):
        if not live:
            continue
        dx, dy = x - qx, y - qy
        d = dx * dx + dy * dy
        if (d > best_d) if furthest else (d < best_d):
            best, best_d = ident, d
    return best


with open(sys.argv[1]) as source:
    for line in source:
        w = line.split()
        if not w:
            continue
        if w[0] == 'P':
            parents[int(w[1])] = int(w[2])
        elif w[0] == 'N':
            object_count = int(w[1])
        elif w[0] == 'S':
            scene = []
        elif w[0] == 'I':
            scene.append((int(w[1]), int(w[2]), f32(float(w[3])), f32(float(w[4])), w[5] == '1'))
        elif w[0] == 'Q':
            qx, qy, target = f32(float(w[1])), f32(float(w[2])), int(w[3])
            print(search(qx, qy, target, False), search(qx, qy, target, True))
