// The operations of a buffer that act on a range of bytes at once: block
// copies in and out, files, Base64, digests, zlib and filling. None moves
// the position. A copy into a buffer follows the buffer's type: a grow
// buffer (or one of size 0) grows to exactly what it receives, a wrap
// buffer wraps, any other cuts the copy at its end.
#include "Buffer/IBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Graphics/Graphics_Surface.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Platform/Console.h"
#include "Platform/MD5.h"
#include "Platform/MemoryManager.h"
#include "Platform/SHA1.h"
#include "Support/LoadSave.h"
#include "Support/TextEncoding.h"

namespace {

int32_t s_maxInflatedSize = kBufferDefaultMaxInflatedSize;

int64_t Smallest(int64_t a, int64_t b)
{
    return a < b ? a : b;
}

// The offset reduced into [0, length); length > 0.
int32_t Reduce(int64_t offset, int32_t length)
{
    const int64_t reduced = offset % length;
    return int32_t(reduced < 0 ? reduced + length : reduced);
}

// ============================================================ ranges

struct SRange {
    int32_t start;
    int32_t length;
};

// The range of Save, Base64Encode, Compress and of the digests of buffers
// that do not wrap: the offset clamped into the buffer, a negative count
// the whole size, the count cut at the end. Empty for a buffer of size 0.
SRange ClampedRange(int32_t size, int32_t offset, int32_t count)
{
    if (size <= 0) return {0, 0};
    const int32_t start = offset < 0 ? 0 : offset >= size ? size - 1 : offset;
    const int32_t rest = size - start;
    return {start, count < 0 || count > rest ? rest : count};
}

// ============================================================ block copies

// A copy once both sides' rules have been applied: offsets inside their
// blocks (a destination that grows has been grown to hold the copy).
struct SCopy {
    int32_t source;
    int32_t destination;
    int64_t count;
};

// A wrapping source is read round and round from the reduced offset;
// otherwise the offset is clamped into the source and the count cut at its
// end.
void PlanSource(SCopy* copy, int32_t sourceLength, int32_t sourceOffset, int32_t count, bool sourceWraps)
{
    copy->count = count < 0 ? sourceLength : count;
    if (sourceWraps) {
        copy->source = Reduce(sourceOffset, sourceLength);
        return;
    }
    copy->source = sourceOffset < 0 ? 0 : sourceOffset >= sourceLength ? sourceLength - 1 : sourceOffset;
    copy->count = Smallest(copy->count, sourceLength - copy->source);
}

// A destination that neither grows nor wraps takes what fits from the
// offset on; false when the offset lies outside it.
bool PlanFixedDestination(SCopy* copy, int32_t destinationLength, int32_t destinationOffset, bool destinationWraps)
{
    if (destinationLength <= 0) return false;
    if (destinationWraps) {
        copy->destination = Reduce(destinationOffset, destinationLength);
        return true;
    }
    copy->destination = destinationOffset > 0 ? destinationOffset : 0;
    if (copy->destination >= destinationLength) return false;
    copy->count = Smallest(copy->count, destinationLength - copy->destination);
    return true;
}

// One block copy unless a side wraps, then one piece per pass over either
// end. The destination offset after the last byte copied, reduced into the
// destination when it wraps. memmove: a buffer may be copied into itself.
int32_t CopyPieces(uint8_t* destination, int32_t destinationLength, const uint8_t* source, int32_t sourceLength,
                   const SCopy& copy, bool destinationWraps, bool sourceWraps)
{
    int64_t to = copy.destination;
    int64_t from = copy.source;
    if (!destinationWraps && !sourceWraps) {
        if (copy.count > 0) memmove(destination + to, source + from, size_t(copy.count));
        return int32_t(to + copy.count);
    }
    for (int64_t left = copy.count; left > 0;) {
        const int64_t piece = Smallest(left, Smallest(destinationLength - to, sourceLength - from));
        memmove(destination + to, source + from, size_t(piece));
        left -= piece;
        to += piece;
        from += piece;
        if (from == sourceLength) from = 0;
        if (destinationWraps && to == destinationLength) to = 0;
    }
    return int32_t(to);
}

// The flags a copy into the buffer takes from the buffer itself.
int32_t CopyIntoBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                       int32_t count, int32_t destinationOffset, bool sourceWraps)
{
    const bool grow = buffer->type == BUFFER_GROW || buffer->size == 0;
    return Buffer_CopyMemoryToBuffer(buffer, source, sourceLength, sourceOffset, count, destinationOffset, grow,
                                     buffer->type == BUFFER_WRAP, sourceWraps);
}

