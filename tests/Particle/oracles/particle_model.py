# An independent model of particle types, systems, emitters and their
# per-step update, written from the module's description: 32-bit float
# arithmetic through numpy, random draws in double from a WELL512a model.
#
# Input (the file named by argv[1]): one command a line.
#   seed S                       refill the generator from S
#   type                         a new type (indices count from 0)
#   <setter> T args...           shape size scale life step death speed
#                                direction gravity orientation sprite colour1
#                                colour2 colour3 rgb hsv mix alpha1 alpha2
#                                alpha3 blend (arguments as the setters take)
#   destroytype T
#   system                       a new system
#   create S T N X Y | createc S T C N X Y
#   emitter S | region S E SHAPE DISTR XMIN XMAX YMIN YMAX
#   stream S E T N | burst S E T N
#   update S | updateall
#   dump S                       "system S N", then one line per particle
#   errors                       "errors N": same-type step spawns so far
import math
import sys

import numpy as np

f32 = np.float32
K = f32(0.017453292)
RAD2DEG = f32(57.2957763671875)
M32 = 0xFFFFFFFF


# --------------------------------------------------------------- WELL512a
# State filled by the linear-congruential sequence of the seed; each step
# mixes three words and writes two, the output being the word written last.
class Generator:
    def __init__(self):
        self.reseed(0)

    def reseed(self, seed):
        x = (seed * 214013 + 2531011) & M32
        signed = x - (1 << 32) if x & 0x80000000 else x
        self.s = [(signed >> 16) & 0x7FFFFFFF]
        for _ in range(15):
            self.s.append(((self.s[-1] * 214013 + 2531011) & M32) >> 16)
        self.i = 0

    def next(self):
        s, i = self.s, self.i
        a = s[i]
        c = s[(i + 13) & 15]
        b = (a ^ c ^ (a << 16) ^ (c << 15)) & M32
        c = s[(i + 9) & 15]
        c ^= c >> 11
        a = s[i] = b ^ c
        d = a ^ ((a << 5) & 0xDA442D24)
        i = (i + 15) & 15
        a = s[i]
        s[i] = (a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28)) & M32
        self.i = i
        return s[i]

    def real(self, n=1.0):
        return self.next() * (1.0 / 4294967296.0) * n

    def below(self, n):
        out = self.next()
        n = abs(n)
        return 0 if n == 0 else out % n


R = Generator()


# ----------------------------------------------------------------- colours
def merge(c1, c2, amount):
    amount = f32(amount)
    rest = f32(f32(1) - amount)
    out = 0
    for shift in (0, 8, 16):
        a = f32((c1 >> shift) & 255)
        b = f32((c2 >> shift) & 255)
        v = f32(f32(b * amount) + f32(a * rest))
        out |= (int(np.rint(v)) & 255) << shift
    return out


def to_byte(x):
    t = f32(f32(x) + f32(0.5))
    if not t > 0:
        return 0
    if t >= 255:
        return 255
    return int(t)


def hsv(h, s, v):
    S = f32(f32(s) / f32(255))
    V = f32(f32(v) / f32(255))
    if S == 0:
        g = to_byte(f32(V * f32(255)))
        return g | g << 8 | g << 16
    H = f32(0) if h == 255 else f32(f32(f32(h) * f32(6)) / f32(255))
    sector = int(H)
    f = f32(H - f32(sector))
    p = f32(f32(f32(1) - S) * V)
    q = f32(f32(f32(1) - f32(S * f)) * V)
    t = f32(f32(f32(1) - f32(S * f32(f32(1) - f))) * V)
    r, g, b = [(V, t, p), (q, V, p), (p, V, t), (p, q, V), (t, p, V), (V, p, q)][min(sector, 5)]
    return to_byte(f32(r * f32(255))) | to_byte(f32(g * f32(255))) << 8 | to_byte(f32(b * f32(255))) << 16


# ------------------------------------------------------------------- types
def new_type():
    return dict(sprite=-1, animate=1, stretch=0, random=0, shape=0,
                size=[f32(1), f32(1), f32(0), f32(0)], scale=[f32(1), f32(1)],
                life=[100, 100], death=[0, 0], step=[0, 0],
                speed=[f32(0)] * 4, direction=[f32(0)] * 4, gravity=[f32(0), f32(270)],
                angle=[f32(0)] * 4, relative=0, mode=0,
                colour=[0xFFFFFF] * 3 + [0] * 3, alpha=[f32(1)] * 3, additive=0)


