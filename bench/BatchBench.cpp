// The vertex batch.
//
// batch_quad_cpu: a full batch of 2,730 textured quads (six 24-byte
// vertices each: position, uv, colour) reserved and filled one quad at a
// time, then emptied with Batch_Reset, 1,000 times; the time column is
// microseconds per quad. The peer is a plain loop writing the same vertex
// bytes into a buffer of the batch's size, the memory bound; before timing
// both sides fill one batch and their bytes must be equal.
//
// batch_quad_cpu_love: the same against the 2D framework LÖVE 11.4's
// sprite batch, run live (bench/love, SDL's offscreen driver): 2,730 adds
// of one image to a stream sprite batch, then a clear, 1,000 times; the
// script checks the batch held every quad.
//
// batch_draw_calls_10000 / _50000: runs of that many same-texture quads
// drawn through the batch into an offscreen Mesa context, counted in draw
// calls; the goal is ceil(n / 2,730), one draw per full batch: 4 and 19.
// Beside it, LÖVE's own count for the same run of quads, drawn one by one
// through its automatic batching.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchPeers.h"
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
constexpr size_t kQuadBytes = 6 * 24;
// The 2D framework run without a display.
const char* const kLove = "SDL_VIDEODRIVER=offscreen love";

struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// One sprite-like quad, two triangles, written at v.
inline void WriteQuad(SVertex* v, float x, float y)
{
    const float x1 = x + 0.01f, y1 = y + 0.01f;
    v[0] = SVertex{x, y, 0, 0xFFFFFFFF, 0, 0};
    v[1] = SVertex{x1, y, 0, 0xFFFFFFFF, 1, 0};
    v[2] = SVertex{x, y1, 0, 0xFFFFFFFF, 0, 1};
    v[3] = SVertex{x1, y, 0, 0xFFFFFFFF, 1, 0};
    v[4] = SVertex{x1, y1, 0, 0xFFFFFFFF, 1, 1};
    v[5] = SVertex{x, y1, 0, 0xFFFFFFFF, 0, 1};
}

// One quad reserved in the batch and written; answers where, null when
// the batch refused it.
inline SVertex* AddQuad(GLTexture* texture, float x, float y)
{
    SVertex* v = reinterpret_cast<SVertex*>(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, 24, 6));
    if (v != nullptr) WriteQuad(v, x, y);
    return v;
}

// The peer's loop: the same quads one after another into `block`.
inline void WriteQuads(uint8_t* block)
{
    SVertex* v = reinterpret_cast<SVertex*>(block);
    for (int32_t q = 0; q < kQuadsPerBatch; ++q, v += 6) WriteQuad(v, float(q % 100) * 0.01f, 0.0f);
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
    // The same bytes as the peer's loop, quad by quad.
    std::vector<uint8_t> expected(kBatchMaxBytes);
    WriteQuads(expected.data());
    for (int32_t q = 0; q < kQuadsPerBatch; ++q) {
        const SVertex* v = AddQuad(texture, float(q % 100) * 0.01f, 0.0f);
        if (v == nullptr || memcmp(v, expected.data() + size_t(q) * kQuadBytes, kQuadBytes) != 0) {
            state.SkipWithError(("quad " + std::to_string(q) + " differs from the peer's").c_str());
            return;
        }
    }
    Batch_Reset();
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
    std::vector<uint8_t> block(kBatchMaxBytes);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        WriteQuads(block.data());
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count() / kQuadsPerBatch);
    }
}

void QuadCpuLove(benchmark::State& state)
{
    Bench_ScriptPeer(state, kLove, "love", 1e-6,
                     "quad " + std::to_string(kQuadsPerBatch) + " " + std::to_string(kBatchRounds));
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
    }
    glFinish();
    state.counters["count[draws]"] = draws;
}

void DrawCallsLove(benchmark::State& state)
{
    double draws = -1;
    for (auto _ : state) {
        draws = Bench_ScriptFigure(kLove, "love", "draws " + std::to_string(state.range(0)));
        if (draws < 1) {
            state.SkipWithError("love did not draw the run");
            return;
        }
    }
    state.counters["count[draws]"] = draws;
}

}  // namespace

// Goal: at most 0.15 us a quad, under the framework's own cost; the plain
// loop is shown beside it as the memory bound.
BENCH_GOAL_BOUND("batch_quad_cpu", 0.15, "us");
BENCHMARK(QuadCpuOurs)->Name("batch_quad_cpu/ours")->UseManualTime()->Iterations(kBatchRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(QuadCpuPeer)->Name("batch_quad_cpu/peer")->UseManualTime()->Iterations(kBatchRounds)->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("batch_quad_cpu_love", 1);
BENCHMARK(QuadCpuOurs)->Name("batch_quad_cpu_love/ours")->UseManualTime()->Iterations(kBatchRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(QuadCpuLove)->Name("batch_quad_cpu_love/peer")->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCH_GOAL_COUNT("batch_draw_calls_10000", 4, "draws");
BENCHMARK(DrawCallsOurs)->Name("batch_draw_calls_10000/ours")->Args({10000})->Iterations(5);
BENCHMARK(DrawCallsLove)->Name("batch_draw_calls_10000/peer")->Args({10000})->Iterations(1);
BENCH_GOAL_COUNT("batch_draw_calls_50000", 19, "draws");
BENCHMARK(DrawCallsOurs)->Name("batch_draw_calls_50000/ours")->Args({50000})->Iterations(5);
BENCHMARK(DrawCallsLove)->Name("batch_draw_calls_50000/peer")->Args({50000})->Iterations(1);
