// steam_leaderboard_entries: the entries text of a leaderboard download of
// 100 entries with 64 detail values each (the most one download holds),
// written from the download's buffer: names escaped, scores and ranks,
// and the details' Base64 text. Microseconds per text.
//
// The peer is json-c writing the same entries (name, score, rank and the
// same Base64 text) from its object tree, made once beforehand:
// json_object_to_json_string_ext of the tree, plain form. Ours encodes
// the details on every write as well.
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Platform/MemoryManager.h"
#include "Support/TextEncoding.h"
#include "Steam/Steam_Leaderboards.h"

namespace {

constexpr int32_t kEntries = kLeaderboardMaxEntries;
constexpr int32_t kDetails = kLeaderboardMaxDetails;
constexpr uint64_t kFirstUser = 76561197960265728ULL;

// Player names as players choose them: mostly plain, now and then a quote
// or a backslash.
std::vector<std::string>& Names()
{
    static std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (int32_t i = 0; i < kEntries; ++i) {
            std::string name = "Player_" + std::to_string(i * 7919 % 100000);
            if (i % 10 == 3) name += " \"the best\"";
            if (i % 17 == 5) name += " C:\\games";
            made.push_back(name);
        }
        return made;
    }();
    return names;
}

const char* NameOf(uint64_t user)
{
    return Names()[size_t(user - kFirstUser)].c_str();
}

std::unique_ptr<SLeaderboardDownload> MakeDownload()
{
    auto download = std::make_unique<SLeaderboardDownload>();
    std::memset(download.get(), 0, sizeof(SLeaderboardDownload));
    download->entryCount = kEntries;
    for (int32_t i = 0; i < kEntries; ++i) {
        download->entries[i] = LeaderboardEntry_t{kFirstUser + uint64_t(i), i + 1, 1000000 - i * 937, kDetails, 0};
        download->details[i].count = kDetails;
        for (int32_t d = 0; d < kDetails; ++d) download->details[i].values[d] = (i + 1) * 100003 ^ d * 7717;
    }
    return download;
}

std::string DetailsText(const SLeaderboardDetails& details)
{
    std::string text(size_t((details.count * 4 + 2) / 3 * 4 + 1), '\0');
    Base64_Encode(reinterpret_cast<const uint8_t*>(details.values), details.count * 4, text.data());
    text.pop_back();
    return text;
}

void Ours(benchmark::State& state)
{
    CBenchWorld world;
    const std::unique_ptr<SLeaderboardDownload> download = MakeDownload();
    size_t length = 0;
    for (auto _ : state) {
        char* text = Leaderboard_WriteEntriesText(download.get(), kEntries, NameOf);
        if (text == nullptr) {
            state.SkipWithError("no entries text");
            break;
        }
        length = strlen(text);
        benchmark::DoNotOptimize(text);
        MemoryManager_Free(text);
    }
    state.counters["bytes"] = double(length);
}

void Peer(benchmark::State& state)
{
    CBenchWorld world;
    const std::unique_ptr<SLeaderboardDownload> download = MakeDownload();
    json_object* entries = json_object_new_array();
    for (int32_t i = 0; i < kEntries; ++i) {
        const LeaderboardEntry_t& source = download->entries[i];
        json_object* entry = json_object_new_object();
        json_object_object_add(entry, "name", json_object_new_string(NameOf(source.userId)));
        json_object_object_add(entry, "score", json_object_new_int(source.score));
        json_object_object_add(entry, "rank", json_object_new_int(source.globalRank));
        json_object_object_add(entry, "data", json_object_new_string(DetailsText(download->details[i]).c_str()));
        json_object_array_add(entries, entry);
    }
    json_object* tree = json_object_new_object();
    json_object_object_add(tree, "entries", entries);
    size_t length = 0;
    for (auto _ : state) {
        const char* text = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
        length = strlen(text);
        benchmark::DoNotOptimize(text);
    }
    json_object_put(tree);
    state.counters["bytes"] = double(length);
}

}  // namespace

// Goal: no slower than json-c.
BENCH_GOAL_RATIO("steam_leaderboard_entries", 1);
BENCHMARK(Ours)->Name("steam_leaderboard_entries/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer)->Name("steam_leaderboard_entries/peer")->Unit(benchmark::kMicrosecond);
