// The surface built-ins as game code calls them, by name through the
// built-in table, on a real Mesa context: their registration, the size
// checks, pixel queries against the clear that made them, saved PNG files
// read by Pillow, copies against numpy, the application surface's resize
// carried out by the next frame, and ids and rectangles that name nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_GraphicGroups.h"
#include "Function/Function_Surface.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Graphics_API/RenderStateManager.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Room/Room_Draw.h"
#include "support/BuiltinCall.h"
#include "support/DrawingCapture.h"
#include "support/EngineHarness.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// The fixture's context and device, and the read-back in the drawing test, share this size, so
// each point expected on the window must stay inside 64 x 48.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
// This text and the next are matched against what the built-ins report, so rewording a report
// means changing it here as well.
constexpr const char* kMissing = "Trying to use non-existing surface.";
constexpr const char* kInvalidSize = "Invalid surface dimensions";

// ========================================================== registration

TEST(SurfaceBuiltinRegistration, ThirtyNamesInTheirOrderWithTheirCounts)
{
    // Entry i of the table is compared with row i, so a built-in added in the middle shifts all
    // the rows after it and the list must keep the registration order.
    const struct {
        const char* name;
        int32_t count;
    } expected[] = {
        {"shader_enable_corner_id", 1}, {"surface_create", 2}, {"surface_create_ext", 3},
        {"surface_create_special", 3}, {"surface_resize", 3}, {"surface_free", 1}, {"surface_exists", 1},
        {"surface_get_width", 1}, {"surface_get_height", 1}, {"surface_get_texture", 1},
        {"surface_set_target", 1}, {"surface_set_target_ext", 2}, {"surface_reset_target", 0},
        {"surface_depth_disable", 1}, {"surface_get_depth_disable", 0}, {"draw_surface", 3},
        {"draw_surface_ext", 8}, {"draw_surface_stretched", 5}, {"draw_surface_stretched_ext", 7},
        {"draw_surface_part", 7}, {"draw_surface_part_ext", 11}, {"draw_surface_general", 15},
        {"draw_surface_tiled", 3}, {"draw_surface_tiled_ext", 7}, {"surface_save", 2}, {"surface_save_part", 6},
        {"surface_getpixel", 3}, {"surface_getpixel_ext", 3}, {"surface_copy", 4}, {"surface_copy_part", 8},
    };
    // The scope has to exist before the registration, because the exact count below holds only for
    // a table that started empty.
    CBuiltinTableScope scope;
    Graphic_RegisterSurfaceFunctions();
    // This is an assertion and not an expectation because the loop reads 30 entries by index, and
    // a shorter table would be read past its end.
    ASSERT_EQ(Code_Function_Table.count, 30);
    for (int32_t i = 0; i < 30; ++i) {
        EXPECT_STREQ(Code_Function_Table.entries[i].name, expected[i].name) << i;
        EXPECT_EQ(Code_Function_Table.entries[i].argumentCount, expected[i].count) << expected[i].name;
        EXPECT_EQ(Code_Function_Table.entries[i].flag, 1) << expected[i].name;
    }
}

// ================================================================ fixture

class SurfaceBuiltinTest : public testing::Test {
protected:
    // Members are built before this runs, so the registration goes into the table scope the
    // fixture already holds. A failed assertion here makes GoogleTest skip the test body but still
    // run TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        Runner_ShowErrors = false;
        Graphic_RegisterSurfaceFunctions();
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the GL context is still
    // there while the surfaces are freed.
    void TearDown() override
    {
        Surface_FreeAll();
        Surface_Reset();
        // The resize test makes one of its own surfaces the application surface. That record is
        // global, so the next test would otherwise inherit an id that no longer names anything.
        ApplicationSurface_Reset();
        Texture_ResetDrawState();
        // The flag is global and a fatal report may have set it, so it must not reach the next
        // test.
        Error_Quitting = false;
    }

    // Calls a built-in that must answer a number. A wrong kind only records a failure and the call
    // still returns, so built-ins that answer undefined or a pointer are called through
    // Builtin_Call directly.
    double Real(const char* name, std::initializer_list<double> args)
    {
        const ScriptValue result = Builtin_Call(name, Builtin_Reals(args));
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << name;
        return result.real;
    }
    // What the error console received since the last call of Reported.
    std::string Reported()
    {
        // The log is only read, never emptied, and m_seen marks how far it was read. If it grows
        // from 40 to 75 characters, this returns the last 35 and moves the mark to 75. Calling it
        // for no result therefore discards what was pending.
        const std::string all = m_errors.Logged();
        const std::string recent = all.substr(m_seen);
        m_seen = all.size();
        return recent;
    }
    // The string belongs to the caller, who releases it with ScriptValue_Free after the call that
    // used it.
    static ScriptValue Text(const char* text)
    {
        ScriptValue value;
        ScriptValue_CreateString(&value, text);
        return value;
    }

