/*
 * Builds vertex formats one element at a time and keeps the finished ones in a hash table of
 * linked chains. The format under construction lives outside the table until VertexFormat_End
 * derives its OpenGL attributes, gives it an id and links it in. Deleting and clearing run the
 * batch's flush hook before any format is freed. A separate routine uses a format's element
 * offsets to reverse byte order in vertex data.
 */
#include "Graphics_API/VertexFormat.h"

#include "Graphics_API/GL_Entry.h"
#include "Platform/MemoryManager.h"

void (*VertexFormat_FlushBatch)() = nullptr;

namespace {

struct STypeInfo {
    int32_t bytes;
    uint32_t glType;
    int32_t components;
    uint8_t normalised;
};

// Indexed by element type; entry 0 stands for every unknown type.
constexpr STypeInfo kTypes[] = {
    {0, GL_FLOAT, 0, 0},          {4, GL_FLOAT, 1, 0},          {8, GL_FLOAT, 2, 0},
    {12, GL_FLOAT, 3, 0},         {16, GL_FLOAT, 4, 0},         {4, GL_UNSIGNED_BYTE, 4, 1},
    {4, GL_UNSIGNED_BYTE, 4, 0},
};
constexpr int32_t kTypeCount = int32_t(sizeof kTypes / sizeof kTypes[0]);

// An unknown type lands on entry 0, so it adds no bytes to a vertex.
const STypeInfo& TypeInfo(int32_t type)
{
    return kTypes[type > 0 && type < kTypeCount ? type : 0];
}

VertexFormat* g_buckets[kVertexFormatBuckets] = {};
// The last lookup's result. Whatever frees a format must drop it from here.
VertexFormat* g_cache = nullptr;
// VertexFormat_Clear leaves this counter alone, so ids stay unique after it; only
// VertexFormat_Reset rewinds it.
int32_t g_nextIdNumber = 0;
// The format under construction (null when idle) and the bit its next
// element takes: 0 once 32 elements are in.
VertexFormat* g_building = nullptr;
uint32_t g_nextBit = 0;

// Returns the chain head by reference so callers can relink it. The mask works because the bucket
// count is a power of two: id 0x1000000 + 130 falls in bucket 2.
VertexFormat*& Bucket(int32_t id)
{
    return g_buckets[id & (kVertexFormatBuckets - 1)];
}

// Does no unlinking: the caller must already have taken the format out of its chain.
void FreeFormat(VertexFormat* format)
{
    MemoryManager_Free(format->attributes);
    MemoryManager_Free(format->elements);
    MemoryManager_Free(format);
}

void FlushBatch()
{
    if (VertexFormat_FlushBatch != nullptr) VertexFormat_FlushBatch();
}

// One description per element; the usage index counts earlier elements of
// the same usage (usages stay below 32, so a count per usage suffices).
bool BuildAttributes(VertexFormat* format)
{
    // A format without elements is valid and keeps attributes null.
    if (format->elementCount == 0) return true;
    format->attributes = static_cast<SVertexAttribute*>(MemoryManager_Alloc(
        uint64_t(format->elementCount) * sizeof(SVertexAttribute), __FILE__, __LINE__, true));
    if (format->attributes == nullptr) return false;
    int32_t seen[VERTEX_USAGE_LAST + 1] = {};
    for (int32_t i = 0; i < format->elementCount; ++i) {
        const SVertexElement& element = format->elements[i];
        const STypeInfo& info = TypeInfo(element.type);
        // Usages outside 0-14 share counter 0, which keeps the index inside seen. Texcoord,
        // colour, texcoord get usage indices 0, 0, 1.
        const int32_t usage = element.usage >= 0 && element.usage <= VERTEX_USAGE_LAST ? element.usage : 0;
        format->attributes[i] = SVertexAttribute{info.glType, info.components, info.normalised, seen[usage]++};
    }
    return true;
}

}  // namespace

int32_t VertexFormat_TypeSize(int32_t type)
{
    return TypeInfo(type).bytes;
}

// ----------------------------------------------------------- the builder ---

bool VertexFormat_Begin()
{
    if (g_building != nullptr) return false;
    // No field is set after this, so the builder depends on the block arriving zero-filled: the
    // counts, masks and byteSize all grow from 0.
    g_building = static_cast<VertexFormat*>(MemoryManager_Alloc(sizeof(VertexFormat), __FILE__, __LINE__, true));
    if (g_building == nullptr) return false;
    g_nextBit = 1;
    return true;
}

bool VertexFormat_IsBuilding()
{
    return g_building != nullptr;
}

