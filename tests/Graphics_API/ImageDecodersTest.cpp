// The run-time image decoders and device-independent bitmaps: JPEG and GIF
// against Pillow's decode of Pillow-made or hand-laid files (or, where
// Pillow has no answer, a model of the rules), BMP files against their own
// bytes, and bad data of every kind under the sanitizers.
#include "Graphics_API/Image_Gif.h"
#include "Graphics_API/Image_Jpeg.h"
#include "Platform/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/MemoryManager.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex)
{
    Bytes bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// One case of an oracle's answer, a line "name [format] width height
// [stride] encoded expected" with the bytes in hexadecimal ("x" for none).
struct SOracleCase {
    std::string name;
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    Bytes encoded;
    Bytes expected;
};

std::vector<SOracleCase> RunOracle(const char* script, bool bitmapLayout)
{
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, "", &out)) << out;
    std::vector<SOracleCase> cases;
    std::istringstream lines(out);
    SOracleCase c;
    std::string encoded, expected;
    while (lines >> c.name) {
        if (bitmapLayout) lines >> c.format;
        lines >> c.width >> c.height;
        if (bitmapLayout) lines >> c.stride;
        lines >> encoded >> expected;
        c.encoded = FromHex(encoded);
        c.expected = FromHex(expected);
        cases.push_back(c);
    }
    return cases;
}

// Equal bytes, or where the first difference lies.
::testing::AssertionResult SameBytes(const uint8_t* got, const Bytes& want)
{
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure()
                   << "byte " << i << " (pixel " << i / 4 << ") is " << int(got[i]) << ", not " << int(want[i]);
    return ::testing::AssertionSuccess();
}

using Decoder = uint8_t* (*)(const uint8_t*, int32_t, int32_t*, int32_t*);

// Decodes every good case (a size given) to its expected pixels without a
// word on the console, and refuses every bad one (size 0) with a message,
// its outputs untouched.
void CheckDecoder(Decoder decode, const std::vector<SOracleCase>& cases, const char* prefix,
                  CRecordingConsole* console)
{
    for (const SOracleCase& c : cases) {
        SCOPED_TRACE(c.name);
        console->text.clear();
        int32_t width = -7, height = -7;
        uint8_t* pixels = decode(c.encoded.data(), int32_t(c.encoded.size()), &width, &height);
        if (c.width == 0) {
            EXPECT_EQ(pixels, nullptr);
            EXPECT_EQ(width, -7);
            EXPECT_EQ(height, -7);
            EXPECT_EQ(console->text.rfind(prefix, 0), 0u) << console->text;
        } else if (pixels == nullptr) {
            ADD_FAILURE() << console->text;
        } else {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            if (width == c.width && height == c.height && c.expected.size() == size_t(width) * size_t(height) * 4)
                EXPECT_TRUE(SameBytes(pixels, c.expected));
            else
                ADD_FAILURE() << c.expected.size() << " expected bytes";
            EXPECT_EQ(console->text, "");
        }
        MemoryManager_Free(pixels);
    }
}

const SOracleCase* Find(const std::vector<SOracleCase>& cases, const std::string& name)
{
    for (const SOracleCase& c : cases)
        if (c.name == name) return &c;
    return nullptr;
}

