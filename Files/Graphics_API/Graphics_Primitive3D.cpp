/*
 * Gathers lit, textured 3D vertices in one static staging area and sends them, a primitive at a
 * time, to the recorder being filled or otherwise to the vertex batch. A primitive runs as begin,
 * vertices, end: each vertex passes through Add, which flushes a full staging area and carries
 * over what a strip or fan needs to go on, and the end emits the rest. The shapes fill the same
 * staging area through CShapeFrame, so drawing one between a begin and its end discards the
 * vertices gathered so far. Texture and page size are taken once at the start and applied to every
 * vertex as it is stored.
 */
#include "Graphics_API/Graphics_Primitive3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/TextureHandle.h"
#include "Platform/Console.h"

namespace {

// Flush thresholds by kind 0-6. The triangle list stops at 999 so that a
// flush never splits a triangle; kind 0 flushes before every vertex, which
// discards it.
constexpr int32_t kThresholds[7] = {0, 1000, 1000, 1000, 999, 1000, 1000};
constexpr int32_t kBlockThreshold = 999;
constexpr int32_t kShapeThreshold = 1000;
// Three is the fewest rim points that enclose an area. The maximum bounds the largest strip: 128
// steps give 129 columns of two vertices, 258 in all.
constexpr int32_t kStepsMin = 3;
constexpr int32_t kStepsMax = 128;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kPi = 3.14159265359f;

// Kind 0 with threshold 0 is the idle state: a vertex added before any begin is dropped by the
// next one, and an end emits nothing. Texture id -1 means untextured.
Primitive3DStaging s_staging = {0, -1, nullptr, 1.0f, 1.0f, 0, 0, {}};

// Relies on the drawn kinds being numbered without gaps from point list to triangle fan.
bool IsDrawnKind(int32_t kind) { return kind >= BATCH_KIND_POINTLIST && kind <= BATCH_KIND_TRIANGLEFAN; }

// ------------------------------------------------------------ texture ---

// Takes a texture handle into the staging area. A handle that names
// nothing draws untextured rather than being taken for an entry address.
void TakeTexture(int64_t texture)
{
    // Cleared first, so that both early returns below leave the staging area untextured instead of
    // holding the previous primitive's texture.
    s_staging.textureId = -1;
    s_staging.entry = nullptr;
    if (texture == kTextureHandleNone) return;
    STextureHandle handle{};
    if (!TextureResolver_ResolveHandle(texture, &handle)) {
        DebugConsole->Output("3D primitive: texture %lld names no texture; drawn untextured\n",
                             static_cast<long long>(texture));
        return;
    }
    s_staging.textureId = handle.id;
    s_staging.entry = handle.entry;
    // Only a handle with an entry needs the page size, because Put rescales coordinates for
    // entries alone. A side of 0 or less becomes 1 to keep Put's division finite.
    if (handle.entry != nullptr) {
        const TextureEntry* page = TextureResolver_GetEntry(handle.id);
        s_staging.pageWidth = page->width > 0 ? float(page->width) : 1.0f;
        s_staging.pageHeight = page->height > 0 ? float(page->height) : 1.0f;
    }
}

// ------------------------------------------------------------ emission ---

// Vertices of whole primitives among n of a kind; 0 when there is not one.
// A list's stray tail would shift every later primitive that the batch or
// the recorder appends to it.
int32_t WholeVertices(int32_t kind, int32_t n)
{
    // With 8 vertices a triangle list yields 6 and a line list 8. Strips and fans have no stray
    // tail: they are taken whole once they hold one primitive. An unknown kind yields 0, so it is
    // never emitted.
    switch (kind) {
    case BATCH_KIND_POINTLIST: return n;
    case BATCH_KIND_LINELIST: return n - n % 2;
    case BATCH_KIND_LINESTRIP: return n >= 2 ? n : 0;
    case BATCH_KIND_TRIANGLELIST: return n - n % 3;
    case BATCH_KIND_TRIANGLESTRIP:
    case BATCH_KIND_TRIANGLEFAN: return n >= 3 ? n : 0;
    default: return 0;
    }
}

// The gathered vertices to the recorder being filled, else to the batch.
void Emit()
{
    // The count is read but not cleared here; Begin, Start and FlushFull are what set it anew.
    const int32_t n = WholeVertices(s_staging.kind, s_staging.count);
    if (n <= 0) return;
    // A recorder takes the vertices instead of the batch, and this call hands it no texture.
    if (GraphicsRecorder_Current != nullptr) {
        GraphicsRecorder_AddPrimitive(GraphicsRecorder_Current, s_staging.kind, n, s_staging.vertices);
        return;
    }
    // The texture may have been freed since the begin: then it draws white.
    const TextureEntry* page = s_staging.textureId >= 0 ? TextureResolver_GetEntry(s_staging.textureId) : nullptr;
    GLTexture* texture = page != nullptr ? page->texture : nullptr;
    // The stride of 36 bytes is eight floats (position, normal, u and v) and one four-byte colour
    // word, so it must change together with the vertex layout. When no room is given, the
    // primitive is skipped.
    uint8_t* out = Batch_AllocVertices(s_staging.kind, texture, 36, n);
    if (out != nullptr) std::memcpy(out, s_staging.vertices, sizeof(SRecorderVertex) * size_t(n));
}

// ------------------------------------------------------------ vertices ---

uint32_t DrawColourWord() { return Graphics_GetDrawColour() & ~1u; }

// The top byte of the given colour is masked off, so opacity comes from alpha alone. Colour
// 0x0000FE with an alpha byte of 0x80 becomes 0x800000FF.
uint32_t GivenColourWord(int32_t colour, float alpha)
{
    return (uint32_t(colour) & 0xFFFFFFu) | 1u | Colour_ToByte(alpha) << 24;
}

// Writes one vertex at the count; the caller has made room.
void Put(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v)
{
    // Maps 0 to 1 across the entry onto its part of the page. With an entry at x 64, 32 wide, on a
    // page 256 wide, u 0.5 becomes (64 + 16) / 256 = 0.3125. Without an entry the coordinates are
    // stored as given.
    if (s_staging.entry != nullptr) {
        u = (float(s_staging.entry->x) + u * float(s_staging.entry->cropWidth)) / s_staging.pageWidth;
        v = (float(s_staging.entry->y) + v * float(s_staging.entry->cropHeight)) / s_staging.pageHeight;
    }
    s_staging.vertices[s_staging.count++] = {x, y, z, nx, ny, nz, colour, u, v};
}

// Flushes before storing, not after, so a primitive that ends exactly at the threshold is left
// whole for the end to emit. In a triangle list the 1000th vertex sends the first 999 and becomes
// the first of the next run.
void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v)
{
    if (s_staging.count >= s_staging.threshold) Primitive3D_FlushFull();
    Put(x, y, z, nx, ny, nz, colour, u, v);
}

