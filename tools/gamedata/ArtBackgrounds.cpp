// The game's backgrounds: the intro picture with the title, the menu's
// frame and its Spanish overlay, and five layers for each level room
// (sky, skyline band, hills, near ground, road), laid out for the room
// slots: 640 x 480 at y 0, 640 x 128 at y 96, 320 x 96 at y 240 and 336,
// 256 x 48 at y 432. The layers from slot 1 on tile across, so each is
// drawn to repeat seamlessly at its own width.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "Art.h"

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// A fixed-seed generator for star fields: the same sky on every build.
struct SStarRandom {
    uint32_t state;
    float Next(float range)
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24) * range;
    }
};

void Stars(CArtCanvas& c, uint32_t seed, int32_t count)
{
    SStarRandom random{seed};
    for (int32_t i = 0; i < count; ++i) {
        const float x = random.Next(float(c.Width())), y = random.Next(float(c.Height()));
        const float size = 0.6f + random.Next(1.0f);
        c.FillEllipse(x, y, size, size, Art_Rgb(0xFFFFF0, uint8_t(140 + random.Next(115))));
    }
}

// ------------------------------------------------------- skyline bands

using FSkyline = void (*)(CArtCanvas& c, SArtColour colour);

void CastleSkyline(CArtCanvas& c, SArtColour colour)
{
    c.FillRect(0, 80, 640, 48, colour);
    for (float x = 0; x < 640; x += 16) c.FillRect(x, 72, 9, 8, colour);
    for (float x : {40.0f, 200.0f, 360.0f, 520.0f}) {
        c.FillRect(x, 28, 48, 100, colour);
        for (float m = x; m < x + 48; m += 12) c.FillRect(m, 20, 7, 8, colour);
        c.FillPolygon({{x + 8, 20}, {x + 24, -4}, {x + 40, 20}}, Art_Shade(colour, -0.3f));
        c.FillRect(x + 20, 56, 8, 14, Art_Rgb(0xFFD060));
    }
}

void TownSkyline(CArtCanvas& c, SArtColour colour)
{
    static const float heights[] = {70, 100, 56, 88, 110, 64, 96, 78};
    for (int32_t i = 0; i < 8; ++i) {
        const float x = float(i) * 80.0f + 4.0f, h = heights[i];
        c.FillRect(x, 128 - h, 72, h, colour);
        c.Line(x + 36, 128 - h, x + 36, 120 - h, 2, colour);
        c.FillEllipse(x + 36, 118 - h, 3, 3, Art_Rgb(0xFF4040));
        for (float wy = 136 - h; wy < 120; wy += 14)
            for (float wx = x + 8; wx < x + 64; wx += 16) c.FillRect(wx, wy, 8, 6, Art_Rgb(0x80F0FF));
    }
}

void IslandSkyline(CArtCanvas& c, SArtColour colour)
{
    c.FillRect(0, 104, 640, 24, Art_Rgb(0x2878C8));
    for (float x : {80.0f, 330.0f, 540.0f}) {
        c.FillEllipse(x, 110, 70, 18, Art_Rgb(0xE0C878));
        c.Line(x, 104, x + 14, 40, 5, Art_Rgb(0x7A5028));
        for (float a : {-2.6f, -1.9f, -1.2f, -0.5f, 0.2f}) {
            const float lx = x + 14 + 26 * std::cos(a), ly = 40 + 14 * std::sin(a) + 8;
            c.Line(x + 14, 40, lx, ly, 5, colour);
        }
    }
}

void MoonSkyline(CArtCanvas& c, SArtColour colour)
{
    c.FillPolygon({{0, 128}, {0, 80}, {90, 30}, {170, 86}, {260, 44}, {380, 92}, {470, 20}, {560, 76}, {640, 80},
                   {640, 128}},
                  colour);
    for (float x : {120.0f, 300.0f, 500.0f}) c.FillEllipse(x, 108, 22, 6, Art_Shade(colour, -0.35f));
}

void CitySkyline(CArtCanvas& c, SArtColour colour)
{
    static const float heights[] = {90, 120, 66, 104, 126, 80, 112, 96, 70, 118};
    for (int32_t i = 0; i < 10; ++i) {
        const float x = float(i) * 64.0f + 2.0f, h = heights[i];
        c.FillRect(x, 128 - h, 58, h, colour);
        for (float wy = 134 - h; wy < 124; wy += 10)
            for (float wx = x + 6; wx < x + 52; wx += 12)
                c.FillRect(wx, wy, 6, 5, (int32_t(wx + wy) / 2) % 3 == 0 ? Art_Rgb(0x402818) : Art_Rgb(0xFFE890));
    }
}

// ---------------------------------------------------------------- themes

struct STheme {
    const char* name;
    uint32_t skyTop, skyBottom;
    uint32_t body;  // sun, moon or planet in the sky
    bool stars;
    FSkyline skyline;
    uint32_t skylineColour, hills, near, ground;
};

