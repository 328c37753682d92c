// Binary buffers: a block of bytes with a type, a size, an alignment and a
// read/write position, through which typed values are written and read
// back, little-endian, and raw bytes copied. Fixed, grow, wrap and vertex
// buffers are Buffer_Standard; Buffer_Fast moves single bytes only.
//
// Sizes and positions stay within int32: an operation that would need a
// size or position past 2^31 - 1, or a block that cannot be allocated,
// fails and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"

// Buffer types.
constexpr uint32_t BUFFER_FIXED = 0;
constexpr uint32_t BUFFER_GROW = 1;
constexpr uint32_t BUFFER_WRAP = 2;

// Data types.
constexpr int32_t BUFFER_U8 = 1;
constexpr int32_t BUFFER_S8 = 2;
constexpr int32_t BUFFER_U16 = 3;
constexpr int32_t BUFFER_S16 = 4;
constexpr int32_t BUFFER_U32 = 5;
constexpr int32_t BUFFER_S32 = 6;
constexpr int32_t BUFFER_F16 = 7;
constexpr int32_t BUFFER_F32 = 8;
constexpr int32_t BUFFER_F64 = 9;
constexpr int32_t BUFFER_BOOL = 10;
constexpr int32_t BUFFER_STRING = 11;
constexpr int32_t BUFFER_U64 = 12;
constexpr int32_t BUFFER_TEXT = 13;

// Seek bases.
constexpr int32_t BUFFER_SEEK_START = 0;
constexpr int32_t BUFFER_SEEK_RELATIVE = 1;
constexpr int32_t BUFFER_SEEK_END = 2;

// Bytes of a data type: {1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8} for 1 to 12,
// 0 for every other code.
int32_t Buffer_SizeOfType(int32_t dataType);

constexpr uint32_t BUFFER_FAST = 3;
constexpr uint32_t BUFFER_VBUFFER = 4;
constexpr uint32_t BUFFER_NETWORK = 5;

// The virtual operations keep this slot order: destructor, Write, Read
// (as WriteValue and ReadValue, behind the inline byte path), Seek, Peek, Poke, Save, Load, Base64Encode, Base64Decode, MD5, SHA1,
// Resize, Copy, Fill, GetSurface, SetSurface, Compress, Decompress. The
// range operations (Save to Decompress, except Resize) live in
// Graphics/IBuffer_Range.cpp, beside the surfaces and texture pages they
// read and write.
class IBuffer {
public:
    // No block, size 0, alignment 1, grow, owning: for buffers that a file
    // load or a Base64 decode fills.
    IBuffer();
    // size bytes, zero-filled, owned; the alignment rounded up to a power of
    // two from 1 to 512 after reducing it modulo 512.
    IBuffer(int32_t size, uint32_t type, int32_t alignment);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Uses the memory as block and data as given (not realigned); size and
    // used size are the given size; released with the buffer when owns.
    void InitWithMemory(void* memory, int32_t memorySize, uint32_t bufferType, int32_t requestedAlignment, bool owns);

    // Writes one value at the (aligned) position and advances: 0, -1 for an
    // unsupported data type or a string value without text, -2 when there
    // is no room. A plain number written as a byte into an unaligned
    // standard buffer with room is stored here, inline (byte streams); the
    // rest goes through the buffer's own WriteValue.
    int32_t Write(int32_t dataType, ScriptValue* value)
    {
        const int32_t at = position;
        if (!byteStream || uint32_t(dataType) - uint32_t(BUFFER_U8) > 1u || value->kind != KIND_NUMBER || at < 0 || at >= size)
            return WriteValue(dataType, value);
        // The argument getter's truncation, inline: out of range gives
        // INT64_MIN, whose low byte is 0.
        const double real = value->real;
        const int64_t whole = real >= -9223372036854775808.0 && real < 9223372036854775808.0 ? int64_t(real) : INT64_MIN;
        data[at] = uint8_t(uint64_t(whole));
        position = at + 1;
        if (usedSize <= at) usedSize = at + 1;
        return 0;
    }
    // Reads one value at the (aligned) position into result and advances:
    // 0, or -1 with result the real -3 past the end (-1 with the real 0 for
    // an unsupported data type). Bytes as Write takes them, inline.
    int32_t Read(int32_t dataType, ScriptValue* result)
    {
        const int32_t at = position;
        if (!byteStream || uint32_t(dataType) - uint32_t(BUFFER_U8) > 1u || at < 0 || at >= size) return ReadValue(dataType, result);
        const uint8_t byte = data[at];
        position = at + 1;
        if (result->HoldsOwningKind()) ScriptValue_Free(result);
        result->i64 = dataType == BUFFER_S8 ? int32_t(int8_t(byte)) : int32_t(byte);
        result->flags = 0;
        result->kind = KIND_INT32;
        return 0;
    }
    // The general Write and Read, which a buffer type may replace.
    virtual int32_t WriteValue(int32_t dataType, ScriptValue* value);
    virtual int32_t ReadValue(int32_t dataType, ScriptValue* result);
    // Moves the position; answers the new position.
    virtual int32_t Seek(int32_t base, int32_t offset);
    // One value at an offset; the position does not move. Nothing read
    // leaves the result untouched.
    virtual void Peek(int32_t offset, int32_t dataType, ScriptValue* result);
    // One value at an offset; never grows, the position does not move.
    virtual void Poke(int32_t offset, int32_t dataType, ScriptValue* value);