EVertexFormatAdd VertexFormat_AddElement(int32_t type, int32_t usage)
{
    if (g_building == nullptr) return VERTEX_FORMAT_NOT_BEGUN;
    if (g_nextBit == 0) return VERTEX_FORMAT_FULL;
    VertexFormat* format = g_building;
    void* grown = MemoryManager_Realloc(format->elements, uint64_t(format->elementCount + 1) * sizeof(SVertexElement),
                                        __FILE__, __LINE__);
    // Running out of memory is reported as a full format too, with the element count and size
    // unchanged.
    if (grown == nullptr) return VERTEX_FORMAT_FULL;
    format->elements = static_cast<SVertexElement*>(grown);
    const int32_t offset = format->byteSize;
    // A float3 position, a colour and a float2 texcoord get offsets 0, 12 and 16 and bits 1, 2 and
    // 4, leaving byteSize at 24.
    format->elements[format->elementCount++] = SVertexElement{offset, type, usage, g_nextBit};
    format->elementBits |= g_nextBit;
    // After the 32nd element the set bit is shifted out and leaves 0, which the check at the top
    // takes as full.
    g_nextBit <<= 1;
    format->byteSize = offset + VertexFormat_TypeSize(type);
    format->usageMask |= 1u << (usage & 31);
    return VERTEX_FORMAT_ADDED;
}

int32_t VertexFormat_End()
{
    VertexFormat* format = g_building;
    // If the attributes cannot be allocated the format stays under construction, so the call can
    // be repeated.
    if (format == nullptr || !BuildAttributes(format)) return -1;
    format->id = kVertexFormatIdBit + g_nextIdNumber++;
    VertexFormat*& bucket = Bucket(format->id);
    format->next = bucket;
    bucket = format;
    g_building = nullptr;
    g_nextBit = 0;
    return format->id;
}

// ---------------------------------------------------------- the registry ---

VertexFormat* VertexFormat_Find(int32_t id)
{
    if (g_cache != nullptr && g_cache->id == id) return g_cache;
    VertexFormat* format = Bucket(id);
    while (format != nullptr && format->id != id) format = format->next;
    // A failed lookup stores null, which simply empties the cache.
    g_cache = format;
    return format;
}

void VertexFormat_Delete(int32_t id)
{
    FlushBatch();
    // link points at whichever pointer leads to the format, the bucket head or a next field, so
    // removing the first one needs no special case.
    for (VertexFormat** link = &Bucket(id); *link != nullptr; link = &(*link)->next) {
        VertexFormat* format = *link;
        if (format->id != id) continue;
        *link = format->next;
        if (g_cache == format) g_cache = nullptr;
        FreeFormat(format);
        return;
    }
}

void VertexFormat_Clear()
{
    FlushBatch();
    for (VertexFormat*& bucket : g_buckets) {
        while (bucket != nullptr) {
            VertexFormat* format = bucket;
            // The head moves on before the free, because next lies inside the block being freed.
            bucket = format->next;
            FreeFormat(format);
        }
    }
    g_cache = nullptr;
    if (g_building != nullptr) FreeFormat(g_building);
    g_building = nullptr;
    g_nextBit = 0;
}

void VertexFormat_Reset()
{
    VertexFormat_Clear();
    g_nextIdNumber = 0;
}

// ------------------------------------------------------------ byte order ---

void VertexFormat_SwapBytes(const VertexFormat* format, uint8_t* data, int32_t n, int32_t offset, int32_t size,
                            bool wrap)
{
    if (format == nullptr || data == nullptr || size <= 0) return;
    // Positions are computed in 64 bits so that a large vertex count times the stride does not
    // overflow.
    for (int64_t vertex = 0; vertex < n; ++vertex) {
        const int64_t base = int64_t(offset) + vertex * format->byteSize;
        for (int32_t e = 0; e < format->elementCount; ++e) {
            const SVertexElement& element = format->elements[e];
            // Floats take one word per component, while a colour or four plain bytes fill a single
            // word despite having four components.
            const int32_t words = element.type >= VERTEX_TYPE_COLOUR ? 1 : TypeInfo(element.type).components;
            for (int32_t w = 0; w < words; ++w) {
                int64_t at[4];
                const int64_t start = base + element.offset + 4 * w;
                bool inside = true;
                for (int32_t k = 0; k < 4; ++k) {
                    at[k] = start + k;
                    // The remainder of a negative number is negative in C++, hence the added size:
                    // with size 16, position -3 becomes 13.
                    if (wrap) at[k] = ((at[k] % size) + size) % size;
                    // With size 16, a word starting at 14 covers bytes 14, 15, 0 and 1 when
                    // wrapping and is skipped otherwise.
                    inside = inside && at[k] >= 0 && at[k] < size;
                }
                if (!inside) continue;
                // The bytes are swapped through their separate positions, since a wrapped word is
                // not contiguous.
                uint8_t b0 = data[at[0]], b1 = data[at[1]];
                data[at[0]] = data[at[3]];
                data[at[1]] = data[at[2]];
                data[at[2]] = b1;
                data[at[3]] = b0;
            }
        }
    }
}
