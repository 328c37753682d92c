# The moment lookups of timelines with Python's sorted and bisect.
#
# A timeline's moments are sorted by step, stably, so moments of equal
# steps keep the order they were given in. For a position p:
#   first at or after p   bisect_left(steps, p): the count beyond the end
#   last at or before p   bisect_right(steps, p) - 1: -1 before the start
#   exactly floor(p)      the first index whose step is floor(p), else -1
#
# Input (the file named by argv[1]), one timeline after another:
#   timeline M
#   M lines "step tag"    the moments in the order given
#   positions K
#   K lines "p"
# Output for each timeline: M lines "step tag" in sorted order, then K lines
# "first last exact".
import bisect
import math
import sys


def main():
    lines = iter(open(sys.argv[1]).read().split("\n"))
    out = []
    for line in lines:
        if not line.startswith("timeline"):
            continue
        moments = [tuple(int(v) for v in next(lines).split()) for _ in range(int(line.split()[1]))]
        moments = sorted(moments, key=lambda m: m[0])
        steps = [m[0] for m in moments]
        out.extend("%d %d" % m for m in moments)
        k = int(next(lines).split()[1])
        for _ in range(k):
            p = float(next(lines))
            first = bisect.bisect_left(steps, p)
            last = bisect.bisect_right(steps, p) - 1
            step = math.floor(p)
            at = bisect.bisect_left(steps, step)
            exact = at if at < len(steps) and steps[at] == step else -1
            out.append("%d %d %d" % (first, last, exact))
    print("\n".join(out))


main()
