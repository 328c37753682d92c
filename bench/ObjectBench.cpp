// The per-event object lists and the collision pair list, built as game
// start builds them. Milliseconds per build.
//
// object_event_lists: one full build for 500 objects in a 3-level
// hierarchy: 25 roots, 100 children, 375 grandchildren, each with a few
// handlers of the common kinds and two collision handlers against random
// objects (collision tree off, so the pairs are built too).
//
// object_event_lists_chain: a data file of 1,500 objects, each the parent
// of the next, object 0 with a collision event on object 1 (the general
// chunk asks for the pair list), loaded and prepared, then the lists
// built. Every object handles a collision with every object after the
// first, so the pair list holds about 1,500 x 1,500 / 2 pairs. The copy of
// the file into the data image is not timed.
//
// The peer is the straightforward rebuild with every inherited look-up
// answered from memory: the objects are visited parents first, and an
// object's answer for (type, subtype) is its own handler or else its
// parent's answer; for collisions, an object handles another when it
// handles it or one of its ancestors, read from the answers of the other's
// parent. A pair {i, j} with j < i is already listed when j handles i.
// Lists are std::vectors, kept across the hierarchy's builds as ours keeps
// its arrays; on the chain both sides load and prepare the same file and
// then build from nothing, as a game start does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionTree.h"
#include "Runner/LoadGame.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"

namespace {

// ------------------------------------------------------------------ peer ---

// The types the build lists, with the highest subtype of each.
constexpr std::pair<int32_t, int32_t> kListed[] = {
    {EVENT_CREATE, 0},  {EVENT_DESTROY, 0}, {EVENT_ALARM, 12}, {EVENT_STEP, 16},        {EVENT_KEYBOARD, 255},
    {EVENT_MOUSE, 128}, {EVENT_OTHER, 128}, {EVENT_DRAW, 77},  {EVENT_KEY_PRESS, 255}, {EVENT_KEY_RELEASE, 255},
    {13, 128},          {EVENT_PRE_CREATE, 0},
};

struct SPeerPair {
    int32_t i;
    int32_t j;
    CObject* objectI;
    CObject* objectJ;
    bool active;
};

class CPeerBuild {
public:
    void Build()
    {
        Order();
        for (const auto& [type, highest] : kListed) BuildType(type, highest);
        BuildPairs();
        benchmark::DoNotOptimize(m_pairs.data());
    }
    size_t PairCount() const { return m_pairs.size(); }

private:
    // Every existing object, parents before their children (the graph has
    // no loops); m_parent[o] is the parent's index, -1 for none.
    void Order()
    {
        const int32_t n = Object_Count();
        m_objects.assign(size_t(n), nullptr);
        m_parent.assign(size_t(n), -1);
        m_depth.assign(size_t(n), -1);
        for (int32_t o = 0; o < n; ++o) m_objects[size_t(o)] = Object_Get(o);
        for (int32_t o = 0; o < n; ++o) {
            const CObject* object = m_objects[size_t(o)];
            const CObject* parent = object != nullptr ? Object_Get(object->parent) : nullptr;
            if (parent != nullptr) m_parent[size_t(o)] = parent->index;
        }
        m_order.clear();
        for (int32_t o = 0; o < n; ++o)
            if (m_objects[size_t(o)] != nullptr) m_order.push_back(o);
        for (int32_t o : m_order) Depth(o);
        std::stable_sort(m_order.begin(), m_order.end(),
                         [this](int32_t a, int32_t b) { return m_depth[size_t(a)] < m_depth[size_t(b)]; });
    }

    int32_t Depth(int32_t o)
    {
        std::vector<int32_t>& path = m_path;
        path.clear();
        for (int32_t at = o; at >= 0 && m_depth[size_t(at)] < 0; at = m_parent[size_t(at)]) path.push_back(at);
        for (auto k = path.rbegin(); k != path.rend(); ++k) {
            const int32_t parent = m_parent[size_t(*k)];
            m_depth[size_t(*k)] = parent >= 0 ? m_depth[size_t(parent)] + 1 : 0;
        }
        return m_depth[size_t(o)];
    }

