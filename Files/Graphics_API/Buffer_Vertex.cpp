/*
 * Keeps vertex buffers in a table indexed by id, fills them one element at a time and sends them
 * to the vertex batch or to an OpenGL buffer object. A build runs from begin through checked or
 * unchecked writes to end, which turns the building format into the contents format that drawing
 * looks up. Drawing copies an unfrozen buffer's block into the batch, cut into chunks when it is
 * large; freezing uploads the block, frees it and draws from the object afterwards. The table owns
 * its records, and each record owns its block and object.
 */
#include "Graphics_API/Buffer_Vertex.h"

#include <algorithm>
#include <cstring>

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/VertexFormat.h"
#include "Platform/MemoryManager.h"

namespace {

// Each slot below count is null or owns one record. An emptied slot is handed out again, so an id
// kept after its buffer is deleted can later name a different buffer.
struct SVertexBufferTable {
    VertexBuffer** slots;
    int32_t count;
};

SVertexBufferTable s_table = {nullptr, 0};

// The first empty slot, growing the table (32, then doubling) when every
// slot is taken; -1 when it cannot grow.
int32_t FreeSlot()
{
    for (int32_t i = 0; i < s_table.count; ++i)
        if (s_table.slots[i] == nullptr) return i;
    const int32_t grown = s_table.count == 0 ? kVertexBufferFirstSlots : s_table.count * 2;
    // The table fields change after the allocation succeeds, so a failure leaves the old slots and
    // count in use. Growing may move the array, but the records stay where they are and pointers
    // to them remain good.
    void* slots = MemoryManager_Realloc(s_table.slots, uint64_t(grown) * sizeof(VertexBuffer*), __FILE__, __LINE__);
    if (slots == nullptr) return -1;
    s_table.slots = static_cast<VertexBuffer**>(slots);
    // The added slots must be null before the count covers them, because lookups and the freeing
    // loops take any other value for a record.
    std::fill(s_table.slots + s_table.count, s_table.slots + grown, nullptr);
    const int32_t first = s_table.count;
    s_table.count = grown;
    return first;
}

// A record without contents whose block holds `capacity` zero bytes; null
// when either cannot be had.
VertexBuffer* NewRecord(uint64_t capacity)
{
    // Tested before the capacity is narrowed to 32 bits, where a larger value would wrap to a
    // small one.
    if (capacity > kVertexBufferMaxBytes) return nullptr;
    auto* buffer = static_cast<VertexBuffer*>(MemoryManager_Alloc(sizeof(VertexBuffer), __FILE__, __LINE__, true));
    if (buffer == nullptr) return nullptr;
    *buffer = VertexBuffer{nullptr, uint32_t(capacity), 0, 0, 0, 0, 0, 0, -1, -1, 0, nullptr};
    if (capacity == 0) return buffer;
    buffer->data = static_cast<uint8_t*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, true));
    if (buffer->data != nullptr) return buffer;
    MemoryManager_Free(buffer);
    return nullptr;
}

// Takes ownership of the record: it is either stored in a slot or freed with its block, so a
// caller has nothing to clean up on -1. A null record passes straight through as -1, which lets a
// failed NewRecord be handed in directly.
int32_t Enter(VertexBuffer* buffer)
{
    const int32_t id = buffer != nullptr ? FreeSlot() : -1;
    if (id >= 0) {
        s_table.slots[id] = buffer;
        return id;
    }
    if (buffer != nullptr) MemoryManager_Free(buffer->data);
    MemoryManager_Free(buffer);
    return -1;
}

// The GL name is deleted only while the device is ready, but the record is freed in either case.
// Clearing the pointer makes a second call do nothing.
void DeleteObject(VertexBuffer* buffer)
{
    VertexBufferObject* object = buffer->object;
    if (object == nullptr) return;
    if (object->glBuffer != 0 && GraphicsDeviceReady) glDeleteBuffers(1, &object->glBuffer);
    MemoryManager_Free(object);
    buffer->object = nullptr;
}

void FreeRecord(VertexBuffer* buffer)
{
    DeleteObject(buffer);
    MemoryManager_Free(buffer->data);
    MemoryManager_Free(buffer);
}

