// The 2D primitives.
//
// primitives_frame: one frame of 10,000 filled circles at circle precision
// 24 (72 vertices of 16 bytes each) and then 10,000 filled rectangles (6
// vertices of 24 bytes), drawn through the primitives and the vertex batch
// into an offscreen Mesa context. The peer is the least that frame can
// cost: a hand-written loop writing the same vertex bytes into two plain
// arrays, drawn with one glDrawArrays per 16,383 vertices (16,384 rounded
// down to whole triangles). The time column is CPU milliseconds from the
// first vertex to the last draw call; the GPU's work is waited for outside
// the timing. The counter draws[calls] gives the draw calls of each side.
// Goal: ours at most 1.5 times the peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Primitives.h"

namespace {

constexpr int32_t kShapes = 10000;
constexpr int32_t kPrecision = 24;
constexpr int32_t kSize = 64;
constexpr int32_t kPeerChunk = 16383;
constexpr uint32_t kColour = 0xFF2080F0u;

struct SVertex16 {
    float x, y, z;
    uint32_t colour;
};
struct SVertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Where shape i goes: spread over the target, a few pixels each.
float ShapeX(int32_t i) { return float(i % 60) + 2.0f; }
float ShapeY(int32_t i) { return float((i / 60) % 60) + 2.0f; }

// Pixel-exact drawing over the context's 64 x 64 window.
void PixelView()
{
    Graphics_SetRenderSize(kSize, kSize);
    Graphics_SetViewport(0, 0, kSize, kSize);
    Graphics_SetViewArea(0, 0, kSize, kSize, 0);
    Batch_Flush();
}

double OursFrame()
{
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < kShapes; ++i) Graphics_DrawCircle(false, ShapeX(i), ShapeY(i), 1.5f);
    for (int32_t i = 0; i < kShapes; ++i)
        Graphics_DrawRectangle(false, ShapeX(i), ShapeY(i), ShapeX(i) + 2.0f, ShapeY(i) + 1.0f);
    Batch_Flush();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

void PrimitivesOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    PixelView();
    Graphics_SetCirclePrecision(kPrecision);
    Graphics_SetDrawColourAlpha(0x20, 0x80, 0xF0, 1.0f);
    int32_t draws = 0;
    for (auto _ : state) {
        Batch_ClearDrawCount();
        state.SetIterationTime(OursFrame());
        draws = Batch_GetDrawCount();
        glFinish();
    }
    state.counters["draws[calls]"] = draws;
}

// Draws an array in pieces of whole triangles; answers the draw calls.
int32_t DrawInChunks(const void* vertices, int32_t count, int32_t layout)
{
    const int32_t stride = layout;
    int32_t calls = 0;
    for (int32_t first = 0; first < count; first += kPeerChunk, ++calls)
        Batch_Draw(BATCH_KIND_TRIANGLELIST, std::min(kPeerChunk, count - first),
                   static_cast<const uint8_t*>(vertices) + size_t(first) * size_t(stride), layout);
    return calls;
}

void PrimitivesPeer(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    PixelView();
    float cosines[kPrecision + 1], sines[kPrecision + 1];
    for (int32_t i = 0; i <= kPrecision; ++i) {
        const float angle = 2.0f * 3.1415927f * float(i) / float(kPrecision);
        cosines[i] = std::cos(angle);
        sines[i] = std::sin(angle);
    }
    std::vector<SVertex16> circles(size_t(kShapes) * 3 * kPrecision);
    std::vector<SVertex24> rectangles(size_t(kShapes) * 6);
    int32_t draws = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SVertex16* c = circles.data();
        for (int32_t i = 0; i < kShapes; ++i) {
            const float x = ShapeX(i), y = ShapeY(i), r = 1.5f;
            for (int32_t k = 0; k < kPrecision; ++k) {
                *c++ = {x, y, CurrentDrawDepth, kColour};
                *c++ = {x + r * cosines[k], y + r * sines[k], CurrentDrawDepth, kColour};
                *c++ = {x + r * cosines[k + 1], y + r * sines[k + 1], CurrentDrawDepth, kColour};
            }
        }
        SVertex24* q = rectangles.data();
        for (int32_t i = 0; i < kShapes; ++i) {
            const float l = ShapeX(i), t = ShapeY(i), r = l + 3.0f, b = t + 2.0f, z = CurrentDrawDepth;
            *q++ = {l, t, z, kColour, 0, 0};
            *q++ = {r, t, z, kColour, 0, 0};
            *q++ = {r, b, z, kColour, 0, 0};
            *q++ = {r, b, z, kColour, 0, 0};
            *q++ = {l, b, z, kColour, 0, 0};
            *q++ = {l, t, z, kColour, 0, 0};
        }
        draws = DrawInChunks(circles.data(), int32_t(circles.size()), 16);
        draws += DrawInChunks(rectangles.data(), int32_t(rectangles.size()), 24);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        glFinish();
    }
    state.counters["draws[calls]"] = draws;
}

}  // namespace

BENCH_GOAL_RATIO("primitives_frame", 1.5);
BENCH_GOAL_RATIO("primitives_frame_draws", 1);
BENCHMARK(PrimitivesOurs)->Name("primitives_frame/ours")->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(PrimitivesPeer)->Name("primitives_frame/peer")->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
