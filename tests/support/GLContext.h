// A real OpenGL context for tests: an SDL window (offscreen under the test
// main's video driver) with a 2.1 compatibility context made current.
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