    // A new surface filled with `seed`'s pseudo-random RGBA pixels (alpha
    // included), which *pixels receives.
    static int32_t PatternSurface(int32_t w, int32_t h, uint32_t seed, std::vector<uint8_t>* pixels)
    {
        const int32_t id = Surface_Create(w, h, -1);
        pixels->resize(size_t(w) * size_t(h) * 4);
        // A linear congruential generator in 32-bit unsigned arithmetic, where wrapping is well
        // defined, so a seed gives the same pixels on each run. The top byte is kept because the
        // low bits of such a generator repeat quickly. Seed 7 gives the state 1025555898 and so a
        // first byte of 61.
        uint32_t state = seed;
        for (uint8_t& byte : *pixels) {
            state = state * 1664525u + 1013904223u;
            byte = uint8_t(state >> 24);
        }
        // The pixels go straight into the texture and not through drawing, so the random alpha
        // bytes arrive without being blended.
        Graphics_WriteTexturePixels(pixels->data(), Texture_GetGLTexture(int32_t(Surface_GetTexture(id))), 0, 0, w, h);
        return id;
    }
    // Reads the whole surface back as RGBA bytes. The id must name a surface that still has its
    // texture, since neither the sizes nor the returned block is checked. The block is the
    // caller's to free, hence the copy into a vector first.
    static std::vector<uint8_t> ReadAll(int32_t id)
    {
        const int32_t w = Surface_GetWidth(id), h = Surface_GetHeight(id);
        uint8_t* block = Graphics_ReadSurfacePixels(Texture_GetGLTexture(int32_t(Surface_GetTexture(id))), 0, 0, w, h);
        std::vector<uint8_t> pixels(block, block + size_t(w) * size_t(h) * 4);
        MemoryManager_Free(block);
        return pixels;
    }
    // Two lower-case digits for each byte, high half first, which is the form Python's bytes.hex()
    // prints, so the results compare as plain strings. Byte 61 becomes "3d".
    static std::string Hex(const std::vector<uint8_t>& bytes)
    {
        std::string hex;
        for (uint8_t byte : bytes) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
        return hex;
    }

    // Declaration order matters: the context is constructed before the drawing device that needs
    // it, and destruction runs in reverse.
    CTestGLContext m_gl{kWidth, kHeight};
    CTestDrawingDevice m_device{kWidth, kHeight};
    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
    // Length of the error log already handed out by Reported.
    size_t m_seen = 0;
};

// ================================================================ create

// Each row: the built-in and its size; a fatal report, a runtime report or
// a new surface.
TEST_F(SurfaceBuiltinTest, CreateRefusesSizesNoTextureCanHave)
{
    // Creation is limited by what the context can do, so the row one past the limit is computed
    // from it and not written as a fixed number.
    const int32_t largest = Graphics_GetMaxTextureSize();
    ASSERT_GE(largest, 8192);
    const struct {
        const char* name;
        double width, height;
        const char* fatal;
        const char* reported;
    } cases[] = {
        {"surface_create", 0, 8, "Can't create a surface with either a width or height of 0", nullptr},
        {"surface_create_special", 8, 0, "Can't create a surface with either a width or height of 0", nullptr},
        {"surface_create", -1, 8, nullptr, kInvalidSize},
        {"surface_create", 8, -300, nullptr, kInvalidSize},
        {"surface_create", double(largest) + 1, 8, nullptr, kInvalidSize},
        {"surface_create_special", 8, 1e6, nullptr, kInvalidSize},
        {"surface_create", 12, 5, nullptr, nullptr},
        {"surface_create_special", 3, 7, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // The last error text and the quitting flag would carry over from a fatal row, and the
        // rows after it would be judged by the wrong message.
        Error_ClearLastError();
        Error_Quitting = false;
        // Taken before the call, so that a refused size can be shown to leave no texture behind.
        const int32_t textures = Texture_Table.count;
        std::vector<ScriptValue> args = Builtin_Reals({c.width, c.height});
        // This built-in takes three arguments. Without the third, the argument count would be
        // refused before the size was looked at.
        if (std::string(c.name) == "surface_create_special") args.push_back(ScriptValue::FromReal(1));
        const ScriptValue id = Builtin_Call(c.name, args);
        const std::string reported = Reported();
        EXPECT_EQ(std::string(Error_GetLastError()), c.fatal != nullptr ? c.fatal : "") << c.name << c.width;
        // Fatal rows are judged by the last error text alone; the console text is compared only
        // for the other rows.
        if (c.fatal == nullptr) {
            EXPECT_TRUE(IsRuntimeReportOf(reported, c.reported)) << reported;
        }
        if (c.fatal != nullptr || c.reported != nullptr) {
            EXPECT_EQ(id.real, -1.0);
            EXPECT_EQ(Texture_Table.count, textures) << "no texture was made";
            continue;
        }
        // The id is used as a surface from here on, so a refused creation has to stop the test.
        ASSERT_GE(id.real, 0.0);
        EXPECT_EQ(Real("surface_get_width", {id.real}), c.width);
        EXPECT_EQ(Real("surface_get_height", {id.real}), c.height);
    }
    Error_Quitting = false;
    // The size 8 x 8 is a valid one, so the refusal comes from the built-in itself and not from
    // its arguments.
    EXPECT_EQ(Real("surface_create_ext", {8, 8, 0}), -1.0);
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), "surface_create_ext() not supported"));
}

