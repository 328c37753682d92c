// Drawing vector sprites: shapes into the vertex batch with their
// anti-aliasing fringes, frames with their clip masks in the stencil
// buffer, shapes by id with the mask stack of draw_shape, hit-testing by
// shape, and tiling.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "Graphics_API/VertexFormat.h"
#include "Platform/Console.h"
#include "Sprite/Sprite_Vector.h"

namespace {

// Render and sampler states the vector renderer changes.
constexpr int32_t kStateDepthWrite = 4;
constexpr int32_t kStateColourWrite = 24;
constexpr int32_t kStateStencilEnable = 25;
constexpr int32_t kStateStencilPass = 28;
constexpr int32_t kStateStencilFunction = 29;
constexpr int32_t kStateStencilReference = 30;
constexpr int32_t kSamplerAddressU = 2;
constexpr int32_t kSamplerAddressV = 3;
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 1;
constexpr uint32_t kCompareEqual = 3;
constexpr uint32_t kCompareAlways = 8;
constexpr uint32_t kStencilKeep = 1;
// A mask is drawn once with the increment when it opens and once more, with the same geometry,
// with the decrement when it closes. The two have to stay paired, because the equality test in
// ContentStates relies on the exact count.
constexpr uint32_t kStencilIncrement = 7;
constexpr uint32_t kStencilDecrement = 8;

// The six states a frame or a shape sequence saves and restores: stencil
// reference, enable, function, pass operation, colour writes, depth writes.
constexpr int32_t kSavedStates[6] = {kStateStencilReference, kStateStencilEnable, kStateStencilFunction,
                                     kStateStencilPass,      kStateColourWrite,   kStateDepthWrite};
// The values sit at the same positions as the entries of kSavedStates. Save has to run before the
// first state change, since Restore and ContentStates both use what it read.
struct SSavedStates {
    uint32_t values[6];
    void Save()
    {
        for (int32_t i = 0; i < 6; ++i) values[i] = CRenderStateManager::GetRenderState(kSavedStates[i]);
    }
    void Restore() const
    {
        for (int32_t i = 0; i < 6; ++i) CRenderStateManager::SetRenderState(kSavedStates[i], values[i]);
    }
    // Indices 4 and 5 are the places of the colour and depth writes in kSavedStates; reordering
    // that array without changing these two accessors would hand the wrong state to ContentStates.
    uint32_t ColourWrite() const { return values[4]; }
    uint32_t DepthWrite() const { return values[5]; }
};

// Scoped guard for the addressing of sampler 0: the constructor reads it and the destructor writes
// it back. Gradient and bitmap fills change the addressing mesh by mesh, so a drawing call holds
// one of these across its whole run, early returns included.
struct SSavedSamplers {
    uint32_t u, v;
    SSavedSamplers()
        : u(CRenderStateManager::GetSamplerState(0, kSamplerAddressU)),
          v(CRenderStateManager::GetSamplerState(0, kSamplerAddressV))
    {
    }
    ~SSavedSamplers() { SetAddressing(u, v); }
    static void SetAddressing(uint32_t addressU, uint32_t addressV)
    {
        CRenderStateManager::SetSamplerState(0, kSamplerAddressU, addressU);
        CRenderStateManager::SetSamplerState(0, kSamplerAddressV, addressV);
    }
};

// Drawing a mask into the stencil (increment) or out of it (decrement):
// nothing reaches the colour or depth buffers.
void MaskStates(uint32_t operation)
{
    // The comparison passes whatever the stencil already holds, so a nested mask also counts
    // outside the masks opened before it. The intersection comes later, from the equality test in
    // ContentStates.
    CRenderStateManager::SetRenderState(kStateStencilFunction, kCompareAlways);
    CRenderStateManager::SetRenderState(kStateStencilPass, operation);
    CRenderStateManager::SetRenderState(kStateColourWrite, 0);
    CRenderStateManager::SetRenderState(kStateDepthWrite, 0);
}

// Content drawn after masks: only where all `open` masks cover.
void ContentStates(int32_t open, const SSavedStates& saved)
{
    // A pixel under every open mask has been incremented once by each. With two masks open the
    // reference is 2, so a pixel covered by only one holds 1 and is rejected. The saved write
    // masks come back here because MaskStates switched them off.
    CRenderStateManager::SetRenderState(kStateStencilReference, uint32_t(open));
    CRenderStateManager::SetRenderState(kStateStencilFunction, kCompareEqual);
    CRenderStateManager::SetRenderState(kStateStencilPass, kStencilKeep);
    CRenderStateManager::SetRenderState(kStateColourWrite, saved.ColourWrite());
    CRenderStateManager::SetRenderState(kStateDepthWrite, saved.DepthWrite());
}

[[gnu::cold]] void ReportFullMaskStack()
{
    DebugConsole->Output("vector clip masks nested more than %d deep: the mask is not drawn\n",
                         kVectorMaskStackSize);
}

// ============================================================ matrices

void Translation(float* m, float x, float y)
{
    // Matrices act on row vectors, so the translation sits in elements 12 and 13, where Apply and
    // TransformPoints read it.
    Matrix_BuildIdentity(m);
    m[12] = x;
    m[13] = y;
}

void Scaling(float* m, float x, float y)
{
    Matrix_BuildIdentity(m);
    m[0] = x;
    m[5] = y;
}

// out = a x b x c ... in application order.
void Chain(float* out, std::initializer_list<const float*> matrices)
{
    // The product is built in local storage and copied out last, so out may be one of the inputs.
    // Starting from the identity makes an empty list give the identity.
    float acc[16], next[16];
    Matrix_BuildIdentity(acc);
    for (const float* m : matrices) {
        Matrix_Multiply(next, acc, m);
        std::memcpy(acc, next, sizeof acc);
    }
    std::memcpy(out, acc, sizeof acc);
}

// scale(1/32768) then translate(0.5, 0.5): the gradient square to 0..1.
void GradientMatrix(float* g)
{
    // For example, -16384 scales to -0.5 and lands on 0, 0 lands on 0.5, and 16384 lands on 1.
    float s[16], t[16];
    Scaling(s, 1.0f / 32768.0f, 1.0f / 32768.0f);
    Translation(t, 0.5f, 0.5f);
    Chain(g, {s, t});
}

// scale(x scale, y scale) in pixels per twip, the turn, then the place.
void PlaceMatrix(float* out, float x, float y, float xscale, float yscale, float angle)
{
    float s[16], r[16], t[16];
    // The twip size is folded into the scale, so a scale of 2 gives 0.1 pixel per twip and 200
    // twips become 20 pixels. Scaling before the turn stretches the shape along its own axes, not
    // along those of the room.
    Scaling(s, xscale * kVectorTwip, yscale * kVectorTwip);
    Matrix_BuildRotationZ(r, angle);
    Translation(t, x, y);
    Chain(out, {s, r, t});
}

struct SPoint {
    float x, y;
};

SPoint Apply(const float* m, float x, float y)
{
    // Only the two-dimensional affine part is applied: z and w are left out, which suits the
    // texture matrices built here from scales, translations and the fill's matrix.
    return {m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
}

// ============================================================ colours

void SplitColour(uint32_t word, int32_t* out)
{
    // Channel 0 is the lowest byte: 0x80402010 splits into 16, 32, 64 and 128. PackChannels is the
    // inverse for values within 0 to 255.
    for (int32_t i = 0; i < 4; ++i) out[i] = int32_t(word >> (8 * i) & 0xFFu);
}

uint32_t PackChannels(const int64_t* channels)
{
    uint32_t word = 0;
    // Additions and multipliers can carry a channel below 0 or above 255; without the clamp the
    // extra bits would spill into the neighbouring channels of the word.
    for (int32_t i = 0; i < 4; ++i) word |= uint32_t(std::clamp<int64_t>(channels[i], 0, 255)) << (8 * i);
    return word;
}

// A solid colour through the draw colour, the multipliers and additions.
uint32_t SolidColour(uint32_t colour, const int32_t* draw, const int32_t* k, const int32_t* add)
{
    // The steps truncate separately. Channel 200 with draw colour 255 gives 51000 >> 8 = 199, a
    // multiplier of 256 keeps 199, and an addition of 10 makes 209. The second product is widened
    // to 64 bits because a frame's multipliers are full 32-bit words from the record.
    int32_t c[4];
    SplitColour(colour, c);
    int64_t out[4];
    for (int32_t i = 0; i < 4; ++i) out[i] = ((int64_t((c[i] * draw[i]) >> 8) * k[i]) >> 8) + add[i];
    return PackChannels(out);
}

// The modulation of a textured fill.
uint32_t TexturedColour(const int32_t* draw, const int32_t* k, const int32_t* add)
{
    // There is no fill colour here, as the texture supplies it. Draw colour 255 with multiplier
    // 256 stays 255. The division rounds towards zero, while the shifts in SolidColour round down,
    // so the two can differ by one when a multiplier is negative.
    int64_t out[4];
    for (int32_t i = 0; i < 4; ++i) out[i] = int64_t(k[i]) * draw[i] / 256 + add[i];
    return PackChannels(out);
}

// ============================================================ the shape writer

// Transformed points of the current mesh: fill vertices and their fringe,
// line vertices and theirs.
float s_fillPoints[2 * kVectorMaxMeshVertices];
// Fringe points use the same indices as the points of their mesh. The four buffers are shared
// scratch space: the next mesh overwrites them, so a mesh must be written to the batch before
// another is transformed. A fringe buffer is filled only for a mesh drawn with a fringe.
float s_fillFringe[2 * kVectorMaxMeshVertices];
float s_linePoints[2 * kVectorMaxMeshVertices];
float s_lineFringe[2 * kVectorMaxMeshVertices];

// The coefficients are taken into locals first: stores into the point
// arrays could otherwise alias the matrix and reload it at every point.
void TransformPoints(const float* t, const float* in, int32_t count, float* out)
{
    const float a = t[0], b = t[1], c = t[4], d = t[5], tx = t[12], ty = t[13];
    for (int32_t i = 0; i < count; ++i) {
        const float x = in[2 * i], y = in[2 * i + 1];
        out[2 * i] = a * x + c * y + tx;
        out[2 * i + 1] = b * x + d * y + ty;
    }
}

// Each fringe point: its vertex pushed out by s x its offset through the
// linear part of T.
void FringePoints(const float* t, const float* points, const float* offsets, int32_t count, float s, float* out)
{
    // The translation is left out because the points already contain it. At 0.05 pixel per twip
    // with s = 20, an offset of (1, 0) moves the point by 0.05 x 20 = 1 pixel.
    const float a = t[0], b = t[1], c = t[4], d = t[5];
    for (int32_t i = 0; i < count; ++i) {
        const float dx = s * offsets[2 * i], dy = s * offsets[2 * i + 1];
        out[2 * i] = points[2 * i] + a * dx + c * dy;
        out[2 * i + 1] = points[2 * i + 1] + b * dx + d * dy;
    }
}

// How one mesh part is painted: plain vertices (16 bytes) or textured ones
// (24 bytes) whose coordinates are fixed or mapped by X from the
// untransformed vertex.
struct SPaint {
    // The layout picks the writer: the colour layout uses neither the texture coordinates nor the
    // matrix. In the textured layout, mapped chooses between the matrix x and the fixed pair u, v.
    GLTexture* texture;
    int32_t layout;
    bool mapped;
    float x[16];
    float u, v;
    uint32_t main, fringe;
};

// One mesh part's vertices: untransformed, transformed, fringe points and
// offsets (null without a fringe).
struct SPart {
    // Texture matrices start from shape coordinates, so the untransformed vertices are kept beside
    // the transformed ones. The scale s has to be the one FringePoints was given, or the texture
    // would not line up with the outer points.
    const float* source;
    const float* points;
    const float* fringe;
    const float* offsets;
    float s;
};

// Writes the vertices of one part. The values it reads are held by value:
// stores through the byte pointer may alias anything, so values reached
// through references would be read again at every vertex.
template <bool Textured>
class CVertexWriter {
public:
    // The draw depth is read once, so the vertices of one part share the same z.
    CVertexWriter(const SPaint& paint, const SPart& part) : m_paint(paint), m_part(part), m_z(CurrentDrawDepth) {}

    // Writes one vertex and returns the place of the next: position at byte 0, depth at 8, colour
    // at 12 and, when textured, coordinates at 16. Passing outer as true requires that the part's
    // fringe points and offsets were filled in.
    uint8_t* Put(uint8_t* out, int32_t index, bool outer) const
    {
        const float* p = (outer ? m_part.fringe : m_part.points) + 2 * index;
        const uint32_t colour = outer ? m_paint.fringe : m_paint.main;
        std::memcpy(out, p, 8);
        std::memcpy(out + 8, &m_z, 4);
        std::memcpy(out + 12, &colour, 4);
        if constexpr (!Textured) return out + 16;
        float uv[2] = {m_paint.u, m_paint.v};
        if (m_paint.mapped) {
            // An outer vertex is moved in shape space by the same s x offset that moved its
            // transformed point, so the texture carries on across the fringe instead of repeating
            // the coordinate of the inner vertex.
            float sx = m_part.source[2 * index], sy = m_part.source[2 * index + 1];
            if (outer) {
                sx += m_part.s * m_part.offsets[2 * index];
                sy += m_part.s * m_part.offsets[2 * index + 1];
            }
            const SPoint mapped = Apply(m_paint.x, sx, sy);
            uv[0] = mapped.x;
            uv[1] = mapped.y;
        }
        std::memcpy(out + 16, uv, 8);
        return out + 24;
    }

private:
    const SPaint m_paint;
    const SPart m_part;
    const float m_z;
};

template <bool Textured>
int32_t WriteTrianglesAs(const SPaint& paint, const SPart& part, const uint16_t* indices, int32_t count)
{
    const CVertexWriter<Textured> writer(paint, part);
    // Rounding down keeps triangles whole: with a limit of 1000 vertices a run is 333 triangles,
    // and a mesh of 700 goes out as 333, 333 and 34. The limit must be at least 3 for the loop to
    // advance.
    const int32_t run = Batch_GetMaxVertices() / 3;
    for (int32_t first = 0; first < count; first += run) {
        const int32_t n = std::min(run, count - first);
        uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, paint.texture, paint.layout, 3 * n);
        // When the batch gives no room, the runs already written stay in it and only those are
        // counted.
        if (out == nullptr) return first;
        for (int32_t i = 3 * first; i < 3 * (first + n); ++i) out = writer.Put(out, indices[i], false);
    }
    return count;
}

// Triangles of three inner vertices, in runs the batch can hold; answers
// the triangles written.
int32_t WriteTriangles(const SPaint& paint, const SPart& part, const uint16_t* indices, int32_t count)
{
    // The layout is tested once per part here, which keeps that choice out of the loop over the
    // vertices.
    return paint.layout == kVertexLayoutColour ? WriteTrianglesAs<false>(paint, part, indices, count)
                                               : WriteTrianglesAs<true>(paint, part, indices, count);
}

template <bool Textured>
int32_t WriteFringeAs(const SPaint& paint, const SPart& part, const uint16_t* edges, int32_t count)
{
    const CVertexWriter<Textured> writer(paint, part);
    // An edge takes six vertices and is not split between runs: a limit of 1000 gives 166 edges,
    // or 996 vertices.
    const int32_t run = Batch_GetMaxVertices() / 6;
    for (int32_t first = 0; first < count; first += run) {
        const int32_t n = std::min(run, count - first);
        uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, paint.texture, paint.layout, 6 * n);
        if (out == nullptr) return 2 * first;
        for (int32_t e = first; e < first + n; ++e) {
            // Inner corners take the main colour and outer ones the fringe colour, so
            // interpolation across the quad makes the soft edge. Both triangles share the diagonal
            // from outer a to inner b, which leaves no gap between them.
            const int32_t a = edges[2 * e], b = edges[2 * e + 1];
            out = writer.Put(out, a, false);
            out = writer.Put(out, b, false);
            out = writer.Put(out, a, true);
            out = writer.Put(out, a, true);
            out = writer.Put(out, b, false);
            out = writer.Put(out, b, true);
        }
    }
    return 2 * count;
}

