// The HUD's state and controls in the castle level of the built game,
// driven by media-library events: keys, virtual pads, the mouse and the
// window's focus. The rain's particle calls are traced.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LevelTestSupport.h"

using namespace game_test;

namespace {

constexpr int32_t kCastle = 6;
constexpr int32_t kTown = 7;
constexpr int32_t kIsland = 8;
constexpr int32_t kMenuRoom = 2;

class HudControlTest : public LevelTest {
protected:
    void Start(int32_t room = kCastle, const std::vector<std::string>& traced = {})
    {
        Boot(kEnglishSave, traced);
        Enter(room);
        m_hud = Live(kHud)[0];
    }

    double Pause() const { return Slot(m_hud, V::pause); }

    // Down in one step, released in the next.
    void Tap(int32_t key)
    {
        m_harness->KeyDown(key);
        m_harness->Step(1);
        m_harness->KeyUp(key);
        m_harness->Step(1);
    }
    void TapButton(int32_t pad, int32_t button)
    {
        m_harness->SetPadButton(pad, button, true);
        m_harness->Step(1);
        m_harness->SetPadButton(pad, button, false);
        m_harness->Step(1);
    }

    // A pad the game has counted and remapped.
    int32_t Pad()
    {
        const int32_t pad = m_harness->AttachPad();
        m_harness->Step(2);
        return pad;
    }

    void LoseFocus()
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&event);
    }

    CInstance* m_hud = nullptr;
};

// The five pause keys each pause and resume; a level starts running with
// the HUD's own keys 3 and 4.
TEST_F(HudControlTest, PauseKeysToggle)
{
    Start();
    EXPECT_EQ(Pause(), 0.0);
    EXPECT_EQ(Slot(m_hud, V::use_rage), -1.0);
    std::vector<double> numbers;
    for (CInstance* key : Live(kKeyObject)) numbers.push_back(Slot(key, V::number));
    EXPECT_EQ(numbers, (std::vector<double>{3, 4}));
    for (int32_t key : {SDLK_p, SDLK_m, SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_PAUSE}) {
        Tap(key);
        EXPECT_EQ(Pause(), 1.0) << key;
        EXPECT_EQ(Count(kPlayer), 0u) << "deactivated";
        Tap(key);
        EXPECT_EQ(Pause(), 0.0) << key;
        EXPECT_EQ(Count(kPlayer), 1u);
    }
}

