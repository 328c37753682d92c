// The collision tree on one workload: n instances' 16 x 16 boxes in a 4096
// x 4096 room, each moving by its own speed of up to 2 pixels a frame on
// each axis (bouncing off the room's edges), fixed seed. One benchmark
// iteration is one frame: every box is moved in the structure, then every
// box is queried with itself.
//
// collision_tree_vs_box2d_<n>: our tree (the collision upkeep's move:
// removal under the old box, retried over the whole tree when missed, then
// insertion) against Box2D's b2DynamicTree (MoveProxy, Query) on the same
// boxes in metres, at the physics world's default scale of 0.1 m a pixel:
// the tree's fattening margin of 0.1 is tuned for metres, and in pixels it
// would be no margin at all. The tree answers every proxy whose fattened
// box touches the query; its callback tests the proxy's own box as ours
// does at a leaf, so both count the same hits.
// collision_tree_vs_brute_<n>: against what the queries do with the tree
// off, a walk of the room's instance list for every query (boxes stored in
// the instances, compared there). collision_tree_vs_box_array_<n>: against
// comparing every pair of boxes of one array, the fastest way of testing
// them all. Every structure runs a few untimed frames first; the hits of
// its first frame must be those the box array finds, or it fails.
//
// collision_tree_scrolling_depth prints the depth of a tree made by
// entering 10,000 boxes left to right, as a scrolling game creates its
// instances.
#include <benchmark/benchmark.h>
#include <box2d/b2_dynamic_tree.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Object/Object_Main.h"
#include "Room/CollisionTree.h"
#include "Room/Room.h"

namespace {

constexpr float kRoomSize = 4096.0f;
constexpr int32_t kBoxSize = 16;
constexpr float kMaxSpeed = 2.0f;

// The moving boxes, the same sequence for every structure.
class CMovingBoxes {
public:
    explicit CMovingBoxes(int32_t n) : m_x(n), m_y(n), m_hspeed(n), m_vspeed(n), m_boxes(n)
    {
        std::mt19937 random(146u);
        std::uniform_real_distribution<float> position(0.0f, kRoomSize - kBoxSize);
        std::uniform_real_distribution<float> speed(-kMaxSpeed, kMaxSpeed);
        for (int32_t i = 0; i < n; ++i) {
            m_x[i] = position(random);
            m_y[i] = position(random);
            m_hspeed[i] = speed(random);
            m_vspeed[i] = speed(random);
            m_boxes[i] = BoxAt(i);
        }
    }

    int32_t Count() const { return int32_t(m_boxes.size()); }
    const SCollisionRect& Box(int32_t i) const { return m_boxes[i]; }

    // Moves box i one frame; answers its old box.
    SCollisionRect Step(int32_t i)
    {
        const SCollisionRect old = m_boxes[i];
        m_x[i] = Advance(m_x[i], &m_hspeed[i]);
        m_y[i] = Advance(m_y[i], &m_vspeed[i]);
        m_boxes[i] = BoxAt(i);
        return old;
    }

private:
    static float Advance(float position, float* speed)
    {
        const float next = position + *speed;
        if (next >= 0.0f && next <= kRoomSize - kBoxSize) return next;
        *speed = -*speed;
        return position + *speed;
    }

    SCollisionRect BoxAt(int32_t i) const
    {
        const int32_t left = int32_t(m_x[i]), top = int32_t(m_y[i]);
        return SCollisionRect{left, top, left + kBoxSize - 1, top + kBoxSize - 1};
    }

    std::vector<float> m_x, m_y, m_hspeed, m_vspeed;
    std::vector<SCollisionRect> m_boxes;
};

// The instances the tree holds are only told apart, never reached.
std::vector<CInstance*> FakeInstances(int32_t n)
{
    static std::vector<int64_t> slots;
    slots.resize(static_cast<size_t>(n));
    std::vector<CInstance*> instances(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) instances[i] = reinterpret_cast<CInstance*>(&slots[i]);
    return instances;
}

// The hits of every box against every box after the first frame's moves.
int64_t FirstFrameHits(int32_t n)
{
    CMovingBoxes boxes(n);
    for (int32_t i = 0; i < n; ++i) boxes.Step(i);
    int64_t hits = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) hits += CCollisionTree::Overlap(boxes.Box(i), boxes.Box(j));
    return hits;
}

