/*
 * Turns 2D shapes into vertices that go straight into the shared vertex batch. A public draw
 * function first settles its colour words: the draw colour is used as it stands, and colours from
 * the caller pass through Graphics_WithDrawAlpha. A helper then works out the corner points and
 * reserves room for them, and a reservation that returns null drops that piece of the shape
 * silently. The game's own primitives take another path: begin, vertex and end calls share the
 * static s_user, which gathers vertices and copies them to the batch at the end. A begin has to
 * come before the vertices it is meant to hold, because it empties that store.
 */
#include "Graphics_API/Graphics_Primitives.h"

#include <algorithm>
#include <cmath>

#include "Code/Code_Error.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/TextureHandle.h"

namespace {

// The two built-in layouts: position, colour word, and texture
// coordinates in the wider one.
struct SVertex16 {
    float x, y, z;
    uint32_t colour;
};
struct SVertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The reservations below pass 16 and 24 as literal strides, so a field added to either struct must
// fail here rather than shift every later vertex in the batch.
static_assert(sizeof(SVertex16) == 16 && sizeof(SVertex24) == 24);

constexpr float kNudge = 0.01f;
// Half the width of an arrow head's base, as a share of the head's length.
constexpr float kThird = 0.33333334f;
constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kGrey = 0x808080u;
constexpr uint32_t kBlack = 0;

struct SPoint {
    float x, y;
};

// The null texture stands for the batch's white texture, so the colour words show unchanged. The
// result can be null, and callers must test it before writing.
SVertex16* Reserve16(int32_t kind, int32_t n)
{
    return reinterpret_cast<SVertex16*>(Batch_AllocVertices(kind, nullptr, 16, n));
}

SVertex24* Reserve24(int32_t kind, int32_t n)
{
    return reinterpret_cast<SVertex24*>(Batch_AllocVertices(kind, nullptr, 24, n));
}

// Full colour words (alpha included) in, vertices out; nudge added.
void WriteVertices16(int32_t kind, const SPoint* points, const uint32_t* colours, int32_t n, float nudge)
{
    SVertex16* v = Reserve16(kind, n);
    if (v == nullptr) return;
    // The depth is read at the moment of writing, so a later change of the drawing depth leaves
    // vertices already in the batch alone.
    for (int32_t i = 0; i < n; ++i) v[i] = {points[i].x + nudge, points[i].y + nudge, CurrentDrawDepth, colours[i]};
}

void WriteVertices24(int32_t kind, const SPoint* points, const uint32_t* colours, int32_t n, float nudge)
{
    SVertex24* v = Reserve24(kind, n);
    if (v == nullptr) return;
    for (int32_t i = 0; i < n; ++i)
        v[i] = {points[i].x + nudge, points[i].y + nudge, CurrentDrawDepth, colours[i], 0.0f, 0.0f};
}

// An infinite value counts as whole, which does no harm since adding the nudge leaves it infinite;
// NaN does not.
bool IsWhole(float value) { return std::floor(value) == value; }

// ---- lines

void LineWords(uint32_t w1, uint32_t w2, float x1, float y1, float x2, float y2)
{
    const SPoint points[2] = {{x1, y1}, {x2, y2}};
    const uint32_t colours[2] = {w1, w2};
    WriteVertices16(BATCH_KIND_LINELIST, points, colours, 2, kNudge);
}

// Builds the quad by stepping half the width to each side, at right angles to the segment. From
// (0, 0) to (10, 0) with width 4, half is 2, px is 0 and py is 2, so the corners are (0, 2), (10,
// 2), (10, -2) and (0, -2) before the nudge. The colours run w1, w2, w2, w1 so that each end keeps
// its own colour across the full width.
void WideLineWords(uint32_t w1, uint32_t w2, float x1, float y1, float x2, float y2, float width)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A segment without length has no direction, and the divisions below would be by zero.
    if (length == 0.0f) return;
    const float half = width / 2.0f;
    const float px = half * dy / length, py = half * dx / length;
    const SPoint points[4] = {{x1 - px, y1 + py}, {x2 - px, y2 + py}, {x2 + px, y2 - py}, {x1 + px, y1 - py}};
    const uint32_t colours[4] = {w1, w2, w2, w1};
    WriteVertices16(BATCH_KIND_TRIANGLEFAN, points, colours, 4, kNudge);
}

// ---- rectangles

