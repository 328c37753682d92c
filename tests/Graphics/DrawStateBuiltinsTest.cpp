// The draw-state, colour and primitive built-ins as game code calls them:
// through the built-in table by name. Their registration, the state they
// keep, their colour arithmetic, the vertices draw_path writes and the
// texture handles draw_primitive_begin_texture refuses. What they draw is
// in DrawStateReadBackTest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_DrawState.h"
#include "Function/Function_Graphic.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "support/BuiltinCall.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// The fixture gives each test the built-ins as a game sees them. The members below are constructed
// before SetUp runs and destroyed after TearDown, so registration and every built-in call of a
// test fall within the lifetime of both guards. The helpers fall into two groups: Real, Do and
// Call make calls by name, and NewErrors reads what those calls reported.
class DrawStateBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        InitGraphicFunctions();
    }
    void TearDown() override
    {
        // The batch and the paths are global. Several tests expect a vertex count of 0 without
        // resetting first, so vertices left over from an earlier test would fail them.
        Batch_Reset();
        Path_FreeAll();
    }

    // A result of the wrong kind is recorded as a failure but does not stop the test; the number
    // field is returned either way.
    static double Real(const char* name, std::initializer_list<double> args = {})
    {
        const ScriptValue result = Builtin_Call(name, Builtin_Reals(args));
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << name;
        return result.real;
    }
    // Drops the result, so it also serves for calls that are expected to be refused.
    static void Do(const char* name, std::initializer_list<double> args = {})
    {
        Builtin_Call(name, Builtin_Reals(args));
    }
    // The same for the argument lists of case tables.
    static ScriptValue Call(const char* name, const std::vector<double>& args)
    {
        // Case tables hold their arguments in vectors, from which no initializer_list can be made
        // at run time, so the values are converted one by one.
        std::vector<ScriptValue> values;
        for (double a : args) values.push_back(ScriptValue::FromReal(a));
        return Builtin_Call(name, values);
    }
    // Returns only the text logged since the previous call, by remembering how long the log was.
    // Calling it and ignoring the answer therefore discards earlier reports. The log must only
    // grow within a test, because substr throws when the start lies past the end.
    std::string NewErrors()
    {
        const std::string all = m_errors.Logged();
        const std::string fresh = all.substr(m_seen);
        m_seen = all.size();
        return fresh;
    }

    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
    size_t m_seen = 0;
};

// Mirrors one untextured vertex in the batch's storage: three floats and a colour word, 16 bytes
// without padding. The storage is read through a cast, so the order and size of the fields must
// match what the batch writes.
struct SLineVertex {
    float x, y, z;
    uint32_t colour;
};

// Nothing is copied; this views the batch's own storage. It makes sense only while the batch holds
// line vertices, and only indices below the current count may be read. Once a full piece has gone
// out, index 0 is the first vertex of the piece still waiting.
const SLineVertex* BatchLineVertices()
{
    return reinterpret_cast<const SLineVertex*>(Batch_GetStorage());
}

}  // namespace

