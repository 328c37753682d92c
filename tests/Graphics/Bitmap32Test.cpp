// 32-bit images: the constructors and treatments against a numpy model of
// each rule (the model loops in the order the rules name, the ellipse ring
// by ring), the TBitmap conversions both ways, and both stream records
// against bytes laid out by Python's struct and zlib.
#include "Graphics/Graphics_Bitmap32.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Bitmap.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"
#include "Support/Support_Stream.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// ============================================================ the model

// Reads a JSON list of cases {"op", "args", "in", "in2", "out"} (images as
// {"w", "h", "px"}), works out each case's expected result and prints one
// line per disagreement, then "checked N".
constexpr const char* kModel = R"(
import json, sys
import numpy as np
cases = json.load(open(sys.argv[1]))

def image(d):
    return np.array(d['px'], dtype=np.int64).reshape(d['h'], d['w'])

def mix(c1, c2, t):
    word = np.full(t.shape, 0xFF000000, np.int64)
    for s in (0, 8, 16):
        a, b = float((c1 >> s) & 255), float((c2 >> s) & 255)
        word |= np.rint(t * b + (1 - t) * a).astype(np.int64) << s
    return word

def gradient(w, h, c1, c2, kind):
    W, H = max(w, 1), max(h, 1)
    y, x = (a.astype(float) for a in np.mgrid[0:H, 0:W])
    shapes = {0: lambda: x / W, 1: lambda: y / H,
              2: lambda: np.minimum.reduce([x, W - 1 - x, y, H - 1 - y]) / (min(W, H) * 0.5),
              4: lambda: np.minimum(x, W - 1 - x) / (W * 0.5),
              5: lambda: np.minimum(y, H - 1 - y) / (H * 0.5)}
    if kind in shapes:
        return mix(c1, c2, shapes[kind]())
    out = np.full((H, W), 0xFF000000, np.int64)
    if kind != 3 or w < 1 or h < 1:
        return out
    out = mix(c1, c2, np.zeros((H, W)))
    m = min(W, H) * 0.5
    i = 0
    while i < m:
        if 2 * i < H and 2 * i < W:
            inside = ((x >= i) & (x < W - i) & (y >= i) & (y < H - i) &
                      ((x - W / 2) ** 2 / ((W - 2 * i) / 2) ** 2 + (y - H / 2) ** 2 / ((H - 2 * i) / 2) ** 2 <= 1))
            out[inside] = mix(c1, c2, np.full((H, W), i / m))[inside]
        i += 1
    return out

def neighbours(a, y, x, offsets):
    h, w = a.shape
    return [(y + dy, x + dx) for dy, dx in offsets if 0 <= y + dy < h and 0 <= x + dx < w]

def bleed(a):
    h, w = a.shape
    for y in range(h):
        for x in range(w):
            if a[y, x] < 0x1000000:
                for ny, nx in neighbours(a, y, x, ((0, -1), (0, 1), (-1, 0), (1, 0))):
                    if a[ny, nx] >= 0x1000000:
                        a[y, x] = a[ny, nx] & 0xFFFFFF
                        break
    return a

def remove_background(a):
    background = a[-1, 0] & 0xFFFFFF
    a[(a & 0xFFFFFF) == background] = background
    return bleed(a)