// Two triangles an edge (a, b): inner a, inner b, outer a; outer a, inner
// b, outer b.
int32_t WriteFringe(const SPaint& paint, const SPart& part, const uint16_t* edges, int32_t count)
{
    return paint.layout == kVertexLayoutColour ? WriteFringeAs<false>(paint, part, edges, count)
                                               : WriteFringeAs<true>(paint, part, edges, count);
}

void SolidPaint(SPaint* paint, uint32_t colour, const SVecDrawState& st)
{
    // A textured solid gives each vertex the same coordinates, so the whole fill samples a single
    // spot of the texture and its colour comes from the vertex colour times that sample. The
    // fringe differs from the main colour only through the fringe versions of the draw colour and
    // the additions.
    paint->texture = st.texturedSolid ? st.solidTexture : nullptr;
    paint->layout = st.texturedSolid ? kVertexLayoutTextured : kVertexLayoutColour;
    paint->mapped = false;
    paint->u = st.solidU;
    paint->v = st.solidV;
    paint->main = SolidColour(colour, st.colour, st.multipliers, st.additions);
    paint->fringe = SolidColour(colour, st.fringeColour, st.multipliers, st.fringeAdditions);
}

// How a fill turned out: painted, drawn as nothing, or ending the subshape
// (its texture-page entry names no texture).
enum EFill { FILL_PAINTED, FILL_NOTHING, FILL_STOP };

