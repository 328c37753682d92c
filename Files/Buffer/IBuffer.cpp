#include "Buffer/IBuffer.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kTypeSizes[12] = {1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8};
constexpr int64_t kMaxSize = INT32_MAX;

int32_t RoundAlignment(int32_t requested)
{
    int32_t wanted = requested & 511;
    int32_t alignment = 1;
    while (alignment < wanted) alignment <<= 1;
    return alignment;
}

bool IsTextType(int32_t dataType)
{
    return dataType == BUFFER_STRING || dataType == BUFFER_TEXT;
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

// Numeric data types that convert both ways; f16 takes room but converts
// neither way.
bool IsNumericType(int32_t dataType)
{
    return dataType >= BUFFER_U8 && dataType <= BUFFER_U64 && dataType != BUFFER_F16 && dataType != BUFFER_STRING;
}

// The bytes a value becomes under a data type: either the low `length`
// bytes of `bits`, little-endian, or a text's own bytes.
struct SValueBytes {
    uint8_t bits[8];
    const uint8_t* bytes;
    int64_t length;
};

void PutBits(SValueBytes* out, uint64_t bits, int32_t n)
{
    for (int32_t i = 0; i < 8; ++i) out->bits[i] = uint8_t(bits >> (8 * i));
    out->bytes = out->bits;
    out->length = n;
}

// The value taken with the getter each data type names, the value being a
// one-element argument array. False for f16, unknown types and a value
// that gives no text. A text made by ZQGetString lives until the caller
// releases the argument scratch.
bool ValueBytes(int32_t dataType, ScriptValue* value, SValueBytes* out)
{
    switch (dataType) {
    case BUFFER_U8:
    case BUFFER_S8: PutBits(out, uint32_t(ZQGetInt32(value, 0)), 1); return true;
    case BUFFER_U16: PutBits(out, ZQGetUint32(value, 0), 2); return true;
    case BUFFER_S16: PutBits(out, uint32_t(ZQGetInt32(value, 0)), 2); return true;
    case BUFFER_U32: PutBits(out, ZQGetUint32(value, 0), 4); return true;
    case BUFFER_S32: PutBits(out, uint32_t(ZQGetInt32(value, 0)), 4); return true;
    case BUFFER_F32: {
        const float f = ZQGetFloat(value, 0);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        PutBits(out, bits, 4);
        return true;
    }
    case BUFFER_F64: {
        const double d = ZQGetReal(value, 0);
        uint64_t bits;
        memcpy(&bits, &d, 8);
        PutBits(out, bits, 8);
        return true;
    }
    case BUFFER_BOOL: PutBits(out, ZQGetBool(value, 0) ? 1 : 0, 1); return true;
    case BUFFER_U64: PutBits(out, uint64_t(ZQGetInt64(value, 0)), 8); return true;
    case BUFFER_STRING:
    case BUFFER_TEXT: {
        const char* text = ZQGetString(value, 0);
        if (text == nullptr) return false;
        out->bytes = reinterpret_cast<const uint8_t*>(text);
        out->length = int64_t(strlen(text)) + (dataType == BUFFER_STRING ? 1 : 0);
        return true;
    }
    default: return false;
    }
}

// Reads give their result in place, released as an assignment would
// release it: a read is one value of many and a temporary per read costs
// more than the read.
void SetResult(ScriptValue* result, uint32_t kind, uint64_t payload)
{
    if (result->HoldsOwningKind()) ScriptValue_Free(result);
    result->i64 = int64_t(payload);
    result->flags = 0;
    result->kind = kind;
}

void SetReal(ScriptValue* result, double real)
{
    uint64_t bits;
    memcpy(&bits, &real, 8);
    SetResult(result, KIND_NUMBER, bits);
}

void SetNumericValue(ScriptValue* result, int32_t dataType, uint64_t bits)
{
    int32_t n = kTypeSizes[dataType - 1];
    if (dataType == BUFFER_F32) {
        uint32_t low = uint32_t(bits);
        float f;
        memcpy(&f, &low, 4);
        SetReal(result, f);
        return;
    }
    if (dataType == BUFFER_F64) {
        SetResult(result, KIND_NUMBER, bits);
        return;
    }
    const SNumericType& t = kNumericTypes[dataType];
    if (t.isSigned && n < 8 && (bits >> (n * 8 - 1)) != 0) bits |= ~uint64_t(0) << (n * 8);
    if (t.readAs == READ_INT64)
        SetResult(result, KIND_INT64, bits);
    else
        SetResult(result, KIND_INT32, uint32_t(bits));
}

uint64_t LittleEndian(const uint8_t* bytes, int32_t n)
{
    uint64_t bits = 0;
    for (int32_t i = 0; i < n; ++i) bits |= uint64_t(bytes[i]) << (8 * i);
    return bits;
}

// elementSize × count, saturating; 0 when either is not positive.
int64_t RawLength(int64_t elementSize, int64_t count)
{
    if (elementSize <= 0 || count <= 0) return 0;
    int64_t n;
    return __builtin_mul_overflow(elementSize, count, &n) ? INT64_MAX : n;
}

// The offset reduced into [0, size) of a wrap buffer; size > 0.
int32_t WrapOffset(int64_t offset, int32_t size)
{
    const int64_t reduced = offset % size;
    return int32_t(reduced < 0 ? reduced + size : reduced);
}

// Walks n bytes of a wrap buffer from offset (inside it) in pieces across
// the end, handing each piece to copy(offset, done, piece); answers where
// the walk stopped, reduced into the buffer.
template <typename Copy>
int32_t WalkWrapping(int32_t size, int32_t offset, int64_t n, Copy copy)
{
    for (int64_t done = 0; done < n;) {
        const int64_t piece = n - done < size - offset ? n - done : size - offset;
        copy(offset, done, size_t(piece));
        done += piece;
        offset += int32_t(piece);
        if (offset == size) offset = 0;
    }
    return offset;
}

int32_t StoreWrapping(uint8_t* data, int32_t size, int32_t offset, const uint8_t* bytes, int64_t n)
{
    return WalkWrapping(size, offset, n,
                        [&](int32_t at, int64_t done, size_t piece) { memcpy(data + at, bytes + done, piece); });
}

int32_t LoadWrapping(const uint8_t* data, int32_t size, int32_t offset, uint8_t* bytes, int64_t n)
{
    return WalkWrapping(size, offset, n,
                        [&](int32_t at, int64_t done, size_t piece) { memcpy(bytes + done, data + at, piece); });
}

}  // namespace

