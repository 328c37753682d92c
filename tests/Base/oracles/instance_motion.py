# An independent model of instance motion in double precision with Python's
# math module. Angles are degrees with y growing downwards, so direction 90
# points up: hspeed = cos(d) * speed, vspeed = -sin(d) * speed.
#
# Input (the file named by argv[1]): one command a line; each prints one
# line of numbers separated by spaces (a path prints one line per step).
#   components HS VS         direction speed of the motion (HS, VS)
#   direction S D            from speed S: direction hspeed vspeed after
#                            the direction is set to D
#   addmotion HS VS D S      from (HS, VS), add the vector (D, S):
#                            direction speed hspeed vspeed
#   friction S D F           speed S in direction D, one step of friction F:
#                            speed hspeed vspeed
#   gravity HS VS GD G       from (HS, VS), one step of gravity G towards GD:
#                            direction speed hspeed vspeed
#   path A SPEED REL X Y N   the path below started at (X, Y), relative (1)
#                            or absolute (0), end action A, N steps, each:
#                            x y path_position path_speed path_index
#
# The path: open, straight, through (0, 0) speed 100, (100, 0) speed 100,
# (100, 50) speed 50; length 150.
import math
import sys

PATH = [(0.0, 0.0, 100.0), (100.0, 0.0, 100.0), (100.0, 50.0, 50.0)]


def motion_direction(hs, vs):
    return (-math.degrees(math.atan2(vs, hs))) % 360.0


def components(direction, speed):
    r = math.radians(direction)
    return math.cos(r) * speed, -math.sin(r) * speed


def path_length():
    return sum(math.dist(a[:2], b[:2]) for a, b in zip(PATH, PATH[1:]))


def path_point(t):
    t = min(max(t, 0.0), 1.0)
    d = path_length() * t
    for a, b in zip(PATH, PATH[1:]):
        seg = math.dist(a[:2], b[:2])
        if d <= seg:
            f = d / seg
            return tuple(a[i] + (b[i] - a[i]) * f for i in range(3))
        d -= seg
    return PATH[-1]


class PathFollower:
    def __init__(self, action, speed, relative, x, y):
        self.action, self.speed = action, speed
        self.index = 0
        self.position = 1.0 if speed < 0 else 0.0
        if relative:
            self.x, self.y = x, y
            self.origin = [x, y]
        else:
            self.x, self.y = path_point(self.position)[:2]
            self.origin = list(path_point(0.0)[:2])

    def offset(self, q):
        p, s = path_point(q), path_point(0.0)
        return p[0] - s[0], p[1] - s[1]

    def end(self, n):
        at_end = n >= 1.0
        if self.action == 1:
            self.position = n - 1.0 if at_end else n + 1.0
        elif self.action == 2:
            dx, dy = self.offset(1.0)
            sign = 1.0 if at_end else -1.0
            self.origin[0] += sign * dx
            self.origin[1] += sign * dy
            self.position = n - 1.0 if at_end else n + 1.0
        elif self.action == 3:
            self.position = 2.0 - n if at_end else -n
            self.speed = -abs(self.speed) if at_end else abs(self.speed)
        else:
            self.index = -1
            self.position = 0.0 if self.action == 0 and self.speed < 0 else 1.0

    def step(self):
        if self.index < 0:
            return
        point_speed = path_point(self.position)[2]
        self.position += point_speed / 100.0 * self.speed / path_length()
        n = self.position
        if (n >= 1.0 or n <= 0.0) and self.speed != 0.0:
            self.end(n)
        dx, dy = self.offset(self.position)
        self.x, self.y = self.origin[0] + dx, self.origin[1] + dy


def run(words):
    op, args = words[0], [float(w) for w in words[1:]]
    if op == "components":
        hs, vs = args
        return [[motion_direction(hs, vs), math.hypot(hs, vs)]]
    if op == "direction":
        speed, d = args
        return [[d % 360.0, *components(d, speed)]]
    if op == "addmotion":
        hs, vs, d, s = args
        ah, av = components(d, s)
        hs, vs = hs + ah, vs + av
        return [[motion_direction(hs, vs), math.hypot(hs, vs), hs, vs]]
    if op == "friction":
        s, d, f = args
        t = s - f if s > 0 else s + f
        if (s > 0 and t < 0) or (s < 0 and t > 0):
            t = 0.0
        return [[t, *components(d, t)]]
    if op == "gravity":
        hs, vs, gd, g = args
        ah, av = components(gd, g)
        hs, vs = hs + ah, vs + av
        return [[motion_direction(hs, vs), math.hypot(hs, vs), hs, vs]]
    if op == "path":
        action, speed, relative, x, y, steps = args
        follower = PathFollower(int(action), speed, relative != 0, x, y)
        lines = []
        for _ in range(int(steps)):
            follower.step()
            lines.append([follower.x, follower.y, follower.position, follower.speed, follower.index])
        return lines
    raise ValueError(op)


with open(sys.argv[1]) as commands:
    for line in commands:
        if line.strip():
            for numbers in run(line.split()):
                print(" ".join(repr(float(n)) for n in numbers))