TEST_F(DrawStateBuiltins, RegistersTheSeventyNineNamesInOrderAfterTheDisplayBlock)
{
    const struct {
        const char* name;
        int32_t count;
        // True when the entry must have the same function pointer as the one just before it, so
        // spellings of one built-in have to stand next to each other. The chain carries on:
        // make_color_rgb is compared with make_colour, which was itself compared with make_color.
        bool sharesWithPrevious;
    } expected[] = {
        {"draw_getpixel", 2, false}, {"draw_getpixel_ext", 2, false}, {"draw_set_color", 1, false},
        {"draw_set_colour", 1, true}, {"draw_set_alpha", 1, false}, {"draw_get_color", 0, false},
        {"draw_get_colour", 0, true}, {"draw_get_alpha", 0, false}, {"make_color", 3, false},
        {"make_colour", 3, true}, {"make_color_rgb", 3, true}, {"make_colour_rgb", 3, true},
        {"make_color_hsv", 3, false}, {"make_colour_hsv", 3, true}, {"color_get_red", 1, false},
        {"colour_get_red", 1, true}, {"color_get_green", 1, false}, {"colour_get_green", 1, true},
        {"color_get_blue", 1, false}, {"colour_get_blue", 1, true}, {"color_get_hue", 1, false},
        {"colour_get_hue", 1, true}, {"color_get_saturation", 1, false}, {"colour_get_saturation", 1, true},
        {"color_get_value", 1, false}, {"colour_get_value", 1, true}, {"merge_color", 3, false},
        {"merge_colour", 3, true}, {"draw_set_blend_mode", 1, false}, {"draw_set_blend_mode_ext", 2, false},
        {"draw_set_color_write_enable", 4, false}, {"draw_set_colour_write_enable", 4, true},
        {"draw_set_alpha_test", 1, false}, {"draw_set_alpha_test_ref_value", 1, false},
        {"draw_get_alpha_test", 0, false}, {"draw_get_alpha_test_ref_value", 0, false}, {"draw_clear", 1, false},
        {"draw_clear_alpha", 2, false}, {"draw_point", 2, false}, {"draw_line", 4, false},
        {"draw_line_width", 5, false}, {"draw_rectangle", 5, false}, {"draw_roundrect", 5, false},
        {"draw_roundrect_ext", 7, false}, {"draw_triangle", 7, false}, {"draw_circle", 4, false},
        {"draw_ellipse", 5, false}, {"draw_arrow", 5, false}, {"draw_button", 5, false},
        {"draw_healthbar", 11, false}, {"draw_path", 4, false}, {"draw_point_color", 3, false},
        {"draw_point_colour", 3, true}, {"draw_line_color", 6, false}, {"draw_line_colour", 6, true},
        {"draw_line_width_color", 7, false}, {"draw_line_width_colour", 7, true},
        {"draw_rectangle_color", 9, false}, {"draw_rectangle_colour", 9, true}, {"draw_roundrect_color", 7, false},
        {"draw_roundrect_colour", 7, true}, {"draw_roundrect_color_ext", 9, false},
        {"draw_roundrect_colour_ext", 9, true}, {"draw_triangle_color", 10, false},
        {"draw_triangle_colour", 10, true}, {"draw_circle_color", 6, false}, {"draw_circle_colour", 6, true},
        {"draw_ellipse_color", 7, false}, {"draw_ellipse_colour", 7, true}, {"draw_set_circle_precision", 1, false},
        {"draw_primitive_begin", 1, false}, {"draw_primitive_begin_texture", 2, false},
        {"draw_primitive_end", 0, false}, {"draw_vertex", 2, false}, {"draw_vertex_color", 4, false},
        {"draw_vertex_colour", 4, true}, {"draw_vertex_texture", 4, false},
        {"draw_vertex_texture_color", 6, false}, {"draw_vertex_texture_colour", 6, true},
    };
    // The loop below runs to a literal 79; this keeps it from reading past the array when a row is
    // added or removed.
    static_assert(std::size(expected) == 79);
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("draw_getpixel", &first));
    // At least, not exactly, since other built-ins may be registered after this block. It has to
    // be fatal because the loop indexes up to first + 78.
    ASSERT_GE(Code_Function_Table.count, first + 79);
    EXPECT_STREQ(Code_Function_Table.entries[first - 1].name, "draw_get_swf_aa_level") << "after the display block";
    for (int32_t i = 0; i < 79; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[first + i];
        EXPECT_STREQ(entry.name, expected[i].name) << i;
        EXPECT_EQ(entry.argumentCount, expected[i].count) << expected[i].name;
        // The entry before the first one belongs to the display block, so there is no sharing to
        // compare.
        if (i == 0) continue;
        // Compared both ways: a row marked false fails if it does share, so draw_getpixel_ext may
        // not be the same function as draw_getpixel.
        const bool shared = entry.function == Code_Function_Table.entries[first + i - 1].function;
        EXPECT_EQ(shared, expected[i].sharesWithPrevious) << expected[i].name;
    }
}