int32_t Buffer_SizeOfType(int32_t dataType)
{
    return dataType >= 1 && dataType <= 12 ? kTypeSizes[dataType - 1] : 0;
}

// ============================================================ lifetime

IBuffer::IBuffer() = default;

// A size that cannot be had leaves the buffer empty with no data; its
// makers test the data pointer.
IBuffer::IBuffer(int32_t bufferSize, uint32_t bufferType, int32_t requestedAlignment)
    : alignment(RoundAlignment(requestedAlignment)), type(bufferType)
{
    SetByteStream();
    const int32_t wanted = bufferSize > 0 ? bufferSize : 0;
    const uint64_t bytes = uint64_t(wanted) + uint64_t(alignment);
    auto* made = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (made == nullptr) return;
    const uintptr_t misalign = reinterpret_cast<uintptr_t>(made) & uintptr_t(alignment - 1);
    block = made;
    allocatedSize = uint32_t(bytes);
    data = made + (misalign != 0 ? uintptr_t(alignment) - misalign : 0);
    size = wanted;
    usedSize = wanted;
}

IBuffer::~IBuffer()
{
    if (ownsData) MemoryManager_Free(block);
    block = nullptr;
    data = nullptr;
}

void* IBuffer::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void IBuffer::operator delete(void* memory) noexcept
{
    MemoryManager_Free(memory);
}