// The filled form reaches one past the larger corner; the outline is
// nudged. A larger corner that is a whole number moves 0.01 further so the
// edge never lies on a pixel boundary.
void RectangleWords(const uint32_t words[4], bool outline, float x1, float y1, float x2, float y2)
{
    // Filled from 10 to 20, the right edge becomes 21 and then, being whole, 21.01. As an outline
    // the corners are 10.01 and 20.01, which are no longer whole, so the second shift is not
    // added.
    if (outline) {
        x1 += kNudge, y1 += kNudge, x2 += kNudge, y2 += kNudge;
    } else {
        x2 += 1.0f, y2 += 1.0f;
    }
    const float l = std::min(x1, x2), t = std::min(y1, y2);
    float r = std::max(x1, x2), b = std::max(y1, y2);
    if (IsWhole(r)) r += kNudge;
    if (IsWhole(b)) b += kNudge;
    // The fifth point repeats the first. It closes the outline's strip; in the fan it only adds a
    // triangle without area, so both forms can share one array.
    const SPoint points[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
    const uint32_t colours[5] = {words[0], words[1], words[2], words[3], words[0]};
    WriteVertices24(outline ? BATCH_KIND_LINESTRIP : BATCH_KIND_TRIANGLEFAN, points, colours, 5, 0.0f);
}

void SolidRectangleWords(uint32_t word, bool outline, float x1, float y1, float x2, float y2)
{
    const uint32_t words[4] = {word, word, word, word};
    RectangleWords(words, outline, x1, y1, x2, y2);
}

// Ordered corners, the second covered too: two triangles to (r + 1, b + 1).
void FilledRectangle(uint32_t word, float l, float t, float r, float b)
{
    // The caller must order the corners, since the added 1 belongs on the right and bottom edges.
    // Unlike RectangleWords, a whole-number edge gets no extra 0.01 here: 10 to 20 ends at exactly
    // 21.
    const SPoint points[6] = {{l, t}, {r + 1, t}, {r + 1, b + 1}, {r + 1, b + 1}, {l, b + 1}, {l, t}};
    const uint32_t colours[6] = {word, word, word, word, word, word};
    WriteVertices24(BATCH_KIND_TRIANGLELIST, points, colours, 6, 0.0f);
}

// ---- circles

void EllipseWords(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2)
{
    // The corners may come in any order, as the centre is their mean and the radii are absolute
    // values.
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    const float rx = std::fabs(x1 - x2) / 2.0f, ry = std::fabs(y1 - y2) / 2.0f;
    const int32_t n = Graphics_GetCirclePrecision();
    const float* cosines = Graphics_GetCircleCos();
    const float* sines = Graphics_GetCircleSin();
    // Both forms below call this with i equal to n, so the cosine and sine tables must hold n + 1
    // entries, the last one closing the circle.
    const auto at = [&](int32_t i) {
        return SVertex16{cx + rx * cosines[i], cy + ry * sines[i], CurrentDrawDepth, edge};
    };
    if (outline) {
        SVertex16* v = Reserve16(BATCH_KIND_LINESTRIP, n + 1);
        if (v == nullptr) return;
        for (int32_t i = 0; i <= n; ++i) v[i] = at(i);
        return;
    }
    // A triangle list repeats the centre for each segment, so n segments take 3n vertices; with 24
    // segments that is 72.
    SVertex16* v = Reserve16(BATCH_KIND_TRIANGLELIST, 3 * n);
    if (v == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        v[3 * i] = {cx, cy, CurrentDrawDepth, centre};
        v[3 * i + 1] = at(i);
        v[3 * i + 2] = at(i + 1);
    }
}

// Corners ordered by the caller. A fan from the centre around four quarter
// arcs; as an outline, a strip around the border only.
void RoundRectWords(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2, float rx,
                    float ry)
{
    // The arcs are worked out at double scale and halved when written. For x from 0 to 100 with rx
    // 20, w is 100, dx is 80 and sx is 100, so the rightmost point is (20 + 100 + 80) / 2 = 100.
    // The right-hand arcs are centred on x = 90 and reach 10 from there, half of rx. Limiting the
    // radii to w and h keeps dx and dy from going negative; at the limit the four arcs meet in a
    // full ellipse.
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    const float radiusX = std::min(rx, w), radiusY = std::min(ry, h);
    const float dx = w - radiusX, dy = h - radiusY;
    const float sx = x1 + x2, sy = y1 + y2;
    const int32_t n = Graphics_GetCirclePrecision();
    const int32_t q = n / 4;
    const float* cosines = Graphics_GetCircleCos();
    const float* sines = Graphics_GetCircleSin();
    // One centre, n + 4 arc points (each of the four arcs includes both its ends) and one closing
    // point make n + 6. With n at 24 that is 1 + 28 + 1 = 30. The loop bounds and this count must
    // change together, or the writes leave the reserved block.
    SVertex24* v = Reserve24(outline ? BATCH_KIND_LINESTRIP : BATCH_KIND_TRIANGLEFAN, n + 6);
    if (v == nullptr) return;
    v[0] = {sx / 2.0f, sy / 2.0f, CurrentDrawDepth, centre, 0.0f, 0.0f};
    struct SArc {
        int32_t from, to;
        float cornerX, cornerY;
    };
    // Neighbouring arcs share a table index but have different corner centres. The shared index is
    // therefore written twice, and the step between those two points is the straight side.
    const SArc arcs[4] = {{0, q, sx + dx, sy + dy},
                          {q, n / 2, sx - dx, sy + dy},
                          {n / 2, 3 * q, sx - dx, sy - dy},
                          {3 * q, n, sx + dx, sy - dy}};
    int32_t out = 1;
    for (const SArc& arc : arcs)
        for (int32_t i = arc.from; i <= arc.to; ++i)
            v[out++] = {(cosines[i] * radiusX + arc.cornerX) / 2.0f, (sines[i] * radiusY + arc.cornerY) / 2.0f,
                        CurrentDrawDepth, edge, 0.0f, 0.0f};
    // Closes the border by returning to its first point.
    v[out] = v[1];
    // An outline must not run through the centre, so that slot takes the first border point and
    // the strip starts with a segment of no length.
    if (outline) v[0] = v[1];
}

// The corners ordered, and a larger corner that is a whole number moved
// 0.01 on so the border never lies on a pixel boundary.
void OrderRoundRect(float* x1, float* y1, float* x2, float* y2)
{
    const float l = std::min(*x1, *x2), r = std::max(*x1, *x2);
    const float t = std::min(*y1, *y2), b = std::max(*y1, *y2);
    *x1 = l, *y1 = t;
    *x2 = IsWhole(r) ? r + kNudge : r;
    *y2 = IsWhole(b) ? b + kNudge : b;
}

// ---- the game's own primitives

struct SUserPrimitive {
    int32_t kind;
    int32_t texture;                 // texture id, -1 none
    // Borrowed, not owned: AddUserVertex reads through it for each vertex, so the entry has to
    // stay alive while vertices are being added.
    const ZQTPageEntry* entry;       // page entry mapping u, v; null none
    // Meaningful only while entry is set; begin leaves the old values in place otherwise.
    float pageWidth, pageHeight;
    int32_t count;
    SVertex24 vertices[kUserPrimitiveMaxVertices];
};
SUserPrimitive s_user = {0, -1, nullptr, 1.0f, 1.0f, 0, {}};

void AddUserVertex(uint32_t colour, float x, float y, float u, float v)
{
    if (s_user.count >= kUserPrimitiveMaxVertices) return;
    if (s_user.entry != nullptr) {
        // Maps 0-1 across the entry's part of the page into 0-1 across the whole page. With x 64,
        // cropWidth 32 and a page 256 wide, u = 0.5 becomes (64 + 16) / 256 = 0.3125.
        u = (float(s_user.entry->x) + float(s_user.entry->cropWidth) * u) / s_user.pageWidth;
        v = (float(s_user.entry->y) + float(s_user.entry->cropHeight) * v) / s_user.pageHeight;
    }
    // Depth is stored per vertex as it is added, so one primitive can span several depths if the
    // drawing depth changes between calls.
    s_user.vertices[s_user.count++] = {x, y, CurrentDrawDepth, colour, u, v};
}

// Primitives a kind makes of n vertices; 0 for an unknown kind.
int32_t PrimitiveCount(int32_t kind, int32_t n)
{
    // The strip and fan cases go negative for too few vertices, for example -1 for an empty line
    // strip, so callers must test for <= 0 and not for 0 alone.
    switch (kind) {
    case BATCH_KIND_POINTLIST: return n;
    case BATCH_KIND_LINELIST: return n / 2;
    case BATCH_KIND_LINESTRIP: return n - 1;
    case BATCH_KIND_TRIANGLELIST: return n / 3;
    case BATCH_KIND_TRIANGLESTRIP:
    case BATCH_KIND_TRIANGLEFAN: return n - 2;
    default: return 0;
    }
}

// Whatever the caller had in the top byte of the colour is dropped, and alpha takes its place.
uint32_t VertexWord(uint32_t colour, float alpha) { return (colour & 0xFFFFFFu) | Colour_ToByte(alpha) << 24; }

} // namespace

