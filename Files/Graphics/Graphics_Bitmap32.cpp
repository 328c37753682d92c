#include "Graphics/Graphics_Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "Platform/Bitmap.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Stream.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kColourBits = 0x00FFFFFFu;
// Words below this have alpha 0.
constexpr uint32_t kVisible = 0x01000000u;
// One smoothing step: alpha 32.
constexpr uint32_t kSmoothStep = 0x20000000u;

constexpr int32_t kStreamVersionCompressed = 540;
constexpr int32_t kStreamVersionRaw = 800;

// Bytes of a width x height image, or -1 when a size is not positive or
// the byte length would pass 2^31 - 1.
int64_t ImageBytes(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return -1;
    const int64_t pixels = int64_t(width) * int64_t(height);
    return pixels > INT32_MAX / 4 ? -1 : pixels * 4;
}

// ------------------------------------------------------------ gradients ---

// Each channel of the two colours mixed by t, rounded half to even (the
// default rounding mode), at alpha 255.
uint32_t Mix(uint32_t colour1, uint32_t colour2, double t)
{
    uint32_t word = kOpaque;
    for (int shift = 0; shift < 24; shift += 8) {
        const double c1 = double((colour1 >> shift) & 0xFF), c2 = double((colour2 >> shift) & 0xFF);
        word |= uint32_t(std::lrint(t * c2 + (1.0 - t) * c1)) << shift;
    }
    return word;
}

// t of pixel (x, y) in a w x h image, for the shapes that have a formula.
using GradientShape = double (*)(double x, double y, double w, double h);

constexpr GradientShape kGradientShapes[] = {
    [](double x, double, double w, double) { return x / w; },
    [](double, double y, double, double h) { return y / h; },
    [](double x, double y, double w, double h) {
        return std::min({x, w - 1 - x, y, h - 1 - y}) / (std::min(w, h) * 0.5);
    },
    nullptr,  // the ellipse is painted ring by ring
    [](double x, double, double w, double) { return std::min(x, w - 1 - x) / (w * 0.5); },
    [](double, double y, double, double h) { return std::min(y, h - 1 - y) / (h * 0.5); },
};

// Whether pixel (x, y) lies in ring i of a w x h ellipse gradient: inside
// the box inset by i and the ellipse of semi-axes (w - 2i) / 2 and
// (h - 2i) / 2 about the centre. The rings are nested, so a pixel inside
// ring i is inside every ring before it.
bool InEllipseRing(int32_t x, int32_t y, int32_t w, int32_t h, int32_t i)
{
    if (x < i || x >= w - i || y < i || y >= h - i) return false;
    const double dx = x - w / 2.0, dy = y - h / 2.0;
    const double a = (w - 2.0 * i) / 2.0, b = (h - 2.0 * i) / 2.0;
    return dx * dx / (a * a) + dy * dy / (b * b) <= 1.0;
}

// The innermost ring holding the pixel, or 0 when none does (ring 0 is
// colour 1, as is the fill under it). Rings run while i < m.
int32_t InnermostRing(int32_t x, int32_t y, int32_t w, int32_t h, double m)
{
    int32_t low = 0, high = int32_t(std::ceil(m)) - 1;
    if (!InEllipseRing(x, y, w, h, 0)) return 0;
    while (low < high) {
        const int32_t mid = low + (high - low + 1) / 2;
        if (InEllipseRing(x, y, w, h, mid)) low = mid;
        else high = mid - 1;
    }
    return low;
}

// -------------------------------------------------------------- streams ---

void RefuseStream(const char* why, int32_t width, int32_t height, int32_t blockLength)
{
    DebugConsole->Output("Image stream refused: %s (%d x %d, a block of %d bytes)\n", why, int(width), int(height),
                         int(blockLength));
}

// The length-prefixed block at the stream's position, borrowed in place by
// `block` at position 0, and the stream moved past it. False, the stream
// left after the length word, when the length is negative or more than
// the bytes left; a length of 0 gives an empty block.
bool TakeBlock(CStream* stream, CStream* block, int32_t* length)
{
    *length = stream->ReadInteger();
    const int64_t position = stream->GetPosition(), size = stream->GetSize();
    const int64_t left = position >= 0 && position < size ? size - position : 0;
    if (*length < 0 || *length > left) return false;
    if (*length > 0) block->CopyFrom(stream, *length, true);
    block->SetPosition(0);
    return true;
}

