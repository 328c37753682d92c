// Screen read-back.
//
// read_screen_pixels: a 640 x 480 target read through
// Graphics_ReadScreenPixels (rows turned top first, the block handed to the
// caller) against one bare glReadPixels of the same rectangle into a block
// allocated once: the peer is the driver's own cost, the physical bound of
// reading back. Goal: ratio at most 1.3.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// A 640 x 480 render target cleared to a colour, so the driver has real
// pixels to convert.
class CReadTarget {
public:
    CReadTarget() : m_target(kWidth, kHeight)
    {
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
    }
    bool Ok() const { return m_target.Ok(); }

private:
    CBenchRenderTarget m_target;
};

void ReadScreenPixelsOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CReadTarget target;
    if (!target.Ok()) {
        state.SkipWithError("no render target");
        return;
    }
    for (auto _ : state) {
        int32_t w = kWidth;
        int32_t h = kHeight;
        uint8_t* pixels = Graphics_ReadScreenPixels(0, 0, &w, &h);
        benchmark::DoNotOptimize(pixels);
        MemoryManager_Free(pixels);
    }
}

void ReadScreenPixelsPeer(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CReadTarget target;
    if (!target.Ok()) {
        state.SkipWithError("no render target");
        return;
    }
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state) {
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}

}  // namespace

BENCH_GOAL_RATIO("read_screen_pixels", 1.3);
BENCHMARK(ReadScreenPixelsOurs)->Name("read_screen_pixels/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadScreenPixelsPeer)->Name("read_screen_pixels/peer")->Unit(benchmark::kMicrosecond);