// ============================================================ points and lines

void Graphics_DrawPoint(float x, float y) { Graphics_DrawPointColour(Graphics_GetDrawColour(), x, y); }

void Graphics_DrawPointColour(uint32_t colour, float x, float y)
{
    const SPoint point = {x, y};
    const uint32_t word = Graphics_WithDrawAlpha(colour);
    WriteVertices16(BATCH_KIND_POINTLIST, &point, &word, 1, kNudge);
}

void Graphics_DrawLine(float x1, float y1, float x2, float y2)
{
    LineWords(Graphics_GetDrawColour(), Graphics_GetDrawColour(), x1, y1, x2, y2);
}

void Graphics_DrawLineColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2)
{
    LineWords(Graphics_WithDrawAlpha(c1), Graphics_WithDrawAlpha(c2), x1, y1, x2, y2);
}

void Graphics_DrawLineWidth(float x1, float y1, float x2, float y2, float width)
{
    WideLineWords(Graphics_GetDrawColour(), Graphics_GetDrawColour(), x1, y1, x2, y2, width);
}

void Graphics_DrawLineWidthColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2, float width)
{
    WideLineWords(Graphics_WithDrawAlpha(c1), Graphics_WithDrawAlpha(c2), x1, y1, x2, y2, width);
}

