/*
 * Keeps a growable block of bytes with a position and moves raw bytes, typed values, text, files
 * and zlib data through it. The typed forms go through Read and Write; Write asks Reserve for
 * room, and Reserve grows the buffer or, through Own, swaps borrowed memory for a block of the
 * stream's own. One borrowed flag decides who frees the buffer, so code that replaces the buffer
 * has to keep that flag in step. Compressed sub-streams pass through a temporary stream and the
 * two zlib functions at the end, which work from the source's position, so callers rewind the
 * source first.
 */
#include "Support/Support_Stream.h"

#include "Platform/Console.h"
#include "Platform/FileAccess.h"
#include "Platform/MemoryManager.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

// The typed forms are stored little-endian and copied as they lie in memory.
static_assert(std::endian::native == std::endian::little, "typed stream forms assume a little-endian host");

namespace {

// zlib checks only the major digit of the interface version it is given.
const char* const kZlibInterfaceVersion = "1.2.3";

// Bytes from the position to the size; none when the position lies
// outside the buffer.
int64_t BytesLeft(int64_t position, int64_t size)
{
    return position >= 0 && position < size ? size - position : 0;
}

// Widening to 64 bits before the multiplication keeps a large items x size product from wrapping
// to a small block.
voidpf ZlibAlloc(voidpf, uInt items, uInt size)
{
    return MemoryManager_Alloc(uint64_t(items) * size, __FILE__, __LINE__, true);
}

void ZlibFree(voidpf, voidpf block) { MemoryManager_Free(block); }

z_stream ZlibStream()
{
    // Zeroing matters beyond the two hooks: inflateInit_ looks at next_in and avail_in, and opaque
    // is handed to the hooks.
    z_stream zs{};
    zs.zalloc = ZlibAlloc;
    zs.zfree = ZlibFree;
    return zs;
}

// The extra byte is never written by the callers; it stays zero from the allocation and ends the
// text.
char* NewText(int64_t length)
{
    return static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, true));
}

// Whole contents of the named file in a new memory-manager block, from the
// save area when the file is there, else from the game's read-only folder;
// null when it cannot be read.
uint8_t* ReadFileBytes(const char* name, int64_t* length)
{
    int32_t read = 0;
    uint8_t* bytes = Support_ReadGameFile(name, &read);
    *length = read;
    return bytes;
}

// The permutation of UnpermuteBytes is built by 10000 swaps of neighbours
// P[k + 1], P[k + 2], k walking through the remainders of f modulo 254 in
// steps of `step`. Seeds from -64505 up keep k at -1 or above; a lower seed
// would take k below -1 and swap outside the table, so there the floored
// remainder stands in for the truncated one.
void BuildInverse(int32_t seed, uint8_t inverse[256])
{
    uint8_t p[256];
    for (int32_t j = 0; j < 256; ++j) p[j] = uint8_t(j);
    const int32_t b = seed % 250;
    // The step lies in 0..255: seed 0 gives 6, seed -7 gives -7 + 262 = 255. Even after 10000
    // steps f stays far inside 32 bits for any seed.
    const int32_t step = b < -6 ? b + 262 : b + 6;
    int32_t f = seed / 250 + (seed < -249 ? 256 : 0) + step;
    for (int32_t i = 0; i < 10000; ++i) {
        // For seed 0, f starts at 6, so the first swap is of p[7] and p[8], the next of p[13] and
        // p[14]. The largest k, 253, reaches p[255]. Swaps do not commute, so their order is part
        // of the stored format.
        int32_t k = f % 254;
        if (k < -1) k += 254;
        std::swap(p[k + 1], p[k + 2]);
        f += step;
    }
    // Turns the table round: if p[7] ended as 8, inverse[8] is 7.
    for (int32_t j = 0; j < 256; ++j) inverse[p[j]] = uint8_t(j);
}

// The low four bits of a letter count from 1, hence the 9: '7' (0x37) gives 7, 'A' (0x41) gives 1
// + 9 = 10, 'f' (0x66) gives 6 + 9 = 15. Only meaningful for characters that IsHexDigit accepts.
int32_t HexValue(char digit) { return (digit & 0x0F) + ((digit & 0x40) != 0 ? 9 : 0); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

// ------------------------------------------------------------ lifetime ---

CStream::CStream(int64_t size) : m_borrowed(false), m_size(0), m_position(0), m_buffer(nullptr)
{
    if (size <= 0) return;
    m_buffer = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, true));
    // The size is set only once the block exists, so a failed allocation leaves an empty stream
    // rather than a size without memory.
    if (m_buffer != nullptr) m_size = size;
}

