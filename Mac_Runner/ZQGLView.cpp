#include "Mac_Runner/ZQGLView.h"

#include <SDL_opengl.h>

#include <cstdio>

#include "Base/Console.h"
#include "Run/Run_Loop.h"

namespace {

void ToInputHandlers(const SDL_Event* event, void* view) { static_cast<ZQGLView*>(view)->handleEvent(*event); }

} // namespace

ZQGLView::ZQGLView() { SetEventHandler(ToInputHandlers, this); }

bool ZQGLView::prepareGL(SDL_Window* window)
{
    m_window = window;
    return CreateContext(window);
}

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

bool ZQGLView::setSplashFile(const char* path)
{
    FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
    std::vector<uint8_t> bytes;
    bool read = file != nullptr;
    uint8_t chunk[16384];
    for (size_t n; read && (n = fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    if (file != nullptr && ferror(file) != 0) read = false;
    if (file != nullptr) fclose(file);
    if (!read || bytes.empty()) {
        ErrorConsole->Output("Cannot read the splash picture %s\n", path != nullptr ? path : "(none)");
        return false;
    }
    m_splash = std::move(bytes);
    return true;
}

void ZQGLView::setRenderSize(int32_t width, int32_t height)
{
    m_renderWidth = width;
    m_renderHeight = height;
}
