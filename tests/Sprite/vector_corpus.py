"""Seed records of the vector sprite fuzz target, written by the test
tree's vector writer: python3 tests/Sprite/vector_corpus.py fuzz/corpus/fuzz_vector_sprite
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vector_writer as vw  # noqa: E402

RED, BLUE = 0xFF0000FF, 0xFFFF0000
PIXELS = [(x * 60, y * 60, 128, 255 - x * 10) for y in range(4) for x in range(4)]


def shape(i, fills, meshes, lines=()):
    return {'shape': {'id': i, 'subshapes': [{'fills': fills, 'lines': list(lines), 'meshes': meshes}]}}


def frames(n=1):
    return [{'bounds': [0, 400, 0, 400], 'objects': [{'index': 0, 'depth': 1}]} for _ in range(n)]


SEEDS = {
    'solid_v4': {'items': [shape(1, [{'type': 1, 'colour': RED}], [vw.square(0, 0, 400, 400)])], 'frames': frames(2),
                 'bounds': [0, 400, 0, 400]},
    'fringe_v6': {'version': 6, 'items': [shape(1, [{'type': 1, 'colour': RED}],
                                                [dict(vw.square(0, 0, 400, 400), line_style=0,
                                                      line=[(0, 0), (10, 0), (10, 10)], line_triangles=[(0, 1, 2)])],
                                                lines=[BLUE])],
                  'frames': frames(), 'bounds': [0, 400, 0, 400]},
    'gradients_v8': {'version': 8, 'items': [shape(1, [
        {'type': 2, 'kind': 0, 'stops': [(0, RED), (255, BLUE)]},
        {'type': 2, 'kind': 1, 'stops': [(0, RED), (128, 0xFF00FF00), (255, BLUE)]}],
        [vw.square(0, 0, 200, 200, 0), vw.square(200, 0, 400, 200, 1)])], 'frames': frames(),
        'bounds': [0, 400, 0, 200]},
    'bitmaps_v7': {'version': 7, 'items': [
        {'bitmap': {'id': 5, 'kind': k, 'width': 4, 'height': 4, 'pixels': PIXELS}} for k in (1, 2, 3, 4, 5, 6)
    ] + [shape(9, [{'type': 3, 'fill_kind': 1, 'bitmap': 5}], [vw.square(0, 0, 80, 80)])],
        'frames': [{'objects': [{'index': 6, 'depth': 1}]}], 'bounds': [0, 80, 0, 80]},
    'clip_masks': {'items': [shape(1, [{'type': 1, 'colour': RED}], [vw.square(0, 0, 400, 400)])],
                   'frames': [{'objects': [{'index': 0, 'depth': 1, 'clip': 5}, {'index': 0, 'depth': 2},
                                           {'index': 0, 'depth': 6}]}],
                   'bounds': [0, 400, 0, 400],
                   'masks': {'width': 20, 'height': 20, 'rows': [[1] * 200 + [0] * 200, [0] * 400]}},
}

if __name__ == '__main__':
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, layout in SEEDS.items():
        with open(os.path.join(out, name + '.bin'), 'wb') as f:
            f.write(vw.record(layout))