types = []
systems = []
errors = 0


def get_type(t):
    return types[t] if 0 <= t < len(types) else None


def floats(args):
    return [f32(float(a)) for a in args]


def alpha2(start, end):
    return [start, f32(f32(start + end) * f32(0.5)), end]


def set_colours(t, mode, values):
    t["mode"] = mode
    for i, v in enumerate(values):
        t["colour"][i] = int(v) & M32


SETTERS = {
    "shape": lambda t, a: t.update(shape=int(a[0]), sprite=-1),
    "sprite": lambda t, a: t.update(sprite=int(a[0]), animate=int(a[1]), stretch=int(a[2]), random=int(a[3])),
    "size": lambda t, a: t.update(size=floats(a)),
    "scale": lambda t, a: t.update(scale=floats(a)),
    "life": lambda t, a: t.update(life=[int(a[0]), int(a[1])]),
    "step": lambda t, a: t.update(step=[int(a[0]), int(a[1])]),
    "death": lambda t, a: t.update(death=[int(a[0]), int(a[1])]),
    "speed": lambda t, a: t.update(speed=floats(a)),
    "direction": lambda t, a: t.update(direction=floats(a)),
    "gravity": lambda t, a: t.update(gravity=floats(a)),
    "orientation": lambda t, a: t.update(relative=int(a[0]), angle=floats(a[1:])),
    "colour1": lambda t, a: set_colours(t, 0, a),
    "colour2": lambda t, a: set_colours(t, 1, a),
    "colour3": lambda t, a: set_colours(t, 2, a),
    "rgb": lambda t, a: set_colours(t, 3, a),
    "hsv": lambda t, a: set_colours(t, 4, a),
    "mix": lambda t, a: set_colours(t, 5, a),
    "alpha1": lambda t, a: t.update(alpha=floats(a) * 3),
    "alpha2": lambda t, a: t.update(alpha=alpha2(*floats(a))),
    "alpha3": lambda t, a: t.update(alpha=floats(a)),
    "blend": lambda t, a: t.update(additive=int(a[0])),
}


# ---------------------------------------------------------------- creation
def linear(lo, hi):
    lo, hi = f32(lo), f32(hi)
    d = f32(hi - lo)
    if not d > 0:
        return lo
    return f32(float(lo) + float(d) * R.real())


def gaussian_x():
    while True:
        x = (R.real() - 0.5) * 6.0
        e = math.exp(-x * x / 2.0)
        r = R.real()
        if e > r:
            return x


def random_in_range(lo, hi, distr):
    lo, hi = f32(lo), f32(hi)
    d = f32(hi - lo)
    if not d > 0:
        return lo
    if distr == 1:
        return f32(lo + f32(d * f32(f32(gaussian_x() + 3.0) * f32(0.16666667))))
    if distr == 2:
        x = gaussian_x()
        y = x + 6.0 if x < 0 else x
        return f32(lo + f32(d * f32(f32(y) * f32(0.16666667))))
    return linear(lo, hi)


def trunc_int(v):
    return int(math.trunc(float(v)))


def birth_colour(t, p):
    c, m = t["colour"], t["mode"]
    if m in (0, 1, 2):
        p["colour"] = c[0]
    elif m in (3, 4):
        ch = [trunc_int(linear(f32(c[2 * k]), f32(c[2 * k + 1]))) & 255 for k in range(3)]
        p["colour"] = ch[0] | ch[1] << 8 | ch[2] << 16 if m == 3 else hsv(*ch)
    elif m == 5:
        p["colour"] = merge(c[0], c[1], f32(R.real()))


def update_colour(t, p):
    if p["age"] < 1 or p["lifetime"] < 1:
        birth_colour(t, p)
        return
    c, life = t["colour"], f32(p["lifetime"])
    if t["mode"] == 1:
        p["colour"] = merge(c[0], c[1], min(f32(f32(p["age"]) / life), f32(1)))
    elif t["mode"] == 2:
        s = min(f32(f32(f32(2) * f32(p["age"])) / life), f32(2))
        p["colour"] = merge(c[1], c[2], f32(s - f32(1))) if s >= 1 else merge(c[0], c[1], s)


