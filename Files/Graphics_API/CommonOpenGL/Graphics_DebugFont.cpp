// The debug font: its glyph table and the pixels of its 256 x 128 image.
//
// Each glyph is drawn here as rows of '#' (ink) and '.' separated by
// spaces, at most nine rows: seven above the baseline and two of
// descender. A glyph's box is its drawing two pixels wider on each side
// (so the width, which is also the advance, is the drawing's width plus 4),
// and the drawing sits two rows below the box's top, so every glyph shares
// one baseline whatever its box height. The boxes are laid out row by row
// of the image from the table of rows below; the table and the image are
// made from the same drawings and cannot disagree.
#include <cstring>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"

namespace {

constexpr int32_t kFirstCode = 32;
constexpr int32_t kLastCode = 136;
constexpr int32_t kGlyphCount = kLastCode - kFirstCode + 1;
constexpr int32_t kInkOffset = 2;   // blank columns left of a drawing and rows above it
constexpr int32_t kSpaceWidth = 7;

// Codes 33 to 136; an empty text is a glyph without ink.
constexpr const char* kDrawings[kGlyphCount - 1] = {
    /* !   */ "## ## ## ## ## .. ##",
    /* "   */ "#.# #.# #.#",
    /* #   */ "..#.#.. ..#.#.. ####### ..#.#.. ####### ..#.#.. ..#.#..",
    /* $   */ "..#.. .#### #.#.. .###. ..#.# ####. ..#..",
    /* %   */ "##...## ##..##. ....##. ...##.. ..##... .##..## ##...##",
    /* &   */ ".###... ##.##.. .###... .###.## ##.###. ##..##. .###.##",
    /* '   */ "## ## #.",
    /* (   */ "..# .#. #.. #.. #.. .#. ..#",
    /* )   */ "#.. .#. ..# ..# ..# .#. #..",
    /* *   */ "..... #.#.# .###. ##### .###. #.#.# .....",
    /* +   */ "..... ..#.. ..#.. ##### ..#.. ..#.. .....",
    /* ,   */ ".. .. .. .. .. ## .# #.",
    /* -   */ "..... ..... ..... ##### ..... ..... .....",
    /* .   */ ".. .. .. .. .. ## ##",
    /* /   */ "....# ...#. ...#. ..#.. .#... .#... #....",
    /* 0   */ ".#####. ##...## ##..### ##.#.## ###..## ##...## .#####.",
    /* 1   */ "...##.. ..###.. ...##.. ...##.. ...##.. ...##.. .######",
    /* 2   */ ".#####. ##...## .....## ...###. .###... ##..... #######",
    /* 3   */ ".#####. ##...## .....## ..####. .....## ##...## .#####.",
    /* 4   */ "....##. ...###. ..#.##. .#..##. ####### ....##. ....##.",
    /* 5   */ "####### ##..... ######. .....## .....## ##...## .#####.",
    /* 6   */ "..####. .##.... ##..... ######. ##...## ##...## .#####.",
    /* 7   */ "####### .....## ....##. ...##.. ..##... ..##... ..##...",
    /* 8   */ ".#####. ##...## ##...## .#####. ##...## ##...## .#####.",
    /* 9   */ ".#####. ##...## ##...## .###### .....## ....##. .####..",
    /* :   */ ".. ## ## .. ## ## ..",
    /* ;   */ ".. ## ## .. ## ## .# #.",
    /* <   */ "...# ..#. .#.. #... .#.. ..#. ...#",
    /* =   */ "..... ..... ##### ..... ##### ..... .....",
    /* >   */ "#... .#.. ..#. ...# ..#. .#.. #...",
    /* ?   */ ".####. ##..## ....## ...##. ..##.. ...... ..##..",
    /* @   */ ".#######. ##.....## ##.###.## ##.#.#.## ##.####.. ##....... .#######.",
    /* A   */ "..###.. .##.##. ##...## ##...## ####### ##...## ##...##",
    /* B   */ "######. ##...## ##...## ######. ##...## ##...## ######.",
    /* C   */ ".#####. ##...## ##..... ##..... ##..... ##...## .#####.",
    /* D   */ "#####.. ##..##. ##...## ##...## ##...## ##..##. #####..",
    /* E   */ "####### ##..... ##..... #####.. ##..... ##..... #######",
    /* F   */ "####### ##..... ##..... #####.. ##..... ##..... ##.....",
    /* G   */ ".#####. ##...## ##..... ##.#### ##...## ##...## .######",
    /* H   */ "##...## ##...## ##...## ####### ##...## ##...## ##...##",
    /* I   */ "######. ..##... ..##... ..##... ..##... ..##... ######.",
    /* J   */ "...#### .....## .....## .....## ##...## ##...## .#####.",
    /* K   */ "##...## ##..##. ##.##.. ####... ##.##.. ##..##. ##...##",
    /* L   */ "##..... ##..... ##..... ##..... ##..... ##..... #######",
    /* M   */ "##...## ###.### ####### ##.#.## ##...## ##...## ##...##",
    /* N   */ "##...## ###..## ####.## ##.#### ##..### ##...## ##...##",
    /* O   */ ".#####. ##...## ##...## ##...## ##...## ##...## .#####.",
    /* P   */ "######. ##...## ##...## ######. ##..... ##..... ##.....",
    /* Q   */ ".#####. ##...## ##...## ##...## ##.#.## ##..##. .###.##",
    /* R   */ "######. ##...## ##...## ######. ##.##.. ##..##. ##...##",
    /* S   */ ".#####. ##...## ##..... .#####. .....## ##...## .#####.",
    /* T   */ "####### ..##... ..##... ..##... ..##... ..##... ..##...",
    /* U   */ "##...## ##...## ##...## ##...## ##...## ##...## .#####.",
    /* V   */ "##...## ##...## ##...## ##...## .##.##. ..###.. ...#...",
    /* W   */ "##...## ##...## ##...## ##.#.## ####### ###.### ##...##",
    /* X   */ "##...## .##.##. ..###.. ...#... ..###.. .##.##. ##...##",
    /* Y   */ "##...## ##...## .##.##. ..###.. ...#... ...#... ...#...",
    /* Z   */ "####### .....## ....##. ...##.. ..##... .##.... #######",
    /* [   */ "### #.. #.. #.. #.. #.. ###",
    /* \   */ "#.... .#... .#... ..#.. ...#. ...#. ....#",
    /* ]   */ "### ..# ..# ..# ..# ..# ###",
    /* ^   */ "..#.. .#.#. #...#",
    /* _   */ "....... ....... ....... ....... ....... ....... ....... #######",
    /* `   */ "#.. .#. ..#",
    /* a   */ "..... ..... .###. ....# .#### #...# .####",
    /* b   */ "#.... #.... ####. #...# #...# #...# ####.",
    /* c   */ "..... ..... .###. #.... #.... #.... .###.",
    /* d   */ "....# ....# .#### #...# #...# #...# .####",
    /* e   */ "..... ..... .###. #...# ##### #.... .###.",
    /* f   */ "..##. .#... ####. .#... .#... .#... .#...",
    /* g   */ "..... ..... .#### #...# #...# .#### ....# ....# .###.",
    /* h   */ "#.... #.... ####. #...# #...# #...# #...#",
    /* i   */ "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",
    /* j   */ "...#. ..... ..##. ...#. ...#. ...#. ...#. #..#. .##..",
    /* k   */ "#.... #.... #..#. #.#.. ##... #.#.. #..#.",
    /* l   */ ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
    /* m   */ "..... ..... ##.#. #.#.# #.#.# #.#.# #.#.#",
    /* n   */ "..... ..... ####. #...# #...# #...# #...#",
    /* o   */ "..... ..... .###. #...# #...# #...# .###.",
    /* p   */ "...... ...... #####. #....# #....# #....# #####. #..... #.....",
    /* q   */ "...... ...... .##### #....# #....# #....# .##### .....# .....#",
    /* r   */ "..... ..... #.##. ##..# #.... #.... #....",
    /* s   */ "..... ..... .#### #.... .###. ....# ####.",
    /* t   */ ".#... .#... ####. .#... .#... .#..# ..##.",
    /* u   */ "..... ..... #...# #...# #...# #...# .####",
    /* v   */ "..... ..... #...# #...# #...# .#.#. ..#..",
    /* w   */ "..... ..... #...# #...# #.#.# #.#.# .#.#.",
    /* x   */ "..... ..... #...# .#.#. ..#.. .#.#. #...#",
    /* y   */ "..... ..... #...# #...# #...# .#### ....# ....# .###.",
    /* z   */ "..... ..... ##### ...#. ..#.. .#... #####",
    /* {   */ "..## .#.. .#.. #... .#.. .#.. ..##",
    /* |   */ "# # # # # # # # #",
    /* }   */ "##.. ..#. ..#. ...# ..#. ..#. ##..",
    /* ~   */ "...... ...... .##..# #..##.",
    /* 127 */ "####### ####### ####### ####### ####### ####### #######",
    /* 128 */ "####### #.....# #.....# #.....# #.....# #.....# #######",
    /* 129 */ "...#... ..###.. .#####. ...#... ...#... ...#... ...#...",
    /* 130 */ "...#... ...#... ...#... ...#... .#####. ..###.. ...#...",
    /* 131 */ "....... ..#.... .##.... ####### .##.... ..#.... .......",
    /* 132 */ "....... ....#.. ....##. ####### ....##. ....#.. .......",
    /* 133 */ "....... ......# .....## #...##. ##.##.. .###... ..#....",
    /* 134 */ "#.....# .#...#. ..#.#.. ...#... ..#.#.. .#...#. #.....#",
    /* 135 */ "..... .###. ##### ##### ##### .###. .....",
    /* 136 */ ".##.##. ####### ####### .#####. ..###.. ...#... .......",
};

// A run of codes laid out left to right from x (-1: where the run before
// ended) on the image row starting at y, every box of the run that high.
struct SGlyphRun {
    int32_t first, last;
    int32_t x, y, height;
};

constexpr SGlyphRun kRuns[] = {
    {33, 47, 0, 2, 13},    {48, 63, 0, 17, 13},   {64, 79, 1, 32, 13},    {80, 95, 1, 48, 15},
    {96, 111, 4, 65, 14},  {112, 127, 1, 81, 15}, {128, 131, 13, 104, 13}, {132, 136, -1, 103, 13},
};

constexpr int32_t DrawingWidth(const char* drawing)
{
    int32_t width = 0;
    while (drawing[width] != '\0' && drawing[width] != ' ') ++width;
    return width;
}

struct SGlyphTable {
    SDebugGlyph glyphs[kGlyphCount];
};

constexpr SGlyphTable BuildTable()
{
    SGlyphTable table{};
    // The space is never drawn; its box lies at the image's right edge.
    table.glyphs[0] = {255, 2, kSpaceWidth, 13};
    int32_t x = 0;
    for (const SGlyphRun& run : kRuns) {
        if (run.x >= 0) x = run.x;
        for (int32_t code = run.first; code <= run.last; ++code) {
            const int32_t width = DrawingWidth(kDrawings[code - kFirstCode - 1]) + 2 * kInkOffset;
            table.glyphs[code - kFirstCode] = {uint8_t(x), uint8_t(run.y), uint8_t(width), uint8_t(run.height)};
            x += width;
        }
    }
    return table;
}

constexpr SGlyphTable kTable = BuildTable();

// Every drawing has rows of one width, at most nine of them, and its box
// lies inside the image below its row's start and clear of every other box.
constexpr bool DrawingsFit()
{
    constexpr int32_t kMaxRows = 9;
    for (int32_t code = kFirstCode + 1; code <= kLastCode; ++code) {
        const char* drawing = kDrawings[code - kFirstCode - 1];
        const int32_t width = DrawingWidth(drawing);
        int32_t rows = 1;
        int32_t column = 0;
        for (const char* p = drawing; *p != '\0'; ++p) {
            if (*p != ' ') {
                ++column;
                continue;
            }
            if (column != width) return false;
            column = 0;
            ++rows;
        }
        const SDebugGlyph& a = kTable.glyphs[code - kFirstCode];
        if (column != width || rows > kMaxRows || kInkOffset + rows > a.height) return false;
        if (a.x + a.width > kDebugFontImageWidth || a.y + a.height > kDebugFontImageHeight) return false;
        for (int32_t other = kFirstCode + 1; other < code; ++other) {
            const SDebugGlyph& b = kTable.glyphs[other - kFirstCode];
            if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
                return false;
        }
    }
    return true;
}
static_assert(DrawingsFit(), "a glyph drawing is ragged, too tall, outside the image or over another");

static_assert(kTable.glyphs['B' - kFirstCode].width == 11, "B is 11 wide");
static_assert(kTable.glyphs['A' - kFirstCode].x == 14, "the @ ends where the A starts");
static_assert(kTable.glyphs['a' - kFirstCode].x == 11, "the ` ends where the a starts");

}  // namespace

