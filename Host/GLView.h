// The platform's OpenGL view: an OpenGL context on a window, presents paced
// by the display's refreshes, and the queue that holds the window's input
// events until the view's owner asks for them. The engine's own view class
// is built on this one; what a present waits for and where an event goes
// are handed in by that class, so nothing here knows the frame loop or the
// input module.
//
// The context asks for OpenGL 2.1 in the compatibility profile, which the
// runner's shaders (GLSL 1.20) need, with a 24-bit depth and an 8-bit
// stencil buffer: the engine draws straight into the window's framebuffer,
// so its depth and stencil states need them there. Without a context every call still
// answers, so a program runs the same with or without a view.
//
// Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <SDL.h>

// Receives the queued input events, one call per event, in arrival order.
typedef void (*THostViewEventHandler)(const SDL_Event* event, void* context);

// The context the game's view asks for: OpenGL 2.1 compatibility, double
// buffered, 24-bit depth and 8-bit stencil. Windows are made after asking,
// so that (under drivers that fix a window's pixel format when it is made)
// every window the context draws into has the format the context has.
void HostGL_RequestAttributes();

class CHostGLView {
public:
    CHostGLView() = default;
    virtual ~CHostGLView();
    CHostGLView(const CHostGLView&) = delete;
    CHostGLView& operator=(const CHostGLView&) = delete;

    // Makes the context for the window and makes it current; false with the
    // reason on the error console. A context made before is deleted first.
    // The view draws into this window from now on.
    bool CreateContext(SDL_Window* window);
    bool HasContext() const { return m_context != nullptr; }
    SDL_GLContext Context() const { return m_context; }
    // Binds the context to its window for drawing; false without a context.
    bool MakeCurrent();
    // The view draws into another window of the same kind from now on (a
    // window made anew for a new size); the context stays.
    void AttachWindow(SDL_Window* window);
    // The window's drawable in pixels (the render size), 0 x 0 without a
    // context.
    void DrawableSize(int32_t* width, int32_t* height) const;
    // Pixels per window point (the backing scale): drawable width / window
    // width; 1.0 without a context or a window size.
    double BackingScale() const;
    // 1 makes every buffer swap wait for the display's refresh, 0 lets it
    // go at once; false (swaps unchanged) when the driver refuses.
    bool SetSwapInterval(int32_t interval);
    // Shows the drawn picture now, without waiting for a refresh.
    void SwapNow();

    // Presents the picture on a display refresh: once `refreshCount` has
    // counted `interval` refreshes since the last present (at once with an
    // interval of 0 or less, or when the frame comes late). The swap itself
    // never waits, since under the offscreen driver it could not; a count
    // that stops going up holds a present back kMaxPresentWaitMs at most.
    // The count wraps, so it is compared by signed distance.
    static constexpr int32_t kMaxPresentWaitMs = 100;
    void Present(int32_t interval, const std::atomic<uint32_t>& refreshCount);
    // Presents made since the view was made.
    int32_t FlipCount() const { return m_flipCount; }
    // The refresh count read at the last present.
    uint32_t LastPresentRefresh() const { return m_lastPresentRefresh; }

    // Input events wait here between deliveries. A queue that nobody
    // empties (no game running) keeps only the newest kMaxQueuedEvents.
    static constexpr int32_t kMaxQueuedEvents = 1024;
    void QueueEvent(const SDL_Event& event);
    int32_t QueuedEventCount() const { return int32_t(m_events.size()); }
    // Where DeliverEvents sends the queue; null drops it.
    void SetEventHandler(THostViewEventHandler handler, void* context);
    // Hands every queued event to the handler and empties the queue. Events
    // the handler queues wait for the next delivery.
    void DeliverEvents();

private:
    void WaitForRefresh(int32_t interval, const std::atomic<uint32_t>& refreshCount);
    void NoteFirstPicture() const;

    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    uint32_t m_lastPresentRefresh = 0;
    int32_t m_flipCount = 0;
    THostViewEventHandler m_eventHandler = nullptr;
    void* m_eventContext = nullptr;
    std::vector<SDL_Event> m_events;
    // The queue being delivered, kept so that its storage is reused.
    std::vector<SDL_Event> m_delivering;
};
