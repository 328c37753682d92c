// The game's first seconds: its data file asks for the runner's built-in
// splash picture, and the start-up states show it, letterboxed into the
// window, for the whole hold before the game loads. Read back from the
// shown buffer in the middle of the hold and compared, outside the
// engine, with the built-in picture scaled to the window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Graphics_API/BuiltinImage.h"
#include "Graphics_API/GL_Entry.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/ZQGLView.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Loop.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

constexpr int32_t kSplashImage = 17;

double g_clock = 0.0;
double TestClock() { return g_clock; }
void NoCall() {}
int32_t NoTick() { return 0; }
void StartGame() { Run_Running = true; }

// The runner's start as far as the splash needs it: the general chunk of
// the built data file, read by the engine's own loader.
std::string g_dataFile;
void ReadGeneralChunk()
{
    auto* bytes = reinterpret_cast<uint8_t*>(g_dataFile.data());
    GameDataImage = bytes;
    GameDataImageSize = uint32_t(g_dataFile.size());
    for (size_t at = 8; at + 8 <= g_dataFile.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes + at + 4, 4);
        if (std::memcmp(bytes + at, "GEN8", 4) == 0) {
            EXPECT_TRUE(General_LoadFirstPass(bytes + at + 8, size, bytes));
            break;
        }
        at += 8 + size;
    }
    GameDataImage = nullptr;
    GameDataImageSize = 0;
}

// The shown window's pixels, rows top first, RGBA.
std::string ReadFront(int32_t width, int32_t height)
{
    std::string rgba(size_t(width) * size_t(height) * 4, '\0');
    std::vector<uint8_t> rows(rgba.size());
    glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const size_t stride = size_t(width) * 4;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&rgba[size_t(y) * stride], &rows[size_t(height - 1 - y) * stride], stride);
    return rgba;
}

// Input (a file): the window's RGBA pixels. Fits the built-in picture into the
// window keeping its proportions and prints the largest channel value in
// the bars and the mean channel difference inside the picture.
constexpr const char* kCompare = R"(
import io, sys
from PIL import Image
width, height = int(sys.argv[3]), int(sys.argv[4])
window = Image.frombytes('RGBA', (width, height), open(sys.argv[1], 'rb').read()).convert('RGB')
splash = Image.open(sys.argv[2]).convert('RGB')
scale = min(width / splash.width, height / splash.height)
w, h = round(splash.width * scale), round(splash.height * scale)
left, top = (width - w) // 2, (height - h) // 2
expected = splash.resize((w, h), Image.BILINEAR)
bars = 0
for y in list(range(0, top - 1)) + list(range(top + h + 1, height)):
    for x in range(width):
        bars = max(bars, max(window.getpixel((x, y))))
shown = window.crop((left, top, left + w, top + h))
total = sum(abs(a - b) for pa, pb in zip(shown.getdata(), expected.getdata()) for a, b in zip(pa, pb))
print(bars, total / (w * h * 3))
)";

} // namespace

TEST(GameSplash, TheHoldShowsTheBuiltInPictureLetterboxed)
{
    CConsoleStateGuard consoles;
    CTempDir dir;
    g_dataFile = ReadWholeFile(TEST_GAME_DATA_FILE);
    ASSERT_FALSE(g_dataFile.empty()) << TEST_GAME_DATA_FILE " was not built";
    const std::string splash = dir.File("splash17.png");
    ASSERT_TRUE(WriteWholeFile(splash, std::string(reinterpret_cast<const char*>(BuiltinImage_GetData(kSplashImage)),
                                                   size_t(BuiltinImage_GetLength(kSplashImage)))));
    char program[] = "runner";
    char* arguments[] = {program};
    Runner_ArgumentCount = 1;
    Runner_Arguments = arguments;
    const std::string data = TEST_GAME_DATA_FILE;
    GameDataPath = static_cast<char*>(MemoryManager_Alloc(data.size() + 1, __FILE__, __LINE__, false));
    memcpy(GameDataPath, data.c_str(), data.size() + 1);
    g_clock = 0.0;
    {
        Mac_RunnerAppDelegate delegate(true);
        delegate.setClock(TestClock);
        delegate.setRunnerCalls({ReadGeneralChunk, StartGame, NoTick, NoCall});
        delegate.applicationDidFinishLaunching();
        ASSERT_NE(delegate.glView(), nullptr);
        ASSERT_TRUE(delegate.glView()->HasContext());
        Test_KeepGLDriversLoaded();
        ASSERT_EQ(delegate.engineState(), kMacStateStartRunner);
        delegate.timerFunc();
        // Reveal, splash, then well into the three seconds' hold.
        for (double advance : {0.25, 0.25, 1.5}) {
            g_clock += advance;
            delegate.timerFunc();
        }
        ASSERT_EQ(delegate.engineState(), kMacStateSplashHold);
        int32_t width = 0, height = 0;
        delegate.glView()->DrawableSize(&width, &height);
        ASSERT_GT(width, 0);
        std::string out;
        ASSERT_TRUE(Oracle_RunPython(std::string("import sys\nsys.argv += ['") + splash + "', '" +
                                         std::to_string(width) + "', '" + std::to_string(height) + "']\n" + kCompare,
                                     ReadFront(width, height), &out))
            << out;
        int32_t bars = 255;
        double difference = 255;
        ASSERT_EQ(sscanf(out.c_str(), "%d %lf", &bars, &difference), 2) << out;
        EXPECT_LE(bars, 2) << "the bars around the picture are black";
        EXPECT_LT(difference, 6.0) << "mean channel difference from the built-in splash picture";
    }
    General_Free();
    MemoryManager_Free(GameDataPath);
    GameDataPath = nullptr;
    Run_Running = false;
    Runner_RestartPending = true;
    Runner_ArgumentCount = 0;
    Runner_Arguments = nullptr;
}
