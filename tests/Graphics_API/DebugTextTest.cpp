// The debug text renderer and its font: the glyph table's fixed rows, the
// font image as built-in image 15 (read by Python's struct), the quads the
// text writes into the batch, and a line drawn in the overlay state read
// back against a picture numpy places from the same atlas and table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Graphics_API/BuiltinImage.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

// Checks the debug font and text drawing in layers: glyph lookup, font image bytes, vertices, and
// finally pixels. Most fixture tests go through a helper that empties the batch, runs one draw
// call and reads back the vertices still waiting there, so positions and colours are checked
// without rendering. Only the last test draws to the target and reads the picture, with expected
// pixels worked out in Python from the same glyph table and font image. If the vertex tests pass
// and that one fails, look at the texture, blending or overlay state.
TEST(DebugFont, GlyphTableKeepsItsFixedRows)
{
    struct SRow {
        int32_t code;
        SDebugGlyph glyph;
    };
    const SRow rows[] = {
        {' ', {255, 2, 7, 13}},  {'0', {0, 17, 11, 13}}, {'A', {14, 32, 11, 13}}, {'P', {1, 48, 11, 15}},
        {'a', {11, 65, 9, 14}},  {'p', {1, 81, 10, 15}}, {128, {13, 104, 11, 13}},
    };
    for (const SRow& row : rows) {
        const SDebugGlyph* g = Graphics_DebugGlyph(row.code);
        // Fatal on purpose: the lines below dereference the pointer.
        ASSERT_NE(g, nullptr) << row.code;
        EXPECT_EQ(g->x, row.glyph.x) << row.code;
        EXPECT_EQ(g->y, row.glyph.y) << row.code;
        EXPECT_EQ(g->width, row.glyph.width) << row.code;
        EXPECT_EQ(g->height, row.glyph.height) << row.code;
    }
    EXPECT_EQ(Graphics_DebugGlyph('B')->width, 11);
    EXPECT_EQ(Graphics_DebugGlyph('@')->height + 2, 15);
    // Each image row holds its run of codes.
    const int32_t rowStarts[][3] = {{33, 47, 2}, {48, 63, 17}, {64, 79, 32}, {80, 95, 48},
                                    {96, 111, 65}, {112, 127, 81}};
    for (const auto& run : rowStarts)
        for (int32_t code = run[0]; code <= run[1]; ++code) EXPECT_EQ(Graphics_DebugGlyph(code)->y, run[2]) << code;
    // Codes 128 to 136 do not share one y, unlike the runs above (128 itself is at 104), so a
    // range is checked.
    for (int32_t code = 128; code <= 136; ++code) {
        EXPECT_GE(Graphics_DebugGlyph(code)->y, 103) << code;
        EXPECT_LE(Graphics_DebugGlyph(code)->y, 104) << code;
    }
    // 31 and 137 lie just outside the table's 32 to 136. A null result is how a caller learns that
    // a code has no glyph.
    for (int32_t code : {-1, 0, 9, 31, 137, 255}) EXPECT_EQ(Graphics_DebugGlyph(code), nullptr) << code;
}

