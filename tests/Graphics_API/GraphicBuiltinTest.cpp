// The display, window and screen-save built-ins as game code calls them:
// through the built-in table by name. Saved pictures are read back by
// Pillow and Python's struct, and compared with glReadPixels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Graphic.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/PlatformPaths.h"
#include "Platform/PlatformWindow.h"
#include "Platform/Timing.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Loop.h"
#include "Sprite/Sprite_Vector.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Each test runs against a private built-in table and a known window state. SetUp swaps the global
// table for an empty one and registers the graphic built-ins into it, the tests reach them through
// Call, Real and Do, and TearDown puts the table and the touched globals back. What the built-ins
// change is process-wide, so a setting left behind would leak into the next test.
class GraphicBuiltinTest : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        // The present table is kept before it is overwritten with an empty one. Starting from a
        // count of 0 makes registration fill the entries from index 0, which the name-and-count
        // test relies on when it checks by position.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        InitGraphicFunctions();
        Window_ResetState();
        Vector_ResetAntiAlias();
        Platform_InstallWindowHost(SPlatformWindowHost{});
        // Kept because a test sets the margin to 4 through the built-in; TearDown writes this
        // value back.
        m_sleepMargin = Timing_GetSleepMargin();
    }

    void TearDown() override
    {
        // The free comes before the saved table is put back, so that it acts on the table this
        // test filled. In the other order it would act on the saved one.
        Code_Function_Free();
        Code_Function_Table = m_table;
        Window_ResetState();
        Vector_ResetAntiAlias();
        Platform_InstallWindowHost(SPlatformWindowHost{});
        Timing_SetSleepMargin(m_sleepMargin);
        // These globals get fixed values, not saved ones. For example, display_reset leaves the
        // reset count at 1 and the vsync setting at 0, and draw_enable_drawevent with 0 clears the
        // draw flag.
        Run_TimingMethodSleep = false;
        Run_GraphicsResetCount = 0;
        Run_VsyncSetting = 1;
        Run_DrawEnabled = true;
        // A rejected argument kind is a fatal error, so the quitting flag is cleared here for the
        // tests that follow.
        Error_Quitting = false;
    }

    // As the interpreter calls a built-in: the current built-in set for
    // the argument getters' texts, the result reset first.
    ScriptValue Call(const char* name, const std::vector<ScriptValue>& args = {})
    {
        int32_t id = -1;
        // EXPECT_TRUE records an unknown name but does not stop the helper. The null check on the
        // entry then returns the default result in place of a call through a null pointer.
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        SBuiltinFunction* entry = Code_Function_Entry(id);
        ScriptValue result;
        if (entry == nullptr) return result;
        // The built-in takes a writable pointer to its arguments while args is const, so it gets a
        // copy of the list. With no arguments the count passed is 0 and data() may be null.
        std::vector<ScriptValue> values = args;
        // The former current built-in is put back after the call, so Code_Function_Current does
        // not stay on this entry once the helper returns.
        SBuiltinFunction* previous = Code_Function_Current;
        Code_Function_Current = entry;
        entry->function(&result, nullptr, nullptr, int32_t(values.size()), values.data());
        Code_Function_Current = previous;
        return result;
    }

    // Wraps plain numbers as script values and expects a number back. The kind check does not stop
    // the test, so a wrong kind is reported under the built-in's name and the real member is still
    // returned.
    double Real(const char* name, std::vector<double> args = {})
    {
        std::vector<ScriptValue> values;
        for (double arg : args) values.push_back(ScriptValue::FromReal(arg));
        const ScriptValue result = Call(name, values);
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << name;
        return result.real;
    }

    // A built-in called for its effect alone.
    void Do(const char* name, std::vector<double> args = {})
    {
        std::vector<ScriptValue> values;
        for (double arg : args) values.push_back(ScriptValue::FromReal(arg));
        Call(name, values);
    }

    // The string belongs to whoever asked for it: callers release it with ScriptValue_Free once
    // the built-in has returned.
    static ScriptValue Text(const char* text)
    {
        ScriptValue value;
        ScriptValue_CreateString(&value, text);
        return value;
    }

    // Collects the error text that the tests read through Logged(). They compare the whole text,
    // or only what was added since a size they noted earlier.
    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
    int32_t m_sleepMargin = 10;
};

