/*
 * Gives bounds-checked access to a game data file in memory and remembers the first thing that
 * went wrong. A failed read records its kind, offset and length in the image and returns 0, null
 * or an empty text, so a loader can read on and test for failure later. DataImage_HasChunks checks
 * the container header, CChunkWalker steps from chunk to chunk, and CDataChunk narrows the checks
 * to one chunk while recording failures in the same image. The reporting functions turn that
 * record into a console message.
 */
#include "Support/DataImage.h"

#include <cstdio>
#include <cstring>

#include "Platform/Console.h"
#include "Support/GameImage.h"

namespace {

// "FORM" (or "MROF") and the u32 of the file size - 8.
constexpr uint32_t kContainerHeaderSize = 8;

// The four bytes of a tag as a text for messages: bytes that are not
// printable show as '?'.
void TagName(const uint8_t* tag, char (&name)[5])
{
    for (int i = 0; i < 4; ++i) name[i] = tag[i] >= 32 && tag[i] < 127 ? char(tag[i]) : '?';
    name[4] = 0;
}

} // namespace

CDataImage CDataImage::OfFile(const uint8_t* fileStart)
{
    // Only GameDataImage has a known size to check against, so any other pointer gets a
    // default-constructed image.
    if (fileStart == nullptr || fileStart != GameDataImage) return CDataImage();
    return CDataImage(GameDataImage, GameDataImageSize);
}

void CDataImage::Fail(EDataImageFailure kind, uint64_t offset, uint64_t length)
{
    // The first failure is kept because later ones are often its consequences, such as an offset
    // computed from a 0 that a failed read returned.
    if (m_failure != DATA_IMAGE_OK) return;
    m_failure = kind;
    m_failureOffset = offset;
    m_failureLength = length;
}

uint32_t CDataImage::FailRead(uint32_t offset, uint64_t length)
{
    Fail(DATA_IMAGE_OUTSIDE, offset, length);
    return 0;
}

uint8_t* CDataImage::FailBytes(uint32_t offset, uint64_t length)
{
    Fail(DATA_IMAGE_OUTSIDE, offset, length);
    return nullptr;
}

uint64_t CDataImage::U64(uint32_t offset)
{
    // All eight bytes are checked at once, so a failure is recorded with the full length and
    // offset + 4 cannot wrap below. The low half comes first: halves of 1 and 2 give 0x200000001.
    if (!Has(offset, 8)) {
        Fail(DATA_IMAGE_OUTSIDE, offset, 8);
        return 0;
    }
    return uint64_t(U32(offset)) | uint64_t(U32(offset + 4)) << 32;
}

const char* CDataImage::SearchedString(uint32_t offset)
{
    // Offset 0 means no text and is not a failure. Real failures return an empty text instead of
    // null.
    if (offset == 0) return nullptr;
    if (offset >= m_size) {
        Fail(DATA_IMAGE_OUTSIDE, offset, 1);
        return "";
    }
    // The search stops at the end of the image: with 100 bytes and offset 90 it looks at 10 bytes.
    const void* end = memchr(m_base + offset, 0, m_size - offset);
    if (end == nullptr) {
        Fail(DATA_IMAGE_UNTERMINATED, offset, m_size - offset);
        return "";
    }
    return reinterpret_cast<const char*>(m_base + offset);
}

uint32_t CDataImage::CountedTable(uint32_t offset, uint32_t stride)
{
    const uint32_t count = U32(offset);
    // This is also true for a failure recorded earlier, so after any failure a table counts as
    // empty and the caller's loop does not run.
    if (Failed()) return 0;
    // The 64-bit product matters. A count of 0x40000000 with stride 4 would wrap to 0 in 32 bits,
    // and the remaining length of 4 would pass the check.
    const uint64_t length = 4 + uint64_t(count) * stride;
    if (!Has(offset, length)) {
        Fail(DATA_IMAGE_OUTSIDE, offset, length);
        return 0;
    }
    return count;
}

