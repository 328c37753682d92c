// The builder's art module: its sprite, background, font, page-entry and
// page chunks in a data file read back from the outside (Python with
// Pillow, from the chunk layouts), checked against the game's sprite
// sizes, origins and frame counts and the fonts' glyph set; the page
// packer's placements; equal bytes from two builds; a missing font face
// refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Art.h"
#include "ArtPages.h"
#include "support/DataFileWriter.h"
#include "support/Oracle.h"

namespace {

// Wraps the art's five chunks in a data file. The reader looks chunks up by name, so their order
// does not matter to it, but the comparison of two builds needs both to be wrapped the same way.
std::vector<uint8_t> ArtFile(const SGameArt& art)
{
    CDataFileWriter writer;
    writer.AddChunk("SPRT", art.sprites);
    writer.AddChunk("BGND", art.backgrounds);
    writer.AddChunk("FONT", art.fonts);
    writer.AddChunk("TPAG", art.pageEntries);
    writer.AddChunk("TXTR", art.pages);
    return writer.Build();
}

// One build shared by the tests of a process; each test that needs a
// second build makes its own.
const std::vector<uint8_t>& BuiltFile()
{
    // Built on first use and kept for the rest of the process. A failed build is recorded with
    // EXPECT because ASSERT returns without a value, which a lambda that returns the bytes does
    // not allow.
    static const std::vector<uint8_t> file = [] {
        SGameArt art;
        std::string error;
        EXPECT_TRUE(GameArt_Build(&art, &error)) << error;
        return ArtFile(art);
    }();
    return file;
}

// ------------------------------------------------------- read from outside

struct SSpriteRow {
    // kSpriteRows fills these by position, and the reader compares whole tuples in this order, so
    // a change here has to be made in the table, in PythonSprites and in the script together.
    int32_t index, width, height, xorigin, yorigin, frames;
};

// Rows of the game's sprite table: fixed corner origins, fixed and
// chosen frame counts, the widest and the thinnest sprites, and the
// ships that stand on the room's right edge, their origin on their own
// right edge so that they show whole.
constexpr SSpriteRow kSpriteRows[] = {
    {0, 32, 32, 0, 0, 1},     {3, 48, 48, 24, 24, 4},   {9, 48, 48, 24, 24, 8},  {10, 80, 56, 40, 28, 4},
    {25, 64, 64, 64, 32, 2},  {31, 200, 96, 200, 48, 2}, {32, 180, 64, 180, 32, 2}, {23, 96, 64, 48, 32, 2}, {37, 16, 16, 0, 0, 2},  {39, 76, 30, 38, 15, 3},
    {40, 76, 30, 38, 15, 2},  {46, 48, 48, 24, 24, 5},  {52, 4, 16, 2, 8, 1},    {53, 16, 8, 8, 4, 4},
    {63, 32, 32, 16, 16, 6},  {65, 32, 32, 0, 0, 1},    {69, 64, 32, 32, 16, 2},
};

// Writes kSpriteRows as a Python list of tuples. The first row becomes "(0,32,32,0,0,1),"; the
// comma left after the last tuple is valid Python.
std::string PythonSprites()
{
    std::string rows = "[";
    for (const SSpriteRow& r : kSpriteRows)
        rows += "(" + std::to_string(r.index) + "," + std::to_string(r.width) + "," + std::to_string(r.height) + "," +
                std::to_string(r.xorigin) + "," + std::to_string(r.yorigin) + "," + std::to_string(r.frames) + "),";
    return rows + "]";
}

// Reads the file from its chunk layouts and prints one line per fault.
// EXPECT_SPRITES holds (index, width, height, x origin, y origin, frames).
const char* const kArtReader = R"PY(
import io, struct, sys
from PIL import Image

data = open(sys.argv[1], 'rb').read()
faults = []
def fault(text): faults.append(text)
def u32(at): return struct.unpack_from('<I', data, at)[0]
def i32(at): return struct.unpack_from('<i', data, at)[0]

chunks = {}
at = 8
while at < len(data):
    size = u32(at + 4)
    chunks[data[at:at + 4].decode()] = at + 8
    at += 8 + size

# Page entries by file offset; each must be named exactly once.
tpag = chunks['TPAG']
entry_at = [u32(tpag + 4 + 4 * k) for k in range(u32(tpag))]
entries = {o: struct.unpack_from('<11h', data, o) for o in entry_at}
uses = {o: 0 for o in entry_at}
def entry(offset, what):
    if offset not in entries:
        fault(f'{what}: offset {offset} is no page entry')
        return None
    uses[offset] += 1
    return entries[offset]

# Pages: old-format records (flags, image offset), PNGs of nothing but
# IHDR, IDAT and IEND, so no time or text makes two builds differ.
txtr = chunks['TXTR']
pages = []
for p in range(u32(txtr)):
    image_at = u32(u32(txtr + 4 + 4 * p) + 4)
    at, kinds = image_at + 8, []
    while True:
        length, kind = struct.unpack_from('>I4s', data, at)
        kinds.append(kind.decode())
        at += 12 + length
        if kind == b'IEND': break
    if set(kinds) != {'IHDR', 'IDAT', 'IEND'}: fault(f'page {p} chunks {sorted(set(kinds))}')
    page = Image.open(io.BytesIO(data[image_at:at]))
    page.load()
    if page.mode != 'RGBA': fault(f'page {p} mode {page.mode}')
    pages.append(page)

placed = {}
for o, (x, y, w, h, cx, cy, cw, ch, ow, oh, p) in entries.items():
    if not 0 <= p < len(pages):
        fault(f'entry at {o} names page {p}')
        continue
    if w <= 0 or h <= 0 or x < 0 or y < 0 or x + w > pages[p].width or y + h > pages[p].height:
        fault(f'entry at {o} ({x},{y},{w},{h}) outside page {p} of {pages[p].size}')
    if (cx, cy, cw, ch, ow, oh) != (0, 0, w, h, w, h): fault(f'entry at {o} cropped')
    placed.setdefault(p, []).append((x, y, w, h))
for p, boxes in placed.items():
    boxes.sort()
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            if b[0] >= a[0] + a[2]: break
            if b[1] < a[1] + a[3] and a[1] < b[1] + b[3]: fault(f'page {p}: {a} overlaps {b}')

def pixels(e): return pages[e[10]].crop((e[0], e[1], e[0] + e[2], e[1] + e[3]))

# Sprites: every frame's entry the sprite's size, box collision over the
# whole frame, no masks, frames that differ from each other.
sprt = chunks['SPRT']
sprites = []
for s in range(u32(sprt)):
    r = u32(sprt + 4 + 4 * s)
    w, h, left, right, bottom, top = (i32(r + 4 + 4 * k) for k in range(6))
    kind, xo, yo, n = i32(r + 44), i32(r + 48), i32(r + 52), i32(r + 56)
    frames = [entry(u32(r + 60 + 4 * f), f'sprite {s} frame {f}') for f in range(max(n, 0))]
    if (left, top, right, bottom, kind, i32(r + 60 + 4 * n)) != (0, 0, w - 1, h - 1, 0, 0):
        fault(f'sprite {s} box or collision')
    images = [pixels(e).tobytes() for e in frames if e is not None]
    if any(e is not None and (e[2], e[3]) != (w, h) for e in frames): fault(f'sprite {s} frame size')
    if len(set(images)) != len(images): fault(f'sprite {s} has equal frames')
    sprites.append((s, w, h, xo, yo, n))
if len(sprites) != 71: fault(f'{len(sprites)} sprites')
for row in EXPECT_SPRITES:
    if row[0] < len(sprites) and sprites[row[0]] != row: fault(f'sprite {sprites[row[0]]} not {row}')

# Backgrounds: sizes by use; the intro picture opaque all over.
bgnd = chunks['BGND']
sizes = {0: (640, 480), 17: (640, 480), 18: (640, 480)}
for slots in ([1, 2, 3, 4, 5], [6, 7, 8, 9, 10], [11, 12, 13, 14, 15], [16, 19, 20, 21, 22], [23, 24, 25, 26, 27]):
    for b, size in zip(slots, [(640, 480), (640, 128), (320, 96), (320, 96), (256, 48)]): sizes[b] = size
if u32(bgnd) != 28: fault(f'{u32(bgnd)} backgrounds')
for b in range(u32(bgnd)):
    e = entry(u32(u32(bgnd + 4 + 4 * b) + 16), f'background {b}')
    if e is None: continue
    if (e[8], e[9]) != sizes[b]: fault(f'background {b} is {e[8]}x{e[9]}')
    if b == 0 and pixels(e).getextrema()[3][0] != 255: fault('background 0 has see-through pixels')

# Fonts: exactly the game's characters, ascending; each glyph inside the
# font's image and, but for the space, with ink in its cell.
codes = list(range(32, 127)) + [0xA1, 0xBF, 0xE1, 0xE9, 0xED, 0xF1, 0xF3, 0xFA, 0x2022]
font = chunks['FONT']
if u32(font) != 3: fault(f'{u32(font)} fonts')
for f, (size, bold) in enumerate([(12, 0), (20, 0), (28, 1)]):
    r = u32(font + 4 + 4 * f)
    if (i32(r + 8), i32(r + 12)) != (size, bold): fault(f'font {f} size {i32(r + 8)} bold {i32(r + 12)}')
    e = entry(u32(r + 28), f'font {f}')
    if e is None: continue
    sheet = pixels(e)
    glyphs = [struct.unpack_from('<H7h', data, u32(r + 44 + 4 * g)) for g in range(u32(r + 40))]
    if [g[0] for g in glyphs] != codes: fault(f'font {f} codes {[g[0] for g in glyphs]}')
    for code, x, y, w, h, shift, offset, kerning in glyphs:
        if x < 0 or y < 0 or x + w > e[2] or y + h > e[3]: fault(f'font {f} glyph {code} outside its image')
        elif code != 32 and (w == 0 or sheet.crop((x, y, x + w, y + h)).getextrema()[3][1] == 0):
            fault(f'font {f} glyph {code} has no ink')

unused = [o for o, n in uses.items() if n != 1]
if unused: fault(f'{len(unused)} page entries not named exactly once')
for text in faults: print(text)
)PY";

