// The built game.ios booted in-process with the game's own link record:
// every code entry bound, nothing reported, the intro room started with
// its globe, and the first frame's picture the intro background as the
// builder wrote it on its texture page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Run/Run_Room.h"
#include "game/GameLink.h"
#include "game/GameUnits.h"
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
// decoded page; prints the largest channel difference.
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
worst = 0
for (a, b) in zip(picture.getdata(), window.getdata()):
    worst = max(worst, *(abs(a[k] - b[k]) for k in range(3)))
print(worst)
)";

// The largest channel difference between `picture` and background 0.
int32_t DifferenceFromBackground0(const std::string& picture)
{
    const std::string script =
        std::string("import sys\nsys.argv += ['" TEST_SOURCE_DIR "/GameData', '" TEST_GAME_DATA_FILE "']\n") +
        kCompareWithBackground0;
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, picture, &out)) << out;
    return out.empty() ? 256 : std::stoi(out);
}

} // namespace

TEST(GameDataBoot, TheIntroRoomStartsAndShowsBackground0)
{
    const std::string bytes = ReadWholeFile(TEST_GAME_DATA_FILE);
    ASSERT_FALSE(bytes.empty()) << TEST_GAME_DATA_FILE " was not built";
    SHarnessDataFile file;
    file.bytes.assign(bytes.begin(), bytes.end());
    file.linkFiller = CompiledCode_FillLink;
    file.windowWidth = kWidth;
    file.windowHeight = kHeight;
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    ASSERT_EQ(harness.Step(1), 1);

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
// display: status 0 and the same picture in the file.
TEST(GameDataBoot, TheProgramSavesTheIntroPictureWithoutADisplay)
{
    CTempDir dir;
    const std::string picture = dir.File("first.png");
    const SProgramRun run = RunRunnerProgram(dir, {"-game", TEST_GAME_DATA_FILE, "-headless", "-screenshot", picture},
                                             {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string saved = ReadWholeFile(picture);
    ASSERT_FALSE(saved.empty()) << run.output;
    EXPECT_LE(DifferenceFromBackground0(saved), 2) << "largest channel difference from background 0";
}
