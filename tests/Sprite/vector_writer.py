"""Writes vector sprite records word by word from their tables, for the
vector sprite tests and the fuzz corpus: little-endian 32-bit words, floats
as f32, index arrays one word an index, blocks padded to 4 bytes.

A record is described by a dict (JSON from the tests):
  version       4 (head word without bit 31) or 5..8 (bit 31 and a version word)
  jpeg_tables   hex bytes of the shared JPEG tables
  items         list of {"shape": {...}} | {"bitmap": {...}} | {"other": type}
  frames        list of {"bounds": [4], "objects": [...]}
  bounds        timeline bounds x min, x max, y min, y max (integer twips)
  masks         {"width", "height", "rows": [0/1 bytes]...} or absent
Counts may be overridden ("counts" in a mesh) to lay out bad records.
"""
import io
import struct
import zlib

from PIL import Image


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def f32(v):
    return struct.pack('<f', v)


def pad4(b):
    return b + b'\0' * (-len(b) % 4)


def matrix(m):
    """a, c, tx, b, d, ty and three unread words."""
    return b''.join(f32(x) for x in m) + f32(0) + f32(0) + f32(1)


IDENTITY = [1, 0, 0, 0, 1, 0]


def fill(f, version):
    t = f['type']
    out = u32(t)
    if t == 1:
        return out + u32(f['colour'])
    if t == 2:
        out += u32(f['kind'])
        if version >= 8:
            out += u32(f.get('page', -1))
        out += matrix(f.get('matrix', IDENTITY))
        stops = f['stops']
        return out + u32(len(stops)) + b''.join(u32(r) + u32(c) for r, c in stops)
    if t == 3:
        return out + u32(f['fill_kind']) + u32(f['bitmap']) + matrix(f.get('matrix', IDENTITY))
    return out


def points(ps):
    return b''.join(f32(x) + f32(y) for x, y in ps)


def indices(groups):
    return b''.join(u32(i) for g in groups for i in g)


def mesh(m, version):
    fv, tris = m.get('fill', []), m.get('triangles', [])
    lv, ltris = m.get('line', []), m.get('line_triangles', [])
    fe, fo = m.get('fringe_edges', []), m.get('fringe_offsets', [])
    le, lo = m.get('line_fringe_edges', []), m.get('line_fringe_offsets', [])
    pairs = m.get('pairs', [])
    counts = [len(fv), len(pairs), len(tris), len(lv), len(ltris)]
    if version >= 5:
        counts += [len(fe), len(fo)]
    if version >= 6:
        counts += [len(le), len(lo)]
    counts = m.get('counts', counts)
    out = u32(0) + u32(m.get('fill_style', -1)) + u32(m.get('line_style', -1))
    out += b''.join(u32(c) for c in counts)
    out += points(fv) + indices(pairs) + indices(tris) + points(lv) + indices(ltris)
    if version >= 5:
        out += indices(fe) + points(fo)
    if version >= 6:
        out += indices(le) + points(lo)
    return out


def subshape(s, version):
    fills, lines, meshes = s.get('fills', []), s.get('lines', []), s.get('meshes', [])
    out = u32(len(fills)) + u32(len(lines)) + u32(len(meshes))
    out += b''.join(fill(f, version) for f in fills)
    out += b''.join(u32(c) for c in lines)
    return out + b''.join(mesh(m, version) for m in meshes)


def image_bytes(kind, pixels, w, h):
    """The blocks of a bitmap of kind 1-6 from RGBA rows (list of tuples)."""
    img = Image.new('RGBA', (w, h))
    img.putdata([tuple(p) for p in pixels])
    out = io.BytesIO()
    if kind in (0, 1, 2):
        img.convert('RGB').save(out, format='JPEG', quality=100, subsampling=0)
        alpha = zlib.compress(bytes(p[3] for p in pixels)) if kind == 2 else b''
        return [out.getvalue(), alpha, b'']
    if kind == 3:
        img.save(out, format='PNG')
        return [out.getvalue(), b'', b'']
    if kind == 4:
        img.convert('RGB').save(out, format='GIF')
        return [out.getvalue(), b'', b'']
    if kind in (5, 8):
        table = sorted(set(tuple(p) for p in pixels))
        row = (w + 3) & ~3
        body = bytearray(row * h)
        for y in range(h):
            for x in range(w):
                body[y * row + x] = table.index(tuple(pixels[y * w + x]))
        return [bytes(body), b'', b''.join(bytes(c) for c in table)]
    return [b''.join(bytes(p) for p in pixels), b'', b'']