void Graphics_DrawArrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Leaves before the shaft is drawn, so an arrow without length draws nothing at all.
    if (length == 0.0f) return;
    Graphics_DrawLine(x1, y1, x2, y2);
    // Keeps the head from reaching back past the arrow's start. From (0, 0) to (30, 0) with size
    // 9, s is 9, hx is 9 and hy is 0, giving a head of (21, 3), (30, 0) and (21, -3) before the
    // nudge.
    const float s = std::min(size, length);
    const float hx = dx * s / length, hy = dy * s / length;
    const SPoint head[3] = {{x2 - hx - hy * kThird, y2 - hy + hx * kThird},
                            {x2, y2},
                            {x2 - hx + hy * kThird, y2 - hy - hx * kThird}};
    const uint32_t word = Graphics_GetDrawColour();
    const uint32_t colours[3] = {word, word, word};
    WriteVertices24(BATCH_KIND_TRIANGLELIST, head, colours, 3, kNudge);
}

// ============================================================ triangles and rectangles

void Graphics_DrawTriangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const uint32_t word = Graphics_GetDrawColour();
    // The fourth point closes the outline's strip; the filled form passes a count of 3 and never
    // reads it.
    const SPoint points[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x1, y1}};
    const uint32_t colours[4] = {word, word, word, word};
    WriteVertices24(outline ? BATCH_KIND_LINESTRIP : BATCH_KIND_TRIANGLELIST, points, colours, outline ? 4 : 3,
                    kNudge);
}

void Graphics_DrawTriangleColour(uint32_t c1, uint32_t c2, uint32_t c3, bool outline, float x1, float y1, float x2,
                                 float y2, float x3, float y3)
{
    const SPoint points[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x1, y1}};
    const uint32_t colours[4] = {Graphics_WithDrawAlpha(c1), Graphics_WithDrawAlpha(c2), Graphics_WithDrawAlpha(c3),
                                 Graphics_WithDrawAlpha(c1)};
    WriteVertices24(outline ? BATCH_KIND_LINESTRIP : BATCH_KIND_TRIANGLELIST, points, colours, outline ? 4 : 3,
                    kNudge);
}

