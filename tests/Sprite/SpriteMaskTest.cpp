// Collision masks: unpacking and building checked against numpy, and the
// per-pixel tests checked against a numpy model of the frame mapping over a
// table of placed frames and shapes.

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "Sprite/Sprite_Mask.h"
#include "MaskCollisionModel.h"

namespace {

// Appends the word's four bytes in host order. The Python models unpack with '<', so both sides
// agree on a little-endian host. Signed values arrive converted to uint32_t, which keeps their
// bits: a box edge of -5 reads back as -5.
void PutWord(std::string* bytes, uint32_t word)
{
    char raw[4];
    std::memcpy(raw, &word, 4);
    bytes->append(raw, 4);
}

// Matches the mask lines the numpy models print: one line per mask, pixels in storage order, no
// break between rows. A byte other than 0 or 1 becomes a character the models never print, so
// comparing texts also checks that masks hold just those two values.
std::string MaskText(const DynamicArrayOfCMask& masks)
{
    std::string text;
    for (int32_t m = 0; m < masks.count; ++m) {
        for (int32_t p = 0; p < masks.masks[m].byteCount; ++p) text += char('0' + masks.masks[m].bytes[p]);
        text += "\n";
    }
    return text;
}

// Walks the cases back to back until the input ends: a 12-byte header, then the packed masks.
// unpackbits yields the highest bit first, and the slice to w drops the padding at each row's end.
// For width 10 a row is (10 + 7) // 8 = 2 bytes, so 6 of its 16 bits are dropped.
const char kUnpackModel[] = R"(
import sys, struct, numpy as np
data = open(sys.argv[1], 'rb').read()
at = 0
while at < len(data):
    w, h, m = struct.unpack_from('<iii', data, at); at += 12
    row = (w + 7) // 8
    packed = np.frombuffer(data, np.uint8, m * h * row, at).reshape(m, h, row); at += m * h * row
    for mask in np.unpackbits(packed, axis=2)[:, :, :w]:
        print(''.join(str(b) for b in mask.flatten()))
)";

TEST(SpriteMask, UnpackedMasksEqualNumpyUnpackbits)
{
    struct Case { int32_t width, height, count; };
    // Width 8 fills its byte exactly, while the others leave padding: 7 bits for widths 1 and 17,
    // 6 for 10 and 1 for 23.
    const Case cases[] = {{10, 3, 2}, {1, 1, 1}, {17, 4, 3}, {8, 2, 1}, {23, 5, 2}};
    std::mt19937 random(7);
    std::string input, expected;
    for (const Case& c : cases) {
        std::string packed;
        // The padding bits are random as well, so an unpacker that let them into the next row
        // would differ from numpy.
        for (int32_t b = 0; b < c.count * c.height * ((c.width + 7) / 8); ++b) packed += char(random() & 0xFF);
        PutWord(&input, c.width);
        PutWord(&input, c.height);
        PutWord(&input, c.count);
        input += packed;
        DynamicArrayOfCMask masks = {0, nullptr};
        ASSERT_TRUE(Sprite_UnpackMasks(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), c.count,
                                       c.width, c.height, &masks));
        expected += MaskText(masks);
        Sprite_FreeMasks(&masks);
    }
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kUnpackModel, input, &out)) << out;
    EXPECT_EQ(out, expected);
}

TEST(SpriteMask, TenPixelRowTakesTwoBytesAndPixelEightIsBitSevenOfTheSecond)
{
    // Pixel 8 lies in byte 8 / 8 = 1 at bit 7 - 8 % 8 = 7, so 0x80 sets it alone; the low six bits
    // of that byte are padding.
    const uint8_t packed[] = {0x00, 0x80};
    DynamicArrayOfCMask masks = {0, nullptr};
    ASSERT_TRUE(Sprite_UnpackMasks(packed, sizeof packed, 1, 10, 1, &masks));
    EXPECT_EQ(MaskText(masks), "0000000010\n");
    Sprite_FreeMasks(&masks);
}

