// The built game.ios booted in-process with the game's own link record:
// every code entry bound, nothing reported, the intro room started with
// its globe, and the first frame's picture the intro background as the
// builder wrote it on its texture page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Run/Run_Command.h"
#include "Run/Run_Room.h"
#include "Sound/Audio_Main.h"
#include "game/GameLink.h"
#include "game/GameUnits.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"
#include "Runner/RunnerProgramRun.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kGlobeId = 100001;
constexpr int32_t kGlobeObject = 27;

// Compares a picture (the input: the window's pixels, rows top first,
// RGBA, or a PNG file) with background 0's page entry cropped from its
// decoded page, drawn at the alpha given over black; prints the largest
// channel difference.
const char* const kCompareWithBackground0 = R"(
import io, sys
sys.path.insert(0, sys.argv[2])
import game_data_reader
from PIL import Image
data = open(sys.argv[3], 'rb').read()
game = game_data_reader.read_game_data(data)
entry = game['page_entries'][game['backgrounds'][0]['entry']]
page = game['pages'][entry['page']]
png = data[page['png_offset']:page['png_offset'] + page['png_length']]
picture = Image.open(io.BytesIO(png)).convert('RGBA').crop(
    (entry['x'], entry['y'], entry['x'] + entry['width'], entry['y'] + entry['height']))
shown = open(sys.argv[1], 'rb').read()
if shown.startswith(b'\x89PNG'):
    window = Image.open(io.BytesIO(shown)).convert('RGBA')
else:
    window = Image.frombytes('RGBA', (640, 480), shown)
assert picture.size == window.size, picture.size
alpha = float(sys.argv[4])
worst = 0
for (a, b) in zip(picture.getdata(), window.getdata()):
    worst = max(worst, *(abs(round(a[k] * alpha) - b[k]) for k in range(3)))
print(worst)
)";

// The largest channel difference between `picture` and background 0 at
// that alpha.
int32_t DifferenceFromBackground0(const std::string& picture, double alpha = 1)
{
    const std::string script = std::string("import sys\nsys.argv += ['" TEST_SOURCE_DIR "/GameData', '" TEST_GAME_DATA_FILE
                                           "', '") +
                               std::to_string(alpha) + "']\n" + kCompareWithBackground0;
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, picture, &out)) << out;
    return out.empty() ? 256 : std::stoi(out);
}

// The centre pixel of sprite 40's first frame (a key's idle look) as
// "r g b", read from its page.
const char* const kKeyIdleColour = R"(
import io, sys
sys.path.insert(0, sys.argv[2])
import game_data_reader
from PIL import Image
data = open(sys.argv[3], 'rb').read()
game = game_data_reader.read_game_data(data)
entry = game['page_entries'][game['sprites'][40]['frames'][0]]
page = game['pages'][entry['page']]
png = data[page['png_offset']:page['png_offset'] + page['png_length']]
picture = Image.open(io.BytesIO(png)).convert('RGBA')
r, g, b, a = picture.getpixel((entry['x'] + entry['width'] // 2, entry['y'] + entry['height'] // 2))
print(r, g, b)
)";

// A save file with a language chosen ("[Options]", "Lang" 0, base64): the
// game starts in the intro room rather than the language room.
constexpr const char* kEnglishSave = "W09wdGlvbnNdDQpMYW5nPSIwIg0K";
// The intro fades its picture in by this much each step.
constexpr double kIntroFadeStep = 0.05;

// The booted game.ios with the game's link record, 640 x 480.
SHarnessDataFile GameFile()
{
    const std::string bytes = ReadWholeFile(TEST_GAME_DATA_FILE);
    EXPECT_FALSE(bytes.empty()) << TEST_GAME_DATA_FILE " was not built";
    SHarnessDataFile file;
    file.bytes.assign(bytes.begin(), bytes.end());
    file.linkFiller = CompiledCode_FillLink;
    file.windowWidth = kWidth;
    file.windowHeight = kHeight;
    return file;
}

bool Near(uint32_t pixel, const int32_t rgb[3])
{
    for (int32_t k = 0; k < 3; ++k)
        if (std::abs(int32_t((pixel >> (8 * k)) & 0xFF) - rgb[k]) > 2) return false;
    return true;
}

} // namespace