class ImageDecoders : public ::testing::Test {
protected:
    void SetUp() override
    {
        DebugConsole = &m_debug;
        ErrorConsole = &m_debug;
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
};

// ================================================================= JPEG

// Pillow's JPEGs: grey, colour at 4:2:0 and 4:4:4, progressive colour and
// grey, and Adobe CMYK (whose four bytes come out as libjpeg decodes them:
// the inverse of Pillow's CMYK). Pillow decodes with the same libjpeg-turbo
// (islow DCT, fancy upsampling), so its RGBA is expected exactly. Then a
// file cut in half, and bad ones: not a JPEG, a header cut before its frame,
// a frame 0 or 20000 wide, a progressive file whose second scan has an
// impossible band, and one of more than 600 scans.
const char* const kJpegCases = R"PY(
import io
import numpy as np
from PIL import Image

rng = np.random.default_rng(7)

def photo(w, h, channels):
    y, x = np.mgrid[0:h, 0:w]
    base = np.dstack([(x * 255 // max(w - 1, 1)), (y * 255 // max(h - 1, 1)), ((x + y) * 127 // max(w + h - 2, 1))])
    noisy = base + rng.integers(-40, 41, size=(h, w, 3))
    img = np.clip(noisy, 0, 255).astype(np.uint8)
    return img if channels == 3 else img[:, :, 0].copy()

def jpeg(image, **options):
    out = io.BytesIO()
    image.save(out, 'JPEG', **options)
    return out.getvalue()

def rgba(data):
    image = Image.open(io.BytesIO(data))
    if image.mode == 'CMYK':
        raw = 255 - np.frombuffer(image.tobytes(), np.uint8)
        return raw.tobytes()
    return image.convert('RGBA').tobytes()

cases = [
    ('grey', jpeg(Image.fromarray(photo(13, 7, 1), 'L'), quality=90)),
    ('rgb_420', jpeg(Image.fromarray(photo(17, 9, 3), 'RGB'), quality=85)),
    ('rgb_444', jpeg(Image.fromarray(photo(17, 9, 3), 'RGB'), quality=95, subsampling=0)),
    ('rgb_progressive', jpeg(Image.fromarray(photo(33, 21, 3), 'RGB'), quality=80, progressive=True)),
    ('grey_progressive', jpeg(Image.fromarray(photo(19, 11, 1), 'L'), progressive=True)),
    ('cmyk', jpeg(Image.fromarray(photo(9, 5, 3), 'RGB').convert('CMYK'), quality=90)),
]
for name, data in cases:
    image = Image.open(io.BytesIO(data))
    print(name, image.size[0], image.size[1], data.hex(), rgba(data).hex())

def segments(data, marker):
    found, at = [], 0
    while True:
        at = data.find(b'\xff' + bytes([marker]), at)
        if at < 0:
            return found
        found.append(at)
        at += 2

whole = jpeg(Image.fromarray(photo(64, 128, 3), 'RGB'), quality=90)
print('cut_in_half', 64, 128, whole[:len(whole) // 2].hex(), rgba(whole).hex())

progressive = dict(cases)['rgb_progressive']
scans = segments(progressive, 0xDA)
last = progressive[scans[-1]:progressive.rfind(b'\xff\xd9')]
sof = segments(dict(cases)['rgb_444'], 0xC0)[0]
baseline = dict(cases)['rgb_444']
second = scans[1] + 5 + 2 * progressive[scans[1] + 4]
bad = [
    ('not_a_jpeg', b'\xff\xd8\xffhello, world'),
    ('header_cut', baseline[:sof + 4]),
    ('width_zero', baseline[:sof + 7] + b'\0\0' + baseline[sof + 9:]),
    ('too_large', baseline[:sof + 7] + (20000).to_bytes(2, 'big') + baseline[sof + 9:]),
    ('bad_progression', progressive[:second] + bytes([1, 0]) + progressive[second + 2:]),
    ('too_many_scans', progressive[:scans[-1]] + last * 600 + b'\xff\xd9'),
]
for name, data in bad:
    print(name, 0, 0, data.hex(), 'x')
)PY";

TEST_F(ImageDecoders, JpegMatchesPillowAndRefusesBadData)
{
    std::vector<SOracleCase> cases = RunOracle(kJpegCases, false);
    ASSERT_EQ(cases.size(), 13u);
    cases.erase(cases.begin() + 6);  // the cut file has a test of its own
    CheckDecoder(JPEG_Decode, cases, "JPEG_Decode :: ", &m_debug);
    // The last case ends at the scan count, which libjpeg itself never would.
    EXPECT_TRUE(m_debug.Holds("JPEG_Decode :: more than 500 scans\n")) << m_debug.text;

    int32_t width = -7, height = -7;
    const uint8_t none = 0;
    EXPECT_EQ(JPEG_Decode(&none, 0, &width, &height), nullptr);
    EXPECT_EQ(JPEG_Decode(nullptr, 10, &width, &height), nullptr);
    EXPECT_EQ(width, -7);
}

// libjpeg meets an end-of-image marker at the cut: the rows before it are
// kept, the rest come out grey, and one warning says so.
TEST_F(ImageDecoders, JpegCutInHalfKeepsItsRows)
{
    const std::vector<SOracleCase> cases = RunOracle(kJpegCases, false);
    const SOracleCase* cut = Find(cases, "cut_in_half");
    ASSERT_NE(cut, nullptr);
    int32_t width = 0, height = 0;
    uint8_t* pixels = JPEG_Decode(cut->encoded.data(), int32_t(cut->encoded.size()), &width, &height);
    ASSERT_NE(pixels, nullptr) << m_debug.text;
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 128);
    EXPECT_TRUE(SameBytes(pixels, Bytes(cut->expected.begin(), cut->expected.begin() + 32 * 64 * 4)));
    const uint8_t* last = pixels + (64 * 128 - 1) * 4;
    EXPECT_EQ(std::vector<int>(last, last + 4), (std::vector<int>{128, 128, 128, 255}));
    EXPECT_EQ(m_debug.text, "JPEG_Decode :: Premature end of JPEG file\n");
    MemoryManager_Free(pixels);
}

TEST_F(ImageDecoders, SignaturesNameTheirDecoder)
{
    const struct {
        const char* bytes;
        int32_t length;
        bool jpeg, gif;
    } cases[] = {
        {"\xFF\xD8\xFF\xE0", 4, true, false}, {"\xFF\xD8\xFF", 3, true, false}, {"\xFF\xD8\xFF", 2, false, false},
        {"\xFF\xD8\xFE", 3, false, false},    {"GIF89a", 6, false, true},       {"GIF8", 4, false, true},
        {"GIF8", 3, false, false},            {"GIF7", 4, false, false},        {"\x89PNG", 4, false, false},
    };
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes);
        EXPECT_EQ(JPEG_HasSignature(bytes, c.length), c.jpeg) << c.bytes;
        EXPECT_EQ(GIF_HasSignature(bytes, c.length), c.gif) << c.bytes;
    }
    EXPECT_FALSE(JPEG_HasSignature(nullptr, 3));
    EXPECT_FALSE(GIF_HasSignature(nullptr, 4));
}
// ================================================================== GIF

// GIFs laid out by hand (literal 9-bit codes): those whose first image
// covers the screen against Pillow; an offset, clipped or small-mapped
// first image and a clear transparent flag against a model of the rules;
// then files giflib cannot read to the end of their first image, one
// without a colour map and screens that are empty or larger than a
// texture.
const char* const kGifCases = R"PY(
import io, struct
import numpy as np
from PIL import Image

rng = np.random.default_rng(5)

def lzw(indices):
    # Literal codes of 9 bits with a clear code before every 100, so that
    # the table never grows to 10-bit codes.
    codes = []
    for i, v in enumerate(indices):
        if i % 100 == 0:
            codes.append(256)
        codes.append(int(v))
    codes.append(257)
    bits = ''.join(format(c, '09b')[::-1] for c in codes)
    bits += '0' * (-len(bits) % 8)
    data = bytes(int(bits[i:i + 8][::-1], 2) for i in range(0, len(bits), 8))
    blocks = b''.join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return bytes([8]) + blocks + b'\0'

def colour_table(colours):
    bits = max(1, (len(colours) - 1).bit_length())
    padded = list(colours) + [(0, 0, 0)] * ((1 << bits) - len(colours))
    return bits, b''.join(bytes(c) for c in padded)

def gce(flags, index):
    return b'\x21\xf9\x04' + bytes([flags, 0, 0, index]) + b'\0'

def frame(indices, left=0, top=0, local=None, interlace=False):
    h, w = indices.shape
    packed, table = 0, b''
    if local is not None:
        bits, table = colour_table(local)
        packed = 0x80 | (bits - 1)
    order = indices
    if interlace:
        packed |= 0x40
        order = np.concatenate([indices[0::8], indices[4::8], indices[2::4], indices[1::2]])
    return b',' + struct.pack('<HHHHB', left, top, w, h, packed) + table + lzw(order.reshape(-1))

def gif(width, height, parts, palette=None):
    head = b'GIF89a' + struct.pack('<HH', width, height)
    if palette is None:
        head += bytes([0, 0, 0])
    else:
        bits, table = colour_table(palette)
        head += bytes([0x80 | 0x70 | (bits - 1), 0, 0]) + table
    return head + b''.join(parts) + b';'

PALETTE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (250, 250, 250), (10, 20, 30), (200, 100, 50), (1, 2, 3), (99, 98, 97)]
W, H = 11, 9
a = rng.integers(0, 8, size=(H, W))
b = rng.integers(0, 8, size=(H, W))

def pillow(data):
    return Image.open(io.BytesIO(data)).convert('RGBA').tobytes()

def model(width, height, image, left, top, table, transparent):
    out = np.zeros((height, width, 4), np.uint8)
    for y in range(image.shape[0]):
        for x in range(image.shape[1]):
            cy, cx, v = top + y, left + x, image[y, x]
            if cy >= height or cx >= width or v >= len(table):
                continue
            out[cy, cx] = table[v] + ((0 if v == transparent else 255),)
    return out.tobytes()

pil_cases = [
    ('no_control_block', gif(W, H, [frame(a)], PALETTE)),
    ('transparent_set', gif(W, H, [gce(1, 3), frame(a)], PALETTE)),
    ('multi_frame', gif(W, H, [gce(1, 5), frame(a), gce(0, 0), frame(b)], PALETTE)),
    ('interlaced', gif(W, H, [frame(a, interlace=True)], PALETTE)),
    ('local_map', gif(W, H, [frame(a, local=PALETTE[::-1])], [(7, 7, 7)] * 2)),
]
for name, data in pil_cases:
    print(name, W, H, data.hex(), pillow(data).hex())

small = rng.integers(0, 8, size=(3, 4))
wide = rng.integers(0, 8, size=(2, 6))
past = rng.integers(0, 8, size=(H, W))
four = PALETTE[:4]
model_cases = [
    # The flag clear: the index byte names nothing.
    ('transparent_clear', W, H, gif(W, H, [gce(0, 3), frame(a)], PALETTE), a, 0, 0, PALETTE, -1),
    ('small_offset_frame', 8, 6, gif(8, 6, [gce(1, 2), frame(small, 3, 2)], PALETTE), small, 3, 2, PALETTE, 2),
    ('frame_past_the_screen', 8, 6, gif(8, 6, [frame(wide, 5, 5)], PALETTE), wide, 5, 5, PALETTE, -1),
    ('indices_past_the_map', W, H, gif(W, H, [frame(past)], four), past, 0, 0, four, -1),
]
for name, width, height, data, image, left, top, table, transparent in model_cases:
    print(name, width, height, data.hex(), model(width, height, image, left, top, table, transparent).hex())

print('no_map', 0, 0, gif(W, H, [frame(a)]).hex(), 'x')
print('no_image', 0, 0, gif(W, H, [gce(1, 1)], PALETTE).hex(), 'x')
print('cut_in_the_rows', 0, 0, gif(W, H, [frame(a)], PALETTE)[:-30].hex(), 'x')
print('empty_screen', 0, 0, gif(0, 0, [frame(a)], PALETTE).hex(), 'x')
print('huge_screen', 0, 0, gif(20000, 2, [frame(a)], PALETTE).hex(), 'x')
)PY";

