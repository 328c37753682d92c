// robinhood_vs_unordered_map: 1,000,000 inserts into an empty table, then a
// lookup of every key, with integer keys and with text keys; the peer is
// std::unordered_map on the same keys. Both tables start empty and grow as
// they go, as the engine's maps do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Platform/Hash.h"

namespace {

constexpr int32_t kKeys = 1000000;

const std::vector<int32_t>& IntKeys()
{
    static const std::vector<int32_t> keys = [] {
        std::mt19937 rng(11);
        std::vector<int32_t> k(kKeys);
        for (int32_t& key : k) key = int32_t(rng() >> 1);
        return k;
    }();
    return keys;
}

// The texts live for the whole run; both tables refer to them without
// copying (the peer through string views).
const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = [] {
        std::mt19937 rng(12);
        std::vector<std::string> t(kKeys);
        for (int32_t i = 0; i < kKeys; ++i) t[i] = "variable_" + std::to_string(rng() % 100000) + "_" + std::to_string(i);
        return t;
    }();
    return texts;
}

// Inserts every key with its index as the value, then looks every key up
// and sums what it finds.
template <typename Table, typename Key, typename FindF>
void InsertThenFind(benchmark::State& state, const std::vector<Key>& keys, FindF find)
{
    for (auto _ : state) {
        Table table;
        for (int32_t i = 0; i < kKeys; ++i) table.insert_or_assign(keys[i], i);
        int64_t sum = 0;
        for (const Key& key : keys) sum += find(table, key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys * 2);
}

// The engine's map under the peer's insert_or_assign spelling, so one
// driver serves both.
template <typename Key>
struct SOurs : CRobinHoodMap<Key, int32_t> {
    SOurs() : CRobinHoodMap<Key, int32_t>(8) {}
    void insert_or_assign(const Key& key, int32_t value) { this->Insert(key, value); }
};

template <typename Key>
int32_t FindOurs(SOurs<Key>& map, const Key& key)
{
    const int32_t* value = map.Find(key);
    return value != nullptr ? *value : 0;
}

template <typename Map, typename Key>
int32_t FindPeer(Map& map, const Key& key)
{
    auto it = map.find(key);
    return it != map.end() ? it->second : 0;
}

std::vector<const char*> TextPointers()
{
    std::vector<const char*> keys;
    for (const std::string& text : Texts()) keys.push_back(text.c_str());
    return keys;
}

std::vector<std::string_view> TextViews()
{
    std::vector<std::string_view> keys;
    for (const std::string& text : Texts()) keys.emplace_back(text);
    return keys;
}

typedef std::unordered_map<int32_t, int32_t> CPeerIntMap;
typedef std::unordered_map<std::string_view, int32_t> CPeerTextMap;

void BM_IntOurs(benchmark::State& state)
{
    CBenchWorld world;
    InsertThenFind<SOurs<int32_t>>(state, IntKeys(), FindOurs<int32_t>);
}

void BM_IntPeer(benchmark::State& state)
{
    InsertThenFind<CPeerIntMap>(state, IntKeys(), FindPeer<CPeerIntMap, int32_t>);
}

void BM_StringOurs(benchmark::State& state)
{
    CBenchWorld world;
    const std::vector<const char*> keys = TextPointers();
    InsertThenFind<SOurs<const char*>>(state, keys, FindOurs<const char*>);
}

void BM_StringPeer(benchmark::State& state)
{
    const std::vector<std::string_view> keys = TextViews();
    InsertThenFind<CPeerTextMap>(state, keys, FindPeer<CPeerTextMap, std::string_view>);
}

}  // namespace

// Goal: no slower than std::unordered_map for either kind of key.
BENCH_GOAL_RATIO("robinhood_vs_unordered_map_int", 1.0);
BENCHMARK(BM_IntOurs)->Name("robinhood_vs_unordered_map_int/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntPeer)->Name("robinhood_vs_unordered_map_int/peer")->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("robinhood_vs_unordered_map_string", 1.0);
BENCHMARK(BM_StringOurs)->Name("robinhood_vs_unordered_map_string/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringPeer)->Name("robinhood_vs_unordered_map_string/peer")->Unit(benchmark::kMillisecond);
