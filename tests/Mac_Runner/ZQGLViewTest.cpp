// The game's OpenGL view over the platform view: the render bracket and the
// splash clear under the offscreen driver, presents as the frame loop's
// interval asks, and the queued window events reaching the input module
// once per tick. Also the display link's callback, which feeds the refresh
// count the view's presents wait on.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <vector>

#include "Host/DisplayLink.h"
#include "Host/Window.h"
#include "IO/IO_Main.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/ZQGLView.h"
#include "Run/Run_Loop.h"

namespace {

uint32_t PixelAt(int32_t x, int32_t y)
{
    uint8_t rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
}

} // namespace

// The splash bracket clears to opaque black (this view has no picture) and
// is presented whatever the flag; otherwise only a flipping end presents,
// at the refresh count the frame loop keeps.
TEST(ZQGLView, TheSplashClearsAndIsShownOtherwiseOnlyAFlippingEndPresents)
{
    ASSERT_TRUE(HostWindow_InitVideo(false));
    {
        CHostWindow window;
        ASSERT_TRUE(window.Create("view", 64, 48));
        ZQGLView view;
        ASSERT_TRUE(view.prepareGL(window.Handle()));
        EXPECT_EQ(view.getContext(), view.Context());
        const int32_t interval = Run_PresentInterval;
        Run_PresentInterval = 0;
        view.beginRender(false);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(PixelAt(3, 3), 0xFF0000FFu);
        view.beginRender(true);
        EXPECT_EQ(PixelAt(3, 3), 0x000000FFu);
        view.endRender(64, 48, false);
        EXPECT_EQ(view.FlipCount(), 1);
        view.beginRender(false);
        view.endRender(64, 48, false);
        EXPECT_EQ(view.FlipCount(), 1);
        view.beginRender(false);
        view.endRender(64, 48, true);
        EXPECT_EQ(view.FlipCount(), 2);
        EXPECT_EQ(view.LastPresentRefresh(), Run_DisplayRefreshCount.load());
        Run_PresentInterval = interval;
    }
    HostWindow_QuitVideo();
}

