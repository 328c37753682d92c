// The textured-quad writers on a real Mesa context: a page made by Pillow,
// loaded as a PNG page of the data file through the texture table, drawn
// by each writer with nearest sampling and read back, against numpy
// composites that place the same images by the same rules.
#include "Graphics/Graphics_Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// The view size, repeated as W and H in the script and as 128 and 96 in the whole-texture case;
// all of them must change together.
constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;
// In radians, and the same digits as in the quarter-turn case's JSON, so both sides turn by the
// same angle.
constexpr float kQuarterTurn = 1.5707964f;

// The page: 64 x 64 cells of one pixel, each its own opaque colour.
// The entry: a 24 x 12 image stored as its 16 x 8 crop at (4, 2), on the
// page at (8, 16).
const char* const kOracle = R"(
import io, json, math, sys
import numpy as np
from PIL import Image

W, H = 128, 96
req = json.load(open(sys.argv[1]))

def page():
    img = Image.new('RGBA', (64, 64))
    for y in range(64):
        for x in range(64):
            img.putpixel((x, y), (4 * x + 2, 4 * y + 2, (x * 37 + y * 11) % 256, 255))
    return img

if req['mode'] == 'page':
    out = io.BytesIO()
    page().save(out, format='PNG')
    print(out.getvalue().hex())
    sys.exit(0)

tex = np.asarray(page(), dtype=np.float64)
E = dict(zip(['x', 'y', 'w', 'h', 'xo', 'yo', 'cw', 'ch', 'ow', 'oh'], req['entry']))
WHITE = (255, 255, 255)

def turn(x, y, dx, dy, ang, threshold):
    if abs(ang) < threshold:
        return (x + dx, y + dy)
    c, s = math.cos(ang), math.sin(ang)
    return (x + c * dx + s * dy, y - s * dx + c * dy)

# A quad: TL, TR, BL corners, source rectangle (page pixels), corner
# colours TL, TR, BR, BL.
def quad(x, y, l, t, r, b, ang, threshold, src, colours=(WHITE,) * 4):
    return dict(tl=turn(x, y, l, t, ang, threshold), tr=turn(x, y, r, t, ang, threshold),
                bl=turn(x, y, l, b, ang, threshold), src=src, colours=colours)

def entry_src():
    return (E['x'], E['y'], E['x'] + E['w'], E['y'] + E['h'])

def clipped(a, threshold, colours=(WHITE,) * 4):
    left, top, width, height, x, y, sx, sy, ang = a
    c, s = math.cos(ang), math.sin(ang)
    if left < E['xo']:
        d = E['xo'] - left
        width -= d; x += math.trunc(c * sx * d); y -= math.trunc(s * sy * d); left = 0
    else:
        left -= E['xo']
    if top < E['yo']:
        d = E['yo'] - top
        height -= d; x += math.trunc(s * sx * d); y += math.trunc(c * sy * d); top = 0
    else:
        top -= E['yo']
    w, h = min(width, E['cw'] - left), min(height, E['ch'] - top)
    if w <= 0 or h <= 0:
        return []
    rx, ry = E['w'] / E['cw'], E['h'] / E['ch']
    src = (E['x'] + left * rx, E['y'] + top * ry, E['x'] + (left + w) * rx, E['y'] + (top + h) * ry)
    return [quad(x, y, 0, 0, w * sx, h * sy, ang, threshold, src, colours)]

def entry_tiled(a):
    horizontal, vertical, x, y, sx, sy = a
    bounds = (0, 0, W, H)
    def span(tiled, pos, tile, lo, hi):
        if not tiled:
            return pos, 1
        start = lo - tile + math.fmod(pos - lo, tile)
        return start, int(((tile - 1 + (hi - lo)) / tile + 2) * tile / tile)
    tw, th = E['ow'] * sx, E['oh'] * sy
    x0, cols = span(horizontal, x, tw, bounds[0], bounds[2])
    y0, rows = span(vertical, y, th, bounds[1], bounds[3])
    out = []
    for j in range(rows):
        for i in range(cols):
            l = x0 + i * tw + E['xo'] * sx
            t = y0 + j * th + E['yo'] * sy
            out.append(quad(l, t, 0, 0, E['cw'] * sx, E['ch'] * sy, 0, 1, entry_src()))
    return out