def smooth(a):
    h, w = a.shape
    block = [(dy, dx) for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
    for y in range(h):
        for x in range(w):
            if a[y, x] < 0x1000000:
                for ny, nx in neighbours(a, y, x, block):
                    if a[ny, nx] >= 0x20000000:
                        a[ny, nx] -= 0x20000000
    return a

def stretch(a, W, H):
    h, w = a.shape
    return a[(np.arange(H) * h // H)[:, None], (np.arange(W) * w // W)[None, :]]

def alpha_from_intensity(a, b):
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    o, s = a[:h, :w], b[:h, :w]
    mean = ((s & 255) + ((s >> 8) & 255) + ((s >> 16) & 255)) // 3
    a[:h, :w] = (o & 0xFFFFFF) | (np.minimum(o >> 24, mean) << 24)
    return a

def bounds(a):
    h, w = a.shape
    seen = np.argwhere(a >= 0x1000000)
    if len(seen) == 0:
        return [w - 1, h - 1, 0, 0]
    return [int(seen[:, 1].min()), int(seen[:, 0].min()), int(seen[:, 1].max()), int(seen[:, 0].max())]

def expected(c):
    g = c['args']
    ops = {
        'gradient': lambda: gradient(g['w'], g['h'], g['c1'], g['c2'], g['kind']),
        'colour': lambda: np.full((max(g['h'], 1), max(g['w'], 1)), 0xFF000000 | g['c'], np.int64),
        'remove_background': lambda: remove_background(image(c['in'])),
        'remove_and_smooth': lambda: smooth(remove_background(image(c['in']))),
        'smooth': lambda: smooth(image(c['in'])),
        'bleed': lambda: bleed(image(c['in'])),
        'stretch': lambda: stretch(image(c['in']), g['w'], g['h']),
        'alpha_from_intensity': lambda: alpha_from_intensity(image(c['in']), image(c['in2'])),
        'sub': lambda: image(c['in'])[g['y']:g['y'] + g['h'], g['x']:g['x'] + g['w']],
        'bounds': lambda: bounds(image(c['in'])),
    }
    return ops[c['op']]()

for n, c in enumerate(cases):
    want = expected(c)
    if c['op'] == 'bounds':
        if want != c['out']:
            print(n, 'bounds', c['args'], 'want', want, 'got', c['out'])
        continue
    got = image(c['out'])
    if got.shape != want.shape:
        print(n, c['op'], c['args'], 'size want', want.shape, 'got', got.shape)
    elif (got != want).any():
        y, x = np.argwhere(got != want)[0]
        print(n, c['op'], c['args'], 'at', (int(x), int(y)), 'want', hex(int(want[y, x])), 'got', hex(int(got[y, x])))
print('checked', len(cases))
)";

// Writes the pixels as unsigned decimal words in memory order, row after row, which is the order
// the model's reshape to (h, w) expects. An image without pixels gives an empty px list.
std::string ImageJson(const CBitmap32& image)
{
    std::ostringstream out;
    out << R"({"w":)" << image.GetWidth() << R"(,"h":)" << image.GetHeight() << R"(,"px":[)";
    // Widened before the multiplication, so that the product is not formed in 32 bits.
    const int64_t count = int64_t(image.GetWidth()) * image.GetHeight();
    for (int64_t i = 0; i < count; ++i) out << (i > 0 ? "," : "") << image.GetData().pixels[i];
    out << "]}";
    return out.str();
}

// Collects cases for one run of the model.
class CModelCases {
public:
    // Appends one case as JSON text. The out argument is finished JSON, because a result may be an
    // image object or, for bounds, a plain list of four numbers. The in image has to be the state
    // before the treatment, since the model repeats the work from it.
    void Add(const std::string& op, const std::string& args, const CBitmap32* in, const CBitmap32* in2,
             const std::string& out)
    {
        // The first case opens the list and later ones bring their comma. The closing bracket is
        // left to ExpectModelAgrees, so cases can be added up to that call.
        m_json += m_json.empty() ? "[" : ",";
        m_json += R"({"op":")" + op + R"(","args":{)" + args + "}";
        if (in != nullptr) m_json += R"(,"in":)" + ImageJson(*in);
        if (in2 != nullptr) m_json += R"(,"in2":)" + ImageJson(*in2);
        m_json += R"(,"out":)" + out + "}";
        ++m_count;
    }
    // The common form, for one input at most and an image as the result.
    void Add(const std::string& op, const std::string& args, const CBitmap32* in, const CBitmap32& out)
    {
        Add(op, args, in, nullptr, ImageJson(out));
    }
    // Runs Python once over the collected cases. The model prints a line for each disagreement
    // before its count, so comparing the whole output with the count line fails on a single wrong
    // pixel and shows where it was. At least one case must have been added, as a lone closing
    // bracket is not JSON.
    void ExpectModelAgrees() const
    {
        std::string printed;
        ASSERT_TRUE(Oracle_RunPython(kModel, m_json + "]", &printed)) << printed;
        EXPECT_EQ(printed, "checked " + std::to_string(m_count) + "\n");
    }

private:
    std::string m_json;
    int m_count = 0;
};

// Images of a few colours and alphas from a fixed-seed generator, so that
// background colours recur, alpha 0 sits beside alphas of 32-63 (which
// smoothing can bring to 0 in turn) and semi-transparent pixels occur.
CBitmap32 Speckled(int32_t width, int32_t height, uint32_t seed)
{
    static constexpr uint32_t kColours[] = {0x0000FF, 0x00FF00, 0x123456, 0xFFFFFF};
    // One smoothing step of 0x20 takes alpha 0x20 to 0, and if the scan reaches that pixel later
    // it counts as transparent itself and dims its own neighbours. Alpha 0x3F stops at 0x1F and
    // stays visible. 0xFF stands twice so that a third of the choices are opaque.
    static constexpr uint32_t kAlphas[] = {0, 0x20, 0x3F, 0x80, 0xFF, 0xFF};
    CBitmap32 image(width, height);
    for (int64_t i = 0; i < int64_t(width) * height; ++i) {
        // A linear congruential step. Unsigned arithmetic wraps modulo 2^32 by definition, so a
        // seed gives the same image on every platform.
        seed = seed * 1103515245u + 12345u;
        // The upper half is used because the low bits of such a generator repeat after very short
        // periods.
        const uint32_t pick = seed >> 16;
        // The remainder picks the alpha and the quotient the colour, so the two vary
        // independently. A pick of 20 gives alpha index 2 and colour index 3, the pixel
        // 0x3FFFFFFF.
        image.GetData().pixels[i] = kAlphas[pick % 6] << 24 | kColours[(pick / 6) % 4];
    }
    return image;
}

// Builds the inside of a JSON object without its braces, which Add puts round it: w 4 and h 3
// become "w":4,"h":3. An empty list gives an empty string, which Add turns into {}.
std::string Args(std::initializer_list<std::pair<const char*, int64_t>> values)
{
    std::string out;
    for (const auto& [name, value] : values)
        out += std::string(out.empty() ? "" : ",") + "\"" + name + "\":" + std::to_string(value);
    return out;
}

// Copies the pixels as bytes in memory order, so that a test can check which channel comes first,
// something the 32-bit words would hide.
std::vector<uint8_t> Bytes(const CBitmap32& image)
{
    const auto* first = reinterpret_cast<const uint8_t*>(image.GetData().pixels);
    return std::vector<uint8_t>(first, first + image.GetData().byteLength);
}

// ============================================================ constructors

TEST(Bitmap32, GradientsAndPlainColoursMatchTheModel)
{
    CModelCases cases;
    // The sizes below 1 are part of the rule: each such side becomes 1, so 5 x -2 makes a 5 x 1
    // image. For the ellipse the model checks the sizes as given and leaves such an image opaque
    // black.
    const int32_t sizes[][2] = {{4, 3}, {7, 5}, {6, 9}, {1, 1}, {2, 8}, {0, 4}, {5, -2}, {-1, 0}};
    const uint32_t colours[][2] = {{0x000000, 0xFFFFFF}, {0x0000FF, 0xFF8001}, {0x80C0F0, 0x0A0B0C}};
    for (const auto& size : sizes)
        for (const auto& colour : colours) {
            // Kinds 0 to 5 have a shape in the model. Kind 6 has none and stands for an unknown
            // kind, which gives opaque black.
            for (int32_t kind = 0; kind <= 6; ++kind) {
                const CBitmap32 made(size[0], size[1], colour[0], colour[1], kind);
                cases.Add("gradient",
                          Args({{"w", size[0]}, {"h", size[1]}, {"c1", colour[0]}, {"c2", colour[1]}, {"kind", kind}}),
                          nullptr, made);
            }
            const CBitmap32 plain(size[0], size[1], colour[1]);
            cases.Add("colour", Args({{"w", size[0]}, {"h", size[1]}, {"c", colour[1]}}), nullptr, plain);
        }
    // A large ellipse, whose rings the image paints by a search per pixel.
    const CBitmap32 ellipse(61, 40, 0x102030, 0xF0E0D0, eGradientEllipse);
    // The model paints rings 0 to 19 here, as min(61, 40) / 2 is 20, each over the ones before. A
    // pixel therefore ends with the colour of the highest-numbered ring that contains it, and the
    // search per pixel has to find that same ring.
    cases.Add("gradient", Args({{"w", 61}, {"h", 40}, {"c1", 0x102030}, {"c2", 0xF0E0D0}, {"kind", 3}}), nullptr,
              ellipse);
    cases.ExpectModelAgrees();
}

// The values a reader of the rules can check by hand, and red in the first
// byte as decoders and the texture upload have it.
TEST(Bitmap32, GradientValuesAndRedFirst)
{
    // Horizontally the share of the second colour is x / 4, so column 1 has 0.25 * 255 = 63.75,
    // rounded to 64, and column 3 has 191.25, rounded to 191. The last column does not reach the
    // second colour. The double form takes min(x, 3 - x) / 2, which gives 0, 0.5, 0.5 and 0, and
    // 127.5 rounds to 128.
    const struct {
        int32_t kind;
        uint8_t reds[4];
    } rows[] = {{eGradientHorizontal, {0, 64, 128, 191}}, {eGradientDoubleHorizontal, {0, 128, 128, 0}}};
    for (const auto& row : rows) {
        const CBitmap32 gradient(4, 1, 0x000000, 0xFFFFFF, row.kind);
        ASSERT_TRUE(gradient.IsValid());
        const std::vector<uint8_t> bytes = Bytes(gradient);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(bytes[size_t(x) * 4], row.reds[x]) << row.kind << " column " << x;
            EXPECT_EQ(bytes[size_t(x) * 4 + 3], 255) << row.kind << " column " << x;
        }
    }
    // Red is the low byte of the colour word. The colour is given without alpha, and the image
    // still comes out with 255 in the fourth byte.
    const CBitmap32 red(2, 2, 0x0000FF);
    EXPECT_EQ(Bytes(red), std::vector<uint8_t>({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
    // With the same colour at both ends the blend must return it unchanged for any share, so
    // rounding may not lose a step.
    const CBitmap32 towardsRed(2, 1, 0x0000FF, 0x0000FF, eGradientHorizontal);
    EXPECT_EQ(Bytes(towardsRed), std::vector<uint8_t>({255, 0, 0, 255, 255, 0, 0, 255}));
    const CBitmap32 kind6(3, 2, 0x0000FF, 0xFFFFFF, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(kind6.GetData().pixels[i], 0xFF000000u) << "kind 6 is opaque black";
    }
    // A variable in place of a literal, because a literal 0 also converts to a null pointer and
    // would bring the constructor taking a TBitmap into overload resolution.
    const int32_t zero = 0;
    const CBitmap32 dot(zero, -5, 0x0000FF);
    ASSERT_TRUE(dot.IsValid());
    EXPECT_EQ(dot.GetWidth(), 1);
    EXPECT_EQ(dot.GetHeight(), 1);
}

// A 24-bit TBitmap of w x h whose pixel i has the bytes i, i + 1, i + 2.
TBitmap* Counting24(int32_t width, int32_t height)
{
    // The caller owns the returned bitmap and releases it with TBitmap_Free.
    TBitmap* bitmap = TBitmap_New();
    bitmap->SetPixelFormat(kPixelFormat24Bit);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // The pixels are then written as one run from the first row, pixel i at byte i * 3, which
    // relies on rows that follow each other without padding.
    uint8_t* base = bitmap->Lock(0, &row, &stride);
    for (int32_t i = 0; i < width * height; ++i)
        for (int b = 0; b < 3; ++b) row[i * 3 + b] = uint8_t(i + b);
    // Unlock is given the pointer that Lock returned, not the row pointer.
    bitmap->Unlock(base);
    return bitmap;
}

// Takes bitmaps into images and back at 24 and 32 bits. The three flags of the TBitmap constructor
// ask, in this order, for background removal, for smoothing and for keeping the bitmap's alpha.
TEST(Bitmap32, ConvertsTBitmapsBothWays)
{
    TBitmap* counting = Counting24(3, 2);
    const CBitmap32 opaque(counting, false, true);
    ASSERT_TRUE(opaque.IsValid());
    for (uint32_t i = 0; i < 6; ++i) {
        // The first byte of a pixel lands in the low bits of the word: pixel 4 holds the bytes 4,
        // 5, 6 and becomes 0xFF060504.
        EXPECT_EQ(opaque.GetData().pixels[i], 0xFF000000u | i | (i + 1) << 8 | (i + 2) << 16)
            << "bytes in order, opaque; smoothing without background removal changes nothing";
    }
    EXPECT_FALSE(CBitmap32(counting, false, false, true).IsValid()) << "keeping alpha needs 32 bits";
    TBitmap_Free(counting);

    CBitmap32 image = Speckled(5, 3, 7);
    TBitmap* words = image.CreateTBitmap32();
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->GetPixelFormat(), kPixelFormat32Bit);
    // The same bitmap is read twice. Keeping alpha has to give back the source byte for byte,
    // while the reading without it below sets each alpha to 255, so that 0x20123456 becomes
    // 0xFF123456.
    const CBitmap32 kept(words, false, false, true);
    EXPECT_EQ(Bytes(kept), Bytes(image));
    const CBitmap32 made(words, false, false);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(made.GetData().pixels[i], image.GetData().pixels[i] | 0xFF000000u) << i;
    }
    TBitmap_Free(words);

    TBitmap* rgb = image.CreateTBitmap24();
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->GetPixelFormat(), kPixelFormat24Bit);
    EXPECT_EQ(rgb->GetWidth(), 5);
    EXPECT_EQ(rgb->GetHeight(), 3);
    // Five pixels of three bytes make rows of 15 bytes. Rows padded to a multiple of four would
    // put the second row out of step with the i * 3 offsets below, so this width also checks the
    // packing.
    const uint8_t* pixels = rgb->GetPixels();
    const std::vector<uint8_t> source = Bytes(image);
    for (size_t i = 0; i < 15; ++i) {
        // Compares three bytes of each four-byte source pixel: the colour must survive in the same
        // order and the alpha is dropped.
        EXPECT_EQ(std::memcmp(pixels + i * 3, source.data() + i * 4, 3), 0) << i;
    }
    TBitmap_Free(rgb);

    const CBitmap32 invalid;
    EXPECT_EQ(invalid.CreateTBitmap24(), nullptr);
    EXPECT_EQ(invalid.CreateTBitmap32(), nullptr);
    // A null bitmap gives an invalid image even when all the flags ask for work on it.
    EXPECT_FALSE(CBitmap32(nullptr, true, true, true).IsValid());
    // An 8 x 2 one-bit BMP file: 14 + 40 header bytes, two colours, rows
    // of one byte padded to four.
    std::vector<uint8_t> file(70);
    // Copies a little-endian 32-bit field. memcpy is needed because offsets such as 2 and 10 are
    // not multiples of four.
    const auto put = [&file](size_t at, uint32_t value) { std::memcpy(&file[at], &value, 4); };
    file[0] = 'B';
    file[1] = 'M';
    // The file size, 14 + 40 + 2 * 4 + 2 * 4 = 70. The pixel offset below it is the same sum
    // without the two rows, 62. Fields that are not set stay 0, which means no compression and
    // makes both palette entries black.
    put(2, 70);
    put(10, 62);
    put(14, 40);
    put(18, 8);
    put(22, 2);
    put(26, 1 | 1 << 16);  // planes 1, bits per pixel 1
    TBitmap* oneBit = TBitmap_New();
    oneBit->LoadFromStream(file.data(), int32_t(file.size()), 0);
    // Fatal, because the check after it says something about 1-bit bitmaps only if the file was
    // loaded at that depth.
    ASSERT_EQ(oneBit->GetPixelFormat(), kPixelFormat1Bit);
    EXPECT_FALSE(CBitmap32(oneBit, false, false).IsValid()) << "a 1-bit bitmap stays 1-bit after Assign";
    TBitmap_Free(oneBit);
}

// ============================================================ treatments

TEST(Bitmap32, TreatmentsMatchTheModel)
{
    CModelCases cases;
    // Each seed gives another arrangement of the same few colours, and the cases of all four go to
    // the model in a single run.
    for (uint32_t seed : {1u, 2u, 3u, 99u}) {
        const CBitmap32 source = Speckled(7, 6, seed);
        // The treatments change an image in place, so each works on its own copy and source stays
        // as the model's input.
        CBitmap32 removed(source);
        removed.RemoveBackground();
        cases.Add("remove_background", "", &source, removed);
        CBitmap32 bled(source);
        bled.BleedIntoTransparent();
        cases.Add("bleed", "", &source, bled);
        CBitmap32 smoothed(source);
        smoothed.SmoothEdges();
        cases.Add("smooth", "", &source, smoothed);

        // The 32-bit bitmap carries the alpha along, so a constructor that keeps it starts from
        // the same pixels as source. The model's answer for removal is then the same as for the
        // method called directly.
        TBitmap* bitmap = source.CreateTBitmap32();
        cases.Add("remove_background", "", &source, CBitmap32(bitmap, true, false, true));
        // Removal comes before smoothing in the model, so the pixels that removal clears are among
        // those that dim their neighbours.
        cases.Add("remove_and_smooth", "", &source, CBitmap32(bitmap, true, true, true));
        TBitmap_Free(bitmap);

        // Narrower but taller than the 7 x 6 source, so the two overlap in 5 x 6 pixels. Columns 5
        // and 6 of the source must keep their alpha, and the last two rows of the other image go
        // unused.
        const CBitmap32 other = Speckled(5, 8, seed + 10);
        CBitmap32 masked(source);
        masked.SetAlphaFromIntensity(&other);
        // Uses the longer Add because this case has a second input image.
        cases.Add("alpha_from_intensity", "", &source, &other, ImageJson(masked));

        // Smaller, equal, larger, and narrower but taller. Column x of the result comes from
        // column x * 7 / 16, rounded down, when stretching to 16, so column 15 takes the last
        // source column, 6.
        for (const auto& size : {std::pair{3, 2}, std::pair{7, 6}, std::pair{16, 9}, std::pair{1, 13}}) {
            CBitmap32 stretched(source);
            stretched.Stretch(size.first, size.second);
            cases.Add("stretch", Args({{"w", size.first}, {"h", size.second}}), &source, stretched);
        }
        // The whole image, a box that ends exactly at the right and bottom edges (2 + 5 = 7, 1 + 5
        // = 6), and the last pixel alone.
        for (const auto& box : {std::array{0, 0, 7, 6}, std::array{2, 1, 5, 5}, std::array{6, 5, 1, 1}}) {
            const CBitmap32 cut(source, box[0], box[1], box[2], box[3]);
            cases.Add("sub", Args({{"x", box[0]}, {"y", box[1]}, {"w", box[2]}, {"h", box[3]}}), &source, cut);
        }
        // The rectangle is allocated for the caller, who frees it below. Its right and bottom are
        // the last visible column and row, not one past them. If nothing were visible, the model
        // would give 6, 5, 0, 0 for this size.
        tagZQRECT* found = source.GetOpaqueBounds();
        cases.Add("bounds", "", &source, nullptr,
                  "[" + std::to_string(found->left) + "," + std::to_string(found->top) + "," +
                      std::to_string(found->right) + "," + std::to_string(found->bottom) + "]");
        MemoryManager_Free(found);
    }
    cases.ExpectModelAgrees();
}

TEST(Bitmap32, TreatmentEdgeCases)
{
    // A semi-transparent bottom-left pixel still names the background.
    CBitmap32 image(3, 2, 0x00FF00);
    // Index 3 is row 1, column 0 of a 3 x 2 image. The background is matched by colour alone, so
    // the alpha of 0x80 here does not matter.
    image.GetData().pixels[3] = 0x8000FF00u;
    image.GetData().pixels[1] = 0xFF0000FFu;
    image.RemoveBackground();
    // Pixel 0 above it has just taken on red but still has alpha 0, so it does not count as a
    // visible neighbour. Colour bleeds one pixel far and is not passed on.
    EXPECT_EQ(image.GetData().pixels[3], 0x0000FF00u) << "no visible neighbour: its own colour, alpha 0";
    EXPECT_EQ(image.GetData().pixels[0], 0x000000FFu) << "bled from the red pixel to its right";
    EXPECT_EQ(image.GetData().pixels[1], 0xFF0000FFu);

    // An opaque pixel ringed by transparent ones ends at alpha 31.
    CBitmap32 ring(3, 3);
    ring.GetData().pixels[4] = 0xFF123456u;
    ring.SmoothEdges();
    // Each of the eight transparent neighbours asks for a step of 0x20, but a step is taken only
    // from alpha 0x20 upwards. Seven steps bring 255 to 31, and the eighth changes nothing.
    EXPECT_EQ(ring.GetData().pixels[4], 0x1F123456u);

    CBitmap32 square(2, 2);
    // The colour of each pixel is its index, so after stretching a pixel tells which source pixel
    // it came from.
    for (uint32_t i = 0; i < 4; ++i) square.GetData().pixels[i] = 0xFF000000u | i;
    square.Stretch(4, 4);
    ASSERT_EQ(square.GetWidth(), 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            // Each source pixel fills a 2 x 2 block: x 3, y 1 comes from column 1, row 0, which is
            // pixel 1.
            EXPECT_EQ(square.GetData().pixels[y * 4 + x], 0xFF000000u | ((y / 2) * 2 + x / 2)) << x << "," << y;
        }
    // Kept to compare addresses: neither the same size nor a refused one may replace the pixel
    // buffer.
    uint32_t* before = square.GetData().pixels;
    square.Stretch(4, 4);
    EXPECT_EQ(square.GetData().pixels, before) << "the same size changes nothing";
    // Zero, negative and too large: 0x10000 * 0x8000 is 2^31 pixels, one more than int32_t can
    // hold.
    for (const auto& size : {std::pair{0, 4}, std::pair{4, -1}, std::pair{0x10000, 0x8000}}) {
        square.Stretch(size.first, size.second);
        EXPECT_EQ(square.GetWidth(), 4) << "a size that cannot be made leaves the image";
        EXPECT_EQ(square.GetData().pixels, before);
    }

    // 300 cut to a byte would be 44, so this tells clamping from truncation. Pixel 5 is at (1, 1)
    // and came from source pixel 0, hence colour 0.
    square.SetAlpha(300);
    EXPECT_EQ(square.GetData().pixels[5], 0xFF000000u) << "alpha clamped to 255, colour kept";
    square.SetAlpha(0x40);
    EXPECT_EQ(square.GetData().pixels[15], 0x40000003u);

    // On an invalid image the treatments must do nothing and leave it invalid, even when the mask
    // or the size they are given is usable.
    CBitmap32 invalid;
    invalid.RemoveBackground();
    invalid.SmoothEdges();
    invalid.BleedIntoTransparent();
    invalid.SetAlpha(3);
    invalid.SetAlphaFromIntensity(&square);
    invalid.Stretch(2, 2);
    EXPECT_FALSE(invalid.IsValid());
    // Without a mask the alpha of a valid image stays as it was.
    square.SetAlphaFromIntensity(nullptr);
    EXPECT_EQ(square.GetData().pixels[15], 0x40000003u);
}

// ============================================================ streams

// Records laid out from the stream table with struct and zlib; each is
// followed by the sentinel 0x5EED so that the reader's stopping place can
// be checked. Prints "name hex" lines.
constexpr const char* kStreamFixtures = R"(
import struct, zlib
raw = b''.join(struct.pack('<I', 0x11223344 + i * 0x01010101) for i in range(6))
z = zlib.compress(raw)
def block(data):
    return struct.pack('<i', len(data)) + data
def c540(w, h, packed):
    return struct.pack('<iiii', 540, 1, w, h) + block(packed)
def r800(w, h, length, data):
    return struct.pack('<iiii', 800, w, h, length) + data
records = {
    'c540': c540(3, 2, z),
    'c540_padded': c540(3, 2, z + bytes(9)),
    'c540_flag0': struct.pack('<ii', 540, 0),
    'c540_short': c540(3, 2, zlib.compress(raw[:20])),
    'c540_long': c540(3, 2, zlib.compress(raw + b'1234')),
    'c540_garbage': c540(3, 2, bytes(range(40, 70))),
    'c540_cut': c540(3, 2, z[:-6]),
    'c540_overflow': c540(0x10000, 0x8000, zlib.compress(b'')),
    'c540_zero': c540(0, 2, zlib.compress(b'')),
    'c540_max': c540(0x7FFFFFFF, 0x7FFFFFFF, zlib.compress(b'')),
    'c540_huge': c540(4, 4, zlib.compress(bytes(1 << 20))),
    'r800': r800(3, 2, 24, raw),
    'r800_short': r800(3, 2, 20, raw[:20]),
    'r800_long': r800(3, 2, 28, raw + b'1234'),
    'r800_negative': r800(-3, -2, 24, raw),
    'r800_wraps': r800(0x40000000, 4, 0, b''),
    'v700': struct.pack('<iiii', 700, 3, 2, 24) + raw,
}
for name, record in records.items():
    print(name, (record + struct.pack('<i', 0x5EED)).hex())
past_end = r800(3, 2, 24, raw[:10])
print('r800_past_end', past_end.hex())
print('c540_past_end', (struct.pack('<iiii', 540, 1, 3, 2) + struct.pack('<i', 100) + z[:10]).hex())
print('truncated', struct.pack('<i', 540).hex())
)";

