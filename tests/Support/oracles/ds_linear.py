"""A reference model of the stack, queue, list and priority queue, written
from their description: slot storage, growth, the queue's compaction, the
list's insertion sort and shuffle, the priority queue's linear scans and
the text record of each.

Input (the file named by argv[1]): commands, one a line. "new KIND" starts
a fresh structure (stack, queue, list or priority); "seed S" seeds the
generator that shuffles draw from. Values are written n<integer> (a
number), s<letters> (a string) or u (undefined). After every other command
one line is printed: the command's answer, " | ", then the structure's
slots as the test prints them. "write" answers the structure's record in
upper-case hexadecimal.
"""

import struct
import sys

from well512 import Well512, seeded

ZERO = ("n", 0)
UNDEF = ("u", None)


def parse(token):
    if token == "u":
        return UNDEF
    if token[0] == "n":
        return ("n", int(token[1:]))
    return ("s", token[1:])


def show(value):
    if value is None:
        return "-"
    kind, payload = value
    return "u" if kind == "u" else kind + str(payload)


def compare(a, b):
    """The data structures' three-way comparison for numbers (integral
    here, so the tolerance never matters), strings and undefined."""
    if a[0] == "n" and b[0] == "n":
        return (a[1] > b[1]) - (a[1] < b[1])
    if a[0] == "s" and b[0] == "s":
        x, y = a[1].encode(), b[1].encode()
        return (x > y) - (x < y)
    if a[0] == "u" and b[0] == "u":
        return 0
    return -1 if a[0] == "n" else 1


def encode(value):
    kind, payload = value
    if kind == "n":
        return struct.pack("<Id", 0, float(payload))
    if kind == "s":
        data = payload.encode()
        return struct.pack("<Ii", 1, len(data)) + data
    return struct.pack("<I", 5)


def record(fields, values):
    data = b"".join(struct.pack("<i", f) for f in fields) + b"".join(encode(v) for v in values)
    return data.hex().upper()


class Stack:
    def __init__(self):
        self.count, self.slots = 0, []

    def push(self, v):
        if self.count >= len(self.slots):
            self.slots += [ZERO] * (self.count + 16 - len(self.slots))
        self.slots[self.count] = v
        self.count += 1

    def pop(self):
        if self.count == 0:
            return None
        self.count -= 1
        return self.slots[self.count]

    def top(self):
        return self.slots[self.count - 1] if self.count else None

    def clear(self):
        self.count, self.slots = 0, []

    def write(self):
        return record([102, self.count], self.slots[:self.count])

    def state(self):
        return "%d %d %s" % (self.count, len(self.slots), " ".join(show(v) for v in self.slots))


class Queue:
    def __init__(self):
        self.head = self.tail = self.capacity = 0
        self.storage = []

    def enq(self, v):
        if self.tail >= self.capacity:
            self.capacity = self.tail + 16
            if self.capacity > len(self.storage):
                self.storage += [ZERO] * (self.capacity - len(self.storage))
        self.storage[self.tail] = v
        self.tail += 1

    def deq(self):
        if self.head == self.tail:
            return None
        h, t = self.head, self.tail
        out = self.storage[h]
        self.head = h + 1
        if h > 15 and h >= t // 2:
            for src in range(h + 1, t):
                self.storage[src - (h + 1)] = self.storage[src]
            self.tail, self.head = t - (h + 1), 0
        return out

    def clear(self):
        for i in range(self.capacity):
            self.storage[i] = UNDEF
        self.head = self.tail = self.capacity = 0

    def write(self):
        return record([202, self.tail, self.head, self.capacity], self.storage[:self.capacity])

    def state(self):
        return "%d %d %d %s" % (self.head, self.tail, self.capacity,
                                " ".join(show(v) for v in self.storage[:self.capacity]))


