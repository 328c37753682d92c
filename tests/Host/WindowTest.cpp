// The window, its events and its OpenGL view under the offscreen driver:
// the driver choice, the event pump's routing, the splash clear, presents
// and the view's input queue.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <string>

#include "Host/GLView.h"
#include "Host/Window.h"
#include "Run/Run_Loop.h"

TEST(HostWindow, OffscreenOnlyWithoutADisplayAndWithoutARequestedDriver)
{
    const struct {
        const char* display;
        const char* wayland;
        const char* requested;
        const char* chosen;
    } cases[] = {
        {nullptr, nullptr, nullptr, "offscreen"},
        {"", "", "", "offscreen"},
        {":0", nullptr, nullptr, nullptr},
        {nullptr, "wayland-0", nullptr, nullptr},
        {nullptr, nullptr, "x11", nullptr},
        {nullptr, nullptr, "offscreen", nullptr},
    };
    for (const auto& c : cases) {
        const char* chosen = HostWindow_ChooseVideoDriver(c.display, c.wayland, c.requested);
        EXPECT_EQ(chosen == nullptr ? std::string("(none)") : std::string(chosen),
                  c.chosen == nullptr ? std::string("(none)") : std::string(c.chosen));
    }
}

namespace {

// Video and a window, started for one test.
class HostWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HostWindow_InitVideo(false));
        ASSERT_TRUE(m_window.Create("test", 64, 48));
        HostWindow_PumpEvents(SHostEventHandlers{});
    }
    void TearDown() override
    {
        m_window.Close();
        HostWindow_QuitVideo();
    }

    CHostWindow m_window;
};

struct SRouted {
    int32_t quits = 0;
    int32_t closes = 0;
    int32_t displays = 0;
    std::vector<uint32_t> inputTypes;
};

SHostEventHandlers Handlers(SRouted* routed)
{
    SHostEventHandlers handlers;
    handlers.quitRequested = [](void* c) { ++static_cast<SRouted*>(c)->quits; };
    handlers.closeRequested = [](void* c) { ++static_cast<SRouted*>(c)->closes; };
    handlers.displayChanged = [](void* c) { ++static_cast<SRouted*>(c)->displays; };
    handlers.input = [](const SDL_Event* e, void* c) { static_cast<SRouted*>(c)->inputTypes.push_back(e->type); };
    handlers.context = routed;
    return handlers;
}

void PushWindowEvent(CHostWindow* window, uint8_t which)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = which;
    event.window.windowID = SDL_GetWindowID(window->Handle());
    SDL_PushEvent(&event);
}

void PushEventOfType(uint32_t type)
{
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

} // namespace

// Quit and close go to their handlers, every other event to input; a pump
// without handlers drops them.
TEST_F(HostWindowTest, ThePumpRoutesQuitCloseAndInput)
{
    PushEventOfType(SDL_KEYDOWN);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_CLOSE);
    PushEventOfType(SDL_QUIT);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_DISPLAY_CHANGED);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_FOCUS_LOST);
    PushEventOfType(SDL_MOUSEWHEEL);
    SRouted routed;
    EXPECT_EQ(HostWindow_PumpEvents(Handlers(&routed)), 6);
    EXPECT_EQ(routed.quits, 1);
    EXPECT_EQ(routed.closes, 1);
    EXPECT_EQ(routed.displays, 1);
    EXPECT_EQ(routed.inputTypes, (std::vector<uint32_t>{SDL_KEYDOWN, SDL_WINDOWEVENT, SDL_MOUSEWHEEL}));

    PushEventOfType(SDL_QUIT);
    PushEventOfType(SDL_KEYUP);
    EXPECT_EQ(HostWindow_PumpEvents(SHostEventHandlers{}), 2);
    EXPECT_EQ(HostWindow_PumpEvents(Handlers(&routed)), 0);
}

TEST_F(HostWindowTest, ContentSizeFollowsTheGameAndIsZeroWithoutAWindow)
{
    int32_t width, height;
    m_window.GetContentSize(&width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    m_window.SetContentSize(320, 200);
    m_window.SetContentSize(0, 10);
    m_window.GetContentSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    m_window.Close();
    m_window.GetContentSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_FALSE(m_window.IsMiniaturized());
}

namespace {

uint32_t PixelAt(int32_t x, int32_t y)
{
    uint8_t rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
}

} // namespace

// The splash bracket clears to opaque black; only a flipping end presents.
TEST_F(HostWindowTest, TheViewClearsForTheSplashAndPresentsOnlyWhenAsked)
{
    ZQGLView view;
    ASSERT_TRUE(view.prepareGL(m_window.Handle()));
    const int32_t interval = Run_PresentInterval;
    Run_PresentInterval = 0;
    view.beginRender(false);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(PixelAt(3, 3), 0xFF0000FFu);
    view.beginRender(true);
    EXPECT_EQ(PixelAt(3, 3), 0x000000FFu);
    view.endRender(64, 48, false);
    EXPECT_EQ(view.flipCount(), 0);
    view.endRender(64, 48, true);
    EXPECT_EQ(view.flipCount(), 1);
    Run_PresentInterval = interval;
}

// Without a context the view answers every call and draws nothing.
TEST(GLView, WithoutAContextEveryCallIsSafe)
{
    ZQGLView view;
    EXPECT_FALSE(view.hasContext());
    view.beginRender(true);
    view.clearBuffers();
    view.endRender(10, 10, true);
    EXPECT_EQ(view.flipCount(), 0);
    const uint8_t splash[] = {1, 2, 3};
    view.setSplashData(splash, 3);
    EXPECT_EQ(view.splashData().size(), 3u);
    view.setSplashData(nullptr, 0);
    EXPECT_TRUE(view.splashData().empty());
}

// Input waits in the view until updateEvents; a queue nobody empties keeps
// only the newest events.
TEST(GLView, TheEventQueueIsBoundedAndEmptiedByUpdateEvents)
{
    ZQGLView view;
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    for (int32_t i = 0; i < ZQGLView::kMaxQueuedEvents + 5; ++i) view.queueEvent(event);
    EXPECT_EQ(view.queuedEventCount(), ZQGLView::kMaxQueuedEvents);
    view.updateEvents();
    EXPECT_EQ(view.queuedEventCount(), 0);
}