TEST_F(DrawStateBuiltins, DrawColourAlphaAndPrecisionKeepTheirRules)
{
    Do("draw_set_colour", {0x7F123456});
    EXPECT_EQ(Real("draw_get_colour"), double(0x123456)) << "masked to 24 bits";
    // Above 1 is cut to 1, and further down -3 is cut to 0.
    Do("draw_set_alpha", {1.5});
    EXPECT_EQ(Real("draw_get_alpha"), 1.0);
    Do("draw_set_alpha", {0.5});
    EXPECT_EQ(float(Real("draw_get_alpha")), 127.0f * 0.003921569f) << "trunc(127.5), in single precision";
    // One word holds both: alpha in the top byte, colour in the low 24 bits. 0.5 * 255 = 127.5 is
    // cut to 127, which is 0x7F, and setting either part must leave the other alone.
    EXPECT_EQ(Graphics_GetDrawColour(), 0x7F123456u) << "the colour kept its byte, the alpha its colour";
    Do("draw_set_color", {0x00FF00});
    EXPECT_EQ(Graphics_GetDrawColour(), 0x7F00FF00u);
    Do("draw_set_alpha", {-3});
    EXPECT_EQ(Real("draw_get_alpha"), 0.0);

    // This has to stand before the first draw_set_circle_precision, since it checks the starting
    // value.
    EXPECT_EQ(Graphics_GetCirclePrecision(), 24) << "until first set";
    // Pairs of the value given and the value kept: limited to 4 to 64 and rounded down to a
    // multiple of 4. So 30 gives 28, 7 gives 4 and 100 gives 64.
    const int32_t precisions[][2] = {{3, 4}, {30, 28}, {100, 64}, {-5, 4}, {64, 64}, {7, 4}};
    for (const auto& p : precisions) {
        Do("draw_set_circle_precision", {double(p[0])});
        EXPECT_EQ(Graphics_GetCirclePrecision(), p[1]) << p[0];
    }

    // The reference value is kept even without a device, unlike the on/off switch below it.
    Do("draw_set_alpha_test_ref_value", {140});
    EXPECT_EQ(Real("draw_get_alpha_test_ref_value"), 140.0);
    Do("draw_set_alpha_test", {1});
    EXPECT_EQ(Real("draw_get_alpha_test"), 0.0) << "ignored while the device is not initialised";
}