// The page entry's texture of the sprite, or null.
const ZQTPageEntry* EntryOf(const CSprite* sprite, int32_t index, GLTexture** texture)
{
    *texture = nullptr;
    // An index of -1 means no entry and ends here too, so callers may pass an unset index.
    if (index < 0 || index >= sprite->vectorPageEntryCount || sprite->pageEntries == nullptr) return nullptr;
    const ZQTPageEntry* entry = sprite->pageEntries[index];
    if (entry == nullptr || !Texture_Exists(entry->textureId)) return nullptr;
    *texture = Texture_GetGLTexture(entry->textureId);
    // The size is tested because callers divide by it. The texture pointer can be set even when
    // the result is null, so callers have to test the returned entry and not the texture.
    return *texture != nullptr && texture[0]->width > 0 && texture[0]->height > 0 ? entry : nullptr;
}

EFill GradientPaint(const CSprite* sprite, const Vec_FillStyle& fill, const SVecDrawState& st, SPaint* paint)
{
    // Takes an untransformed vertex through the fill's own matrix and then from the gradient
    // square into 0..1.
    float fg[16];
    Chain(fg, {fill.matrix, st.gradient});
    if (fill.pageEntry < 0) {
        // The stored texture pointer is used only while its id still exists. A missing ramp drops
        // just this fill, whereas a missing page texture below ends the subshape.
        if (fill.rampGL == nullptr || !Texture_Exists(fill.rampTexture)) return FILL_NOTHING;
        paint->texture = fill.rampGL;
        std::memcpy(paint->x, fg, sizeof fg);
    } else {
        GLTexture* texture;
        const ZQTPageEntry* e = EntryOf(sprite, fill.pageEntry, &texture);
        if (e == nullptr) return FILL_STOP;
        const float U = float(texture->width), V = float(texture->height);
        float s[16], t[16];
        // Scaling by the size less one keeps the end of the ramp inside the entry. For an entry at
        // x = 100, 256 wide, on a page 1024 wide, 0 maps to 100/1024 and 1 maps to 355/1024, not
        // to the neighbour's 356.
        Scaling(s, float(e->width - 1) / U, float(e->height - 1) / V);
        Translation(t, float(e->x) / U, float(e->y) / V);
        paint->texture = texture;
        Chain(paint->x, {fg, s, t});
    }
    // On a ramp texture of its own, coordinates outside 0..1 then hold the end colours instead of
    // starting the gradient again.
    SSavedSamplers::SetAddressing(kAddressClamp, kAddressClamp);
    return FILL_PAINTED;
}