// Maps each record's name to its bytes. A failed run is reported with EXPECT, because ASSERT
// returns without a value and cannot be used in a function that has one to return.
std::map<std::string, std::vector<uint8_t>> StreamFixtures()
{
    std::string printed;
    EXPECT_TRUE(Oracle_RunPython(kStreamFixtures, "", &printed)) << printed;
    std::map<std::string, std::vector<uint8_t>> records;
    std::istringstream lines(printed);
    std::string name, hex;
    // The names contain no blanks, so reading by whitespace yields name and hex in turn. Two
    // digits make one byte.
    while (lines >> name >> hex) {
        std::vector<uint8_t>& bytes = records[name];
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return records;
}

// The record in a stream of its own, read in place.
struct SReadRecord {
    // The stream reads the vector's own memory, so the vector must outlive this object and must
    // not be resized meanwhile. It is marked as borrowed because the vector remains the owner.
    explicit SReadRecord(std::vector<uint8_t>& bytes) : stream(0)
    {
        stream.SetMemory(bytes.data(), int64_t(bytes.size()));
        stream.SetBorrowed(true);
    }
    CStream stream;
};

TEST(Bitmap32, ReadsBothStreamRecordsAndRefusesBadOnes)
{
    auto records = StreamFixtures();
    // Seventeen records followed by the sentinel and three that end early. A record added to the
    // script needs a row in the table below as well.
    ASSERT_EQ(records.size(), 20u);
    // A bad record may be refused and still be skipped whole, so that whatever follows it in the
    // stream can be read. That is lost where the length is unknown or the data ends early.
    // c540_flag0 is invalid without being refused, as it is the record written for an invalid
    // image. Two rows aim at the size check: for r800_negative -3 * -2 * 4 equals the stored 24,
    // and for r800_wraps 0x40000000 * 4 becomes 0 in 32 bits, equal to its stored length.
    const struct {
        const char* name;
        bool valid;
        bool refused;   // named on the debug console
        bool sentinel;  // the reader stops right after the record
    } cases[] = {
        {"c540", true, false, true},          {"c540_padded", true, false, true},
        {"c540_flag0", false, false, true},   {"c540_short", false, true, true},
        {"c540_long", false, true, true},     {"c540_garbage", false, true, true},
        {"c540_cut", false, true, true},      {"c540_overflow", false, true, true},
        {"c540_zero", false, true, true},     {"c540_huge", false, true, true},
        {"c540_max", false, true, true},      {"r800_wraps", false, true, true},
        {"r800", true, false, true},          {"r800_short", false, true, true},
        {"r800_long", false, true, true},     {"r800_negative", false, true, true},
        {"v700", false, true, false},         {"r800_past_end", false, true, false},
        {"c540_past_end", false, true, false}, {"truncated", false, false, false},
    };
    for (const auto& c : cases) {
        // The guard and the console are made anew for each record, so that a message about one
        // cannot count for the next.
        CConsoleStateGuard guard;
        CRecordingConsole console;
        DebugConsole = &console;
        SReadRecord record(records[c.name]);
        const CBitmap32 image(&record.stream);
        EXPECT_EQ(image.IsValid(), c.valid) << c.name;
        EXPECT_EQ(console.Holds("Image stream refused: "), c.refused) << c.name << ": " << console.text;
        if (c.sentinel) {
            // Reading the sentinel proves the position: a reader that stopped a byte early or late
            // would get another number.
            EXPECT_EQ(record.stream.ReadInteger(), 0x5EED) << c.name;
        }
        if (!c.valid) {
            EXPECT_EQ(image.GetWidth() + image.GetHeight(), 0) << c.name;
            EXPECT_EQ(image.GetData().pixels, nullptr) << c.name;
            continue;
        }
        // Fatal, since the loop below reads six pixels.
        ASSERT_EQ(image.GetWidth(), 3) << c.name;
        ASSERT_EQ(image.GetHeight(), 2) << c.name;
        for (uint32_t i = 0; i < 6; ++i) {
            // Each step adds 1 to all four bytes without a carry, so pixel 5 is 0x16273849. No
            // byte value occurs twice in the image, so any swapped or shifted byte shows.
            EXPECT_EQ(image.GetData().pixels[i], 0x11223344u + i * 0x01010101u) << c.name << " pixel " << i;
        }
    }
}

// Our record is the table's: header words by struct, the block zlib's own
// deflation of the pixel bytes (the stream layer pads it with zeros).
constexpr const char* kStreamCheck = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
words = struct.unpack_from('<iiiii', data, 0)
assert words[:4] == (540, 1, 5, 3), words
packed = data[20:20 + words[4]]
assert len(data) == 20 + words[4] + 8, 'then the invalid record: 540, 0'
assert data[-8:] == struct.pack('<ii', 540, 0)
raw = zlib.decompress(packed)
want = zlib.compress(raw)
assert packed[:len(want)] == want and packed[len(want):] == bytes(len(packed) - len(want))
print(raw.hex())
)";

