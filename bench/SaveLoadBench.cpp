// save_load: a game of 2,000 instances with 20 variables each (reals,
// strings and int32s) in its running room, saved to a file in the save
// area, and that file loaded back through the load queue. Milliseconds per
// save and per load.
//
// The peers write and read the same number of bytes with fwrite and fread
// to and from a file in the same folder: the cost of the bytes alone. A
// save is durable (the bytes reach the disk before they replace the old
// save), so the save's peer writes durably too: fwrite into a temporary,
// fflush, fsync, and rename over the file. Ours also syncs the folder after
// the rename, which the peer leaves out. save_load_save_plainwrite keeps
// the plain fwrite peer (no sync, no rename) beside it, so the price of
// durability stays in view.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/ZQObjectBase.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Load.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Platform/PlatformPaths.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"
#include "Variable/Variable.h"

namespace {

constexpr int32_t kInstances = 2000;
constexpr int32_t kVariables = 20;

// A private folder serving as the save area, removed with everything in it
// when the program ends.
struct SBenchFolder {
    std::string path;
    SBenchFolder()
    {
        char pattern[] = "/tmp/save_load_bench_XXXXXX";
        path = mkdtemp(pattern);
        Platform_SetGameDirectory((path + "/game").c_str());
        Platform_SetSaveDirectory(path.c_str());
    }
    // Whole: the runner's other modules write their own files into the
    // save area too.
    ~SBenchFolder() { std::filesystem::remove_all(path); }
};

const std::string& Folder()
{
    static SBenchFolder folder;
    return folder.path;
}

std::string SavePath()
{
    return Folder() + "/bench.sav";
}

// The game, in the benchmark's world: two objects and the running room in
// slot 0.
void BuildGame()
{
    Code_InstanceVariableCount = kVariables;
    Code_GlobalVariableCount = 0;
    GlobalObject = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    Object_Init();
    Object_Add();
    Object_Add();
    RoomArray_SetLength(1);
    Run_Rooms[0] = Run_CurrentRoom = new CRoom();
    Run_CurrentRoomIndex = 0;
    for (int32_t i = 0; i < kInstances; ++i) {
        CInstance* instance = Run_CurrentRoom->CreateInstance(i % 2, float(i % 640), float(i / 640));
        for (int32_t slot = 0; slot < kVariables; ++slot) {
            ScriptValue* cell = Variable_GetSlotCell(instance, slot);
            if (slot % 3 == 0)
                ScriptValue_SetString(cell, "a saved text");
            else if (slot % 3 == 1)
                *cell = ScriptValue::FromInt32(i * slot);
            else
                *cell = ScriptValue::FromReal(i * 0.5 + slot);
        }
    }
}

long FileSize(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fclose(file);
    return size;
}

void SaveOurs(benchmark::State& state)
{
    CBenchWorld world;
    BuildGame();
    for (auto _ : state) benchmark::DoNotOptimize(Run_SaveGame(SavePath().c_str()));
    state.counters["bytes"] = double(FileSize(SavePath()));
}

void LoadOurs(benchmark::State& state)
{
    CBenchWorld world;
    BuildGame();
    Run_SaveGame(SavePath().c_str());
    for (auto _ : state) {
        Run_LoadGame(SavePath().c_str());
        if (!Run_ApplyQueuedLoad()) state.SkipWithError("load failed");
    }
}

std::vector<char> PeerBytes()
{
    BuildGame();
    Run_SaveGame(SavePath().c_str());
    return std::vector<char>(size_t(FileSize(SavePath())), 'x');
}

void SavePeer(benchmark::State& state)
{
    CBenchWorld world;
    const std::vector<char> bytes = PeerBytes();
    const std::string path = Folder() + "/peer.bin";
    const std::string temporary = Folder() + "/peer.tmp";
    for (auto _ : state) {
        FILE* file = fopen(temporary.c_str(), "wb");
        benchmark::DoNotOptimize(fwrite(bytes.data(), 1, bytes.size(), file));
        const bool synced = fflush(file) == 0 && fsync(fileno(file)) == 0;
        fclose(file);
        if (!synced || rename(temporary.c_str(), path.c_str()) != 0) {
            state.SkipWithError("the peer's durable write failed");
            break;
        }
    }
}

void SavePlainPeer(benchmark::State& state)
{
    CBenchWorld world;
    const std::vector<char> bytes = PeerBytes();
    const std::string path = Folder() + "/peer.bin";
    for (auto _ : state) {
        FILE* file = fopen(path.c_str(), "wb");
        benchmark::DoNotOptimize(fwrite(bytes.data(), 1, bytes.size(), file));
        fclose(file);
    }
}

void LoadPeer(benchmark::State& state)
{
    CBenchWorld world;
    std::vector<char> bytes = PeerBytes();
    const std::string path = Folder() + "/peer.bin";
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    for (auto _ : state) {
        FILE* file = fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(fread(bytes.data(), 1, bytes.size(), file));
        fclose(file);
    }
}

}  // namespace

// Goals: a save at most twice the durable write of its bytes, a load at
// most 60 times the read of them (it makes every instance and value).
BENCH_GOAL_RATIO("save_load_save", 2);
BENCHMARK(SaveOurs)->Name("save_load_save/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SavePeer)->Name("save_load_save/peer")->Unit(benchmark::kMillisecond);
// Against the plain write the durable save also pays for the sync, which
// costs about as much again as writing: twice the goal above.
BENCH_GOAL_RATIO("save_load_save_plainwrite", 4);
BENCHMARK(SaveOurs)->Name("save_load_save_plainwrite/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SavePlainPeer)->Name("save_load_save_plainwrite/peer")->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("save_load_load", 60);
BENCHMARK(LoadOurs)->Name("save_load_load/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadPeer)->Name("save_load_load/peer")->Unit(benchmark::kMillisecond);
