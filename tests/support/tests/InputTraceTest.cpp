// Golden traces of the input stages, fed through the media library's event
// queue: held, pressed and released keys with the any-key and no-key
// events; mouse buttons at the pointer and globally, the wheel, and the
// pointer entering and leaving instances.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "support/EngineHarness.h"

namespace {

constexpr int32_t kNoKey = 0;
constexpr int32_t kAnyKey = 1;
constexpr int32_t kVirtualKeySpace = 32;
constexpr int32_t kVirtualKeyA = 65;

// Mouse subtypes.
constexpr int32_t kLeftButton = 0;
constexpr int32_t kNoButton = 3;
constexpr int32_t kLeftPressed = 4;
constexpr int32_t kRightPressed = 5;
constexpr int32_t kMiddlePressed = 6;
constexpr int32_t kLeftReleased = 7;
constexpr int32_t kRightReleased = 8;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kAnyPressed = 12;
constexpr int32_t kAnyReleased = 13;
constexpr int32_t kGlobalLeftButton = 50;
constexpr int32_t kGlobalLeftPressed = 53;
constexpr int32_t kGlobalMiddlePressed = 55;
constexpr int32_t kGlobalLeftReleased = 56;
constexpr int32_t kWheelUp = 60;
constexpr int32_t kWheelDown = 61;

std::vector<SHarnessEvent> MouseEvents(std::initializer_list<int32_t> subtypes)
{
    std::vector<SHarnessEvent> events;
    for (int32_t subtype : subtypes) events.push_back({EVENT_MOUSE, subtype});
    return events;
}

// One object with a 10 x 10 sprite at (100, 100).
SHarnessGame MouseGame(std::vector<SHarnessEvent> events)
{
    SHarnessGame game;
    game.sprites = {SHarnessSprite{}};
    game.objects = {{.name = "obj_m", .events = std::move(events), .sprite = 0}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001, 100, 100)})};
    return game;
}

} // namespace

// Keys come in ascending code order, each with Keyboard while held or
// pressed, Key Press when it went down and Key Release when it came up;
// then the any-key or no-key form of each of the three. A key that goes
// down and up between two frames is pressed, held and released in one.
TEST(EngineTrace, HeldPressedAndReleasedKeys)
{
    SHarnessGame game;
    game.objects = {{"obj_k",
                     {{EVENT_KEYBOARD, kVirtualKeySpace},
                      {EVENT_KEYBOARD, kVirtualKeyA},
                      {EVENT_KEY_PRESS, kVirtualKeyA},
                      {EVENT_KEY_RELEASE, kVirtualKeyA},
                      {EVENT_KEYBOARD, kNoKey},
                      {EVENT_KEYBOARD, kAnyKey},
                      {EVENT_KEY_PRESS, kNoKey},
                      {EVENT_KEY_PRESS, kAnyKey},
                      {EVENT_KEY_RELEASE, kNoKey},
                      {EVENT_KEY_RELEASE, kAnyKey}}}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    harness.KeyDown(SDLK_SPACE);
    harness.KeyDown(SDLK_a);
    harness.Step(1);
    harness.KeyUp(SDLK_SPACE);
    harness.Step(1);
    harness.KeyUp(SDLK_a);
    harness.Step(1);
    harness.KeyDown(SDLK_a);
    harness.KeyUp(SDLK_a);
    harness.Step(2);
    harness.Stop();
    EngineHarness_ExpectGolden("keys", harness.TraceText());
}

// In the newer format the pressed events come before the held ones; No
// Button runs at the pointer in every frame without a held or pressed
// button; the wheel reaches its events.
TEST(EngineTrace, MouseButtonsAndWheel)
{
    CEngineHarness harness(MouseGame(MouseEvents({kLeftButton, kNoButton, kLeftPressed, kLeftReleased, kAnyPressed,
                                                  kAnyReleased, kGlobalLeftButton, kGlobalLeftPressed,
                                                  kGlobalLeftReleased, kWheelUp, kWheelDown})));
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    harness.MouseMove(105, 105);
    harness.MouseDown(EHarnessButton::kLeft);
    harness.Step(2);
    harness.MouseUp(EHarnessButton::kLeft);
    harness.Step(1);
    harness.MouseWheel(1);
    harness.Step(1);
    harness.MouseWheel(-1);
    harness.Step(1);
    harness.Stop();
    EngineHarness_ExpectGolden("mouse_buttons", harness.TraceText());
}

// The older format runs the held block before the pressed block.
TEST(EngineTrace, MouseClickInTheOlderFormat)
{
    SHarnessGame game = MouseGame(
        MouseEvents({kLeftButton, kLeftPressed, kAnyPressed, kGlobalLeftButton, kGlobalLeftPressed}));
    game.newFormat = false;
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.MouseMove(105, 105);
    harness.MouseDown(EHarnessButton::kLeft);
    harness.Step(1);
    harness.Stop();
    EngineHarness_ExpectGolden("mouse_click_older_format", harness.TraceText());
}

// Mouse Enter and Mouse Leave run once per crossing of the instance's
// edge, not in every frame over or away from it, and not for an instance
// that starts away from the pointer.
TEST(EngineTrace, MouseEnterAndLeave)
{
    SHarnessGame game;
    game.sprites = {SHarnessSprite{}};
    game.objects = {{.name = "obj_e", .events = MouseEvents({kMouseEnter, kMouseLeave}), .sprite = 0},
                    {.name = "obj_l", .events = MouseEvents({kMouseLeave}), .sprite = 0}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001, 100, 100), HarnessPlaced(1, 100002, 300, 100)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    harness.MouseMove(105, 105);
    harness.Step(2);
    harness.MouseMove(305, 105);
    harness.Step(1);
    harness.MouseMove(0, 0);
    harness.Step(2);
    harness.Stop();
    EngineHarness_ExpectGolden("mouse_enter_leave", harness.TraceText());
}
