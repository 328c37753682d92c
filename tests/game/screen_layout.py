"""The layout of the game's screens between runs, drawn from their
coordinates and the builder's art as the data file holds it, and a
read-back checked against it.

Usage: screen_layout.py SCENE READER_DIR DATA_FILE FRAME OUT_PREFIX
  SCENE       JSON: {"screen": "menu" | "maps" | "trophies", "spanish": 0|1,
              "held": [flags by action number], "award": [12 flags],
              "texts": {name: [width, height]}} -- the sizes the engine
              measures for each text in its font (string_width/height);
  READER_DIR  the folder of game_data_reader.py;
  DATA_FILE   the game's data file;
  FRAME       the read-back, 640 x 480 words (red in the low byte), rows
              top first;
  OUT_PREFIX  where the read-back and the layout are kept as PNG.

Prints one line per check, "ok <what>" or "bad <what> <why>":
  layout      every pixel away from text, panel borders and panel corners
              equals the drawn layout (sprites, panels, backgrounds) within
              2 per channel;
  border-*    each panel edge's middle holds the outline colour on the
              line the edge lies on, or one pixel either side of it;
  text-*      the ink the text added (pixels off the layout) near its box
              is centred on the box's centre within 2 px across, 2.5 px
              down.
"""
import io
import json
import sys

import numpy as np
from PIL import Image

W, H = 640, 480
BLACK = np.zeros(3)


def rgb(word):
    return np.array([word & 255, (word >> 8) & 255, (word >> 16) & 255], dtype=np.float64)


PANEL_FILL = rgb(12779658)      # red 138, green 0, blue 195
PANEL_OUTLINE = rgb(6357060)    # red 68, green 0, blue 97
PANELS = [(10, 270, 210, 470), (430, 270, 630, 470)]
CORNER = 8                      # the rounded corners, left out of the exact check


class Art:
    """Sprite frames and backgrounds as RGBA arrays of their full size."""

    def __init__(self, reader_dir, data_path):
        sys.path.insert(0, reader_dir)
        import game_data_reader
        self.data = open(data_path, 'rb').read()
        self.game = game_data_reader.read_game_data(self.data)
        self.pages = {}

    def _page(self, index):
        if index not in self.pages:
            page = self.game['pages'][index]
            png = self.data[page['png_offset']:page['png_offset'] + page['png_length']]
            self.pages[index] = Image.open(io.BytesIO(png)).convert('RGBA')
        return self.pages[index]

    def entry(self, index):
        e = self.game['page_entries'][index]
        part = self._page(e['page']).crop((e['x'], e['y'], e['x'] + e['width'], e['y'] + e['height']))
        full = np.zeros((e['original_height'], e['original_width'], 4))
        part = np.asarray(part, dtype=np.float64)
        full[e['crop_y']:e['crop_y'] + part.shape[0], e['crop_x']:e['crop_x'] + part.shape[1]] = part
        return full

    def sprite(self, index, frame):
        s = self.game['sprites'][index]
        return self.entry(s['frames'][frame % len(s['frames'])]), s['origin']

    def background(self, index):
        return self.entry(self.game['backgrounds'][index]['entry'])


class Canvas:
    def __init__(self, art):
        self.art = art
        self.pixels = np.zeros((H, W, 3))

    def over(self, image, left, top):
        h, w = image.shape[:2]
        x0, y0 = max(left, 0), max(top, 0)
        x1, y1 = min(left + w, W), min(top + h, H)
        if x0 >= x1 or y0 >= y1:
            return
        src = image[y0 - top:y1 - top, x0 - left:x1 - left]
        alpha = src[:, :, 3:4] / 255.0
        dst = self.pixels[y0:y1, x0:x1]
        self.pixels[y0:y1, x0:x1] = src[:, :, :3] * alpha + dst * (1 - alpha)

    def sprite(self, index, frame, x, y):
        image, origin = self.art.sprite(index, frame)
        self.over(image, int(x) - origin[0], int(y) - origin[1])

    def background(self, index):
        self.over(self.art.background(index), 0, 0)

    def panels(self):
        for x1, y1, x2, y2 in PANELS:
            self.pixels[y1:y2 + 1, x1:x2 + 1] = PANEL_FILL
            for x in (x1, x2):
                self.pixels[y1:y2 + 1, x] = PANEL_OUTLINE
            for y in (y1, y2):
                self.pixels[y, x1:x2 + 1] = PANEL_OUTLINE


