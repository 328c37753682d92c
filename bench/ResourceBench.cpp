// asset_get_index: 10,000 lookups, half of names that exist (sprites,
// objects, scripts and rooms alike) and half of names nothing has, through
// the built-in in a game of 2,000 sprites, 2,000 objects, 500 scripts and
// 300 rooms, against a std::unordered_map of the same names; time per
// lookup.
//
// script_execute_call: 1,000,000 calls of a compiled script with three
// arguments through the built-in table against direct Script_Perform
// calls of the same script on copies of the same values.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Script_Main.h"
#include "Function/Function_Resource.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Main.h"
#include "Sprite/Sprite_Main.h"

namespace {

// The four asset counts add up to 4,800 names, fewer than the 5,000 lookups that hit, so each name
// is looked up at least once.
constexpr int32_t kSprites = 2000;
constexpr int32_t kObjects = 2000;
constexpr int32_t kScripts = 500;
constexpr int32_t kRooms = 300;
constexpr int32_t kLookups = 10000;
constexpr int32_t kCalls = 1000000;

// Scripts named "scr_<i>", each running the compiled unit given.
void FillScripts(int32_t count, const SCompiledFunction* unit)
{
    // The global table is overwritten without a look at what it held, so each benchmark that fills
    // it calls Script_Reset before it ends.
    Script_Table.scripts =
        static_cast<CScript**>(MemoryManager_Alloc(uint64_t(count) * sizeof(CScript*), __FILE__, __LINE__, true));
    Script_Table.names =
        static_cast<char**>(MemoryManager_Alloc(uint64_t(count) * sizeof(char*), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = "scr_" + std::to_string(i);
        Script_Table.names[i] = String_Duplicate(name.c_str());
        // Position i in the table is also the number the script is given, so "scr_0" can be run as
        // script 0.
        Script_Table.scripts[i] = new CScript(Script_Table.names[i], i);
        Script_Table.scripts[i]->compiled = unit;
    }
    // The count is set last, once each slot below it holds a name and a script.
    Script_Table.count = count;
}

// The game's names, and the lookups: every other one names nothing.
struct SAssetGame {
    std::vector<std::string> names;
    // Even positions hold a name from the list above, odd ones an "absent_<i>" text.
    std::vector<ScriptValue> lookups;
};

SAssetGame MakeAssetGame()
{
    SAssetGame game;
    Object_Init();
    for (int32_t i = 0; i < kSprites; ++i) game.names.push_back(Sprite_GetName(Sprite_CreateEmpty()));
    for (int32_t i = 0; i < kObjects; ++i) game.names.push_back(Object_GetName(Object_Add()));
    // These scripts are only looked up by name and never run, so they need no compiled unit.
    FillScripts(kScripts, nullptr);
    for (int32_t i = 0; i < kScripts; ++i) game.names.push_back(Script_GetName(i));
    for (int32_t i = 0; i < kRooms; ++i) game.names.push_back(Room_GetName(Room_Add()));
    for (int32_t i = 0; i < kLookups; ++i) {
        ScriptValue name;
        const std::string text =
            i % 2 == 0 ? game.names[size_t(i / 2 * 7919) % game.names.size()] : "absent_" + std::to_string(i);
        ScriptValue_SetString(&name, text.c_str());
        game.lookups.push_back(name);
    }
    return game;
}

// Manual time for the lookups alone, per lookup.
template <typename F>
void TimeLookups(benchmark::State& state, int32_t count, F&& lookup)
{
    // Adding up the answers and handing the sum to DoNotOptimize keeps the compiler from dropping
    // the calls.
    double sum = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < count; ++i) sum += lookup(i);
        const auto end = std::chrono::steady_clock::now();
        // The clock is read twice per batch, not per lookup, so its own cost is spread over count
        // calls. Dividing by count makes the reported time that of one call.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count() / count);
    }
    benchmark::DoNotOptimize(sum);
}