// ------------------------------------------------------------ shapes ---

// The frame every shape draws in: a clean batch, and texture repeat on so
// that repeat counts above 1 tile the texture.
class CShapeFrame {
public:
    // The old repeat setting is read before it is changed. The flush precedes the switch so that
    // vertices already batched are drawn with the setting they were added under.
    explicit CShapeFrame(int64_t texture) : m_repeat(Graphics_GetTextureRepeat())
    {
        Batch_Flush();
        Graphics_SetTextureRepeat(true);
        TakeTexture(texture);
    }
    // The shape's own vertices must leave the batch while repeat is still on; restoring first
    // would draw them with the caller's setting.
    ~CShapeFrame()
    {
        Batch_Flush();
        Graphics_SetTextureRepeat(m_repeat);
    }
    // A copy would flush and restore the repeat setting a second time when destroyed.
    CShapeFrame(const CShapeFrame&) = delete;
    CShapeFrame& operator=(const CShapeFrame&) = delete;

    // Starts one primitive of the shape. Shapes never pass 258 vertices,
    // so their vertices go in without a flush.
    static void Start(int32_t kind)
    {
        // Resetting the count drops the previous piece, so each piece of a shape must be emitted
        // before the next one starts.
        s_staging.count = 0;
        s_staging.kind = kind;
        s_staging.threshold = kind == BATCH_KIND_TRIANGLELIST ? kBlockThreshold : kShapeThreshold;
    }
    static void Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
    {
        Put(x, y, z, nx, ny, nz, DrawColourWord(), u, v);
    }

private:
    // The caller's texture repeat setting, put back by the destructor.
    bool m_repeat;
};

