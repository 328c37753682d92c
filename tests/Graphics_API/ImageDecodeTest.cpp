// Image decoding for upload: PNG in every colour type against Pillow's
// decode, halving by the global texture scale against a numpy model, the
// block decompressor against a Python model of its steps, and bad data.
#include "Graphics_API/Image_Decode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (GCC ships the runtime without
// its interface headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

#include "Platform/MemoryManager.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits per byte, so "0aff" gives 10 and 255. The integer division drops an odd last
// digit, an empty string gives no bytes, and a pair such as "zz" makes std::stoi throw.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// Writes the high nibble first in lower-case digits, 0x5A as "5a", the same form as Python's
// bytes.hex(). That lets the block test send its blocks to the model this way, and a mismatch
// between two images prints as readable text.
std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// One image of an oracle's answer: a line "name width height encoded
// expected-RGBA", the bytes in hexadecimal.
struct SOracleImage {
    std::string name;
    // The size of the expected pixels, not necessarily that of the encoded image: the halving
    // model prints the size after halving next to a PNG of the full size.
    int32_t width = 0;
    int32_t height = 0;
    // A PNG file from the PNG scripts, or the bare blocks from the block model, which repeats its
    // input here.
    Bytes encoded;
    // Rows from the top without padding, four bytes a pixel, so width * height * 4 bytes.
    Bytes rgba;
};

// Splits at white space, so a name must be a single word; the halving model turns the blanks of
// its input line into underscores for this. Reading stops without an error at the first record
// that does not fit, which is why callers compare the number of images with the number they asked
// for.
std::vector<SOracleImage> ParseImages(const std::string& out)
{
    std::vector<SOracleImage> images;
    std::istringstream lines(out);
    std::string name, encoded, rgba;
    int32_t width, height;
    while (lines >> name >> width >> height >> encoded >> rgba)
        images.push_back({name, width, height, FromHex(encoded), FromHex(rgba)});
    return images;
}

// The consoles record what the decoders log; the holder and the scale are
// back at rest after every test.
class ImageDecode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both pointers go to one recorder, so m_debug.text holds the debug and error output
        // together in the order it was written.
        DebugConsole = &m_debug;
        ErrorConsole = &m_debug;
    }
    void TearDown() override
    {
        // Runs even when an ASSERT left the test early. An image still held would otherwise be the
        // answer to the next test's Image_DecodePNG, whatever data that test passes.
        Image_FreeDecoded();
        // The scale is a global that some tests raise, up to 8; left raised, it would halve the
        // scalable images of later tests.
        TextureGlobalScale = 1;
    }

    // Declared ahead of m_debug, so it is built before SetUp redirects the consoles and destroyed
    // after the recorder.
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
};

// Pillow writes what it can (1- and 8-bit grey, grey-alpha, palettes with
// and without transparency, 8-bit RGB and RGBA, 16-bit grey); a small
// writer of the format's own layout makes the rest (2- and 4-bit grey,
// 16-bit RGB and RGBA, interlaced images), which Pillow then reads. The
// expected pixels are always Pillow's decode: its RGBA conversion, and for
// 16-bit grey the high byte of each sample.
const char* const kPngCases = R"PY(
import io, struct, zlib
import numpy as np
from PIL import Image

rng = np.random.default_rng(11)

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

def rows(samples, depth):
    out = []
    for row in samples:
        flat = row.reshape(-1)
        if depth == 16:
            out.append(flat.astype('>u2').tobytes())
        elif depth == 8:
            out.append(flat.astype(np.uint8).tobytes())
        else:
            bits = np.unpackbits(flat.astype(np.uint8)[:, None], axis=1)[:, 8 - depth:]
            out.append(np.packbits(bits.reshape(-1)).tobytes())
    return out

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]

def write_png(samples, colour_type, depth, interlace=False):
    height, width = samples.shape[:2]
    passes = [samples[y::dy, x::dx] for (x, y, dx, dy) in ADAM7] if interlace else [samples]
    raw = b''.join(b'\0' + r for p in passes if p.shape[0] and p.shape[1] for r in rows(p, depth))
    header = struct.pack('>IIBBBBB', width, height, depth, colour_type, 0, 0, 1 if interlace else 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw)) +
            chunk(b'IEND', b''))

def pillow_png(image, **options):
    out = io.BytesIO()
    image.save(out, 'PNG', **options)
    return out.getvalue()

def expected(png):
    image = Image.open(io.BytesIO(png))
    if image.mode.startswith('I'):
        grey = (np.array(image).astype(np.uint32) >> 8).astype(np.uint8)
        return np.dstack([grey, grey, grey, np.full_like(grey, 255)]).tobytes()
    return image.convert('RGBA').tobytes()

def noise(h, w, c, top):
    return rng.integers(0, top + 1, size=(h, w, c)) if c else rng.integers(0, top + 1, size=(h, w))

