// object_event_lists: one full build of the per-event object lists and the
// collision pair list (collision tree off, so the pairs are built too) for
// 500 objects in a 3-level hierarchy: 25 roots, 100 children, 375
// grandchildren, each with a few handlers of the common kinds and two
// collision handlers against random objects. Milliseconds per build.
//
// The peer is the straightforward rebuild: for every listed type and
// subtype, every object's inherited look-up (CObject::GetEventInherited,
// a walk up the parent chain through the object table) appended to
// std::vector lists, then every ordered object pair's inherited collision
// look-up with a linear search of the pairs found so far. Both keep their
// arrays' capacity across builds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Room/CollisionTree.h"

namespace {

constexpr int32_t kRoots = 25;
constexpr int32_t kChildren = 100;
constexpr int32_t kObjects = 500;

// The types the build lists, with the highest subtype of each.
constexpr std::pair<int32_t, int32_t> kListed[] = {
    {EVENT_CREATE, 0}, {EVENT_DESTROY, 0}, {EVENT_ALARM, 12},        {EVENT_STEP, 16},  {EVENT_KEYBOARD, 255},
    {EVENT_MOUSE, 128}, {EVENT_OTHER, 128}, {EVENT_DRAW, 77},        {EVENT_KEY_PRESS, 255}, {EVENT_KEY_RELEASE, 255},
    {13, 128},          {EVENT_PRE_CREATE, 0},
};

void Handle(CObject* object, int32_t type, int32_t subtype)
{
    CEvent* event = object->MakeEvent(type, subtype);
    if (event != nullptr && event->code == nullptr) event->code = new CCode(-1, 0);
}

// The object table, made once for the whole run.
void BuildGame()
{
    static bool built = false;
    if (built) return;
    built = true;
    CollisionTreeEnabled = false;
    Object_Init();
    std::mt19937 rng(500);
    const std::pair<int32_t, int32_t> common[] = {
        {EVENT_CREATE, 0}, {EVENT_STEP, 0}, {EVENT_STEP, 1}, {EVENT_DRAW, 0}, {EVENT_DRAW, 64},
        {EVENT_ALARM, 0},  {EVENT_OTHER, 10}, {EVENT_KEY_PRESS, 32}, {EVENT_DESTROY, 0}, {EVENT_MOUSE, 4},
    };
    for (int32_t i = 0; i < kObjects; ++i) {
        CObject* object = Object_Get(Object_Add());
        const int32_t parent = i < kRoots + kChildren ? int32_t(rng() % kRoots) : kRoots + int32_t(rng() % kChildren);
        if (i >= kRoots) object->SetParent(parent);
        for (int h = 0; h < 4; ++h) {
            const auto& [type, subtype] = common[rng() % std::size(common)];
            Handle(object, type, subtype);
        }
        for (int h = 0; h < 2; ++h) Handle(object, EVENT_COLLISION, int32_t(rng() % kObjects));
    }
}

void ObjectEventListsOurs(benchmark::State& state)
{
    BuildGame();
    for (auto _ : state) {
        Object_BuildEventLists();
        int32_t count = 0;
        benchmark::DoNotOptimize(Object_GetCollisionPairs(&count));
        benchmark::DoNotOptimize(count);
    }
}

struct SPeerPair {
    int32_t i;
    int32_t j;
    CObject* objectI;
    CObject* objectJ;
    bool active;
};

void ObjectEventListsPeer(benchmark::State& state)
{
    BuildGame();
    std::vector<std::vector<int32_t>> lists(size_t(kObjectEventTypeCount) * kObjectEventSubtypeCount);
    std::vector<SPeerPair> pairs;
    for (auto _ : state) {
        for (const auto& [type, highest] : kListed) {
            for (int32_t s = 0; s <= highest; ++s) {
                std::vector<int32_t>& list = lists[size_t(type) * kObjectEventSubtypeCount + size_t(s)];
                list.clear();
                for (int32_t o = 0; o < Object_Count(); ++o) {
                    CObject* object = Object_Get(o);
                    if (object != nullptr && object->GetEventInherited(type, s) != nullptr) list.push_back(o);
                }
            }
        }
        pairs.clear();
        for (int32_t i = 0; i < Object_Count(); ++i) {
            CObject* object = Object_Get(i);
            if (object == nullptr) continue;
            for (int32_t j = 0; j < Object_Count(); ++j) {
                if (object->GetEventInherited(EVENT_COLLISION, j) == nullptr) continue;
                const auto joined = std::minmax(i, j);
                const bool listed = std::any_of(pairs.begin(), pairs.end(), [&joined](const SPeerPair& p) {
                    return std::minmax(p.i, p.j) == joined;
                });
                if (!listed) pairs.push_back({i, j, object, Object_Get(j), true});
            }
        }
        benchmark::DoNotOptimize(pairs.data());
    }
}

}  // namespace

BENCHMARK(ObjectEventListsOurs)->Name("object_event_lists/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectEventListsPeer)->Name("object_event_lists/peer")->Unit(benchmark::kMillisecond);