// A negative size, or no memory for a size above 0, is refused.
void IBuffer::InitWithMemory(void* memory, int32_t memorySize, uint32_t bufferType, int32_t requestedAlignment,
                             bool owns)
{
    if (memorySize < 0 || (memory == nullptr && memorySize > 0)) return;
    if (ownsData && block != memory) MemoryManager_Free(block);
    block = static_cast<uint8_t*>(memory);
    data = block;
    allocatedSize = uint32_t(memorySize);
    size = memorySize;
    usedSize = memorySize;
    alignment = RoundAlignment(requestedAlignment);
    type = bufferType;
    SetByteStream();
    position = 0;
    alignmentPhase = 0;
    ownsData = owns;
}

void IBuffer::Resize(int32_t newSize)
{
    ResizeTo(newSize);
}

// Every new block comes from here, so a buffer whose block others read in
// place (a sound playing its bytes) never loses it under them.
bool IBuffer::ResizeTo(int64_t newSize)
{
    if (newSize < 0 || newSize > kMaxSize || RefusedInUse("resize")) return false;
    const uint64_t bytes = uint64_t(newSize) + uint64_t(alignment);
    auto* made = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    if (made == nullptr) return false;
    const uintptr_t misalign = reinterpret_cast<uintptr_t>(made) & uintptr_t(alignment - 1);
    uint8_t* aligned = made + (misalign != 0 ? uintptr_t(alignment) - misalign : 0);
    const int64_t kept = data != nullptr && size > 0 ? (size < newSize ? size : newSize) : 0;
    if (kept > 0) memcpy(aligned, data, size_t(kept));
    memset(aligned + kept, 0, size_t(newSize - kept));
    if (ownsData) MemoryManager_Free(block);
    block = made;
    allocatedSize = uint32_t(bytes);
    data = aligned;
    size = int32_t(newSize);
    ownsData = true;
    if (position >= size) {
        position = 0;
        alignmentPhase = 0;
    }
    RaiseUsed(position);
    if (usedSize > size) usedSize = size;
    return true;
}

bool IBuffer::RefusedInUse(const char* action) const
{
    if (useCount <= 0) return false;
    char message[96];
    snprintf(message, sizeof message, "Cannot %s buffer, it's in use by %d others", action, useCount);
    Error_ShowRuntime(message, false);
    return true;
}

// ============================================================ the position

// The grid of a wrap buffer that has wrapped stands `phase` bytes off byte
// 0; each pass over the end moves it by the size.
bool IBuffer::AlignPosition()
{
    int64_t aligned = position;
    if (alignment != 1) {
        aligned = ((aligned + alignmentPhase + alignment - 1) & ~int64_t(alignment - 1)) - alignmentPhase;
        if (aligned > kMaxSize) return false;
    }
    if (type == BUFFER_WRAP && size > 0 && aligned >= size) {
        const int64_t passes = aligned / size;
        aligned -= passes * size;
        alignmentPhase = int32_t((alignmentPhase + passes * size) % alignment);
    }
    position = int32_t(aligned);
    return true;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset)
{
    if (size <= 0 && type != BUFFER_GROW) return position;
    switch (base) {
    case BUFFER_SEEK_START:
        position = offset > 0 ? offset : 0;
        alignmentPhase = 0;
        break;
    case BUFFER_SEEK_END:
        position = size - (offset < 0 ? 0 : offset > size ? size : offset);
        alignmentPhase = 0;
        break;
    case BUFFER_SEEK_RELATIVE: SeekRelative(offset); break;
    default: break;
    }
    return position;
}

// A wrap buffer keeps its position inside the buffer, its grid moving by
// the size at each pass over either end; any other buffer stops at 0 below
// and refuses a position past the largest size.
void IBuffer::SeekRelative(int32_t offset)
{
    int64_t moved = int64_t(position) + offset;
    if (type != BUFFER_WRAP) {
        if (moved <= kMaxSize) position = moved < 0 ? 0 : int32_t(moved);
        return;
    }
    int64_t phase = alignmentPhase;
    if (moved < 0) {
        const int64_t passes = (-moved + size - 1) / size;
        moved += passes * size;
        phase += passes * (alignment - size % alignment);
    } else if (moved >= size) {
        const int64_t passes = moved / size;
        moved -= passes * size;
        phase += passes * size;
    }
    position = int32_t(moved);
    alignmentPhase = int32_t(phase % alignment);
}