CStream::~CStream() { Release(); }

// Being noexcept makes the new-expression test for null and skip the constructor, which is why
// callers here check the result of new CStream.
void* CStream::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void CStream::operator delete(void* block) noexcept { MemoryManager_Free(block); }

// Leaves the position and the borrowed flag as they were; a caller that installs a new buffer must
// set both as it needs.
void CStream::Release()
{
    if (!m_borrowed) MemoryManager_Free(m_buffer);
    m_buffer = nullptr;
    m_size = 0;
}

void CStream::SetMemory(void* block, int64_t size)
{
    // Passing the current block again only changes its size. Otherwise the flag still describes
    // the old buffer here, so SetBorrowed for the new block belongs after this call; set earlier,
    // it would decide the fate of the old one.
    if (block != m_buffer) Release();
    m_buffer = static_cast<uint8_t*>(block);
    m_size = block != nullptr ? std::max<int64_t>(size, 0) : 0;
    m_position = 0;
}

int64_t CStream::Seek(int64_t offset, int32_t origin)
{
    static constexpr int32_t kOrigins = 3;
    if (origin < 0 || origin >= kOrigins) return m_position;
    const int64_t bases[kOrigins] = {0, m_position, m_size};
    int64_t position;
    // The sum is stored only when it fits: offset -4 from origin 2 in a 10-byte stream gives 6,
    // and a negative result is stored too.
    if (!__builtin_add_overflow(bases[origin], offset, &position)) m_position = position;
    return m_position;
}

// ------------------------------------------------------------- raw I/O ---

int64_t CStream::Read(void* destination, int64_t n)
{
    // A short read is normal: 3 bytes left and n = 8 copies 3. A negative n makes the count
    // negative and is caught below.
    const int64_t count = std::min(n, BytesLeft(m_position, m_size));
    if (destination == nullptr || count <= 0) return 0;
    memcpy(destination, m_buffer + m_position, size_t(count));
    m_position += count;
    return count;
}

// Borrowed memory is not ours to resize or keep: its bytes move into a new
// block of `capacity` bytes (at least the size), which the stream owns.
bool CStream::Own(int64_t capacity)
{
    // On failure the stream still borrows its old memory unchanged. The borrowed block is never
    // freed here, as it belongs to someone else.
    if (!m_borrowed) return true;
    uint8_t* block = nullptr;
    if (capacity > 0) {
        block = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
        if (block == nullptr) return false;
        if (m_size > 0) memcpy(block, m_buffer, size_t(m_size));
    }
    m_buffer = block;
    m_size = capacity;
    m_borrowed = false;
    return true;
}

bool CStream::Reserve(int64_t n)
{
    // Subtracting n from the limit, instead of adding it to the position, cannot overflow however
    // large n is.
    if (m_position < 0 || m_position > kStreamMaxSize - n) return false;
    // Borrowed memory with enough room is written in place, so the lender sees the change; only
    // growth forces a copy.
    if (m_size - m_position >= n) return true;
    // With size 100 and position 90, writing 20 bytes asks for max(200, 110) = 200. Doubling keeps
    // many small writes from reallocating each time.
    const int64_t grown = std::min(std::max(2 * m_size, m_position + n), kStreamMaxSize);
    if (m_borrowed) return Own(grown);
    void* block = MemoryManager_Realloc(m_buffer, uint64_t(grown), __FILE__, __LINE__);
    // The members change only after this check, so a failed growth leaves buffer and size as they
    // were.
    if (block == nullptr) return false;
    m_buffer = static_cast<uint8_t*>(block);
    m_size = grown;
    return true;
}

int64_t CStream::Write(const void* source, int64_t n)
{
    if (source == nullptr || n <= 0 || !Reserve(n)) return 0;
    // Source and target may overlap when one stream borrows another's memory, so memcpy would not
    // do.
    memmove(m_buffer + m_position, source, size_t(n));
    m_position += n;
    return n;
}