TEST_F(GraphicBuiltinTest, RegistersTheSeventyTwoNamesWithTheirCounts)
{
    // The rows stand in registration order. The check is by index, so a name that is inserted,
    // dropped or swapped among the first 72 fails, even if a lookup by name would still find it.
    const struct {
        const char* name;
        int32_t count;
    } expected[] = {
        {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_colordepth", 0},
        {"display_get_frequency", 0}, {"display_get_orientation", 0}, {"display_set_size", 2},
        {"display_set_colordepth", 1}, {"display_set_frequency", 1}, {"display_set_all", 4},
        {"display_test_all", 4}, {"display_reset", 2}, {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0},
        {"display_mouse_set", 2}, {"draw_enable_drawevent", 1}, {"display_get_windows_vertex_buffer_method", 0},
        {"display_get_windows_alternate_sync", 0}, {"display_set_windows_vertex_buffer_method", 1},
        {"display_set_windows_alternate_sync", 1}, {"display_set_ui_visibility", 1},
        {"display_set_timing_method", 1}, {"display_get_timing_method", 0}, {"display_set_sleep_margin", 1},
        {"display_get_sleep_margin", 0}, {"window_set_visible", 1}, {"window_get_visible", 0},
        {"window_set_fullscreen", 1}, {"window_get_fullscreen", 0}, {"window_set_showborder", 1},
        {"window_get_showborder", 0}, {"window_set_showicons", 1}, {"window_get_showicons", 0},
        {"window_set_stayontop", 1}, {"window_get_stayontop", 0}, {"window_set_sizeable", 1},
        {"window_get_sizeable", 0}, {"window_set_caption", 1}, {"window_get_caption", 0},
        {"window_set_cursor", 1}, {"window_get_cursor", 0}, {"window_set_color", 1}, {"window_set_colour", 1},
        {"window_get_color", 0}, {"window_get_colour", 0}, {"window_set_min_width", 1},
        {"window_set_max_width", 1}, {"window_set_min_height", 1}, {"window_set_max_height", 1},
        {"window_set_position", 2}, {"window_set_size", 2}, {"window_set_rectangle", 4}, {"window_center", 0},
        {"window_default", 0}, {"window_get_x", 0}, {"window_get_y", 0}, {"window_get_width", 0},
        {"window_get_height", 0}, {"window_get_visible_rects", 4}, {"window_mouse_get_x", 0},
        {"window_mouse_get_y", 0}, {"window_mouse_set", 2}, {"window_view_mouse_get_x", 1},
        {"window_view_mouse_get_y", 1}, {"window_view_mouse_set", 3}, {"window_views_mouse_get_x", 0},
        {"window_views_mouse_get_y", 0}, {"window_views_mouse_set", 2}, {"screen_save", 1},
        {"screen_save_part", 5}, {"draw_enable_swf_aa", 1}, {"draw_set_swf_aa_level", 1},
        {"draw_get_swf_aa_level", 0},
    };
    // The display block comes first; the blocks after it have tests of their own.
    ASSERT_GE(Code_Function_Table.count, 72);
    for (int32_t i = 0; i < 72; ++i) {
        EXPECT_STREQ(Code_Function_Table.entries[i].name, expected[i].name) << i;
        EXPECT_EQ(Code_Function_Table.entries[i].argumentCount, expected[i].count) << expected[i].name;
    }
    // Entries 40 and 41 are window_set_color and window_set_colour, 42 and 43 the two getters.
    // Each pair has to share one function, so both spellings act alike.
    for (int32_t first : {40, 42})
        EXPECT_EQ(Code_Function_Table.entries[first].function, Code_Function_Table.entries[first + 1].function)
            << Code_Function_Table.entries[first].name;
}

// Each row calls a setter (none for a plain query), then reads a getter.
TEST_F(GraphicBuiltinTest, DisplayConstantsTimingSleepMarginAndVectorAALevel)
{
    // The rows run in order on shared state, so a row may depend on the one before. Timing method
    // 2 comes after 0 and still reads 0, and -1 comes after 1 and still reads 1: values outside 0
    // and 1 leave the method as it was. The anti-alias level is held to 0 through 1 instead, so
    // 1.5 reads 1, -0.5 reads 0 and 0.25 is kept.
    const struct {
        const char* setter;
        std::vector<double> args;
        const char* getter;
        double expected;
    } steps[] = {
        {nullptr, {}, "display_get_frequency", 60},
        {nullptr, {}, "display_get_colordepth", 32},
        {nullptr, {}, "display_get_orientation", 0},
        {nullptr, {}, "display_mouse_get_x", 0},
        {nullptr, {}, "window_get_visible", 1},
        {nullptr, {}, "window_get_sizeable", 0},
        {nullptr, {}, "display_get_timing_method", 1},
        {"display_set_timing_method", {0}, "display_get_timing_method", 0},
        {"display_set_timing_method", {2}, "display_get_timing_method", 0},
        {"display_set_timing_method", {1}, "display_get_timing_method", 1},
        {"display_set_timing_method", {-1}, "display_get_timing_method", 1},
        {"display_set_sleep_margin", {4}, "display_get_sleep_margin", 4},
        {nullptr, {}, "draw_get_swf_aa_level", 1},
        {"draw_set_swf_aa_level", {1.5}, "draw_get_swf_aa_level", 1},
        {"draw_set_swf_aa_level", {-0.5}, "draw_get_swf_aa_level", 0},
        {"draw_set_swf_aa_level", {0.25}, "draw_get_swf_aa_level", 0.25},
        {"window_set_colour", {0x123456}, "window_get_color", 0x123456},
        {"window_set_cursor", {-5}, "window_get_cursor", -5},
    };
    // A null setter marks a plain query. The failure text swaps it for an empty string, because a
    // null char pointer must not be streamed.
    for (const auto& step : steps) {
        if (step.setter != nullptr) Do(step.setter, step.args);
        EXPECT_DOUBLE_EQ(Real(step.getter), step.expected) << (step.setter ? step.setter : "") << " " << step.getter;
    }
    EXPECT_EQ(Real("display_set_all", {800, 600, 75, 16}), 1.0);
    EXPECT_EQ(Real("display_test_all", {800, 600, 75, 16}), 1.0);
    // The log is empty for the whole test, so the out-of-range values in the table were handled
    // without an error being raised.
    EXPECT_EQ(m_errors.Logged(), "");
}

TEST_F(GraphicBuiltinTest, WindowStateThroughTheBuiltins)
{
    ScriptValue caption = Call("window_get_caption");
    EXPECT_EQ(caption.Kind(), KIND_STRING);
    EXPECT_STREQ(ScriptValue_GetText(&caption), "");
    ScriptValue given = Text("Cave");
    Call("window_set_caption", {given});
    // The first result is released before the variable is reused, since the assignment below would
    // otherwise drop the only handle to that string.
    ScriptValue_Free(&caption);
    caption = Call("window_get_caption");
    EXPECT_STREQ(ScriptValue_GetText(&caption), "Cave");
    ScriptValue_Free(&caption);
    ScriptValue_Free(&given);

    // A width of 0 refuses the whole resize. The height of 600 is valid by itself, yet it must not
    // be applied either, so both sides are compared with the values read beforehand.
    const int32_t width = Window_GetContentWidth(), height = Window_GetContentHeight();
    Do("window_set_size", {0, 600});
    EXPECT_EQ(Window_GetContentWidth(), width);
    EXPECT_EQ(Window_GetContentHeight(), height);

    // The second argument, 0, is the one that turns vsync off. The call only counts a reset
    // request, so the test can look at the count and the setting without a frame being run.
    Call("display_reset", {ScriptValue::FromReal(4), ScriptValue::FromReal(0)});
    EXPECT_EQ(Run_GraphicsResetCount, 1) << "the next frame resets the display";
    EXPECT_EQ(Run_VsyncSetting, 0);
    EXPECT_FALSE(Display_GetVsync());

    Do("window_set_fullscreen", {1});
    EXPECT_EQ(Real("window_get_fullscreen"), 1.0);
    Do("draw_enable_drawevent", {0});
    EXPECT_FALSE(Run_DrawEnabled);
}

// One screen of 1440 x 900 gives one block of eight; no screen an empty row.
TEST_F(GraphicBuiltinTest, VisibleRectsAsAOneRowArray)
{
    // SetUp installed a default host with no callbacks, so there is no screen to report. The
    // answer is still an array with one row, of length 0, so a script can ask for its length
    // without testing the kind first.
    ScriptValue none = Call("window_get_visible_rects", {ScriptValue::FromReal(0), ScriptValue::FromReal(0),
                                                         ScriptValue::FromReal(100), ScriptValue::FromReal(100)});
    // These stop the test on failure because the next lines follow arr and index its rows.
    ASSERT_EQ(none.Kind(), KIND_ARRAY);
    ASSERT_EQ(none.arr->rowCount, 1);
    EXPECT_EQ(none.arr->rows[0].length, 0);
    EXPECT_TRUE(Array_Validate(none.arr));

    // Only the two callbacks this query needs are filled in. The frame callback ignores its index,
    // as the count callback reports a single screen, and returns true to say that the frame was
    // written.
    SPlatformWindowHost host;
    host.screenCount = [] { return int32_t(1); };
    host.screenFrame = [](int32_t, SPlatformRect* frame) {
        *frame = SPlatformRect{0, 0, 1440, 900};
        return true;
    };
    Platform_InstallWindowHost(host);
    ScriptValue one = Call("window_get_visible_rects", {ScriptValue::FromReal(0), ScriptValue::FromReal(0),
                                                        ScriptValue::FromReal(100), ScriptValue::FromReal(100)});
    ASSERT_EQ(one.Kind(), KIND_ARRAY);
    ASSERT_EQ(one.arr->rowCount, 1);
    ASSERT_EQ(one.arr->rows[0].length, 8);
    // The first four numbers are the asked rectangle cut to the screen, which here leaves it
    // whole, and the last four are the screen's own frame.
    const double expected[] = {0, 0, 100, 100, 0, 0, 1440, 900};
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(one.arr->rows[0].elements[i].real, expected[i]) << i;
    ScriptValue_Free(&none);
    ScriptValue_Free(&one);
}

// Too few arguments refuse the call whole; a kind the getter rejects is
// its own fatal text, and the window keeps its state either way.
TEST_F(GraphicBuiltinTest, BadArgumentsAreReportedAndChangeNothing)
{
    // The caption and the cursor value 3 are planted as known state, which every refused call
    // below has to leave alone. The script string is freed at once, so the caption read at the end
    // cannot rest on the caller still holding it.
    ScriptValue kept = Text("Kept");
    Call("window_set_caption", {kept});
    ScriptValue_Free(&kept);
    Do("window_set_cursor", {3});
    // The count is how many arguments are passed, each time fewer than registered: 0 of 1, 0 of 1,
    // 4 of 5 and 2 of 4.
    const struct {
        const char* name;
        int32_t count;
        const char* text;
    } shortCalls[] = {
        {"window_set_cursor", 0, "window_set_cursor() - wrong number of arguments"},
        {"window_set_caption", 0, "window_set_caption() - wrong number of arguments"},
        {"screen_save_part", 4, "screen_save_part() - wrong number of arguments"},
        {"window_set_rectangle", 2, "window_set_rectangle() - wrong number of arguments"},
    };
    for (const auto& call : shortCalls) {
        // Each search starts at the log's length before the call, so a message from an earlier row
        // cannot satisfy a later one.
        const size_t before = m_errors.Logged().size();
        std::vector<ScriptValue> args(size_t(call.count), ScriptValue::FromReal(1));
        Call(call.name, args);
        EXPECT_NE(m_errors.Logged().substr(before).find(call.text), std::string::npos) << call.name;
    }
    Do("window_set_visible");  // reads nothing: takes any count
    EXPECT_EQ(Window_GetCursor(), 3);

    ScriptValue array;
    // Writing element 0 turns the empty value into an array, a kind that both the string getter
    // and the number getter reject.
    Array_GetElementForWrite(&array, 0);
    ASSERT_EQ(array.Kind(), KIND_ARRAY);
    Call("window_set_caption", {array});
    // The reported position counts from 1, and the name in the text comes from
    // Code_Function_Current, which Call sets around the built-in.
    EXPECT_NE(m_errors.Logged().find("window_set_caption argument 1 incorrect type (array) expecting a String (ZQGS)"),
              std::string::npos)
        << m_errors.Logged();
    EXPECT_EQ(Window_GetCaptionText(), "Kept");
    // The rejection above was fatal. The flag is cleared so that the second rejection starts from
    // the same state as the first.
    Error_Quitting = false;
    Call("window_set_cursor", {array});
    EXPECT_NE(m_errors.Logged().find("window_set_cursor argument 1 incorrect type (array) expecting a Number (ZQGI32)"),
              std::string::npos);
    EXPECT_EQ(Window_GetCursor(), 3);
    ScriptValue_Free(&array);
}

// ============================================================ screen save

constexpr int32_t kWindowWidth = 160;
// Both sides are multiples of 8, so the blocks of PaintPattern fill the window exactly, 20 across
// and 15 up.
constexpr int32_t kWindowHeight = 120;

// Adds a real GL window, a painted pattern and temporary game and save folders to the built-in
// fixture. A test saves through a built-in, decodes the file with Decoded and compares it with
// ExpectedHex, which reads the same window directly. The window must therefore not be redrawn
// between the save and the comparison.
class ScreenSaveTest : public GraphicBuiltinTest {
protected:
    void SetUp() override
    {
        GraphicBuiltinTest::SetUp();
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(Platform_SetGameDirectory(m_game.Path().c_str()));
        ASSERT_TRUE(Platform_SetSaveDirectory(m_save.Path().c_str()));
        // The render size is made equal to the context's size before drawing starts, so window
        // coordinates and GL pixels agree one to one.
        Graphics_SetRenderSize(kWindowWidth, kWindowHeight);
        Test_StartDrawing();
        // Taken after Test_StartDrawing, so TearDown puts back the surface and the flag as they
        // stood with drawing already started.
        m_app = ApplicationSurface;
        m_keepAspect = KeepAspectRatioFlag;
        PaintPattern();
    }
    void TearDown() override
    {
        ApplicationSurface = m_app;
        KeepAspectRatioFlag = m_keepAspect;
        // The game and save directories were pointed at this fixture's temporary folders, so they
        // must not be relied on by the next test.
        Platform_MarkFoldersStale();
        GraphicBuiltinTest::TearDown();
    }

    // A different colour in every 8 x 8 block, with alpha 0 where the
    // window keeps alpha: the saved picture must be opaque all the same.
    static void PaintPattern()
    {
        // The scissor confines each glClear to one block. Without it every clear would fill the
        // window and only the last colour would remain.
        glEnable(GL_SCISSOR_TEST);
        for (int32_t y = 0; y < kWindowHeight; y += 8)
            for (int32_t x = 0; x < kWindowWidth; x += 8) {
                glScissor(x, y, 8, 8);
                // Red grows by 8/160 per column and green by 8/120 per row, so no two blocks share
                // a colour and a picture that is shifted, flipped or cut wrongly shows up. The
                // block at (8, 8) gets red 0.05, green about 0.067 and blue 16/24. Here y counts
                // from the bottom, as GL does.
                glClearColor(float(x) / kWindowWidth, float(y) / kWindowHeight, float((x + y) % 24) / 24.0f, 0.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        glDisable(GL_SCISSOR_TEST);
    }

    // The window's pixels of a top-down rectangle, row 0 the top, alpha 255.
    static std::string ExpectedHex(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        std::vector<uint8_t> bottomUp(size_t(w * h * 4));
        // Rows are read without padding, which the stride of w * 4 in the loop below assumes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Turns a top-down y into GL's bottom-up one: for y 110 and h 10 the read starts at 120 -
        // 110 - 10 = 0, the bottom row of the window.
        glReadPixels(x, kWindowHeight - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        std::string hex;
        // The last row read is the top one, so walking the rows backwards gives the top-down order
        // of the decoded file.
        for (int32_t row = h - 1; row >= 0; --row)
            for (int32_t i = 0; i < w * 4; ++i) {
                const uint8_t byte = (i % 4 == 3) ? 0xFF : bottomUp[size_t(row * w * 4 + i)];
                // The high half of the byte goes first and the digits are lower case, matching the
                // hex() call in Decoded.
                hex += "0123456789abcdef"[byte >> 4];
                hex += "0123456789abcdef"[byte & 15];
            }
        return hex;
    }

    // Pillow's view of a saved file: mode, size and pixel bytes.
    std::string Decoded(const char* name)
    {
        const std::string png = ReadWholeFile(m_save.File(name));
        // An absent file reads as empty text. Returning a phrase here makes the comparison fail
        // with a clear reason in place of a Python error.
        if (png.empty()) return "no file";
        std::string out;
        EXPECT_TRUE(Oracle_RunPython("import sys\nfrom PIL import Image\n"
                                     "im = Image.open(sys.argv[1])\n"
                                     "print(im.mode, im.size[0], im.size[1])\n"
                                     "print(im.tobytes().hex())\n",
                                     png, &out))
            << out;
        return out;
    }

    // The file name goes first and the rectangle after it, so screen_save receives one argument
    // and screen_save_part five.
    void SaveFile(const char* builtin, const char* name, std::vector<double> rect = {})
    {
        std::vector<ScriptValue> args = {Text(name)};
        for (double v : rect) args.push_back(ScriptValue::FromReal(v));
        Call(builtin, args);
        for (ScriptValue& value : args) ScriptValue_Free(&value);
    }

    // Built with the fixture and destroyed after TearDown, so the context exists throughout both.
    CTestGLContext m_gl{kWindowWidth, kWindowHeight};
    CTempDir m_game, m_save;
    SApplicationSurface m_app{};
    bool m_keepAspect = false;
};

// A 120 x 120 picture in a 160 x 120 window: bars of 20 either side.
TEST_F(ScreenSaveTest, ScreenSaveKeepsThePictureWithoutThePillarboxBars)
{
    KeepAspectRatioFlag = true;
    // A 120 x 120 surface fits the 160 x 120 window at scale 1, limited by the height. The 40
    // columns left over are split into 20 on each side, hence the expected x of 20.
    ApplicationSurface.width = 120;
    ApplicationSurface.height = 120;
    ApplicationSurface.inEffect = true;
    // The name has a folder in it, so the save also has to provide that folder for Decoded to find
    // the file.
    SaveFile("screen_save", "shots/boxed.png");
    EXPECT_EQ(Decoded("shots/boxed.png"), "RGBA 120 120\n" + ExpectedHex(20, 0, 120, 120) + "\n");

    // The square surface is still in effect. Clearing the flag alone has to bring back the whole
    // window, as there are no bars to cut away.
    KeepAspectRatioFlag = false;
    SaveFile("screen_save", "whole.png");
    EXPECT_EQ(Decoded("whole.png"), "RGBA 160 120\n" + ExpectedHex(0, 0, kWindowWidth, kWindowHeight) + "\n");
}

TEST_F(ScreenSaveTest, ScreenSavePartIsCutToTheWindow)
{
    // Each rectangle is cut on a different side. With x -10 and width 100 the right edge is 90,
    // leaving 90 x 100 from 0. From (150, 110) the window has 10 more pixels each way. With y -30
    // and height 40 the bottom edge is 10, leaving 10 rows from the top.
    const struct {
        std::vector<double> rect;
        const char* header;
        int32_t x, y, w, h;
    } cases[] = {
        {{-10, 0, 100, 100}, "RGBA 90 100", 0, 0, 90, 100},
        {{150, 110, 40, 40}, "RGBA 10 10", 150, 110, 10, 10},
        {{20, -30, 10, 40}, "RGBA 10 10", 20, 0, 10, 10},
    };
    for (const auto& c : cases) {
        SaveFile("screen_save_part", "part.png", c.rect);
        EXPECT_EQ(Decoded("part.png"), std::string(c.header) + "\n" + ExpectedHex(c.x, c.y, c.w, c.h) + "\n")
            << c.header;
    }
    const size_t logged = m_errors.Logged().size();
    // Nothing is left of any of these after the cut: the first starts on the right edge, the
    // second ends at -20 + 20 = 0, the third has no width and the fourth starts on the bottom
    // edge.
    for (const std::vector<double>& outside :
         {std::vector<double>{160, 0, 10, 10}, {-20, 0, 20, 10}, {0, 0, 0, 5}, {0, 120, 5, 5}}) {
        SaveFile("screen_save_part", "outside.png", outside);
        EXPECT_EQ(ReadWholeFile(m_save.File("outside.png")), "");
    }
    EXPECT_EQ(m_errors.Logged().size(), logged) << "nothing saved and nothing reported";
}

// The header of a 2 x 1 save, laid out by the PNG tables and read by struct.
TEST_F(ScreenSaveTest, TwoByOneSaveHasAnRgba8Header)
{
    // Unequal sides make swapped width and height visible in the header.
    SaveFile("screen_save_part", "tiny.png", {0, 0, 2, 1});
    const std::string png = ReadWholeFile(m_save.File("tiny.png"));
    ASSERT_FALSE(png.empty());
    std::string out;
    ASSERT_TRUE(Oracle_RunPython("import sys, struct, zlib\n"
                                 "b = open(sys.argv[1], 'rb').read()\n"
                                 "assert b[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
                                 "n, kind = struct.unpack('>I4s', b[8:16])\n"
                                 "w, h, depth, colour, comp, filt, lace = struct.unpack('>IIBBBBB', b[16:29])\n"
                                 "crc, = struct.unpack('>I', b[29:33])\n"
                                 "print(n, kind.decode(), w, h, depth, colour, comp, filt, lace,"
                                 " crc == zlib.crc32(b[12:29]))\n",
                                 png, &out))
        << out;
    // The fields are 13 bytes of header data, width 2, height 1, 8 bits per channel and colour
    // type 6, which is RGBA, then zero for compression, filter and interlace. The checksum covers
    // the chunk's type and data, bytes 12 to 28.
    EXPECT_EQ(out, "13 IHDR 2 1 8 6 0 0 0 True\n");
}

}  // namespace