TEST_F(SurfaceBuiltinTest, ResizeLimitsAndTheApplicationSurface)
{
    // One surface goes through all the rows, so each accepted row changes what the next one starts
    // from. The last leaves 16 x 4, which the application surface part below relies on.
    const int32_t s = int32_t(Real("surface_create", {8, 6}));
    const struct {
        double width, height;
        bool accepted;
    } cases[] = {{0, 6, false}, {8, 0, false}, {8193, 1, false}, {1, 8193, false}, {-4, 6, false},
                 {8192, 1, true}, {1, 8192, true}, {16, 4, true}};
    for (const auto& c : cases) {
        // Recorded for each row, because a refused resize must keep the size the surface had at
        // that moment and not its first size of 8 x 6.
        const int32_t before[2] = {Surface_GetWidth(s), Surface_GetHeight(s)};
        const ScriptValue result = Builtin_Call("surface_resize", Builtin_Reals({double(s), c.width, c.height}));
        const std::string reported = Reported();
        if (!c.accepted) {
            // The limit for a resize is 8192 a side even where the context allows larger textures:
            // 8193 is refused and 8192 accepted.
            EXPECT_TRUE(IsRuntimeReportOf(reported, kInvalidSize)) << c.width << "x" << c.height << reported;
            // A refused resize answers undefined, while a refused creation answers -1.
            EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
            EXPECT_EQ(Surface_GetWidth(s), before[0]);
            EXPECT_EQ(Surface_GetHeight(s), before[1]);
            continue;
        }
        EXPECT_EQ(reported, "");
        EXPECT_EQ(result.real, 1.0);
        EXPECT_EQ(Surface_GetWidth(s), int32_t(c.width));
        EXPECT_EQ(Surface_GetHeight(s), int32_t(c.height));
    }
    // 0x5000 is 20480, used throughout these tests as an id that no surface has.
    EXPECT_EQ(Builtin_Call("surface_resize", Builtin_Reals({0x5000, 4, 4})).Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), "Surface does not exist"));

    // The application surface only records the request; the frame's room
    // drawing carries it out (the harness test below).
    ApplicationSurface.id = s;
    EXPECT_EQ(Real("surface_resize", {double(s), 30, 20}), 1.0);
    EXPECT_TRUE(ApplicationSurface.resizePending);
    EXPECT_EQ(ApplicationSurface.pendingWidth, 30);
    EXPECT_EQ(ApplicationSurface.pendingHeight, 20);
    // The record still holds the 16 of the last accepted row, although the built-in has already
    // answered 1 for a width of 30.
    EXPECT_EQ(Surface_Get(s)->width, 16) << "not resized yet";

    // surface_free never frees it.
    Builtin_Call("surface_free", Builtin_Reals({double(s)}));
    EXPECT_TRUE(Surface_Exists(s));
    // The free is ignored without a report.
    EXPECT_EQ(Reported(), "");
}

// ================================================================ queries