// The record's pixel bytes: the raw block itself, or the compressed block
// inflated into `inflated`; null unless there are exactly `bytes` of them.
// Inflation stops past `bytes`, and the image is made only once its bytes
// are there, so a few bytes of record cannot claim a huge image.
const void* PixelBytes(bool compressed, CStream* block, int32_t length, CStream* inflated, int64_t bytes)
{
    if (!compressed) return length == bytes ? block->GetMemory() : nullptr;
    const bool whole = ZDecompressStream(block, inflated, bytes) == 0 && inflated->GetPosition() == bytes;
    return whole ? inflated->GetMemory() : nullptr;
}

}  // namespace

// ============================================================ the image

void* CBitmap32::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CBitmap32::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CBitmap32::CBitmap32(int32_t width, int32_t height)
{
    int64_t bytes = ImageBytes(width, height);
    if (bytes < 0) return;
    m_data.pixels = static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(bytes), __FILE__, __LINE__, true));
    if (m_data.pixels == nullptr) return;
    m_data.byteLength = int32_t(bytes);
    m_width = width;
    m_height = height;
    m_valid = true;
}

CBitmap32::CBitmap32(const uint32_t* pixels, int32_t width, int32_t height) : CBitmap32(width, height)
{
    if (m_valid && pixels != nullptr) std::memcpy(m_data.pixels, pixels, size_t(m_data.byteLength));
}

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!source.m_valid || x < 0 || y < 0 || w <= 0 || h <= 0) return;
    if (int64_t(x) + w > source.m_width || int64_t(y) + h > source.m_height) return;
    CBitmap32 cut(w, h);
    if (!cut.m_valid) return;
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(cut.m_data.pixels + int64_t(row) * w,
                    source.m_data.pixels + (int64_t(y) + row) * source.m_width + x, size_t(w) * 4);
    Swap(cut);
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour)
    : CBitmap32(std::max(width, 1), std::max(height, 1))
{
    if (m_valid) std::fill_n(m_data.pixels, int64_t(m_width) * m_height, kOpaque | (colour & kColourBits));
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind)
    : CBitmap32(std::max(width, 1), std::max(height, 1), 0u)
{
    if (!m_valid) return;
    if (kind == eGradientEllipse) {
        if (width >= 1 && height >= 1) PaintEllipse(colour1, colour2);
        return;
    }
    if (kind < 0 || kind >= int32_t(std::size(kGradientShapes))) return;
    const GradientShape shape = kGradientShapes[kind];
    uint32_t* pixel = m_data.pixels;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            *pixel++ = Mix(colour1, colour2, shape(x, y, m_width, m_height));
}

// Concentric ellipses from colour 1 at the rim towards colour 2, each
// inner ring painted over the outer ones: a pixel shows the innermost ring
// that holds it.
void CBitmap32::PaintEllipse(uint32_t colour1, uint32_t colour2)
{
    const double m = std::min(m_width, m_height) * 0.5;
    uint32_t* pixel = m_data.pixels;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            *pixel++ = Mix(colour1, colour2, InnermostRing(x, y, m_width, m_height, m) / m);
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha)
{
    if (bitmap == nullptr) return;
    if (keepAlpha) TakeWords(bitmap);
    else TakeOpaque(bitmap);
    if (!removeBackground || !m_valid) return;
    RemoveBackground();
    if (smoothEdges) SmoothEdges();
}

// The bitmap's pixels as opaque words, each pixel's first three bytes in
// order; other formats than 24 and 32 bits through a copy that may bring
// them to one of those.
void CBitmap32::TakeOpaque(IBitmap* bitmap)
{
    const int32_t format = bitmap->GetPixelFormat();
    if (format != kPixelFormat24Bit && format != kPixelFormat32Bit) {
        TBitmap* copy = TBitmap_New();
        if (copy == nullptr) return;
        copy->Assign(bitmap);
        if (copy->GetPixelFormat() == kPixelFormat24Bit || copy->GetPixelFormat() == kPixelFormat32Bit)
            TakeOpaque(copy);
        TBitmap_Free(copy);
        return;
    }
    const int32_t bytesPerPixel = format == kPixelFormat24Bit ? 3 : 4;
    CBitmap32 image(bitmap->GetWidth(), bitmap->GetHeight());
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (!image.m_valid || bitmap->Lock(0, &row, &stride) == nullptr) return;
    if (row != nullptr && stride >= int64_t(image.m_width) * bytesPerPixel) {
        uint32_t* out = image.m_data.pixels;
        for (int32_t y = 0; y < image.m_height; ++y, row += stride)
            for (int32_t x = 0; x < image.m_width; ++x) {
                const uint8_t* p = row + int64_t(x) * bytesPerPixel;
                *out++ = kOpaque | p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            }
        Swap(image);
    }
    bitmap->Unlock(row);
}

