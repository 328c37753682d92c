// ds_map_string_keys: distinct string keys inserted into an empty map, then
// every key looked up, at 1,000 and 100,000 keys. Ours is CDS_Map with its
// 256 buckets (string values as keys, made beforehand); the peer is
// std::unordered_map<std::string, double> on the same texts. Both report
// the time per operation (one insert or one lookup) besides the time per
// round. Each side runs one round untimed first, whose sum of the values
// found must be the known one (every key found, with its own value), or
// the side fails.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

std::vector<std::string> Texts(int32_t count)
{
    std::mt19937 rng{uint32_t(count)};
    std::vector<std::string> texts(count);
    for (int32_t i = 0; i < count; ++i) texts[i] = "key_" + std::to_string(rng() % 100000) + "_" + std::to_string(i);
    return texts;
}

// Every value 0 to count - 1 found once.
double ExpectedSum(int32_t count) { return double(count) * double(count - 1) / 2.0; }

// Runs one round untimed and fails the benchmark when its sum is not the
// known one; true when the timed rounds may go on.
template <typename TRound>
bool CheckedFirstRound(benchmark::State& state, int32_t count, const TRound& round)
{
    const double sum = round();
    if (sum == ExpectedSum(count)) return true;
    const std::string message = "sum " + std::to_string(sum) + ", expected " + std::to_string(ExpectedSum(count));
    state.SkipWithError(message.c_str());
    return false;
}

void ReportPerOperation(benchmark::State& state, int32_t count)
{
    // Inserts and lookups, one each per key: the items rate is operations
    // per second, and the pair's time divided by 2 x count is ns per
    // operation.
    const int64_t operations = int64_t(count) * 2;
    state.SetItemsProcessed(int64_t(state.iterations()) * operations);
}

void BM_MapStringKeysOurs(benchmark::State& state)
{
    CBenchWorld world;
    const int32_t count = int32_t(state.range(0));
    std::vector<ScriptValue> keys(count);
    {
        const std::vector<std::string> texts = Texts(count);
        for (int32_t i = 0; i < count; ++i) ScriptValue_SetString(&keys[i], texts[i].c_str());
    }
    auto round = [&] {
        CDS_Map map;
        for (int32_t i = 0; i < count; ++i) {
            const ScriptValue value = ScriptValue::FromReal(i);
            map.Add(&keys[i], &value);
        }
        double sum = 0;
        for (const ScriptValue& key : keys) {
            const CDS_MapEntry* entry = map.Find(&key);
            sum += entry != nullptr ? entry->value.real : 0.0;
        }
        return sum;
    };
    if (!CheckedFirstRound(state, count, round)) return;
    for (auto _ : state) benchmark::DoNotOptimize(round());
    ReportPerOperation(state, count);
}

void BM_MapStringKeysPeer(benchmark::State& state)
{
    const int32_t count = int32_t(state.range(0));
    const std::vector<std::string> keys = Texts(count);
    auto round = [&] {
        std::unordered_map<std::string, double> map;
        for (int32_t i = 0; i < count; ++i) map.emplace(keys[i], double(i));
        double sum = 0;
        for (const std::string& key : keys) {
            const auto found = map.find(key);
            sum += found != map.end() ? found->second : 0.0;
        }
        return sum;
    };
    if (!CheckedFirstRound(state, count, round)) return;
    for (auto _ : state) benchmark::DoNotOptimize(round());
    ReportPerOperation(state, count);
}

}  // namespace

// Goal: no slower than std::unordered_map at either size.
BENCH_GOAL_RATIO("ds_map_string_keys_1000", 1.0);
BENCHMARK(BM_MapStringKeysOurs)->Name("ds_map_string_keys_1000/ours")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapStringKeysPeer)->Name("ds_map_string_keys_1000/peer")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("ds_map_string_keys_100000", 1.0);
BENCHMARK(BM_MapStringKeysOurs)->Name("ds_map_string_keys_100000/ours")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapStringKeysPeer)->Name("ds_map_string_keys_100000/peer")->Arg(100000)->Unit(benchmark::kMillisecond);