void CDataImage::SetU16(uint32_t offset, uint16_t value)
{
    uint8_t* p = Bytes(offset, 2);
    // Outside the image nothing is written.
    if (p == nullptr) return;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

void CDataImage::SetU32(uint32_t offset, uint32_t value)
{
    uint8_t* p = Bytes(offset, 4);
    if (p == nullptr) return;
    // Low byte first whatever the machine's own order: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

void CDataImage::DescribeFailure(char* out, uint32_t capacity) const
{
    // With no room not even a terminator can be written. Otherwise snprintf cuts a long message to
    // fit and terminates it.
    if (capacity == 0) return;
    const unsigned long long offset = m_failureOffset;
    // What the length means depends on the kind: mostly a span of bytes, but the needed header
    // size for NO_HEADER and the claimed file size for SIZE_MISMATCH.
    const unsigned long long length = m_failureLength;
    const unsigned size = m_size;
    switch (m_failure) {
    case DATA_IMAGE_OK:
        out[0] = 0;
        break;
    case DATA_IMAGE_OUTSIDE:
        snprintf(out, capacity, "%llu %s at offset %llu %s past the end of the file (%u bytes)", length,
                 length == 1 ? "byte" : "bytes", offset, length == 1 ? "lies" : "run", size);
        break;
    case DATA_IMAGE_OUTSIDE_CHUNK:
        snprintf(out, capacity, "%llu %s at offset %llu %s past the end of their chunk", length,
                 length == 1 ? "byte" : "bytes", offset, length == 1 ? "lies" : "run");
        break;
    case DATA_IMAGE_UNTERMINATED:
        snprintf(out, capacity, "the text at offset %llu has no terminator inside the file (%u bytes)", offset, size);
        break;
    case DATA_IMAGE_BAD_VALUE:
        snprintf(out, capacity, "the %llu bytes at offset %llu hold a size or count that cannot be right", length,
                 offset);
        break;
    case DATA_IMAGE_CHUNK_OUTSIDE:
        snprintf(out, capacity, "a chunk of %llu bytes at offset %llu runs past the end of the file (%u bytes)",
                 length, offset, size);
        break;
    case DATA_IMAGE_NO_HEADER:
        if (size == 0)
            snprintf(out, capacity, "the file is empty");
        else
            snprintf(out, capacity, "the file holds %u %s, fewer than the %llu of its header", size,
                     size == 1 ? "byte" : "bytes", length);
        break;
    case DATA_IMAGE_NOT_FORM: {
        char tag[5];
        // Reading four bytes here relies on DataImage_HasChunks, which records this kind only
        // after finding the whole header present.
        TagName(m_base, tag);
        snprintf(out, capacity, "the file starts with \"%s\" where a game data file starts with \"FORM\"", tag);
        break;
    }
    case DATA_IMAGE_SIZE_MISMATCH:
        snprintf(out, capacity, "the file holds %u bytes but its header says %llu: it is cut short or damaged", size,
                 length);
        break;
    }
}

bool CDataImage::Report(const char* what) const
{
    // True means no failure was recorded, so a loader can return this result directly.
    if (!Failed()) return true;
    char line[256];
    DescribeFailure(line, sizeof line);
    ErrorConsole->Output("Bad data in the %s: %s\n", what, line);
    return false;
}

// -------------------------------------------------------------- chunk walk

bool DataImage_HasChunks(CDataImage& image)
{
    // The order counts: the tag and the size field may be read only once the eight header bytes
    // are known to exist.
    if (!image.Has(0, kContainerHeaderSize)) {
        image.Fail(DATA_IMAGE_NO_HEADER, 0, kContainerHeaderSize);
        return false;
    }
    if (memcmp(image.Base(), "FORM", 4) != 0 && memcmp(image.Base(), "MROF", 4) != 0) {
        image.Fail(DATA_IMAGE_NOT_FORM, 0, 4);
        return false;
    }
    // Summed in 64 bits so that a huge size field cannot wrap to a small number. A file of 1000
    // bytes must say 992; extra bytes at the end are refused as well.
    const uint64_t claimed = uint64_t(image.U32(4)) + kContainerHeaderSize;
    if (claimed != image.Size()) {
        image.Fail(DATA_IMAGE_SIZE_MISMATCH, 4, claimed);
        return false;
    }
    return true;
}

void DataImage_ReportContainer(const CDataImage& image)
{
    char line[256];
    image.DescribeFailure(line, sizeof line);
    // The path belongs to the game data file alone, so an image of anything else is reported
    // without a name.
    const bool named = image.Base() != nullptr && image.Base() == GameDataImage && Runner_GameFilePath != nullptr;
    ErrorConsole->Output("The data file %s%scannot be loaded: %s\n", named ? Runner_GameFilePath : "",
                         named ? " " : "", line);
}

bool CChunkWalker::Next(SDataChunkHeader* header)
{
    // The normal end returns false without recording a failure; callers tell it from a damaged
    // chunk by asking the image.
    if (m_offset >= m_image->Size()) return false;
    const uint32_t at = uint32_t(m_offset);
    // Fewer than eight bytes are left, so there is no header to read. The placeholder name and at
    // + 8 still let DataImage_ReportChunk print the right offset.
    if (!m_image->Has(at, 8)) {
        *header = {0, "????", at + 8, 0};
        m_image->Fail(DATA_IMAGE_CHUNK_OUTSIDE, at, 8);
        return false;
    }
    header->tag = m_image->U32(at);
    TagName(m_image->Base() + at, header->name);
    header->offset = at + 8;
    header->size = m_image->U32(at + 4);
    // The header is filled in before this check so that a report can name the chunk that runs too
    // far.
    if (!m_image->Has(header->offset, header->size)) {
        m_image->Fail(DATA_IMAGE_CHUNK_OUTSIDE, header->offset, header->size);
        return false;
    }
    // A chunk at 8 with a size of 20 has its data at 16 and the next chunk at 36. The 64-bit sum
    // cannot wrap back to an earlier chunk.
    m_offset = uint64_t(header->offset) + header->size;
    return true;
}

void DataImage_ReportChunk(const CDataImage& image, const SDataChunkHeader& chunk)
{
    char line[256];
    image.DescribeFailure(line, sizeof line);
    // The header's offset points at the data, so 8 is taken off to give the chunk's start. Without
    // a failure, line is empty and the colon is left out.
    ErrorConsole->Output("The chunk %s at offset %u cannot be read%s%s\n", chunk.name, chunk.offset - 8,
                         image.Failed() ? ": " : "", line);
}

// -------------------------------------------------------------- CDataChunk

CDataChunk::CDataChunk(CDataImage* image, const uint8_t* data, uint32_t size) : m_image(image)
{
    // Compare addresses as integers: a chunk pointer from outside the image
    // is not comparable with it as a pointer.
    const uintptr_t base = reinterpret_cast<uintptr_t>(image->Base());
    const uintptr_t at = reinterpret_cast<uintptr_t>(data);
    // The at < base test must come before the subtraction, which would wrap to a huge offset. For
    // such a pointer the failure is recorded at offset 0.
    if (data == nullptr || at < base || !image->Has(at - base, size)) {
        image->Fail(DATA_IMAGE_CHUNK_OUTSIDE, at >= base ? at - base : 0, size);
        return;
    }
    m_start = uint32_t(at - base);
    m_size = size;
}

bool CDataChunk::FailCheck(uint64_t at, uint64_t length)
{
    // Chunk positions become file offsets in the record: position 4 in a chunk starting at 16 is
    // reported as 20.
    m_image->Fail(DATA_IMAGE_OUTSIDE_CHUNK, m_start + at, length);
    return false;
}

uint32_t CDataChunk::CountedTable(uint32_t at, uint32_t stride)
{
    const uint32_t count = U32(at);
    if (m_image->Failed()) return 0;
    const uint64_t length = 4 + uint64_t(count) * stride;
    // Checked against the chunk's end, so a table that fits the file but runs into the next chunk
    // is refused.
    if (!Check(at, length)) return 0;
    return count;
}
