#include "support/GLContext.h"

#include <SDL.h>

#include "Graphics_API/GL_Entry.h"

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
    if (!GL_LoadEntryPoints()) m_error = "the OpenGL context lacks entry points the engine needs";
}

CTestGLContext::~CTestGLContext()
{
    if (m_context != nullptr) SDL_GL_DeleteContext(m_context);
    if (m_window != nullptr) SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