void IBuffer::RaiseUsed(int64_t end)
{
    if (end > size) end = size;
    if (end > usedSize) usedSize = int32_t(end);
}

// ============================================================ typed values

bool IBuffer::MakeRoom(int64_t n)
{
    const int64_t needed = int64_t(position) + n;
    if (needed <= size) return true;
    if (needed > kMaxSize) return false;
    int64_t grown = size > 0 ? size : 1;
    while (grown < needed) grown *= 2;
    return ResizeTo(grown < kMaxSize ? grown : kMaxSize);
}

// Steps 4 to 6 of a write at the aligned position, which lies inside the
// buffer unless it grows. A single byte (wrapAtEnd false) leaves the
// position at the size when it fills the buffer, and the next alignment
// wraps it; a wider value in a wrap buffer wraps as soon as it reaches the
// end. A growth that cannot be had puts the position and phase back as
// they were before aligning.
int32_t IBuffer::WriteBytes(const uint8_t* bytes, int64_t n, bool wrapAtEnd, int32_t oldPosition, int32_t oldPhase)
{
    const int64_t end = int64_t(position) + n;
    if (type == BUFFER_WRAP && wrapAtEnd && end >= size && n > 0) return WriteWrapping(bytes, n);
    if (end > size) {
        if (type != BUFFER_GROW) return -2;
        if (!MakeRoom(n)) {
            position = oldPosition;
            alignmentPhase = oldPhase;
            return -2;
        }
    }
    if (n > 0) memcpy(data + position, bytes, size_t(n));
    position += int32_t(n);
    RaiseUsed(position);
    return 0;
}

// The grid moves by the size each time the position passes the end. The
// used size covers every byte written, the end of the buffer included.
int32_t IBuffer::WriteWrapping(const uint8_t* bytes, int64_t n)
{
    const int64_t passes = (int64_t(position) + n) / size;
    position = StoreWrapping(data, size, position, bytes, n);
    alignmentPhase = int32_t((alignmentPhase + passes * size) % alignment);
    RaiseUsed(size);
    return 0;
}

int32_t IBuffer::WriteValue(int32_t dataType, ScriptValue* value)
{
    const int32_t oldPosition = position;
    const int32_t oldPhase = alignmentPhase;
    if (!AlignPosition()) return -2;
    if (position >= size && type != BUFFER_GROW) return -2;
    const int32_t mark = Code_Args_ScratchMark();
    SValueBytes bytes;
    int32_t answer = -1;
    if (ValueBytes(dataType, value, &bytes))
        answer = WriteBytes(bytes.bytes, bytes.length, bytes.length != 1 || dataType == BUFFER_BOOL, oldPosition,
                            oldPhase);
    Code_Args_ReleaseScratch(mark);
    return answer;
}

int32_t IBuffer::WriteBitsSlow(uint64_t bits, int32_t n)
{
    const int32_t oldPosition = position;
    const int32_t oldPhase = alignmentPhase;
    if (!AlignPosition()) return -2;
    if (position >= size && type != BUFFER_GROW) return -2;
    SValueBytes bytes;
    PutBits(&bytes, bits, n);
    return WriteBytes(bytes.bytes, n, n != 1, oldPosition, oldPhase);
}

int32_t IBuffer::WriteString(const char* text)
{
    static const char kNoText[2] = {4, 0};
    const int32_t oldPosition = position;
    const int32_t oldPhase = alignmentPhase;
    if (!AlignPosition()) return -2;
    if (position >= size && type != BUFFER_GROW) return -2;
    const char* written = text != nullptr ? text : kNoText;
    return WriteBytes(reinterpret_cast<const uint8_t*>(written), int64_t(strlen(written)) + 1, true, oldPosition,
                      oldPhase);
}