class List:
    def __init__(self, rng):
        self.count, self.slots, self.rng = 0, [], rng

    def grow_to(self, capacity):
        self.slots += [ZERO] * (capacity - len(self.slots))

    def add(self, v):
        if self.count >= len(self.slots):
            cap = len(self.slots)
            self.grow_to(cap + (16 if cap < 128 else cap // 8))
        self.slots[self.count] = v
        self.count += 1

    def ins(self, p, v):
        if p < 0 or p > self.count:
            return
        if self.count >= len(self.slots):
            self.grow_to(self.count + 16)
        self.slots[p + 1:self.count + 1] = self.slots[p:self.count]
        self.slots[p] = v
        self.count += 1

    def set(self, p, v):
        if p < 0:
            return None
        self.count = max(self.count, p + 1)
        if self.count >= len(self.slots):
            self.grow_to(self.count + 16)
        old = self.slots[p]
        self.slots[p] = v
        return old

    def rep(self, p, v):
        if 0 <= p < self.count:
            self.slots[p] = v

    def delete(self, p):
        if 0 <= p < self.count:
            self.slots[p:self.count - 1] = self.slots[p + 1:self.count]
            self.slots[self.count - 1] = ZERO
            self.count -= 1

    def get(self, p):
        return self.slots[p] if 0 <= p < self.count else None

    def find(self, v):
        for i in range(self.count):
            if compare(self.slots[i], v) == 0:
                return i
        return -1

    def sort(self, ascending):
        s = self.slots
        for i in range(1, self.count):
            j = i
            while j > 0 and (compare(s[j - 1], s[j]) > 0) == ascending:
                s[j - 1], s[j] = s[j], s[j - 1]
                j -= 1

    def shuffle(self):
        n = self.count
        for _ in range(n * 8):
            a = self.rng.step() % n
            b = self.rng.step() % n
            self.slots[a], self.slots[b] = self.slots[b], self.slots[a]

    def clear(self):
        for i in range(self.count):
            self.slots[i] = UNDEF
        self.count = 0

    def write(self):
        return record([302, self.count], self.slots[:self.count])

    def state(self):
        return "%d %d %s" % (self.count, len(self.slots), " ".join(show(v) for v in self.slots))


class Priority:
    def __init__(self):
        self.entries, self.capacity = [], 0

    def add(self, v, p):
        if len(self.entries) >= self.capacity:
            self.capacity = len(self.entries) + 16
        self.entries.append([v, p])

    def first_holding(self, v):
        for i, (value, _) in enumerate(self.entries):
            if compare(value, v) == 0:
                return i
        return -1

    def extreme(self, sign):
        if not self.entries:
            return -1
        best = 0
        for i in range(1, len(self.entries)):
            if compare(self.entries[i][1], self.entries[best][1]) * sign > 0:
                best = i
        return best

    def remove(self, i):
        last = self.entries.pop()
        if i < len(self.entries):
            self.entries[i] = last

    def take(self, sign):
        i = self.extreme(sign)
        if i < 0:
            return ZERO
        out = self.entries[i][0]
        self.remove(i)
        return out

    def write(self):
        return record([502, len(self.entries)], [p for _, p in self.entries] + [v for v, _ in self.entries])

    def state(self):
        return "%d %d %s" % (len(self.entries), self.capacity,
                             " ".join(show(v) + ":" + show(p) for v, p in self.entries))


def run(lines):
    rng = Well512()
    s = None
    for line in lines:
        w = line.split()
        if not w:
            continue
        op, args = w[0], w[1:]
        if op == "seed":
            rng.state, rng.index = seeded(int(args[0])), 0
            continue
        if op == "new":
            s = {"stack": Stack, "queue": Queue, "priority": Priority}.get(args[0], None)
            s = s() if s else List(rng)
            continue
        answer = ""
        if op == "write":
            answer = s.write()
        elif op == "clear":
            if isinstance(s, Priority):
                s.entries, s.capacity = [], 0
            else:
                s.clear()
        elif op == "push":
            s.push(parse(args[0]))
        elif op == "pop":
            answer = show(s.pop())
        elif op == "top":
            answer = show(s.top())
        elif op == "enq":
            s.enq(parse(args[0]))
        elif op == "deq":
            answer = show(s.deq())
        elif op == "add":
            s.add(parse(args[0]))
        elif op == "ins":
            s.ins(int(args[0]), parse(args[1]))
        elif op == "set":
            answer = show(s.set(int(args[0]), parse(args[1])))
        elif op == "rep":
            s.rep(int(args[0]), parse(args[1]))
        elif op == "del":
            s.delete(int(args[0]))
        elif op == "get":
            answer = show(s.get(int(args[0])))
        elif op == "find":
            answer = str(s.find(parse(args[0])))
        elif op == "sort":
            s.sort(args[0] == "1")
        elif op == "shuffle":
            s.shuffle()
        elif op == "padd":
            s.add(parse(args[0]), parse(args[1]))
        elif op == "pchg":
            i = s.first_holding(parse(args[0]))
            if i >= 0:
                s.entries[i][1] = parse(args[1])
        elif op == "pdel":
            i = s.first_holding(parse(args[0]))
            if i >= 0:
                s.remove(i)
        elif op == "pfind":
            i = s.first_holding(parse(args[0]))
            answer = show(s.entries[i][1] if i >= 0 else None)
        elif op in ("pmin", "pmax"):
            i = s.extreme(-1 if op == "pmin" else 1)
            answer = show(s.entries[i][0] if i >= 0 else None)
        elif op in ("pdelmin", "pdelmax"):
            answer = show(s.take(-1 if op == "pdelmin" else 1))
        else:
            sys.exit("unknown command " + op)
        print(answer + " | " + s.state())


with open(sys.argv[1]) as handle:
    run(handle.read().split("\n"))
