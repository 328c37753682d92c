// menu_frame: one offscreen frame of the main menu (room 2) of the built
// game: obj_menu's Draw End, its title, six buttons, two volume widgets,
// panels, weapon icons, help text and frame background, run as the game's
// unit. The time column is CPU microseconds per frame up to the batch
// draws: the batch is dropped with Batch_Reset after each one, so only the
// flushes the drawing itself forces reach OpenGL.
//
// The peer sends the same sprites, texts (made before the frame), round
// rectangles and background straight to the back ends from C++:
// SpriteDrawSimple, Text_Draw, Graphics_DrawRoundRect and the
// background's Draw, with the same alignment, font and colour changes.
// Goal: ratio 1.3 or less.
//
// game_level_frame: the frames of the story's first level (room 6) as the
// tests' bot plays it: each main-loop iteration (the step with the game's
// units and the drawing of the room, its views and the HUD), the main
// thread's CPU milliseconds per frame. The level is played again from its start whenever the rhino
// catches the bot. It has no peer: its bound is 1 ms, 6% of the 16.7 ms
// budget of one frame at the room's speed of 60. The first kWarmFrames
// frames in the castle are not timed (the first one's time is the counter
// first_frame_ms), and the software rasteriser has a thread of its own
// even on one CPU; the spread of the frames' times is printed.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Background/Background_Main.h"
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
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "IO/IO_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sprite/Sprite_Draw.h"
#include "Sprite/Sprite_Main.h"
#include "game/GameFrame.h"
#include "game/GameLink.h"
#include "tests/game/WholeGameBot.h"