    void BuildType(int32_t type, int32_t highest)
    {
        const size_t n = m_objects.size();
        const size_t width = size_t(highest) + 1;
        m_answers.assign(n * width, 0);
        for (int32_t o : m_order) {
            uint8_t* row = &m_answers[size_t(o) * width];
            const int32_t parent = m_parent[size_t(o)];
            if (parent >= 0) memcpy(row, &m_answers[size_t(parent) * width], width);
            const CObject* object = m_objects[size_t(o)];
            const int32_t own = std::min(object->events[type].count, int32_t(width));
            for (int32_t s = 0; s < own; ++s) row[s] |= object->HasOwnEvent(type, s);
        }
        m_lists.resize(size_t(kObjectEventTypeCount) * kObjectEventSubtypeCount);
        for (size_t s = 0; s < width; ++s) {
            std::vector<int32_t>& list = m_lists[size_t(type) * kObjectEventSubtypeCount + s];
            list.clear();
            for (size_t o = 0; o < n; ++o)
                if (m_objects[o] != nullptr && m_answers[o * width + s] != 0) list.push_back(int32_t(o));
        }
    }

    // m_handles[i * n + j]: object i handles a collision with j.
    void BuildPairs()
    {
        const size_t n = m_objects.size();
        m_answers.assign(n * n, 0);
        for (int32_t o : m_order) {
            uint8_t* row = &m_answers[size_t(o) * n];
            const int32_t parent = m_parent[size_t(o)];
            if (parent >= 0) memcpy(row, &m_answers[size_t(parent) * n], n);
            const int32_t own = std::min<int32_t>(m_objects[size_t(o)]->events[EVENT_COLLISION].count, int32_t(n));
            for (int32_t s = 0; s < own; ++s) row[s] |= m_objects[size_t(o)]->HasOwnEvent(EVENT_COLLISION, s);
        }
        m_handles.assign(n * n, 0);
        for (size_t i = 0; i < n; ++i) {
            if (m_objects[i] == nullptr) continue;
            const uint8_t* direct = &m_answers[i * n];
            uint8_t* handles = &m_handles[i * n];
            for (size_t j = 0; j < n; ++j)
                if (m_objects[j] == nullptr) handles[j] = direct[j];
            for (int32_t j : m_order) {
                const int32_t parent = m_parent[size_t(j)];
                handles[j] = direct[j] | (parent >= 0 ? handles[parent] : 0);
            }
        }
        m_pairs.clear();
        for (size_t i = 0; i < n; ++i) {
            if (m_objects[i] == nullptr) continue;
            for (size_t j = 0; j < n; ++j) {
                if (m_handles[i * n + j] == 0 || (j < i && m_handles[j * n + i] != 0)) continue;
                m_pairs.push_back({int32_t(i), int32_t(j), m_objects[i], m_objects[j], true});
            }
        }
    }

