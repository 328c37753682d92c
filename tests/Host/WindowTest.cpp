// The window, its events and the platform's OpenGL view under the
// offscreen driver: the driver choice, the event pump's routing, presents
// paced by a refresh count the caller owns, and the view's input queue
// handed to whatever handler is installed.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <atomic>
#include <string>
#include <vector>

#include "Host/GLView.h"
#include "Host/Window.h"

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
    std::string windowEvents;
    std::vector<uint32_t> inputTypes;
};

SRouted* Routed(void* context) { return static_cast<SRouted*>(context); }

SHostEventHandlers Handlers(SRouted* routed)
{
    SHostEventHandlers handlers;
    handlers.quitRequested = [](void* c) { ++Routed(c)->quits; };
    handlers.closeRequested = [](void* c) { ++Routed(c)->closes; };
    handlers.displayChanged = [](void* c) { ++Routed(c)->displays; };
    handlers.focusLost = [](void* c) { Routed(c)->windowEvents += "lost "; };
    handlers.focusGained = [](void* c) { Routed(c)->windowEvents += "gained "; };
    handlers.resized = [](void* c) { Routed(c)->windowEvents += "resized "; };
    handlers.mouseEntered = [](void* c) { Routed(c)->windowEvents += "entered "; };
    handlers.mouseLeft = [](void* c) { Routed(c)->windowEvents += "left "; };
    handlers.input = [](const SDL_Event* e, void* c) { Routed(c)->inputTypes.push_back(e->type); };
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

// Quit, close and the window's own events go to their handlers, every
// other event to input; a pump without handlers drops them.
TEST_F(HostWindowTest, ThePumpRoutesQuitCloseWindowEventsAndInput)
{
    PushEventOfType(SDL_KEYDOWN);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_CLOSE);
    PushEventOfType(SDL_QUIT);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_DISPLAY_CHANGED);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_SIZE_CHANGED);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_ENTER);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_LEAVE);
    PushWindowEvent(&m_window, SDL_WINDOWEVENT_MOVED);
    PushEventOfType(SDL_MOUSEWHEEL);
    SRouted routed;
    EXPECT_EQ(HostWindow_PumpEvents(Handlers(&routed)), 11);
    EXPECT_EQ(routed.quits, 1);
    EXPECT_EQ(routed.closes, 1);
    EXPECT_EQ(routed.displays, 1);
    EXPECT_EQ(routed.windowEvents, "lost gained resized entered left ");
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