TEST_F(ImageDecoders, GifFirstImageOnItsScreen)
{
    const std::vector<SOracleCase> cases = RunOracle(kGifCases, false);
    ASSERT_EQ(cases.size(), 14u);
    CheckDecoder(GIF_Decode, cases, "GIF_Decode :: ", &m_debug);
}
// ================================================================== BMP

// BMP files from Pillow (24-bit rows of 1, 2, 3 and 5 pixels, 32-bit, 8-bit
// palettes, 1-bit) and laid out here (top-down, 4-bit, a short colour
// table), each with its format, size, stride and the bytes the bitmap must
// hold top row first; then files whose sizes, offsets or kinds are bad.
const char* const kBmpCases = R"PY(
import io, struct
import numpy as np
from PIL import Image

rng = np.random.default_rng(3)

def pillow_bmp(image):
    out = io.BytesIO()
    image.save(out, 'BMP')
    return out.getvalue()

def bmp(width, height, bits, rows, table=b'', compression=0, header_size=40, offset=None, used=0):
    # rows: unpadded rows, top row first; written bottom-up unless height < 0.
    stride = (width * bits + 7) // 8
    padded = [r + b'\0' * (-len(r) % 4) for r in rows]
    body = b''.join(padded if height < 0 else padded[::-1])
    start = 14 + header_size + len(table) if offset is None else offset
    info = struct.pack('<IiiHHIIiiII', header_size, width, height, 1, bits, compression, len(body), 2835, 2835, used, 0)
    info += b'\0' * (header_size - 40)
    head = b'BM' + struct.pack('<IHHI', start + len(body), 0, 0, start)
    data = head + info + table
    return data + b'\0' * (start - len(data)) + body