const SDebugGlyph* Graphics_DebugGlyph(int32_t code)
{
    if (code < kFirstCode || code > kLastCode) return nullptr;
    return &kTable.glyphs[code - kFirstCode];
}

void Graphics_DebugFontWriteImage(uint8_t* rgba)
{
    // White everywhere, so that filtering at a glyph's edge blends towards
    // the ink's own colour; only the alpha says where the ink is.
    for (int32_t i = 0; i < kDebugFontImageWidth * kDebugFontImageHeight; ++i) {
        std::memset(rgba + size_t(i) * 4, 0xFF, 3);
        rgba[size_t(i) * 4 + 3] = 0;
    }
    for (int32_t code = kFirstCode + 1; code <= kLastCode; ++code) {
        const SDebugGlyph& glyph = kTable.glyphs[code - kFirstCode];
        int32_t column = 0;
        int32_t row = 0;
        for (const char* p = kDrawings[code - kFirstCode - 1]; *p != '\0'; ++p) {
            if (*p == ' ') {
                ++row;
                column = 0;
                continue;
            }
            const int32_t x = glyph.x + kInkOffset + column++;
            const int32_t y = glyph.y + kInkOffset + row;
            if (*p == '#') rgba[(size_t(y) * kDebugFontImageWidth + size_t(x)) * 4 + 3] = 0xFF;
        }
    }
}