EFill BitmapPaint(const CSprite* sprite, const Vec_FillStyle& fill, SPaint* paint)
{
    // The bitmap id matched no dictionary item. The outline of the mesh is still drawn after this
    // answer.
    if (fill.bitmapIndex < 0) return FILL_NOTHING;
    const Vec_DictionaryItem* bitmap = sprite->vectorDictionary[fill.bitmapIndex];
    if (bitmap->pageEntry < 0) {
        GLTexture* own = bitmap->glTexture;
        if (own == nullptr || !Texture_Exists(bitmap->texture) || own->width <= 0 || own->height <= 0)
            return FILL_NOTHING;
        // The fill's matrix ends in bitmap pixels, so dividing by the size gives texture
        // coordinates: pixel 32 of a 64-pixel bitmap is 0.5.
        float s[16];
        Scaling(s, 1.0f / float(own->width), 1.0f / float(own->height));
        paint->texture = own;
        Chain(paint->x, {fill.matrix, s});
    } else {
        GLTexture* texture;
        const ZQTPageEntry* e = EntryOf(sprite, bitmap->pageEntry, &texture);
        if (e == nullptr || e->width <= 0 || e->height <= 0 || e->originalWidth <= 0 || e->originalHeight <= 0)
            return FILL_STOP;
        const float U = float(texture->width), V = float(texture->height);
        const float w = e->width, h = e->height, ow = e->originalWidth, oh = e->originalHeight;
        float t[16], s[16];
        // The bitmap may be stored on the page at another size, so the entry's place is first
        // expressed in original pixels and the sum is then scaled down. An entry at x = 100, 64
        // wide, from a 128-pixel original on a 1024 page: pixel 64 becomes 64 + 200 = 264, and 264
        // x 0.5 / 1024 is 132/1024, the middle of the entry.
        Translation(t, float(e->x) * ow / w, float(e->y) * oh / h);
        Scaling(s, (w / ow) / U, (h / oh) / V);
        paint->texture = texture;
        Chain(paint->x, {fill.matrix, t, s});
    }
    // Kinds other than 1 and 3 repeat. The addressing is set for each fill because the previous
    // mesh may have left the other mode.
    const bool clamp = fill.fillKind == 1 || fill.fillKind == 3;
    SSavedSamplers::SetAddressing(clamp ? kAddressClamp : kAddressWrap, clamp ? kAddressClamp : kAddressWrap);
    return FILL_PAINTED;
}

// Completes the paint for one fill style. Solid fills are finished by SolidPaint; for the other
// two, layout and colours are set here, and the gradient or bitmap routine adds texture, matrix
// and addressing. The paint may be used only when the answer is FILL_PAINTED, since the other
// answers leave it partly unset.
EFill FillPaint(const CSprite* sprite, const Vec_FillStyle& fill, const SVecDrawState& st, SPaint* paint)
{
    if (fill.type == VEC_FILL_SOLID) {
        SolidPaint(paint, fill.colour, st);
        return FILL_PAINTED;
    }
    if (fill.type != VEC_FILL_GRADIENT && fill.type != VEC_FILL_BITMAP) return FILL_NOTHING;
    paint->layout = kVertexLayoutTextured;
    paint->mapped = true;
    paint->main = TexturedColour(st.colour, st.multipliers, st.additions);
    paint->fringe = TexturedColour(st.fringeColour, st.multipliers, st.fringeAdditions);
    return fill.type == VEC_FILL_GRADIENT ? GradientPaint(sprite, fill, st, paint) : BitmapPaint(sprite, fill, paint);
}

[[gnu::cold]] void ReportMeshLimit(const char* what)
{
    ErrorConsole->Output("vector subshape has too many %s!!\n", what);
}

// The triangles count what reached the batch, which can be less than the mesh holds when an
// allocation fails.
struct SMeshResult {
    int32_t triangles;
    bool stop;  // the rest of the subshape is not drawn
};

// Needs a fill style of 0 or more, as it indexes the subshape's styles directly. There are three
// ways to draw nothing: skipMesh also drops the mesh's line, stop ends the subshape, and a plain
// zero result (a fill drawn as nothing) lets the line go ahead.
SMeshResult DrawFill(CSprite* sprite, const Vec_SubShape& sub, const Vec_ShapeMesh& m, const SVecDrawState& st,
                     bool* skipMesh)
{
    SMeshResult result = {0, false};
    if (m.fillVertexCount > kVectorMaxMeshVertices) {
        ReportMeshLimit("verts");
        *skipMesh = true;
        return result;
    }
    const float* t = st.transform;
    TransformPoints(t, m.fillVertices, m.fillVertexCount, s_fillPoints);
    const bool fringe = st.antiAlias && m.fillFringeOffsetCount > 0;
    if (fringe && m.fillFringeOffsetCount > kVectorMaxMeshVertices) {
        ReportMeshLimit("aa verts");
        *skipMesh = true;
        return result;
    }
    // Works from the points transformed just above, so this order matters: the offsets are added
    // to room positions, not to shape coordinates.
    if (fringe) FringePoints(t, s_fillPoints, m.fillFringeOffsets, m.fillFringeOffsetCount, st.fringeScale, s_fillFringe);
    SPaint paint;
    const EFill fill = FillPaint(sprite, sub.fillStyles[m.fillStyle], st, &paint);
    if (fill != FILL_PAINTED) {
        result.stop = fill == FILL_STOP;
        return result;
    }
    const SPart part = {m.fillVertices, s_fillPoints, s_fillFringe, m.fillFringeOffsets, st.fringeScale};
    // The fringe enters the batch ahead of the body, so the body is drawn over it where the two
    // overlap.
    if (fringe && m.fillFringeEdgeCount > 0) result.triangles += WriteFringe(paint, part, m.fillFringeEdges, m.fillFringeEdgeCount);
    result.triangles += WriteTriangles(paint, part, m.fillTriangles, m.fillTriangleCount);
    return result;
}

