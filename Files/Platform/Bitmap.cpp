/*
 * Reads BMP files and raw 32-bit pixels into memory blocks whose rows run top first without
 * padding, and hands out access to those rows. Loading turns the headers into a checked layout,
 * copies the file, reorders its rows through a scratch block and expands 8-bit images to 32 bits
 * before the bitmap takes the block over. A loader keeps one finished block and gives out separate
 * copies of it, wrapped by the same attaching step that checks a caller's 32-bit block. Stride
 * follows width and format, and pixel access is refused when the block is too small for the
 * current size.
 */
#include "Platform/Bitmap.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

// Header fields, as block offsets (two less than in a file).
constexpr int32_t kFieldPixelOffset = 8;
constexpr int32_t kFieldHeaderSize = 12;
constexpr int32_t kFieldWidth = 16;
constexpr int32_t kFieldHeight = 20;
constexpr int32_t kFieldPlanes = 24;
constexpr int32_t kFieldBitsPerPixel = 26;
constexpr int32_t kFieldCompression = 28;
constexpr int32_t kFieldColoursUsed = 44;
// The information header this module writes and the least it reads.
constexpr uint32_t kInfoHeaderBytes = 40;
// A file's header before the information header, signature included.
constexpr int64_t kFileHeaderBytes = 14;

// Bits per pixel of each format code; codes outside the table are 32 bits.
constexpr int32_t kFormatBits[] = {32, 1, 4, 8, 16, 16, 24, 32};

// Format codes index the table directly, so slot 0 is a filler. Code 4 (15-bit) gives 16: such
// pixels still take two bytes each.
int32_t BitsOf(int32_t format)
{
    return format >= 1 && format <= kPixelFormat32Bit ? kFormatBits[format] : 32;
}

// The format code a BMP file's bits per pixel are read as; 0 for none.
int32_t FormatOfBits(uint32_t bits)
{
    static const struct {
        uint32_t bits;
        int32_t format;
    } kFormats[] = {{1, kPixelFormat1Bit},   {4, kPixelFormat4Bit},   {8, kPixelFormat8Bit},
                    {15, kPixelFormat15Bit}, {16, kPixelFormat16Bit}, {24, kPixelFormat24Bit},
                    {32, kPixelFormat32Bit}};
    for (const auto& entry : kFormats)
        if (entry.bits == bits) return entry.format;
    return 0;
}

// Whole bytes of a row of `width` pixels; -1 when negative or past 2^31 - 1.
int64_t RowBytes(int32_t width, int32_t format)
{
    // The -1 is stored as the stride by the setters, and Lock then refuses the bitmap.
    if (width < 0) return -1;
    // Widening before the multiplication keeps large widths from overflowing. Ten 1-bit pixels
    // give (10 + 7) / 8 = 2 bytes; three 24-bit pixels give 9.
    const int64_t bytes = (int64_t(width) * BitsOf(format) + 7) / 8;
    return bytes > INT32_MAX ? -1 : bytes;
}

// Assembled byte by byte, so neither alignment nor the machine's byte order matters. The casts
// come before the shifts because a top byte of 128 or more would not fit a signed int. The caller
// must ensure that four bytes exist at the offset.
uint32_t ReadU32(const uint8_t* block, int32_t at)
{
    return uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
           uint32_t(block[at + 3]) << 24;
}

uint32_t ReadU16(const uint8_t* block, int32_t at)
{
    return uint32_t(block[at]) | uint32_t(block[at + 1]) << 8;
}

void WriteU32(uint8_t* block, int32_t at, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i) block[at + i] = uint8_t(value >> (8 * i));
}

void WriteU16(uint8_t* block, int32_t at, uint32_t value)
{
    block[at] = uint8_t(value);
    block[at + 1] = uint8_t(value >> 8);
}

// Answers null when no memory can be had, so callers test the result. The block must go back
// through MemoryManager_Free.
uint8_t* NewBlock(int64_t bytes)
{
    return static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(bytes), __FILE__, __LINE__, true));
}

