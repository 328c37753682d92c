// Vertex buffers and vector sprites into the vertex batch.
//
// vertex_submit: a finished vertex buffer of 100,000 vertices of a 24-byte
// format (position 3D, colour, texcoord) submitted as a triangle list, a
// frame: the CPU microseconds of vertex_submit up to the batch's draws
// (the cut into reservations of 16,383 vertices and their copies; the
// OpenGL context is let go while it runs, so the flushes between
// reservations draw nothing). The counter "reservations" gives the batch
// reservations one submit made (7). The peer is memcpy of the same bytes
// in the same pieces into one block of the batch's size. Goal: ratio at
// most 1.5.
//
// vector_sprite_draw: one frame of a vector sprite whose shape is a grid
// mesh of 10,000 fill triangles with a fringe along its 300 boundary
// edges, drawn with anti-aliasing: the CPU microseconds to fill the batch
// (context let go as above). The peer is a plain loop that transforms the
// same vertices and fringe points and writes the same 16-byte vertices
// into a block. Goal: ratio at most 1.5.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics_API/Buffer_Vertex.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/VertexFormat.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Vector.h"
#include "Support/DataImage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kSubmitVertices = 100000;
constexpr int32_t kSubmitStride = 24;
constexpr int32_t kGridColumns = 100;
constexpr int32_t kGridRows = 50;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// While it lives, no OpenGL context is current: the batch's flushes empty
// it without drawing, so what is timed is the CPU work before the draws.
class CWithoutDrawing {
public:
    CWithoutDrawing() : m_window(SDL_GL_GetCurrentWindow()), m_context(SDL_GL_GetCurrentContext())
    {
        SDL_GL_MakeCurrent(m_window, nullptr);
    }
    ~CWithoutDrawing() { SDL_GL_MakeCurrent(m_window, m_context); }
    CWithoutDrawing(const CWithoutDrawing&) = delete;
    CWithoutDrawing& operator=(const CWithoutDrawing&) = delete;

private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
};

// ============================================================ vertex_submit

std::vector<uint8_t> SubmitBytes()
{
    std::vector<uint8_t> bytes(size_t(kSubmitVertices) * kSubmitStride);
    for (int32_t i = 0; i < kSubmitVertices; ++i) {
        const float position[3] = {float(i % 640), float(i / 640), 0.0f};
        const uint32_t colour = 0xFF000000u | uint32_t(i);
        const float uv[2] = {float(i % 7) / 7.0f, 0.5f};
        uint8_t* out = bytes.data() + size_t(i) * kSubmitStride;
        std::memcpy(out, position, 12);
        std::memcpy(out + 12, &colour, 4);
        std::memcpy(out + 16, uv, 8);
    }
    return bytes;
}

void SubmitOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    VertexFormat_Begin();
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION);
    VertexFormat_AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD);
    const int32_t format = VertexFormat_End();
    const std::vector<uint8_t> bytes = SubmitBytes();
    VertexBuffer* buffer = VertexBuffer_Get(
        VertexBuffer_CreateFromBytes(bytes.data(), uint32_t(bytes.size()), 0, format, kSubmitStride));
    int32_t reservations = 0;
    {
        const CWithoutDrawing quiet;
        for (auto _ : state) {
            Batch_ClearDrawCount();
            const auto start = Clock::now();
            VertexBuffer_Submit(buffer, BATCH_KIND_TRIANGLELIST, nullptr);
            state.SetIterationTime(Seconds(start));
            Batch_Flush();
            reservations = Batch_GetDrawCount();
        }
    }
    state.counters["reservations"] = reservations;
    VertexBuffer_Reset();
    VertexFormat_Reset();
}

void SubmitPeer(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = SubmitBytes();
    std::vector<uint8_t> block(static_cast<size_t>(Batch_GetMaxBytes()));
    const int32_t chunk = Batch_GetMaxVertices() - Batch_GetMaxVertices() % 3;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int32_t first = 0; first < kSubmitVertices; first += chunk) {
            const int32_t n = std::min(chunk, kSubmitVertices - first);
            std::memcpy(block.data(), bytes.data() + size_t(first) * kSubmitStride, size_t(n) * kSubmitStride);
            benchmark::DoNotOptimize(block.data());
        }
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(start));
    }
}

// ============================================================ vector_sprite_draw

// The little-endian words of a vector sprite record, as its loader reads
// them.
class CRecordWords {
public:
    void U32(uint32_t v) { Put(&v); }
    void F32(float v) { Put(&v); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    void Put(const void* word)
    {
        const auto* b = static_cast<const uint8_t*>(word);
        m_bytes.insert(m_bytes.end(), b, b + 4);
    }
    std::vector<uint8_t> m_bytes;
};

// The grid: (columns + 1) x (rows + 1) vertices 20 twips apart, two
// triangles a cell, a fringe edge along each boundary segment and an
// outward offset at every vertex (zero inside).
struct SGrid {
    std::vector<float> points, offsets;
    std::vector<uint32_t> triangles, edges;
};

SGrid MakeGrid()
{
    SGrid g;
    const int32_t across = kGridColumns + 1;
    auto at = [&](int32_t x, int32_t y) { return uint32_t(y * across + x); };
    for (int32_t y = 0; y <= kGridRows; ++y)
        for (int32_t x = 0; x <= kGridColumns; ++x) {
            g.points.insert(g.points.end(), {float(x) * 20.0f, float(y) * 20.0f});
            g.offsets.insert(g.offsets.end(), {x == 0 ? -1.0f : x == kGridColumns ? 1.0f : 0.0f,
                                               y == 0 ? -1.0f : y == kGridRows ? 1.0f : 0.0f});
        }
    for (int32_t y = 0; y < kGridRows; ++y)
        for (int32_t x = 0; x < kGridColumns; ++x)
            g.triangles.insert(g.triangles.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1),
                                                   at(x, y + 1)});
    for (int32_t x = 0; x < kGridColumns; ++x)
        g.edges.insert(g.edges.end(), {at(x, 0), at(x + 1, 0), at(x + 1, kGridRows), at(x, kGridRows)});
    for (int32_t y = 0; y < kGridRows; ++y)
        g.edges.insert(g.edges.end(), {at(kGridColumns, y), at(kGridColumns, y + 1), at(0, y + 1), at(0, y)});
    return g;
}

