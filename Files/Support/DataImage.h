// Checked reading of the game data file image.
//
// The data file is untrusted input: every size, count and offset in it may
// be wrong. Loaders therefore never dereference the image themselves; they
// read it through a CDataImage (offsets from the start of the file) or a
// CDataChunk (offsets from the start of one chunk's data), which check
// every access against the bounds and answer 0 for one that falls outside.
//
// A failed access sets the image's failure flag and records the first
// failure (its offset, length and kind) for the load's error message. The
// flag is sticky: later reads still answer 0 and leave the first failure in
// place, so a loader may read a whole record and test Failed() once, before
// it acts on what it read. A loader that meets a failure returns false; the
// chunk walk then stops the load with "Failed to load the game" and a line
// naming the chunk.
//
// Rules for loaders:
//   - Take counts through CountedTable (or test Has) before allocating or
//     looping by them, so a huge count fails at once instead of running a
//     loop of failing reads.
//   - Texts are offsets to zero-terminated characters; String demands the
//     terminator inside the file, so a copy or comparison of the answer
//     never runs past the image.
//   - A pointer kept into the image (a name, a code body) comes from
//     String or Bytes, which have checked the whole range first.
//
// A loader with the chunk walk's signature, reading a counted table of
// record offsets whose records start with a name:
//
//   bool Thing_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
//   {
//       CDataImage image = CDataImage::OfFile(fileStart);
//       CDataChunk body(&image, chunk, size);
//       const uint32_t count = body.CountedTable(0, 4);
//       for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
//           const uint32_t record = body.U32(4 + 4 * i);
//           const char* name = image.String(image.U32(record));
//           ...
//       }
//       return image.Report("thing chunk");
//   }
//
// All values are little-endian. The reader keeps only a pointer to the
// image; the image must outlive it.
#pragma once

#include <cstdint>
#include <cstring>

// What the first failure of an image was.
enum EDataImageFailure : uint8_t {
    DATA_IMAGE_OK = 0,
    DATA_IMAGE_OUTSIDE,         // a read or write of bytes outside the file
    DATA_IMAGE_OUTSIDE_CHUNK,   // a read of a field past the end of its chunk
    DATA_IMAGE_UNTERMINATED,    // a text without its terminator inside the file
    DATA_IMAGE_CHUNK_OUTSIDE,   // a chunk that does not lie inside the file
    DATA_IMAGE_NO_HEADER,       // a file shorter than the container's 8-byte header
    DATA_IMAGE_NOT_FORM,        // a file that does not start with "FORM" (or "MROF")
    DATA_IMAGE_SIZE_MISMATCH,   // a size word that disagrees with the file's size
    DATA_IMAGE_BAD_VALUE,       // a size or count that cannot be right (not positive, or overflowing)
};