// Whole words are copied while none holds a zero byte; the word that does
// is finished a byte at a time, so nothing past the terminator is written.
int32_t Buffer_CopyTextBounded(uint8_t* out, const char* text, int32_t limit)
{
    static_assert(std::endian::native == std::endian::little, "the zero test reads words little-endian");
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    int32_t i = 0;
    for (; i + 8 <= limit; i += 8) {
        uint64_t word;
        memcpy(&word, text + i, 8);
        if (((word - kOnes) & ~word & kHighs) != 0) break;
        memcpy(out + i, &word, 8);
    }
    for (; i < limit; ++i) {
        out[i] = uint8_t(text[i]);
        if (text[i] == 0) return i + 1;
    }
    return 0;
}

// n bytes at the aligned position, which lies inside the buffer; a wrap
// buffer reads across the end as it writes. False, with nothing read, when
// any other buffer ends first.
bool IBuffer::ReadBytes(uint8_t* bytes, int32_t n)
{
    if (int64_t(position) + n <= size) {
        memcpy(bytes, data + position, size_t(n));
        position += n;
        return true;
    }
    if (type != BUFFER_WRAP) return false;
    const int64_t passes = (int64_t(position) + n) / size;
    position = LoadWrapping(data, size, position, bytes, n);
    alignmentPhase = int32_t((alignmentPhase + passes * size) % alignment);
    return true;
}

int32_t IBuffer::ReadValue(int32_t dataType, ScriptValue* result)
{
    if (!AlignPosition() || position >= size) {
        SetReal(result, -3.0);
        return -1;
    }
    if (IsTextType(dataType)) {
        char* text = TakeText();
        if (text == nullptr) {
            SetReal(result, 0.0);
            return -1;
        }
        ScriptValue_SetString(result, text);
        MemoryManager_Free(text);
        return 0;
    }
    uint8_t bytes[8];
    if (!ReadBytes(bytes, Buffer_SizeOfType(dataType))) {
        SetReal(result, -3.0);
        return -1;
    }
    if (!IsNumericType(dataType)) {
        SetReal(result, 0.0);
        return -1;
    }
    SetNumericValue(result, dataType, LittleEndian(bytes, kTypeSizes[dataType - 1]));
    return 0;
}

int32_t IBuffer::ReadBitsSlow(uint64_t* bits, int32_t n)
{
    if (!AlignPosition() || position >= size) return -1;
    uint8_t bytes[8];
    if (!ReadBytes(bytes, n)) return -1;
    *bits = LittleEndian(bytes, n);
    return 0;
}

// The position is aligned and inside the buffer. The text ends at the next
// zero byte or at the end of the used part; the position moves past the
// terminator. Null, with the position where it was, when no memory is left.
char* IBuffer::TakeText(int32_t* textLength)
{
    int32_t end = position;
    if (end < usedSize) {
        const void* zero = memchr(data + end, 0, size_t(usedSize - end));
        end = zero != nullptr ? int32_t(static_cast<const uint8_t*>(zero) - data) : usedSize;
    }
    const size_t length = size_t(end - position);
    char* text = static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
    if (text == nullptr) return nullptr;
    memcpy(text, data + position, length);
    text[length] = '\0';
    if (textLength != nullptr) *textLength = int32_t(length);
    position = end < kMaxSize ? end + 1 : end;
    return text;
}

char* IBuffer::ReadString(int32_t* length)
{
    if (!AlignPosition() || position >= size) return nullptr;
    return TakeText(length);
}

// ============================================================ at an offset

// Peek and Poke ignore alignment and never move the position or the grid.
// The offset of a value of n bytes, or -1 when the buffer has no room for
// it there: a wrap buffer reduces the offset into itself, any other needs
// the whole value inside.
int32_t IBuffer::OffsetFor(int32_t offset, int64_t n) const
{
    if (offset < 0) return -1;
    if (type == BUFFER_WRAP) return size > 0 ? WrapOffset(offset, size) : -1;
    return offset <= int64_t(size) - n ? offset : -1;
}

