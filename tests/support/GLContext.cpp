#include "support/GLContext.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_BuiltinShaders.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"

namespace {

// Once it has drawn or compiled a program, the software OpenGL driver keeps
// small blocks that only its own globals reach; unloaded at video shutdown,
// they would read as leaks at exit. Loaded drivers stay loaded for the whole
// run.
int PinDriver(struct dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name != nullptr && strstr(info->dlpi_name, "/dri/") != nullptr)
        dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    return 0;
}

}  // namespace

void Test_KeepGLDriversLoaded()
{
    static bool pinned = false;
    if (!pinned) dl_iterate_phdr(PinDriver, nullptr);
    pinned = true;
}

CTestGLContext::CTestGLContext(int width, int height) : m_width(width), m_height(height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m_error = SDL_GetError();
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // As the game's window asks: 24-bit depth and an 8-bit stencil.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    m_window = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (m_window == nullptr) {
        m_error = SDL_GetError();
        return;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (m_context == nullptr) {
        m_error = SDL_GetError();
        return;
    }
    SDL_GL_MakeCurrent(m_window, m_context);
    Test_KeepGLDriversLoaded();
    if (!GL_LoadEntryPoints()) m_error = "the OpenGL context lacks entry points the engine needs";
}

CTestGLContext::~CTestGLContext()
{
    if (m_context != nullptr) SDL_GL_DeleteContext(m_context);
    if (m_window != nullptr) SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Test_StartDrawing()
{
    GraphicsDeviceReady = true;
    CRenderStateManager::SetDefaults();
    CRenderStateManager::SetRenderState(12, 0);  // blending off
    GLTexture_CreateDefault();
    Graphics_CreateBuiltinShaders();
    float identity[16];
    Matrix_BuildIdentity(identity);
    Graphics_SetMatrices(identity, identity, identity);
    Batch_Flush();
}
