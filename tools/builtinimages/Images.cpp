/*
 * Draws pictures from formulas, with no image files as input. For a particle shape, Images_Shape
 * picks a coverage function from kShapes and averages 16 samples per pixel into the alpha channel.
 * For the splash, Images_Splash asks a CTitle about each sample first and falls back to Scene,
 * averaging 9 colours per pixel. The distance and polygon helpers serve both paths and keep no
 * state. CTitle alone holds data: the font image and title width that its constructor works out
 * before any point is tested.
 */
#include "Images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Edges are anti-aliased by averaging kSub x kSub samples per pixel.
constexpr int32_t kSub = 4;

// Every shape is a coverage function over u, v in [-1, 1] (v down), the
// square's centre at 0, 0; answers 0 to 1.
using Coverage = double (*)(double u, double v);

double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// The edges may be given in falling order, which turns the ramp round: SmoothStep(1.0, 0.9, r) is
// 1 up to r = 0.9, 0.5 at 0.95 and 0 from 1.0 on. They must differ, as their difference is the
// divisor.
double SmoothStep(double edge0, double edge1, double x)
{
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// Projects the point onto the line through a and b, and clamps the position to the segment so that
// points past an end measure to that end. The two ends must differ, or the division is 0 / 0.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Even-odd rule over a closed polygon of n points.
bool InsidePolygon(double u, double v, const double (*points)[2], int32_t n)
{
    bool inside = false;
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        const double ui = points[i][0], vi = points[i][1], uj = points[j][0], vj = points[j][1];
        // The first test passes only for an edge whose ends lie on opposite sides of the height v.
        // That also makes vj - vi non-zero, and since one side is strict, a corner exactly at v is
        // not counted twice.
        if ((vi > v) != (vj > v) && u < (uj - ui) * (v - vi) / (vj - vi) + ui) inside = !inside;
    }
    return inside;
}

// Smooth value noise on an integer lattice, from a fixed integer hash.
double LatticeValue(int32_t x, int32_t y)
{
    // Unsigned arithmetic, so the products wrap by definition and negative lattice coordinates are
    // valid input.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double ValueNoise(double x, double y)
{
    // floor rather than a plain cast, which would round -0.5 to 0 and make the cells on both sides
    // of zero share an index. With floor the fractions below stay in 0 to 1 for negative input
    // too.
    const int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y));
    const double fx = SmoothStep(0, 1, x - ix), fy = SmoothStep(0, 1, y - iy);
    const double top = LatticeValue(ix, iy) + (LatticeValue(ix + 1, iy) - LatticeValue(ix, iy)) * fx;
    const double bottom = LatticeValue(ix, iy + 1) + (LatticeValue(ix + 1, iy + 1) - LatticeValue(ix, iy + 1)) * fx;
    return top + (bottom - top) * fy;
}

// ---------------------------------------------------------------- shapes

double Pixel(double u, double v) { return std::abs(u) < 0.125 && std::abs(v) < 0.125 ? 1 : 0; }
double Disk(double u, double v) { return std::hypot(u, v) < 0.95 ? 1 : 0; }
double Square(double u, double v) { return std::abs(u) < 0.95 && std::abs(v) < 0.95 ? 1 : 0; }
double Line(double u, double v) { return std::abs(u) < 0.95 && std::abs(v) < 0.08 ? 1 : 0; }

// Ten corners, 36 degrees apart, alternate between radius 0.95 and 0.4, giving five points. With v
// running down, the minus on the cosine puts corner 0 at (0, -0.95), the top.
double Star(double u, double v)
{
    double points[10][2];
    for (int32_t i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 0.95 : 0.4;
        const double angle = i * kPi / 5.0;   // the first point straight up
        points[i][0] = radius * std::sin(angle);
        points[i][1] = -radius * std::cos(angle);
    }
    return InsidePolygon(u, v, points, 10) ? 1 : 0;
}

double Circle(double u, double v) { return std::abs(std::hypot(u, v) - 0.86) < 0.07 ? 1 : 0; }

// A soft band, strongest at radius 0.6 and down to 1/e at 0.43 and 0.77. The second factor brings
// it to zero by radius 1, so the square's edge does not cut it off.
double Ring(double u, double v)
{
    const double d = (std::hypot(u, v) - 0.6) / 0.17;
    return std::exp(-d * d) * SmoothStep(1.0, 0.9, std::hypot(u, v));
}

// The max keeps the root's argument from going negative in the corners, where u * u + v * v
// exceeds 1.
double Sphere(double u, double v) { return std::sqrt(std::max(0.0, 1.0 - (u * u + v * v))); }