// The script collects its faults and prints them at the end, so one run shows them all. It first
// indexes chunks by name, then counts each use of a page entry while it goes through sprites,
// backgrounds and fonts; an entry used twice or not at all is a fault. For overlaps it sorts a
// page's boxes by x and stops at the first box that starts at or beyond the right edge of the
// current one, since no later box can overlap it either.
TEST(GameArt, ChunksReadFromOutsideMatchTheGameTables)
{
    const std::vector<uint8_t>& file = BuiltFile();
    ASSERT_FALSE(file.empty());
    // The sprite list goes in front because the reader uses EXPECT_SPRITES while it runs and does
    // not define it.
    const std::string script = "EXPECT_SPRITES = " + PythonSprites() + "\n" + kArtReader;
    std::string out;
    // The string is built from a range, so zero bytes in the file are kept. The script opens the
    // file under the path in its first argument.
    ASSERT_TRUE(Oracle_RunPython(script, std::string(file.begin(), file.end()), &out)) << out;
    // Each fault is one line of output, so an empty output means none was found, and a failure
    // shows the lines themselves.
    EXPECT_EQ(out, "");
}

// Guards against anything in the art that varies between runs of the builder, such as times,
// unordered containers or uninitialised bytes.
TEST(GameArt, TwoBuildsGiveTheSameBytes)
{
    SGameArt second;
    std::string error;
    ASSERT_TRUE(GameArt_Build(&second, &error)) << error;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print both byte vectors on
    // failure.
    EXPECT_TRUE(ArtFile(second) == BuiltFile());
}

