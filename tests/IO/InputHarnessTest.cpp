// The input module in a running game: virtual buttons from the options.ini
// beside the data file pressed with the mouse and drawn over the picture,
// and the input recorded with "-record" played back with "-playback".
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "Graphics_API/Graphics_Device.h"
#include "IO/IO_Main.h"
#include "Room/Room_Draw.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"

namespace {

constexpr int32_t kVirtualKeySpace = 32;
constexpr int32_t kVirtualKeyA = 65;
constexpr int32_t kGlobalLeftPressed = 53;
constexpr int32_t kGlobalLeftReleased = 56;
constexpr int32_t kWheelUp = 60;
constexpr uint32_t kWhite = 0xFFFFFFu;

// Forty buttons far off screen take slots 0 to 39; the forty-first, on
// space, takes slot 40 at GUI (100, 100), 50 x 50.
std::string ButtonsIni()
{
    std::string ini = "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=41\n";
    for (int32_t i = 0; i < 40; ++i)
        ini += "[IO_BUTTON_" + std::to_string(i) + "]\nX=-1000\nY=-1000\nW=1\nH=1\nKEY=Q\n";
    return ini + "[IO_BUTTON_40]\nX=100\nY=100\nW=50\nH=50\nKEY=VK_SPACE\n";
}

std::vector<SHarnessEvent> KeyEvents(int32_t key)
{
    return {{EVENT_KEYBOARD, key}, {EVENT_KEY_PRESS, key}, {EVENT_KEY_RELEASE, key}};
}

TEST(InputHarness, AVirtualButtonInSlot40IsPressedHeldAndReleased)
{
    SHarnessGame game;
    game.objects = {{"obj_k", KeyEvents(kVirtualKeySpace)}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};
    game.boot.optionsIni = ButtonsIni();
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    ASSERT_NE(IO_GetVirtualButton(40), nullptr);
    EXPECT_EQ(IO_GetVirtualButton(40)->key, kVirtualKeySpace);
    harness.Step(1);
    harness.MouseMove(120, 130);
    harness.MouseDown(EHarnessButton::kLeft);
    harness.Step(2);
    harness.MouseUp(EHarnessButton::kLeft);
    harness.Step(2);
    // Off the button: nothing.
    harness.MouseMove(20, 30);
    harness.MouseDown(EHarnessButton::kLeft);
    harness.Step(1);
    harness.Stop();
    EngineHarness_ExpectGolden("virtual_button_slot_40", harness.TraceText());
}

// The shown button is a white rectangle over the picture, where its hit
// area is: GUI points go to the window inside the letterbox, scaled by the
// GUI size or, while none is set, by the application surface's. A 320 x
// 480 room in the 640 x 480 window keeps its aspect with bars of 160
// either side.
TEST(InputHarness, AShownButtonIsDrawnWhiteWhereTheLetterboxPutsIt)
{
    struct SCase {
        const char* name;
        int32_t guiW, guiH;
        int32_t left, top, right, bottom;  // the rectangle in window pixels
    };
    const SCase cases[] = {
        // The 320 x 480 surface fills the picture unscaled: x 100 + 160 =
        // 260 to 310, y 100 to 150.
        {"no GUI size", -1, -1, 260, 100, 310, 150},
        // x: 100 + 160 = 260 to 310; y: 2 * 100 = 200 to 300.
        {"GUI 320 x 240", 320, 240, 260, 200, 310, 300},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SHarnessGame game;
        const int32_t guiW = c.guiW, guiH = c.guiH;
        game.objects = {{"obj_show",
                         {{EVENT_CREATE, 0, [guiW, guiH](CInstance*, CInstance*) {
                               IO_GetVirtualButton(40)->flags |= kIOVirtualButtonShown;
                               KeepAspectRatioFlag = true;
                               GUIWidth = guiW;
                               GUIHeight = guiH;
                           }}}}};
        SHarnessRoom room = HarnessRoom("room", {HarnessPlaced(0, 100001)});
        room.width = 320;
        game.rooms = {room};
        game.boot.optionsIni = ButtonsIni();
        CEngineHarness harness(game);
        ASSERT_TRUE(harness.Booted());
        harness.Step(2);
        const std::vector<uint32_t> pixels = harness.ReadPixels(0, 0, 640, 480);
        ASSERT_EQ(pixels.size(), 640u * 480u);
        const auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * 640 + size_t(x)] & 0xFFFFFFu; };
        EXPECT_EQ(at(c.left + 1, c.top + 1), kWhite);
        EXPECT_EQ(at(c.right - 2, c.bottom - 2), kWhite);
        EXPECT_EQ(at((c.left + c.right) / 2, (c.top + c.bottom) / 2), kWhite);
        EXPECT_NE(at(c.left - 2, c.top + 1), kWhite);
        EXPECT_NE(at(c.right + 1, c.top + 1), kWhite);
        EXPECT_NE(at(c.left + 1, c.bottom + 1), kWhite);
        EXPECT_NE(at(c.left + 1, c.top - 2), kWhite);
        harness.Stop();
        KeepAspectRatioFlag = false;
        Room_ResetGUI();
    }
}