int64_t CStream::CopyFrom(CStream* other, int64_t n, bool share)
{
    if (other == nullptr || other == this || n < 0) return 0;
    // Here the position of `other` is ignored at first and then set to its size; capacity beyond
    // its written data is copied as well.
    if (n == 0) {
        const int64_t whole = other->m_size;
        if (whole > 0 && Write(other->m_buffer, whole) != whole) return 0;
        other->m_position = whole;
        return whole;
    }
    const int64_t count = std::min(n, BytesLeft(other->m_position, other->m_size));
    if (share) {
        // The old buffer must go before the flag turns to borrowed, or it would never be freed.
        // The new pointer is valid only while `other` keeps its buffer, and the position ends at
        // the count, so a reader has to rewind.
        Release();
        m_buffer = count > 0 ? other->m_buffer + other->m_position : nullptr;
        m_size = count;
        m_position = count;
        m_borrowed = true;
    } else {
        // Taking ownership first keeps the append from writing into memory lent by another stream.
        if (!Own(m_size)) return 0;
        if (count > 0 && Write(other->m_buffer + other->m_position, count) != count) return 0;
    }
    other->m_position += count;
    return count;
}

// --------------------------------------------------------- typed reads ---

bool CStream::HasWhole(int64_t width) const { return BytesLeft(m_position, m_size) >= width; }

// HasWhole comes first because Read alone would take a partial value: with 2 bytes left this
// answers 0 and the position stays put.
int32_t CStream::ReadInteger()
{
    int32_t value = 0;
    if (HasWhole(sizeof value)) Read(&value, sizeof value);
    return value;
}

int64_t CStream::ReadInt64()
{
    int64_t value = 0;
    if (HasWhole(sizeof value)) Read(&value, sizeof value);
    return value;
}

double CStream::ReadReal()
{
    double value = 0.0;
    if (HasWhole(sizeof value)) Read(&value, sizeof value);
    return value;
}

bool CStream::ReadBoolean() { return ReadInteger() != 0; }

bool CStream::ReadString(char** text)
{
    *text = nullptr;
    const int64_t start = m_position;
    const int64_t left = BytesLeft(m_position, m_size);
    // Three outcomes look alike but differ: no bytes left gives an empty text, a stored length of
    // 0 gives null with true, and 1 to 3 bytes left gives null with false.
    if (left == 0) {
        *text = NewText(0);
        return *text != nullptr;
    }
    if (left < 4) return false;
    const int32_t length = ReadInteger();
    if (length == 0) return true;
    // The position is already past the length word here. With 10 bytes left and a stored length of
    // 7, only 6 remain, so the text is refused and the position goes back.
    if (length < 0 || length > m_size - m_position || (*text = NewText(length)) == nullptr) {
        m_position = start;
        return false;
    }
    Read(*text, length);
    return true;
}

char* CStream::ReadStringPtr()
{
    char* text;
    ReadString(&text);
    return text;
}

CStream* CStream::ReadStream()
{
    const int32_t length = ReadInteger();
    // The length must be read in its own statement first, since BytesLeft has to count from behind
    // the length word. A stored -5 becomes 0, and 100 with 30 bytes left becomes 30.
    CStream* copy = new CStream(std::min<int64_t>(std::max(length, 0), BytesLeft(m_position, m_size)));
    if (copy != nullptr) {
        Read(copy->m_buffer, copy->m_size);
        copy->m_position = 0;
    }
    return copy;
}

CStream* CStream::ReadCompressedStream()
{
    const int64_t start = m_position;
    const int32_t length = ReadInteger();
    // A length of 0 passes this test but still ends in null, because empty input holds no finished
    // zlib stream.
    if (length < 0 || length > BytesLeft(m_position, m_size)) {
        m_position = start;
        return nullptr;
    }
    DebugConsole->Output("ZDecompressStream %d\n", length);
    CStream packed;
    // Borrowing avoids a copy and moves this stream past all L bytes, so the next value is found
    // even when inflation fails or zero bytes follow the zlib data.
    if (length > 0) packed.CopyFrom(this, length, true);
    packed.m_position = 0;
    CStream* inflated = new CStream();
    if (inflated == nullptr) return nullptr;
    if (ZDecompressStream(&packed, inflated) != Z_OK) {
        delete inflated;
        return nullptr;
    }
    DebugConsole->Output("Done ZDecompressStream\n");
    // The buffer grew by doubling; the stream ends where the output does.
    inflated->m_size = inflated->m_position;
    inflated->m_position = 0;
    return inflated;
}

