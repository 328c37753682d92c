/*
 * Records primitives as plain vertex lists and draws them later at any offset.
 * GraphicsRecorder_AddPrimitive breaks strips and fans into separate lines and triangles, and
 * GraphicsRecorder_Grow makes the room for them. GraphicsRecorder_Draw shifts the world matrix,
 * draws the triangles from buffer objects or straight from memory, sends lines and points through
 * the batch, then puts the state back. The buffer objects are a copy of the triangle list made at
 * the first draw that needs them; the list in memory stays the master, from which they are rebuilt
 * after a release.
 */
#include "Graphics_API/GraphicsRecorder.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// Does not own the recorder. GraphicsRecorder_Destroy clears it when it points at the recorder
// being freed, so it is not left dangling.
GraphicsRecorder* GraphicsRecorder_Current = nullptr;

namespace {

constexpr int32_t kVertexBytes = int32_t(sizeof(SRecorderVertex));
constexpr int32_t kLayout36 = 36;
constexpr int32_t kStageCount = 8;
// Sampler states 2 and 3 are the U and V address modes: 0 wraps, 1 clamps.
constexpr int32_t kSamplerAddressU = 2;
constexpr int32_t kSamplerAddressV = 3;

// Both tests are needed: the loaded flag stays true after a context has gone, and a current
// context is of no use while the pointers are unfilled.
bool HaveContext()
{
    return GL_EntryPointsLoaded() && SDL_GL_GetCurrentContext() != nullptr;
}

// Room for n more vertices in a list, answering where they go; null (list
// unchanged) when the list cannot grow.
SRecorderVertex* Append(GraphicsRecorder* r, SRecorderVertex** array, int32_t* capacity, int32_t* count, int32_t n)
{
    // The position is noted before growing, because GraphicsRecorder_Grow raises the count and may
    // move the block. With 6 vertices in the list and n = 3, the answer is the new block plus 6
    // and the count becomes 9.
    const int32_t at = *count;
    if (!GraphicsRecorder_Grow(r, array, capacity, count, n)) return nullptr;
    return *array + at;
}

// When the list cannot grow, the whole primitive is dropped, not part of it. The source must not
// lie in the list itself, since growing may free the old block before the copy is made.
void AppendCopy(GraphicsRecorder* r, SRecorderVertex** array, int32_t* capacity, int32_t* count, int32_t n,
                const SRecorderVertex* vertices)
{
    SRecorderVertex* out = Append(r, array, capacity, count, n);
    if (out != nullptr) std::memcpy(out, vertices, size_t(n) * kVertexBytes);
}

// A line strip of n vertices becomes n - 1 separate lines.
void AddLineStrip(GraphicsRecorder* r, int32_t n, const SRecorderVertex* v)
{
    if (n < 2) return;
    SRecorderVertex* out = Append(r, &r->lines, &r->lineCapacity, &r->lineCount, 2 * (n - 1));
    if (out == nullptr) return;
    for (int32_t i = 0; i + 1 < n; ++i) {
        *out++ = v[i];
        *out++ = v[i + 1];
    }
}

// Odd triangles of a strip are written backwards, so every triangle keeps
// the winding of the strip's first.
void AddStripOrFan(GraphicsRecorder* r, bool fan, int32_t n, const SRecorderVertex* v)
{
    if (n < 3) return;
    // n vertices give n - 2 triangles. For n = 5 that is 9 vertices: a strip writes 0 1 2, 3 2 1,
    // 2 3 4, and a fan writes 0 1 2, 0 2 3, 0 3 4.
    SRecorderVertex* out = Append(r, &r->triangles, &r->triangleCapacity, &r->triangleCount, 3 * (n - 2));
    if (out == nullptr) return;
    for (int32_t t = 0; t + 2 < n; ++t) {
        if (fan) {
            *out++ = v[0];
            *out++ = v[t + 1];
            *out++ = v[t + 2];
        } else if ((t & 1) == 0) {
            *out++ = v[t];
            *out++ = v[t + 1];
            *out++ = v[t + 2];
        } else {
            *out++ = v[t + 2];
            *out++ = v[t + 1];
            *out++ = v[t];
        }
    }
}

// Only exact matches of all 32 bits change, so vertices recorded in other colours keep them.
void RecolourList(SRecorderVertex* list, int32_t count, uint32_t from, uint32_t to)
{
    for (int32_t i = 0; i < count; ++i)
        if (list[i].colour == from) list[i].colour = to;
}

// ---------------------------------------------------------------- drawing ---

void SetRepeatAllStages(bool on)
{
    for (int32_t stage = 0; stage < kStageCount; ++stage) {
        CRenderStateManager::SetSamplerState(stage, kSamplerAddressU, on ? 0 : 1);
        CRenderStateManager::SetSamplerState(stage, kSamplerAddressV, on ? 0 : 1);
    }
}

// One static buffer object per chunk of whole triangles.
void BuildBufferObjects(GraphicsRecorder* r)
{
    // Trims the list to its count first, as no more growth is expected once it is drawn. A failed
    // trim leaves the list usable, so its result is not needed.
    GraphicsRecorder_Grow(r, &r->triangles, &r->triangleCapacity, &r->triangleCount, -1);
    // Rounds up, so a remainder gets a chunk of its own: a list 30 vertices longer than two full
    // chunks makes three, the last holding 30.
    const int32_t chunks = (r->triangleCount + kRecorderChunkVertices - 1) / kRecorderChunkVertices;
    if (chunks == 0) return;
    auto* list = static_cast<SRecorderBufferObject*>(
        MemoryManager_Alloc(uint64_t(chunks) * sizeof(SRecorderBufferObject), __FILE__, __LINE__, true));
    // With no memory for the list bufferObjects stays null, so no triangles are drawn this time
    // and the next draw tries again.
    if (list == nullptr) return;
    for (int32_t c = 0; c < chunks; ++c) {
        const int32_t first = c * kRecorderChunkVertices;
        const int32_t count = std::min(kRecorderChunkVertices, r->triangleCount - first);
        GLuint name = 0;
        glGenBuffers(1, &name);
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * kVertexBytes, r->triangles + first, GL_STATIC_DRAW);
        list[c] = SRecorderBufferObject{name, count};
    }
    // Unbinds the last chunk: while a buffer is bound, OpenGL reads vertex pointers as offsets
    // into it, which would break later draws from plain memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    r->bufferObjects = list;
    r->bufferObjectCount = chunks;
}