// Room for `needed` bytes: the block grows by half its size plus a vertex,
// or to `needed` when that is more. False when it would pass the byte
// limit or cannot be had.
bool Reserve(VertexBuffer* buffer, uint64_t needed)
{
    if (needed <= buffer->capacity) return true;
    // With capacity 256 and a 20-byte format, a request for 276 bytes grows the block to 256 + 128
    // + 20 = 404. The sum is done in 64 bits so that it cannot wrap before the limit test.
    const uint64_t grown =
        std::max(uint64_t(buffer->capacity) + buffer->capacity / 2 + uint64_t(buffer->formatSize), needed);
    if (grown > kVertexBufferMaxBytes) return false;
    // The block may move here, so no pointer into it may be kept across a write. On failure the
    // old block and capacity stay as they were.
    void* data = MemoryManager_Realloc(buffer->data, grown, __FILE__, __LINE__);
    if (data == nullptr) return false;
    buffer->data = static_cast<uint8_t*>(data);
    buffer->capacity = uint32_t(grown);
    return true;
}

// The element of the format a checked write fills: the first of that type
// and usage (0: any) whose bit is not in the mask. *exists tells whether
// the format has one at all.
const SVertexElement* FindElement(const VertexFormat* format, int32_t type, int32_t usage, uint32_t mask, bool* exists)
{
    *exists = false;
    for (int32_t i = 0; i < format->elementCount; ++i) {
        const SVertexElement& element = format->elements[i];
        if (element.type != type || (usage != 0 && element.usage != usage)) continue;
        *exists = true;
        // Repeated elements fill in format order: with two elements of the same type, the first
        // write takes the first, the second write the second, and a third gets null with *exists
        // true.
        if ((mask & element.bit) == 0) return &element;
    }
    return nullptr;
}

// The vertices a finished buffer can draw: its count, cut to what its block
// holds in the contents format (a buffer begun again in another format
// counts vertices of that one).
uint32_t DrawableVertices(const VertexBuffer* buffer, int32_t formatSize, uint32_t bytes)
{
    // For example, 21 vertices built at 12 bytes in a 256-byte block, read in a 20-byte contents
    // format, give min(21, 256 / 20) = 12. The format size must be above 0.
    return std::min<uint64_t>(buffer->vertexCount, bytes / uint32_t(formatSize));
}

// Vertices per batch reservation of a large list: as many as the batch
// holds, whole points, lines or triangles. 0 for the kinds that cannot be
// cut (strips and fans).
int32_t ChunkVertices(int32_t kind, int32_t formatSize)
{
    static const int32_t kPerPrimitive[] = {0, 1, 2, 0, 3, 0, 0};
    const int32_t per = kind >= 1 && kind <= 6 ? kPerPrimitive[kind] : 0;
    if (per == 0) return 0;
    const int32_t chunk = std::min(Batch_GetMaxVertices(), Batch_GetMaxBytes() / formatSize);
    // Rounding down keeps a primitive from being split between two reservations: a limit of 1000
    // vertices gives 999 for triangles and 1000 for lines.
    return chunk - chunk % per;
}

void CopyIntoBatch(int32_t kind, GLTexture* texture, int32_t format, int32_t formatSize, const uint8_t* bytes,
                   uint32_t vertices)
{
    uint8_t* slots = Batch_AllocVertices(kind, texture, format, int32_t(vertices));
    if (slots != nullptr) std::memcpy(slots, bytes, size_t(vertices) * size_t(formatSize));
}

// The format and vertex count come from the object, where freezing stored them, so the record's
// own counters play no part in the draw.
void SubmitFrozen(VertexBuffer* buffer, int32_t kind, GLTexture* texture)
{
    if (buffer->object == nullptr || buffer->object->glBuffer == 0) VertexBuffer_Freeze(buffer);
    const VertexBufferObject* object = buffer->object;
    if (object == nullptr || object->glBuffer == 0) return;
    Batch_DrawBufferObject(kind, int32_t(object->vertexCount), object->format, texture, object->glBuffer);
}

}  // namespace

// ============================================================ the table

int32_t VertexBuffer_Create(uint64_t capacity)
{
    return Enter(NewRecord(capacity));
}

VertexBuffer* VertexBuffer_Get(int32_t id)
{
    // The unsigned comparison rejects negative ids too: -1 becomes 4294967295, which is beyond any
    // count.
    if (uint32_t(id) >= uint32_t(s_table.count)) return nullptr;
    return s_table.slots[id];
}

bool VertexBuffer_Delete(int32_t id)
{
    VertexBuffer* buffer = VertexBuffer_Get(id);
    if (buffer == nullptr) return false;
    FreeRecord(buffer);
    s_table.slots[id] = nullptr;
    return true;
}

// ============================================================ building

void VertexBuffer_Begin(VertexBuffer* buffer, int32_t formatId, int32_t formatSize, int32_t elementCount)
{
    // The block, its capacity and its old bytes are kept, so rebuilding reuses the memory and
    // overwrites from the start. The buffer must not be frozen, as the writers need a block.
    buffer->writtenMask = 0;
    buffer->buildingFormat = formatId;
    buffer->writeOffset = 0;
    buffer->vertexCount = 0;
    buffer->elementCounter = 0;
    buffer->elementsPerVertex = uint32_t(elementCount);
    buffer->formatSize = formatSize;
}