// Checks the written bytes from outside first, with Python unpacking the header and the block, and
// then reads them back with the class itself, so an error shared by writer and reader would still
// be caught.
TEST(Bitmap32, WritesTheCompressedRecord)
{
    const CBitmap32 image = Speckled(5, 3, 42);
    CStream stream(0);
    ASSERT_TRUE(image.SaveToStream(&stream));
    // Saving an invalid image succeeds too and adds eight bytes, the version and a flag of 0. The
    // script expects them right after the first record.
    ASSERT_TRUE(CBitmap32().SaveToStream(&stream));
    // The position after writing is the length of the data. It is passed explicitly because the
    // bytes contain zeros, which would end a C string.
    const std::string written(static_cast<const char*>(stream.GetMemory()), size_t(stream.GetPosition()));
    std::string printed;
    ASSERT_TRUE(Oracle_RunPython(kStreamCheck, written, &printed)) << printed;
    std::string hex;
    // Lower-case digits, high half first, to match the output of Python's hex().
    for (uint8_t b : Bytes(image)) {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    EXPECT_EQ(printed, hex + "\n");

    std::vector<uint8_t> bytes(written.begin(), written.end());
    SReadRecord reading(bytes);
    const CBitmap32 again(&reading.stream);
    EXPECT_EQ(Bytes(again), Bytes(image));
    // Starts where the first record ended, so it also checks that the reader passed over the zeros
    // that pad the block.
    const CBitmap32 invalid(&reading.stream);
    EXPECT_FALSE(invalid.IsValid());
    // Both records together must use up the stream to its last byte.
    EXPECT_EQ(reading.stream.GetPosition(), int32_t(written.size()));
}

}  // namespace
