"""Lays out the sprite records of the older stream-based game files from
their tables, for the sprite stream tests and the fuzz corpus.

Every integer is a little-endian 32-bit word and every boolean a word of 0
or 1; a string is its length word and its bytes; a compressed block is a
length word and a zlib stream.

  image(w, h, pixels)      an image record of version 800: the version,
                           width, height, the byte length, then the 32-bit
                           pixel words
  mask(w, h, solid)        a mask record: 800, width, height, four unread
                           words, then h x w booleans, row after row
  sprite542(...)           width, height, box left, right, bottom, top,
                           transparent, smooth, preload, box mode, precise,
                           x and y origin, frame count, the frames
  sprite800(...)           x and y origin, frame count, the frames, one
                           mask per frame (boolean), the mask records
  table(version, slots)    400: per slot a present flag, name and record;
                           800: each slot's same bytes in a compressed block
Run as a program with a folder, it writes the fuzz seeds there.
"""
import struct
import sys
import zlib


def word(v):
    return struct.pack('<i', v)


def boolean(v):
    return word(1 if v else 0)


def string(text):
    b = text.encode()
    return word(len(b)) + b


def image(w, h, pixels):
    body = b''.join(struct.pack('<I', p) for p in pixels)
    return word(800) + word(w) + word(h) + word(len(body)) + body


def mask(w, h, solid):
    return word(800) + word(w) + word(h) + word(0) * 4 + b''.join(boolean(s) for s in solid)


def sprite542(w, h, box, transparent, smooth, preload, mode, precise, origin, frames):
    left, top, right, bottom = box
    return (word(542) + word(w) + word(h) + word(left) + word(right) + word(bottom) + word(top) +
            boolean(transparent) + boolean(smooth) + boolean(preload) + word(mode) + boolean(precise) +
            word(origin[0]) + word(origin[1]) + word(len(frames)) + b''.join(frames))


def sprite800(origin, frames, per_frame, masks, count=None):
    return (word(800) + word(origin[0]) + word(origin[1]) +
            word(len(frames) if count is None else count) + b''.join(frames) +
            boolean(per_frame) + b''.join(masks))


def slot(name, record):
    """A present slot (name and record) or, for None, an empty one."""
    if name is None:
        return boolean(False)
    return boolean(True) + string(name) + record


def table(version, slots):
    out = word(version) + word(len(slots))
    for s in slots:
        if version == 800:
            packed = zlib.compress(s)
            out += word(len(packed)) + packed
        else:
            out += s
    return out


def seeds():
    red, clear = 0xFF0000FF, 0x00000000
    frame = image(2, 2, [red, clear, clear, red])
    old = sprite542(2, 2, (0, 0, 1, 1), True, False, True, 0, True, (1, 1), [frame, frame])
    new = sprite800((0, 1), [frame], True, [mask(2, 2, [1, 0, 0, 1])])
    return {
        'record542': sprite542(2, 2, (0, 0, 1, 1), True, False, True, 0, True, (1, 1), [frame]),
        'table400': table(400, [slot('spr_old', old), slot(None, b''), slot('spr_new', new)]),
        'table800': table(800, [slot('spr_new', new), slot(None, b'')]),
        'shared_mask': table(400, [slot('two', sprite800((0, 0), [frame, frame], False, [mask(2, 2, [1, 1, 1, 1])]))]),
    }


if __name__ == '__main__':
    for name, data in seeds().items():
        with open(f'{sys.argv[1]}/{name}', 'wb') as f:
            f.write(data)