def tiled(a):
    horizontal, vertical, x, y, sx, sy, al, at, aw, ah = a
    tw, th = int(64 * sx), int(64 * sy)
    def first(origin, size, start):
        r = int(math.fmod(origin, size))
        p = r - size if r > 0 else r
        while p + size < start:
            p += size
        return p
    out = []
    col = first(round(x), tw, al) if horizontal else round(x)
    while col < al + aw:
        row = first(round(y), th, at) if vertical else round(y)
        while row < at + ah:
            out.append(quad(col, row, 0, 0, 64 * sx, 64 * sy, 0, 1, (0, 0, 64, 64)))
            if not vertical:
                break
            row += th
        if not horizontal:
            break
        col += tw
    return out

def quads(case):
    k, a = case['kind'], case['args']
    if k == 'entry':
        return [quad(a[0] + E['xo'], a[1] + E['yo'], 0, 0, E['cw'], E['ch'], 0, 1, entry_src())]
    if k == 'entryExt':
        xo, yo, x, y, sx, sy, ang = a
        xo, yo = xo - E['xo'], yo - E['yo']
        return [quad(x, y, -xo * sx, -yo * sy, (E['cw'] - xo) * sx, (E['ch'] - yo) * sy, ang, 0.001, entry_src())]
    if k == 'entryPart':
        return clipped(a, 0.001)
    if k == 'entryGeneral':
        cs = [((w >> 0) & 255, (w >> 8) & 255, (w >> 16) & 255) for w in case['colours']]
        return clipped(a, 0.0001, cs)
    if k == 'entryPos':
        return [dict(tl=(a[0], a[1]), tr=(a[2], a[3]), bl=(a[6], a[7]), src=entry_src(), colours=(WHITE,) * 4)]
    if k == 'entryTiled':
        return entry_tiled(a)
    if k == 'tiled':
        return tiled(a)
    raise ValueError(k)

py, px = np.mgrid[0:H, 0:W]
cx, cy = px + 0.5, py + 0.5
for case in req['cases']:
    img = np.zeros((H, W, 3))
    for q in quads(case):
        p0, e1 = np.array(q['tl']), np.array(q['tr']) - np.array(q['tl'])
        e2 = np.array(q['bl']) - p0
        det = e1[0] * e2[1] - e1[1] * e2[0]
        dx, dy = cx - p0[0], cy - p0[1]
        a = (dx * e2[1] - dy * e2[0]) / det
        b = (e1[0] * dy - e1[1] * dx) / det
        inside = (a >= 0) & (a < 1) & (b >= 0) & (b < 1)
        sl, st, sr, sb = q['src']
        tx = np.clip(np.floor(sl + a * (sr - sl)), 0, 63).astype(int)
        ty = np.clip(np.floor(st + b * (sb - st)), 0, 63).astype(int)
        texel = tex[ty, tx, :3]
        # Two triangles of the standard order: TL TR BR, then BR BL TL.
        ctl, ctr, cbr, cbl = (np.array(c, dtype=np.float64) for c in q['colours'])
        upper = (b <= a)[..., None]
        wa, wb = a[..., None], b[..., None]
        colour = np.where(upper, (1 - wa) * ctl + (wa - wb) * ctr + wb * cbr,
                          (1 - wb) * ctl + (wb - wa) * cbl + wa * cbr)
        shaded = np.rint(colour * texel / 255.0)
        img = np.where(inside[..., None], shaded, img)
    print(img.astype(np.uint8).tobytes().hex())
)";

// Turns the script's hex output into bytes, for the PNG as well as for the pictures. A leftover
// single character, such as a final newline, is ignored; std::stoi throws on a pair that does not
// start with a hex digit.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// One draw told twice, as JSON for the script and as a call for the writer. Nothing ties the two
// together, so a number changed in one must be changed in the other.
struct SReadBackCase {
    const char* name;
    std::string json;                         // the oracle's description
    // Gets both the page entry and the page's texture id, since the whole-texture writer takes an
    // id and the others an entry. A false result fails the test.
    std::function<bool(ZQTPageEntry*, int32_t page)> draw;
    int32_t tolerance;  // per channel: 0 where nothing blends; interpolated colours may differ in the last bit
};