// ============================================================ BMP reading

// What a file's headers say, each value checked against the file: every
// pixel row and colour-table entry read lies inside the block (the file
// without its signature).
struct SBmpLayout {
    int32_t format;
    int32_t width, height;  // height positive
    bool topDown;
    int64_t stride;         // bytes per row in memory
    int64_t fileStride;     // bytes per row in the file: stride padded to 4
    int64_t pixelStart;     // block offset of the first row in the file
    int64_t tableStart;     // block offset of the colour table
};

bool ReadLayout(const uint8_t* block, int64_t length, SBmpLayout* layout)
{
    // Has to come first: the field reads below do no bounds checks of their own and reach up to
    // offset 47.
    if (length < kBitmapHeaderBytes) return false;
    const int64_t headerSize = ReadU32(block, kFieldHeaderSize);
    const int32_t width = int32_t(ReadU32(block, kFieldWidth));
    const int32_t height = int32_t(ReadU32(block, kFieldHeight));
    layout->format = FormatOfBits(ReadU16(block, kFieldBitsPerPixel));
    if (headerSize < kInfoHeaderBytes || ReadU32(block, kFieldCompression) != 0 || layout->format == 0) return false;
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    layout->width = width;
    layout->height = height < 0 ? -height : height;
    layout->topDown = height < 0;
    layout->stride = RowBytes(width, layout->format);
    // Three 24-bit pixels make a stride of 9 and a file stride of (9 + 3) & ~3 = 12.
    layout->fileStride = (layout->stride + 3) & ~int64_t(3);
    // The block lacks the two signature bytes, so file offsets drop by 2. With a 40-byte
    // information header the table starts at 12 + 40 = 52.
    layout->tableStart = kFileHeaderBytes - 2 + headerSize;
    layout->pixelStart = int64_t(ReadU32(block, kFieldPixelOffset)) - 2;
    // Pixels may not begin inside the headers; this also keeps the room for colour entries from
    // going negative in TableEntries.
    if (layout->stride < 0 || layout->pixelStart < layout->tableStart) return false;
    // The last row counts without its padding, so a file that ends right after its final pixel is
    // accepted. Both factors are below 2^32, so the 64-bit product cannot overflow.
    const int64_t rowsEnd = layout->pixelStart + layout->fileStride * (layout->height - 1) + layout->stride;
    return rowsEnd <= length && layout->stride * layout->height <= INT32_MAX;
}

// The file's rows, bottom-up or top-down and padded, moved to the top row
// first without padding, in place; the header then says top-down rows of a
// positive height.
bool RelayRows(uint8_t* block, const SBmpLayout& layout)
{
    const int64_t bytes = layout.stride * layout.height;
    // A scratch block is needed because source and target rows overlap: writing a bottom-up
    // image's last row to the top in place would destroy a row not yet read.
    uint8_t* rows = NewBlock(bytes);
    if (rows == nullptr && bytes > 0) return false;
    for (int64_t y = 0; y < layout.height; ++y) {
        // For a bottom-up image of height 3, rows 0, 1, 2 come from file rows 2, 1, 0.
        const int64_t from = layout.topDown ? y : layout.height - 1 - y;
        if (layout.stride > 0)
            memcpy(rows + y * layout.stride, block + layout.pixelStart + from * layout.fileStride,
                   size_t(layout.stride));
    }
    // Fits without another check: the unpadded rows are no longer than the padded ones ReadLayout
    // found inside the block.
    if (bytes > 0) memcpy(block + layout.pixelStart, rows, size_t(bytes));
    MemoryManager_Free(rows);
    WriteU32(block, kFieldHeight, uint32_t(layout.height));
    return true;
}