void IBuffer::Peek(int32_t offset, int32_t dataType, ScriptValue* result)
{
    const int32_t n = Buffer_SizeOfType(dataType);
    const int32_t at = OffsetFor(offset, n);
    if (at < 0) return;
    if (!IsNumericType(dataType)) {
        SetReal(result, 0.0);
        return;
    }
    uint8_t bytes[8];
    LoadWrapping(data, size, at, bytes, n);
    SetNumericValue(result, dataType, LittleEndian(bytes, n));
}

void IBuffer::Poke(int32_t offset, int32_t dataType, ScriptValue* value)
{
    if (offset < 0) return;
    const int32_t mark = Code_Args_ScratchMark();
    SValueBytes bytes;
    if (ValueBytes(dataType, value, &bytes) && bytes.length <= kMaxSize) {
        const int32_t at = OffsetFor(offset, bytes.length);
        if (at >= 0) {
            StoreWrapping(data, size, at, bytes.bytes, bytes.length);
            RaiseUsed(int64_t(at) + bytes.length);
        }
    }
    Code_Args_ReleaseScratch(mark);
}

// ============================================================ raw bytes

// The start of a raw copy of n bytes at the position and the bytes that
// can move from there: grow buffers grow to take them (writing), wrap
// buffers take them in pieces across the end, any other buffer cuts them
// at its end. False when nothing can move.
bool IBuffer::RawRange(int64_t* n, bool writing, int32_t* start)
{
    if (type == BUFFER_WRAP) {
        if (size <= 0 || *n > kMaxSize) return false;
        *start = WrapOffset(position, size);
        return true;
    }
    *start = position > 0 ? position : 0;
    if (writing && type == BUFFER_GROW) return int64_t(*start) + *n <= size || ResizeTo(int64_t(*start) + *n);
    if (*start >= size) return false;
    if (*n > size - *start) *n = size - *start;
    return true;
}

int64_t IBuffer::WriteRaw(const void* source, int64_t elementSize, int64_t count)
{
    int64_t n = RawLength(elementSize, count);
    int32_t start;
    if (source == nullptr || n <= 0 || !RawRange(&n, true, &start)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (int64_t(start) + n <= size) {
        memcpy(data + start, bytes, size_t(n));
        position = start + int32_t(n);
        RaiseUsed(position);
        return n;
    }
    position = StoreWrapping(data, size, start, bytes, n);
    RaiseUsed(size);
    return n;
}

int64_t IBuffer::ReadRaw(void* destination, int64_t elementSize, int64_t count)
{
    int64_t n = RawLength(elementSize, count);
    int32_t start;
    if (destination == nullptr || n <= 0 || !RawRange(&n, false, &start)) return 0;
    auto* bytes = static_cast<uint8_t*>(destination);
    if (int64_t(start) + n <= size) {
        memcpy(bytes, data + start, size_t(n));
        position = start + int32_t(n);
        return n;
    }
    position = LoadWrapping(data, size, start, bytes, n);
    return n;
}

// ============================================================ fast buffers

int32_t Buffer_Fast::WriteValue(int32_t dataType, ScriptValue* value)
{
    if (dataType != BUFFER_U8) return -4;
    if (position < 0 || position >= size) return -2;
    data[position++] = uint8_t(ZQGetInt32(value, 0));
    return 0;
}

int32_t Buffer_Fast::ReadValue(int32_t dataType, ScriptValue* result)
{
    SetReal(result, 0.0);
    if (dataType != BUFFER_U8) return -4;
    if (position < 0 || position >= size) return -2;
    SetReal(result, data[position++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t dataType, ScriptValue* result)
{
    SetReal(result, dataType == BUFFER_U8 && offset >= 0 && offset < size ? data[offset] : 0.0);
}

void Buffer_Fast::Poke(int32_t offset, int32_t dataType, ScriptValue* value)
{
    if (dataType == BUFFER_U8 && offset >= 0 && offset < size) data[offset] = uint8_t(ZQGetInt32(value, 0));
}