TEST_F(DrawStateBuiltins, ColourArithmeticMasksNothingItIsNotToldTo)
{
    // make_colour adds red + green * 256 + blue * 65536 without limiting the parts, so blue 256
    // spills over into bit 24. The getters' results for negative colours are those of signed
    // division that cuts towards zero: -1 has red -1 but green 0, and red of 300 is 300 - 256 =
    // 44.
    const struct {
        const char* name;
        std::vector<double> args;
        double want;
    } cases[] = {
        {"make_colour", {300, 0, 0}, 300},
        {"make_color_rgb", {1, 2, 3}, 1 + 2 * 256 + 3 * 65536},
        {"make_colour", {0, 0, 255}, 0xFF0000},
        {"make_colour", {0, 0, 256}, 16777216},
        {"make_colour", {0, 0, 32768}, -2147483648.0},  // 32-bit arithmetic wraps
        {"make_colour", {-1, 0, 0}, -1},
        {"colour_get_red", {-1}, -1},
        {"colour_get_green", {-1}, 0},
        {"colour_get_blue", {0x123456}, 0x12},
        {"color_get_green", {0x123456}, 0x34},
        {"colour_get_red", {0x123456}, 0x56},
        {"colour_get_blue", {-65536 * 3}, -3},
        {"colour_get_red", {300}, 44},
        {"merge_colour", {0x0000FF, 0x00FF00, 0.5}, 0x008080},  // 127.5 rounds to even 128
        {"merge_color", {0x102030, 0x405060, 0}, 0x102030},
        {"merge_colour", {0x102030, 0x405060, 1}, 0x405060},
        {"make_colour_hsv", {0, 255, 255}, 0x0000FF},
        {"make_colour_hsv", {256 + 0, 255 + 256, 255}, 0x0000FF},  // each keeps its low byte
        {"make_color_hsv", {0, 0, 128}, 0x808080},
        {"colour_get_hue", {0x0000FF}, 0},
        {"colour_get_saturation", {0x0000FF}, 255},
        {"colour_get_value", {0x0000FF}, 255},
        {"color_get_value", {0x404040}, 64},
        {"color_get_saturation", {0x404040}, 0},
    };
    for (const auto& c : cases) {
        const ScriptValue result = Call(c.name, c.args);
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << c.name;
        // Exact comparison is fine because every wanted value is a whole number that a double
        // holds exactly.
        EXPECT_EQ(result.real, c.want) << c.name << "(" << (c.args.empty() ? 0 : c.args[0]) << ", ...)";
    }
    // The hue of green is a third of the way round, scaled to 0-255.
    EXPECT_NEAR(Real("colour_get_hue", {0x00FF00}), 85.0, 1.0);
    // Blue sits in the high byte, so 0xFF0000 is blue, two thirds of the way round: 170.
    EXPECT_NEAR(Real("colour_get_hue", {0xFF0000}), 170.0, 1.0);
    // The direct forms give what the built-ins give.
    EXPECT_EQ(Fast_MakeColour(300, 0, 0), 300);
    // 32768 * 65536 is 2^31, one more than a signed 32-bit number holds, so the direct form must
    // wrap just as the built-in does.
    EXPECT_EQ(Fast_MakeColour(0, 0, 32768), INT32_MIN);
    EXPECT_EQ(Fast_ColourGetRed(-1), -1);
    EXPECT_EQ(Fast_ColourGetGreen(0x123456), 0x34);
    EXPECT_EQ(Fast_ColourGetBlue(0x123456), 0x12);
}

// A call given fewer arguments than its body reads is refused with a
// report; one whose argument is of a kind the getter refuses changes
// nothing.
TEST_F(DrawStateBuiltins, RefusedCallsLeaveTheStateAsItWas)
{
    // Together with the next line this sets the word 0x7F123456, which the end of the test expects
    // to find unchanged.
    Do("draw_set_alpha", {0.5});
    Do("draw_set_colour", {0x123456});
    Builtin_Call("draw_set_alpha", {});
    EXPECT_NE(NewErrors().find("draw_set_alpha() - wrong number of arguments"), std::string::npos);
    // Four arguments of five: the outline flag is missing. NewErrors has already consumed the
    // first report, so the search below can only match this call's.
    Do("draw_rectangle", {1, 2, 3, 4});
    EXPECT_NE(NewErrors().find("draw_rectangle() - wrong number of arguments"), std::string::npos);
    EXPECT_EQ(Batch_GetState().count, 0);

    // From here on refusals are checked through Code_ErrorPending rather than through the log.
    Error_Quiet = true;
    std::vector<ScriptValue> text(1);
    // The text spells a valid alpha, yet it must still be refused for its kind.
    ScriptValue_SetString(&text[0], "0.9");
    Builtin_Call("draw_set_alpha", text);
    EXPECT_TRUE(Code_ErrorPending) << "a string is no alpha";
    // Cleared by hand, or the check after draw_rectangle would pass on this earlier error.
    Code_ErrorPending = false;
    // The number of arguments is right this time, so only the string put in the third place can
    // cause the refusal.
    std::vector<ScriptValue> box = Builtin_Reals({1, 2, 3, 4, 0});
    ScriptValue_SetString(&box[2], "wide");
    Builtin_Call("draw_rectangle", box);
    EXPECT_TRUE(Code_ErrorPending);
    EXPECT_EQ(Batch_GetState().count, 0) << "nothing drawn";
    EXPECT_EQ(Graphics_GetDrawColour(), 0x7F123456u);
    ScriptValue_Free(&text[0]);
    ScriptValue_Free(&box[2]);
}

