// The sprite resource built-ins in a running game: the answers for a sprite
// that is not there, the argument layouts chosen by the count passed, box
// and precise settings, PNG files saved and read back by Python's imaging
// library, and sprites loaded from a local web server.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Function/ResourceTestSupport.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerHttp.h"
#include "Runner/Loomcraft.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/LoadSave.h"
#include "support/HttpTestServer.h"

namespace {

constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;

// Two 3 x 4 frames side by side; the bottom-left pixel is red, the rest of
// frame 0 blue and frame 1 green.
std::vector<uint32_t> StripPixels()
{
    std::vector<uint32_t> pixels(6 * 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) pixels[y * 6 + x] = x < 3 ? kBlue : kGreen;
    pixels[3 * 6] = kRed;
    return pixels;
}

// One room with an instance of obj_a, which traces the asynchronous events
// it gets; sprite 0 is a sprite of the data file, on a texture page.
SHarnessGame SpriteGame()
{
    SHarnessGame game;
    game.sprites = {SHarnessSprite{10, 10, 1}};
    SHarnessObject object;
    object.name = "obj_a";
    object.events = {{EVENT_OTHER, EVENT_OTHER_FIRST_ASYNC, nullptr}};
    game.objects = {object};
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001)})};
    return game;
}

// The application shell's part in web loads, which the harness leaves
// out: the bridge that starts a download and the poll that hands its
// completion to the frame's asynchronous stage.
class CWebShell {
public:
    CWebShell()
    {
        Mac_Delegate = &m_delegate;
        LoadSave_SetHttpGetBridge(Mac_HttpGet);
    }
    ~CWebShell()
    {
        LoadSave_SetHttpGetBridge(nullptr);
        Mac_Delegate = nullptr;
        Http_Shutdown();
        while (HttpRequestList != nullptr) {
            HTTP_REQ_CONTEXT* request = HttpRequestList;
            HttpRequest_Unlink(request);
            if (request->cleanup != nullptr) request->cleanup(request);
            delete request;
        }
    }
    CWebShell(const CWebShell&) = delete;
    CWebShell& operator=(const CWebShell&) = delete;

    void Poll()
    {
        Http_WaitForEvents(50);
        m_delegate.pollHttp();
    }

private:
    Mac_RunnerAppDelegate m_delegate{false};
};

class ResourceSprite : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        ASSERT_TRUE(m_harness.Booted());
        ASSERT_EQ(m_harness.Step(1), 1);
        ASSERT_TRUE(Png_Write(m_harness.SavePath("strip.png"), 6, 4, StripPixels()));
        m_consoles.Errors();
        m_consoles.Debug();
    }

    int32_t AddStrip(std::vector<ScriptValue> rest)
    {
        std::vector<ScriptValue> args = {Text("strip.png")};
        args.insert(args.end(), rest.begin(), rest.end());
        return int32_t(CallReal("sprite_add", args));
    }

    void TearDown() override { Runner_ShowErrors = true; }

    CEngineHarness m_harness{SpriteGame()};
    CConsoleCursor m_consoles{m_harness};
};

// Every query of a sprite that is not there is -1, except the existence
// query (0) and the names ("<undefined>"); a deleted sprite is not there.
TEST_F(ResourceSprite, QueriesOfAMissingOrDeletedSprite)
{
    const int32_t added = AddStrip({Real(2), Real(0), Real(0), Real(0), Real(0)});
    ASSERT_GE(added, 1);
    EXPECT_EQ(CallReal("sprite_delete", {Real(added)}), 1);
    EXPECT_EQ(CallReal("sprite_delete", {Real(added)}), -1);
    const char* queries[] = {"sprite_get_number",     "sprite_get_width",      "sprite_get_height",
                             "sprite_get_transparent", "sprite_get_smooth",     "sprite_get_preload",
                             "sprite_get_xoffset",     "sprite_get_yoffset",    "sprite_get_bbox_mode",
                             "sprite_get_bbox_left",   "sprite_get_bbox_right", "sprite_get_bbox_top",
                             "sprite_get_bbox_bottom", "sprite_get_precise"};
    for (double index : {-1.0, double(added)}) {
        for (const char* query : queries) EXPECT_EQ(CallReal(query, {Real(index)}), -1) << query << " " << index;
        EXPECT_EQ(CallReal("sprite_exists", {Real(index)}), 0);
        EXPECT_EQ(TextOf(Call("sprite_name", {Real(index)})), "<undefined>");
        EXPECT_EQ(TextOf(Call("sprite_get_name", {Real(index)})), "<undefined>");
    }
    EXPECT_EQ(TextOf(Call("sprite_get_name", {Real(0)})), "spr_harness0");
    EXPECT_EQ(m_consoles.Errors(), "") << "queries and setters of a missing sprite say nothing";
}

