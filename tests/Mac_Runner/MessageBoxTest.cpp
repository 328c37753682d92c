// The engine-drawn message box on a launched delegate with its window and
// view under the offscreen driver: the box's geometry, clicks read from
// mouse events pushed into the event queue and pumped by the message step,
// what a step draws, and a quit closing the box.
#include <gtest/gtest.h>


#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/RenderStateManager.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"
#include "Sprite/Sprite_Class.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

void NoCall() {}
int32_t NoTick() { return 60; }

std::vector<float> g_sleeps;
void RecordSleep(float seconds) { g_sleeps.push_back(seconds); }

// The box used throughout: 400 x 300 at (100, 100), so its one button
// spans x 200 to 399 and y 360 to 379.
constexpr int32_t kBoxX = 100;
constexpr int32_t kBoxY = 100;
constexpr int32_t kButtonY = 370;

class MessageBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        DebugConsole = &m_log;
        ErrorConsole = &m_log;
        SilentConsole = &m_log;
        m_arguments = {const_cast<char*>("runner")};
        Runner_ArgumentCount = 1;
        Runner_Arguments = m_arguments.data();
        const std::string path = m_dir.File("game.ios");
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs("FORM", file);
        fclose(file);
        GameDataPath = String_Duplicate(path.c_str());
        m_interval = Run_PresentInterval;
        Run_PresentInterval = 0;
        m_delegate.setRunnerCalls({NoCall, NoCall, NoTick, NoCall});
        m_delegate.applicationDidFinishLaunching();
        ASSERT_NE(m_delegate.glView(), nullptr);
        ASSERT_TRUE(m_delegate.glView()->HasContext());
        Test_KeepGLDriversLoaded();
        // Graphics as the game's start leaves it: the box draws through the
        // vertex batch.
        Test_StartDrawing();
        CRenderStateManager::SetRenderState(12, 1);
        SMessageWindow& box = m_delegate.windowMessage();
        box.positionX = kBoxX;
        box.positionY = kBoxY;
        box.width = 400;
        box.height = 300;
        box.message = "Continue?";
        box.button[0].text = "OK";
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        g_sleeps.clear();
    }
    void TearDown() override
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Run_PresentInterval = m_interval;
        Run_Paused = false;
        MemoryManager_Free(GameDataPath);
        GameDataPath = nullptr;
        Runner_ArgumentCount = 0;
        Runner_Arguments = nullptr;
    }

    uint32_t WindowId() { return SDL_GetWindowID(m_delegate.window()->Handle()); }

    void PushButton(bool down, int32_t x, int32_t y)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = WindowId();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    void PushMotion(int32_t x, int32_t y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = WindowId();
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }

    // The pixel at view position (x, y) as 0xRRGGBB, read from the frame
    // being drawn once the batch has drawn what it holds.
    uint32_t PixelAt(int32_t x, int32_t y)
    {
        Batch_Flush();
        int32_t width = 0, height = 0;
        SDL_GL_GetDrawableSize(m_delegate.window()->Handle(), &width, &height);
        uint8_t rgba[4] = {};
        glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    }
    // One frame of the box, its pixel at (x, y) read before the present.
    uint32_t DrawAndRead(int32_t x, int32_t y)
    {
        m_delegate.beginFrame();
        m_delegate.updateRenderMessageWindow();
        const uint32_t pixel = PixelAt(x, y);
        m_delegate.endFrame();
        return pixel;
    }

    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_log;
    CTempDir m_dir;
    std::vector<char*> m_arguments;
    int32_t m_interval = 0;
    Mac_RunnerAppDelegate m_delegate{true};
};

} // namespace

