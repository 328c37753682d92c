// gc_full_collection: one full collection over 100,000 reachable script
// objects in a tree rooted at GlobalObject, as the frame step runs every
// frame (nothing is freed, so every iteration sees the same heap); time per
// collection in milliseconds. The peer is a plain depth-first traversal of
// the same tree through the same property maps, with no marks, epochs or
// sweep: the ratio is what the collector's bookkeeping costs over merely
// visiting every object.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/GarbageCollector.h"
#include "Variable/Variable.h"

namespace {

constexpr int32_t kObjects = 100000;
constexpr int32_t kBranching = 4;
const char* const kChildNames[kBranching] = {"c0", "c1", "c2", "c3"};

// Breadth-first: object i holds objects kBranching * i + 1 onwards, so the
// tree is complete and about 9 levels deep. Each object also carries a
// number and a string, as game objects do. The root becomes GlobalObject;
// the benchmark's world frees the tree.
ZQObjectBase* BuildTree()
{
    GC_Enabled = true;
    std::vector<ZQObjectBase*> objects(kObjects);
    for (ZQObjectBase*& o : objects) {
        o = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
        o->AddRealProperty("x", 1.5, VALUE_FLAG_ENUMERABLE);
        o->AddStringProperty("name", "node", VALUE_FLAG_ENUMERABLE);
    }
    for (int32_t i = 0; i < kObjects; ++i) {
        for (int32_t c = 0; c < kBranching; ++c) {
            const int32_t child = kBranching * i + 1 + c;
            if (child < kObjects) objects[i]->AddObjectProperty(kChildNames[c], objects[child], 0);
        }
    }
    GlobalObject = objects[0];
    return objects[0];
}

void GCFullCollectionOurs(benchmark::State& state)
{
    CBenchWorld world;
    BuildTree();
    for (auto _ : state) GC_Collect(nullptr);
    if (GC_MarkCount != kObjects || GlobalObjectTable.count != kObjects) state.SkipWithError("tree not intact");
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void GCFullCollectionPeer(benchmark::State& state)
{
    CBenchWorld world;
    ZQObjectBase* root = BuildTree();
    std::vector<ZQObjectBase*> stack;
    stack.reserve(kObjects);
    for (auto _ : state) {
        int32_t visited = 0;
        stack.push_back(root);
        while (!stack.empty()) {
            ZQObjectBase* o = stack.back();
            stack.pop_back();
            ++visited;
            o->properties->ForEach([&stack](int32_t, ScriptValue* cell) {
                if (cell->Kind() == KIND_OBJECT && cell->obj != nullptr) stack.push_back(cell->obj);
            });
        }
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

}  // namespace

// Goal: the bookkeeping at most a quarter over the plain traversal.
BENCH_GOAL_RATIO("gc_full_collection", 1.25);
BENCHMARK(GCFullCollectionOurs)->Name("gc_full_collection/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(GCFullCollectionPeer)->Name("gc_full_collection/peer")->Unit(benchmark::kMillisecond);
