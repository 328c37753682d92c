// memory_small_alloc: mixed allocate/free pairs of 8 to 256 bytes through
// the memory manager against the C library's malloc/free on the same trace.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kPairs = 1000000;
constexpr int kLive = 1024;

// Each step frees the block in a random slot and allocates a new one of a
// random size in its place, so allocations and frees interleave as in a
// running game rather than in bulk.
struct STrace {
    std::vector<uint32_t> slot;
    std::vector<uint32_t> size;
    STrace() : slot(kPairs), size(kPairs)
    {
        std::mt19937 rng(7);
        for (int i = 0; i < kPairs; ++i) {
            slot[i] = rng() % kLive;
            size[i] = 8 + rng() % 249;
        }
    }
};

const STrace& Trace()
{
    static STrace trace;
    return trace;
}

template <typename AllocF, typename FreeF>
void RunTrace(benchmark::State& state, AllocF allocate, FreeF release)
{
    const STrace& trace = Trace();
    std::vector<void*> live(kLive, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            void*& p = live[trace.slot[i]];
            release(p);
            p = allocate(trace.size[i]);
            static_cast<char*>(p)[0] = 1;
        }
        for (void*& p : live) {
            release(p);
            p = nullptr;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

// Measures the pools themselves, in any build; the previous setting is
// restored for the benchmarks that run as the program does.
void BM_MemorySmallAllocOurs(benchmark::State& state)
{
    CBenchWorld world;
    const bool saved = MemoryManager_SetPoolsEnabled(true);
    RunTrace(
        state, [](size_t n) { return MemoryManager_Alloc(n, __FILE__, __LINE__, false); },
        [](void* p) { MemoryManager_Free(p); });
    MemoryManager_SetPoolsEnabled(saved);
}

void BM_MemorySmallAllocPeer(benchmark::State& state)
{
    RunTrace(
        state, [](size_t n) { return malloc(n); }, [](void* p) { free(p); });
}

}  // namespace

// Goal: no slower than the C library.
BENCH_GOAL_RATIO("memory_small_alloc", 1.0);
BENCHMARK(BM_MemorySmallAllocOurs)->Name("memory_small_alloc/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemorySmallAllocPeer)->Name("memory_small_alloc/peer")->Unit(benchmark::kMillisecond);
