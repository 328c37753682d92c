#include "Graphics_API/Image_Decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <zlib.h>
#include <png.h>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

int32_t TextureGlobalScale = 1;

void Image_ResetTextureScale()
{
    TextureGlobalScale = 1;
}

namespace {

// ============================================================ PNG reading

constexpr uint32_t kPngSignatureSize = 8;
// Deflate turns one byte into at most 1032: data shorter than its image's
// filtered rows over this cannot hold the image, and is refused before the
// pixels are allocated.
constexpr uint64_t kDeflateMaxRatio = 1032;

// The decoded-image holder. The encoded data is the caller's; the libpng
// structures, the pixels and the row table are the holder's and go with
// it. At most one exists.
struct SDecodedImage {
    const uint8_t* data;
    uint32_t length;
    uint32_t offset;  // next byte libpng reads
    int32_t width;
    int32_t height;
    uint32_t sourceBitsPerPixel;
    png_structp reader;
    png_infop info;
    png_infop endInfo;
    uint8_t* pixels;
    png_bytep* rows;
};

SDecodedImage* s_decoded = nullptr;

// libpng reports errors by a long jump back into the function that set it
// (ReadHeader, ReadPixels): those hold only plain data, and whatever they
// allocate is stored in the holder, which frees it whatever happened.
[[noreturn]] void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto* image = static_cast<SDecodedImage*>(png_get_io_ptr(png));
    if (count > image->length - image->offset) png_error(png, "read past the end of the data");
    memcpy(out, image->data + image->offset, count);
    image->offset += uint32_t(count);
}

bool HasSignature(const uint8_t* data, int32_t length)
{
    return data != nullptr && length >= int32_t(kPngSignatureSize) && png_sig_cmp(data, 0, kPngSignatureSize) == 0;
}

// A probe of the header (withEnd false) needs no end-info structure.
bool OpenReader(SDecodedImage* image, const uint8_t* data, int32_t length, bool withEnd = true)
{
    image->data = data;
    image->length = uint32_t(length);
    image->offset = kPngSignatureSize;
    image->reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (image->reader == nullptr) return false;
    image->info = png_create_info_struct(image->reader);
    if (withEnd) image->endInfo = png_create_info_struct(image->reader);
    if (image->info == nullptr || (withEnd && image->endInfo == nullptr)) return false;
    png_set_read_fn(image->reader, image, ReadFromMemory);
    return true;
}

void CloseReader(SDecodedImage* image)
{
    if (image->reader != nullptr) png_destroy_read_struct(&image->reader, &image->info, &image->endInfo);
    image->reader = nullptr;
    image->info = image->endInfo = nullptr;
}

// The header, with sizes past the maximum texture size refused by libpng
// itself before anything of the image is allocated.
bool ReadHeader(SDecodedImage* image)
{
    if (setjmp(png_jmpbuf(image->reader)) != 0) return false;
    png_set_sig_bytes(image->reader, int(kPngSignatureSize));
    png_set_user_limits(image->reader, kImageMaxTextureSize, kImageMaxTextureSize);
    png_read_info(image->reader, image->info);
    image->width = int32_t(png_get_image_width(image->reader, image->info));
    image->height = int32_t(png_get_image_height(image->reader, image->info));
    image->sourceBitsPerPixel =
        uint32_t(png_get_channels(image->reader, image->info)) * png_get_bit_depth(image->reader, image->info);
    return true;
}

