// CStream: the engine's growable in-memory byte stream, with little-endian
// typed reads and writes, length-prefixed strings and sub-streams,
// zlib-compressed sub-streams, whole-file loading and hexadecimal text.
//
// Stored forms, all little-endian:
//   integer        4 bytes, signed
//   int64          8 bytes
//   real           the 8 bytes of an IEEE double
//   boolean        a 4-byte integer, 0 or 1
//   string         a 4-byte length (0 for no text), then that many bytes,
//                  no terminator
//   sub-stream     a 4-byte length, then that many bytes
//   compressed     a 4-byte length L, then L bytes: a zlib stream followed
//                  by zero bytes up to L (the writer stores the size of its
//                  compression buffer, which can exceed the zlib stream)
//
// A stream being written has its data length as position and its capacity
// as size; a stream being read has the end of its data as size.
//
// Invariants: a read never touches bytes outside [0, size), whatever the
// position; the position may lie anywhere (Seek and SetPosition do not
// clamp), and a read at a position outside [0, size) reads nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest buffer a write may grow a stream to: sizes, positions and stored
// lengths travel as 32-bit values, so a larger stream could not be
// described.
constexpr int64_t kStreamMaxSize = INT32_MAX;

// Most bytes one inflation may produce: a few bytes of deflate data can
// claim gigabytes, so a stored stream that inflates beyond this is refused.
constexpr int64_t kStreamMaxInflatedSize = int64_t(256) << 20;

// zlib works through 16 KiB of input and output at a time.
constexpr int32_t kStreamZlibChunk = 16384;

class CStream {
public:
    // A zero-filled buffer of `size` bytes (none for 0 or less).
    explicit CStream(int64_t size = 0);
    // Frees the buffer unless borrowed.
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Stream objects are engine records: they live in memory-manager
    // blocks. A failed allocation makes `new CStream` answer null.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // ------------------------------------------------------------ access ---

    // Uses the block as the buffer, position 0. The old buffer is freed
    // unless borrowed; the borrowed flag is left to the caller.
    void SetMemory(void* block, int64_t size);
    void* GetMemory() const { return m_buffer; }
    int32_t GetSize() const { return int32_t(m_size); }
    int32_t GetPosition() const { return int32_t(m_position); }
    void SetPosition(int64_t position) { m_position = position; }
    bool IsBorrowed() const { return m_borrowed; }
    void SetBorrowed(bool borrowed) { m_borrowed = borrowed; }

    // Origin 0 from the start, 1 from the position, 2 from the end (size);
    // any other origin, or a position past the int64 range, leaves the
    // position. Answers the position.
    int64_t Seek(int64_t offset, int32_t origin);

    // ---------------------------------------------------------- raw I/O ---

    // Copies min(n, bytes left) bytes and advances by that count.
    int64_t Read(void* destination, int64_t n);
    int64_t ReadData(void* destination, int64_t n) { return Read(destination, n); }

    // Writes n bytes at the position, growing the buffer to
    // max(2 x size, position + n) when fewer than n bytes remain. Answers
    // n, or 0 for a null source, n <= 0, a negative position or a buffer
    // that cannot grow (nothing is written then). A borrowed buffer that
    // must grow is copied into a block the stream owns.
    int64_t Write(const void* source, int64_t n);

    // Takes bytes from `other` at its position, which advances by the bytes
    // taken (never more than remain there).
    //   n > 0, share:  this stream borrows them in place (buffer = other's
    //                  buffer + other's position, size = position = count).
    //   n > 0, !share: they are appended at this stream's position, and the
    //                  stream owns its buffer afterwards.
    //   n == 0:        the whole of `other`, from its start, is appended.
    // Answers the bytes taken; n < 0 takes nothing.
    int64_t CopyFrom(CStream* other, int64_t n, bool share);

    // ------------------------------------------------------- typed reads ---
    // A value that is not wholly inside the stream (the position at or past
    // the size, below 0, or too near the end for the value's width) reads
    // as 0 or false and leaves the position.