void DrawTriangles(GraphicsRecorder* r)
{
    if (Graphics_Capabilities.bufferObjects) {
        // Built once and then drawn as uploaded. Changes to the triangle list show only after
        // GraphicsRecorder_ReleaseObjects has dropped the objects.
        if (r->bufferObjects == nullptr) BuildBufferObjects(r);
        for (int32_t c = 0; c < r->bufferObjectCount; ++c) {
            const SRecorderBufferObject& chunk = r->bufferObjects[c];
            Batch_DrawBufferObject(BATCH_KIND_TRIANGLELIST, chunk.count, kLayout36, r->glTexture, chunk.buffer);
        }
        return;
    }
    // A trailing part of a triangle is never drawn.
    const int32_t whole = r->triangleCount - r->triangleCount % 3;
    // Batch_Draw takes no texture, unlike the other batch calls used here, so it is set on the
    // base stage beforehand. With 8 vertices in the list, whole is 6 and the last two are left
    // out.
    GLTexture_SetStage(Batch_GetBaseTextureStage(), r->glTexture);
    for (int32_t first = 0; first < whole; first += kRecorderChunkVertices)
        Batch_Draw(BATCH_KIND_TRIANGLELIST, std::min(kRecorderChunkVertices, whole - first), r->triangles + first,
                   kLayout36);
}

// Lines and points go through the batch in reservations it can hold; a line
// never straddles two of them, and a final lone line vertex is dropped.
void BatchList(GraphicsRecorder* r, int32_t kind, const SRecorderVertex* list, int32_t count, int32_t step)
{
    // The step must be above zero for the loop to advance, and even for lines, so that both ends
    // of a line land in the same reservation.
    for (int32_t first = 0; first < count; first += step) {
        const int32_t n = std::min(step, count - first);
        uint8_t* out = Batch_AllocVertices(kind, r->glTexture, kLayout36, n);
        // A refused reservation ends the list here; what was already copied stays queued.
        if (out == nullptr) return;
        std::memcpy(out, list + first, size_t(n) * kVertexBytes);
    }
}

}  // namespace

// ------------------------------------------------------------- recording ---

GraphicsRecorder* GraphicsRecorder_Create(uint32_t colourTag, int64_t texture, GLTexture* glTexture)
{
    auto* r = static_cast<GraphicsRecorder*>(MemoryManager_Alloc(sizeof(GraphicsRecorder), __FILE__, __LINE__, true));
    if (r == nullptr) return nullptr;
    // Only three fields are set, so the others have to come zeroed from the allocation: a capacity
    // of 0 marks an empty list and a null bufferObjects means nothing is built yet. The texture is
    // borrowed, and GraphicsRecorder_Destroy does not free it.
    r->colourTag = colourTag;
    r->texture = texture;
    r->glTexture = glTexture;
    return r;
}