// Lines arrive already triangulated and are painted as solids in the line style's colour, which
// needs a line style of 0 or more.
int32_t DrawLine(const Vec_SubShape& sub, const Vec_ShapeMesh& m, const SVecDrawState& st)
{
    const float* t = st.transform;
    // Capping at the buffer size drops no vertex that is used: the triangle and edge indices are
    // 16 bits wide and reach at most 65535, the last of the 65536 points.
    TransformPoints(t, m.lineVertices, std::min(m.lineVertexCount, kVectorMaxMeshVertices), s_linePoints);
    const bool fringe = st.antiAlias && m.lineFringeOffsetCount > 0;
    if (fringe)
        FringePoints(t, s_linePoints, m.lineFringeOffsets, std::min(m.lineFringeOffsetCount, kVectorMaxMeshVertices),
                     st.fringeScale, s_lineFringe);
    SPaint paint;
    SolidPaint(&paint, sub.lineColours[m.lineStyle], st);
    const SPart part = {m.lineVertices, s_linePoints, s_lineFringe, m.lineFringeOffsets, st.fringeScale};
    int32_t triangles = 0;
    if (fringe && m.lineFringeEdgeCount > 0) triangles += WriteFringe(paint, part, m.lineFringeEdges, m.lineFringeEdgeCount);
    return triangles + WriteTriangles(paint, part, m.lineTriangles, m.lineTriangleCount);
}

}  // namespace

int32_t Vec_DrawShape(CSprite* sprite, const Vec_DictionaryItem* item, const SVecDrawState& state)
{
    // Null items and bitmaps end here, so callers can pass a dictionary entry without testing its
    // type.
    if (item == nullptr || item->type != VEC_ITEM_SHAPE) return 0;
    int32_t triangles = 0;
    for (int32_t s = 0; s < item->subshapeCount; ++s) {
        const Vec_SubShape& sub = item->subshapes[s];
        for (int32_t i = 0; i < sub.meshCount; ++i) {
            const Vec_ShapeMesh& m = sub.meshes[i];
            if (m.fillStyle >= 0 && m.fillTriangleCount != 0) {
                bool skipMesh = false;
                const SMeshResult fill = DrawFill(sprite, sub, m, state, &skipMesh);
                triangles += fill.triangles;
                // Leaves only the loop over this subshape's meshes, skipping this mesh's line as
                // well; the next subshape is still drawn.
                if (fill.stop) break;
                if (skipMesh) continue;
            }
            if (m.lineStyle >= 0 && m.lineTriangleCount != 0) triangles += DrawLine(sub, m, state);
        }
    }
    return triangles;
}

float Vec_FringeScale(const float* transform, float level)
{
    float world[16], view[16], projection[16], p[16];
    Graphics_GetMatrix(MATRIX_WORLD, world);
    Graphics_GetMatrix(MATRIX_VIEW, view);
    Graphics_GetMatrix(MATRIX_PROJECTION, projection);
    Chain(p, {transform, world, view, projection});
    int32_t viewport[4];
    Graphics_GetViewport(viewport);
    // The vertices are written at this depth, so it takes part in the projection; under a
    // perspective projection it changes the size on screen.
    const float z = CurrentDrawDepth;
    auto project = [&](float x, float y, float* out) {
        const float px = x * p[0] + y * p[4] + z * p[8] + p[12];
        const float py = x * p[1] + y * p[5] + z * p[9] + p[13];
        const float pw = x * p[3] + y * p[7] + z * p[11] + p[15];
        out[0] = px / pw;
        out[1] = py / pw;
    };
    float o[2], ax[2], ay[2];
    project(0.0f, 0.0f, o);
    project(1.0f, 0.0f, ax);
    project(0.0f, 1.0f, ay);
    const float w = float(viewport[2]), h = float(viewport[3]);
    const float lx = std::hypot((ax[0] - o[0]) * w, (ax[1] - o[1]) * h);
    const float ly = std::hypot((ay[0] - o[0]) * w, (ay[1] - o[1]) * h);
    const float length = std::max({lx, ly, 0.0f});
    // A length of 0 or NaN fails the comparison and falls back to the level, which avoids a
    // division by zero. Using the larger axis means that an unevenly scaled shape gets a thinner
    // fringe along its shorter axis.
    return length / 2.0f > 0.0f ? level * (2.0f / length) : level;
}

int32_t Vec_FindItem(const CSprite* sprite, int32_t id)
{
    // A linear scan that skips empty slots; when an id occurs twice, the lower index wins.
    for (int32_t i = 0; i < sprite->vectorDictionaryCount; ++i)
        if (sprite->vectorDictionary[i] != nullptr && sprite->vectorDictionary[i]->id == id) return i;
    return -1;
}

// ============================================================ frames