// Whatever the source's colour type and depth, 8-bit R, G, B, A.
void RequestRGBA8(png_structp png, png_infop info)
{
    const int colourType = png_get_color_type(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// The filtered rows of the image as stored, without interlacing: a filter
// byte and the packed samples per row.
uint64_t StoredBytes(const SDecodedImage* image)
{
    return uint64_t(image->height) * (1 + (uint64_t(image->width) * image->sourceBitsPerPixel + 7) / 8);
}

bool ReadPixels(SDecodedImage* image)
{
    if (StoredBytes(image) / kDeflateMaxRatio > image->length) return false;
    if (setjmp(png_jmpbuf(image->reader)) != 0) return false;
    RequestRGBA8(image->reader, image->info);
    const uint64_t rowBytes = png_get_rowbytes(image->reader, image->info);
    if (rowBytes != uint64_t(image->width) * 4) return false;
    image->pixels = static_cast<uint8_t*>(
        MemoryManager_Alloc(rowBytes * uint64_t(image->height), __FILE__, __LINE__, false));
    image->rows = static_cast<png_bytep*>(
        MemoryManager_Alloc(uint64_t(image->height) * sizeof(png_bytep), __FILE__, __LINE__, false));
    if (image->pixels == nullptr || image->rows == nullptr) return false;
    for (int32_t y = 0; y < image->height; ++y) image->rows[y] = image->pixels + uint64_t(y) * rowBytes;
    png_read_image(image->reader, image->rows);
    return true;
}

void DestroyHolder()
{
    CloseReader(s_decoded);
    MemoryManager_Free(s_decoded->pixels);
    MemoryManager_Free(s_decoded->rows);
    MemoryManager_Free(s_decoded);
    s_decoded = nullptr;
}

// Halving by the global scale, as far as the image allows: width 1 or
// height 1 stops it.
void ApplyGlobalScale(SDecodedImage* image)
{
    int32_t scale = TextureGlobalScale;
    while (scale > 1 && image->width > 1 && image->height >= 2) {
        Image_HalveRGBA(image->width / 2, image->height / 2, image->pixels, image->width, image->height,
                        image->pixels);
        image->width /= 2;
        image->height /= 2;
        if (scale <= 3) break;
        scale /= 2;
    }
}

// ===================================================== block decompression

// A colour of the two per block: 5 bits of red, green and blue, 4 of
// alpha.
struct SBlockColour {
    int32_t r, g, b, a;
};

constexpr int32_t kBlockHeight = 4;
constexpr uint64_t kBlockBytes = 8;

int32_t BlockWidth(bool twoBitsPerPixel)
{
    return twoBitsPerPixel ? 8 : 4;
}

// Blocks across and down: whole blocks of the picture, at least 2 each way.
void BlockCounts(bool twoBitsPerPixel, int32_t width, int32_t height, uint32_t* across, uint32_t* down)
{
    const int32_t x = width / BlockWidth(twoBitsPerPixel), y = height / kBlockHeight;
    *across = uint32_t(x < 2 ? 2 : x);
    *down = uint32_t(y < 2 ? 2 : y);
}

// Block (x, y) of an across x down grid in twiddled order: the low bits of
// both coordinates interleave, y in the lower position of each pair, as far
// as the smaller side reaches; the larger side's remaining bits follow on
// top. The index grows with each coordinate, so the last block of the grid
// has the highest.
uint32_t Twiddle(uint32_t across, uint32_t down, uint32_t x, uint32_t y)
{
    const uint32_t smaller = across < down ? across : down;
    uint32_t index = 0, shift = 0;
    for (uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift) {
        if ((y & bit) != 0) index |= 1u << (2 * shift);
        if ((x & bit) != 0) index |= 2u << (2 * shift);
    }
    const uint32_t rest = (across < down ? y : x) >> shift;
    return index | (rest << (2 * shift));
}

int32_t Widen3To4(uint32_t v)
{
    return int32_t(v << 1);
}

int32_t Widen3To5(uint32_t v)
{
    return int32_t((v << 2) | (v >> 1));
}

int32_t Widen4To5(uint32_t v)
{
    return int32_t((v << 1) | (v >> 3));
}

// Colour A: bits 1-15 of the colour word (bit 0 is the modulation mode).
SBlockColour ColourA(uint32_t word)
{
    if ((word & 0x8000) != 0)
        return {int32_t((word >> 10) & 0x1F), int32_t((word >> 5) & 0x1F), Widen4To5((word >> 1) & 0xF), 0xF};
    return {Widen4To5((word >> 8) & 0xF), Widen4To5((word >> 4) & 0xF), Widen3To5((word >> 1) & 0x7),
            Widen3To4((word >> 12) & 0x7)};
}

// Colour B: bits 16-31.
SBlockColour ColourB(uint32_t word)
{
    if ((word & 0x80000000u) != 0)
        return {int32_t((word >> 26) & 0x1F), int32_t((word >> 21) & 0x1F), int32_t((word >> 16) & 0x1F), 0xF};
    return {Widen4To5((word >> 24) & 0xF), Widen4To5((word >> 20) & 0xF), Widen4To5((word >> 16) & 0xF),
            Widen3To4((word >> 28) & 0x7)};
}

uint32_t ReadWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// One picture being decompressed: the block grid and its sizes.
struct SBlockPicture {
    const uint8_t* data;
    bool twoBitsPerPixel;
    uint32_t across, down;
    int32_t blockWidth;
    int32_t gridWidth, gridHeight;  // pixels the block grid covers
};

const uint8_t* BlockAt(const SBlockPicture& picture, int32_t bx, int32_t by)
{
    const uint32_t x = uint32_t(bx + int32_t(picture.across)) % picture.across;
    const uint32_t y = uint32_t(by + int32_t(picture.down)) % picture.down;
    return picture.data + uint64_t(Twiddle(picture.across, picture.down, x, y)) * kBlockBytes;
}

constexpr int32_t kWeights[4] = {0, 3, 5, 8};

// The stored modulation weight of pixel (x, y) of the grid (wrapping), and
// whether its alpha is forced to 0, for every pixel that holds its own
// value; the in-between pixels of 2 bpp interpolated blocks answer -1.
int32_t StoredWeight(const SBlockPicture& picture, int32_t x, int32_t y, bool* punchThrough)
{
    x = (x + picture.gridWidth) % picture.gridWidth;
    y = (y + picture.gridHeight) % picture.gridHeight;
    const uint8_t* block = BlockAt(picture, x / picture.blockWidth, y / kBlockHeight);
    uint32_t modulation = ReadWord(block);
    const bool modeSet = (ReadWord(block + 4) & 1) != 0;
    const int32_t bx = x % picture.blockWidth, by = y % kBlockHeight;
    *punchThrough = false;
    if (!picture.twoBitsPerPixel) {
        const uint32_t value = (modulation >> (2 * (by * 4 + bx))) & 3;
        if (!modeSet) return kWeights[value];
        *punchThrough = value == 2;
        return value == 0 ? 0 : value == 3 ? 8 : 4;
    }
    if (!modeSet) return ((modulation >> (by * 8 + bx)) & 1) != 0 ? 8 : 0;
    if (((bx + by) & 1) != 0) return -1;
    // Bits 0 and 20 hold the interpolation mode in their low bit: the
    // values there are their high bit repeated.
    modulation = (modulation & ~0x100001u) | ((modulation >> 1) & 0x100001u);
    return kWeights[(modulation >> (2 * (by * 4 + bx / 2))) & 3];
}

// The weight of pixel (x, y), in-between pixels of 2 bpp interpolated
// blocks averaged from their neighbours by the block's interpolation mode.
int32_t ModulationWeight(const SBlockPicture& picture, int32_t x, int32_t y, bool* punchThrough)
{
    const int32_t stored = StoredWeight(picture, x, y, punchThrough);
    if (stored >= 0) return stored;
    const uint32_t modulation = ReadWord(BlockAt(picture, x / picture.blockWidth, y / kBlockHeight));
    bool unused;
    const int32_t left = StoredWeight(picture, x - 1, y, &unused), right = StoredWeight(picture, x + 1, y, &unused);
    const int32_t up = StoredWeight(picture, x, y - 1, &unused), down = StoredWeight(picture, x, y + 1, &unused);
    if ((modulation & 1) == 0) return (left + right + up + down + 2) / 4;
    if ((modulation & (1u << 20)) == 0) return (left + right + 1) / 2;
    return (up + down + 1) / 2;
}

// Bilinear blend of the four block colours around a pixel, at fx / blockWidth
// across and fy / 4 down from the top-left block's centre, widened to 8
// bits.
struct SBlend {
    int32_t fx, fy, total, shift;
};

int32_t Blend(const SBlend& at, int32_t p, int32_t q, int32_t r, int32_t s, int32_t bits)
{
    const int32_t w = at.total / kBlockHeight;
    const int32_t v = p * (w - at.fx) * (kBlockHeight - at.fy) + q * at.fx * (kBlockHeight - at.fy) +
                      r * (w - at.fx) * at.fy + s * at.fx * at.fy;
    // v holds `bits` + `shift` bits, `shift` of them below the point: the
    // top 8 bits, plus the value's top bits once more to fill the range.
    return (v >> (bits + at.shift - 8)) + (v >> (2 * bits + at.shift - 8));
}

void DecodePixel(const SBlockPicture& picture, int32_t x, int32_t y, uint8_t* out)
{
    const int32_t half = picture.blockWidth / 2;
    const int32_t u = (x - half + picture.gridWidth) % picture.gridWidth;
    const int32_t v = (y - kBlockHeight / 2 + picture.gridHeight) % picture.gridHeight;
    const int32_t bx = u / picture.blockWidth, by = v / kBlockHeight;
    const uint8_t* blocks[4] = {BlockAt(picture, bx, by), BlockAt(picture, bx + 1, by), BlockAt(picture, bx, by + 1),
                                BlockAt(picture, bx + 1, by + 1)};
    SBlockColour a[4], b[4];
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t colours = ReadWord(blocks[i] + 4);
        a[i] = ColourA(colours);
        b[i] = ColourB(colours);
    }
    const int32_t total = picture.blockWidth * kBlockHeight;
    const SBlend at{u % picture.blockWidth, v % kBlockHeight, total, total == 16 ? 4 : 5};
    const int32_t colourA[4] = {Blend(at, a[0].r, a[1].r, a[2].r, a[3].r, 5), Blend(at, a[0].g, a[1].g, a[2].g, a[3].g, 5),
                                Blend(at, a[0].b, a[1].b, a[2].b, a[3].b, 5), Blend(at, a[0].a, a[1].a, a[2].a, a[3].a, 4)};
    const int32_t colourB[4] = {Blend(at, b[0].r, b[1].r, b[2].r, b[3].r, 5), Blend(at, b[0].g, b[1].g, b[2].g, b[3].g, 5),
                                Blend(at, b[0].b, b[1].b, b[2].b, b[3].b, 5), Blend(at, b[0].a, b[1].a, b[2].a, b[3].a, 4)};
    bool punchThrough;
    const int32_t weight = ModulationWeight(picture, x % picture.gridWidth, y % picture.gridHeight, &punchThrough);
    for (int32_t c = 0; c < 4; ++c) out[c] = uint8_t((colourA[c] * 8 + (colourB[c] - colourA[c]) * weight) >> 3);
    if (punchThrough) out[3] = 0;
}

} // namespace