// The cases run in list order on one loaded page, so "first draw after load" has to stay first to
// meet a page that no other case has drawn.
std::vector<SReadBackCase> Cases()
{
    // The crop offset (4, 2) enters nearly every case. The plain entry at (10, 10) covers (14, 12)
    // to (30, 20). The part from (1, 0), 12 x 6 at scale 2, loses 3 columns and 2 rows of border:
    // 9 x 4 pixels remain, drawn 18 x 8 at (36, 44). The part 4 wide from column 0 loses all 4
    // columns, so nothing is drawn, yet the writer must still return true.
    return {
        {"first draw after load", R"({"kind": "entry", "args": [10, 10]})",
         [](ZQTPageEntry* e, int32_t) { return Texture_DrawEntry(e, 10, 10); }, 0},
        {"ext scale 2", R"({"kind": "entryExt", "args": [0, 0, 40, 10, 2, 2, 0]})",
         [](ZQTPageEntry* e, int32_t) { return Texture_DrawEntryExt(e, 0xFFFFFF, 0, 0, 40, 10, 2, 2, 0, 1); }, 0},
        {"ext mirrored", R"({"kind": "entryExt", "args": [6, 3, 100, 10, -1, 1, 0]})",
         [](ZQTPageEntry* e, int32_t) { return Texture_DrawEntryExt(e, 0xFFFFFF, 6, 3, 100, 10, -1, 1, 0, 1); }, 0},
        {"ext quarter turn", R"({"kind": "entryExt", "args": [12, 6, 60, 60, 1, 2, 1.5707964]})",
         [](ZQTPageEntry* e, int32_t) {
             // The origin (12, 6) less the crop offset is (8, 4), and with scales 1 and 2 the quad
             // reaches 8 pixels to each side of (60, 60). A positive angle turns counter-clockwise
             // on the screen: the top left corner (52, 52) goes to (52, 68).
             return Texture_DrawEntryExt(e, 0xFFFFFF, 12, 6, 60, 60, 1, 2, kQuarterTurn, 1);
         },
         0},
        {"part inside the crop", R"({"kind": "entryPart", "args": [6, 3, 10, 5, 10, 40, 1, 1, 0]})",
         [](ZQTPageEntry* e, int32_t) { return Texture_DrawEntryPart(e, 0xFFFFFF, 6, 3, 10, 5, 10, 40, 1, 1, 0, 1); },
         0},
        {"part over the cropped border", R"({"kind": "entryPart", "args": [1, 0, 12, 6, 30, 40, 2, 2, 0]})",
         [](ZQTPageEntry* e, int32_t) { return Texture_DrawEntryPart(e, 0xFFFFFF, 1, 0, 12, 6, 30, 40, 2, 2, 0, 1); },
         0},
        {"part wholly in the cropped border", R"({"kind": "entryPart", "args": [0, 0, 4, 12, 70, 40, 1, 1, 0]})",
         [](ZQTPageEntry* e, int32_t) { return Texture_DrawEntryPart(e, 0xFFFFFF, 0, 0, 4, 12, 70, 40, 1, 1, 0, 1); },
         0},
        {"four colours",
         R"({"kind": "entryGeneral", "args": [0, 0, 24, 12, 60, 40, 2, 3, 0],
             "colours": [255, 65280, 16711680, 16777215]})",
         [](ZQTPageEntry* e, int32_t) {
             // Corner order is top left, top right, bottom right, bottom left, with red in the low
             // byte; the JSON has the same colours in decimal. Asking for the full 24 x 12 image
             // still draws only the crop, 32 x 24 at (68, 46).
             return Texture_DrawEntryGeneral(e, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0, 0, 24, 12, 60, 40, 2, 3, 0,
                                             1);
         },
         1},
        {"four points", R"({"kind": "entryPos", "args": [90, 40, 122, 40, 122, 56, 90, 56]})",
         [](ZQTPageEntry* e, int32_t) {
             // The points go round from the top left, and the 16 x 8 crop is stretched to 32 x 16
             // with no crop offset added. The script uses only the first, second and fourth
             // points, so the third must complete the parallelogram.
             return Texture_DrawEntryPos(e, 0xFFFFFF, 90, 40, 122, 40, 122, 56, 90, 56, 1);
         },
         0},
        {"entry tiled both ways", R"({"kind": "entryTiled", "args": [true, true, 5, 7, 1, 2]})",
         [](ZQTPageEntry* e, int32_t) { return Texture_DrawEntryTiled(e, true, true, 0xFFFFFF, 9, 9, 5, 7, 1, 2, 1); },
         0},
        // The view shows no more than its bounds, so the tiles crossing an
        // edge are cut there at whole texels: the picture stays the whole
        // tiles' at any place and scale.
        {"entry tiled, cut at fractional texels",
         R"({"kind": "entryTiled", "args": [true, true, 5.25, -3.4, 1.5, 0.75]})",
         [](ZQTPageEntry* e, int32_t) {
             // Tiles are 36 x 9 here, and the first starts at (-30.75, -12.4). The two numbers
             // before the place are not in the JSON: they are 0 here and 9 in the case above, and
             // must not change the picture.
             return Texture_DrawEntryTiled(e, true, true, 0xFFFFFF, 0, 0, 5.25f, -3.4f, 1.5f, 0.75f, 1);
         },
         0},
        {"entry tiled across, one row over the bottom edge",
         R"({"kind": "entryTiled", "args": [true, false, -3, 90, 3, 1]})",
         [](ZQTPageEntry* e, int32_t) {
             // The crop starts at 90 + 2 and is 8 high, so its last 4 rows fall below the view's
             // 96. Across, tiles are 72 wide and the crop of the last visible one runs from 81 to
             // 129, one pixel over the right edge.
             return Texture_DrawEntryTiled(e, true, false, 0xFFFFFF, 0, 0, -3, 90, 3, 1, 1);
         },
         0},
        {"entry tiled, one tile wider than the view",
         R"({"kind": "entryTiled", "args": [true, true, -92, -20, 13, 7]})",
         [](ZQTPageEntry* e, int32_t) {
             // A tile is 312 x 84, and the crop of the one at -92 runs from -40 to 168, so a
             // single quad has to be cut at the left and the right edge at once.
             return Texture_DrawEntryTiled(e, true, true, 0xFFFFFF, 0, 0, -92, -20, 13, 7, 1);
         },
         0},
        {"whole texture tiled", R"({"kind": "tiled", "args": [true, true, 10, -20, 1, 1, 0, 0, 128, 96]})",
         [](ZQTPageEntry*, int32_t page) {
             // Draws the 64 x 64 page itself, so the entry is unused. Columns start at -54, 10 and
             // 74 and rows at -20 and 44: six tiles cover the area of 128 x 96.
             return Texture_DrawTiled(page, true, true, 0xFFFFFF, 0, 0, 10, -20, 1, 1, 0, 0, 128, 96, 1);
         },
         0},
    };
}

