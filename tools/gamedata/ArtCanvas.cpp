/*
 * Rasterises shapes and text into a buffer of four-byte RGBA pixels. Each filled or outlined shape
 * supplies a bounding box and an inside test to FillWhere, which clips the box to the canvas and
 * passes the accepted pixels to Blend; Gradient gets there through one FillRect per row. Text
 * skips the shape path and blends glyph coverage directly, while Clear and Paste overwrite through
 * Put. Later calls land on top of earlier ones, so callers draw from back to front.
 */
#include "ArtCanvas.h"

#include <algorithm>
#include <cmath>

#include "ArtFonts.h"

// Each channel covers the fraction |amount| of its distance to the target, and alpha is kept. With
// amount 0.5 a channel of 100 becomes 100 + 155 * 0.5 = 177.5, rounded to 178; with -0.3 it
// becomes 70.
SArtColour Art_Shade(SArtColour colour, float amount)
{
    const float target = amount > 0.0f ? 255.0f : 0.0f;
    const float t = std::fabs(std::clamp(amount, -1.0f, 1.0f));
    auto mix = [&](uint8_t v) { return uint8_t(std::lround(v + (target - v) * t)); };
    return {mix(colour.r), mix(colour.g), mix(colour.b), colour.a};
}

// Neither size may be negative, as the cast to size_t would make it huge. The zero fill leaves a
// new canvas fully transparent.
CArtCanvas::CArtCanvas(int32_t width, int32_t height)
    : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height) * 4, 0)
{
}

SArtColour CArtCanvas::At(int32_t x, int32_t y) const
{
    // Outside the canvas reads as transparent, so callers need no bounds check of their own.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {0, 0, 0, 0};
    const uint8_t* p = &m_pixels[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void CArtCanvas::Put(int32_t x, int32_t y, SArtColour colour)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t* p = &m_pixels[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = colour.a;
}

// Source over destination in straight (not premultiplied) alpha, in
// integers so that the result never depends on floating-point rounding.
void CArtCanvas::Blend(int32_t x, int32_t y, SArtColour colour)
{
    // An opaque source hides whatever is below, so the destination need not be read.
    if (colour.a == 255) return Put(x, y, colour);
    if (colour.a == 0) return;
    const SArtColour under = At(x, y);
    // What is below shows only through the part the source leaves open. Source alpha 128 over an
    // opaque pixel gives da = 255 * 127 / 255 = 127 and outA = 255; outA cannot pass 255, so it
    // fits a byte.
    const uint32_t sa = colour.a, da = under.a * (255 - sa) / 255;
    const uint32_t outA = sa + da;
    if (outA == 0) return;
    // Channels are averaged by alpha weight, and outA / 2 rounds to nearest. Continuing that case,
    // 200 over 100 gives (25600 + 12700 + 127) / 255 = 150. A fully transparent pixel below has
    // weight 0, so its stored colour never bleeds in.
    auto mix = [&](uint8_t s, uint8_t d) { return uint8_t((s * sa + d * da + outA / 2) / outA); };
    Put(x, y, {mix(colour.r, under.r), mix(colour.g, under.g), mix(colour.b, under.b), uint8_t(outA)});
}

void CArtCanvas::Clear(SArtColour colour)
{
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) Put(x, y, colour);
}

// Visits the pixels whose centres lie in the box and blends `colour` where
// inside(centre x, centre y) holds.
template <typename Inside>
void CArtCanvas::FillWhere(float left, float top, float right, float bottom, SArtColour colour, Inside inside)
{
    // The box only limits the search, and the inside test decides. It must enclose the whole
    // shape, or parts are cut off; the extra column and row at the far side are harmless slack.
    // Clamping here keeps shapes that hang over the edge from visiting pixels outside.
    const int32_t x0 = std::max(0, int32_t(std::floor(left)));
    const int32_t y0 = std::max(0, int32_t(std::floor(top)));
    const int32_t x1 = std::min(m_width, int32_t(std::ceil(right)) + 1);
    const int32_t y1 = std::min(m_height, int32_t(std::ceil(bottom)) + 1);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (inside(float(x) + 0.5f, float(y) + 0.5f)) Blend(x, y, colour);
}

void CArtCanvas::FillRect(float x, float y, float w, float h, SArtColour colour)
{
    // Left and top edges are included, right and bottom are not, so rectangles that share an edge
    // never blend a pixel twice. With x = 1.5 and w = 2, the centres 1.5 and 2.5 pass, which are
    // columns 1 and 2.
    FillWhere(x, y, x + w, y + h, colour,
              [&](float px, float py) { return px >= x && px < x + w && py >= y && py < y + h; });
}

void CArtCanvas::OutlineRect(float x, float y, float w, float h, float thickness, SArtColour colour)
{
    FillWhere(x, y, x + w, y + h, colour, [&](float px, float py) {
        const bool outer = px >= x && px < x + w && py >= y && py < y + h;
        // The border grows inwards from the given box. Once twice the thickness reaches the width
        // or height, no inner area is left and the rectangle is solid.
        const bool inner = px >= x + thickness && px < x + w - thickness && py >= y + thickness &&
                           py < y + h - thickness;
        return outer && !inner;
    });
}

void CArtCanvas::Gradient(float x, float y, float w, float h, SArtColour top, SArtColour bottom)
{
    // At least one row is drawn, even for a height that rounds to 0.
    const int32_t rows = std::max(1, int32_t(std::lround(h)));
    for (int32_t row = 0; row < rows; ++row) {
        // Dividing by rows - 1 makes the last row exactly the bottom colour; a single row takes
        // the top colour and avoids dividing by zero.
        const float t = rows > 1 ? float(row) / float(rows - 1) : 0.0f;
        auto mix = [&](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (float(b) - float(a)) * t)); };
        FillRect(x, y + float(row), w, 1.0f,
                 {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), mix(top.a, bottom.a)});
    }
}