def rgb_rows(pixels):
    return [bytes(row[:, ::-1].reshape(-1)) for row in pixels]

lines = []
def case(name, fmt, width, height, stride, data, expected):
    lines.append(f'{name} {fmt} {width} {height} {stride} {data.hex()} {expected.hex() or "x"}')

for w in (1, 2, 3, 5):
    pixels = rng.integers(0, 256, size=(3, w, 3), dtype=np.uint8)
    data = pillow_bmp(Image.fromarray(pixels, 'RGB'))
    case(f'rgb24_width{w}', 6, w, 3, w * 3, data, pixels[:, :, ::-1].tobytes())

pixels = rng.integers(0, 256, size=(4, 5, 3), dtype=np.uint8)
case('rgb24_top_down', 6, 5, 4, 15, bmp(5, -4, 24, rgb_rows(pixels)), pixels[:, :, ::-1].tobytes())

rgba = rng.integers(0, 256, size=(3, 4, 4), dtype=np.uint8)
case('rgba32', 7, 4, 3, 16, pillow_bmp(Image.fromarray(rgba, 'RGBA')), rgba[:, :, [2, 1, 0, 3]].tobytes())

palette = rng.integers(0, 256, size=(256, 3), dtype=np.uint8)
indices = rng.integers(0, 256, size=(3, 5), dtype=np.uint8)
indices[1, 2] = 200
p = Image.fromarray(indices, 'P')
p.putpalette(palette.reshape(-1).tolist())
expanded = np.dstack([palette[indices][:, :, ::-1], np.full(indices.shape, 255, np.uint8)])
case('indexed8', 7, 5, 3, 20, pillow_bmp(p), expanded.tobytes())
table = b''.join(bytes([c[2], c[1], c[0], 0]) for c in palette)
case('indexed8_top_down', 7, 5, 3, 20, bmp(5, -3, 8, [bytes(r) for r in indices], table), expanded.tobytes())
# Colours used 256, but only four entries before the pixels: indices past
# them are the zero word.
small = np.array([[0, 1, 2, 3, 4], [200, 3, 2, 1, 0]], np.uint8)
four = palette[:4]
words = np.zeros((2, 5, 4), np.uint8)
for y in range(2):
    for x in range(5):
        if small[y, x] < 4:
            words[y, x] = list(four[small[y, x]][::-1]) + [255]