constexpr STheme kThemes[] = {
    {"castle", 0x1C1040, 0x8A4A8A, 0xF0F0D0, true, CastleSkyline, 0x3A2A4A, 0x5A4A6A, 0x4A3A3A, 0x6A6060},
    {"town", 0x2A5A8A, 0xA0C8E0, 0xFFF0B0, false, TownSkyline, 0x30465E, 0x50687A, 0x3A4A58, 0x585860},
    {"island", 0x3898E0, 0xB0E8FF, 0xFFF070, false, IslandSkyline, 0x208040, 0x40A040, 0x307830, 0xC8A860},
    {"moon", 0x000008, 0x101030, 0x3070D0, true, MoonSkyline, 0x707080, 0x8A8A98, 0x606070, 0x9A9AA8},
    {"city", 0x402060, 0xF09040, 0xFFD040, false, CitySkyline, 0x2A1A30, 0x5A3A40, 0x3A3038, 0x404048},
};

// Background indices of each theme's five slots, in slot order.
constexpr int32_t kThemeSlots[5][5] = {
    {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}, {16, 19, 20, 21, 22}, {23, 24, 25, 26, 27}};

CArtCanvas Sky(const STheme& theme, int32_t index)
{
    CArtCanvas c(640, 480);
    c.Gradient(0, 0, 640, 480, Art_Rgb(theme.skyTop), Art_Rgb(theme.skyBottom));
    if (theme.stars) Stars(c, 1000u + uint32_t(index), 160);
    c.FillEllipse(500, 70, 36, 36, Art_Rgb(theme.body));
    return c;
}

CArtCanvas SkylineBand(const STheme& theme)
{
    CArtCanvas c(640, 128);
    theme.skyline(c, Art_Rgb(theme.skylineColour));
    return c;
}

// Rolling hills, one whole wave per 160 pixels so the 320-wide tile joins.
CArtCanvas Hills(const STheme& theme)
{
    CArtCanvas c(320, 96);
    const SArtColour colour = Art_Rgb(theme.hills);
    for (int32_t x = 0; x < 320; ++x) {
        const float top = 36.0f + 18.0f * std::sin(kTau * float(x) / 160.0f) + 6.0f * std::sin(kTau * float(x) / 64.0f);
        c.FillRect(float(x), top, 1, 96 - top, colour);
        c.FillRect(float(x), top, 1, 3, Art_Shade(colour, 0.25f));
    }
    return c;
}

CArtCanvas NearGround(const STheme& theme)
{
    CArtCanvas c(320, 96);
    const SArtColour colour = Art_Rgb(theme.near);
    c.Gradient(0, 0, 320, 96, Art_Shade(colour, 0.15f), Art_Shade(colour, -0.3f));
    for (float x = 20; x < 320; x += 80) {
        c.FillEllipse(x, 30, 22, 14, Art_Shade(colour, 0.3f));
        c.FillEllipse(x + 40, 68, 12, 6, Art_Shade(colour, -0.45f));
    }
    return c;
}

// A road with its kerb and lane dashes, repeating every 256 pixels.
CArtCanvas Road(const STheme& theme)
{
    CArtCanvas c(256, 48);
    const SArtColour colour = Art_Rgb(theme.ground);
    c.FillRect(0, 0, 256, 48, colour);
    c.FillRect(0, 0, 256, 4, Art_Shade(colour, 0.4f));
    for (float x = 8; x < 256; x += 64) c.FillRect(x, 22, 40, 4, Art_Shade(colour, 0.6f));
    return c;
}

// -------------------------------------------------------- intro and menu

// The shelf's caption on an opaque plate, so that another language's
// plate drawn over it hides it whole.
void SetCaption(CArtCanvas& c, const SArtFonts& fonts, const char* caption)
{
    c.FillRect(236, 32, 168, 30, Art_Rgb(0x440061));
    c.OutlineRect(236, 32, 168, 30, 2, Art_Rgb(0xC080F0));
    c.Text(fonts.sets[1], 320, 35, caption, Art_Rgb(0xE0B030), EArtAlign::Centre);
}

