// The 2D primitives on screen: each case is drawn through the back ends on
// a 64 x 64 window with a pixel-exact view, read back, and compared with a
// picture numpy computes from the vertices each primitive is defined to
// make (primitives_oracle.py). With PRIMITIVES_PNG_DIR set, the oracle
// also writes each case's picture (read back, expected, differences) there
// and the verdicts are printed.
#include "Graphics_API/Graphics_Primitives.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "support/ConsoleGuard.h"
#include "support/EngineReset.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// The picture header in the test spells out 64 and the background 16, 24, 32 as literal text, so a
// change to either constant has to be made there too. The case coordinates are also laid out for
// this size.
constexpr int32_t kSize = 64;
constexpr uint8_t kBackground[3] = {16, 24, 32};

// One call of a back end, as the oracle reads it too: the op's name and
// its numeric arguments (colours as 24-bit values, flags as 0 or 1).
struct SOp {
    std::string name;
    std::vector<double> args;
};

// Ops run in list order onto one picture, and settings such as colour and precision hold for the
// ops after them, so reordering a list changes the expected image.
struct SCase {
    std::string name;
    std::vector<SOp> ops;
};

// The step through int64_t keeps colour words above the int32 range whole and gives negative
// values a defined wrap: 4278190335.0 becomes 0xFF0000FF.
uint32_t U(double v) { return uint32_t(int64_t(v)); }
float F(double v) { return float(v); }
bool B(double v) { return v != 0.0; }

// The game's own primitive of an op "user": kind, then x, y, colour word
// per vertex, drawn with the colour-and-alpha vertex form.
void DrawUser(const std::vector<double>& a)
{
    Graphics_PrimitiveBegin(int32_t(a[0]), -1);
    // Vertices start at index 1, after the kind, and take three values each. Testing i + 2 keeps
    // the reads inside the vector and drops an incomplete last vertex. The top byte of the colour
    // word becomes alpha from 0 to 1, the low 24 bits the colour.
    for (size_t i = 1; i + 2 < a.size(); i += 3)
        Graphics_DrawVertexColour(U(a[i + 2]) & 0xFFFFFF, F(a[i]), F(a[i + 1]), float(U(a[i + 2]) >> 24) / 255.0f);
    Graphics_PrimitiveEnd();
}

// Chooses the call by the op's name and passes its arguments by position, unchecked, so an op must
// carry as many values as its branch reads. The triangle form with more than seven values is
// tested before the plain one, which would otherwise take it and ignore its three colours. An
// unknown name fails the test but lets the remaining ops run.
void RunOp(const SOp& op)
{
    const std::vector<double>& a = op.args;
    const std::string& n = op.name;
    // Colour words hold blue in bits 16 to 23 and red in the lowest byte. An opaque kOrange,
    // 0xFF2080F0, is passed as 0x20, 0x80, 0xF0 and alpha 1.0.
    if (n == "colour") Graphics_SetDrawColourAlpha(int32_t(U(a[0]) >> 16 & 0xFF), int32_t(U(a[0]) >> 8 & 0xFF),
                                                   int32_t(U(a[0]) & 0xFF), float(U(a[0]) >> 24) / 255.0f);
    else if (n == "precision") Graphics_SetCirclePrecision(int32_t(a[0]));
    else if (n == "point") Graphics_DrawPoint(F(a[0]), F(a[1]));
    else if (n == "line") Graphics_DrawLine(F(a[0]), F(a[1]), F(a[2]), F(a[3]));
    else if (n == "line_colour") Graphics_DrawLineColour(U(a[0]), U(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]));
    else if (n == "line_width") Graphics_DrawLineWidth(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]));
    else if (n == "arrow") Graphics_DrawArrow(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]));
    else if (n == "triangle" && a.size() > 7)
        Graphics_DrawTriangleColour(U(a[7]), U(a[8]), U(a[9]), B(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]),
                                    F(a[6]));
    else if (n == "triangle") Graphics_DrawTriangle(B(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]), F(a[6]));
    else if (n == "rectangle") Graphics_DrawRectangle(B(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]));
    else if (n == "rectangle_colour")
        Graphics_DrawRectangleColour(U(a[0]), U(a[1]), U(a[2]), U(a[3]), B(a[4]), F(a[5]), F(a[6]), F(a[7]), F(a[8]));
    else if (n == "ellipse") Graphics_DrawEllipse(B(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]));
    else if (n == "ellipse_colour")
        Graphics_DrawEllipseColour(U(a[0]), U(a[1]), B(a[2]), F(a[3]), F(a[4]), F(a[5]), F(a[6]));
    else if (n == "circle") Graphics_DrawCircle(B(a[0]), F(a[1]), F(a[2]), F(a[3]));
    else if (n == "roundrect") Graphics_DrawRoundRect(B(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]), F(a[6]));
    else if (n == "roundrect_colour")
        Graphics_DrawRoundRectColour(U(a[0]), U(a[1]), B(a[2]), F(a[3]), F(a[4]), F(a[5]), F(a[6]), F(a[7]),
                                     F(a[8]));
    else if (n == "button") Graphics_DrawButton(B(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]));
    else if (n == "healthbar")
        Graphics_DrawHealthBar(U(a[0]), U(a[1]), U(a[2]), U(a[3]), int32_t(a[4]), B(a[5]), F(a[6]), F(a[7]), F(a[8]),
                               F(a[9]), F(a[10]), B(a[11]));
    else if (n == "user") DrawUser(a);
    else if (n == "clear") Graphics_DrawClear(U(a[0]));
    else ADD_FAILURE() << "unknown op " << n;
}