case('indexed8_short_table', 7, 5, 2, 20,
     bmp(5, 2, 8, [bytes(r) for r in small], table[:16], used=256), words.tobytes())

bits = rng.integers(0, 2, size=(3, 5)).astype(bool)
mono_rows = [np.packbits(r).tobytes() for r in bits]
case('mono1_width5', 1, 5, 3, 1, pillow_bmp(Image.fromarray(bits)), b''.join(mono_rows))
nibbles = rng.integers(0, 16, size=(3, 5), dtype=np.uint8)
nibble_rows = [bytes(((np.append(r, 0)[0::2] << 4) | np.append(r, 0)[1::2]).astype(np.uint8)) for r in nibbles]
case('nibble4_width5', 2, 5, 3, 3, bmp(5, 3, 4, nibble_rows, table[:64]), b''.join(nibble_rows))

good = bmp(5, 4, 24, rgb_rows(pixels))
bad = [
    ('not_bm', b'MB' + good[2:]),
    ('header_cut', good[:40]),
    ('pixel_offset_past_the_stream', good[:10] + struct.pack('<I', len(good) + 4) + good[14:]),
    ('pixel_offset_in_the_header', good[:10] + struct.pack('<I', 20) + good[14:]),
    ('rows_cut', good[:-3]),
    ('width_zero', bmp(0, 4, 24, [b''] * 4)),
    ('height_zero', bmp(5, 0, 24, [])),
    ('width_negative', good[:18] + struct.pack('<i', -5) + good[22:]),
    ('height_most_negative', good[:22] + struct.pack('<i', -2**31) + good[26:]),
    ('huge_size', good[:18] + struct.pack('<ii', 0x7fffffff, 0x7fffffff) + good[26:]),
    ('run_length', bmp(5, 4, 24, rgb_rows(pixels), compression=1)),
    ('core_header', good[:14] + struct.pack('<I', 12) + good[18:]),
    ('two_bits', bmp(5, 4, 2, [b'\0\0'] * 4)),
]
for name, data in bad:
    case(name, 0, 0, 0, 0, data, b'')