W, H = 13, 7
cases = []
grey8 = noise(H, W, 0, 255).astype(np.uint8)
grey8[0, :3] = 77
cases.append(('grey1', pillow_png(Image.fromarray(noise(H, W, 0, 1).astype(bool)))))
cases.append(('grey2', write_png(noise(H, W, 0, 3), 0, 2)))
cases.append(('grey4', write_png(noise(H, W, 0, 15), 0, 4)))
cases.append(('grey8', pillow_png(Image.fromarray(grey8, 'L'))))
cases.append(('grey8_transparency', pillow_png(Image.fromarray(grey8, 'L'), transparency=77)))
cases.append(('grey16', pillow_png(Image.fromarray(noise(H, W, 0, 65535).astype(np.uint16), 'I;16'))))
cases.append(('grey_alpha8', pillow_png(Image.fromarray(noise(H, W, 2, 255).astype(np.uint8), 'LA'))))
palette = Image.fromarray(noise(H, W, 0, 5).astype(np.uint8), 'P')
palette.putpalette([10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200, 255, 255, 255, 9, 99, 199])
cases.append(('palette', pillow_png(palette)))
cases.append(('palette_transparency', pillow_png(palette, transparency=bytes([0, 128, 255, 64]))))
cases.append(('palette_4bit', pillow_png(palette, bits=4)))
rgb8 = noise(H, W, 3, 255).astype(np.uint8)
rgb8[1, 1] = (1, 2, 3)
cases.append(('rgb8', pillow_png(Image.fromarray(rgb8, 'RGB'))))
cases.append(('rgb8_transparency', pillow_png(Image.fromarray(rgb8, 'RGB'), transparency=(1, 2, 3))))
cases.append(('rgb16', write_png(noise(H, W, 3, 65535), 2, 16)))
cases.append(('rgba8', pillow_png(Image.fromarray(noise(H, W, 4, 255).astype(np.uint8), 'RGBA'))))
cases.append(('rgba16', write_png(noise(H, W, 4, 65535), 6, 16)))
cases.append(('interlaced_rgba8', write_png(noise(H, W, 4, 255), 6, 8, interlace=True)))
cases.append(('interlaced_grey4', write_png(noise(H, W, 0, 15), 0, 4, interlace=True)))
for name, png in cases:
    print(name, W, H, png.hex(), expected(png).hex())
)PY";

// The images are 13 x 7, so the widths do not fill whole bytes at low depths: a row of 1-bit grey
// takes 2 bytes, the last 3 bits being padding. Each case is decoded at full size, compared byte
// for byte, then probed for its size through Image_ReadPNGInfo.
TEST_F(ImageDecode, EveryColourTypeDecodesToPillowsRGBA)
{
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kPngCases, "", &out)) << out;
    const std::vector<SOracleImage> images = ParseImages(out);
    // A script that printed less, or a record that did not parse, would otherwise let the loop
    // pass over fewer cases unnoticed.
    ASSERT_EQ(images.size(), 17u) << out;
    for (const SOracleImage& image : images) {
        SCOPED_TRACE(image.name);
        int32_t width = 0, height = 0;
        const uint8_t* pixels =
            Image_DecodePNG(image.encoded.data(), int32_t(image.encoded.size()), &width, &height, false);
        ASSERT_NE(pixels, nullptr) << m_debug.text;
        EXPECT_EQ(width, image.width);
        EXPECT_EQ(height, image.height);
        // The length comes from the expected pixels, 13 * 7 * 4 = 364 bytes.
        EXPECT_EQ(ToHex(Bytes(pixels, pixels + image.rgba.size())), ToHex(image.rgba));
        int32_t probedWidth = 0, probedHeight = 0;
        EXPECT_TRUE(Image_ReadPNGInfo(image.encoded.data(), int32_t(image.encoded.size()), &probedWidth,
                                      &probedHeight));
        EXPECT_EQ(probedWidth, image.width);
        EXPECT_EQ(probedHeight, image.height);
        // Needed in each round: while an image is held, the next decode returns it again, and the
        // second case would be compared with the first case's pixels.
        Image_FreeDecoded();
    }
    // Sound images must leave no line in the log, neither from the decoder nor from the size
    // probe.
    EXPECT_EQ(m_debug.text, "");
}

// What a banded decode gave: the size it announced, its bands' first rows
// and row counts, and the rows put together.
struct SBands {
    // The size stays at -1 until the sink's size callback has run.
    int32_t width = -1;
    int32_t height = -1;
    // Set before the decode to make the size callback answer false, which ends the decode before a
    // band is delivered.
    bool refuse = false;
    // Pairs of first row and row count, in the order of arrival.
    std::vector<std::pair<int32_t, int32_t>> bands;
    Bytes pixels;
};

// Runs one banded decode and collects what it delivers. The two lambdas capture nothing and find
// their SBands through the context pointer. Bands and pixels are appended, so each call needs a
// fresh SBands; the result is that of Image_DecodePNGInBands.
bool DecodeInBands(const Bytes& data, bool scalable, uint64_t bandBytes, SBands* out)
{
    const SImageBandSink sink{
        [](int32_t width, int32_t height, void* context) {
            auto* bands = static_cast<SBands*>(context);
            bands->width = width;
            bands->height = height;
            // The return value is the sink's consent to the size; false refuses the image.
            return !bands->refuse;
        },
        [](const uint8_t* pixels, int32_t firstRow, int32_t rows, void* context) {
            auto* bands = static_cast<SBands*>(context);
            bands->bands.emplace_back(firstRow, rows);
            // The length of a row comes from the width stored by the size callback, so the size
            // has to be announced before the first band. Rows are appended without looking at
            // firstRow; the order is checked separately through the recorded pairs.
            bands->pixels.insert(bands->pixels.end(), pixels, pixels + size_t(rows) * size_t(bands->width) * 4);
        },
        out};
    return Image_DecodePNGInBands(data.data(), int32_t(data.size()), scalable, sink, bandBytes);
}