// The short and long layouts of the add, replace and create built-ins.
TEST_F(ResourceSprite, ArgumentLayoutsByCount)
{
    const int32_t shortAdd = AddStrip({Real(2), Real(0), Real(0), Real(3), Real(4)});
    const int32_t longAdd = AddStrip({Real(2), Real(1), Real(0), Real(0), Real(1), Real(1), Real(2)});
    ASSERT_EQ(longAdd, shortAdd + 1);
    struct SExpect {
        int32_t sprite;
        const char* query;
        double value;
    };
    const SExpect added[] = {
        {shortAdd, "sprite_get_number", 2}, {shortAdd, "sprite_get_precise", 0}, {shortAdd, "sprite_get_preload", 0},
        {shortAdd, "sprite_get_xoffset", 3}, {shortAdd, "sprite_get_yoffset", 4}, {longAdd, "sprite_get_precise", 1},
        {longAdd, "sprite_get_preload", 1},  {longAdd, "sprite_get_xoffset", 1},  {longAdd, "sprite_get_yoffset", 2},
    };
    for (const SExpect& expect : added)
        EXPECT_EQ(CallReal(expect.query, {Real(expect.sprite)}), expect.value) << expect.query << " " << expect.sprite;
    EXPECT_EQ(AddStrip({Real(1), Real(0), Real(0), Real(0), Real(0)}), longAdd + 1);
    EXPECT_EQ(CallReal("sprite_add", {Text("absent.png"), Real(1), Real(0), Real(0), Real(0), Real(0)}), -1);
    EXPECT_EQ(Sprite_GetCount(), longAdd + 2) << "a file that is not there adds no slot";

    // Replace: 7 arguments (precise and preload on), 9, or -1 for any other count.
    EXPECT_EQ(CallReal("sprite_replace", {Real(shortAdd), Text("strip.png"), Real(1), Real(0), Real(0), Real(5), Real(6)}), 1);
    EXPECT_EQ(CallReal("sprite_get_number", {Real(shortAdd)}), 1);
    EXPECT_EQ(CallReal("sprite_get_precise", {Real(shortAdd)}), 1);
    EXPECT_EQ(CallReal("sprite_get_xoffset", {Real(shortAdd)}), 5);
    EXPECT_EQ(CallReal("sprite_replace", {Real(shortAdd), Text("strip.png"), Real(2), Real(0), Real(0), Real(0),
                                          Real(0), Real(7), Real(8)}),
              1);
    EXPECT_EQ(CallReal("sprite_get_precise", {Real(shortAdd)}), 0);
    EXPECT_EQ(CallReal("sprite_get_yoffset", {Real(shortAdd)}), 8);
    EXPECT_EQ(CallReal("sprite_replace",
                       {Real(shortAdd), Text("strip.png"), Real(1), Real(1), Real(1), Real(1), Real(9), Real(9)}),
              -1);
    EXPECT_EQ(CallReal("sprite_get_number", {Real(shortAdd)}), 2) << "8 arguments change nothing";
    EXPECT_EQ(CallReal("sprite_replace", {Real(99), Text("strip.png"), Real(1), Real(0), Real(0), Real(0), Real(0)}), -1);

    // From the screen: 8 or 10 arguments; a new slot even when nothing is grabbed.
    const int32_t screen = int32_t(CallReal("sprite_create_from_screen", Builtin_Reals({0, 0, 4, 4, 0, 0, 1, 2})));
    EXPECT_EQ(screen, Sprite_GetCount() - 1);
    EXPECT_EQ(CallReal("sprite_get_precise", {Real(screen)}), 1);
    EXPECT_EQ(CallReal("sprite_get_width", {Real(screen)}), 4);
    EXPECT_EQ(CallReal("sprite_get_yoffset", {Real(screen)}), 2);
    const int32_t screenLong =
        int32_t(CallReal("sprite_create_from_screen", Builtin_Reals({0, 0, 4, 4, 0, 0, 0, 0, 3, 3})));
    EXPECT_EQ(CallReal("sprite_get_precise", {Real(screenLong)}), 0);
    EXPECT_EQ(CallReal("sprite_get_preload", {Real(screenLong)}), 0);
    EXPECT_EQ(CallReal("sprite_get_xoffset", {Real(screenLong)}), 3);
    const int32_t outside = int32_t(CallReal("sprite_create_from_screen", Builtin_Reals({1000, 1000, 4, 4, 0, 0, 0, 0})));
    EXPECT_EQ(outside, screenLong + 1);
    EXPECT_EQ(CallReal("sprite_get_number", {Real(outside)}), 0) << "an empty sprite for a rectangle off the screen";

    // From a surface: 9 (preload off) or 11 arguments.
    const double surface = CallReal("surface_create", Builtin_Reals({8, 8}));
    const int32_t fromSurface =
        int32_t(CallReal("sprite_create_from_surface", Builtin_Reals({surface, 0, 0, 8, 8, 0, 0, 0, 0})));
    EXPECT_EQ(CallReal("sprite_get_preload", {Real(fromSurface)}), 0);
    EXPECT_EQ(CallReal("sprite_get_width", {Real(fromSurface)}), 8);
    const int32_t fromSurfaceLong =
        int32_t(CallReal("sprite_create_from_surface", Builtin_Reals({surface, 0, 0, 8, 8, 0, 0, 0, 1, 0, 0})));
    EXPECT_EQ(CallReal("sprite_get_preload", {Real(fromSurfaceLong)}), 1);
    EXPECT_EQ(CallReal("sprite_get_precise", {Real(fromSurfaceLong)}), 0);
    Call("surface_free", {Real(surface)});
}