print('\n'.join(lines))
)PY";

bool IsIndexed(const SOracleCase& c)
{
    return c.name.rfind("indexed", 0) == 0;
}

// The bitmap holds the file without its signature, rows moved top first
// and unpadded; 8-bit images a new block of the 52 header bytes (32 bits,
// pixels at 52) and the looked-up words.
TEST_F(ImageDecoders, BmpFilesReadTopRowFirst)
{
    const std::vector<SOracleCase> cases = RunOracle(kBmpCases, true);
    ASSERT_EQ(cases.size(), 24u);
    for (const SOracleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap;
        const bool read = bitmap.LoadFromStream(c.encoded.data(), int32_t(c.encoded.size()), 0);
        if (c.format == 0) {
            EXPECT_FALSE(read);
            EXPECT_FALSE(bitmap.HasImage());
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(bitmap.GetPixelFormat(), c.format);
        EXPECT_EQ(bitmap.GetWidth(), c.width);
        EXPECT_EQ(bitmap.GetHeight(), c.height);
        int32_t stride = 0;
        uint8_t* row = nullptr;
        uint8_t* base = bitmap.Lock(0, &row, &stride);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(row, base);
        EXPECT_EQ(stride, c.stride);
        ASSERT_EQ(c.expected.size(), size_t(c.stride) * size_t(c.height));
        EXPECT_TRUE(SameBytes(base, c.expected));
        const uint8_t* image = bitmap.GetImage();
        if (IsIndexed(c)) {
            EXPECT_EQ(bitmap.GetImageLength(), 52 + c.width * c.height * 4);
            EXPECT_EQ(base, image + 52);
            EXPECT_EQ(image[8], 52);
            EXPECT_EQ(image[26], 32);
        } else {
            EXPECT_EQ(bitmap.GetImageLength(), int32_t(c.encoded.size()) - 2);
            EXPECT_EQ(0, memcmp(image, c.encoded.data() + 2, 16));
        }
    }
}

// Nothing is read at the stream's end or without "BM" at the position, and
// the image held before is gone either way.
TEST_F(ImageDecoders, BmpStreamPositionAndSignature)
{
    const std::vector<SOracleCase> cases = RunOracle(kBmpCases, true);
    const SOracleCase* file = Find(cases, "rgb24_width3");
    ASSERT_NE(file, nullptr);
    const int32_t size = int32_t(file->encoded.size());
    TBitmap bitmap;
    for (int32_t position : {size, size - 1, 1, -1}) {
        ASSERT_TRUE(bitmap.LoadFromStream(file->encoded.data(), size, 0));
        EXPECT_FALSE(bitmap.LoadFromStream(file->encoded.data(), size, position)) << position;
        EXPECT_FALSE(bitmap.HasImage());
    }
    EXPECT_FALSE(bitmap.LoadFromStream(nullptr, 10, 0));
}

// A new 5 x 2 bitmap of 24 bits: stride 15, and Lock makes a zero-filled
// block of 82 bytes with the pixel offset 52 and the pixels after it. Row
// pointers only for rows of the image; a later size the block cannot hold
// is refused, a smaller one served from the same block.
TEST_F(ImageDecoders, LockMakesTheBlockOnce)
{
    TBitmap bitmap;
    EXPECT_EQ(bitmap.GetPixelFormat(), kPixelFormat32Bit);
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetHeight(), 0);
    EXPECT_FALSE(bitmap.HasImage());
    EXPECT_EQ(bitmap.GetHandle(), nullptr);
    bitmap.SetWidth(5);
    bitmap.SetHeight(2);
    bitmap.SetPixelFormat(kPixelFormat24Bit);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* base = bitmap.Lock(1, &row, &stride);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(stride, 15);
    EXPECT_EQ(row, base + 15);
    ASSERT_EQ(bitmap.GetImageLength(), 82);
    EXPECT_EQ(base, bitmap.GetImage() + 52);
    Bytes expected(82, 0);
    expected[8] = 52;
    EXPECT_TRUE(SameBytes(bitmap.GetImage(), expected));

    EXPECT_EQ(bitmap.Lock(2, &row, nullptr), base);
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(bitmap.Lock(-1, &row, nullptr), base);
    EXPECT_EQ(row, nullptr);
    bitmap.SetHeight(1);
    EXPECT_EQ(bitmap.Lock(0, &row, nullptr), base);
    bitmap.SetHeight(3);
    EXPECT_EQ(bitmap.Lock(0, &row, &stride), nullptr);
    EXPECT_EQ(row, nullptr);
    bitmap.FreeImage();
    EXPECT_FALSE(bitmap.HasImage());
    bitmap.SetWidth(-1);
    EXPECT_EQ(bitmap.Lock(0, &row, &stride), nullptr);
    EXPECT_FALSE(bitmap.HasImage());
}

