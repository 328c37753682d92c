// The controller's start of the built game: the first room decision, the
// renderer set-up as the trace shows it, the intro's fade and its skip by
// a click, the keys the menu rooms keep, and the display layout for
// windows of several shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "GameTestSupport.h"
#include "game/GameFrame.h"
#include "support/BuiltinCall.h"

using namespace game_test;

namespace {

using V = EGameVar;

constexpr const char* kEnglishSave = "[Options]\nLang=\"0\"\n";

SHarnessDataFile EnglishGame(int32_t width = 640, int32_t height = 480)
{
    SHarnessDataFile file = GameFile(width, height);
    file.boot = WithSave(SaveLine(kEnglishSave));
    return file;
}

// The lines of frame 0 (the boot) that begin with "call ".
std::vector<std::string> BootCalls(const std::vector<std::string>& trace)
{
    std::vector<std::string> calls;
    for (const std::string& line : EngineHarness_Lines(trace, "call "))
        if (line.find("[frame 0]") != std::string::npos) calls.push_back(line.substr(0, line.find(" = ")));
    return calls;
}

// Compares the window's picture (RGBA rows, top first) with background 0
// as the builder drew it, at half alpha over black: prints the largest
// channel difference in 255ths. The picture is also kept as a PNG in the
// harness's folder (argument 4) while the test runs.
const char* const kCompareAtHalfAlpha = R"(
import io, sys
sys.path.insert(0, sys.argv[2])
import game_data_reader
import numpy
from PIL import Image
data = open(sys.argv[3], 'rb').read()
game = game_data_reader.read_game_data(data)
entry = game['page_entries'][game['backgrounds'][0]['entry']]
page = game['pages'][entry['page']]
png = data[page['png_offset']:page['png_offset'] + page['png_length']]
picture = Image.open(io.BytesIO(png)).convert('RGBA').crop(
    (entry['x'], entry['y'], entry['x'] + entry['width'], entry['y'] + entry['height']))
window = Image.frombytes('RGBA', (640, 480), open(sys.argv[1], 'rb').read())
window.save(sys.argv[4])
expected = numpy.asarray(picture, dtype=numpy.float64)[:, :, :3] * 0.5
shown = numpy.asarray(window, dtype=numpy.float64)[:, :, :3]
print(int(numpy.abs(shown - expected).max() + 0.5))
)";

} // namespace

// With no save and no input the game waits in the language room: the
// intro's room start is skipped while the room change is pending, so no
// timer ever leaves it. The language keys have their numbers.
TEST(GameStart, AFirstStartWaitsInTheLanguageRoom)
{
    CEngineHarness harness(GameFile());
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    EXPECT_EQ(harness.Room(), 1);
    EXPECT_EQ(harness.Step(600), 600);
    EXPECT_EQ(harness.Room(), 1);
    EXPECT_EQ(harness.Instances(kGlobeObject).size(), 1u);
    EXPECT_EQ(Game_Real(harness.GameSlot(int32_t(V::number), 100282)), 1.0);
    EXPECT_EQ(Game_Real(harness.GameSlot(int32_t(V::number), 100283)), 2.0);
    EXPECT_FALSE(Error_Occurred) << harness.ErrorOutput();
}