// ================================================================== PNG

uint8_t* Image_DecodePNG(const uint8_t* data, int32_t length, int32_t* width, int32_t* height, bool scalable)
{
    if (s_decoded == nullptr) {
        const bool signature = HasSignature(data, length);
        if (!signature) DebugConsole->Output("Not a PNG\n");
        s_decoded = static_cast<SDecodedImage*>(MemoryManager_Alloc(sizeof(SDecodedImage), __FILE__, __LINE__, true));
        const bool decoded = s_decoded != nullptr && signature && OpenReader(s_decoded, data, length) &&
                             ReadHeader(s_decoded) && ReadPixels(s_decoded);
        if (!decoded) {
            DebugConsole->Output("ReadPNG :: a PNG error occured\n");
            if (s_decoded != nullptr) DestroyHolder();
            *width = *height = -1;
            return nullptr;
        }
        if (scalable) ApplyGlobalScale(s_decoded);
    }
    *width = s_decoded->width;
    *height = s_decoded->height;
    return s_decoded->pixels;
}

void Image_FreeDecoded()
{
    if (s_decoded != nullptr) DestroyHolder();
}

namespace {

// The rows of a non-interlaced image through a band buffer of `image`'s
// pixels (its row table unused). libpng's long jump lands here, between
// bands, so no frame of the sink is left half-run.
bool ReadBands(SDecodedImage* image, const SImageBandSink& sink, uint64_t bandBytes, bool* refused)
{
    if (StoredBytes(image) / kDeflateMaxRatio > image->length) return false;
    if (setjmp(png_jmpbuf(image->reader)) != 0) return false;
    RequestRGBA8(image->reader, image->info);
    const uint64_t rowBytes = png_get_rowbytes(image->reader, image->info);
    if (rowBytes != uint64_t(image->width) * 4) return false;
    const int32_t bandRows = int32_t(std::max<uint64_t>(
        1, std::min<uint64_t>(uint64_t(image->height), bandBytes / rowBytes)));
    image->pixels = static_cast<uint8_t*>(MemoryManager_Alloc(rowBytes * uint64_t(bandRows), __FILE__, __LINE__, false));
    if (image->pixels == nullptr) return false;
    if (!sink.begin(image->width, image->height, sink.context)) {
        *refused = true;
        return false;
    }
    for (int32_t first = 0; first < image->height; first += bandRows) {
        const int32_t rows = std::min(bandRows, image->height - first);
        for (int32_t y = 0; y < rows; ++y) png_read_row(image->reader, image->pixels + uint64_t(y) * rowBytes, nullptr);
        sink.band(image->pixels, first, rows, sink.context);
    }
    return true;
}

bool DecodeWholeAsOneBand(const uint8_t* data, int32_t length, bool scalable, const SImageBandSink& sink)
{
    int32_t width = -1, height = -1;
    const uint8_t* pixels = Image_DecodePNG(data, length, &width, &height, scalable);
    const bool given = pixels != nullptr && sink.begin(width, height, sink.context);
    if (given) sink.band(pixels, 0, height, sink.context);
    Image_FreeDecoded();
    return given;
}

} // namespace

