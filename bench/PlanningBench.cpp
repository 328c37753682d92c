// mp_grid_path: one search corner to corner with diagonals on a grid of
// 256 x 256 cells of which 30 % are forbidden (fixed seed; both corners
// free). Ours is the grid table's search with its route written into a
// path; the peer a plain breadth-first search over a std::vector<int32_t>
// of distances, made afresh for every search, with the same neighbours and
// corner rule, that stops at the goal and builds no route. Both must find
// the same number of steps, or the pair fails.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Motion/MotionGrid.h"
#include "Path/Path_Class.h"

namespace {

constexpr int32_t kSide = 256;
constexpr int32_t kCellSize = 8;
constexpr int32_t kForbiddenPercent = 30;

// Column-major cells, 0 free and -1 forbidden.
std::vector<int32_t> Cells()
{
    std::mt19937 random(4164u);
    std::uniform_int_distribution<int32_t> percent(0, 99);
    std::vector<int32_t> cells(size_t(kSide) * kSide);
    for (int32_t& cell : cells) cell = percent(random) < kForbiddenPercent ? -1 : 0;
    cells.front() = cells.back() = 0;
    return cells;
}

// Steps from the first cell to the last, the first counting 1; 0 when the
// last cannot be reached.
int32_t PlainBFS(const std::vector<int32_t>& cells, std::vector<int32_t>* queue)
{
    std::vector<int32_t> dist(cells.size(), 0);
    const int32_t goal = int32_t(cells.size()) - 1;
    size_t head = 0;
    queue->clear();
    queue->push_back(0);
    dist[0] = 1;
    const auto blocked = [&](int32_t x, int32_t y) {
        return x < 0 || y < 0 || x >= kSide || y >= kSide || cells[size_t(x * kSide + y)] == -1;
    };
    while (head < queue->size()) {
        const int32_t c = (*queue)[head++];
        if (c == goal) return dist[size_t(c)];
        const int32_t x = c / kSide, y = c % kSide;
        for (int32_t dx = -1; dx <= 1; ++dx) {
            for (int32_t dy = -1; dy <= 1; ++dy) {
                if ((dx == 0 && dy == 0) || blocked(x + dx, y + dy)) continue;
                if (dx != 0 && dy != 0 && (blocked(x + dx, y) || blocked(x, y + dy))) continue;
                const size_t n = size_t((x + dx) * kSide + y + dy);
                if (dist[n] != 0) continue;
                dist[n] = dist[size_t(c)] + 1;
                queue->push_back(int32_t(n));
            }
        }
    }
    return 0;
}

constexpr int32_t kFar = kSide * kCellSize - 1;

void BM_GridPathOurs(benchmark::State& state)
{
    CBenchWorld world;
    const std::vector<int32_t> cells = Cells();
    const int32_t id = MPGrid_Create(0, 0, kSide, kSide, kCellSize, kCellSize);
    CGrid* grid = MPGrid_Get(id);
    std::copy(cells.begin(), cells.end(), grid->cells);
    CPath path;
    std::vector<int32_t> queue;
    const int32_t steps = PlainBFS(cells, &queue);
    if (!MPGrid_Path(id, &path, 0, 0, kFar, kFar, true) || path.GetPointCount() != steps) {
        const std::string message = "route of " + std::to_string(path.GetPointCount()) + " points, the peer finds " +
                                    std::to_string(steps) + " steps";
        state.SkipWithError(message.c_str());
        MPGrid_FreeAll();
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(MPGrid_Path(id, &path, 0, 0, kFar, kFar, true));
    state.counters["steps"] = steps;
    MPGrid_FreeAll();
}

void BM_GridPathPeer(benchmark::State& state)
{
    const std::vector<int32_t> cells = Cells();
    std::vector<int32_t> queue;
    queue.reserve(cells.size());
    const int32_t steps = PlainBFS(cells, &queue);
    if (steps == 0) {
        state.SkipWithError("no route corner to corner");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(PlainBFS(cells, &queue));
    state.counters["steps"] = steps;
}

}  // namespace

BENCH_GOAL_RATIO("mp_grid_path", 1.5);
BENCHMARK(BM_GridPathOurs)->Name("mp_grid_path/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPathPeer)->Name("mp_grid_path/peer")->Unit(benchmark::kMillisecond);
