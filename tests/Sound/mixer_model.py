# A model of the software mixer written from its description, for the mixer
# tests: reads a JSON scenario from the file named by sys.argv[1] and prints
# what the mixer should give.
#   {"mode": "gains", "cases": [...]}  -> one line per case: the 9 channel
#       gains and the effective pitch.
#   {"mode": "mix", ...}               -> the output samples of every block
#       as hex of little-endian float64, then one line per source:
#       "state offset fraction".
import base64, json, math, sys
import numpy as np

FRACTION_ONE = 16384
PLAYING, STOPPED = 0x1012, 0x1014


def stereo_table():
    """The 512-row panning table of the stereo layout (speakers at -90, +90)."""
    angles = [-math.pi / 2, math.pi / 2]
    table = np.zeros((512, 9))
    bases = [0.0, math.pi / 2, -math.pi, -math.pi / 2]
    for pos in range(512):
        inner = pos & 127
        theta = bases[pos >> 7] + math.atan(inner / (128 - inner))
        if angles[0] <= theta < angles[1]:
            alpha = (math.pi / 2) * (theta - angles[0]) / (angles[1] - angles[0])
            table[pos][0], table[pos][1] = math.cos(alpha), math.sin(alpha)
        else:
            if theta < angles[0]:
                theta += 2 * math.pi
            alpha = (math.pi / 2) * (theta - angles[1]) / (2 * math.pi + angles[0] - angles[1])
            table[pos][1], table[pos][0] = math.cos(alpha), math.sin(alpha)
    return table


def attenuation(model, d, ref, mx, r):
    clamped = min(max(d, ref), mx)
    def inverse(x):
        if ref <= 0:
            return 1.0
        den = ref + r * (x - ref)
        return ref / den if den > 0 else 1.0
    def linear(x):
        return 1 - r * (min(x, mx) - ref) / (mx - ref) if ref != mx else 1.0
    def exponent(x):
        return (x / ref) ** -r if ref > 0 and x > 0 else 1.0
    return {
        0xD001: lambda: inverse(d),
        0xD002: lambda: inverse(clamped) if 0 < ref <= mx else 1.0,
        0xD003: lambda: linear(d),
        0xD004: lambda: linear(clamped) if ref <= mx else 1.0,
        0xD005: lambda: exponent(d),
        0xD006: lambda: exponent(clamped) if ref <= mx else 1.0,
    }.get(model, lambda: 1.0)()


def source_gains(c, table):
    """Channel gains and pitch of a source in a listener at the origin facing -z
    (the tests move only the source)."""
    pos = np.array(c["position"], dtype=float)
    vel = np.array(c.get("velocity", [0, 0, 0]), dtype=float)
    direction = np.array(c.get("direction", [0, 0, 0]), dtype=float)
    d = float(np.linalg.norm(pos))
    to_listener = -pos / d if d > 0 else -pos
    if np.linalg.norm(direction) > 0:
        direction = direction / np.linalg.norm(direction)
    gain = c["gain"] * attenuation(c["model"], d, c["ref"], c["max"], c["rolloff"])
    angle = math.degrees(math.acos(max(-1.0, min(1.0, float(direction @ to_listener)))))
    inner, outer = c["inner"], c["outer"]
    if inner <= angle <= outer:
        gain *= 1 + (c["outerGain"] - 1) * (angle - inner) / (outer - inner) if outer > inner else 1.0
    elif angle > outer:
        gain *= c["outerGain"]
    gain = max(min(gain, c["maxGain"]), c["minGain"])
    gains = [0.0] * 9
    if c.get("flat"):
        return [gain, gain] + [0.0] * 7, 1.0
    speed, factor = 343.3, c.get("doppler", 1.0)
    pitch = c["pitch"]
    if factor != 0:
        limit = speed / factor
        vss = float(vel @ to_listener)
        vss = limit - 1 if vss >= limit else (1 - limit if vss <= -limit else vss)
        pitch = pitch * speed / (speed - factor * vss)
    scale = max(c["ref"], d)
    x, z = (pos[0] / scale, pos[2] / scale) if scale > 0 else (pos[0], pos[2])
    q = int(abs(x) * 128 / (abs(x) + abs(z)) + 0.5) if abs(x) + abs(z) > 0 else 0
    if z > 0:
        q = 256 - q
    if x < 0:
        q = 512 - q
    row = table[q % 512]
    dir_gain = math.sqrt(x * x + z * z)
    ambient = (1 - dir_gain) / math.sqrt(2)
    for ch in (0, 1):
        gains[ch] = (row[ch] * dir_gain + ambient) * gain
    return gains, pitch


