// sprite_draw_cpu: a frame of 10,000 on-screen SpriteDraw calls of a
// 32 x 32 sprite on one texture page, with mixed scales and angles (every
// other sprite unturned). The time column is CPU microseconds per frame
// spent filling the vertex batch; the batch is emptied with Batch_Reset
// each time it holds 2,730 quads, so no GL drawing is timed.
//
// The peer is the least any sprite drawing can do: a plain loop that
// reserves six vertices per sprite and writes the same quad from sines and
// cosines computed before the frame. Goal: ratio at most 1.5, and at most
// 0.2 us a sprite (the per_sprite[us] pair). The draws[draws] pair counts
// the quads written per frame, which must be all 10,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Draw.h"

namespace {

constexpr int32_t kSprites = 10000;
constexpr int32_t kQuadsPerBatch = 2730;
constexpr int32_t kFrames = 200;
constexpr float kViewWidth = 1024.0f;
constexpr float kViewHeight = 768.0f;
constexpr float kPageSize = 256.0f;

struct SPlacement {
    float x, y, xscale, yscale, angle;  // angle in degrees
    float cosine, sine;                 // of the angle in radians, for the peer
};

std::vector<SPlacement> Placements()
{
    std::vector<SPlacement> out(static_cast<size_t>(kSprites));
    uint32_t seed = 20261213;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * range;
    };
    for (int32_t i = 0; i < kSprites; ++i) {
        SPlacement& p = out[size_t(i)];
        p.x = 40.0f + next(kViewWidth - 80.0f);
        p.y = 40.0f + next(kViewHeight - 80.0f);
        p.xscale = 0.5f + next(1.5f);
        p.yscale = (i % 3 == 0) ? -p.xscale : p.xscale;
        p.angle = (i % 2 == 0) ? 0.0f : next(360.0f);
        const float radians = p.angle * kSpriteDegreesToRadians;
        p.cosine = std::cos(radians);
        p.sine = std::sin(radians);
    }
    return out;
}

struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The peer's quad: the sprite's 32 x 32 page rectangle at (64, 32) placed
// by its origin (16, 16), as SpriteDraw places it.
inline void PeerQuad(GLTexture* texture, const SPlacement& p)
{
    auto* v = reinterpret_cast<SVertex*>(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, 24, 6));
    const float left = -16.0f * p.xscale, right = 16.0f * p.xscale;
    const float top = -16.0f * p.yscale, bottom = 16.0f * p.yscale;
    const float c = p.cosine, s = p.sine;
    const float x0 = p.x + c * left + s * top, y0 = p.y - s * left + c * top;
    const float x1 = p.x + c * right + s * top, y1 = p.y - s * right + c * top;
    const float x2 = p.x + c * right + s * bottom, y2 = p.y - s * right + c * bottom;
    const float x3 = p.x + c * left + s * bottom, y3 = p.y - s * left + c * bottom;
    constexpr float u0 = 64.0f / kPageSize, u1 = 96.0f / kPageSize, v0 = 32.0f / kPageSize, v1 = 64.0f / kPageSize;
    constexpr uint32_t colour = 0xFFFFFFFFu;
    v[0] = {x0, y0, 0.0f, colour, u0, v0};
    v[1] = {x1, y1, 0.0f, colour, u1, v0};
    v[2] = {x2, y2, 0.0f, colour, u1, v1};
    v[3] = {x2, y2, 0.0f, colour, u1, v1};
    v[4] = {x3, y3, 0.0f, colour, u0, v1};
    v[5] = {x0, y0, 0.0f, colour, u0, v0};
}

// Times one frame of `draw` over every placement; adds the quads written.
template <typename Draw>
double TimeFrame(const std::vector<SPlacement>& placements, Draw draw, int64_t* quads)
{
    const auto start = std::chrono::steady_clock::now();
    int32_t inBatch = 0;
    for (const SPlacement& p : placements) {
        draw(p);
        if (++inBatch == kQuadsPerBatch) {
            *quads += Batch_GetState().count / 6;
            Batch_Reset();
            inBatch = 0;
        }
    }
    *quads += Batch_GetState().count / 6;
    Batch_Reset();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

// best_frame[us]: the quickest frame, which a loaded machine disturbs far
// less than the mean.
void Report(benchmark::State& state, int64_t quads, double seconds, double best)
{
    const double frames = double(state.iterations());
    state.counters["draws[draws]"] = double(quads) / frames;
    state.counters["per_sprite[us]"] = seconds * 1e6 / frames / kSprites;
    state.counters["best_frame[us]"] = best * 1e6;
}

void SpriteDrawOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Graphics_SetViewBounds(0.0f, 0.0f, kViewWidth, kViewHeight, 0.0f);
    const int32_t page = Texture_CreateEmpty(int32_t(kPageSize), int32_t(kPageSize), false, 0, 0);
    ZQTPageEntry entry = {64, 32, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(page)};
    ZQTPageEntry* entries[1] = {&entry};
    CSprite sprite;
    sprite.name = "sprBench";
    sprite.frameCount = 1;
    sprite.width = 32;
    sprite.height = 32;
    sprite.xorigin = 16;
    sprite.yorigin = 16;
    sprite.cullRadius = 23;
    sprite.pageEntries = entries;
    const std::vector<SPlacement> placements = Placements();
    int64_t quads = 0;
    double total = 0.0;
    double best = 1e30;
    for (auto _ : state) {
        const double spent = TimeFrame(
            placements,
            [&sprite](const SPlacement& p) {
                SpriteDraw(&sprite, 0, 0xFFFFFF, p.x, p.y, p.xscale, p.yscale, p.angle, 1.0f);
            },
            &quads);
        total += spent;
        best = std::min(best, spent);
        state.SetIterationTime(spent);
    }
    sprite.pageEntries = nullptr;
    Texture_Free(page);
    if (quads != int64_t(kSprites) * state.iterations()) state.SkipWithError("some sprites were not drawn");
    Report(state, quads, total, best);
}

void SpriteDrawPeer(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const int32_t page = Texture_CreateEmpty(int32_t(kPageSize), int32_t(kPageSize), false, 0, 0);
    GLTexture* texture = Texture_GetGLTexture(page);
    const std::vector<SPlacement> placements = Placements();
    int64_t quads = 0;
    double total = 0.0;
    double best = 1e30;
    for (auto _ : state) {
        const double spent =
            TimeFrame(placements, [texture](const SPlacement& p) { PeerQuad(texture, p); }, &quads);
        total += spent;
        best = std::min(best, spent);
        state.SetIterationTime(spent);
    }
    Texture_Free(page);
    Report(state, quads, total, best);
}

}  // namespace

BENCH_GOAL_RATIO("sprite_draw_cpu", 1.5);
BENCH_GOAL_RATIO_AT_LEAST("sprite_draw_cpu_draws", 1);
BENCH_GOAL_BOUND("sprite_draw_cpu_per_sprite", 0.2, "us");
BENCH_GOAL_RATIO("sprite_draw_cpu_best_frame", 1.5);
BENCHMARK(SpriteDrawOurs)->Name("sprite_draw_cpu/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteDrawPeer)->Name("sprite_draw_cpu/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
