// input_scripts_frame: the game's per-frame input scripts with four
// simulated controllers attached: obj_globe's Begin Step (the pad count
// and the rebuild of the fourteen control tables) and obj_gamepad's Step
// (every pad's sticks, pad buttons and face buttons, the keyboard in pad
// 0's pass), one frame per iteration, nothing pressed. Microseconds per
// frame.
//
// The peer makes the same gamepad built-in calls straight from C++: the
// calls one frame of the scripts makes are recorded once (built-in and
// arguments), and the peer calls those built-ins' functions with those
// arguments, without the scripts, their wrappers or the table writes.
// Goal: ratio 1.5 or less, under 40 us a frame.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Base/Instance.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Variable.h"
#include "Function/Variable_Global.h"
#include "Graphics/TexturePages.h"
#include "IO/GamePad.h"
#include "IO/IO_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Runner/LoadGame.h"
#include "Variable/Variable_BuiltIn.h"
#include "game/GameFrame.h"
#include "game/GameLink.h"

namespace {

constexpr int32_t kPads = 4;
constexpr int32_t kGlobeObject = 27;
constexpr int32_t kGamepadObject = 32;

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

// Four simulated controllers, seen by the engine's pad table.
class CBenchPads {
public:
    CBenchPads()
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        m_ok = SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) == 0;
        for (int32_t i = 0; m_ok && i < kPads; ++i) {
            SDL_VirtualJoystickDesc desc = {};
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
            desc.naxes = SDL_CONTROLLER_AXIS_MAX;
            desc.name = "bench pad";
            m_ok = SDL_JoystickAttachVirtualEx(&desc) >= 0;
        }
    }
    ~CBenchPads()
    {
        Gamepad_Reset();
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) SDL_JoystickDetachVirtual(0);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    }
    CBenchPads(const CBenchPads&) = delete;
    CBenchPads& operator=(const CBenchPads&) = delete;
    bool Ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// The built game loaded with its link record bound, the pads polled into
// the table, and a controller and a cursor as the units' selves.
class CBenchInputGame {
public:
    CBenchInputGame()
    {
        m_consoles[0] = DebugConsole;
        m_consoles[1] = ErrorConsole;
        m_consoles[2] = SilentConsole;
        DebugConsole = ErrorConsole = SilentConsole = &m_quiet;
        const std::vector<uint8_t> file = ReadFile(BENCH_GAME_DATA_FILE);
        if (!m_gl.Ok() || !m_pads.Ok() || file.empty()) return;
        // As the runner's module start does: os_type, room, x, alarm ... are
        // the runner's own variables, which the load binds by name.
        Variable_BuiltIn_Init();
        auto* link = static_cast<SCompiledCodeLink*>(
            MemoryManager_Alloc(sizeof(SCompiledCodeLink), __FILE__, __LINE__, true));
        CompiledCode_FillLink(link);
        Runner_CompiledCodeLink = link;
        Code_CompiledFunctions = {link->functionTable, link->functionCount};
        GameDataImageSize = uint32_t(file.size());
        GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
        memcpy(GameDataImage, file.data(), file.size());
        if (!Code_Load(GameDataImage, GameDataImageSize) || !LoadGameData()) return;
        IO_Init();
        GamepadInitM();
        for (int32_t i = 0; i < 3; ++i) IO_Update();
        m_globe = new CInstance(100001, kGlobeObject, false, 0.0f, 0.0f);
        m_cursor = new CInstance(100002, kGamepadObject, false, 0.0f, 0.0f);
        Game_Assign(Game_Self(m_globe, EGameVar::old_gamepad_count), 0.0);
        lcl_Object_obj_gamepad_Create_0(m_cursor, m_cursor);
        Frame();
        m_ok = Game_Real(*Game_Global(EGameVar::gamepad_devices)) == kPads;
    }
    ~CBenchInputGame()
    {
        delete m_cursor;
        delete m_globe;
        Runner_FreeGameData();
        Texture_FreeAll();
        Code_Variable_Free();
        Code_CompiledFunctions = {nullptr, 0};
        DebugConsole = m_consoles[0];
        ErrorConsole = m_consoles[1];
        SilentConsole = m_consoles[2];
    }
    CBenchInputGame(const CBenchInputGame&) = delete;
    CBenchInputGame& operator=(const CBenchInputGame&) = delete;