// The manual box is taken in manual mode only; modes other than 0, 1 and 2
// are ignored.
TEST_F(ResourceSprite, BoxOnlyInManualMode)
{
    const int32_t sprite = AddStrip({Real(2), Real(0), Real(0), Real(0), Real(0)});
    const double left = CallReal("sprite_get_bbox_left", {Real(sprite)});
    Call("sprite_set_bbox", Builtin_Reals({double(sprite), 1, 1, 2, 2}));
    EXPECT_EQ(CallReal("sprite_get_bbox_left", {Real(sprite)}), left) << "automatic mode keeps its box";
    Call("sprite_set_bbox_mode", Builtin_Reals({double(sprite), 2}));
    Call("sprite_set_bbox", Builtin_Reals({double(sprite), 1, 1, 2, 2}));
    for (const char* query : {"sprite_get_bbox_left", "sprite_get_bbox_top"}) EXPECT_EQ(CallReal(query, {Real(sprite)}), 1);
    for (const char* query : {"sprite_get_bbox_right", "sprite_get_bbox_bottom"})
        EXPECT_EQ(CallReal(query, {Real(sprite)}), 2);
    Call("sprite_set_bbox_mode", Builtin_Reals({double(sprite), 3}));
    EXPECT_EQ(CallReal("sprite_get_bbox_mode", {Real(sprite)}), 2);
    Call("sprite_set_offset", Builtin_Reals({double(sprite), 2, 1}));
    EXPECT_EQ(CallReal("sprite_get_xoffset", {Real(sprite)}), 2);
}

// Precise collision asks the frame's pixels: the red corner made
// transparent stops colliding once precise is on, and collides again when
// it is switched off.
TEST_F(ResourceSprite, PreciseChangesTheCollisionAnswers)
{
    const int32_t sprite = AddStrip({Real(1), Real(1), Real(0), Real(0), Real(0)});
    CSprite* data = Sprite_Get(sprite);
    ASSERT_NE(data, nullptr);
    const auto hits = [data](int32_t x, int32_t y) { return data->PointCollision(0, 0, 0, x, y, 1, 1, 0); };
    EXPECT_TRUE(hits(0, 3));
    Call("sprite_set_precise", Builtin_Reals({double(sprite), 1}));
    EXPECT_EQ(CallReal("sprite_get_precise", {Real(sprite)}), 1);
    EXPECT_FALSE(hits(0, 3)) << "the removed background does not collide";
    EXPECT_TRUE(hits(1, 1));
    Call("sprite_set_precise", Builtin_Reals({double(sprite), 0}));
    EXPECT_TRUE(hits(0, 3));
}

