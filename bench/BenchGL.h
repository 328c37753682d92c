// What the drawing benchmarks share: an offscreen OpenGL context with the
// graphics device up as after start-up, and PNG encoding of a made page.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// An offscreen 2.1 compatibility context made current, the device marked
// ready, the render state at its defaults and sent, the default texture,
// the built-in programs and identity matrices. Everything goes with it:
// the batch, textures, programs, render state and matrices are reset.
class CBenchGL {
public:
    CBenchGL();
    ~CBenchGL();
    CBenchGL(const CBenchGL&) = delete;
    CBenchGL& operator=(const CBenchGL&) = delete;
    bool Ok() const { return m_ok; }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    bool m_ok = false;
};

struct GLTexture;

// A width x height render target bound for drawing and reading in place of
// the window, with the device's probe run and the render size set as at
// start-up; the contents are the benchmark's to draw. Unbound and freed,
// and the device state reset, when it goes.
class CBenchRenderTarget {
public:
    CBenchRenderTarget(int32_t width, int32_t height);
    ~CBenchRenderTarget();
    CBenchRenderTarget(const CBenchRenderTarget&) = delete;
    CBenchRenderTarget& operator=(const CBenchRenderTarget&) = delete;
    bool Ok() const { return m_ok; }

private:
    GLTexture* m_texture = nullptr;
    bool m_ok = false;
};

// The RGBA pixels (rows top first) as a PNG file; empty when libpng fails.
std::vector<uint8_t> BenchEncodePNG(const std::vector<uint8_t>& rgba, int32_t width, int32_t height);