void CArtCanvas::FillEllipse(float cx, float cy, float rx, float ry, SArtColour colour)
{
    if (rx <= 0.0f || ry <= 0.0f) return;
    FillWhere(cx - rx, cy - ry, cx + rx, cy + ry, colour, [&](float px, float py) {
        const float dx = (px - cx) / rx, dy = (py - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    });
}

void CArtCanvas::OutlineEllipse(float cx, float cy, float rx, float ry, float thickness, SArtColour colour)
{
    if (rx <= 0.0f || ry <= 0.0f) return;
    const float irx = rx - thickness, iry = ry - thickness;
    FillWhere(cx - rx, cy - ry, cx + rx, cy + ry, colour, [&](float px, float py) {
        const float dx = (px - cx) / rx, dy = (py - cy) / ry;
        if (dx * dx + dy * dy > 1.0f) return false;
        // A border as thick as a radius leaves no hole, and returning here also avoids dividing by
        // a zero inner radius.
        if (irx <= 0.0f || iry <= 0.0f) return true;
        const float ix = (px - cx) / irx, iy = (py - cy) / iry;
        return ix * ix + iy * iy > 1.0f;
    });
}

void CArtCanvas::FillPolygon(const std::vector<SArtPoint>& points, SArtColour colour)
{
    if (points.size() < 3) return;
    float left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (const SArtPoint& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    FillWhere(left, top, right, bottom, colour, [&](float px, float py) {
        bool inside = false;
        // j trails i by one and starts at the last point, so the closing edge is tested too.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const SArtPoint& a = points[i];
            const SArtPoint& b = points[j];
            // Counts the edges crossed to the right of the sample; an odd count is inside. Using >
            // for both ends counts a shared corner once and skips level edges, whose b.y - a.y
            // would be zero. For (0,0), (10,0), (0,10) and sample (2.5, 2.5), only the slanted
            // edge counts, crossing at x = 7.5.
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
        return inside;
    });
}

void CArtCanvas::Line(float x0, float y0, float x1, float y1, float thickness, SArtColour colour)
{
    const float r = thickness * 0.5f;
    const float dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
    FillWhere(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r, colour,
              [&](float px, float py) {
                  // t is the sample's projection along the segment, and clamping it picks the
                  // nearer end beyond either tip, which makes the ends round. A segment of zero
                  // length keeps t = 0 and becomes a dot.
                  float t = length2 > 0.0f ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0f;
                  t = std::clamp(t, 0.0f, 1.0f);
                  const float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
                  return ex * ex + ey * ey <= r * r;
              });
}

void CArtCanvas::Text(const SArtGlyphSet& glyphs, float x, float y, std::string_view text, SArtColour colour,
                      EArtAlign align, int32_t scale)
{
    float pen = x;
    // Only the horizontal position is centred. ArtFonts_TextWidth skips absent codes just as the
    // loop below does, so both agree on the width.
    if (align == EArtAlign::Centre) pen -= float(ArtFonts_TextWidth(glyphs, text) * scale) * 0.5f;
    const int32_t penY = int32_t(std::lround(y));
    // Reading bytes as unsigned keeps codes such as 0xE1 from turning negative. Codes above 255
    // cannot be reached from here.
    for (unsigned char c : text) {
        const SArtGlyph* glyph = glyphs.Find(c);
        if (glyph == nullptr) continue;
        // The pen is rounded per glyph but kept fractional, so the half pixel from centring does
        // not build up along the line.
        const int32_t originX = int32_t(std::lround(pen)) + glyph->left * scale;
        const int32_t originY = penY + glyph->top * scale;
        for (int32_t gy = 0; gy < glyph->height; ++gy)
            for (int32_t gx = 0; gx < glyph->width; ++gx) {
                const uint8_t coverage = glyph->coverage[size_t(gy) * size_t(glyph->width) + size_t(gx)];
                if (coverage == 0) continue;
                // Coverage scales the colour's own alpha: 128 with alpha 128 gives 64.
                const SArtColour ink{colour.r, colour.g, colour.b, uint8_t(coverage * colour.a / 255)};
                for (int32_t sy = 0; sy < scale; ++sy)
                    for (int32_t sx = 0; sx < scale; ++sx)
                        Blend(originX + gx * scale + sx, originY + gy * scale + sy, ink);
            }
        pen += float(glyph->advance * scale);
    }
}

// Transparent source pixels also replace what was there, and parts beyond the canvas are dropped.
void CArtCanvas::Paste(const CArtCanvas& source, int32_t x, int32_t y)
{
    for (int32_t sy = 0; sy < source.Height(); ++sy)
        for (int32_t sx = 0; sx < source.Width(); ++sx) Put(x + sx, y + sy, source.At(sx, sy));
}