def create(si, ti, n, x, y):
    ps = systems[si] if 0 <= si < len(systems) else None
    t = get_type(ti)
    if ps is None or t is None:
        return
    for _ in range(n):
        p = dict(alive=1, type=ti, x=f32(x), y=f32(y), xp=f32(x), yp=f32(y))
        p["speed"] = linear(t["speed"][0], t["speed"][1])
        p["direction"] = linear(t["direction"][0], t["direction"][1])
        p["angle"] = linear(t["angle"][0], t["angle"][1])
        p["lifetime"] = trunc_int(linear(f32(t["life"][0]), f32(t["life"][1])))
        p["age"] = 0
        p["colour"] = 0
        update_colour(t, p)
        p["alpha"] = t["alpha"][0]
        p["size"] = linear(t["size"][0], t["size"][1])
        p["frame"] = R.below(10000) if t["random"] else 0
        p["seed"] = R.below(100000)
        ps["particles"].append(p)


def burst(si, ei, ti, n):
    ps = systems[si] if 0 <= si < len(systems) else None
    if ps is None or not (0 <= ei < len(ps["emitters"])) or not ps["emitters"][ei]["use"]:
        return
    e = ps["emitters"][ei]
    if n < 0:
        if R.below(n) != 0:
            return
        n = 1
    done = 0
    while done < n:
        u = random_in_range(0, 1, e["distr"])
        v = random_in_range(0, 1, e["distr"])
        if e["distr"] == 2 and e["shape"] != 3:
            r1 = R.real()
            r2 = f32(R.real())
            if r1 >= 0.5:
                v = r2
            else:
                u = r2
        du, dv = f32(u - f32(0.5)), f32(v - f32(0.5))
        if e["shape"] == 2 and f32(abs(du) + abs(dv)) > f32(0.5):
            continue
        if e["shape"] == 1 and f32(f32(du * du) + f32(dv * dv)) > f32(0.25):
            continue
        if e["shape"] == 3:
            v = u
        x = f32(e["x"][0] + f32(f32(e["x"][1] - e["x"][0]) * u))
        y = f32(e["y"][0] + f32(f32(e["y"][1] - e["y"][0]) * v))
        create(si, ti, 1, x, y)
        done += 1


# ------------------------------------------------------------------ update
def spawn_count(n):
    if n >= 0:
        return n
    r = R.real()
    return 1 if math.trunc(-float(n) * r) == 0 else 0


def age_and_spawn(si, ps):
    global errors
    parts = ps["particles"]
    born_before = len(parts)
    i = 0
    while i < len(parts):
        p = parts[i]
        p["age"] += 1
        if p["age"] >= p["lifetime"]:
            p["alive"] = 0
        t = get_type(p["type"])
        if i < born_before and t is not None:
            if not p["alive"]:
                if t["death"][0] != 0:
                    create(si, t["death"][1], spawn_count(t["death"][0]), p["x"], p["y"])
            elif t["step"][0] != 0:
                count = spawn_count(t["step"][0])
                if t["step"][1] == p["type"]:
                    errors += 1
                else:
                    create(si, t["step"][1], count, p["x"], p["y"])
        i += 1
    ps["particles"] = [p for p in parts if p["alive"]]


def tri(phase):
    phase = f32(phase)
    return f32((f32(4) - phase if phase > 2 else phase) - f32(1))


def move(t, p):
    p["xp"], p["yp"] = p["x"], p["y"]
    p["speed"] = max(f32(p["speed"] + t["speed"][2]), f32(0))
    p["direction"] = f32(p["direction"] + t["direction"][2])
    p["angle"] = f32(p["angle"] + t["angle"][2])
    g, gdir = t["gravity"]
    if g != 0:
        d = f32(p["direction"] * K)
        gd = f32(gdir * K)
        vx = f32(f32(np.cos(d) * p["speed"]) + f32(np.cos(gd) * g))
        vy = f32(-f32(np.sin(gd) * g) - f32(np.sin(d) * p["speed"]))
        if vx == 0:
            direction = f32(270) if vy > 0 else f32(90)
        else:
            a = f32(np.arctan2(vy, vx) * RAD2DEG)
            direction = f32(f32(360) - a) if a > 0 else f32(-a)
        p["direction"] = f32(direction - f32(f32(360) * np.floor(f32(direction * f32(0.0027777778)))))
        p["speed"] = f32(np.sqrt(f32(f32(vx * vx) + f32(vy * vy))))
    ws = tri(f32(f32((p["age"] + 4 * p["seed"]) % 20) * f32(0.2)))
    wd = tri(f32(f32((p["age"] + 3 * p["seed"]) % 24) * f32(0.16666667)))
    s = f32(p["speed"] + f32(ws * t["speed"][3]))
    d = f32(f32(p["direction"] + f32(wd * t["direction"][3])) * K)
    p["x"] = f32(p["xp"] + f32(np.cos(d) * s))
    p["y"] = f32(p["yp"] - f32(np.sin(d) * s))