// Game start's renderer and display set-up, in its order.
TEST(GameStart, TheSetUpCallsTheRendererInOrder)
{
    SHarnessDataFile file = GameFile();
    file.boot.tracedBuiltins = {"lcl_release_mode",   "display_set_gui_size", "shader_is_compiled",
                                "d3d_set_shading",    "d3d_set_lighting",     "d3d_set_depth",
                                "d3d_set_hidden",     "d3d_set_perspective",  "d3d_set_zwriteenable",
                                "draw_set_colour_write_enable"};
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    const std::vector<std::string> expected = {
        "call lcl_release_mode(1)",     "call display_set_gui_size(640, 480)",
        "call shader_is_compiled(0)",   "call d3d_set_shading(0)",
        "call d3d_set_lighting(0)",     "call d3d_set_depth(0)",
        "call d3d_set_hidden(0)",       "call d3d_set_perspective(0)",
        "call d3d_set_zwriteenable(0)", "call draw_set_colour_write_enable(1, 1, 1, 0)",
        "call display_set_gui_size(1, 1)",
    };
    EXPECT_EQ(BootCalls(harness.TraceLines()), expected) << harness.TraceText();
    EXPECT_EQ(EngineHarness_Lines(harness.TraceLines(), "call shader_is_compiled(0) = 1 [frame 0]").size(), 1u);
    EXPECT_EQ(Game_Real(Builtin_Call("shader_current")), 0.0) << "shader 0 draws everything";
    EXPECT_EQ(Builtin_Call("randomize").real, double(kHarnessRandomSeed));
}

// With a language stored, room 0 runs the intro: in over 20 steps, out
// while alarm 0 runs from 29 to 10, then the menu.
TEST(GameStart, TheIntroFadesInAndOutThenShowsTheMenu)
{
    CEngineHarness harness(EnglishGame());
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    ASSERT_EQ(harness.Room(), 0);
    std::map<int32_t, double> alphaAtAlarm;
    std::vector<double> alphaByFrame = {0};
    std::string halfAlphaPicture;
    int32_t menuFrame = 0;
    harness.OnFrame([&](int32_t frame) {
        if (harness.Room() != 0) {
            if (menuFrame == 0) menuFrame = frame - 1;
            return;
        }
        const double alarm = Game_Real(harness.BuiltinVariable("alarm", kGlobeId, 0));
        const double alpha = Game_Real(harness.BuiltinVariable("background_alpha", kGlobeId, 0));
        alphaByFrame.push_back(alpha);
        alphaAtAlarm[int32_t(alarm)] = alpha;
        if (alarm == 20) {
            const std::vector<uint32_t> pixels = harness.ReadPixels(0, 0, 640, 480);
            halfAlphaPicture.assign(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
        }
    });
    harness.Step(115);
    ASSERT_GT(alphaByFrame.size(), 21u);
    EXPECT_LT(alphaByFrame[20], 1.0) << "after 19 steps";
    EXPECT_NEAR(alphaByFrame[21], 1.0, 1e-6) << "after 20 steps";
    EXPECT_NEAR(alphaAtAlarm[29], 0.95, 1e-6);
    EXPECT_NEAR(alphaAtAlarm[20], 0.5, 1e-6);
    EXPECT_NEAR(alphaAtAlarm[10], 0.0, 1e-6);
    EXPECT_NEAR(alphaAtAlarm[30], 1.0, 1e-6) << "held";
    EXPECT_EQ(menuFrame, 110);
    EXPECT_EQ(harness.Room(), 2);

    ASSERT_EQ(halfAlphaPicture.size(), size_t(640 * 480 * 4));
    const std::string script = std::string("import sys\nsys.argv += ['" TEST_SOURCE_DIR "/GameData', '" TEST_GAME_DATA_FILE
                                           "', '") +
                               harness.Folder() + "half_alpha.png']\n" + kCompareAtHalfAlpha;
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, halfAlphaPicture, &out)) << out;
    EXPECT_LE(std::stoi(out), 2) << "largest channel difference from the picture at half alpha";
}

// A release of the left button skips the intro: alarm 0 becomes 1, so the
// menu follows one frame later. The click comes from a -playback record.
TEST(GameStart, AClickSkipsTheIntro)
{
    CTempDir dir;
    const std::string record = dir.File("click.rec");
    std::string error;
    ASSERT_TRUE(EngineHarness_WritePlayback(record, "frames 40\n29 mouse 320 240\n29 button 1 down\n30 button 1 up\n",
                                            &error))
        << error;
    SHarnessDataFile file = EnglishGame();
    file.boot.arguments = {"-playback", record};
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(30);
    EXPECT_EQ(harness.Room(), 0);
    EXPECT_EQ(Game_Real(harness.GameSlot(int32_t(V::keyMode), kGlobeId)), 0.0);
    harness.Step(1);
    EXPECT_EQ(harness.Room(), 2);
}