TEST(DebugFont, ImageFifteenIsARawBlobAndItsTextureReportsItsSize)
{
    const uint8_t* data = BuiltinImage_GetData(kBuiltinImageDebugFont);
    ASSERT_NE(data, nullptr);
    // 131088 is a 16-byte header plus 256 * 128 pixels of 4 bytes (131072).
    ASSERT_EQ(BuiltinImage_GetLength(kBuiltinImageDebugFont), 131088);
    // The explicit length matters: without it the string would end at the first zero byte of the
    // blob.
    const std::string blob(reinterpret_cast<const char*>(data), 131088);
    std::string out;
    // The script reads a four-byte tag and three little-endian 32-bit numbers. Alpha is the fourth
    // byte of a pixel, so the first one is at 16 + 3 = 19 and the rest follow every 4 bytes; at
    // least one must be fully opaque.
    ASSERT_TRUE(Oracle_RunPython("import struct, sys\n"
                                 "b = open(sys.argv[1], 'rb').read()\n"
                                 "sig, w, h, fmt = struct.unpack('<4sIII', b[:16])\n"
                                 "inked = sum(1 for a in b[19::4] if a == 255)\n"
                                 "print(sig.decode(), w, h, fmt, len(b) - 16 == w * h * 4, inked > 0)\n",
                                 blob, &out))
        << out;
    // Two spaces follow RAW: the tag's own fourth character, then the separator that print adds.
    EXPECT_EQ(out, "RAW  256 128 0 True True\n");
    for (int32_t n : {-1, 18}) {
        EXPECT_EQ(BuiltinImage_GetData(n), nullptr) << n;
        EXPECT_EQ(BuiltinImage_GetLength(n), 0) << n;
        EXPECT_EQ(BuiltinImage_CreateTexture(n), nullptr) << n;
    }

    STextureInfo info = {};
    GLTexture* texture = BuiltinImage_CreateTexture(kBuiltinImageDebugFont, &info);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(info.width, 256);
    EXPECT_EQ(info.height, 128);
    EXPECT_EQ(info.bitsPerPixel, 32);
    // The pointer is to the start of the blob, so the texture's data includes the 16-byte header.
    EXPECT_EQ(texture->data, data);   // not copied
    Textures_Reset();
}

// Text drawn into the batch on a real context, in window pixels.
class DebugTextTest : public testing::Test {
protected:
    // The picture test repeats this size as 320 and 40 in its JSON header, so change both
    // together.
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 40;

    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        Graphics_SetRenderSize(kWidth, kHeight);
        Batch_Flush();
    }
    // Runs before the fixture's members are destroyed, so the context still exists during the
    // reset.
    void TearDown() override { Batch_Reset(); }

    // The batch's vertices written by `draw`.
    template <typename F>
    std::vector<STestQuadVertex> Written(F draw)
    {
        // Empties the batch first, so the vertices returned come from `draw` alone.
        Batch_Flush();
        draw();
        return Test_BatchQuadVertices();
    }

    // Members are built in this order and destroyed in reverse, so the context outlives the
    // drawing device.
    CTestGLContext m_gl{kWidth, kHeight};
    CTestDrawingDevice m_device{kWidth, kHeight};
};

TEST_F(DebugTextTest, QuadsStartAtTheTruncatedPenAndAdvanceByWidth)
{
    int32_t result = 0;
    const std::vector<STestQuadVertex> v =
        Written([&] { result = Graphics_DebugDrawText(0xff112233, "AB", 0x7fffffff, 10.7f, 20.2f, 1, 1); });
    ASSERT_EQ(v.size(), 12u);
    // The two widths add up to 22, but 21 is returned. That fits an end pen of 10 + 22 = 32 less
    // the unrounded start 10.7, which is 21.3 cut to 21.
    EXPECT_EQ(result, 21);
    const float lefts[2] = {10, 21};
    for (int32_t q = 0; q < 2; ++q) {
        const STestQuadVertex* quad = &v[size_t(q) * 6];
        const float l = lefts[q];
        // Two triangles that share the diagonal from top left to bottom right, with the bottom
        // edge at 20 + 13 = 33.
        const float corners[6][2] = {{l, 20}, {l + 11, 20}, {l + 11, 33}, {l + 11, 33}, {l, 33}, {l, 20}};
        for (int32_t k = 0; k < 6; ++k) {
            EXPECT_EQ(quad[k].x, corners[k][0]) << q << " " << k;
            EXPECT_EQ(quad[k].y, corners[k][1]) << q << " " << k;
            EXPECT_FLOAT_EQ(quad[k].z, 0.7f);
            EXPECT_EQ(quad[k].colour, 0xff112233u);
        }
    }
    // "A" samples its own box of the atlas: 14..25 x 32..45.
    EXPECT_FLOAT_EQ(v[0].u, 14.0f / 256);
    EXPECT_FLOAT_EQ(v[0].v, 32.0f / 128);
    // Vertex 2 is the bottom-right corner: 14 + 11 = 25 and 32 + 13 = 45, over the image's size.
    EXPECT_FLOAT_EQ(v[2].u, 25.0f / 256);
    EXPECT_FLOAT_EQ(v[2].v, 45.0f / 128);
}