double Flare(double u, double v)
{
    const double r = std::hypot(u, v);
    const double core = std::exp(-(r * r) / 0.012);
    const double halo = 0.3 * std::exp(-(r * r) / 0.2);
    const double rays = std::exp(-std::abs(v) / 0.02) * (1 - std::abs(u)) +
                        std::exp(-std::abs(u) / 0.02) * (1 - std::abs(v));
    // The axes turned by 45 degrees, 0.7071 being about 1 / sqrt(2), so the diagonal rays use the
    // same falloff form as the straight ones.
    const double s = (u + v) * 0.7071, t = (u - v) * 0.7071;
    const double diagonals = 0.5 * (std::exp(-std::abs(s) / 0.015) + std::exp(-std::abs(t) / 0.015)) *
                             Clamp01(1 - r / 0.7);
    return Clamp01(core + halo + rays + diagonals) * SmoothStep(1.0, 0.92, r);
}

double Spark(double u, double v) { return Clamp01((1 - (std::sqrt(std::abs(u)) + std::sqrt(std::abs(v)))) * 2.5); }

double Explosion(double u, double v)
{
    const double r = std::hypot(u, v);
    const double angle = std::atan2(v, u);
    // The angle is multiplied by whole numbers so the outline meets itself where atan2 jumps from
    // pi to -pi. The three waves take off at most 0.25, so edge stays at or above 0.37 and can be
    // divided by.
    const double edge = 0.62 + 0.12 * std::sin(7 * angle + 0.3) + 0.08 * std::sin(11 * angle + 1.7) +
                        0.05 * std::sin(17 * angle + 2.9);
    return Clamp01((edge - r) / edge * 2.2) * (0.75 + 0.25 * ValueNoise(u * 5 + 11, v * 5 + 3));
}

double Cloud(double u, double v)
{
    static const double kBlobs[][3] = {{-0.42, 0.18, 0.38}, {-0.05, -0.12, 0.5}, {0.4, 0.12, 0.42},
                                       {0.05, 0.32, 0.4},   {-0.72, 0.35, 0.22}, {0.72, 0.38, 0.2}};
    double clear = 1;
    for (const auto& blob : kBlobs) {
        const double d = std::hypot(u - blob[0], v - blob[1]);
        // Multiplies what each blob lets through, so overlaps merge without passing 1: two blobs
        // at 0.5 leave 0.25 clear, a coverage of 0.75.
        clear *= 1 - SmoothStep(blob[2], blob[2] * 0.45, d);
    }
    return 1 - clear;
}

double Smoke(double u, double v)
{
    double sum = 0, weight = 0.5;
    for (int32_t octave = 0; octave < 4; ++octave) {
        // Each octave doubles the frequency (3, 6, 12, 24) and halves the weight, so sum stays at
        // or below 0.9375. The offsets below move each octave to another part of the lattice.
        const double scale = 3.0 * double(1 << octave);
        sum += weight * ValueNoise(u * scale + 17 * octave, v * scale + 5 * octave);
        weight *= 0.5;
    }
    const double r = std::hypot(u, v);
    return Clamp01((sum - 0.2) * 1.6) * Clamp01(1 - r * r);
}

double Snow(double u, double v)
{
    constexpr double kArm = 0.9, kBranchAt = 0.55, kBranch = 0.26, kHalfWidth = 0.055;
    if (std::hypot(u, v) < 0.14) return 1;
    // Six arms, 60 degrees apart, each with two side branches that leave it at radius 0.55, turned
    // 45 degrees either way. The longest reach is 0.9 + 0.055, inside the square.
    for (int32_t k = 0; k < 6; ++k) {
        const double angle = k * kPi / 3.0;
        const double dx = std::cos(angle), dy = std::sin(angle);
        if (SegmentDistance(u, v, 0, 0, kArm * dx, kArm * dy) < kHalfWidth) return 1;
        const double bx = kBranchAt * dx, by = kBranchAt * dy;
        for (double turn : {kPi / 4, -kPi / 4}) {
            const double ex = bx + kBranch * std::cos(angle + turn), ey = by + kBranch * std::sin(angle + turn);
            if (SegmentDistance(u, v, bx, by, ex, ey) < kHalfWidth) return 1;
        }
    }
    return 0;
}

// In shape-number order.
constexpr Coverage kShapes[kShapeCount] = {Pixel, Disk,  Square, Line,  Star,      Circle, Ring,
                                           Sphere, Flare, Spark, Explosion, Cloud, Smoke, Snow};

// ---------------------------------------------------------------- splash

