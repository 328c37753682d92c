/*
 * Owns one OpenGL context, bound to a window it is given, and paces and counts the pictures shown
 * there. Present waits on a refresh counter that the caller passes in, while SwapNow shows the
 * picture without that wait. Window events take a separate path: they queue up until DeliverEvents
 * hands them to the handler in order.
 */
#include "Host/GLView.h"

#include <SDL_opengl.h>

#include "Platform/Console.h"

CHostGLView::~CHostGLView()
{
    if (m_context != nullptr) SDL_GL_DeleteContext(m_context);
}

void HostGL_RequestAttributes()
{
    // The library reads these when a window or context is created, so they must be set before
    // either; later changes do not alter an existing one.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

bool CHostGLView::CreateContext(SDL_Window* window)
{
    if (m_context != nullptr) SDL_GL_DeleteContext(m_context);
    m_context = nullptr;
    m_window = window;
    HostGL_RequestAttributes();
    m_context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (m_context == nullptr) {
        ErrorConsole->Output("The OpenGL context could not be made: %s\n", SDL_GetError());
        return false;
    }
    // Presents wait for the display's refreshes instead (Present).
    SDL_GL_SetSwapInterval(0);
    DebugConsole->Output("OpenGL %s (%s)\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                         reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return true;
}

bool CHostGLView::MakeCurrent()
{
    // With no context, m_window may still be set, but there is nothing to bind.
    if (m_context == nullptr) return false;
    // Rebinding the context already current costs a driver round trip on
    // every frame.
    if (SDL_GL_GetCurrentContext() == m_context && SDL_GL_GetCurrentWindow() == m_window) return true;
    return SDL_GL_MakeCurrent(m_window, m_context) == 0;
}

void CHostGLView::AttachWindow(SDL_Window* window)
{
    if (window == nullptr || window == m_window) return;
    m_window = window;
    if (m_context != nullptr && SDL_GL_MakeCurrent(m_window, m_context) != 0)
        ErrorConsole->Output("The OpenGL context could not move to the new window: %s\n", SDL_GetError());
}

void CHostGLView::DrawableSize(int32_t* width, int32_t* height) const
{
    int w = 0, h = 0;
    if (m_context != nullptr) SDL_GL_GetDrawableSize(m_window, &w, &h);
    *width = w;
    *height = h;
}

double CHostGLView::BackingScale() const
{
    if (m_context == nullptr) return 1.0;
    int points = 0, unused = 0;
    SDL_GetWindowSize(m_window, &points, &unused);
    int32_t pixels, height;
    DrawableSize(&pixels, &height);
    // A window 1440 points wide with 2880 pixels gives 2.0; a size that reads as zero falls back
    // to 1.0.
    return points > 0 && pixels > 0 ? double(pixels) / double(points) : 1.0;
}

bool CHostGLView::SetSwapInterval(int32_t interval)
{
    // The interval applies to the current context, so this one is bound first.
    if (m_context == nullptr || !MakeCurrent()) return false;
    if (SDL_GL_SetSwapInterval(interval) == 0) return true;
    DebugConsole->Output("The display refuses swap interval %d: %s\n", interval, SDL_GetError());
    return false;
}

// Leaves m_lastPresentRefresh alone, so the next Present still counts its interval from the last
// Present.
void CHostGLView::SwapNow()
{
    if (m_context == nullptr) return;
    SDL_GL_SwapWindow(m_window);
    NoteFirstPicture();
    // A swap of an off-screen surface is no flush: without one the driver
    // keeps binning frame after frame into one scene, and the menu grew by
    // 50 MB in ten seconds with the software rasteriser.
    glFlush();
    ++m_flipCount;
}

void CHostGLView::Present(int32_t interval, const std::atomic<uint32_t>& refreshCount)
{
    if (m_context == nullptr) return;
    WaitForRefresh(interval, refreshCount);
    SDL_GL_SwapWindow(m_window);
    NoteFirstPicture();
    glFlush();
    ++m_flipCount;
}

// The start-up's first milestone, for the start-up time's measure.
void CHostGLView::NoteFirstPicture() const
{
    // Both callers run this before raising m_flipCount, so the line appears for the first picture
    // only.
    if (m_flipCount == 0) DebugConsole->Output("First picture presented\n");
}

void CHostGLView::WaitForRefresh(int32_t interval, const std::atomic<uint32_t>& refreshCount)
{
    // With the last present at refresh 100 and interval 2, due is 102: a count of 101 gives -1 and
    // waits, 102 or more goes on. The signed difference keeps this right when the counter wraps
    // past zero. An interval of 0 or less never waits.
    const uint32_t due = m_lastPresentRefresh + uint32_t(interval > 0 ? interval : 0);
    // The clock is read only when the refresh is still to come.
    if (int32_t(refreshCount.load(std::memory_order_relaxed) - due) < 0) {
        // The deadline lets the picture through even if the refresh counter stops moving.
        const uint64_t deadline = SDL_GetTicks64() + kMaxPresentWaitMs;
        while (int32_t(refreshCount.load(std::memory_order_relaxed) - due) < 0 && SDL_GetTicks64() < deadline)
            SDL_Delay(1);
    }
    // Takes the count actually reached, not due: a present at 105 that was due at 102 makes the
    // next one count from 105, so lateness is not made up in a burst.
    m_lastPresentRefresh = refreshCount.load(std::memory_order_relaxed);
}

// ================================================================ events

void CHostGLView::QueueEvent(const SDL_Event& event)
{
    // A full queue gives up its oldest event to make room for the newest.
    if (int32_t(m_events.size()) >= kMaxQueuedEvents) m_events.erase(m_events.begin());
    m_events.push_back(event);
}

void CHostGLView::SetEventHandler(THostViewEventHandler handler, void* context)
{
    m_eventHandler = handler;
    m_eventContext = context;
}

void CHostGLView::DeliverEvents()
{
    // Events the handler queues land in the other list and wait for the next delivery, so the
    // loop's list stays unchanged. A handler must not call DeliverEvents itself, as that would
    // swap the list being walked. With no handler set, the waiting events are dropped.
    m_delivering.swap(m_events);
    if (m_eventHandler != nullptr)
        for (const SDL_Event& event : m_delivering) m_eventHandler(&event, m_eventContext);
    m_delivering.clear();
}