    int32_t ReadInteger();
    int64_t ReadInt64();
    double ReadReal();
    bool ReadBoolean();

    // A new memory-manager text of the stored length, zero-terminated; null
    // for a stored length of 0; a new empty text when no byte of a length
    // word is left. Refused, answering false with null text and the
    // position left, when the length word is cut short or the length is
    // negative or larger than the bytes left.
    bool ReadString(char** text);
    char* ReadStringPtr();

    // A new stream holding a copy of the stored number of following bytes
    // (fewer when the stream ends first), positioned at 0; empty for a
    // stored length of 0 or below, or no length left to read. Null only
    // when no memory can be had.
    CStream* ReadStream();

    // Inflates the stored compressed sub-stream into a new stream
    // positioned at 0. Null when the length is negative or larger than the
    // bytes left (the position is left then), or when inflation fails.
    CStream* ReadCompressedStream();

    // ------------------------------------------------------ typed writes ---

    void WriteInteger(int32_t value);
    void WriteInt64(int64_t value);
    void WriteReal(double value);
    void WriteBoolean(bool value);
    // Length and bytes; a null text writes the length 0 alone.
    void WriteString(const char* text);

    // Compresses the whole source (its position is restored afterwards) and
    // writes the compression buffer's size and bytes. False, writing
    // nothing, when compression or the write fails.
    bool WriteCompressedStream(CStream* source);

    // ------------------------------------------------ text and whole files ---

    // Replaces the buffer with the bytes of the named file after its first
    // `skip` bytes, read from the save area or else from the game's
    // read-only folder. A missing file, a skip outside the file, or more
    // than kStreamMaxSize bytes to keep leave the stream empty and answer
    // false. The position is not changed.
    bool LoadFromFile(const char* name, int64_t skip);

    // A new text of two upper-case hexadecimal digits per byte before the
    // position (bytes past the size are not there to convert); null when
    // there are none.
    void ConvertToHex(char** text) const;

    // Decodes a text of hexadecimal digit pairs (either case) into the
    // buffer: size = pairs, position 0. A text of odd length or holding any
    // other character is refused: false, the stream unchanged. An empty
    // text changes nothing.
    bool ConvertFromHex(const char* text);

    // Replaces each byte of [first, first + count) (count < 1: to the end),
    // clipped to the buffer, by its image under the inverse of the
    // seed's permutation of 0..255. Script data is stored this way.
    void UnpermuteBytes(int32_t seed, int64_t first, int64_t count);

private:
    friend int ZDecompressStream(CStream* source, CStream* destination, int64_t limit);
    friend int ZCompressStream(CStream* source, CStream* destination, int level);

    // True when `width` bytes at the position lie inside the stream; the
    // fixed-width reads take nothing otherwise.
    bool HasWhole(int64_t width) const;
    // Makes room for n bytes at the position by the growth rule.
    bool Reserve(int64_t n);
    bool Own(int64_t capacity);
    // Frees the buffer unless borrowed and forgets it.
    void Release();

    bool m_borrowed;
    int64_t m_size;
    int64_t m_position;
    uint8_t* m_buffer;
};

// Inflates from the source's position to its size, appending the output to
// the destination at its position; the source advances past the input
// consumed. 0 when the zlib stream ends, -3 when the input ends first or a
// preset dictionary is asked for, zlib's code on a data or memory error, -1
// when the destination cannot grow or the output would pass `limit` bytes.
int ZDecompressStream(CStream* source, CStream* destination, int64_t limit = kStreamMaxInflatedSize);

// Deflates from the source's position to its size at `level`, appending a
// finished zlib stream to the destination; the source advances to its
// size. 0 on success, zlib's code when initialisation fails (a bad level),
// -1 when the destination cannot grow.
int ZCompressStream(CStream* source, CStream* destination, int level);