// Whole values are written as plain integers because nine significant digits would round an opaque
// colour word: 4278190335 has ten. Fractions such as 60.3 take the %.9g form.
std::string Number(double v)
{
    char text[32];
    if (v == double(int64_t(v))) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    else std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Writes an op as a JSON array, for example ["line",5,5,40,5]. Names go in without escaping, so
// they must hold no quotes or backslashes.
std::string Json(const SOp& op)
{
    std::string out = "[\"" + op.name + "\"";
    // A user primitive nests its vertices, as in
    // ["user",1,[[3.5,3.5,4278190335],[60.5,3.5,4278255360]]]. The loop steps as DrawUser does, so
    // the oracle gets the same vertices that are drawn.
    if (op.name == "user") {
        out += "," + Number(op.args[0]) + ",[";
        for (size_t i = 1; i + 2 < op.args.size(); i += 3)
            out += std::string(i > 1 ? "," : "") + "[" + Number(op.args[i]) + "," + Number(op.args[i + 1]) + "," +
                   Number(op.args[i + 2]) + "]";
        return out + "]]";
    }
    for (double v : op.args) out += "," + Number(v);
    return out + "]";
}

// Colour words are built by addition, which works like a bitwise OR as long as the colour stays
// within 24 bits; a larger one would carry into the alpha byte. A double holds these sums exactly.
constexpr double kOpaque = 4278190080.0;   // alpha 255 in a colour word
constexpr double kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF, kWhite = 0xFFFFFF;
constexpr double kOrange = 0x2080F0;

SOp Colour(double rgb) { return {"colour", {kOpaque + rgb}}; }

// A user primitive of `kind` through the given points, each in its colour.
SOp User(int kind, std::vector<std::vector<double>> points)
{
    SOp op{"user", {double(kind)}};
    // Each point must hold x, y and colour, in that order; the alpha is added here.
    for (const std::vector<double>& p : points) op.args.insert(op.args.end(), {p[0], p[1], kOpaque + p[2]});
    return op;
}

// 1,100 points, one a pixel in reading order: only the first 1,001 stay.
SOp UserCap()
{
    std::vector<std::vector<double>> points;
    // The half puts a point at its pixel's centre. Point 1000, the last one kept, lies at (40.5,
    // 15.5), so the expected picture ends at column 40 of row 15, and points 1001 to 1099 must
    // leave no mark.
    for (int i = 0; i < 1100; ++i) points.push_back({double(i % kSize) + 0.5, double(i / kSize) + 0.5, kYellow});
    return User(1, points);
}

std::vector<SCase> Cases()
{
    // Degenerate input sits beside the ordinary shapes: a wide line and an arrow of zero length,
    // rectangles with swapped corners or no area, and a line list with a single vertex. In "clear"
    // the rectangle comes first, so the picture shows whether the clear covers it.
    std::vector<SCase> cases = {
        {"points", {Colour(kOrange), {"point", {10, 10}}, {"point", {63, 63}}, {"point", {0, 0}}, {"point", {30.6, 40.2}}}},
        {"lines",
         {Colour(kWhite), {"line", {5, 5, 40, 5}}, {"line", {8, 10, 8, 50}}, {"line", {10, 10, 50, 40}},
          {"line", {60, 60, 20, 12}}, {"line_colour", {kRed, kBlue, 2, 58, 62, 58}}}},
        {"wide_lines",
         {Colour(kGreen), {"line_width", {10, 10, 50, 30, 6}}, {"line_width", {30, 60, 30, 40, 3}},
          {"line_width", {5, 5, 5, 5, 8}}}},
        {"arrows", {Colour(kYellow), {"arrow", {10, 50, 50, 10, 12}}, {"arrow", {5, 60, 25, 60, 40}},
                    {"arrow", {40, 40, 40, 40, 5}}}},
        {"triangles",
         {Colour(kOrange), {"triangle", {0, 5, 5, 40, 10, 12, 30}}, {"triangle", {1, 30, 35, 60, 40, 40, 60}},
          {"triangle", {0, 40, 2, 62, 2, 50, 25, kRed, kGreen, kBlue}}}},
        {"rectangles",
         {Colour(kWhite), {"rectangle", {0, 10, 10, 20, 20}}, {"rectangle", {1, 50, 20, 30, 10}},
          {"rectangle", {0, 40, 40, 40, 40}}, {"rectangle", {1, 5, 30, 25, 55}}}},
        {"rectangle_colour",
         {{"rectangle_colour", {kRed, kGreen, kBlue, kWhite, 0, 4, 4, 40, 30}},
          {"rectangle_colour", {kYellow, kYellow, kRed, kRed, 1, 10, 40, 50.5, 60}}}},
        {"round_rects",
         {Colour(kGreen), {"roundrect", {0, 4, 4, 40, 30, 12, 8}}, {"roundrect", {1, 45.3, 5.3, 60.3, 60.3, 6, 20}},
          {"roundrect_colour", {kRed, kBlue, 0, 4, 36, 40, 60, 40, 40}}}},
        {"buttons", {Colour(kBlue), {"button", {1, 4, 4, 40, 24}}, {"button", {0, 10, 30, 60, 60}}}},
        {"user_lists",
         {User(1, {{3.5, 3.5, kRed}, {60.5, 3.5, kGreen}}),
          User(2, {{5, 10.3, kRed}, {50, 10.3, kRed}, {10.3, 15, kGreen}, {10.3, 45, kGreen}}),
          User(2, {{30, 30, kWhite}}), User(3, {{20.2, 20.2, kBlue}, {40.2, 20.2, kBlue}, {40.2, 40.2, kYellow}, {25.7, 50.3, kRed}})}},
        {"user_triangles",
         {User(4, {{2, 50, kRed}, {20, 50, kRed}, {2, 62, kRed}, {5, 5, kGreen}}),
          User(5, {{30, 5, kBlue}, {30, 25, kGreen}, {45, 5, kBlue}, {45, 25, kGreen}, {60, 5, kRed}}),
          User(6, {{40, 45, kWhite}, {25, 35, kYellow}, {55, 35, kYellow}, {60, 60, kRed}, {25, 60, kRed}})}},
        {"user_cap", {UserCap()}},
        {"clear", {{"rectangle", {0, 1, 1, 5, 5}}, {"clear", {kOpaque + kOrange}}, {"point", {3, 3}}}},
    };
    for (int precision : {4, 24, 64}) {
        // The precision op leads the list because it has to be set before the circles and ellipses
        // are drawn. The precision is also part of the case name, as in circles_24.
        cases.push_back({"circles_" + std::to_string(precision),
                         {{"precision", {double(precision)}}, Colour(kOrange), {"circle", {0, 20, 20, 15}},
                          {"circle", {1, 48, 16, 12}}, {"ellipse", {0, 34, 36, 62, 50}},
                          {"ellipse_colour", {kRed, kBlue, 0, 2, 38, 30, 62}}, {"ellipse", {1, 40, 54, 60, 62}}}});
    }
    // Amounts 0, 50, 100 and a part, every direction, with and without back
    // and border.
    const double bars[][5] = {{0, 0, 1, 1, 4}, {50, 0, 1, 1, 10}, {100, 0, 1, 1, 16}, {30, 1, 1, 0, 22},
                              {75, 2, 0, 1, 28}, {62.5, 3, 1, 1, 34}, {50, 5, 1, 1, 40}};
    SCase health{"health_bars", {}};
    // A bar's row holds amount, direction, the two flags and the top edge. Tops are 6 apart and
    // bars 4 high, so neighbours do not overlap.
    for (const double* b : bars) {
        // Directions 2 and 3 get a bar 8 wide, from x 4 to 12, while the others run to x 60.
        const bool vertical = b[1] == 2 || b[1] == 3;
        const double y = b[4];
        health.ops.push_back({"healthbar",
                              {0x404040, kRed, kYellow, kGreen, b[1], b[2], 4, y, vertical ? 12.0 : 60.0, y + 4, b[0], b[3]}});
    }
    // The bars above are only 4 high, so directions 2 and 3 are drawn again 16 high, side by side
    // below the last row, which ends at y 44.
    health.ops.push_back({"healthbar", {0x404040, kRed, kYellow, kGreen, 2, 1, 40, 46, 50, 62, 50, 1}});
    health.ops.push_back({"healthbar", {0x404040, kRed, kYellow, kGreen, 3, 1, 52, 46, 62, 62, 100, 1}});
    cases.push_back(health);
    return cases;
}

class PrimitivesGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        DebugConsole = &m_log;
        Test_StartDrawing();
        Graphics_SetRenderSize(kSize, kSize);
        Graphics_SetViewport(0, 0, kSize, kSize);
        // The view covers 64 x 64 units on a viewport of 64 x 64 pixels without rotation, so one
        // unit is one pixel and the oracle can work in pixel coordinates.
        Graphics_SetViewArea(0, 0, kSize, kSize, 0);
        Batch_Flush();
    }
    void TearDown() override
    {
        Batch_Reset();
        Textures_Reset();
        Test_ResetEngine();
    }

    // Returns the picture as 64 x 64 x 4 = 16384 RGBA bytes, bottom row first, as OpenGL reads it.
    std::vector<uint8_t> Draw(const SCase& c)
    {
        Graphics_ResetDrawSettings();
        // The clear colour is OpenGL state that outlasts a case, so it is set for each picture.
        // Clearing depth as well keeps one case's depth values from affecting the next.
        glClearColor(kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const SOp& op : c.ops) RunOp(op);
        // Primitives still waiting in the batch would be missing from the pixels, so the flush has
        // to come before the read.
        Batch_Flush();
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Members are built in this order and destroyed in reverse, so the context exists before the
    // other two and outlives them.
    CTestGLContext m_gl{kSize, kSize};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

TEST_F(PrimitivesGLTest, PicturesEqualTheOracle)
{
    const std::vector<SCase> cases = Cases();
    std::string header = "{\"size\":64,\"background\":[16,24,32],";
    // The directory goes into the JSON as it stands, so it must hold no quotes or backslashes.
    if (const char* dir = std::getenv("PRIMITIVES_PNG_DIR")) header += "\"png_dir\":\"" + std::string(dir) + "\",";
    header += "\"cases\":[";
    std::string images;
    for (size_t i = 0; i < cases.size(); ++i) {
        header += std::string(i > 0 ? "," : "") + "{\"name\":\"" + cases[i].name + "\",\"ops\":[";
        for (size_t j = 0; j < cases[i].ops.size(); ++j) header += (j > 0 ? "," : "") + Json(cases[i].ops[j]);
        header += "]}";
        // Drawing in the same loop that writes the header keeps both in one order: the pixels of
        // case i start at byte i x 16384 of the images.
        const std::vector<uint8_t> pixels = Draw(cases[i]);
        images.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    }
    // The header holds no other line break, so this one marks where the text ends and the raw
    // pixels begin.
    header += "]}\n";
    const std::string script = ReadWholeFile(std::string(TEST_SOURCE_DIR) + "/Graphics_API/primitives_oracle.py");
    ASSERT_FALSE(script.empty());
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, header + images, &out)) << out;
    size_t lines = 0;
    // The loop advances at its end. A last line without a line break gives npos, and start then
    // goes to the end of the text; npos + 1 would wrap to 0 and begin again.
    for (size_t start = 0; start < out.size();) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. A failed case is reported and the remaining lines are still checked.
        EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
        if (std::getenv("PRIMITIVES_PNG_DIR")) std::printf("%s\n", line.c_str());
        ++lines;
        start = end == std::string::npos ? out.size() : end + 1;
    }
    // Without this count an oracle that printed nothing, or stopped early, would pass, since the
    // loop checks only the lines it finds.
    EXPECT_EQ(lines, cases.size()) << out;
}

}  // namespace