// Runs the frame kWarmUpFrames times untimed, so that every structure
// starts settled and in the caches, then once per iteration; reports the
// hits per frame. Fails the benchmark when the first frame's hits differ
// from FirstFrameHits.
constexpr int32_t kWarmUpFrames = 20;

template <typename TFrame>
void RunFrames(benchmark::State& state, int32_t n, const TFrame& frame)
{
    int64_t hits = 0;
    frame(&hits);
    const int64_t expected = FirstFrameHits(n);
    if (hits != expected) {
        const std::string message =
            "first frame: " + std::to_string(hits) + " hits, the box array finds " + std::to_string(expected);
        state.SkipWithError(message.c_str());
        return;
    }
    for (int32_t f = 1; f < kWarmUpFrames; ++f) frame(&hits);
    hits = 0;
    for (auto _ : state) frame(&hits);
    benchmark::DoNotOptimize(hits);
    state.counters["hits/frame"] = double(hits) / double(state.iterations());
}

bool CountHit(CInstance*, void* context)
{
    ++*static_cast<int64_t*>(context);
    return true;
}

template <int32_t kCount>
void BM_TreeOurs(benchmark::State& state)
{
    CMovingBoxes boxes(kCount);
    const std::vector<CInstance*> instances = FakeInstances(boxes.Count());
    CCollisionTree tree(kCollisionTreeNodesPerBlock);
    for (int32_t i = 0; i < boxes.Count(); ++i) tree.Insert(boxes.Box(i), instances[i]);
    RunFrames(state, kCount, [&](int64_t* hits) {
        for (int32_t i = 0; i < boxes.Count(); ++i) {
            const SCollisionRect old = boxes.Step(i);
            if (!tree.RemoveContained(old, instances[i]))
                tree.Remove(CCollisionTree::NodeCover(tree.Root()), instances[i]);
            tree.Insert(boxes.Box(i), instances[i]);
        }
        for (int32_t i = 0; i < boxes.Count(); ++i) {
            int32_t count = 0;
            tree.Search(tree.Root(), boxes.Box(i), &count, CountHit, hits);
        }
    });
}

// The physics world's default scale.
constexpr float kMetresPerPixel = 0.1f;

// Each proxy's user data is its box's index; a candidate counts when its
// own box overlaps the query's.
struct SBox2DCounter {
    bool QueryCallback(int32 proxy) const
    {
        const auto index = int32_t(reinterpret_cast<intptr_t>(tree->GetUserData(proxy)));
        *hits += CCollisionTree::Overlap(boxes->Box(index), query);
        return true;
    }
    const b2DynamicTree* tree;
    const CMovingBoxes* boxes;
    SCollisionRect query;
    int64_t* hits;
};

b2AABB Box2DBox(const SCollisionRect& box)
{
    b2AABB aabb;
    aabb.lowerBound.Set(float(box.minX) * kMetresPerPixel, float(box.minY) * kMetresPerPixel);
    aabb.upperBound.Set(float(box.maxX) * kMetresPerPixel, float(box.maxY) * kMetresPerPixel);
    return aabb;
}

template <int32_t kCount>
void BM_TreeBox2D(benchmark::State& state)
{
    CMovingBoxes boxes(kCount);
    b2DynamicTree tree;
    std::vector<int32> proxies(static_cast<size_t>(boxes.Count()));
    for (int32_t i = 0; i < boxes.Count(); ++i)
        proxies[i] = tree.CreateProxy(Box2DBox(boxes.Box(i)), reinterpret_cast<void*>(intptr_t(i)));
    RunFrames(state, kCount, [&](int64_t* hits) {
        for (int32_t i = 0; i < boxes.Count(); ++i) {
            const SCollisionRect old = boxes.Step(i);
            const SCollisionRect& now = boxes.Box(i);
            const b2Vec2 displacement(float(now.minX - old.minX) * kMetresPerPixel,
                                      float(now.minY - old.minY) * kMetresPerPixel);
            tree.MoveProxy(proxies[i], Box2DBox(now), displacement);
        }
        SBox2DCounter counter{&tree, &boxes, {}, hits};
        for (int32_t i = 0; i < boxes.Count(); ++i) {
            counter.query = boxes.Box(i);
            tree.Query(&counter, Box2DBox(counter.query));
        }
    });
}