// sprite_save writes one frame, sprite_save_strip all of them side by
// side, each read back by Python equal to the frames; a sprite of the data
// file that was never duplicated has no frame images: its line, no file.
TEST_F(ResourceSprite, SavedFramesReadBackByPython)
{
    const int32_t sprite = AddStrip({Real(2), Real(0), Real(0), Real(0), Real(0)});
    Call("sprite_save", {Real(sprite), Real(1), Text("frame1.png")});
    Call("sprite_save_strip", {Real(sprite), Text("both.png")});
    const std::vector<uint32_t> strip = StripPixels();
    std::vector<uint32_t> frame1 = {3, 4};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 3; x < 6; ++x) frame1.push_back(strip[y * 6 + x]);
    EXPECT_EQ(Png_Read(m_harness.SavePath("frame1.png")), frame1);
    std::vector<uint32_t> both = {6, 4};
    both.insert(both.end(), strip.begin(), strip.end());
    EXPECT_EQ(Png_Read(m_harness.SavePath("both.png")), both);

    m_consoles.Debug();
    Call("sprite_save_strip", {Real(0), Text("page.png")});
    Call("sprite_save", {Real(0), Real(0), Text("page0.png")});
    Call("sprite_save", {Real(sprite), Real(2), Text("frame2.png")});
    EXPECT_EQ(m_consoles.Debug(),
              "sprite_save_strip() failed - Missing bitmap data\n"
              "sprite_save() failed - no bitmap data available\n"
              "sprite_save() failed - no bitmap data available\n");
    for (const char* name : {"page.png", "page0.png", "frame2.png"})
        EXPECT_TRUE(Png_Read(m_harness.SavePath(name)).empty()) << name;

    const double copy = CallReal("sprite_duplicate", {Real(0)});
    Call("sprite_save_strip", {Real(copy), Text("copy.png")});
    EXPECT_EQ(Png_Read(m_harness.SavePath("copy.png")).size(), 2u + 100u) << "a copy holds its frames";
}

// The checks of assign and merge, in their order, each word for word.
TEST_F(ResourceSprite, AssignAndMergeMessages)
{
    const int32_t sprite = AddStrip({Real(2), Real(0), Real(0), Real(0), Real(0)});
    Call("sprite_assign", Builtin_Reals({double(sprite), 50}));
    EXPECT_NE(m_consoles.Errors().find("Cannot assign to or from non-existing sprite"), std::string::npos);
    Call("sprite_merge", Builtin_Reals({-1, double(sprite)}));
    const std::string merged = m_consoles.Errors();
    EXPECT_NE(merged.find("Cannot merge to or from non-existing sprite"), std::string::npos) << merged;
    Call("sprite_assign", Builtin_Reals({0, double(sprite)}));
    EXPECT_EQ(m_consoles.Errors(), "");
    EXPECT_EQ(CallReal("sprite_get_number", {Real(0)}), 2) << "the data-file slot took the copy";
    Call("sprite_merge", Builtin_Reals({0, double(sprite)}));
    EXPECT_EQ(CallReal("sprite_get_number", {Real(0)}), 4);
    m_consoles.Debug();
    EXPECT_EQ(CallReal("sprite_add_sprite", {Real(0)}), -1);
    EXPECT_EQ(CallReal("background_replace_background", {Real(0), Real(0)}), -1);
    EXPECT_EQ(m_consoles.Debug(), "unsupported functionunsupported function") << "no newline";
}

// A web address gives the new index at once and fills the sprite when the
// download ends, with event 60; replacing from the web answers 0 at once.
TEST_F(ResourceSprite, WebAddressesLoadLater)
{
    CTempDir root;
    ASSERT_TRUE(Png_Write(root.File("strip.png"), 6, 4, StripPixels()));
    CHttpTestServer server("127.0.0.1", root.Path());
    ASSERT_TRUE(server.Running());
    CWebShell shell;
    const std::string url = server.Url("/strip.png");
    const int32_t before = Sprite_GetCount();
    const double index = CallReal("sprite_add", {Text(url.c_str()), Real(2), Real(0), Real(0), Real(0), Real(0)});
    EXPECT_EQ(index, before);
    EXPECT_EQ(CallReal("sprite_get_number", {Real(index)}), 0);
    EXPECT_EQ(CallReal("sprite_replace", {Real(0), Text(url.c_str()), Real(1), Real(0), Real(0), Real(0), Real(0)}), 0);
    int32_t events = 0;
    for (int32_t frame = 0; frame < 600 && events < 2; ++frame) {
        shell.Poll();
        m_harness.Step(1);
        events = int32_t(EngineHarness_Lines(m_harness.TraceLines(), "Async 60 obj_a").size());
    }
    EXPECT_EQ(events, 2) << m_harness.TraceText() << m_consoles.Debug() << m_consoles.Errors();
    EXPECT_EQ(CallReal("sprite_get_number", {Real(index)}), 2);
    EXPECT_EQ(CallReal("sprite_get_width", {Real(index)}), 3);
    EXPECT_EQ(CallReal("sprite_get_width", {Real(0)}), 6) << "the data-file sprite replaced by one frame";
}

}  // namespace
