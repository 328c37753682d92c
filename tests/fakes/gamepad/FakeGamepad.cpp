// A gamepad helper library for the input tests, loaded at run time as the
// runner loads "libRuvoGamepad.so". It fills the program's pad table
// through the pad class the program exports: two pads of 4 buttons and 2
// axes, pad 0 connected as "Fake Pad"; every update holds button 2 down
// and puts the axes at 0.25 and -0.5. Its translations map gp_face1 and
// up to buttons 0 and up and gp_axislh and up to axes 0 and up, and pass
// any other code through.
//
// Each entry point appends its name and a newline to a record that
// fake_gamepad_calls() answers (the test opens the loaded library again
// to find it); fake_gamepad_forget() empties it.
//
// Built a second time with FAKE_GAMEPAD_PARTIAL, the library lacks the
// start, the update and both translations.

#include <cstdint>
#include <string>

#include "IO/GamePad.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string s_calls;

constexpr int32_t kFaceFirst = 32769;
constexpr int32_t kAxisFirst = 32785;
constexpr int32_t kButtons = 4;
constexpr int32_t kAxes = 2;

void Record(const char* name)
{
    s_calls += name;
    s_calls += "\n";
}

}  // namespace

EXPORT const char* fake_gamepad_calls()
{
    return s_calls.c_str();
}

EXPORT void fake_gamepad_forget()
{
    s_calls.clear();
}

EXPORT void EnumerateGamepads()
{
    Record("EnumerateGamepads");
}

EXPORT void RuvoGamepadQuitM()
{
    Record("RuvoGamepadQuitM");
    for (int32_t i = 0; i < LCGamePad::msGamePadCount; ++i) {
        delete LCGamePad::ms_ppGamePads[i];
        LCGamePad::ms_ppGamePads[i] = nullptr;
    }
    LCGamePad::SetGamePadCount(0);
}

#ifndef FAKE_GAMEPAD_PARTIAL

EXPORT void RuvoGamepadInitM()
{
    Record("RuvoGamepadInitM");
    LCGamePad::SetGamePadCount(2);
    for (int32_t i = 0; i < 2; ++i) LCGamePad::ms_ppGamePads[i] = new LCGamePad(kButtons, kAxes);
    LCGamePad::ms_ppGamePads[0]->SetDeviceId("Fake Pad");
    LCGamePad::ms_ppGamePads[0]->SetConnected(true);
}

EXPORT void RuvoGamepadUpdateM()
{
    Record("RuvoGamepadUpdateM");
    const float buttons[kButtons] = {0.0f, 0.0f, 1.0f, 0.0f};
    const float axes[kAxes] = {0.25f, -0.5f};
    LCGamePad::ms_ppGamePads[0]->Update(buttons, axes);
}

EXPORT int32_t RuvoTranslateGamepadButtonM(int32_t, int32_t code)
{
    Record("RuvoTranslateGamepadButtonM");
    return code >= kFaceFirst ? code - kFaceFirst : code;
}

EXPORT int32_t RuvoTranslateGamepadAxisM(int32_t, int32_t code)
{
    Record("RuvoTranslateGamepadAxisM");
    return code >= kAxisFirst ? code - kAxisFirst : code;
}

#endif
