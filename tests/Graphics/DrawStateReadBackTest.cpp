// What the draw-state and primitive built-ins draw, on a real Mesa context:
// small scenes of built-in calls, as a Draw event makes them, read back and
// compared with numpy pictures. The shapes go to the primitives' own oracle
// (tests/Graphics_API/primitives_oracle.py) as the back-end calls each
// built-in stands for; blending, the write mask, the alpha test and
// textured primitives go to drawstate_oracle.py, which models the built-in
// calls themselves. With DRAWSTATE_PNG_DIR set, both oracles write each
// scene's picture (read back, expected, differences) there.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Function/Function_GraphicGroups.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/RenderStateManager.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Draw.h"
#include "Support/RunSwitches.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/DrawingCapture.h"
#include "support/EngineHarness.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "../Code/ErrorTestSupport.h"
#include "../Runner/LoadTestSupport.h"

namespace {

constexpr int32_t kSize = 64;
constexpr int32_t kBlendEnableState = 12;
constexpr double kOpaque = 4278190080.0;  // alpha 255 in a colour word

// One built-in call: its name and real arguments.
struct SCall {
    std::string name;
    std::vector<double> args;
};

// A scene: the built-in calls, and for the primitives' oracle the
// back-end calls they stand for.
struct SScene {
    std::string name;
    std::vector<SCall> calls;
    std::vector<SCall> backEnd;
};

std::string Number(double v)
{
    char text[32];
    if (v == double(int64_t(v))) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    else std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// {"name": ..., "<field>": [[call, args...], ...]}
std::string SceneJson(const std::string& name, const char* field, const std::vector<SCall>& calls)
{
    std::string out = "{\"name\":\"" + name + "\",\"" + field + "\":[";
    for (size_t i = 0; i < calls.size(); ++i) {
        out += std::string(i > 0 ? "," : "") + "[\"" + calls[i].name + "\"";
        for (double v : calls[i].args) out += "," + Number(v);
        out += "]";
    }
    return out + "]}";
}

std::string PngDirField()
{
    const char* dir = std::getenv("DRAWSTATE_PNG_DIR");
    return dir != nullptr ? "\"png_dir\":\"" + std::string(dir) + "\"," : "";
}

// Runs an oracle over the header and pictures; every verdict line must
// start "ok ".
void ExpectOracleAgrees(const char* script, const std::string& header, const std::string& pictures, size_t scenes)
{
    const std::string text = ReadWholeFile(std::string(TEST_SOURCE_DIR) + script);
    ASSERT_FALSE(text.empty()) << script;
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(text, header + "\n" + pictures, &out)) << out;
    size_t lines = 0;
    for (size_t start = 0; start < out.size();) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
        if (std::getenv("DRAWSTATE_PNG_DIR") != nullptr) std::printf("%s\n", line.c_str());
        ++lines;
        start = end == std::string::npos ? out.size() : end + 1;
    }
    EXPECT_EQ(lines, scenes) << out;
}

void RunCalls(const std::vector<SCall>& calls)
{
    for (const SCall& call : calls) {
        std::vector<ScriptValue> args;
        for (double a : call.args) args.push_back(ScriptValue::FromReal(a));
        Builtin_Call(call.name.c_str(), args);
    }
}

// The current target's pixels as RGBA bytes, rows top first.
std::string ReadTarget()
{
    int32_t w = kSize, h = kSize;
    uint8_t* block = Graphics_ReadScreenPixels(0, 0, &w, &h);
    std::string pixels(reinterpret_cast<const char*>(block), size_t(kSize) * kSize * 4);
    MemoryManager_Free(block);
    return pixels;
}

// A render target with an alpha channel (the window has none) bound for
// drawing in place of the window while it lives, as a surface or the
// application surface is.
class CAlphaTarget {
public:
    CAlphaTarget()
    {
        m_texture = GLTexture_Create(kSize, kSize, 0, kTextureCreateRenderTarget, kTextureFormatRGBA);
        m_ok = RenderTarget_Push() && RenderTarget_SetColourAttachment(0, m_texture);
    }
    ~CAlphaTarget()
    {
        RenderTarget_Reset();
        GLTexture_Free(m_texture);
    }
    CAlphaTarget(const CAlphaTarget&) = delete;
    CAlphaTarget& operator=(const CAlphaTarget&) = delete;
    bool Ok() const { return m_ok; }

private:
    GLTexture* m_texture = nullptr;
    bool m_ok = false;
};

