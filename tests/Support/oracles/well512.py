# An independent model of the engine's WELL512a generator, written from the
# published algorithm. Input (the file named by argv[1]) is a list of
# commands, one a line:
#   seed S     refill the state from the signed 32-bit seed S
#   old 0|1    choose the tempering mask 0xDA442D24 (0) or 0xDA442D20 (1)
#   state      print the 16 state words and the index
#   next N     print the next N outputs
# Numbers printed are decimal, separated by spaces, one command a line.
import sys

M32 = 0xFFFFFFFF


def seeded(seed):
    x = (seed * 214013 + 2531011) & M32
    if x >= 0x80000000:
        x -= 1 << 32
    words = [(x >> 16) & 0x7FFFFFFF]
    for _ in range(15):
        words.append(((words[-1] * 214013 + 2531011) & M32) >> 16)
    return words


class Well512:
    def __init__(self):
        self.state = seeded(0)
        self.index = 0
        self.mask = 0xDA442D24

    def step(self):
        s, i = self.state, self.index
        a = s[i]
        c = s[(i + 13) % 16]
        b = (a ^ c ^ (a << 16) ^ (c << 15)) & M32
        c = s[(i + 9) % 16]
        c ^= c >> 11
        a = s[i] = b ^ c
        d = a ^ ((a << 5) & self.mask)
        i = (i + 15) % 16
        a = s[i]
        s[i] = (a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28)) & M32
        self.index = i
        return s[i]


def main():
    gen = Well512()
    with open(sys.argv[1]) as commands:
        for line in commands:
            words = line.split()
            if not words:
                continue
            verb, arg = words[0], int(words[1]) if len(words) > 1 else 0
            if verb == "seed":
                gen.state, gen.index = seeded(arg), 0
            elif verb == "old":
                gen.mask = 0xDA442D20 if arg else 0xDA442D24
            elif verb == "state":
                print(" ".join(str(w) for w in gen.state + [gen.index]))
            elif verb == "next":
                print(" ".join(str(gen.step()) for _ in range(arg)))
            else:
                sys.exit("unknown command " + verb)


if __name__ == "__main__":
    main()
