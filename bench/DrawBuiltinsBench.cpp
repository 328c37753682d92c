// draw_rectangle_builtins: one frame of 10,000 draw_rectangle calls through
// the built-in table (VM_CallBuiltin, the road every call of the compiled
// game takes: arguments read by the getters, the rectangle written by the
// primitives), the first half filled and the second outlined, into the
// vertex batch of an offscreen Mesa context. The peer is the least that
// frame can cost: a loop reserving and writing the same vertex bytes in the
// same batch (two triangles for a filled rectangle; a line strip and the
// four corner points for an outline, which force the same flushes on both
// sides). The time column is CPU microseconds from the first call to the
// last vertex written; the final flush and the GPU's work happen outside
// the timing. Counters: rectangles[per frame] and the batch draws of each
// side, draws[calls]. Goal: ours at most 2 times the peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Code/VM_Call.h"
#include "Function/Function_GraphicGroups.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"

namespace {

constexpr int32_t kRectangles = 10000;
constexpr int32_t kSize = 64;
constexpr uint32_t kColour = 0xFF2080F0u;
constexpr float kNudge = 0.01f;

struct SVertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Where rectangle i goes, a few pixels each over the target; the second
// half is outlined.
float RectX(int32_t i) { return float(i % 60) + 1.0f; }
float RectY(int32_t i) { return float((i / 60) % 60) + 1.0f; }
bool Outlined(int32_t i) { return i >= kRectangles / 2; }

void PixelView()
{
    Graphics_SetRenderSize(kSize, kSize);
    Graphics_SetViewport(0, 0, kSize, kSize);
    Graphics_SetViewArea(0, 0, kSize, kSize, 0);
    Graphics_SetDrawColourAlpha(0x20, 0x80, 0xF0, 1.0f);
    Batch_Flush();
}

template <typename TFrame>
void RunFrames(benchmark::State& state, TFrame frame)
{
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    PixelView();
    int32_t draws = 0;
    for (auto _ : state) {
        Batch_ClearDrawCount();
        const auto start = std::chrono::steady_clock::now();
        frame();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        Batch_Flush();
        draws = Batch_GetDrawCount();
        glFinish();
    }
    state.counters["rectangles[per frame]"] = kRectangles;
    state.counters["draws[calls]"] = draws;
}

void DrawRectangleOurs(benchmark::State& state)
{
    CBenchWorld world;
    Graphic_RegisterDrawStateFunctions();
    int32_t index = -1;
    Code_Function_Find("draw_rectangle", &index);
    ScriptValue values[5];
    ScriptValue* arguments[5] = {&values[0], &values[1], &values[2], &values[3], &values[4]};
    ScriptValue result;
    RunFrames(state, [&] {
        for (int32_t i = 0; i < kRectangles; ++i) {
            const float x = RectX(i), y = RectY(i);
            values[0] = ScriptValue::FromReal(x);
            values[1] = ScriptValue::FromReal(y);
            values[2] = ScriptValue::FromReal(x + 2.0f);
            values[3] = ScriptValue::FromReal(y + 1.0f);
            values[4] = ScriptValue::FromReal(Outlined(i) ? 1.0 : 0.0);
            VM_CallBuiltin(nullptr, nullptr, &result, 5, index, arguments);
        }
    });
}

SVertex24* Reserve(int32_t kind, int32_t n)
{
    return reinterpret_cast<SVertex24*>(Batch_AllocVertices(kind, nullptr, 24, n));
}

void PeerRectangle(float l, float t, float r, float b, bool outline)
{
    const float z = CurrentDrawDepth;
    if (!outline) {
        SVertex24* v = Reserve(BATCH_KIND_TRIANGLELIST, 6);
        v[0] = {l, t, z, kColour, 0, 0};
        v[1] = {r + 1, t, z, kColour, 0, 0};
        v[2] = {r + 1, b + 1, z, kColour, 0, 0};
        v[3] = v[2];
        v[4] = {l, b + 1, z, kColour, 0, 0};
        v[5] = v[0];
        return;
    }
    l += kNudge, t += kNudge, r += kNudge, b += kNudge;
    SVertex24* strip = Reserve(BATCH_KIND_LINESTRIP, 5);
    strip[0] = {l, t, z, kColour, 0, 0};
    strip[1] = {r, t, z, kColour, 0, 0};
    strip[2] = {r, b, z, kColour, 0, 0};
    strip[3] = {l, b, z, kColour, 0, 0};
    strip[4] = strip[0];
    SVertex24* points = Reserve(BATCH_KIND_POINTLIST, 4);
    for (int32_t k = 0; k < 4; ++k) points[k] = strip[k];
}

void DrawRectanglePeer(benchmark::State& state)
{
    CBenchWorld world;
    RunFrames(state, [] {
        for (int32_t i = 0; i < kRectangles; ++i) {
            const float x = RectX(i), y = RectY(i);
            PeerRectangle(x, y, x + 2.0f, y + 1.0f, Outlined(i));
        }
    });
}

}  // namespace

BENCH_GOAL_RATIO("draw_rectangle_builtins", 2);
BENCH_GOAL_RATIO("draw_rectangle_builtins_rectangles", 1);
BENCH_GOAL_RATIO("draw_rectangle_builtins_draws", 1);
BENCHMARK(DrawRectangleOurs)
    ->Name("draw_rectangle_builtins/ours")
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawRectanglePeer)
    ->Name("draw_rectangle_builtins/peer")
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond);