TEST(SpriteMask, MaskIndexWrapsNonNegative)
{
    // Each row is index, count, expected. C++ gives -1 % 4 = -1, which needs 4 added to reach 3,
    // but -8 % 4 is 0 and must not become 4. A count of 0 has to give 0 without dividing.
    const int32_t cases[][3] = {{5, 1, 0}, {-1, 4, 3}, {7, 4, 3}, {-8, 4, 0}, {3, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(Sprite_MaskIndex(c[0], c[1]), c[2]) << c[0] << " mod " << c[1];
}

TEST(SpriteMask, BadSizesAreRefusedWithAConsoleLine)
{
    struct Case { int32_t count, width, height; size_t available; };
    // One mask takes (width + 7) / 8 * height bytes: 8x4 takes 4, so two need 8 of the 7 offered,
    // and 9x4 takes 2 * 4 = 8. 65536 * 65536 is 2^32, which a 32-bit product would wrap to 0.
    const Case cases[] = {
        {-1, 4, 4, 64},               // negative count
        {1, 0, 4, 64},                // zero width
        {1, 4, -2, 64},               // negative height
        {1, 65536, 65536, 64},        // width x height overflows
        {2, 8, 4, 7},                 // second mask past the data
        {1, 9, 4, 7},                 // a 9-pixel row is two bytes
        {0x7FFFFFFF, 8, 8, 64},       // count times mask size past the data
    };
    uint8_t data[64] = {};
    for (const Case& c : cases) {
        // A fresh recorder per case means that each refusal has to write its own line; text from
        // an earlier case cannot satisfy the check.
        CConsoleStateGuard guard;
        CRecordingConsole console;
        DebugConsole = &console;
        DynamicArrayOfCMask masks = {0, nullptr};
        EXPECT_FALSE(Sprite_UnpackMasks(data, c.available, c.count, c.width, c.height, &masks)) << c.count;
        EXPECT_EQ(masks.count, 0);
        EXPECT_EQ(masks.masks, nullptr);
        EXPECT_TRUE(console.Holds("Collision masks refused")) << console.text;
    }

    CConsoleStateGuard guard;
    CRecordingConsole console;
    DebugConsole = &console;
    uint32_t pixels[4] = {};
    const uint32_t* frames[] = {pixels};
    tagZQRECT box = {0, 0, 0, 0};
    DynamicArrayOfCMask masks = {0, nullptr};
    // Refused in turn: a zero width, no frames, a shape kind of 4 where the kinds run from 0 to 3,
    // and a frame of 2^32 pixels. The last must be turned down before any pixel is read, as the
    // buffer holds four.
    EXPECT_FALSE(Sprite_ComputeMasks(frames, 1, 0, 4, true, 1, &box, 0, 0, &masks));
    EXPECT_FALSE(Sprite_ComputeMasks(frames, 0, 2, 2, true, 1, &box, 0, 0, &masks));
    EXPECT_FALSE(Sprite_ComputeMasks(frames, 1, 2, 2, true, 1, &box, 4, 0, &masks));
    EXPECT_FALSE(Sprite_ComputeMasks(frames, 1, 0x10000, 0x10000, true, 1, &box, 0, 0, &masks));
    EXPECT_EQ(masks.masks, nullptr);
    EXPECT_TRUE(console.Holds("Collision masks refused"));
}

TEST(SpriteMask, NoPackedMasksIsNoMasksAndNoError)
{
    DynamicArrayOfCMask masks = {0, nullptr};
    // Zero bytes of data stand for a sprite without masks even when the count says 3, whereas data
    // that is present but too short is refused.
    EXPECT_TRUE(Sprite_UnpackMasks(nullptr, 0, 3, 4, 4, &masks));
    EXPECT_TRUE(Sprite_UnpackMasks(nullptr, 0, 0, 4, 4, &masks));
    EXPECT_EQ(masks.count, 0);
}

// The tolerance is compared with alpha still in the top byte, so 0x7F000000 lets alpha 0x80 and up
// count as solid. Mode 1 takes the whole frame, mode 2 clamps the given box to it, and otherwise
// the box is measured over all frames. The half pixel added to hx and hy keeps edge pixels inside:
// for columns 0 to 8, cx = 4 and hx = 4.5, so column 0 gives u = -0.89. Without separate masks,
// mask f becomes the union of frames 0 to f.
const char kComputeModel[] = R"(
import sys, struct, numpy as np
data = open(sys.argv[1], 'rb').read()
at = 0
while at < len(data):
    w, h, n, sep, mode, l, t, r, b, kind, tol = struct.unpack_from('<10iI', data, at); at += 44
    frames = np.frombuffer(data, '<u4', n * w * h, at).reshape(n, h, w); at += 4 * n * w * h
    solid = (frames & 0xFF000000) > tol
    if mode == 1:
        l, t, r, b = 0, 0, w - 1, h - 1
    elif mode == 2:
        l, r = [min(max(v, 0), w - 1) for v in (l, r)]
        t, b = [min(max(v, 0), h - 1) for v in (t, b)]
    else:
        ys, xs = np.nonzero(solid.any(axis=0))
        l, t, r, b = (xs.min(), ys.min(), xs.max(), ys.max()) if len(xs) else (0, 0, 0, 0)
    cx, cy = (l + r) // 2, (t + b) // 2
    if cx < 0 and (l + r) % 2: cx += 1
    if cy < 0 and (t + b) % 2: cy += 1
    hx, hy = cx - l + 0.5, cy - t + 0.5
    jj, ii = np.mgrid[0:h, 0:w]
    inbox = (ii >= l) & (ii <= r) & (jj >= t) & (jj <= b)
    with np.errstate(all='ignore'):
        u, v = (ii - cx) / hx, (jj - cy) / hy
    shape = {1: inbox, 2: inbox & (u * u + v * v < 1) & (hx > 0) & (hy > 0),
             3: inbox & (abs(u) + abs(v) < 1) & (hx > 0) & (hy > 0)}
    masks = [solid[f] if kind == 0 else shape[kind] for f in range(n)]
    if not sep:
        for f in range(1, n): masks[f] = masks[f] | masks[f - 1]
    print(l, t, r, b)
    for m in masks: print(''.join('1' if x else '0' for x in m.flatten()))
)";

TEST(SpriteMask, ComputedMasksEqualNumpyModel)
{
    struct Case { int32_t width, height, frames; bool separate; int32_t mode; tagZQRECT box; int32_t kind; uint32_t tolerance; };
    // The box {-5, -5, 100, 100} clamps to 0..31 on both axes. The box {4, 1, 2, 3} has its left
    // past its right, so no pixel is inside and the mask must come out empty.
    const Case cases[] = {
        {7, 5, 2, true, 0, {0, 0, 0, 0}, 0, 0},         {7, 5, 2, false, 0, {0, 0, 0, 0}, 0, 0},
        {6, 4, 1, true, 0, {0, 0, 0, 0}, 0, 0x7F000000}, {9, 7, 2, true, 1, {0, 0, 0, 0}, 2, 0},
        {9, 7, 1, true, 2, {1, 2, 7, 5}, 2, 0},          {10, 8, 1, true, 1, {0, 0, 0, 0}, 3, 0},
        {8, 9, 2, false, 0, {0, 0, 0, 0}, 3, 0},         {32, 32, 1, true, 2, {-5, -5, 100, 100}, 1, 0},
        {6, 6, 1, true, 2, {4, 1, 2, 3}, 2, 0},          {6, 5, 3, false, 0, {0, 0, 0, 0}, 1, 0},
        {5, 5, 1, true, 0, {0, 0, 0, 0}, 2, 0},  // all transparent: measured box becomes (0, 0, 0, 0)
    };
    std::mt19937 random(11);
    std::string input, expected;
    for (const Case& c : cases) {
        std::vector<std::vector<uint32_t>> pixels(c.frames);
        std::vector<const uint32_t*> frames;
        for (auto& frame : pixels) {
            for (int32_t p = 0; p < c.width * c.height; ++p) {
                uint32_t word = random();
                // Blank pixels lose their alpha but keep random colour bits, so code that tested
                // the whole word instead of alpha would fail. About a third are blank, and in the
                // last case all are.
                bool blank = &c == &cases[10] || random() % 3 == 0;
                frame.push_back(blank ? word & 0x00FFFFFF : word);
            }
            frames.push_back(frame.data());
        }
        // The order has to follow the model's '<10iI' header: ten signed words, then the tolerance
        // as an unsigned one, then the pixels frame by frame.
        for (int32_t word : {c.width, c.height, c.frames, int32_t(c.separate), c.mode, c.box.left, c.box.top,
                             c.box.right, c.box.bottom, c.kind})
            PutWord(&input, uint32_t(word));
        PutWord(&input, c.tolerance);
        for (auto& frame : pixels)
            for (uint32_t word : frame) PutWord(&input, word);
        // A copy, because Sprite_ComputeMasks writes back the box it used, and that result is what
        // gets compared below.
        tagZQRECT box = c.box;
        DynamicArrayOfCMask masks = {0, nullptr};
        ASSERT_TRUE(Sprite_ComputeMasks(frames.data(), c.frames, c.width, c.height, c.separate, c.mode, &box, c.kind,
                                        c.tolerance, &masks));
        expected += std::to_string(box.left) + " " + std::to_string(box.top) + " " + std::to_string(box.right) + " " +
                    std::to_string(box.bottom) + "\n" + MaskText(masks);
        Sprite_FreeMasks(&masks);
    }
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kComputeModel, input, &out)) << out;
    EXPECT_EQ(out, expected);
}