// Bands of two rows put together are Pillow's decode; an interlaced image
// comes whole, as one band. Nothing is held afterwards.
TEST_F(ImageDecode, BandsPutTogetherAreTheWholeDecode)
{
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kPngCases, "", &out)) << out;
    const std::vector<SOracleImage> images = ParseImages(out);
    ASSERT_EQ(images.size(), 17u) << out;
    for (const SOracleImage& image : images) {
        SCOPED_TRACE(image.name);
        SBands bands;
        // Two rows of 13 pixels are 104 bytes, so the seven rows come as 2, 2, 2 and 1. The image
        // may be scaled here, but the global scale is 1 and the size stays.
        ASSERT_TRUE(DecodeInBands(image.encoded, true, uint64_t(image.width) * 4 * 2, &bands)) << m_debug.text;
        EXPECT_EQ(bands.width, image.width);
        EXPECT_EQ(bands.height, image.height);
        EXPECT_EQ(ToHex(bands.pixels), ToHex(image.rgba));
        // rfind with position 0 can match at the start alone, which makes this a test for the
        // name's prefix; it holds for the last two cases of the script.
        const bool interlaced = image.name.rfind("interlaced", 0) == 0;
        const std::vector<std::pair<int32_t, int32_t>> expected =
            interlaced ? std::vector<std::pair<int32_t, int32_t>>{{0, 7}}
                       : std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {2, 2}, {4, 2}, {6, 1}};
        EXPECT_EQ(bands.bands, expected);
        // A band smaller than a row still gives a row at a time.
        SBands rows;
        // One byte is far below the 52 bytes of a row, so the seven rows come singly, while an
        // interlaced image still arrives in one piece.
        ASSERT_TRUE(DecodeInBands(image.encoded, true, 1, &rows));
        EXPECT_EQ(ToHex(rows.pixels), ToHex(image.rgba));
        EXPECT_EQ(rows.bands.size(), interlaced ? 1u : 7u);
        int32_t width = 0, height = 0;
        EXPECT_NE(Image_DecodePNG(image.encoded.data(), int32_t(image.encoded.size()), &width, &height, false),
                  nullptr) << "nothing left held";
        EXPECT_EQ(width, image.width);
        Image_FreeDecoded();
    }
    EXPECT_EQ(m_debug.text, "");
}

// A scale that halves the image decodes it whole first: one band, the
// halved image; a size the sink refuses ends the decode quietly.
TEST_F(ImageDecode, BandsOfAScaledOrRefusedImage)
{
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kPngCases, "", &out)) << out;
    const std::vector<SOracleImage> images = ParseImages(out);
    ASSERT_FALSE(images.empty());
    // The script's last case, the interlaced 4-bit grey image of 13 x 7 pixels.
    const Bytes& png = images.back().encoded;
    // With scale 2 the 13 x 7 image is halved once, rounding down to 6 x 3.
    TextureGlobalScale = 2;
    int32_t width = 0, height = 0;
    const uint8_t* halved = Image_DecodePNG(png.data(), int32_t(png.size()), &width, &height, true);
    ASSERT_NE(halved, nullptr);
    // Copied before the release below, because the pixels belong to the decoder's holder and not
    // to the caller.
    const Bytes expected(halved, halved + size_t(width) * size_t(height) * 4);
    Image_FreeDecoded();
    SBands bands;
    // The 8 bytes asked for are less than one halved row of 24, yet the image has to arrive as the
    // single band of rows 0 to 2.
    ASSERT_TRUE(DecodeInBands(png, true, 8, &bands));
    EXPECT_EQ(bands.width, width);
    EXPECT_EQ(bands.height, height);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, height}}), bands.bands);
    EXPECT_EQ(ToHex(bands.pixels), ToHex(expected));
    SBands unscaled;
    // The scale is still 2 here, so the full width shows that the scalable argument alone keeps
    // the size.
    ASSERT_TRUE(DecodeInBands(png, false, 8, &unscaled)) << "a page that keeps its size is not halved";
    EXPECT_EQ(unscaled.width, images.back().width);
    TextureGlobalScale = 1;

    // The first image is not interlaced and the last one is, so the refusal is tried both where
    // rows come in bands and where the image is decoded whole.
    for (const SOracleImage& image : {images.front(), images.back()}) {
        SCOPED_TRACE(image.name);
        SBands refused;
        refused.refuse = true;
        EXPECT_FALSE(DecodeInBands(image.encoded, true, 64, &refused));
        // After a refusal the band callback must not have run at all.
        EXPECT_TRUE(refused.bands.empty());
    }
    // A refusal is the caller's choice and not a PNG error, so it leaves nothing in the log.
    EXPECT_EQ(m_debug.text, "");
}

// Each case: the global scale, the image's size, and the input line of the
// model, which halves with the same fixed-point steps while the image is
// wider than 1 and at least 2 high.
const char* const kHalvingModel = R"PY(
import io, sys
import numpy as np
from PIL import Image

