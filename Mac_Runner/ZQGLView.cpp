#include "Mac_Runner/ZQGLView.h"

#include <SDL_opengl.h>

#include "IO/IO_Main.h"
#include "Run/Run_Loop.h"

namespace {

void ToInputModule(const SDL_Event* event, void*) { IO_HandleSDLEvent(event); }

} // namespace

ZQGLView::ZQGLView() { SetEventHandler(ToInputModule, nullptr); }

bool ZQGLView::prepareGL(SDL_Window* window) { return CreateContext(window); }

void ZQGLView::beginRender(bool splash)
{
    if (!HasContext()) return;
    MakeCurrent();
    if (splash) clearBuffers();
}

void ZQGLView::clearBuffers()
{
    if (!HasContext()) return;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ZQGLView::endRender(int32_t, int32_t, bool shouldFlip)
{
    if (shouldFlip) Present(Run_PresentInterval, Run_DisplayRefreshCount);
}

void ZQGLView::setSplashData(const uint8_t* data, int32_t length)
{
    if (data == nullptr || length <= 0) m_splash.clear();
    else m_splash.assign(data, data + length);
}
