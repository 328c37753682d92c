// The survival map choice of the built game: each key enters its room with
// one click, face button 2 or select on any pad goes back to the menu, and
// so do Backspace and Escape.
#include <gtest/gtest.h>

#include <SDL2/SDL_gamecontroller.h>

#include <cstdint>

#include "MenuTestSupport.h"

using namespace game_test;

namespace {

class LevelSelectTest : public ScreenTest {
protected:
    void Start()
    {
        Boot();
        Go(kMapRoom);
    }

    void TapButton(int32_t pad, int32_t button)
    {
        m_harness->SetPadButton(pad, button, true);
        m_harness->Step(1);
        m_harness->SetPadButton(pad, button, false);
        m_harness->Step(1);
    }
};

} // namespace

// Every map is open from the start and is played in survival.
TEST_F(LevelSelectTest, EachKeyEntersItsRoom)
{
    const struct {
        int32_t x, y, room;
    } kKeys[] = {{270, 250, 10}, {270, 290, 8}, {270, 330, 9}, {370, 250, 7}, {370, 290, 6}, {370, 330, 2}};
    Start();
    EXPECT_EQ(Text(Screen(kMapObject), V::str_robots), "Bot Town");
    for (const auto& key : kKeys) {
        Go(kMapRoom);
        const size_t clicks = Clicks();
        Click(key.x, key.y);
        EXPECT_EQ(m_harness->Room(), key.room) << key.x << ", " << key.y;
        EXPECT_EQ(Clicks(), clicks + 1) << key.room;
        EXPECT_EQ(Global(V::story_mode), 0);
    }
}

// Face 2 of either pad goes back, and so does select, which this
// platform's remapping moves to the pad's raw button 16 (a virtual pad's
// right shoulder); then the keys Backspace and Escape.
TEST_F(LevelSelectTest, PadsAndBackKeysGoBack)
{
    Start();
    const int32_t first = m_harness->AttachPad();
    const int32_t second = m_harness->AttachPad();
    m_harness->Step(2);
    ASSERT_EQ(Global(V::gamepad_devices), 2);
    ASSERT_EQ(Game_Real(*Game_Element(Game_Global(V::gp_select_2), 0)), 16);
    for (const auto& [pad, button] : {std::pair{second, int32_t(SDL_CONTROLLER_BUTTON_B)},
                                      std::pair{first, int32_t(SDL_CONTROLLER_BUTTON_B)},
                                      std::pair{first, int32_t(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)}}) {
        Go(kMapRoom);
        TapButton(pad, button);
        EXPECT_EQ(m_harness->Room(), kMenuRoom) << pad << " " << button;
    }
    for (int32_t key : {SDLK_BACKSPACE, SDLK_ESCAPE}) {
        Go(kMapRoom);
        Press(key);
        EXPECT_EQ(m_harness->Room(), kMenuRoom) << key;
    }
}