// ============================================================ digests

// Feeds the digest's range in pieces: a wrap buffer from the reduced
// offset round and round until count bytes went in, any other buffer its
// clamped range. False, feeding nothing, for a buffer of size 0.
template <typename Feed>
bool FeedRange(const IBuffer& buffer, int32_t offset, int32_t count, Feed feed)
{
    if (buffer.size <= 0 || buffer.data == nullptr) return false;
    if (buffer.type != BUFFER_WRAP) {
        const SRange range = ClampedRange(buffer.size, offset, count);
        feed(buffer.data + range.start, range.length);
        return true;
    }
    int32_t at = Reduce(offset, buffer.size);
    for (int64_t left = count < 0 ? buffer.size : count; left > 0; at = 0) {
        const int32_t piece = int32_t(Smallest(left, buffer.size - at));
        feed(buffer.data + at, piece);
        left -= piece;
    }
    return true;
}

// ============================================================ fill

// A run of a fill at a cursor that may pass the end of a wrap buffer
// (other buffers keep every run inside themselves): the value's bytes when
// given, else zeros when `zero` is set, else the bytes stay. The used size
// is raised over the run in every case.
void PutRun(IBuffer* buffer, int64_t cursor, int64_t length, const uint8_t* bytes, bool zero)
{
    int32_t at = Reduce(cursor, buffer->size);
    if (at + length > buffer->size) buffer->usedSize = buffer->size;
    else if (at + length > buffer->usedSize) buffer->usedSize = int32_t(at + length);
    if (bytes == nullptr && !zero) return;
    for (int64_t done = 0; done < length; at = 0) {
        const int32_t piece = int32_t(Smallest(length - done, buffer->size - at));
        if (bytes != nullptr) memcpy(buffer->data + at, bytes + done, size_t(piece));
        else memset(buffer->data + at, 0, size_t(piece));
        done += piece;
    }
}

int64_t RoundUp(int64_t cursor, int32_t alignment)
{
    return (cursor + alignment - 1) / alignment * alignment;
}

// ============================================================ inflate

void ReportInflateLimit()
{
    DebugConsole->Output("inflate stopped: the data inflates past the limit of %d bytes\n", s_maxInflatedSize);
}

// Inflates the whole stream into a block that grows by its first size each
// time it fills. The room never passes the limit by more than one byte:
// output that reaches that byte is over the limit.
uint8_t* InflateAll(z_stream* stream, int32_t inputLength, int32_t* outLength)
{
    const int64_t limitedRoom = int64_t(s_maxInflatedSize) + 1;
    const int64_t step = 2 * int64_t(inputLength) > 8191 ? 2 * int64_t(inputLength) : 8192;
    int64_t room = Smallest(step, limitedRoom);
    auto* out = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(room), __FILE__, __LINE__, false));
    if (out == nullptr) return nullptr;
    stream->next_out = out;
    stream->avail_out = uInt(room);
    for (;;) {
        if (stream->avail_out == 0) {
            if (room >= limitedRoom) break;
            const int64_t grown = Smallest(room + step, limitedRoom);
            auto* more = static_cast<uint8_t*>(MemoryManager_Realloc(out, uint64_t(grown), __FILE__, __LINE__));
            if (more == nullptr) break;
            out = more;
            stream->next_out = out + room;
            stream->avail_out = uInt(grown - room);
            room = grown;
        }
        const int result = inflate(stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            if (stream->total_out > uLong(s_maxInflatedSize)) break;
            *outLength = int32_t(stream->total_out);
            return out;
        }
        if (result != Z_OK) {
            DebugConsole->Output("inflate failed with error:{0}\n");
            MemoryManager_Free(out);
            return nullptr;
        }
    }
    // Out of room at the limit, or no memory for more room.
    if (room >= limitedRoom) ReportInflateLimit();
    MemoryManager_Free(out);
    return nullptr;
}

}  // namespace