TEST_F(SurfaceBuiltinTest, QueriesAndSettings)
{
    const int32_t s = int32_t(Real("surface_create", {10, 7}));
    EXPECT_EQ(Real("surface_exists", {double(s)}), 1.0);
    EXPECT_EQ(Real("surface_exists", {0x5000}), 0.0);
    // Asking a missing surface for its size answers -1 silently; the empty report expected at the
    // end of the test covers these calls too.
    EXPECT_EQ(Real("surface_get_width", {1e6}), -1.0);
    EXPECT_EQ(Real("surface_get_height", {1e6}), -1.0);

    ScriptValue texture = Builtin_Call("surface_get_texture", Builtin_Reals({double(s)}));
    ASSERT_EQ(texture.Kind(), KIND_PTR);
    // The pointer is not an address to follow: it carries the texture handle as an integer, and is
    // cast back to compare it.
    const int64_t handle = int64_t(reinterpret_cast<intptr_t>(texture.ptr));
    EXPECT_EQ(handle, Surface_GetTexture(s));
    STextureHandle resolved{};
    ASSERT_TRUE(Texture_ResolveHandle(handle, &resolved)) << "the texture built-ins take it";
    EXPECT_EQ(resolved.id, Surface_GetTexture(s));
    texture = Builtin_Call("surface_get_texture", Builtin_Reals({0x5000}));
    ASSERT_EQ(texture.Kind(), KIND_PTR);
    // A missing surface still answers a pointer, with the value -1, so a script gets the same kind
    // either way.
    EXPECT_EQ(reinterpret_cast<intptr_t>(texture.ptr), -1);

    EXPECT_EQ(Real("surface_get_depth_disable", {}), 0.0);
    Builtin_Call("surface_depth_disable", Builtin_Reals({1}));
    EXPECT_EQ(Real("surface_get_depth_disable", {}), 1.0);
    Builtin_Call("shader_enable_corner_id", Builtin_Reals({1}));
    EXPECT_TRUE(Texture_GetCornerIds());

    Builtin_Call("surface_free", Builtin_Reals({double(s)}));
    EXPECT_EQ(Real("surface_exists", {double(s)}), 0.0);
    EXPECT_EQ(Reported(), "");
}

// draw_clear_alpha(c, 0.5) keeps alpha byte trunc(0.5 x 255) = 127: the
// _ext value is c + 127 x 2^24 exactly; a point outside reads 0.
TEST_F(SurfaceBuiltinTest, GetPixelReadsWhatTheClearLeft)
{
    // The three bytes differ, so swapping two channels on one side only, in the clear or in the
    // query, would change the number read.
    const uint32_t colour = 0x3C6A91;
    const int32_t s = int32_t(Real("surface_create", {16, 8}));
    ASSERT_EQ(Real("surface_set_target", {double(s)}), 1.0);
    // The clear has to fall between setting and resetting the target, or it would fill the window
    // and not the surface.
    Graphics_DrawClearAlpha(colour, 0.5f);
    ASSERT_EQ(Real("surface_reset_target", {}), 1.0);

    // This is 3959441 + 2130706432 = 2134665873. A double holds integers of this size exactly, so
    // the comparison needs no tolerance.
    const double withAlpha = double(colour) + 127.0 * 16777216.0;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {15, 7}, {9, 3}}) {
        EXPECT_EQ(Real("surface_getpixel_ext", {double(s), x, y}), withAlpha) << x << "," << y;
        EXPECT_EQ(Real("surface_getpixel", {double(s), x, y}), double(colour));
    }
    // (16, 0) and (0, 8) are the first positions past the right and bottom edges, next to the last
    // valid pixel (15, 7) read above. None of these points is reported.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{-1, 0}, {16, 0}, {0, 8}, {1e6, -1e6}})
        EXPECT_EQ(Real("surface_getpixel_ext", {double(s), x, y}), 0.0) << x << "," << y;
    EXPECT_EQ(Reported(), "");

    // The two queries differ for a missing surface: this one answers the number 0, the _ext one
    // undefined, so only this one can go through Real.
    EXPECT_EQ(Real("surface_getpixel", {0x5000, 0, 0}), 0.0);
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), kMissing));
    EXPECT_EQ(Builtin_Call("surface_getpixel_ext", Builtin_Reals({0x5000, 0, 0})).Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), kMissing));
}

// ================================================================ saving