// Start on a pad and P in one step toggle twice; P does nothing once the
// rhino has the player.
TEST_F(HudControlTest, StartAndPInOneStepCancelOut)
{
    Start();
    const int32_t pad = Pad();
    TapButton(pad, SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(Pause(), 1.0);
    EXPECT_EQ(Global(V::gp), 0.0);
    TapButton(pad, SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(Pause(), 0.0);

    m_harness->SetPadButton(pad, SDL_CONTROLLER_BUTTON_START, true);
    m_harness->KeyDown(SDLK_p);
    m_harness->Step(1);
    m_harness->SetPadButton(pad, SDL_CONTROLLER_BUTTON_START, false);
    m_harness->KeyUp(SDLK_p);
    m_harness->Step(1);
    EXPECT_EQ(Pause(), 0.0) << "paused and resumed in one step";

    SetGlobal(V::rhino_hit, 1);
    Tap(SDLK_p);
    EXPECT_EQ(Pause(), 0.0) << "the lost run cannot pause";
    SetGlobal(V::rhino_hit, 0);
}

// Q does nothing while the game runs; paused, it leaves for the menu and
// saves a beaten best of the mode.
TEST_F(HudControlTest, QQuitsOnlyWhilePaused)
{
    Start();
    SetGlobal(V::story_mode, 0);
    SetGlobal(V::hi_score_2, 100);
    SetScore(700);
    Tap(SDLK_q);
    EXPECT_EQ(m_harness->Room(), kCastle);
    Tap(SDLK_p);
    ASSERT_EQ(Pause(), 1.0);
    Tap(SDLK_q);
    EXPECT_EQ(m_harness->Room(), kMenuRoom);
    EXPECT_EQ(Global(V::hi_score_2), 700.0);
    EXPECT_TRUE(SavedHas("Scores/Survival=\"700\"")) << Saved();
}

// The bomb is ready above 49.9 only and while running; Enter, Space, B
// and Z fire it.
TEST_F(HudControlTest, TheRageKeysFireAReadyBomb)
{
    Start();
    SetGlobal(V::rage, 49.9);
    Tap(SDLK_SPACE);
    EXPECT_EQ(Slot(m_hud, V::use_rage), -1.0);
    EXPECT_EQ(Count(kRageBombObject), 0u) << "49.9 is not enough";
    for (int32_t key : {SDLK_RETURN, SDLK_SPACE, SDLK_b, SDLK_z}) {
        SetGlobal(V::rage, 50);
        m_harness->Step(1);
        EXPECT_EQ(Slot(m_hud, V::use_rage), 1.0);
        Tap(key);
        EXPECT_EQ(Global(V::rage), 0.0) << key;
        EXPECT_EQ(Slot(m_hud, V::use_rage), -1.0);
        EXPECT_EQ(Count(kRageBombObject), 1u) << key;
        m_harness->Step(80);
        ASSERT_EQ(Count(kRageBombObject), 0u);
    }
    SetGlobal(V::rage, 50);
    Tap(SDLK_p);
    m_harness->Step(1);
    EXPECT_EQ(Slot(m_hud, V::use_rage), -1.0) << "paused";
    Tap(SDLK_z);
    EXPECT_EQ(Global(V::rage), 50.0);
}

// A face button fires the bomb, the higher pad first: pad 1 before pad 0.
TEST_F(HudControlTest, AFaceButtonFiresFromTheHighestPad)
{
    Start();
    const int32_t first = Pad();
    const int32_t second = Pad();
    ASSERT_EQ(Global(V::gamepad_devices), 2.0);
    SetGlobal(V::rage, 50);
    m_harness->Step(1);
    for (int32_t pad : {first, second}) m_harness->SetPadButton(pad, SDL_CONTROLLER_BUTTON_A, true);
    m_harness->Step(1);
    for (int32_t pad : {first, second}) m_harness->SetPadButton(pad, SDL_CONTROLLER_BUTTON_A, false);
    m_harness->Step(1);
    EXPECT_EQ(Global(V::gp), 1.0);
    EXPECT_EQ(Count(kRageBombObject), 1u);
    EXPECT_EQ(Global(V::rage), 0.0);
}

// Unplugging the pad last used pauses a running game once and forgets
// the pad.
TEST_F(HudControlTest, UnpluggingThePadInUsePausesOnce)
{
    Start();
    const int32_t pad = Pad();
    const int32_t spare = Pad();
    TapButton(spare, SDL_CONTROLLER_BUTTON_START);
    TapButton(spare, SDL_CONTROLLER_BUTTON_START);
    ASSERT_EQ(Global(V::gp), 1.0);
    ASSERT_EQ(Pause(), 0.0);
    m_harness->DetachPad(spare);
    m_harness->Step(1);
    EXPECT_EQ(Pause(), 1.0);
    EXPECT_EQ(Global(V::gp), -1.0);
    Tap(SDLK_p);
    ASSERT_EQ(Pause(), 0.0);
    m_harness->DetachPad(pad);
    m_harness->Step(3);
    EXPECT_EQ(Pause(), 0.0) << "not the pad in use";
}

// Losing the window's focus pauses in that frame's End Step.
TEST_F(HudControlTest, FocusLossPauses)
{
    Start();
    LoseFocus();
    m_harness->Step(1);
    EXPECT_EQ(Pause(), 1.0);
    Tap(SDLK_p);
    m_harness->Step(2);
    EXPECT_EQ(Pause(), 0.0) << "once";
}

// A press while paused holds the mouse steering off until its release; a
// press while running does not.
TEST_F(HudControlTest, APressWhilePausedHoldsTheSteeringOff)
{
    Start();
    m_harness->MouseMove(100, 420);
    m_harness->MouseDown(EHarnessButton::kLeft);
    m_harness->Step(1);
    EXPECT_EQ(Global(V::dont_move), 0.0);
    m_harness->MouseUp(EHarnessButton::kLeft);
    m_harness->Step(1);
    Tap(SDLK_p);
    m_harness->MouseDown(EHarnessButton::kLeft);
    m_harness->Step(1);
    EXPECT_EQ(Global(V::dont_move), 1.0);
    m_harness->MouseUp(EHarnessButton::kLeft);
    m_harness->Step(1);
    EXPECT_EQ(Global(V::dont_move), 0.0);
}

// The rain: made by the castle's HUD, 65 steps ahead, drawn by the HUD,
// destroyed at Room End; no particle call in another level.
TEST_F(HudControlTest, TheRainLivesOnlyInTheCastle)
{
    const std::vector<std::string> traced = {"part_system_create", "part_system_update", "part_system_automatic_draw",
                                             "part_type_destroy", "part_emitter_destroy_all", "part_system_destroy",
                                             "part_emitter_stream"};
    Start(kCastle, traced);
    EXPECT_EQ(Calls("part_system_create()"), 1u);
    EXPECT_EQ(Calls("part_system_update("), 65u);
    EXPECT_EQ(Calls("part_emitter_stream("), 1u);
    EXPECT_EQ(Calls("part_system_automatic_draw("), 1u);
    EXPECT_EQ(Calls("part_system_destroy("), 0u);
    Enter(kTown);
    EXPECT_EQ(Calls("part_type_destroy("), 2u);
    EXPECT_EQ(Calls("part_emitter_destroy_all("), 1u);
    EXPECT_EQ(Calls("part_system_destroy("), 1u);
    Enter(kIsland);
    EXPECT_EQ(Calls("part_system_create()"), 1u) << "none outside the castle";
    EXPECT_EQ(Calls("part_system_destroy("), 1u);
}

} // namespace
