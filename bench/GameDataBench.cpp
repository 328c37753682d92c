// game_data_load: the first pass, the chunk walk and the game's preparation
// of the game's own data file (game.ios as tools/gamedata writes it: 307
// code entries bound to game/'s units, 51 objects, 11 rooms, 187 page
// entries on two PNG pages decoded into textures, 16 sounds), with the
// graphics device up as after start-up. The peer is a plain read() of the
// same file from the page cache. Each iteration loads a fresh copy of the
// file and frees the game afterwards, its resource tables included, so each
// load starts from empty tables as the program's start does; neither the
// copy nor the freeing is timed: the clock around the load times it, as
// pausing the benchmark's timer would read the process's CPU clock inside
// the timed span. The first load, which also opens the audio output, is
// made before the timing and shown as the counter "first_load_ms", a plain
// counter (with a "[unit]" name the summary would look for the peer's
// too). Goals: ours 20 ms or less, ratio 4 or less. The counter "faults"
// is the page faults a load took (memory touched for the first time,
// costly on virtual machines), a figure steadier than time on a busy
// machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Background/Background_Main.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Font/Font_Main.h"
#include "Graphics/TexturePages.h"
#include "Object/Object_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Main.h"
#include "Runner/LoadGame.h"
#include "Sound/Audio_Main.h"
#include "Sprite/Sprite_Main.h"
#include "game/GameLink.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> ReadGameFile()
{
    std::vector<uint8_t> bytes;
    const int fd = open(BENCH_GAME_DATA_FILE, O_RDONLY);
    if (fd < 0) return bytes;
    uint8_t block[65536];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + n);
    close(fd);
    return bytes;
}

// The tables the load filled, emptied as the runner's shutdown empties them.
void FreeResourceTables()
{
    Object_FreeAll();
    Room_FreeAll();
    Sprite_Init();
    Background_Init();
    Font_Init();
    Audio_ResetAssets();
}

int64_t PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_minflt) + int64_t(usage.ru_majflt);
}

void BM_GameDataLoad_Ours(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    const std::vector<uint8_t> file = ReadGameFile();
    if (!gl.Ok() || file.empty()) {
        state.SkipWithError(file.empty() ? "game.ios was not built" : "no OpenGL context");
        return;
    }
    DummyConsole quiet;
    tagIConsole* consoles[] = {DebugConsole, ErrorConsole, SilentConsole};
    DebugConsole = ErrorConsole = SilentConsole = &quiet;
    // One load: a fresh copy of the file in, the load timed by the clock
    // around it alone, the game freed; false when it did not load.
    int64_t faults = 0;
    auto loadOnce = [&file, &faults](double* seconds) {
        SCompiledCodeLink* link = static_cast<SCompiledCodeLink*>(
            MemoryManager_Alloc(sizeof(SCompiledCodeLink), __FILE__, __LINE__, true));
        CompiledCode_FillLink(link);
        Runner_CompiledCodeLink = link;
        Code_CompiledFunctions = {link->functionTable, link->functionCount};
        GameDataImageSize = uint32_t(file.size());
        GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
        memcpy(GameDataImage, file.data(), file.size());
        const int64_t faultsBefore = PageFaults();
        const auto start = Clock::now();
        const bool loaded = Code_Load(GameDataImage, GameDataImageSize) && LoadGameData() && PrepareGame();
        *seconds = std::chrono::duration<double>(Clock::now() - start).count();
        faults += PageFaults() - faultsBefore;
        Runner_FreeGameData();
        FreeResourceTables();
        Texture_FreeAll();
        Code_Variable_Free();
        // The built-ins are registered again by the next load's first pass.
        Code_Function_Free();
        Code_CompiledFunctions = {nullptr, 0};
        return loaded;
    };
    // The first load also opens the audio output, which stays open for the
    // loads after it as it does for the program's next games: it is made
    // before the timing starts, as the graphics device is, and reported on
    // its own.
    double firstLoad = 0;
    if (!loadOnce(&firstLoad)) {
        state.SkipWithError("game.ios did not load");
        return;
    }
    faults = 0;
    for (auto _ : state) {
        double seconds = 0;
        const bool loaded = loadOnce(&seconds);
        state.SetIterationTime(seconds);
        if (!loaded) {
            state.SkipWithError("game.ios did not load");
            break;
        }
    }
    state.counters["first_load_ms"] = firstLoad * 1e3;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
    DebugConsole = consoles[0];
    ErrorConsole = consoles[1];
    SilentConsole = consoles[2];
}

void BM_GameDataLoad_Peer(benchmark::State& state)
{
    std::vector<uint8_t> buffer(ReadGameFile().size());
    for (auto _ : state) {
        const int fd = open(BENCH_GAME_DATA_FILE, O_RDONLY);
        size_t done = 0;
        while (fd >= 0 && done < buffer.size()) {
            const ssize_t n = read(fd, buffer.data() + done, buffer.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        if (fd >= 0) close(fd);
        benchmark::DoNotOptimize(buffer.data());
        if (buffer.empty() || done != buffer.size()) {
            state.SkipWithError("game.ios could not be read");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

} // namespace

BENCH_GOAL_RATIO("game_data_load", 4);
BENCHMARK(BM_GameDataLoad_Ours)->Name("game_data_load/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameDataLoad_Peer)->Name("game_data_load/peer")->Unit(benchmark::kMillisecond);
