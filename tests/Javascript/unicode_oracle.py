# Oracle of the Unicode table (JSGlobalTest): reads UnicodeData.txt (its
# path is the input) and prints runs of code points that share a general
# category number and simple mappings, each as
# "start count category upper lower title", a mapping written as its
# distance from the code point, or "-" for none.
import sys

CATEGORIES = "Cn Lu Ll Lt Lm Lo Mn Mc Me Nd Nl No Pc Pd Ps Pe Pi Pf Po Sm Sc Sk So Zs Zl Zp Cc Cf Cs Co".split()

path = open(sys.argv[1]).read().strip()
table = {}
first = None
for line in open(path, encoding="utf-8"):
    f = line.split(";")
    cp = int(f[0], 16)
    if f[1].endswith("First>"):
        first = cp
        continue
    start = first if f[1].endswith("Last>") else cp
    first = None
    row = (CATEGORIES.index(f[2]),) + tuple(str(int(m, 16) - cp) if m else "-" for m in (f[12], f[13], f[14].strip()))
    for c in range(start, cp + 1):
        table[c] = row

runs = []
for cp in range(0x110000):
    row = table.get(cp, (0, "-", "-", "-"))
    if runs and runs[-1][2] == row and runs[-1][0] + runs[-1][1] == cp:
        runs[-1][1] += 1
    else:
        runs.append([cp, 1, row])
for start, count, row in runs:
    print(start, count, *row)