// Raises the count by n and makes sure the block can hold it; the added vertices are uninitialised
// until the caller writes them. n = -1 instead trims the capacity to the count, 0 does nothing,
// and other negative values fail. On failure array, capacity and count are unchanged. Success may
// move the block, so pointers into the list must be taken again.
bool GraphicsRecorder_Grow(GraphicsRecorder* recorder, SRecorderVertex** array, int32_t* capacity,
                           int32_t* count, int32_t n)
{
    (void)recorder;
    if (n == 0) return true;
    if (n == -1) {
        if (*capacity == *count) return true;
        SRecorderVertex* block = nullptr;
        // An empty list trims to a null array with capacity 0, the same state as a new one.
        if (*count > 0) {
            block = static_cast<SRecorderVertex*>(
                MemoryManager_Alloc(uint64_t(*count) * kVertexBytes, __FILE__, __LINE__, false));
            if (block == nullptr) return false;
            std::memcpy(block, *array, size_t(*count) * kVertexBytes);
        }
        MemoryManager_Free(*array);
        *array = block;
        *capacity = *count;
        return true;
    }
    // Compares with the room left instead of adding first, so a huge n cannot overflow the sum.
    if (n < 0 || n > kRecorderMaxVertices - *count) {
        if (n > 0) DebugConsole->Output("Model recorder: %d more vertices do not fit\n", n);
        return false;
    }
    const int64_t needed = int64_t(*count) + n;
    if (*capacity >= needed) {
        *count += n;
        return true;
    }
    // Doubles until the need is met: an empty list given 4 vertices gets room for 4, and 10 more
    // need 14, so 4 goes to 8 and then 16. The cap below cannot cut under the need, which the
    // check above has already held to the maximum.
    int64_t grown = *capacity == 0 ? n : *capacity;
    while (grown < needed) grown *= 2;
    grown = std::min<int64_t>(grown, kRecorderMaxVertices);
    auto* block = static_cast<SRecorderVertex*>(
        MemoryManager_Alloc(uint64_t(grown) * kVertexBytes, __FILE__, __LINE__, false));
    if (block == nullptr) return false;
    if (*count > 0) std::memcpy(block, *array, size_t(*count) * kVertexBytes);
    // The old block goes only after its vertices are copied and the new block is known to exist.
    MemoryManager_Free(*array);
    *array = block;
    *capacity = int32_t(grown);
    *count += n;
    return true;
}

void GraphicsRecorder_AddPrimitive(GraphicsRecorder* recorder, int32_t kind, int32_t n,
                                   const SRecorderVertex* vertices)
{
    GraphicsRecorder* r = recorder;
    if (r == nullptr || vertices == nullptr || n <= 0) return;
    // Limits n before strips and fans compute 2 * (n - 1) or 3 * (n - 2) from it. The expanded
    // number is then checked against the room left in GraphicsRecorder_Grow.
    if (n > kRecorderMaxVertices) {
        DebugConsole->Output("Model recorder: %d more vertices do not fit\n", n);
        return;
    }
    switch (kind) {
    case BATCH_KIND_LINELIST: AppendCopy(r, &r->lines, &r->lineCapacity, &r->lineCount, n, vertices); break;
    case BATCH_KIND_LINESTRIP: AddLineStrip(r, n, vertices); break;
    case BATCH_KIND_TRIANGLELIST:
        // Lists are stored end to end without marks between primitives, so an n that is not a
        // multiple of three would shift the grouping of every triangle added later.
        AppendCopy(r, &r->triangles, &r->triangleCapacity, &r->triangleCount, n, vertices);
        break;
    case BATCH_KIND_TRIANGLESTRIP: AddStripOrFan(r, false, n, vertices); break;
    case BATCH_KIND_TRIANGLEFAN: AddStripOrFan(r, true, n, vertices); break;
    // Points, and any kind not named above, are kept as points.
    default: AppendCopy(r, &r->points, &r->pointCapacity, &r->pointCount, n, vertices); break;
    }
}

void GraphicsRecorder_Recolour(GraphicsRecorder* recorder, uint32_t colour)
{
    // An odd tag marks a recorder that is not to be recoloured. The new colour has its lowest bit
    // cleared, 0xFF8040FF becoming 0xFF8040FE, so that once stored as the tag it does not block
    // the next change.
    if (recorder == nullptr || (recorder->colourTag & 1u) != 0) return;
    const uint32_t to = colour & ~1u;
    RecolourList(recorder->triangles, recorder->triangleCount, recorder->colourTag, to);
    RecolourList(recorder->lines, recorder->lineCount, recorder->colourTag, to);
    RecolourList(recorder->points, recorder->pointCount, recorder->colourTag, to);
    // The buffer objects still hold the old colours; dropping them makes the next draw upload the
    // changed list.
    GraphicsRecorder_ReleaseObjects(recorder);
    // The tag follows the vertices, so the next call finds the ones changed here.
    recorder->colourTag = to;
}

// --------------------------------------------------------------- drawing ---