// Plain numbers never name a page entry: the one handle check refuses
// them with the fatal report, and the primitive draws untextured.
TEST_F(DrawStateBuiltins, NumbersAreNoTextureHandles)
{
    // Small and large whole numbers, a negative one, a multiple of 2^32 whose low 32 bits are all
    // zero, and a value far beyond any integer type.
    const double handles[] = {0x5000, 1e6, 0x4001, 2, -2, 4294967296.0 * 3, 1e300};
    for (double handle : handles) {
        // The batch, the log and the quitting flag all start afresh for each handle, so the checks
        // below see only what this handle caused.
        Batch_Reset();
        NewErrors();
        Error_Quitting = false;
        Do("draw_primitive_begin_texture", {4, handle});
        EXPECT_NE(NewErrors().find("Illegal texture supplied."), std::string::npos) << handle;
        EXPECT_TRUE(Error_Quitting) << "fatal: " << handle;
        Error_Quitting = false;
        // The refused texture must not lose the primitive: all three vertices still reach the
        // batch, with a null texture.
        Do("draw_vertex_texture", {0, 0, 0, 0});
        Do("draw_vertex_texture", {10, 0, 1, 0});
        Do("draw_vertex_texture", {0, 10, 0, 1});
        Do("draw_primitive_end");
        EXPECT_EQ(Batch_GetState().count, 3) << handle;
        EXPECT_EQ(Batch_GetState().texture, nullptr) << handle;
    }
    // Empties the log first, so that the comparison with an empty string covers only the call with
    // -1.
    NewErrors();
    Do("draw_primitive_begin_texture", {4, -1});
    EXPECT_EQ(NewErrors(), "") << "-1 is no texture, and no error";
}

TEST_F(DrawStateBuiltins, OutlineFlagsAreFlagsOrRealsAboveZero)
{
    // The kind left in the batch shows which branch a built-in took. At 0.3 draw_triangle and
    // draw_roundrect_ext draw outlines, while draw_rectangle, draw_roundrect, draw_circle and
    // draw_triangle_colour still fill, so the colour form of the triangle does not follow its
    // plain form.
    const struct {
        const char* name;
        std::vector<double> args;
        int32_t kind;
    } cases[] = {
        {"draw_rectangle", {0, 0, 9, 9, 0.3}, BATCH_KIND_TRIANGLELIST},
        {"draw_rectangle", {0, 0, 9, 9, 0.6}, BATCH_KIND_POINTLIST},  // strip, then the corner points
        {"draw_triangle", {0, 0, 9, 0, 0, 9, 0.3}, BATCH_KIND_LINESTRIP},
        {"draw_triangle", {0, 0, 9, 0, 0, 9, 0}, BATCH_KIND_TRIANGLELIST},
        {"draw_triangle_colour", {0, 0, 9, 0, 0, 9, 255, 255, 255, 0.3}, BATCH_KIND_TRIANGLELIST},
        {"draw_roundrect_ext", {0, 0, 9, 9, 3, 3, 0.3}, BATCH_KIND_LINESTRIP},
        {"draw_roundrect", {0, 0, 9, 9, 0.3}, BATCH_KIND_TRIANGLEFAN},
        {"draw_circle", {5, 5, 4, 0.3}, BATCH_KIND_TRIANGLELIST},
        {"draw_ellipse_colour", {0, 0, 9, 9, 255, 255, 0.7}, BATCH_KIND_LINESTRIP},
    };
    for (const auto& c : cases) {
        Batch_Reset();
        Call(c.name, c.args);
        // The batch state describes the last kind begun, which is why an outlined rectangle shows
        // its corner points and not its strip. The outline value is the last argument in every
        // row.
        EXPECT_EQ(Batch_GetState().kind, c.kind) << c.name << " outline " << c.args.back();
    }
}