// Out-of-range step counts are corrected, not refused: 0 draws with 3 steps and 1000 with 128.
int32_t ClampSteps(int32_t steps) { return std::clamp(steps, kStepsMin, kStepsMax); }

// The centre and the half extents of the box a round shape is fitted into.
struct SBox {
    float cx, cy, cz, rx, ry, rz;
};

// The corners are not sorted, so half extents keep their sign: x from 0 to 10 gives centre 5 and
// radius 5, while 10 to 0 gives centre 5 and radius -5, which mirrors the shape.
SBox BoxOf(float x1, float y1, float z1, float x2, float y2, float z2)
{
    return {(x1 + x2) / 2.0f, (y1 + y2) / 2.0f, (z1 + z2) / 2.0f,
            (x2 - x1) / 2.0f, (y2 - y1) / 2.0f, (z2 - z1) / 2.0f};
}

// Callers run i from 0 to n inclusive: i = n is the full turn, which closes the rim on its first
// point and lets u reach the whole repeat count there.
float Angle(int32_t i, int32_t n) { return kTwoPi * float(i) / float(n); }

// The bottom cap of cylinder and cone: a fan round the rim the other way,
// facing down.
void BottomCap(const SBox& b, int32_t n, float z1)
{
    // The hub and n + 1 rim points make n triangles. Negating the sine below walks the rim
    // backwards, which gives this cap the opposite winding to the cylinder's top cap.
    CShapeFrame::Start(BATCH_KIND_TRIANGLEFAN);
    CShapeFrame::Vertex(b.cx, b.cy, z1, 0, 0, -1, 0, 0);
    for (int32_t i = 0; i <= n; ++i) {
        const float t = Angle(i, n);
        CShapeFrame::Vertex(b.cx + b.rx * std::cos(t), b.cy - b.ry * std::sin(t), z1, 0, 0, -1, 0, 0);
    }
    Emit();
}

// A four-corner fan with one normal: wall and floor.
struct SCorner {
    float x, y, z, u, v;
};

// The corners must follow the outline in order, because the fan draws them as the triangles (0, 1,
// 2) and (0, 2, 3); swapping two would fold the quad.
void Quad(int64_t texture, const SCorner (&corners)[4], float nx, float ny, float nz)
{
    CShapeFrame frame(texture);
    CShapeFrame::Start(BATCH_KIND_TRIANGLEFAN);
    for (const SCorner& c : corners) CShapeFrame::Vertex(c.x, c.y, c.z, nx, ny, nz, c.u, c.v);
    Emit();
}

} // namespace

// ============================================================ primitives

void Primitive3D_Begin(int32_t kind, int64_t texture)
{
    // Vertices of a primitive that was never ended are dropped here, not drawn.
    s_staging.count = 0;
    s_staging.kind = kind;
    TakeTexture(texture);
    // A kind outside 0-6 gets threshold 0 as kind 0 does, so its vertices are discarded one by one
    // and the table is never read out of bounds.
    s_staging.threshold = kind >= 0 && kind <= 6 ? kThresholds[kind] : 0;
}

// The eight vertex calls differ only in what they leave out: a missing normal is (0, 0, 0),
// missing texture coordinates are (0, 0), and a missing colour is the draw colour at the time of
// the call, so changing it between vertices colours them separately. Coordinates of (0, 0) are
// still mapped, to the corner of the entry.
void Primitive3D_Vertex(float x, float y, float z) { Add(x, y, z, 0, 0, 0, DrawColourWord(), 0, 0); }

void Primitive3D_VertexColour(float x, float y, float z, int32_t colour, float alpha)
{
    Add(x, y, z, 0, 0, 0, GivenColourWord(colour, alpha), 0, 0);
}