void GraphicsRecorder_Draw(GraphicsRecorder* recorder, float x, float y, float z)
{
    if (recorder == nullptr) return;
    float world[16], translation[16], moved[16];
    Graphics_GetMatrix(MATRIX_WORLD, world);
    Matrix_BuildIdentity(translation);
    translation[12] = x;
    translation[13] = y;
    translation[14] = z;
    Matrix_Multiply(moved, translation, world);
    Graphics_SetMatrix(MATRIX_WORLD, moved);
    Graphics_InvalidateViewBounds();
    // Read before the address modes are overridden. This one flag is put back on all eight stages
    // at the end.
    const bool repeat = Graphics_GetSavedDrawSettings().repeat[0];
    SetRepeatAllStages(true);
    Batch_Flush();

    // Without a context nothing is drawn, but the matrix and address modes are still restored
    // below.
    if (HaveContext()) {
        DrawTriangles(recorder);
        const int32_t maxVertices = Batch_GetMaxVertices();
        // Clearing the lowest bit makes both numbers even: 7 line vertices are drawn as 6, and a
        // batch limit of 1001 is used as 1000.
        BatchList(recorder, BATCH_KIND_LINELIST, recorder->lines, recorder->lineCount & ~1, maxVertices & ~1);
        BatchList(recorder, BATCH_KIND_POINTLIST, recorder->points, recorder->pointCount, maxVertices);
        // Has to come before the restoring below, so that queued lines and points are drawn with
        // the shifted matrix and the repeat mode.
        Batch_Flush();
    }

    SetRepeatAllStages(repeat);
    Graphics_SetMatrix(MATRIX_WORLD, world);
    Graphics_InvalidateViewBounds();
}

// -------------------------------------------------------------- lifetime ---

void GraphicsRecorder_ReleaseObjects(GraphicsRecorder* recorder)
{
    if (recorder == nullptr || recorder->bufferObjects == nullptr) return;
    // Names can be deleted only with a context current. Otherwise the list is freed all the same
    // and the names are forgotten, so a later draw creates new objects.
    if (Graphics_Capabilities.bufferObjects && HaveContext()) {
        for (int32_t c = 0; c < recorder->bufferObjectCount; ++c) {
            const GLuint name = recorder->bufferObjects[c].buffer;
            glDeleteBuffers(1, &name);
        }
    }
    MemoryManager_Free(recorder->bufferObjects);
    recorder->bufferObjects = nullptr;
    recorder->bufferObjectCount = 0;
}

void GraphicsRecorder_Destroy(GraphicsRecorder* recorder)
{
    if (recorder == nullptr) return;
    // Goes first, since it reads the names out of the recorder; the recorder itself is freed last
    // for the same reason.
    GraphicsRecorder_ReleaseObjects(recorder);
    MemoryManager_Free(recorder->triangles);
    MemoryManager_Free(recorder->lines);
    MemoryManager_Free(recorder->points);
    if (GraphicsRecorder_Current == recorder) GraphicsRecorder_Current = nullptr;
    MemoryManager_Free(recorder);
}

bool GraphicsRecorder_Validate(const GraphicsRecorder* recorder)
{
    if (recorder == nullptr) return false;
    // A null array is accepted only with capacity 0, which is how a new or an emptied list looks.
    const auto listOk = [](const SRecorderVertex* array, int32_t count, int32_t capacity) {
        return count >= 0 && count <= capacity && (array != nullptr || capacity == 0);
    };
    const GraphicsRecorder& r = *recorder;
    if (!listOk(r.triangles, r.triangleCount, r.triangleCapacity) || !listOk(r.lines, r.lineCount, r.lineCapacity) ||
        !listOk(r.points, r.pointCount, r.pointCapacity))
        return false;
    if (r.bufferObjects == nullptr) return r.bufferObjectCount == 0;
    int64_t sum = 0;
    for (int32_t c = 0; c < r.bufferObjectCount; ++c) {
        const int32_t n = r.bufferObjects[c].count;
        const bool last = c + 1 == r.bufferObjectCount;
        // Mirrors how BuildBufferObjects cuts the list: each chunk is full except the last, which
        // holds between 1 vertex and a full chunk, and no name is 0, which OpenGL keeps for "no
        // buffer".
        if (n <= 0 || (last ? n > kRecorderChunkVertices : n != kRecorderChunkVertices) ||
            r.bufferObjects[c].buffer == 0)
            return false;
        sum += n;
    }
    // The chunks must cover the list exactly, so triangles added after the objects were built make
    // this false until they are released.
    return sum == r.triangleCount;
}

// Forgets the current recorder without freeing it; whoever holds it still has to call
// GraphicsRecorder_Destroy.
void GraphicsRecorder_Reset()
{
    GraphicsRecorder_Current = nullptr;
}