TEST_F(DebugTextTest, TabsSpacesAndUnknownCodesMoveThePenOnly)
{
    struct SCase {
        const char* text;
        float x;
        int32_t maxChars;
        size_t vertices;
        float lastLeft;    // of the last quad drawn
        int32_t result;
    };
    // In the first row "a" moves the pen from 0 to 9, the tab takes it to 64, and "b" ends it at
    // 64 + 9 = 73. The "B" after \x89 is a separate literal because a hex escape would otherwise
    // take it in as another digit.
    const SCase cases[] = {
        {"a\tb", 0, 99, 12, 64, 73},        // tab to the next multiple of 64
        {"\tb", 64, 99, 6, 64, 9},          // already on one: stays
        {"\tb", 0, 99, 6, 0, 9},            // 0 is a multiple too
        {"a b", 0, 99, 12, 16, 25},          // a space advances by 7
        {"A\x01\xff\x89" "B", 0, 99, 12, 11, 22},   // codes outside the table: nothing, no advance
        {"AB", 5, 1, 6, 5, 11},             // maxChars
        {"\x88", 0, 99, 6, 0, 11},          // the last code of the table draws
    };
    for (const SCase& c : cases) {
        int32_t result = 0;
        const std::vector<STestQuadVertex> v =
            Written([&] { result = Graphics_DebugDrawText(0xffffffff, c.text, c.maxChars, c.x, 0, 1, 1); });
        ASSERT_EQ(v.size(), c.vertices) << c.text;
        // The last six vertices are the last quad, and the first of them is its top-left corner.
        // Each case draws at least one glyph, so the index cannot wrap below zero.
        EXPECT_EQ(v[v.size() - 6].x, c.lastLeft) << c.text;
        EXPECT_EQ(result, c.result) << c.text;
    }
}

TEST_F(DebugTextTest, SpacesGiveBackEveryReservedVertex)
{
    // The reservation of three characters was made (the batch now holds
    // font-textured triangles) and all 18 vertices went back.
    const std::vector<STestQuadVertex> spaces =
        Written([] { EXPECT_EQ(Graphics_DebugDrawText(0xffffffff, "   ", 0x7fffffff, 0, 0, 1, 1), 21); });
    EXPECT_EQ(spaces.size(), 0u);
    // Giving the vertices back leaves the kind and texture in place, which shows that the
    // reservation took place.
    EXPECT_EQ(Batch_GetState().kind, BATCH_KIND_TRIANGLELIST);
    EXPECT_EQ(Batch_GetState().texture, Graphics_GetDebugFontTexture());
    EXPECT_TRUE(Batch_Validate());

    // Null text and a limit of 0 characters both return 0, whatever the x, and add no vertices.
    EXPECT_EQ(Graphics_DebugDrawText(0xffffffff, nullptr, 5, 3, 0, 1, 1), 0);
    EXPECT_EQ(Graphics_DebugDrawText(0xffffffff, "AB", 0, 3, 0, 1, 1), 0);
    EXPECT_EQ(Batch_GetState().count, 0);
}