// ============================================================ draw_path

namespace {

// A straight path through the points, open or closed.
int32_t StraightPath(std::initializer_list<std::pair<float, float>> points, bool closed)
{
    // The caller gets an index, which the tests pass to draw_path as a number; TearDown frees the
    // path itself.
    const int32_t index = Path_Add();
    CPath* path = Path_Get(index);
    path->SetClosed(closed);
    for (const auto& [x, y] : points) path->AddPoint(x, y, 100.0f);
    return index;
}

}  // namespace

TEST_F(DrawStateBuiltins, DrawPathReportsAMissingPath)
{
    // Made and then deleted, so the first index tried was once valid; the others are a negative
    // index and one with no path behind it.
    const int32_t path = StraightPath({{0, 0}, {10, 0}}, false);
    Path_Delete(path);
    for (double index : {double(path), -1.0, 99.0}) {
        Do("draw_path", {index, 0, 0, 1});
        EXPECT_NE(NewErrors().find("Trying to drawn non-existing path."), std::string::npos) << index;
        EXPECT_FALSE(Error_Quitting) << "not fatal";
    }
    EXPECT_EQ(Batch_GetState().count, 0);
}

// A vertex every 4 units by fraction of the length; absolute paths are
// shifted by (x, y), relative ones start at (x, y). With x and y unread,
// an absolute path takes no offset at all.
TEST_F(DrawStateBuiltins, DrawPathWritesALineStripByFraction)
{
    // The current depth must turn up as z in every vertex written below.
    CurrentDrawDepth = 3.0f;
    Do("draw_set_colour", {0x203040});
    Do("draw_set_alpha", {0.5});
    // Each path runs from (5, 7) to (15, 7), and back when closed.
    const struct {
        bool closed;
        double absolute;
        double x, y;
        // The vertex count is the length divided by 4, rounded with halves going to even, plus one
        // for a closed path; vertex k lies at fraction k / count. Length 10 gives 2.5, so 2
        // vertices, and an open path stops short of its end. A relative path is moved by (x, y)
        // minus its first point: (50 - 5, 60 - 7) = (45, 53) takes (10, 7) to (55, 60).
        std::vector<std::pair<float, float>> want;
    } cases[] = {
        {false, 1, 50, 60, {{5, 7}, {10, 7}}},                       // length 10: 2 vertices, at 0 and 1/2
        {true, 1, 50, 60, {{5, 7}, {5 + 20.0f / 6, 7}, {5 + 40.0f / 6, 7}, {15, 7},
                           {15 - 20.0f / 6, 7}, {15 - 40.0f / 6, 7}}},  // length 20: 5 + 1, at k / 6
        {false, 0, 50, 60, {{50, 60}, {55, 60}}},                    // relative: starts at (50, 60)
        {false, 0.3, -1, 1, {{-1, 1}, {4, 1}}},                      // 0.3 is not absolute
    };
    for (const auto& c : cases) {
        Batch_Reset();
        Do("draw_path", {double(StraightPath({{5, 7}, {15, 7}}, c.closed)), c.x, c.y, c.absolute});
        // Kind, layout and count are fatal checks because the loop below reads the storage through
        // a cast and would otherwise read other data.
        ASSERT_EQ(Batch_GetState().kind, BATCH_KIND_LINESTRIP);
        ASSERT_EQ(Batch_GetState().layout, 16);
        ASSERT_EQ(Batch_GetState().count, int32_t(c.want.size())) << c.closed;
        for (size_t k = 0; k < c.want.size(); ++k) {
            const SLineVertex& v = BatchLineVertices()[k];
            EXPECT_NEAR(v.x, c.want[k].first, 1e-4) << k;
            EXPECT_EQ(v.y, c.want[k].second) << k;
            EXPECT_EQ(v.z, 3.0f);
            EXPECT_EQ(v.colour, 0x7F203040u);
        }
    }
    // A closed path of length 10 takes 2 + 1 vertices.
    Batch_Reset();
    // Out 5 and back 5: 10 / 4 = 2.5 rounds to 2, and closing adds one.
    Do("draw_path", {double(StraightPath({{0, 0}, {5, 0}}, true)), 0, 0, 1});
    EXPECT_EQ(Batch_GetState().count, 3);
}