CArtCanvas Intro(const SArtFonts& fonts)
{
    CArtCanvas c(640, 480);
    c.Gradient(0, 0, 640, 480, Art_Rgb(0x1A1850), Art_Rgb(0xF08040));
    c.FillEllipse(470, 330, 70, 70, Art_Rgb(0xFFD860));
    for (int32_t x = 0; x < 640; ++x) {
        const float top = 330.0f + 20.0f * std::sin(kTau * float(x) / 320.0f);
        c.FillRect(float(x), top, 1, 480 - top, Art_Rgb(0x3A2048));
    }
    c.FillRect(0, 400, 640, 80, Art_Rgb(0x201028));
    // The chase, in silhouette: the rhino behind, the runner ahead.
    const SArtColour shadow = Art_Rgb(0x0C0610);
    c.FillEllipse(200, 372, 46, 26, shadow);
    c.FillEllipse(248, 364, 20, 16, shadow);
    c.FillPolygon({{258, 354}, {274, 326}, {268, 358}}, shadow);
    for (float x : {170.0f, 190.0f, 214.0f, 230.0f}) c.Line(x, 385, x + 4, 402, 8, shadow);
    c.FillEllipse(372, 338, 9, 9, shadow);
    c.FillRect(360, 348, 20, 28, shadow);
    c.Line(364, 374, 350, 400, 6, shadow);
    c.Line(376, 374, 392, 398, 6, shadow);
    c.Line(362, 354, 346, 368, 5, shadow);
    c.Line(378, 354, 396, 344, 5, shadow);
    // The title in font 2's glyphs at twice their size.
    const SArtGlyphSet& title = fonts.sets[2];
    c.Text(title, 324, 84, "Fennigrow", Art_Rgb(0x200818), EArtAlign::Centre, 2);
    c.Text(title, 320, 80, "Fennigrow", Art_Rgb(0xFFE070), EArtAlign::Centre, 2);
    return c;
}

// The menu's upper band (y 30 to 200), where the decorations of won
// trophies run and a click opens the trophy list: an empty shelf with
// faint places for the cups, under a caption plate. See-through between,
// since the frame is drawn over the decorations.
void TrophyShelf(CArtCanvas& c, const SArtFonts& fonts, const char* caption)
{
    const SArtColour wood = Art_Rgb(0x8A5A30), shade = Art_Rgb(0x4A2C14);
    c.FillRect(40, 184, 560, 8, wood);
    c.FillRect(40, 192, 560, 3, shade);
    for (float x : {70.0f, 320.0f, 570.0f}) c.FillPolygon({{x - 8, 195}, {x + 8, 195}, {x, 205}}, shade);
    const SArtColour place = {0xC0, 0x90, 0xE0, 70};
    for (int32_t i = 0; i < 6; ++i) {
        const float x = 82.0f + float(i) * 95.0f;
        c.FillPolygon({{x - 14, 146}, {x + 14, 146}, {x + 9, 168}, {x - 9, 168}}, place);
        c.FillRect(x - 2, 168, 4, 8, place);
        c.FillRect(x - 9, 176, 18, 6, place);
    }
    SetCaption(c, fonts, caption);
}

// Drawn over the whole menu last: a border, see-through inside, and the
// trophy shelf in the upper band.
CArtCanvas MenuFrame(const SArtFonts& fonts)
{
    CArtCanvas c(640, 480);
    c.OutlineRect(0, 0, 640, 480, 8, Art_Rgb(0x440061));
    c.OutlineRect(8, 8, 624, 464, 2, Art_Rgb(0xC080F0));
    for (float x : {0.0f, 616.0f})
        for (float y : {0.0f, 456.0f}) c.FillRect(x, y, 24, 24, Art_Rgb(0xE0B030));
    TrophyShelf(c, fonts, "Trophies");
    return c;
}

// The Spanish menu's mark over the frame's corners (red, yellow, red) and
// its own caption plate over the shelf's.
CArtCanvas MenuFrameSpanish(const SArtFonts& fonts)
{
    CArtCanvas c(640, 480);
    for (float x : {0.0f, 616.0f})
        for (float y : {0.0f, 456.0f}) {
            c.FillRect(x, y, 24, 24, Art_Rgb(0xC81E28));
            c.FillRect(x, y + 6, 24, 12, Art_Rgb(0xF8C800));
        }
    SetCaption(c, fonts, "Trofeos");
    return c;
}

} // namespace

std::vector<SArtBackground> ArtBackgrounds_Draw(const SArtFonts& fonts)
{
    std::vector<SArtBackground> backgrounds(28);
    backgrounds[0] = {"bg_intro", false, Intro(fonts)};
    backgrounds[17] = {"bg_menu_frame", true, MenuFrame(fonts)};
    backgrounds[18] = {"bg_menu_frame_spanish", true, MenuFrameSpanish(fonts)};
    for (int32_t t = 0; t < 5; ++t) {
        const STheme& theme = kThemes[t];
        const std::string prefix = std::string("bg_") + theme.name + "_";
        const int32_t* slots = kThemeSlots[t];
        backgrounds[size_t(slots[0])] = {prefix + "sky", false, Sky(theme, slots[0])};
        backgrounds[size_t(slots[1])] = {prefix + "skyline", true, SkylineBand(theme)};
        backgrounds[size_t(slots[2])] = {prefix + "hills", true, Hills(theme)};
        backgrounds[size_t(slots[3])] = {prefix + "near", false, NearGround(theme)};
        backgrounds[size_t(slots[4])] = {prefix + "road", false, Road(theme)};
    }
    return backgrounds;
}