// Entries of the colour table an 8-bit file names (colours used, 0 for
// all 256), as far as they lie before its pixels.
int64_t TableEntries(const uint8_t* block, const SBmpLayout& layout)
{
    int64_t entries = ReadU32(block, kFieldColoursUsed);
    // An index is one byte, so more than 256 entries could not be addressed.
    if (entries == 0 || entries > 256) entries = 256;
    // Pixels at 1076 and a table at 52 leave room for 1024 / 4 = 256 entries; pixels at 92 leave
    // room for 10, whatever the header claims.
    const int64_t room = (layout.pixelStart - layout.tableStart) / 4;
    return entries < room ? entries : room;
}

// An 8-bit image whose rows were moved top first, as 32 bits: a new block
// of the header and width x height words, each index looked up in the colour table as blue, green, red, 255.
uint8_t* ExpandIndexed(const uint8_t* block, const SBmpLayout& layout, int64_t* length)
{
    *length = kBitmapHeaderBytes + int64_t(layout.width) * layout.height * 4;
    if (*length > INT32_MAX) return nullptr;
    uint8_t* expanded = NewBlock(*length);
    if (expanded == nullptr) return nullptr;
    // Width and the already positive height carry over with the copied header; the fields that
    // differ for a 32-bit block are overwritten next.
    memcpy(expanded, block, kBitmapHeaderBytes);
    WriteU32(expanded, kFieldPixelOffset, uint32_t(kBitmapHeaderBytes));
    WriteU32(expanded, kFieldHeaderSize, kInfoHeaderBytes);
    WriteU16(expanded, kFieldBitsPerPixel, 32);
    const int64_t entries = TableEntries(block, layout);
    const uint8_t* table = block + layout.tableStart;
    // Indices can be read as one continuous run because RelayRows has removed the row padding.
    const uint8_t* index = block + layout.pixelStart;
    uint8_t* out = expanded + kBitmapHeaderBytes;
    for (int64_t i = 0, count = int64_t(layout.width) * layout.height; i < count; ++i, out += 4) {
        // Skipping leaves the word as allocated, so the zero pixel promised for such an index
        // depends on NewBlock handing out zero-filled memory.
        if (index[i] >= entries) continue;
        // The table entry's fourth byte is left out; alpha is set to 255 instead.
        memcpy(out, table + 4 * index[i], 3);
        out[3] = 0xFF;
    }
    return expanded;
}

} // namespace

// ================================================================ IBitmap

void* IBitmap::operator new(size_t bytes) noexcept
{
    // Being noexcept, a null result makes the new expression yield null without running the
    // constructor, so callers test the pointer instead of catching an exception.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void IBitmap::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

// ================================================================ TBitmap

TBitmap::~TBitmap()
{
    FreeImage();
}

// Takes ownership of the block but does not free an earlier one, so callers must have released the
// old image first.
void TBitmap::SetImage(uint8_t* block, int32_t length, int32_t pixelOffset)
{
    m_image = block;
    m_imageLength = length;
    m_pixels = block + pixelOffset;
}

// Width, height, format and stride survive, so a later Lock allocates a fresh block of the same
// size.
void TBitmap::FreeImage()
{
    MemoryManager_Free(m_image);
    m_image = m_pixels = nullptr;
    m_imageLength = 0;
}

// The stride is computed from the current format, which is why Attach and LoadFromStream set the
// format before calling this.
void TBitmap::SetWidth(int32_t width)
{
    m_width = width;
    m_stride = int32_t(RowBytes(m_width, m_format));
}

void TBitmap::SetHeight(int32_t height)
{
    m_height = height;
}

void TBitmap::SetPixelFormat(int32_t format)
{
    m_format = format;
    m_stride = int32_t(RowBytes(m_width, m_format));
}

// A row out of range nulls just the row pointer; the base is still returned. The stride is written
// even when the call fails.
uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* stride)
{
    if (rowPointer != nullptr) *rowPointer = nullptr;
    if (stride != nullptr) *stride = m_stride;
    if (m_stride < 0 || m_height < 0) return nullptr;
    const int64_t bytes = int64_t(m_stride) * m_height;
    if (m_image == nullptr) {
        // The block length is stored in 32 bits, so header and pixels together must stay within
        // 2^31 - 1.
        if (bytes > INT32_MAX - kBitmapHeaderBytes) return nullptr;
        uint8_t* block = NewBlock(kBitmapHeaderBytes + bytes);
        if (block == nullptr) return nullptr;
        WriteU32(block, kFieldPixelOffset, uint32_t(kBitmapHeaderBytes));
        SetImage(block, int32_t(kBitmapHeaderBytes + bytes), kBitmapHeaderBytes);
    }
    // Catches size changes made after the block was created. A 4 x 2 image at 32 bits has 32 pixel
    // bytes; after SetHeight(3) it would need 48, so null is returned.
    if (m_image + m_imageLength - m_pixels < bytes) return nullptr;
    if (rowPointer != nullptr && row >= 0 && row < m_height) *rowPointer = m_pixels + int64_t(row) * m_stride;
    return m_pixels;
}