STEREO_MAP = {1: [[0.5], [0.5]], 2: [[1, 0], [0, 1]], 4: [[1, 0, 1, 0], [0, 1, 0, 1]],
              6: [[1, 0, .5, .5, 1, 0], [0, 1, .5, .5, 0, 1]],
              8: [[1, 0, .5, .5, 1, 0, 1, 0], [0, 1, .5, .5, 0, 1, 0, 1]]}


def decode(raw, bytes_per_sample, channels):
    kind = {1: np.uint8, 2: np.int16, 4: np.float32}[bytes_per_sample]
    data = np.frombuffer(base64.b64decode(raw), dtype=kind).astype(float)
    if bytes_per_sample == 1:
        data = (data - 128) / 128
    elif bytes_per_sample == 2:
        data = data / 32768
    return data.reshape(-1, channels)


class Source:
    def __init__(self, s, device_rate):
        self.channels, self.bytes = s["channels"], s["bytes"]
        self.buffers = [decode(b, self.bytes, self.channels) for b in s["buffers"]]
        self.looping = s.get("looping", False)
        self.gains = source_gains(s["case"], stereo_table())[0]
        self.step = int(s["frequency"] * float(np.float32(s["pitch"])) / device_rate * FRACTION_ONE)
        self.play_time = s.get("playTime", 0)
        self.current, self.offset, self.fraction, self.state = 0, 0, 0, PLAYING

    def locate(self, index, pos):
        """Moves a position past its buffer's end on; None when the queue ends."""
        while pos >= len(self.buffers[index]):
            if self.looping:
                return index, pos % len(self.buffers[index])
            pos -= len(self.buffers[index])
            index += 1
            if index == len(self.buffers):
                return None
        return index, pos

    def resample(self, count):
        out, index, pos, frac = [], self.current, self.offset, self.fraction
        while len(out) < count:
            where = self.locate(index, pos)
            if where is None:
                break
            index, pos = where
            buf = self.buffers[index]
            cur = buf[pos]
            if pos + 1 < len(buf):
                nxt = buf[pos + 1]
            else:
                nxt = buf[0] if self.looping else cur
            f = frac / FRACTION_ONE
            out.append(cur if (self.channels == 1 and self.bytes == 1) else nxt * f + cur * (1 - f))
            frac += self.step
            pos += frac >> 14
            frac &= FRACTION_ONE - 1
        return np.array(out).reshape(-1, self.channels)

    def advance(self, n):
        total = n * self.step + self.fraction
        pos = self.offset + (total >> 14)
        self.fraction = total & (FRACTION_ONE - 1)
        where = self.locate(self.current, pos)
        if where is None:
            self.state, self.offset = STOPPED, 0
        else:
            self.current, self.offset = where


def mix(scenario):
    dev = scenario["device"]
    channels, rate = dev["channels"], dev["frequency"]
    sources = [Source(s, rate) for s in scenario["sources"]]
    last_mix = scenario.get("lastMixTime", 0)
    output = []
    for frames in scenario["blocks"]:
        block = np.zeros((frames, channels))
        counts = []
        for s in sources:
            if s.state != PLAYING:
                counts.append(0)
                continue
            k = 0
            if s.offset == 0 and last_mix > 0:
                product = rate * (s.play_time - last_mix)
                k = product // 1000000 if product >= 1000000 else 0
                k = k if 1 <= k < frames else 0
            count = frames - k
            samples = s.resample(count)
            for i in range(s.channels):
                for j in range(min(channels, 9)):
                    m = 1.0 if s.channels == 1 else (STEREO_MAP[channels][i][j] if channels in STEREO_MAP else 0.0)
                    g = s.gains[j] * m
                    if abs(g) > 0.001:
                        block[k:k + len(samples), j] += samples[:, i] * g
            counts.append(count)
        for s, count in zip(sources, counts):
            if s.state == PLAYING:
                s.advance(count)
        last_mix = scenario.get("mixTimes", [0] * len(scenario["blocks"]))[len(output)]
        if dev["bytes"] == 2:
            block = np.trunc(np.clip(block * 32768, -32768, 32767))
        output.append(block.reshape(-1))
    print(np.concatenate(output).astype("<f8").tobytes().hex())
    for s in sources:
        print(s.state, s.offset, s.fraction)


def main():
    scenario = json.load(open(sys.argv[1]))
    if scenario["mode"] == "gains":
        table = stereo_table()
        for c in scenario["cases"]:
            gains, pitch = source_gains(c, table)
            print(" ".join(repr(float(g)) for g in gains + [pitch]))
    else:
        mix(scenario)


main()