bool Image_DecodePNGInBands(const uint8_t* data, int32_t length, bool scalable, const SImageBandSink& sink,
                            uint64_t bandBytes)
{
    if (s_decoded != nullptr || (scalable && TextureGlobalScale > 1))
        return DecodeWholeAsOneBand(data, length, scalable, sink);
    if (!HasSignature(data, length)) {
        DebugConsole->Output("Not a PNG\n");
        DebugConsole->Output("ReadPNG :: a PNG error occured\n");
        return false;
    }
    auto* image = static_cast<SDecodedImage*>(MemoryManager_Alloc(sizeof(SDecodedImage), __FILE__, __LINE__, true));
    if (image == nullptr || !OpenReader(image, data, length) || !ReadHeader(image)) {
        DebugConsole->Output("ReadPNG :: a PNG error occured\n");
        if (image != nullptr) CloseReader(image);
        MemoryManager_Free(image);
        return false;
    }
    const bool interlaced = png_get_interlace_type(image->reader, image->info) != PNG_INTERLACE_NONE;
    bool refused = false;
    const bool decoded = !interlaced && ReadBands(image, sink, bandBytes, &refused);
    CloseReader(image);
    MemoryManager_Free(image->pixels);
    MemoryManager_Free(image);
    if (interlaced) return DecodeWholeAsOneBand(data, length, scalable, sink);
    if (!decoded && !refused) DebugConsole->Output("ReadPNG :: a PNG error occured\n");
    return decoded;
}