// Spacing, width and centre of one, two and three buttons in a 400-pixel
// box, and the default box from the view's render size.
TEST_F(MessageBoxTest, ButtonsAndTheBoxAreLaidOutByTheirFormulas)
{
    const struct {
        int32_t buttons;
        int32_t spacing;
        int32_t width;
        int32_t centres[3];
    } cases[] = {
        {1, 100, 200, {200}},
        {2, 133, 100, {133, 266}},
        {3, 100, 75, {100, 200, 300}},
    };
    for (const auto& c : cases) {
        const int32_t spacing = m_delegate.messageGetInterButtonDist(c.buttons, 400);
        EXPECT_EQ(spacing, c.spacing) << c.buttons;
        const int32_t width = m_delegate.messageGetButtonWidth(c.buttons, 400, spacing);
        EXPECT_EQ(width, c.width) << c.buttons;
        for (int32_t i = 0; i < c.buttons; ++i) {
            EXPECT_EQ(m_delegate.messageGetButtonCentreX(i, c.buttons, 400), c.centres[i]) << c.buttons;
            if (i > 0) {
                EXPECT_LT(c.centres[i - 1] + width / 2, c.centres[i] - width / 2) << "apart";
            }
        }
    }
    EXPECT_EQ(m_delegate.messageGetButtonHeight(), 20);

    SMessageWindow& box = m_delegate.windowMessage();
    box.positionX = box.positionY = box.width = box.height = 0;
    m_delegate.glView()->setRenderSize(801, 601);
    const SMessageRect rect = m_delegate.getMesageWindowRect();
    EXPECT_EQ(rect.x, 200);
    EXPECT_EQ(rect.y, 150);
    EXPECT_EQ(rect.width, 400);
    EXPECT_EQ(rect.height, 300);
}

// A click is a release inside the button after the button was held at the
// step before, wherever it was held.
TEST_F(MessageBoxTest, AReleaseInsideAfterAHeldStepClicks)
{
    const struct {
        const char* label;
        int32_t pressX;
        int32_t releaseX;
        bool clicks;
    } cases[] = {
        {"press and release inside", 250, 250, true},
        {"press outside, release inside", 150, 300, true},
        {"press inside, release outside", 250, 450, false},
        {"release on the first pixel", 150, 200, true},
        {"release left of it", 150, 199, false},
        {"release on the last pixel", 150, 399, true},
        {"release right of it", 150, 400, false},
    };
    for (const auto& c : cases) {
        m_delegate.enterMessageWindowMode(0);
        ASSERT_TRUE(Run_Paused) << c.label;
        PushMotion(c.pressX, kButtonY);
        PushButton(true, c.pressX, kButtonY);
        m_delegate.performMessageStep();
        EXPECT_TRUE(m_delegate.windowMessage().bIsInMessageMode) << c.label << ": held only";
        PushMotion(c.releaseX, kButtonY);
        PushButton(false, c.releaseX, kButtonY);
        m_delegate.performMessageStep();
        EXPECT_EQ(m_delegate.windowMessage().bIsInMessageMode, !c.clicks) << c.label;
        EXPECT_EQ(m_delegate.windowMessage().nButtonHit, c.clicks ? 0 : -1) << c.label;
        EXPECT_EQ(Run_Paused, !c.clicks) << c.label;
        m_delegate.exitMessageWindowMode();
    }
}

// A press and release between two steps is never seen held, so it is no
// click; neither is a release without a press.
TEST_F(MessageBoxTest, WithoutAHeldStepThereIsNoClick)
{
    m_delegate.enterMessageWindowMode(0);
    PushButton(true, 250, kButtonY);
    PushButton(false, 250, kButtonY);
    m_delegate.performMessageStep();
    PushButton(false, 250, kButtonY);
    m_delegate.performMessageStep();
    EXPECT_TRUE(m_delegate.windowMessage().bIsInMessageMode);
    EXPECT_TRUE(Run_Paused);
}

TEST_F(MessageBoxTest, AQuitClosesTheBoxWithZeroAndIsPostedAgain)
{
    m_delegate.setMessageSleep(RecordSleep);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(m_delegate.showMessageWindow(), 0);
    EXPECT_FALSE(m_delegate.windowMessage().bIsInMessageMode);
    EXPECT_EQ(m_delegate.windowMessage().nButtonHit, -1);
    EXPECT_FALSE(Run_Paused);
    EXPECT_EQ(g_sleeps, std::vector<float>{0.05f});
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
    EXPECT_FALSE(m_delegate.terminated()) << "the application acts on the quit later";
}

