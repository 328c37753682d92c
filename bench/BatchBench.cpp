// The vertex batch.
//
// batch_quad_cpu: a full batch of 2,730 textured quads (six 24-byte
// vertices each: position, uv, colour) reserved and filled one quad at a
// time, then emptied with Batch_Reset, 1,000 times; the time column is
// microseconds per quad. The peer is a fixed figure, not a run: 0.16 us
// per auto-batched quad, measured for LÖVE 11.4's sprite drawing on this
// machine class. Goal: at most 0.15 us.
//
// batch_draw_calls_10000 / _50000: runs of that many same-texture quads
// drawn through the batch into an offscreen Mesa context. The time column
// of these pairs counts draw calls (one microsecond standing for one
// call), and the counter draws[calls] says the same in its own unit. The
// peer is LÖVE's figure on the same runs (1 and 4 draws); the batch's goal
// is exactly ceil(n / 2,730): 4 and 19.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "BenchGL.h"
#include "BenchWorld.h"
#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_BuiltinShaders.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"

namespace {

constexpr int32_t kQuadsPerBatch = 2730;
constexpr int32_t kBatchRounds = 1000;
constexpr double kPeerMicrosecondsPerQuad = 0.16;

struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// One sprite-like quad: two triangles, six vertices.
inline bool AddQuad(GLTexture* texture, float x, float y)
{
    SVertex* v = reinterpret_cast<SVertex*>(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, 24, 6));
    if (v == nullptr) return false;
    const float x1 = x + 0.01f, y1 = y + 0.01f;
    v[0] = SVertex{x, y, 0, 0xFFFFFFFF, 0, 0};
    v[1] = SVertex{x1, y, 0, 0xFFFFFFFF, 1, 0};
    v[2] = SVertex{x, y1, 0, 0xFFFFFFFF, 0, 1};
    v[3] = SVertex{x1, y, 0, 0xFFFFFFFF, 1, 0};
    v[4] = SVertex{x1, y1, 0, 0xFFFFFFFF, 1, 1};
    v[5] = SVertex{x, y1, 0, 0xFFFFFFFF, 0, 1};
    return true;
}

void QuadCpuOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    GLTexture* texture = GLTexture_Create(16, 16, 0, 0, kTextureFormatRGBA);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t q = 0; q < kQuadsPerBatch; ++q) AddQuad(texture, float(q % 100) * 0.01f, 0.0f);
        Batch_Reset();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count() / kQuadsPerBatch);
    }
}

void QuadCpuPeer(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(kPeerMicrosecondsPerQuad * 1e-6);
}

// Draws `quads` same-texture quads and answers the batch draws they took.
int32_t DrawRun(GLTexture* texture, int32_t quads)
{
    Batch_ClearDrawCount();
    for (int32_t q = 0; q < quads; ++q) AddQuad(texture, -1.0f + float(q % 200) * 0.01f, -1.0f);
    Batch_Flush();
    return Batch_GetDrawCount();
}

void DrawCallsOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    GLTexture* texture = GLTexture_Create(16, 16, 0, 0, kTextureFormatRGBA);
    int32_t draws = 0;
    for (auto _ : state) {
        draws = DrawRun(texture, int32_t(state.range(0)));
        state.SetIterationTime(draws * 1e-6);
    }
    glFinish();
    state.counters["draws[calls]"] = draws;
}

void DrawCallsPeer(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(double(state.range(1)) * 1e-6);
    state.counters["draws[calls]"] = double(state.range(1));
}

}  // namespace

BENCHMARK(QuadCpuOurs)->Name("batch_quad_cpu/ours")->UseManualTime()->Iterations(kBatchRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(QuadCpuPeer)->Name("batch_quad_cpu/peer")->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawCallsOurs)->Name("batch_draw_calls_10000/ours")->Args({10000})->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawCallsPeer)->Name("batch_draw_calls_10000/peer")->Args({10000, 1})->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawCallsOurs)->Name("batch_draw_calls_50000/ours")->Args({50000})->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawCallsPeer)->Name("batch_draw_calls_50000/peer")->Args({50000, 4})->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