bool Buffer_SetMaxInflatedSize(int32_t bytes)
{
    if (bytes < 1 || bytes >= INT32_MAX) return false;
    s_maxInflatedSize = bytes;
    return true;
}

int32_t Buffer_GetMaxInflatedSize()
{
    return s_maxInflatedSize;
}

// ============================================================ copies in

int32_t Buffer_CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                                  int32_t count, int32_t destinationOffset, bool grow, bool destinationWraps,
                                  bool sourceWraps)
{
    if (buffer == nullptr || source == nullptr || sourceLength <= 0) return -1;
    SCopy copy;
    PlanSource(&copy, sourceLength, sourceOffset, count, sourceWraps);
    if (grow) {
        copy.destination = destinationOffset > 0 ? destinationOffset : 0;
        const int64_t end = copy.destination + copy.count;
        if (end > INT32_MAX) return -1;
        if (end > buffer->size) {
            buffer->Resize(int32_t(end));
            if (buffer->size != end) return -1;
        }
    } else if (!PlanFixedDestination(&copy, buffer->size, destinationOffset, destinationWraps)) {
        return -1;
    }
    const int32_t after =
        CopyPieces(buffer->data, buffer->size, source, sourceLength, copy, destinationWraps, sourceWraps);
    const int64_t end = copy.destination + copy.count;
    if (end > buffer->size) buffer->usedSize = buffer->size;
    else if (end > buffer->usedSize) buffer->usedSize = int32_t(end);
    return after;
}

int32_t Buffer_CopyMemoryToHeldBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceLength,
                                      int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool grow,
                                      bool destinationWraps, bool sourceWraps)
{
    if (buffer == nullptr) return -1;
    buffer->useCount -= 1;
    const int32_t after = Buffer_CopyMemoryToBuffer(buffer, source, sourceLength, sourceOffset, count,
                                                    destinationOffset, grow, destinationWraps, sourceWraps);
    buffer->useCount += 1;
    return after;
}

int32_t Buffer_CopyMemoryToMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                                  int32_t sourceLength, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                                  bool destinationWraps, bool sourceWraps)
{
    if (destination == nullptr || source == nullptr || sourceLength <= 0) return -1;
    SCopy copy;
    PlanSource(&copy, sourceLength, sourceOffset, count, sourceWraps);
    if (!PlanFixedDestination(&copy, destinationLength, destinationOffset, destinationWraps)) return -1;
    return CopyPieces(destination, destinationLength, source, sourceLength, copy, destinationWraps, sourceWraps);
}

void IBuffer::Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset)
{
    if (destination == nullptr) return;
    CopyIntoBuffer(destination, data, size, sourceOffset, count, destinationOffset, type == BUFFER_WRAP);
}

// ============================================================ files

// Addresses are for the asynchronous loads; a plain load only reads files.
// An empty file loads (nothing changes); bytes that find no place in the
// buffer (an offset past the end of a fixed buffer) do not.
bool IBuffer::Load(const char* fileName, int32_t sourceOffset, int32_t count, int32_t destinationOffset)
{
    if (fileName == nullptr || strncmp(fileName, "http://", 7) == 0 || strncmp(fileName, "https://", 8) == 0)
        return false;
    if (RefusedInUse("load into")) return false;
    int32_t length = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(fileName)) bytes = LoadSave_ReadSaveFile(fileName, &length);
    else if (LoadSave_BundleFileExists(fileName)) bytes = LoadSave_ReadFile(fileName, &length);
    if (bytes == nullptr) return false;
    const bool landed = length == 0 || CopyIntoBuffer(this, bytes, length, sourceOffset, count, destinationOffset,
                                                      false) >= 0;
    MemoryManager_Free(bytes);
    return landed;
}

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t count)
{
    if (fileName == nullptr) return false;
    const SRange range = ClampedRange(size, offset, count);
    return LoadSave_WriteSaveFile(fileName, range.length > 0 ? data + range.start : nullptr, range.length);
}