// The little-endian 16- and 32-bit values at p, in bytes the image has
// already checked (Bytes, or a range CountedTable vouched for): for loaders
// that check a whole record once and then read its fields in place.
inline uint16_t DataImage_Half(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t DataImage_Word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class CDataImage {
public:
    // An empty view: every access fails.
    CDataImage() = default;
    CDataImage(uint8_t* base, uint32_t size) : m_base(base), m_size(size) {}

    // The view of the image that loaders were handed the start of: the
    // game's data image (GameDataImage) when `fileStart` is its first byte,
    // otherwise an empty view, on which every access fails. Loaders with the
    // (chunk, size, start of file) signature build their reader this way.
    static CDataImage OfFile(const uint8_t* fileStart);

    uint8_t* Base() const { return m_base; }
    uint32_t Size() const { return m_size; }

    // ---------------------------------------------- reads at file offsets

    // True when [offset, offset + length) lies inside the image; never
    // fails the image.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }

    // The reads assemble little-endian values byte by byte: offsets in the
    // file carry no alignment. Loaders read every field through them, so
    // the in-range path is inline and a miss goes out of line.
    uint8_t U8(uint32_t offset)
    {
        if (!Has(offset, 1)) return uint8_t(FailRead(offset, 1));
        return m_base[offset];
    }
    uint16_t U16(uint32_t offset)
    {
        if (!Has(offset, 2)) return uint16_t(FailRead(offset, 2));
        return DataImage_Half(m_base + offset);
    }
    int16_t I16(uint32_t offset) { return int16_t(U16(offset)); }
    uint32_t U32(uint32_t offset)
    {
        if (!Has(offset, 4)) return FailRead(offset, 4);
        return DataImage_Word(m_base + offset);
    }
    int32_t I32(uint32_t offset) { return int32_t(U32(offset)); }
    uint64_t U64(uint32_t offset);
    float F32(uint32_t offset)
    {
        const uint32_t bits = U32(offset);
        float value;
        memcpy(&value, &bits, sizeof value);
        return value;
    }

    // The address of [offset, offset + length) inside the image, or null
    // (and a failure) when the range is not inside it. Length 0 is allowed
    // at any offset up to the size.
    uint8_t* Bytes(uint32_t offset, uint64_t length)
    {
        if (!Has(offset, length)) return FailBytes(offset, length);
        return m_base + offset;
    }

    // The text whose characters start at `offset`. Offset 0 means "no text"
    // and answers null without failing. Otherwise the terminator must lie
    // inside the image; when it does not, the image fails and the answer is
    // the empty text (never null, so a caller that forgets to test the flag
    // still reads a valid text). An image whose last byte is 0 holds a
    // terminator after every offset inside it, found without a search.
    const char* String(uint32_t offset)
    {
        if (offset != 0 && offset < m_size && m_base[m_size - 1] == 0)
            return reinterpret_cast<const char*>(m_base + offset);
        return SearchedString(offset);
    }

    // The u32 count at `offset`, after checking that the count and `count`
    // records of `stride` bytes after it lie inside the image; 0 and a
    // failure when they do not.
    uint32_t CountedTable(uint32_t offset, uint32_t stride);

    // The file offset of an address inside the image (or just past it).
    // Only meaningful for addresses handed out by this image.
    uint32_t OffsetOf(const void* address) const { return uint32_t(static_cast<const uint8_t*>(address) - m_base); }

    // ------------------------------------------------------------ writes

    // In-place rewrites (bound bytecode, texture-page entries). A write
    // outside the image writes nothing and fails.
    void SetU16(uint32_t offset, uint16_t value);
    void SetU32(uint32_t offset, uint32_t value);

    // ----------------------------------------------------------- failure

    bool Failed() const { return m_failure != DATA_IMAGE_OK; }
    EDataImageFailure Failure() const { return m_failure; }
    // Where the first failure was: its file offset and the bytes wanted.
    uint64_t FailureOffset() const { return m_failureOffset; }
    uint64_t FailureLength() const { return m_failureLength; }
    // Records a failure (the first one sticks).
    void Fail(EDataImageFailure kind, uint64_t offset, uint64_t length);
    // When the image has failed: "Bad data in the <what>: " and the
    // failure's description on the error console, and false; true
    // otherwise. Loaders end with `return image.Report("...")`.
    bool Report(const char* what) const;

    // One line describing the first failure, e.g. "4 bytes at offset 120
    // run past the end of the file (100 bytes)", into out (at most
    // `capacity` bytes, terminated); the empty text without a failure.
    void DescribeFailure(char* out, uint32_t capacity) const;

private:
    // A read outside the image: the failure recorded, and 0 or null.
    uint32_t FailRead(uint32_t offset, uint64_t length);
    uint8_t* FailBytes(uint32_t offset, uint64_t length);
    // String for an image that does not end in 0, and for offsets 0 and
    // outside the image.
    const char* SearchedString(uint32_t offset);

    uint8_t* m_base = nullptr;
    uint32_t m_size = 0;
    EDataImageFailure m_failure = DATA_IMAGE_OK;
    uint64_t m_failureOffset = 0;
    uint64_t m_failureLength = 0;
};

// ------------------------------------------------------------- chunk walk

// The container: "FORM" (or "MROF"), a u32 of the file size - 8, then
// chunks of a four-letter tag, a u32 data size n and n bytes of data, one
// after another to the end of the file.
struct SDataChunkHeader {
    uint32_t tag;       // the four letters as a little-endian u32
    char name[5];       // the tag as a text
    uint32_t offset;    // file offset of the chunk's data
    uint32_t size;
};

// The tag value of four letters, as the walk compares it.
constexpr uint32_t DataImage_Tag(const char (&letters)[5])
{
    return uint32_t(uint8_t(letters[0])) | uint32_t(uint8_t(letters[1])) << 8 |
           uint32_t(uint8_t(letters[2])) << 16 | uint32_t(uint8_t(letters[3])) << 24;
}

// True when the image is a container whose chunks can be walked: it holds
// the 8-byte header, starts with "FORM" (or "MROF"), and its size word is
// its size - 8 (an image of the header alone passes, with no chunks to
// walk). Otherwise the image fails with what is wrong: DATA_IMAGE_NO_HEADER,
// DATA_IMAGE_NOT_FORM, or DATA_IMAGE_SIZE_MISMATCH, whose failure length is
// the file size the size word claims. A file cut short or grown keeps its
// size word and so is refused here, before a chunk is read.
bool DataImage_HasChunks(CDataImage& image);

// After DataImage_HasChunks refused an image: "The data file <path> cannot
// be loaded: " and what is wrong, on the error console. The path is the
// game file path when the image is the game's data image, otherwise none
// is named.
void DataImage_ReportContainer(const CDataImage& image);

// Steps through the chunks of an image from offset 8. Next answers the next
// chunk's header; false at the end of the image, or when a header or the
// chunk's data runs past it (the image fails: DATA_IMAGE_CHUNK_OUTSIDE),
// so a walk never hands out a chunk it cannot read whole. After such a
// failure the header still names the chunk (tag "????" for a header cut
// short) for the error message.
class CChunkWalker {
public:
    explicit CChunkWalker(CDataImage* image) : m_image(image) {}
    bool Next(SDataChunkHeader* header);

private:
    CDataImage* m_image;
    uint64_t m_offset = 8;
};

// After a walk or a loader failed on a chunk: "The chunk <tag> at offset
// <offset of its header> cannot be read: " and the image's failure on the
// error console (only the first sentence when the image has not failed).
void DataImage_ReportChunk(const CDataImage& image, const SDataChunkHeader& chunk);

// One chunk's data inside an image: reads at offsets from the start of the
// chunk's data are checked against the chunk's size (so a short chunk
// cannot lend a loader the bytes of the next one), and failures go to the
// image. Texts and records a chunk refers to are read through Image() at
// file offsets.
class CDataChunk {
public:
    // The chunk whose data starts at `data` and runs `size` bytes; when that
    // range is not inside the image the image fails (DATA_IMAGE_CHUNK_OUTSIDE)
    // and the chunk is empty.
    CDataChunk(CDataImage* image, const uint8_t* data, uint32_t size);

    CDataImage& Image() { return *m_image; }
    // File offset of the chunk's data, and its size.
    uint32_t Start() const { return m_start; }
    uint32_t Size() const { return m_size; }

    bool Has(uint64_t at, uint64_t length) const { return at <= m_size && length <= m_size - at; }

    uint8_t U8(uint32_t at) { return Check(at, 1) ? m_image->U8(m_start + at) : 0; }
    uint16_t U16(uint32_t at) { return Check(at, 2) ? m_image->U16(m_start + at) : 0; }
    uint32_t U32(uint32_t at) { return Check(at, 4) ? m_image->U32(m_start + at) : 0; }
    int32_t I32(uint32_t at) { return int32_t(U32(at)); }
    uint64_t U64(uint32_t at) { return Check(at, 8) ? m_image->U64(m_start + at) : 0; }
    float F32(uint32_t at) { return Check(at, 4) ? m_image->F32(m_start + at) : 0.0f; }
    uint8_t* Bytes(uint32_t at, uint32_t length)
    {
        return Check(at, length) ? m_image->Bytes(m_start + at, length) : nullptr;
    }

    // The text named by the string offset stored at `at` (null for 0).
    const char* String(uint32_t at) { return Check(at, 4) ? m_image->String(m_image->U32(m_start + at)) : ""; }

    // The u32 count at `at`, after checking that it and `count` records of
    // `stride` bytes after it lie inside the chunk; 0 and a failure when
    // they do not.
    uint32_t CountedTable(uint32_t at, uint32_t stride);

private:
    // True when [at, at + length) is inside the chunk; fails the image
    // (DATA_IMAGE_OUTSIDE_CHUNK) otherwise.
    bool Check(uint64_t at, uint64_t length) { return Has(at, length) || FailCheck(at, length); }
    // Check's miss: the failure recorded, and false.
    bool FailCheck(uint64_t at, uint64_t length);

    CDataImage* m_image;
    uint32_t m_start = 0;
    uint32_t m_size = 0;
};