namespace {

using V = EGameVar;

constexpr int32_t kMenuRoom = 2;
constexpr int32_t kMenuObject = 31;
constexpr int32_t kTrophies = 12;
constexpr int32_t kFrames = 3000;
constexpr int32_t kCastle = 6;
constexpr int32_t kLevelFrames = 1500;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyDown = 40;

std::vector<uint8_t> ReadFile(const char* path);

// The data file loaded with its link record bound; false when it could not.
bool LoadGame()
{
    const std::vector<uint8_t> file = ReadFile(BENCH_GAME_DATA_FILE);
    if (file.empty()) return false;
    auto* link =
        static_cast<SCompiledCodeLink*>(MemoryManager_Alloc(sizeof(SCompiledCodeLink), __FILE__, __LINE__, true));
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

// The built game loaded with its link record bound, room 2 as the running
// room, the globals of a first start in English (volumes at 0.6, no best
// scores, no save transfer) and the menu made by its own Create and one
// Begin Step.
class CBenchMenu {
public:
    CBenchMenu()
    {
        m_consoles[0] = DebugConsole;
        m_consoles[1] = ErrorConsole;
        m_consoles[2] = SilentConsole;
        DebugConsole = ErrorConsole = SilentConsole = &m_quiet;
        if (m_gl.Ok() && LoadGame()) Populate();
    }
    ~CBenchMenu()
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
    CBenchMenu(const CBenchMenu&) = delete;
    CBenchMenu& operator=(const CBenchMenu&) = delete;

    CInstance* Menu() const { return m_menu; }
    std::string Text(V slot) const { return ScriptValue_GetText(Game_Self(m_menu, slot)); }

private:
    void Populate()
    {
        for (int32_t slot = 0; slot < kGameFirstInstanceVariable; ++slot)
            Game_Assign(Game_Global(EGameVar(slot)), 0.0);
        for (int32_t i = 0; i < kTrophies; ++i) Game_Assign(Game_ElementForWrite(Game_Global(V::award), i), 0.0);
        Game_Assign(Game_Global(V::gp), -1.0);
        Game_Assign(Game_Global(V::music), 0.6);
        Game_Assign(Game_Global(V::sounds), 0.6);
        m_room.width = 640;
        m_room.height = 480;
        Run_CurrentRoom = &m_room;
        Run_CurrentRoomIndex = kMenuRoom;
        m_menu = InstanceIdMap.Find(Fast_InstanceCreate(kMenuObject, 0, 0));
        if (m_menu != nullptr) lcl_Object_obj_menu_Step_1(m_menu, m_menu);
    }

    CBenchWorld m_world;
    CBenchGL m_gl;
    DummyConsole m_quiet;
    tagIConsole* m_consoles[3] = {};
    CRoom m_room;
    CInstance* m_menu = nullptr;
};

// The peer's frame: what the Draw End draws, straight to the back ends.
struct SPeerMenu {
    std::string texts[18];
    CSprite* button;
    CSprite* volume;
    CSprite* weapons[3];
    CBackground* frame;
};

struct SPeerText {
    float x, y;
};

// Title, the two modes and their best scores, the two volumes, language,
// credits, trophies, quit, the weapon panel's title and three names, the
// help title; the help text last.
constexpr SPeerText kMenuTextPoints[17] = {
    {320, 240}, {370, 280}, {370, 302}, {270, 280}, {270, 302}, {270, 325}, {370, 325}, {270, 365}, {370, 365},
    {270, 405}, {370, 405}, {110, 280}, {132, 335}, {132, 380}, {132, 425}, {530, 280}, {530, 373},
};
constexpr SPeerText kButtons[] = {{370, 280}, {270, 280}, {270, 365}, {370, 365}, {270, 405}, {370, 405}};
constexpr float kPanels[2][4] = {{10, 270, 210, 470}, {430, 270, 630, 470}};

void DrawPeer(const SPeerMenu& menu)
{
    Text_SetHAlign(1);
    Text_SetVAlign(1);
    Text_SetFont(2);
    Text_Draw(menu.texts[0].c_str(), -1, -1, kMenuTextPoints[0].x, kMenuTextPoints[0].y);
    Text_SetFont(0);
    for (const SPeerText& at : kButtons) SpriteDrawSimple(menu.button, 0, at.x, at.y);
    SpriteDrawSimple(menu.volume, 0, 270, 325);
    SpriteDrawSimple(menu.volume, 0, 370, 325);
    for (int32_t i = 1; i < 11; ++i)
        Text_Draw(menu.texts[i].c_str(), -1, -1, kMenuTextPoints[i].x, kMenuTextPoints[i].y);
    for (uint32_t colour : {12779658u, 6357060u}) {
        Graphics_SetDrawColour(colour);
        for (const auto& panel : kPanels)
            Graphics_DrawRoundRect(colour == 6357060u, panel[0], panel[1], panel[2], panel[3], 10, 10);
    }
    Graphics_SetDrawColour(16777215);
    Text_Draw(menu.texts[11].c_str(), -1, -1, kMenuTextPoints[11].x, kMenuTextPoints[11].y);
    for (int32_t i = 0; i < 3; ++i) {
        SpriteDrawSimple(menu.weapons[i], 0, 66, kMenuTextPoints[12 + i].y);
        Text_Draw(menu.texts[12 + i].c_str(), -1, -1, kMenuTextPoints[12 + i].x, kMenuTextPoints[12 + i].y);
    }
    Text_Draw(menu.texts[15].c_str(), -1, -1, kMenuTextPoints[15].x, kMenuTextPoints[15].y);
    Text_Draw(menu.texts[16].c_str(), 13, 190, kMenuTextPoints[16].x, kMenuTextPoints[16].y);
    menu.frame->Draw(0, 0);
    Text_SetHAlign(0);
    Text_SetVAlign(0);
}

// The main thread's own CPU time: the renderer's threads and the waits
// for them are not the frame's cost.
double ThreadSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void MenuFrame(benchmark::State& state, bool peer)
{
    CBenchMenu bench;
    if (bench.Menu() == nullptr) {
        state.SkipWithError("the game or its menu did not load");
        return;
    }
    const SPeerMenu menu = {{"Fennigrow", bench.Text(V::str_survival), "0", bench.Text(V::str_story), "0",
                             bench.Text(V::str_music) + "60%", bench.Text(V::str_fx) + "60%", bench.Text(V::str_lang),
                             bench.Text(V::str_credits), bench.Text(V::str_trophies), bench.Text(V::str_quit),
                             bench.Text(V::str_power_ups), bench.Text(V::str_rapid_fire), bench.Text(V::str_shot_gun),
                             bench.Text(V::str_bomb), bench.Text(V::strHelpTitle),
                             bench.Text(V::strMouseOrKeys) + bench.Text(V::strHelp)},
                            Sprite_Get(40),
                            Sprite_Get(39),
                            {Sprite_Get(7), Sprite_Get(6), Sprite_Get(5)},
                            Background_Get(17)};
    int64_t draws = 0;
    for (auto _ : state) {
        const int32_t before = Batch_GetDrawCount();
        const double start = ThreadSeconds();
        if (peer)
            DrawPeer(menu);
        else
            lcl_Object_obj_menu_Draw_73(bench.Menu(), bench.Menu());
        state.SetIterationTime(ThreadSeconds() - start);
        draws += Batch_GetDrawCount() - before;
        Batch_Reset();
    }
    // The flushes forced within a frame: the same on both sides.
    state.counters["batch_draws"] = double(draws) / double(state.iterations());
}

void MenuFrameOurs(benchmark::State& state)
{
    MenuFrame(state, false);
}

void MenuFramePeer(benchmark::State& state)
{
    MenuFrame(state, true);
}

// The runner started in this process on the game's data file and its own
// save area, as the shell starts it (both start-up stages, then one tick a
// frame), with a clock that moves one frame period a tick and never
// waits. From the language room of a first start the game is sent to the
// castle in story mode, as the menu's Story action sends it.
int64_t s_benchNow = 0;
int64_t BenchClock() { return s_benchNow; }
void BenchSleeper(int64_t microseconds) { s_benchNow += microseconds > 0 ? microseconds : 0; }
constexpr int64_t kFramePeriod = 16667;

class CBenchGameRun {
public:
    CBenchGameRun() : m_saveArea(MakeSaveArea())
    {
        m_consoles[0] = DebugConsole;
        m_consoles[1] = ErrorConsole;
        m_consoles[2] = SilentConsole;
        DebugConsole = ErrorConsole = SilentConsole = &m_quiet;
        m_oldDataHome = getenv("XDG_DATA_HOME") != nullptr ? getenv("XDG_DATA_HOME") : "";
        setenv("XDG_DATA_HOME", m_saveArea.c_str(), 1);
        Platform_MarkFoldersStale();
        if (!m_gl.Ok()) return;
        s_benchNow = 0;
        Timing_SetClock(BenchClock);
        Timing_SetSleeper(BenchSleeper);
        Timing_SetSleepMargin(0);
        ZQOpenAL_SetOutputKind(EZQOutputKind::Null);
        Runner_ArgumentCount = 1;
        Runner_Arguments = m_argv;
        Runner_CommandLine = nullptr;
        Runner_AddGameOption = true;
        GameDataPath = String_Duplicate(BENCH_GAME_DATA_FILE);
        Runner_LinkFiller = CompiledCode_FillLink;
        Runner_Start();
        Runner_StartupStage();
        m_ok = Run_Running;
    }
    ~CBenchGameRun()
    {
        Run_Running = false;
        Runner_Stop();
        MemoryManager_Free(Runner_CommandLine);
        Runner_CommandLine = nullptr;
        MemoryManager_Free(GameDataPath);
        GameDataPath = nullptr;
        Runner_ArgumentCount = 0;
        Runner_Arguments = nullptr;
        Timing_SetClock(nullptr);
        Timing_SetSleeper(nullptr);
        Timing_Init();
        if (m_oldDataHome.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
        Platform_MarkFoldersStale();
        const std::string remove = "rm -rf '" + m_saveArea + "'";
        if (system(remove.c_str()) != 0) fprintf(stderr, "could not remove %s\n", m_saveArea.c_str());
        DebugConsole = m_consoles[0];
        ErrorConsole = m_consoles[1];
        SilentConsole = m_consoles[2];
    }
    CBenchGameRun(const CBenchGameRun&) = delete;
    CBenchGameRun& operator=(const CBenchGameRun&) = delete;

    bool Ok() const { return m_ok; }

    // The castle entered in story mode, as the menu's Story action does.
    bool EnterCastle()
    {
        Game_Assign(Game_Global(V::story_mode), 1.0);
        Run_PendingRoom = kCastle;
        Tick();
        return Run_CurrentRoomIndex == kCastle && Run_Running;
    }

    // The bot's key for the coming frame, held as the view would hold it.
    void Steer() const
    {
        const int32_t key = m_bot.Decide(EBotMode::kDodge);
        IO_RawKeyState.held[kKeyUp] = key < 0 ? 1 : 0;
        IO_RawKeyState.held[kKeyDown] = key > 0 ? 1 : 0;
    }

    static void Tick()
    {
        s_benchNow += kFramePeriod;
        Runner_Tick();
    }

    // False once the rhino has caught the player or the game has left the
    // castle.
    static bool Playing()
    {
        return Game_Real(*Game_Global(V::rhino_hit)) < 0.5 && Run_CurrentRoomIndex == kCastle;
    }

private:

    static std::string MakeSaveArea()
    {
        char folder[] = "/tmp/bench-game-XXXXXX";
        return mkdtemp(folder) != nullptr ? folder : "/tmp";
    }

    CBenchWorld m_world;
    CBenchGL m_gl;
    DummyConsole m_quiet;
    tagIConsole* m_consoles[3] = {};
    std::string m_saveArea;
    std::string m_oldDataHome;
    char m_program[8] = "runner";
    char* m_argv[2] = {m_program, nullptr};
    CWholeGameBot m_bot;
    bool m_ok = false;
};

// How the frames' times spread: a mean moved by a few long frames shows
// here as a high maximum and share above 2 ms beside a steady median.
void PrintFrameSpread(std::vector<double> frames)
{
    if (frames.empty()) return;
    std::sort(frames.begin(), frames.end());
    double total = 0, over = 0;
    for (double f : frames) {
        total += f;
        if (f > 0.002) over += f;
    }
    const size_t n = frames.size();
    printf("game_level_frame: mean %.3f ms, median %.3f, p90 %.3f, p99 %.3f, max %.3f ms; frames over 2 ms: %zu "
           "(%.0f%% of the time)\n",
           total / double(n) * 1e3, frames[n / 2] * 1e3, frames[n * 9 / 10] * 1e3, frames[n * 99 / 100] * 1e3,
           frames[n - 1] * 1e3, size_t(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 0.002; })),
           over / total * 100.0);
}

// The software rasteriser given one CPU (a timing run pinned to one core)
// rasterises on the calling thread, where the frame's CPU time would then
// hold the drawing of every pixel; one rasteriser thread of its own keeps
// it apart, as it is with more CPUs. Set for the context this benchmark
// makes, unless the caller chose.
class CRasteriserThread {
public:
    CRasteriserThread() : m_set(getenv("LP_NUM_THREADS") == nullptr)
    {
        if (m_set) setenv("LP_NUM_THREADS", "1", 0);
    }
    ~CRasteriserThread()
    {
        if (m_set) unsetenv("LP_NUM_THREADS");
    }
    CRasteriserThread(const CRasteriserThread&) = delete;
    CRasteriserThread& operator=(const CRasteriserThread&) = delete;

private:
    bool m_set;
};

// Frames played untimed on entering the castle: the driver builds its
// program variants for the level's states during the first one (0.3-0.7 s
// on a shared machine), a one-off that alone moved the mean of 1,500
// frames by a third of a millisecond from run to run.
constexpr int32_t kWarmFrames = 30;

void GameLevelFrameOurs(benchmark::State& state)
{
    const CRasteriserThread rasteriser;
    CBenchGameRun game;
    if (!game.Ok() || !game.EnterCastle()) {
        state.SkipWithError("the game did not start or reach the castle");
        return;
    }
    double firstFrame = 0;
    for (int32_t frame = 0; frame < kWarmFrames; ++frame) {
        game.Steer();
        const double start = ThreadSeconds();
        game.Tick();
        if (frame == 0) firstFrame = ThreadSeconds() - start;
        if (!game.Playing() && !game.EnterCastle()) {
            state.SkipWithError("the castle could not be entered again");
            return;
        }
    }
    state.counters["first_frame_ms"] = firstFrame * 1e3;
    int64_t draws = 0, catches = 0;
    std::vector<double> frames;
    frames.reserve(kLevelFrames);
    for (auto _ : state) {
        game.Steer();
        const int32_t before = Batch_GetDrawCount();
        const double start = ThreadSeconds();
        game.Tick();
        const double spent = ThreadSeconds() - start;
        state.SetIterationTime(spent);
        frames.push_back(spent);
        draws += Batch_GetDrawCount() - before;
        if (game.Playing()) continue;
        ++catches;
        if (!game.EnterCastle()) {
            state.SkipWithError("the castle could not be entered again");
            return;
        }
    }
    // What the frames did: the batch's draws each (the flushes the frame
    // forces besides the end of frame's), and the catches.
    state.counters["batch_draws"] = double(draws) / double(state.iterations());
    state.counters["catches"] = double(catches);
    PrintFrameSpread(frames);
}

} // namespace

BENCH_GOAL_BOUND("game_level_frame", 1.0, "ms");
BENCHMARK(GameLevelFrameOurs)
    ->Name("game_level_frame/ours")
    ->UseManualTime()
    ->Iterations(kLevelFrames)
    ->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("menu_frame", 1.3);
BENCHMARK(MenuFrameOurs)->Name("menu_frame/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(MenuFramePeer)->Name("menu_frame/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