def halve(image, dw, dh):
    sh, sw = image.shape[:2]
    rows = (np.arange(dh) * ((sh << 16) // dh)) >> 16
    cols = (np.arange(dw) * ((sw << 16) // dw)) >> 16
    s = image.astype(np.uint32)
    total = s[rows][:, cols] + s[rows][:, cols + 1] + s[rows + 1][:, cols] + s[rows + 1][:, cols + 1]
    return (total >> 2).astype(np.uint8)

rng = np.random.default_rng(5)
for line in open(sys.argv[1]).read().split('\n'):
    if not line:
        continue
    scale, w, h = map(int, line.split())
    image = rng.integers(0, 256, size=(h, w, 4)).astype(np.uint8)
    out = io.BytesIO()
    Image.fromarray(image, 'RGBA').save(out, 'PNG')
    s = scale
    while s > 1 and image.shape[1] > 1 and image.shape[0] >= 2:
        image = halve(image, image.shape[1] // 2, image.shape[0] // 2)
        if s <= 3:
            break
        s //= 2
    print(line.replace(' ', '_'), image.shape[1], image.shape[0], out.getvalue().hex(), image.tobytes().hex())
)PY";

// The model makes a random image per case, writes it as a PNG and halves its own copy; the decoder
// gets the PNG and must reach the same bytes. Each target pixel is the sum of a 2 x 2 group
// shifted right by 2, so averages round down: 1, 2, 2 and 2 give 1.
TEST_F(ImageDecode, GlobalScaleHalvesScalableImagesAsFarAsTheyAllow)
{
    struct SCase {
        int32_t scale, width, height, halvedWidth, halvedHeight;
    };
    // Scale 4 halves twice, 256 x 64 to 128 x 32 to 64 x 16, and scale 3 just once. Scale 8 stops
    // early: 6 x 5 becomes 3 x 2, then 1 x 1, which cannot be halved further. A picture 1 wide
    // keeps its height too. From 9 to 4 columns the step is 2.25, so the groups start at columns
    // 0, 2, 4 and 6 and the last column is not read.
    const SCase cases[] = {
        {4, 256, 64, 64, 16}, {2, 1, 64, 1, 64}, {3, 256, 64, 128, 32}, {8, 6, 5, 1, 1}, {2, 9, 7, 4, 3},
    };
    std::string input;
    // One line per case in the order scale, width, height; the model answers in the same order, so
    // images[i] belongs to cases[i].
    for (const SCase& c : cases)
        input += std::to_string(c.scale) + " " + std::to_string(c.width) + " " + std::to_string(c.height) + "\n";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kHalvingModel, input, &out)) << out;
    const std::vector<SOracleImage> images = ParseImages(out);
    ASSERT_EQ(images.size(), std::size(cases)) << out;
    for (size_t i = 0; i < images.size(); ++i) {
        const SCase& c = cases[i];
        const SOracleImage& image = images[i];
        SCOPED_TRACE(image.name);
        // Set before the decode, which applies the scale while it produces the pixels.
        TextureGlobalScale = c.scale;
        int32_t width = 0, height = 0;
        const uint8_t* pixels =
            Image_DecodePNG(image.encoded.data(), int32_t(image.encoded.size()), &width, &height, true);
        ASSERT_NE(pixels, nullptr) << m_debug.text;
        EXPECT_EQ(width, c.halvedWidth);
        EXPECT_EQ(height, c.halvedHeight);
        // The model's own size is held against the table as well, so that the script and the table
        // cannot drift apart.
        EXPECT_EQ(image.width, c.halvedWidth);
        EXPECT_EQ(ToHex(Bytes(pixels, pixels + image.rgba.size())), ToHex(image.rgba));
        // Without this the full-size decode below would get the halved image back from the holder.
        Image_FreeDecoded();

        // Not scalable: full size whatever the scale.
        pixels = Image_DecodePNG(image.encoded.data(), int32_t(image.encoded.size()), &width, &height, false);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        Image_FreeDecoded();
    }
}

// Image_DecodePNG keeps its result until Image_FreeDecoded, and this test fixes that contract: a
// held image wins over new data, a release may be repeated, and after it new data is decoded
// again.
TEST_F(ImageDecode, HolderAnswersItsImageUntilFreed)
{
    std::string out;
    // With scale 1 the model's halving loop does not start, so these are plain random images of 3
    // x 2 and 5 x 4 pixels.
    ASSERT_TRUE(Oracle_RunPython(kHalvingModel, "1 3 2\n1 5 4\n", &out)) << out;
    const std::vector<SOracleImage> images = ParseImages(out);
    ASSERT_EQ(images.size(), 2u) << out;
    int32_t width = 0, height = 0;
    const uint8_t* first =
        Image_DecodePNG(images[0].encoded.data(), int32_t(images[0].encoded.size()), &width, &height, false);
    ASSERT_NE(first, nullptr);
    // The second decode does not look at its data: the held image again.
    const uint8_t* again =
        Image_DecodePNG(images[1].encoded.data(), int32_t(images[1].encoded.size()), &width, &height, false);
    EXPECT_EQ(again, first);
    // The size reported is that of the held 3 x 2 image, although the data passed was the 5 x 4
    // one.
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    Image_FreeDecoded();
    Image_FreeDecoded();  // nothing held: nothing happens
    const uint8_t* second =
        Image_DecodePNG(images[1].encoded.data(), int32_t(images[1].encoded.size()), &width, &height, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(ToHex(Bytes(second, second + images[1].rgba.size())), ToHex(images[1].rgba));
}

// ======================================================= block compression

// The decompressor's steps written out in Python: twiddled block order, the
// two colours with their widening, bilinear interpolation around the block
// centres, the modulation modes and the final blend. Input lines: "name
// bpp width height blocks-hex"; output: the picture's RGBA.
const char* const kBlockModel = R"PY(
import struct, sys

WEIGHTS = [0, 3, 5, 8]

def twiddle(across, down, x, y):
    # Interleave x and y bit by bit (y lower) up to the smaller side.
    pairs = (min(across, down) - 1).bit_length()
    index = 0
    for bit in range(pairs):
        index |= ((y >> bit) & 1) << (2 * bit)
        index |= ((x >> bit) & 1) << (2 * bit + 1)
    larger = x if across >= down else y
    return index + ((larger >> pairs) << (2 * pairs))

def field(word, high, low):
    return (word >> low) & ((1 << (high - low + 1)) - 1)

def widen(value, bits, to):
    # Repeat the value's top bits below it.
    out = value << (to - bits)
    return out | (out >> bits)

def colour_a(w):
    if w & 0x8000:
        return [field(w, 14, 10), field(w, 9, 5), widen(field(w, 4, 1), 4, 5), 15]
    return [widen(field(w, 11, 8), 4, 5), widen(field(w, 7, 4), 4, 5), widen(field(w, 3, 1), 3, 5),
            field(w, 14, 12) << 1]

def colour_b(w):
    if w & 0x80000000:
        return [field(w, 30, 26), field(w, 25, 21), field(w, 20, 16), 15]
    return [widen(field(w, 27, 24), 4, 5), widen(field(w, 23, 20), 4, 5), widen(field(w, 19, 16), 4, 5),
            field(w, 30, 28) << 1]

def decode(bpp, width, height, data):
    bw = 8 if bpp == 2 else 4
    across, down = max(width // bw, 2), max(height // 4, 2)
    gw, gh = across * bw, down * 4

    def block(bx, by):
        i = twiddle(across, down, bx % across, by % down) * 8
        return struct.unpack_from('<II', data, i)

    def stored(x, y):
        x, y = x % gw, y % gh
        mod, col = block(x // bw, y // 4)
        px, py = x % bw, y % 4
        if bpp == 4:
            v = (mod >> (2 * (py * 4 + px))) & 3
            if col & 1:
                return [0, 4, 4, 8][v], v == 2
            return WEIGHTS[v], False
        if not col & 1:
            return (8 if (mod >> (py * 8 + px)) & 1 else 0), False
        if (px + py) % 2:
            return None, False
        n = py * 4 + px // 2
        v = (mod >> (2 * n)) & 3
        if n in (0, 10):
            v = 3 if v & 2 else 0
        return WEIGHTS[v], False

    def weight(x, y):
        w, punch = stored(x, y)
        if w is not None:
            return w, punch
        mod = block((x % gw) // bw, (y % gh) // 4)[0]
        left, right = stored(x - 1, y)[0], stored(x + 1, y)[0]
        up, low = stored(x, y - 1)[0], stored(x, y + 1)[0]
        if not mod & 1:
            return (left + right + up + low + 2) // 4, False
        if not mod & (1 << 20):
            return (left + right + 1) // 2, False
        return (up + low + 1) // 2, False

    out = bytearray()
    for y in range(height):
        for x in range(width):
            u, v = (x - bw // 2) % gw, (y - 2) % gh
            bx, by, fx, fy = u // bw, v // 4, u % bw, v % 4
            corners = [block(bx, by)[1], block(bx + 1, by)[1], block(bx, by + 1)[1], block(bx + 1, by + 1)[1]]
            shares = [(bw - fx) * (4 - fy), fx * (4 - fy), (bw - fx) * fy, fx * fy]
            frac = 4 if bpp == 4 else 5
            def blend(colour, channel, bits):
                total = sum(s * colour(c)[channel] for s, c in zip(shares, corners))
                return (total >> (bits + frac - 8)) + (total >> (2 * bits + frac - 8))
            a = [blend(colour_a, c, 4 if c == 3 else 5) for c in range(4)]
            b = [blend(colour_b, c, 4 if c == 3 else 5) for c in range(4)]
            w, punch = weight(x, y)
            pixel = [(a[c] * 8 + (b[c] - a[c]) * w) >> 3 for c in range(4)]
            if punch:
                pixel[3] = 0
            out += bytes(pixel)
    return bytes(out)

for line in open(sys.argv[1]).read().split('\n'):
    if line:
        name, bpp, width, height, blocks = line.split()
        print(name, width, height, blocks, decode(int(bpp), int(width), int(height), bytes.fromhex(blocks)).hex())
)PY";

// Blocks of a fixed pseudo-random pattern with the mode bit (bit 0 of each
// colour word) forced; the 2 bpp interpolated picture also walks its blocks
// through the three interpolation choices of modulation bits 0 and 20.
struct SBlockCase {
    // Sent through the model as one word of a blank-separated line, so it must not contain blanks.
    const char* name;
    int32_t bitsPerPixel;
    int32_t width, height;
    // At 4 bpp a set bit selects the weights 0, 4, 4, 8, where modulation value 2 also makes the
    // pixel's alpha zero. At 2 bpp a set bit stores a weight for every other pixel and
    // interpolates those between.
    bool modeSet;
};

// Fills the blocks from a linear congruential generator, so the same seed gives the same picture
// in each run. Afterwards just the bits that select a mode are overwritten; the colours and the
// other modulation bits stay as generated.
Bytes LayBlocks(const SBlockCase& c, uint32_t seed)
{
    // Asked of the decompressor's own size function, because the stored grid is at least 2 x 2
    // blocks and can be larger than the picture.
    const uint64_t bytes = PVRTC_DataSize(c.bitsPerPixel == 2, c.width, c.height);
    Bytes data(bytes);
    uint32_t state = seed;
    for (uint8_t& b : data) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte of the state: with arithmetic modulo 2^32 the low bits of such a
        // generator repeat after short periods.
        b = uint8_t(state >> 24);
    }
    for (uint64_t block = 0; block < bytes / 8; ++block) {
        // A block is eight bytes, two little-endian words: modulation first, then colour. Byte 4
        // therefore holds the colour word's lowest bits, bit 0 being the mode.
        uint8_t* colour = &data[block * 8 + 4];
        colour[0] = uint8_t(c.modeSet ? colour[0] | 1 : colour[0] & ~1);
        if (c.bitsPerPixel == 2 && c.modeSet) {
            uint8_t* modulation = &data[block * 8];
            // Bit 0 clear averages all four neighbours. Bit 0 set leaves the choice to bit 20:
            // clear for left and right, set for up and down.
            const uint32_t choice = uint32_t(block % 3);  // all four, across, down
            modulation[0] = uint8_t(choice == 0 ? modulation[0] & ~1 : modulation[0] | 1);
            // Bit 20 of the little-endian word is bit 4 of byte 2, hence the mask 0x10.
            modulation[2] = uint8_t(choice == 2 ? modulation[2] | 0x10 : modulation[2] & ~0x10);
        }
    }
    return data;
}

// The same blocks go to the Python model as hexadecimal text and to PVRTC_Decompress as bytes, and
// both pictures must be identical in every channel.
TEST(BlockDecompress, EveryModeDecodesAsTheModelSays)
{
    // The grids cover wide, tall and square block orders as well as the 2 x 2 minimum. For the 64
    // x 8 picture at 2 bpp there are 8 x 2 blocks; block x 5, y 1 interleaves one bit of each
    // coordinate to 3, then adds the remaining x bits, 2 << 2, and is stored at index 11.
    const SBlockCase cases[] = {
        {"four_bpp", 4, 16, 8, false},          {"punch_through", 4, 8, 16, true},
        {"two_bpp", 2, 32, 8, false},           {"two_bpp_interpolated", 2, 32, 16, true},
        {"two_bpp_interpolated_wide", 2, 64, 8, true}, {"smallest_four_bpp", 4, 4, 4, false},
        {"smallest_two_bpp", 2, 8, 4, true},
    };
    std::string input;
    std::vector<Bytes> blocks;
    for (const SBlockCase& c : cases) {
        // The seed depends on the number of blocks laid so far, 3, 7922, 15841 and so on, so each
        // case gets a pattern of its own.
        blocks.push_back(LayBlocks(c, uint32_t(blocks.size() * 7919 + 3)));
        input += std::string(c.name) + " " + std::to_string(c.bitsPerPixel) + " " + std::to_string(c.width) + " " +
                 std::to_string(c.height) + " " + ToHex(blocks.back()) + "\n";
    }
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kBlockModel, input, &out)) << out;
    const std::vector<SOracleImage> images = ParseImages(out);
    ASSERT_EQ(images.size(), std::size(cases)) << out;
    for (size_t i = 0; i < images.size(); ++i) {
        const SBlockCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // Sized for the picture, not for the stored grid: the 4 x 4 case has room for 64 bytes
        // although its blocks cover 8 x 8 pixels. The filler keeps pixels that were not written
        // from passing as zeros.
        Bytes pixels(size_t(c.width) * size_t(c.height) * 4, 0xEE);
        ASSERT_TRUE(PVRTC_Decompress(blocks[i].data(), blocks[i].size(), c.bitsPerPixel == 2, c.width, c.height,
                                     pixels.data()));
        EXPECT_EQ(ToHex(pixels), ToHex(images[i].rgba));
    }
}

TEST(BlockDecompress, SmallPicturesTakeTwoByTwoBlocks)
{
    // A 4 x 4 picture at 4 bpp is one block wide but stored as 2 x 2: 32
    // bytes, and one byte fewer is refused without writing anything.
    EXPECT_EQ(PVRTC_DataSize(false, 4, 4), 32u);
    // At 2 bpp a block is 8 pixels wide, so this picture is narrower than one block; the minimum
    // of two blocks each way still gives 4 * 8 bytes.
    EXPECT_EQ(PVRTC_DataSize(true, 4, 4), 32u);
    // 16 x 4 blocks at 4 bpp; the next line has 8 x 4, because its blocks are twice as wide.
    EXPECT_EQ(PVRTC_DataSize(false, 64, 16), 64u * 8);
    EXPECT_EQ(PVRTC_DataSize(true, 64, 16), 32u * 8);
    // A size of 0 stands for dimensions that are not accepted, here an empty side and then one
    // just past the limit.
    EXPECT_EQ(PVRTC_DataSize(false, 0, 4), 0u);
    EXPECT_EQ(PVRTC_DataSize(false, kImageMaxTextureSize + 1, 4), 0u);
    Bytes data(32, 0);
    Bytes pixels(64, 0xEE);
    EXPECT_FALSE(PVRTC_Decompress(data.data(), 31, false, 4, 4, pixels.data()));
    EXPECT_EQ(pixels, Bytes(64, 0xEE));
    EXPECT_TRUE(PVRTC_Decompress(data.data(), 32, false, 4, 4, pixels.data()));
}

// ================================================================ bad data

// A valid 24 x 20 RGBA PNG, written by zlib and struct.
const char* const kSmallPng = R"PY(
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
raw = b''.join(b'\0' + bytes((x * 9 + y * 5 + c) & 255 for x in range(24) for c in range(4)) for y in range(20))
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 24, 20, 8, 6, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
print(png.hex())
)PY";

// Uses EXPECT because gtest's ASSERT macros cannot return from a function that has a result. The
// caller goes on after a failure and checks the length itself.
Bytes SmallPng()
{
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(kSmallPng, "", &out)) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The line end is removed above because a trailing "\r\n" would count as one more pair, which
    // std::stoi cannot convert.
    return FromHex(out);
}

// The same PNG with its header's size replaced (and the header's CRC made
// right again): the body no longer matches it.
Bytes WithSize(Bytes png, uint32_t width, uint32_t height)
{
    // The width starts at byte 16 and the height at 20: eight bytes of signature, four of chunk
    // length and four of chunk type come first. Both are big-endian, so 40000 is written as 00 00
    // 9C 40.
    for (int32_t i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // The CRC-32 that PNG uses covers the chunk's type and data but not its length: bytes 12 to
    // 28, which are 4 + 13. Without a matching CRC the header would be rejected for that, and the
    // new size would not be what is tested.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        // 0u - (crc & 1) is a mask of all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int32_t k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc = ~crc;
    for (int32_t i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

// The largest single block allocated while watching, where the sanitizer
// lets the test see every allocation.
std::atomic<bool> s_watching{false};
// Atomic because the hook can be called from whichever thread allocates.
std::atomic<size_t> s_largest{0};

#if defined(__SANITIZE_ADDRESS__)
// Runs inside the allocator, so it works on the two atomics and must not allocate anything itself.
void NoteAllocation(const volatile void*, size_t size)
{
    if (!s_watching.load(std::memory_order_relaxed)) return;
    size_t seen = s_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
    // has recorded one at least as large.
    while (size > seen && !s_largest.compare_exchange_weak(seen, size)) {
    }
}
// The installer takes a pair of hooks; a release does not change the largest block seen.
void NoteFree(const volatile void*) {}
#endif

// Starts a new measurement and tells whether there will be one. The caller ends it by clearing
// s_watching, and reads s_largest just when this returned true.
bool WatchAllocations()
{
#if defined(__SANITIZE_ADDRESS__)
    // A function static, so the hooks are installed once per process and later calls just reset
    // the measurement.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree) != 0;
    // Cleared before watching starts, or the maximum of the previous case would count for this
    // one.
    s_largest = 0;
    s_watching = installed;
    return installed;
#else
    // Without the sanitizer there is no hook, and the callers leave out their size checks.
    return false;
#endif
}

// Each kind of bad data goes through the whole decode, the banded decode and the size probe. The
// first two must fail with the same log lines and without a large allocation; the probe may still
// succeed where the header alone is intact.
TEST_F(ImageDecode, BadPNGDataLogsAndGivesNoImage)
{
    const Bytes good = SmallPng();
    // Guards the edits below, which reach 20 bytes back from the end and rewrite the header in
    // place.
    ASSERT_GT(good.size(), 100u);
    Bytes badCrc = good;
    // The file ends with the four CRC bytes of the image data and the 12-byte end chunk, so 20
    // bytes back lies just inside the data that CRC covers.
    badCrc[good.size() - 20] ^= 0x40;  // inside the image data
    Bytes unknown = good;
    unknown[0] = 'R';
    struct SCase {
        const char* name;
        Bytes data;
        // A wrong signature logs a line of its own ahead of the general error.
        bool signatureWrong;
        // Whether Image_ReadPNGInfo still answers; it needs the header but no intact image data,
        // so the truncated file and the bad data CRC pass.
        bool headerReads;
    };
    // The two oversized headers differ in where they fail: 40000 a side is already refused by the
    // probe, while 16000 a side is accepted there and fails in the decode, for want of image data.
    const SCase cases[] = {
        {"truncated", Bytes(good.begin(), good.begin() + long(good.size() / 2)), false, true},
        {"bad_crc", badCrc, false, true},
        {"huge_header_short_body", WithSize(good, 40000, 40000), false, false},
        {"large_header_short_body", WithSize(good, 16000, 16000), false, true},
        {"unknown_magic", unknown, true, false},
        {"shorter_than_signature", Bytes(good.begin(), good.begin() + 5), true, false},
        {"empty", Bytes(), true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_debug.text.clear();
        const bool watched = WatchAllocations();
        // The value 7 marks the variables as untouched. A failed decode has to replace it with -1,
        // while a failed probe has to leave it alone.
        int32_t width = 7, height = 7;
        const uint8_t* pixels = Image_DecodePNG(c.data.data(), int32_t(c.data.size()), &width, &height, true);
        // Switched off right after the call, so that strings built by the checks below are not
        // measured.
        s_watching = false;
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(width, -1);
        EXPECT_EQ(height, -1);
        EXPECT_EQ(m_debug.text, std::string(c.signatureWrong ? "Not a PNG\n" : "") + "ReadPNG :: a PNG error occured\n");
        if (watched) {
            // The limit is 1 MiB. A 16000 x 16000 RGBA image would take 1,024,000,000 bytes, so a
            // buffer sized from the header alone would show here.
            EXPECT_LT(s_largest.load(), size_t(1) << 20) << "allocated past what the data can hold";
        }

        m_debug.text.clear();
        SBands bands;
        // Measured anew, because the banded decode has a path of its own and must keep to the same
        // limit.
        const bool watchedBands = WatchAllocations();
        EXPECT_FALSE(DecodeInBands(c.data, true, 64, &bands));
        s_watching = false;
        EXPECT_EQ(m_debug.text, std::string(c.signatureWrong ? "Not a PNG\n" : "") + "ReadPNG :: a PNG error occured\n");
        if (watchedBands) {
            EXPECT_LT(s_largest.load(), size_t(1) << 20) << "a band decode allocated past what the data can hold";
        }

        m_debug.text.clear();
        // Set back to 7, since the failed decode above left both at -1.
        width = height = 7;
        EXPECT_EQ(Image_ReadPNGInfo(c.data.data(), int32_t(c.data.size()), &width, &height), c.headerReads);
        if (!c.headerReads) {
            EXPECT_EQ(width, 7);
            EXPECT_EQ(height, 7);
            EXPECT_EQ(m_debug.text,
                      std::string(c.signatureWrong ? "Not a PNG\n" : "") + "getTextureInfo :: a PNG error occured\n");
        }
    }
    // Nothing is held after a failure: a good image decodes next.
    int32_t width = 0, height = 0;
    // If a failed decode had left something in the holder, that would come back here; the width of
    // 24 shows it is the good image.
    EXPECT_NE(Image_DecodePNG(good.data(), int32_t(good.size()), &width, &height, false), nullptr);
    EXPECT_EQ(width, 24);
}

// A PVR container: the 52-byte legacy header and its blocks.
Bytes PvrFile(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const Bytes& blocks, uint32_t headerSize = 52)
{
    Bytes file(52, 0);
    // Little-endian words in file order, with height before width. headerSize is just the value
    // written into the first word: the header stays 52 bytes long, so a case can claim a size that
    // is not true.
    const uint32_t words[] = {headerSize, height, width, 0, 0, uint32_t(blocks.size()), bitsPerPixel};
    for (size_t w = 0; w < std::size(words); ++w)
        for (int32_t i = 0; i < 4; ++i) file[w * 4 + size_t(i)] = uint8_t(words[w] >> (8 * i));
    // Written after the words, at the place where Image_IsPVR looks for it.
    memcpy(&file[kPVRTagOffset], "PVR!", 4);
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

// Each file carries the tag and is then wrong in its sizes. The decoder has to compare what the
// header claims with the length it was given before it touches the blocks.
TEST_F(ImageDecode, BadBlockCompressedDataFailsWithoutReading)
{
    const Bytes blocks(128, 0x5A);  // 16 blocks: 16 x 16 at 4 bpp, 32 x 16 at 2 bpp
    struct SCase {
        const char* name;
        Bytes file;
    };
    // 32 x 32 at 4 bpp needs 64 blocks, 512 bytes, and 64 x 16 at 2 bpp needs 256, but 128 are
    // there. A header of 181 bytes is one more than the whole file. In 32 bits 0xFFFFFFF0 + 128
    // would wrap to 112 and seem to fit, and the huge sides make 2^56 blocks, a count whose low 32
    // bits are zero.
    const SCase cases[] = {
        {"blocks_past_the_end", PvrFile(32, 32, 4, blocks)},
        {"two_bpp_blocks_past_the_end", PvrFile(64, 16, 2, blocks)},
        {"header_larger_than_data", PvrFile(16, 16, 4, blocks, 52 + 129)},
        {"header_size_word_huge", PvrFile(16, 16, 4, blocks, 0xFFFFFFF0u)},
        {"zero_width", PvrFile(0, 16, 4, blocks)},
        {"huge_sides", PvrFile(0x40000000u, 0x40000000u, 4, blocks)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_debug.text.clear();
        // Confirms that the tag is recognised, so the failure below comes from the sizes and not
        // from a file taken for another format.
        ASSERT_TRUE(Image_IsPVR(c.file.data(), c.file.size()));
        int32_t width = 7, height = 7;
        EXPECT_EQ(Image_DecodePVR(c.file.data(), c.file.size(), &width, &height), nullptr);
        EXPECT_EQ(m_debug.text, "FAILED\n");
        // Unlike a failed PNG decode, which sets the size to -1, this one leaves the caller's
        // value as it was.
        EXPECT_EQ(width, 7);
    }
    // Without the tag the data is not looked at, and nothing is said.
    m_debug.text.clear();
    Bytes untagged = PvrFile(16, 16, 4, blocks);
    untagged[kPVRTagOffset] = 'Q';
    int32_t width = 0, height = 0;
    EXPECT_EQ(Image_DecodePVR(untagged.data(), untagged.size(), &width, &height), nullptr);
    // 47 bytes are fewer than the 52 of the header; too short a file is turned down just as
    // quietly.
    EXPECT_EQ(Image_DecodePVR(untagged.data(), 47, &width, &height), nullptr);
    EXPECT_EQ(m_debug.text, "");
    // Exactly enough data decodes.
    const Bytes exact = PvrFile(16, 16, 4, blocks);
    // 16 x 16 at 4 bpp is 4 x 4 blocks, exactly the 128 bytes after the header.
    uint8_t* pixels = Image_DecodePVR(exact.data(), exact.size(), &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    // The caller owns this buffer and releases it through the memory manager, whereas PNG pixels
    // stay with the holder until Image_FreeDecoded.
    MemoryManager_Free(pixels);
}

} // namespace