// The grey box, the dark button with its black outline, and the button's
// hover and pressed colours.
TEST_F(MessageBoxTest, AStepDrawsTheBoxAndTheButtonsState)
{
    m_delegate.enterMessageWindowMode(0);
    ZQGLView* view = m_delegate.glView();
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 10;
    event.motion.y = 10;
    view->QueueEvent(event);
    EXPECT_EQ(DrawAndRead(kBoxX + 10, kBoxY + 10), 0x808080u);
    EXPECT_EQ(DrawAndRead(250, kButtonY), 0x404040u);
    EXPECT_EQ(DrawAndRead(200, 360), 0x000000u) << "outline corner";
    EXPECT_EQ(DrawAndRead(kBoxX + 399, kBoxY + 299), 0x808080u) << "the box's last pixel";
    EXPECT_NE(DrawAndRead(kBoxX + 400, kBoxY + 10), 0x808080u) << "one past the box";

    event.motion.x = 250;
    event.motion.y = kButtonY;
    view->QueueEvent(event);
    EXPECT_EQ(DrawAndRead(250, kButtonY), 0xC0C0FFu);
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 250;
    event.button.y = kButtonY;
    view->QueueEvent(event);
    EXPECT_EQ(DrawAndRead(250, kButtonY), 0xC0C0C0u);
}

// One row through the button, drawn through the 2D primitives: the grey box
// from its left edge, the one button from 100 to 299 of the box's 400
// pixels with its black outline at both ends, the box again to its last
// pixel, and nothing beyond.
TEST_F(MessageBoxTest, TheButtonSpansTheMiddleHalfOfTheBox)
{
    m_delegate.enterMessageWindowMode(0);
    const int32_t y = kButtonY + 5;   // below the button's text
    m_delegate.beginFrame();
    m_delegate.updateRenderMessageWindow();
    std::vector<uint32_t> row;
    for (int32_t x = kBoxX - 1; x <= kBoxX + 400; ++x) row.push_back(PixelAt(x, y));
    m_delegate.endFrame();
    for (int32_t x = 0; x < 400; ++x) {
        const bool outline = x == 100 || x == 299;
        const uint32_t want = outline ? 0x000000u : x > 100 && x < 299 ? 0x404040u : 0x808080u;
        EXPECT_EQ(row[size_t(x + 1)], want) << "box x " << x;
    }
    EXPECT_NE(row.front(), 0x808080u);
    EXPECT_NE(row.back(), 0x808080u);
    // The outline's top and bottom rows, and the box's first and last rows.
    EXPECT_EQ(DrawAndRead(kBoxX + 150, 360), 0x000000u);
    EXPECT_EQ(DrawAndRead(kBoxX + 150, 379), 0x000000u);
    EXPECT_EQ(DrawAndRead(kBoxX + 150, 380), 0x808080u);
    EXPECT_EQ(DrawAndRead(kBoxX + 150, kBoxY), 0x808080u);
    EXPECT_NE(DrawAndRead(kBoxX + 150, kBoxY - 1), 0x808080u);
}

// A button sprite gives the buttons its size; its sub-image follows the
// mouse only as far as the sprite has sub-images.
TEST_F(MessageBoxTest, AButtonSpriteSetsTheSizeAndTheSubImage)
{
    CSprite* sprite = new CSprite();
    sprite->width = 64;
    sprite->height = 24;
    sprite->frameCount = 1;
    m_delegate.Message_SetButtonSprite(sprite);
    EXPECT_EQ(m_delegate.messageGetButtonWidth(2, 400, 133), 64);
    EXPECT_EQ(m_delegate.messageGetButtonHeight(), 24);
    const bool states[][2] = {{false, false}, {false, true}, {true, true}, {true, false}};
    const int32_t withThree[] = {0, 1, 2, 0};
    for (int32_t frames : {1, 3}) {
        sprite->frameCount = frames;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(m_delegate.messageButtonSubImage(states[i][0], states[i][1]), frames == 3 ? withThree[i] : 0)
                << frames << " frames, state " << i;
    }
    m_delegate.Message_SetButtonSprite(nullptr);
    delete sprite;
}

// The debug window's pause and single step wait while the box shows; run
// always unpauses.
TEST_F(MessageBoxTest, TheDebugWindowLeavesAShowingBoxAlone)
{
    m_delegate.enterMessageWindowMode(0);
    Run_Paused = false;
    m_delegate.debugWindowPause();
    m_delegate.debugWindowSingleStep();
    EXPECT_FALSE(Run_Paused);
    EXPECT_FALSE(m_delegate.singleStep());
    m_delegate.exitMessageWindowMode();
    m_delegate.debugWindowSingleStep();
    EXPECT_TRUE(Run_Paused);
    EXPECT_TRUE(m_delegate.singleStep());
    m_delegate.debugWindowRun();
    EXPECT_FALSE(Run_Paused);
}