// The texture page of the textured scenes, as a "RAW " image: 64 x 64
// pixels (4x + 2, 4y + 2, (37x + 11y) mod 256, 255), with one entry, a
// 16 x 8 image at (8, 16), uncropped.
constexpr std::array<int16_t, 11> kEntry = {8, 16, 16, 8, 0, 0, 16, 8, 16, 8, 0};

std::vector<uint8_t> RawPage()
{
    std::vector<uint8_t> image(16 + size_t(kSize) * kSize * 4);
    const uint32_t header[4] = {0x20574152u, uint32_t(kSize), uint32_t(kSize), 0};
    std::memcpy(image.data(), header, sizeof header);
    uint8_t* p = image.data() + 16;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            *p++ = uint8_t(4 * x + 2);
            *p++ = uint8_t(4 * y + 2);
            *p++ = uint8_t((x * 37 + y * 11) % 256);
            *p++ = 255;
        }
    return image;
}

// Loads the page and its entry through the chunk loaders; answers the
// entry's handle, -1 when a loader refused.
double LoadPage(CLoadStateGuard& guard)
{
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk({kEntry}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, RawPage()}}, false));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    if (!Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file, 0), ChunkSize(file, 0), GameDataImage) ||
        !Texture_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage))
        return -1;
    return double(kTextureHandleEntryTag);
}

class DrawStateReadBack : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        Runner_ShowErrors = false;
        Graphic_RegisterDrawStateFunctions();
    }
    void TearDown() override
    {
        Window_ClearViewRecords();
        Draw_CurrentView = 0;
    }

    // Each scene starts from the state after start-up with blending on, as
    // the room drawing leaves it for a Draw event, over the pixel-exact
    // view of the whole target.
    static void StartScene()
    {
        CRenderStateManager::SetDefaults();
        CRenderStateManager::SetRenderState(kBlendEnableState, 1);
        Graphics_SetTextureInterpolation(false);
        Graphics_ResetDrawSettings();
        Graphics_SetViewport(0, 0, kSize, kSize);
        Graphics_SetViewArea(0, 0, kSize, kSize, 0);
        Batch_Flush();
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
    // The device's start-up lines go to the log, not the test's output.
    bool m_quiet = (DebugConsole = &m_log, true);
    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
    CTestGLContext m_gl{kSize, kSize};
    CTestDrawingDevice m_device{kSize, kSize};
};

}  // namespace

// The outline flags as each built-in reads them, and the health bar's
// middle colour, shown by the primitives' oracle: 0.3 outlines a triangle
// (a real above 0) but fills a rectangle (a flag above 0.5). The bar mixes
// red 0x0000FF and green 0x00FF00 evenly into 0x008080 (127.5 rounds to
// even 128).
TEST_F(DrawStateReadBack, ShapesAreTheBackEndCallsTheyStandFor)
{
    constexpr double kBackground = 0x201810;  // the oracle's background (16, 24, 32)
    constexpr double kRed = 0x0000FF, kGreen = 0x00FF00, kMiddle = 0x008080, kBack = 0x404040;
    auto bar = [&](double x1, double y1, double x2, double y2, double amount, double direction) {
        return std::pair<SCall, SCall>{
            {"draw_healthbar", {x1, y1, x2, y2, amount, kBack, kRed, kGreen, direction, 1, 1}},
            {"healthbar", {kBack, kRed, kMiddle, kGreen, direction, 1, x1, y1, x2, y2, amount, 1}}};
    };
    std::vector<SScene> scenes = {
        {"outline_flags",
         {{"draw_clear", {kBackground}}, {"draw_set_colour", {0x2080F0}}, {"draw_rectangle", {4, 4, 20, 20, 0.3}},
          {"draw_rectangle", {40, 4, 58, 20, 0.7}}, {"draw_triangle", {30, 35, 60, 40, 40, 60, 0.3}},
          {"draw_triangle", {4, 40, 24, 44, 10, 60, 0}}, {"draw_roundrect_ext", {24, 4, 36, 30, 4, 4, 0.3}}},
         {{"colour", {kOpaque + 0x2080F0}}, {"rectangle", {0, 4, 4, 20, 20}}, {"rectangle", {1, 40, 4, 58, 20}},
          {"triangle", {1, 30, 35, 60, 40, 40, 60}}, {"triangle", {0, 4, 40, 24, 44, 10, 60}},
          {"roundrect", {1, 24, 4, 36, 30, 4, 4}}}},
        {"health_bars", {{"draw_clear", {kBackground}}}, {}},
    };
    for (const auto& [call, op] : {bar(4, 4, 60, 12, 0, 0), bar(4, 18, 60, 26, 50, 0), bar(4, 32, 60, 40, 100, 0),
                                   bar(4, 46, 60, 60, 50, 1), bar(50, 2, 60, 62, -20, 3)}) {
        scenes[1].calls.push_back(call);
        scenes[1].backEnd.push_back(op);
    }
    std::string header = "{\"size\":64,\"background\":[16,24,32]," + PngDirField() + "\"cases\":[";
    std::string pictures;
    for (size_t i = 0; i < scenes.size(); ++i) {
        header += (i > 0 ? "," : "") + SceneJson(scenes[i].name, "ops", scenes[i].backEnd);
        StartScene();
        RunCalls(scenes[i].calls);
        Batch_Flush();
        // The window's rows come bottom first, as that oracle reads them.
        std::string pixels(size_t(kSize) * kSize * 4, '\0');
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        pictures += pixels;
    }
    header += "]}";
    ExpectOracleAgrees("/Graphics_API/primitives_oracle.py", header, pictures, scenes.size());
}