TEST_F(DebugTextTest, FillRectIsOneUntexturedStrip)
{
    const std::vector<STestQuadVertex> v = Written([] { Graphics_DebugFillRect(0xff0000ff, 1, 2, 3, 4); });
    ASSERT_EQ(v.size(), 4u);
    // Strip order is bottom left, top left, bottom right, top right. The arguments are x, y, width
    // and height, so the right edge is 1 + 3 = 4 and the bottom 2 + 4 = 6.
    const float corners[4][2] = {{1, 6}, {1, 2}, {4, 6}, {4, 2}};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(v[size_t(k)].x, corners[k][0]);
        EXPECT_EQ(v[size_t(k)].y, corners[k][1]);
        EXPECT_EQ(v[size_t(k)].z, 0.0f);
        EXPECT_EQ(v[size_t(k)].colour, 0xff0000ffu);
    }
    EXPECT_EQ(Batch_GetState().kind, BATCH_KIND_TRIANGLESTRIP);
    EXPECT_EQ(Batch_GetState().texture, nullptr);
}

TEST_F(DebugTextTest, PrintfDrawsFourOutlinesThenTheText)
{
    int32_t result = 0;
    const std::vector<STestQuadVertex> v =
        Written([&] { result = Graphics_DebugPrintf(0xff000000, 0xffffffff, 10, 10, "%c%d", 'A', 7); });
    // The two glyphs are 11 wide each; the other 2 match the outline's one pixel on either side.
    EXPECT_EQ(result, 22 + 2);
    ASSERT_EQ(v.size(), 5u * 12);
    // The outline copies sit one pixel off on each diagonal. The text itself must come last so
    // that it covers them.
    const float origins[5][2] = {{9, 9}, {11, 9}, {9, 11}, {11, 11}, {10, 10}};
    for (int32_t copy = 0; copy < 5; ++copy) {
        const STestQuadVertex& first = v[size_t(copy) * 12];
        EXPECT_EQ(first.x, origins[copy][0]) << copy;
        EXPECT_EQ(first.y, origins[copy][1]) << copy;
        for (size_t k = 0; k < 12; ++k)
            EXPECT_EQ(v[size_t(copy) * 12 + k].colour, copy < 4 ? 0xff000000u : 0xffffffffu) << copy;
    }

    EXPECT_EQ(Written([&] { result = Graphics_DebugPrintf(0xff000000, 0xffffffff, 0, 0, nullptr); }).size(), 0u);
    EXPECT_EQ(result, 0);
    // Formatted text is cut at 2047 characters.
    const std::string long_text(3000, 'x');
    // Six vertices per character also shows that this call draws a single copy, without outlines.
    EXPECT_EQ(Written([&] { Graphics_DebugPrintfAt(0xffffffff, 0, 0, "%s", long_text.c_str()); }).size(),
              2047u * 6);
}

TEST_F(DebugTextTest, WidthsAndCentring)
{
    // A limit past the end of the text stops at the end; zero and negative limits measure nothing.
    EXPECT_EQ(Graphics_DebugTextWidth("AB", 5), 22);
    EXPECT_EQ(Graphics_DebugTextWidth("AB", 1), 11);
    EXPECT_EQ(Graphics_DebugTextWidth("AB", 0), 0);
    EXPECT_EQ(Graphics_DebugTextWidth("AB", -3), 0);
    EXPECT_EQ(Graphics_DebugTextWidth("a\tb", 9), 73);
    EXPECT_EQ(Graphics_DebugTextWidth("A\x01" "B", 9), 22);
    EXPECT_EQ(Graphics_DebugTextWidth(nullptr, 9), 0);
    // (width + 1 - 22) / 2 = 39.5, drawn from 39.
    const std::vector<STestQuadVertex> v = Written([] { Graphics_DebugPrintfCentred(0xffffffff, 5, 100, "AB"); });
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].x, 39);
    EXPECT_EQ(v[0].y, 5);
}