// -------------------------------------------------------- typed writes ---

void CStream::WriteInteger(int32_t value) { Write(&value, sizeof value); }

void CStream::WriteInt64(int64_t value) { Write(&value, sizeof value); }

void CStream::WriteReal(double value) { Write(&value, sizeof value); }

void CStream::WriteBoolean(bool value) { WriteInteger(value ? 1 : 0); }

void CStream::WriteString(const char* text)
{
    const size_t length = text != nullptr ? strlen(text) : 0;
    // Room for prefix and text is secured together, so a failed growth cannot leave a length
    // without its bytes. "ab" needs 4 + 2 = 6.
    if (length > size_t(kStreamMaxSize) || !Reserve(4 + int64_t(length))) return;
    WriteInteger(int32_t(length));
    Write(text, int64_t(length));
}

bool CStream::WriteCompressedStream(CStream* source)
{
    if (source == nullptr) return false;
    const int64_t saved = source->m_position;
    // Compression runs from 0 to the size, not to the old position, so a stream being written
    // contributes its whole capacity.
    source->m_position = 0;
    CStream packed;
    const int code = ZCompressStream(source, &packed, Z_DEFAULT_COMPRESSION);
    source->m_position = saved;
    if (code != Z_OK || !Reserve(4 + packed.m_size)) return false;
    // Output of 16384 and then 5000 bytes doubles the buffer to 32768, and that is the length
    // stored, not 21384. Readers stop at the end of the zlib stream.
    WriteInteger(int32_t(packed.m_size));
    Write(packed.m_buffer, packed.m_size);
    return true;
}

// ------------------------------------------------ text and whole files ---

bool CStream::LoadFromFile(const char* name, int64_t skip)
{
    Release();
    m_borrowed = false;
    if (name == nullptr) return false;
    int64_t length = 0;
    uint8_t* bytes = ReadFileBytes(name, &length);
    if (bytes == nullptr) return false;
    // A skip equal to the length is outside: a 10-byte file with skip 4 keeps 6 bytes, with skip
    // 10 none.
    const bool inside = skip >= 0 && skip < length && length - skip <= kStreamMaxSize;
    if (inside) {
        // The kept bytes need a block of their own, because a pointer into the middle of the file
        // block could not be freed later.
        m_buffer = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(length - skip), __FILE__, __LINE__, true));
        if (m_buffer != nullptr) {
            memcpy(m_buffer, bytes + skip, size_t(length - skip));
            m_size = length - skip;
        }
    }
    MemoryManager_Free(bytes);
    return m_buffer != nullptr;
}

void CStream::ConvertToHex(char** text) const
{
    static const char kDigits[] = "0123456789ABCDEF";
    // The position marks the end of written data, so the spare capacity behind it stays out of the
    // text.
    const int64_t count = std::min(m_position, m_size);
    *text = count > 0 ? NewText(2 * count) : nullptr;
    if (*text == nullptr) return;
    for (int64_t i = 0; i < count; ++i) {
        (*text)[2 * i] = kDigits[m_buffer[i] >> 4];
        (*text)[2 * i + 1] = kDigits[m_buffer[i] & 0x0F];
    }
}

bool CStream::ConvertFromHex(const char* text)
{
    if (text == nullptr) return false;
    const size_t length = strlen(text);
    if (length == 0) return true;
    if (length % 2 != 0 || length / 2 > size_t(kStreamMaxSize) || !std::all_of(text, text + length, IsHexDigit))
        return false;
    const int64_t count = int64_t(length / 2);
    // Decoding into a separate block leaves the old contents intact if the allocation fails; they
    // are released only once the new bytes are complete.
    uint8_t* block = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(count), __FILE__, __LINE__, true));
    if (block == nullptr) return false;
    for (int64_t i = 0; i < count; ++i)
        block[i] = uint8_t((HexValue(text[2 * i]) << 4) | HexValue(text[2 * i + 1]));
    Release();
    m_buffer = block;
    m_size = count;
    m_position = 0;
    m_borrowed = false;
    return true;
}