// The saved file, decoded by Pillow, holds the surface's own pixels; a
// part is cut to the surface, and a part outside it writes nothing.
TEST_F(SurfaceBuiltinTest, SavedPNGsHoldTheReadBack)
{
    CTempDir game, save;
    ASSERT_TRUE(Platform_SetGameDirectory(game.Path().c_str()));
    ASSERT_TRUE(Platform_SetSaveDirectory(save.Path().c_str()));
    std::vector<uint8_t> pattern;
    // Width and height differ, so a swapped size or a wrong row length cannot pass unnoticed.
    const int32_t s = PatternSurface(9, 5, 7, &pattern);
    // Shows first that the surface holds the pattern, so that a later difference comes from the
    // saving.
    ASSERT_EQ(ReadAll(s), pattern);

    // An empty rectangle chooses surface_save with two arguments, and four numbers choose
    // surface_save_part with six. The result is the file's content, which is empty when no file
    // was written.
    const auto save_file = [&](const char* name, std::vector<double> rect) {
        std::vector<ScriptValue> args = {ScriptValue::FromReal(s), Text(name)};
        for (double v : rect) args.push_back(ScriptValue::FromReal(v));
        Builtin_Call(rect.empty() ? "surface_save" : "surface_save_part", args);
        // Only the name argument owns memory; the rest are numbers.
        ScriptValue_Free(&args[1]);
        return ReadWholeFile(save.File(name));
    };
    // Pillow prints the mode, the size and the raw pixels on one line. print ends it with a
    // newline, which the expected strings therefore include.
    const auto decoded = [](const std::string& png) {
        std::string out;
        EXPECT_TRUE(Oracle_RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                     "print(im.mode, im.size[0], im.size[1], im.tobytes().hex())\n",
                                     png, &out))
            << out;
        return out;
    };
    EXPECT_EQ(decoded(save_file("whole.png", {})), "RGBA 9 5 " + Hex(pattern) + "\n");

    // (-2, 3, 6, 10) keeps columns 0-3 of rows 3-4.
    std::vector<uint8_t> part;
    // Row 3 starts at pixel 27, so its part is bytes 108 to 123 of the pattern, four pixels of
    // four bytes. The width of 6 loses the two columns left of the surface, and the height of 10
    // is cut to the two rows that remain.
    for (int32_t row = 3; row < 5; ++row)
        part.insert(part.end(), pattern.begin() + (row * 9) * 4, pattern.begin() + (row * 9 + 4) * 4);
    EXPECT_EQ(decoded(save_file("part.png", {-2, 3, 6, 10})), "RGBA 4 2 " + Hex(part) + "\n");
    // Column 9 is the first one past the right edge, so nothing is left after the cut. This and
    // the zero width below write no file and report nothing.
    EXPECT_EQ(save_file("outside.png", {9, 0, 4, 4}), "");
    EXPECT_EQ(save_file("empty.png", {2, 2, 0, 3}), "");
    EXPECT_EQ(Reported(), "");

    std::vector<ScriptValue> args = {ScriptValue::FromReal(0x5000), Text("missing.png")};
    Builtin_Call("surface_save", args);
    ScriptValue_Free(&args[1]);
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), kMissing));
    EXPECT_EQ(ReadWholeFile(save.File("missing.png")), "");
    // The directories belong to this test's temporary folders, so this comes before those go out
    // of scope.
    Platform_MarkFoldersStale();
}

// ================================================================ copying

// The model: a copy replaces the destination's pixels (no blending) with
// the source rectangle cut to the source and then to the destination.
constexpr const char* kCopyOracle = R"(
import sys, numpy as np
lines = open(sys.argv[1]).read().split()
sw, sh, dw, dh = map(int, lines[:4])
src = np.frombuffer(bytes.fromhex(lines[4]), np.uint8).reshape(sh, sw, 4)
dst = np.frombuffer(bytes.fromhex(lines[5]), np.uint8).reshape(dh, dw, 4).copy()
for op in lines[6:]:
    x, y, sx, sy, w, h, same = map(int, op.split(','))
    s = dst.copy() if same else src
    x0, y0 = max(sx, 0), max(sy, 0)
    x1, y1 = min(sx + w, s.shape[1]), min(sy + h, s.shape[0])
    if x1 <= x0 or y1 <= y0: continue
    x, y = x + x0 - sx, y + y0 - sy
    block = s[y0:y1, x0:x1]
    bx0, by0 = max(x, 0), max(y, 0)
    bx1, by1 = min(x + block.shape[1], dst.shape[1]), min(y + block.shape[0], dst.shape[0])
    if bx1 <= bx0 or by1 <= by0: continue
    dst[by0:by1, bx0:bx1] = block[by0 - y:by1 - y, bx0 - x:bx1 - x]
print(dst.tobytes().hex())
)";

