#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Support/Colour.h"
#include "support/Oracle.h"

namespace {

// Runs the float32 model in the given mode over three-byte records and
// answers one number per record.
std::vector<uint32_t> RunModel(char mode, const std::vector<uint8_t>& records)
{
    std::string script = ReadWholeFile(TEST_SOURCE_DIR "/Support/oracles/colour_hsv.py");
    std::string input(1, mode);
    input.append(records.begin(), records.end());
    std::string out;
    EXPECT_FALSE(script.empty());
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    std::vector<uint32_t> numbers;
    const char* p = out.c_str();
    for (char* end = nullptr;; p = end) {
        unsigned long n = std::strtoul(p, &end, 10);
        if (end == p) break;
        numbers.push_back(uint32_t(n));
    }
    return numbers;
}

// Channel values every `step` from 0, ending on 255, plus the ends' neighbours.
std::vector<int> Levels(int step)
{
    std::vector<int> levels;
    for (int x = 0; x < 255; x += step) levels.push_back(x);
    for (int x : {1, 2, 253, 254, 255}) levels.push_back(x);
    return levels;
}

} // namespace

TEST(Colour, ToHSVEdgeCases)
{
    struct Case {
        uint32_t colour;
        uint32_t h, s, v;
    };
    const Case cases[] = {
        {0x0000FF, 0, 255, 255},     // red
        {0xFF0000, 170, 255, 255},   // blue: 240 degrees
        {0x00FF00, 85, 255, 255},    // green: 120 degrees
        {0xFF00FF, 213, 255, 255},   // magenta: hue -60 wraps to 300
        {0x808080, 0, 0, 128},       // grey
        {0xFFFFFF, 0, 0, 255},       // white
        {0x000000, 0, 0, 0},         // black: no division by a zero max
        {0xAB0000FF, 0, 255, 255},   // the top byte is not colour
        {0x0000FE, 0, 255, 254},
        {0x7F7FFF, 0, 128, 255},     // half saturation
    };
    for (const Case& c : cases) {
        uint32_t hsv = Colour_ToHSV(c.colour);
        EXPECT_EQ(hsv & 0xFF, c.h) << std::hex << c.colour;
        EXPECT_EQ((hsv >> 8) & 0xFF, c.s) << std::hex << c.colour;
        EXPECT_EQ((hsv >> 16) & 0xFF, c.v) << std::hex << c.colour;
        EXPECT_EQ(hsv >> 24, 0u);
    }
}

