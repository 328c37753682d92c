#include "Buffer/IBuffer.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kTypeSizes[12] = {1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8};

int32_t RoundAlignment(int32_t requested)
{
    int32_t wanted = requested & 511;
    int32_t alignment = 1;
    while (alignment < wanted) alignment <<= 1;
    return alignment;
}

// How a numeric data type is read back: the bytes as an unsigned integer,
// then sign-extended or not, as int32, int64 or real.
enum EReadAs { READ_INT32, READ_INT64, READ_REAL };

struct SNumericType {
    bool isSigned;
    EReadAs readAs;
};

const SNumericType kNumericTypes[13] = {
    {false, READ_INT32},  // 0: unused
    {false, READ_INT32},  // u8
    {true, READ_INT32},   // s8
    {false, READ_INT32},  // u16
    {true, READ_INT32},   // s16
    {false, READ_INT64},  // u32
    {true, READ_INT32},   // s32
    {false, READ_REAL},   // f16 (unsupported)
    {false, READ_REAL},   // f32
    {false, READ_REAL},   // f64
    {false, READ_INT32},  // bool
    {false, READ_INT32},  // string (not numeric)
    {false, READ_INT64},  // u64
};

bool IsNumericType(int32_t dataType)
{
    return dataType >= BUFFER_U8 && dataType <= BUFFER_U64 && dataType != BUFFER_F16 && dataType != BUFFER_STRING;
}

// The value's little-endian bytes for a numeric data type.
uint64_t NumericBits(int32_t dataType, ScriptValue* value)
{
    switch (dataType) {
    case BUFFER_F32: {
        float f = float(ScriptValue_ToReal(value));
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return bits;
    }
    case BUFFER_F64: {
        double d = ScriptValue_ToReal(value);
        uint64_t bits;
        memcpy(&bits, &d, 8);
        return bits;
    }
    case BUFFER_BOOL:
        return ScriptValue_ToBool(value) ? 1 : 0;
    case BUFFER_U32:
    case BUFFER_U64:
        return uint64_t(ScriptValue_ToInt64(value));
    default:
        return uint64_t(int64_t(ScriptValue_ToInt32(value)));
    }
}

ScriptValue NumericValue(int32_t dataType, uint64_t bits)
{
    int32_t n = kTypeSizes[dataType - 1];
    if (dataType == BUFFER_F32) {
        uint32_t low = uint32_t(bits);
        float f;
        memcpy(&f, &low, 4);
        return ScriptValue::FromReal(f);
    }
    if (dataType == BUFFER_F64) {
        double d;
        memcpy(&d, &bits, 8);
        return ScriptValue::FromReal(d);
    }
    const SNumericType& t = kNumericTypes[dataType];
    if (t.isSigned && n < 8 && (bits >> (n * 8 - 1)) != 0) bits |= ~uint64_t(0) << (n * 8);
    if (t.readAs == READ_INT64) return ScriptValue::FromInt64(int64_t(bits));
    return ScriptValue::FromInt32(int32_t(uint32_t(bits)));
}

}  // namespace

int32_t Buffer_SizeOfType(int32_t dataType)
{
    return dataType >= 1 && dataType <= 12 ? kTypeSizes[dataType - 1] : 0;
}

IBuffer::IBuffer(int32_t bufferSize, uint32_t bufferType, int32_t requestedAlignment)
    : alignment(RoundAlignment(requestedAlignment)), type(bufferType)
{
    Resize(bufferSize > 0 ? bufferSize : 0);
    usedSize = size;
}

IBuffer::~IBuffer()
{
    if (ownsData) MemoryManager_Free(block);
    block = nullptr;
    data = nullptr;
}

void IBuffer::Resize(int32_t newSize)
{
    uint64_t bytes = uint64_t(newSize) + uint64_t(alignment);
    auto* grown = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (grown == nullptr) return;
    auto address = reinterpret_cast<uintptr_t>(grown);
    uint8_t* aligned = grown + ((uintptr_t(alignment) - address % uintptr_t(alignment)) % uintptr_t(alignment));
    if (data != nullptr) memcpy(aligned, data, size_t(size < newSize ? size : newSize));
    if (ownsData) MemoryManager_Free(block);
    block = grown;
    allocatedSize = uint32_t(bytes);
    data = aligned;
    size = newSize;
    ownsData = true;
    if (position >= size) position = 0;
    int32_t reach = usedSize > position ? usedSize : position;
    usedSize = reach < size ? reach : size;
}

void IBuffer::AlignPosition()
{
    // Alignment 1 leaves every position where it is; most buffers have it.
    if (alignment == 1) return;
    int64_t p = int64_t(position) + alignmentPhase + alignment - 1;
    position = int32_t(p - p % alignment - alignmentPhase);
}