// The picture as RGB rows from the top.
std::string ReadBack()
{
    // Three bytes a pixel, in the order the script prints them, so both pictures can be compared
    // by byte index.
    const std::vector<uint8_t> rgb = Test_ReadBackRGB(kWidth, kHeight);
    return std::string(rgb.begin(), rgb.end());
}

} // namespace

// The script runs twice: first to make the page, then to compose all the expected pictures in one
// go, one line of hex for each case. Each case is then drawn on a cleared view and compared byte
// by byte with its line.
TEST(TexturedQuadReadBack, EveryWriterMatchesTheComposite)
{
    // Declared first and so destroyed last: the context outlives the guard and the device.
    CTestGLContext gl(kWidth, kHeight);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    CLoadStateGuard guard;
    CTestDrawingDevice device(kWidth, kHeight);
    ASSERT_TRUE(device.Ok());

    std::string png;
    ASSERT_TRUE(Oracle_RunPython(kOracle, R"({"mode": "page"})", &png)) << png;
    // Up to here the string holds hex text; from here on it holds the file's bytes.
    png = FromHex(png);
    const std::vector<uint8_t> pngBytes(png.begin(), png.end());
    CDataFileWriter writer;
    // Page place (8, 16), stored size 16 x 8, crop offset (4, 2), crop size 16 x 8, full size 24 x
    // 12, page 0. The request below repeats the first ten numbers for the script, and the two must
    // agree.
    writer.AddChunk("TPAG", TexturePageChunk({{8, 16, 16, 8, 4, 2, 16, 8, 24, 12, 0}}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, pngBytes}}, false));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    ASSERT_TRUE(Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file, 0), ChunkSize(file, 0), GameDataImage));
    ASSERT_TRUE(Texture_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage));
    STextureHandle image;
    // The bare tag is the handle of entry 0. Resolving it gives both arguments of the draw
    // functions, the entry and its page's texture id.
    ASSERT_TRUE(Texture_ResolveHandle(kTextureHandleEntryTag, &image));

    const std::vector<SReadBackCase> cases = Cases();
    std::string request = R"({"mode": "expect", "entry": [8, 16, 16, 8, 4, 2, 16, 8, 24, 12], "cases": [)";
    // The answers come back in the order of this list, which is what pairs each line with its case
    // later.
    for (size_t i = 0; i < cases.size(); ++i) request += (i > 0 ? ", " : "") + cases[i].json;
    request += "]}";
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(kOracle, request, &expected)) << expected;
    std::istringstream lines(expected);

    for (const SReadBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        // Fails if the script printed fewer pictures than there are cases.
        ASSERT_TRUE(std::getline(lines, line));
        const std::string want = FromHex(line);
        // 128 * 96 * 3 = 36864 bytes. A short line must stop here, because the loop below indexes
        // this string by the size of the other picture.
        ASSERT_EQ(want.size(), size_t(kWidth) * kHeight * 3);
        // Black, as the script's pictures start, and without the clear the previous case would
        // still show.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(c.draw(image.entry, image.id));
        // The quads may still wait in the batch, so they have to be sent to GL before the pixels
        // are read.
        Batch_Flush();
        const std::string got = ReadBack();
        int32_t wrong = 0;
        int32_t lit = 0;
        std::string first;
        for (size_t i = 0; i < got.size(); ++i) {
            // Through uint8_t because char may be signed: a byte of 200 would otherwise read as
            // -56.
            const int32_t g = uint8_t(got[i]);
            const int32_t w = uint8_t(want[i]);
            // Red and green of a page pixel are at least 2 (4 * x + 2 and 4 * y + 2), so any pixel
            // drawn in white counts here. This catches a writer that draws nothing.
            lit += g != 0;
            if (std::abs(g - w) <= c.tolerance) continue;
            // Only the first difference is described, the rest are counted. Byte 5000 is channel 2
            // of pixel 1666, which is (2, 13).
            if (wrong++ == 0) {
                const size_t pixel = i / 3;
                first = "pixel (" + std::to_string(pixel % kWidth) + ", " + std::to_string(pixel / kWidth) +
                        ") channel " + std::to_string(i % 3) + ": got " + std::to_string(g) + ", want " +
                        std::to_string(w);
            }
        }
        EXPECT_EQ(wrong, 0) << first;
        // Every case but the part in the border draws something.
        EXPECT_EQ(lit == 0, std::string(c.name) == "part wholly in the cropped border");
    }
}