    // Range operations: none moves the position.
    virtual bool Save(const char* fileName, int32_t offset, int32_t count);
    virtual bool Load(const char* fileName, int32_t sourceOffset, int32_t count, int32_t destinationOffset);
    virtual void Base64Encode(ScriptValue* result, int32_t offset, int32_t count);
    virtual bool Base64Decode(const char* text, int32_t destinationOffset, int32_t count);
    virtual void MD5(ScriptValue* result, int32_t offset, int32_t count);
    virtual void SHA1(ScriptValue* result, int32_t offset, int32_t count);
    // A new block of newSize bytes keeping min(old, new) bytes, the rest
    // zero. A size that cannot be had leaves the buffer as it was.
    virtual void Resize(int32_t newSize);
    virtual void Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset);
    virtual void Fill(int32_t offset, int32_t count, int32_t dataType, ScriptValue* value, int32_t stride,
                      bool zeroGaps);
    virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowGap);
    virtual void SetSurface(int32_t surface, int32_t offset, int32_t rowGap);
    // New memory-manager blocks the caller frees; null on failure.
    virtual uint8_t* Compress(int32_t offset, int32_t count, int32_t* outLength);
    virtual uint8_t* Decompress(int32_t* outLength);

    // Byte copies at the position, as the standard file calls do; they
    // ignore alignment and answer the bytes moved.
    int64_t WriteRaw(const void* source, int64_t elementSize, int64_t count);
    int64_t ReadRaw(void* destination, int64_t elementSize, int64_t count);

    // Write and Read of a numeric data type of n bytes (1, 2, 4 or 8) whose
    // bits the caller converts itself: the low n bytes of bits,
    // little-endian, with the same alignment, growth, bounds and answers as
    // Write and Read. Records of fixed fields (saved games, serialised
    // values) go through these: a value round trip per field would cost
    // more than the field. Inline while the buffer is unaligned and the
    // field ends before the buffer does (one reaching the end of a wrap
    // buffer wraps the position); the rest of the rules out of line.
    int32_t WriteBits(uint64_t bits, int32_t n)
    {
        if (alignment != 1 || int64_t(position) + n >= size) return WriteBitsSlow(bits, n);
        uint8_t* out = data + position;
        for (int32_t i = 0; i < n; ++i) out[i] = uint8_t(bits >> (8 * i));
        position += n;
        if (usedSize < position) usedSize = position;
        return 0;
    }
    int32_t ReadBits(uint64_t* bits, int32_t n)
    {
        if (alignment != 1 || position < 0 || int64_t(position) + n > size) return ReadBitsSlow(bits, n);
        const uint8_t* in = data + position;
        uint64_t read = 0;
        for (int32_t i = 0; i < n; ++i) read |= uint64_t(in[i]) << (8 * i);
        *bits = read;
        position += n;
        return 0;
    }

    // Room for a record of n bytes that the caller lays out itself, when
    // WriteBits and WriteString would store each of its fields inline: an
    // unaligned buffer whose position lies in it with the whole record
    // ending before the buffer does. Null otherwise, and the caller writes
    // field by field. CommitInPlace(n) moves the position past the n bytes
    // as those writes would have.
    uint8_t* InPlaceRoom(int64_t n) const
    {
        if (alignment != 1 || position < 0 || int64_t(position) + n >= size) return nullptr;
        return data + position;
    }
    void CommitInPlace(int32_t n)
    {
        position += n;
        if (usedSize < position) usedSize = position;
    }

    // Writes the text and its terminator as a buffer_string; a null text is
    // written as the one-character text made of the byte 4.
    int32_t WriteString(const char* text);
    // Reads a buffer_string: a new memory-manager copy of its text, or null
    // when no text could be read. `length`, when given, receives the text's
    // length in bytes.
    char* ReadString(int32_t* length = nullptr);

    uint8_t* block = nullptr;
    uint32_t allocatedSize = 0;
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t alignment = 1;
    uint32_t type = BUFFER_GROW;
    int32_t position = 0;
    int32_t usedSize = 0;
    int32_t alignmentPhase = 0;
    int32_t useCount = 0;
    ScriptValue scratch;
    bool ownsData = true;