namespace {

// alpha x 255 truncated, within 0..255 (NaN gives 0).
int32_t AlphaByte(float alpha)
{
    // The range is tested before the conversion because casting an out-of-range float to an
    // integer is undefined. An alpha of 0.5 gives 127.5 and so 127.
    const float scaled = alpha * 255.0f;
    return scaled >= 255.0f ? 255 : scaled > 0.0f ? int32_t(scaled) : 0;
}

// The colour inputs of a draw: C (with the alpha byte) and C0 (alpha 0).
void DrawColours(uint32_t colour, float alpha, SVecDrawState* st)
{
    const int32_t a = AlphaByte(alpha);
    SplitColour(colour, st->colour);
    // The alpha argument replaces whatever the top byte of the colour held. The fringe keeps the
    // same red, green and blue, so an edge fades out without shifting towards another colour.
    st->colour[3] = a;
    std::memcpy(st->fringeColour, st->colour, sizeof st->colour);
    st->fringeColour[3] = 0;
}

// The solid-fill texture: the sprite's first page entry, textured while a
// shader program is current.
void SolidTexture(const CSprite* sprite, SVecDrawState* st)
{
    GLTexture* texture;
    const ZQTPageEntry* entry = EntryOf(sprite, 0, &texture);
    // The texture is recorded even when no shader is current; SolidPaint goes by texturedSolid
    // alone. The coordinates below point at the top left corner of the entry.
    st->solidTexture = entry != nullptr ? texture : nullptr;
    st->texturedSolid = entry != nullptr && Shader_CurrentProgram() != nullptr;
    st->solidU = entry != nullptr ? float(entry->x) / float(texture->width) : 0.0f;
    st->solidV = entry != nullptr ? float(entry->y) / float(texture->height) : 0.0f;
}

// One object of a frame's display list, drawn with the frame transform.
void DrawVectorObject(CSprite* sprite, const Vec_FrameObject& object, const float* frame, SVecDrawState* st,
                      bool antiAlias)
{
    if (object.present == 0) return;
    // The object's matrix applies first, then the placement of the frame. The state is reused from
    // object to object: transform, fringe scale, multipliers and additions are replaced here,
    // while the draw colour, gradient matrix and solid texture stay as the caller set them for the
    // frame.
    Matrix_Multiply(st->transform, object.matrix, frame);
    st->antiAlias = antiAlias;
    st->fringeScale = antiAlias ? Vec_FringeScale(st->transform, Vector_GetAntiAliasLevel()) : 1.0f;
    std::memcpy(st->multipliers, object.multipliers, sizeof st->multipliers);
    std::memcpy(st->additions, object.additions, sizeof st->additions);
    std::memcpy(st->fringeAdditions, object.fringeAdditions, sizeof st->fringeAdditions);
    Vec_DrawShape(sprite, sprite->vectorDictionary[object.dictionaryIndex], *st);
}

// The clip masks of one frame while its display list is drawn.
struct SFrameMasks {
    // Points at objects in the timeline, so the timeline must stay in place while the frame is
    // drawn.
    const Vec_FrameObject* open[kVectorMaskStackSize];
    int32_t count = 0;
};

// Draws out of the stencil the masks whose clip depth is less than the given depth and closes the
// gaps in the list, keeping its order. A mask with clip depth 5 still clips an object at depth 5
// and is closed by one at depth 6.
void CloseMasksBelow(CSprite* sprite, SFrameMasks& masks, int32_t depth, const float* frame, SVecDrawState* st,
                     const SSavedStates& saved)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < masks.count; ++i) {
        const Vec_FrameObject* mask = masks.open[i];
        if (mask->clipDepth >= depth) {
            masks.open[kept++] = mask;
            continue;
        }
        MaskStates(kStencilDecrement);
        // Drawn without anti-aliasing, just as when it was opened: fringe triangles would touch
        // extra pixels, and the decrement must cover the same ones as the increment.
        DrawVectorObject(sprite, *mask, frame, st, false);
        // Masks not yet examined are still in the stencil and have to be counted. With three open,
        // one kept and the second just closed, this is 1 + (3 - 1 - 1) = 2.
        ContentStates(kept + (masks.count - i - 1), saved);
    }
    masks.count = kept;
    if (kept == 0) CRenderStateManager::SetRenderState(kStateStencilEnable, 0);
}

void OpenMask(CSprite* sprite, SFrameMasks& masks, const Vec_FrameObject& object, const float* frame,
              SVecDrawState* st, const SSavedStates& saved)
{
    // The refused mask is neither stacked nor drawn, so the count still matches the stencil and
    // the objects after it are clipped by the other masks only.
    if (masks.count == kVectorMaskStackSize) {
        ReportFullMaskStack();
        return;
    }
    // The mask is counted before ContentStates, so the reference value for the objects that follow
    // includes it.
    masks.open[masks.count++] = &object;
    CRenderStateManager::SetRenderState(kStateStencilEnable, 1);
    MaskStates(kStencilIncrement);
    DrawVectorObject(sprite, object, frame, st, false);
    ContentStates(masks.count, saved);
}

}  // namespace

void CSprite::DrawVector(int32_t frame, uint32_t colour, float xoriginAt, float yoriginAt, float x, float y,
                         float xscale, float yscale, float angle, float alpha)
{
    if (vectorDictionary == nullptr || vectorTimeline == nullptr || vectorTimeline->frameCount <= 0) return;
    const int32_t count = vectorTimeline->frameCount;
    // The double remainder wraps negative frames as well: with 10 frames, -1 shows frame 9 and 12
    // shows frame 2.
    const Vec_Frame& shown = vectorTimeline->frames[((frame % count) + count) % count];
    const SSavedSamplers samplers;
    SSavedStates saved;
    // Has to come before the stencil changes below, and it also supplies the write masks that
    // ContentStates gives back to the content.
    saved.Save();

    SVecDrawState st;
    DrawColours(colour, alpha, &st);
    GradientMatrix(st.gradient);
    SolidTexture(this, &st);
    float origin[16], place[16], m[16];
    // The origin is given in pixels but applied before the scale, where units are twips: 10 pixels
    // become 200. Moving it to zero first makes the sprite scale and turn about its origin.
    Translation(origin, -xoriginAt / kVectorTwip, -yoriginAt / kVectorTwip);
    PlaceMatrix(place, x, y, xscale, yscale, angle);
    Chain(m, {origin, place});

    SFrameMasks open;
    CRenderStateManager::SetRenderState(kStateStencilEnable, 0);
    for (int32_t i = 0; i < shown.objectCount; ++i) {
        const Vec_FrameObject& object = shown.objects[i];
        // Masks that end before this object are closed before it is drawn, or before it opens a
        // mask of its own. A closed mask is not opened again, so the clipping relies on the
        // objects being listed in rising depth.
        CloseMasksBelow(this, open, object.depth, m, &st, saved);
        if (object.clipDepth > 0)
            OpenMask(this, open, object, m, &st, saved);
        else
            DrawVectorObject(this, object, m, &st, Vector_GetAntiAlias());
    }
    // Masks whose clip depth reaches past the last object are still open. Drawing them out removes
    // their counts from the stencil for whatever is drawn next; no content states are needed, as
    // Restore follows at once.
    for (int32_t i = 0; i < open.count; ++i) {
        MaskStates(kStencilDecrement);
        DrawVectorObject(this, *open.open[i], m, &st, false);
    }
    saved.Restore();
}

