// hud_draw: obj_hud's Draw End in the castle (room 6) of the built game:
// the rain's particle system, the three top texts and the rage label, the
// rage bar, the boss label and bar, and the pause icon, run as the game's
// unit. The time column is CPU microseconds per Draw End up to the batch
// draws: the batch is dropped with Batch_Reset after each one, so only the
// flushes the drawing itself forces (a change of texture) reach OpenGL.
//
// The peer sends the same particles, texts (made before the frame), bars
// and sprite straight to the back ends from C++: ParticleSystem_Draw,
// Text_Draw, Graphics_DrawHealthBar and SpriteDrawSimple, with the same
// alignment and font changes. Goal: ratio 1.3 or less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_Instance.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "IO/IO_Main.h"
#include "Particle/Particle_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Runner/LoadGame.h"
#include "Sprite/Sprite_Draw.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Colour.h"
#include "game/GameFrame.h"
#include "game/GameLink.h"

namespace {

using V = EGameVar;

constexpr int32_t kCastle = 6;
constexpr int32_t kHud = 29;
constexpr int32_t kBoss = 12;
constexpr int32_t kTrophies = 12;
constexpr int32_t kFrames = 3000;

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

// The built game loaded with its link record bound, the castle as the
// running room, a run's globals (rage 25, a survival boss at 60 hp) and
// the HUD made by its own Create, rain included.
class CBenchHud {
public:
    CBenchHud()
    {
        m_consoles[0] = DebugConsole;
        m_consoles[1] = ErrorConsole;
        m_consoles[2] = SilentConsole;
        DebugConsole = ErrorConsole = SilentConsole = &m_quiet;
        if (m_gl.Ok() && Load()) Populate();
    }
    ~CBenchHud()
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
    CBenchHud(const CBenchHud&) = delete;
    CBenchHud& operator=(const CBenchHud&) = delete;

    CInstance* Hud() const { return m_hud; }
    int32_t Rain() const { return int32_t(Game_Real(*Game_Self(m_hud, V::ps_rain))); }
    // The text of a label slot followed by a number's digits.
    std::string Label(V slot, const char* digits = "") const
    {
        return std::string(ScriptValue_GetText(Game_Self(m_hud, slot))) + digits;
    }

private:
    bool Load()
    {
        const std::vector<uint8_t> file = ReadFile(BENCH_GAME_DATA_FILE);
        if (file.empty()) return false;
        auto* link = static_cast<SCompiledCodeLink*>(
            MemoryManager_Alloc(sizeof(SCompiledCodeLink), __FILE__, __LINE__, true));
        CompiledCode_FillLink(link);
        Runner_CompiledCodeLink = link;
        Code_CompiledFunctions = {link->functionTable, link->functionCount};
        GameDataImageSize = uint32_t(file.size());
        GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
        memcpy(GameDataImage, file.data(), file.size());
        if (!Code_Load(GameDataImage, GameDataImageSize) || !LoadGameData()) return false;
        IO_Init();
        return true;
    }

    void Populate()
    {
        for (int32_t slot = 0; slot < kGameFirstInstanceVariable; ++slot)
            Game_Assign(Game_Global(EGameVar(slot)), 0.0);
        for (int32_t i = 0; i < kTrophies; ++i) Game_Assign(Game_ElementForWrite(Game_Global(V::award), i), 0.0);
        Game_Assign(Game_Global(V::gp), -1.0);
        Game_Assign(Game_Global(V::rage), 25.0);
        Game_Assign(Game_Global(V::miles), 12.5);
        Game_Assign(Game_Global(V::combo), 7.0);
        m_room.width = 640;
        m_room.height = 480;
        Run_CurrentRoom = &m_room;
        Run_CurrentRoomIndex = kCastle;
        m_hud = InstanceIdMap.Find(Fast_InstanceCreate(kHud, 0, 0));
        CInstance* boss = InstanceIdMap.Find(Fast_InstanceCreate(kBoss, 300, 300));
        if (boss != nullptr) Game_Assign(Game_Self(boss, V::hp), 60.0);
    }

    CBenchWorld m_world;
    CBenchGL m_gl;
    DummyConsole m_quiet;
    tagIConsole* m_consoles[3] = {};
    CRoom m_room;
    CInstance* m_hud = nullptr;
};

// The peer's frame: what the Draw End draws, straight to the back ends.
struct SPeerFrame {
    int32_t rain;
    std::string texts[5];
    CSprite* icon;
};

constexpr struct {
    float x, y;
} kTextPoints[5] = {{100, 20}, {300, 20}, {500, 20}, {40, 40}, {90, 450}};

void DrawPeer(const SPeerFrame& frame)
{
    ParticleSystem_Draw(frame.rain);
    Text_SetVAlign(1);
    Text_SetHAlign(1);
    Text_SetFont(1);
    for (int32_t i = 0; i < 4; ++i) Text_Draw(frame.texts[i].c_str(), -1, -1, kTextPoints[i].x, kTextPoints[i].y);
    Graphics_DrawHealthBar(16777215, 8421504, Colour_Merge(8421504, 255, 0.5f), 255, 0, true, 80, 35, 610, 45, 50,
                           false);
    Text_Draw(frame.texts[4].c_str(), -1, -1, kTextPoints[4].x, kTextPoints[4].y);
    Graphics_DrawHealthBar(16777215, 255, Colour_Merge(255, 4235519, 0.5f), 4235519, 0, true, 130, 445, 560, 455, 50,
                           false);
    SpriteDrawSimple(frame.icon, 0, 608, 0);
    Text_SetFont(0);
    Text_SetVAlign(0);
    Text_SetHAlign(0);
}

void HudDraw(benchmark::State& state, bool peer)
{
    CBenchHud hud;
    if (hud.Hud() == nullptr || hud.Rain() < 0) {
        state.SkipWithError("the game or its HUD did not load");
        return;
    }
    const SPeerFrame frame = {hud.Rain(),
                              {hud.Label(V::str_score, "0"), hud.Label(V::str_miles, "12.50"),
                               hud.Label(V::str_combo, "7"), hud.Label(V::str_rage), hud.Label(V::str_boss)},
                              Sprite_Get(0)};
    int64_t draws = 0;
    for (auto _ : state) {
        const int32_t before = Batch_GetDrawCount();
        const auto start = std::chrono::steady_clock::now();
        if (peer)
            DrawPeer(frame);
        else
            lcl_Object_obj_hud_Draw_73(hud.Hud(), hud.Hud());
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        draws += Batch_GetDrawCount() - before;
        Batch_Reset();
    }
    // The flushes forced within a frame: the same on both sides.
    state.counters["batch_draws"] = double(draws) / double(state.iterations());
}

void HudDrawOurs(benchmark::State& state)
{
    HudDraw(state, false);
}

void HudDrawPeer(benchmark::State& state)
{
    HudDraw(state, true);
}

} // namespace

BENCH_GOAL_RATIO("hud_draw", 1.3);
BENCHMARK(HudDrawOurs)->Name("hud_draw/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(HudDrawPeer)->Name("hud_draw/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