void TBitmap::Assign(const IBitmap* other)
{
    // Without this test, assigning a bitmap to itself would free the image about to be copied.
    if (other == this) return;
    FreeImage();
    m_width = other != nullptr ? other->GetWidth() : 0;
    m_height = other != nullptr ? other->GetHeight() : 0;
    m_stride = int32_t(RowBytes(m_width, m_format));
    // The cast yields null for a null pointer and for another IBitmap class alike. Then just the
    // size is taken over, with this bitmap's own format.
    const auto* source = dynamic_cast<const TBitmap*>(other);
    if (source == nullptr || source->m_image == nullptr) return;
    uint8_t* copy = NewBlock(source->m_imageLength);
    if (copy == nullptr) return;
    memcpy(copy, source->m_image, size_t(source->m_imageLength));
    // The pixel position is passed as a distance from the block start, since the source's pointer
    // would refer to the source's block.
    SetImage(copy, source->m_imageLength, int32_t(source->m_pixels - source->m_image));
    m_format = source->m_format;
    m_stride = source->m_stride;
}

// The block must not be this bitmap's current image, which is freed before the header is read. On
// failure the earlier width, height and format stay.
bool TBitmap::Attach(uint8_t* block, int32_t length)
{
    FreeImage();
    const bool header = block != nullptr && length >= kBitmapHeaderBytes;
    const int64_t offset = header ? int64_t(ReadU32(block, kFieldPixelOffset)) : 0;
    const int32_t width = header ? int32_t(ReadU32(block, kFieldWidth)) : 0;
    const int32_t height = header ? int32_t(ReadU32(block, kFieldHeight)) : 0;
    // Dividing the room by 4 avoids overflowing width x height x 4. With length 84 and offset 52
    // there is room for 8 pixels: 4 x 2 passes, 3 x 3 fails.
    if (width <= 0 || height <= 0 || offset < kBitmapHeaderBytes || offset > length ||
        int64_t(width) * height > (length - offset) / 4) {
        MemoryManager_Free(block);
        return false;
    }
    SetImage(block, length, int32_t(offset));
    m_format = kPixelFormat32Bit;
    m_height = height;
    SetWidth(width);
    return true;
}