// The walk the queries make with the tree off: for every query, every
// instance of the room's active list, its box read from the instance.
template <int32_t kCount>
void BM_BruteList(benchmark::State& state)
{
    CBenchWorld world;
    Object_Init();
    const int32_t object = Object_Add();
    CMovingBoxes boxes(kCount);
    CRoom room;
    std::vector<CInstance*> instances;
    for (int32_t i = 0; i < kCount; ++i) {
        instances.push_back(new CInstance(100000 + i, object, false, 0.0f, 0.0f));
        room.InsertInstanceByDepth(instances.back());
    }
    RunFrames(state, kCount, [&](int64_t* hits) {
        for (int32_t i = 0; i < kCount; ++i) {
            boxes.Step(i);
            const SCollisionRect& box = boxes.Box(i);
            CInstance* instance = instances[i];
            instance->bbox_left = box.minX;
            instance->bbox_top = box.minY;
            instance->bbox_right = box.maxX;
            instance->bbox_bottom = box.maxY;
        }
        for (const CInstance* query : instances) {
            const SCollisionRect box = Collision_InstanceRect(query);
            for (const CInstance* other = room.activeInstances.first; other != nullptr; other = other->listNext) {
                if (other->marked || other->deactivated) continue;
                *hits += CCollisionTree::Overlap(box, Collision_InstanceRect(other));
            }
        }
    });
    for (CInstance* instance : instances) {
        room.UnlinkInstance(instance);
        delete instance;
    }
}

// Every pair of boxes of one array, the fastest form of testing them all.
template <int32_t kCount>
void BM_BruteArray(benchmark::State& state)
{
    CMovingBoxes boxes(kCount);
    RunFrames(state, kCount, [&](int64_t* hits) {
        for (int32_t i = 0; i < kCount; ++i) boxes.Step(i);
        int64_t found = 0;
        for (int32_t i = 0; i < kCount; ++i)
            for (int32_t j = 0; j < kCount; ++j) found += CCollisionTree::Overlap(boxes.Box(i), boxes.Box(j));
        *hits += found;
    });
}

// Not a timing: the depth a left-to-right creation order leaves, printed
// once with the smallest depth any tree of that many entries can have.
void BM_ScrollingDepth(benchmark::State& state)
{
    constexpr int32_t kCreated = 10000;
    for (auto _ : state) {
        CCollisionTree tree(kCollisionTreeNodesPerBlock);
        const std::vector<CInstance*> instances = FakeInstances(kCreated);
        for (int32_t i = 0; i < kCreated; ++i) {
            const int32_t left = i * 8, top = int32_t(i * 37 % 480);
            tree.Insert(SCollisionRect{left, top, left + kBoxSize - 1, top + kBoxSize - 1}, instances[i]);
        }
        state.counters["depth"] = tree.Depth();
        state.counters["valid"] = tree.Validate() ? 1 : 0;
    }
    const int32_t smallest = int32_t(std::ceil(std::log(double(kCreated)) / std::log(6.0)));
    printf("collision_tree_scrolling_depth: %d levels for 10000 instances created left to right (at least %d, at "
           "most %d)\n",
           int32_t(state.counters["depth"]), smallest, int32_t(std::floor(std::log2(double(kCreated)))));
}

}  // namespace

// Goals: at most half of Box2D's tree at both sizes, at least ten times
// faster than the walk of the instance list.
BENCH_GOAL_RATIO("collision_tree_vs_box2d_1000", 0.5);
BENCHMARK_TEMPLATE(BM_TreeOurs, 1000)->Name("collision_tree_vs_box2d_1000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TreeBox2D, 1000)->Name("collision_tree_vs_box2d_1000/peer")->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("collision_tree_vs_box2d_10000", 0.5);
BENCHMARK_TEMPLATE(BM_TreeOurs, 10000)->Name("collision_tree_vs_box2d_10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TreeBox2D, 10000)->Name("collision_tree_vs_box2d_10000/peer")->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("collision_tree_vs_brute_1000", 0.1);
BENCHMARK_TEMPLATE(BM_TreeOurs, 1000)->Name("collision_tree_vs_brute_1000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_BruteList, 1000)->Name("collision_tree_vs_brute_1000/peer")->Unit(benchmark::kMicrosecond);
// At 1,000 boxes the tree must beat comparing every pair outright.
BENCH_GOAL_RATIO("collision_tree_vs_box_array_1000", 1.0);
BENCHMARK_TEMPLATE(BM_TreeOurs, 1000)->Name("collision_tree_vs_box_array_1000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_BruteArray, 1000)->Name("collision_tree_vs_box_array_1000/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollingDepth)->Name("collision_tree_scrolling_depth")->Iterations(1)->Unit(benchmark::kMillisecond);