// The oracle lays the atlas glyphs of the text out from the table (pen
// truncated, advance by width, tabs to 64) over the background and compares
// with the read-back picture.
constexpr const char* kLineOracle = R"PY(
import json, sys
import numpy as np
raw = open(sys.argv[1], 'rb').read()
head, rest = raw.split(b'\n', 1)
q = json.loads(head)
w, h = q['size']
atlas = np.frombuffer(rest[16:16 + 256 * 128 * 4], np.uint8).reshape(128, 256, 4).astype(np.int32)
shot = np.frombuffer(rest[16 + 256 * 128 * 4:], np.uint8).reshape(h, w, 3).astype(np.int32)
want = np.zeros((h, w, 3), np.int32)
want[:, :] = q['background']
colour = np.array(q['colour'], np.int32)
pen = int(q['x'])
y = int(q['y'])
for ch in q['text']:
    code = ord(ch)
    if code == 9:
        pen = (pen + 63) // 64 * 64
        continue
    g = q['glyphs'].get(str(code))
    if g is None:
        continue
    gx, gy, gw, gh = g
    if code != 32:
        a = atlas[gy:gy + gh, gx:gx + gw, 3:4]
        box = want[y:y + gh, pen:pen + gw]
        box[:] = (colour * a + box * (255 - a) + 127) // 255
    pen += gw
diff = np.abs(shot - want)
inked = int((np.abs(want - np.array(q['background'])).sum(axis=2) > 0).sum())
print('differ', int((diff.max(axis=2) > 0).sum()), 'inked', inked)
)PY";

TEST_F(DebugTextTest, ALineReadsBackAsTheAtlasGlyphsPlaced)
{
    const std::string text = "Hello, Debug! 0189 @ {p|q} x\ty ~";
    // Both fractions would round up. The oracle is given 3 and 12, so a pen that rounds or keeps
    // its fraction shows up as differing pixels.
    const float x = 3.6f;
    const float y = 12.9f;
    // Must equal the background in the JSON header, since the oracle allows no difference at all.
    glClearColor(16 / 255.0f, 24 / 255.0f, 32 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Graphics_BeginOverlay();
    // Red is the low byte: f0, c0, 40 is the 240, 192, 64 given to the oracle.
    Graphics_DebugDrawText(0xff40c0f0, text.c_str(), 0x7fffffff, x, y, 1, 1);
    Graphics_EndOverlay();
    // Vertices still held in the batch must reach the target before the read-back.
    Batch_Flush();
    const std::vector<uint8_t> shot = Test_ReadBackRGB(kWidth, kHeight);

    std::string glyphs;
    // Covers the whole table, so the lookup gives a glyph for each code. The keys are decimal
    // strings, as the oracle looks them up with str(code).
    for (int32_t code = 32; code <= 136; ++code) {
        const SDebugGlyph* g = Graphics_DebugGlyph(code);
        glyphs += (code > 32 ? "," : "") + ("\"" + std::to_string(code) + "\":[") + std::to_string(g->x) + "," +
                  std::to_string(g->y) + "," + std::to_string(g->width) + "," + std::to_string(g->height) + "]";
    }
    std::string escaped;
    // JSON does not accept a raw tab inside a string. The text has no quotes or backslashes, so
    // nothing else needs escaping.
    for (char c : text) escaped += c == '\t' ? std::string("\\t") : std::string(1, c);
    const std::string head = "{\"size\":[320,40],\"background\":[16,24,32],\"colour\":[240,192,64],\"x\":3,\"y\":12,"
                             "\"text\":\"" + escaped + "\",\"glyphs\":{" + glyphs + "}}\n";
    // The oracle splits at the first newline, so the header must stay on one line; newline bytes
    // in the binary data after it do no harm. The font blob comes next, then the picture, at the
    // fixed offsets the script uses.
    std::string input = head;
    input.append(reinterpret_cast<const char*>(BuiltinImage_GetData(kBuiltinImageDebugFont)),
                 size_t(BuiltinImage_GetLength(kBuiltinImageDebugFont)));
    input.append(reinterpret_cast<const char*>(shot.data()), shot.size());
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kLineOracle, input, &out)) << out;
    // Searching backwards from position 0 makes this a test of the prefix, leaving the inked count
    // free.
    EXPECT_EQ(out.rfind("differ 0 inked ", 0), 0u) << out;
    // Without this, an expected picture with no glyphs would match a blank screen and pass.
    EXPECT_NE(out, "differ 0 inked 0\n");
}

}  // namespace