bool IBuffer::MakeRoom(int64_t n)
{
    if (int64_t(position) + n <= size) return true;
    if (type != BUFFER_GROW) return false;
    int64_t grown = size > 0 ? size : 1;
    while (grown < int64_t(position) + n) grown *= 2;
    if (grown > INT32_MAX) return false;
    Resize(int32_t(grown));
    return int64_t(position) + n <= size;
}

int32_t IBuffer::WriteBytes(const void* bytes, int32_t n)
{
    if (!MakeRoom(n)) return -2;
    memcpy(data + position, bytes, size_t(n));
    position += n;
    if (usedSize < position) usedSize = position < size ? position : size;
    return 0;
}

int32_t IBuffer::Write(int32_t dataType, ScriptValue* value)
{
    AlignPosition();
    if (position >= size && type != BUFFER_GROW) return -2;
    if (dataType == BUFFER_STRING || dataType == BUFFER_TEXT) {
        const char* text = ScriptValue_GetText(value);
        if (text == nullptr) return -1;
        return WriteText(text, dataType == BUFFER_STRING);
    }
    if (!IsNumericType(dataType)) return -1;
    return WriteBitsSlow(NumericBits(dataType, value), kTypeSizes[dataType - 1]);
}

// Aligning again is harmless: an aligned position stays where it is.
int32_t IBuffer::WriteBitsSlow(uint64_t bits, int32_t n)
{
    AlignPosition();
    if (position >= size && type != BUFFER_GROW) return -2;
    uint8_t bytes[8];
    for (int32_t i = 0; i < 8; ++i) bytes[i] = uint8_t(bits >> (8 * i));
    return WriteBytes(bytes, n);
}

// The position is aligned and the room checked.
int32_t IBuffer::WriteText(const char* text, bool terminated)
{
    int64_t length = int64_t(strlen(text)) + (terminated ? 1 : 0);
    if (length > INT32_MAX) return -2;
    return WriteBytes(text, int32_t(length));
}

int32_t IBuffer::Read(int32_t dataType, ScriptValue* result)
{
    *result = ScriptValue::FromReal(0.0);
    AlignPosition();
    if (position >= size) {
        *result = ScriptValue::FromReal(-3.0);
        return -1;
    }
    if (dataType == BUFFER_STRING || dataType == BUFFER_TEXT) {
        char* text = TakeText();
        ScriptValue_SetString(result, text);
        MemoryManager_Free(text);
        return 0;
    }
    if (dataType == BUFFER_F16) {
        position += 2;
        return -1;
    }
    if (!IsNumericType(dataType)) return -1;
    uint64_t bits = 0;
    if (ReadBitsSlow(&bits, kTypeSizes[dataType - 1]) != 0) {
        *result = ScriptValue::FromReal(-3.0);
        return -1;
    }
    *result = NumericValue(dataType, bits);
    return 0;
}

int32_t IBuffer::ReadBitsSlow(uint64_t* bits, int32_t n)
{
    AlignPosition();
    if (position >= size || int64_t(position) + n > size) return -1;
    uint64_t read = 0;
    for (int32_t i = 0; i < n; ++i) read |= uint64_t(data[position + i]) << (8 * i);
    *bits = read;
    position += n;
    return 0;
}

// The position is aligned and inside the buffer. The text ends at the next
// zero byte or at the end of the used part; the position moves past the
// terminator.
char* IBuffer::TakeText(int32_t* textLength)
{
    int32_t end = position;
    if (end < usedSize) {
        const void* zero = memchr(data + end, 0, size_t(usedSize - end));
        end = zero != nullptr ? int32_t(static_cast<const uint8_t*>(zero) - data) : usedSize;
    }
    const size_t length = size_t(end - position);
    if (textLength != nullptr) *textLength = int32_t(length);
    char* text = static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
    if (text != nullptr) {
        memcpy(text, data + position, length);
        text[length] = '\0';
    }
    position = end + 1;
    return text;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset)
{
    switch (base) {
    case BUFFER_SEEK_START:
        position = offset > 0 ? offset : 0;
        alignmentPhase = 0;
        break;
    case BUFFER_SEEK_END:
        position = size - (offset < 0 ? 0 : offset > size ? size : offset);
        alignmentPhase = 0;
        break;
    case BUFFER_SEEK_RELATIVE: {
        int64_t moved = int64_t(position) + offset;
        position = moved < 0 ? 0 : moved > INT32_MAX ? INT32_MAX : int32_t(moved);
        break;
    }
    default:
        break;
    }
    return position;
}

int32_t IBuffer::WriteString(const char* text)
{
    static const char kNoText[2] = {4, 0};
    AlignPosition();
    if (position >= size && type != BUFFER_GROW) return -2;
    return WriteText(text != nullptr ? text : kNoText, true);
}

char* IBuffer::ReadString(int32_t* length)
{
    AlignPosition();
    return position < size ? TakeText(length) : nullptr;
}
