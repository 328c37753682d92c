// json_encode_decode: a map of 10,000 entries holding nested maps and
// lists (strings, reals, about 1 MB of text), written to JSON text and read
// back into a new ds tree. Milliseconds per encode and per decode.
//
// The peers are json-c on an equal tree: json_object_to_json_string of the
// tree the text parses to, and json_tokener_parse of the same text followed
// by json_object_put. Our decode reads the text straight into ds maps and
// lists and then destroys them. The tree we encode is built entry by entry,
// as game code builds one, so its walk in bucket order meets its parts far
// from the order they were made in; the peer's tree, parsed from the text,
// lies in memory in the order it is written.
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Base/ScriptValue.h"
#include "Function/Function_Json.h"
#include "Javascript/JS_JsonText.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

constexpr int32_t kEntries = 10000;

ScriptValue Text(const std::string& text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text.c_str());
    return value;
}

ScriptValue Owned(int32_t index, uint32_t mark)
{
    ScriptValue value = ScriptValue::FromReal(index);
    value.kind = KIND_NUMBER | mark;
    return value;
}

void Add(int32_t map, const char* key, const ScriptValue& value)
{
    const ScriptValue name = Text(key);
    DS_FindMap(map)->Add(&name, &value);
}

// Every third entry a map with a name, a score and a list of tags; every
// third a list of numbers, a string and a small map; the rest a string.
int32_t BuildTree()
{
    const int32_t root = DS_MapCreate();
    for (int32_t i = 0; i < kEntries; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "entry_%05d", i);
        ScriptValue value;
        if (i % 3 == 0) {
            const int32_t map = DS_MapCreate();
            Add(map, "name", Text("item number " + std::to_string(i)));
            Add(map, "score", ScriptValue::FromReal(i * 1.25));
            const int32_t tags = DS_CreateList();
            for (const char* tag : {"red", "green", "blue/grey"}) {
                const ScriptValue text = Text(tag);
                DS_FindList(tags)->Add(&text);
            }
            Add(map, "tags", Owned(tags, DS_MARK_LIST));
            value = Owned(map, DS_MARK_MAP);
        } else if (i % 3 == 1) {
            const int32_t list = DS_CreateList();
            const int32_t inner = DS_MapCreate();
            Add(inner, "x", ScriptValue::FromReal(i));
            Add(inner, "y", ScriptValue::FromReal(-i * 0.5));
            for (const ScriptValue& item : {ScriptValue::FromReal(i), ScriptValue::FromReal(i + 0.5),
                                            Text("line\tof \"text\""), Owned(inner, DS_MARK_MAP)})
                DS_FindList(list)->Add(&item);
            value = Owned(list, DS_MARK_LIST);
        } else {
            value = Text("a plain string value of entry " + std::to_string(i));
        }
        Add(root, key, value);
    }
    return root;
}

std::string EncodedTree(int32_t root)
{
    char* text = JSON_EncodeMapIndex(root);
    std::string copy = text;
    MemoryManager_Free(text);
    return copy;
}

void BM_EncodeOurs(benchmark::State& state)
{
    CBenchWorld world;
    DS_Reset();
    const int32_t root = BuildTree();
    size_t bytes = 0;
    for (auto _ : state) {
        char* text = JSON_EncodeMapIndex(root);
        bytes = std::char_traits<char>::length(text);
        MemoryManager_Free(text);
    }
    state.counters["bytes"] = double(bytes);
    DS_Reset();
}

void BM_EncodePeer(benchmark::State& state)
{
    CBenchWorld world;
    DS_Reset();
    json_object* tree = json_tokener_parse(EncodedTree(BuildTree()).c_str());
    DS_Reset();
    if (tree == nullptr) {
        state.SkipWithError("json-c cannot read the tree's text");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(json_object_to_json_string(tree));
    json_object_put(tree);
}

void BM_DecodeOurs(benchmark::State& state)
{
    CBenchWorld world;
    DS_Reset();
    const std::string text = EncodedTree(BuildTree());
    DS_Reset();
    for (auto _ : state) {
        const int32_t map = JSON_TextToMap(text.c_str(), -1);
        if (map < 0) {
            state.SkipWithError("the tree's text does not decode");
            break;
        }
        DS_DestroyMap(map);
    }
    DS_Reset();
}

void BM_DecodePeer(benchmark::State& state)
{
    CBenchWorld world;
    DS_Reset();
    const std::string text = EncodedTree(BuildTree());
    DS_Reset();
    for (auto _ : state) {
        json_object* tree = json_tokener_parse(text.c_str());
        if (tree == nullptr) {
            state.SkipWithError("json-c cannot read the tree's text");
            break;
        }
        json_object_put(tree);
    }
}

}  // namespace

// Goals: encode no slower than json-c; decode at most twice it, since it
// also builds the ds tree.
BENCH_GOAL_RATIO("json_encode_decode_encode", 1.0);
BENCHMARK(BM_EncodeOurs)->Name("json_encode_decode_encode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePeer)->Name("json_encode_decode_encode/peer")->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("json_encode_decode_decode", 2.0);
BENCHMARK(BM_DecodeOurs)->Name("json_encode_decode_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePeer)->Name("json_encode_decode_decode/peer")->Unit(benchmark::kMillisecond);