// Rows round up to whole bytes, 1- and 4-bit ones included; codes outside
// the table are 32 bits.
TEST_F(ImageDecoders, StrideOfEachFormat)
{
    const struct {
        int32_t format, width, stride;
    } cases[] = {{1, 5, 1},  {1, 8, 1},  {1, 9, 2},  {2, 5, 3},  {2, 4, 2},  {3, 5, 5},  {4, 5, 10},
                 {5, 5, 10}, {6, 5, 15}, {7, 5, 20}, {0, 5, 20}, {9, 5, 20}, {7, -1, -1}, {7, 0x7FFFFFFF, -1}};
    for (const auto& c : cases) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.format);
        bitmap.SetWidth(c.width);
        EXPECT_EQ(bitmap.GetStride(), c.stride) << c.format << " " << c.width;
    }
}

// Assign copies a TBitmap's block with its pixels at the same place and
// takes its size and format; from a bitmap without image, or from null, only
// the size.
TEST_F(ImageDecoders, AssignCopiesTheBlock)
{
    const std::vector<SOracleCase> cases = RunOracle(kBmpCases, true);
    const SOracleCase* file = Find(cases, "rgb24_width5");
    ASSERT_NE(file, nullptr);
    TBitmap source;
    ASSERT_TRUE(source.LoadFromStream(file->encoded.data(), int32_t(file->encoded.size()), 0));
    TBitmap copy;
    copy.Assign(&source);
    ASSERT_TRUE(copy.HasImage());
    EXPECT_NE(copy.GetImage(), source.GetImage());
    ASSERT_EQ(copy.GetImageLength(), source.GetImageLength());
    EXPECT_EQ(0, memcmp(copy.GetImage(), source.GetImage(), size_t(source.GetImageLength())));
    EXPECT_EQ(copy.GetPixels() - copy.GetImage(), source.GetPixels() - source.GetImage());
    EXPECT_EQ(copy.GetPixelFormat(), kPixelFormat24Bit);
    EXPECT_EQ(copy.GetWidth(), 5);
    EXPECT_EQ(copy.GetHeight(), 3);
    EXPECT_EQ(copy.GetStride(), 15);
    copy.Assign(&copy);
    EXPECT_EQ(copy.GetImageLength(), source.GetImageLength());

    // A block Lock made holds no size in its header: the source's own is taken.
    TBitmap indexed;
    indexed.SetPixelFormat(kPixelFormat8Bit);
    indexed.SetWidth(3);
    indexed.SetHeight(2);
    indexed.Lock(0, nullptr, nullptr)[5] = 9;
    copy.Assign(&indexed);
    EXPECT_EQ(copy.GetPixelFormat(), kPixelFormat8Bit);
    EXPECT_EQ(copy.GetStride(), 3);
    ASSERT_NE(copy.Lock(0, nullptr, nullptr), nullptr);
    EXPECT_EQ(copy.GetPixels()[5], 9);

    TBitmap empty;
    empty.SetWidth(4);
    empty.SetHeight(7);
    copy.Assign(&empty);
    EXPECT_FALSE(copy.HasImage());
    EXPECT_EQ(copy.GetWidth(), 4);
    EXPECT_EQ(copy.GetHeight(), 7);
    copy.Assign(nullptr);
    EXPECT_FALSE(copy.HasImage());
    EXPECT_EQ(copy.GetWidth(), 0);
    EXPECT_EQ(copy.GetHeight(), 0);
}

