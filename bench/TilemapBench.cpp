// tilemap_draw: one batched draw of a 1,000 x 1,000 tilemap of 16 x 16
// tiles, every cell set to a seeded tile with seeded mirror, flip and
// rotate flags, seen through a 640 x 480 view that cuts its cells at both
// edges. The time column is the main thread's CPU microseconds a frame to
// fill the vertex batch (culling, masks, frame table, corner mapping,
// reservations); nothing is drawn. The peer is a plain loop over the same
// visible cells writing the same six vertices each from a table of
// texture corners precomputed for every tile and flag combination, in one
// reservation. Goal: ratio at most 1.3. The reservations a frame are
// printed as a counter.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <vector>

#include "Background/Background_Main.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Layers.h"
#include "Room/Tilemap.h"

namespace {

constexpr int32_t kMapCells = 1000;
constexpr int32_t kTile = 16;
constexpr int32_t kColumns = 16;
constexpr int32_t kTiles = 256;
constexpr int32_t kFrames = 2000;
// The map's origin: the view starts inside a cell on both axes.
constexpr float kOriginX = -4003.0f;
constexpr float kOriginY = -2005.0f;
constexpr int32_t kView[4] = {0, 0, 640, 480};

double ThreadSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A tileset of 256 tiles over a texture of its own, each tile showing
// itself, and the map over it.
struct STilemapScene {
    CBenchWorld world;
    CBenchGL gl;
    std::vector<uint32_t> frameTable;
    int32_t tileset = -1;
    CLayerTilemapElement* map = nullptr;

    STilemapScene()
    {
        if (!gl.Ok()) return;
        for (int32_t i = 0; i < kTiles; ++i) frameTable.push_back(uint32_t(i));
        tileset = Background_Create();
        CBackground* b = Background_Get(tileset);
        if (b == nullptr) return;
        b->CreateFromColour(kColumns * kTile, kTiles / kColumns * kTile, 0x808080, true);
        b->tileWidth = b->tileHeight = kTile;
        b->tileColumns = kColumns;
        b->framesPerTile = 1;
        b->tileCount = kTiles;
        b->tileIds = frameTable.data();
        map = static_cast<CLayerTilemapElement*>(Layer_NewElement(kLayerElementTilemap));
        if (map == nullptr) return;
        map->tileset = tileset;
        map->width = map->height = kMapCells;
        map->cells = Tilemap_AllocCells(kMapCells, kMapCells);
        uint32_t seed = 20261214;
        for (int64_t i = 0; map->cells != nullptr && i < int64_t(kMapCells) * kMapCells; ++i) {
            seed = seed * 1664525u + 1013904223u;
            map->cells[i] = (1 + (seed >> 8) % (kTiles - 1)) | (seed >> 29) << 28;
        }
    }
    ~STilemapScene()
    {
        if (map != nullptr) Layer_FreeElement(map);
        Background_Delete(tileset);
    }
    const char* Failure() const
    {
        if (!gl.Ok()) return "no OpenGL context";
        return map != nullptr && map->cells != nullptr && Tileset_GetTextureParams(Background_Get(tileset)).texture
                   ? nullptr
                   : "the tileset or map could not be made";
    }
};

template <typename Frame>
void TimeFrames(benchmark::State& state, Frame frame)
{
    frame();
    Batch_Reset();
    Tilemap_Reset();
    for (auto _ : state) {
        const double start = ThreadSeconds();
        frame();
        state.SetIterationTime(ThreadSeconds() - start);
        Batch_Reset();
    }
}

void TilemapDrawOurs(benchmark::State& state)
{
    STilemapScene scene;
    if (const char* failure = scene.Failure()) {
        state.SkipWithError(failure);
        return;
    }
    TimeFrames(state, [&scene] { Tilemap_DrawElementAt(kView, scene.map, kOriginX, kOriginY, 0.0f); });
    state.counters["reservations"] = double(Tilemap_DrawStats.reservations) / double(state.iterations());
    state.counters["quads"] = double(Tilemap_DrawStats.quadsReserved - Tilemap_DrawStats.quadsReturned) /
                              double(state.iterations());
}

// Corners top-left, top-right, bottom-left, bottom-right.
struct SCorners {
    float u[4], v[4];
};

void TilemapDrawPeer(benchmark::State& state)
{
    STilemapScene scene;
    if (const char* failure = scene.Failure()) {
        state.SkipWithError(failure);
        return;
    }
    const STilesetTexture t = Tileset_GetTextureParams(Background_Get(scene.tileset));
    std::vector<SCorners> table(size_t(kTiles) * 8);
    for (int32_t tile = 0; tile < kTiles; ++tile)
        for (uint32_t flags = 0; flags < 8; ++flags) {
            const float uL = float(tile % kColumns) * t.strideU + t.uOrigin, uR = uL + t.tileU;
            const float vT = float(tile / kColumns) * t.strideV + t.vOrigin, vB = vT + t.tileV;
            const float a = flags & 1 ? uR : uL, b = flags & 1 ? uL : uR;
            const float c = flags & 2 ? vB : vT, d = flags & 2 ? vT : vB;
            table[size_t(tile) * 8 + flags] = flags & 4 ? SCorners{{a, a, b, b}, {d, c, d, c}}
                                                        : SCorners{{a, b, a, b}, {c, c, d, d}};
        }
    const int32_t firstColumn = int32_t(-kOriginX) / kTile, endColumn = (kView[2] - int32_t(kOriginX) + kTile) / kTile;
    const int32_t firstRow = int32_t(-kOriginY) / kTile, endRow = (kView[3] - int32_t(kOriginY) + kTile) / kTile;
    const uint32_t* cells = scene.map->cells;
    TimeFrames(state, [&] {
        auto* out = reinterpret_cast<SBatchVertex*>(
            Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, t.texture, kBatchTexturedLayout,
                                (endRow - firstRow) * (endColumn - firstColumn) * 6));
        for (int32_t row = firstRow; row < endRow; ++row) {
            const float y0 = float(row * kTile) + kOriginY, y1 = y0 + kTile;
            for (int32_t column = firstColumn; column < endColumn; ++column) {
                const uint32_t word = cells[size_t(row) * kMapCells + size_t(column)];
                const SCorners& k = table[size_t(word & 0xFF) * 8 + (word >> 28 & 7)];
                const float x0 = float(column * kTile) + kOriginX, x1 = x0 + kTile;
                out[0] = {x0, y0, 0.0f, 0xFFFFFFFFu, k.u[0], k.v[0]};
                out[1] = {x1, y0, 0.0f, 0xFFFFFFFFu, k.u[1], k.v[1]};
                out[2] = {x0, y1, 0.0f, 0xFFFFFFFFu, k.u[2], k.v[2]};
                out[3] = out[2];
                out[4] = out[1];
                out[5] = {x1, y1, 0.0f, 0xFFFFFFFFu, k.u[3], k.v[3]};
                out += 6;
            }
        }
    });
}

}  // namespace

BENCH_GOAL_RATIO("tilemap_draw", 1.3);
BENCHMARK(TilemapDrawOurs)->Name("tilemap_draw/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapDrawPeer)->Name("tilemap_draw/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
