"""The 16-bit character model of the engine's text helpers, written from
its rules alone: the lead byte decides the length (below 0x80 one byte,
bit 0x20 clear two, set three), continuation bytes are taken as they come,
and the zero byte ends the text even inside a character.

Input: records of four fields each (helper name, text a, text b, count n
as decimal). One output line per case: the helper's answer; positions are
byte offsets into a, -1 for none; texts are hexadecimal."""

from records import read_records


def char_at(text, at):
    """(code, byte length) of the character at `at`; (0, 0) at the end."""
    if at >= len(text) or text[at] == 0:
        return 0, 0
    lead = text[at]
    length = 1 if lead < 0x80 else (3 if lead & 0x20 else 2)
    code = lead & {1: 0x7F, 2: 0x1F, 3: 0x0F}[length]
    taken = 1
    while taken < length and at + taken < len(text) and text[at + taken] != 0:
        code = (code << 6) | (text[at + taken] & 0x3F)
        taken += 1
    return code, taken


def starts(text):
    at = 0
    while True:
        code, taken = char_at(text, at)
        if taken == 0:
            return
        yield at, code
        at += taken


def fold(code):
    return code + 32 if 0x41 <= code <= 0x5A else code


def compare(a, b, same):
    ia = ib = 0
    while True:
        ca, ta = char_at(a, ia)
        cb, tb = char_at(b, ib)
        if ta == 0 or tb == 0 or not same(ca, cb):
            return ca - cb
        ia += ta
        ib += tb


def compare_n(a, b, n, ia=0):
    ib = 0
    while n > 0:
        ca, ta = char_at(a, ia)
        cb, tb = char_at(b, ib)
        if ta == 0:
            return -cb
        if tb == 0:
            return ca
        if ca != cb:
            return ca - cb
        ia += ta
        ib += tb
        n -= 1
    return 0


def find(text, needle):
    m = sum(1 for _ in starts(needle))
    for index, (at, _) in enumerate(starts(text)):
        if compare_n(text, needle, m, at) == 0:
            return at, index
    return -1, -1


def helper(name, a, b, n):
    if name == "length":
        return sum(1 for _ in starts(a))
    if name == "decode":
        return "%d %d" % char_at(a, 0)
    if name == "compare":
        return compare(a, b, lambda x, y: x == y)
    if name == "nocase":
        return compare(a, b, lambda x, y: fold(x) == fold(y))
    if name == "comparen":
        return compare_n(a, b, n)
    if name == "find":
        return find(a, b)[0]
    if name == "indexof":
        return find(a, b)[1] if a and b else -1
    if name == "lastof":
        return max([at for at, code in starts(a) if code in (b[0], b[1])], default=-1)
    if name == "ascii":
        return bytes(code for _, code in starts(a) if code < 0x80).hex() if a else "-"
    if name == "encode":
        code = int(a.decode()) & 0xFFFF
        return chr(code).encode("utf-8", "surrogatepass").hex()
    raise ValueError(name)


fields = read_records()
for i in range(0, len(fields), 4):
    name, a, b, n = fields[i:i + 4]
    print(helper(name.decode(), a, b, int(n)))
