// The game's OpenGL view: the window's OpenGL context, the bracket of every
// drawn tick (beginRender / endRender) and the queue of input events that
// the view hands to the input module once per tick.
//
// The context asks for OpenGL 2.1 in the compatibility profile, which the
// runner's shaders (GLSL 1.20) need. Without a context every call still
// answers, so the start-up state machine runs the same with or without a
// view.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

class ZQGLView {
public:
    ZQGLView() = default;
    ~ZQGLView();
    ZQGLView(const ZQGLView&) = delete;
    ZQGLView& operator=(const ZQGLView&) = delete;

    // Makes the context for the window and makes it current; false with the
    // reason on the error console. The view draws into this window from
    // now on.
    bool prepareGL(SDL_Window* window);
    bool hasContext() const { return m_context != nullptr; }
    SDL_GLContext getContext() const { return m_context; }

    // Binds the context for drawing. With `splash` the splash picture is
    // drawn: for now the screen is cleared to opaque black.
    void beginRender(bool splash);
    // Clears the colour to opaque black and the depth to 1.0.
    void clearBuffers();
    // Ends the tick's drawing; with `shouldFlip` the picture is presented
    // on a display refresh: once the display link has counted
    // Run_PresentInterval refreshes since the last present (at once with
    // an interval of 0 or when the frame comes late). The swap itself never
    // waits, since under the offscreen driver it could not; a display link
    // that stops counting holds a present back kMaxPresentWaitMs at most.
    // The width and height name the content area the picture fills; the
    // whole drawable is presented, so they are not read yet.
    static constexpr int32_t kMaxPresentWaitMs = 100;
    void endRender(int32_t width, int32_t height, bool shouldFlip);
    // Presents counted since the view was made.
    int32_t flipCount() const { return m_flipCount; }

    // The splash picture's encoded bytes, kept (a copy) until the splash
    // is drawn from them.
    void setSplashData(const uint8_t* data, int32_t length);
    const std::vector<uint8_t>& splashData() const { return m_splash; }

    // Input events wait here between ticks; updateEvents hands them to the
    // input module in arrival order. A queue that nobody empties (no game
    // running) keeps only the newest kMaxQueuedEvents.
    static constexpr int32_t kMaxQueuedEvents = 1024;
    void queueEvent(const SDL_Event& event);
    void updateEvents();
    int32_t queuedEventCount() const { return int32_t(m_events.size()); }

private:
    void waitForRefresh();

    SDL_Window* m_window = nullptr;
    uint32_t m_lastPresentRefresh = 0;
    SDL_GLContext m_context = nullptr;
    int32_t m_flipCount = 0;
    std::vector<uint8_t> m_splash;
    std::vector<SDL_Event> m_events;
};
