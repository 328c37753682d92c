#include "Support/Colour.h"

#include <cmath>

namespace {

struct SChannels {
    uint32_t r, g, b;
};

SChannels ChannelsOf(uint32_t colour)
{
    return {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
}

// The conversions' common last step: truncate after adding a half, then
// clamp to a byte. Callers pass values of 0 to 255 plus rounding error.
uint32_t ToByte(float x)
{
    float t = x + 0.5f;
    if (!(t > 0.0f)) return 0;
    if (t >= 255.0f) return 255;
    return uint32_t(t);
}

// Hue in degrees, 0 to below 360, for a colour whose delta is not 0.
float HueDegrees(SChannels c, float red, float green, float max, float delta)
{
    const float k = 60.0f / 255.0f;
    float hue;
    if (red == max) {
        hue = float(int32_t(c.g) - int32_t(c.b)) * k / delta;
    } else if (green == max) {
        hue = float(int32_t(c.b) - int32_t(c.r)) * k / delta + 120.0f;
    } else {
        hue = float(int32_t(c.r) - int32_t(c.g)) * k / delta + 240.0f;
    }
    return hue < 0.0f ? hue + 360.0f : hue;
}

// Round half to even, then the low byte of the integer. Sums beyond the
// 32-bit integers (or not numbers at all) have no meaningful byte; they
// give 0 rather than an undefined conversion.
uint32_t MergedByte(float x)
{
    float rounded = std::nearbyint(x);
    if (!(std::fabs(rounded) < 2147483648.0f)) return 0;
    return uint32_t(int32_t(rounded)) & 0xFF;
}

} // namespace

uint32_t Colour_ToHSV(uint32_t colour)
{
    SChannels c = ChannelsOf(colour);
    const float scale = 1.0f / 255.0f;
    float red = float(c.r) * scale;
    float green = float(c.g) * scale;
    float blue = float(c.b) * scale;
    float max = std::fmax(std::fmax(red, green), blue);
    float min = std::fmin(std::fmin(red, green), blue);
    float delta = max - min;
    float s = max == 0.0f ? 0.0f : delta / max;
    float hue = s == 0.0f ? 0.0f : HueDegrees(c, red, green, max, delta);

    uint32_t h = ToByte(hue * 255.0f / 360.0f);
    return h | ToByte(s * 255.0f) << 8 | ToByte(max * 255.0f) << 16;
}

uint32_t Colour_HSVToRGB(uint8_t h, uint8_t s, uint8_t v)
{
    float S = float(s) / 255.0f;
    float V = float(v) / 255.0f;
    if (S == 0.0f) {
        uint32_t grey = ToByte(V * 255.0f);
        return grey << 16 | grey << 8 | grey;
    }
    // A hue of 255 is a full turn, the same as 0.
    float H = h == 255 ? 0.0f : float(h) * 6.0f / 255.0f;
    int32_t sector = int32_t(H);
    float f = H - float(sector);
    float values[4] = {V, (1.0f - S) * V, (1.0f - S * f) * V, (1.0f - S * (1.0f - f)) * V};

    // Indices into values (V, p, q, t) for red, green and blue per sector.
    enum { kV, kP, kQ, kT };
    static const uint8_t kSectors[6][3] = {
        {kV, kT, kP}, {kQ, kV, kP}, {kP, kV, kT}, {kP, kQ, kV}, {kT, kP, kV}, {kV, kP, kQ},
    };
    const uint8_t* pick = kSectors[sector < 5 ? sector : 5];
    return ToByte(values[pick[0]] * 255.0f) << 16 | ToByte(values[pick[1]] * 255.0f) << 8 |
           ToByte(values[pick[2]] * 255.0f);
}

uint32_t Colour_HSVToColour(uint8_t h, uint8_t s, uint8_t v)
{
    uint32_t rgb = Colour_HSVToRGB(h, s, v);
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

uint32_t Colour_PackLowFirst(int32_t a, int32_t b, int32_t c)
{
    return (uint32_t(a) & 0xFF) | (uint32_t(b) & 0xFF) << 8 | uint32_t(c) << 16;
}

uint32_t Colour_PackHighFirst(int32_t a, int32_t b, int32_t c)
{
    return uint32_t(a) << 16 | (uint32_t(b) & 0xFF) << 8 | (uint32_t(c) & 0xFF);
}

uint32_t Colour_FromByteTriple(const uint8_t* p)
{
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float amount)
{
    SChannels a = ChannelsOf(c1);
    SChannels b = ChannelsOf(c2);
    float rest = 1.0f - amount;
    uint32_t red = MergedByte(float(b.r) * amount + float(a.r) * rest);
    uint32_t green = MergedByte(float(b.g) * amount + float(a.g) * rest);
    uint32_t blue = MergedByte(float(b.b) * amount + float(a.b) * rest);
    return red | green << 8 | blue << 16;
}