void Primitive3D_VertexTexture(float x, float y, float z, float u, float v)
{
    Add(x, y, z, 0, 0, 0, DrawColourWord(), u, v);
}

void Primitive3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha)
{
    Add(x, y, z, 0, 0, 0, GivenColourWord(colour, alpha), u, v);
}

void Primitive3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz)
{
    Add(x, y, z, nx, ny, nz, DrawColourWord(), 0, 0);
}

void Primitive3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour,
                                    float alpha)
{
    Add(x, y, z, nx, ny, nz, GivenColourWord(colour, alpha), 0, 0);
}

void Primitive3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Add(x, y, z, nx, ny, nz, DrawColourWord(), u, v);
}

void Primitive3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u,
                                           float v, int32_t colour, float alpha)
{
    Add(x, y, z, nx, ny, nz, GivenColourWord(colour, alpha), u, v);
}

void Primitive3D_End() { Emit(); }

// Empties the staging area in the middle of a primitive, keeping the vertices that the next one
// will join to. Lists and points keep none, so a list flushed off a primitive boundary loses its
// tail; the thresholds avoid that.
void Primitive3D_FlushFull()
{
    const int32_t old = s_staging.count;
    const SRecorderVertex* v = s_staging.vertices;
    // Copied aside because the kept vertices go back to the front of the same array they are read
    // from. Three is the most any kind keeps: a strip of odd length.
    SRecorderVertex kept[3];
    int32_t keep = 0;
    if (old > 0) {
        switch (s_staging.kind) {
        case BATCH_KIND_LINESTRIP: kept[keep++] = v[old - 1]; break;
        case BATCH_KIND_TRIANGLEFAN:
            // The hub and the last rim vertex: every later triangle of the fan needs both.
            kept[keep++] = v[0];
            if (old > 1) kept[keep++] = v[old - 1];
            break;
        case BATCH_KIND_TRIANGLESTRIP:
            // After an odd count the next triangle is an odd one of the
            // strip: the repeated vertex makes one degenerate triangle so
            // the new strip's first real triangle has that winding.
            if (old > 1) {
                kept[keep++] = v[old - 2];
                // After vertices 0-4 the next triangle is (3, 4, 5), an odd one. Keeping 3, 3, 4
                // makes (3, 3, 4) the empty first triangle and (3, 4, 5) the second, odd again.
                // Flushes made by Add come at 1000 vertices, an even count, and keep just two.
                if (old % 2 != 0) kept[keep++] = v[old - 2];
            }
            kept[keep++] = v[old - 1];
            break;
        default: break;
        }
    }
    // Strips too short to draw emit nothing here, yet their vertices are still carried over.
    if (IsDrawnKind(s_staging.kind)) Emit();
    std::copy(kept, kept + keep, s_staging.vertices);
    s_staging.count = keep;
}

// ============================================================ shapes

void Shape3D_Block(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                   float vrepeat)
{
    // One side of the block with its own normal; corners are repeated from face to face because
    // each needs a different normal.
    struct SFace {
        float nx, ny, nz;
        SCorner c[4];  // a, b, c, d
    };
    const float h = hrepeat, v = vrepeat;
    // The corners of each face are ordered so that the cross product of a-to-b and b-to-c points
    // along its normal, which keeps the winding alike on all six when the first corner is the
    // lower one. The normals are fixed, so they point outwards only for that corner order.
    const SFace faces[6] = {
        {0, 0, -1, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, v}, {x2, y2, z1, h, v}, {x2, y1, z1, h, 0}}},
        {0, 0, 1, {{x1, y1, z2, 0, 0}, {x2, y1, z2, h, 0}, {x2, y2, z2, h, v}, {x1, y2, z2, 0, v}}},
        {0, 1, 0, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, v}, {x2, y2, z2, h, v}, {x2, y2, z1, h, 0}}},
        {1, 0, 0, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, v}, {x2, y1, z2, h, v}, {x2, y1, z1, h, 0}}},
        {0, -1, 0, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, v}, {x1, y1, z2, h, v}, {x1, y1, z1, h, 0}}},
        {-1, 0, 0, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, v}, {x1, y2, z2, h, v}, {x1, y2, z1, h, 0}}},
    };
    // Each face as the triangles (a, b, c) and (c, d, a).
    constexpr int32_t kOrder[6] = {0, 1, 2, 2, 3, 0};
    CShapeFrame frame(texture);
    // Six faces of two triangles make 36 vertices, sent as one list.
    CShapeFrame::Start(BATCH_KIND_TRIANGLELIST);
    for (const SFace& f : faces)
        for (int32_t k : kOrder) CShapeFrame::Vertex(f.c[k].x, f.c[k].y, f.c[k].z, f.nx, f.ny, f.nz, f.c[k].u, f.c[k].v);
    Emit();
}

