// Vertex buffers: geometry game code builds element by element in a vertex
// format, then submits into the vertex batch or freezes into an OpenGL
// buffer object.
//
// Buffers are named by their index in one table of pointers (32 slots on
// first use, doubled when full; a new buffer takes the first empty slot).
// A buffer's life: created (no contents) -> building (begun with a format)
// -> finished (ended: its contents format is set and it can be submitted)
// -> optionally frozen (its bytes moved into a buffer object; it can still
// be submitted but no longer begun or written) -> deleted.
//
// Two sets of writers fill a building buffer. The checked writer finds the
// element to fill by type (and usage) and tracks a bit per element of the
// current vertex. The unchecked writer appends an element's bytes at the
// running offset and counts elements; it trusts the caller to write them in
// format order, but it still refuses, silently and in O(1), a buffer that
// does not exist, is frozen or is not building, and never writes outside
// the block.
//
// Main thread only.
#pragma once

#include <cstdint>

struct GLTexture;

// Capacity of vertex_create_buffer, and the least capacity of the sized
// and binary-buffer forms that take one.
constexpr uint32_t kVertexBufferDefaultCapacity = 32768;
constexpr uint32_t kVertexBufferMinimumCapacity = 256;
// Slots of the table when it is first made; doubled when full.
constexpr int32_t kVertexBufferFirstSlots = 32;
// Blocks never pass this many bytes, so every byte count fits an int32 and
// a vertex count times a format size cannot overflow 64 bits.
constexpr uint64_t kVertexBufferMaxBytes = 0x7FFFFFFF;

// The copy of a frozen buffer's contents in OpenGL: its format, byte size
// and vertex count, and the buffer name (0 when buffer objects are not
// available).
struct VertexBufferObject {
    int32_t format;
    int32_t formatSize;
    uint32_t vertexCount;
    uint32_t glBuffer;
};

// Invariants (VertexBuffer_Validate): data holds capacity bytes unless
// frozen, and is null when frozen; writeOffset <= capacity; building -1
// means no format is being built, and then writtenMask and elementCounter
// are 0; elementCounter < elementsPerVertex while building.
struct VertexBuffer {
    uint8_t* data;               // the vertex bytes (zero-filled when made); null once frozen
    uint32_t capacity;           // bytes allocated
    uint32_t writeOffset;        // bytes written (the next vertex, for the checked writers)
    uint32_t elementCounter;     // elements written of the current vertex (unchecked writers)
    uint32_t elementsPerVertex;  // the building format's element count
    uint32_t writtenMask;        // bits of the elements written in the current vertex (checked writers)
    uint32_t vertexCount;        // complete vertices
    uint8_t frozen;              // the contents live in a buffer object
    int32_t buildingFormat;      // format id between begin and end; -1 otherwise
    int32_t contentsFormat;      // format id of the finished contents; -1 until the first end
    int32_t formatSize;          // the building format's byte size, taken at begin
    VertexBufferObject* object;  // set by freezing
};

// ------------------------------------------------------------ the table

// A new buffer of `capacity` bytes, zero-filled; -1 when the block cannot
// be had (0 bytes is a buffer without a block).
int32_t VertexBuffer_Create(uint64_t capacity);
// The buffer of an id, or null for an id out of range or an empty slot.
VertexBuffer* VertexBuffer_Get(int32_t id);
// Frees the buffer, its block and its buffer object; false for an id that
// names none.
bool VertexBuffer_Delete(int32_t id);

// ------------------------------------------------------------ building

// Starts building with a format (the caller has found it): counters and
// mask 0, write offset 0, vertex count 0. The contents format stays.
void VertexBuffer_Begin(VertexBuffer* buffer, int32_t formatId, int32_t formatSize, int32_t elementCount);
// Finishes building: the building format becomes the contents format.
void VertexBuffer_End(VertexBuffer* buffer);

// What a checked write found.
enum EVertexWrite {
    VERTEX_WRITE_DONE,
    VERTEX_WRITE_NO_FORMAT,       // the building format no longer exists
    VERTEX_WRITE_NO_ELEMENT,      // the format has no element of that kind
    VERTEX_WRITE_ALL_WRITTEN,     // every such element is written in this vertex
    VERTEX_WRITE_NO_ROOM,         // the block could not grow
};

// The checked writer on a building buffer: the first element of the
// format, in format order, of the type and usage (usage 0: any) not yet
// written in this vertex receives `bytes` (that element's size).
EVertexWrite VertexBuffer_WriteChecked(VertexBuffer* buffer, int32_t type, int32_t usage, const void* bytes);

// The unchecked writer: `size` bytes at the write offset of buffer `id`.
// Nothing, silently, for an id naming no buffer, a frozen buffer or one
// not building, or when the block cannot grow to hold the bytes.
void VertexBuffer_WriteUnchecked(int32_t id, const void* bytes, uint32_t size);

// ------------------------------------------------------------ drawing

// Draws a finished buffer (contents format existing, kind 1-6 unfrozen or
// 1-5 frozen; the caller checked): a frozen buffer from its buffer object
// (frozen again first when it lost it), a small one in one batch
// reservation, a large point, line or triangle list in reservations of at
// most one batch each; large strips and fans draw nothing.
void VertexBuffer_Submit(VertexBuffer* buffer, int32_t kind, GLTexture* texture);
// The unchecked vertex_submit: the same after O(1) checks that buffer `id`
// exists, is finished with a format that still exists, and the kind is in
// range; nothing otherwise.
void VertexBuffer_SubmitUnchecked(int32_t id, int32_t kind, GLTexture* texture);
// Moves a finished buffer's contents into a buffer object. Without buffer
// objects the buffer stays as it is.
void VertexBuffer_Freeze(VertexBuffer* buffer);

// ------------------------------------------------------------ copies

// A finished buffer of `format` holding `length` bytes of `bytes`
// (capacity the larger of `capacity` and `length`) and length / format
// size vertices; -1 when the block cannot be had.
int32_t VertexBuffer_CreateFromBytes(const uint8_t* bytes, uint32_t length, uint64_t capacity, int32_t formatId,
                                     int32_t formatSize);

// ------------------------------------------------------------ life cycle

// Deletes every buffer object (shutdown, while the context exists); the
// buffers stay, frozen ones without contents.
void VertexBuffer_ReleaseObjects();
// Frees every buffer and the table (shutdown, tests).
void VertexBuffer_FreeAll();
// FreeAll; the module back to program start.
void VertexBuffer_Reset();
// Checks every buffer's invariants (tests).
bool VertexBuffer_Validate();
// The slots of the table (tests).
int32_t VertexBuffer_SlotCount();