// The offscreen driver's one display is 1024 x 768, all of it usable.
TEST_F(HostWindowTest, TheDisplayAreasAreThoseOfTheWindowsDisplay)
{
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(m_window.GetDisplaySize(&width, &height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    ASSERT_TRUE(m_window.GetUsableSize(&width, &height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    m_window.Close();
    EXPECT_FALSE(m_window.GetUsableSize(&width, &height));
}

// A maximum below 1 leaves its axis unbounded; a maximum below the
// minimum of its axis wins; limits set later replace the earlier ones.
TEST_F(HostWindowTest, SizeLimitsBoundTheContentArea)
{
    const struct {
        int32_t minW, minH, maxW, maxH;
        int32_t askW, askH;
        int32_t gotW, gotH;
    } cases[] = {
        {200, 150, 0, 300, 5000, 1000, 5000, 300},
        {200, 150, 0, 300, 50, 50, 200, 150},
        {-1, -1, -1, -1, 3000, 2000, 3000, 2000},
        {-1, -1, -1, -1, 10, 10, 10, 10},
        {400, 100, 320, 0, 100, 100, 320, 100},
        {0, 0, 640, 480, 800, 600, 640, 480},
    };
    for (const auto& c : cases) {
        m_window.SetSizeLimits(c.minW, c.minH, c.maxW, c.maxH);
        m_window.SetContentSize(c.askW, c.askH);
        int32_t width = 0;
        int32_t height = 0;
        m_window.GetSizeInPoints(&width, &height);
        EXPECT_EQ(width, c.gotW) << c.minW << " " << c.minH << " " << c.maxW << " " << c.maxH;
        EXPECT_EQ(height, c.gotH) << c.minW << " " << c.minH << " " << c.maxW << " " << c.maxH;
    }
}

TEST_F(HostWindowTest, TheCursorHidesAndShows)
{
    HostWindow_ShowCursor(false);
    EXPECT_FALSE(HostWindow_CursorShown());
    HostWindow_ShowCursor(true);
    EXPECT_TRUE(HostWindow_CursorShown());
}

namespace {

uint32_t PixelAt(int32_t x, int32_t y)
{
    uint8_t rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
}

} // namespace

// The context draws into the window; a present waits for the refreshes the
// caller's count shows (here already counted, so nothing waits) and notes
// where the count stood.
TEST_F(HostWindowTest, TheViewDrawsAndPresentsAgainstTheCallersRefreshCount)
{
    CHostGLView view;
    ASSERT_TRUE(view.CreateContext(m_window.Handle()));
    ASSERT_TRUE(view.MakeCurrent());
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(PixelAt(3, 3), 0xFF0000FFu);

    std::atomic<uint32_t> refreshes{7};
    view.Present(0, refreshes);
    EXPECT_EQ(view.FlipCount(), 1);
    EXPECT_EQ(view.LastPresentRefresh(), 7u);
    refreshes = 9;
    view.Present(2, refreshes);
    EXPECT_EQ(view.FlipCount(), 2);
    EXPECT_EQ(view.LastPresentRefresh(), 9u);
}

// Without a context the view answers every call and draws nothing.
TEST(HostGLView, WithoutAContextEveryCallIsSafe)
{
    CHostGLView view;
    EXPECT_FALSE(view.HasContext());
    EXPECT_FALSE(view.MakeCurrent());
    std::atomic<uint32_t> refreshes{0};
    view.Present(1, refreshes);
    EXPECT_EQ(view.FlipCount(), 0);
}

namespace {

struct SDelivered {
    std::vector<int32_t> codes;
    CHostGLView* requeueInto = nullptr;
};

void Record(const SDL_Event* event, void* context)
{
    auto* delivered = static_cast<SDelivered*>(context);
    delivered->codes.push_back(event->user.code);
    if (delivered->requeueInto != nullptr) delivered->requeueInto->QueueEvent(*event);
}

SDL_Event UserEvent(int32_t code)
{
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = code;
    return event;
}

} // namespace

// Input waits in the view until it is delivered, in arrival order, to the
// installed handler; a queue nobody empties keeps only the newest events;
// without a handler a delivery drops them.
TEST(HostGLView, TheEventQueueIsBoundedAndDeliveredToTheHandler)
{
    CHostGLView view;
    for (int32_t i = 0; i < CHostGLView::kMaxQueuedEvents + 5; ++i) view.QueueEvent(UserEvent(i));
    EXPECT_EQ(view.QueuedEventCount(), CHostGLView::kMaxQueuedEvents);
    SDelivered delivered;
    view.SetEventHandler(Record, &delivered);
    view.DeliverEvents();
    EXPECT_EQ(view.QueuedEventCount(), 0);
    ASSERT_EQ(int32_t(delivered.codes.size()), CHostGLView::kMaxQueuedEvents);
    EXPECT_EQ(delivered.codes.front(), 5);
    EXPECT_EQ(delivered.codes.back(), CHostGLView::kMaxQueuedEvents + 4);

    // A handler that queues while it is handed events sees them next time.
    delivered = SDelivered{{}, &view};
    view.QueueEvent(UserEvent(1));
    view.QueueEvent(UserEvent(2));
    view.DeliverEvents();
    EXPECT_EQ(delivered.codes, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(view.QueuedEventCount(), 2);

    view.SetEventHandler(nullptr, nullptr);
    view.DeliverEvents();
    EXPECT_EQ(view.QueuedEventCount(), 0);
    EXPECT_EQ(delivered.codes.size(), 2u);
}