// The instance's room box: its frame's corners under the transform, a
// pixel of slack on each side, so that shapes reach past the frame.
tagZQRECT RoomBox(const SMaskedFrame& f)
{
    // Depends on size and position alone, not on scale or angle: an 8x6 frame reaches 22 pixels
    // each way, a 16x16 one 42. The model receives the same box, so both sides work within equal
    // bounds.
    int32_t reach = int32_t(std::max(f.width, f.height) * 2.5f) + 2;
    return {f.x - reach, f.y - reach, f.x + reach, f.y + reach};
}

TEST(SpriteMask, PixelTestsAgreeWithNumpyModelOfTheMapping)
{
    std::mt19937 random(23);
    std::vector<uint8_t> smallBytes(8 * 6), largeBytes(16 * 16);
    // The mask points into the vector, which must therefore outlive it and never be resized. The
    // bits go to the model as text, so any later change to the bytes has to be made in both, as
    // the corner clearing below does.
    auto makeMask = [&](std::vector<uint8_t>* bytes, CMask* mask, std::string* bits) {
        mask->byteCount = int32_t(bytes->size());
        mask->bytes = bytes->data();
        for (int32_t p = 0; p < mask->byteCount; ++p) {
            mask->bytes[p] = uint8_t(random() % 3 == 0);
            *bits += char('0' + mask->bytes[p]);
        }
    };
    CMask small, large;
    std::string smallBits, largeBits;
    makeMask(&smallBytes, &small, &smallBits);
    makeMask(&largeBytes, &large, &largeBits);
    // A transparent top-left corner: boxes that meet only there never collide.
    for (int32_t j = 0; j < 8; ++j)
        for (int32_t i = 0; i < 8; ++i) large.bytes[j * 16 + i] = 0, largeBits[size_t(j * 16 + i)] = '0';

    // The repeated 1.0 and 0.0 make plain placements twice as likely as any other single value.
    const float scales[] = {1.0f, 1.0f, -1.0f, 2.0f, 0.5f, -1.5f, 1.25f};
    const float angles[] = {0.0f, 0.0f, 30.0f, 90.0f, -45.0f, 180.0f, 0.00005f, 12.5f};
    // One placement in five has no mask, which the model is told by "-". The draws inside the
    // braces run left to right, so a given seed yields the same table; adding or moving a draw
    // changes every case after it.
    auto place = [&](bool useLarge) {
        SPlaced p;
        bool masked = random() % 5 != 0;
        p.frame = {masked ? (useLarge ? &large : &small) : nullptr, useLarge ? 16 : 8, useLarge ? 16 : 6,
                   int32_t(random() % 8), int32_t(random() % 6), int32_t(random() % 21) - 10,
                   int32_t(random() % 21) - 10, scales[random() % 7], scales[random() % 7], angles[random() % 8]};
        p.bits = masked ? (useLarge ? largeBits : smallBits) : "-";
        return p;
    };
    auto coordinate = [&]() { return int32_t(random() % 41) - 20; };

    std::string input, expected;
    // Request and answer are added together, so line k of the model's output answers line k of the
    // input.
    auto add = [&](const std::string& line, bool answer) {
        input += line + "\n";
        expected += answer ? "1\n" : "0\n";
    };
    for (int32_t n = 0; n < 60; ++n) {
        // With q large on every third pass, the pairs cover small and large in all four
        // combinations within six passes.
        SPlaced p = place(n % 2 == 1);
        tagZQRECT box = RoomBox(p.frame);
        int32_t a = coordinate(), b = coordinate(), c = coordinate(), d = coordinate();
        tagZQRECT rect = {std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)};
        // Keeps the ellipse's radii at 1 or more: a rectangle from 5 to 5 becomes 5 to 7, and 5 to
        // 6 becomes 5 to 8.
        if (rect.right - rect.left < 2) rect.right += 2;
        if (rect.bottom - rect.top < 2) rect.bottom += 2;
        std::string frame = FrameText(p);
        add("P " + frame + " " + std::to_string(a) + " " + std::to_string(b),
            Sprite_MaskPointCollision(p.frame, a, b));
        add("R " + frame + BoxText(box) + BoxText(rect), Sprite_MaskRectangleCollision(p.frame, box, rect));
        add("E " + frame + BoxText(box) + BoxText(rect), Sprite_MaskEllipseCollision(p.frame, box, rect));
        add("L " + frame + BoxText(box) + BoxText({a, b, c, d}), Sprite_MaskLineCollision(p.frame, box, a, b, c, d));
        SPlaced q = place(n % 3 == 0);
        // Changes p after its own four requests are recorded, so the pair's line calls
        // FrameText(p) again. The box computed earlier still fits, as RoomBox ignores angle and
        // scale.
        if (n % 4 == 0) q.frame.angle = p.frame.angle = 0.0f;
        if (n % 8 == 0) q.frame.xscale = q.frame.yscale = p.frame.xscale = p.frame.yscale = 1.0f;
        tagZQRECT box2 = RoomBox(q.frame);
        add("S " + FrameText(p) + BoxText(box) + " " + FrameText(q) + BoxText(box2),
            Sprite_MaskPreciseCollision(p.frame, box, q.frame, box2));
    }

    // Hand-picked cases whose answers are known without the model.
    SPlaced a = {{&large, 16, 16, 0, 0, 0, 0, 1.0f, 1.0f, 0.0f}, largeBits};
    // This frame covers -12 to 3 and the first one 0 to 15, so they share pixels 0 to 3 on each
    // axis, all within the cleared 8x8 corner of the first.
    SPlaced b = {{&large, 16, 16, 0, 0, -12, -12, 1.0f, 1.0f, 0.0f}, largeBits};
    EXPECT_FALSE(Sprite_MaskPreciseCollision(a.frame, {0, 0, 15, 15}, b.frame, {-12, -12, 3, 3}))
        << "overlap only in a transparent corner";
    SPlaced full = {{nullptr, 8, 6, 3, 2, 20, 20, -1.0f, 1.0f, 0.0f}, "-"};
    // Mirrored: the column under the origin is frame column ox - 1 (inside);
    // ox columns to its right the mapping reaches column -1 (outside).
    for (int32_t column : {20, 22, 23}) {
        // A single solid pixel tests one room column. The mirrored mapping gives frame column 2 -
        // (column - 20): 20 gives 2, 22 gives 0, and 23 gives -1, which misses.
        SPlaced probe = {{nullptr, 1, 1, 0, 0, column, 20, 1.0f, 1.0f, 0.0f}, "-"};
        tagZQRECT pixel = {column, 20, column, 20};
        EXPECT_EQ(Sprite_MaskPreciseCollision(full.frame, pixel, probe.frame, pixel), column != 23) << column;
    }
    // The frame covers columns 2 to 9 and rows 1 to 6, so the lines cross its full width and also
    // pass above and below it. Swapping the end points must not change the answer.
    SPlaced line = {{&small, 8, 6, 2, 3, 4, 4, 1.0f, 1.0f, 0.0f}, smallBits};
    tagZQRECT lineBox = RoomBox(line.frame);
    for (int32_t y = -1; y < 9; ++y)
        EXPECT_EQ(Sprite_MaskLineCollision(line.frame, lineBox, 10, y, 0, y),
                  Sprite_MaskLineCollision(line.frame, lineBox, 0, y, 10, y)) << y;

    // Unscaled and unrotated, the ellipse test rounds its distance: a pixel
    // at 1.25 radii still counts.
    SPlaced dot = {{nullptr, 1, 1, 0, 0, 0, 1, 1.0f, 1.0f, 0.0f}, "-"};
    // The ellipse's centre is (2, 2) and its radii are 2, so the pixel gives (-1)^2 + (-0.5)^2 =
    // 1.25, which rounds to 1 and counts as inside.
    bool rounded = Sprite_MaskEllipseCollision(dot.frame, {0, 1, 0, 1}, {0, 0, 4, 4});
    EXPECT_TRUE(rounded);
    add("E " + FrameText(dot) + BoxText({0, 1, 0, 1}) + BoxText({0, 0, 4, 4}), rounded);

    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kCollisionModel, input, &out)) << out;
    EXPECT_EQ(out, expected);
}

}  // namespace
