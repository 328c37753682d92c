#include "Host/GLView.h"

#include <SDL_opengl.h>

#include "Base/Console.h"
#include "IO/IO_Main.h"
#include "Run/Run_Loop.h"

ZQGLView::~ZQGLView()
{
    if (m_context != nullptr) SDL_GL_DeleteContext(m_context);
}

bool ZQGLView::prepareGL(SDL_Window* window)
{
    if (m_context != nullptr) SDL_GL_DeleteContext(m_context);
    m_context = nullptr;
    m_window = window;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    m_context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (m_context == nullptr) {
        ErrorConsole->Output("The OpenGL context could not be made: %s\n", SDL_GetError());
        return false;
    }
    // Presents wait for the display link's refreshes instead (endRender).
    SDL_GL_SetSwapInterval(0);
    DebugConsole->Output("OpenGL %s (%s)\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                         reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return true;
}

void ZQGLView::beginRender(bool splash)
{
    if (m_context == nullptr) return;
    SDL_GL_MakeCurrent(m_window, m_context);
    if (splash) clearBuffers();
}

void ZQGLView::clearBuffers()
{
    if (m_context == nullptr) return;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ZQGLView::endRender(int32_t, int32_t, bool shouldFlip)
{
    if (m_context == nullptr || !shouldFlip) return;
    waitForRefresh();
    SDL_GL_SwapWindow(m_window);
    ++m_flipCount;
}

void ZQGLView::waitForRefresh()
{
    const int32_t interval = Run_PresentInterval;
    const uint32_t due = m_lastPresentRefresh + uint32_t(interval > 0 ? interval : 0);
    const uint64_t deadline = SDL_GetTicks64() + kMaxPresentWaitMs;
    // The count wraps: compare by the signed distance.
    while (int32_t(Run_DisplayRefreshCount.load(std::memory_order_relaxed) - due) < 0 && SDL_GetTicks64() < deadline)
        SDL_Delay(1);
    m_lastPresentRefresh = Run_DisplayRefreshCount.load(std::memory_order_relaxed);
}

void ZQGLView::setSplashData(const uint8_t* data, int32_t length)
{
    if (data == nullptr || length <= 0) m_splash.clear();
    else m_splash.assign(data, data + length);
}

void ZQGLView::queueEvent(const SDL_Event& event)
{
    if (int32_t(m_events.size()) >= kMaxQueuedEvents) m_events.erase(m_events.begin());
    m_events.push_back(event);
}

void ZQGLView::updateEvents()
{
    for (const SDL_Event& event : m_events) IO_HandleSDLEvent(&event);
    m_events.clear();
}