// A 32-bit bitmap's words, alpha included.
void CBitmap32::TakeWords(IBitmap* bitmap)
{
    if (bitmap->GetPixelFormat() != kPixelFormat32Bit) return;
    CBitmap32 image(bitmap->GetWidth(), bitmap->GetHeight());
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (!image.m_valid || bitmap->Lock(0, &row, &stride) == nullptr) return;
    if (row != nullptr && stride >= int64_t(image.m_width) * 4) {
        for (int32_t y = 0; y < image.m_height; ++y, row += stride)
            std::memcpy(image.m_data.pixels + int64_t(y) * image.m_width, row, size_t(image.m_width) * 4);
        Swap(image);
    }
    bitmap->Unlock(row);
}

CBitmap32::CBitmap32(const CBitmap32& other)
{
    *this = other;
}

CBitmap32& CBitmap32::operator=(const CBitmap32& other)
{
    if (this == &other) return *this;
    Clear();
    if (!other.m_valid) return *this;
    CBitmap32 copy(other.m_data.pixels, other.m_width, other.m_height);
    Swap(copy);
    return *this;
}

CBitmap32::~CBitmap32()
{
    Clear();
}

void CBitmap32::Swap(CBitmap32& other) noexcept
{
    std::swap(m_valid, other.m_valid);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    std::swap(m_data, other.m_data);
}

void CBitmap32::Clear()
{
    MemoryManager_Free(m_data.pixels);
    m_data = {0, nullptr};
    m_valid = false;
    m_width = 0;
    m_height = 0;
}

// ============================================================ treatments

void CBitmap32::RemoveBackground()
{
    if (!m_valid) return;
    const int64_t count = int64_t(m_width) * m_height;
    const uint32_t background = m_data.pixels[int64_t(m_height - 1) * m_width] & kColourBits;
    for (int64_t i = 0; i < count; ++i)
        if ((m_data.pixels[i] & kColourBits) == background) m_data.pixels[i] = background;
    BleedIntoTransparent();
}

// Transparent pixels are only ever given colours from visible ones, so a
// colour moves one pixel at most and the scan order does not matter.
void CBitmap32::BleedIntoTransparent()
{
    static constexpr int32_t kNeighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t& pixel = m_data.pixels[int64_t(y) * m_width + x];
            if (pixel >= kVisible) continue;
            for (const auto& offset : kNeighbours) {
                const int32_t nx = x + offset[0], ny = y + offset[1];
                if (nx < 0 || nx >= m_width || ny < 0 || ny >= m_height) continue;
                const uint32_t neighbour = m_data.pixels[int64_t(ny) * m_width + nx];
                if (neighbour < kVisible) continue;
                pixel = neighbour & kColourBits;
                break;
            }
        }
}

// In place and in scan order: a pixel lowered to alpha 0 here softens the
// neighbours after it in turn.
void CBitmap32::SmoothEdges()
{
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            if (m_data.pixels[int64_t(y) * m_width + x] >= kVisible) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny)
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
                    uint32_t& neighbour = m_data.pixels[int64_t(ny) * m_width + nx];
                    if (neighbour >= kSmoothStep) neighbour -= kSmoothStep;
                }
        }
}

void CBitmap32::SetAlpha(int32_t alpha)
{
    if (!m_valid) return;
    const uint32_t top = uint32_t(std::clamp(alpha, 0, 255)) << 24;
    const int64_t count = int64_t(m_width) * m_height;
    for (int64_t i = 0; i < count; ++i) m_data.pixels[i] = (m_data.pixels[i] & kColourBits) | top;
}

void CBitmap32::SetAlphaFromIntensity(const CBitmap32* other)
{
    if (!m_valid || other == nullptr) return;
    const int32_t width = std::min(m_width, other->m_width), height = std::min(m_height, other->m_height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t source = other->m_data.pixels[int64_t(y) * other->m_width + x];
            const uint32_t intensity = ((source & 0xFF) + ((source >> 8) & 0xFF) + ((source >> 16) & 0xFF)) / 3;
            uint32_t& pixel = m_data.pixels[int64_t(y) * m_width + x];
            pixel = (pixel & kColourBits) | std::min(pixel >> 24, intensity) << 24;
        }
}