# A text: its name in the scene's sizes, the point, the alignment
# (horizontal "c" centre or "l" left; vertical "m" middle or "t" top).
def menu_layout(canvas, scene):
    s, held = scene['spanish'], scene['held']
    texts = [('title', 320, 240)]
    for number, x, name in ((2, 370, 'survival'), (1, 270, 'story')):
        canvas.sprite(40, held[number], x, 280)
        texts += [(name, x, 280), (name + '_best', x, 302)]
    for lower, raise_, x, name in ((3, 4, 270, 'music'), (5, 12, 370, 'fx')):
        canvas.sprite(39, 2 if held[lower] else 1 if held[raise_] else 0, x, 325)
        texts.append((name, x, 325))
    for number, x, y, name in ((6, 270, 365, 'lang'), (7, 370, 365, 'credits'),
                               (8, 270, 405, 'trophies'), (10, 370, 405, 'quit')):
        canvas.sprite(40, held[number], x, y)
        texts.append((name, x, y))
    canvas.panels()
    texts.append(('power_ups', 110, 280))
    for sprite, y, name in ((7, 335, 'rapid_fire'), (6, 380, 'shot_gun'), (5, 425, 'bomb')):
        canvas.sprite(sprite, 0, 66 - 9 * s, y)
        texts.append((name, 132, y))
    texts += [('help_title', 530, 280), ('help', 530, 373 + 4 * s)]
    canvas.background(17)
    if s:
        canvas.background(18)
    return [(name, x, y, 'c', 'm') for name, x, y in texts]


def maps_layout(canvas, scene):
    held = scene['held']
    texts = [('title', 320, 200, 'c', 'm')]
    buttons = ((1, 270, 250, 'city'), (2, 270, 290, 'island'), (3, 270, 330, 'moon'),
               (4, 370, 250, 'robots'), (5, 370, 290, 'castle'), (6, 370, 330, 'go_back'))
    for number, x, y, name in buttons:
        canvas.sprite(40, held[number], x, y)
        texts.append((name, x, y, 'c', 'm'))
    return texts


def trophies_layout(canvas, scene):
    texts = [('title', 30, 10, 'l', 't')]
    for i, award in enumerate(scene['award']):
        canvas.sprite(37, 0 if award == 1 else 1, 10, 50 + 20 * i)
    texts += [('trophy_%d' % n, 30, 30 + 20 * n, 'l', 't') for n in range(1, 13)]
    texts += [(name, 30, y, 'l', 't') for name, y in
              (('stats', 310), ('story_highscore', 350), ('survival_highscore', 370), ('story_levels', 390))]
    return texts


LAYOUTS = {'menu': menu_layout, 'maps': maps_layout, 'trophies': trophies_layout}


def box(text, sizes):
    name, x, y, halign, valign = text
    w, h = sizes[name]
    left = x - w / 2 if halign == 'c' else x
    top = y - h / 2 if valign == 'm' else y
    return left, top, left + w, top + h


def report(ok, what, why=''):
    print(('ok %s' % what) if ok else ('bad %s %s' % (what, why)))


def check_layout(shown, drawn, masked):
    diff = np.abs(shown - drawn).max(axis=2)
    diff[masked] = 0
    bad = np.argwhere(diff > 2)
    if len(bad) == 0:
        report(True, 'layout')
        return
    y, x = bad[0]
    report(False, 'layout', '%d pixels; first (%d, %d) got %s want %s' %
           (len(bad), x, y, shown[y, x].round(), drawn[y, x].round()))