bool Image_ReadPNGInfo(const uint8_t* data, int32_t length, int32_t* width, int32_t* height)
{
    const bool signature = HasSignature(data, length);
    if (!signature) DebugConsole->Output("Not a PNG\n");
    SDecodedImage probe{};
    const bool read = signature && OpenReader(&probe, data, length, false) && ReadHeader(&probe);
    CloseReader(&probe);
    if (!read) {
        DebugConsole->Output("getTextureInfo :: a PNG error occured\n");
        return false;
    }
    *width = probe.width;
    *height = probe.height;
    return true;
}

void Image_HalveRGBA(int32_t dstWidth, int32_t dstHeight, uint8_t* dst, int32_t srcWidth, int32_t srcHeight,
                     const uint8_t* src)
{
    const int64_t xstep = (int64_t(srcWidth) << 16) / dstWidth;
    const int64_t ystep = (int64_t(srcHeight) << 16) / dstHeight;
    const uint64_t srcRow = uint64_t(srcWidth) * 4;
    for (int32_t i = 0; i < dstHeight; ++i) {
        const uint8_t* top = src + uint64_t((i * ystep) >> 16) * srcRow;
        const uint8_t* bottom = top + srcRow;
        uint8_t* out = dst + uint64_t(i) * uint64_t(dstWidth) * 4;
        for (int32_t j = 0; j < dstWidth; ++j, out += 4) {
            const uint64_t x = uint64_t((j * xstep) >> 16) * 4;
            for (int32_t c = 0; c < 4; ++c)
                out[c] = uint8_t((top[x + c] + top[x + 4 + c] + bottom[x + c] + bottom[x + 4 + c]) >> 2);
        }
    }
}