void CStream::UnpermuteBytes(int32_t seed, int64_t first, int64_t count)
{
    if (first < 0 || first >= m_size) return;
    // Clipping the count before adding it to first avoids overflow for a huge count. With size 10,
    // first 8 and count 5 the end is 10.
    const int64_t end = count < 1 ? m_size : first + std::min(count, m_size - first);
    uint8_t inverse[256];
    BuildInverse(seed, inverse);
    for (int64_t i = first; i < end; ++i) m_buffer[i] = inverse[m_buffer[i]];
}

// --------------------------------------------------------- compression ---

int ZDecompressStream(CStream* source, CStream* destination, int64_t limit)
{
    z_stream zs = ZlibStream();
    int code = inflateInit_(&zs, kZlibInterfaceVersion, int(sizeof zs));
    if (code != Z_OK) return code;
    const int64_t start = source->m_position;
    int64_t left = BytesLeft(start, source->m_size);
    uint8_t* input = left > 0 ? source->m_buffer + start : nullptr;
    uint8_t out[kStreamZlibChunk];
    int64_t produced = 0;
    // Input behind the end of the zlib stream is never looked at, which lets padded sub-streams
    // inflate.
    while (code != Z_STREAM_END && left > 0) {
        zs.next_in = input;
        zs.avail_in = uInt(std::min<int64_t>(left, kStreamZlibChunk));
        input += zs.avail_in;
        left -= zs.avail_in;
        do {
            zs.next_out = out;
            zs.avail_out = kStreamZlibChunk;
            code = inflate(&zs, Z_NO_FLUSH);
            if (code == Z_NEED_DICT) code = Z_DATA_ERROR;
            if (code == Z_DATA_ERROR || code == Z_MEM_ERROR || code == Z_STREAM_ERROR) break;
            const int64_t have = kStreamZlibChunk - zs.avail_out;
            produced += have;
            // The limit is tested before the write, so the chunk that passes it is not stored;
            // earlier chunks stay in the destination, and the caller must discard them on failure.
            if (produced > limit || destination->Write(out, have) != have) code = Z_ERRNO;
        } while (code != Z_ERRNO && zs.avail_out == 0);
        // Z_BUF_ERROR only says that no progress was possible, as when the output filled exactly
        // on the previous turn; the next input chunk may carry on.
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) break;
    }
    // The input ran out before the stream's end, which also covers empty input, where the loop
    // never runs.
    if (code != Z_STREAM_END && (code == Z_OK || code == Z_BUF_ERROR)) code = Z_DATA_ERROR;
    source->m_position = start + int64_t(zs.total_in);
    inflateEnd(&zs);
    return code == Z_STREAM_END ? Z_OK : code;
}

int ZCompressStream(CStream* source, CStream* destination, int level)
{
    z_stream zs = ZlibStream();
    const int code = deflateInit_(&zs, level, kZlibInterfaceVersion, int(sizeof zs));
    if (code != Z_OK) return code;
    int64_t left = BytesLeft(source->m_position, source->m_size);
    uint8_t* input = left > 0 ? source->m_buffer + source->m_position : nullptr;
    uint8_t out[kStreamZlibChunk];
    int flush = Z_NO_FLUSH;
    bool grew = true;
    // Runs at least once, so an empty source still yields a valid zlib stream. 40000 bytes go in
    // as 16384, 16384 and 7232, the last with Z_FINISH.
    while (grew && flush != Z_FINISH) {
        zs.next_in = input;
        zs.avail_in = uInt(std::min<int64_t>(left, kStreamZlibChunk));
        input += zs.avail_in;
        left -= zs.avail_in;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = out;
            zs.avail_out = kStreamZlibChunk;
            deflate(&zs, flush);
            const int64_t have = kStreamZlibChunk - zs.avail_out;
            grew = have == 0 || destination->Write(out, have) == have;
        } while (grew && zs.avail_out == 0);
    }
    deflateEnd(&zs);
    // On failure the source position is untouched, though the destination may already hold part of
    // the output.
    if (!grew) return Z_ERRNO;
    source->m_position += int64_t(zs.total_in);
    return Z_OK;
}