def look(t, p):
    p["size"] = max(f32(p["size"] + t["size"][2]), f32(0))
    update_colour(t, p)
    a = t["alpha"]
    s = f32(1) if p["lifetime"] < 1 else f32(f32(f32(2) * f32(p["age"])) / f32(p["lifetime"]))
    if s >= 1:
        p["alpha"] = f32(f32(f32(f32(2) - s) * a[1]) + f32(f32(s - f32(1)) * a[2]))
    else:
        p["alpha"] = f32(f32(f32(f32(1) - s) * a[0]) + f32(s * a[1]))


def update(si):
    ps = systems[si]
    age_and_spawn(si, ps)
    for p in ps["particles"]:
        t = get_type(p["type"])
        if t is not None:
            move(t, p)
    for p in ps["particles"]:
        t = get_type(p["type"])
        if t is not None:
            look(t, p)
    for ei, e in enumerate(ps["emitters"]):
        if e["use"] and e["number"] != 0:
            burst(si, ei, e["type"], e["number"])


# ------------------------------------------------------------------ script
def dump(si):
    parts = systems[si]["particles"]
    print("system %d %d" % (si, len(parts)))
    for p in parts:
        fields = [p["type"], p["age"], p["lifetime"]]
        fields += ["%.9g" % p[k] for k in ("x", "y", "xp", "yp", "speed", "direction", "angle")]
        fields += [p["colour"], "%.9g" % p["alpha"], "%.9g" % p["size"], p["frame"], p["seed"]]
        print(" ".join(str(f) for f in fields))


def run(line):
    w = line.split()
    if not w:
        return
    verb, a = w[0], w[1:]
    if verb == "seed":
        R.reseed(int(a[0]))
    elif verb == "type":
        types.append(new_type())
    elif verb in SETTERS:
        t = get_type(int(a[0]))
        if t is not None:
            SETTERS[verb](t, a[1:])
    elif verb == "destroytype":
        types[int(a[0])] = None
    elif verb == "system":
        systems.append(dict(particles=[], emitters=[]))
    elif verb == "create":
        create(int(a[0]), int(a[1]), int(a[2]), f32(a[3]), f32(a[4]))
    elif verb == "createc":
        ps = systems[int(a[0])]
        first = len(ps["particles"])
        create(int(a[0]), int(a[1]), int(a[3]), f32(a[4]), f32(a[5]))
        for p in ps["particles"][first:]:
            p["colour"] = int(a[2])
    elif verb == "emitter":
        systems[int(a[0])]["emitters"].append(
            dict(use=1, number=0, type=0, shape=0, distr=0, x=[f32(0)] * 2, y=[f32(0)] * 2))
    elif verb == "region":
        e = systems[int(a[0])]["emitters"][int(a[1])]
        e.update(shape=int(a[2]), distr=int(a[3]), x=floats(a[4:6]), y=floats(a[6:8]))
    elif verb == "stream":
        e = systems[int(a[0])]["emitters"][int(a[1])]
        e.update(type=int(a[2]), number=int(a[3]))
    elif verb == "burst":
        burst(int(a[0]), int(a[1]), int(a[2]), int(a[3]))
    elif verb == "update":
        update(int(a[0]))
    elif verb == "updateall":
        for si in range(len(systems)):
            update(si)
    elif verb == "dump":
        dump(int(a[0]))
    elif verb == "errors":
        print("errors %d" % errors)
    else:
        sys.exit("unknown command " + verb)


def main():
    with open(sys.argv[1]) as commands:
        for line in commands:
            run(line)


if __name__ == "__main__":
    main()
