// The trophies and statistics room of the built game: its texts from a
// save made by Python, and every back input (the skip keys, a pad's face,
// start or select, a left click) returning to the menu with the click
// sound first.
#include <gtest/gtest.h>

#include <SDL2/SDL_gamecontroller.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MenuTestSupport.h"

using namespace game_test;

namespace {

constexpr const char* kProgressSave =
    "[Options]\nLang=\"0\"\n[Scores]\nStory=\"4321\"\nSurvival=\"87\"\n[Levels]\nComplete=\"5\"\n";

class TrophyListTest : public ScreenTest {
protected:
    // From trace line `from` on, the first click comes before the first
    // room change to the menu.
    void ExpectClickThenMenu(size_t from, const std::string& what)
    {
        EXPECT_EQ(m_harness->Room(), kMenuRoom) << what;
        const std::vector<std::string>& trace = m_harness->TraceLines();
        size_t click = trace.size(), change = trace.size();
        for (size_t i = trace.size(); i-- > from;) {
            if (trace[i].rfind("call audio_play_sound(4, 1, 0)", 0) == 0) click = i;
            if (trace[i].rfind("call room_goto(2)", 0) == 0) change = i;
        }
        EXPECT_LT(click, change) << what;
    }
};

} // namespace

// The statistics lines are built from the globals at creation.
TEST_F(TrophyListTest, StatisticsComeFromTheSave)
{
    Boot(kProgressSave);
    Go(kTrophyRoom);
    CInstance* list = Screen(kTrophyListObject);
    EXPECT_EQ(Text(list, V::str_story_highscore), "Story Highscore: 4321");
    EXPECT_EQ(Text(list, V::str_survival_highscore), "Survival Highscore: 87");
    EXPECT_EQ(Text(list, V::str_story_levels), "Story Levels Complete: 5/5");
    EXPECT_EQ(Text(list, V::str_trophy_12),
              "Got the Magic Touch: Live more than 75 miles without using any weapon pick ups!");
    SetGlobal(V::hi_score, 9999);
    m_harness->Step(1);
    EXPECT_EQ(Text(list, V::str_story_highscore), "Story Highscore: 4321") << "built once";
}

// Each back input, tried from a fresh visit, returns with the click first.
TEST_F(TrophyListTest, EveryBackInputReturnsWithAClick)
{
    Boot();
    const int32_t pad = m_harness->AttachPad();
    m_harness->Step(2);
    const auto tap = [&](int32_t button) {
        m_harness->SetPadButton(pad, button, true);
        m_harness->Step(1);
        m_harness->SetPadButton(pad, button, false);
        m_harness->Step(1);
    };
    std::vector<std::pair<std::string, std::function<void()>>> inputs;
    for (int32_t key : {SDLK_BACKSPACE, SDLK_ESCAPE, SDLK_SPACE, SDLK_b, SDLK_z, SDLK_RETURN})
        inputs.emplace_back("key " + std::to_string(key), [&, key] { Press(key); });
    for (int32_t button : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START})
        inputs.emplace_back("button " + std::to_string(button), [&, button] { tap(button); });
    inputs.emplace_back("click", [&] { Click(20, 460); });
    for (const auto& [what, input] : inputs) {
        Go(kTrophyRoom);
        const size_t clicks = Clicks(), from = m_harness->TraceLines().size();
        input();
        ExpectClickThenMenu(from, what);
        EXPECT_GE(Clicks(), clicks + 1) << what;
    }
}