// ============================================================ Base64

void IBuffer::Base64Encode(ScriptValue* result, int32_t offset, int32_t count)
{
    if (result == nullptr) return;
    const SRange range = ClampedRange(size, offset, count);
    const uint64_t textBytes = (uint64_t(range.length) + 2) / 3 * 4 + 1;
    char* text = static_cast<char*>(MemoryManager_Alloc(textBytes, __FILE__, __LINE__, false));
    if (text == nullptr) return;
    Base64_Encode(range.length > 0 ? data + range.start : nullptr, range.length, text);
    ScriptValue_SetString(result, text);
    MemoryManager_Free(text);
}

// Only the decoded bytes go in: copying the decoder's whole estimate would
// leave zeros after the data and overwrite bytes that follow it. As with
// Load, a text of no bytes decodes (nothing changes) and bytes that find
// no place in the buffer do not.
bool IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t count)
{
    if (text == nullptr) return false;
    const int64_t length = Base64_DecodedLength(text);
    if (length == 0) return true;
    if (length > INT32_MAX) return false;
    auto* bytes = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
    if (bytes == nullptr) return false;
    Base64_Decode(text, int32_t(length + 1), bytes, false);
    const bool copied = CopyIntoBuffer(this, bytes, int32_t(length), 0, count, destinationOffset, false) >= 0;
    MemoryManager_Free(bytes);
    return copied;
}

// ============================================================ digests

void IBuffer::MD5(ScriptValue* result, int32_t offset, int32_t count)
{
    if (result == nullptr) return;
    MD5Context context;
    MD5_Init(&context);
    if (!FeedRange(*this, offset, count,
                   [&](const uint8_t* bytes, int32_t n) { MD5_Update(&context, bytes, uint32_t(n)); }))
        return;
    MD5_Final(&context);
    char hex[33];
    MD5_FormatHex(&context, hex);
    ScriptValue_SetString(result, hex);
}

void IBuffer::SHA1(ScriptValue* result, int32_t offset, int32_t count)
{
    if (result == nullptr) return;
    SHA1Context context;
    SHA1_Reset(&context);
    if (!FeedRange(*this, offset, count, [&](const uint8_t* bytes, int32_t n) { SHA1_Input(&context, bytes, n); }))
        return;
    if (!SHA1_Result(&context)) return;
    char hex[41];
    SHA1_FormatHex(&context, hex);
    ScriptValue_SetString(result, hex);
}

// ============================================================ fill

// The value's bytes are what Write would store for it, taken from a
// scratch buffer so both share one conversion. An element is written only
// whole; the bytes between elements (alignment padding, or what a stride
// skips) and a short tail are gaps.
void IBuffer::Fill(int32_t offset, int32_t count, int32_t dataType, ScriptValue* value, int32_t stride,
                   bool zeroGaps)
{
    if (size <= 0 || data == nullptr || value == nullptr) return;
    Buffer_Standard scratchValue(0, BUFFER_GROW, 1);
    if (scratchValue.Write(dataType, value) != 0 || scratchValue.position == 0) return;
    const int64_t valueLength = scratchValue.position;

    int64_t cursor = offset;
    int64_t length = count < 0 ? size : count;
    if (type == BUFFER_WRAP) {
        cursor = Reduce(offset, size);
    } else {
        if (offset < 0 || offset >= size) return;
        length = Smallest(length, size - offset);
    }
    const int64_t end = cursor + length;
    const int64_t element = stride > 0 ? Smallest(stride, valueLength) : valueLength;
    // Each pass moves the cursor on: by the stride, or to the next aligned
    // slot past what it wrote (a skipped first element stands off the grid).
    for (bool first = true; cursor < end; first = false) {
        if (end - cursor < element) {
            PutRun(this, cursor, end - cursor, nullptr, zeroGaps);
            return;
        }
        const int64_t written = !first || stride > 0 || cursor % alignment == 0 ? element : 0;
        if (written > 0) PutRun(this, cursor, written, scratchValue.data, false);
        const int64_t next = Smallest(stride > 0 ? cursor + stride : RoundUp(cursor + written, alignment), end);
        if (next > cursor + written) PutRun(this, cursor + written, next - cursor - written, nullptr, zeroGaps);
        cursor = next;
    }
}

