// The builder's drawing kit: RGBA bitmaps and the few shapes the game's
// placeholder art is made of (rectangles, ellipses, convex and concave
// polygons, thick lines, vertical gradients) plus text through the glyph
// sets the fonts are rendered into. Every shape is sampled once at each
// pixel centre, without antialiasing, so a picture depends only on its
// numbers and two builds give the same pixels.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct SArtColour {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

constexpr SArtColour Art_Rgb(uint32_t rgb, uint8_t a = 255)
{
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), a};
}

// `colour` moved towards white (amount > 0) or black (amount < 0);
// amount runs from -1 to 1.
SArtColour Art_Shade(SArtColour colour, float amount);

struct SArtPoint {
    float x, y;
};

struct SArtGlyphSet;

enum class EArtAlign { Left, Centre };

class CArtCanvas {
public:
    CArtCanvas() = default;
    CArtCanvas(int32_t width, int32_t height);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Rows top first, four bytes a pixel (R, G, B, A), not premultiplied.
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    SArtColour At(int32_t x, int32_t y) const;

    // Source-over blending of one pixel; pixels outside are ignored.
    void Blend(int32_t x, int32_t y, SArtColour colour);
    // Replaces one pixel, alpha included.
    void Put(int32_t x, int32_t y, SArtColour colour);

    void Clear(SArtColour colour);
    void FillRect(float x, float y, float w, float h, SArtColour colour);
    void OutlineRect(float x, float y, float w, float h, float thickness, SArtColour colour);
    // Top colour on the first row, bottom colour on the last.
    void Gradient(float x, float y, float w, float h, SArtColour top, SArtColour bottom);
    void FillEllipse(float cx, float cy, float rx, float ry, SArtColour colour);
    void OutlineEllipse(float cx, float cy, float rx, float ry, float thickness, SArtColour colour);
    // Even-odd fill of the closed outline through `points`.
    void FillPolygon(const std::vector<SArtPoint>& points, SArtColour colour);
    // A segment with round ends, `thickness` across.
    void Line(float x0, float y0, float x1, float y1, float thickness, SArtColour colour);

    // Text of single-byte codes, its line top at y; with Centre, x is the
    // middle of the line. Each glyph pixel is drawn as a scale x scale block
    // of `colour` at the glyph's coverage. Codes the set lacks are skipped.
    void Text(const SArtGlyphSet& glyphs, float x, float y, std::string_view text, SArtColour colour,
              EArtAlign align = EArtAlign::Centre, int32_t scale = 1);

    // Copies `source` in with its top-left at (x, y), replacing pixels.
    void Paste(const CArtCanvas& source, int32_t x, int32_t y);

private:
    template <typename Inside>
    void FillWhere(float left, float top, float right, float bottom, SArtColour colour, Inside inside);

    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_pixels;
};
