// gc_modes: a heap of 100,000 long-lived script objects (a tree under
// GlobalObject) and a frame that makes 5,000 short-lived ones (a chain the
// global object holds until the next frame replaces it, and ten stored into
// long-lived objects until the next frame's replace them), over 200 frames. Only the
// collector's time is measured; the mutation is not. Each call is timed in
// the main thread's CPU time, on both sides: a wall-clock longest round on
// a shared machine is mostly the thread being taken off the processor, and
// the disposer thread's share is left out of ours and the peer's alike.
//
// gc_modes_generational: milliseconds per frame of the generational step
// against a full collection every frame (the peer). Goal: ratio <= 0.25.
// Both sides must also have freed at least half the garbage the frames made
// (every frame's chain and young objects but the last frame's), counted
// from the table of live objects: a step that frees nothing is not fast,
// it fails. The counter "freed" gives the objects freed.
// gc_modes_incremental: the longest incremental round of the 200 frames
// against the mean full collection (the peer). Goal: ratio <= 0.25.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/GC_Incremental.h"
#include "Code/GarbageCollector.h"
#include "Variable/Variable.h"

namespace {

constexpr int32_t kLongLived = 100000;
constexpr int32_t kShortLived = 5000;
constexpr int32_t kFrames = 200;
constexpr int32_t kBranching = 4;
constexpr int32_t kStoredIntoOld = 10;
constexpr int32_t kMadePerFrame = kShortLived + kStoredIntoOld;
// What the frames leave as garbage: all they made but the last frame's.
constexpr int64_t kGarbage = int64_t(kFrames - 1) * kMadePerFrame;
const char* const kChildNames[kBranching] = {"c0", "c1", "c2", "c3"};

std::vector<ZQObjectBase*> BuildTree()
{
    GC_Enabled = true;
    std::vector<ZQObjectBase*> objects(kLongLived);
    for (ZQObjectBase*& o : objects) {
        o = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
        o->AddRealProperty("x", 1.5, VALUE_FLAG_ENUMERABLE);
    }
    for (int32_t i = 0; i < kLongLived; ++i) {
        for (int32_t c = 0; c < kBranching; ++c) {
            const int32_t child = kBranching * i + 1 + c;
            if (child < kLongLived) objects[i]->AddObjectProperty(kChildNames[c], objects[child], 0);
        }
    }
    GlobalObject = objects[0];
    return objects;
}

// One frame of the game: a new chain replaces the last one, and ten more
// objects go into the same ten long-lived objects, replacing the last
// frame's.
void Mutate(const std::vector<ZQObjectBase*>& old)
{
    ZQObjectBase* head = nullptr;
    for (int32_t i = 0; i < kShortLived; ++i) {
        ZQObjectBase* o = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
        o->AddRealProperty("i", i, 0);
        if (head != nullptr) o->AddObjectProperty("next", head, 0);
        head = o;
        if (i % (kShortLived / kStoredIntoOld) == 0) {
            ZQObjectBase* young = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
            old[size_t(i * 7919 % kLongLived)]->AddObjectProperty("young", young, 0);
        }
    }
    GlobalObject->AddObjectProperty("recent", head, 0);
}

// The calling thread's CPU time in seconds.
double ThreadSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs the frames, timing `collect` after each; answers every time and
// sets *freed to the objects freed over the frames.
template <typename TCollect>
std::vector<double> PlayFrames(TCollect collect, int64_t* freed)
{
    std::vector<ZQObjectBase*> old = BuildTree();
    GC_Collect(nullptr);
    GC_MergeDisposer();
    const int64_t before = GlobalObjectTable.count;
    std::vector<double> times;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        Mutate(old);
        const double start = ThreadSeconds();
        collect();
        times.push_back(ThreadSeconds() - start);
    }
    GC_MergeDisposer();
    *freed = before + int64_t(kFrames) * kMadePerFrame - GlobalObjectTable.count;
    return times;
}

double Mean(const std::vector<double>& times)
{
    double sum = 0;
    for (double t : times) sum += t;
    return times.empty() ? 0 : sum / double(times.size());
}

void Run(benchmark::State& state, EGCMode mode, bool longest)
{
    for (auto _ : state) {
        CBenchWorld world;
        GC_SetMode(mode);
        int64_t freed = 0;
        const std::vector<double> times = PlayFrames([] { GC_FrameStep(); }, &freed);
        state.SetIterationTime(longest ? *std::max_element(times.begin(), times.end()) : Mean(times));
        state.counters["freed"] = double(freed);
        if (GlobalObjectTable.count < kLongLived) state.SkipWithError("the long-lived tree was collected");
        else if (freed < kGarbage / 2)
            state.SkipWithError(("the collections freed " + std::to_string(freed) + " of " +
                                 std::to_string(kGarbage) + " garbage objects").c_str());
        GC_SetMode(kGCModeFull);
        GC_Reset();
    }
}

void GenerationalOurs(benchmark::State& state) { Run(state, kGCModeGenerational, false); }
void FullPeer(benchmark::State& state) { Run(state, kGCModeFull, false); }
void IncrementalOurs(benchmark::State& state) { Run(state, kGCModeIncremental, true); }

}  // namespace

BENCH_GOAL_RATIO("gc_modes_generational", 0.25);
BENCHMARK(GenerationalOurs)->Name("gc_modes_generational/ours")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(FullPeer)->Name("gc_modes_generational/peer")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCH_GOAL_RATIO("gc_modes_incremental", 0.25);
BENCHMARK(IncrementalOurs)->Name("gc_modes_incremental/ours")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(FullPeer)->Name("gc_modes_incremental/peer")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
