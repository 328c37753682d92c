// Gamepads in a running game: virtual controllers attached, pressed and
// detached between frames, read by game code through the built-ins in its
// step event, with the connection events game code receives.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <string>

#include "Base/Instance.h"
#include "Run/Run_Async.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/EngineHarness.h"
#include "GamepadTestSupport.h"

namespace {

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// What pad 0 reads in a step: the slot count and connection, the
// description, gp_face1 down / pressed / released, gp_start, the left
// stick's y and the left rear shoulder (the trigger).
void TracePadZero(CInstance*, CInstance*)
{
    std::string line = "  pads " + Number(CallReal("gamepad_get_device_count"));
    line += " connected " + Number(CallReal("gamepad_is_connected", {0}));
    line += " \"" + CallText("gamepad_get_description", {0}) + "\"";
    line += " face1 " + Number(CallReal("gamepad_button_check", {0, kGpFace1})) +
            Number(CallReal("gamepad_button_check_pressed", {0, kGpFace1})) +
            Number(CallReal("gamepad_button_check_released", {0, kGpFace1}));
    line += " start " + Number(CallReal("gamepad_button_check", {0, kGpStart}));
    line += " lv " + Number(CallReal("gamepad_axis_value", {0, kGpAxisLV}));
    line += " lb " + Number(CallReal("gamepad_button_value", {0, kGpShoulderLB}));
    CEngineHarness::Current()->Trace(line);
}

void TraceSystemEvent(CInstance*, CInstance*)
{
    CEngineHarness::Current()->Trace("  async_load " + DescribeEventMap(75, Async_LoadMap));
}

SHarnessGame PadGame()
{
    SHarnessGame game;
    SHarnessObject reader{"obj_pad"};
    reader.events = {{EVENT_STEP, 0, TracePadZero}, {EVENT_OTHER, 75, TraceSystemEvent}};
    game.objects = {reader};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};
    return game;
}

}  // namespace

// One timeline: no pads; a controller attached; A, start, the stick up and
// the left trigger held over two frames, then let go; a second controller
// without axes; the first detached, so the second moves to slot 0 and
// slot 1 is lost.
TEST(EngineTrace, GamepadsAttachedPressedAndDetached)
{
    CEngineHarness harness(PadGame());
    ASSERT_TRUE(harness.Booted());
    harness.Step();
    const int32_t first = harness.AttachPad(EHarnessPad::kExtended);
    harness.Step();
    harness.SetPadButton(first, SDL_CONTROLLER_BUTTON_A, true);
    harness.SetPadButton(first, SDL_CONTROLLER_BUTTON_START, true);
    harness.SetPadAxis(first, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    harness.SetPadAxis(first, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    harness.Step(2);
    harness.SetPadButton(first, SDL_CONTROLLER_BUTTON_A, false);
    harness.SetPadButton(first, SDL_CONTROLLER_BUTTON_START, false);
    harness.SetPadAxis(first, SDL_CONTROLLER_AXIS_LEFTY, 0);
    harness.SetPadAxis(first, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    harness.Step();
    const int32_t second = harness.AttachPad(EHarnessPad::kNoAxes);
    harness.SetPadButton(second, SDL_CONTROLLER_BUTTON_A, true);
    harness.Step();
    harness.DetachPad(first);
    harness.Step();
    harness.Stop();
    EngineHarness_ExpectGolden("gamepads", harness.TraceText());
}