// Tiles are cut to the view bounds only while nothing beyond them can be
// seen: a plain 2D view. A moved world, a projection showing more, a
// perspective and a turned view draw the whole tiles.
TEST(TexturedQuadReadBack, TilesAreCutOnlyWhereTheViewShowsNoMore)
{
    CTestGLContext gl(kWidth, kHeight);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    CTestDrawingDevice device(kWidth, kHeight);
    ASSERT_TRUE(device.Ok());
    Graphics_Capabilities.nonPowerOfTwo = true;
    // Needs no pixels, since this test reads vertices and never looks at a picture.
    const int32_t page = Texture_CreateEmpty(64, 64, false, 0, 0);
    // The top left quarter of the page, so a whole tile runs from 0 to 0.5 in u and v. No load
    // rewrites this entry, so its last field must be the texture id from the start.
    ZQTPageEntry square = {0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(page)};
    // Resets the batch before and after, so the vertices returned are those of this one call. Each
    // quad gives six, two triangles.
    const auto tiles = [&] {
        Batch_Reset();
        EXPECT_TRUE(Texture_DrawEntryTiled(&square, true, true, 0xFFFFFF, 0, 0, 5, 7, 1, 1, 1));
        const std::vector<STestQuadVertex> v = Test_BatchQuadVertices();
        Batch_Reset();
        return v;
    };
    // Whether no tile is cut across (and, with `down`, down either).
    const auto wholeTiles = [](const std::vector<STestQuadVertex>& v, bool down) {
        // 0 and 0.5 are exact floats, so equality is enough; a cut tile has a corner at some other
        // value, such as 27/64.
        for (const STestQuadVertex& corner : v)
            if ((corner.u != 0.0f && corner.u != 0.5f) || (down && corner.v != 0.0f && corner.v != 0.5f))
                return false;
        return true;
    };

    // Columns from -27 and rows from -25, 32 apart: over 128 x 96 the
    // column at 133 and the row at 103 lie outside, the outer ones are cut
    // at texel 27 across and 25 down.
    std::vector<STestQuadVertex> v = tiles();
    // Columns at -27, 5, 37, 69 and 101 and rows at -25, 7, 39 and 71 touch the view: 5 * 4 quads,
    // 120 vertices.
    ASSERT_EQ(v.size(), 5u * 4 * 6);
    for (const STestQuadVertex& corner : v) {
        EXPECT_TRUE(corner.x >= 0.0f && corner.x <= 128.0f && corner.y >= 0.0f && corner.y <= 96.0f);
        if (corner.x == 0.0f || corner.x == 128.0f) {
            // One number serves both edges: the column at -27 enters the view at its texel 27, and
            // the column at 101 leaves it after 27 texels, at 128.
            EXPECT_EQ(corner.u, 27.0f / 64);
        }
        if (corner.y == 0.0f || corner.y == 96.0f) {
            // Likewise down: the row at -25 is cut at texel 25, and the row at 71 reaches 96 after
            // 25.
            EXPECT_EQ(corner.v, 25.0f / 64);
        }
    }

    float saved[16];
    float m[16];
    // Kept so that each change can be undone before the next one is tried.
    Graphics_GetMatrix(MATRIX_WORLD, saved);
    std::memcpy(m, saved, sizeof m);
    // Each direction is judged alone: moving the world or widening the
    // projection across keeps the cuts down.
    m[12] = 3.0f;
    Graphics_SetMatrix(MATRIX_WORLD, m);
    v = tiles();
    // The column at 133 is drawn now as well, while the row at 103 is still left out: 6 * 4 quads.
    EXPECT_EQ(v.size(), 6u * 4 * 6);
    EXPECT_TRUE(wholeTiles(v, false));
    // Must be false: the rows still end at 25/64, and only the columns are whole.
    EXPECT_FALSE(wholeTiles(v, true));
    Graphics_SetMatrix(MATRIX_WORLD, saved);

    Graphics_GetMatrix(MATRIX_PROJECTION, saved);
    std::memcpy(m, saved, sizeof m);
    // Halving both scales makes the view show twice as much across and down, so neither direction
    // may be cut.
    m[0] *= 0.5f;
    m[5] *= 0.5f;
    Graphics_SetMatrix(MATRIX_PROJECTION, m);
    v = tiles();
    // With the row at 103 drawn too, all 6 * 5 tiles are there and each one is whole.
    EXPECT_EQ(v.size(), 6u * 5 * 6);
    EXPECT_TRUE(wholeTiles(v, true));
    Graphics_SetMatrix(MATRIX_PROJECTION, saved);

    // The angle is 0, so it is the perspective alone that must stop the cutting.
    Graphics_SetProjectionPerspective(0, 0, float(kWidth), float(kHeight), 0);
    EXPECT_TRUE(wholeTiles(tiles(), true));
    // Here the turn by 30 is what rules out cutting.
    Graphics_SetViewArea(0, 0, float(kWidth), float(kHeight), 30);
    EXPECT_TRUE(wholeTiles(tiles(), true));
    // Back to the plain view: cut again.
    Graphics_SetViewArea(0, 0, float(kWidth), float(kHeight), 0);
    // The same count as at the start shows that the choice follows the current view and that
    // nothing of the earlier ones sticks.
    EXPECT_EQ(tiles().size(), 5u * 4 * 6);
    // Freed while the context still exists.
    Texture_Free(page);
    Graphics3D_Reset();
}
