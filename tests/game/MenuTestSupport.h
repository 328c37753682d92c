// Scenes of the screens between runs in the built game: the test boots
// with a save made by Python, goes to a screen room, and presses its
// on-screen keys with the mouse, keys with the keyboard and buttons on
// virtual pads; sounds, save writes and room changes are counted on traced
// built-in calls.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LevelTestSupport.h"

namespace game_test {

enum EScreenRoom : int32_t {
    kIntroRoom = 0,
    kLanguageRoom = 1,
    kMenuRoom = 2,
    kTrophyRoom = 3,
    kCreditsRoom = 4,
    kMapRoom = 5,
    kCastleRoom = 6,
};

enum EScreenObject : int32_t {
    kMenuObject = 31,
    kMapObject = 33,
    kLanguageObject = 34,
    kTrophyListObject = 49,
    kCreditsObject = 50,
};

constexpr int32_t kClickSound = 4;
constexpr int32_t kMenuSong = 10;

class ScreenTest : public LevelTest {
protected:
    // The room after one step in it; the intro's countdown is stopped, so
    // it never sends the game on by itself.
    void Go(int32_t room)
    {
        Game_Call(m_globe, m_globe, EGameFunction::room_goto, room);
        m_harness->Step(1);
        ASSERT_EQ(m_harness->Room(), room);
        m_globe = InstanceIdMap.Find(kGlobeId);
        SetBuiltin(m_globe, B::alarm, -1, 0);
    }

    // Pressed in one step, released in the next.
    void Click(int32_t x, int32_t y)
    {
        m_harness->MouseMove(x, y);
        m_harness->MouseDown(EHarnessButton::kLeft);
        m_harness->Step(1);
        m_harness->MouseUp(EHarnessButton::kLeft);
        m_harness->Step(1);
    }

    void Press(int32_t sdlKey)
    {
        m_harness->KeyDown(sdlKey);
        m_harness->Step(1);
        m_harness->KeyUp(sdlKey);
        m_harness->Step(1);
    }

    // The screen's controller (its one instance in the room).
    CInstance* Screen(int32_t object) const
    {
        const std::vector<CInstance*> live = Live(object);
        EXPECT_EQ(live.size(), 1u) << object;
        return live.empty() ? nullptr : live[0];
    }

    std::string Text(CInstance* instance, V slot) const
    {
        const char* text = ScriptValue_GetText(Game_Self(instance, slot));
        return text != nullptr ? text : "";
    }

    size_t Clicks() const { return Sounds(kClickSound); }
    size_t RoomChanges(int32_t room) const { return Calls("room_goto(" + std::to_string(room) + ")"); }
};

} // namespace game_test