void CBitmap32::Stretch(int32_t width, int32_t height)
{
    if (!m_valid || (width == m_width && height == m_height)) return;
    CBitmap32 stretched(width, height);
    if (!stretched.m_valid) return;
    uint32_t* out = stretched.m_data.pixels;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = m_data.pixels + int64_t(y) * m_height / height * m_width;
        for (int32_t x = 0; x < width; ++x) *out++ = row[int64_t(x) * m_width / width];
    }
    Swap(stretched);
}

tagZQRECT* CBitmap32::GetOpaqueBounds() const
{
    auto* box = static_cast<tagZQRECT*>(MemoryManager_Alloc(sizeof(tagZQRECT), __FILE__, __LINE__, true));
    if (box == nullptr || !m_valid) return box;
    *box = {m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; ++y) {
        const uint32_t* row = m_data.pixels + int64_t(y) * m_width;
        for (int32_t x = 0; x < m_width; ++x) {
            if (row[x] < kVisible) continue;
            box->left = std::min(box->left, x);
            box->top = std::min(box->top, y);
            box->right = std::max(box->right, x);
            box->bottom = std::max(box->bottom, y);
        }
    }
    return box;
}

// ============================================================ conversions

TBitmap* CBitmap32::CreateTBitmap24() const
{
    return CreateTBitmap(kPixelFormat24Bit, 3);
}

TBitmap* CBitmap32::CreateTBitmap32() const
{
    return CreateTBitmap(kPixelFormat32Bit, 4);
}

// Each pixel word's first `bytesPerPixel` bytes in memory order.
TBitmap* CBitmap32::CreateTBitmap(int32_t format, int32_t bytesPerPixel) const
{
    if (!m_valid) return nullptr;
    TBitmap* bitmap = TBitmap_New();
    if (bitmap == nullptr) return nullptr;
    bitmap->SetPixelFormat(format);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* base = bitmap->Lock(0, &row, &stride);
    if (base == nullptr || row == nullptr) {
        TBitmap_Free(bitmap);
        return nullptr;
    }
    const uint8_t* in = reinterpret_cast<const uint8_t*>(m_data.pixels);
    for (int32_t y = 0; y < m_height; ++y, row += stride)
        for (int32_t x = 0; x < m_width; ++x, in += 4) std::memcpy(row + int64_t(x) * bytesPerPixel, in, size_t(bytesPerPixel));
    bitmap->Unlock(base);
    return bitmap;
}

// ============================================================ streams
//
// Version 540: 540, valid flag; when valid: width, height, compressed
//   block (length, zlib data) inflating to width x height x 4 bytes.
// Version 800: 800, width, height, length, then width x height x 4 bytes.
// Integers 32-bit little-endian; pixel bytes are the words in memory
// order, top row first. Both blocks are taken whole before the sizes are
// judged, so a refused record still leaves the stream after itself when
// its length word is sound.

CBitmap32::CBitmap32(CStream* stream)
{
    if (stream == nullptr) return;
    const int32_t version = stream->ReadInteger();
    if (version != kStreamVersionCompressed && version != kStreamVersionRaw) {
        DebugConsole->Output("Image stream refused: version %d is neither 540 nor 800\n", int(version));
        return;
    }
    if (version == kStreamVersionCompressed && !stream->ReadBoolean()) return;
    const int32_t width = stream->ReadInteger(), height = stream->ReadInteger();
    CStream block;
    int32_t length = 0;
    if (!TakeBlock(stream, &block, &length)) {
        RefuseStream("the pixel block passes the stream's end", width, height, length);
        return;
    }
    const int64_t bytes = ImageBytes(width, height);
    if (bytes < 0) {
        RefuseStream("the size is not positive or too large", width, height, length);
        return;
    }
    CStream inflated;
    const void* pixels = PixelBytes(version == kStreamVersionCompressed, &block, length, &inflated, bytes);
    if (pixels == nullptr) {
        RefuseStream("the pixel block does not hold exactly width x height x 4 bytes", width, height, length);
        return;
    }
    CBitmap32 image(width, height);
    if (!image.m_valid) {
        RefuseStream("no memory for the image", width, height, length);
        return;
    }
    std::memcpy(image.m_data.pixels, pixels, size_t(bytes));
    Swap(image);
}

bool CBitmap32::SaveToStream(CStream* stream) const
{
    if (stream == nullptr) return false;
    stream->WriteInteger(kStreamVersionCompressed);
    stream->WriteBoolean(m_valid);
    if (!m_valid) return true;
    stream->WriteInteger(m_width);
    stream->WriteInteger(m_height);
    CStream pixels;
    pixels.SetMemory(m_data.pixels, m_data.byteLength);
    pixels.SetBorrowed(true);
    return stream->WriteCompressedStream(&pixels);
}
