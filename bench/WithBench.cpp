// with_all: a with-statement over all instances as compiled code runs it
// (VM_WithBegin, then VM_WithNext after each pass, VM_WithEnd), over a
// running room of 10,000 instances of 10 objects at random whole depths in
// [-1000, 1000) (fixed seed); the block reads each instance's x.
// Microseconds per round.
//
// The peer is the plain loop over the room's active list that the with
// stands for, skipping instances that are destroyed or deactivated, with
// the same block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "Base/Instance.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/VM_With.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

namespace {

constexpr int32_t kInstances = 10000;
constexpr int32_t kObjects = 10;
constexpr int32_t kDepthRange = 1000;

void FillRoom(CRoom& room)
{
    Object_Init();
    for (int32_t i = 0; i < kObjects; ++i) Object_Add();
    std::mt19937 random(144u);
    std::uniform_int_distribution<int32_t> depth(-kDepthRange, kDepthRange - 1);
    std::uniform_real_distribution<float> position(0.0f, 4096.0f);
    for (int32_t i = 0; i < kInstances; ++i) {
        const float x = position(random), y = position(random);
        room.CreateInstanceAtDepth(depth(random), i % kObjects, x, y);
    }
    Run_CurrentRoom = &room;
}

void WithAllOurs(benchmark::State& state)
{
    CBenchWorld world;
    CRoom room;
    FillRoom(room);
    CInstance* self = room.activeInstances.first;
    CInstance* other = nullptr;
    for (auto _ : state) {
        float sum = 0.0f;
        SWithIterator it;
        if (VM_WithBegin(&it, &self, &other, kInstanceTargetAll) > 0) {
            do sum += self->x;
            while (VM_WithNext(&it, &self));
        }
        VM_WithEnd(&it, &self, &other);
        benchmark::DoNotOptimize(sum);
    }
    Run_CurrentRoom = nullptr;
}

void WithAllPeer(benchmark::State& state)
{
    CBenchWorld world;
    CRoom room;
    FillRoom(room);
    for (auto _ : state) {
        float sum = 0.0f;
        for (CInstance* i = room.activeInstances.first; i != nullptr; i = i->listNext)
            if (!i->marked && !i->deactivated) sum += i->x;
        benchmark::DoNotOptimize(sum);
    }
    Run_CurrentRoom = nullptr;
}

}  // namespace

// Goal: ratio at most 2.
BENCH_GOAL_RATIO("with_all", 2);
BENCHMARK(WithAllOurs)->Name("with_all/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(WithAllPeer)->Name("with_all/peer")->Unit(benchmark::kMicrosecond);
