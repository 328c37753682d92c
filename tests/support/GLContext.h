// A real OpenGL context for tests: an SDL window (offscreen under the test
// main's video driver) with a 2.1 compatibility context made current,
// 24-bit depth and an 8-bit stencil as the game's window has.
#pragma once

#include <string>

struct SDL_Window;

class CTestGLContext {
public:
    CTestGLContext(int width, int height);
    ~CTestGLContext();
    CTestGLContext(const CTestGLContext&) = delete;
    CTestGLContext& operator=(const CTestGLContext&) = delete;

    bool Ok() const { return m_context != nullptr && m_error.empty(); }
    const std::string& Error() const { return m_error; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    int m_width;
    int m_height;
    std::string m_error;
};

// Keeps the OpenGL drivers loaded now for the rest of the process (see
// GLContext.cpp); every test context calls it, and so may a test that makes
// its context another way.
void Test_KeepGLDriversLoaded();

// The drawing path up on the current context as after graphics start-up,
// with blending off and identity matrices (vertex positions are clip
// coordinates): device ready, render state at its defaults, the default
// texture, the built-in programs, everything sent.
void Test_StartDrawing();