    std::vector<CObject*> m_objects;
    std::vector<int32_t> m_parent;
    std::vector<int32_t> m_depth;
    std::vector<int32_t> m_order;
    std::vector<int32_t> m_path;
    std::vector<uint8_t> m_answers;
    std::vector<uint8_t> m_handles;
    std::vector<std::vector<int32_t>> m_lists;
    std::vector<SPeerPair> m_pairs;
};

// ----------------------------------------------------- 3-level hierarchy ---

constexpr int32_t kRoots = 25;
constexpr int32_t kChildren = 100;
constexpr int32_t kObjects = 500;

void Handle(CObject* object, int32_t type, int32_t subtype)
{
    CEvent* event = object->MakeEvent(type, subtype);
    if (event != nullptr && event->code == nullptr) event->code = new CCode(-1, 0);
}

// The objects, in the benchmark's world, with the collision tree off.
void BuildHierarchy()
{
    CollisionTreeEnabled = false;
    Object_Init();
    std::mt19937 rng(500);
    const std::pair<int32_t, int32_t> common[] = {
        {EVENT_CREATE, 0}, {EVENT_STEP, 0},   {EVENT_STEP, 1},       {EVENT_DRAW, 0},    {EVENT_DRAW, 64},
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
    CBenchWorld world;
    BuildHierarchy();
    for (auto _ : state) {
        Object_BuildEventLists();
        int32_t count = 0;
        benchmark::DoNotOptimize(Object_GetCollisionPairs(&count));
        benchmark::DoNotOptimize(count);
    }
}

void ObjectEventListsPeer(benchmark::State& state)
{
    CBenchWorld world;
    BuildHierarchy();
    CPeerBuild peer;
    for (auto _ : state) peer.Build();
}

// ----------------------------------------------------------------- chain ---

constexpr int32_t kChainObjects = 1500;
constexpr uint64_t kPairListBit = uint64_t(1) << 57;

const std::vector<uint8_t>& ChainFile()
{
    static const std::vector<uint8_t> file = [] {
        std::vector<std::optional<SWrittenObject>> objects;
        for (int32_t i = 0; i < kChainObjects; ++i) {
            SWrittenObject object;
            object.name = "obj_" + std::to_string(i);
            object.parent = i - 1;
            if (i == 0) object.events.push_back({EVENT_COLLISION, 1, 0});
            objects.emplace_back(std::move(object));
        }
        SGeneralChunkFields general;
        general.functionMask = kPairListBit;
        CDataFileWriter writer;
        writer.AddChunk("GEN8", GeneralChunk(general));
        writer.AddChunk("OBJT", ObjectChunk_Write(objects, general.version));
        return writer.Build();
    }();
    return file;
}

// Loads and prepares the chain's file, with the consoles quiet, then builds
// the lists with `build`; the copy into the data image is not timed.
template <typename TBuild>
void RunChain(benchmark::State& state, const TBuild& build)
{
    CBenchWorld world;
    DummyConsole quiet;
    tagIConsole* consoles[] = {DebugConsole, ErrorConsole, SilentConsole};
    DebugConsole = ErrorConsole = SilentConsole = &quiet;
    const std::vector<uint8_t>& file = ChainFile();
    for (auto _ : state) {
        state.PauseTiming();
        MemoryManager_Free(GameDataImage);
        GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
        memcpy(GameDataImage, file.data(), file.size());
        GameDataImageSize = uint32_t(file.size());
        state.ResumeTiming();
        if (!Code_Load(GameDataImage, GameDataImageSize) || !LoadGameData() || !PrepareGame()) {
            state.SkipWithError("the chain's file did not load");
            break;
        }
        build();
    }
    DebugConsole = consoles[0];
    ErrorConsole = consoles[1];
    SilentConsole = consoles[2];
}

void ObjectEventListsChainOurs(benchmark::State& state)
{
    int32_t pairs = 0;
    RunChain(state, [&pairs] {
        Object_BuildEventLists();
        Object_GetCollisionPairs(&pairs);
    });
    state.counters["pairs"] = pairs;
}

void ObjectEventListsChainPeer(benchmark::State& state)
{
    size_t pairs = 0;
    RunChain(state, [&pairs] {
        CPeerBuild peer;
        peer.Build();
        pairs = peer.PairCount();
    });
    state.counters["pairs"] = double(pairs);
}

}  // namespace

// Goals: the hierarchy no slower than the peer, which runs the same
// algorithm with every inherited look-up answered from memory; the chain
// under 50 ms.
BENCH_GOAL_RATIO("object_event_lists", 1.0);
BENCHMARK(ObjectEventListsOurs)->Name("object_event_lists/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectEventListsPeer)->Name("object_event_lists/peer")->Unit(benchmark::kMillisecond);
BENCH_GOAL_BOUND("object_event_lists_chain", 50, "ms");
BENCHMARK(ObjectEventListsChainOurs)->Name("object_event_lists_chain/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectEventListsChainPeer)->Name("object_event_lists_chain/peer")->Unit(benchmark::kMillisecond);