// A version-6 record of one shape (the grid, one solid fill) and one frame
// placing it.
std::vector<uint8_t> GridRecord(const SGrid& g)
{
    CRecordWords r;
    r.U32(0x80000000u);
    r.U32(6);
    r.U32(1);
    for (uint32_t word : {1u, 1u, 0u, 0u, 0u, 0u, 1u, 1u, 0u, 1u, 1u, 0xFF2080C0u}) r.U32(word);
    const uint32_t vertices = uint32_t(g.points.size() / 2);
    for (uint32_t word : {0u, 0u, 0xFFFFFFFFu, vertices, 0u, uint32_t(g.triangles.size() / 3), 0u, 0u,
                          uint32_t(g.edges.size() / 2), vertices, 0u, 0u})
        r.U32(word);
    for (float p : g.points) r.F32(p);
    for (uint32_t i : g.triangles) r.U32(i);
    for (uint32_t i : g.edges) r.U32(i);
    for (float o : g.offsets) r.F32(o);
    for (uint32_t word : {0u, 1u, 0u, 2000u, 0u, 1000u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 0u}) r.U32(word);
    for (uint32_t word : {1u, 0u, 1u, 0u, 256u, 256u, 256u, 256u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) r.U32(word);
    for (float m : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) r.F32(m);
    return r.Bytes();
}

void VectorOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    if (!gl.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::vector<uint8_t> record = GridRecord(MakeGrid());
    CDataImage image(record.data(), uint32_t(record.size()));
    CSprite sprite;
    sprite.kind = kSpriteKindVector;
    if (!sprite.LoadVectorData(image, 0, 0, 0)) {
        state.SkipWithError("the grid record did not load");
        return;
    }
    Vector_SetAntiAlias(true);
    int32_t vertices = 0;
    {
        const CWithoutDrawing quiet;
        for (auto _ : state) {
            Batch_ClearDrawCount();
            const auto start = Clock::now();
            sprite.DrawVector(0, 0xFFFFFF, 0.0f, 0.0f, 12.0f, 8.0f, 1.5f, 1.5f, 10.0f, 1.0f);
            state.SetIterationTime(Seconds(start));
            vertices = Batch_GetState().count;
            Batch_Flush();
        }
    }
    state.counters["triangles"] = double(10000 + 600);
    benchmark::DoNotOptimize(vertices);
    Vector_Reset();
}

// The same work as a plain loop: transform every vertex and fringe point
// by the same 2 x 3 matrix, then write three 16-byte vertices a triangle
// and six a fringe edge.
void VectorPeer(benchmark::State& state)
{
    const SGrid g = MakeGrid();
    const size_t count = g.points.size() / 2;
    std::vector<float> points(2 * count), fringe(2 * count);
    std::vector<uint8_t> out(16 * (g.triangles.size() + 3 * g.edges.size()));
    const float t[6] = {0.0739f, 0.013f, -0.013f, 0.0739f, 12.0f, 8.0f};
    const float z = 0.0f, s = 0.5f;
    const uint32_t main = 0xFEBF7F1Fu, edge = 0x00BF7F1Fu;
    auto put = [&](uint8_t* at, const float* p, uint32_t i, uint32_t colour) {
        std::memcpy(at, p + 2 * i, 8);
        std::memcpy(at + 8, &z, 4);
        std::memcpy(at + 12, &colour, 4);
        return at + 16;
    };
    for (auto _ : state) {
        const auto start = Clock::now();
        for (size_t i = 0; i < count; ++i) {
            const float x = g.points[2 * i], y = g.points[2 * i + 1];
            points[2 * i] = t[0] * x + t[2] * y + t[4];
            points[2 * i + 1] = t[1] * x + t[3] * y + t[5];
            const float dx = s * g.offsets[2 * i], dy = s * g.offsets[2 * i + 1];
            fringe[2 * i] = points[2 * i] + t[0] * dx + t[2] * dy;
            fringe[2 * i + 1] = points[2 * i + 1] + t[1] * dx + t[3] * dy;
        }
        uint8_t* at = out.data();
        for (size_t e = 0; e < g.edges.size(); e += 2) {
            const uint32_t a = g.edges[e], b = g.edges[e + 1];
            at = put(at, points.data(), a, main);
            at = put(at, points.data(), b, main);
            at = put(at, fringe.data(), a, edge);
            at = put(at, fringe.data(), a, edge);
            at = put(at, points.data(), b, main);
            at = put(at, fringe.data(), b, edge);
        }
        for (uint32_t i : g.triangles) at = put(at, points.data(), i, main);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(start));
    }
    state.counters["triangles"] = double(10000 + 600);
}

}  // namespace

BENCH_GOAL_RATIO("vertex_submit", 1.5);
BENCHMARK(SubmitOurs)->Name("vertex_submit/ours")->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SubmitPeer)->Name("vertex_submit/peer")->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("vector_sprite_draw", 1.5);
BENCHMARK(VectorOurs)->Name("vector_sprite_draw/ours")->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(VectorPeer)->Name("vector_sprite_draw/peer")->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