// Counts in 64 bits; a tile under one pixel would ask for more tiles than
// any view holds, so it draws nothing.
void CSprite::DrawTiledVector(int32_t frame, bool horizontal, bool vertical, uint32_t colour, float x, float y,
                              float xscale, float yscale, float areaLeft, float areaTop, float areaWidth,
                              float areaHeight, float alpha)
{
    if (frameCount <= 0 || xscale == 0.0f || yscale == 0.0f) return;
    const float tw = std::fabs(xscale) * float(width), th = std::fabs(yscale) * float(height);
    // Written as a negated comparison so that a NaN size is rejected too.
    if (!(tw >= 1.0f) || !(th >= 1.0f)) return;
    // A tile's origin sits measured from the far edge in a mirrored
    // direction.
    const float bx = float(xorigin) * xscale + (xscale < 0.0f ? tw : 0.0f);
    // For example, a height of 32, an origin of 8 and a scale of -1 give -8 + 32 = 24.
    const float by = float(yorigin) * yscale + (yscale < 0.0f ? th : 0.0f);
    struct SRun {
        float first;
        int64_t count;
    };
    // Finds the first tile origin at or before the start of the area and how many tiles reach its
    // end. With position 10, start 0, offset 0, tile 32 and length 100, the fraction is 10, so the
    // first tile is at -22; ceil(3.125) + 1 = 5 tiles then reach 138.
    auto run = [](bool tiled, float position, float start, float length, float tile, float offset) -> SRun {
        if (!tiled) return {position, 1};
        const float turns = (position - start - offset) / tile;
        const float fraction = (turns - std::floor(turns)) * tile;
        // The extra tile makes up for the first one, which can begin almost a whole tile before
        // the area. The range test below turns a NaN or oversized count into 0 instead of
        // converting it.
        const double tiles = std::ceil(double(length) / double(tile)) + 1.0;
        return {start + offset + (fraction > 0.0f ? fraction - tile : fraction),
                tiles > 0.0 && tiles < double(INT64_MAX) ? int64_t(tiles) : 0};
    };
    const SRun columns = run(horizontal, x, areaLeft, areaWidth, tw, bx);
    const SRun rows = run(vertical, y, areaTop, areaHeight, th, by);
    // Positions are computed from the tile's index rather than summed step by step, so rounding
    // errors do not pile up over a long run.
    for (int64_t j = 0; j < rows.count; ++j)
        for (int64_t i = 0; i < columns.count; ++i)
            DrawVector(frame, colour, float(xorigin), float(yorigin), columns.first + float(i) * tw,
                       rows.first + float(j) * th, xscale, yscale, 0.0f, alpha);
}

// ============================================================ shapes by id

namespace {

// A shape stacked as a mask by draw_shape: all it needs to be drawn again.
struct SMaskEntry {
    // A borrowed pointer that outlives the drawing call, which is why Vector_ForgetSprite has to
    // run when the sprite's vector data goes. The shape is kept by id and looked up again for the
    // redraw, while the state is a full copy that later shapes do not alter.
    CSprite* sprite;
    int32_t shapeId;
    int32_t depth;
    int32_t clipDepth;
    SVecDrawState state;
};

// Lives between calls of DrawShapeById. The saved states mean something only while haveSaved is
// true.
struct SMaskStack {
    SMaskEntry entries[kVectorMaskStackSize];
    int32_t count = 0;
    SSavedStates saved = {};
    bool haveSaved = false;
};

SMaskStack s_masks;

void RedrawMask(const SMaskEntry& entry)
{
    const int32_t index = Vec_FindItem(entry.sprite, entry.shapeId);
    if (index >= 0) Vec_DrawShape(entry.sprite, entry.sprite->vectorDictionary[index], entry.state);
}

// -2: every stacked mask out of the stencil, bottom first; the saved
// states back.
void EndShapes()
{
    // One change of state serves the whole stack, since nothing but masks is drawn until the saved
    // states return.
    if (s_masks.count > 0) MaskStates(kStencilDecrement);
    for (int32_t i = 0; i < s_masks.count; ++i) RedrawMask(s_masks.entries[i]);
    s_masks.count = 0;
    if (s_masks.haveSaved) s_masks.saved.Restore();
    s_masks.haveSaved = false;
}

// Does for the shapes drawn by id what CloseMasksBelow does inside a frame. It reads the saved
// states, so they have to be filled before the call. Switching the stencil test off is left to the
// caller.
void RemoveMasksBelow(int32_t depth)
{
    for (int32_t i = 0; i < s_masks.count;) {
        if (s_masks.entries[i].clipDepth >= depth) {
            ++i;
            continue;
        }
        MaskStates(kStencilDecrement);
        RedrawMask(s_masks.entries[i]);
        // The entry is still on the stack at this point, hence the count less one.
        ContentStates(s_masks.count - 1, s_masks.saved);
        // The ranges overlap, so this has to be memmove. The next entry slides into slot i, which
        // is why i does not advance after a removal.
        std::memmove(&s_masks.entries[i], &s_masks.entries[i + 1],
                     sizeof(SMaskEntry) * size_t(s_masks.count - i - 1));
        --s_masks.count;
    }
}

// The shape's colours: C from colour 1 and the alpha, K 255, A from
// colour 2 with the alpha; the fringe fades out in the same colour.
void ShapeColours(uint32_t colour1, uint32_t colour2, float alpha, SVecDrawState* st)
{
    const int32_t a = AlphaByte(alpha);
    SplitColour(colour1, st->colour);
    st->colour[3] = a;
    std::memcpy(st->fringeColour, st->colour, sizeof st->colour);
    st->fringeColour[3] = 0;
    // With 255 in place of 256, a channel loses slightly more: 254 x 255 >> 8 = 253 before colour
    // 2 is added.
    for (int32_t& k : st->multipliers) k = 255;
    SplitColour(colour2, st->additions);
    st->additions[3] = a;
    std::memcpy(st->fringeAdditions, st->additions, sizeof st->additions);
    // With alpha 0 in both the draw colour and the additions, the outer edge of the fringe comes
    // out fully transparent.
    st->fringeAdditions[3] = 0;
}

}  // namespace

