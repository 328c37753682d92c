// Binary buffers: a block of bytes with a type, a size, an alignment and a
// read/write position, through which typed values are written and read
// back, little-endian.
//
// So far only what value serialisation needs: the sized constructor, typed
// Write and Read of the numeric data types and buffer_string, Seek, and the
// text helpers. Fixed and grow buffers follow their rules; every other
// buffer type behaves as fixed until the range operations and the wrap rule
// arrive with the buffer module.
#pragma once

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

class IBuffer {
public:
    // size bytes, zero-filled, owned; the alignment rounded up to a power of
    // two from 1 to 512 after reducing it modulo 512.
    IBuffer(int32_t size, uint32_t type, int32_t alignment);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Writes one value at the (aligned) position and advances: 0, -1 for an
    // unsupported data type or a string value without text, -2 when there
    // is no room.
    virtual int32_t Write(int32_t dataType, ScriptValue* value);
    // Reads one value at the (aligned) position into result and advances:
    // 0, or -1 with result the real -3 past the end (-1 with the real 0 for
    // an unsupported data type).
    virtual int32_t Read(int32_t dataType, ScriptValue* result);
    // Moves the position; answers the new position.
    virtual int32_t Seek(int32_t base, int32_t offset);

    // Write and Read of a numeric data type of n bytes (1, 2, 4 or 8) whose
    // bits the caller converts itself: the low n bytes of bits,
    // little-endian, with the same alignment, growth, bounds and answers as
    // Write and Read. Records of fixed fields (saved games, serialised
    // values) go through these: a value round trip per field would cost
    // more than the field. Inline while the buffer is unaligned and the
    // field fits; the rest of the rules out of line.
    int32_t WriteBits(uint64_t bits, int32_t n)
    {
        if (alignment != 1 || int64_t(position) + n > size) return WriteBitsSlow(bits, n);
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
    bool ownsData = true;

private:
    void AlignPosition();
    // Makes room for n bytes at the position; false when the value does not
    // fit and the buffer cannot grow.
    bool MakeRoom(int64_t n);
    void Resize(int32_t newSize);
    int32_t WriteBytes(const void* bytes, int32_t n);
    int32_t WriteBitsSlow(uint64_t bits, int32_t n);
    int32_t ReadBitsSlow(uint64_t* bits, int32_t n);
    int32_t WriteText(const char* text, bool terminated);
    char* TakeText(int32_t* length = nullptr);
};