TEST_F(SurfaceBuiltinTest, CopiesEqualNumpysAndLeaveTheTargetAlone)
{
    std::vector<uint8_t> source, destination;
    const int32_t src = PatternSurface(16, 12, 11, &source);
    const int32_t dst = PatternSurface(24, 20, 29, &destination);
    CRenderStateManager::SetRenderState(12, 1);  // blending on: a copy must not blend
    // Read back and not assumed to be 1, so the check after the copies compares like with like.
    const uint32_t blending = CRenderStateManager::GetRenderState(12);

    // x, y, source x, y, w, h; a last 1 copies the destination into itself.
    const std::vector<std::vector<int32_t>> ops = {
        {5, 3, 0, 0, 16, 12, 0}, {-3, 14, 2, 1, 10, 8, 0}, {18, -2, -4, 9, 9, 9, 0},
        {1, 1, 30, 30, 4, 4, 0}, {2, 0, 0, 4, 6, 5, 1},
    };
    // Six fields separated by spaces, then one field for each copy. The third copy shows the
    // double cut: its source becomes columns 0-4 of rows 9-11, placed at (22, -2), so only two
    // pixels of source row 11 land, at (22, 0) and (23, 0).
    std::string input = "16 12 24 20 " + Hex(source) + " " + Hex(destination);
    for (const auto& op : ops) {
        // The last copy reads and writes the same surface, and its rectangles overlap in row 4.
        // The model takes a copy of the destination first, so the pixels read must be those from
        // before the copy.
        const int32_t from = op[6] != 0 ? dst : src;
        // An x of 5 marks the one row that goes through surface_copy, which takes no rectangle.
        // Another row with x 5 would take this path too and its rectangle would be ignored.
        if (op[0] == 5)
            Builtin_Call("surface_copy", Builtin_Reals({double(dst), double(op[0]), double(op[1]), double(from)}));
        else
            Builtin_Call("surface_copy_part",
                         Builtin_Reals({double(dst), double(op[0]), double(op[1]), double(from), double(op[2]),
                                        double(op[3]), double(op[4]), double(op[5])}));
        // A space starts the copy and commas hold its numbers together, because the model splits
        // its input on white space.
        input += " " + std::to_string(op[0]);
        for (size_t i = 1; i < op.size(); ++i) input += "," + std::to_string(op[i]);
        EXPECT_EQ(Surface_StackDepth(), 0);
        // Starts at -1 so that a query that wrote nothing is not mistaken for framebuffer 0, the
        // window.
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0) << "back on the window";
    }
    EXPECT_EQ(CRenderStateManager::GetRenderState(12), blending) << "the render state as it was";
    EXPECT_EQ(Reported(), "");

    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(kCopyOracle, input, &expected)) << expected;
    // The copies build on one another in the same destination, so one comparison at the end covers
    // them all and their order must match the model's.
    EXPECT_EQ(Hex(ReadAll(dst)) + "\n", expected);
    EXPECT_EQ(ReadAll(src), source) << "the source is untouched";

    // The first missing surface is reported, once.
    Builtin_Call("surface_copy", Builtin_Reals({0x5000, 0, 0, 1e6}));
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), kMissing));
    // The destination exists this time, so the report comes from the missing source.
    Builtin_Call("surface_copy", Builtin_Reals({double(dst), 0, 0, 1e6}));
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), kMissing));
}

// A destination that cannot be targeted gets nothing; only a set that left
// a frame is reset.
TEST_F(SurfaceBuiltinTest, CopyIntoAnUntargetableDestination)
{
    std::vector<uint8_t> source, destination;
    const int32_t src = PatternSurface(4, 4, 3, &source);
    const int32_t dst = PatternSurface(4, 4, 5, &destination);

    // A full render-target stack: the set leaves a frame, which the copy's
    // reset pops.
    int32_t pushed = 0;
    while (RenderTarget_Push()) ++pushed;
    // The loop above pushed until it was refused, so the stack is full whatever its capacity, and
    // the count lets the test undo exactly its own pushes.
    const int32_t top = RenderTarget_GetTop();
    Builtin_Call("surface_copy", Builtin_Reals({double(dst), 0, 0, double(src)}));
    EXPECT_EQ(Surface_StackDepth(), 0);
    // An unchanged top shows that the copy popped no more than it had pushed.
    EXPECT_EQ(RenderTarget_GetTop(), top);
    for (int32_t i = 0; i < pushed; ++i) RenderTarget_Pop();
    EXPECT_EQ(ReadAll(dst), destination);
    // Discards what the full stack may have reported, so the empty report expected at the end
    // speaks only for the released textures.
    Reported();
    Error_Quitting = false;

    // A surface whose texture was released: no frame, nothing to reset.
    ASSERT_TRUE(Surface_ReleaseTexture(src));
    ASSERT_TRUE(Surface_ReleaseTexture(dst));
    Builtin_Call("surface_copy", Builtin_Reals({double(dst), 0, 0, double(src)}));
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Reported(), "");
}

