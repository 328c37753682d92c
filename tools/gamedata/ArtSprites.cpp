// The game's sprites as placeholder pictures: each shows what it stands
// for by its shape, its colour and, where there is room, a short label in
// font 0's glyphs. Frames of one sprite differ visibly (legs, flames,
// cracks, growing bursts), so animation shows on screen.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "Art.h"

namespace {

struct SFigure {
    int32_t w, h;
    int32_t frame, frames;
    SArtColour colour;
};

using FDraw = void (*)(CArtCanvas& c, const SFigure& f);

constexpr SArtColour kInk = Art_Rgb(0x181820);
constexpr SArtColour kWhite = Art_Rgb(0xFFFFFF);
constexpr SArtColour kSkin = Art_Rgb(0xF0C090);
// The "combo" look of shots: frame 1 of the blast and its trail.
constexpr SArtColour kCombo = Art_Rgb(0xFF40D0);

// A walk cycle's swing, -1 to 1, different in every frame of the cycle (a
// pure sine would repeat itself at the cycle's two crossings).
float Stride(const SFigure& f)
{
    const float phase = float(f.frame) / float(f.frames) * 2.0f * std::numbers::pi_v<float>;
    return std::cos(phase) + 0.3f * std::sin(phase);
}

std::vector<SArtPoint> StarPoints(float cx, float cy, float outer, float inner, int32_t points, float turn)
{
    std::vector<SArtPoint> star;
    for (int32_t i = 0; i < points * 2; ++i) {
        const float r = i % 2 == 0 ? outer : inner;
        const float a = turn + float(i) * std::numbers::pi_v<float> / float(points);
        star.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
    }
    return star;
}

// ------------------------------------------------------------ icons and UI

void PauseIcon(CArtCanvas& c, const SFigure& f)
{
    c.FillRect(2, 2, 28, 28, Art_Rgb(0x303048, 220));
    c.OutlineRect(2, 2, 28, 28, 2, f.colour);
    c.FillRect(10, 8, 4, 16, f.colour);
    c.FillRect(18, 8, 4, 16, f.colour);
}

void Pickup(CArtCanvas& c, const SFigure& f)
{
    c.FillEllipse(16, 16, 15, 15, f.colour);
    c.OutlineEllipse(16, 16, 15, 15, 2, kWhite);
}

void Trophy(CArtCanvas& c, const SFigure& f)
{
    const SArtColour cup = f.frame == 0 ? Art_Rgb(0xFFD020) : Art_Rgb(0x707078);
    c.FillPolygon({{2, 1}, {14, 1}, {12, 8}, {4, 8}}, cup);
    c.FillRect(7, 8, 2, 4, cup);
    c.FillRect(4, 12, 8, 3, cup);
    c.OutlineEllipse(2, 4, 2, 3, 1, cup);
    c.OutlineEllipse(14, 4, 2, 3, 1, cup);
}

// Shared by the buttons and the volume widget: a raised box whose lit part
// shows which half is held; the game writes the words over it.
void Panel(CArtCanvas& c, const SFigure& f, float litLeft, float litRight)
{
    c.FillRect(1, 1, float(f.w - 2), float(f.h - 2), f.colour);
    if (litRight > litLeft) c.FillRect(litLeft, 1, litRight - litLeft, float(f.h - 2), Art_Shade(f.colour, 0.35f));
    c.OutlineRect(0, 0, float(f.w), float(f.h), 2, Art_Shade(f.colour, 0.6f));
    c.FillRect(2, float(f.h - 4), float(f.w - 4), 2, Art_Shade(f.colour, -0.5f));
}

void Button(CArtCanvas& c, const SFigure& f)
{
    Panel(c, f, 1, f.frame == 1 ? float(f.w - 1) : 1);
}

// Frame 1: the right (raise) half held; frame 2: the left (lower) half.
// The game writes its two lines over the middle, so the halves are told
// apart by a minus and a plus at the ends, not by a line between them.
void Volume(CArtCanvas& c, const SFigure& f)
{
    const float mid = float(f.w) * 0.5f;
    if (f.frame == 1) Panel(c, f, mid, float(f.w - 1));
    else if (f.frame == 2) Panel(c, f, 1, mid);
    else Panel(c, f, 1, 1);
    const SArtColour mark = Art_Shade(f.colour, 0.7f);
    const float y = float(f.h) * 0.5f - 1.0f;
    c.FillRect(5, y, 7, 2, mark);
    c.FillRect(float(f.w) - 12, y, 7, 2, mark);
    c.FillRect(float(f.w) - 9.5f, y - 2.5f, 2, 7, mark);
}

// The keyboard and pad cursor: an arrowhead pointing right at the chosen
// button, edged in ink; its origin is its tip.
void Cursor(CArtCanvas& c, const SFigure& f)
{
    const float w = float(f.w), h = float(f.h);
    c.FillPolygon({{0, 0}, {w, h * 0.5f}, {0, h}}, kInk);
    c.FillPolygon({{2.5f, 4}, {w - 4.5f, h * 0.5f}, {2.5f, h - 4}}, f.colour);
}

void Zone(CArtCanvas& c, const SFigure& f)
{
    c.FillRect(0, 0, 32, 32, {f.colour.r, f.colour.g, f.colour.b, 90});
    c.OutlineRect(0, 0, 32, 32, 2, f.colour);
}

// ------------------------------------------------------------------ shots

// Points right; frame 1 in the combo colour.
void Arrow(CArtCanvas& c, const SFigure& f)
{
    const SArtColour colour = f.frame == 1 ? kCombo : f.colour;
    const float w = float(f.w), h = float(f.h);
    c.FillRect(0, h * 0.33f, w * 0.6f, h * 0.34f, colour);
    c.FillPolygon({{w * 0.5f, 0}, {w, h * 0.5f}, {w * 0.5f, h}}, colour);
    c.FillRect(0, h * 0.42f, w * 0.55f, h * 0.16f, Art_Shade(colour, 0.6f));
}

// Fades out to the left, behind the blast.
void Trail(CArtCanvas& c, const SFigure& f)
{
    const SArtColour colour = f.frame == 1 ? kCombo : f.colour;
    for (int32_t i = 0; i < 6; ++i)
        c.FillRect(float(i * 4), float(5 - i / 2), 4, float(2 + i), {colour.r, colour.g, colour.b, uint8_t(40 * i + 30)});
}

void Orb(CArtCanvas& c, const SFigure& f)
{
    const float rx = float(f.w) * 0.5f, ry = float(f.h) * 0.5f;
    c.FillEllipse(rx, ry, rx, ry, f.colour);
    c.OutlineEllipse(rx, ry, rx, ry, 2, Art_Shade(f.colour, -0.5f));
    c.FillEllipse(rx * 0.7f, ry * 0.7f, rx * 0.3f, ry * 0.3f, Art_Shade(f.colour, 0.7f));
}

void ThrowingStar(CArtCanvas& c, const SFigure& f)
{
    c.FillPolygon(StarPoints(8, 8, 8, 2.5f, 4, 0.3f), f.colour);
    c.FillEllipse(8, 8, 1.5f, 1.5f, kInk);
}

// Nose to the left, towards the player.
void Bullet(CArtCanvas& c, const SFigure& f)
{
    c.FillEllipse(5, 4, 5, 4, f.colour);
    c.FillRect(5, 0, 11, 8, f.colour);
    c.FillRect(13, 0, 3, 8, Art_Shade(f.colour, -0.4f));
}

void Drop(CArtCanvas& c, const SFigure& f)
{
    c.FillEllipse(2, 10, 2, 6, f.colour);
    c.FillRect(1.5f, 0, 1, 6, f.colour);
}

void Splash(CArtCanvas& c, const SFigure& f)
{
    const float spread = 3.0f + 1.6f * float(f.frame);
    c.OutlineEllipse(8, 8, spread, 2.0f + float(f.frame), 1.5f, f.colour);
    c.FillEllipse(8 - spread, 3, 1, 1, f.colour);
    c.FillEllipse(8 + spread, 3, 1, 1, f.colour);
}

void Sparkle(CArtCanvas& c, const SFigure& f)
{
    const float grow = std::sin(std::numbers::pi_v<float> * float(f.frame + 1) / float(f.frames + 1));
    c.FillPolygon(StarPoints(16, 16, 4 + 12 * grow, 2 + 4 * grow, 5, float(f.frame) * 0.3f), f.colour);
    c.FillEllipse(16, 16, 2 + 3 * grow, 2 + 3 * grow, kWhite);
}

// ----------------------------------------------------------- bombs, bursts

// Scaled up, the burst fills the middle of the screen, where the HUD's
// white messages stand ("Game Over!", the level's end): its fire darkens
// towards the centre, so that they read on it.
void Burst(CArtCanvas& c, const SFigure& f)
{
    c.FillPolygon(StarPoints(24, 24, 24, 14, 10, 0), Art_Rgb(0xFFB020));
    c.FillEllipse(24, 24, 14, 14, f.colour);
    c.FillEllipse(24, 24, 8, 8, Art_Shade(f.colour, -0.35f));
}

// Falls nose down with its fins up.
void RageBomb(CArtCanvas& c, const SFigure& f)
{
    c.FillPolygon({{3, 1}, {21, 1}, {12, 14}}, Art_Shade(f.colour, -0.4f));
    c.FillEllipse(12, 24, 10, 15, f.colour);
    c.FillRect(4, 20, 16, 3, Art_Rgb(0xFFD020));
}

// Frame 0 the rocket flying right; then an explosion that grows and fades.
void RocketBlast(CArtCanvas& c, const SFigure& f)
{
    if (f.frame == 0) {
        c.FillPolygon({{2, 20}, {10, 24}, {2, 28}}, Art_Rgb(0xFF9020));
        c.FillRect(10, 19, 24, 10, f.colour);
        c.FillPolygon({{34, 19}, {46, 24}, {34, 29}}, Art_Rgb(0xD03020));
        c.FillPolygon({{10, 19}, {16, 13}, {18, 19}}, Art_Shade(f.colour, -0.4f));
        c.FillPolygon({{10, 29}, {16, 35}, {18, 29}}, Art_Shade(f.colour, -0.4f));
        return;
    }
    const float r = 5.0f + 3.0f * float(f.frame);
    const uint8_t alpha = uint8_t(255 - 20 * std::max(0, f.frame - 3));
    c.FillPolygon(StarPoints(24, 24, r, r * 0.7f, 9, float(f.frame)), Art_Rgb(0xD03010, alpha));
    c.FillEllipse(24, 24, r * 0.65f, r * 0.65f, Art_Rgb(0xFF9020, alpha));
    c.FillEllipse(24, 24, r * 0.3f, r * 0.3f, Art_Rgb(0xFFF080, alpha));
}

// ---------------------------------------------------------------- people

void Player(CArtCanvas& c, const SFigure& f)
{
    const float swing = 7.0f * Stride(f);
    c.Line(22, 32, 22 + swing, 46, 4, kInk);
    c.Line(28, 32, 28 - swing, 46, 4, kInk);
    c.Line(18, 20, 12 - swing * 0.5f, 30, 3, kSkin);
    c.Line(34, 20, 40 + swing * 0.5f, 28, 3, kSkin);
    c.FillRect(15, 16, 20, 18, f.colour);
    c.FillEllipse(30, 9, 7, 7, kSkin);
    c.FillRect(26, 2, 12, 4, Art_Shade(f.colour, -0.4f));
}

void Granny(CArtCanvas& c, const SFigure& f)
{
    const float step = f.frame % 2 == 0 ? -3.0f : 3.0f;
    c.Line(17, 50, 17 + step, 62, 3, kInk);
    c.Line(23, 50, 23 - step, 62, 3, kInk);
    c.Line(31, 28, 33 + step * 0.5f, 62, 2, Art_Rgb(0x805020));
    c.FillPolygon({{12, 18}, {28, 18}, {33, 52}, {7, 52}}, f.colour);
    c.FillEllipse(20, 11, 7, 7, kSkin);
    c.FillEllipse(20, 6, 8, 4, Art_Rgb(0xD0D0D8));
}

void Jogger(CArtCanvas& c, const SFigure& f)
{
    const float swing = f.frame % 2 == 0 ? 8.0f : -8.0f;
    c.Line(17, 44, 17 + swing, 62, 4, kSkin);
    c.Line(23, 44, 23 - swing, 62, 4, kSkin);
    c.Line(14, 22, 14 - swing * 0.6f, 36, 3, kSkin);
    c.Line(26, 22, 26 + swing * 0.6f, 36, 3, kSkin);
    c.FillRect(12, 18, 16, 20, f.colour);
    c.FillRect(12, 38, 16, 8, Art_Shade(f.colour, -0.5f));
    c.FillEllipse(20, 10, 7, 7, kSkin);
    c.FillRect(13, 5, 14, 3, Art_Rgb(0xE02020));
}

// --------------------------------------------------------------- animals

// The body and head are edged in a dark line: the rhino's grey is close to
// the moon's ground, where it would otherwise fade into the level.
void Rhino(CArtCanvas& c, const SFigure& f)
{
    const float swing = 5.0f * Stride(f);
    const SArtColour dark = Art_Shade(f.colour, -0.4f);
    const SArtColour edge = Art_Shade(f.colour, -0.7f);
    for (float x : {18.0f, 30.0f, 46.0f, 56.0f}) c.Line(x, 38, x + (x < 40 ? swing : -swing), 54, 6, dark);
    c.FillEllipse(36, 30, 28, 17, edge);
    c.FillEllipse(64, 28, 13, 11, edge);
    c.FillEllipse(36, 30, 26, 15, f.colour);
    c.FillEllipse(64, 28, 11, 9, f.colour);
    c.FillPolygon({{70, 20}, {79, 4}, {76, 23}}, Art_Rgb(0xF0E8D0));
    c.FillEllipse(66, 24, 2, 2, kInk);
    c.FillPolygon({{56, 16}, {58, 8}, {61, 17}}, dark);
}

void Turtle(CArtCanvas& c, const SFigure& f)
{
    const float step = f.frame % 2 == 0 ? 3.0f : -3.0f;
    const SArtColour skin = Art_Rgb(0x90C060);
    for (float x : {16.0f, 44.0f}) c.FillEllipse(x + step, 34, 5, 5, skin);
    c.FillEllipse(56, 22, 7, 6, skin);
    c.FillEllipse(30, 22, 24, 15, f.colour);
    c.OutlineEllipse(30, 22, 24, 15, 2, Art_Shade(f.colour, -0.5f));
}

void Chicken(CArtCanvas& c, const SFigure& f)
{
    const float step = f.frame % 2 == 0 ? 3.0f : -3.0f;
    c.Line(17, 30, 17 + step, 39, 2, Art_Rgb(0xF0A020));
    c.Line(23, 30, 23 - step, 39, 2, Art_Rgb(0xF0A020));
    c.FillEllipse(20, 21, 14, 11, f.colour);
    c.FillEllipse(30, 10, 7, 7, f.colour);
    c.FillPolygon({{28, 2}, {31, 0}, {34, 4}}, Art_Rgb(0xE02020));
    c.FillPolygon({{36, 9}, {40, 11}, {36, 13}}, Art_Rgb(0xF0A020));
    c.FillEllipse(31, 9, 1.5f, 1.5f, kInk);
}

void Bees(CArtCanvas& c, const SFigure& f)
{
    const float wing = f.frame % 2 == 0 ? 5.0f : 2.0f;
    for (int32_t i = 0; i < 3; ++i) {
        const float x = 11.0f + 21.0f * float(i), y = i == 1 ? 12.0f : 20.0f;
        c.FillEllipse(x - 2, y - 6, 4, wing, Art_Rgb(0xE0F0FF, 200));
        c.FillEllipse(x + 3, y - 6, 4, wing, Art_Rgb(0xE0F0FF, 200));
        c.FillEllipse(x, y, 8, 5, f.colour);
        c.FillRect(x - 3, y - 5, 2, 10, kInk);
        c.FillRect(x + 2, y - 5, 2, 10, kInk);
    }
}

void Monkey(CArtCanvas& c, const SFigure& f)
{
    const float tail = f.frame % 2 == 0 ? -6.0f : 6.0f;
    c.Line(38, 36, 46, 30 + tail, 3, Art_Shade(f.colour, -0.3f));
    c.FillEllipse(8, 18, 6, 6, f.colour);
    c.FillEllipse(40, 18, 6, 6, f.colour);
    c.FillEllipse(24, 24, 17, 19, f.colour);
    c.FillEllipse(24, 30, 10, 9, Art_Rgb(0xE0B080));
    c.FillEllipse(19, 18, 2, 2, kInk);
    c.FillEllipse(29, 18, 2, 2, kInk);
}

// -------------------------------------------------- bosses, ships, things

// A face: the eyes look left then right, the mouth opens and shuts.
void Boss(CArtCanvas& c, const SFigure& f)
{
    const float w = float(f.w), h = float(f.h);
    const float look = f.frame % 2 == 0 ? -0.04f : 0.04f;
    c.FillEllipse(w * 0.5f, h * 0.5f, w * 0.48f, h * 0.48f, f.colour);
    c.OutlineEllipse(w * 0.5f, h * 0.5f, w * 0.48f, h * 0.48f, 3, Art_Shade(f.colour, -0.5f));
    for (float ex : {0.33f, 0.67f}) {
        c.FillEllipse(w * ex, h * 0.27f, w * 0.1f, h * 0.08f, kWhite);
        c.FillEllipse(w * (ex + look), h * 0.27f, w * 0.04f, h * 0.05f, kInk);
    }
    const float mouth = f.frame % 2 == 0 ? 0.05f : 0.1f;
    c.FillRect(w * 0.3f, h * 0.74f, w * 0.4f, h * mouth, kInk);
}

// Nose to the left; frame 1 has a longer engine flame and dark windows.
void Ship(CArtCanvas& c, const SFigure& f)
{
    const float w = float(f.w), h = float(f.h);
    const float tail = w - 10.0f;
    const float flame = f.frame % 2 == 0 ? 5.0f : 10.0f;
    c.FillPolygon({{tail, h * 0.4f}, {tail + flame, h * 0.5f}, {tail, h * 0.6f}}, Art_Rgb(0xFF9020));
    c.FillPolygon({{0, h * 0.5f}, {w * 0.3f, h * 0.18f}, {tail, h * 0.25f}, {tail, h * 0.75f}, {w * 0.3f, h * 0.82f}},
                  f.colour);
    c.FillPolygon({{w * 0.45f, h * 0.25f}, {w * 0.7f, 0}, {w * 0.8f, h * 0.25f}}, Art_Shade(f.colour, -0.4f));
    c.FillPolygon({{w * 0.45f, h * 0.75f}, {w * 0.7f, h}, {w * 0.8f, h * 0.75f}}, Art_Shade(f.colour, -0.4f));
    c.FillEllipse(w * 0.22f, h * 0.42f, w * 0.07f, h * 0.1f, Art_Rgb(0xA0E0FF));
    const SArtColour lights = f.frame % 2 == 0 ? Art_Rgb(0xFFE060) : Art_Rgb(0x404040);
    for (float x = w * 0.4f; x < tail - 6.0f; x += 10.0f) c.FillRect(x, h * 0.64f, 4, 3, lights);
}

void Diamond(CArtCanvas& c, const SFigure& f)
{
    c.FillPolygon({{8, 0}, {16, 8}, {8, 16}, {0, 8}}, f.colour);
    c.FillPolygon({{8, 3}, {13, 8}, {8, 13}, {3, 8}}, Art_Shade(f.colour, 0.4f));
}

// A crate; frame k shows k cracks, so each hit is seen.
void Block(CArtCanvas& c, const SFigure& f)
{
    const SArtColour dark = Art_Shade(f.colour, -0.5f);
    c.FillRect(0, 0, 48, 48, f.colour);
    c.OutlineRect(0, 0, 48, 48, 4, dark);
    c.Line(4, 4, 44, 44, 4, Art_Shade(f.colour, -0.25f));
    c.Line(44, 4, 4, 44, 4, Art_Shade(f.colour, -0.25f));
    static const SArtPoint cracks[4][3] = {{{6, 10}, {14, 16}, {10, 24}},
                                          {{42, 8}, {34, 14}, {38, 22}},
                                          {{8, 40}, {16, 34}, {22, 42}},
                                          {{40, 40}, {32, 32}, {36, 26}}};
    for (int32_t k = 0; k < std::min(f.frame, 4); ++k) {
        c.Line(cracks[k][0].x, cracks[k][0].y, cracks[k][1].x, cracks[k][1].y, 2, kInk);
        c.Line(cracks[k][1].x, cracks[k][1].y, cracks[k][2].x, cracks[k][2].y, 2, kInk);
    }
}

// Bricks; frame 1 lights the mortar, so the wall shimmers.
void Wall(CArtCanvas& c, const SFigure& f)
{
    const SArtColour mortar = f.frame % 2 == 0 ? Art_Shade(f.colour, -0.5f) : Art_Shade(f.colour, 0.5f);
    c.FillRect(0, 0, 48, 96, mortar);
    for (int32_t row = 0; row < 8; ++row) {
        const float shift = row % 2 == 0 ? 0.0f : -12.0f;
        for (float x = shift; x < 48.0f; x += 24.0f)
            c.FillRect(x + 1, float(row * 12) + 1, 22, 10, row % 3 == 0 ? Art_Shade(f.colour, 0.15f) : f.colour);
    }
}

// ---------------------------------------------------------------- table

// kStanding and kRightMiddle: the right edge's middle. Ships and big ships
// are created on the room's right edge and never move, so they show whole
// only with their origin there; their shots then start inside the body.
enum EOrigin { kCentred, kCorner, kStanding, kRightMiddle };

struct SSpriteRow {
    const char* name;
    int32_t w, h, frames;
    EOrigin origin;
    FDraw draw;
    uint32_t colour;
    const char* label;  // font 0 over the middle; empty: none
};

// Colours of the level themes: castle (room 6), robot town (7), island
// (8), moon (9), city (10).
constexpr uint32_t kCastle = 0x9050B0, kTown = 0x4A88C0, kIsland = 0x48A848, kMoon = 0xA8A8B8, kCity = 0xD87830;

constexpr SSpriteRow kSprites[] = {
    {"spr_pause", 32, 32, 1, kCorner, PauseIcon, 0xFFFFFF, ""},
    {"spr_rage_burst", 48, 48, 1, kCentred, Burst, 0xE04010, ""},
    {"spr_rage_bomb", 24, 40, 1, kCentred, RageBomb, 0xB01818, "R"},
    {"spr_player", 48, 48, 4, kCentred, Player, 0x30B040, "P"},
    {"spr_blast", 24, 12, 2, kCentred, Arrow, 0x40E0FF, ""},
    {"spr_pickup_missile", 32, 32, 1, kCentred, Pickup, 0xD03030, "M"},
    {"spr_pickup_scatter", 32, 32, 1, kCentred, Pickup, 0x3060E0, "S"},
    {"spr_pickup_rapid", 32, 32, 1, kCentred, Pickup, 0xE0A010, "RF"},
    {"spr_blast_trail", 24, 12, 2, kCentred, Trail, 0x40E0FF, ""},
    {"spr_bomb", 48, 48, 8, kCentred, RocketBlast, 0xB0B0B8, ""},
    {"spr_rhino", 80, 56, 4, kCentred, Rhino, 0x8A8A9A, "RHINO"},
    {"spr_skunk_shot", 24, 16, 1, kCentred, Orb, 0x6A2A8A, ""},
    {"spr_throwing_star", 16, 16, 1, kCentred, ThrowingStar, 0xC8C8D8, ""},
    {"spr_bullet_city", 16, 8, 1, kCentred, Bullet, 0xF0D020, ""},
    {"spr_bullet_island", 16, 8, 1, kCentred, Bullet, 0xF08020, ""},
    {"spr_mask_shot", 24, 24, 1, kCentred, Orb, 0xA030E0, ""},
    {"spr_boss_shot", 24, 24, 1, kCentred, Orb, 0xE02828, ""},
    {"spr_skunk_shot_city", 24, 16, 1, kCentred, Orb, 0x30C070, ""},
    {"spr_vorle", 64, 64, 2, kCentred, Boss, 0x6070E0, "VORLE"},
    {"spr_mask", 96, 96, 2, kCentred, Boss, 0xC8A040, "MASK"},
    {"spr_boss2", 96, 96, 2, kCentred, Boss, 0xC03060, "BOSS 2"},
    {"spr_boss", 64, 64, 2, kCentred, Boss, 0xD05020, "BOSS"},
    {"spr_exabolt", 96, 96, 2, kCentred, Boss, 0x30B0C0, "EXABOLT"},
    {"spr_moving_ship_castle", 96, 64, 2, kCentred, Ship, kCastle, "MOVER 6"},
    {"spr_moving_ship_town", 96, 64, 2, kCentred, Ship, kTown, "MOVER 7"},
    {"spr_skunk_ship", 64, 64, 2, kStanding, Ship, 0x505058, "SKUNK"},
    {"spr_moving_ship", 96, 64, 2, kCentred, Ship, kMoon, "MOVER"},
    {"spr_moving_ship_city", 96, 64, 2, kCentred, Ship, kCity, "MOVER 10"},
    {"spr_big_ship_castle", 128, 96, 2, kStanding, Ship, kCastle, "BIG 6"},
    {"spr_big_ship_town", 140, 96, 2, kStanding, Ship, kTown, "BIG 7"},
    {"spr_big_ship", 128, 96, 2, kStanding, Ship, kMoon, "BIG"},
    {"spr_big_ship_city", 200, 96, 2, kStanding, Ship, kCity, "BIG 10"},
    {"spr_ship_town", 180, 64, 2, kStanding, Ship, kTown, "SHIP 7"},
    {"spr_ship_island", 140, 64, 2, kStanding, Ship, kIsland, "SHIP 8"},
    {"spr_ship_castle", 96, 64, 2, kStanding, Ship, kCastle, "SHIP 6"},
    {"spr_ship", 96, 64, 2, kStanding, Ship, kMoon, "SHIP"},
    {"spr_ship_city", 120, 64, 2, kStanding, Ship, kCity, "SHIP 10"},
    {"spr_trophy", 16, 16, 2, kCorner, Trophy, 0xFFD020, ""},
    {"spr_direct_attack", 16, 16, 1, kCentred, Diamond, 0xE03030, ""},
    {"spr_volume", 76, 30, 3, kCentred, Volume, 0x3C288C, ""},
    {"spr_button", 76, 30, 2, kCentred, Button, 0x3C288C, ""},
    {"spr_granny_town", 40, 64, 2, kCentred, Granny, kTown, "GRAN"},
    {"spr_jogger_town", 40, 64, 2, kCentred, Jogger, kTown, "JOG"},
    {"spr_jogger_island", 40, 64, 2, kCentred, Jogger, kIsland, "JOG"},
    {"spr_granny_island", 40, 64, 2, kCentred, Granny, kIsland, "GRAN"},
    {"spr_attack", 24, 12, 1, kCentred, Arrow, 0xE03030, ""},
    {"spr_block", 48, 48, 5, kCentred, Block, kCity, "B10"},
    {"spr_jogger", 40, 64, 2, kCentred, Jogger, kCity, "JOG"},
    {"spr_granny_moon", 40, 64, 2, kCentred, Granny, kMoon, "GRAN"},
    {"spr_jogger_moon", 40, 64, 2, kCentred, Jogger, kMoon, "JOG"},
    {"spr_jogger_castle", 40, 64, 2, kCentred, Jogger, kCastle, "JOG"},
    {"spr_granny_castle", 40, 64, 2, kCentred, Granny, kCastle, "GRAN"},
    {"spr_rain_drop", 4, 16, 1, kCentred, Drop, 0xA0C8FF, ""},
    {"spr_rain_splash", 16, 8, 4, kCentred, Splash, 0xA0C8FF, ""},
    {"spr_wall", 48, 96, 2, kCentred, Wall, kCity, "WALL"},
    {"spr_block_island", 48, 48, 5, kCentred, Block, kIsland, "B8"},
    {"spr_block_town", 48, 48, 5, kCentred, Block, kTown, "B7"},
    {"spr_block_moon", 48, 48, 5, kCentred, Block, kMoon, "B9"},
    {"spr_block_castle", 48, 48, 5, kCentred, Block, kCastle, "B6"},
    {"spr_granny", 40, 64, 2, kCentred, Granny, kCity, "GRAN"},
    {"spr_wall_moon", 48, 96, 2, kCentred, Wall, kMoon, "WALL"},
    {"spr_wall_town", 48, 96, 2, kCentred, Wall, kTown, "WALL"},
    {"spr_wall_castle", 48, 96, 2, kCentred, Wall, kCastle, "WALL"},
    {"spr_hit", 32, 32, 6, kCentred, Sparkle, 0xFFE040, ""},
    {"spr_cursor", 20, 20, 1, kRightMiddle, Cursor, 0xFFD020, ""},
    {"spr_zone", 32, 32, 1, kCorner, Zone, 0xE02060, "Z"},
    {"spr_gph_block", 48, 48, 2, kCentred, Block, 0xD0A020, "B"},
    {"spr_gph_turtle", 64, 40, 2, kCentred, Turtle, 0x307840, "TURTLE"},
    {"spr_gph_chicken", 40, 40, 2, kCentred, Chicken, 0xF8F8F0, ""},
    {"spr_gph_bees", 64, 32, 2, kCentred, Bees, 0xF0C818, ""},
    {"spr_gph_monkey", 48, 48, 2, kCentred, Monkey, 0x8A5A30, "MONK"},
};
static_assert(std::size(kSprites) == 71, "sprites 0-70");

// White letters edged in dark ink, so they read on any body colour.
void Label(CArtCanvas& c, const SArtGlyphSet& glyphs, const char* text)
{
    const float x = float(c.Width()) * 0.5f;
    const float y = std::round(float(c.Height() - glyphs.lineHeight) * 0.5f);
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) c.Text(glyphs, x + float(dx), y + float(dy), text, kInk);
    c.Text(glyphs, x, y, text, kWhite);
}

} // namespace

std::vector<SArtSprite> ArtSprites_Draw(const SArtFonts& fonts)
{
    std::vector<SArtSprite> sprites;
    for (const SSpriteRow& row : kSprites) {
        SArtSprite sprite;
        sprite.name = row.name;
        sprite.width = row.w;
        sprite.height = row.h;
        if (row.origin != kCorner) {
            sprite.xorigin = row.origin == kCentred ? row.w / 2 : row.w;
            sprite.yorigin = row.h / 2;
        }
        for (int32_t frame = 0; frame < row.frames; ++frame) {
            CArtCanvas canvas(row.w, row.h);
            row.draw(canvas, {row.w, row.h, frame, row.frames, Art_Rgb(row.colour)});
            if (row.label[0] != '\0') Label(canvas, fonts.sets[0], row.label);
            sprite.frames.push_back(std::move(canvas));
        }
        sprites.push_back(std::move(sprite));
    }
    return sprites;
}
