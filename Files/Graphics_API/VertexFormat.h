// Vertex formats: the vertex layouts game code describes element by element.
//
// A format is built one element at a time (begin, add..., end) and, once
// ended, is registered under an id with bit 24 set. Ids travel through the
// vertex batch in the same slot as the built-in layout sizes 16, 24 and 36;
// bit 24 is what tells the two apart. Ids are never reused within a run.
//
// The registry is a chained hash table keyed by id with a one-entry cache
// of the last lookup. At most one format is under construction at a time.
//
// Main thread only.
#pragma once

#include <cstdint>

// ------------------------------------------------------ built-in layouts ---

// Vertex layouts of the built-in drawing routines, named by their stride in
// bytes. Position x, y, z as f32 first in each; the colour word holds R, G,
// B, A in memory order.
constexpr int32_t kVertexLayoutColour = 16;    // position (0), colour (12)
constexpr int32_t kVertexLayoutTextured = 24;  // position (0), colour (12), u, v (16)
constexpr int32_t kVertexLayout3D = 36;        // position (0), normal (12), colour (24), u, v (28)

// Bit 24 marks a layout value as a vertex format id.
constexpr int32_t kVertexFormatIdBit = 0x1000000;

inline bool VertexFormat_IsId(int32_t layout)
{
    return (layout & kVertexFormatIdBit) != 0;
}

// ------------------------------------------------------------ the format ---

constexpr int32_t kVertexFormatMaxElements = 32;
constexpr int32_t kVertexFormatBuckets = 128;

// Element types: 1-4 floats, a colour (four normalised bytes R, G, B, A),
// or four plain unsigned bytes.
enum EVertexType : int32_t {
    VERTEX_TYPE_FLOAT1 = 1,
    VERTEX_TYPE_FLOAT2 = 2,
    VERTEX_TYPE_FLOAT3 = 3,
    VERTEX_TYPE_FLOAT4 = 4,
    VERTEX_TYPE_COLOUR = 5,
    VERTEX_TYPE_UBYTE4 = 6,
};

// Usages 1-4 have a meaning; 5-14 are accepted for custom elements and are
// matched to shader attributes by number and usage index alone.
enum EVertexUsage : int32_t {
    VERTEX_USAGE_POSITION = 1,
    VERTEX_USAGE_COLOUR = 2,
    VERTEX_USAGE_NORMAL = 3,
    VERTEX_USAGE_TEXCOORD = 4,
    VERTEX_USAGE_LAST = 14,
};

struct SVertexElement {
    int32_t offset;  // bytes from the vertex start
    int32_t type;    // EVertexType
    int32_t usage;   // EVertexUsage
    uint32_t bit;    // 1 << position of the element in the format
};

// How OpenGL reads one element.
struct SVertexAttribute {
    uint32_t glType;     // GL_FLOAT or GL_UNSIGNED_BYTE
    int32_t components;  // 1-4
    uint8_t normalised;
    int32_t usageIndex;  // earlier elements of the same usage in this format
};

// Invariants: elements holds elementCount records in the order added, each
// offset the sum of the sizes before it; byteSize is the last offset plus
// its size; elementBits and usageMask are the ORs of the elements' bits and
// 1 << usage. attributes (one per element) exists once the format is ended.
struct VertexFormat {
    int32_t id;
    int32_t elementCount;
    SVertexElement* elements;
    SVertexAttribute* attributes;
    uint32_t elementBits;
    int32_t byteSize;
    uint32_t usageMask;
    VertexFormat* next;  // bucket chain
};

// Bytes one element of a type takes; 0 for a type outside 1-6.
int32_t VertexFormat_TypeSize(int32_t type);

// ----------------------------------------------------------- the builder ---

enum EVertexFormatAdd {
    VERTEX_FORMAT_ADDED,
    VERTEX_FORMAT_NOT_BEGUN,
    VERTEX_FORMAT_FULL,
};

// Starts a format; false, changing nothing, while another is being built.
bool VertexFormat_Begin();
// Appends an element of a type and usage (the caller has checked both) to
// the format under construction.
EVertexFormatAdd VertexFormat_AddElement(int32_t type, int32_t usage);
// Registers the format under construction and answers its id; -1 when none
// is being built.
int32_t VertexFormat_End();
bool VertexFormat_IsBuilding();

// ---------------------------------------------------------- the registry ---

// The registered format of an id, or null.
VertexFormat* VertexFormat_Find(int32_t id);
// Unregisters and frees a format after the vertex batch is flushed (it may
// hold vertices of that format); an unknown id does nothing.
void VertexFormat_Delete(int32_t id);
// Flushes the vertex batch and frees every format, the one under
// construction included (shutdown).
void VertexFormat_Clear();
// Clear, and the id numbers start again from 0: tests only, since ids must
// not be reused within a run.
void VertexFormat_Reset();

// The vertex batch's flush. The batch installs it; while none is installed
// nothing can have been batched, so there is nothing to draw.
extern void (*VertexFormat_FlushBatch)();

// Reverses the byte order of every 4-byte word of every element of n
// vertices starting `offset` bytes into a buffer of `size` bytes. With wrap,
// byte positions run round the buffer; without, words that do not lie
// wholly inside it are left alone. Only needed on a big-endian host.
void VertexFormat_SwapBytes(const VertexFormat* format, uint8_t* data, int32_t n, int32_t offset, int32_t size,
                            bool wrap);