private:
    // Set while bytes go through Write and Read inline: an unaligned
    // buffer that is neither wrap nor fast. Type and alignment are fixed
    // when the buffer is made (or given its memory).
    bool byteStream = true;
    void SetByteStream() { byteStream = alignment == 1 && type != BUFFER_WRAP && type != BUFFER_FAST; }
    // True, after a runtime report naming the action, while anyone holds a
    // use of the buffer: holders read its block in place.
    bool RefusedInUse(const char* action) const;
    bool AlignPosition();
    void SeekRelative(int32_t offset);
    bool ResizeTo(int64_t newSize);
    bool MakeRoom(int64_t n);
    void RaiseUsed(int64_t end);
    int32_t WriteBytes(const uint8_t* bytes, int64_t n, bool wrapAtEnd, int32_t oldPosition, int32_t oldPhase);
    int32_t WriteWrapping(const uint8_t* bytes, int64_t n);
    bool ReadBytes(uint8_t* bytes, int32_t n);
    int32_t WriteBitsSlow(uint64_t bits, int32_t n);
    int32_t ReadBitsSlow(uint64_t* bits, int32_t n);
    char* TakeText(int32_t* length = nullptr);
    int32_t OffsetFor(int32_t offset, int64_t n) const;
    bool RawRange(int64_t* n, bool writing, int32_t* start);
};

// The low n bytes of bits at out, little-endian; the byte after them.
inline uint8_t* Buffer_StoreBits(uint8_t* out, uint64_t bits, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) out[i] = uint8_t(bits >> (8 * i));
    return out + n;
}

// Copies text up to and with its first zero byte to out, looking at no
// more than limit bytes of either: the bytes copied, or 0 when no zero
// byte lies in them. One pass, a word at a time: a saved game is mostly
// short texts, for which measuring the text first and then copying it
// costs two calls each.
int32_t Buffer_CopyTextBounded(uint8_t* out, const char* text, int32_t limit);

// Fixed, grow, wrap and vertex buffers.
class Buffer_Standard : public IBuffer {
public:
    Buffer_Standard() = default;
    Buffer_Standard(int32_t bufferSize, uint32_t bufferType, int32_t bufferAlignment)
        : IBuffer(bufferSize, bufferType, bufferAlignment)
    {
    }
    ~Buffer_Standard() override = default;
};

// Single bytes only (buffer_u8), refused at the end; no alignment and no
// used size.
class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int32_t bufferSize, int32_t bufferAlignment) : IBuffer(bufferSize, BUFFER_FAST, bufferAlignment) {}
    ~Buffer_Fast() override = default;
    int32_t WriteValue(int32_t dataType, ScriptValue* value) override;
    int32_t ReadValue(int32_t dataType, ScriptValue* result) override;
    void Peek(int32_t offset, int32_t dataType, ScriptValue* result) override;
    void Poke(int32_t offset, int32_t dataType, ScriptValue* value) override;
};

// Decompress refuses data that inflates past this many bytes (a setting,
// 256 MiB at start): a few bytes of input can claim gigabytes of output.
constexpr int32_t kBufferDefaultMaxInflatedSize = 256 << 20;
// False, changing nothing, for a limit below 1 or of 2^31 - 1 or more.
bool Buffer_SetMaxInflatedSize(int32_t bytes);
int32_t Buffer_GetMaxInflatedSize();

// Copies count bytes (negative: the whole source) of source from
// sourceOffset into the buffer at destinationOffset, growing, wrapping and
// clipping by the flags; raises the used size; the position does not move.
// The destination offset after the last byte copied, or -1.
int32_t Buffer_CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                                  int32_t count, int32_t destinationOffset, bool grow, bool destinationWraps,
                                  bool sourceWraps);
// Buffer_CopyMemoryToBuffer for a caller that holds one use of the buffer
// in order to fill it (a pending load or transfer): its own use does not
// keep the buffer from growing, anyone else's does.
int32_t Buffer_CopyMemoryToHeldBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceLength,
                                      int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool grow,
                                      bool destinationWraps, bool sourceWraps);
// The same between two plain blocks, without growing.
int32_t Buffer_CopyMemoryToMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                                  int32_t sourceLength, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                                  bool destinationWraps, bool sourceWraps);