// ================================================================ drawing

// A 2 x 2 surface of four colours drawn by the draw_surface built-ins into
// the window, each read back where it should land.
TEST_F(SurfaceBuiltinTest, DrawBuiltinsPlaceTheSurface)
{
    // Row by row from the top: red and green, then blue and white. Four different colours make a
    // flip, a turn or a wrong part visible.
    const uint8_t quarters[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const int32_t s = int32_t(Real("surface_create", {2, 2}));
    Graphics_WriteTexturePixels(quarters, Texture_GetGLTexture(int32_t(Surface_GetTexture(s))), 0, 0, 2, 2);
    // The black background is what the zero entries in the table rely on: they show that nothing
    // was drawn just outside a part.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const double id = s;
    Builtin_Call("draw_surface", Builtin_Reals({id, 1, 1}));
    Builtin_Call("draw_surface_ext", Builtin_Reals({id, 10, 1, 2, 2, 0, 0xFFFFFF, 1}));
    // Each source pixel becomes 3 x 2, so red covers columns 20-22 and rows 1-2, and (22, 2) is
    // its last pixel.
    Builtin_Call("draw_surface_stretched", Builtin_Reals({id, 20, 1, 6, 4}));
    Builtin_Call("draw_surface_part", Builtin_Reals({id, 1, 0, 1, 2, 30, 1}));
    // Takes the 2 x 1 bottom row at scale 3, which covers columns 40-45 and rows 1-3; (40, 4)
    // below it must stay black.
    Builtin_Call("draw_surface_general", Builtin_Reals({id, 0, 1, 2, 1, 40, 1, 3, 3, 0, 0xFFFFFF, 0xFFFFFF,
                                                        0xFFFFFF, 0xFFFFFF, 1}));
    // Half a turn about (50, 10) moves the surface up and to the left of that point, into columns
    // 48-49 and rows 8-9, with red nearest to it.
    Builtin_Call("draw_surface_ext", Builtin_Reals({id, 50, 10, 1, 1, 180, 0xFFFFFF, 1}));
    // Drawing is collected in batches, so what is still waiting has to be sent before the window
    // is read back.
    Batch_Flush();
    EXPECT_EQ(Reported(), "");

    const std::vector<uint8_t> rgb = Test_ReadBackRGB(kWidth, kHeight);
    const auto at = [&](int32_t x, int32_t y) {
        // Three bytes for each pixel and no padding between rows: (2, 1) starts at byte (64 + 2) x
        // 3 = 198.
        const size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    };
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;
    const struct {
        int32_t x, y;
        uint32_t rgb;
    } expected[] = {
        {1, 1, red},   {2, 1, green},  {1, 2, blue},   {2, 2, white},   // draw_surface
        {11, 2, red},  {12, 1, green}, {11, 3, blue},  {13, 4, white},  // scaled by 2
        {22, 2, red},  {25, 1, green}, {20, 4, blue},  {25, 4, white},  // stretched to 6 x 4
        {30, 1, green}, {30, 2, white}, {31, 1, 0},                       // the right column
        {42, 2, blue}, {45, 2, white}, {40, 4, 0},                        // the bottom row, scale 3
        {49, 9, red},  {48, 9, green}, {49, 8, blue},  {48, 8, white},  // turned half round at (50, 10)
    };
    for (const auto& e : expected) EXPECT_EQ(at(e.x, e.y), e.rgb) << e.x << "," << e.y;

    Builtin_Call("draw_surface_part", Builtin_Reals({0x5000, 0, 0, 1, 1, 0, 0}));
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), kMissing)) << "reported once";
    Builtin_Call("draw_surface_tiled_ext", Builtin_Reals({0x5000, 0, 0, 1, 1, 0, 1}));
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), kMissing));
}

// ================================================================ misuse