// A viewport, scissor box or draw buffer other than the bracket's, off in
// any one value, is set back by beginRender (the game area) and by a
// presenting endRender (the drawable), in a wide and a square window; the
// game's colour write mask comes through every bracket, and a bracket that
// clears (a new size, the splash) clears all four channels whatever that
// mask.
TEST(ZQGLView, TheBracketSetsItsBoxesAndDrawBufferAndKeepsTheColourMask)
{
    ASSERT_TRUE(HostWindow_InitVideo(false));
    const int32_t interval = Run_PresentInterval;
    Run_PresentInterval = 0;
    const auto box = [](GLenum which) {
        GLint b[4] = {};
        glGetIntegerv(which, b);
        return std::vector<GLint>(b, b + 4);
    };
    for (const GLint side : {64, 48}) {
        CHostWindow window;
        ASSERT_TRUE(window.Create("view", side, 48));
        ZQGLView view;
        ASSERT_TRUE(view.prepareGL(window.Handle()));
        const std::vector<GLint> whole = {0, 0, side, 48};
        const GLint offBoxes[][4] = {{1, 0, side, 48}, {0, 1, side, 48}, {0, 0, side - 1, 48}, {0, 0, side, 47}};
        for (const auto& off : offBoxes) {
            SCOPED_TRACE(testing::Message() << side << " x 48, off box " << off[0] << ' ' << off[1] << ' '
                                            << off[2] << ' ' << off[3]);
            view.beginRender(false);
            glViewport(off[0], off[1], off[2], off[3]);
            glScissor(off[0], off[1], off[2], off[3]);
            glDrawBuffer(GL_NONE);
            view.endRender(side, 48, true);
            EXPECT_EQ(box(GL_VIEWPORT), whole);
            EXPECT_EQ(box(GL_SCISSOR_BOX), whole);
            GLint buffer = 0;
            glGetIntegerv(GL_DRAW_BUFFER, &buffer);
            EXPECT_EQ(buffer, GL_BACK);
            EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
            glViewport(off[0], off[1], off[2], off[3]);
            glScissor(off[0], off[1], off[2], off[3]);
            view.beginRender(false);
            EXPECT_EQ(box(GL_VIEWPORT), whole);
            EXPECT_EQ(box(GL_SCISSOR_BOX), whole);
            EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
            view.endRender(side, 48, false);
        }
    }

    {
        CHostWindow window;
        ASSERT_TRUE(window.Create("view", 64, 48));
        ZQGLView view;
        ASSERT_TRUE(view.prepareGL(window.Handle()));
        const auto mask = [] {
            GLboolean m[4] = {};
            glGetBooleanv(GL_COLOR_WRITEMASK, m);
            return uint32_t(m[0]) << 3 | uint32_t(m[1]) << 2 | uint32_t(m[2]) << 1 | m[3];
        };
        // White everywhere, then the game writes red and blue only.
        const auto fillWhite = [] {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDisable(GL_SCISSOR_TEST);
            glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
        };
        view.beginRender(false);
        fillWhite();
        view.endRender(64, 48, true);
        EXPECT_EQ(mask(), 0xAu) << "a present keeps the mask";
        view.beginRender(false);
        EXPECT_EQ(PixelAt(3, 3), 0xFFFFFFFFu) << "a frame that does not clear draws nothing";
        EXPECT_EQ(mask(), 0xAu);
        view.reshape();
        view.beginRender(false);
        EXPECT_EQ(PixelAt(3, 3), 0x000000FFu) << "a new size clears every channel";
        EXPECT_EQ(mask(), 0xAu);
        fillWhite();
        view.beginRender(true);
        EXPECT_EQ(PixelAt(3, 3), 0x000000FFu) << "so does the splash";
        EXPECT_EQ(mask(), 0xAu);
        view.endRender(64, 48, false);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    Run_PresentInterval = interval;
    HostWindow_QuitVideo();
}

// Without a context the view answers every call and draws nothing.
TEST(ZQGLView, WithoutAContextEveryCallIsSafe)
{
    ZQGLView view;
    EXPECT_FALSE(view.HasContext());
    view.beginRender(true);
    view.clearBuffers();
    view.endRender(10, 10, true);
    EXPECT_EQ(view.FlipCount(), 0);
    const uint8_t splash[] = {1, 2, 3};
    view.setSplashData(splash, 3);
    EXPECT_EQ(view.splashData().size(), 3u);
    view.setSplashData(nullptr, 0);
    EXPECT_TRUE(view.splashData().empty());
}

// A key queued in the view reaches the input module's event side only when
// the tick asks for the events.
TEST(ZQGLView, UpdateEventsHandsTheQueueToTheInputModule)
{
    IO_Init();
    ZQGLView view;
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    view.QueueEvent(event);
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(65)) << "still queued in the view";
    view.updateEvents();
    EXPECT_EQ(view.QueuedEventCount(), 0);
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(65));
    IO_Init();
}

// Every refresh counts; the rate is 1 / period, divided in double
// precision and kept in single.
TEST(DisplayLinkCallback, CountsRefreshesAndSetsTheRate)
{
    Run_DisplayRefreshRate.store(60.0f);
    const uint32_t before = Run_DisplayRefreshCount.load();
    CDisplayLink link(1.0 / 75.0);
    link.SetOutputCallback(Mac_DisplayLinkCallback, nullptr);
    for (int i = 0; i < 3; ++i) link.Tick();
    EXPECT_EQ(Run_DisplayRefreshCount.load(), before + 3);
    EXPECT_EQ(Run_DisplayRefreshRate.load(), float(1.0 / (1.0 / 75.0)));
    Run_DisplayRefreshRate.store(60.0f);
}