    bool Ok() const { return m_ok; }
    CInstance* Self() const { return m_cursor; }

    void Frame() const
    {
        lcl_Object_obj_globe_Step_1(m_globe, m_globe);
        lcl_Object_obj_gamepad_Step_0(m_cursor, m_cursor);
    }

private:
    CBenchWorld m_world;
    CBenchGL m_gl;
    CBenchPads m_pads;
    DummyConsole m_quiet;
    tagIConsole* m_consoles[3] = {};
    bool m_ok = false;
    CInstance* m_globe = nullptr;
    CInstance* m_cursor = nullptr;
};

// ---------------------------------------------------------- the recording

struct SRecordedCall {
    int32_t entry;
    TBuiltinFunction function;
    std::vector<ScriptValue> arguments;
};

std::vector<SRecordedCall>* s_recording = nullptr;
std::vector<std::pair<int32_t, TBuiltinFunction>> s_originals;

void Recorder(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
{
    const int32_t entry = int32_t(Code_Function_Current - Code_Function_Table.entries);
    for (const auto& [index, function] : s_originals) {
        if (index != entry) continue;
        s_recording->push_back({entry, function, std::vector<ScriptValue>(args, args + argc)});
        function(result, self, other, argc, args);
    }
}

// The gamepad built-in calls of one frame of the scripts.
std::vector<SRecordedCall> RecordFrame(const CBenchInputGame& game)
{
    std::vector<SRecordedCall> calls;
    s_recording = &calls;
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        SBuiltinFunction& entry = Code_Function_Table.entries[i];
        if (strncmp(entry.name, "gamepad_", 8) != 0) continue;
        s_originals.emplace_back(i, entry.function);
        entry.function = Recorder;
    }
    game.Frame();
    for (const auto& [index, function] : s_originals) Code_Function_Table.entries[index].function = function;
    s_originals.clear();
    s_recording = nullptr;
    return calls;
}

template <typename TFrame>
void TimeFrames(benchmark::State& state, TFrame frame)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
    }
}

void InputScriptsOurs(benchmark::State& state)
{
    const CBenchInputGame game;
    if (!game.Ok()) {
        state.SkipWithError("the game or its four pads did not start");
        return;
    }
    TimeFrames(state, [&] { game.Frame(); });
}

void InputScriptsPeer(benchmark::State& state)
{
    const CBenchInputGame game;
    if (!game.Ok()) {
        state.SkipWithError("the game or its four pads did not start");
        return;
    }
    std::vector<SRecordedCall> calls = RecordFrame(game);
    state.counters["calls"] = double(calls.size());
    CInstance* self = game.Self();
    TimeFrames(state, [&] {
        for (SRecordedCall& call : calls) {
            ScriptValue result;
            Code_Function_Current = &Code_Function_Table.entries[call.entry];
            call.function(&result, self, self, int32_t(call.arguments.size()), call.arguments.data());
            // Read only: GCC's read-write form of this barrier on a member of
            // the union can store a stale register back into the payload,
            // which turned the description's string pointer into garbage.
            benchmark::DoNotOptimize(std::as_const(result));
        }
        Code_Function_Current = nullptr;
    });
}

} // namespace

BENCH_GOAL_RATIO("input_scripts_frame", 1.5);
BENCHMARK(InputScriptsOurs)->Name("input_scripts_frame/ours")->UseManualTime()->Iterations(20000)->Unit(
    benchmark::kMicrosecond);
BENCHMARK(InputScriptsPeer)->Name("input_scripts_frame/peer")->UseManualTime()->Iterations(20000)->Unit(
    benchmark::kMicrosecond);