// Every built-in with too few arguments, and with every argument a number
// that names no surface or no sensible size or place: reports at most,
// never a crash, and the target stack balanced.
TEST_F(SurfaceBuiltinTest, NumbersThatNameNothing)
{
    // The sweep below also passes 0x5000 as a width and height. A context that allowed 20480 would
    // create real surfaces and the numbers would no longer name nothing.
    ASSERT_LT(Graphics_GetMaxTextureSize(), 0x5000) << "0x5000 must be no size a surface can have";
    const int32_t s = int32_t(Real("surface_create", {8, 8}));
    CTempDir game, save;
    ASSERT_TRUE(Platform_SetGameDirectory(game.Path().c_str()));
    ASSERT_TRUE(Platform_SetSaveDirectory(save.Path().c_str()));
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        // One value fills all the arguments of a call, so it serves in turn as id, size, position
        // and colour. Built-ins without arguments are simply called with none.
        for (double value : {double(0x5000), 1e6, -1e9}) {
            // A fatal report from one call must not carry over into the next.
            Error_Quitting = false;
            Builtin_Call(entry.name, std::vector<ScriptValue>(size_t(entry.argumentCount), ScriptValue::FromReal(value)));
        }
        // surface_create_ext reads nothing and only says it is unsupported.
        if (entry.argumentCount > 0 && std::string(entry.name) != "surface_create_ext") {
            Builtin_Call(entry.name, {});
            // The text searched also holds the reports of the numeric calls before it, so the
            // message is looked for inside it and not compared whole.
            EXPECT_NE(Reported().find(std::string(entry.name) + "() - wrong number of arguments"), std::string::npos)
                << entry.name;
        }
        while (Surface_StackDepth() > 0) Surface_ResetTarget();
    }
    Error_Quitting = false;
    // Rectangles far outside a real surface.
    Builtin_Call("surface_copy_part", Builtin_Reals({double(s), 1e6, -1e6, double(s), -2e9, 2e9, 2e9, 2e9}));
    // The source rectangle starts inside the surface and has to be cut to 8 x 8, then lies far
    // outside the destination. Each number fits 32 bits, but a sum such as 2e9 + 2e9 does not,
    // which is why sizes this large are used.
    Builtin_Call("surface_copy_part", Builtin_Reals({double(s), -2e9, -2e9, double(s), 0, 0, 2e9, 2e9}));
    EXPECT_EQ(Real("surface_getpixel", {double(s), 2e9, 2e9}), 0.0);
    // At four bytes a pixel this would be 2^42 bytes, and the answer is null and not a block cut
    // to the 8 x 8 surface.
    EXPECT_EQ(Surface_ReadBitmap(s, 0, 0, 1 << 20, 1 << 20), nullptr) << "past the block limit";
    EXPECT_EQ(Surface_StackDepth(), 0);
    Platform_MarkFoldersStale();
}

// ======================================================== the room drawing

// surface_resize of the application surface answers 1 at once and changes
// nothing yet; the frame's room drawing, which runs after the step,
// carries the request out.
TEST(SurfaceApplicationResize, CarriedOutByTheRoomDrawing)
{
    // Declared before the harness because the step event writes into it by reference. An answer of
    // 0 also means that the request has not been made yet.
    struct {
        double answer = 0;
        int32_t widthAtCall = 0;
        int32_t widthAfterCall = 0;
    } seen;
    const auto step = [&seen](CInstance*, CInstance*) {
        // The request is made once, in the first step that finds an application surface. Asking
        // again would overwrite the widths recorded around the first call.
        if (seen.answer != 0 || !Surface_Exists(ApplicationSurface.id)) return;
        seen.widthAtCall = Surface_GetWidth(ApplicationSurface.id);
        seen.answer = Builtin_Call("surface_resize", Builtin_Reals({double(ApplicationSurface.id), 96, 64})).real;
        seen.widthAfterCall = Surface_GetWidth(ApplicationSurface.id);
    };
    SHarnessGame game;
    game.objects = {{"obj_resize", {{EVENT_STEP, 0, step}}}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    // Two steps, so that the request can still be made and carried out if the surface does not
    // exist yet in the first step event.
    harness.Step(2);
    ASSERT_TRUE(Surface_Exists(ApplicationSurface.id));
    EXPECT_EQ(seen.answer, 1.0);
    // If the surface were 96 wide from the start, the checks after it would prove nothing.
    EXPECT_NE(seen.widthAtCall, 96);
    EXPECT_EQ(seen.widthAfterCall, seen.widthAtCall) << "only asked for";
    EXPECT_EQ(Surface_GetWidth(ApplicationSurface.id), 96);
    EXPECT_EQ(Surface_GetHeight(ApplicationSurface.id), 64);
    EXPECT_EQ(Surface_Get(ApplicationSurface.id)->width, 96);
}

}  // namespace