def bitmap(b, version):
    out = u32(b['kind']) + u32(b['width']) + u32(b['height'])
    if version >= 8:
        return out + u32(b.get('page', -1))
    blocks = b.get('blocks')
    if blocks is None:
        blocks = image_bytes(b['kind'], b['pixels'], b['width'], b['height'])
    else:
        blocks = [bytes.fromhex(x) for x in blocks]
    lengths = b.get('lengths', [len(x) for x in blocks])
    return out + b''.join(u32(n) for n in lengths) + pad4(b''.join(blocks))


def item(it, version):
    if 'shape' in it:
        s = it['shape']
        out = u32(1) + u32(s['id']) + b''.join(u32(v) for v in s.get('bounds', [0, 0, 0, 0]))
        subs = s.get('subshapes', [])
        return out + u32(len(subs)) + b''.join(subshape(x, version) for x in subs)
    if 'bitmap' in it:
        return u32(2) + u32(it['bitmap']['id']) + bitmap(it['bitmap'], version)
    return u32(it['other']) + u32(it.get('id', 0))


def frame_object(o):
    out = b''.join(u32(o.get(k, d)) for k, d in (('present', 1), ('index', 0), ('depth', 1), ('clip', 0)))
    out += b''.join(u32(v) for v in o.get('multipliers', [256] * 4))
    out += b''.join(u32(v) for v in o.get('additions', [0] * 4))
    out += b''.join(u32(v) for v in o.get('bounds', [0, 0, 0, 0]))
    return out + matrix(o.get('matrix', IDENTITY))


def rle(values):
    """Runs of at most 128 equal 0/1 bytes: bit 7 the value, bits 0-6 the length less 1."""
    out, i = bytearray(), 0
    while i < len(values):
        j = i
        while j < len(values) and values[j] == values[i] and j - i < 128:
            j += 1
        out.append((values[i] << 7) | (j - i - 1))
        i = j
    return bytes(out)


def record(layout):
    version = layout.get('version', 4)
    tables = bytes.fromhex(layout.get('jpeg_tables', ''))
    head = len(tables) if version == 4 else 0x80000000 | len(tables)
    out = u32(head) + (u32(version) if version != 4 else b'') + pad4(tables)
    items = layout.get('items', [])
    out += u32(len(items)) + b''.join(item(i, version) for i in items)
    frames = layout.get('frames', [])
    masks = layout.get('masks', {'width': 0, 'height': 0, 'rows': []})
    out += u32(0) + u32(len(frames)) + b''.join(u32(v) for v in layout.get('bounds', [0, 0, 0, 0]))
    out += u32(len(masks['rows'])) + u32(masks['width']) + u32(masks['height'])
    for f in frames:
        objects = f.get('objects', [])
        out += u32(len(objects)) + b''.join(u32(v) for v in f.get('bounds', [0, 0, 0, 0]))
        out += b''.join(frame_object(o) for o in objects)
    for m in masks['rows']:
        runs = bytes.fromhex(m) if isinstance(m, str) else rle(m)
        out += u32(len(runs)) + pad4(runs)
    return out


# Shapes the tests share: a square of two triangles with a fringe on its
# four edges (outward offsets of one twip along each diagonal).
def square(x0, y0, x1, y1, style=0):
    return {
        'fill': [(x0, y0), (x1, y0), (x1, y1), (x0, y1)],
        'triangles': [(0, 1, 2), (0, 2, 3)],
        'fringe_edges': [(0, 1), (1, 2), (2, 3), (3, 0)],
        'fringe_offsets': [(-1, -1), (1, -1), (1, 1), (-1, 1)],
        'fill_style': style,
    }
