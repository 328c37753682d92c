// input_frame: one frame's input stage. Before each frame, untimed, 32
// events are queued (key downs and ups, pointer moves, button presses and
// releases, wheel steps) and four simulated controllers get new button and
// stick values. The timed part drains and latches them as the runner does:
// the host window's event pump hands every event to the game's view, the
// view writes the input module's event side, and IO_Update latches it and
// polls the pads through the system back end into the pad table.
//
// The peer is the media library alone doing the same reading: every event
// polled from the queue, and the four controllers' buttons and axes read
// after its own update. Time column: microseconds per frame. Goal: ratio
// 1.5 or less.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Host/Window.h"
#include "IO/GamePad.h"
#include "IO/IO_Main.h"
#include "Mac_Runner/ZQGLView.h"

namespace {

constexpr int32_t kFrames = 2000;
constexpr int32_t kPads = 4;
constexpr int32_t kEventsPerFrame = 32;

// The media library's event and controller support with four simulated
// controllers attached; all of it gone at the end.
class CInputDevices {
public:
    CInputDevices()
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
            const int32_t device = SDL_JoystickAttachVirtualEx(&desc);
            SDL_Joystick* joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
            m_ok = joystick != nullptr;
            if (m_ok) m_joysticks.push_back(joystick);
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    ~CInputDevices()
    {
        for (SDL_Joystick* joystick : m_joysticks) {
            const int32_t instance = SDL_JoystickInstanceID(joystick);
            SDL_JoystickClose(joystick);
            for (int32_t device = 0; device < SDL_NumJoysticks(); ++device)
                if (SDL_JoystickGetDeviceInstanceID(device) == instance) SDL_JoystickDetachVirtual(device);
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    }
    CInputDevices(const CInputDevices&) = delete;
    CInputDevices& operator=(const CInputDevices&) = delete;
    bool Ok() const { return m_ok; }

    // The frame's events queued and the pads' new values set.
    void Prepare(int64_t frame)
    {
        const bool down = (frame & 1) == 0;
        for (int32_t i = 0; i < kEventsPerFrame; ++i) {
            SDL_Event event = {};
            switch (i % 4) {
            case 0:
            case 1:
                event.type = (i % 4 == 0) == down ? SDL_KEYDOWN : SDL_KEYUP;
                event.key.keysym.scancode = SDL_Scancode(SDL_SCANCODE_A + i / 4);
                event.key.state = event.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
                break;
            case 2:
                event.type = SDL_MOUSEMOTION;
                event.motion.x = int32_t(frame % 640);
                event.motion.y = i * 10;
                break;
            default:
                event.type = i % 8 == 3 ? SDL_MOUSEWHEEL : (down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
                event.button.button = SDL_BUTTON_LEFT;
                event.wheel.y = 1;
                break;
            }
            SDL_PushEvent(&event);
        }
        for (SDL_Joystick* joystick : m_joysticks) {
            for (int32_t button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
                SDL_JoystickSetVirtualButton(joystick, button, down && button % 3 == 0 ? SDL_PRESSED : SDL_RELEASED);
            for (int32_t axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis)
                SDL_JoystickSetVirtualAxis(joystick, axis, int16_t(down ? 20000 : -20000));
        }
    }

private:
    std::vector<SDL_Joystick*> m_joysticks;
    bool m_ok = false;
};

void QueueInput(const SDL_Event* event, void* view) { static_cast<ZQGLView*>(view)->QueueEvent(*event); }

template <typename Drain>
void RunFrames(benchmark::State& state, CInputDevices& devices, Drain drain)
{
    int64_t frame = 0;
    for (auto _ : state) {
        devices.Prepare(frame++);
        const auto start = std::chrono::steady_clock::now();
        drain();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
    }
}

void InputFrameOurs(benchmark::State& state)
{
    CBenchWorld world;
    CInputDevices devices;
    if (!devices.Ok()) {
        state.SkipWithError("no simulated controllers");
        return;
    }
    IO_Init();
    GamepadInitM();
    ZQGLView view;
    SHostEventHandlers handlers;
    handlers.input = QueueInput;
    handlers.context = &view;
    int32_t connected = 0;
    RunFrames(state, devices, [&] {
        HostWindow_PumpEvents(handlers);
        view.updateEvents();
        IO_Update();
    });
    for (int32_t i = 0; i < LCGamePad::msGamePadCount; ++i)
        if (LCGamePad::ms_ppGamePads[i] != nullptr && LCGamePad::ms_ppGamePads[i]->connected) ++connected;
    IO_Shutdown();
    if (connected != kPads) state.SkipWithError("not every pad was seen");
}

void InputFramePeer(benchmark::State& state)
{
    CBenchWorld world;
    CInputDevices devices;
    if (!devices.Ok()) {
        state.SkipWithError("no simulated controllers");
        return;
    }
    std::vector<SDL_GameController*> controllers;
    for (int32_t device = 0; device < SDL_NumJoysticks() && int32_t(controllers.size()) < kPads; ++device)
        if (SDL_IsGameController(device)) controllers.push_back(SDL_GameControllerOpen(device));
    int64_t sum = 0;
    RunFrames(state, devices, [&] {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) sum += event.type;
        SDL_GameControllerUpdate();
        for (SDL_GameController* controller : controllers) {
            for (int32_t button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
                sum += SDL_GameControllerGetButton(controller, SDL_GameControllerButton(button));
            for (int32_t axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis)
                sum += SDL_GameControllerGetAxis(controller, SDL_GameControllerAxis(axis));
        }
    });
    benchmark::DoNotOptimize(sum);
    for (SDL_GameController* controller : controllers) SDL_GameControllerClose(controller);
    if (int32_t(controllers.size()) != kPads) state.SkipWithError("not every pad opened as a controller");
}

}  // namespace

BENCH_GOAL_RATIO("input_frame", 1.5);
BENCHMARK(InputFrameOurs)->Name("input_frame/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(InputFramePeer)->Name("input_frame/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