// ==================================================== block compression

uint64_t PVRTC_DataSize(bool twoBitsPerPixel, int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > kImageMaxTextureSize || height > kImageMaxTextureSize) return 0;
    uint32_t across, down;
    BlockCounts(twoBitsPerPixel, width, height, &across, &down);
    return (uint64_t(Twiddle(across, down, across - 1, down - 1)) + 1) * kBlockBytes;
}

bool PVRTC_Decompress(const uint8_t* data, uint64_t length, bool twoBitsPerPixel, int32_t width, int32_t height,
                      uint8_t* out)
{
    const uint64_t needed = PVRTC_DataSize(twoBitsPerPixel, width, height);
    if (needed == 0 || data == nullptr || length < needed) return false;
    SBlockPicture picture{data, twoBitsPerPixel, 0, 0, BlockWidth(twoBitsPerPixel), 0, 0};
    BlockCounts(twoBitsPerPixel, width, height, &picture.across, &picture.down);
    picture.gridWidth = int32_t(picture.across) * picture.blockWidth;
    picture.gridHeight = int32_t(picture.down) * kBlockHeight;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, out += 4) DecodePixel(picture, x, y, out);
    return true;
}

bool Image_IsPVR(const uint8_t* data, uint64_t length)
{
    return data != nullptr && length >= kPVRTagOffset + 4 && ReadWord(data + kPVRTagOffset) == kPVRTag;
}

uint8_t* Image_DecodePVR(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height)
{
    if (!Image_IsPVR(data, length)) return nullptr;
    const uint32_t headerSize = ReadWord(data), h = ReadWord(data + 4), w = ReadWord(data + 8);
    const bool twoBitsPerPixel = ReadWord(data + 24) == 2;
    const auto side = [](uint32_t v) { return v > uint32_t(kImageMaxTextureSize) ? 0 : int32_t(v); };
    const uint64_t needed = PVRTC_DataSize(twoBitsPerPixel, side(w), side(h));
    if (needed == 0 || headerSize > length || needed > length - headerSize) {
        DebugConsole->Output("FAILED\n");
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(w) * h * 4, __FILE__, __LINE__, false));
    if (pixels == nullptr) {
        DebugConsole->Output("FAILED\n");
        return nullptr;
    }
    PVRTC_Decompress(data + headerSize, length - headerSize, twoBitsPerPixel, int32_t(w), int32_t(h), pixels);
    *width = int32_t(w);
    *height = int32_t(h);
    return pixels;
}