// Blend modes and factor pairs over a known two-part background (alpha
// 0.5 above, 1 below), the alpha test, the write mask and a primitive
// textured by a page entry, drawn into a target with alpha.
TEST_F(DrawStateReadBack, BlendingMaskingAndTexturesMatchTheModel)
{
    CLoadStateGuard pages;
    const double handle = LoadPage(pages);
    ASSERT_GE(handle, 0);
    CAlphaTarget target;
    ASSERT_TRUE(target.Ok());

    std::vector<SCall> blends = {{"draw_clear_alpha", {0x804020, 0.5}},
                                 {"draw_set_colour", {0x2060C0}},
                                 {"draw_rectangle", {0, 32, 63, 63, 0}},
                                 {"draw_set_colour", {0x30C0F0}},
                                 {"draw_set_alpha", {0.6}}};
    // Mode, or source and destination factors, and the strip's left edge.
    const std::vector<std::vector<double>> strips = {{0}, {1}, {2}, {3}, {7}, {9, 1}, {10, 11}, {7, 8}};
    for (size_t i = 0; i < strips.size(); ++i) {
        const double left = double(i * 8);
        blends.push_back(strips[i].size() == 1 ? SCall{"draw_set_blend_mode", strips[i]}
                                               : SCall{"draw_set_blend_mode_ext", strips[i]});
        blends.push_back({"draw_rectangle", {left, 4, left + 6, 59, 0}});
    }
    const std::vector<SScene> scenes = {
        {"blend_modes", blends, {}},
        {"alpha_test",
         {{"draw_clear_alpha", {0x000000, 1}}, {"draw_set_colour", {0xFFFFFF}}, {"draw_set_alpha_test", {1}},
          {"draw_set_alpha_test_ref_value", {140}}, {"draw_set_alpha", {0.5}}, {"draw_rectangle", {4, 4, 20, 59, 0}},
          {"draw_set_alpha", {0.6}}, {"draw_rectangle", {24, 4, 40, 59, 0}}, {"draw_set_alpha_test", {0}},
          {"draw_set_alpha", {0.5}}, {"draw_rectangle", {44, 4, 60, 59, 0}}},
         {}},
        {"write_mask",
         {{"draw_clear_alpha", {0x404040, 0.25}}, {"draw_set_colour_write_enable", {1, 1, 1, 0}},
          {"draw_set_colour", {0x00FF00}}, {"draw_rectangle", {4, 4, 28, 28, 0}},
          {"draw_set_color_write_enable", {0, 1, 1, 1}}, {"draw_set_colour", {0xFFFFFF}},
          {"draw_rectangle", {36, 4, 60, 28, 0}}, {"draw_set_colour_write_enable", {1, 1, 1, 1}},
          {"draw_set_alpha", {0.5}}, {"draw_rectangle", {4, 36, 60, 60, 0}}},
         {}},
        {"textured_primitive",
         {{"draw_clear", {0x302010}}, {"draw_set_colour", {0xFFFFFF}}, {"draw_primitive_begin_texture", {5, handle}},
          {"draw_vertex_texture", {8, 8, 0, 0}}, {"draw_vertex_texture", {40, 8, 1, 0}},
          {"draw_vertex_texture", {8, 24, 0, 1}}, {"draw_vertex_texture", {40, 24, 1, 1}}, {"draw_primitive_end", {}},
          {"draw_primitive_begin_texture", {5, handle}}, {"draw_vertex_texture_colour", {8, 32, 0, 0, 0x00FFFF, 1}},
          {"draw_vertex_texture_colour", {56, 32, 1, 0, 0x00FFFF, 1}},
          {"draw_vertex_texture_colour", {8, 56, 0, 1, 0x00FFFF, 1}},
          {"draw_vertex_texture_colour", {56, 56, 1, 1, 0x00FFFF, 1}}, {"draw_primitive_end", {}}},
         {}},
    };
    std::string header = "{\"size\":64,\"page\":[64,64],\"entry\":[8,16,16,8,0,0,16,8,16,8]," + PngDirField() +
                         "\"scenes\":[";
    std::string pictures;
    for (size_t i = 0; i < scenes.size(); ++i) {
        header += (i > 0 ? "," : "") + SceneJson(scenes[i].name, "calls", scenes[i].calls);
        StartScene();
        RunCalls(scenes[i].calls);
        if (scenes[i].name == "alpha_test") {
            EXPECT_EQ(Builtin_Call("draw_get_alpha_test").real, 0.0);
            RunCalls({{"draw_set_alpha_test", {1}}});
            EXPECT_EQ(Builtin_Call("draw_get_alpha_test").real, 1.0) << "the device is up";
            RunCalls({{"draw_set_alpha_test", {0}}});
        }
        pictures += ReadTarget();
    }
    header += "]}";
    EXPECT_EQ(m_errors.Logged(), "");
    ExpectOracleAgrees("/Graphics/drawstate_oracle.py", header, pictures, scenes.size());
}

