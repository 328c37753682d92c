// The vertex batch all immediate drawing goes through.
//
// A drawing routine reserves a run of vertices of one primitive kind, one
// texture and one vertex layout, writes them in place and goes on. The
// batch draws everything it holds with one glDrawArrays when something
// forces a flush: another kind, texture or layout, a pending render-state
// or program change, a full batch, or the end of the frame. Callers never
// know when drawing really happens.
//
// Consecutive triangle strips are joined into one strip with degenerate
// triangles; line strips and fans cannot be joined and are drawn one
// reservation at a time.
//
// One global batch over one static block; main thread only.
#pragma once

#include <cstdint>

#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/RenderStateManager.h"

struct GLTexture;

// ------------------------------------------------------------- limits ---

// The storage holds this many vertices of the widest built-in layout (36).
constexpr int32_t kBatchMaxVertices = 16384;
constexpr int32_t kBatchMaxBytes = 589824;
// A reservation that would take the count above this flushes first: a
// strip join adds at most three slots, so any strip that passes still fits.
constexpr int32_t kBatchFlushPoint = kBatchMaxVertices - 3;

// ------------------------------------------------------ primitive kinds ---

// The script's pr_* values. Any other kind draws as a triangle list.
enum : int32_t {
    BATCH_KIND_NONE = -1,
    BATCH_KIND_POINTLIST = 1,
    BATCH_KIND_LINELIST = 2,
    BATCH_KIND_LINESTRIP = 3,
    BATCH_KIND_TRIANGLELIST = 4,
    BATCH_KIND_TRIANGLESTRIP = 5,
    BATCH_KIND_TRIANGLEFAN = 6,
};

// ----------------------------------------------------------- the batch ---

// quadTexture: the address of the texture while quads of layout 24 as a
// triangle list may be appended in place (Batch_TryTexturedQuad), else
// kBatchNoQuads, which no texture address (nor null) equals.
constexpr uintptr_t kBatchNoQuads = ~uintptr_t(0);

// Invariants (Batch_Validate): kind -1 holds no vertices and no join;
// count x stride lies inside the storage; a join index j > 0 belongs to a
// strip batch and its slots and the first vertex of the strip after them
// lie below count; a quadTexture other than kBatchNoQuads is the texture's
// address, of a triangle list of layout 24 with nothing waiting to be sent.
struct SVertexBatch {
    int32_t kind;           // BATCH_KIND_*, -1 when empty
    GLTexture* texture;     // null draws with the white texture
    uintptr_t quadTexture;  // see above
    int32_t layout;      // 16, 24, 36 or a vertex format id (bit 24)
    int32_t stride;      // bytes per vertex
    int32_t count;       // vertices reserved so far
    int32_t joinIndex;   // first join slot of the last strip reservation; 0 none
};

// The textured 2D vertex of layout 24: position, colour word (alpha in
// bits 24-31 over 0xBBGGRR), texture coordinates.
struct SBatchVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SBatchVertex) == 24, "the batch's textured vertex is 24 bytes");
constexpr int32_t kBatchTexturedLayout = 24;

// Reserves n vertices and answers where to write them (n x stride bytes),
// flushing first when the reservation cannot join what the batch holds.
// The caller writes every reserved byte before the next batch operation.
// Null, with a line on the log console and the batch unchanged, for an
// unknown vertex format, a negative n, or more vertices or bytes than the
// whole storage holds: callers cut large arrays into pieces of at most
// Batch_GetMaxVertices vertices and Batch_GetMaxBytes bytes.
uint8_t* Batch_AllocVertices(int32_t kind, GLTexture* texture, int32_t layout, int32_t n);
// The batch and its storage, read by the inline quad reservation below;
// everything else goes through the functions.
extern SVertexBatch Batch_Current;
extern uint8_t Batch_Storage[kBatchMaxBytes];
// True while no render state or program change waits for the next flush.
inline bool Batch_StateSent()
{
    return !CRenderStateManager::IsDirty() && !ShaderManager_ProgramChangePending();
}
// Told by the render-state manager and the program table whenever a change
// starts waiting for the next flush: quads stop going in place until a
// reservation has seen it.
inline void Batch_StateChanged()
{
    Batch_Current.quadTexture = kBatchNoQuads;
}