void Graphics_DrawRectangle(bool outline, float x1, float y1, float x2, float y2)
{
    const uint32_t word = Graphics_GetDrawColour();
    const float l = std::min(x1, x2), r = std::max(x1, x2);
    const float t = std::min(y1, y2), b = std::max(y1, y2);
    // The filled form goes through FilledRectangle, so its edges stay on whole numbers where
    // RectangleWords would move them by 0.01.
    if (!outline) {
        FilledRectangle(word, l, t, r, b);
        return;
    }
    // The strip leaves its last pixel undrawn; the points light every corner.
    const SPoint corners[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
    const uint32_t colours[5] = {word, word, word, word, word};
    WriteVertices24(BATCH_KIND_LINESTRIP, corners, colours, 5, kNudge);
    WriteVertices24(BATCH_KIND_POINTLIST, corners, colours, 4, kNudge);
}

void Graphics_DrawRectangleColour(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline, float x1,
                                  float y1, float x2, float y2)
{
    const uint32_t words[4] = {Graphics_WithDrawAlpha(c1), Graphics_WithDrawAlpha(c2), Graphics_WithDrawAlpha(c3),
                               Graphics_WithDrawAlpha(c4)};
    RectangleWords(words, outline, x1, y1, x2, y2);
}

// ============================================================ circles and round rectangles

void Graphics_DrawEllipse(bool outline, float x1, float y1, float x2, float y2)
{
    EllipseWords(Graphics_GetDrawColour(), Graphics_GetDrawColour(), outline, x1, y1, x2, y2);
}

void Graphics_DrawEllipseColour(uint32_t c1, uint32_t c2, bool outline, float x1, float y1, float x2, float y2)
{
    EllipseWords(Graphics_WithDrawAlpha(c1), Graphics_WithDrawAlpha(c2), outline, x1, y1, x2, y2);
}

void Graphics_DrawCircle(bool outline, float x, float y, float radius)
{
    // The ellipse code recovers the centre and radius from this bounding box. A negative radius
    // swaps the corners and draws the same circle.
    Graphics_DrawEllipse(outline, x - radius, y - radius, x + radius, y + radius);
}

void Graphics_DrawCircleColour(uint32_t c1, uint32_t c2, bool outline, float x, float y, float radius)
{
    Graphics_DrawEllipseColour(c1, c2, outline, x - radius, y - radius, x + radius, y + radius);
}

void Graphics_DrawRoundRect(bool outline, float x1, float y1, float x2, float y2, float rx, float ry)
{
    // Has to come first: RoundRectWords places its right and bottom arcs by adding to the corner
    // sum, which is only correct with ordered corners.
    OrderRoundRect(&x1, &y1, &x2, &y2);
    RoundRectWords(Graphics_GetDrawColour(), Graphics_GetDrawColour(), outline, x1, y1, x2, y2, rx, ry);
}

void Graphics_DrawRoundRectColour(uint32_t c1, uint32_t c2, bool outline, float x1, float y1, float x2, float y2,
                                  float rx, float ry)
{
    OrderRoundRect(&x1, &y1, &x2, &y2);
    RoundRectWords(Graphics_WithDrawAlpha(c1), Graphics_WithDrawAlpha(c2), outline, x1, y1, x2, y2, rx, ry);
}

// ============================================================ buttons and health bars

void Graphics_DrawButton(bool up, float x1, float y1, float x2, float y2)
{
    const uint32_t light = Graphics_WithDrawAlpha(up ? kWhite : kGrey);
    const uint32_t dark = Graphics_WithDrawAlpha(up ? kGrey : kWhite);
    // Two triangles split the button along the diagonal from upper right to lower left, the first
    // three points light and the last three dark. The face drawn afterwards covers the middle,
    // leaving the bevels as a rim.
    const SPoint bevels[6] = {{x1, y1}, {x2, y1}, {x1, y2}, {x1, y2}, {x2, y1}, {x2, y2}};
    const uint32_t colours[6] = {light, light, light, dark, dark, dark};
    WriteVertices24(BATCH_KIND_TRIANGLELIST, bevels, colours, 6, kNudge);
    const float fx1 = x1 + 2, fy1 = y1 + 2, fx2 = x2 - 2, fy2 = y2 - 2;
    // On a button less than 4 across, the inset corners pass each other, so they are ordered again
    // for FilledRectangle. With x from 0 to 3 they are 2 and 1, and the face runs from 1 to 3.
    FilledRectangle(Graphics_GetDrawColour(), std::min(fx1, fx2), std::min(fy1, fy2), std::max(fx1, fx2),
                    std::max(fy1, fy2));
}

void Graphics_DrawHealthBar(uint32_t backColour, uint32_t minColour, uint32_t midColour, uint32_t maxColour,
                            int32_t direction, bool showBack, float x1, float y1, float x2, float y2, float amount,
                            bool showBorder)
{
    const uint32_t border = Graphics_WithDrawAlpha(kBlack);
    if (showBack) {
        SolidRectangleWords(Graphics_WithDrawAlpha(backColour), false, x1, y1, x2, y2);
        if (showBorder) SolidRectangleWords(border, true, x1, y1, x2, y2);
    }
    // NaN needs its own test, because clamp would hand it back unchanged and it would spread into
    // the bar's coordinates.
    amount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 100.0f);
    // An empty bar still shows its back and the border around it, as those are already drawn.
    if (amount == 0.0f) return;
    const float f = 0.01f * amount;
    // Only the moving edge is recomputed, measured from the edge the bar grows from. Direction 1
    // with x from 0 to 200 and amount 25 moves x1 to 200 - 200 * 0.25 = 150. Values other than 1,
    // 2 and 3 all fill from the left.
    switch (direction) {
    case 1: x1 = x2 + (x1 - x2) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 + (y1 - y2) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
    }
    // Each half of the range is stretched to a blend of 0-1: amount 25 gives 0.5 between minColour
    // and midColour, and 75 gives 0.5 between midColour and maxColour. Both halves meet at
    // midColour at 50, so the colour does not jump.
    const uint32_t colour = amount > 50.0f ? Colour_Lerp(midColour, maxColour, (amount - 50.0f) * 0.02f)
                                           : Colour_Lerp(minColour, midColour, amount * 0.02f);
    SolidRectangleWords(Graphics_WithDrawAlpha(colour), false, x1, y1, x2, y2);
    // This border surrounds the filled part, while the one drawn with the back surrounds the whole
    // bar.
    if (showBorder) SolidRectangleWords(border, true, x1, y1, x2, y2);
}