// The blend factors and the write mask reach OpenGL as the built-ins name
// them, for colour and alpha alike.
TEST_F(DrawStateReadBack, BlendFactorsAndWriteMaskReachOpenGL)
{
    StartScene();
    const struct {
        std::vector<double> args;  // one mode, or two factor codes
        GLenum source, destination;
    } cases[] = {
        {{0}, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {{1}, GL_SRC_ALPHA, GL_ONE},
        {{2}, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR},
        {{3}, GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
        {{4}, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {{-1}, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {{1, 2}, GL_ZERO, GL_ONE},
        {{3, 4}, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},
        {{5, 6}, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {{7, 8}, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA},
        {{9, 10}, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR},
        {{11, 2}, GL_SRC_ALPHA_SATURATE, GL_ONE},
    };
    for (const auto& c : cases) {
        RunCalls({{c.args.size() == 1 ? "draw_set_blend_mode" : "draw_set_blend_mode_ext", c.args}});
        Batch_Flush();
        GLint got[4] = {};
        glGetIntegerv(GL_BLEND_SRC_RGB, &got[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &got[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &got[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &got[3]);
        EXPECT_EQ(GLenum(got[0]), c.source) << c.args[0];
        EXPECT_EQ(GLenum(got[1]), c.destination) << c.args[0];
        EXPECT_EQ(GLenum(got[2]), c.source) << c.args[0];
        EXPECT_EQ(GLenum(got[3]), c.destination) << c.args[0];
    }
    const std::vector<double> masks[] = {{1, 1, 1, 0}, {0, 1, 0, 1}, {0.4, 0.6, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    for (const std::vector<double>& mask : masks) {
        RunCalls({{"draw_set_colour_write_enable", mask}});
        Batch_Flush();
        GLboolean got[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, got);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(got[i] != 0, mask[size_t(i)] > 0.5) << i << " of " << mask[0];
    }
}

// draw_getpixel maps the room position through the view being drawn: here
// a 32 x 32 view shown in a 64 x 64 port, so every room pixel is a 2 x 2
// block. It reads the target being drawn, the window or a render target
// (as the application surface is in a Draw event), the same way up.
TEST_F(DrawStateReadBack, GetPixelReadsThroughTheViewBeingDrawn)
{
    // The older format maps views without cameras.
    const bool newFormat = Run_NewFormat;
    Run_NewFormat = false;
    for (bool inTarget : {false, true}) {
        CAlphaTarget* target = inTarget ? new CAlphaTarget : nullptr;
        StartScene();
        Window_SetViewRecord(0, -1, -1, 0, 0, kSize, kSize, 0, 0, kSize / 2, kSize / 2, 0);
        Window_SetViewRecord(1, -1, -1, 0, 0, kSize, kSize, 16, 8, kSize / 2, kSize / 2, 0);
        Graphics_SetViewArea(0, 0, kSize / 2, kSize / 2, 0);
        RunCalls({{"draw_clear_alpha", {0x102030, 0.5}},
                  {"draw_set_colour", {0x0000FF}},
                  {"draw_rectangle", {4, 4, 11, 11, 0}},
                  {"draw_set_colour", {0x00FF00}},
                  {"draw_rectangle", {20, 2, 27, 5, 0}}});
        const std::string pixels = ReadTarget();
        auto at = [&](int32_t x, int32_t y) {
            uint32_t word = 0;
            std::memcpy(&word, pixels.data() + (size_t(y) * kSize + size_t(x)) * 4, 4);
            return word;
        };
        auto get = [](const char* name, double x, double y) {
            return uint32_t(Builtin_Call(name, Builtin_Reals({x, y})).real);
        };
        Draw_CurrentView = 0;
        EXPECT_EQ(get("draw_getpixel", 5, 5), 0x0000FFu) << inTarget;
        EXPECT_EQ(get("draw_getpixel", 12, 5), 0x102030u) << inTarget;
        EXPECT_EQ(get("draw_getpixel", 21, 3), 0x00FF00u) << inTarget;
        EXPECT_EQ(get("draw_getpixel_ext", 21, 3), inTarget ? 0xFF00FF00u : at(42, 6)) << inTarget;
        EXPECT_EQ(get("draw_getpixel_ext", 0, 0), inTarget ? 0x7F102030u : at(0, 0)) << inTarget;
        int32_t mismatches = 0;
        for (int32_t y = 0; y < kSize / 2; ++y)
            for (int32_t x = 0; x < kSize / 2; ++x)
                mismatches += get("draw_getpixel", x + 0.25, y + 0.25) != (at(2 * x + 1, 2 * y + 1) & 0xFFFFFFu);
        EXPECT_EQ(mismatches, 0) << inTarget;
        // Outside the target there is no pixel.
        EXPECT_EQ(get("draw_getpixel_ext", -10, -10), 0u) << inTarget;
        EXPECT_EQ(get("draw_getpixel_ext", 40, 3), 0u) << inTarget;
        // View 1 shows the room from (16, 8).
        Draw_CurrentView = 1;
        EXPECT_EQ(get("draw_getpixel", 16 + 21, 8 + 3), at(42, 6) & 0xFFFFFFu) << inTarget;
        EXPECT_EQ(get("draw_getpixel", 16 + 21, 8 + 3), 0x00FF00u) << "port (42, 6) lies in the green block";
        Draw_CurrentView = 0;
        delete target;
    }
    Run_NewFormat = newFormat;
}

// In a running game the Draw event draws into the application surface; a
// pixel read back there is the one just drawn, the same way up.
TEST(DrawStateGame, GetPixelInTheDrawEventSeesWhatItDrew)
{
    std::vector<uint32_t> seen;
    SHarnessGame game;
    SHarnessObject object;
    object.name = "obj_pixels";
    const auto draw = [&seen](CInstance*, CInstance*) {
        RunCalls({{"draw_set_colour", {0x0000FF}}, {"draw_rectangle", {10, 4, 20, 8, 0}},
                  {"draw_set_colour", {0x00FF00}}, {"draw_rectangle", {10, 30, 20, 34, 0}}});
        for (const auto& [x, y] : {std::pair{15.0, 6.0}, {15.0, 32.0}, {15.0, 20.0}, {-4.0, 6.0}})
            seen.push_back(uint32_t(Builtin_Call("draw_getpixel_ext", Builtin_Reals({x, y})).real));
    };
    object.events.push_back({EVENT_DRAW, 0, draw});
    game.objects.push_back(object);
    game.rooms.push_back(HarnessRoom("rm_pixels", {HarnessPlaced(0, 100001)}));
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], 0xFF0000FFu);
    EXPECT_EQ(seen[1], 0xFF00FF00u);
    EXPECT_EQ(seen[2] & 0xFFFFFFu, 0xC0C0C0u) << "the room's colour";
    EXPECT_EQ(seen[3], 0u) << "left of the surface";
}