def check_borders(shown, drawn, frame):
    for i, (x1, y1, x2, y2) in enumerate(PANELS):
        middle_x, middle_y = slice(x1 + 12, x2 - 12), slice(y1 + 12, y2 - 12)
        edges = (('left', [(middle_y, x1 + d) for d in (-1, 0, 1)]),
                 ('right', [(middle_y, x2 + d) for d in (-1, 0, 1)]),
                 ('top', [(y1 + d, middle_x) for d in (-1, 0, 1)]),
                 ('bottom', [(y2 + d, middle_x) for d in (-1, 0, 1)]))
        for side, lines in edges:
            found = False
            for at in lines:
                # The frame drawn over the panels may cover the line.
                want = np.where(frame[at][..., None], drawn[at], PANEL_OUTLINE)
                found = found or np.abs(shown[at] - want).max() <= 2
            report(found, 'border-%d-%s' % (i, side), 'no line of the outline colour')


def check_text(name, shown, drawn, masked, rect):
    """The ink within the box's rows and 3 px either side of it, leaving
    out the panel borders; its extent centred on the box's within 2 px
    horizontally, 2.5 px vertically (a box of odd height has a centre
    between rows, and the titles' font keeps an empty ascent above its
    capitals)."""
    left, top, right, bottom = rect
    x0, y0 = int(np.floor(left)) - 3, int(np.floor(top))
    x1, y1 = int(np.ceil(right)) + 3, int(np.ceil(bottom))
    ink = np.abs(shown[y0:y1, x0:x1] - drawn[y0:y1, x0:x1]).max(axis=2) > 40
    ink &= ~masked[y0:y1, x0:x1]
    rows, cols = np.nonzero(ink.any(axis=1))[0], np.nonzero(ink.any(axis=0))[0]
    if len(cols) == 0:
        report(False, 'text-' + name, 'no ink')
        return
    ink_left, ink_right = x0 + cols[0], x0 + cols[-1] + 1
    ink_top, ink_bottom = y0 + rows[0], y0 + rows[-1] + 1
    dx = (ink_left + ink_right) / 2 - (left + right) / 2
    dy = (ink_top + ink_bottom) / 2 - (top + bottom) / 2
    report(abs(dx) <= 2 and abs(dy) <= 2.5, 'text-' + name,
           'ink %d..%d x %d..%d, box %.1f..%.1f x %.1f..%.1f' %
           (ink_left, ink_right, ink_top, ink_bottom, left, right, top, bottom))


def main():
    scene = json.loads(open(sys.argv[1]).read())
    art = Art(sys.argv[2], sys.argv[3])
    words = np.frombuffer(open(sys.argv[4], 'rb').read(), dtype=np.uint32).reshape(H, W)
    shown = np.stack([(words >> s) & 255 for s in (0, 8, 16)], axis=-1).astype(np.float64)
    canvas = Canvas(art)
    texts = LAYOUTS[scene['screen']](canvas, scene)
    drawn = canvas.pixels
    prefix = sys.argv[5]
    Image.fromarray(shown.astype(np.uint8)).save(prefix + 'shown.png')
    Image.fromarray(drawn.round().clip(0, 255).astype(np.uint8)).save(prefix + 'layout.png')

    borders = np.zeros((H, W), dtype=bool)
    if scene['screen'] == 'menu':
        for x1, y1, x2, y2 in PANELS:
            for x in (x1, x2):
                borders[y1 - 1:y2 + 2, x - 1:x + 2] = True
            for y in (y1, y2):
                borders[y - 1:y + 2, x1 - 1:x2 + 2] = True
            for cx in (x1, x2 - CORNER + 1):
                for cy in (y1, y2 - CORNER + 1):
                    borders[cy - 1:cy + CORNER + 1, cx - 1:cx + CORNER + 1] = True
    masked = borders.copy()
    rects = {text[0]: box(text, scene['texts']) for text in texts}
    for left, top, right, bottom in rects.values():
        masked[max(int(top) - 3, 0):int(bottom) + 4, max(int(left) - 3, 0):int(right) + 4] = True
    check_layout(shown, drawn, masked)
    if scene['screen'] == 'menu':
        frame = art.background(17)[:, :, 3] > 0
        if scene['spanish']:
            frame |= art.background(18)[:, :, 3] > 0
        check_borders(shown, drawn, frame)
    for name, rect in rects.items():
        check_text(name, shown, drawn, borders, rect)


main()
