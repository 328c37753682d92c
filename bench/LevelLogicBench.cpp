// level_logic_frame: one frame step (DoAStep, drawing off) of a level
// scene of the built game in room 10: the player, the rhino, the three
// ship kinds, the vorle and 40 enemy shots, with the game's own units.
// The scene is made again every 60 frames (outside the timing), so the
// shots and hit effects never pile up. Microseconds per frame.
//
// The peer steps the same scene with every unit of the link record
// replaced by an empty function: the engine's own share of the frame
// (events dispatched, motion, paths, collisions, alarms). Goal: ratio 2 or
// less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Base/Instance.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Function/Function_Instance.h"
#include "Graphics/TexturePages.h"
#include "IO/IO_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Runner/LoadGame.h"
#include "game/GameFrame.h"
#include "game/GameLink.h"
#include "game/GameUnits.h"

namespace {

constexpr int32_t kSceneFrames = 60;
constexpr int32_t kLastLevel = 10;
constexpr int32_t kShots = 40;
constexpr int32_t kTrophies = 12;
constexpr int32_t kAllInstances = -3;
constexpr int32_t kBlastObject = 2;

std::vector<uint8_t> ReadFile(const char* path)
{
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return bytes;
    uint8_t block[65536];
    size_t got = 0;
    while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    fclose(file);
    return bytes;
}

void EmptyUnit(CInstance*, CInstance*) {}

// The built game loaded with its link record bound, every global set as
// the controller's game start would leave a survival run (effects off),
// and an empty room 10 to play in.
class CBenchLevel {
public:
    CBenchLevel()
    {
        m_consoles[0] = DebugConsole;
        m_consoles[1] = ErrorConsole;
        m_consoles[2] = SilentConsole;
        DebugConsole = ErrorConsole = SilentConsole = &m_quiet;
        const std::vector<uint8_t> file = ReadFile(BENCH_GAME_DATA_FILE);
        if (!m_gl.Ok() || file.empty()) return;
        auto* link = static_cast<SCompiledCodeLink*>(
            MemoryManager_Alloc(sizeof(SCompiledCodeLink), __FILE__, __LINE__, true));
        CompiledCode_FillLink(link);
        Runner_CompiledCodeLink = link;
        m_units = {link->functionTable, link->functionCount};
        Code_CompiledFunctions = m_units;
        GameDataImageSize = uint32_t(file.size());
        GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
        memcpy(GameDataImage, file.data(), file.size());
        if (!Code_Load(GameDataImage, GameDataImageSize) || !LoadGameData()) return;
        IO_Init();
        for (int32_t i = 0; i < link->functionCount; ++i)
            m_empty.push_back({link->functionTable[i].unitName, EmptyUnit});
        SetGlobals();
        m_room.width = 640;
        m_room.height = 480;
        Run_CurrentRoom = &m_room;
        Run_CurrentRoomIndex = kLastLevel;
        Run_DrawEnabled = false;
        m_ok = true;
    }
    ~CBenchLevel()
    {
        m_room.FreeActiveInstances();
        Run_CurrentRoom = nullptr;
        Runner_FreeGameData();
        Texture_FreeAll();
        Code_Variable_Free();
        Code_CompiledFunctions = {nullptr, 0};
        DebugConsole = m_consoles[0];
        ErrorConsole = m_consoles[1];
        SilentConsole = m_consoles[2];
    }
    CBenchLevel(const CBenchLevel&) = delete;
    CBenchLevel& operator=(const CBenchLevel&) = delete;

    bool Ok() const { return m_ok; }

    // The scene, made by the game's Create units; the frames then run the
    // game's units, or empty ones.
    void MakeScene(bool emptyUnits)
    {
        Code_CompiledFunctions = m_units;
        m_room.FreeActiveInstances();
        SetGlobals();
        Fast_InstanceCreate(1, 200, 240);
        Fast_InstanceCreate(4, 100, 240);
        Fast_InstanceCreate(17, 560, 100);
        Fast_InstanceCreate(18, 560, 160);
        Fast_InstanceCreate(19, 560, 340);
        Fast_InstanceCreate(9, 300, 300);
        // Spread over the room's right half, above and below the player's
        // line.
        for (int32_t i = 0; i < kShots; ++i) {
            const int32_t y = i % 2 == 0 ? 90 + (i * 13) % 100 : 300 + (i * 11) % 100;
            Fast_InstanceCreate(15, float(300 + (i * 37) % 340), float(y));
        }
        if (emptyUnits) Code_CompiledFunctions = {m_empty.data(), int32_t(m_empty.size())};
    }

private:
    static void SetGlobals()
    {
        for (int32_t slot = 0; slot < kGameFirstInstanceVariable; ++slot)
            Game_Assign(Game_Global(EGameVar(slot)), 0.0);
        for (int32_t i = 0; i < kTrophies; ++i) Game_Assign(Game_ElementForWrite(Game_Global(EGameVar::award), i), 0.0);
        Game_Assign(Game_Global(EGameVar::gp), -1.0);
    }

    CBenchWorld m_world;
    CBenchGL m_gl;
    DummyConsole m_quiet;
    tagIConsole* m_consoles[3] = {};
    CRoom m_room;
    SCompiledFunctionTable m_units = {};
    std::vector<SCompiledFunction> m_empty;
    bool m_ok = false;
};

void LevelFrames(benchmark::State& state, bool emptyUnits)
{
    CBenchLevel level;
    if (!level.Ok()) {
        state.SkipWithError("the game did not load");
        return;
    }
    int32_t frame = 0;
    for (auto _ : state) {
        if (frame++ % kSceneFrames == 0) level.MakeScene(emptyUnits);
        const auto start = std::chrono::steady_clock::now();
        DoAStep();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
    }
    // What the last frame left: shows that the game's units ran (the
    // player's blasts, the ships' and the vorle's shots).
    state.counters["instances"] = double(Instance_CountActive(kAllInstances));
    state.counters["blasts"] = double(Instance_CountActive(kBlastObject));
}

void LevelLogicOurs(benchmark::State& state)
{
    LevelFrames(state, false);
}

void LevelLogicPeer(benchmark::State& state)
{
    LevelFrames(state, true);
}

} // namespace

BENCH_GOAL_RATIO("level_logic_frame", 2);
BENCHMARK(LevelLogicOurs)->Name("level_logic_frame/ours")->UseManualTime()->Iterations(6000)->Unit(
    benchmark::kMicrosecond);
BENCHMARK(LevelLogicPeer)->Name("level_logic_frame/peer")->UseManualTime()->Iterations(6000)->Unit(
    benchmark::kMicrosecond);