struct SColour {
    double r, g, b;
};

SColour Mix(SColour a, SColour b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

SColour Rgb(uint32_t rgb) { return {double(rgb >> 16 & 0xFF), double(rgb >> 8 & 0xFF), double(rgb & 0xFF)}; }

// The game's intro scene, laid out in its 640 x 480 room units and drawn
// 2.25 times as large, centred across the wider picture; the sky, the
// hills and the ground run on past the room's sides.
constexpr double kSceneScale = kSplashHeight / 480.0;
// With a scale of 2.25 the room is 1440 pixels wide, which leaves 240 on each side; scene u
// therefore runs from about -107 to 747.
constexpr double kSceneLeft = (kSplashWidth - 640.0 * kSceneScale) / 2.0;
constexpr double kTau = 2.0 * kPi;

const SColour kSkyTop = Rgb(0x1A1850), kSkyBottom = Rgb(0xF08040), kSun = Rgb(0xFFD860);
const SColour kHills = Rgb(0x3A2048), kGround = Rgb(0x201028), kShadow = Rgb(0x0C0610);
const SColour kTitle = Rgb(0xFFE070), kTitleShade = Rgb(0x200818);

bool InEllipse(double u, double v, double cx, double cy, double rx, double ry)
{
    const double du = (u - cx) / rx, dv = (v - cy) / ry;
    return du * du + dv * dv <= 1;
}

// Measuring to the segment gives the stroke round ends that reach width / 2 past a and b.
bool InStroke(double u, double v, double ax, double ay, double bx, double by, double width)
{
    return SegmentDistance(u, v, ax, ay, bx, by) <= width / 2;
}

// The chase in silhouette, as the intro has it: the rhino behind, the
// runner ahead, against the sun.
bool InChase(double u, double v)
{
    static const double kHorn[3][2] = {{258, 354}, {274, 326}, {268, 358}};
    if (InEllipse(u, v, 200, 372, 46, 26) || InEllipse(u, v, 248, 364, 20, 16) || InsidePolygon(u, v, kHorn, 3))
        return true;
    for (double x : {170.0, 190.0, 214.0, 230.0})
        if (InStroke(u, v, x, 385, x + 4, 402, 8)) return true;
    if (InEllipse(u, v, 372, 338, 9, 9) || (u >= 360 && u < 380 && v >= 348 && v < 376)) return true;
    return InStroke(u, v, 364, 374, 350, 400, 6) || InStroke(u, v, 376, 374, 392, 398, 6) ||
           InStroke(u, v, 362, 354, 346, 368, 5) || InStroke(u, v, 378, 354, 396, 344, 5);
}

// Tests run from front to back and the first hit wins, so their order is the picture's layering:
// the hills hide the lower part of the sun, and the figures cover everything.
SColour Scene(double u, double v)
{
    if (InChase(u, v)) return kShadow;
    if (v >= 400) return kGround;
    // The ridge waves between v = 310 and 350, repeating every 320 units. The sky is thus seen
    // only above 350, where its blend has reached at most about 0.73 of the way to kSkyBottom.
    if (v >= 330.0 + 20.0 * std::sin(kTau * u / 320.0)) return kHills;
    if (InEllipse(u, v, 470, 330, 70, 70)) return kSun;
    return Mix(kSkyTop, kSkyBottom, Clamp01(v / 480.0));
}

// The title in the debug font's glyphs, each of the font's pixels a
// kTitlePixel-sided square, centred at the top of the picture with its
// shade below and to the right. A glyph's box has two blank columns on
// each side; the title keeps one between its letters. Coverage answers 0
// or 1 per point.
constexpr const char* kTitleText = "Fennigrow";
constexpr double kTitlePixel = 26;
constexpr double kTitleTop = 80;
constexpr int32_t kTitleLetterGap = 1;
constexpr int32_t kGlyphBlank = 2;
constexpr double kTitleShadeOffset = 10;

// Answers whether a picture point lies on a lit pixel of the title. The constructor and Covers
// walk the text with the same Advance and both skip characters without a glyph; if they differed,
// the title would no longer be centred.
class CTitle {
public:
    CTitle() : m_font(size_t(kDebugFontImageWidth) * kDebugFontImageHeight * 4)
    {
        Graphics_DebugFontWriteImage(m_font.data());
        for (const char* c = kTitleText; *c != 0; ++c) {
            const SDebugGlyph* glyph = Graphics_DebugGlyph(*c);
            if (glyph != nullptr) m_width += Advance(*glyph);
        }
    }
    bool Covers(double x, double y) const
    {
        const double left = (kSplashWidth - m_width * kTitlePixel) / 2.0;
        const double fx = (x - left) / kTitlePixel, fy = (y - kTitleTop) / kTitlePixel;
        // Needed before the casts below, which round toward zero and would take -0.5 for column or
        // row 0.
        if (fx < 0 || fy < 0) return false;
        int32_t pen = 0;
        for (const char* c = kTitleText; *c != 0; ++c) {
            const SDebugGlyph* glyph = Graphics_DebugGlyph(*c);
            if (glyph == nullptr) continue;
            if (fx < pen + Advance(*glyph)) {
                // Adding kGlyphBlank steps over the blank columns on the glyph's left. For a width
                // of 12 the advance is 9, so gx runs from 2 to 10, and column 10, the first blank
                // on the right, serves as the gap.
                const int32_t gx = int32_t(fx) - pen + kGlyphBlank, gy = int32_t(fy);
                if (gx >= glyph->width || gy >= glyph->height) return false;
                // Four bytes per font pixel; the + 3 picks the alpha.
                const size_t at = (size_t(glyph->y + gy) * kDebugFontImageWidth + size_t(glyph->x + gx)) * 4 + 3;
                return m_font[at] >= 128;
            }
            pen += Advance(*glyph);
        }
        return false;
    }

private:
    static int32_t Advance(const SDebugGlyph& glyph) { return glyph.width - 2 * kGlyphBlank + kTitleLetterGap; }

    std::vector<uint8_t> m_font;
    int32_t m_width = 0;
};

}  // namespace