// ============================================================ surfaces

namespace {

// The texture and size of a surface to transfer; false when it has none.
bool SurfaceImage(int32_t surface, GLTexture** texture, int32_t* width, int32_t* height)
{
    if (!Surface_Exists(surface)) return false;
    *texture = Texture_GetGLTexture(int32_t(Surface_GetTexture(surface)));
    *width = Surface_GetWidth(surface);
    *height = Surface_GetHeight(surface);
    return *texture != nullptr && *width > 0 && *height > 0;
}

// Whether rows of `rowBytes` starting at offset + i x (rowBytes + gap), i
// from 0 to rows - 1, all lie inside size bytes: the first and the last
// are the extremes.
bool RowsInside(int64_t offset, int64_t rowBytes, int64_t gap, int64_t rows, int64_t size)
{
    const int64_t last = offset + (rows - 1) * (rowBytes + gap);
    return std::min(offset, last) >= 0 && std::max(offset, last) + rowBytes <= size;
}

}  // namespace

// The mode is accepted and not used; the bytes between rows stay.
void IBuffer::GetSurface(int32_t surface, int32_t, int32_t offset, int32_t rowGap)
{
    GLTexture* texture = nullptr;
    int32_t width = 0, height = 0;
    if (!SurfaceImage(surface, &texture, &width, &height)) return;
    const int64_t rowBytes = int64_t(width) * 4;
    if (!RowsInside(offset, rowBytes, rowGap, height, size)) return;
    uint8_t* pixels = Graphics_ReadSurfacePixels(texture, 0, 0, width, height);
    if (pixels == nullptr) return;
    for (int64_t row = 0; row < height; ++row)
        std::memcpy(data + offset + row * (rowBytes + rowGap), pixels + row * rowBytes, size_t(rowBytes));
    MemoryManager_Free(pixels);
}

// The row gap is accepted and not used: the surface's rows lie back to back.
void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t)
{
    GLTexture* texture = nullptr;
    int32_t width = 0, height = 0;
    if (!SurfaceImage(surface, &texture, &width, &height)) return;
    if (!RowsInside(offset, int64_t(width) * 4, 0, height, size)) return;
    Graphics_WriteTexturePixels(data + offset, texture, 0, 0, width, height);
}

// ============================================================ zlib

uint8_t* IBuffer::Compress(int32_t offset, int32_t count, int32_t* outLength)
{
    if (outLength == nullptr) return nullptr;
    const SRange range = ClampedRange(size, offset, count);
    if (range.length <= 0) return nullptr;
    const int64_t room = int64_t(range.length) + range.length / 100 + 12;
    if (room > INT32_MAX) return nullptr;
    auto* packed = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(room), __FILE__, __LINE__, true));
    if (packed == nullptr) return nullptr;
    uLongf compressedLength = uLongf(room);
    if (compress(packed, &compressedLength, data + range.start, uLong(range.length)) != Z_OK) {
        MemoryManager_Free(packed);
        return nullptr;
    }
    *outLength = int32_t(compressedLength);
    return packed;
}

uint8_t* IBuffer::Decompress(int32_t* outLength)
{
    if (outLength == nullptr) return nullptr;
    *outLength = 0;
    if (data == nullptr || usedSize <= 0) return nullptr;
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    stream.next_in = data;
    stream.avail_in = uInt(usedSize);
    if (inflateInit(&stream) != Z_OK) {
        DebugConsole->Output("inflateInit failed with error:{0}\n");
        return nullptr;
    }
    uint8_t* inflated = InflateAll(&stream, usedSize, outLength);
    inflateEnd(&stream);
    return inflated;
}