void BM_AssetGetIndexOurs(benchmark::State& state)
{
    // Declared first, so it is destroyed last and outlives the game's values.
    CBenchWorld world;
    InitResourceFunctions();
    SAssetGame game = MakeAssetGame();
    int32_t id = -1;
    // The built-in is found by name once, before timing, so the loop measures only the call
    // through its pointer. InitResourceFunctions has to come before this search.
    Code_Function_Find("asset_get_index", &id);
    TBuiltinFunction builtin = Code_Function_Entry(id)->function;
    TimeLookups(state, kLookups, [&](int32_t i) {
        ScriptValue result;
        builtin(&result, nullptr, nullptr, 1, &game.lookups[size_t(i)]);
        return result.real;
    });
    game.lookups.clear();
    Script_Reset();
}

void BM_AssetGetIndexPeer(benchmark::State& state)
{
    CBenchWorld world;
    SAssetGame game = MakeAssetGame();
    std::unordered_map<std::string, int32_t> map;
    // The value is the position in the joint list, so object 0 gets 2000 here rather than an
    // object number. The answers only feed the sum and are not compared with the other side's.
    for (size_t i = 0; i < game.names.size(); ++i) map.emplace(game.names[i], int32_t(i));
    TimeLookups(state, kLookups, [&](int32_t i) {
        const auto found = map.find(ScriptValue_GetText(&game.lookups[size_t(i)]));
        return double(found != map.end() ? found->second : -1);
    });
    game.lookups.clear();
    Script_Reset();
}

// Reads three arguments as reals without checking the count or their kinds, so callers must pass
// at least three real values.
ScriptValue* AddThree(CInstance*, CInstance*, ScriptValue* result, int32_t, ScriptValue** args)
{
    *result = ScriptValue::FromReal(args[0]->real + args[1]->real + args[2]->real);
    return result;
}

// The table's field has another function type than a script with arguments, hence the cast.
// Whoever calls it must cast back to AddThree's real signature first.
const SCompiledFunction kAddThree = {
    "scr_add", reinterpret_cast<TCompiledCodeFunction>(reinterpret_cast<void (*)()>(AddThree))};

void BM_ScriptExecuteOurs(benchmark::State& state)
{
    CBenchWorld world;
    InitResourceFunctions();
    FillScripts(1, &kAddThree);
    int32_t id = -1;
    Code_Function_Find("script_execute", &id);
    TBuiltinFunction builtin = Code_Function_Entry(id)->function;
    // The first argument is the script's number, 0 being the only one filled in, and the other
    // three are passed on to it: 1 + 2 + 3 gives 6.
    ScriptValue args[4] = {ScriptValue::FromReal(0), ScriptValue::FromReal(1), ScriptValue::FromReal(2),
                           ScriptValue::FromReal(3)};
    TimeLookups(state, kCalls, [&](int32_t) {
        ScriptValue result;
        builtin(&result, nullptr, nullptr, 4, args);
        return result.real;
    });
    Script_Reset();
}

void BM_ScriptExecutePeer(benchmark::State& state)
{
    CBenchWorld world;
    FillScripts(1, &kAddThree);
    const ScriptValue values[3] = {ScriptValue::FromReal(1), ScriptValue::FromReal(2), ScriptValue::FromReal(3)};
    TimeLookups(state, kCalls, [&](int32_t) {
        // The copies are made anew for each call, inside the timed part. The row points at this
        // local array, which therefore has to live until Script_Perform returns.
        ScriptValue copies[3] = {values[0], values[1], values[2]};
        ArrayRow row{3, copies};
        ScriptValue result;
        Script_Perform(0, nullptr, nullptr, 3, &result, &row);
        return result.real;
    });
    Script_Reset();
}

}  // namespace

// Goal: ratio at most 3 (the built-in's argument and result handling
// over a bare hash look-up).
BENCH_GOAL_RATIO("asset_get_index", 3);
// One iteration is already a batch of 10,000 lookups, so five of them time 50,000.
BENCHMARK(BM_AssetGetIndexOurs)->Name("asset_get_index/ours")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_AssetGetIndexPeer)->Name("asset_get_index/peer")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
// Goal: ratio at most 2.
BENCH_GOAL_RATIO("script_execute_call", 2);
// Three batches of 1,000,000 calls each.
BENCHMARK(BM_ScriptExecuteOurs)->Name("script_execute_call/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ScriptExecutePeer)->Name("script_execute_call/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