void Shape3D_Cylinder(int64_t texture, bool closed, int32_t steps, float x1, float y1, float z1, float x2,
                      float y2, float z2, float hrepeat, float vrepeat)
{
    const int32_t n = ClampSteps(steps);
    const SBox b = BoxOf(x1, y1, z1, x2, y2, z2);
    CShapeFrame frame(texture);
    // The top cap is a separate fan because its rim normals point up, while the side's rim normals
    // point outwards. All its vertices share one texture coordinate.
    if (closed) {
        CShapeFrame::Start(BATCH_KIND_TRIANGLEFAN);
        CShapeFrame::Vertex(b.cx, b.cy, z2, 0, 0, 1, 0, vrepeat);
        for (int32_t i = 0; i <= n; ++i) {
            const float t = Angle(i, n);
            CShapeFrame::Vertex(b.cx + b.rx * std::cos(t), b.cy + b.ry * std::sin(t), z2, 0, 0, 1, 0, vrepeat);
        }
        Emit();
    }
    CShapeFrame::Start(BATCH_KIND_TRIANGLESTRIP);
    // Each column is a top and a bottom vertex, n + 1 columns in all. The last column repeats the
    // first in place but has u at the full repeat count, so the texture does not run backwards
    // across the seam.
    for (int32_t i = 0; i <= n; ++i) {
        const float t = Angle(i, n), c = std::cos(t), s = std::sin(t);
        const float u = hrepeat * float(i) / float(n);
        CShapeFrame::Vertex(b.cx + b.rx * c, b.cy + b.ry * s, z2, c, s, 0, u, vrepeat);
        CShapeFrame::Vertex(b.cx + b.rx * c, b.cy + b.ry * s, z1, c, s, 0, u, 0);
    }
    Emit();
    if (closed) BottomCap(b, n, z1);
}

void Shape3D_Cone(int64_t texture, bool closed, int32_t steps, float x1, float y1, float z1, float x2, float y2,
                  float z2, float hrepeat, float vrepeat)
{
    const int32_t n = ClampSteps(steps);
    const SBox b = BoxOf(x1, y1, z1, x2, y2, z2);
    CShapeFrame frame(texture);
    CShapeFrame::Start(BATCH_KIND_TRIANGLESTRIP);
    for (int32_t i = 0; i <= n; ++i) {
        const float t = Angle(i, n), c = std::cos(t), s = std::sin(t);
        const float u = hrepeat * float(i) / float(n);
        // The tip is repeated for every column so that each gets its own u. Every other triangle
        // of the strip therefore has two corners at the tip and covers nothing.
        CShapeFrame::Vertex(b.cx, b.cy, z2, 0, 0, 1, u, vrepeat);
        CShapeFrame::Vertex(b.cx + b.rx * c, b.cy + b.ry * s, z1, c, s, 0, u, 0);
    }
    Emit();
    if (closed) BottomCap(b, n, z1);
}