// ------------------------------------------------------------- refusals

TEST(GameArt, MissingFontFaceIsNamedAndLeavesTheArtAlone)
{
    const std::string missing = "/nonexistent/fonts/DejaVuSans-Gone.ttf";
    // One face is replaced at a time and the other keeps its default, so each of the two paths is
    // shown to be checked on its own.
    SArtFaces regularGone;
    regularGone.regular = missing;
    SArtFaces boldGone;
    boldGone.bold = missing;
    for (const SArtFaces& faces : {regularGone, boldGone}) {
        SGameArt art;
        // Puts a marker of 4 bytes in the output before the build. A size of 4 afterwards shows
        // that the failed build neither appended to the sprites nor cleared them, and the empty
        // pages show that no other part was half written.
        art.sprites.U32(0xA5A5A5A5);
        std::string error;
        EXPECT_FALSE(GameArt_BuildWith(faces, &art, &error));
        EXPECT_NE(error.find(missing), std::string::npos) << error;
        EXPECT_EQ(art.sprites.Size(), 4u);
        EXPECT_EQ(art.pages.Size(), 0u);
    }
}

// Here the file exists and opens, so the refusal must come from its content and not from a missing
// path.
TEST(GameArt, FileThatIsNoFontFaceIsRefusedByName)
{
    CTempDir dir;
    const std::string fake = dir.File("NotAFont.ttf");
    FILE* file = fopen(fake.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("not a font", file);
    // Closed before the build, as the text may sit in the stream's buffer until then and the
    // builder would find an empty file.
    fclose(file);
    SArtFaces faces;
    faces.bold = fake;
    SGameArt art;
    std::string error;
    EXPECT_FALSE(GameArt_BuildWith(faces, &art, &error));
    EXPECT_NE(error.find(fake), std::string::npos) << error;
}

// ---------------------------------------------------------------- packer

// Every placement inside its page and the page's reported size, and no two
// placements on one page within the gap of each other.
void ExpectPlacementsApart(const std::vector<SArtSize>& sizes, const std::vector<SArtPlacement>& placed,
                           const std::vector<SArtSize>& pages)
{
    // Placements are matched to sizes by index, so the counts must agree before the loop. A failed
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(placed.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const SArtPlacement& a = placed[i];
        // The cast turns a negative page number into a huge one, so this catches both ends of the
        // range before pages is indexed.
        ASSERT_LT(size_t(a.page), pages.size());
        EXPECT_LE(a.x + sizes[i].width, pages[size_t(a.page)].width) << i;
        EXPECT_LE(a.y + sizes[i].height, pages[size_t(a.page)].height) << i;
        EXPECT_LE(pages[size_t(a.page)].width, kArtPageSide);
        EXPECT_LE(pages[size_t(a.page)].height, kArtPageSide);
        // Each pair is looked at once, because being apart is symmetric.
        for (size_t j = i + 1; j < sizes.size(); ++j) {
            const SArtPlacement& b = placed[j];
            // Two images on one page are apart if, along at least one axis, one ends a full gap
            // before the other starts. With a 1000 wide image at x 0, a neighbour at 1000 +
            // kArtPageGap passes and one a pixel nearer does not, unless they are apart
            // vertically.
            const bool apart = a.page != b.page || a.x + sizes[i].width + kArtPageGap <= b.x ||
                               b.x + sizes[j].width + kArtPageGap <= a.x ||
                               a.y + sizes[i].height + kArtPageGap <= b.y ||
                               b.y + sizes[j].height + kArtPageGap <= a.y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

TEST(GameArt, PackerKeepsImagesInsidePagesAndApart)
{
    // The page count is exact, so a packer that keeps images apart by wasting pages fails as well.
    struct SCase {
        const char* what;
        std::vector<SArtSize> sizes;
        size_t pages;
    };
    // The first case shows that the gap is not asked for at a page's outer edge: an image of the
    // full page size fits, and even a 1 by 1 image then needs a second page. Nine squares of 1000
    // at four to a page take three pages, 4 + 4 + 1. Five images of 600 by 40 need more than one
    // shelf but stay on one page.
    const SCase cases[] = {
        {"a page-sized image alone", {{kArtPageSide, kArtPageSide}, {1, 1}}, 2},
        {"four per page, in both directions", std::vector<SArtSize>(9, {1000, 1000}), 3},
        {"a row that overflows to the next shelf", std::vector<SArtSize>(5, {600, 40}), 1},
        {"mixed heights in index order", {{30, 10}, {500, 300}, {2000, 1800}, {40, 300}, {2048, 100}}, 2},
    };
    for (const SCase& c : cases) {
        // Failures inside ExpectPlacementsApart are reported at its lines, so the trace is what
        // tells which case they belong to.
        SCOPED_TRACE(c.what);
        std::vector<SArtPlacement> placed;
        std::vector<SArtSize> pages;
        std::string error;
        ASSERT_TRUE(ArtPages_Pack(c.sizes, &placed, &pages, &error)) << error;
        EXPECT_EQ(pages.size(), c.pages);
        ExpectPlacementsApart(c.sizes, placed, pages);
    }
}

TEST(GameArt, PackerRefusesImagesNoPageHolds)
{
    // One pixel too wide, one pixel too tall, and a width of zero.
    for (const SArtSize& size : {SArtSize{kArtPageSide + 1, 4}, SArtSize{4, kArtPageSide + 1}, SArtSize{0, 4}}) {
        std::vector<SArtPlacement> placed;
        std::vector<SArtSize> pages;
        std::string error;
        // A valid image goes first so that the refused one has index 1. The message must then name
        // the image at fault by its index, counted from 0, and not just the first in the list.
        EXPECT_FALSE(ArtPages_Pack({{8, 8}, size}, &placed, &pages, &error));
        EXPECT_NE(error.find("image 1"), std::string::npos) << error;
    }
}

} // namespace