// rm_menu keeps keys 1-8, 10 and 12: without the file-access extension the
// two save-transfer keys (9 and 0) remove themselves, and keys 8 and 10
// move up into their row.
TEST(GameStart, TheMenuKeepsTheKeysThisPlatformOffers)
{
    CEngineHarness harness(GameFile());
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    lcl_Object_obj_globe_Alarm_0(InstanceIdMap.Find(kGlobeId), InstanceIdMap.Find(kGlobeId));
    harness.Step(1);
    ASSERT_EQ(harness.Room(), 2);
    std::vector<int32_t> numbers;
    for (CInstance* key : harness.Instances(kKeyObject)) {
        const int32_t number = int32_t(Game_Real(harness.GameSlot(int32_t(V::number), key->id)));
        numbers.push_back(number);
        if (number == 8 || number == 10) {
            EXPECT_EQ(key->y, 405.0f) << number;
        }
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 12}));
    EXPECT_EQ(InstanceIdMap.Find(100289), nullptr);
    EXPECT_EQ(InstanceIdMap.Find(100290), nullptr);
    EXPECT_FALSE(Error_Occurred) << harness.ErrorOutput();
}

// The application surface follows the window's shape: off while the
// window's ratio lies between 1.33 and the room's limit (1.34 in the
// intro, else 1.75), otherwise on, at a clamped ratio and never below
// 640 wide or 480 high. The size asked for is the traced resize's; a
// surface in use has it by the next frame.
TEST(GameStart, TheSurfaceFitsTheWindow)
{
    const struct {
        int32_t width, height;
        bool intro;
        bool surfaceOn;
        const char* size;
        int32_t surfaceWidth, surfaceHeight;
    } kCases[] = {
        {1024, 768, false, false, "1024, 768", 0, 0},     {2560, 1080, false, true, "1890, 1080", 1890, 1080},
        {600, 800, false, true, "1064, 800", 1064, 800},  {400, 300, false, false, "640, 480", 0, 0},
        {1920, 1080, true, true, "1447.2, 1080", 1447, 1080}, {1920, 1080, false, true, "1890, 1080", 1890, 1080},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.intro ? " in the intro" : ""));
        SHarnessDataFile file = c.intro ? EnglishGame(c.width, c.height) : GameFile(c.width, c.height);
        file.boot.tracedBuiltins = {"surface_resize"};
        CEngineHarness harness(file);
        ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
        harness.Step(2);
        ASSERT_EQ(harness.Room(), c.intro ? 0 : 1);
        EXPECT_EQ(Game_True(Builtin_Call("application_surface_is_enabled")), c.surfaceOn);
        const ScriptValue surface = harness.BuiltinVariable("application_surface");
        const std::vector<std::string> resizes = EngineHarness_Lines(harness.TraceLines(), "call surface_resize(");
        ASSERT_EQ(resizes.size(), 1u) << "laid out once: " << harness.TraceText();
        // The surface's id is the runner's own (a placeholder until the
        // surface is first made); the size is the game's.
        const std::string asked = ", " + std::string(c.size) + ") = 1 [frame 1]";
        EXPECT_EQ(resizes[0].substr(resizes[0].size() - std::min(resizes[0].size(), asked.size())), asked)
            << resizes[0];
        if (c.surfaceOn) {
            EXPECT_EQ(Game_Real(Builtin_Call("surface_get_width", {surface})), c.surfaceWidth);
            EXPECT_EQ(Game_Real(Builtin_Call("surface_get_height", {surface})), c.surfaceHeight);
        }
        EXPECT_EQ(Game_Real(harness.GameSlot(int32_t(V::old_width), kGlobeId)), c.width);
    }
}