// A 2 x 3 loader: one image, never an animation; its bitmap is a copy with
// the whole header, 32 bits, stride 8; bitmap 1 and -1 are null, and so is
// every bitmap of an empty loader.
TEST_F(ImageDecoders, LoaderHandsOutCopies)
{
    uint32_t pixels[6] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 0x01020304, 0xFFFFFFFF};
    auto* loader = new BitmapLoader(pixels, 2, 3);
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->IsAnimation());
    EXPECT_EQ(loader->GetCount(), 1);
    TBitmap* bitmap = loader->GetBitmap(0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelFormat(), kPixelFormat32Bit);
    EXPECT_EQ(bitmap->GetWidth(), 2);
    EXPECT_EQ(bitmap->GetHeight(), 3);
    EXPECT_EQ(bitmap->GetStride(), 8);
    ASSERT_EQ(bitmap->GetImageLength(), 52 + 24);
    const uint8_t header[28] = {0, 0, 0, 0, 0, 0, 0, 0, 52, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 32, 0};
    EXPECT_EQ(0, memcmp(bitmap->GetImage(), header, sizeof header));
    EXPECT_EQ(0, memcmp(bitmap->GetPixels(), pixels, sizeof pixels));
    TBitmap* second = loader->GetBitmap(0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetImage(), bitmap->GetImage());
    EXPECT_EQ(loader->GetBitmap(1), nullptr);
    EXPECT_EQ(loader->GetBitmap(-1), nullptr);
    TBitmap_Free(second);
    TBitmap_Free(bitmap);
    delete loader;

    const BitmapLoader empty;
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetBitmap(0), nullptr);
    EXPECT_EQ(BitmapLoader(nullptr, 2, 3).GetCount(), 0);
    EXPECT_EQ(BitmapLoader(pixels, 0, 3).GetCount(), 0);
    EXPECT_EQ(BitmapLoader(pixels, 0x10000, 0x10000).GetCount(), 0);
}

// Attach takes a block built in memory, its pixels where its header says;
// a block too short for its header or its pixels, or naming no pixels, is
// freed (LeakSanitizer would see it otherwise) and leaves no image.
TEST_F(ImageDecoders, AttachChecksTheBlock)
{
    const auto block = [](int32_t length, uint32_t offset, int32_t width, int32_t height) {
        auto* bytes = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(length), __FILE__, __LINE__, true));
        if (length >= 52) {
            memcpy(bytes + 8, &offset, 4);
            memcpy(bytes + 16, &width, 4);
            memcpy(bytes + 20, &height, 4);
        }
        return bytes;
    };
    TBitmap bitmap;
    bitmap.SetPixelFormat(kPixelFormat24Bit);
    ASSERT_TRUE(bitmap.Attach(block(60 + 24, 60, 3, 2), 60 + 24));
    EXPECT_EQ(bitmap.GetPixelFormat(), kPixelFormat32Bit);
    EXPECT_EQ(bitmap.GetStride(), 12);
    EXPECT_EQ(bitmap.GetPixels(), bitmap.GetImage() + 60);
    const struct {
        int32_t length;
        uint32_t offset;
        int32_t width, height;
    } bad[] = {{40, 52, 1, 1}, {52 + 23, 52, 3, 2}, {100, 90, 3, 2}, {100, 20, 3, 2}, {100, 52, 0, 2},
               {100, 52, 3, -2}, {100, 0xFFFFFFF0, 3, 2}, {100, 52, 0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto& c : bad) {
        EXPECT_FALSE(bitmap.Attach(block(c.length, c.offset, c.width, c.height), c.length)) << c.length;
        EXPECT_FALSE(bitmap.HasImage());
    }
    EXPECT_FALSE(bitmap.Attach(nullptr, 100));
}

// A block of pixel words becomes a 32-bit bitmap and is freed; a bad one
// is freed too.
TEST_F(ImageDecoders, AdoptTakesPixelWords)
{
    auto* words = static_cast<uint8_t*>(MemoryManager_Alloc(2 * 2 * 4, __FILE__, __LINE__, false));
    for (int32_t i = 0; i < 16; ++i) words[i] = uint8_t(i * 3);
    TBitmap* bitmap = TBitmap_Adopt(words, 2, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelFormat(), kPixelFormat32Bit);
    EXPECT_EQ(bitmap->GetStride(), 8);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(bitmap->GetPixels()[i], uint8_t(i * 3));
    TBitmap_Free(bitmap);
    EXPECT_EQ(TBitmap_Adopt(static_cast<uint8_t*>(MemoryManager_Alloc(4, __FILE__, __LINE__, true)), 0, 1), nullptr);
    EXPECT_EQ(TBitmap_Adopt(nullptr, 1, 1), nullptr);
    TBitmap_Free(nullptr);
}

} // namespace
