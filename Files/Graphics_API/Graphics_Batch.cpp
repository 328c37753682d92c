#include "Graphics_API/Graphics_Batch.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_BuiltinShaders.h"
#include "Graphics_API/RenderStateManager.h"
#include "Graphics_API/VertexFormat.h"
#include "Platform/Console.h"
#include "Support/ProfileScope.h"

namespace {
constexpr SVertexBatch kEmptyBatch = {BATCH_KIND_NONE, nullptr, kBatchNoQuads, 0, 0, 0, 0};
} // namespace

SVertexBatch Batch_Current = kEmptyBatch;
// Static, so reservations are pointer arithmetic and never allocate.
alignas(16) uint8_t Batch_Storage[kBatchMaxBytes];

namespace {

// Built-in programs sample lc_BaseTexture on stage 0; a game shader names
// its own stage when it is set (-1: it samples no base texture).
constexpr int32_t kBuiltinBaseTextureStage = 0;

int32_t g_baseTextureStage = kBuiltinBaseTextureStage;
int32_t g_drawCount = 0;

bool CanDraw()
{
    return GL_EntryPointsLoaded() && SDL_GL_GetCurrentContext() != nullptr;
}

void CopyVertex(int32_t to, int32_t from)
{
    const size_t stride = size_t(Batch_Current.stride);
    std::memcpy(Batch_Storage + stride * size_t(to), Batch_Storage + stride * size_t(from), stride);
}

// Slots a strip reservation adds in front of the new strip so that it
// starts at an even index: 2 after an even count, 3 after an odd one.
int32_t JoinSlots(int32_t count)
{
    return (count & 1) != 0 ? 3 : 2;
}

// Fills the join slots of the last strip reservation once its vertices
// are written: slot j repeats the previous strip's last vertex, the
// remaining slots repeat the new strip's first, giving degenerate
// triangles that keep each strip's winding.
void FillStripJoin()
{
    const int32_t j = Batch_Current.joinIndex;
    if (j <= 0) return;
    const int32_t first = j + JoinSlots(j);
    CopyVertex(j, j - 1);
    for (int32_t slot = j + 1; slot < first; ++slot) CopyVertex(slot, first);
    Batch_Current.joinIndex = 0;
}

bool MustFlushFirst(int32_t kind, GLTexture* texture, int32_t layout, int32_t n)
{
    if (kind != Batch_Current.kind || texture != Batch_Current.texture || layout != Batch_Current.layout) return true;
    if (kind == BATCH_KIND_LINESTRIP || kind == BATCH_KIND_TRIANGLEFAN) return true;
    if (Batch_Current.count + n > kBatchFlushPoint) return true;
    if (!Batch_StateSent()) return true;
    // Formats wider than 36 bytes run out of bytes before vertices.
    const int32_t join = kind == BATCH_KIND_TRIANGLESTRIP && Batch_Current.count > 0 ? JoinSlots(Batch_Current.count) : 0;
    return int64_t(Batch_Current.count + join + n) * Batch_Current.stride > kBatchMaxBytes;
}

// The reasons a reservation is refused, each before anything changes.
bool ReservationRefused(int32_t layout, int32_t n, int32_t stride)
{
    if (stride == 0) {
        DebugConsole->Output("Invalid vertex format: 0x%x\n", layout);
        return true;
    }
    if (n < 0 || n > kBatchMaxVertices || int64_t(n) * stride > kBatchMaxBytes) {
        DebugConsole->Output("Batch_AllocVertices: %d vertices of %d bytes do not fit the vertex batch\n", n,
                             stride);
        return true;
    }
    return false;
}

uint32_t ModeOf(int32_t kind)
{
    switch (kind) {
    case BATCH_KIND_POINTLIST: return GL_POINTS;
    case BATCH_KIND_LINELIST: return GL_LINES;
    case BATCH_KIND_LINESTRIP: return GL_LINE_STRIP;
    case BATCH_KIND_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case BATCH_KIND_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// ------------------------------------------------- attribute pointers ---

struct SLayoutAttribute {
    int32_t attribute;  // EShaderAttribute
    int32_t components;
    uint32_t type;
    uint8_t normalised;
    int32_t offset;
};

constexpr SLayoutAttribute kLayout16[] = {
    {SHADER_ATTRIBUTE_POSITION, 3, GL_FLOAT, GL_FALSE, 0},
    {SHADER_ATTRIBUTE_COLOUR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12},
};
constexpr SLayoutAttribute kLayout24[] = {
    {SHADER_ATTRIBUTE_POSITION, 3, GL_FLOAT, GL_FALSE, 0},
    {SHADER_ATTRIBUTE_COLOUR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12},
    {SHADER_ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, 16},
};
constexpr SLayoutAttribute kLayout36[] = {
    {SHADER_ATTRIBUTE_POSITION, 3, GL_FLOAT, GL_FALSE, 0},
    {SHADER_ATTRIBUTE_NORMAL, 3, GL_FLOAT, GL_FALSE, 12},
    {SHADER_ATTRIBUTE_COLOUR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24},
    {SHADER_ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, 28},
};

void Point(int32_t location, int32_t components, uint32_t type, uint8_t normalised, int32_t stride,
           const uint8_t* base, int32_t offset)
{
    if (location < 0) return;
    // The base is null when drawing from a buffer object: the offsets are
    // then positions in the buffer, never pointers into memory.
    const void* pointer = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(offset));
    glVertexAttribPointer(GLuint(location), components, type, normalised, stride, pointer);
}

template <size_t N>
void PointLayout(const GLShaderProgram* program, const SLayoutAttribute (&table)[N], int32_t stride,
                 const uint8_t* base)
{
    for (const SLayoutAttribute& a : table)
        Point(program->attributeLocations[a.attribute], a.components, a.type, a.normalised, stride, base, a.offset);
}

int32_t AttributeOfUsage(int32_t usage)
{
    switch (usage) {
    case VERTEX_USAGE_POSITION: return SHADER_ATTRIBUTE_POSITION;
    case VERTEX_USAGE_COLOUR: return SHADER_ATTRIBUTE_COLOUR;
    case VERTEX_USAGE_NORMAL: return SHADER_ATTRIBUTE_NORMAL;
    case VERTEX_USAGE_TEXCOORD: return SHADER_ATTRIBUTE_TEXCOORD;
    default: return -1;
    }
}

void PointElement(int32_t location, const VertexFormat* format, int32_t e, const uint8_t* base)
{
    const SVertexAttribute& a = format->attributes[e];
    Point(location, a.components, a.glType, a.normalised, format->byteSize, base, format->elements[e].offset);
}

// A game program with its own attribute list takes, for each listed
// attribute, the element of the same usage and usage index; any other
// program takes elements of usages 1-4 by their standard attribute, a
// later element overriding an earlier one.
void PointFormat(const GLShaderProgram* program, const VertexFormat* format, const uint8_t* base)
{
    if (program->declaredCount > 0) {
        for (int32_t i = 0; i < program->declaredCount; ++i) {
            for (int32_t e = 0; e < format->elementCount; ++e) {
                if (format->elements[e].usage != program->declaredUsages[i] ||
                    format->attributes[e].usageIndex != program->declaredUsageIndices[i])
                    continue;
                PointElement(program->declaredLocations[i], format, e, base);
                break;
            }
        }
        return;
    }
    for (int32_t e = 0; e < format->elementCount; ++e) {
        const int32_t attribute = AttributeOfUsage(format->elements[e].usage);
        if (attribute >= 0) PointElement(program->attributeLocations[attribute], format, e, base);
    }
}

// The batch's quadTexture once a reservation has settled kind, texture,
// layout and state.
uintptr_t QuadTextureNow()
{
    const SVertexBatch& b = Batch_Current;
    return b.kind == BATCH_KIND_TRIANGLELIST && b.layout == kBatchTexturedLayout && Batch_StateSent()
               ? reinterpret_cast<uintptr_t>(b.texture)
               : kBatchNoQuads;
}

// Until something is batched nothing needs the batch's flush; from the
// first reservation on, the program table and the format registry flush
// through it.
void InstallFlush()
{
    GLShader_FlushBatch = Batch_Flush;
    VertexFormat_FlushBatch = Batch_Flush;
}

}  // namespace

// ------------------------------------------------------------ reserving ---

int32_t Batch_StrideOf(int32_t layout)
{
    if (VertexFormat_IsId(layout)) {
        const VertexFormat* format = VertexFormat_Find(layout);
        return format != nullptr && format->byteSize > 0 ? format->byteSize : 0;
    }
    return layout == 16 || layout == 24 ? layout : 36;
}

uint8_t* Batch_AllocVertices(int32_t kind, GLTexture* texture, int32_t layout, int32_t n)
{
    // -1 marks the empty batch; as a kind it draws as a triangle list like
    // every other value outside 1-6.
    if (kind == BATCH_KIND_NONE) kind = BATCH_KIND_TRIANGLELIST;
    const int32_t stride = layout == Batch_Current.layout && Batch_Current.kind != BATCH_KIND_NONE ? Batch_Current.stride
                                                                                       : Batch_StrideOf(layout);
    if (ReservationRefused(layout, n, stride)) return nullptr;
    InstallFlush();
    if (MustFlushFirst(kind, texture, layout, n)) {
        Batch_Flush();
        Batch_Current.kind = kind;
        Batch_Current.texture = texture;
        Batch_Current.layout = layout;
        Batch_Current.stride = stride;
        Batch_Current.quadTexture = QuadTextureNow();
    } else if (Batch_Current.quadTexture == kBatchNoQuads) {
        // A change that was waiting has been taken back since.
        Batch_Current.quadTexture = QuadTextureNow();
    }
    if (Batch_Current.kind == BATCH_KIND_TRIANGLESTRIP) {
        FillStripJoin();
        if (Batch_Current.count > 0 && n > 0) {
            Batch_Current.joinIndex = Batch_Current.count;
            Batch_Current.count += JoinSlots(Batch_Current.count);
        }
    }
    uint8_t* out = Batch_Storage + size_t(Batch_Current.stride) * size_t(Batch_Current.count);
    Batch_Current.count += n;
    return out;
}

void Batch_ReturnVertices(int32_t n)
{
    if (n <= 0) return;
    Batch_Current.count -= n < Batch_Current.count ? n : Batch_Current.count;
    // Giving back the new strip's first vertex leaves its join slots
    // joining nothing: they go too.
    const int32_t j = Batch_Current.joinIndex;
    if (j > 0 && Batch_Current.count <= j + JoinSlots(j)) {
        Batch_Current.count = j;
        Batch_Current.joinIndex = 0;
    }
}

// ------------------------------------------------------------- flushing ---

void Batch_Flush()
{
    CProfileScope profile(kProfileGraphicsFlush);
    if (Batch_Current.kind != BATCH_KIND_NONE) {
        if (Batch_Current.kind == BATCH_KIND_TRIANGLESTRIP) FillStripJoin();
        if (CanDraw()) {
            GLTexture_SetStage(g_baseTextureStage, Batch_Current.texture);
            if (Batch_Current.count != 0) Batch_Draw(Batch_Current.kind, Batch_Current.count, Batch_Storage, Batch_Current.layout);
        }
        Batch_Current = kEmptyBatch;
        ++g_drawCount;
    }
    CRenderStateManager::Flush();
    ShaderManager_CommitProgram();
}

void Batch_Reset()
{
    Batch_Current = kEmptyBatch;
}

void Batch_ReleaseTexture(const GLTexture* texture)
{
    if (texture == nullptr || Batch_Current.texture != texture) return;
    Batch_Flush();
}

void Batch_FreeAll()
{
    Batch_Flush();
    Batch_Reset();
}

void Batch_SetBaseTextureStage(int32_t stage)
{
    g_baseTextureStage = stage;
}

int32_t Batch_GetBaseTextureStage()
{
    return g_baseTextureStage;
}

int32_t Batch_GetMaxVertices()
{
    return kBatchMaxVertices;
}

int32_t Batch_GetMaxBytes()
{
    return kBatchMaxBytes;
}

// -------------------------------------------------------------- drawing ---

void Batch_Draw(int32_t kind, int32_t count, const void* vertices, int32_t layout)
{
    if (count <= 0 || !CanDraw()) return;
    const VertexFormat* format = nullptr;
    if (VertexFormat_IsId(layout)) {
        format = VertexFormat_Find(layout);
        if (format == nullptr) return;
    }
    GLShaderProgram* program = Batch_SelectProgram(layout);
    if (program == nullptr) return;
    const uint8_t* base = static_cast<const uint8_t*>(vertices);
    if (format != nullptr)
        PointFormat(program, format, base);
    else if (layout == 16)
        PointLayout(program, kLayout16, 16, base);
    else if (layout == 24)
        PointLayout(program, kLayout24, 24, base);
    else
        PointLayout(program, kLayout36, 36, base);
    glDrawArrays(ModeOf(kind), 0, count);
    Batch_DisableAttributes();
}

void Batch_DrawBufferObject(int32_t kind, int32_t count, int32_t layout, GLTexture* texture, uint32_t buffer)
{
    if (count <= 0 || buffer == 0) return;
    Batch_Flush();
    if (!CanDraw()) return;
    GLTexture_SetStage(g_baseTextureStage, texture);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    Batch_Draw(kind, count, nullptr, layout);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// ------------------------------------------------------ tests and debug ---

const SVertexBatch& Batch_GetState()
{
    return Batch_Current;
}

const uint8_t* Batch_GetStorage()
{
    return Batch_Storage;
}

bool Batch_Validate()
{
    const SVertexBatch& b = Batch_Current;
    if (b.quadTexture != kBatchNoQuads &&
        (b.quadTexture != reinterpret_cast<uintptr_t>(b.texture) || b.kind != BATCH_KIND_TRIANGLELIST ||
         b.layout != kBatchTexturedLayout || !Batch_StateSent()))
        return false;
    if (b.kind == BATCH_KIND_NONE) return b.count == 0 && b.joinIndex == 0 && b.texture == nullptr;
    if (b.stride <= 0 || b.count < 0 || b.count > kBatchMaxVertices) return false;
    if (int64_t(b.count) * b.stride > kBatchMaxBytes) return false;
    if (b.joinIndex == 0) return true;
    return b.kind == BATCH_KIND_TRIANGLESTRIP && b.joinIndex > 0 && b.joinIndex + JoinSlots(b.joinIndex) < b.count;
}

int32_t Batch_GetDrawCount()
{
    return g_drawCount;
}

void Batch_ClearDrawCount()
{
    g_drawCount = 0;
}

void Batch_ResetAll()
{
    Batch_Current = kEmptyBatch;
    g_drawCount = 0;
    g_baseTextureStage = kBuiltinBaseTextureStage;
    GLShader_FlushBatch = nullptr;
    VertexFormat_FlushBatch = nullptr;
}

// --------------------------------------------------------- colour words ---

uint32_t Colour_ToByte(float f)
{
    if (!(f > 0.0f)) return 0;  // NaN too
    return f >= 1.0f ? 255u : uint32_t(f * 255.0f);
}

uint32_t Colour_Pack(uint32_t c2, uint32_t c1, uint32_t c0, uint32_t alpha)
{
    return (c2 & 0xFF) << 16 | (c1 & 0xFF) << 8 | (c0 & 0xFF) | alpha << 24;
}

uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha)
{
    return (colour & 0xFFFFFF) | alpha << 24;
}

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const float from = float((a >> shift) & 0xFF);
        const float to = float((b >> shift) & 0xFF);
        out |= (uint32_t(std::lrint(from * (1.0f - t) + to * t)) & 0xFF) << shift;
    }
    return out;
}

void* Texture_DrawQuad(GLTexture* texture, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR,
                       uint32_t colourBL, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                       float y4, float leftU, float topV, float rightU, float bottomV)
{
    SBatchVertex* out = Batch_AllocTexturedQuad(texture);
    if (out == nullptr) return nullptr;
    const float z = CurrentDrawDepth;
    const SBatchVertex topLeft = {x1, y1, z, colourTL, leftU, topV};
    const SBatchVertex bottomRight = {x3, y3, z, colourBR, rightU, bottomV};
    out[0] = topLeft;
    out[1] = SBatchVertex{x2, y2, z, colourTR, rightU, topV};
    out[2] = bottomRight;
    out[3] = bottomRight;
    out[4] = SBatchVertex{x4, y4, z, colourBL, leftU, bottomV};
    out[5] = topLeft;
    return out;
}