// A vertex that is still incomplete was not added to the vertex count, so ending does not make it
// drawable.
void VertexBuffer_End(VertexBuffer* buffer)
{
    buffer->contentsFormat = buffer->buildingFormat;
    buffer->buildingFormat = -1;
    buffer->elementCounter = 0;
}

EVertexWrite VertexBuffer_WriteChecked(VertexBuffer* buffer, int32_t type, int32_t usage, const void* bytes)
{
    // Looked up on every write: a format deleted while a buffer is being
    // built must not be read through a kept pointer.
    const VertexFormat* format = VertexFormat_Find(buffer->buildingFormat);
    if (format == nullptr) return VERTEX_WRITE_NO_FORMAT;
    // Room for a whole vertex is reserved at its first element, so the remaining elements need no
    // further check. The write offset stays at the start of the vertex until it is complete.
    if (buffer->writtenMask == 0 && !Reserve(buffer, uint64_t(buffer->writeOffset) + uint64_t(format->byteSize)))
        return VERTEX_WRITE_NO_ROOM;
    bool exists = false;
    const SVertexElement* element = FindElement(format, type, usage, buffer->writtenMask, &exists);
    if (element == nullptr) return exists ? VERTEX_WRITE_ALL_WRITTEN : VERTEX_WRITE_NO_ELEMENT;
    // The element's own offset decides where the bytes go, so elements of different types may be
    // written in any order within a vertex.
    std::memcpy(buffer->data + buffer->writeOffset + element->offset, bytes, size_t(VertexFormat_TypeSize(type)));
    buffer->writtenMask |= element->bit;
    if (buffer->writtenMask == format->elementBits) {
        buffer->writtenMask = 0;
        buffer->writeOffset += uint32_t(format->byteSize);
        ++buffer->vertexCount;
    }
    return VERTEX_WRITE_DONE;
}

void VertexBuffer_WriteUnchecked(int32_t id, const void* bytes, uint32_t size)
{
    VertexBuffer* buffer = VertexBuffer_Get(id);
    if (buffer == nullptr || buffer->frozen != 0 || buffer->buildingFormat == -1) return;
    // Asks for at least a whole vertex beyond the offset: at offset 24 with a 24-byte format, a
    // 12-byte element needs 48 bytes. Refusing here leaves the offset and counters unchanged.
    const uint64_t needed = uint64_t(buffer->writeOffset) + std::max(uint32_t(buffer->formatSize), size);
    if (!Reserve(buffer, needed)) return;
    std::memcpy(buffer->data + buffer->writeOffset, bytes, size);
    buffer->writeOffset += size;
    // In a format of three elements the first two writes return here, and the third resets the
    // counter and adds a vertex.
    if (++buffer->elementCounter < buffer->elementsPerVertex) return;
    buffer->elementCounter = 0;
    ++buffer->vertexCount;
}

// ============================================================ drawing

void VertexBuffer_Submit(VertexBuffer* buffer, int32_t kind, GLTexture* texture)
{
    if (buffer->frozen != 0) {
        SubmitFrozen(buffer, kind, texture);
        return;
    }
    const VertexFormat* format = VertexFormat_Find(buffer->contentsFormat);
    if (format == nullptr || format->byteSize <= 0) return;
    const int32_t size = format->byteSize;
    const uint32_t vertices = DrawableVertices(buffer, size, buffer->capacity);
    if (vertices == 0) return;
    // The product is taken in 64 bits because a large buffer's byte count could overflow 32.
    if (vertices < uint32_t(Batch_GetMaxVertices()) && uint64_t(vertices) * size < uint64_t(Batch_GetMaxBytes())) {
        CopyIntoBatch(kind, texture, format->id, size, buffer->data, vertices);
        return;
    }
    const int32_t chunk = ChunkVertices(kind, size);
    // With a chunk of 999, 2500 vertices go out as 999, 999 and 502. A chunk of 0, as strips and
    // fans give, must stop the loop, since it would otherwise never advance.
    for (uint32_t first = 0; chunk > 0 && first < vertices; first += uint32_t(chunk))
        CopyIntoBatch(kind, texture, format->id, size, buffer->data + uint64_t(first) * size,
                      std::min(vertices - first, uint32_t(chunk)));
}