void Shape3D_Ellipsoid(int64_t texture, int32_t steps, float x1, float y1, float z1, float x2, float y2, float z2,
                       float hrepeat, float vrepeat)
{
    const int32_t n = ClampSteps(steps);
    // Half as many bands as steps, rounded up, since pole to pole is half a turn: 3 steps give 2
    // bands and 128 give 64.
    const int32_t rings = (n + 1) / 2;
    const SBox b = BoxOf(x1, y1, z1, x2, y2, z2);
    CShapeFrame frame(texture);
    // Each band is its own strip of 2 (n + 1) vertices. Neighbouring bands compute their shared
    // ring from the same ring number, so their edges meet without a gap.
    for (int32_t j = 0; j < rings; ++j) {
        CShapeFrame::Start(BATCH_KIND_TRIANGLESTRIP);
        for (int32_t i = 0; i <= n; ++i) {
            const float t = Angle(i, n), ct = std::cos(t), st = std::sin(t);
            const float u = hrepeat * float(i) / float(n);
            for (int32_t ring = j; ring <= j + 1; ++ring) {
                // The angle runs from 0 at the z2 pole to half a turn at the z1 pole. The normal
                // is the point on the unit sphere before it is stretched to the box. Here v grows
                // from z2 towards z1, the other way from the cylinder and cone.
                const float phi = kPi * float(ring) / float(rings), sp = std::sin(phi), cp = std::cos(phi);
                CShapeFrame::Vertex(b.cx + b.rx * sp * ct, b.cy + b.ry * sp * st, b.cz + b.rz * cp, sp * ct,
                                    sp * st, cp, u, vrepeat * float(ring) / float(rings));
            }
        }
        Emit();
    }
}

void Shape3D_Wall(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                  float vrepeat)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float squared = dx * dx + dy * dy;
    // Without horizontal length there is no normal to take, and the reciprocal root would be
    // non-finite. Returning before the frame is made leaves the batch and staging area untouched.
    if (squared == 0.0f) return;
    const float r = Matrix_RefinedRsqrt(squared);
    const SCorner corners[4] = {
        {x1, y1, z1, 0, 0}, {x2, y2, z1, hrepeat, 0}, {x2, y2, z2, hrepeat, vrepeat}, {x1, y1, z2, 0, vrepeat}};
    // The normal is the wall's direction turned a quarter in the xy plane: from (0, 0) to (3, 4)
    // the factor is 0.2 and the normal (0.8, -0.6, 0). Swapping the end points turns it round.
    Quad(texture, corners, dy * r, -dx * r, 0);
}

void Shape3D_Floor(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hrepeat,
                   float vrepeat)
{
    // The floor may slope along x: its z1 edge lies at x1 and its z2 edge at x2, while y only
    // gives the width. The slope alone thus sets the normal.
    const float dx = x2 - x1, dz = z2 - z1;
    const float squared = dx * dx + dz * dz;
    if (squared == 0.0f) return;
    const float r = Matrix_RefinedRsqrt(squared);
    const SCorner corners[4] = {
        {x1, y1, z1, 0, 0}, {x1, y2, z1, 0, vrepeat}, {x2, y2, z2, hrepeat, vrepeat}, {x2, y1, z2, hrepeat, 0}};
    // A rise of 3 over 4 along x gives the factor 0.2 and the normal (-0.6, 0, 0.8); a level floor
    // with x2 above x1 gives (0, 0, 1).
    Quad(texture, corners, -dz * r, 0, dx * r);
}

// ============================================================ tests and debug

const Primitive3DStaging& Primitive3D_GetStaging() { return s_staging; }

bool Primitive3D_Validate()
{
    const Primitive3DStaging& s = s_staging;
    if (s.count < 0 || s.count > kPrimitive3DMaxVertices) return false;
    if (s.threshold < 0 || s.threshold > kPrimitive3DMaxVertices) return false;
    // Without an entry the page sizes go unused, so they are checked only when there is one.
    if (s.entry == nullptr) return true;
    return s.textureId >= 0 && s.pageWidth >= 1.0f && s.pageHeight >= 1.0f;
}

// The vertex array keeps its old contents; with the count at 0 nothing reads them.
void Primitive3D_Reset()
{
    s_staging.kind = 0;
    s_staging.textureId = -1;
    s_staging.entry = nullptr;
    s_staging.pageWidth = 1.0f;
    s_staging.pageHeight = 1.0f;
    s_staging.threshold = 0;
    s_staging.count = 0;
}
