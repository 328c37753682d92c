// instances_create_destroy: 10,000 instances of 10 objects created in the
// running room at random whole depths in [-1000, 1000) (fixed seed), then
// all destroyed in one stage: marked, and removed by one
// RemoveMarkedInstances, which with the collision tree on drops the tree
// and rebuilds it once. Milliseconds per round.
//
// The peer inserts the same depths, with the same payload per entry, into
// a std::multimap (whose equal keys also keep their insertion order) and
// clears it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "Base/Instance.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Object/Object_Class.h"
#include "Room/CollisionTree.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

namespace {

constexpr int32_t kInstances = 10000;
constexpr int32_t kObjects = 10;
constexpr int32_t kDepthRange = 1000;

struct SPlacement {
    int32_t depth;
    int32_t object;
    float x;
    float y;
};

const std::vector<SPlacement>& Placements()
{
    static std::vector<SPlacement> placements;
    if (!placements.empty()) return placements;
    std::mt19937 random(102u);
    std::uniform_int_distribution<int32_t> depth(-kDepthRange, kDepthRange - 1);
    std::uniform_real_distribution<float> position(0.0f, 4096.0f);
    for (int32_t i = 0; i < kInstances; ++i)
        placements.push_back({depth(random), i % kObjects, position(random), position(random)});
    return placements;
}

// The objects; their instances are kept in the collision tree.
void BuildObjects()
{
    CollisionTreeEnabled = true;
    Object_Init();
    for (int32_t i = 0; i < kObjects; ++i) Object_Get(Object_Add())->flags |= kObjectFlagCollisionTree;
}

void InstancesCreateDestroyOurs(benchmark::State& state)
{
    CBenchWorld world;
    BuildObjects();
    const std::vector<SPlacement>& placements = Placements();
    CRoom room;
    Run_CurrentRoom = &room;
    for (auto _ : state) {
        for (const SPlacement& p : placements) room.CreateInstanceAtDepth(p.depth, p.object, p.x, p.y);
        for (CInstance* i = room.activeInstances.first; i != nullptr; i = i->listNext) i->marked = true;
        Room_DestroyedThisStage = room.activeInstances.count;
        room.RemoveMarkedInstances();
        benchmark::DoNotOptimize(room.activeInstances.first);
    }
    Run_CurrentRoom = nullptr;
}

void InstancesCreateDestroyPeer(benchmark::State& state)
{
    const std::vector<SPlacement>& placements = Placements();
    std::multimap<float, SPlacement> list;
    for (auto _ : state) {
        for (const SPlacement& p : placements) list.emplace(float(p.depth), p);
        benchmark::DoNotOptimize(list.begin());
        list.clear();
    }
}

}  // namespace

// Goal: ratio at most 3, and under 20 ms a round.
BENCH_GOAL_RATIO("instances_create_destroy", 3);
BENCHMARK(InstancesCreateDestroyOurs)->Name("instances_create_destroy/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(InstancesCreateDestroyPeer)->Name("instances_create_destroy/peer")->Unit(benchmark::kMillisecond);