TEST(GameDataBoot, TheIntroRoomStartsAndShowsBackground0)
{
    SHarnessDataFile file = GameFile();
    file.boot.saveFiles = {{"Fennigrow_Save", kEnglishSave}};
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    // The intro's picture has faded in fully after 20 steps.
    ASSERT_EQ(harness.Step(21), 21);

    EXPECT_EQ(Code_CompiledFunctions.count, kGameUnitCount);
    EXPECT_FALSE(Error_Occurred) << harness.ErrorOutput();
    EXPECT_EQ(Run_CurrentRoomIndex, 0);
    const CInstance* globe = InstanceIdMap.Find(kGlobeId);
    ASSERT_NE(globe, nullptr);
    EXPECT_EQ(globe->object_index, kGlobeObject);

    const std::vector<uint32_t> pixels = harness.ReadPixels(0, 0, kWidth, kHeight);
    ASSERT_EQ(pixels.size(), size_t(kWidth) * size_t(kHeight));
    const std::string shown(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
    EXPECT_LE(DifferenceFromBackground0(shown), 2) << "largest channel difference from background 0";
}

// The program itself, as ./run.sh -headless -screenshot starts it with no
// display: status 0 and the first frame's picture in the file, the intro's
// first step of its fade in.
TEST(GameDataBoot, TheProgramSavesTheIntroPictureWithoutADisplay)
{
    CTempDir dir;
    const std::string picture = dir.File("first.png");
    // The program's save area (RunRunnerProgram's data home, the runner's
    // own bundle name).
    std::filesystem::create_directories(dir.File("data-home/zqrunner"));
    std::ofstream(dir.File("data-home/zqrunner/Fennigrow_Save"), std::ios::binary) << kEnglishSave;
    const SProgramRun run = RunRunnerProgram(dir, {"-game", TEST_GAME_DATA_FILE, "-headless", "-screenshot", picture},
                                             {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string saved = ReadWholeFile(picture);
    ASSERT_FALSE(saved.empty()) << run.output;
    EXPECT_LE(DifferenceFromBackground0(saved, kIntroFadeStep), 2) << "largest channel difference from background 0";
}

// The menu room with its on-screen keys made visible: each key's box shows
// sprite 40's idle look (frame 0) (the volume halves at half width), and the
// room colour shows between neighbouring keys. Without the file-access
// extension the two save-transfer keys remove themselves and the keys
// placed below them move up into their row, leaving the lowest row empty.
TEST(GameDataBoot, TheMenuKeysShowTheButtonSpriteInTheirBoxes)
{
    constexpr int32_t kMenuRoom = 2;
    constexpr int32_t kMenuObject = 31;
    constexpr int32_t kKeyObject = 35;
    CEngineHarness harness(GameFile());
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    Command_GotoRoom(kMenuRoom);
    harness.Step(1);
    ASSERT_EQ(Run_CurrentRoomIndex, kMenuRoom);
    // The menu writes its labels over the keys: only the keys are looked at.
    Builtin_Call("instance_deactivate_object", Builtin_Reals({double(kMenuObject)}));
    int32_t keys = 0;
    for (int32_t id = 100284; id <= 100295; ++id) {
        CInstance* key = InstanceIdMap.Find(id);
        if (id == 100289 || id == 100290) {
            EXPECT_EQ(key, nullptr) << id;
            continue;
        }
        ASSERT_NE(key, nullptr) << id;
        EXPECT_EQ(key->object_index, kKeyObject);
        // Hold the idle frame whatever the pointer does.
        key->visible = true;
        key->image_index = 0.0f;
        key->image_speed = 0.0f;
        ++keys;
    }
    EXPECT_EQ(keys, 10);
    harness.Step(1);

    const std::string script =
        std::string("import sys\nsys.argv += ['" TEST_SOURCE_DIR "/GameData', '" TEST_GAME_DATA_FILE "']\n") +
        kKeyIdleColour;
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, "", &out)) << out;
    int32_t idle[3] = {};
    ASSERT_EQ(sscanf(out.c_str(), "%d %d %d", &idle[0], &idle[1], &idle[2]), 3) << out;
    const int32_t room[3] = {0, 0, 0};

    const std::vector<uint32_t> pixels = harness.ReadPixels(0, 0, kWidth, kHeight);
    ASSERT_EQ(pixels.size(), size_t(kWidth) * size_t(kHeight));
    auto at = [&pixels](int32_t x, int32_t y) { return pixels[size_t(y) * size_t(kWidth) + size_t(x)]; };
    // Key centres (x, y) and half their drawn width (76 px at scale 1).
    const struct {
        int32_t x, y, halfWidth;
    } keyBoxes[] = {{370, 280, 38}, {270, 280, 38}, {250, 325, 19}, {350, 325, 19}, {270, 365, 38}, {270, 405, 38},
                    {370, 405, 38}, {370, 365, 38}, {290, 325, 19}, {390, 325, 19}};
    for (const auto& box : keyBoxes) {
        SCOPED_TRACE(testing::Message() << "key at " << box.x << ", " << box.y);
        EXPECT_TRUE(Near(at(box.x, box.y), idle)) << std::hex << at(box.x, box.y);
        EXPECT_TRUE(Near(at(box.x - box.halfWidth / 2, box.y), idle));
    }
    // Between the two full keys of a row and between two volume halves.
    EXPECT_TRUE(Near(at(320, 280), room)) << std::hex << at(320, 280);
    EXPECT_TRUE(Near(at(320, 325), room)) << std::hex << at(320, 325);
    EXPECT_TRUE(Near(at(270, 445), room)) << std::hex << at(270, 445);
    EXPECT_TRUE(Near(at(320, 445), room)) << std::hex << at(320, 445);
}

// The game's 16 sounds load under their inventory names in order: the ten
// effects prepared into OpenAL buffers, the six songs kept compressed for
// the streaming threads.
TEST(GameDataBoot, TheSixteenSoundsLoadWithBuffersForEffectsAndSongsCompressed)
{
    CEngineHarness harness(GameFile());
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    const char* const kNames[] = {"snd_hit", "snd_boss", "snd_shot", "snd_rocket", "snd_click", "snd_metal_hit",
                                  "snd_enemy", "snd_bullet", "snd_throwing_star", "snd_scunk", "snd_song",
                                  "snd_song_castle", "snd_song_robot_town", "snd_song_jungle", "snd_song_space",
                                  "snd_song_city"};
    ASSERT_EQ(Audio_GetSoundCount(), int32_t(std::size(kNames)));
    for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) {
        SCOPED_TRACE(kNames[i]);
        EXPECT_STREQ(Audio_GetSoundName(i), kNames[i]);
        const CSoundAsset* sound = Audio_GetSound(i);
        ASSERT_NE(sound, nullptr);
        const bool song = std::string(kNames[i]).find("song") != std::string::npos;
        EXPECT_EQ(sound->compressed, song);
        EXPECT_FALSE(sound->streamedFromFile);
        if (song) {
            EXPECT_NE(sound->compressedData, nullptr);
        } else {
            EXPECT_GT(sound->alBuffer, 0);
        }
    }
}