bool TBitmap::LoadFromStream(const uint8_t* bytes, int32_t size, int32_t position)
{
    FreeImage();
    if (bytes == nullptr || position < 0 || int64_t(position) + 2 > size) return false;
    if (bytes[position] != 'B' || bytes[position + 1] != 'M') return false;
    int64_t length = int64_t(size) - 2;
    SBmpLayout layout;
    // Checked on the caller's bytes before anything is allocated, so a rejected file needs no
    // cleanup.
    if (!ReadLayout(bytes + 2, length, &layout)) return false;
    uint8_t* block = NewBlock(length);
    if (block == nullptr) return false;
    memcpy(block, bytes + 2, size_t(length));
    if (!RelayRows(block, layout)) {
        MemoryManager_Free(block);
        return false;
    }
    if (layout.format == kPixelFormat8Bit) {
        // Also replaces length with the expanded block's size. The indexed block is finished with
        // either way and is freed before the result is tested.
        uint8_t* expanded = ExpandIndexed(block, layout, &length);
        MemoryManager_Free(block);
        if (expanded == nullptr) return false;
        SetImage(expanded, int32_t(length), kBitmapHeaderBytes);
        // The stride computed by SetWidth below must be that of the expanded pixels, width x 4,
        // not of the indices.
        layout.format = kPixelFormat32Bit;
    } else {
        SetImage(block, int32_t(length), int32_t(layout.pixelStart));
    }
    m_format = layout.format;
    m_height = layout.height;
    SetWidth(layout.width);
    return true;
}

// ============================================================ BitmapLoader

void* IBitmapLoader::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void IBitmapLoader::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

BitmapLoader::BitmapLoader(const void* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const int64_t bytes = int64_t(width) * height * 4;
    if (bytes > INT32_MAX - kBitmapHeaderBytes) return;
    m_image = NewBlock(kBitmapHeaderBytes + bytes);
    if (m_image == nullptr) return;
    WriteU32(m_image, kFieldPixelOffset, uint32_t(kBitmapHeaderBytes));
    WriteU32(m_image, kFieldHeaderSize, kInfoHeaderBytes);
    WriteU32(m_image, kFieldWidth, uint32_t(width));
    WriteU32(m_image, kFieldHeight, uint32_t(height));
    WriteU16(m_image, kFieldPlanes, 1);
    WriteU16(m_image, kFieldBitsPerPixel, 32);
    memcpy(m_image + kBitmapHeaderBytes, pixels, size_t(bytes));
    m_imageLength = int32_t(kBitmapHeaderBytes + bytes);
    // Set last, so each early return above leaves the count at 0 and GetBitmap answers null
    // instead of copying a missing block.
    m_count = 1;
}

BitmapLoader::~BitmapLoader()
{
    MemoryManager_Free(m_image);
}

// Each call makes an independent copy, so a returned bitmap can be changed or freed without
// touching the loader's image.
TBitmap* BitmapLoader::GetBitmap(int32_t n) const
{
    if (n < 0 || n >= m_count) return nullptr;
    uint8_t* copy = NewBlock(m_imageLength);
    TBitmap* bitmap = copy != nullptr ? new TBitmap() : nullptr;
    if (bitmap == nullptr) {
        MemoryManager_Free(copy);
        return nullptr;
    }
    memcpy(copy, m_image, size_t(m_imageLength));
    // Ownership of the copy passes to the bitmap. The result needs no test because the constructor
    // wrote a header that meets Attach's conditions.
    bitmap->Attach(copy, m_imageLength);
    return bitmap;
}

// ================================================================ helpers

TBitmap* TBitmap_New()
{
    return new TBitmap();
}

TBitmap* TBitmap_Adopt(uint8_t* pixels, int32_t width, int32_t height)
{
    TBitmap* bitmap = pixels != nullptr && width > 0 && height > 0 ? TBitmap_New() : nullptr;
    uint8_t* base = nullptr;
    if (bitmap != nullptr) {
        bitmap->SetWidth(width);
        bitmap->SetHeight(height);
        // A new bitmap has the 32-bit format, so Lock allocates rows of width x 4 bytes without
        // gaps and a single memcpy fills them.
        base = bitmap->Lock(0, nullptr, nullptr);
    }
    if (base != nullptr) memcpy(base, pixels, size_t(width) * size_t(height) * 4);
    else {
        delete bitmap;
        bitmap = nullptr;
    }
    // Reached on success and failure alike: the caller gives up the pixels in either case and must
    // not free them again.
    MemoryManager_Free(pixels);
    return bitmap;
}

void TBitmap_Free(TBitmap* bitmap)
{
    delete bitmap;
}