SHarnessGame RecordedGame(const std::string& option, const std::string& path)
{
    SHarnessGame game;
    std::vector<SHarnessEvent> events = KeyEvents(kVirtualKeyA);
    for (int32_t subtype : {kGlobalLeftPressed, kGlobalLeftReleased, kWheelUp}) events.push_back({EVENT_MOUSE, subtype});
    game.objects = {{"obj_r", events}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};
    game.boot.arguments = {option, path};
    return game;
}

// "-record" writes a frame per frame step; "-playback" of that file,
// with no input given, runs the same events in the same frames.
TEST(InputHarness, PlaybackOfARecordedRunRunsTheSameEvents)
{
    CTempDir dir;
    const std::string path = dir.File("run.rec");
    std::string recorded;
    int32_t frames = 0;
    {
        CEngineHarness harness(RecordedGame("-record", path));
        ASSERT_TRUE(harness.Booted());
        harness.Step(1);
        harness.KeyDown(SDLK_a);
        harness.MouseDown(EHarnessButton::kLeft);
        harness.Step(2);
        harness.KeyUp(SDLK_a);
        harness.MouseUp(EHarnessButton::kLeft);
        harness.MouseWheel(1);
        harness.Step(1);
        harness.KeyDown(SDLK_a);
        harness.KeyUp(SDLK_a);
        harness.Step(2);
        frames = harness.Frame();
        harness.Stop();
        recorded = harness.TraceText();
    }
    EngineHarness_ExpectGolden("input_record", recorded);

    // Frame by frame: key A's three flags and the left button's.
    std::string read;
    ASSERT_TRUE(Oracle_RunPython("import struct, sys\n"
                                 "d = open(sys.argv[1], 'rb').read()\n"
                                 "print(len(d) % 3034, len(d) // 3034)\n"
                                 "for o in range(0, len(d), 3034):\n"
                                 "    k = o + 2 + 2050 + 8\n"
                                 "    m = k + 768 + 80\n"
                                 "    print(d[k + 65], d[k + 256 + 65], d[k + 512 + 65], d[m], d[m + 30], d[m + 60])\n",
                                 ReadWholeFile(path), &read))
        << read;
    EXPECT_EQ(read, "0 " + std::to_string(frames) +
                        "\n0 0 0 0 0 0\n1 0 1 1 0 1\n1 0 0 1 0 0\n0 1 0 0 1 0\n0 1 1 0 0 0\n0 0 0 0 0 0\n");

    CEngineHarness player(RecordedGame("-playback", path));
    ASSERT_TRUE(player.Booted());
    player.Step(frames);
    player.Stop();
    EXPECT_EQ(player.TraceText(), recorded);
}

}  // namespace