TEST_F(DrawStateBuiltins, DrawPathOfNoLengthDrawsNothingAndLongOnesGoInPieces)
{
    // Lengths 0, 1 (rounds to 0) and 2 (rounds to even 0) draw nothing.
    for (float end : {0.0f, 1.0f, 2.0f}) {
        Do("draw_path", {double(StraightPath({{0, 0}, {end, 0}}, false)), 0, 0, 1});
        EXPECT_EQ(Batch_GetState().count, 0) << end;
    }
    // Relative drawing works from the path's starting point, which this path does not have.
    Do("draw_path", {double(Path_Add()), 0, 0, 0});
    EXPECT_EQ(Batch_GetState().count, 0) << "a path without points";
    Do("draw_path", {double(StraightPath({{0, 0}, {6, 0}}, false)), 0, 0, 1});
    EXPECT_EQ(Batch_GetState().count, 2) << "1.5 rounds to 2";

    // 100,000 units: 25,000 vertices, more than the batch holds; the
    // second piece starts where the first ended.
    Batch_Reset();
    Batch_ClearDrawCount();
    const int32_t path = StraightPath({{0, 0}, {100000, 0}}, false);
    Do("draw_path", {double(path), 0, 0, 1});
    // The size of a piece is taken from the batch, so the test holds for other capacities as long
    // as 25,000 vertices need exactly two pieces.
    const int32_t piece = Batch_GetMaxVertices();
    EXPECT_EQ(Batch_GetDrawCount(), 1) << "the first piece went out";
    // The last vertex of the first piece is repeated to keep the strip unbroken. With a piece of
    // 16,000, for example, 9,001 would be waiting, beginning with vertex 15,999.
    ASSERT_EQ(Batch_GetState().count, 25000 - piece + 1);
    EXPECT_EQ(BatchLineVertices()[0].x, Path_Get(path)->GetX(float(piece - 1) / 25000.0f));
    // The last vertex is number 24,999, so it lies one step before the end of the path.
    EXPECT_EQ(BatchLineVertices()[Batch_GetState().count - 1].x, Path_Get(path)->GetX(24999.0f / 25000.0f));

    // Past kPathDrawMaxVertices the vertices spread out; an endless length
    // draws nothing.
    Batch_Reset();
    Batch_ClearDrawCount();
    Do("draw_path", {double(StraightPath({{0, 0}, {1e9f, 0}}, false)), 0, 0, 1});
    // A spacing of 4 would need 250 million vertices here. Each piece sent repeats one vertex in
    // the next, so it counts for piece - 1, and the pieces plus what is waiting must add up to the
    // limit exactly.
    EXPECT_EQ(Batch_GetDrawCount() * (piece - 1) + Batch_GetState().count, kPathDrawMaxVertices);
    Batch_Reset();
    // The ends are 6e38 apart, more than a float can hold, so the length becomes infinite.
    Do("draw_path", {double(StraightPath({{-3e38f, 0}, {3e38f, 0}}, false)), 0, 0, 1});
    EXPECT_EQ(Batch_GetState().count, 0);
}