// One quad (six vertices) of layout 24 as a triangle list, appended in
// place while the batch already holds such quads of the same texture, has
// room and nothing waits to be sent; null otherwise, with the batch
// unchanged. A run of sprites on one page costs two tests each.
inline SBatchVertex* Batch_TryTexturedQuad(GLTexture* texture)
{
    SVertexBatch& b = Batch_Current;
    // count is never negative, so it serves as an unsigned index.
    const uint32_t count = uint32_t(b.count);
    if (b.quadTexture != reinterpret_cast<uintptr_t>(texture) || count > uint32_t(kBatchFlushPoint - 6)) [[unlikely]]
        return nullptr;
    b.count = int32_t(count + 6);
    return reinterpret_cast<SBatchVertex*>(Batch_Storage) + count;
}
// The same quad as Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture,
// 24, 6) reserves it, in place where Batch_TryTexturedQuad can.
inline SBatchVertex* Batch_AllocTexturedQuad(GLTexture* texture)
{
    if (SBatchVertex* out = Batch_TryTexturedQuad(texture)) [[likely]]
        return out;
    return reinterpret_cast<SBatchVertex*>(
        Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, kBatchTexturedLayout, 6));
}
// Four corners with their own 32-bit colours (alpha included) and a
// texture-coordinate rectangle, as one quad of the batch: six vertices TL,
// TR, BR, BR, BL, TL at the current draw depth. The address of the written
// vertices (null when the batch gave none). The caller flushes.
void* Texture_DrawQuad(GLTexture* texture, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR,
                       uint32_t colourBL, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                       float y4, float leftU, float topV, float rightU, float bottomV);
// Gives back the last n reserved vertices (text reserves for the worst
// case). Never more than the batch holds.
void Batch_ReturnVertices(int32_t n);
// Draws what the batch holds, empties it, then sends the pending render
// state and program change, even when the batch was empty.
void Batch_Flush();
// Empties the batch without drawing (the end of the frame, after a flush).
void Batch_Reset();
// Shutdown: flushes and empties the batch.
void Batch_FreeAll();
// Called before a texture record goes: when the batch holds vertices of
// that texture they are drawn now (the game asked for them before it freed
// the texture), so the batch never keeps the address of a freed record.
void Batch_ReleaseTexture(const GLTexture* texture);

// The texture stage the batch's texture is bound on: 0 for the built-in
// programs, the current game shader's lc_BaseTexture stage while one is
// set. A stage outside 0-7 binds no texture.
void Batch_SetBaseTextureStage(int32_t stage);
int32_t Batch_GetBaseTextureStage();

int32_t Batch_GetMaxVertices();
int32_t Batch_GetMaxBytes();

// Draws count vertices at an address, or at offsets into the buffer object
// bound to GL_ARRAY_BUFFER, with the program that fits the layout and the
// state; nothing when no program fits.
void Batch_Draw(int32_t kind, int32_t count, const void* vertices, int32_t layout);
// Draws count vertices of a frozen vertex buffer's OpenGL buffer object
// after flushing the batch; nothing for a count below 1 or buffer 0.
void Batch_DrawBufferObject(int32_t kind, int32_t count, int32_t layout, GLTexture* texture, uint32_t buffer);

// Bytes per vertex of a layout: 16 and 24 as they are, a vertex format's
// byte size, 36 for any other plain value; 0 for a format id that names no
// format.
int32_t Batch_StrideOf(int32_t layout);

// ------------------------------------------------------ tests and debug ---

const SVertexBatch& Batch_GetState();
const uint8_t* Batch_GetStorage();
// Checks the invariants above.
bool Batch_Validate();
// Batch draws since the last clear (the debug overlay's frame start).
int32_t Batch_GetDrawCount();
void Batch_ClearDrawCount();
// The batch emptied, the draw count cleared: program start.
void Batch_ResetAll();

// ------------------------------------------------------ colour words ---

// Colour words hold red in the low byte, then green, blue and alpha, so
// their bytes in memory read R, G, B, A.

// trunc(clamp(f, 0, 1) x 255), for alphas given as reals.
uint32_t Colour_ToByte(float f);
// (c2 & 0xFF) << 16 | (c1 & 0xFF) << 8 | (c0 & 0xFF) | alpha << 24.
uint32_t Colour_Pack(uint32_t c2, uint32_t c1, uint32_t c0, uint32_t alpha);
uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha);
// Each of the three colour bytes mixed in f32 and rounded to nearest; the
// alpha byte of the result is 0.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t);