void VertexBuffer_SubmitUnchecked(int32_t id, int32_t kind, GLTexture* texture)
{
    VertexBuffer* buffer = VertexBuffer_Get(id);
    if (buffer == nullptr || buffer->contentsFormat == -1) return;
    // A frozen buffer accepts kinds up to the triangle strip, one fewer than an unfrozen one,
    // which also takes fans.
    const int32_t lastKind = buffer->frozen != 0 ? BATCH_KIND_TRIANGLESTRIP : BATCH_KIND_TRIANGLEFAN;
    if (kind < BATCH_KIND_POINTLIST || kind > lastKind) return;
    if (buffer->frozen == 0 && VertexFormat_Find(buffer->contentsFormat) == nullptr) return;
    VertexBuffer_Submit(buffer, kind, texture);
}

void VertexBuffer_Freeze(VertexBuffer* buffer)
{
    const VertexFormat* format = VertexFormat_Find(buffer->contentsFormat);
    // Returning before anything is changed leaves an unfrozen buffer drawable from its block.
    if (format == nullptr || format->byteSize <= 0 || !Graphics_Capabilities.bufferObjects || !GraphicsDeviceReady)
        return;
    // An earlier object is released first, since storing the new one would lose the old pointer
    // and its GL name.
    DeleteObject(buffer);
    Batch_Flush();
    auto* object =
        static_cast<VertexBufferObject*>(MemoryManager_Alloc(sizeof(VertexBufferObject), __FILE__, __LINE__, true));
    if (object == nullptr) return;
    // Uploads the written bytes rather than the whole capacity, and the vertex count is cut to
    // match them.
    const uint32_t bytes = std::min(buffer->writeOffset, buffer->capacity);
    *object = VertexBufferObject{format->id, format->byteSize, DrawableVertices(buffer, format->byteSize, bytes), 0};
    glGenBuffers(1, &object->glBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, object->glBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), buffer->data, GL_STATIC_DRAW);
    // Unbinding matters because OpenGL reads vertex pointers as offsets into whatever array buffer
    // is bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    buffer->object = object;
    buffer->frozen = 1;
    // glBufferData has taken its own copy by now, so the block can go. A null block together with
    // the frozen flag is the state VertexBuffer_Validate expects.
    MemoryManager_Free(buffer->data);
    buffer->data = nullptr;
}

// ============================================================ copies

int32_t VertexBuffer_CreateFromBytes(const uint8_t* bytes, uint32_t length, uint64_t capacity, int32_t formatId,
                                     int32_t formatSize)
{
    if (formatSize <= 0) return -1;
    VertexBuffer* buffer = NewRecord(std::max<uint64_t>(capacity, length));
    if (buffer == nullptr) return -1;
    if (length > 0) std::memcpy(buffer->data, bytes, length);
    buffer->contentsFormat = formatId;
    buffer->formatSize = formatSize;
    buffer->writeOffset = length;
    // Bytes after the last whole vertex are stored but not counted: 100 bytes at 24 each make 4
    // vertices. The building format is still -1 from NewRecord, so the buffer counts as finished.
    buffer->vertexCount = length / uint32_t(formatSize);
    return Enter(buffer);
}

// ============================================================ life cycle

void VertexBuffer_ReleaseObjects()
{
    // Must run while the device is still ready, or the records go without their GL names being
    // deleted. The frozen flags stay set.
    for (int32_t i = 0; i < s_table.count; ++i)
        if (s_table.slots[i] != nullptr) DeleteObject(s_table.slots[i]);
}

void VertexBuffer_FreeAll()
{
    for (int32_t i = 0; i < s_table.count; ++i)
        if (s_table.slots[i] != nullptr) FreeRecord(s_table.slots[i]);
    MemoryManager_Free(s_table.slots);
    // Returning to an empty table makes old ids resolve to null and lets the next create allocate
    // the first slots again.
    s_table = {nullptr, 0};
}

void VertexBuffer_Reset()
{
    VertexBuffer_FreeAll();
}

bool VertexBuffer_Validate()
{
    for (int32_t i = 0; i < s_table.count; ++i) {
        const VertexBuffer* b = s_table.slots[i];
        if (b == nullptr) continue;
        // A frozen buffer must have no block; an unfrozen one must have a block unless its
        // capacity is 0.
        if (b->frozen != 0 ? b->data != nullptr : b->capacity > 0 && b->data == nullptr) return false;
        if (b->writeOffset > b->capacity) return false;
        if (b->buildingFormat == -1 && (b->writtenMask != 0 || b->elementCounter != 0)) return false;
        // The unchecked writer resets the counter on reaching the element count, so a counter at
        // or above it between calls is an error. A format without elements is exempt.
        if (b->buildingFormat != -1 && b->elementCounter >= b->elementsPerVertex && b->elementsPerVertex > 0)
            return false;
    }
    return true;
}

int32_t VertexBuffer_SlotCount()
{
    return s_table.count;
}