// ============================================================ the game's own primitives

void Graphics_PrimitiveBegin(int32_t kind, int64_t texture)
{
    // Everything is reset before the handle is examined, so after a handle that fails the
    // primitive is empty and untextured instead of keeping the previous texture.
    s_user.count = 0;
    s_user.kind = kind;
    s_user.texture = -1;
    s_user.entry = nullptr;
    if (texture == kTextureHandleNone) return;
    STextureHandle handle{};
    if (!TextureResolver_ResolveHandle(texture, &handle)) {
        Error_ShowRuntime("Illegal texture supplied.", true);
        return;
    }
    s_user.texture = handle.id;
    s_user.entry = handle.entry;
    if (handle.entry != nullptr) {
        const TextureEntry* page = TextureResolver_GetEntry(handle.id);
        // A page size below 1 is replaced by 1 because AddUserVertex divides by it.
        s_user.pageWidth = page->width > 0 ? float(page->width) : 1.0f;
        s_user.pageHeight = page->height > 0 ? float(page->height) : 1.0f;
    }
}

void Graphics_DrawVertex(float x, float y) { AddUserVertex(Graphics_GetDrawColour(), x, y, 0.0f, 0.0f); }

void Graphics_DrawVertexColour(uint32_t colour, float x, float y, float alpha)
{
    // The alpha argument replaces the draw alpha here, unlike the shape functions, which apply the
    // draw alpha to the caller's colours.
    AddUserVertex(VertexWord(colour, alpha), x, y, 0.0f, 0.0f);
}

void Graphics_DrawVertexTexture(float x, float y, float u, float v)
{
    AddUserVertex(Graphics_GetDrawColour(), x, y, u, v);
}

void Graphics_DrawVertexTextureColour(uint32_t colour, float x, float y, float u, float v, float alpha)
{
    AddUserVertex(VertexWord(colour, alpha), x, y, u, v);
}

void Graphics_PrimitiveEnd()
{
    // Also stops unknown kinds, for which PrimitiveCount gives 0, from reaching the batch.
    if (PrimitiveCount(s_user.kind, s_user.count) <= 0) return;
    // The texture may have been freed since the begin.
    const TextureEntry* page = s_user.texture >= 0 ? TextureResolver_GetEntry(s_user.texture) : nullptr;
    // Without a page the null texture selects the white one, so the primitive is drawn in its
    // vertex colours alone.
    GLTexture* texture = page != nullptr ? page->texture : nullptr;
    SVertex24* out =
        reinterpret_cast<SVertex24*>(Batch_AllocVertices(s_user.kind, texture, 24, s_user.count));
    // The batch gets a copy and the count is not cleared, so a second end without a new begin
    // draws the same vertices again.
    if (out != nullptr) std::copy(s_user.vertices, s_user.vertices + s_user.count, out);
}

int32_t Graphics_PrimitiveVertexCount() { return s_user.count; }

void Graphics_ResetPrimitives()
{
    // The page size may keep old values, since it is read only when an entry is set and begin
    // stores it together with the entry.
    s_user.kind = 0;
    s_user.texture = -1;
    s_user.entry = nullptr;
    s_user.count = 0;
}