void CSprite::DrawShapeById(int32_t shapeId, int32_t depth, int32_t clipDepth, uint32_t colour1, uint32_t colour2,
                            float x, float y, float xscale, float yscale, float angle, float alpha)
{
    // This test precedes the two special ids, so -1 and -2 also do nothing on a sprite without
    // vector data.
    if (vectorDictionary == nullptr || vectorTimeline == nullptr) return;
    // Id -1 opens a bracket by saving the states and -2 closes it by clearing the masks and
    // restoring them. Between the two, a mask stays in force from call to call until a shape of
    // greater depth than its clip depth arrives.
    if (shapeId == -1) {
        s_masks.saved.Save();
        s_masks.haveSaved = true;
        return;
    }
    if (shapeId == -2) {
        EndShapes();
        return;
    }
    // A shape drawn outside a bracket keeps the states it found for the end.
    if (!s_masks.haveSaved) {
        s_masks.saved.Save();
        s_masks.haveSaved = true;
    }
    const SSavedSamplers samplers;
    SMaskEntry entry = {this, shapeId, depth, clipDepth, {}};
    SVecDrawState& st = entry.state;
    ShapeColours(colour1, colour2, alpha, &st);
    PlaceMatrix(st.transform, x, y, xscale, yscale, angle);
    GradientMatrix(st.gradient);
    SolidTexture(this, &st);
    // Runs before the capacity test, so masks that end here make room for a new one.
    RemoveMasksBelow(depth);
    const bool mask = clipDepth >= 1;
    if (mask && s_masks.count == kVectorMaskStackSize) {
        ReportFullMaskStack();
        return;
    }
    // With no mask left there is nothing to test against, so a plain shape is drawn with the
    // stencil test off.
    if (!mask && s_masks.count == 0) CRenderStateManager::SetRenderState(kStateStencilEnable, 0);
    st.antiAlias = !mask && Vector_GetAntiAlias();
    st.fringeScale = st.antiAlias ? Vec_FringeScale(st.transform, Vector_GetAntiAliasLevel()) : 1.0f;
    if (mask) {
        // The copy is taken after the last change to the state, so the later redraw that takes the
        // mask out uses the same transform and no fringe, just like the draw below.
        s_masks.entries[s_masks.count++] = entry;
        CRenderStateManager::SetRenderState(kStateStencilEnable, 1);
        MaskStates(kStencilIncrement);
    }
    const int32_t found = Vec_FindItem(this, shapeId);
    if (found >= 0) Vec_DrawShape(this, vectorDictionary[found], st);
    // Leaves the stencil test set up for the shapes of the following calls and turns colour and
    // depth writes back on as they were saved.
    if (mask) ContentStates(s_masks.count, s_masks.saved);
}

// Single-precision barycentric containment: points on the edges P0P1 and
// P0P2 are inside, those on P1P2 outside; a degenerate triangle holds none.
static bool InTriangle(SPoint q, SPoint p0, SPoint p1, SPoint p2)
{
    // Solves q = p0 + u (p2 - p0) + v (p1 - p0). For p0 (0, 0), p1 (10, 0), p2 (0, 10) and q (2,
    // 3) this gives u = 0.3 and v = 0.2, which is inside. The winding does not matter, so mirrored
    // shapes work as well. A zero d yields infinities or NaN, and these fail the final test.
    const float e0x = p2.x - p0.x, e0y = p2.y - p0.y, e1x = p1.x - p0.x, e1y = p1.y - p0.y;
    const float qx = q.x - p0.x, qy = q.y - p0.y;
    const float d00 = e0x * e0x + e0y * e0y, d01 = e0x * e1x + e0y * e1y, d11 = e1x * e1x + e1y * e1y;
    const float d0q = e0x * qx + e0y * qy, d1q = e1x * qx + e1y * qy;
    const float d = d00 * d11 - d01 * d01;
    const float u = (d11 * d0q - d01 * d1q) / d;
    const float v = (d00 * d1q - d01 * d0q) / d;
    return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

// Places the shape as DrawShapeById would and tests the point, in room pixels, against the fill
// triangles of each mesh. Outlines and fringes do not count, and a missing id or a bitmap answers
// false.
bool CSprite::ShapeCollision(int32_t shapeId, float x, float y, float angle, float xscale, float yscale,
                             float pointX, float pointY)
{
    const int32_t found = vectorDictionary != nullptr ? Vec_FindItem(this, shapeId) : -1;
    if (found < 0 || vectorDictionary[found]->type != VEC_ITEM_SHAPE) return false;
    float t[16];
    PlaceMatrix(t, x, y, xscale, yscale, angle);
    const Vec_DictionaryItem* item = vectorDictionary[found];
    const SPoint q = {pointX, pointY};
    for (int32_t s = 0; s < item->subshapeCount; ++s)
        for (int32_t i = 0; i < item->subshapes[s].meshCount; ++i) {
            const Vec_ShapeMesh& m = item->subshapes[s].meshes[i];
            if (m.fillStyle < 0 || m.fillTriangleCount == 0) continue;
            // Borrows the fill buffer of the drawing code. That is harmless between draws, because
            // a drawn mesh has already been copied into the batch.
            TransformPoints(t, m.fillVertices, std::min(m.fillVertexCount, kVectorMaxMeshVertices), s_fillPoints);
            auto p = [](int32_t at) { return SPoint{s_fillPoints[2 * at], s_fillPoints[2 * at + 1]}; };
            for (int32_t k = 0; k < 3 * m.fillTriangleCount; k += 3)
                if (InTriangle(q, p(m.fillTriangles[k]), p(m.fillTriangles[k + 1]), p(m.fillTriangles[k + 2])))
                    return true;
        }
    return false;
}

// ============================================================ module state

void Vector_ForgetSprite(const CSprite* sprite)
{
    // Only the list is compacted, in order and without drawing the masks out, as a redraw would
    // need the dictionary that is being freed. The saved states stay, so a later -2 still restores
    // them.
    int32_t kept = 0;
    for (int32_t i = 0; i < s_masks.count; ++i)
        if (s_masks.entries[i].sprite != sprite) s_masks.entries[kept++] = s_masks.entries[i];
    s_masks.count = kept;
}

void Vector_Reset()
{
    Vector_ResetAntiAlias();
    // The masks and saved states are discarded, not drawn out or restored, so no render state
    // changes here.
    s_masks.count = 0;
    s_masks.haveSaved = false;
}

int32_t Vector_MaskStackCount()
{
    return s_masks.count;
}