std::vector<uint8_t> Images_Shape(int32_t n)
{
    std::vector<uint8_t> out(size_t(kShapeSide) * kShapeSide * 4, 0);
    // Done before the range check, so an n outside the table still returns white pixels with alpha
    // 0.
    for (size_t i = 0; i < out.size(); i += 4) out[i] = out[i + 1] = out[i + 2] = 0xFF;
    if (n < 0 || n >= kShapeCount) return out;
    const Coverage shape = kShapes[n];
    const double half = kShapeSide / 2.0;
    for (int32_t y = 0; y < kShapeSide; ++y) {
        for (int32_t x = 0; x < kShapeSide; ++x) {
            // Samples sit at the centres of a 4 x 4 grid: the first in pixel 0 is at (0.125 - 32)
            // / 32, about -0.996. One pixel spans 1 / 32 of a unit, so Pixel's limit of 0.125
            // makes an 8 x 8 block.
            double sum = 0;
            for (int32_t sy = 0; sy < kSub; ++sy)
                for (int32_t sx = 0; sx < kSub; ++sx)
                    sum += shape((x + (sx + 0.5) / kSub - half) / half, (y + (sy + 0.5) / kSub - half) / half);
            out[(size_t(y) * kShapeSide + size_t(x)) * 4 + 3] = uint8_t(std::lround(255 * Clamp01(sum / (kSub * kSub))));
        }
    }
    return out;
}

std::vector<uint8_t> Images_Splash()
{
    constexpr int32_t kSplashSub = 3;
    // Built once, outside the loops, because its constructor draws the whole font image.
    const CTitle title;
    std::vector<uint8_t> out(size_t(kSplashWidth) * kSplashHeight * 3);
    for (int32_t y = 0; y < kSplashHeight; ++y) {
        for (int32_t x = 0; x < kSplashWidth; ++x) {
            SColour sum = {0, 0, 0};
            for (int32_t sy = 0; sy < kSplashSub; ++sy) {
                for (int32_t sx = 0; sx < kSplashSub; ++sx) {
                    const double px = x + (sx + 0.5) / kSplashSub, py = y + (sy + 0.5) / kSplashSub;
                    SColour c;
                    // The title is tested before its shade so that letters cover it. Moving the
                    // sample up and left by the offset makes the shade appear down and to the
                    // right.
                    if (title.Covers(px, py)) c = kTitle;
                    else if (title.Covers(px - kTitleShadeOffset, py - kTitleShadeOffset)) c = kTitleShade;
                    else c = Scene((px - kSceneLeft) / kSceneScale, py / kSceneScale);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            }
            constexpr double kSamples = kSplashSub * kSplashSub;
            uint8_t* p = out.data() + (size_t(y) * kSplashWidth + size_t(x)) * 3;
            // Each colour part is at most 255, so the mean of nine fits a byte after rounding.
            p[0] = uint8_t(std::lround(sum.r / kSamples));
            p[1] = uint8_t(std::lround(sum.g / kSamples));
            p[2] = uint8_t(std::lround(sum.b / kSamples));
        }
    }
    return out;
}