TEST(Colour, HSVToColourEdgeCases)
{
    struct Case {
        uint8_t h, s, v;
        uint32_t colour;
    };
    const Case cases[] = {
        {0, 255, 255, 0x0000FF},    // red
        {255, 255, 255, 0x0000FF},  // a hue of 255 is a full turn: red again
        {85, 255, 255, 0x00FF00},   // green
        {170, 255, 255, 0xFF0000},  // blue
        {43, 255, 255, 0x00FFFC},   // just past yellow: red is q = 252
        {213, 255, 255, 0xFC00FF},  // just past magenta: blue is q = 252
        {100, 0, 128, 0x808080},    // no saturation: grey whatever the hue
        {0, 255, 0, 0x000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Colour_HSVToColour(c.h, c.s, c.v), c.colour) << int(c.h) << "," << int(c.s) << "," << int(c.v);
        uint32_t rgb = Colour_HSVToRGB(c.h, c.s, c.v);
        uint32_t swapped = (rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
        EXPECT_EQ(swapped, c.colour) << "red high in the RGB word";
    }
}

TEST(Colour, ToHSVMatchesTheFloatModel)
{
    std::vector<uint8_t> records;
    auto add = [&records](uint32_t r, uint32_t g, uint32_t b) {
        records.insert(records.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
    };
    std::vector<int> levels = Levels(5);
    for (int r : levels)
        for (int g : levels)
            for (int b : levels) add(r, g, b);
    std::mt19937 rng(20240611);
    for (int i = 0; i < 100000; i++) {
        uint32_t c = rng();
        add(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }

    std::vector<uint32_t> model = RunModel('H', records);
    ASSERT_EQ(model.size(), records.size() / 3);
    int mismatches = 0;
    for (size_t i = 0; i < model.size() && mismatches < 10; i++) {
        const uint8_t* p = &records[3 * i];
        uint32_t colour = p[0] | p[1] << 8 | p[2] << 16;
        uint32_t got = Colour_ToHSV(colour);
        if (got != model[i]) {
            mismatches++;
            ADD_FAILURE() << std::hex << "colour " << colour << ": " << got << ", model " << model[i];
        }
    }
}

TEST(Colour, HSVToColourMatchesTheFloatModel)
{
    std::vector<uint8_t> records;
    std::vector<int> levels = Levels(5);
    for (int h = 0; h < 256; h++)
        for (int s : levels)
            for (int v : levels) records.insert(records.end(), {uint8_t(h), uint8_t(s), uint8_t(v)});

    std::vector<uint32_t> model = RunModel('C', records);
    ASSERT_EQ(model.size(), records.size() / 3);
    int mismatches = 0;
    for (size_t i = 0; i < model.size() && mismatches < 10; i++) {
        const uint8_t* p = &records[3 * i];
        uint32_t got = Colour_HSVToColour(p[0], p[1], p[2]);
        if (got != model[i]) {
            mismatches++;
            ADD_FAILURE() << "hsv " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << std::hex
                          << ": " << got << ", model " << model[i];
        }
    }
}

// Full-strength hues survive the trip to a colour and back to within one
// step, and the primaries and greys, whose hues need no rounding, survive
// the trip the other way exactly.
TEST(Colour, RoundTripsAtFullStrength)
{
    for (int h = 0; h < 256; h++) {
        uint32_t hue = Colour_ToHSV(Colour_HSVToColour(uint8_t(h), 255, 255)) & 0xFF;
        int expected = h == 255 ? 0 : h;
        EXPECT_LE(std::abs(int(hue) - expected), 1) << "hue " << h;
    }
    for (uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x000000u, 0xFFFFFFu, 0x404040u}) {
        uint32_t hsv = Colour_ToHSV(colour);
        EXPECT_EQ(Colour_HSVToColour(uint8_t(hsv), uint8_t(hsv >> 8), uint8_t(hsv >> 16)), colour)
            << std::hex << colour;
    }
}

TEST(Colour, Packing)
{
    EXPECT_EQ(Colour_PackLowFirst(0x1AB, 0x2CD, 0x1EF), 0x1EFCDABu);
    EXPECT_EQ(Colour_PackLowFirst(-1, -1, 0), 0xFFFFu);
    EXPECT_EQ(Colour_PackLowFirst(0, 0, -1), 0xFFFF0000u);
    EXPECT_EQ(Colour_PackHighFirst(0x1AB, 0x2CD, 0x3EF), 0x1ABCDEFu);
    EXPECT_EQ(Colour_PackHighFirst(0, -1, -1), 0xFFFFu);
    const uint8_t triple[] = {0x12, 0x34, 0x56};
    EXPECT_EQ(Colour_FromByteTriple(triple), 0x123456u);
}

TEST(Colour, MergeRoundsHalvesToEven)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        uint32_t c1, c2;
        float amount;
        uint32_t merged;
    };
    const Case cases[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080},   // 127.5 rounds up to the even 128
        {0x000000, 0x050301, 0.5f, 0x020200},   // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2
        {0x000000, 0x0E0A06, 0.25f, 0x040202},  // 1.5 -> 2, 2.5 -> 2, 3.5 -> 4
        {0x112233, 0xAABBCC, 0.0f, 0x112233},
        {0x112233, 0xAABBCC, 1.0f, 0xAABBCC},
        {0xFF112233, 0xEEAABBCC, 1.0f, 0xAABBCC}, // top bytes are not colour
        {0x000000, 0x0000FF, 0.1f, 0x00001A},     // 25.5 in float -> 26
        {0x000000, 0x0000FF, 2.0f, 0x0000FE},     // 510 cut to a byte
        {0x000000, 0x000001, -1.0f, 0x0000FF},    // -1 cut to a byte
        {0x000000, 0x000001, 1e30f, 0x000000},    // beyond 32 bits: 0
        {0x000000, 0x000001, inf, 0x000000},
        {0x000000, 0x000001, nan, 0x000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Colour_Merge(c.c1, c.c2, c.amount), c.merged)
            << std::hex << c.c1 << " " << c.c2 << " at " << c.amount;
    }
}
